// resource.cpp: the loaders: LoadImageA (bitmaps from the program's resources or from BMP
// files), LoadBitmapA, LoadIconA, LoadMenuA and LoadAcceleratorsA, over the tables that the
// resource compiler embeds in the program.
#include <windows.h>

#include "gdi/gdi_internal.h"
#include "kernel/kernel_internal.h"
#include "rc/resource_data.h"
#include "user/user_local.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <vector>

namespace
{
struct Icon
{
    int width, height;
    std::vector<DWORD> argb; // top-down
};
std::map<HICON, Icon> s_icons;
uintptr_t s_nextIcon = 0x40010;
HICON s_applicationIcon;

const size_t kMaxFileSize = 256u * 1024 * 1024;

DWORD Read32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}
WORD Read16(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

// One image of an icon file: a BITMAPINFOHEADER with the height of colour and mask together,
// the colour table, the colour rows and the 1-bit transparency mask, all bottom-up.
BOOL DecodeIconImage(const BYTE* p, size_t size, Icon* out)
{
    if (size < 40 || Read32(p) < 40 || Read32(p) > size)
        return FALSE;
    LONG w = (LONG)Read32(p + 4), h2 = (LONG)Read32(p + 8);
    WORD bpp = Read16(p + 14);
    DWORD compression = Read32(p + 16), used = Read32(p + 32);
    if (w <= 0 || w > 256 || h2 <= 0 || h2 > 512 || compression != BI_RGB)
        return FALSE;
    LONG h = h2 / 2;
    if (h <= 0 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
        return FALSE;
    size_t colours = bpp <= 8 ? (used && used <= (1u << bpp) ? used : (1u << bpp)) : 0;
    size_t offset = Read32(p) + colours * 4;
    size_t pitch = (((size_t)w * bpp + 31) / 32) * 4, maskPitch = (((size_t)w + 31) / 32) * 4;
    if (offset + pitch * h > size)
        return FALSE;
    BOOL haveMask = offset + pitch * h + maskPitch * h <= size;
    const BYTE* palette = p + Read32(p);
    out->width = w;
    out->height = h;
    out->argb.assign((size_t)w * h, 0);
    for (LONG y = 0; y < h; y++)
    {
        const BYTE* row = p + offset + pitch * (size_t)(h - 1 - y);
        const BYTE* mask = p + offset + pitch * h + maskPitch * (size_t)(h - 1 - y);
        for (LONG x = 0; x < w; x++)
        {
            DWORD c;
            if (bpp == 32)
                c = Read32(row + x * 4);
            else if (bpp == 24)
                c = 0xFF000000u | row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
            else
            {
                unsigned index = bpp == 8   ? row[x]
                                 : bpp == 4 ? (row[x / 2] >> ((1 - x % 2) * 4)) & 15
                                            : (row[x / 8] >> (7 - x % 8)) & 1;
                c = index < colours ? (0xFF000000u | (Read32(palette + index * 4) & 0xFFFFFF))
                                    : 0xFF000000u;
            }
            if (bpp != 32 || (c >> 24) == 0)
            {
                BOOL transparent = haveMask && ((mask[x / 8] >> (7 - x % 8)) & 1);
                c = transparent ? 0 : (c | 0xFF000000u);
            }
            out->argb[(size_t)y * w + x] = c;
        }
    }
    return TRUE;
}

HICON IconFromFile(const BYTE* data, size_t size)
{
    if (size < 6 || Read16(data) != 0 || Read16(data + 2) != 1)
        return NULL;
    int count = Read16(data + 4);
    if (size < 6 + (size_t)count * 16)
        return NULL;
    // The image nearest to 32 x 32, preferring more colours.
    int best = -1, bestScore = 0;
    for (int i = 0; i < count; i++)
    {
        const BYTE* e = data + 6 + i * 16;
        int w = e[0] ? e[0] : 256;
        int bpp = Read16(e + 6);
        int score = 1000 - (w > 32 ? w - 32 : 32 - w) * 4 + bpp;
        if (best < 0 || score > bestScore)
        {
            best = i;
            bestScore = score;
        }
    }
    for (int pass = 0; pass < 2 && best >= 0; pass++)
    {
        for (int i = 0; i < count; i++)
        {
            if (pass == 0 && i != best)
                continue;
            const BYTE* e = data + 6 + i * 16;
            DWORD bytes = Read32(e + 8), offset = Read32(e + 12);
            if (offset > size || bytes > size - offset)
                continue;
            Icon icon;
            if (!DecodeIconImage(data + offset, bytes, &icon))
                continue;
            HICON h = (HICON)s_nextIcon;
            s_nextIcon += 0x10;
            s_icons[h] = std::move(icon);
            return h;
        }
    }
    return NULL;
}

// The stock application icon: a small framed window, drawn here.
HICON ApplicationIcon()
{
    if (s_applicationIcon)
        return s_applicationIcon;
    Icon icon;
    icon.width = icon.height = 32;
    icon.argb.assign(32 * 32, 0);
    for (int y = 4; y < 28; y++)
        for (int x = 2; x < 30; x++)
        {
            BOOL edge = x == 2 || x == 29 || y == 4 || y == 27;
            icon.argb[(size_t)y * 32 + x] = edge ? 0xFF000000u : y < 9 ? 0xFF000080u : 0xFFFFFFFFu;
        }
    s_applicationIcon = (HICON)s_nextIcon;
    s_nextIcon += 0x10;
    s_icons[s_applicationIcon] = std::move(icon);
    return s_applicationIcon;
}

// Files are read into one buffer kept between loads (grown, never zero-filled), so a large
// picture does not cost fresh pages every time it is loaded. Reading (rather than mapping) the
// file keeps a file that shrinks while it is read from ever faulting the program.
BYTE* s_fileBuffer = NULL;
size_t s_fileCapacity = 0;

BOOL ReadWholeFile(const char* path, const BYTE** data, size_t* length, const char** fault)
{
    FILE* f = fopen(path, "rb");
    if (!f)
    {
        *fault = NULL; // not there: no complaint, the caller decides
        return FALSE;
    }
    if (fseek(f, 0, SEEK_END) != 0)
    {
        fclose(f);
        *fault = "cannot be read";
        return FALSE;
    }
    long size = ftell(f);
    if (size < 0 || (unsigned long)size > kMaxFileSize)
    {
        fclose(f);
        *fault = "file too large";
        return FALSE;
    }
    rewind(f);
    if ((size_t)size > s_fileCapacity)
    {
        BYTE* grown = (BYTE*)realloc(s_fileBuffer, (size_t)size);
        if (!grown)
        {
            fclose(f);
            *fault = "not enough memory";
            return FALSE;
        }
        s_fileBuffer = grown;
        s_fileCapacity = (size_t)size;
    }
    size_t got = size ? fread(s_fileBuffer, 1, (size_t)size, f) : 0;
    fclose(f);
    if (got != (size_t)size)
    {
        *fault = "cannot be read";
        return FALSE;
    }
    *data = s_fileBuffer;
    *length = (size_t)size;
    return TRUE;
}

void BuildMenu(HMENU menu, const PlatformMenuItem* items, int count, int depth)
{
    for (int i = 0; i < count && depth < 16; i++)
    {
        const PlatformMenuItem& it = items[i];
        UINT flags = it.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBARBREAK |
                                 MF_MENUBREAK | MF_HELP);
        if (it.flags & PLATFORM_MF_SEPARATOR)
            AppendMenuA(menu, MF_SEPARATOR, 0, NULL);
        else if (it.flags & PLATFORM_MF_POPUP)
        {
            HMENU sub = CreatePopupMenu();
            if (!sub)
                continue;
            BuildMenu(sub, it.children, it.childCount, depth + 1);
            AppendMenuA(menu, flags | MF_POPUP, (UINT_PTR)sub, it.text ? it.text : "");
        }
        else
            AppendMenuA(menu, flags | MF_STRING, it.id, it.text ? it.text : "");
    }
}

char* NameForLine(LPCSTR name, char* buffer, size_t size)
{
    if (IS_INTRESOURCE(name))
        snprintf(buffer, size, "#%u", (unsigned)(uintptr_t)name);
    else
        snprintf(buffer, size, "%.200s", name);
    return buffer;
}
} // namespace

