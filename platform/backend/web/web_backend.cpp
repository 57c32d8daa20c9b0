// web_backend.cpp: the browser page as the display. The page's canvas is the desktop, as large
// as the page (at least 640 x 480) and following it when the page is resized; the windows are
// drawn on it where the window manager (user/) places them, each with the frame, caption and
// menus the platform draws, the later ones over the earlier. A full-screen window fills the
// canvas with the emulated mode's picture, scaled with its aspect kept.
//
// The program's loop blocks as a Windows program's does; here each wait, and each presented
// frame, gives the browser its turn (the build unwinds and rewinds the program's stack around
// those turns), so the page stays live: it draws, takes input and runs its timers.
//
// Input comes from web_input.cpp's queue. The tab hidden is the window minimised (the program
// pauses), the tab shown again restores it; the canvas's focus is the application's.
#include <windows.h>

#include "backend/backend_internal.h"
#include "backend/web/web_internal.h"
#include "kernel/kernel_internal.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <vector>

namespace
{
// Behind the windows, as on the headless screen.
const DWORD kDesktopColour = 0x00306070;

struct Shown
{
    RECT at = {0, 0, 0, 0}; // where its picture is on the canvas; empty: not shown
    BOOL bar = FALSE;       // the captioned bar of a minimised window
    BOOL fullScreen = FALSE;
};

DWORD s_deskW, s_deskH;
std::vector<DWORD> s_desk;   // the desktop as composed, X8R8G8B8
std::vector<DWORD> s_canvas; // the same as the canvas takes it: R, G, B, A bytes
std::vector<DWORD> s_scratch;
std::map<HWND, Shown> s_shown;
std::vector<HWND> s_order; // bottom to top
std::vector<HWND> s_dirty;
BOOL s_recompose;
BOOL s_minimizedByPage; // the tab was hidden: the program was told its window was minimised
BOOL s_inDraw;
// The longest the program runs, in milliseconds, before a pump gives the browser its turn.
const double kLongestTurn = 50;

BOOL Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

BOOL Inside(const RECT& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

void Include(RECT* r, const RECT& more)
{
    r->left = std::min(r->left, more.left);
    r->top = std::min(r->top, more.top);
    r->right = std::max(r->right, more.right);
    r->bottom = std::max(r->bottom, more.bottom);
}

RECT ClipToDesktop(const RECT& r)
{
    RECT c = {std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0),
              std::min<LONG>(r.right, (LONG)s_deskW), std::min<LONG>(r.bottom, (LONG)s_deskH)};
    if (c.right < c.left)
        c.right = c.left;
    if (c.bottom < c.top)
        c.bottom = c.top;
    return c;
}

// The canvas's bytes for a rectangle of the desktop: red first, opaque.
void Convert(const RECT& r)
{
    for (LONG y = r.top; y < r.bottom; y++)
    {
        const DWORD* in = &s_desk[(size_t)y * s_deskW];
        DWORD* out = &s_canvas[(size_t)y * s_deskW];
        for (LONG x = r.left; x < r.right; x++)
        {
            DWORD p = in[x];
            out[x] = 0xFF000000u | (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        }
    }
}

void Put(const RECT& r)
{
    RECT c = ClipToDesktop(r);
    if (c.right <= c.left || c.bottom <= c.top)
        return;
    Convert(c);
    WebPagePut((const uint8_t*)s_canvas.data(), (int)s_deskW, (int)s_deskH, c.left, c.top,
               c.right - c.left, c.bottom - c.top);
}

// A window's whole picture drawn where it is shown (the part on the desktop).
void PaintWindow(HWND hwnd, const RECT& at)
{
    int w = at.right - at.left, h = at.bottom - at.top;
    RECT c = ClipToDesktop(at);
    if (w <= 0 || h <= 0 || c.right <= c.left || c.bottom <= c.top || w > 16384 || h > 16384)
        return;
    const BackendEvents* events = BackendEventSink();
    if (c.left == at.left && c.top == at.top && c.right == at.right && c.bottom == at.bottom)
    {
        DWORD* origin = &s_desk[(size_t)at.top * s_deskW + at.left];
        events->Paint(hwnd, origin, (LONG)(s_deskW * 4), w, h);
        return;
    }
    s_scratch.assign((size_t)w * h, 0);
    events->Paint(hwnd, s_scratch.data(), w * 4, w, h);
    for (LONG y = c.top; y < c.bottom; y++)
        memcpy(&s_desk[(size_t)y * s_deskW + c.left],
               &s_scratch[(size_t)(y - at.top) * w + (c.left - at.left)],
               (size_t)(c.right - c.left) * 4);
}

// Everything again: after a window moved, changed size, appeared or went, or the desktop did.
void Recompose()
{
    s_recompose = FALSE;
    std::fill(s_desk.begin(), s_desk.end(), kDesktopColour);
    for (HWND h : s_order)
        PaintWindow(h, s_shown[h].at);
    Put(RECT{0, 0, (LONG)s_deskW, (LONG)s_deskH});
}

void SetDesktop(int width, int height)
{
    s_deskW = (DWORD)width;
    s_deskH = (DWORD)height;
    s_desk.assign((size_t)s_deskW * s_deskH, kDesktopColour);
    s_canvas.assign((size_t)s_deskW * s_deskH, 0);
    WebPageSetCanvasSize(width, height);
    s_recompose = TRUE;
}

// Where the window's picture goes now; empty when it is not shown.
RECT Placement(const BackendWindowView& view, BOOL* bar)
{
    *bar = FALSE;
    if (!view.visible)
        return RECT{0, 0, 0, 0};
    if (view.fullScreen)
        return RECT{0, 0, (LONG)s_deskW, (LONG)s_deskH};
    if (view.minimized)
    {
        // No task bar in a page: a minimised window is its captioned bar, which a click restores.
        *bar = TRUE;
        return view.minimizedBar;
    }
    return view.window;
}

void Update(HWND hwnd)
{
    BackendWindowView view;
    const BackendEvents* events = BackendEventSink();
    if (s_inDraw || !events || !events->View(hwnd, &view))
        return;
    s_inDraw = TRUE;
    if (std::find(s_order.begin(), s_order.end(), hwnd) == s_order.end())
        s_order.push_back(hwnd);
    Shown& shown = s_shown[hwnd];
    BOOL bar;
    RECT at = Placement(view, &bar);
    if (view.fullScreen != shown.fullScreen)
        WebPageSetFullScreen(view.fullScreen);
    if (memcmp(&at, &shown.at, sizeof at) != 0 || bar != shown.bar ||
        view.fullScreen != shown.fullScreen)
    {
        shown.at = at;
        shown.bar = bar;
        shown.fullScreen = view.fullScreen;
        s_recompose = TRUE;
    }
    if (hwnd == s_order.front())
    {
        // The first window is the program's: its caption and icon are the page's.
        static HICON s_icon;
        static char s_title[sizeof view.title];
        static int s_cursor = -1;
        if (strcmp(s_title, view.title) != 0)
        {
            memcpy(s_title, view.title, sizeof s_title);
            WebPageSetTitle(view.title);
        }
        if (s_cursor != (int)view.cursorVisible)
        {
            s_cursor = (int)view.cursorVisible;
            WebPageSetCursor(view.cursorVisible);
        }
        if (view.icon != s_icon)
        {
            s_icon = view.icon;
            WebPageSetIcon(view.iconPixels, view.iconWidth, view.iconHeight);
        }
    }
    if (s_recompose)
        Recompose();
    else if (at.right > at.left)
    {
        // This window, and those over it that it would cover.
        RECT changed = at;
        auto it = std::find(s_order.begin(), s_order.end(), hwnd);
        PaintWindow(hwnd, at);
        for (++it; it != s_order.end(); ++it)
        {
            const RECT& above = s_shown[*it].at;
            if (Overlap(above, at))
            {
                PaintWindow(*it, above);
                Include(&changed, above);
            }
        }
        Put(changed);
    }
    s_inDraw = FALSE;
}

void FlushDirty()
{
    std::vector<HWND> dirty;
    dirty.swap(s_dirty);
    for (HWND h : dirty)
        Update(h);
    if (s_recompose)
        Recompose();
}

void WebWindowChanged(HWND hwnd, BOOL now)
{
    if (!now)
    {
        if (std::find(s_dirty.begin(), s_dirty.end(), hwnd) == s_dirty.end())
            s_dirty.push_back(hwnd);
        return;
    }
    // A presented frame: the page counts it and the browser gets its turn (to show it and to
    // bring input). A page that holds the frame on the screen (for a screenshot: the n-th, or
    // the one the program has just captured) keeps the program here until it lets go.
    while (WebPageHeld())
        WebPageWait(100);
    Update(hwnd);
    WebPageFramePresented();
    WebPageWait(0);
    while (WebPageHeld())
        WebPageWait(100);
}

void WebWindowDestroyed(HWND hwnd)
{
    s_shown.erase(hwnd);
    s_order.erase(std::remove(s_order.begin(), s_order.end(), hwnd), s_order.end());
    s_dirty.erase(std::remove(s_dirty.begin(), s_dirty.end(), hwnd), s_dirty.end());
    // What it covered is shown at once: a program may end without pumping again.
    s_recompose = TRUE;
    if (!s_inDraw)
        Recompose();
}

void WebFullScreenChanged(void)
{
    for (HWND h : s_order)
        WebWindowChanged(h, FALSE);
}

void WebShutdown(void)
{
    s_shown.clear();
    s_order.clear();
    s_dirty.clear();
    s_recompose = TRUE;
}

void WebGetDesktop(DWORD* w, DWORD* h, DWORD* bpp)
{
    *w = s_deskW;
    *h = s_deskH;
    *bpp = 32;
}

// The full-screen window, which takes every click; NULL when there is none.
HWND FullScreenWindow()
{
    for (HWND h : s_order)
        if (s_shown[h].fullScreen)
            return h;
    return NULL;
}

// A click on a minimised window's bar restores it; TRUE when the point was on one.
BOOL OnBar(int x, int y)
{
    for (auto it = s_order.rbegin(); it != s_order.rend(); ++it)
    {
        const Shown& s = s_shown[*it];
        if (s.bar && Inside(s.at, x, y))
            return TRUE;
    }
    return FALSE;
}

void Handle(const WebEvent& e)
{
    const BackendEvents* events = BackendEventSink();
    HWND full = FullScreenWindow();
    switch (e.kind)
    {
        case WEB_KEY:
            events->Key((UINT)e.a, e.b);
            break;
        case WEB_MOUSE_DOWN:
        case WEB_MOUSE_UP:
            if (!full && OnBar(e.a, e.b))
            {
                if (e.kind == WEB_MOUSE_UP)
                    events->Restore();
                break;
            }
            // Points of the canvas are desktop points, or the full-screen window's.
            events->MouseButton(full, e.a, e.b, e.kind == WEB_MOUSE_DOWN);
            break;
        case WEB_MOUSE_MOVE:
            events->MouseMove(full, e.a, e.b);
            break;
        case WEB_FOCUS:
            events->Activate(e.a);
            break;
        case WEB_VISIBILITY:
            if (!e.a && !s_minimizedByPage)
            {
                s_minimizedByPage = TRUE;
                events->Minimize();
            }
            else if (e.a && s_minimizedByPage)
            {
                s_minimizedByPage = FALSE;
                events->Restore();
            }
            break;
        case WEB_RESIZE:
        {
            int w, h;
            WebPageSize(&w, &h);
            if ((DWORD)w != s_deskW || (DWORD)h != s_deskH)
            {
                SetDesktop(w, h);
                events->DisplayChange((DWORD)w, (DWORD)h, 32);
            }
            break;
        }
        default:
            break;
    }
}

void WebPump(DWORD wait)
{
    BackendScriptPump(FALSE);
    FlushDirty();
    WebEvent e;
    BOOL any = WebInputNext(&e);
    if (!any && wait > 0)
    {
        WebPageWait((int)wait);
        any = WebInputNext(&e);
    }
    else if (WebPageSinceTurn() > kLongestTurn)
        WebPageWait(0); // a loop that only peeks at its messages must not freeze the page
    while (any)
    {
        if (BackendEventSink())
            Handle(e);
        any = WebInputNext(&e);
    }
    FlushDirty();
}

const BackendDriver s_web = {
    "web",
    BACKEND_CAP_LIVE_INPUT,
    WebShutdown,
    WebGetDesktop,
    WebWindowChanged,
    WebWindowDestroyed,
    WebFullScreenChanged,
    WebPump,
    NULL, // message boxes are the platform's own windows, drawn on the canvas
};
} // namespace

const BackendDriver* BackendWebDriver(void)
{
    static BOOL ready;
    if (!ready)
    {
        ready = TRUE;
        int w, h;
        WebPageSize(&w, &h);
        SetDesktop(w, h);
        WebInputStart();
        WebPageOfferCaptures();
    }
    return &s_web;
}
