// shell.h - the application interface of the Trevalon shell.
//
// An application built on the shell implements the six callbacks below and may call
// ShellSetPreferences from inside SetupApplication. The shell owns the process, the window,
// the DirectDraw and Direct3D objects and the frame loop; it calls the application only
// through these functions.
#ifndef SHELL_H
#define SHELL_H

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

// ---------------------------------------------------------------------------------------------
// Preference flags, given to ShellSetPreferences and extended by the command line.
// ---------------------------------------------------------------------------------------------
#define PREF_SECONDARY_DEVICE 0x00000001UL
#define PREF_RGB_DEVICE 0x00000002UL
#define PREF_REF_DEVICE 0x00000004UL
#define PREF_ZBUFFER 0x00000008UL
#define PREF_SINGLE_BUFFER 0x00000010UL
#define PREF_TRIPLE_BUFFER 0x00000020UL
#define PREF_CLEAR 0x00000040UL
#define PREF_FULL_SCREEN 0x00000080UL
#define PREF_PRIMARY_ONLY 0x00000100UL
#define PREF_SECONDARY_ONLY 0x00000200UL
#define PREF_FORCE_ZBUFFER 0x00000400UL
#define PREF_FIXED_ZBUFFER 0x00000800UL
#define PREF_FORCE_SINGLE_BUFFER 0x00001000UL
#define PREF_FORCE_DOUBLE_BUFFER 0x00002000UL
#define PREF_FORCE_TRIPLE_BUFFER 0x00004000UL
#define PREF_FORCE_CLEAR 0x00008000UL
#define PREF_FORCE_NO_CLEAR 0x00010000UL
#define PREF_FULL_SCREEN_ONLY 0x00020000UL
#define PREF_NO_SINGLE_BUFFER 0x00040000UL
#define PREF_NO_TRIPLE_BUFFER 0x00080000UL
#define PREF_MODES_UP_TO_1024 0x00100000UL
#define PREF_FIXED_WINDOW_SIZE 0x00200000UL
#define PREF_NO_ZBUFFER_CLEAR 0x00400000UL
#define PREF_SMALL_WINDOW 0x00800000UL
#define PREF_NO_TIMER 0x01000000UL
#define PREF_STENCIL 0x02000000UL
#define PREF_NO_VSYNC 0x04000000UL
#define PREF_NO_TNL_DEVICE 0x08000000UL
#define PREF_SILENT 0x10000000UL
#define PREF_NO_MENUS 0x20000000UL
#define PREF_NO_MEMORY_CHECK 0x80000000UL

// ---------------------------------------------------------------------------------------------
// Callbacks implemented by the application.
// ---------------------------------------------------------------------------------------------

// Once at start-up, after the window exists and the display configuration is known, before
// any Direct3D object exists. pszCommandLine is the command line in upper case without the
// shell's own options. The place to call ShellSetPreferences. The result is not used.
BOOL SetupApplication(HINSTANCE hInstance, HWND hWnd, LPSTR pszCommandLine);

// Once at the end of the program (and on the start-up failures after SetupApplication).
void CloseApplication(void);

// Each time the Direct3D objects have been created. dwWidth x dwHeight is the render size.
// FALSE makes the set-up fail.
BOOL InitView(LPDIRECTDRAW7 lpDD7, LPDIRECT3D7 lpD3D7, LPDIRECT3DDEVICE7 lpDev7, DWORD dwWidth,
              DWORD dwHeight);

// Before the device is released, once for every InitView that succeeded.
void FreeView(void);

// Once per frame, after the clear and before presentation. The application brackets its
// drawing with BeginScene and EndScene. FALSE ends the program.
BOOL RenderScene(LPDIRECT3DDEVICE7 lpDev7);

// First for every message the window receives; the shell's own handling always follows.
// The result is not used.
BOOL HandleUserMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------------------------
// The shell's service to the application.
// ---------------------------------------------------------------------------------------------

// Title call: pszText is the window title (NULL keeps it), the three handles replace the
// application menu, accelerator table and icon when not 0, and dwValue is OR-ed into the
// preference flags.
// Keyword call: pszText is one of the keywords below and only dwValue is used.
//   "_DefaultPausedMessage"  dwValue is a pointer to the text ((DWORD_PTR)"text")
//   "_DefaultClearColor"     0x00RRGGBB
//   "_DefaultWindowWidth"    pixels
//   "_DefaultWindowHeight"   pixels
//   "_DefaultScreenWidth"    pixels
//   "_DefaultScreenHeight"   pixels
//   "_DefaultScreenBPP"      16, 24 or 32
void ShellSetPreferences(const char* pszText, HMENU hMenu, HACCEL hAccel, HICON hIcon,
                         DWORD_PTR dwValue);

#endif
