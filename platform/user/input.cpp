// input.cpp: what the user does, turned into the messages Windows would produce. The backends
// (SDL events, the headless script) and the platform_ext.h helpers call in here.
#include <windows.h>
#include <platform_ext.h>

#include "backend/backend_internal.h"
#include "user/user_local.h"

#include <string.h>

namespace
{
BYTE s_keys[256];
BOOL s_altAlone; // Alt went down and nothing else yet: its release opens the menu bar

// Drag of a caption or a border by the mouse.
struct Drag
{
    HWND hwnd;
    int edge; // 0: moving; WMSZ_ otherwise
    POINT start;
    RECT startRect;
    int button; // HT-like: 1 close, 2 minimise (pressed, waiting for release)
} s_drag;

// Set-1 scan codes of the keys the platform produces.
UINT ScanCode(UINT vk, BOOL* extended)
{
    *extended = FALSE;
    static const char letters[] = "\x1e\x30\x2e\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32\x31\x18"
                                  "\x19\x10\x13\x1f\x14\x16\x2f\x11\x2d\x15\x2c";
    if (vk >= 'A' && vk <= 'Z')
        return (BYTE)letters[vk - 'A'];
    if (vk >= '1' && vk <= '9')
        return 0x02 + (vk - '1');
    if (vk == '0')
        return 0x0B;
    if (vk >= VK_F1 && vk <= VK_F10)
        return 0x3B + (vk - VK_F1);
    switch (vk)
    {
        case VK_F11:
            return 0x57;
        case VK_F12:
            return 0x58;
        case VK_ESCAPE:
            return 0x01;
        case VK_TAB:
            return 0x0F;
        case VK_RETURN:
            return 0x1C;
        case VK_SPACE:
            return 0x39;
        case VK_BACK:
            return 0x0E;
        case VK_MENU:
            return 0x38;
        case VK_CONTROL:
            return 0x1D;
        case VK_SHIFT:
            return 0x2A;
        case VK_PAUSE:
            return 0x45;
    }
    *extended = TRUE;
    switch (vk)
    {
        case VK_UP:
            return 0x48;
        case VK_DOWN:
            return 0x50;
        case VK_LEFT:
            return 0x4B;
        case VK_RIGHT:
            return 0x4D;
        case VK_HOME:
            return 0x47;
        case VK_END:
            return 0x4F;
        case VK_PRIOR:
            return 0x49;
        case VK_NEXT:
            return 0x51;
        case VK_INSERT:
            return 0x52;
        case VK_DELETE:
            return 0x53;
    }
    *extended = FALSE;
    return 0;
}

HWND KeyTarget()
{
    HWND f = GetFocus();
    if (f && IsWindow(f))
        return f;
    return UserMainWindow();
}
} // namespace

void UserKeysReset(void)
{
    memset(s_keys, 0, sizeof s_keys);
    s_altAlone = FALSE;
    memset(&s_drag, 0, sizeof s_drag);
}

BOOL UserKeyDown(UINT vk)
{
    return vk < 256 && s_keys[vk];
}

void UserInputKey(UINT vk, BOOL down)
{
    if (vk == 0 || vk > 0xFE)
        return;
    BOOL wasDown = s_keys[vk] != 0;
    s_keys[vk] = down ? 1 : 0;
    BOOL alt = s_keys[VK_MENU] != 0;
    if (down)
        s_altAlone = vk == VK_MENU ? (wasDown ? s_altAlone : TRUE) : FALSE;

    BOOL extended;
    UINT scan = ScanCode(vk, &extended);
    LPARAM lp = 1 | ((LPARAM)scan << 16) | (extended ? (1 << 24) : 0);
    if (alt || (!down && vk == VK_MENU))
        lp |= (LPARAM)1 << 29;
    if (wasDown)
        lp |= (LPARAM)1 << 30;
    if (!down)
        lp |= (LPARAM)1 << 31;

    BOOL ctrl = s_keys[VK_CONTROL] != 0;
    UINT msg;
    if (down)
        msg = ((alt && !ctrl) || vk == VK_F10 || vk == VK_MENU) ? WM_SYSKEYDOWN : WM_KEYDOWN;
    else if (vk == VK_MENU)
        msg = s_altAlone ? WM_SYSKEYUP : WM_KEYUP;
    else
        msg = ((alt && !ctrl) || vk == VK_F10) ? WM_SYSKEYUP : WM_KEYUP;
    if (!down && vk == VK_MENU)
        s_altAlone = FALSE;
    HWND target = KeyTarget();
    if (target)
        UserPost(target, msg, vk, lp, FALSE);
}

