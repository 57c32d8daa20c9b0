// window.cpp: window classes, windows and their geometry, showing, activation and painting
// state. Every call sends the messages Windows sends from inside it, synchronously, so that a
// window procedure sees the same re-entrant calls it would see on Windows.
#include <windows.h>

#include "backend/backend_internal.h"
#include "gdi/gdi_internal.h"
#include "kernel/kernel_internal.h"
#include "user/user_local.h"

#include <stdint.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <map>
#include <memory>

// Flags DefWindowProc reads in WM_WINDOWPOSCHANGED to decide on WM_SIZE and WM_MOVE.
#define USER_SWP_NOCLIENTSIZE 0x0800
#define USER_SWP_NOCLIENTMOVE 0x1000

namespace
{
std::vector<std::unique_ptr<UserClass>> s_classes;
std::map<HWND, std::unique_ptr<UserWindow>> s_windows;
std::vector<UserWindow*> s_zorder;
uintptr_t s_nextHandle = 0x10010;
HWND s_active;    // the active top-level window of the application
HWND s_focus;     // the window with the keyboard focus
BOOL s_appActive; // the application is the foreground one
ATOM s_nextAtom = 0xC001;
[[maybe_unused]] const bool s_windowsCounted =
    KernelRegisterObjectCount("windows", [] { return (long)s_windows.size(); });

UserClass* FindClass(LPCSTR name)
{
    if (!name)
        return NULL;
    if (IS_INTRESOURCE(name))
        return NULL; // classes are found by name only
    for (auto& c : s_classes)
        if (strcasecmp(c->name.c_str(), name) == 0)
            return c.get();
    return NULL;
}

int Width(const RECT& r)
{
    return r.right - r.left;
}
int Height(const RECT& r)
{
    return r.bottom - r.top;
}
} // namespace

UserWindow* UserFind(HWND hwnd)
{
    auto it = s_windows.find(hwnd);
    if (it == s_windows.end())
        return NULL;
    return it->second.get();
}

std::vector<UserWindow*>& UserWindows()
{
    return s_zorder;
}

// The window manager back to a fresh process's state (PlatformExtReset). Defined in this file,
// which every program using windows links, so the kernel's weak reference finds it.
void PlatformUserReset(void)
{
    PlatformUserWindowReset();
    UserMenuReset();
    UserAccelReset();
    UserResourceReset();
    UserMessageBoxReset();
    UserQueueReset();
    UserTimerReset();
    UserCursorReset();
    UserKeysReset();
    UserDesktopReset();
}

// The backends report input and ask how windows look through the window manager's event
// interface, registered before anything can be shown or pumped.
static const bool s_eventsRegistered = (BackendRegisterEvents(UserBackendEvents()), true);

// GDI draws a whole-window device context from the client area's place inside the window.
static BOOL ClientOffset(HWND hwnd, POINT* offset)
{
    RECT window;
    POINT origin = {0, 0};
    if (!GetWindowRect(hwnd, &window) || !ClientToScreen(hwnd, &origin))
        return FALSE;
    offset->x = origin.x - window.left;
    offset->y = origin.y - window.top;
    return TRUE;
}
static const bool s_gdiRegistered = (GdiRegisterClientOffset(ClientOffset), true);

void PlatformUserWindowReset(void)
{
    s_windows.clear();
    s_zorder.clear();
    s_classes.clear();
    s_active = s_focus = NULL;
    s_appActive = FALSE;
    s_nextHandle = 0x10010;
}

// ---------------------------------------------------------------------------------------------
// Metrics
// ---------------------------------------------------------------------------------------------
int UserFrameSize(DWORD style)
{
    if (style & WS_THICKFRAME)
        return USER_SIZE_FRAME;
    if ((style & WS_DLGFRAME) || (style & WS_CAPTION) == WS_CAPTION)
        return USER_FIXED_FRAME;
    if (style & WS_BORDER)
        return USER_BORDER;
    return 0;
}

BOOL UserHasCaption(DWORD style)
{
    return (style & WS_CAPTION) == WS_CAPTION;
}

void UserComputeClient(const RECT* window, DWORD style, HMENU menu, RECT* client)
{
    int f = UserFrameSize(style);
    RECT c = *window;
    c.left += f;
    c.right -= f;
    // A bar too narrow for its items wraps onto more rows (AdjustWindowRect counts one).
    int bar = menu ? UserMenuBarRows(menu, Width(c)) * USER_MENU : 0;
    c.top += f + (UserHasCaption(style) ? USER_CAPTION : 0) + bar;
    c.bottom -= f;
    if (c.right < c.left)
        c.right = c.left;
    if (c.bottom < c.top)
        c.bottom = c.top;
    *client = c;
}

BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle)
{
    (void)exStyle;
    if (!rect)
        return FALSE;
    // Edges at the ends of the LONG range stay there instead of overflowing.
    auto grow = [](LONG edge, long long by)
    {
        long long v = (long long)edge + by;
        return (LONG)(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
    };
    int f = UserFrameSize(style);
    rect->left = grow(rect->left, -f);
    rect->right = grow(rect->right, f);
    rect->top =
        grow(rect->top, -(f + (UserHasCaption(style) ? USER_CAPTION : 0) + (menu ? USER_MENU : 0)));
    rect->bottom = grow(rect->bottom, f);
    return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu)
{
    return AdjustWindowRectEx(rect, style, menu, 0);
}

int WINAPI GetSystemMetrics(int index)
{
    DWORD w = 0, h = 0;
    switch (index)
    {
        case SM_CXSCREEN:
        case SM_CXFULLSCREEN:
            BackendGetScreenMetrics(&w, &h, NULL);
            return (int)w;
        case SM_CYSCREEN:
            BackendGetScreenMetrics(&w, &h, NULL);
            return (int)h;
        case SM_CYFULLSCREEN:
            BackendGetScreenMetrics(&w, &h, NULL);
            return (int)h - USER_CAPTION;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
            return 16;
        case SM_CYCAPTION:
            return USER_CAPTION;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return USER_BORDER;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return USER_FIXED_FRAME;
        case SM_CXFRAME:
        case SM_CYFRAME:
            return USER_SIZE_FRAME;
        case SM_CYMENU:
            return USER_MENU;
        case SM_CXMIN:
        case SM_CXMINTRACK:
            return USER_MIN_TRACK_X;
        case SM_CYMIN:
        case SM_CYMINTRACK:
            return USER_MIN_TRACK_Y;
        case SM_CMONITORS:
            return 1;
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Classes
// ---------------------------------------------------------------------------------------------
ATOM WINAPI RegisterClassA(const WNDCLASSA* wc)
{
    HRESULT hr;
    if (PlatformFault("RegisterClassA", &hr))
        return 0;
    if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) ||
        !*wc->lpszClassName || strlen(wc->lpszClassName) > 255)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (FindClass(wc->lpszClassName))
    {
        SetLastError(1410); // ERROR_CLASS_ALREADY_EXISTS
        return 0;
    }
    auto c = std::make_unique<UserClass>();
    c->name = wc->lpszClassName;
    c->wc = *wc;
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName))
        c->menuName = wc->lpszMenuName;
    c->wc.lpszClassName = NULL;
    c->wc.lpszMenuName = IS_INTRESOURCE(wc->lpszMenuName) ? wc->lpszMenuName : NULL;
    s_classes.push_back(std::move(c));
    return s_nextAtom++;
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE instance)
{
    (void)instance;
    UserClass* c = FindClass(name);
    if (!c)
        return FALSE;
    for (auto& w : s_windows)
        if (w.second->cls == c)
            return FALSE; // windows of the class still exist
    for (size_t i = 0; i < s_classes.size(); i++)
        if (s_classes[i].get() == c)
            s_classes.erase(s_classes.begin() + i);
    return TRUE;
}

