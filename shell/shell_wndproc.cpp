// shell_wndproc.cpp - the window procedure: pausing, resizing, desktop changes, painting while
// paused and the shell's commands.
#include "shell_state.h"

#include <stdio.h>

// ---------------------------------------------------------------------------------------------
// Re-creation with new rendering variables
// ---------------------------------------------------------------------------------------------
static void Recreate(int driver, int fullScreen, int mode, int zBuffer, int zFormat, int buffering,
                     int device, int explicitMode)
{
    if (!D3DFECheckRenderingVariables(&driver, &fullScreen, &mode, &zBuffer, &zFormat, &buffering,
                                      &device, explicitMode))
        return;
    D3DFEReleaseAll();
    if (!D3DFEInitialiseDirect3D(driver, fullScreen, mode, zBuffer, buffering, device, zFormat))
        D3DFEShutdown();
}

static void RecreateWithCurrent(void)
{
    Recreate(Shell.CurrentDriver, Shell.FullScreen, Shell.CurrentMode, Shell.ZBufferEnabled,
             Shell.CurrentZFormat, Shell.BufferingMode, Shell.CurrentDevice, FALSE);
}

static BOOL WantStencil(void)
{
    return (Shell.PreferenceFlags & PREF_STENCIL) != 0;
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------
static void InformationLine(void)
{
    DWORD width, height, depth;
    const char* buffering;
    if (Shell.FullScreen)
    {
        const DisplayMode* mode = ShellMode(Shell.CurrentDriver, Shell.CurrentMode);
        width = mode->width;
        height = mode->height;
        depth = mode->bitsPerPixel;
        buffering = Shell.BufferingMode == 1 ? "SB" : Shell.BufferingMode == 2 ? "DB" : "TB";
    }
    else
    {
        width = Shell.ClientWidth;
        height = Shell.ClientHeight;
        depth = Shell.DesktopBitsPerPixel;
        buffering = "";
    }
    ShellDebug("%ux%ux%u  %s  %s   %d fps\n", (unsigned)width, (unsigned)height, (unsigned)depth,
               Shell.ZBufferEnabled ? "Z" : " ", buffering, (int)Shell.FramesPerSecond);
}

// Z-buffer format f: the check runs on the current variables; the set-up then takes format f.
static void ChangeZFormat(int f)
{
    int driver = Shell.CurrentDriver, fullScreen = Shell.FullScreen, mode = Shell.CurrentMode,
        zBuffer = Shell.ZBufferEnabled, zFormat = Shell.CurrentZFormat,
        buffering = Shell.BufferingMode, device = Shell.CurrentDevice;
    if (D3DFECheckRenderingVariables(&driver, &fullScreen, &mode, &zBuffer, &zFormat, &buffering,
                                     &device, FALSE))
    {
        D3DFEReleaseAll();
        if (!D3DFEInitialiseDirect3D(driver, fullScreen, mode, zBuffer, buffering, device, f))
            D3DFEShutdown();
    }
}

// The Devices menu's drivers and devices, and the Z-buffer's commands. TRUE when the command
// was one of them.
static BOOL HandleDeviceCommand(UINT id, DWORD flags)
{
    if (id >= ID_DRIVER_FIRST && id < ID_DRIVER_FIRST + MAX_DRIVERS)
    {
        int d = (int)(id - ID_DRIVER_FIRST);
        if (d != Shell.CurrentDriver && d < DriverCount)
        {
            Shell.CurrentZFormat = ChooseZBufferFormat(d, Shell.CurrentDevice, WantStencil());
            Recreate(d, Shell.FullScreen, Shell.CurrentMode, Shell.ZBufferEnabled,
                     Shell.CurrentZFormat, Shell.BufferingMode, Shell.CurrentDevice, FALSE);
        }
        return TRUE;
    }
    if (id >= ID_DEVICE_FIRST && id < ID_DEVICE_FIRST + MAX_DEVICES)
    {
        int v = (int)(id - ID_DEVICE_FIRST);
        if (v != Shell.CurrentDevice && Shell.CurrentDriver >= 0 &&
            v < DeviceCount[Shell.CurrentDriver])
        {
            Shell.CurrentZFormat = ChooseZBufferFormat(Shell.CurrentDriver, v, WantStencil());
            Recreate(Shell.CurrentDriver, Shell.FullScreen, Shell.CurrentMode, Shell.ZBufferEnabled,
                     Shell.CurrentZFormat, Shell.BufferingMode, v, FALSE);
        }
        return TRUE;
    }
    if (id == ID_VSYNC)
    {
        int d = Shell.CurrentDriver;
        if (d >= 0 && d < DriverCount && (Drivers[d].halCaps.dwCaps2 & DDCAPS2_FLIPNOVSYNC))
        {
            Shell.VSyncEnabled = !Shell.VSyncEnabled;
            RefreshMenuState();
        }
        return TRUE;
    }
    if (id == ID_ZBUFFER)
    {
        if (!(flags & (PREF_NO_MENUS | PREF_FORCE_ZBUFFER | PREF_FIXED_ZBUFFER)))
        {
            Shell.CurrentZFormat =
                ChooseZBufferFormat(Shell.CurrentDriver, Shell.CurrentDevice, WantStencil());
            Recreate(Shell.CurrentDriver, Shell.FullScreen, Shell.CurrentMode,
                     !Shell.ZBufferEnabled, Shell.CurrentZFormat, Shell.BufferingMode,
                     Shell.CurrentDevice, FALSE);
        }
        return TRUE;
    }
    if (id >= ID_ZFORMAT_FIRST && id < ID_ZFORMAT_FIRST + MAX_ZFORMATS)
    {
        int f = (int)(id - ID_ZFORMAT_FIRST);
        if (f != Shell.CurrentZFormat &&
            f < ShellDevice(Shell.CurrentDriver, Shell.CurrentDevice)->zFormatCount)
            ChangeZFormat(f);
        return TRUE;
    }
    return FALSE;
}

// Returns TRUE when the command was the shell's.
static BOOL HandleCommand(UINT id)
{
    DWORD flags = Shell.PreferenceFlags;
    if (id == ID_EXIT)
    {
        Shell.Paused = TRUE;
        D3DFEShutdown();
        return TRUE;
    }
    if (id == ID_SCREEN_CAPTURE)
    {
        ShellDebug("Trevalon : Screen capture occuring\n");
        D3DFEScreenCapture(Shell.CaptureDirectory);
        return TRUE;
    }
    if (id == ID_INFORMATION)
    {
        InformationLine();
        return TRUE;
    }
    if (HandleDeviceCommand(id, flags))
        return TRUE;
    if (id >= ID_SINGLE_BUFFER && id <= ID_TRIPLE_BUFFER)
    {
        int b = (int)(id - ID_BUFFERING_BASE);
        if (b != Shell.BufferingMode)
            Recreate(Shell.CurrentDriver, Shell.FullScreen, Shell.CurrentMode, Shell.ZBufferEnabled,
                     Shell.CurrentZFormat, b, Shell.CurrentDevice, FALSE);
        return TRUE;
    }
    if (id == ID_CLEAR)
    {
        if (!(flags & (PREF_NO_MENUS | PREF_FORCE_CLEAR | PREF_FORCE_NO_CLEAR)))
        {
            Shell.ClearEnabled = !Shell.ClearEnabled;
            RefreshMenuState();
        }
        return TRUE;
    }
    if (id == ID_FULL_SCREEN)
    {
        if (!(flags & PREF_NO_MENUS))
            Recreate(Shell.CurrentDriver, Shell.FullScreen != TRUE ? TRUE : FALSE,
                     Shell.CurrentMode, Shell.ZBufferEnabled, Shell.CurrentZFormat,
                     Shell.BufferingMode, Shell.CurrentDevice, FALSE);
        return TRUE;
    }
    if (id >= ID_MODE_FIRST && id < ID_MODE_FIRST + MAX_MODES)
    {
        int m = (int)(id - ID_MODE_FIRST);
        if (Shell.CurrentDriver >= 0 && m < ModeCount[Shell.CurrentDriver])
            Recreate(Shell.CurrentDriver, Shell.FullScreen, m, Shell.ZBufferEnabled,
                     Shell.CurrentZFormat, Shell.BufferingMode, Shell.CurrentDevice, TRUE);
        return TRUE;
    }
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Desktop changes
// ---------------------------------------------------------------------------------------------
static void HandleDisplayChange(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    Shell.DisplayChanged = TRUE;
    Shell.ScreenWidth = LOWORD(lParam);
    Shell.ScreenHeight = HIWORD(lParam);
    Shell.DesktopBitsPerPixel = (DWORD)wParam;

    if (!Shell.FullScreen && Shell.DesktopBitsPerPixel < 16)
    {
        Shell.Paused = TRUE;
        Shell.Ready = FALSE;
        char text[160];
        snprintf(text, sizeof(text),
                 "This color depth (%u bpp) is not supported by any 3D device. Exiting program.\n",
                 (unsigned)Shell.DesktopBitsPerPixel);
        if (MessageBoxA(hWnd, text, Shell.Caption, MB_OKCANCEL | MB_ICONERROR) == IDOK)
            D3DFEShutdown();
        return;
    }
    if (Shell.Minimized)
        return; // re-created when the window is restored

    // Wait until the desktop can be used again, but not for ever: after the last wait the
    // re-creation is tried anyway, and its own failure handling ends the program if need be.
    if (Shell.DD)
    {
        int waits = 0;
        HRESULT result = Shell.DD->TestCooperativeLevel();
        while (result != DD_OK && result != DDERR_WRONGMODE)
        {
            if (waits == DISPLAY_CHANGE_MAX_WAITS)
            {
                ShellDebug("Trevalon *WARNING* : Cooperative level still not available, recreating "
                           "D3D anyway\n");
                break;
            }
            ShellDebug("Trevalon : Waiting for cooperative level\n");
            Sleep(DISPLAY_CHANGE_WAIT_MS);
            waits++;
            result = Shell.DD->TestCooperativeLevel();
        }
    }
    ShellDebug("Trevalon : GDI Resolution has changed, recreating D3D\n");
    RecreateWithCurrent();
}

// ---------------------------------------------------------------------------------------------
// Size
// ---------------------------------------------------------------------------------------------
static void RecreationFailed(void)
{
    ShellDebug("Trevalon *ERROR* : D3DFEInitialiseDirect3D() failed in D3DFEHandleWM_SIZE().\n");
    MessageBoxA(Shell.Window, "Failed to recreate Direct3D variables\n", Shell.Caption,
                MB_ICONERROR);
    D3DFEShutdown();
}

BOOL D3DFEHandleWM_SIZE(LRESULT* lResult, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (wParam == SIZE_MINIMIZED)
    {
        Shell.Minimized = TRUE;
        *lResult = DefWindowProcA(hWnd, uMsg, wParam, lParam);
        return TRUE;
    }

    if (Shell.Minimized)
    {
        *lResult = DefWindowProcA(hWnd, uMsg, wParam, lParam);
        Shell.Minimized = FALSE;
        if (Shell.DisplayChanged || Shell.FullScreen || Shell.DesktopBitsPerPixel == 8)
        {
            int driver = Shell.CurrentDriver, fullScreen = Shell.FullScreen,
                mode = Shell.CurrentMode, zBuffer = Shell.ZBufferEnabled,
                zFormat = Shell.CurrentZFormat, buffering = Shell.BufferingMode,
                device = Shell.CurrentDevice;
            if (!D3DFECheckRenderingVariables(&driver, &fullScreen, &mode, &zBuffer, &zFormat,
                                              &buffering, &device, FALSE))
                return TRUE;
            D3DFEReleaseAll();
            if (!D3DFEInitialiseDirect3D(driver, fullScreen, mode, zBuffer, buffering, device,
                                         zFormat))
                RecreationFailed();
        }
        return TRUE;
    }

    if (Shell.FullScreen)
        return TRUE;

    // A menu bar wrapped onto more rows at this width takes its height from the client area:
    // the window grows by what the minimum misses, and the WM_SIZE of that change sets up the
    // devices. Where the limits stop the growth, the smaller client area is used as it is.
    static BOOL growing = FALSE;
    if (!growing && HIWORD(lParam) < Shell.MinClientHeight)
    {
        RECT window, client;
        GetWindowRect(hWnd, &window);
        growing = TRUE;
        SetWindowPos(hWnd, NULL, 0, 0, window.right - window.left,
                     window.bottom - window.top + (LONG)(Shell.MinClientHeight - HIWORD(lParam)),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        growing = FALSE;
        if (GetClientRect(hWnd, &client) && client.bottom > (LONG)HIWORD(lParam))
            return TRUE;
    }

    Shell.ClientWidth = LOWORD(lParam);
    Shell.ClientHeight = HIWORD(lParam);
    RECT rect;
    GetWindowRect(hWnd, &rect);
    Shell.WindowX = rect.left;
    Shell.WindowY = rect.top;
    Shell.WindowWidth = rect.right - rect.left;
    Shell.WindowHeight = rect.bottom - rect.top;
    Shell.Ready = FALSE;
    D3DFEReleaseAll();
    if (!D3DFEInitialiseDirect3D(Shell.CurrentDriver, Shell.FullScreen, Shell.CurrentMode,
                                 Shell.ZBufferEnabled, Shell.BufferingMode, Shell.CurrentDevice,
                                 Shell.CurrentZFormat))
        RecreationFailed();
    return TRUE;
}

// Shrinks the larger side so that bits x w x h / 8 fits into memory.
static void Reduce(DWORD* w, DWORD* h, DWORD memory, DWORD bits)
{
    if (*w > *h)
    {
        DWORD divisor = bits * *h;
        *w = divisor ? memory * 8 / divisor : *w;
    }
    else
    {
        DWORD divisor = bits * *w;
        *h = divisor ? memory * 8 / divisor : *h;
    }
}

static void Limit(DWORD* w, DWORD* h)
{
    if (*w < Shell.MinClientWidth)
        *w = Shell.MinClientWidth;
    if (*w > Shell.MaxClientWidth)
        *w = Shell.MaxClientWidth;
    if (*h < Shell.MinClientHeight)
        *h = Shell.MinClientHeight;
    if (*h > Shell.MaxClientHeight)
        *h = Shell.MaxClientHeight;
}

void D3DFEHandleWM_SIZING(RECT* pRect)
{
    // A rectangle smaller than the frame leaves no client area (rather than wrapping round to
    // a huge one), which the limits then raise to the minimum.
    long long clientWidth = (long long)pRect->right - pRect->left + 1 - Shell.FrameExtraWidth;
    long long clientHeight = (long long)pRect->bottom - pRect->top + 1 - Shell.FrameExtraHeight;
    DWORD w = clientWidth > 0 ? (DWORD)clientWidth : 0;
    DWORD h = clientHeight > 0 ? (DWORD)clientHeight : 0;
    Limit(&w, &h);

    int d = Shell.CurrentDriver;
    if (d >= 0 && d < DriverCount)
    {
        const DriverInfo* driver = &Drivers[d];
        DWORD bits = Shell.DesktopBitsPerPixel;
        DWORD z = Shell.ZBufferEnabled
                      ? ShellZBufferBits(d, Shell.CurrentDevice, Shell.CurrentZFormat)
                      : 0;
        if (driver->sharedVideoMemory)
        {
            if (z * h * w / 8 + bits * h * w / 8 > driver->freeFrameMemory)
                Reduce(&w, &h, driver->freeFrameMemory, z + bits);
        }
        else
        {
            if (Shell.ZBufferEnabled && z * h * w / 8 > driver->freeZBufferMemory)
                Reduce(&w, &h, driver->freeZBufferMemory, z);
            if (bits * h * w / 8 > driver->freeFrameMemory)
                Reduce(&w, &h, driver->freeFrameMemory, bits);
        }
    }
    Limit(&w, &h);

    pRect->right = (LONG)((DWORD)pRect->left + (DWORD)Shell.FrameExtraWidth + w - 1);
    pRect->bottom = (LONG)((DWORD)pRect->top + (DWORD)Shell.FrameExtraHeight + h - 1);
}

// ---------------------------------------------------------------------------------------------
// Painting while paused
// ---------------------------------------------------------------------------------------------
void D3DFEPaint(HWND hWnd)
{
    RECT client;
    GetClientRect(hWnd, &client);
    if (Shell.Ready && Shell.BackBuffer && Shell.BackBuffer->IsLost() == DD_OK && Shell.Primary)
    {
        RECT destination = client;
        POINT origin = {0, 0};
        ClientToScreen(hWnd, &origin);
        destination.left += origin.x;
        destination.right += origin.x;
        destination.top += origin.y;
        destination.bottom += origin.y;
        HRESULT result =
            Shell.Primary->Blt(&destination, Shell.BackBuffer, &client, DDBLT_WAIT, NULL);
        if (result == DDERR_SURFACELOST)
        {
            if (FAILED(Shell.Primary->Restore()))
                ShellDebug("Trevalon *WARNING* : Failed to restore primary surface.\n");
        }
        else if (FAILED(result))
            ShellDebug("Trevalon *WARNING* : Blt() failed during painting operation.\n");
        return;
    }

    HDC dc = GetDC(hWnd);
    if (!dc)
        return;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(dc, 0xFFFFFF);
    Rectangle(dc, 0, 0, client.right + 1, client.bottom + 1);
    int length = 0;
    while (Shell.PausedMessage[length])
        length++;
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, Shell.PausedMessage, length, &size);
    TextOutA(dc, (client.right - size.cx) / 2, (client.bottom - size.cy) / 2, Shell.PausedMessage,
             length);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    ReleaseDC(hWnd, dc);
}

// Entering or leaving a menu in full screen: the desktop (and, for a driver that cannot render
// in a window with one buffer, the normal cooperative level) while the menu is open.
static void HandleMenuLoop(HWND hWnd, BOOL entering)
{
    if (!CanRenderWindowed(Shell.CurrentDriver) && Shell.BufferingMode == 1 && Shell.DD)
    {
        Shell.IgnoreSize = TRUE;
        HRESULT result = Shell.DD->SetCooperativeLevel(
            hWnd, entering ? DDSCL_NORMAL : (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN));
        Shell.IgnoreSize = FALSE;
        if (FAILED(result))
            ShellDebug("Trevalon *WARNING* : SetCooperativeLevel() failed in "
                       "D3DFEWindowProc()\n");
    }
    if (entering)
    {
        D3DFEFlipToGDISurface();
        ClipCursor(NULL);
        D3DFEShowCursor(TRUE);
    }
    else
    {
        Shell.ClipCursorPending = TRUE;
        D3DFEShowCursor(FALSE);
    }
}

// A window being sized or moved: in full screen (or sized with a fixed size) it stays where it
// is; sizing keeps to the shell's limits.
static void HandleSizingOrMoving(HWND hWnd, UINT uMsg, RECT* rect)
{
    BOOL freeze =
        Shell.FullScreen || (uMsg == WM_SIZING && (Shell.PreferenceFlags & PREF_FIXED_WINDOW_SIZE));
    if (freeze)
        GetWindowRect(hWnd, rect);
    else if (uMsg == WM_SIZING)
    {
        // The sizing arithmetic counts the right and bottom edges as the last pixels
        // inside; the dragged rectangle ends just past them.
        rect->right--;
        rect->bottom--;
        D3DFEHandleWM_SIZING(rect);
        rect->right++;
        rect->bottom++;
    }
}

// ---------------------------------------------------------------------------------------------
// The window procedure
// ---------------------------------------------------------------------------------------------
LRESULT CALLBACK D3DFEWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    HandleUserMessage(hWnd, uMsg, wParam, lParam);

    switch (uMsg)
    {
        case WM_DESTROY:
            PostQuitMessage(Shell.AutoKillExit ? 555 : 0);
            return 0;

        case WM_MOVE:
            if (!Shell.FullScreen && !Shell.Minimized && !Shell.IgnoreSize && !Shell.Paused)
            {
                RECT rect;
                GetWindowRect(hWnd, &rect);
                Shell.WindowX = rect.left;
                Shell.WindowY = rect.top;
            }
            return 0;

        case WM_SIZE:
            if (!Shell.IgnoreSize)
            {
                LRESULT result = 0;
                Shell.Paused = TRUE;
                D3DFEHandleWM_SIZE(&result, hWnd, uMsg, wParam, lParam);
                Shell.Paused = FALSE;
                return result;
            }
            return 0;

        case WM_PAINT:
            if (Shell.Paused)
                D3DFEPaint(hWnd);
            return DefWindowProcA(hWnd, uMsg, wParam, lParam);

        case WM_QUIT:
            ShellDebug("Trevalon : Exiting...\n");
            return 0;

        case WM_ACTIVATEAPP:
            if (Shell.Ready)
                Shell.Paused = wParam ? FALSE : TRUE;
            return 0;

        case WM_DISPLAYCHANGE:
            if (Shell.FullScreen && !Shell.Minimized)
                return DefWindowProcA(hWnd, uMsg, wParam, lParam);
            HandleDisplayChange(hWnd, wParam, lParam);
            return DefWindowProcA(hWnd, uMsg, wParam, lParam);

        case WM_COMMAND:
            if (HandleCommand(LOWORD(wParam)))
                return 0;
            return DefWindowProcA(hWnd, uMsg, wParam, lParam);

        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0)
            {
                case SC_SCREENSAVE:
                case SC_MONITORPOWER:
                    return 0;
                case SC_MINIMIZE:
                    Shell.Minimized = TRUE;
                    break;
                case SC_CLOSE:
                    Shell.Paused = TRUE;
                    D3DFEShutdown();
                    break;
            }
            return DefWindowProcA(hWnd, uMsg, wParam, lParam);

        case WM_ENTERMENULOOP:
        case WM_EXITMENULOOP:
            if (Shell.FullScreen)
                HandleMenuLoop(hWnd, uMsg == WM_ENTERMENULOOP);
            return 0;

        case WM_SIZING:
        case WM_MOVING:
            HandleSizingOrMoving(hWnd, uMsg, (RECT*)lParam);
            return 0;

        default:
            return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    }
}
