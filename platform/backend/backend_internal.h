// backend_internal.h: the display backends' driver table and what the window manager (user/)
// and the backends say to each other. backend.h is the part DirectDraw and GDI see; this is
// the rest.
//
// The shared code (backend.cpp) owns the client images; a driver only shows windows and turns
// its input into calls of the event interface below, which user/ registers. A backend knows
// nothing else of user/.
#pragma once

#include <windows.h>

#include "backend/backend.h"

// ---------------------------------------------------------------------------------------------
// The event interface: what user/ answers to the backends
// ---------------------------------------------------------------------------------------------
// How a window is to be shown.
typedef struct BackendWindowView
{
    RECT window; // screen coordinates
    BOOL visible;
    BOOL minimized;
    BOOL fullScreen; // laid over the whole desktop, showing the emulated mode
    BOOL sizable;    // the window has a sizing frame: outside resizes are welcome
    // Where a minimised window shows itself when no window manager takes it: a captioned bar
    // at the bottom of the desktop (screen coordinates).
    RECT minimizedBar;
    BOOL cursorVisible;
    BOOL active; // the active window of the application while it has the focus
    HWND owner;  // shown above this window and tied to it (a message box's owner); NULL: none
    char title[256];
    HICON icon;              // changes when the icon does
    const DWORD* iconPixels; // 32-bit ARGB, top-down; NULL without an icon
    int iconWidth, iconHeight;
} BackendWindowView;

typedef struct BackendEvents
{
    // Input. Mouse points are relative to the top-left corner of what the driver shows for
    // `hwnd` (a full-screen window shows the whole desktop); with `hwnd` NULL, screen points.
    void (*Key)(UINT vk, BOOL down);
    void (*MouseButton)(HWND hwnd, int x, int y, BOOL down); // left button
    void (*MouseMove)(HWND hwnd, int x, int y);
    // The application gains or loses the focus; minimise, restore, close of the main window.
    void (*Activate)(BOOL active);
    void (*Minimize)(void);
    void (*Restore)(void);
    void (*Close)(void);
    void (*SysCommand)(UINT command); // SC_SCREENSAVE, SC_MONITORPOWER
    // The window (NULL: the main one) sized or moved from outside: the bottom-right corner
    // dragged to this size, or the caption dragged to this place.
    void (*Resize)(HWND hwnd, int width, int height);
    void (*MoveTo)(HWND hwnd, int x, int y);
    void (*DisplayChange)(DWORD w, DWORD h, DWORD bpp); // the real desktop changed
    void (*Command)(UINT id);                           // a menu item chosen by identifier
    BOOL (*MenuPath)(const char* path);                 // "&Options/Toggle &Help Window"
    void (*MessageBoxAnswer)(int answer);               // the next message box's answer

    // Showing: what a window looks like, and its whole picture, width x height (the window
    // rectangle, the minimised bar, or the whole desktop in full screen). FALSE for an unknown
    // window.
    BOOL (*View)(HWND hwnd, BackendWindowView* view);
    void (*Paint)(HWND hwnd, DWORD* pixels, LONG pitch, int width, int height);
    // The smallest and largest window size the program accepts, for a window manager that
    // sizes windows itself (a maximise): asked when a window's size or frame changed, since
    // the program is asked as if the user dragged its corner. FALSE for an unknown window.
    BOOL (*Limits)(HWND hwnd, SIZE* minSize, SIZE* maxSize);
} BackendEvents;

void BackendRegisterEvents(const BackendEvents* events);
const BackendEvents* BackendEventSink(void); // NULL until user/ registered

// ---------------------------------------------------------------------------------------------
// A driver (headless/, sdl/ or web/)
// ---------------------------------------------------------------------------------------------
// What a driver can do, asked instead of which driver it is.
enum
{
    // Input arrives from outside (a person at a real window): a modal loop may wait for it.
    // Without it only the clock and the script bring events.
    BACKEND_CAP_LIVE_INPUT = 1u << 0,
    // The desktop is the driver's own make-believe, which a script may resize or re-colour.
    BACKEND_CAP_SCRIPTED_DESKTOP = 1u << 1,
};

