// user_local.h: records and services shared by the files of the window manager (user/ only).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "user/user_internal.h"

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
// What a backend needs to show a window (answered through the event interface)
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
    HWND owner; // the window it belongs to (a message box's owner), NULL for none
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
// Input, from the backends through the event interface (and the scripting extensions)
// ---------------------------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------------------------
// The desktop (desktop.cpp) and the event interface (backend_events.cpp)
// ---------------------------------------------------------------------------------------------
BOOL UserFullScreenWindow(HWND* hwnd, DWORD* modeW, DWORD* modeH);
// A point of a width x height screen showing the full-screen picture, in the mode's pixels.
BOOL UserFullScreenPoint(int x, int y, int width, int height, int* modeX, int* modeY);
// The desktop as the user sees it, composed into a width x height target.
void UserComposeScreen(DWORD* dst, LONG dstPitch, int width, int height);
void UserDesktopWindowDestroyed(HWND hwnd);
void UserDesktopReset(void);
struct BackendEvents;
const struct BackendEvents* UserBackendEvents(void);

// The cursor: display counter >= 0 means shown.
BOOL UserCursorVisible(void);
void UserSetCursorPos(int x, int y);

// Keys held down (Alt, Ctrl, Shift) as the window manager sees them.
BOOL UserKeyDown(UINT vk);

// Menus and icons, for drawing and for the loaders
const DWORD* UserIconPixels(HICON icon, int* width, int* height); // 32-bit ARGB, top-down

// Reset of the pieces (each file keeps its own state).
void UserMenuReset(void);
void UserAccelReset(void);
void UserResourceReset(void);
void UserMessageBoxReset(void);

// WM_SYSCOMMAND for a click on the menu bar (lParam: the screen point), as on Windows.
#define USER_SC_MOUSEMENU 0xF090

struct UserClass
{
    std::string name;
    WNDCLASSA wc;
    std::string menuName; // copy of lpszMenuName when it is a string
};

struct UserWindow
{
    HWND hwnd;
    UserClass* cls;
    WNDPROC proc;
    DWORD style;
    DWORD exStyle;
    RECT rect;   // window rectangle, screen coordinates
    RECT client; // client rectangle, screen coordinates (as last computed by WM_NCCALCSIZE)
    std::string title;
    HMENU menu;
    HINSTANCE instance;
    HWND owner; // stays above it; NULL for none
    LONG_PTR userData;
    BOOL minimized;
    RECT restoreRect; // the window rectangle before minimising
    BOOL shownOnce;   // the first show sends WM_SIZE and WM_MOVE
    BOOL updatePending;
    RECT update; // client coordinates
    BOOL erase;
    BOOL destroying;
};

UserWindow* UserFind(HWND hwnd);         // NULL for an unknown or destroyed window
std::vector<UserWindow*>& UserWindows(); // Z order, bottom first

// Geometry
void UserComputeClient(const RECT* window, DWORD style, HMENU menu, RECT* client);
// The sizing limits a window starts from before its WM_GETMINMAXINFO.
void UserDefaultMinMax(UserWindow* w, MINMAXINFO* mm);
void UserSetWindowRect(UserWindow* w, const RECT* r, UINT swpFlags); // with its messages
// The smallest and largest window a window manager may make of it (its WM_GETMINMAXINFO).
BOOL UserTrackLimits(HWND hwnd, SIZE* minSize, SIZE* maxSize);
void UserLimitWindowPos(UserWindow* w, WINDOWPOS* pos); // WM_WINDOWPOSCHANGING's default
BOOL UserShow(UserWindow* w, int cmd);

// Activation
HWND UserActiveWindow(void);
BOOL UserAppActive(void);
void UserActivate(UserWindow* w, BOOL clickActivate);
void UserDeactivateApp(void);

// Messages
void UserPost(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, BOOL front);
void UserRemoveWindowMessages(HWND hwnd);
void UserKillWindowTimers(HWND hwnd);
void UserTimerReset(void);
void UserQueueReset(void);
LRESULT UserSend(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Milliseconds until the next timer of any window is due (0: due), BACKEND_NO_LIMIT without one.
DWORD UserTimerWait(void);

// Painting
void UserInvalidate(UserWindow* w, const RECT* r, BOOL erase);
void UserEraseBackground(HWND hwnd, HDC hdc);     // WM_ERASEBKGND: the class brush
void UserPaintDefault(HWND hwnd);                 // WM_PAINT: BeginPaint/EndPaint, nothing drawn
void UserStoreTitle(HWND hwnd, const char* text); // WM_CREATE, WM_SETTEXT
void PlatformUserWindowReset(void);

// Menus
void UserDestroyMenuTree(HMENU menu);
BOOL UserMenuIsValid(HMENU menu);
int UserMenuBarHeight(UserWindow* w);       // 0 without a menu; rows of the bar x USER_MENU
int UserMenuBarRows(HMENU menu, int width); // rows the bar's items take in a width
// The modal menu loop: entered by DefWindowProc (SC_KEYMENU / a click on the bar).
// `mnemonic` opens the pop-up with that key (0: just select the bar); `mouseItem` >= 0 opens
// that item of the bar from a click.
void UserMenuLoop(HWND hwnd, char mnemonic, int mouseItem);
BOOL UserMenuLoopMouse(int x, int y, BOOL down); // TRUE when the menu loop took the click
int UserMenuBarHitTest(HWND hwnd, int x, int y); // index of the bar item at a screen point, -1
// The close and minimise boxes of a caption (an empty minimise box without WS_MINIMIZEBOX).
void UserCaptionButtons(const RECT* window, DWORD style, RECT* close, RECT* minimize);
// Whether a screen point lies on the caption's icon, which opens the system menu.
BOOL UserOnSystemIcon(HWND hwnd, int x, int y);
// The system menu's modal loop, its pop-up at the screen point (x, y); a choice is posted as
// WM_SYSCOMMAND.
void UserSystemMenuLoop(HWND hwnd, int x, int y);
// Menu item record for drawing and the loop.
struct UserMenuItem
{
    UINT flags;  // MF_ state and type bits
    UINT_PTR id; // command, or the pop-up's HMENU
    std::string text;
};
struct UserMenu
{
    HMENU handle;
    BOOL popup;
    std::vector<UserMenuItem> items;
};
UserMenu* UserMenuGet(HMENU menu);

// The visible window a disabled window leads to (its modal box), else NULL.
HWND UserModalPopupOf(HWND hwnd);

// The drawn, modal message box; 0 when it cannot be shown (headless, or one is open).
int UserRunMessageBox(HWND owner, const char* text, const char* caption, UINT type);

// Cursor, message boxes
void UserCursorReset(void);

// Key state
void UserKeysReset(void);
