/*
 * resource_lookup.cpp - finding a resource among the tables registered by glim_rc's
 * generated sources.
 *
 * The list head is zero-initialised before any constructor runs, so the generated
 * registration objects may run in any order; with none linked in, nothing is found.
 */
#include "resource_data.h"

#include <stdint.h>

static PlatformResourceModule* s_modules;

void PlatformRegisterResources(PlatformResourceModule* module)
{
    for (PlatformResourceModule* m = s_modules; m != NULL; m = m->next)
        if (m == module)
            return;
    module->next = s_modules;
    s_modules = module;
}

static int UpperAscii(int c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

static bool SameName(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; a++, b++)
        if (UpperAscii((unsigned char)*a) != UpperAscii((unsigned char)*b))
            return false;
    return *a == *b;
}

/* "#123" names integer id 123, as in the Win32 resource functions. */
static bool ParseNumericName(const char* s, unsigned* id)
{
    if (s[0] != '#' || s[1] == '\0')
        return false;
    unsigned value = 0;
    for (s++; *s != '\0'; s++)
    {
        if (*s < '0' || *s > '9')
            return false;
        value = value * 10 + (unsigned)(*s - '0');
        if (value > 0xFFFF)
            return false;
    }
    *id = value;
    return true;
}

const PlatformResource* PlatformFindResource(const char* nameOrId, int type)
{
    if (nameOrId == NULL)
        return NULL;
    bool byId = (uintptr_t)nameOrId < 0x10000;
    unsigned id = byId ? (unsigned)(uintptr_t)nameOrId : 0;
    if (!byId)
        byId = ParseNumericName(nameOrId, &id);

    for (const PlatformResourceModule* m = s_modules; m != NULL; m = m->next)
        for (int i = 0; i < m->count; i++)
        {
            const PlatformResource* r = &m->resources[i];
            if (r->type != type)
                continue;
            if (byId ? (r->name == NULL && r->id == id)
                     : (r->name != NULL && SameName(r->name, nameOrId)))
                return r;
        }
    return NULL;
}