typedef struct BackendDriver
{
    const char* name;
    DWORD caps; // BACKEND_CAP_*
    void (*Shutdown)(void);
    void (*GetDesktop)(DWORD* width, DWORD* height, DWORD* bitsPerPixel);
    // The window's look changed (geometry, visibility, caption, menu, client image): show it,
    // `now` for a presented frame, otherwise at the next pump (changes of menus and frames come
    // in bursts; they are shown once).
    void (*WindowChanged)(HWND hwnd, BOOL now);
    void (*WindowDestroyed)(HWND hwnd);
    void (*FullScreenChanged)(void);
    // Turn pending input (script events, SDL events) into event calls. `wait`: block up to
    // that many milliseconds for something to happen (0: never block).
    void (*PumpEvents)(DWORD wait);
    // A real dialog; returns 0 when the driver has none (the caller then takes the default).
    int (*MessageBox)(HWND hwnd, LPCSTR text, LPCSTR caption, UINT type);
} BackendDriver;

const BackendDriver* BackendHeadlessDriver(void);
const BackendDriver* BackendSdlDriver(void); // NULL when no display can be opened
const BackendDriver* BackendWebDriver(void); // NULL outside the web build's page

// The driver in use, chosen on first use (PLATFORM_BACKEND, else the page's canvas in the web
// build, else SDL when a display works, else the headless screen).
const BackendDriver* BackendActive(void);
// Whether the driver in use has every capability in `caps` (BACKEND_CAP_*).
BOOL BackendHas(DWORD caps);

// ---------------------------------------------------------------------------------------------
// Shared services for the window manager
// ---------------------------------------------------------------------------------------------
// Client image size follows the window's client rectangle; pixels kept where they overlap.
void BackendResizeClient(HWND hwnd, DWORD width, DWORD height);
void BackendForgetWindow(HWND hwnd);
void BackendWindowChanged(HWND hwnd); // something visible about the window changed
void BackendShowNow(HWND hwnd);       // a presented frame: shown at once
void BackendFullScreenChanged(void);
void BackendPumpEvents(DWORD wait);
// Waiting for messages: sleeps until input arrives, a scripted event is due or `timeout`
// milliseconds (BACKEND_NO_LIMIT: none) have passed, then turns what came into event calls.
// With the virtual clock nothing sleeps: the clock moves on to where the wait would end (the
// timeout or the next scripted event), so a program that waits, paused, still runs its timers
// and its script. A real window's events still wake it at once.
#define BACKEND_NO_LIMIT 0xFFFFFFFFu
void BackendWaitEvents(DWORD timeout);
int BackendShowMessageBox(HWND hwnd, LPCSTR text, LPCSTR caption, UINT type);

// Copy of a window's client image into a rectangle of a target (clipped to the target).
void BackendCopyClient(HWND hwnd, DWORD* dst, LONG dstPitch, int dstW, int dstH, int x, int y);

// The emulated display mode user/ switched to (0 x 0: back to the real desktop).
void BackendSetScreenMode(DWORD width, DWORD height, DWORD bitsPerPixel);

// Desktop depth/size change (script): the new values reach the windows as WM_DISPLAYCHANGE
// through the event interface.
void BackendHeadlessSetDesktop(DWORD width, DWORD height, DWORD bitsPerPixel);

// Headless script: (re)load PLATFORM_SCRIPT or a given file; events are due by GetTickCount.
BOOL BackendScriptLoad(const char* path);
// Loads PLATFORM_SCRIPT unless a script is loaded already: when the backend is chosen and
// before a message box looks for a queued answer.
void BackendScriptStart(void);
void BackendScriptPump(BOOL inModalLoop);
BOOL BackendScriptPending(void);
// Milliseconds until the next scripted event is due (0: due now), BACKEND_NO_LIMIT without one.
DWORD BackendScriptWait(void);
void PlatformBackendScriptReset(void);