DWORD WINAPI SetClassLongA(HWND hwnd, int index, LONG value)
{
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return 0;
    switch (index)
    {
        case GCL_HICON:
        {
            DWORD old = (DWORD)(uintptr_t)w->cls->wc.hIcon;
            w->cls->wc.hIcon = (HICON)(uintptr_t)(DWORD)value;
            BackendWindowChanged(hwnd);
            return old;
        }
        case GCL_HCURSOR:
        {
            DWORD old = (DWORD)(uintptr_t)w->cls->wc.hCursor;
            w->cls->wc.hCursor = (HCURSOR)(uintptr_t)(DWORD)value;
            return old;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

ULONG_PTR WINAPI SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return 0;
    ULONG_PTR old;
    switch (index)
    {
        case GCLP_HICON:
            old = (ULONG_PTR)w->cls->wc.hIcon;
            w->cls->wc.hIcon = (HICON)value;
            BackendWindowChanged(hwnd);
            return old;
        case GCLP_HCURSOR:
            old = (ULONG_PTR)w->cls->wc.hCursor;
            w->cls->wc.hCursor = (HCURSOR)value;
            return old;
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Messages sent while windows change
// ---------------------------------------------------------------------------------------------
LRESULT UserSend(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    UserWindow* w = UserFind(hwnd);
    if (!w || !w->proc)
        return 0;
    return w->proc(hwnd, msg, wp, lp);
}

// The default sizing limits: a window may be dragged as small as a caption and as large as a
// window whose client area covers the whole screen (caption, menu bar and frame outside it).
void UserDefaultMinMax(UserWindow* w, MINMAXINFO* mm)
{
    DWORD sw, sh;
    BackendGetScreenMetrics(&sw, &sh, NULL);
    int f = UserFrameSize(w->style);
    int top = (UserHasCaption(w->style) ? USER_CAPTION : 0) + (w->menu ? USER_MENU : 0);
    memset(mm, 0, sizeof *mm);
    mm->ptMaxSize.x = (LONG)sw + 2 * f;
    mm->ptMaxSize.y = (LONG)sh + 2 * f;
    mm->ptMaxPosition.x = -f;
    mm->ptMaxPosition.y = -f;
    mm->ptMinTrackSize.x = USER_MIN_TRACK_X;
    mm->ptMinTrackSize.y = USER_MIN_TRACK_Y;
    mm->ptMaxTrackSize.x = (LONG)sw + 2 * f;
    mm->ptMaxTrackSize.y = (LONG)sh + 2 * f + top;
}

static LONG ClampLong(LONG value, LONG low, LONG high)
{
    return value < low ? low : (value > high ? high : value);
}

// The size a window gets when it asks for cx x cy, as DefWindowProc enforces it: a window with
// a sizing border, or an overlapped one, keeps within the tracking limits its WM_GETMINMAXINFO
// left; no window of any style grows beyond the default maximum (nothing on this desktop is
// bigger, and its pixels are real memory). `asked` NULL: the default maximum only.
static void ApplySizeLimits(UserWindow* w, const MINMAXINFO* asked, int* cx, int* cy)
{
    MINMAXINFO defaults;
    UserDefaultMinMax(w, &defaults);
    LONG width = *cx < 0 ? 0 : *cx, height = *cy < 0 ? 0 : *cy;
    if (asked && ((w->style & WS_THICKFRAME) || !(w->style & WS_POPUP)))
    {
        LONG maxX = asked->ptMaxTrackSize.x, maxY = asked->ptMaxTrackSize.y;
        width = ClampLong(width, asked->ptMinTrackSize.x, maxX < 0 ? 0 : maxX);
        height = ClampLong(height, asked->ptMinTrackSize.y, maxY < 0 ? 0 : maxY);
    }
    width = ClampLong(width, 0, defaults.ptMaxTrackSize.x);
    height = ClampLong(height, 0, defaults.ptMaxTrackSize.y);
    *cx = (int)width;
    *cy = (int)height;
}

// The sizes a window can be given from outside (a window manager's maximise or drag): what its
// WM_GETMINMAXINFO leaves, within the default maximum, as ApplySizeLimits enforces them.
BOOL UserTrackLimits(HWND hwnd, SIZE* minSize, SIZE* maxSize)
{
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return FALSE;
    MINMAXINFO mm;
    UserDefaultMinMax(w, &mm);
    UserSend(hwnd, WM_GETMINMAXINFO, 0, (LPARAM)&mm);
    if (!(w = UserFind(hwnd)))
        return FALSE;
    int minX = 0, minY = 0, maxX = INT_MAX, maxY = INT_MAX;
    ApplySizeLimits(w, &mm, &minX, &minY);
    ApplySizeLimits(w, &mm, &maxX, &maxY);
    minSize->cx = minX;
    minSize->cy = minY;
    maxSize->cx = maxX;
    maxSize->cy = maxY;
    return TRUE;
}

// Window coordinates stay within 16 bits, so that no edge computed from them overflows.
static int ClampCoordinate(int v)
{
    return v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
}

// DefWindowProc's part of WM_WINDOWPOSCHANGING: a size change asks the window for its limits
// (WM_GETMINMAXINFO) and keeps within them.
static HWND s_minimizing; // the window whose minimising WM_WINDOWPOSCHANGING is under way

void UserLimitWindowPos(UserWindow* w, WINDOWPOS* pos)
{
    // A minimised window, or one becoming so, has its icon's size, not a tracking size.
    if ((pos->flags & SWP_NOSIZE) || w->minimized || w->hwnd == s_minimizing)
        return;
    HWND hwnd = w->hwnd;
    MINMAXINFO mm;
    UserDefaultMinMax(w, &mm);
    UserSend(hwnd, WM_GETMINMAXINFO, 0, (LPARAM)&mm);
    if (UserFind(hwnd))
        ApplySizeLimits(w, &mm, &pos->cx, &pos->cy);
}

// The heart of SetWindowPos and of everything that moves, sizes, shows or re-frames a window:
// WM_WINDOWPOSCHANGING (which may change the request), WM_NCCALCSIZE, the change, then
// WM_WINDOWPOSCHANGED, whose default handling sends WM_SIZE and WM_MOVE.
static void ActivateNext(UserWindow* going);

static BOOL ApplyWindowPos(UserWindow* w, HWND after, int x, int y, int cx, int cy, UINT flags)
{
    HWND hwnd = w->hwnd;
    x = ClampCoordinate(x);
    y = ClampCoordinate(y);
    WINDOWPOS pos = {hwnd, after, x, y, cx, cy, flags};
    if (flags & SWP_NOMOVE)
    {
        pos.x = w->rect.left;
        pos.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE)
    {
        pos.cx = Width(w->rect);
        pos.cy = Height(w->rect);
    }
    // Its default handling asks WM_GETMINMAXINFO for the tracking limits (UserLimitWindowPos).
    UserSend(hwnd, WM_WINDOWPOSCHANGING, 0, (LPARAM)&pos);
    if (!UserFind(hwnd))
        return FALSE;
    flags = pos.flags;
    pos.x = ClampCoordinate(pos.x);
    pos.y = ClampCoordinate(pos.y);
    if (!(flags & SWP_NOSIZE))
        ApplySizeLimits(w, NULL, &pos.cx, &pos.cy); // what the window changed stays in bounds
    RECT newRect = {pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
    if (flags & SWP_NOMOVE)
    {
        newRect.right = w->rect.left + (newRect.right - newRect.left);
        newRect.bottom = w->rect.top + (newRect.bottom - newRect.top);
        newRect.left = w->rect.left;
        newRect.top = w->rect.top;
    }
    if (flags & SWP_NOSIZE)
    {
        newRect.right = newRect.left + Width(w->rect);
        newRect.bottom = newRect.top + Height(w->rect);
    }
    BOOL sized = Width(newRect) != Width(w->rect) || Height(newRect) != Height(w->rect);
    BOOL moved = newRect.left != w->rect.left || newRect.top != w->rect.top;
    RECT newClient = w->client;
    if (!w->minimized && (sized || moved || (flags & SWP_FRAMECHANGED)))
    {
        if (sized || (flags & SWP_FRAMECHANGED))
        {
            RECT proposed = newRect;
            UserSend(hwnd, WM_NCCALCSIZE, FALSE, (LPARAM)&proposed);
            if (!UserFind(hwnd))
                return FALSE;
        }
        UserComputeClient(&newRect, w->style, w->menu, &newClient);
    }
    BOOL clientSized =
        Width(newClient) != Width(w->client) || Height(newClient) != Height(w->client);
    BOOL clientMoved = newClient.left != w->client.left || newClient.top != w->client.top;
    BOOL wasVisible = (w->style & WS_VISIBLE) != 0;
    w->rect = newRect;
    w->client = newClient;
    if ((flags & SWP_SHOWWINDOW) && !wasVisible)
        w->style |= WS_VISIBLE;
    if ((flags & SWP_HIDEWINDOW) && wasVisible)
        w->style &= ~WS_VISIBLE;
    if (after == HWND_TOP || after == HWND_TOPMOST)
        if (!(flags & SWP_NOZORDER))
        {
            for (size_t i = 0; i < s_zorder.size(); i++)
                if (s_zorder[i] == w)
                    s_zorder.erase(s_zorder.begin() + i);
            s_zorder.push_back(w);
        }
    BackendResizeClient(hwnd, (DWORD)Width(w->client), (DWORD)Height(w->client));

    // The first showing of a window reports its size and place even when they are unchanged.
    BOOL first = (w->style & WS_VISIBLE) && !w->shownOnce;
    if (first)
        w->shownOnce = TRUE;
    UINT changed = flags & ~(USER_SWP_NOCLIENTSIZE | USER_SWP_NOCLIENTMOVE);
    if (!clientSized && !first)
        changed |= USER_SWP_NOCLIENTSIZE;
    if (!clientMoved && !first)
        changed |= USER_SWP_NOCLIENTMOVE;
    if ((flags & SWP_SHOWWINDOW) && !wasVisible && !(flags & SWP_NOACTIVATE))
        UserActivate(w, FALSE);
    if (!UserFind(hwnd))
        return FALSE;
    if ((w->style & WS_VISIBLE) && (clientSized || (flags & (SWP_FRAMECHANGED | SWP_SHOWWINDOW))))
        UserInvalidate(w, NULL, TRUE);
    WINDOWPOS done = {hwnd,           after,           w->rect.left, w->rect.top,
                      Width(w->rect), Height(w->rect), changed};
    UserSend(hwnd, WM_WINDOWPOSCHANGED, 0, (LPARAM)&done);
    // A hidden active window hands the activation on: to its owner or another window of ours,
    // else to no window of ours.
    if ((flags & SWP_HIDEWINDOW) && wasVisible && s_active == hwnd && UserFind(hwnd))
        ActivateNext(w);
    if (UserFind(hwnd))
        BackendWindowChanged(hwnd);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Creation and destruction
// ---------------------------------------------------------------------------------------------
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param)
{
    HRESULT hr;
    if (PlatformFault("CreateWindowExA", &hr))
        return NULL;
    UserClass* cls = FindClass(className);
    if (!cls)
    {
        SetLastError(1407); // ERROR_CANNOT_FIND_WND_CLASS
        return NULL;
    }
    if (style & WS_CHILD)
    {
        // Only top-level windows are part of this platform.
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    if (menu && !UserMenuIsValid(menu))
    {
        SetLastError(1401); // ERROR_INVALID_MENU_HANDLE
        return NULL;
    }
    if (!(style & WS_POPUP))
        style |= WS_CLIPSIBLINGS | WS_CAPTION; // overlapped windows always have a caption

    DWORD sw, sh;
    BackendGetScreenMetrics(&sw, &sh, NULL);
    if (x == CW_USEDEFAULT)
    {
        x = 32;
        y = 32;
    }
    if (width == CW_USEDEFAULT)
    {
        width = (int)sw * 3 / 4;
        height = (int)sh * 3 / 4;
    }

    auto owned = std::make_unique<UserWindow>();
    UserWindow* w = owned.get();
    w->hwnd = (HWND)s_nextHandle;
    s_nextHandle += 0x10;
    w->cls = cls;
    w->proc = cls->wc.lpfnWndProc;
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->instance = instance;
    w->owner = UserFind(parent) ? parent : NULL; // a top-level window's parent is its owner
    HWND hwnd = w->hwnd;
    if (!menu)
    {
        if (!cls->menuName.empty())
            menu = LoadMenuA(cls->wc.hInstance, cls->menuName.c_str());
        else if (cls->wc.lpszMenuName)
            menu = LoadMenuA(cls->wc.hInstance, cls->wc.lpszMenuName);
    }
    w->menu = menu;
    s_windows[hwnd] = std::move(owned);
    s_zorder.push_back(w);

    CREATESTRUCTA cs = {param, instance, menu,        parent,     height,    width,
                        y,     x,        (LONG)style, windowName, className, exStyle};
    MINMAXINFO mm;
    UserDefaultMinMax(w, &mm);
    UserSend(hwnd, WM_GETMINMAXINFO, 0, (LPARAM)&mm);
    if (UserFind(hwnd))
        ApplySizeLimits(w, &mm, &width, &height);
    x = ClampCoordinate(x);
    y = ClampCoordinate(y);
    w->rect.left = x;
    w->rect.top = y;
    w->rect.right = x + width;
    w->rect.bottom = y + height;
    if (!UserFind(hwnd) || !UserSend(hwnd, WM_NCCREATE, 0, (LPARAM)&cs))
    {
        if (UserFind(hwnd))
            DestroyWindow(hwnd);
        return NULL;
    }
    RECT proposed = w->rect;
    UserSend(hwnd, WM_NCCALCSIZE, FALSE, (LPARAM)&proposed);
    if (!UserFind(hwnd))
        return NULL;
    UserComputeClient(&w->rect, w->style, w->menu, &w->client);
    BackendResizeClient(hwnd, (DWORD)Width(w->client), (DWORD)Height(w->client));
    if (UserSend(hwnd, WM_CREATE, 0, (LPARAM)&cs) == -1)
    {
        if (UserFind(hwnd))
            DestroyWindow(hwnd);
        return NULL;
    }
    if (!UserFind(hwnd))
        return NULL;
    // WM_SIZE and WM_MOVE come with the first show (UserShow), not here.
    if (style & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOW);
    return UserFind(hwnd) ? hwnd : NULL;
}

// The active window goes: as on Windows its owner becomes active (a message box closing gives
// its window back its active caption and the keyboard), else the topmost other window that can
// be; without one the application has no active window left.
static void ActivateNext(UserWindow* going)
{
    UserWindow* next = UserFind(going->owner);
    if (next && (!(next->style & WS_VISIBLE) || (next->style & WS_DISABLED) || next->destroying))
        next = NULL;
    for (size_t i = s_zorder.size(); !next && i-- > 0;)
    {
        UserWindow* w = s_zorder[i];
        if (w != going && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) && !w->destroying &&
            !w->minimized)
            next = w;
    }
    if (next && s_appActive)
        UserActivate(next, FALSE);
    else
        UserDeactivateApp();
}

BOOL WINAPI DestroyWindow(HWND hwnd)
{
    UserWindow* w = UserFind(hwnd);
    if (!w || w->destroying)
        return FALSE;
    w->destroying = TRUE;
    if (w->style & WS_VISIBLE)
        ApplyWindowPos(w, NULL, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (s_active == hwnd)
        ActivateNext(w);
    if (s_focus == hwnd)
        s_focus = NULL;
    UserSend(hwnd, WM_DESTROY, 0, 0);
    UserSend(hwnd, WM_NCDESTROY, 0, 0);
    w = UserFind(hwnd);
    if (!w)
        return TRUE;
    // A window takes its menu with it.
    if (w->menu)
        UserDestroyMenuTree(w->menu);
    UserKillWindowTimers(hwnd);
    UserRemoveWindowMessages(hwnd);
    UserDesktopWindowDestroyed(hwnd);
    BackendForgetWindow(hwnd);
    GdiWindowDestroyed(hwnd);
    for (size_t i = 0; i < s_zorder.size(); i++)
        if (s_zorder[i] == w)
            s_zorder.erase(s_zorder.begin() + i);
    if (s_active == hwnd)
        s_active = NULL;
    s_windows.erase(hwnd);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd)
{
    return UserFind(hwnd) != NULL;
}

// ---------------------------------------------------------------------------------------------
// Activation
// ---------------------------------------------------------------------------------------------
HWND UserActiveWindow(void)
{
    return s_active;
}

HWND UserModalPopupOf(HWND hwnd)
{
    for (size_t i = s_zorder.size(); i-- > 0;)
    {
        UserWindow* w = s_zorder[i];
        if (w->owner == hwnd && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED))
            return w->hwnd;
    }
    return NULL;
}

BOOL UserAppActive(void)
{
    return s_appActive;
}

void UserActivate(UserWindow* w, BOOL clickActivate)
{
    HWND hwnd = w->hwnd;
    if (s_active == hwnd && s_appActive)
        return;
    if (!s_appActive)
    {
        s_appActive = TRUE;
        for (size_t i = 0; i < s_zorder.size(); i++)
        {
            HWND each = s_zorder[i]->hwnd;
            UserSend(each, WM_ACTIVATEAPP, TRUE, 0);
        }
    }
    if (!UserFind(hwnd))
        return;
    HWND previous = s_active;
    if (previous && previous != hwnd && UserFind(previous))
    {
        UserSend(previous, WM_NCACTIVATE, FALSE, 0);
        UserSend(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), (LPARAM)hwnd);
    }
    s_active = hwnd;
    UserSend(hwnd, WM_NCACTIVATE, TRUE, 0);
    UserSend(hwnd, WM_ACTIVATE,
             MAKEWPARAM(clickActivate ? WA_CLICKACTIVE : WA_ACTIVE, w->minimized ? 1 : 0),
             (LPARAM)previous);
    if (UserFind(hwnd))
        BackendWindowChanged(hwnd);
}

// The application loses the foreground: the active window is told, then every window hears
// WM_ACTIVATEAPP FALSE, then the focus goes.
void UserDeactivateApp(void)
{
    HWND active = s_active;
    if (!s_appActive)
        return;
    s_appActive = FALSE;
    if (active && UserFind(active))
    {
        UserWindow* w = UserFind(active);
        UserSend(active, WM_NCACTIVATE, FALSE, 0);
        UserSend(active, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, w->minimized ? 1 : 0), 0);
    }
    std::vector<HWND> all;
    for (UserWindow* each : s_zorder)
        all.push_back(each->hwnd);
    for (HWND each : all)
        UserSend(each, WM_ACTIVATEAPP, FALSE, 0);
    if (s_focus && UserFind(s_focus))
    {
        HWND f = s_focus;
        s_focus = NULL;
        UserSend(f, WM_KILLFOCUS, 0, 0);
    }
    s_focus = NULL;
    if (active && UserFind(active))
        BackendWindowChanged(active);
}

HWND WINAPI SetFocus(HWND hwnd)
{
    HWND previous = s_focus;
    if (hwnd && !UserFind(hwnd))
        return NULL;
    if (previous == hwnd)
        return previous;
    s_focus = hwnd;
    if (previous && UserFind(previous))
        UserSend(previous, WM_KILLFOCUS, (WPARAM)hwnd, 0);
    if (hwnd && UserFind(hwnd))
        UserSend(hwnd, WM_SETFOCUS, (WPARAM)previous, 0);
    return previous;
}

HWND WINAPI GetFocus(void)
{
    return s_focus;
}

HWND WINAPI GetActiveWindow(void)
{
    return s_appActive ? s_active : NULL;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd)
{
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return FALSE;
    UserActivate(w, FALSE);
    return TRUE;
}

HWND WINAPI GetForegroundWindow(void)
{
    return s_appActive ? s_active : NULL;
}

HWND UserMainWindow(void)
{
    if (s_active && UserFind(s_active))
        return s_active;
    for (size_t i = s_zorder.size(); i-- > 0;)
        if (s_zorder[i]->style & WS_VISIBLE)
            return s_zorder[i]->hwnd;
    return s_zorder.empty() ? NULL : s_zorder.back()->hwnd;
}

// ---------------------------------------------------------------------------------------------
// Showing, minimising, restoring
// ---------------------------------------------------------------------------------------------
static void Minimize(UserWindow* w, BOOL activateNext)
{
    (void)activateNext;
    HWND hwnd = w->hwnd;
    if (w->minimized)
        return;
    WINDOWPOS pos = {hwnd,
                     NULL,
                     -32000,
                     -32000,
                     160,
                     USER_CAPTION + 2 * USER_FIXED_FRAME,
                     SWP_NOZORDER | SWP_NOACTIVATE};
    HWND outer = s_minimizing;
    s_minimizing = hwnd;
    UserSend(hwnd, WM_WINDOWPOSCHANGING, 0, (LPARAM)&pos);
    s_minimizing = outer;
    if (!UserFind(hwnd))
        return;
    w->restoreRect = w->rect;
    w->minimized = TRUE;
    w->style |= WS_MINIMIZE | WS_VISIBLE;
    w->rect = {-32000, -32000, -32000 + 160, -32000 + USER_CAPTION + 2 * USER_FIXED_FRAME};
    w->client = {w->rect.left, w->rect.top, w->rect.left, w->rect.top};
    BackendResizeClient(hwnd, 0, 0); // nothing of it is on the screen
    WINDOWPOS done = {hwnd,
                      NULL,
                      w->rect.left,
                      w->rect.top,
                      Width(w->rect),
                      Height(w->rect),
                      SWP_NOZORDER | SWP_NOACTIVATE};
    UserSend(hwnd, WM_WINDOWPOSCHANGED, 0, (LPARAM)&done); // WM_MOVE, WM_SIZE_MINIMIZED
    if (!UserFind(hwnd))
        return;
    // The minimised window gives up the foreground (the desktop takes it).
    if (s_active == hwnd)
        UserDeactivateApp();
    if (UserFind(hwnd))
        BackendWindowChanged(hwnd);
}

static void Restore(UserWindow* w, BOOL activate)
{
    HWND hwnd = w->hwnd;
    if (!w->minimized)
        return;
    if (activate)
    {
        UserActivate(w, FALSE);
        if (!UserFind(hwnd))
            return;
    }
    RECT r = w->restoreRect;
    WINDOWPOS pos = {hwnd, NULL, r.left, r.top, Width(r), Height(r), SWP_NOZORDER};
    UserSend(hwnd, WM_WINDOWPOSCHANGING, 0, (LPARAM)&pos);
    if (!UserFind(hwnd))
        return;
    w->minimized = FALSE;
    w->style &= ~WS_MINIMIZE;
    w->rect = {pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
    RECT proposed = w->rect;
    UserSend(hwnd, WM_NCCALCSIZE, FALSE, (LPARAM)&proposed);
    if (!UserFind(hwnd))
        return;
    UserComputeClient(&w->rect, w->style, w->menu, &w->client);
    BackendResizeClient(hwnd, (DWORD)Width(w->client), (DWORD)Height(w->client));
    UserInvalidate(w, NULL, TRUE);
    WINDOWPOS done = {hwnd,        NULL, w->rect.left, w->rect.top, Width(w->rect), Height(w->rect),
                      SWP_NOZORDER};
    UserSend(hwnd, WM_WINDOWPOSCHANGED, 0, (LPARAM)&done); // WM_MOVE, WM_SIZE
    if (UserFind(hwnd))
    {
        if (activate && s_focus != hwnd)
            SetFocus(hwnd);
        BackendWindowChanged(hwnd);
    }
}

BOOL UserShow(UserWindow* w, int cmd)
{
    HWND hwnd = w->hwnd;
    BOOL wasVisible = (w->style & WS_VISIBLE) != 0;
    switch (cmd)
    {
        case SW_HIDE:
            if (!wasVisible)
                return FALSE;
            UserSend(hwnd, WM_SHOWWINDOW, FALSE, 0);
            if (UserFind(hwnd))
                ApplyWindowPos(w, NULL, 0, 0, 0, 0,
                               SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER |
                                   SWP_NOACTIVATE);
            return TRUE;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            if (!wasVisible)
                UserSend(hwnd, WM_SHOWWINDOW, TRUE, 0);
            if (UserFind(hwnd))
            {
                w->shownOnce = TRUE;
                Minimize(w, TRUE);
            }
            return wasVisible;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
        case SW_SHOWDEFAULT:
        case SW_SHOWMAXIMIZED: // no maximising on this platform: shown as it is
        case SW_SHOW:
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
        {
            BOOL activate = cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE;
            if (!wasVisible)
            {
                UserSend(hwnd, WM_SHOWWINDOW, TRUE, 0);
                if (!UserFind(hwnd))
                    return FALSE;
                if (!w->minimized)
                    ApplyWindowPos(w, HWND_TOP, 0, 0, 0, 0,
                                   SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE |
                                       (activate ? 0 : SWP_NOACTIVATE));
            }
            if (UserFind(hwnd) && w->minimized && cmd != SW_SHOW && cmd != SW_SHOWNA)
                Restore(w, activate);
            else if (UserFind(hwnd) && activate && (!s_appActive || s_active != hwnd))
                UserActivate(w, FALSE);
            if (UserFind(hwnd) && activate && !w->minimized && s_focus != hwnd && s_active == hwnd)
                SetFocus(hwnd);
            return wasVisible;
        }
        default:
            return wasVisible;
    }
}

BOOL WINAPI ShowWindow(HWND hwnd, int cmd)
{
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return FALSE;
    return UserShow(w, cmd);
}

BOOL WINAPI IsIconic(HWND hwnd)
{
    UserWindow* w = UserFind(hwnd);
    return w && w->minimized;
}

BOOL WINAPI SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags)
{
    HRESULT hr;
    if (PlatformFault("SetWindowPos", &hr))
        return FALSE;
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return FALSE;
    if (w->minimized && !(flags & (SWP_NOMOVE | SWP_NOSIZE)))
    {
        x = ClampCoordinate(x);
        y = ClampCoordinate(y);
        ApplySizeLimits(w, NULL, &cx, &cy);
        // A minimised window keeps the new place for its restoring.
        if (!(flags & SWP_NOMOVE))
        {
            LONG dx = x - w->restoreRect.left, dy = y - w->restoreRect.top;
            w->restoreRect.left += dx;
            w->restoreRect.right += dx;
            w->restoreRect.top += dy;
            w->restoreRect.bottom += dy;
        }
        if (!(flags & SWP_NOSIZE))
        {
            w->restoreRect.right = w->restoreRect.left + cx;
            w->restoreRect.bottom = w->restoreRect.top + cy;
        }
        return TRUE;
    }
    return ApplyWindowPos(w, after, x, y, cx, cy, flags);
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(hwnd, NULL, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

void UserSetWindowRect(UserWindow* w, const RECT* r, UINT swpFlags)
{
    ApplyWindowPos(w, NULL, r->left, r->top, Width(*r), Height(*r), swpFlags | SWP_NOZORDER);
}

void UserCoverScreen(HWND hwnd, int width, int height)
{
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return;
    if (w->minimized)
        Restore(w, TRUE);
    if (UserFind(hwnd))
        ApplyWindowPos(w, HWND_TOP, 0, 0, width, height, SWP_SHOWWINDOW);
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect)
{
    UserWindow* w = UserFind(hwnd);
    if (!w || !rect)
        return FALSE;
    *rect = w->rect;
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect)
{
    UserWindow* w = UserFind(hwnd);
    if (!w || !rect)
        return FALSE;
    rect->left = rect->top = 0;
    rect->right = Width(w->client);
    rect->bottom = Height(w->client);
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point)
{
    UserWindow* w = UserFind(hwnd);
    if (!w || !point)
        return FALSE;
    point->x += w->client.left;
    point->y += w->client.top;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point)
{
    UserWindow* w = UserFind(hwnd);
    if (!w || !point)
        return FALSE;
    point->x -= w->client.left;
    point->y -= w->client.top;
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Window longs and text
// ---------------------------------------------------------------------------------------------
LONG WINAPI GetWindowLongA(HWND hwnd, int index)
{
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return 0;
    switch (index)
    {
        case GWL_STYLE:
            return (LONG)w->style;
        case GWL_EXSTYLE:
            return (LONG)w->exStyle;
        case GWLP_USERDATA:
            return (LONG)w->userData;
        default:
            SetLastError(1413); // ERROR_INVALID_INDEX
            return 0;
    }
}

LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value)
{
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return 0;
    switch (index)
    {
        case GWL_STYLE:
        case GWL_EXSTYLE:
        {
            DWORD* field = index == GWL_STYLE ? &w->style : &w->exStyle;
            DWORD old = *field;
            STYLESTRUCT ss = {old, (DWORD)value};
            if (index == GWL_STYLE)
                ss.styleNew = (ss.styleNew & ~(WS_VISIBLE | WS_MINIMIZE)) |
                              (old & (WS_VISIBLE | WS_MINIMIZE)); // state bits are not styles
            UserSend(hwnd, WM_STYLECHANGING, (WPARAM)index, (LPARAM)&ss);
            if (!UserFind(hwnd))
                return 0;
            *field = ss.styleNew;
            UserSend(hwnd, WM_STYLECHANGED, (WPARAM)index, (LPARAM)&ss);
            // The frame follows at the next SWP_FRAMECHANGED, as on Windows.
            return (LONG)old;
        }
        case GWLP_USERDATA:
        {
            LONG old = (LONG)w->userData;
            w->userData = value;
            return old;
        }
        default:
            SetLastError(1413);
            return 0;
    }
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index)
{
    UserWindow* w = UserFind(hwnd);
    if (w && index == GWLP_USERDATA)
        return w->userData;
    return GetWindowLongA(hwnd, index);
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    UserWindow* w = UserFind(hwnd);
    if (w && index == GWLP_USERDATA)
    {
        LONG_PTR old = w->userData;
        w->userData = value;
        return old;
    }
    return SetWindowLongA(hwnd, index, (LONG)value);
}

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text)
{
    if (!UserFind(hwnd))
        return FALSE;
    return UserSend(hwnd, WM_SETTEXT, 0, (LPARAM)(text ? text : "")) != 0;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR buffer, int size)
{
    UserWindow* w = UserFind(hwnd);
    if (!w || !buffer || size <= 0)
        return 0;
    int n = (int)w->title.size();
    if (n > size - 1)
        n = size - 1;
    memcpy(buffer, w->title.data(), (size_t)n);
    buffer[n] = '\0';
    return n;
}

// Called by DefWindowProc for WM_SETTEXT and WM_NCCREATE.
void UserStoreTitle(HWND hwnd, const char* text)
{
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return;
    w->title = text ? std::string(text).substr(0, 1023) : std::string();
    BackendWindowChanged(hwnd);
}

// ---------------------------------------------------------------------------------------------
// Painting state
// ---------------------------------------------------------------------------------------------
void UserInvalidate(UserWindow* w, const RECT* r, BOOL erase)
{
    RECT all = {0, 0, Width(w->client), Height(w->client)};
    RECT add = r ? *r : all;
    if (!IntersectRect(&add, &add, &all))
        return;
    if (w->updatePending)
    {
        w->update.left = add.left < w->update.left ? add.left : w->update.left;
        w->update.top = add.top < w->update.top ? add.top : w->update.top;
        w->update.right = add.right > w->update.right ? add.right : w->update.right;
        w->update.bottom = add.bottom > w->update.bottom ? add.bottom : w->update.bottom;
    }
    else
        w->update = add;
    w->updatePending = TRUE;
    w->erase = w->erase || erase;
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return FALSE;
    if (w->style & WS_VISIBLE)
        UserInvalidate(w, rect, erase);
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect)
{
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return FALSE;
    if (!rect)
        w->updatePending = FALSE;
    else if (w->updatePending)
    {
        // The update area is one rectangle: it goes when the validated part covers it.
        RECT inter;
        if (IntersectRect(&inter, &w->update, rect) && inter.left == w->update.left &&
            inter.top == w->update.top && inter.right == w->update.right &&
            inter.bottom == w->update.bottom)
            w->updatePending = FALSE;
    }
    return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags)
{
    (void)region;
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return FALSE;
    if (flags & RDW_INVALIDATE)
        UserInvalidate(w, rect, (flags & RDW_ERASE) != 0);
    if (flags & RDW_VALIDATE)
        ValidateRect(hwnd, rect);
    if (flags & RDW_FRAME)
        BackendWindowChanged(hwnd); // the frame and menu bar are drawn again
    if ((flags & RDW_UPDATENOW) && w->updatePending)
        UpdateWindow(hwnd);
    return TRUE;
}

BOOL WINAPI UpdateWindow(HWND hwnd)
{
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return FALSE;
    if (w->updatePending && (w->style & WS_VISIBLE) && !w->minimized)
        UserSend(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// For the backends
// ---------------------------------------------------------------------------------------------
BOOL UserGetWindowView(HWND hwnd, UserWindowView* view)
{
    UserWindow* w = UserFind(hwnd);
    if (!w || !view)
        return FALSE;
    view->window = w->rect;
    view->client = w->client;
    view->style = w->style;
    view->visible = (w->style & WS_VISIBLE) != 0;
    view->minimized = w->minimized;
    view->active = s_appActive && s_active == hwnd;
    snprintf(view->title, sizeof view->title, "%s", w->title.c_str());
    view->menu = w->menu;
    view->icon = w->cls->wc.hIcon;
    view->owner = w->owner && UserFind(w->owner) ? w->owner : NULL;
    return TRUE;
}

int UserListWindows(HWND* out, int max)
{
    int n = 0;
    for (UserWindow* w : s_zorder)
        if (n < max)
            out[n++] = w->hwnd;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Rectangles
// ---------------------------------------------------------------------------------------------
BOOL WINAPI SetRect(LPRECT r, int left, int top, int right, int bottom)
{
    if (!r)
        return FALSE;
    r->left = left;
    r->top = top;
    r->right = right;
    r->bottom = bottom;
    return TRUE;
}

BOOL WINAPI IntersectRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    RECT r = {a->left > b->left ? a->left : b->left, a->top > b->top ? a->top : b->top,
              a->right < b->right ? a->right : b->right,
              a->bottom < b->bottom ? a->bottom : b->bottom};
    if (r.left >= r.right || r.top >= r.bottom)
    {
        SetRect(dst, 0, 0, 0, 0);
        return FALSE;
    }
    *dst = r;
    return TRUE;
}
