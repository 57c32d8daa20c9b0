// shell_d3d.cpp - creation and release of the DirectDraw and Direct3D objects.
#include "shell_state.h"

#include "com_release.h"

#include <stdio.h>
#include <string.h>

// Writes the debug line and shows the message box of a fatal set-up failure; returns 0.
static int Fatal(const char* line, const char* text)
{
    ShellDebug("%s", line);
    MessageBoxA(Shell.Window, text, Shell.Caption, MB_ICONERROR);
    return 0;
}

static BOOL OutOfMemory(HRESULT result)
{
    return result == DDERR_OUTOFVIDEOMEMORY || result == DDERR_OUTOFMEMORY;
}

static void InitDesc(DDSURFACEDESC2* desc)
{
    memset(desc, 0, sizeof(*desc));
    desc->dwSize = sizeof(DDSURFACEDESC2);
}

static BOOL CreateFullScreenSurfaces(void)
{
    const DisplayMode* mode = ShellMode(Shell.CurrentDriver, Shell.CurrentMode);

    Shell.IgnoreSize = TRUE;
    HRESULT result =
        Shell.DD->SetCooperativeLevel(Shell.Window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    Shell.IgnoreSize = FALSE;
    if (FAILED(result))
    {
        D3DFEShowCursor(TRUE);
        return Fatal("Trevalon *ERROR* : SetCooperativeLevel() (EXCLUSIVE | FULLSCREEN) failed.\n",
                     "Failed to set Cooperative Level to FullScreen\nExiting program");
    }

    Shell.IgnoreSize = TRUE;
    result = Shell.DD->SetDisplayMode(mode->width, mode->height, mode->bitsPerPixel, 0, 0);
    Shell.IgnoreSize = FALSE;
    if (FAILED(result))
    {
        char text[128];
        snprintf(text, sizeof(text), "Unable to set display mode to %ux%ux%u\nExiting program",
                 (unsigned)mode->width, (unsigned)mode->height, (unsigned)mode->bitsPerPixel);
        return Fatal("Trevalon *ERROR* : SetDisplayMode() failed\n", text);
    }

    DDSURFACEDESC2 desc;
    InitDesc(&desc);
    if (Shell.BufferingMode == 1)
    {
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE;
        result = Shell.DD->CreateSurface(&desc, &Shell.Primary, NULL);
        if (FAILED(result))
        {
            D3DFEShowCursor(TRUE);
            MessageBoxA(
                Shell.Window,
                OutOfMemory(result)
                    ? "Not enough memory to create front buffer\nPlease restart the program "
                      "with a lower resolution"
                    : "Failed to create primary surface",
                Shell.Caption, MB_ICONERROR);
            ShellDebug("Trevalon *ERROR* : CreateSurface() failed (Primary surface)\n");
            return 0;
        }
        InitDesc(&desc);
        if (FAILED(Shell.Primary->GetSurfaceDesc(&desc)))
        {
            D3DFEShowCursor(TRUE);
            return Fatal("Trevalon *ERROR* : GetSurfaceDesc() failed (Primary surface).\n",
                         "Unable to get front buffer surface description\nExiting program");
        }
    }
    else
    {
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = (DWORD)(Shell.BufferingMode - 1);
        desc.ddsCaps.dwCaps =
            DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        result = Shell.DD->CreateSurface(&desc, &Shell.Primary, NULL);
        if (FAILED(result))
        {
            D3DFEShowCursor(TRUE);
            MessageBoxA(
                Shell.Window,
                OutOfMemory(result)
                    ? "Not enough memory to create surfaces\nPlease restart the program with "
                      "a lower resolution or with a lower Buffering mode"
                    : "Failed to create surface",
                Shell.Caption, MB_ICONERROR);
            ShellDebug("Trevalon *ERROR* : CreateSurface() failed (Primary surface).\n");
            return 0;
        }
        DDSCAPS2 caps;
        memset(&caps, 0, sizeof(caps));
        caps.dwCaps = DDSCAPS_BACKBUFFER;
        if (FAILED(Shell.Primary->GetAttachedSurface(&caps, &Shell.BackBuffer)))
        {
            D3DFEShowCursor(TRUE);
            return Fatal("Trevalon *ERROR* : GetAttachedSurface() failed (Primary surface) \n",
                         "Unable to retrieve variable to back buffer");
        }
        InitDesc(&desc);
        if (FAILED(Shell.BackBuffer->GetSurfaceDesc(&desc)))
        {
            D3DFEShowCursor(TRUE);
            return Fatal("Trevalon *ERROR* : GetSurfaceDesc() failed (Back buffer).\n",
                         "Unable to get back buffer surface description");
        }
    }
    D3DFEShowCursor(FALSE);
    return TRUE;
}

static BOOL CreateWindowSurfaces(void)
{
    Shell.IgnoreSize = TRUE;
    HRESULT result = Shell.DD->SetCooperativeLevel(Shell.Window, DDSCL_NORMAL);
    Shell.IgnoreSize = FALSE;
    if (FAILED(result))
        return Fatal("Trevalon *ERROR* : SetCooperativeLevel() (NORMAL) failed.\n",
                     "Unable to set Cooperative Level to Normal for Window mode\nExiting program");

    ShellPlaceWindow();

    DDSURFACEDESC2 desc;
    InitDesc(&desc);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    result = Shell.DD->CreateSurface(&desc, &Shell.Primary, NULL);
    if (FAILED(result))
    {
        MessageBoxA(Shell.Window,
                    OutOfMemory(result)
                        ? "Not enough memory to create primary surface\nPlease restart the program "
                          "with a lower window size"
                        : "Failed to create primary surface for Window mode\nExiting program",
                    Shell.Caption, MB_ICONERROR);
        ShellDebug("Trevalon *ERROR* : CreateSurface() failed (Primary surface).\n");
        return 0;
    }

    InitDesc(&desc);
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwWidth = Shell.ClientWidth;
    desc.dwHeight = Shell.ClientHeight;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    result = Shell.DD->CreateSurface(&desc, &Shell.BackBuffer, NULL);
    if (FAILED(result))
    {
        MessageBoxA(Shell.Window,
                    OutOfMemory(result)
                        ? "Not enough memory to create back buffer\nPlease restart the program "
                          "with a lower window size"
                        : "Failed to create back buffer in Window mode\nExiting program",
                    Shell.Caption, MB_ICONERROR);
        ShellDebug("Trevalon *ERROR* : CreateSurface() failed (Back buffer).\n");
        return 0;
    }

    if (FAILED(Shell.DD->CreateClipper(0, &Shell.Clipper, NULL)))
        return Fatal("Trevalon *ERROR* : CreateClipper() failed.\n",
                     "Failed to create Clipper\nExiting program");
    if (FAILED(Shell.Clipper->SetHWnd(0, Shell.Window)))
        return Fatal("Trevalon *ERROR* : SetHWnd() failed.\n",
                     "Failed to set window handle for clipping\nExiting program");
    Shell.Primary->SetClipper(Shell.Clipper);

    D3DFEShowCursor(TRUE);
    return TRUE;
}

// The DirectDraw object of the driver and its Direct3D interface.
static int CreateDirectDrawObjects(int nDriver)
{
    DriverInfo* driver = &Drivers[nDriver >= 0 && nDriver < MAX_DRIVERS ? nDriver : 0];
    static const GUID zero = {};
    GUID* guid = memcmp(&driver->guid, &zero, sizeof(GUID)) == 0 ? NULL : &driver->guid;
    if (FAILED(DirectDrawCreateEx(guid, (LPVOID*)&Shell.DD, IID_IDirectDraw7, NULL)))
    {
        Shell.DD = NULL;
        D3DFEShowCursor(TRUE);
        return Fatal("Trevalon *ERROR* : DirectDrawCreateEx() failed\n",
                     "Failed to create DirectDraw object");
    }
    if (FAILED(Shell.DD->QueryInterface(IID_IDirect3D7, (LPVOID*)&Shell.D3D)))
    {
        Shell.D3D = NULL;
        D3DFEShowCursor(TRUE);
        return Fatal("Trevalon *ERROR* : QueryInterface() for IDirect3D7 failed\n",
                     "Unable to get D3D7 interface from DirectDraw7\n");
    }
    MeasureFreeVideoMemory(Shell.DD, Shell.CurrentDriver);
    return 1;
}

// The Z-buffer for the target, attached to the back buffer (or the primary surface).
static int CreateZBuffer(DWORD width, DWORD height, const DeviceInfo* device)
{
    DDSURFACEDESC2 desc;
    InitDesc(&desc);
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    if (Shell.CurrentZFormat >= 0 && Shell.CurrentZFormat < device->zFormatCount)
        desc.ddpfPixelFormat = device->zFormats[Shell.CurrentZFormat];
    desc.ddsCaps.dwCaps =
        DDSCAPS_ZBUFFER | (device->isHardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    HRESULT result = Shell.DD->CreateSurface(&desc, &Shell.ZBuffer, NULL);
    if (FAILED(result))
    {
        Shell.ZBuffer = NULL;
        D3DFEShowCursor(TRUE);
        if (OutOfMemory(result))
            return Fatal("Trevalon *ERROR* : Not enough memory to create Z-Buffer.\n",
                         "Not enough memory to create Z-Buffer surface\nExiting program");
        return Fatal("Trevalon *ERROR* : CreateSurface() failed (Z-Buffer).\n",
                     "Failed to create Z-Buffer\nExiting program");
    }
    if (Shell.BackBuffer)
    {
        if (FAILED(Shell.BackBuffer->AddAttachedSurface(Shell.ZBuffer)))
        {
            D3DFEShowCursor(TRUE);
            return Fatal(
                "Trevalon *ERROR* : AddAttachedSurface() failed (Z-Buffer to Back buffer).\n",
                "Failed to attach Z-Buffer to back buffer\nExiting program");
        }
    }
    else if (FAILED(Shell.Primary->AddAttachedSurface(Shell.ZBuffer)))
    {
        D3DFEShowCursor(TRUE);
        return Fatal(
            "Trevalon *ERROR* : AddAttachedSurface() failed (Z-Buffer to Primary surface).\n",
            "Failed to attach Z-Buffer to primary buffer\nExiting program");
    }
    return 1;
}

// The device on the back buffer (or the primary surface), with a viewport over the target.
static int CreateDeviceAndViewport(const DeviceInfo* device, DWORD width, DWORD height)
{
    LPDIRECTDRAWSURFACE7 target = Shell.BackBuffer ? Shell.BackBuffer : Shell.Primary;
    if (FAILED(Shell.D3D->CreateDevice(device->desc.deviceGUID, target, &Shell.Device)))
    {
        Shell.Device = NULL;
        D3DFEShowCursor(TRUE);
        return Fatal(
            Shell.BackBuffer
                ? "Trevalon *ERROR* : CreateDevice() failed (D3D Device to Back buffer).\n"
                : "Trevalon *ERROR* : CreateDevice() failed (D3D Device to primary surface) .\n",
            "Unable to create D3D device 3\nExiting program");
    }

    D3DVIEWPORT7 viewport;
    memset(&viewport, 0, sizeof(viewport));
    viewport.dwX = 0;
    viewport.dwY = 0;
    viewport.dwWidth = width;
    viewport.dwHeight = height;
    viewport.dvMinZ = 0.0f;
    viewport.dvMaxZ = 1.0f;
    if (FAILED(Shell.Device->SetViewport(&viewport)))
    {
        D3DFEShowCursor(TRUE);
        return Fatal("Trevalon *ERROR* : SetViewport() failed.\n",
                     "Failed to set viewport\nExiting program");
    }
    return 1;
}

// In full screen the cursor stays inside the window; in a window it goes free.
static void ConfineCursor(void)
{
    if (Shell.FullScreen)
    {
        RECT rect;
        GetClientRect(Shell.Window, &rect);
        POINT topLeft = {rect.left, rect.top};
        POINT bottomRight = {rect.right, rect.bottom};
        ClientToScreen(Shell.Window, &topLeft);
        ClientToScreen(Shell.Window, &bottomRight);
        SetRect(&rect, topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
        ClipCursor(&rect);
    }
    else
        ClipCursor(NULL);
}

int D3DFEInitialiseDirect3D(int nDriver, int bFullScreen, int nMode, int bZBuffer,
                            int nBufferingMode, int nDevice, int nZFormat)
{
    // The new rendering variables become the current ones; nothing is drawn until the
    // set-up has succeeded.
    ShellDebug("*******************************\n");
    ShellDebug("** Trevalon Initialising D3D **\n");
    ShellDebug("*******************************\n");
    Shell.CurrentDriver = nDriver;
    Shell.FullScreen = bFullScreen;
    Shell.CurrentMode = nMode;
    Shell.ZBufferEnabled = bZBuffer;
    Shell.BufferingMode = nBufferingMode;
    Shell.CurrentDevice = nDevice;
    Shell.CurrentZFormat = nZFormat;
    Shell.Paused = TRUE;
    Shell.Ready = FALSE;

    // DirectDraw and Direct3D objects of the driver.
    if (!CreateDirectDrawObjects(nDriver))
        return 0;

    // Menus.
    if (!D3DFEBuildMenus())
    {
        D3DFEShowCursor(TRUE);
        ShellDebug("Trevalon *ERROR* : D3DFEBuildMenus() failed in D3DFEInitialiseDirect3D\n");
        return 0;
    }

    // Surfaces.
    if (Shell.FullScreen ? !CreateFullScreenSurfaces() : !CreateWindowSurfaces())
        return 0;

    const DisplayMode* mode = ShellMode(Shell.CurrentDriver, Shell.CurrentMode);
    DWORD width = Shell.FullScreen ? mode->width : Shell.ClientWidth;
    DWORD height = Shell.FullScreen ? mode->height : Shell.ClientHeight;
    const DeviceInfo* device = ShellDevice(Shell.CurrentDriver, Shell.CurrentDevice);

    // Z-buffer, device and viewport.
    if (Shell.ZBufferEnabled && !CreateZBuffer(width, height, device))
        return 0;
    if (!CreateDeviceAndViewport(device, width, height))
        return 0;

    // The application's resources.
    if (!InitView(Shell.DD, Shell.D3D, Shell.Device, width, height))
    {
        if (Shell.PreferenceFlags & PREF_SILENT)
            return 0;
        D3DFEShowCursor(TRUE);
        return Fatal("Trevalon *ERROR* : InitView() failed.\n",
                     "The InitView() function has failed\nExiting program");
    }

    ConfineCursor();

    // Ready to render.
    Shell.ViewsExist = TRUE;
    RefreshMenuState();
    Shell.Paused = FALSE;
    Shell.DisplayChanged = FALSE;
    Shell.Ready = TRUE;
    return 1;
}

void D3DFEReleaseAll(void)
{
    Shell.Ready = FALSE;
    if (Shell.Device)
        Shell.Device->SetTexture(0, NULL);
    if (Shell.ViewsExist)
    {
        FreeView();
        Shell.ViewsExist = FALSE;
    }
    ReleaseInterface(Shell.Device);

    if (Shell.ZBuffer)
    {
        if (Shell.BackBuffer)
        {
            if (FAILED(Shell.BackBuffer->DeleteAttachedSurface(0, Shell.ZBuffer)))
                ShellDebug(
                    "Trevalon *WARNING* : Failed to delete Z-Buffer surface from back buffer in "
                    "D3DFEReleaseAll()\n");
        }
        else if (Shell.Primary)
        {
            if (FAILED(Shell.Primary->DeleteAttachedSurface(0, Shell.ZBuffer)))
                ShellDebug("Trevalon *WARNING* : Failed to delete Z-Buffer surface from primary "
                           "surface in "
                           "D3DFEReleaseAll()\n");
        }
        ReleaseInterface(Shell.ZBuffer);
    }

    if (Shell.Clipper)
    {
        if (Shell.Primary)
            Shell.Primary->SetClipper(NULL);
        ReleaseInterface(Shell.Clipper);
    }

    ReleaseInterface(Shell.BackBuffer);
    ReleaseInterface(Shell.Primary);
    if (Shell.DD)
        Shell.DD->SetCooperativeLevel(Shell.Window, DDSCL_NORMAL);
    ReleaseInterface(Shell.D3D);
    ReleaseInterface(Shell.DD);

    // The application's pop-ups are lent to the bar; take them back before it is destroyed.
    if (Shell.MenuBar)
    {
        D3DFEDetachApplicationMenus();
        DestroyMenu(Shell.MenuBar);
        Shell.MenuBar = NULL;
    }
    Shell.FileMenu = NULL;
    Shell.DevicesMenu = NULL;
    Shell.BufferingMenu = NULL;
    Shell.ModesMenu = NULL;
}

void D3DFEShutdown(void)
{
    Shell.Paused = TRUE;
    Shell.Ready = FALSE;
    if (Shell.Window)
        KillTimer(Shell.Window, SHELL_TIMER_ID);
    D3DFEReleaseAll();
    if (Shell.Window)
    {
        HWND window = Shell.Window;
        Shell.Window = NULL;
        DestroyWindow(window);
    }
}
