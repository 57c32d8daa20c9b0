// message.cpp: the thread's message queue, timers, and the default window procedure.
//
// Retrieval order, as on Windows: posted messages (input included, in arrival order), then
// WM_QUIT once the queue is empty, then WM_PAINT for a window with an update area, then
// WM_TIMER for a timer that is due. Sent messages call the window procedure at once.
#include <windows.h>

#include "backend/backend_internal.h"
#include "kernel/kernel_internal.h"
#include "user/user_local.h"

#include <string.h>

#include <deque>

namespace
{
std::deque<MSG> s_queue;
BOOL s_quitPosted;
int s_quitCode;

struct Timer
{
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    DWORD due;
};
std::vector<Timer> s_timers;
UINT_PTR s_nextThreadTimer = 1;
[[maybe_unused]] const bool s_timersCounted =
    KernelRegisterObjectCount("timers", [] { return (long)s_timers.size(); });

bool InRange(UINT msg, UINT lo, UINT hi)
{
    return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi);
}

bool WindowMatches(HWND filter, HWND hwnd)
{
    // NULL: any window and thread messages; (HWND)-1: thread messages only.
    if (filter == NULL)
        return true;
    if (filter == (HWND)-1)
        return hwnd == NULL;
    return filter == hwnd;
}

MSG Make(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    MSG m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    m.time = GetTickCount();
    m.pt.x = 0;
    m.pt.y = 0;
    GetCursorPos(&m.pt);
    return m;
}

// Time arithmetic on the wrapping 32-bit tick count.
bool Due(DWORD now, DWORD due)
{
    return (LONG)(now - due) >= 0;
}
} // namespace

void UserQueueReset(void)
{
    s_queue.clear();
    s_quitPosted = FALSE;
    s_quitCode = 0;
}

void UserTimerReset(void)
{
    s_timers.clear();
    s_nextThreadTimer = 1;
}

void UserPost(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, BOOL front)
{
    MSG m = Make(hwnd, msg, wp, lp);
    if (front)
        s_queue.push_front(m);
    else
        s_queue.push_back(m);
}

void UserRemoveWindowMessages(HWND hwnd)
{
    for (size_t i = 0; i < s_queue.size();)
        if (s_queue[i].hwnd == hwnd)
            s_queue.erase(s_queue.begin() + i);
        else
            i++;
}

BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (hwnd && !IsWindow(hwnd))
    {
        SetLastError(1400); // ERROR_INVALID_WINDOW_HANDLE
        return FALSE;
    }
    UserPost(hwnd, msg, wp, lp, FALSE);
    return TRUE;
}

LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (!IsWindow(hwnd))
    {
        SetLastError(1400);
        return 0;
    }
    return UserSend(hwnd, msg, wp, lp);
}

void WINAPI PostQuitMessage(int code)
{
    s_quitPosted = TRUE;
    s_quitCode = code;
}

