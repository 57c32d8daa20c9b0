// backend.cpp: the part of the display backends that does not depend on the driver: choice of
// the driver, the client images of the windows, the emulated display mode's metrics, the
// event interface user/ registers, and the backend extensions of platform_ext.h.
#include <windows.h>
#include <platform_ext.h>

#include "backend/backend.h"
#include "backend/backend_internal.h"
#include "kernel/kernel_internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <vector>

namespace
{
struct ClientImage
{
    std::vector<DWORD> pixels;
    DWORD width = 0;
    DWORD height = 0;
};

const BackendDriver* s_driver;
const BackendEvents* s_events;
std::map<HWND, ClientImage> s_clients;

struct ScreenMode
{
    DWORD width = 0, height = 0, bpp = 0; // 0 x 0: the real desktop
} s_mode;
} // namespace

void BackendRegisterEvents(const BackendEvents* events)
{
    s_events = events;
}

const BackendEvents* BackendEventSink(void)
{
    return s_events;
}

// A display that is named but cannot be opened (no X server there, no permission) is the
// user's to fix: a run nobody can see would go on unseen. One line, and the program ends.
static void DisplayUnreachable(const char* display)
{
    fprintf(stderr,
            "platform: DISPLAY=%.200s cannot be opened (no X server there, or it refuses this "
            "program); start one, or run headless with PLATFORM_BACKEND=headless\n",
            display);
    fflush(stderr);
    exit(1);
}

// A build has either a real window (SDL) or the page's canvas (the web build), never both; the
// driver it lacks is not there to be chosen.
#ifdef __EMSCRIPTEN__
const BackendDriver* BackendSdlDriver(void)
{
    return NULL;
}
#else
const BackendDriver* BackendWebDriver(void)
{
    return NULL;
}
#endif

namespace
{
// The default: the page's canvas in the web build; otherwise SDL when a display is reachable,
// else the headless screen.
const BackendDriver* DefaultDriver(void)
{
    const BackendDriver* driver = BackendWebDriver();
    if (driver)
        return driver;
    const char* display = PlatformEnv("DISPLAY");
    if (!display)
        return BackendHeadlessDriver();
    driver = BackendSdlDriver();
    if (!driver)
        DisplayUnreachable(display);
    return driver;
}
} // namespace

const BackendDriver* BackendActive(void)
{
    if (s_driver)
        return s_driver;
    const char* choice = PlatformEnv("PLATFORM_BACKEND");
    if (choice && strcmp(choice, "headless") == 0)
        s_driver = BackendHeadlessDriver();
    else if (choice && (strcmp(choice, "sdl") == 0 || strcmp(choice, "web") == 0))
    {
        BOOL web = choice[0] == 'w';
        s_driver = web ? BackendWebDriver() : BackendSdlDriver();
        if (!s_driver)
        {
            PlatformEnvRefused("PLATFORM_BACKEND", choice,
                               web ? "web in the web build's page"
                                   : "sdl with a display that can be opened",
                               BackendWebDriver() ? "the page's canvas" : "the headless screen");
            s_driver = DefaultDriver();
        }
    }
    else
    {
        if (choice)
            PlatformEnvRefused("PLATFORM_BACKEND", choice, "sdl, web or headless",
                               BackendWebDriver()
                                   ? "web"
                                   : "sdl when a display is reachable, else headless");
        s_driver = DefaultDriver();
    }
    BackendScriptStart();
    return s_driver;
}

BOOL BackendHas(DWORD caps)
{
    return (BackendActive()->caps & caps) == caps;
}

void PlatformBackendReset(void)
{
    s_clients.clear();
    s_mode = ScreenMode();
    PlatformBackendScriptReset();
    if (s_driver && s_driver->Shutdown)
        s_driver->Shutdown();
    s_driver = NULL;
}

const char* PlatformExtBackendName(void)
{
    return BackendActive()->name;
}

// ---------------------------------------------------------------------------------------------
// Desktop
// ---------------------------------------------------------------------------------------------
void BackendGetDesktop(DWORD* width, DWORD* height, DWORD* bitsPerPixel)
{
    DWORD w = 0, h = 0, b = 0;
    BackendActive()->GetDesktop(&w, &h, &b);
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (bitsPerPixel)
        *bitsPerPixel = b;
}

void BackendGetScreenMetrics(DWORD* width, DWORD* height, DWORD* bitsPerPixel)
{
    if (s_mode.width && s_mode.height)
    {
        if (width)
            *width = s_mode.width;
        if (height)
            *height = s_mode.height;
        if (bitsPerPixel)
            *bitsPerPixel = s_mode.bpp;
        return;
    }
    BackendGetDesktop(width, height, bitsPerPixel);
}

