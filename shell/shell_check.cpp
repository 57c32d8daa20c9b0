// shell_check.cpp - validation of the rendering variables before every Direct3D set-up, with
// the fall-back questions and the two video-memory estimates.
#include "shell_state.h"

#include <stdio.h>

// A question with OK and Cancel, owned by the main window.
static BOOL Ask(UINT icon, const char* text)
{
    return MessageBoxA(Shell.Window, text, Shell.Caption, MB_OKCANCEL | icon) == IDOK;
}

static int Cancel(void)
{
    Shell.Ready = TRUE;
    Shell.Paused = FALSE;
    return 0;
}

int WindowMemoryCheck(int nDriver, DWORD dwWidth, DWORD dwHeight, int bZBuffer, DWORD dwZBits)
{
    if (dwWidth > Shell.MaxClientWidth || dwHeight > Shell.MaxClientHeight)
    {
        ShellDebug("Trevalon *WARNING* : Window dimensions exceeds maximums.\n");
        return 0;
    }
    if (Shell.PreferenceFlags & PREF_NO_MEMORY_CHECK)
        return 1;

    const DriverInfo* driver = &Drivers[nDriver];
    DWORD surface = dwWidth * dwHeight * Shell.DesktopBitsPerPixel / 8;
    DWORD zsize = dwWidth * dwHeight * dwZBits / 8;
    if (driver->sharedVideoMemory)
    {
        if (bZBuffer)
        {
            if (surface + zsize > driver->freeFrameMemory)
            {
                ShellDebug("Trevalon *WARNING* : Not enough memory for Z-Buffer.\n");
                return 0;
            }
        }
        else if (surface > driver->freeFrameMemory)
        {
            ShellDebug("Trevalon *WARNING* : Not enough memory for window surface.\n");
            return 0;
        }
    }
    else
    {
        if (bZBuffer && zsize > driver->freeZBufferMemory)
        {
            ShellDebug("Trevalon *WARNING* : Not enough memory for Z-Buffer.\n");
            return 0;
        }
        if (surface > driver->freeFrameMemory)
        {
            ShellDebug("Trevalon *WARNING* : Not enough memory for window surface.\n");
            return 0;
        }
    }
    return 1;
}

int FullScreenMemoryCheck(int nDriver, DWORD dwWidth, DWORD dwHeight, DWORD dwBPP, int bZBuffer,
                          DWORD dwZBits, DWORD dwBufferCount, DWORD dwTotalMemory,
                          DWORD dwFreeZBufferMemory)
{
    if (Shell.PreferenceFlags & PREF_NO_MEMORY_CHECK)
        return 1;

    DWORD frames = dwWidth * dwHeight * dwBPP * dwBufferCount / 8;
    DWORD zsize = dwWidth * dwHeight * dwZBits / 8;
    if (Drivers[nDriver].sharedVideoMemory)
    {
        if (bZBuffer)
        {
            if (frames + zsize > dwTotalMemory)
            {
                ShellDebug("Trevalon *WARNING* : Not enough memory for Z-Buffer.\n");
                return 0;
            }
        }
        else if (frames > dwTotalMemory)
        {
            ShellDebug("Trevalon *WARNING* : Not enough memory for frame buffer.\n");
            return 0;
        }
    }
    else
    {
        if (bZBuffer && zsize > dwFreeZBufferMemory)
        {
            ShellDebug("Trevalon *WARNING* : Not enough memory for Z-Buffer.\n");
            return 0;
        }
        if (frames > dwTotalMemory)
        {
            ShellDebug("Trevalon *WARNING* : Not enough memory for frame buffer.\n");
            return 0;
        }
    }
    return 1;
}

// The variables being checked, changed as the checks and the user's answers ask.
typedef struct RenderingChoice
{
    int driver, fullScreen, modeIndex, zBuffer, zFormat, buffering, deviceIndex;
} RenderingChoice;