void UserResourceReset(void)
{
    free(s_fileBuffer);
    s_fileBuffer = NULL;
    s_fileCapacity = 0;
    s_icons.clear();
    s_nextIcon = 0x40010;
    s_applicationIcon = NULL;
}

const DWORD* UserIconPixels(HICON icon, int* width, int* height)
{
    auto it = s_icons.find(icon);
    if (it == s_icons.end())
        return NULL;
    *width = it->second.width;
    *height = it->second.height;
    return it->second.argb.data();
}

HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags)
{
    HRESULT hr;
    if (PlatformFault("LoadImageA", &hr))
        return NULL;
    (void)instance;
    (void)cx; // pictures are delivered at their own size
    (void)cy;
    if (!name)
        return NULL;
    if (type == IMAGE_ICON)
        return (HANDLE)LoadIconA(instance, name);
    if (type != IMAGE_BITMAP)
        return NULL;
    char label[220];
    if (flags & LR_LOADFROMFILE)
    {
        if (IS_INTRESOURCE(name))
            return NULL;
        const BYTE* data = NULL;
        size_t length = 0;
        const char* fault = NULL;
        if (!ReadWholeFile(name, &data, &length, &fault))
        {
            if (fault)
            {
                char line[320];
                snprintf(line, sizeof line, "LoadImageA : %s: %s\n",
                         NameForLine(name, label, sizeof label), fault);
                OutputDebugStringA(line);
            }
            return NULL;
        }
        return (HANDLE)GdiDecodeBmp(data, length, NameForLine(name, label, sizeof label));
    }
    const PlatformResource* r = PlatformFindResource(name, PLATFORM_RT_BITMAP);
    if (!r || !r->data)
        return NULL;
    return (HANDLE)GdiDecodeBmp(r->data, r->size, NameForLine(name, label, sizeof label));
}

HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name)
{
    return (HBITMAP)LoadImageA(instance, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name)
{
    HRESULT hr;
    if (PlatformFault("LoadIconA", &hr))
        return NULL;
    if (!name)
        return NULL;
    if (instance == NULL && IS_INTRESOURCE(name))
        return (uintptr_t)name >= 32512 && (uintptr_t)name <= 32517 ? ApplicationIcon() : NULL;
    const PlatformResource* r = PlatformFindResource(name, PLATFORM_RT_GROUP_ICON);
    if (!r || !r->data)
        return NULL;
    HICON icon = IconFromFile(r->data, r->size);
    if (!icon)
    {
        char label[220], line[320];
        snprintf(line, sizeof line, "LoadIconA : %s: not a usable icon\n",
                 NameForLine(name, label, sizeof label));
        OutputDebugStringA(line);
    }
    return icon;
}

BOOL WINAPI DestroyIcon(HICON icon)
{
    if (icon == s_applicationIcon)
        return TRUE; // shared
    return s_icons.erase(icon) ? TRUE : FALSE;
}

HMENU WINAPI LoadMenuA(HINSTANCE instance, LPCSTR name)
{
    HRESULT hr;
    (void)instance;
    if (PlatformFault("LoadMenuA", &hr))
        return NULL;
    const PlatformResource* r = PlatformFindResource(name, PLATFORM_RT_MENU);
    if (!r)
        return NULL;
    HMENU menu = CreateMenu();
    if (menu)
        BuildMenu(menu, r->menuItems, r->menuItemCount, 0);
    return menu;
}

HACCEL WINAPI LoadAcceleratorsA(HINSTANCE instance, LPCSTR name)
{
    HRESULT hr;
    (void)instance;
    if (PlatformFault("LoadAcceleratorsA", &hr))
        return NULL;
    const PlatformResource* r = PlatformFindResource(name, PLATFORM_RT_ACCELERATOR);
    if (!r || !r->accels || r->accelCount <= 0)
        return NULL;
    std::vector<ACCEL> table((size_t)r->accelCount);
    for (int i = 0; i < r->accelCount; i++)
    {
        table[(size_t)i].fVirt = r->accels[i].fVirt;
        table[(size_t)i].key = r->accels[i].key;
        table[(size_t)i].cmd = r->accels[i].cmd;
    }
    return CreateAcceleratorTableA(table.data(), (int)table.size());
}
