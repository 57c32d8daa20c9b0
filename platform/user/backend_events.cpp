// backend_events.cpp: the event interface user/ registers with the backends. A driver reports
// what happens (keys, the mouse, its window manager's requests) and asks how a window looks;
// everything it hears back is decided here, in the window manager.
#include <windows.h>
#include <platform_ext.h>

#include "backend/backend_internal.h"
#include "user/user_local.h"

#include <stdio.h>

namespace
{
// A point relative to what the driver shows for `hwnd`, in screen coordinates (the mode's
// pixels when the window shows the full-screen picture over the whole desktop).
void ToScreen(HWND hwnd, int* x, int* y)
{
    if (!hwnd)
        return;
    HWND full = NULL;
    DWORD dw = 0, dh = 0;
    BackendGetDesktop(&dw, &dh, NULL);
    int mx, my;
    if (UserFullScreenWindow(&full, NULL, NULL) && full == hwnd &&
        UserFullScreenPoint(*x, *y, (int)dw, (int)dh, &mx, &my))
    {
        *x = mx;
        *y = my;
        return;
    }
    UserWindow* w = UserFind(hwnd);
    if (w)
    {
        *x += w->rect.left;
        *y += w->rect.top;
    }
}

void MouseButton(HWND hwnd, int x, int y, BOOL down)
{
    ToScreen(hwnd, &x, &y);
    UserInputMouseButton(x, y, down);
}

void MouseMove(HWND hwnd, int x, int y)
{
    ToScreen(hwnd, &x, &y);
    UserInputMouseMove(x, y);
}

void Resize(HWND hwnd, int width, int height)
{
    if (!hwnd)
        hwnd = UserMainWindow();
    if (!hwnd || IsIconic(hwnd))
        return;
    RECT r;
    GetWindowRect(hwnd, &r);
    r.right = r.left + width;
    r.bottom = r.top + height;
    UserInputSizing(hwnd, WMSZ_BOTTOMRIGHT, &r);
    UserInputEndSizing(hwnd);
}

void MoveTo(HWND hwnd, int x, int y)
{
    if (!hwnd)
        hwnd = UserMainWindow();
    if (hwnd)
        UserInputMoveTo(hwnd, x, y);
}

void Command(UINT id)
{
    HWND hwnd = UserMainWindow();
    if (hwnd)
        UserInputCommand(hwnd, id);
}

// Without a window there is nothing to choose from; only a missing item is a fault.
BOOL MenuPath(const char* path)
{
    HWND hwnd = UserMainWindow();
    return !hwnd || UserInputMenuPath(hwnd, path);
}

BOOL View(HWND hwnd, BackendWindowView* view)
{
    UserWindowView v;
    if (!UserGetWindowView(hwnd, &v))
        return FALSE;
    HWND full = NULL;
    view->window = v.window;
    view->visible = v.visible;
    view->minimized = v.minimized;
    view->fullScreen = UserFullScreenWindow(&full, NULL, NULL) && full == hwnd;
    view->sizable = (v.style & WS_THICKFRAME) != 0;
    // As Windows arranges minimised windows without a task bar: along the bottom-left corner.
    DWORD dw = 0, dh = 0;
    BackendGetDesktop(&dw, &dh, NULL);
    int barW = v.window.right - v.window.left, barH = v.window.bottom - v.window.top;
    if (!v.minimized)
        barW = barH = 0;
    SetRect(&view->minimizedBar, 0, (int)dh - barH, barW, (int)dh);
    view->cursorVisible = UserCursorVisible();
    view->active = v.active;
    view->owner = v.owner;
    snprintf(view->title, sizeof view->title, "%s", v.title);
    view->icon = v.icon;
    view->iconPixels = UserIconPixels(v.icon, &view->iconWidth, &view->iconHeight);
    return TRUE;
}

// The whole picture of a window: its frame, caption and menu bar, its client image and the
// open pop-ups; for the full-screen window, the whole desktop.
void Paint(HWND hwnd, DWORD* pixels, LONG pitch, int width, int height)
{
    HWND full = NULL;
    if (UserFullScreenWindow(&full, NULL, NULL) && full == hwnd)
    {
        UserComposeScreen(pixels, pitch, width, height);
        return;
    }
    UserWindowView view;
    if (!UserGetWindowView(hwnd, &view))
        return;
    UserDrawNonClient(hwnd, pixels, pitch, width, height);
    BackendCopyClient(hwnd, pixels, pitch, width, height, view.client.left - view.window.left,
                      view.client.top - view.window.top);
    UserDrawMenuPopups(hwnd, pixels, pitch, width, height, view.window.left, view.window.top);
}

// What WM_GETMINMAXINFO allows, narrowed for a window with a sizing frame by what the program
// makes of its corner dragged to either end (its WM_SIZING, where many programs keep their
// real limits: a size their buffers can hold).
BOOL Limits(HWND hwnd, SIZE* minSize, SIZE* maxSize)
{
    if (!UserTrackLimits(hwnd, minSize, maxSize))
        return FALSE;
    if (!(GetWindowLongA(hwnd, GWL_STYLE) & WS_THICKFRAME))
        return TRUE;
    RECT at;
    GetWindowRect(hwnd, &at);
    RECT largest = {at.left, at.top, at.left + maxSize->cx, at.top + maxSize->cy};
    RECT smallest = {at.left, at.top, at.left + minSize->cx, at.top + minSize->cy};
    SendMessageA(hwnd, WM_SIZING, WMSZ_BOTTOMRIGHT, (LPARAM)&largest);
    SendMessageA(hwnd, WM_SIZING, WMSZ_BOTTOMRIGHT, (LPARAM)&smallest);
    LONG maxW = largest.right - largest.left, maxH = largest.bottom - largest.top;
    LONG minW = smallest.right - smallest.left, minH = smallest.bottom - smallest.top;
    // Only a narrowing is taken: a program that answers nonsense keeps the plain limits.
    if (maxW >= minSize->cx && maxW < maxSize->cx)
        maxSize->cx = maxW;
    if (maxH >= minSize->cy && maxH < maxSize->cy)
        maxSize->cy = maxH;
    if (minW > minSize->cx && minW <= maxSize->cx)
        minSize->cx = minW;
    if (minH > minSize->cy && minH <= maxSize->cy)
        minSize->cy = minH;
    return TRUE;
}

const BackendEvents kEvents = {
    UserInputKey,
    MouseButton,
    MouseMove,
    UserInputActivate,
    UserInputMinimize,
    UserInputRestore,
    UserInputClose,
    UserInputSysCommand,
    Resize,
    MoveTo,
    UserInputDisplayChange,
    Command,
    MenuPath,
    PlatformExtQueueMessageBoxAnswer,
    View,
    Paint,
    Limits,
};
} // namespace

const BackendEvents* UserBackendEvents(void)
{
    return &kEvents;
}
