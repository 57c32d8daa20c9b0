// shell_main.cpp - process entry, platform check, window creation and the message loop.
#include "shell_state.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

// Starts the process, opens the shell's window and runs the loop that alternates between window
// messages and rendered frames. WinMain goes through fixed steps: platform check, client size,
// window and driver inventory, application set-up, preference flags, showing the window, Direct3D,
// message loop and clean-up. The steps pass their results through the Shell structure, so their
// order matters: the defaults go in first, and the command line is processed before the preference
// flags are read. A start-up step that fails ends the program with exit code 0. While the loop
// runs, Paused, Ready and Minimized decide whether it draws or sleeps.
ShellState Shell = {}; // fields of program-load lifetime start here, see below

// FrameCount, the screen keywords, the command-line sizes and CursorShown keep their values
// from program load; D3DFEInitialiseVariables leaves them alone.
static struct LoadValues
{
    // Runs before WinMain and after Shell itself is initialised, since both are in this file in
    // that order. The system's display counter starts at 0, meaning visible. Were CursorShown left
    // FALSE, the first D3DFEShowCursor(TRUE) would raise the counter to 1, and a later hide would
    // only bring it back to 0, with the cursor still on the screen.
    LoadValues() { Shell.CursorShown = TRUE; }
} s_LoadValues;

// ---------------------------------------------------------------------------------------------
// Diagnostics
// ---------------------------------------------------------------------------------------------
void ShellDebug(const char* format, ...)
{
    // Longer output is cut to 1023 characters plus the terminator instead of running past the
    // buffer.
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    OutputDebugStringA(line);
}

// ---------------------------------------------------------------------------------------------
// Variables
// ---------------------------------------------------------------------------------------------
void D3DFEInitialiseVariables(void)
{
    // The pointers are overwritten, not released, so this belongs at the start of the program,
    // before any object or window exists.
    Shell.DD = NULL;
    Shell.Primary = NULL;
    Shell.BackBuffer = NULL;
    Shell.ZBuffer = NULL;
    Shell.Clipper = NULL;
    Shell.D3D = NULL;
    Shell.Device = NULL;

    Shell.Window = NULL;
    Shell.Icon = NULL;
    strcpy(Shell.Caption, "Trevalon");
    Shell.WindowStyle = 0;
    // Starting size and limits only. LimitClientSize fits them to the desktop, and
    // ShellPlaceWindow may later replace the size with the one the window really has.
    Shell.ClientWidth = 640;
    Shell.ClientHeight = 480;
    Shell.MinClientWidth = 128;
    Shell.MinClientHeight = 128;
    Shell.MaxClientWidth = 1024;
    Shell.MaxClientHeight = 768;

    Shell.MenuBar = NULL;
    Shell.FileMenu = NULL;
    Shell.DevicesMenu = NULL;
    Shell.BufferingMenu = NULL;
    Shell.ModesMenu = NULL;
    Shell.ApplicationMenu = NULL;
    Shell.ApplicationAccelerators = NULL;
    memset(Shell.AcceleratorEntries, 0, sizeof(Shell.AcceleratorEntries));
    Shell.Accelerators = NULL;

    Shell.Paused = TRUE;
    Shell.Ready = FALSE;
    Shell.Minimized = FALSE;
    // Stays up while CreateWindowExA runs; the pairs that set and clear it around SetWindowPos
    // bring it down later.
    Shell.IgnoreSize = TRUE;
    Shell.WindowSizeSet = FALSE;

    // -1 means nothing chosen yet. StartApplication puts real indices here before any of them is
    // used for a lookup.
    Shell.CurrentDriver = -1;
    Shell.CurrentMode = -1;
    Shell.CurrentDevice = -1;
    Shell.CurrentZFormat = -1;
    Shell.FullScreen = FALSE;
    Shell.ZBufferEnabled = FALSE;
    Shell.BufferingMode = 2;
    Shell.VSyncEnabled = TRUE;
    Shell.ClearEnabled = FALSE;
    Shell.NoZBufferClear = FALSE;
    Shell.DisplayChanged = FALSE;
    Shell.ViewsExist = FALSE;
    Shell.ClipCursorPending = FALSE;

    Shell.AutoKillEnabled = FALSE;
    Shell.AutoKillExit = FALSE;
    Shell.AutoKillFrames = 20;
    Shell.FramesSinceTick = 0;
    Shell.FramesPerSecond = 0;
    Shell.CaptureFrame = -1;
    Shell.ClearColour = 0x969696;
    Shell.SettingNumber = -1;
    Shell.RequestedDepthBits = 0;
    Shell.RequestedStencilBits = 0;
    Shell.PreferenceFlags = 0;
    Shell.CaptureDirectory[0] = 0;
    strcpy(Shell.PausedMessage, "Loading");
}