// ---------------------------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------------------------
UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    HRESULT hr;
    if (PlatformFault("SetTimer", &hr))
        return 0;
    if (hwnd && !IsWindow(hwnd))
        return 0;
    if (elapse < 10)
        elapse = 10; // USER_TIMER_MINIMUM
    if (elapse > 0x7FFFFFFF)
        elapse = 0x7FFFFFFF;
    if (!hwnd)
    {
        // Thread timers get an identifier of the system's choosing.
        for (Timer& t : s_timers)
            if (t.hwnd == NULL && t.id == id && id != 0)
            {
                t.elapse = elapse;
                t.proc = proc;
                t.due = GetTickCount() + elapse;
                return id;
            }
        id = s_nextThreadTimer++;
    }
    for (Timer& t : s_timers)
        if (t.hwnd == hwnd && t.id == id)
        {
            t.elapse = elapse;
            t.proc = proc;
            t.due = GetTickCount() + elapse;
            return id ? id : 1;
        }
    s_timers.push_back(Timer{hwnd, id, elapse, proc, GetTickCount() + elapse});
    return hwnd ? (id ? id : 1) : id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id)
{
    for (size_t i = 0; i < s_timers.size(); i++)
        if (s_timers[i].hwnd == hwnd && s_timers[i].id == id)
        {
            s_timers.erase(s_timers.begin() + i);
            // A WM_TIMER already in the queue is not retrieved after KillTimer.
            for (size_t j = 0; j < s_queue.size();)
                if (s_queue[j].message == WM_TIMER && s_queue[j].hwnd == hwnd &&
                    s_queue[j].wParam == id)
                    s_queue.erase(s_queue.begin() + j);
                else
                    j++;
            return TRUE;
        }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

void UserKillWindowTimers(HWND hwnd)
{
    for (size_t i = 0; i < s_timers.size();)
        if (s_timers[i].hwnd == hwnd)
            s_timers.erase(s_timers.begin() + i);
        else
            i++;
}

// ---------------------------------------------------------------------------------------------
// Retrieval
// ---------------------------------------------------------------------------------------------
static BOOL Retrieve(LPMSG out, HWND filter, UINT lo, UINT hi, UINT remove)
{
    for (size_t i = 0; i < s_queue.size(); i++)
    {
        const MSG& m = s_queue[i];
        if (!WindowMatches(filter, m.hwnd) || !InRange(m.message, lo, hi))
            continue;
        *out = m;
        if (remove & PM_REMOVE)
            s_queue.erase(s_queue.begin() + i);
        return TRUE;
    }
    if (s_quitPosted && (filter == NULL || filter == (HWND)-1) && InRange(WM_QUIT, lo, hi))
    {
        *out = Make(NULL, WM_QUIT, (WPARAM)s_quitCode, 0);
        if (remove & PM_REMOVE)
            s_quitPosted = FALSE;
        return TRUE;
    }
    if (InRange(WM_PAINT, lo, hi))
        for (UserWindow* w : UserWindows())
            if (w->updatePending && (w->style & WS_VISIBLE) && !w->minimized &&
                WindowMatches(filter, w->hwnd) && filter != (HWND)-1)
            {
                // WM_PAINT stays until the window validates itself.
                *out = Make(w->hwnd, WM_PAINT, 0, 0);
                return TRUE;
            }
    if (InRange(WM_TIMER, lo, hi))
    {
        DWORD now = GetTickCount();
        for (Timer& t : s_timers)
            if (Due(now, t.due) && WindowMatches(filter, t.hwnd))
            {
                *out = Make(t.hwnd, WM_TIMER, t.id, (LPARAM)t.proc);
                if (remove & PM_REMOVE)
                    t.due = now + t.elapse;
                return TRUE;
            }
    }
    return FALSE;
}

// How long a wait for messages may sleep before a timer that the filter takes is due
// (BACKEND_NO_LIMIT when there is none).
static DWORD TimerWait(HWND filter, UINT lo, UINT hi)
{
    if (!InRange(WM_TIMER, lo, hi))
        return BACKEND_NO_LIMIT;
    DWORD now = GetTickCount(), wait = BACKEND_NO_LIMIT;
    for (const Timer& t : s_timers)
        if (WindowMatches(filter, t.hwnd))
        {
            DWORD left = Due(now, t.due) ? 0 : t.due - now;
            if (left < wait)
                wait = left;
        }
    return wait;
}

DWORD UserTimerWait(void)
{
    return TimerWait(NULL, 0, 0);
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT lo, UINT hi, UINT remove)
{
    if (!msg)
        return FALSE;
    BackendPumpEvents(0);
    return Retrieve(msg, hwnd, lo, hi, remove);
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT lo, UINT hi)
{
    if (!msg)
        return -1;
    for (;;)
    {
        BackendPumpEvents(0);
        if (Retrieve(msg, hwnd, lo, hi, PM_REMOVE))
            return msg->message != WM_QUIT;
        BackendWaitEvents(TimerWait(hwnd, lo, hi));
    }
}

BOOL WINAPI WaitMessage(void)
{
    MSG m;
    for (;;)
    {
        BackendPumpEvents(0);
        if (Retrieve(&m, NULL, 0, 0, PM_NOREMOVE))
            return TRUE;
        BackendWaitEvents(TimerWait(NULL, 0, 0));
    }
}

LRESULT WINAPI DispatchMessageA(const MSG* msg)
{
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam)
    {
        // A timer routine is called by the dispatch, with the current tick count.
        for (const Timer& t : s_timers)
            if (t.hwnd == msg->hwnd && t.id == msg->wParam && (LPARAM)t.proc == msg->lParam)
            {
                t.proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
                return 0;
            }
        return 0;
    }
    if (!msg->hwnd || !IsWindow(msg->hwnd))
        return 0;
    return UserSend(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// ---------------------------------------------------------------------------------------------
// Characters from keys
// ---------------------------------------------------------------------------------------------
static int CharForKey(UINT vk)
{
    BOOL shift = UserKeyDown(VK_SHIFT);
    BOOL ctrl = UserKeyDown(VK_CONTROL);
    if (vk >= 'A' && vk <= 'Z')
    {
        if (ctrl)
            return (int)(vk - 'A' + 1);
        return shift ? (int)vk : (int)(vk - 'A' + 'a');
    }
    if (vk >= '0' && vk <= '9')
    {
        static const char shifted[] = ")!@#$%^&*(";
        return shift ? shifted[vk - '0'] : (int)vk;
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return (int)('0' + vk - VK_NUMPAD0);
    switch (vk)
    {
        case VK_SPACE:
            return ' ';
        case VK_RETURN:
            return '\r';
        case VK_ESCAPE:
            return 0x1B;
        case VK_TAB:
            return '\t';
        case VK_BACK:
            return '\b';
        case VK_MULTIPLY:
            return '*';
        case VK_ADD:
            return '+';
        case VK_SUBTRACT:
            return '-';
        case VK_DECIMAL:
            return '.';
        case VK_DIVIDE:
            return '/';
        default:
            return 0;
    }
}

BOOL WINAPI TranslateMessage(const MSG* msg)
{
    if (!msg)
        return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)
        return FALSE;
    int c = CharForKey((UINT)msg->wParam);
    if (c)
        UserPost(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, (WPARAM)c,
                 msg->lParam, TRUE);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// The default window procedure
// ---------------------------------------------------------------------------------------------
LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return 0;
    switch (msg)
    {
        case WM_NCCREATE:
        {
            const CREATESTRUCTA* cs = (const CREATESTRUCTA*)lp;
            UserStoreTitle(hwnd, cs && cs->lpszName ? cs->lpszName : "");
            return TRUE;
        }
        case WM_SETTEXT:
            UserStoreTitle(hwnd, (const char*)lp);
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_PAINT:
            UserPaintDefault(hwnd);
            return 0;
        case WM_ERASEBKGND:
            UserEraseBackground(hwnd, (HDC)wp);
            return 1;
        case WM_NCACTIVATE:
            return TRUE;
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp))
                SetFocus(hwnd);
            return 0;
        case WM_WINDOWPOSCHANGING:
            if (lp)
                UserLimitWindowPos(w, (WINDOWPOS*)lp);
            return 0;
        case WM_WINDOWPOSCHANGED:
        {
            const WINDOWPOS* pos = (const WINDOWPOS*)lp;
            if (pos && !(pos->flags & 0x0800)) // client sized
                UserSend(
                    hwnd, WM_SIZE, w->minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
                    MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
            if (pos && UserFind(hwnd) && !(pos->flags & 0x1000)) // client moved
                UserSend(hwnd, WM_MOVE, 0, MAKELPARAM(w->client.left, w->client.top));
            return 0;
        }
        case WM_SYSCOMMAND:
            switch (wp & 0xFFF0)
            {
                case SC_CLOSE:
                    UserSend(hwnd, WM_CLOSE, 0, 0);
                    return 0;
                case SC_MINIMIZE:
                    ShowWindow(hwnd, SW_MINIMIZE);
                    return 0;
                case SC_RESTORE:
                    ShowWindow(hwnd, SW_RESTORE);
                    return 0;
                case USER_SC_MOUSEMENU:
                {
                    POINT pt = {(short)LOWORD(lp), (short)HIWORD(lp)};
                    if (UserOnSystemIcon(hwnd, pt.x, pt.y))
                    {
                        int f = UserFrameSize(w->style);
                        UserSystemMenuLoop(hwnd, w->rect.left + f, w->rect.top + f + USER_CAPTION);
                        return 0;
                    }
                    if (w->menu && !w->minimized)
                    {
                        int item = UserMenuBarHitTest(hwnd, pt.x, pt.y);
                        if (item >= 0)
                            UserMenuLoop(hwnd, 0, item);
                    }
                    return 0;
                }
                case SC_KEYMENU:
                    if (lp == ' ' && (w->style & WS_SYSMENU))
                    {
                        // Alt+Space: the system menu, under the caption's icon.
                        int f = UserFrameSize(w->style);
                        UserSystemMenuLoop(hwnd, w->rect.left + f, w->rect.top + f + USER_CAPTION);
                    }
                    else if (w->menu && !w->minimized)
                        UserMenuLoop(hwnd, (char)lp, -1);
                    else if (lp && lp != ' ')
                        MessageBeep(0);
                    return 0;
                default:
                    // SC_SCREENSAVE, SC_MONITORPOWER and the rest: nothing else to do here.
                    return 0;
            }
        case WM_SYSKEYDOWN:
            if (wp == VK_F4 && (lp & (1 << 29)))
            {
                UserSend(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
                return 0;
            }
            return 0;
        case WM_SYSKEYUP:
            // Alt pressed and released alone (a WM_SYSKEYUP; after another key it is a WM_KEYUP),
            // or F10, opens the menu bar from the keyboard.
            if (wp == VK_MENU || wp == VK_F10)
                UserSend(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
            return 0;
        case WM_SYSCHAR:
            // Alt+Space opens the system menu, Alt+letter the bar's menu of that letter.
            if (wp != '\r' && wp != 0x1B)
                UserSend(hwnd, WM_SYSCOMMAND, SC_KEYMENU, (LPARAM)wp);
            return 0;
        case WM_GETMINMAXINFO:
        case WM_NCCALCSIZE:
        case WM_CREATE:
        case WM_DESTROY:
        case WM_NCDESTROY:
        default:
            return 0;
    }
}