void BackendSetScreenMode(DWORD width, DWORD height, DWORD bitsPerPixel)
{
    s_mode.width = width;
    s_mode.height = height;
    s_mode.bpp = bitsPerPixel;
}

void PlatformExtScreenSize(DWORD* width, DWORD* height, DWORD* bpp)
{
    BackendGetDesktop(width, height, bpp);
}

// ---------------------------------------------------------------------------------------------
// Client images
// ---------------------------------------------------------------------------------------------
void BackendResizeClient(HWND hwnd, DWORD width, DWORD height)
{
    ClientImage& image = s_clients[hwnd];
    if (image.width == width && image.height == height)
        return;
    std::vector<DWORD> pixels((size_t)width * height, 0);
    DWORD cw = image.width < width ? image.width : width;
    DWORD ch = image.height < height ? image.height : height;
    for (DWORD y = 0; y < ch; y++)
        memcpy(&pixels[(size_t)y * width], &image.pixels[(size_t)y * image.width], cw * 4);
    image.pixels.swap(pixels);
    image.width = width;
    image.height = height;
}

void BackendForgetWindow(HWND hwnd)
{
    s_clients.erase(hwnd);
    if (BackendActive()->WindowDestroyed)
        BackendActive()->WindowDestroyed(hwnd);
}

void BackendWindowChanged(HWND hwnd)
{
    if (BackendActive()->WindowChanged)
        BackendActive()->WindowChanged(hwnd, FALSE);
}

void BackendShowNow(HWND hwnd)
{
    if (BackendActive()->WindowChanged)
        BackendActive()->WindowChanged(hwnd, TRUE);
}

void BackendFullScreenChanged(void)
{
    if (BackendActive()->FullScreenChanged)
        BackendActive()->FullScreenChanged();
}

BOOL BackendLockClient(HWND hwnd, DWORD** pixels, LONG* pitchBytes, DWORD* width, DWORD* height)
{
    auto it = s_clients.find(hwnd);
    if (it == s_clients.end() || it->second.width == 0 || it->second.height == 0)
        return FALSE;
    if (pixels)
        *pixels = it->second.pixels.data();
    if (pitchBytes)
        *pitchBytes = (LONG)(it->second.width * 4);
    if (width)
        *width = it->second.width;
    if (height)
        *height = it->second.height;
    return TRUE;
}

void BackendUnlockClient(HWND hwnd, const RECT* changed)
{
    (void)changed;
    if (s_clients.count(hwnd) && BackendActive()->WindowChanged)
        BackendActive()->WindowChanged(hwnd, TRUE); // a presented frame shows at once
}

void BackendCopyClient(HWND hwnd, DWORD* dst, LONG dstPitch, int dstW, int dstH, int x, int y)
{
    auto it = s_clients.find(hwnd);
    if (it == s_clients.end())
        return;
    const ClientImage& image = it->second;
    int x0 = x < 0 ? -x : 0, y0 = y < 0 ? -y : 0;
    int x1 = (int)image.width, y1 = (int)image.height;
    if (x + x1 > dstW)
        x1 = dstW - x;
    if (y + y1 > dstH)
        y1 = dstH - y;
    if (x1 <= x0)
        return;
    for (int row = y0; row < y1; row++)
    {
        DWORD* out = (DWORD*)((BYTE*)dst + (size_t)(y + row) * dstPitch) + x + x0;
        memcpy(out, &image.pixels[(size_t)row * image.width + x0], (size_t)(x1 - x0) * 4);
    }
}

// ---------------------------------------------------------------------------------------------
// Events and dialogs
// ---------------------------------------------------------------------------------------------
void BackendPumpEvents(DWORD wait)
{
    BackendActive()->PumpEvents(wait);
}

void BackendWaitEvents(DWORD timeout)
{
    // A wait of the real clock wakes up at least this often without input, so that a change
    // of the real desktop is noticed.
    const DWORD kLongestWait = 500;
    const BackendDriver* driver = BackendActive();
    DWORD script = BackendScriptWait();
    DWORD wait = timeout < script ? timeout : script;
    if (PlatformClockIsVirtual() && wait != BACKEND_NO_LIMIT)
    {
        Sleep(wait); // the virtual clock moves on at once
        driver->PumpEvents(0);
        return;
    }
    if (wait > kLongestWait)
        wait = kLongestWait;
    if (!(driver->caps & BACKEND_CAP_LIVE_INPUT))
    {
        // Nothing but the clock brings input here.
        Sleep(wait);
        driver->PumpEvents(0);
    }
    else
        driver->PumpEvents(wait);
}

int BackendShowMessageBox(HWND hwnd, LPCSTR text, LPCSTR caption, UINT type)
{
    const BackendDriver* d = BackendActive();
    return d->MessageBox ? d->MessageBox(hwnd, text, caption, type) : 0;
}
