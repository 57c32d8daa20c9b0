// user_internal.h: the window manager's services for the rest of the platform layer (the
// backends, GDI, DirectDraw's cooperative level) and the shared records of user/.
#pragma once

#include <windows.h>

// ---------------------------------------------------------------------------------------------
// Non-client metrics, the same in both backends (what AdjustWindowRect and GetSystemMetrics
// report is exactly what is drawn).
// ---------------------------------------------------------------------------------------------
enum
{
    USER_BORDER = 1,      // WS_BORDER alone
    USER_FIXED_FRAME = 3, // WS_CAPTION / WS_DLGFRAME without WS_THICKFRAME
    USER_SIZE_FRAME = 4,  // WS_THICKFRAME
    USER_CAPTION = 19,    // title bar (18) and the line under it (1)
    USER_MENU = 19,       // one line of the menu bar (18) and the line under it (1)
    USER_MIN_TRACK_X = 112,
    USER_MIN_TRACK_Y = 27
};

int UserFrameSize(DWORD style); // width of the frame on each side
BOOL UserHasCaption(DWORD style);

// ---------------------------------------------------------------------------------------------
// What a backend needs to show a window
// ---------------------------------------------------------------------------------------------
typedef struct UserWindowView
{
    RECT window; // screen coordinates
    RECT client; // screen coordinates
    DWORD style;
    BOOL visible;
    BOOL minimized;
    BOOL active;
    char title[256];
    HMENU menu;
    HICON icon;
} UserWindowView;

BOOL UserGetWindowView(HWND hwnd, UserWindowView* view);
// Top-level windows from the bottom of the Z order to the top; returns the count.
int UserListWindows(HWND* out, int max);
HWND UserMainWindow(void); // the active window, or the topmost visible one, or NULL

// Draws the frame, caption and menu bar of the window into a picture of its whole window
// rectangle (origin = the window's top-left corner). The client area is left alone.
void UserDrawNonClient(HWND hwnd, DWORD* pixels, LONG pitch, int width, int height);
// Draws open menu pop-ups (during a menu loop) into a picture whose origin is the screen
// position (originX, originY).
void UserDrawMenuPopups(HWND hwnd, DWORD* pixels, LONG pitch, int width, int height, int originX,
                        int originY);
BOOL UserMenuLoopActive(void);

// ---------------------------------------------------------------------------------------------
// Input, from the backends (and the scripting extensions)
// ---------------------------------------------------------------------------------------------
void UserInputKey(UINT vk, BOOL down); // physical key; Alt, Ctrl, Shift tracked here
void UserInputChar(char c);            // not used: characters come from TranslateMessage
void UserInputMouseButton(int x, int y, BOOL down); // screen coordinates, left button
void UserInputMouseMove(int x, int y);
void UserInputActivate(BOOL active);                       // the application gains or loses focus
void UserInputMinimize(void);                              // minimise button / iconify
void UserInputRestore(void);                               // restore from the task bar
void UserInputClose(void);                                 // the close button
void UserInputSizing(HWND hwnd, int edge, RECT* proposed); // drag step: WM_SIZING, then move
void UserInputEndSizing(HWND hwnd);
void UserInputMoveTo(HWND hwnd, int x, int y); // drag of the caption: WM_MOVING, then move
void UserInputDisplayChange(DWORD width, DWORD height, DWORD bitsPerPixel);
void UserInputSysCommand(UINT command);              // SC_SCREENSAVE, SC_MONITORPOWER ...
void UserInputCommand(HWND hwnd, UINT id);           // as choosing a menu item
BOOL UserInputMenuPath(HWND hwnd, const char* path); // "&Options/Toggle &Help Window"

// Geometry change from the platform itself (full screen): SetWindowPos with its messages.
void UserCoverScreen(HWND hwnd, int width, int height);
void UserBroadcastDisplayChange(DWORD width, DWORD height, DWORD bitsPerPixel);

// The cursor: display counter >= 0 means shown; the clip rectangle (FALSE: none).
BOOL UserCursorVisible(void);
BOOL UserCursorClip(RECT* rect);
void UserSetCursorPos(int x, int y);

// Keys held down (Alt, Ctrl, Shift) as the window manager sees them.
BOOL UserKeyDown(UINT vk);

// Menus and icons, for drawing and for the loaders
struct UserMenu;
struct UserMenu* UserMenuFromHandle(HMENU menu);
const DWORD* UserIconPixels(HICON icon, int* width, int* height); // 32-bit ARGB, top-down

// Message boxes: records and answers (headless script and platform_ext.h).
void UserQueueMessageBoxAnswer(int answer);

// Reset of the pieces (each file keeps its own state).
void UserMenuReset(void);
void UserAccelReset(void);
void UserResourceReset(void);
void UserMessageBoxReset(void);