void PlatformExtPressKey(UINT vk, BOOL alt)
{
    if (alt)
        UserInputKey(VK_MENU, TRUE);
    UserInputKey(vk, TRUE);
    UserInputKey(vk, FALSE);
    if (alt)
        UserInputKey(VK_MENU, FALSE);
}

void PlatformExtPostCommand(HWND hwnd, UINT id)
{
    if (IsWindow(hwnd))
        UserInputCommand(hwnd, id);
}

void UserInputCommand(HWND hwnd, UINT id)
{
    // As choosing an item: the menu loop opens and closes, then the command is posted.
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return;
    UserSend(hwnd, WM_ENTERMENULOOP, FALSE, 0);
    if (w->menu && UserFind(hwnd))
        UserSend(hwnd, WM_INITMENU, (WPARAM)w->menu, 0);
    if (UserFind(hwnd))
        UserSend(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    if (UserFind(hwnd))
        UserSend(hwnd, WM_EXITMENULOOP, FALSE, 0);
    if (UserFind(hwnd))
        UserPost(hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0, FALSE);
}

void UserInputActivate(BOOL active)
{
    if (!active)
    {
        UserDeactivateApp();
        return;
    }
    HWND hwnd = UserMainWindow();
    UserWindow* w = UserFind(hwnd);
    if (w && (w->style & WS_VISIBLE))
        UserActivate(w, FALSE);
}

void UserInputMinimize(void)
{
    HWND hwnd = UserMainWindow();
    if (hwnd && !IsIconic(hwnd))
        UserSend(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void UserInputRestore(void)
{
    HWND hwnd = UserMainWindow();
    if (hwnd && IsIconic(hwnd))
        UserSend(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
}

void UserInputClose(void)
{
    HWND hwnd = UserMainWindow();
    if (hwnd)
        UserSend(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void UserInputSysCommand(UINT command)
{
    HWND hwnd = UserMainWindow();
    if (hwnd)
        UserSend(hwnd, WM_SYSCOMMAND, command, 0);
}

// ---------------------------------------------------------------------------------------------
// Dragging a border or the caption
// ---------------------------------------------------------------------------------------------
static void ClampTrack(HWND hwnd, int edge, RECT* r)
{
    UserWindow* window = UserFind(hwnd);
    if (!window)
        return;
    MINMAXINFO mm;
    UserDefaultMinMax(window, &mm);
    UserSend(hwnd, WM_GETMINMAXINFO, 0, (LPARAM)&mm);
    int w = r->right - r->left, h = r->bottom - r->top;
    int cw = w < mm.ptMinTrackSize.x ? mm.ptMinTrackSize.x
                                     : (w > mm.ptMaxTrackSize.x ? mm.ptMaxTrackSize.x : w);
    int ch = h < mm.ptMinTrackSize.y ? mm.ptMinTrackSize.y
                                     : (h > mm.ptMaxTrackSize.y ? mm.ptMaxTrackSize.y : h);
    // The edge being dragged gives way; the opposite one stays.
    if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
        r->left = r->right - cw;
    else
        r->right = r->left + cw;
    if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
        r->top = r->bottom - ch;
    else
        r->bottom = r->top + ch;
}

static BOOL s_sizeMove;

void UserInputSizing(HWND hwnd, int edge, RECT* proposed)
{
    UserWindow* w = UserFind(hwnd);
    if (!w || w->minimized)
        return;
    if (!s_sizeMove)
    {
        s_sizeMove = TRUE;
        UserSend(hwnd, WM_SYSCOMMAND, SC_SIZE | (UINT)edge, 0);
        UserSend(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    }
    if (!IsWindow(hwnd))
        return;
    if (!(w->style & WS_THICKFRAME))
        return;
    ClampTrack(hwnd, edge, proposed);
    RECT r = *proposed;
    UserSend(hwnd, WM_SIZING, (WPARAM)edge, (LPARAM)&r);
    if (!IsWindow(hwnd))
        return;
    SetWindowPos(hwnd, NULL, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    *proposed = r;
}

void UserInputEndSizing(HWND hwnd)
{
    if (s_sizeMove && IsWindow(hwnd))
        UserSend(hwnd, WM_EXITSIZEMOVE, 0, 0);
    s_sizeMove = FALSE;
}

void UserInputMoveTo(HWND hwnd, int x, int y)
{
    UserWindow* w = UserFind(hwnd);
    if (!w || w->minimized)
        return;
    BOOL own = !s_sizeMove;
    if (own)
    {
        s_sizeMove = TRUE;
        UserSend(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    }
    if (!IsWindow(hwnd))
        return;
    RECT r = w->rect;
    r.right = x + (r.right - r.left);
    r.bottom = y + (r.bottom - r.top);
    r.left = x;
    r.top = y;
    UserSend(hwnd, WM_MOVING, WMSZ_LEFT, (LPARAM)&r);
    if (!IsWindow(hwnd))
        return;
    SetWindowPos(hwnd, NULL, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (own)
        UserInputEndSizing(hwnd);
}

// ---------------------------------------------------------------------------------------------
// The mouse: non-client parts are handled here, client clicks become messages
// ---------------------------------------------------------------------------------------------
enum Hit
{
    HIT_NOWHERE,
    HIT_CLIENT,
    HIT_CAPTION,
    HIT_MENU,
    HIT_CLOSE,
    HIT_MINIMIZE,
    HIT_SYSMENU,
    HIT_BORDER
};

static BOOL Inside(const RECT& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

static Hit HitTest(UserWindow* w, int x, int y, int* edge)
{
    if (!Inside(w->rect, x, y))
        return HIT_NOWHERE;
    if (Inside(w->client, x, y))
        return HIT_CLIENT;
    int f = UserFrameSize(w->style);
    *edge = 0;
    if ((w->style & WS_THICKFRAME) && (x < w->rect.left + f || x >= w->rect.right - f ||
                                       y < w->rect.top + f || y >= w->rect.bottom - f))
    {
        BOOL l = x < w->rect.left + f + 12, r = x >= w->rect.right - f - 12;
        BOOL t = y < w->rect.top + f + 12, b = y >= w->rect.bottom - f - 12;
        if (t && l)
            *edge = WMSZ_TOPLEFT;
        else if (t && r)
            *edge = WMSZ_TOPRIGHT;
        else if (b && l)
            *edge = WMSZ_BOTTOMLEFT;
        else if (b && r)
            *edge = WMSZ_BOTTOMRIGHT;
        else if (x < w->rect.left + f)
            *edge = WMSZ_LEFT;
        else if (x >= w->rect.right - f)
            *edge = WMSZ_RIGHT;
        else if (y < w->rect.top + f)
            *edge = WMSZ_TOP;
        else
            *edge = WMSZ_BOTTOM;
        return HIT_BORDER;
    }
    if (UserHasCaption(w->style))
    {
        int ctop = w->rect.top + f;
        if (y >= ctop && y < ctop + USER_CAPTION)
        {
            RECT close, minimize;
            UserCaptionButtons(&w->rect, w->style, &close, &minimize);
            if ((w->style & WS_SYSMENU) && Inside(close, x, y))
                return HIT_CLOSE;
            if (UserOnSystemIcon(w->hwnd, x, y))
                return HIT_SYSMENU;
            if (Inside(minimize, x, y))
                return HIT_MINIMIZE;
            return HIT_CAPTION;
        }
    }
    if (w->menu && y >= w->client.top - UserMenuBarHeight(w) && y < w->client.top)
        return HIT_MENU;
    return HIT_NOWHERE;
}

void UserInputMouseMove(int x, int y)
{
    UserSetCursorPos(x, y);
    if (UserMenuLoopActive())
    {
        UserMenuLoopMouse(x, y, -1);
        return;
    }
    if (!s_drag.hwnd || s_drag.button)
        return;
    UserWindow* w = UserFind(s_drag.hwnd);
    if (!w)
    {
        s_drag.hwnd = NULL;
        return;
    }
    int dx = x - s_drag.start.x, dy = y - s_drag.start.y;
    RECT r = s_drag.startRect;
    if (s_drag.edge == 0)
    {
        if (!s_sizeMove)
        {
            s_sizeMove = TRUE;
            UserSend(s_drag.hwnd, WM_ENTERSIZEMOVE, 0, 0);
            if (!IsWindow(s_drag.hwnd))
                return;
        }
        UserInputMoveTo(s_drag.hwnd, r.left + dx, r.top + dy);
        return;
    }
    int e = s_drag.edge;
    if (e == WMSZ_LEFT || e == WMSZ_TOPLEFT || e == WMSZ_BOTTOMLEFT)
        r.left += dx;
    if (e == WMSZ_RIGHT || e == WMSZ_TOPRIGHT || e == WMSZ_BOTTOMRIGHT)
        r.right += dx;
    if (e == WMSZ_TOP || e == WMSZ_TOPLEFT || e == WMSZ_TOPRIGHT)
        r.top += dy;
    if (e == WMSZ_BOTTOM || e == WMSZ_BOTTOMLEFT || e == WMSZ_BOTTOMRIGHT)
        r.bottom += dy;
    UserInputSizing(s_drag.hwnd, e, &r);
}

void UserInputMouseButton(int x, int y, BOOL down)
{
    UserSetCursorPos(x, y);
    if (UserMenuLoopActive())
    {
        UserMenuLoopMouse(x, y, down);
        return;
    }
    if (!down)
    {
        HWND hwnd = s_drag.hwnd;
        int button = s_drag.button;
        int edge = s_drag.edge;
        s_drag.hwnd = NULL;
        s_drag.button = 0;
        UserWindow* w = UserFind(hwnd);
        if (w && button)
        {
            int dummy;
            Hit h = HitTest(w, x, y, &dummy);
            if (button == HIT_CLOSE && h == HIT_CLOSE)
                UserSend(hwnd, WM_SYSCOMMAND, SC_CLOSE, MAKELPARAM(x, y));
            else if (button == HIT_MINIMIZE && h == HIT_MINIMIZE)
                UserSend(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, MAKELPARAM(x, y));
            return;
        }
        if (w)
        {
            (void)edge;
            UserInputEndSizing(hwnd);
            return;
        }
        // A release over a client area.
        for (size_t i = UserWindows().size(); i-- > 0;)
        {
            UserWindow* each = UserWindows()[i];
            if (!(each->style & WS_VISIBLE) || each->minimized)
                continue;
            if (Inside(each->client, x, y))
            {
                UserPost(each->hwnd, WM_LBUTTONUP, 0,
                         MAKELPARAM(x - each->client.left, y - each->client.top), FALSE);
                return;
            }
        }
        return;
    }
    for (size_t i = UserWindows().size(); i-- > 0;)
    {
        UserWindow* w = UserWindows()[i];
        if (!(w->style & WS_VISIBLE) || w->minimized)
            continue;
        int edge = 0;
        Hit h = HitTest(w, x, y, &edge);
        if (h == HIT_NOWHERE)
            continue;
        HWND hwnd = w->hwnd;
        if (w->style & WS_DISABLED)
        {
            // A window waiting for its modal box: the click brings the box forward instead.
            UserWindow* popup = UserFind(UserModalPopupOf(hwnd));
            if (popup)
                UserActivate(popup, TRUE);
            return;
        }
        if (!UserAppActive() || UserActiveWindow() != hwnd)
            UserActivate(w, TRUE);
        if (!IsWindow(hwnd))
            return;
        switch (h)
        {
            case HIT_CLIENT:
                UserPost(hwnd, WM_LBUTTONDOWN, 0x0001 /* MK_LBUTTON */,
                         MAKELPARAM(x - w->client.left, y - w->client.top), FALSE);
                break;
            case HIT_MENU:
            case HIT_SYSMENU:
                UserSend(hwnd, WM_SYSCOMMAND, USER_SC_MOUSEMENU, MAKELPARAM(x, y));
                break;
            case HIT_CLOSE:
            case HIT_MINIMIZE:
                s_drag.hwnd = hwnd;
                s_drag.button = h;
                break;
            case HIT_CAPTION:
            case HIT_BORDER:
                s_drag.hwnd = hwnd;
                s_drag.button = 0;
                s_drag.edge = h == HIT_CAPTION ? 0 : edge;
                s_drag.start.x = x;
                s_drag.start.y = y;
                s_drag.startRect = w->rect;
                break;
            default:
                break;
        }
        return;
    }
}
