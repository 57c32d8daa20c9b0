// shell_state.h - the shell's variables, device tables and internal routines.
//
// Every shell module includes this file; it is the whole contract between them. The
// application sees only shell.h.
#ifndef SHELL_STATE_H
#define SHELL_STATE_H

#include "shell.h"

// ---------------------------------------------------------------------------------------------
// Capacities and identifiers
// ---------------------------------------------------------------------------------------------
#define MAX_DRIVERS 5
#define MAX_MODES 52
#define MAX_DEVICES 10
#define MAX_ZFORMATS 8
#define MAX_ACCELERATORS 50
#define SHELL_ACCELERATORS 7

#define SHELL_TIMER_ID 99
#define SHELL_TIMER_PERIOD 2000

#define CAPTION_SIZE 128
#define PAUSED_MESSAGE_SIZE 64
#define CAPTURE_DIRECTORY_SIZE 256
#define APP_COMMAND_LINE_SIZE 512
#define OPTION_VALUE_SIZE 32
// The largest client width or height WIDTH= and HEIGHT= accept (window coordinates are 16-bit).
#define MAX_WINDOW_EXTENT 32767

// Command identifiers of the shell's menus and keys.
#define ID_EXIT 19802
#define ID_SCREEN_CAPTURE 19803
#define ID_INFORMATION 19804
#define ID_DRIVER_FIRST 29810
#define ID_DEVICE_FIRST 29820
#define ID_VSYNC 39805
#define ID_ZBUFFER 39810
#define ID_ZFORMAT_FIRST 39811
#define ID_BUFFERING_BASE 39819 // + 1, 2, 3
#define ID_SINGLE_BUFFER 39820
#define ID_DOUBLE_BUFFER 39821
#define ID_TRIPLE_BUFFER 39822
#define ID_CLEAR 39823
#define ID_FULL_SCREEN 49809
#define ID_MODE_FIRST 49810

// ---------------------------------------------------------------------------------------------
// Device tables
// ---------------------------------------------------------------------------------------------
struct DriverInfo
{
    GUID guid;
    char name[50];
    char description[256];
    DDCAPS halCaps;
    int canRenderWindowed;
    int sharedVideoMemory;
    DWORD totalVideoMemory;
    DWORD freeZBufferMemory;
    DWORD freeFrameMemory;
};

struct DisplayMode
{
    DWORD width;
    DWORD height;
    DWORD bitsPerPixel;
};

struct DeviceInfo
{
    int isHardware;
    D3DDEVICEDESC7 desc;
    int zFormatCount;
    DDPIXELFORMAT zFormats[MAX_ZFORMATS];
    char name[50];
    char description[256];
};

extern DriverInfo Drivers[MAX_DRIVERS];
extern int DriverCount;
extern DisplayMode Modes[MAX_DRIVERS][MAX_MODES];
extern int ModeCount[MAX_DRIVERS];
extern int DefaultMode[MAX_DRIVERS];
extern DeviceInfo Devices[MAX_DRIVERS][MAX_DEVICES];
extern int DeviceCount[MAX_DRIVERS];

// ---------------------------------------------------------------------------------------------
// The shell's one record of variables
// ---------------------------------------------------------------------------------------------
struct ShellState
{
    // Direct3D objects (owned by the set-up)
    LPDIRECTDRAW7 DD;
    LPDIRECTDRAWSURFACE7 Primary;
    LPDIRECTDRAWSURFACE7 BackBuffer;
    LPDIRECTDRAWSURFACE7 ZBuffer;
    LPDIRECTDRAWCLIPPER Clipper;
    LPDIRECT3D7 D3D;
    LPDIRECT3DDEVICE7 Device;

    HWND Window;
    HINSTANCE Instance;
    HINSTANCE PrevInstance;
    HICON Icon;
    char Caption[CAPTION_SIZE];

    DWORD ScreenWidth, ScreenHeight;
    DWORD DesktopBitsPerPixel;
    DWORD WindowStyle;
    DWORD ClientWidth, ClientHeight;
    DWORD MinClientWidth, MinClientHeight;
    DWORD MaxClientWidth, MaxClientHeight;
    LONG WindowX, WindowY, WindowWidth, WindowHeight;
    LONG FrameExtraWidth, FrameExtraHeight;

    // Menus and accelerators
    HMENU MenuBar;
    HMENU FileMenu, DevicesMenu, BufferingMenu, ModesMenu;
    HMENU ApplicationMenu;
    HACCEL ApplicationAccelerators;
    ACCEL AcceleratorEntries[MAX_ACCELERATORS];
    HACCEL Accelerators;

    // Run state
    BOOL Paused, Ready, Minimized;
    BOOL IgnoreSize;
    BOOL WindowSizeSet;

    // Rendering variables
    int CurrentDriver, CurrentMode, CurrentDevice, CurrentZFormat;
    int FullScreen, ZBufferEnabled;
    int BufferingMode; // 1 single, 2 double, 3 triple
    BOOL VSyncEnabled;
    BOOL ClearEnabled;
    BOOL NoZBufferClear;
    BOOL DisplayChanged;
    BOOL ViewsExist;
    BOOL ClipCursorPending;

    BOOL AutoKillEnabled, AutoKillExit;
    int AutoKillFrames;
    int FrameCount; // from program load; never reset
    DWORD FramesSinceTick, FramesPerSecond;
    int CaptureFrame;
    DWORD ClearColour;
    int SettingNumber;
    int RequestedDepthBits, RequestedStencilBits;
    DWORD PreferenceFlags;
    char CaptureDirectory[CAPTURE_DIRECTORY_SIZE];
    char PausedMessage[PAUSED_MESSAGE_SIZE];

