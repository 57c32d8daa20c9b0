// headless_backend.cpp: the in-memory screen. Nothing is shown; the screen is composed when
// a test reads it (PlatformExtReadScreen). Input comes from PLATFORM_SCRIPT (see script.cpp)
// and from the platform_ext.h calls; message boxes take the queued or the default answer.
#include <windows.h>

#include "backend/backend_internal.h"
#include "kernel/kernel_internal.h"

#include <stdio.h>
#include <stdlib.h>

namespace
{
DWORD s_width, s_height, s_bpp;
bool s_desktopRead;

void ReadDesktop()
{
    if (s_desktopRead)
        return;
    s_desktopRead = true;
    s_width = 1024;
    s_height = 768;
    s_bpp = 32;
    const char* setting = PlatformEnv("PLATFORM_SCREEN");
    if (!setting)
        return;
    unsigned long long w = 0, h = 0, b = 0;
    const char* p = setting;
    BOOL valid = PlatformParseDecimal(&p, 8192, &w) && *p++ == 'x' &&
                 PlatformParseDecimal(&p, 8192, &h) && *p++ == 'x' &&
                 PlatformParseDecimal(&p, 32, &b) && *p == '\0';
    if (valid && w >= 320 && h >= 200 && (b == 8 || b == 15 || b == 16 || b == 24 || b == 32))
    {
        s_width = (DWORD)w;
        s_height = (DWORD)h;
        s_bpp = (DWORD)b;
    }
    else
    {
        PlatformEnvRefused("PLATFORM_SCREEN", setting,
                           "WxHxBPP (W 320 to 8192, H 200 to 8192, BPP 8, 15, 16, 24 or 32)",
                           "1024x768x32");
    }
}

void HeadlessShutdown(void)
{
    s_desktopRead = false;
}

void HeadlessGetDesktop(DWORD* width, DWORD* height, DWORD* bitsPerPixel)
{
    ReadDesktop();
    *width = s_width;
    *height = s_height;
    *bitsPerPixel = s_bpp;
}

void HeadlessPump(DWORD wait)
{
    // A modal loop (wait > 0) must not sit waiting on a clock that only frames advance:
    // inside one, the next scripted event is taken at once.
    BackendScriptPump(wait > 0);
}

const BackendDriver s_headless = {
    "headless",
    BACKEND_CAP_SCRIPTED_DESKTOP,
    HeadlessShutdown,
    HeadlessGetDesktop,
    NULL, // nothing to show: the screen is composed when read
    NULL,
    NULL,
    HeadlessPump,
    NULL, // no dialogs: queued or default answers
};
} // namespace

const BackendDriver* BackendHeadlessDriver(void)
{
    return &s_headless;
}

void BackendHeadlessSetDesktop(DWORD width, DWORD height, DWORD bitsPerPixel)
{
    ReadDesktop();
    s_width = width;
    s_height = height;
    s_bpp = bitsPerPixel;
}