// A mode chosen from the Modes menu while in a window: the window takes its size, or (another
// depth than the desktop's, or too little memory) full screen once the user agrees. 0: the
// user declined.
static int ChooseWindowMode(RenderingChoice* c)
{
    char text[512];
    const DisplayMode* mode = ShellMode(c->driver, c->modeIndex);
    if (mode->bitsPerPixel != Shell.DesktopBitsPerPixel)
    {
        snprintf(text, sizeof(text),
                 "Your current GDI colour depth is %u bpp\n"
                 "and does not correspond to the selected resolution.\n"
                 "Therefore you can not set this resolution in Window Mode.\n"
                 "Select OK to set this resolution in FullScreen mode.",
                 (unsigned)Shell.DesktopBitsPerPixel);
        if (!Ask(MB_ICONWARNING, text))
            return 0;
        c->fullScreen = 1;
    }
    else if (WindowMemoryCheck(c->driver, mode->width, mode->height, c->zBuffer,
                               ShellZBufferBits(c->driver, c->deviceIndex, c->zFormat)))
    {
        Shell.ClientWidth = mode->width;
        Shell.ClientHeight = mode->height;
        D3DFEComputeWindowRect();
    }
    else
    {
        if (!Ask(MB_ICONWARNING, "Your current GDI memory is not enough to set this window size.\n"
                                 "Select OK to enter FullScreen mode."))
            return 0;
        c->fullScreen = 1;
    }
    return 1;
}

// The driver and where it renders: a full-screen-only driver left for a window gives way to the
// primary one; a new driver starts on its default mode and best device; a full-screen-only
// driver asks before it leaves the window; in a window the client area stays within the
// screen. 0: the user declined.
static int ChooseDriverPlace(RenderingChoice* c)
{
    // Leaving a full-screen-only driver for a window: back to the primary driver.
    if (!CanRenderWindowed(Shell.CurrentDriver) && c->fullScreen == 0)
    {
        D3DFEShowCursor(TRUE);
        if (Shell.DD)
        {
            Shell.IgnoreSize = TRUE;
            Shell.DD->SetCooperativeLevel(Shell.Window, DDSCL_NORMAL);
            Shell.IgnoreSize = FALSE;
        }
        Shell.Ready = FALSE;
        c->driver = 0;
    }

    // A new driver starts on its default mode and best device.
    if (c->driver != Shell.CurrentDriver)
    {
        c->modeIndex = DefaultMode[c->driver];
        c->deviceIndex = BestDevice(c->driver);
    }

    // A full-screen-only driver asks before it leaves the window; in a window the client
    // area is kept within the screen.
    if (!CanRenderWindowed(c->driver) && !Shell.FullScreen)
    {
        if (!Ask(MB_ICONINFORMATION, "This display driver requires a FullScreen mode.\n"
                                     "Press OK to enter FullScreen mode\n"))
            return 0;
        c->fullScreen = 1;
    }
    else if (c->fullScreen == 0 &&
             (Shell.ClientWidth > Shell.ScreenWidth || Shell.ClientHeight > Shell.ScreenHeight))
    {
        // A window larger than the screen shrinks to it, and is placed again for its new size.
        if (Shell.ClientWidth > Shell.ScreenWidth)
            Shell.ClientWidth = Shell.ScreenWidth;
        if (Shell.ClientHeight > Shell.ScreenHeight)
            Shell.ClientHeight = Shell.ScreenHeight;
        D3DFEComputeWindowRect();
    }
    return 1;
}

// Whether the safe mode will do instead, after `problem` (one line); the cursor shows while
// the user is asked.
static BOOL AskSafeMode(const char* problem, const DisplayMode* safe)
{
    char text[512];
    D3DFEShowCursor(TRUE);
    snprintf(text, sizeof(text), "%s\nPress OK to use safe mode (%u*%u*%u)", problem,
             (unsigned)safe->width, (unsigned)safe->height, (unsigned)safe->bitsPerPixel);
    BOOL ok = Ask(MB_ICONWARNING, text);
    D3DFEShowCursor(FALSE);
    return ok;
}