// ---------------------------------------------------------------------------------------------
// Platform version gate
// ---------------------------------------------------------------------------------------------
BOOL D3DFECheckWindowsVersion(DWORD dwMajor, DWORD dwMinor, DWORD dwServicePack)
{
    OSVERSIONINFOA version;
    memset(&version, 0, sizeof(version));
    // GetVersionExA fails unless the structure states its own size.
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExA(&version))
        return FALSE;

    // Compares from the most significant part down, and a difference settles the matter at once.
    // With a minimum of 4.0, version 5.1 passes on the major number and 4.10 on the minor one;
    // 3.51 fails on the major number although its minor one is larger.
    if (version.dwMajorVersion > dwMajor)
        return TRUE;
    if (version.dwMajorVersion < dwMajor)
        return FALSE;
    if (version.dwMinorVersion > dwMinor)
        return TRUE;
    if (version.dwMinorVersion < dwMinor)
        return FALSE;
    // Reached only when both numbers are equal. The service pack is looked up only if one was
    // asked for and the system belongs to the NT line; otherwise equal numbers are enough.
    if (dwServicePack == 0 || version.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return TRUE;

    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Windows", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return FALSE;
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof(value);
    LONG result = RegQueryValueExA(key, "CSDVersion", NULL, &type, (LPBYTE)&value, &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return FALSE;
    // Only the low 16 bits of the registry value count, and they are compared directly with
    // dwServicePack. A missing key or value has already returned FALSE above.
    return (value & 0xFFFF) >= dwServicePack;
}

// ---------------------------------------------------------------------------------------------
// Window placement
// ---------------------------------------------------------------------------------------------
void D3DFEComputeWindowRect(void)
{
    // A client area wider or taller than the screen (WIDTH=/HEIGHT= options) is placed at the
    // screen's left edge and at the top limit rather than far outside the screen.
    DWORD left =
        Shell.ClientWidth <= Shell.ScreenWidth ? (Shell.ScreenWidth - Shell.ClientWidth) / 2 : 0;
    // The sizes are unsigned, so subtracting a client taller than the screen would wrap to a huge
    // number; the comparison prevents that.
    DWORD top = Shell.ClientHeight <= Shell.ScreenHeight
                    ? (Shell.ScreenHeight - Shell.ClientHeight) / 2
                    : 0;
    // A 480-line client on a 600-line screen gets (600 - 480) / 2 = 60 and keeps it. On a 480-line
    // screen the result is 0 and is raised to 38.
    if (top < 38)
        top = 38;

    RECT rect;
    rect.left = (LONG)left;
    rect.top = (LONG)top;
    // Right and bottom are inclusive here, which the +1 below makes up for. A 640-wide client on a
    // 1024-wide screen runs from 192 to 831, and 831 - 192 + 1 gives 640 again before the frame is
    // added.
    rect.right = (LONG)(left + Shell.ClientWidth - 1);
    rect.bottom = (LONG)(top + Shell.ClientHeight - 1);
    // Grows the rectangle outwards by the frame, the caption and, unless menus are off, one menu
    // row. The position stored afterwards is therefore that of the frame, while the client area is
    // what was centred.
    AdjustWindowRect(&rect, Shell.WindowStyle,
                     (Shell.PreferenceFlags & PREF_NO_MENUS) ? FALSE : TRUE);

    Shell.WindowX = rect.left;
    Shell.WindowY = rect.top;
    Shell.WindowWidth = rect.right - rect.left + 1;
    Shell.WindowHeight = rect.bottom - rect.top + 1;
    // What the frame adds on both sides together, kept so that client and window sizes can be
    // converted into each other.
    Shell.FrameExtraWidth = Shell.WindowWidth - (LONG)Shell.ClientWidth;
    Shell.FrameExtraHeight = Shell.WindowHeight - (LONG)Shell.ClientHeight;
}

// Puts the window at the computed place, then measures what it really got. It may change
// ClientWidth and ClientHeight, so buffers must be sized after this call and not before.
void ShellPlaceWindow(void)
{
    Shell.IgnoreSize = TRUE;
    SetWindowPos(Shell.Window, NULL, Shell.WindowX, Shell.WindowY, Shell.WindowWidth,
                 Shell.WindowHeight, SWP_SHOWWINDOW | SWP_NOZORDER);
    Shell.IgnoreSize = FALSE;

    // A menu bar wrapped onto more rows than AdjustWindowRect counts takes its height from the
    // client area: the window grows by what is missing (a few times, since a client squeezed to
    // nothing hides how much is missing) until the limits stop it.
    RECT client, window;
    for (int pass = 0; pass < 3; pass++)
    {
        // Ends the loop as soon as the client area is tall enough, which with a one-row menu is
        // normally the first pass.
        if (!GetClientRect(Shell.Window, &client) || !GetWindowRect(Shell.Window, &window) ||
            client.bottom >= (LONG)Shell.ClientHeight)
            break;
        // Adds the missing lines to the present height: if 480 lines are wanted and the client has
        // 460, the window grows by 20.
        LONG height = window.bottom - window.top + ((LONG)Shell.ClientHeight - client.bottom);
        Shell.IgnoreSize = TRUE;
        // SWP_NOMOVE makes the system ignore the two zeros given as position, so only the height
        // changes.
        SetWindowPos(Shell.Window, NULL, 0, 0, window.right - window.left, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Shell.IgnoreSize = FALSE;
        RECT grown;
        // No gain means the window has reached a limit, and further passes would change nothing.
        if (!GetClientRect(Shell.Window, &grown) || grown.bottom <= client.bottom)
            break;
    }

    // The render size follows the client area the window really has, never the other way.
    if (!GetClientRect(Shell.Window, &client) || !GetWindowRect(Shell.Window, &window) ||
        client.right <= 0 || client.bottom <= 0)
        return;
    // The usual case: the window holds just what was asked for, and the stored size and placement
    // stay as they are.
    if ((DWORD)client.right == Shell.ClientWidth && (DWORD)client.bottom == Shell.ClientHeight)
        return;
    ShellDebug("Trevalon : The window holds a %ldx%ld client area, not %ux%u; rendering at its "
               "size\n",
               (long)client.right, (long)client.bottom, (unsigned)Shell.ClientWidth,
               (unsigned)Shell.ClientHeight);
    Shell.ClientWidth = (DWORD)client.right;
    Shell.ClientHeight = (DWORD)client.bottom;
    Shell.WindowX = window.left;
    Shell.WindowY = window.top;
    // GetWindowRect gives an exclusive right and bottom edge, so no +1 is needed here, unlike in
    // D3DFEComputeWindowRect.
    Shell.WindowWidth = window.right - window.left;
    Shell.WindowHeight = window.bottom - window.top;
    Shell.FrameExtraWidth = Shell.WindowWidth - (LONG)Shell.ClientWidth;
    Shell.FrameExtraHeight = Shell.WindowHeight - (LONG)Shell.ClientHeight;
}

// ---------------------------------------------------------------------------------------------
// Cursor: the platform's display counter never moves by more than one either way.
// ---------------------------------------------------------------------------------------------
void D3DFEShowCursor(BOOL bShow)
{
    // ShowCursor counts its calls instead of setting a state, so two hides would need two shows.
    // Acting only on a change of CursorShown lets callers ask for the same state repeatedly
    // without shifting the counter.
    if (bShow && !Shell.CursorShown)
    {
        ShowCursor(TRUE);
        Shell.CursorShown = TRUE;
    }
    else if (!bShow && Shell.CursorShown)
    {
        ShowCursor(FALSE);
        Shell.CursorShown = FALSE;
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up helpers
// ---------------------------------------------------------------------------------------------
static int StartupFailure(HWND owner, UINT icon, const char* line, const char* text)
{
    ShellDebug("%s", line);
    MessageBoxA(owner, text, Shell.Caption, icon);
    return 0;
}

static int EndOfProgram(int exitCode)
{
    ShellDebug("Trevalon : End of program\n");
    return exitCode;
}

// The DEPTH= and STENCIL= request: the last matching format wins.
static void ApplyDepthRequest(void)
{
    // Without a depth request the choice of ChooseZBufferFormat stands, and a stencil request on
    // its own has no effect here.
    if (Shell.RequestedDepthBits == 0)
        return;
    const DeviceInfo* device = ShellDevice(Shell.CurrentDriver, Shell.CurrentDevice);
    for (int i = 0; i < device->zFormatCount; i++)
    {
        const DDPIXELFORMAT* format = &device->zFormats[i];
        // The depth is the number of set bits in the mask: 0x00FFFFFF counts as 24. If no format
        // matches, CurrentZFormat keeps the value it had before the call.
        if (CountSetBits(format->dwZBitMask) != Shell.RequestedDepthBits)
            continue;
        // A stencil request of 0 accepts a format with or without stencil bits; any other value
        // must be matched exactly.
        if (Shell.RequestedStencilBits != 0)
        {
            if (!(format->dwFlags & DDPF_STENCILBUFFER) ||
                CountSetBits(format->dwStencilBitMask) != Shell.RequestedStencilBits)
                continue;
        }
        Shell.CurrentZFormat = i;
    }
}

static void RegisterShellClass(HINSTANCE hInstance)
{
    WNDCLASSA windowClass;
    memset(&windowClass, 0, sizeof(windowClass));
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = D3DFEWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = hInstance;
    // The application has not been set up yet, so there is no icon to give; ShowShellWindow puts
    // Shell.Icon into the class later.
    windowClass.hIcon = NULL;
    windowClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
    // Without a background brush the system does not erase the client area, which would otherwise
    // show as flicker between rendered frames.
    windowClass.hbrBackground = NULL;
    windowClass.lpszMenuName = NULL;
    windowClass.lpszClassName = "TrevalonClass";
    RegisterClassA(&windowClass);
}

// ---------------------------------------------------------------------------------------------
// Entry, step by step
// ---------------------------------------------------------------------------------------------
// The shell's variables, the platform version, the window class and the desktop's depth.
static BOOL StartPlatform(HINSTANCE hInstance, HINSTANCE hPrevInstance)
{
    // Variables and platform.
    D3DFEInitialiseVariables();
    // Has to follow D3DFEInitialiseVariables, so that the defaults are in place before the first
    // real values go in.
    Shell.Instance = hInstance;
    Shell.PrevInstance = hPrevInstance;
    if (!D3DFECheckWindowsVersion(4, 0, 0))
    {
        StartupFailure(
            NULL, MB_ICONERROR,
            "Trevalon *ERROR* : Windows 98 minimum is required to run Trevalon for DirectX 7.\n",
            "Windows 98 minimum is required to run Trevalon for DirectX 7.");
        return FALSE;
    }

    // Window class.
    if (hPrevInstance == NULL)
        RegisterShellClass(hInstance);

    // Style and desktop.
    Shell.WindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
    // Needed before LimitClientSize and D3DFEComputeWindowRect, which both work from the screen
    // size.
    Shell.ScreenWidth = (DWORD)GetSystemMetrics(SM_CXSCREEN);
    Shell.ScreenHeight = (DWORD)GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(NULL);
    Shell.DesktopBitsPerPixel = (DWORD)GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(NULL, screen);
    if (Shell.DesktopBitsPerPixel < 16)
    {
        char text[128];
        snprintf(
            text, sizeof(text),
            "Can not run program with a color depth of %u\nColor depth must be at least 16 bpp",
            (unsigned)Shell.DesktopBitsPerPixel);
        StartupFailure(NULL, MB_ICONERROR, "Trevalon *ERROR* : Color depth is lower than 16 bpp.\n",
                       text);
        return FALSE;
    }
    return TRUE;
}

// The client size the desktop leaves room for.
static void LimitClientSize(void)
{
    // The upper limits shrink first because the last two tests use them. A 640x480 desktop lowers
    // them to 640x480 and then gets a 512x384 client; a 1280-wide one keeps 640x480.
    if (Shell.MaxClientWidth > Shell.ScreenWidth)
        Shell.MaxClientWidth = Shell.ScreenWidth;
    if (Shell.MaxClientHeight > Shell.ScreenHeight)
        Shell.MaxClientHeight = Shell.ScreenHeight;
    if (Shell.ScreenWidth < 800)
    {
        Shell.ClientWidth = 512;
        Shell.ClientHeight = 384;
    }
    // A screen below 640 also passes the test for 800 above, so this one comes second to override
    // it with the smaller size.
    if (Shell.ScreenWidth < 640)
    {
        Shell.ClientWidth = 320;
        Shell.ClientHeight = 240;
    }
    if (Shell.ClientWidth > Shell.MaxClientWidth)
        Shell.ClientWidth = Shell.MaxClientWidth;
    if (Shell.ClientHeight > Shell.MaxClientHeight)
        Shell.ClientHeight = Shell.MaxClientHeight;
}

// The main window and the inventory of drivers, modes and devices.
static BOOL CreateShellWindow(HINSTANCE hInstance)
{
    // Uses the style from StartPlatform and the size from LimitClientSize, so both must have run.
    D3DFEComputeWindowRect();
    // The style has no WS_VISIBLE, so the window stays hidden during the inventory and the
    // application's set-up, until ShowShellWindow.
    Shell.Window = CreateWindowExA(0, "TrevalonClass", Shell.Caption, Shell.WindowStyle,
                                   Shell.WindowX, Shell.WindowY, Shell.WindowWidth,
                                   Shell.WindowHeight, NULL, NULL, hInstance, NULL);
    if (Shell.Window == NULL)
    {
        StartupFailure(NULL, MB_ICONERROR, "Trevalon *ERROR* : Window could not be created\n",
                       "Unable to create Window");
        return FALSE;
    }

    // Inventory of drivers, modes and devices.
    if (!D3DFEGetDirectDrawConfig())
    {
        StartupFailure(NULL, MB_ICONERROR,
                       "Trevalon *ERROR* : D3DFEGetDirectDrawConfig() failed.\n",
                       "DirectDraw configuration does not match minimal requirements");
        return FALSE;
    }
    return TRUE;
}

// The starting rendering variables, the application with its part of the command line, and
// the secondary driver when the preferences ask for it.
static BOOL StartApplication(HINSTANCE hInstance, const char* commandLine, char* appCommandLine)
{
    // Starts from the first driver, in a window, with one back buffer and no Z-buffer. These are
    // only defaults; the command line and the preference flags are applied on top of them.
    Shell.CurrentDriver = 0;
    Shell.FullScreen = FALSE;
    Shell.CurrentMode = DefaultMode[0];
    Shell.VSyncEnabled = TRUE;
    Shell.ZBufferEnabled = FALSE;
    Shell.CurrentZFormat = 0;
    Shell.BufferingMode = 2;
    Shell.CurrentDevice = BestDevice(0);

    // The application and the command line.
    D3DFEStripShellOptions(commandLine, appCommandLine);
    // The application receives the stripped copy of the command line, while the shell reads the
    // full one afterwards. The preference flags are tested only after both calls, as they stand
    // then.
    SetupApplication(hInstance, Shell.Window, appCommandLine);
    D3DFEProcessCommandLine(commandLine);

    // Secondary driver.
    if (Shell.PreferenceFlags & (PREF_SECONDARY_DEVICE | PREF_SECONDARY_ONLY))
    {
        // The secondary driver is entry 1, so the table must hold at least two.
        if (DriverCount < 2)
        {
            StartupFailure(
                NULL, MB_ICONWARNING,
                "Trevalon *ERROR* : No secondary device exists so it can't be forced On!\n",
                "Secondary device has been selected in the User Preferences\nbut no secondary "
                "device is available. Exiting program");
            // SetupApplication has already run, so leaving from here needs its counterpart. The
            // earlier start-up failures happen before it and do not call this.
            CloseApplication();
            return FALSE;
        }
        // Mode and device indices are relative to a driver, so the values taken for driver 0 mean
        // nothing for driver 1 and are chosen again.
        Shell.CurrentDriver = 1;
        Shell.CurrentMode = DefaultMode[1];
        Shell.CurrentDevice = BestDevice(1);
    }
    return TRUE;
}

// The preference flags become rendering variables, with the device and Z-buffer they imply.
static void ApplyPreferenceFlags(void)
{
    // The flags are applied in sequence, and where several touch the same variable the last one
    // wins: triple buffering overrides a forced double, which overrides single.
    DWORD flags = Shell.PreferenceFlags;
    if (flags & (PREF_FULL_SCREEN | PREF_FULL_SCREEN_ONLY))
        Shell.FullScreen = TRUE;
    if (flags & PREF_NO_VSYNC)
        Shell.VSyncEnabled = FALSE;
    if (flags & (PREF_ZBUFFER | PREF_FORCE_ZBUFFER))
        Shell.ZBufferEnabled = TRUE;
    if (flags & (PREF_SINGLE_BUFFER | PREF_FORCE_SINGLE_BUFFER))
        Shell.BufferingMode = 1;
    if (flags & PREF_FORCE_DOUBLE_BUFFER)
        Shell.BufferingMode = 2;
    if (flags & (PREF_TRIPLE_BUFFER | PREF_FORCE_TRIPLE_BUFFER))
        Shell.BufferingMode = 3;
    if (flags & PREF_RGB_DEVICE)
        Shell.CurrentDevice = 0;
    // Tested after PREF_RGB_DEVICE, so the reference device wins when both are set.
    // FindDeviceIndex gives a negative index when the driver does not offer it, and device 0 takes
    // its place.
    if (flags & PREF_REF_DEVICE)
    {
        Shell.CurrentDevice = FindDeviceIndex(Shell.CurrentDriver, &IID_IDirect3DRefDevice);
        if (Shell.CurrentDevice < 0)
        {
            ShellDebug(
                "Trevalon *WARNING* : Reference driver not available.\nUse the registry file "
                "enablerefrast.reg in the DirectX 7 SDK to enable it.\nUsing RGB driver.\n");
            Shell.CurrentDevice = 0;
        }
    }

    // A driver that cannot render in a window (the secondary one, chosen by the SECONDARY
    // option without FULLSCREEN) starts in full screen rather than falling back silently.
    if (!Shell.FullScreen && Shell.CurrentDriver > 0 && !CanRenderWindowed(Shell.CurrentDriver))
    {
        ShellDebug("Trevalon : The secondary device cannot render in a window, going full "
                   "screen\n");
        Shell.FullScreen = TRUE;
    }

    // Z-buffer format.
    Shell.CurrentZFormat = ChooseZBufferFormat(Shell.CurrentDriver, Shell.CurrentDevice,
                                               (Shell.PreferenceFlags & PREF_STENCIL) != 0);
    // Comes after the general choice so that an explicit depth request can replace it. Both depend
    // on the final driver and device, which is why the format is settled last.
    ApplyDepthRequest();
}

// Title, icon, style and placement, the cursor and keys, then the window shown.
static void ShowShellWindow(int nCmdShow)
{
    // The window was created before SetupApplication ran, so caption and icon are set again from
    // the present values.
    SetWindowTextA(Shell.Window, Shell.Caption);
    SetClassLongPtrA(Shell.Window, GCLP_HICON, (LONG_PTR)Shell.Icon);
    if (Shell.PreferenceFlags & PREF_FIXED_WINDOW_SIZE)
    {
        // Dropping the sizing border changes the frame, so the stored style is updated before
        // D3DFEComputeWindowRect uses it.
        Shell.WindowStyle &= ~(DWORD)WS_THICKFRAME;
        SetWindowLongA(Shell.Window, GWL_STYLE, (LONG)Shell.WindowStyle);
    }
    // The placement from CreateShellWindow holds unless the client size was set since then or the
    // menu row is left out; then the outer size is worked out again.
    if (Shell.WindowSizeSet || (Shell.PreferenceFlags & PREF_NO_MENUS))
    {
        D3DFEComputeWindowRect();
        Shell.IgnoreSize = TRUE;
        SetWindowPos(Shell.Window, NULL, Shell.WindowX, Shell.WindowY, Shell.WindowWidth,
                     Shell.WindowHeight, SWP_SHOWWINDOW | SWP_NOZORDER);
        Shell.IgnoreSize = FALSE;
    }

    // Cursor, keys, show.
    SetCursor(LoadCursorA(NULL, IDC_ARROW));
    D3DFEShowCursor(TRUE);
    D3DFEBuildAccelerators();
    ShowWindow(Shell.Window, nCmdShow);
    UpdateWindow(Shell.Window);
}

// The rendering variables checked and Direct3D created with them.
static BOOL CreateRendering(void)
{
    // Passes addresses, so the check can adjust the variables. The call below reads them from
    // Shell again and so uses the adjusted values.
    if (!D3DFECheckRenderingVariables(&Shell.CurrentDriver, &Shell.FullScreen, &Shell.CurrentMode,
                                      &Shell.ZBufferEnabled, &Shell.CurrentZFormat,
                                      &Shell.BufferingMode, &Shell.CurrentDevice, FALSE))
    {
        StartupFailure(Shell.Window, MB_ICONERROR,
                       "Trevalon *ERROR* : D3DFECheckRenderingVariables failed in Winmain().\n",
                       "Default variables are not supported");
        CloseApplication();
        return FALSE;
    }
    if (!D3DFEInitialiseDirect3D(Shell.CurrentDriver, Shell.FullScreen, Shell.CurrentMode,
                                 Shell.ZBufferEnabled, Shell.BufferingMode, Shell.CurrentDevice,
                                 Shell.CurrentZFormat))
    {
        StartupFailure(Shell.Window, MB_ICONERROR,
                       "Trevalon *ERROR* : D3DFEInitialiseDirect3D() failed in Winmain().\n",
                       "Failed to initialise Direct3D\n");
        // The application closes first, then D3DFEReleaseAll clears away what the failed set-up
        // had already created.
        CloseApplication();
        D3DFEReleaseAll();
        return FALSE;
    }
    return TRUE;
}

// The frame-rate timer and the message loop: drain the queue, then render one frame. Returns
// the exit code WM_QUIT carried.
static int RunMessageLoop(void)
{
    if (!(Shell.PreferenceFlags & PREF_NO_TIMER))
        SetTimer(Shell.Window, SHELL_TIMER_ID, SHELL_TIMER_PERIOD, D3DFETimerProc);

    int exitCode = 0;
    BOOL quit = FALSE;
    while (!quit)
    {
        MSG msg;
        // Empties the whole queue before a frame is drawn, so input and window changes do not pile
        // up behind slow frames.
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_QUIT)
            {
                quit = TRUE;
                exitCode = (int)msg.wParam;
                break;
            }
            // Accelerator keys are tried first. A message that was turned into a command must not
            // be dispatched as well, or the key would act twice.
            if (!TranslateAcceleratorA(Shell.Window, Shell.Accelerators, &msg))
            {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }

        // Nothing to draw: sleep until a message comes rather than ask again at once.
        if (Shell.Minimized || Shell.Paused || !Shell.Ready)
        {
            // After WM_QUIT no further message may come, and waiting for one could keep the
            // process from ending.
            if (!quit)
                WaitMessage();
            continue;
        }

        if (!D3DFERender())
        {
            // The flags change before the message box opens, because the box runs a message loop
            // of its own during which the window still receives messages.
            Shell.Ready = FALSE;
            Shell.Paused = TRUE;
            D3DFEShowCursor(TRUE);
            if (!(Shell.PreferenceFlags & PREF_SILENT))
            {
                ShellDebug("Trevalon : D3DFERender() has failed! Aborting program\n");
                MessageBoxA(Shell.Window, "Rendering has failed\nAborting program", Shell.Caption,
                            MB_ICONERROR);
            }
            // Shuts the shell down but does not leave the loop: only WM_QUIT does. With Ready
            // down, the following passes wait for messages and do not render.
            D3DFEShutdown();
        }
    }
    return exitCode;
}

// ---------------------------------------------------------------------------------------------
// Entry
// ---------------------------------------------------------------------------------------------
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    const char* commandLine = lpCmdLine ? lpCmdLine : "";
    // Static storage keeps the buffer valid for the whole run, even if the application holds on to
    // the pointer it is given.
    static char s_AppCommandLine[APP_COMMAND_LINE_SIZE];

    if (!StartPlatform(hInstance, hPrevInstance))
        return EndOfProgram(0);
    LimitClientSize();
    // StartApplication runs only if the window and the inventory succeeded, since it relies on
    // Shell.Window and the driver tables.
    if (!CreateShellWindow(hInstance) ||
        !StartApplication(hInstance, commandLine, s_AppCommandLine))
        return EndOfProgram(0);
    ApplyPreferenceFlags();
    ShowShellWindow(nCmdShow);
    if (!CreateRendering())
        return EndOfProgram(0);
    int exitCode = RunMessageLoop();

    // End of program: the window and the Direct3D objects are gone already.
    Sleep(100);
    // The clipping rectangle applies to the whole desktop, so the confinement set in full screen
    // must be lifted before the process ends.
    ClipCursor(NULL);
    if (Shell.Accelerators)
    {
        // A table built at run time is not freed along with the window, so it is destroyed here,
        // after the loop has made its last use of it.
        DestroyAcceleratorTable(Shell.Accelerators);
        Shell.Accelerators = NULL;
    }
    // Closes the application on the normal way out; the start-up failures that come after
    // SetupApplication make this call themselves.
    CloseApplication();
    D3DFEShowCursor(TRUE);
    return EndOfProgram(exitCode);
}
