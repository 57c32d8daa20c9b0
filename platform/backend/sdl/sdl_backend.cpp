// sdl_backend.cpp: a real window per top-level window, through SDL2. The SDL windows are
// borderless: the frame, caption, buttons and menu bar are the platform's own drawing, the same
// as on the headless screen, so what AdjustWindowRect and GetSystemMetrics report is what the
// user sees. Moving and sizing by the mouse, the caption buttons and the menus are handled by
// the window manager (user/) from the mouse events this driver reports through the event
// interface; what a window looks like and its picture come back through the same interface.
//
// Full screen: the window manager's full-screen state (or, without one, the window laid over the
// whole desktop) showing the emulated mode's picture scaled with its aspect kept (menus drawn
// over it while they are open); the real display mode never changes.
#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "backend/backend_internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <vector>

namespace
{
struct Shown
{
    SDL_Window* window = NULL;
    RECT rect = {0, 0, 0, 0};
    BOOL visible = FALSE;
    BOOL minimized = FALSE;
    BOOL fullScreen = FALSE;
    BOOL managedFullScreen = FALSE; // in the window manager's full-screen state
    BOOL bar = FALSE; // minimised without a window manager: shown as the captioned bar
    BOOL sizable = FALSE;
    BOOL active = FALSE;
    HWND owner = NULL;         // the window it was made transient for
    SIZE limitsFor = {-1, -1}; // the window size the window manager's size limits were told at
    char title[256] = "";
    HICON icon = NULL;
    // Sizes and places this driver asked for and has not yet heard back about: the events
    // they cause are not resizes or moves from outside.
    std::vector<POINT> askedSizes, askedPlaces;
};

void Place(Shown& shown, const RECT& r)
{
    int w = r.right - r.left, h = r.bottom - r.top;
    SDL_SetWindowPosition(shown.window, r.left, r.top);
    SDL_SetWindowSize(shown.window, w, h);
    if (shown.askedSizes.size() < 64)
        shown.askedSizes.push_back(POINT{w, h});
    if (shown.askedPlaces.size() < 64)
        shown.askedPlaces.push_back(POINT{r.left, r.top});
    shown.rect = r;
}

// TRUE when the event reports what was asked for (the asked values up to it are dropped).
BOOL Expected(std::vector<POINT>* asked, int x, int y)
{
    for (size_t i = 0; i < asked->size(); i++)
        if ((*asked)[i].x == x && (*asked)[i].y == y)
        {
            asked->erase(asked->begin(), asked->begin() + (ptrdiff_t)i + 1);
            return TRUE;
        }
    return FALSE;
}

// The frame and caption are drawn by the platform: a window manager is asked not to add its
// own (the Motif hints every current window manager reads).
void Undecorate(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    Display* display = info.info.x11.display;
    Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    long value[5] = {2, 0, 0, 0, 0}; // flags: decorations given; decorations: none
    XChangeProperty(display, info.info.x11.window, hints, hints, 32, PropModeReplace,
                    (unsigned char*)value, 5);
    XFlush(display);
}

// The window a window's _NET_SUPPORTING_WM_CHECK property names, None without one.
Window CheckWindow(Display* display, Window on, Atom check)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = NULL;
    Window named = None;
    if (XGetWindowProperty(display, on, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        named = (Window)((unsigned long*)data)[0];
    if (data)
        XFree(data);
    return named;
}

// Whether a window manager runs on the X display: one that follows the freedesktop.org
// conventions names a check window on the root window, which names itself. A window manager
// that ended leaves the root window's property behind, naming a window that is gone (asked
// about, it is an X error, which only reaches the debug output). Elsewhere one is assumed.
BOOL WindowManagerRuns(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return TRUE;
    Display* display = info.info.x11.display;
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return FALSE;
    Window named = CheckWindow(display, DefaultRootWindow(display), check);
    if (named == None)
        return FALSE;
    XSync(display, False);
    return CheckWindow(display, named, check) == named;
}

// X reports a request on a window that is already gone (a window closed while an event for it
// was on its way, or a tool acting on it from outside) as an error, and Xlib's default handler
// ends the process for it. Such errors concern a window that no longer matters: they are
// written to the debug output and the program runs on.
int ReportXError(Display*, XErrorEvent* error)
{
    char line[160];
    snprintf(line, sizeof line, "Platform : X error %d on request %d (resource 0x%lx) ignored\n",
             (int)error->error_code, (int)error->request_code, (unsigned long)error->resourceid);
    OutputDebugStringA(line);
    return 0;
}

std::map<HWND, Shown> s_shown;
BOOL s_ready;
BOOL s_focusLost; // one of the windows lost the keyboard focus in this pump
DWORD s_deskW, s_deskH, s_deskBpp;
BOOL s_inDraw;

void ReadDesktop(DWORD* w, DWORD* h, DWORD* bpp)
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
    {
        *w = (DWORD)mode.w;
        *h = (DWORD)mode.h;
        int bits = SDL_BITSPERPIXEL(mode.format);
        *bpp = bits == 24 ? 32 : (DWORD)bits; // X8R8G8B8 is counted as 24 by SDL
    }
    else
    {
        *w = 1024;
        *h = 768;
        *bpp = 32;
    }
}

void SdlGetDesktop(DWORD* w, DWORD* h, DWORD* bpp)
{
    *w = s_deskW;
    *h = s_deskH;
    *bpp = s_deskBpp;
}

void SetIcon(SDL_Window* window, const BackendWindowView& view)
{
    const DWORD* pixels = view.iconPixels;
    int w = view.iconWidth, h = view.iconHeight;
    if (!pixels || w <= 0 || h <= 0)
        return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom((void*)pixels, w, h, 32, w * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    if (s)
    {
        SDL_SetWindowIcon(window, s);
        SDL_FreeSurface(s);
    }
}

// Paints the part of the X window that is not the program's: a window manager may hold the X
// window larger than the window the program accepted (a maximised window whose program keeps
// a smaller size), and that part must not show what was on the screen before.
void FillOutside(DWORD* pixels, LONG pitch, int w, int h, int ownW, int ownH)
{
    for (int y = 0; y < h; y++)
    {
        DWORD* row = (DWORD*)((BYTE*)pixels + (size_t)y * pitch);
        for (int x = y < ownH ? ownW : 0; x < w; x++)
            row[x] = 0;
    }
}

void Draw(HWND hwnd, Shown& shown, const BackendWindowView& view)
{
    SDL_Surface* surface = SDL_GetWindowSurface(shown.window);
    if (!surface || surface->format->BytesPerPixel != 4)
        return;
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
    DWORD* pixels = (DWORD*)surface->pixels;
    int w = surface->w, h = surface->h;
    LONG pitch = surface->pitch;
    // The picture is as large as the window (the bar, the whole desktop in full screen).
    const RECT& own = shown.bar ? view.minimizedBar : view.window;
    int ownW = shown.fullScreen ? w : own.right - own.left;
    int ownH = shown.fullScreen ? h : own.bottom - own.top;
    ownW = ownW < w ? ownW : w;
    ownH = ownH < h ? ownH : h;
    BackendEventSink()->Paint(hwnd, pixels, pitch, ownW, ownH);
    if (ownW < w || ownH < h)
        FillOutside(pixels, pitch, w, h, ownW, ownH);
    // A surface with alpha (A8R8G8B8) needs the picture made opaque; X8R8G8B8 ignores it.
    if (surface->format->Amask)
        for (int y = 0; y < h; y++)
        {
            DWORD* row = (DWORD*)((BYTE*)pixels + (size_t)y * pitch);
            for (int x = 0; x < w; x++)
                row[x] |= 0xFF000000u;
        }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(shown.window);
}

// A window manager that sizes windows itself (a maximise, its own drag handles) is told the
// sizes the program accepts, asked again whenever the window's size changed. Asking means
// messages to the program, as a drag of its corner would send: without a window manager
// nobody but the program sizes the window, and nothing is asked.
void TellLimits(HWND hwnd, Shown& shown, int w, int h)
{
    if (!shown.sizable || (shown.limitsFor.cx == w && shown.limitsFor.cy == h))
        return;
    shown.limitsFor = SIZE{w, h};
    if (!WindowManagerRuns(shown.window))
        return;
    SIZE low, high;
    if (!BackendEventSink()->Limits(hwnd, &low, &high))
        return;
    SDL_SetWindowMinimumSize(shown.window, low.cx > 0 ? low.cx : 1, low.cy > 0 ? low.cy : 1);
    SDL_SetWindowMaximumSize(shown.window, high.cx > 0 ? high.cx : 1, high.cy > 0 ? high.cy : 1);
}

// Full screen is the window manager's full-screen state (the desktop full screen of SDL: the
// real display mode never changes; the emulated mode's picture is scaled into it). Without a
// window manager SDL lays the window over the whole desktop itself. Leaving it gives the window
// back the size and place the program has for it.
void SwitchFullScreen(Shown& shown, BOOL fullScreen, const RECT& window)
{
    shown.fullScreen = fullScreen;
    if (fullScreen)
    {
        // The window's size limits would keep it from covering the desktop.
        SDL_SetWindowMinimumSize(shown.window, 1, 1);
        SDL_SetWindowMaximumSize(shown.window, 16384, 16384);
        shown.limitsFor = SIZE{-1, -1};
    }
    if (fullScreen && !WindowManagerRuns(shown.window))
    {
        // Nobody would act on the full-screen state: the window covers the desktop itself.
        shown.managedFullScreen = FALSE;
        Place(shown, RECT{0, 0, (LONG)s_deskW, (LONG)s_deskH});
        SDL_RaiseWindow(shown.window);
        return;
    }
    if (fullScreen)
    {
        shown.managedFullScreen = TRUE;
        if (shown.askedSizes.size() < 64)
            shown.askedSizes.push_back(POINT{(LONG)s_deskW, (LONG)s_deskH});
        if (shown.askedPlaces.size() < 64)
            shown.askedPlaces.push_back(POINT{0, 0});
        shown.rect = RECT{0, 0, (LONG)s_deskW, (LONG)s_deskH};
        SDL_SetWindowFullscreen(shown.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_RaiseWindow(shown.window);
        return;
    }
    // The size SDL restores is the program's, so the events of the way back are expected ones.
    if (shown.managedFullScreen && window.right > window.left && window.bottom > window.top)
        Place(shown, window);
    if (shown.managedFullScreen)
        SDL_SetWindowFullscreen(shown.window, 0);
    shown.managedFullScreen = FALSE;
    shown.rect = {0, 0, 0, 0}; // placed again by the caller
}

// Without a window manager the program gives its windows the keyboard itself: raised, with the
// X input focus (which, when the window goes, falls back to the root window and so to whatever
// window is under the pointer, not to nothing).
void GiveKeyboard(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    {
        SDL_RaiseWindow(window);
        return;
    }
    Display* display = info.info.x11.display;
    XRaiseWindow(display, info.info.x11.window);
    XSetInputFocus(display, info.info.x11.window, RevertToPointerRoot, CurrentTime);
    XFlush(display);
}

// A window that belongs to another (a message box) is transient for it: a window manager keeps
// it above its owner, and minimises and moves them together.
void TieToOwner(Shown& shown, HWND owner)
{
    shown.owner = owner;
    auto it = s_shown.find(owner);
    SDL_SysWMinfo info, ownerInfo;
    SDL_VERSION(&info.version);
    SDL_VERSION(&ownerInfo.version);
    if (it == s_shown.end() || !it->second.window || !SDL_GetWindowWMInfo(shown.window, &info) ||
        info.subsystem != SDL_SYSWM_X11 || !SDL_GetWindowWMInfo(it->second.window, &ownerInfo))
        return;
    XSetTransientForHint(info.info.x11.display, info.info.x11.window, ownerInfo.info.x11.window);
    XFlush(info.info.x11.display);
}

// The window the program made active is brought forward with the keyboard. A window manager
// is asked to (it decides on focus); without one nobody else gives the focus, and a window
// that closed (a message box) would leave it on nothing.
void TakeFocus(Shown& shown)
{
    if (WindowManagerRuns(shown.window))
        SDL_RaiseWindow(shown.window);
    else
        GiveKeyboard(shown.window);
}

// A click that did not make its window active (an owner waiting for its message box) leaves the
// active window in front, with the keyboard, whatever the window manager did with the click.
void KeepActiveInFront(HWND clicked)
{
    BackendWindowView view;
    if (BackendEventSink()->View(clicked, &view) && view.active)
        return;
    for (auto& s : s_shown)
        if (s.first != clicked && s.second.window && s.second.visible && s.second.active &&
            BackendEventSink()->View(s.first, &view) && view.active)
            TakeFocus(s.second);
}

void Update(HWND hwnd);

std::vector<HWND> s_dirty;

void SdlWindowChanged(HWND hwnd, BOOL now)
{
    if (now)
    {
        Update(hwnd);
        return;
    }
    for (HWND h : s_dirty)
        if (h == hwnd)
            return;
    s_dirty.push_back(hwnd);
}

void FlushDirty()
{
    std::vector<HWND> dirty;
    dirty.swap(s_dirty);
    for (HWND h : dirty)
        Update(h); // a window gone meanwhile has no view
}

void Update(HWND hwnd)
{
    if (s_inDraw)
        return;
    s_inDraw = TRUE;
    BackendWindowView view;
    if (!BackendEventSink() || !BackendEventSink()->View(hwnd, &view))
    {
        s_inDraw = FALSE;
        return;
    }
    Shown& shown = s_shown[hwnd];
    BOOL fullScreen = view.fullScreen;
    int w = view.window.right - view.window.left, h = view.window.bottom - view.window.top;
    if (!shown.window)
    {
        shown.window =
            SDL_CreateWindow(view.title, view.window.left, view.window.top, w > 0 ? w : 1,
                             h > 0 ? h : 1, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
        if (!shown.window)
        {
            s_inDraw = FALSE;
            return;
        }
        shown.rect = view.window;
        SDL_SetWindowData(shown.window, "hwnd", hwnd);
        Undecorate(shown.window);
    }
    if (shown.sizable != view.sizable)
    {
        // The size hints let a window manager resize a window with a sizing frame only.
        shown.sizable = view.sizable;
        SDL_SetWindowResizable(shown.window, view.sizable ? SDL_TRUE : SDL_FALSE);
        Undecorate(shown.window);
        shown.limitsFor = SIZE{-1, -1};
    }
    if (!fullScreen && !view.minimized && w > 0 && h > 0)
        TellLimits(hwnd, shown, w, h);
    if (strcmp(shown.title, view.title) != 0)
    {
        SDL_SetWindowTitle(shown.window, view.title);
        memcpy(shown.title, view.title, sizeof shown.title);
    }
    if (shown.icon != view.icon)
    {
        shown.icon = view.icon;
        SetIcon(shown.window, view);
    }
    if (fullScreen != shown.fullScreen)
        SwitchFullScreen(shown, fullScreen, view.window);
    if (!fullScreen && !view.minimized && w > 0 && h > 0 &&
        memcmp(&shown.rect, &view.window, sizeof(RECT)) != 0)
        Place(shown, view.window);
    if (view.owner != shown.owner)
        TieToOwner(shown, view.owner);
    if (view.visible != shown.visible)
    {
        if (view.visible)
            SDL_ShowWindow(shown.window);
        else
            SDL_HideWindow(shown.window);
        shown.visible = view.visible;
    }
    BOOL becameActive = view.active && !shown.active;
    shown.active = view.active;
    if (becameActive && view.visible && !view.minimized && !shown.bar)
        TakeFocus(shown);
    if (view.minimized != shown.minimized)
    {
        if (view.minimized)
        {
            // A window manager keeps minimised windows (a task bar, icons); without one the
            // window shows itself as Windows would: a captioned bar at the bottom of the desktop
            // that a click restores.
            shown.bar = !WindowManagerRuns(shown.window);
            if (!shown.bar)
                SDL_MinimizeWindow(shown.window);
        }
        else if (!shown.bar)
            SDL_RestoreWindow(shown.window);
        shown.bar = shown.bar && view.minimized;
        shown.minimized = view.minimized;
    }
    if (shown.bar && memcmp(&shown.rect, &view.minimizedBar, sizeof(RECT)) != 0 &&
        view.minimizedBar.right > view.minimizedBar.left)
        Place(shown, view.minimizedBar);
    SDL_ShowCursor(view.cursorVisible ? SDL_ENABLE : SDL_DISABLE);
    if (view.visible && (!view.minimized || shown.bar))
        Draw(hwnd, shown, view);
    s_inDraw = FALSE;
}

void SdlWindowDestroyed(HWND hwnd)
{
    auto it = s_shown.find(hwnd);
    if (it == s_shown.end())
        return;
    if (it->second.window)
        SDL_DestroyWindow(it->second.window);
    s_shown.erase(it);
}

void SdlFullScreenChanged(void)
{
    for (auto& s : s_shown)
        Update(s.first);
}

void SdlShutdown(void)
{
    s_dirty.clear();
    for (auto& s : s_shown)
        if (s.second.window)
            SDL_DestroyWindow(s.second.window);
    s_shown.clear();
}

UINT VirtualKey(const SDL_Keysym& k)
{
    SDL_Scancode sc = k.scancode;
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return '1' + (sc - SDL_SCANCODE_1);
    if (sc == SDL_SCANCODE_0)
        return '0';
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return VK_F1 + (sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc)
    {
        case SDL_SCANCODE_KP_0:
            return VK_NUMPAD0;
        case SDL_SCANCODE_ESCAPE:
            return VK_ESCAPE;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return VK_RETURN;
        case SDL_SCANCODE_TAB:
            return VK_TAB;
        case SDL_SCANCODE_SPACE:
            return VK_SPACE;
        case SDL_SCANCODE_BACKSPACE:
            return VK_BACK;
        case SDL_SCANCODE_LEFT:
            return VK_LEFT;
        case SDL_SCANCODE_RIGHT:
            return VK_RIGHT;
        case SDL_SCANCODE_UP:
            return VK_UP;
        case SDL_SCANCODE_DOWN:
            return VK_DOWN;
        case SDL_SCANCODE_HOME:
            return VK_HOME;
        case SDL_SCANCODE_END:
            return VK_END;
        case SDL_SCANCODE_PAGEUP:
            return VK_PRIOR;
        case SDL_SCANCODE_PAGEDOWN:
            return VK_NEXT;
        case SDL_SCANCODE_INSERT:
            return VK_INSERT;
        case SDL_SCANCODE_DELETE:
            return VK_DELETE;
        case SDL_SCANCODE_PAUSE:
            return VK_PAUSE;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
            return VK_MENU;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
            return VK_CONTROL;
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
            return VK_SHIFT;
        case SDL_SCANCODE_KP_MULTIPLY:
            return VK_MULTIPLY;
        case SDL_SCANCODE_KP_PLUS:
            return VK_ADD;
        case SDL_SCANCODE_KP_MINUS:
            return VK_SUBTRACT;
        case SDL_SCANCODE_KP_PERIOD:
            return VK_DECIMAL;
        case SDL_SCANCODE_KP_DIVIDE:
            return VK_DIVIDE;
        default:
            return 0;
    }
}

HWND WindowOf(Uint32 id)
{
    SDL_Window* w = SDL_GetWindowFromID(id);
    return w ? (HWND)SDL_GetWindowData(w, "hwnd") : NULL;
}

// Event coordinates are relative to the SDL window, which shows exactly the window's picture
// (while a button is held they go on past its edges); the window manager turns them into
// screen points. The global pointer state is used only for a window it does not know: X
// servers report it stale during a button grab.
HWND PointOf(Uint32 windowID, int x, int y, int* px, int* py)
{
    HWND hwnd = WindowOf(windowID);
    BackendWindowView view;
    if (hwnd && BackendEventSink()->View(hwnd, &view))
    {
        *px = x;
        *py = y;
        return hwnd;
    }
    SDL_GetGlobalMouseState(px, py);
    return NULL;
}

void LeftButton(const SDL_MouseButtonEvent& b, BOOL down)
{
    const BackendEvents* events = BackendEventSink();
    // A click on the bar of a window minimised without a window manager restores it.
    HWND hwnd = WindowOf(b.windowID);
    auto it = hwnd ? s_shown.find(hwnd) : s_shown.end();
    if (it != s_shown.end() && it->second.bar)
    {
        if (!down)
            events->Restore();
        return;
    }
    // Without a window manager a click is what gives a window the keyboard.
    if (down && it != s_shown.end() && !SDL_GetKeyboardFocus() &&
        !WindowManagerRuns(it->second.window))
        GiveKeyboard(it->second.window);
    // Drags of a border or the caption go on outside the window.
    SDL_CaptureMouse(down ? SDL_TRUE : SDL_FALSE);
    int px, py;
    HWND at = PointOf(b.windowID, b.x, b.y, &px, &py);
    events->MouseButton(at, px, py, down);
    if (down && hwnd)
        KeepActiveInFront(hwnd);
}

void Handle(const SDL_Event& e)
{
    const BackendEvents* events = BackendEventSink();
    int px, py;
    HWND at;
    switch (e.type)
    {
        case SDL_WINDOWEVENT:
        {
            HWND hwnd = WindowOf(e.window.windowID);
            BackendWindowView view;
            if (!hwnd || !events->View(hwnd, &view))
                return;
            switch (e.window.event)
            {
                case SDL_WINDOWEVENT_CLOSE:
                    events->Close();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    s_focusLost = FALSE;
                    events->Activate(TRUE);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // Only when no other window of the program took the focus (a message box
                    // over its owner): decided once the pump has seen every event.
                    s_focusLost = TRUE;
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    if (!view.minimized)
                    {
                        s_shown[hwnd].minimized = TRUE;
                        events->Minimize();
                    }
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    if (view.minimized)
                    {
                        s_shown[hwnd].minimized = FALSE;
                        events->Restore();
                    }
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                {
                    // A resize from outside (the window manager, another program) reaches the
                    // program as a drag of the bottom-right corner would, with its limits; the
                    // window is then shown at the size the program accepted.
                    Shown& shown = s_shown[hwnd];
                    int w = e.window.data1, h = e.window.data2;
                    if (!Expected(&shown.askedSizes, w, h) && !view.fullScreen && !view.minimized &&
                        !shown.bar)
                    {
                        shown.rect.right = shown.rect.left + w;
                        shown.rect.bottom = shown.rect.top + h;
                        events->Resize(hwnd, w, h);
                    }
                    SdlWindowChanged(hwnd, FALSE);
                    break;
                }
                case SDL_WINDOWEVENT_MOVED:
                {
                    Shown& shown = s_shown[hwnd];
                    int x = e.window.data1, y = e.window.data2;
                    if (!Expected(&shown.askedPlaces, x, y) && !view.fullScreen &&
                        !view.minimized && !shown.bar &&
                        (x != view.window.left || y != view.window.top))
                    {
                        shown.rect = {x, y, x + (shown.rect.right - shown.rect.left),
                                      y + (shown.rect.bottom - shown.rect.top)};
                        events->MoveTo(hwnd, x, y);
                    }
                    break;
                }
                case SDL_WINDOWEVENT_EXPOSED:
                    SdlWindowChanged(hwnd, FALSE);
                    break;
                default:
                    break;
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        {
            UINT vk = VirtualKey(e.key.keysym);
            if (vk)
                events->Key(vk, e.type == SDL_KEYDOWN);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT)
                LeftButton(e.button, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_MOUSEMOTION:
            at = PointOf(e.motion.windowID, e.motion.x, e.motion.y, &px, &py);
            events->MouseMove(at, px, py);
            break;
        default:
            break;
    }
}

void SdlPump(DWORD wait)
{
    BackendScriptPump(FALSE);
    SDL_Event e;
    FlushDirty();
    if (wait > 0 && SDL_WaitEventTimeout(&e, (int)wait) && BackendEventSink())
        Handle(e);
    while (SDL_PollEvent(&e))
        if (BackendEventSink())
            Handle(e);
    if (s_focusLost && !SDL_GetKeyboardFocus() && BackendEventSink())
        BackendEventSink()->Activate(FALSE);
    s_focusLost = FALSE;
    FlushDirty();
    // A change of the real desktop reaches every window as WM_DISPLAYCHANGE.
    DWORD w, h, bpp;
    ReadDesktop(&w, &h, &bpp);
    if (w != s_deskW || h != s_deskH || bpp != s_deskBpp)
    {
        s_deskW = w;
        s_deskH = h;
        s_deskBpp = bpp;
        if (BackendEventSink())
            BackendEventSink()->DisplayChange(w, h, bpp);
    }
}

int SdlMessageBox(HWND hwnd, LPCSTR text, LPCSTR caption, UINT type)
{
    static const SDL_MessageBoxButtonData sets[][3] = {
        {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK,
          "OK"}},
        {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"},
         {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"}},
        {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDABORT, "Abort"},
         {0, IDRETRY, "Retry"},
         {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDIGNORE, "Ignore"}},
        {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
         {0, IDNO, "No"},
         {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"}},
        {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
         {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"}},
        {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDRETRY, "Retry"},
         {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"}},
    };
    static const int counts[] = {1, 2, 3, 3, 2, 2};
    UINT kind = type & 0xF;
    if (kind > 5)
        kind = 0;
    UINT icon = type & 0xF0;
    SDL_MessageBoxData data = {};
    data.flags = icon == MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                 : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                          : SDL_MESSAGEBOX_INFORMATION;
    auto it = s_shown.find(hwnd);
    data.window = it != s_shown.end() ? it->second.window : NULL;
    data.title = caption;
    data.message = text;
    data.numbuttons = counts[kind];
    data.buttons = sets[kind];
    int answer = 0;
    if (SDL_ShowMessageBox(&data, &answer) != 0 || answer <= 0)
        return 0; // no dialog possible: the caller takes the default answer
    return answer;
}

const BackendDriver s_sdl = {
    "sdl",
    BACKEND_CAP_LIVE_INPUT,
    SdlShutdown,
    SdlGetDesktop,
    SdlWindowChanged,
    SdlWindowDestroyed,
    SdlFullScreenChanged,
    SdlPump,
    SdlMessageBox,
};
} // namespace

const BackendDriver* BackendSdlDriver(void)
{
    if (!s_ready)
    {
        // Windows show the pictures the platform composes, written straight into the window
        // surface. SDL may back that surface with a texture of its renderer, which on a
        // display without a graphics processor (a virtual X server) means a software OpenGL
        // doing several times the work of the copy itself; the native surface (shared memory
        // with the X server) is the cheapest way to the screen everywhere. The environment's
        // SDL_FRAMEBUFFER_ACCELERATION still decides when it is set.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        // SIGINT and SIGTERM end the process as they end any program here; SDL would turn them
        // into a quit event that no Windows program is asked about.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The windows are X windows (their frames, transient boxes and focus are X's): with
        // DISPLAY set SDL goes to X straight away, instead of trying another display system
        // first and complaining on the terminal about its missing parts.
        if (getenv("DISPLAY"))
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return NULL;
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && strcmp(driver, "x11") == 0)
            XSetErrorHandler(ReportXError);
        s_ready = TRUE;
    }
    ReadDesktop(&s_deskW, &s_deskH, &s_deskBpp);
    return &s_sdl;
}