// Full-screen checks for hardware devices: a depth the device renders to and memory enough
// for the mode, or the safe mode once the user agrees. 0: the user declined.
static int CheckFullScreenDevice(RenderingChoice* c, const DeviceInfo* device)
{
    const DisplayMode* safe = ShellMode(c->driver, DefaultMode[c->driver]);
    const DisplayMode* mode = ShellMode(c->driver, c->modeIndex);
    if (!(DepthToDDBD(mode->bitsPerPixel) & device->desc.dwDeviceRenderBitDepth))
    {
        if (!AskSafeMode("This 3D device does not support this color depth.", safe))
            return 0;
        c->modeIndex = DefaultMode[c->driver];
    }
    mode = ShellMode(c->driver, c->modeIndex);
    if (!FullScreenMemoryCheck(c->driver, mode->width, mode->height, mode->bitsPerPixel, c->zBuffer,
                               ShellZBufferBits(c->driver, c->deviceIndex, c->zFormat),
                               (DWORD)c->buffering, Drivers[c->driver].totalVideoMemory,
                               Drivers[c->driver].freeZBufferMemory))
    {
        if (!AskSafeMode("Not enough memory to set this display mode with this 3D device.", safe))
            return 0;
        c->modeIndex = DefaultMode[c->driver];
        c->buffering = 2;
    }
    return 1;
}

// Window check: the desktop depth must be one the device renders to; the user is told when it
// is not.
static int CheckWindowDepth(const DeviceInfo* device)
{
    char text[512];
    if (Shell.DesktopBitsPerPixel < 16 ||
        !(DepthToDDBD(Shell.DesktopBitsPerPixel) & device->desc.dwDeviceRenderBitDepth))
    {
        snprintf(text, sizeof(text),
                 "GDI color depth (%d bpp) is not supported by this D3D device.\n",
                 (int)Shell.DesktopBitsPerPixel);
        ShellDebug("%s", text);
        D3DFEShowCursor(TRUE);
        D3DFEFlipToGDISurface();
        MessageBoxA(Shell.Window, text, Shell.Caption, MB_OK | MB_ICONWARNING);
        D3DFEShowCursor(FALSE);
        Shell.Ready = TRUE;
        Shell.Paused = FALSE;
        return 0;
    }
    return 1;
}

int D3DFECheckRenderingVariables(int* pDriver, int* pFullScreen, int* pMode, int* pZBuffer,
                                 int* pZFormat, int* pBufferingMode, int* pDevice,
                                 int bExplicitMode)
{
    RenderingChoice choice = {*pDriver,  *pFullScreen,    *pMode,  *pZBuffer,
                              *pZFormat, *pBufferingMode, *pDevice};
    RenderingChoice* c = &choice;

    // No frame is drawn while the variables are checked; a full-screen or changed display
    // is not ready either until the set-up that follows.
    Shell.Paused = TRUE;
    if (Shell.FullScreen || Shell.DisplayChanged)
        Shell.Ready = FALSE;

    // Going to full screen keeps the window's size and the desktop depth where it can.
    if (c->fullScreen == 1 && !Shell.FullScreen && !bExplicitMode)
    {
        c->modeIndex = FindDisplayMode(c->driver, Shell.ClientWidth, Shell.ClientHeight,
                                       Shell.DesktopBitsPerPixel);
        if (c->modeIndex == -1)
            c->modeIndex = DefaultMode[c->driver];
    }

    // A mode chosen from the Modes menu while in a window.
    if (c->fullScreen == 0 && bExplicitMode && !ChooseWindowMode(c))
        return Cancel();
    if (!ChooseDriverPlace(c))
        return Cancel();
    const DeviceInfo* device = ShellDevice(c->driver, c->deviceIndex);
    if (c->fullScreen == 1 && device->isHardware && !CheckFullScreenDevice(c, device))
        return Cancel();
    if (c->fullScreen == 0 && !CheckWindowDepth(device))
        return 0;

    // Accepted: the caller receives the variables to set up with.
    *pDriver = c->driver;
    *pFullScreen = c->fullScreen;
    *pMode = c->modeIndex;
    *pZBuffer = c->zBuffer;
    *pZFormat = c->zFormat;
    *pBufferingMode = c->buffering;
    *pDevice = c->deviceIndex;
    if (Shell.FullScreen)
        Shell.Ready = TRUE;
    Shell.Paused = FALSE;
    return 1;
}
