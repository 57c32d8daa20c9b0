// Environment variables, the last-error value and the module handle.
#include <windows.h>
#include "kernel_internal.h"

#include <stdlib.h>
#include <string.h>

#define ERROR_ENVVAR_NOT_FOUND 203L

static thread_local DWORD s_LastError = 0;

DWORD WINAPI GetLastError(void)
{
    return s_LastError;
}

void WINAPI SetLastError(DWORD error)
{
    s_LastError = error;
}

const char* PlatformEnv(const char* name)
{
    const char* value = getenv(name);
    return (value && *value) ? value : NULL;
}

BOOL PlatformVSyncEnabled(void)
{
    const char* v = PlatformEnv("PLATFORM_VSYNC");
    return !(v && strcmp(v, "0") == 0);
}

DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size)
{
    const char* value = name ? getenv(name) : NULL;
    if (!value)
    {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    size_t length = strlen(value);
    if (!buffer || length + 1 > size)
        return (DWORD)(length + 1); // the size needed, terminator included
    memcpy(buffer, value, length + 1);
    return (DWORD)length;
}

BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value)
{
    if (!name || !*name || strchr(name, '='))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int rc = value ? setenv(name, value, 1) : unsetenv(name);
    return rc == 0;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    // One module: the program itself. Its handle is the conventional image base.
    if (moduleName)
        return NULL;
    return (HMODULE)(ULONG_PTR)0x00400000;
}