    // From program load; never reset
    int DefaultScreenWidth, DefaultScreenHeight, DefaultScreenBitsPerPixel;
    int CommandLineWidth, CommandLineHeight, CommandLineBitsPerPixel;
    BOOL CursorShown;
};

extern ShellState Shell;

// ---------------------------------------------------------------------------------------------
// Diagnostics (shell_main.cpp)
// ---------------------------------------------------------------------------------------------
void ShellDebug(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// ---------------------------------------------------------------------------------------------
// Entry and main loop (shell_main.cpp)
// ---------------------------------------------------------------------------------------------
void D3DFEInitialiseVariables(void);
BOOL D3DFECheckWindowsVersion(DWORD dwMajor, DWORD dwMinor, DWORD dwServicePack);
void D3DFEComputeWindowRect(void);
// Moves and shows the window (menu bar attached) at WindowX, WindowY, WindowWidth x
// WindowHeight; when the window manager's sizing limits give it another client size, the
// shell takes that size.
void ShellPlaceWindow(void);
void D3DFEShowCursor(BOOL bShow);
LRESULT CALLBACK D3DFEWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------------------------
// Preferences and command line (shell_prefs.cpp)
// ---------------------------------------------------------------------------------------------
// The application's copy of the command line goes into a buffer of APP_COMMAND_LINE_SIZE bytes.
void D3DFEStripShellOptions(const char* pszCommandLine, char* pszAppCommandLine);
void D3DFEProcessCommandLine(const char* pszCommandLine);
void D3DFERemoveOption(char* pszText, const char* pszOption);

// ---------------------------------------------------------------------------------------------
// Frames (shell_frame.cpp)
// ---------------------------------------------------------------------------------------------
BOOL D3DFERender(void);
BOOL CheckForLostSurfaces(void);
void CALLBACK D3DFETimerProc(HWND hWnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime);
DWORD D3DFEInstantFrameRate(void);
void D3DFEFlipToGDISurface(void);

// ---------------------------------------------------------------------------------------------
// Window procedure (shell_wndproc.cpp)
// ---------------------------------------------------------------------------------------------
BOOL D3DFEHandleWM_SIZE(LRESULT* lResult, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
void D3DFEHandleWM_SIZING(RECT* pRect);
void D3DFEPaint(HWND hWnd);

// The cooperative-level wait after a desktop change gives up after this many waits.
#define DISPLAY_CHANGE_MAX_WAITS 5
#define DISPLAY_CHANGE_WAIT_MS 2000

// ---------------------------------------------------------------------------------------------
// Device tables (shell_devices.cpp)
// ---------------------------------------------------------------------------------------------
int D3DFEGetDirectDrawConfig(void);
DWORD D3DFEFreeVideoMemoryInfo(LPDIRECTDRAW7 lpDD7, DWORD dwCaps);
DWORD D3DFETotalVideoMemoryInfo(LPDIRECTDRAW7 lpDD7, DWORD dwCaps);
void MeasureFreeVideoMemory(LPDIRECTDRAW7 lpDD7, int nDriver);
int FindDeviceIndex(int nDriver, const GUID* pGuid);
// The T&L HAL device of a driver, else its HAL device, else its first device.
int BestDevice(int nDriver);
// FALSE for a driver that only renders full screen, and for an index outside the table.
BOOL CanRenderWindowed(int nDriver);
int ChooseZBufferFormat(int nDriver, int nDevice, int bWantStencil);
int FindDisplayMode(int nDriver, DWORD dwWidth, DWORD dwHeight, DWORD dwBPP);
DWORD DepthToDDBD(DWORD dwBPP);
int CountSetBits(DWORD dwMask);

// Safe readers of the tables: an index outside them gives a zeroed entry or 0.
const DisplayMode* ShellMode(int nDriver, int nMode);
const DeviceInfo* ShellDevice(int nDriver, int nDevice);
DWORD ShellZBufferBits(int nDriver, int nDevice, int nZFormat);

// ---------------------------------------------------------------------------------------------
// Rendering-variable check (shell_check.cpp)
// ---------------------------------------------------------------------------------------------
int D3DFECheckRenderingVariables(int* pDriver, int* pFullScreen, int* pMode, int* pZBuffer,
                                 int* pZFormat, int* pBufferingMode, int* pDevice,
                                 int bExplicitMode);
int WindowMemoryCheck(int nDriver, DWORD dwWidth, DWORD dwHeight, int bZBuffer, DWORD dwZBits);
int FullScreenMemoryCheck(int nDriver, DWORD dwWidth, DWORD dwHeight, DWORD dwBPP, int bZBuffer,
                          DWORD dwZBits, DWORD dwBufferCount, DWORD dwTotalMemory,
                          DWORD dwFreeZBufferMemory);

// ---------------------------------------------------------------------------------------------
// Direct3D set-up and release (shell_d3d.cpp)
// ---------------------------------------------------------------------------------------------
int D3DFEInitialiseDirect3D(int nDriver, int bFullScreen, int nMode, int bZBuffer,
                            int nBufferingMode, int nDevice, int nZFormat);
void D3DFEReleaseAll(void);
void D3DFEShutdown(void);

// ---------------------------------------------------------------------------------------------
// Menus and accelerators (shell_menus.cpp)
// ---------------------------------------------------------------------------------------------
int D3DFEBuildMenus(void);
void RefreshMenuState(void);
void D3DFEBuildAccelerators(void);
void D3DFEDetachApplicationMenus(void);

// ---------------------------------------------------------------------------------------------
// Screen capture (shell_capture.cpp)
// ---------------------------------------------------------------------------------------------
int D3DFEScreenCapture(const char* pszDirectory);
int D3DFEFileExists(const char* pszPath);

#endif
