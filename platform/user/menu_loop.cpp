// menu_loop.cpp: the drawn menu bar and pop-ups, and the modal menu loop
// that runs while a menu is open (entered from DefWindowProc, as on Windows: F10 or Alt alone,
// Alt + mnemonic, or a click on the bar). WM_ENTERMENULOOP and WM_EXITMENULOOP bracket it; a
// chosen item is posted as WM_COMMAND after WM_EXITMENULOOP.
#include <windows.h>

#include "backend/backend_internal.h"
#include "gdi/gdi_internal.h"
#include "user/user_draw.h"
#include "user/user_local.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

namespace
{
const DWORD kLight = USER_LIGHT, kShadow = USER_SHADOW;
const DWORD kHighlight = 0x000080, kHighlightText = 0xFFFFFF, kText = 0x000000;
const int kBarPad = 7; // left and right of a bar title
const int kItemHeight = 18;
const int kSeparatorHeight = 8;
const int kCheckColumn = 18;
const int kArrowColumn = 16;
const int kTabGap = 20;

struct Level
{
    HMENU menu;
    int sel;
    RECT rect; // screen coordinates
};

struct Loop
{
    BOOL active;
    HWND hwnd;
    HMENU bar;
    int barSel;
    std::vector<Level> levels; // [0]: the pop-up of the bar item barSel, then sub-pop-ups
    BOOL done;
    BOOL choose;
    UINT chosen;
    BOOL mouseDown;
    BOOL system; // the system menu: one pop-up, no bar; a choice is a WM_SYSCOMMAND
} s_loop;

// ---- Layout ------------------------------------------------------------------------------
std::string LeftPart(const std::string& text)
{
    size_t tab = text.find('\t');
    return tab == std::string::npos ? text : text.substr(0, tab);
}

std::string RightPart(const std::string& text)
{
    size_t tab = text.find('\t');
    return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

char Mnemonic(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); i++)
        if (text[i] == '&')
        {
            if (text[i + 1] == '&')
            {
                i++;
                continue;
            }
            return (char)tolower((unsigned char)text[i + 1]);
        }
    return 0;
}

// Lays the bar's items out in rows of `width` pixels from (left, top), as Windows does: an
// item that does not fit on the row starts the next one (an item wider than a whole row sits
// alone on its own). Returns the number of rows (at least one).
int LayoutBar(const UserMenu* m, int left, int top, int width, std::vector<RECT>* out)
{
    int rows = 1, x = left;
    for (const UserMenuItem& it : m->items)
    {
        int w = GdiTextWidth(it.text.c_str(), (int)it.text.size(), TRUE) + 2 * kBarPad;
        if (x > left && x + w > left + width)
        {
            rows++;
            x = left;
            top += USER_MENU;
        }
        if (out)
            out->push_back(RECT{x, top, x + w, top + kItemHeight});
        x += w;
    }
    return rows;
}

// Bar item rectangles in screen coordinates.
std::vector<RECT> BarLayout(UserWindow* w)
{
    std::vector<RECT> out;
    UserMenu* m = UserMenuGet(w->menu);
    if (!m)
        return out;
    int width = w->client.right - w->client.left;
    int rows = LayoutBar(m, 0, 0, width, NULL);
    LayoutBar(m, w->client.left, w->client.top - rows * USER_MENU, width, &out);
    return out;
}

int ItemHeight(const UserMenuItem& it)
{
    return (it.flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
}

RECT PopupRect(HMENU menu, int x, int y)
{
    UserMenu* m = UserMenuGet(menu);
    int left = 0, right = 0, height = 0;
    if (m)
        for (const UserMenuItem& it : m->items)
        {
            std::string l = LeftPart(it.text), r = RightPart(it.text);
            int lw = GdiTextWidth(l.c_str(), (int)l.size(), TRUE);
            int rw = GdiTextWidth(r.c_str(), (int)r.size(), FALSE);
            left = lw > left ? lw : left;
            right = rw > right ? rw : right;
            height += ItemHeight(it);
        }
    int width = 3 + kCheckColumn + left + (right ? kTabGap + right : 0) + kArrowColumn + 3;
    if (width < 80)
        width = 80;
    RECT rect = {x, y, x + width, y + 3 + height + 3};
    return rect;
}

RECT ItemRect(const Level& level, int index)
{
    UserMenu* m = UserMenuGet(level.menu);
    int y = level.rect.top + 3;
    for (int i = 0; m && i < index && i < (int)m->items.size(); i++)
        y += ItemHeight(m->items[(size_t)i]);
    int h = (m && index < (int)m->items.size()) ? ItemHeight(m->items[(size_t)index]) : 0;
    RECT r = {level.rect.left + 3, y, level.rect.right - 3, y + h};
    return r;
}

BOOL Selectable(const UserMenuItem& it)
{
    return !(it.flags & MF_SEPARATOR);
}

BOOL Enabled(const UserMenuItem& it)
{
    return !(it.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR));
}

// ---- Drawing -----------------------------------------------------------------------------
void ItemText(const GdiTarget* t, int x, int y, const std::string& s, BOOL mnemonics, DWORD colour,
              BOOL grey)
{
    if (grey)
    {
        GdiDrawText(t, x + 1, y + 1, s.c_str(), (int)s.size(), kLight, mnemonics);
        GdiDrawText(t, x, y, s.c_str(), (int)s.size(), kShadow, mnemonics);
    }
    else
        GdiDrawText(t, x, y, s.c_str(), (int)s.size(), colour, mnemonics);
}

void CheckMark(const GdiTarget* t, int x, int y, DWORD colour)
{
    // A tick 7 pixels wide, 3 thick.
    static const int dy[7] = {2, 3, 4, 3, 2, 1, 0};
    for (int i = 0; i < 7; i++)
        GdiFill(t, x + i, y + dy[i], x + i + 1, y + dy[i] + 3, colour);
}

void Arrow(const GdiTarget* t, int x, int y, DWORD colour)
{
    for (int i = 0; i < 4; i++)
        GdiFill(t, x + i, y + i, x + i + 1, y + 7 - i, colour);
}

void DrawPopup(const GdiTarget* t, const Level& level, int ox, int oy)
{
    UserMenu* m = UserMenuGet(level.menu);
    if (!m)
        return;
    RECT r = {level.rect.left - ox, level.rect.top - oy, level.rect.right - ox,
              level.rect.bottom - oy};
    UserDrawRaisedBox(t, r);
    int textTop = (kItemHeight - GdiFontHeight()) / 2;
    int rightColumn = 0;
    for (const UserMenuItem& it : m->items)
    {
        std::string rp = RightPart(it.text);
        int rw = GdiTextWidth(rp.c_str(), (int)rp.size(), FALSE);
        rightColumn = rw > rightColumn ? rw : rightColumn;
    }
    for (size_t i = 0; i < m->items.size(); i++)
    {
        const UserMenuItem& it = m->items[i];
        RECT ir = ItemRect(level, (int)i);
        ir.left -= ox;
        ir.right -= ox;
        ir.top -= oy;
        ir.bottom -= oy;
        if (it.flags & MF_SEPARATOR)
        {
            int y = (ir.top + ir.bottom) / 2 - 1;
            GdiFill(t, ir.left + 1, y, ir.right - 1, y + 1, kShadow);
            GdiFill(t, ir.left + 1, y + 1, ir.right - 1, y + 2, kLight);
            continue;
        }
        BOOL selected = level.sel == (int)i;
        BOOL grey = !Enabled(it);
        DWORD colour = kText;
        if (selected)
        {
            GdiFill(t, ir.left, ir.top, ir.right, ir.bottom, kHighlight);
            colour = grey ? kShadow : kHighlightText;
            grey = FALSE;
        }
        if (it.flags & MF_CHECKED)
            CheckMark(t, ir.left + 5, ir.top + 5, grey ? kShadow : colour);
        ItemText(t, ir.left + kCheckColumn, ir.top + textTop, LeftPart(it.text), TRUE, colour,
                 grey);
        std::string rp = RightPart(it.text);
        if (!rp.empty())
        {
            // The right-hand column is right-aligned against the arrow column.
            int rw = GdiTextWidth(rp.c_str(), (int)rp.size(), FALSE);
            int x = ir.right - kArrowColumn - rw;
            ItemText(t, x, ir.top + textTop, rp, FALSE, colour, grey);
        }
        if (it.flags & MF_POPUP)
            Arrow(t, ir.right - 10, ir.top + 5, grey ? kShadow : colour);
        (void)rightColumn;
    }
}
} // namespace

int UserMenuBarRows(HMENU menu, int width)
{
    UserMenu* m = UserMenuGet(menu);
    return m ? LayoutBar(m, 0, 0, width, NULL) : 1;
}

BOOL UserMenuLoopActive(void)
{
    return s_loop.active;
}

int UserMenuBarHitTest(HWND hwnd, int x, int y)
{
    UserWindow* w = UserFind(hwnd);
    if (!w || !w->menu)
        return -1;
    std::vector<RECT> bar = BarLayout(w);
    for (size_t i = 0; i < bar.size(); i++)
        if (x >= bar[i].left && x < bar[i].right && y >= bar[i].top && y < bar[i].bottom + 1)
            return (int)i;
    return -1;
}

// The menu bar's items, drawn into a picture of the window whose origin is the screen point
// (ox, oy); the bar's background is the frame's.
void UserDrawMenuBar(HWND hwnd, const GdiTarget* target, int ox, int oy)
{
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return;
    if (w->menu && !w->minimized)
    {
        UserMenu* m = UserMenuGet(w->menu);
        std::vector<RECT> bar = BarLayout(w);
        int textTop = (kItemHeight - GdiFontHeight()) / 2;
        for (size_t i = 0; m && i < bar.size(); i++)
        {
            if (bar[i].right <= bar[i].left)
                continue;
            const UserMenuItem& it = m->items[i];
            RECT r = {bar[i].left - ox, bar[i].top - oy, bar[i].right - ox, bar[i].bottom - oy};
            BOOL selected = s_loop.active && s_loop.hwnd == hwnd && s_loop.barSel == (int)i;
            DWORD colour = kText;
            BOOL grey =
                !Enabled(it) && !(it.flags & MF_POPUP && !(it.flags & (MF_GRAYED | MF_DISABLED)));
            if (selected)
            {
                GdiFill(target, r.left, r.top, r.right, r.bottom, kHighlight);
                colour = kHighlightText;
                grey = FALSE;
            }
            ItemText(target, r.left + kBarPad, r.top + textTop, it.text, TRUE, colour, grey);
        }
    }
}

void UserDrawMenuPopups(HWND hwnd, DWORD* pixels, LONG pitch, int width, int height, int originX,
                        int originY)
{
    if (!s_loop.active || s_loop.hwnd != hwnd)
        return;
    GdiTarget t;
    GdiTargetInit(&t, pixels, pitch, width, height);
    for (const Level& level : s_loop.levels)
        DrawPopup(&t, level, originX, originY);
}

// ---- The loop ----------------------------------------------------------------------------
namespace
{
void Select(int index)
{
    if (s_loop.levels.empty())
        return;
    Level& top = s_loop.levels.back();
    top.sel = index;
    UserMenu* m = UserMenuGet(top.menu);
    if (m && index >= 0 && index < (int)m->items.size())
    {
        const UserMenuItem& it = m->items[(size_t)index];
        UINT id = (it.flags & MF_POPUP) ? (UINT)index : (UINT)it.id;
        UserSend(s_loop.hwnd, WM_MENUSELECT, MAKEWPARAM(id, it.flags & 0xFFFF), (LPARAM)top.menu);
    }
}

void OpenPopup(HMENU menu, int x, int y, int parentIndex, BOOL selectFirst)
{
    UserSend(s_loop.hwnd, WM_INITMENUPOPUP, (WPARAM)menu, MAKELPARAM(parentIndex, FALSE));
    if (!IsWindow(s_loop.hwnd) || !UserMenuGet(menu))
        return;
    Level level = {menu, -1, PopupRect(menu, x, y)};
    // Keep the pop-up on the screen.
    DWORD sw, sh;
    BackendGetScreenMetrics(&sw, &sh, NULL);
    if (level.rect.right > (LONG)sw)
    {
        LONG shift = level.rect.right - (LONG)sw;
        level.rect.left -= shift;
        level.rect.right -= shift;
    }
    if (level.rect.bottom > (LONG)sh && level.rect.top > level.rect.bottom - level.rect.top)
    {
        LONG hgt = level.rect.bottom - level.rect.top;
        level.rect.top = y - hgt - (s_loop.levels.empty() ? USER_MENU : 0);
        level.rect.bottom = level.rect.top + hgt;
    }
    s_loop.levels.push_back(level);
    if (selectFirst)
    {
        UserMenu* m = UserMenuGet(menu);
        for (size_t i = 0; m && i < m->items.size(); i++)
            if (Selectable(m->items[i]))
            {
                Select((int)i);
                break;
            }
    }
}

void OpenBar(int index, BOOL selectFirst)
{
    UserWindow* w = UserFind(s_loop.hwnd);
    UserMenu* bar = UserMenuGet(s_loop.bar);
    s_loop.levels.clear();
    if (!w || !bar || index < 0 || index >= (int)bar->items.size())
        return;
    s_loop.barSel = index;
    const UserMenuItem& it = bar->items[(size_t)index];
    UserSend(s_loop.hwnd, WM_MENUSELECT, MAKEWPARAM(index, it.flags & 0xFFFF), (LPARAM)s_loop.bar);
    if (!(it.flags & MF_POPUP) || (it.flags & (MF_GRAYED | MF_DISABLED)))
        return;
    std::vector<RECT> layout = BarLayout(w);
    RECT r = layout[(size_t)index];
    if (r.right <= r.left)
        r = {w->client.left, w->client.top - USER_MENU, w->client.left, w->client.top - 1};
    OpenPopup((HMENU)it.id, r.left, r.bottom + 1, index, selectFirst);
}

void Choose(const UserMenuItem& it)
{
    if (!Enabled(it))
        return; // greyed items do nothing
    s_loop.choose = TRUE;
    s_loop.chosen = (UINT)it.id;
    s_loop.done = TRUE;
}

// Acts on an item of the innermost pop-up: opens a sub-pop-up or chooses.
void Activate(int index, BOOL selectFirst)
{
    Level& top = s_loop.levels.back();
    UserMenu* m = UserMenuGet(top.menu);
    if (!m || index < 0 || index >= (int)m->items.size())
        return;
    UserMenuItem it = m->items[(size_t)index];
    if (it.flags & MF_POPUP)
    {
        if (it.flags & (MF_GRAYED | MF_DISABLED))
            return;
        RECT ir = ItemRect(top, index);
        OpenPopup((HMENU)it.id, top.rect.right - 3, ir.top - 3, index, selectFirst);
    }
    else
        Choose(it);
}

int BarCount()
{
    UserMenu* bar = UserMenuGet(s_loop.bar);
    return bar ? (int)bar->items.size() : 0;
}

void MoveInPopup(int step)
{
    Level& top = s_loop.levels.back();
    UserMenu* m = UserMenuGet(top.menu);
    if (!m || m->items.empty())
        return;
    int n = (int)m->items.size();
    int i = top.sel;
    for (int tries = 0; tries < n; tries++)
    {
        i = (i < 0) ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        if (Selectable(m->items[(size_t)i]))
        {
            Select(i);
            return;
        }
    }
}

void Key(UINT vk)
{
    int n = BarCount();
    switch (vk)
    {
        case VK_MENU:
        case VK_F10:
            s_loop.done = TRUE;
            break;
        case VK_ESCAPE:
            if (!s_loop.levels.empty())
                s_loop.levels.pop_back();
            else
                s_loop.done = TRUE;
            break;
        case VK_LEFT:
            if (s_loop.levels.size() > 1)
                s_loop.levels.pop_back();
            else if (n > 0)
            {
                BOOL open = !s_loop.levels.empty();
                int i = (s_loop.barSel - 1 + n) % n;
                if (open)
                    OpenBar(i, TRUE);
                else
                    s_loop.barSel = i;
            }
            break;
        case VK_RIGHT:
            if (!s_loop.levels.empty())
            {
                Level& top = s_loop.levels.back();
                UserMenu* m = UserMenuGet(top.menu);
                if (m && top.sel >= 0 && top.sel < (int)m->items.size() &&
                    (m->items[(size_t)top.sel].flags & MF_POPUP))
                {
                    Activate(top.sel, TRUE);
                    break;
                }
            }
            if (n > 0)
            {
                BOOL open = !s_loop.levels.empty();
                int i = (s_loop.barSel + 1) % n;
                if (open)
                    OpenBar(i, TRUE);
                else
                    s_loop.barSel = i;
            }
            break;
        case VK_UP:
        case VK_DOWN:
            if (s_loop.levels.empty())
                OpenBar(s_loop.barSel, TRUE);
            else
                MoveInPopup(vk == VK_DOWN ? 1 : -1);
            break;
        case VK_RETURN:
            if (s_loop.levels.empty())
                OpenBar(s_loop.barSel, TRUE);
            else
                Activate(s_loop.levels.back().sel, TRUE);
            break;
        default:
            break;
    }
}

void Char(char c)
{
    c = (char)tolower((unsigned char)c);
    if (s_loop.levels.empty())
    {
        UserMenu* bar = UserMenuGet(s_loop.bar);
        for (size_t i = 0; bar && i < bar->items.size(); i++)
            if (Mnemonic(bar->items[i].text) == c)
            {
                OpenBar((int)i, TRUE);
                return;
            }
        MessageBeep(0);
        return;
    }
    Level& top = s_loop.levels.back();
    UserMenu* m = UserMenuGet(top.menu);
    for (size_t i = 0; m && i < m->items.size(); i++)
        if (Mnemonic(m->items[i].text) == c)
        {
            Select((int)i);
            Activate((int)i, TRUE);
            return;
        }
    MessageBeep(0);
}

// Which level and item lie under a screen point: level index or -1.
int PopupAt(int x, int y, int* item)
{
    for (int l = (int)s_loop.levels.size() - 1; l >= 0; l--)
    {
        const Level& level = s_loop.levels[(size_t)l];
        if (x < level.rect.left || x >= level.rect.right || y < level.rect.top ||
            y >= level.rect.bottom)
            continue;
        *item = -1;
        UserMenu* m = UserMenuGet(level.menu);
        for (int i = 0; m && i < (int)m->items.size(); i++)
        {
            RECT r = ItemRect(level, i);
            if (y >= r.top && y < r.bottom)
                *item = i;
        }
        return l;
    }
    return -1;
}
} // namespace

BOOL UserMenuLoopMouse(int x, int y, BOOL down)
{
    if (!s_loop.active)
        return FALSE;
    int item = -1;
    int level = PopupAt(x, y, &item);
    int barItem = UserMenuBarHitTest(s_loop.hwnd, x, y);
    if (down == TRUE)
    {
        s_loop.mouseDown = TRUE;
        if (level >= 0)
        {
            s_loop.levels.resize((size_t)level + 1);
            if (item >= 0)
            {
                Select(item);
                UserMenu* m = UserMenuGet(s_loop.levels.back().menu);
                if (m && (m->items[(size_t)item].flags & MF_POPUP))
                    Activate(item, FALSE);
            }
        }
        else if (barItem >= 0)
        {
            if (barItem == s_loop.barSel && !s_loop.levels.empty())
                s_loop.levels.clear();
            else
                OpenBar(barItem, FALSE);
        }
        else
            s_loop.done = TRUE; // a click elsewhere closes the menu
    }
    else if (down == FALSE)
    {
        s_loop.mouseDown = FALSE;
        if (level >= 0 && item >= 0)
        {
            s_loop.levels.resize((size_t)level + 1);
            UserMenu* m = UserMenuGet(s_loop.levels.back().menu);
            if (m && !(m->items[(size_t)item].flags & MF_POPUP))
                Choose(m->items[(size_t)item]);
        }
    }
    else
    {
        // Movement: follow the pointer over pop-up items and, with a pop-up open, bar items.
        if (level >= 0 && item >= 0 && s_loop.levels[(size_t)level].sel != item)
        {
            s_loop.levels.resize((size_t)level + 1);
            Select(item);
        }
        else if (barItem >= 0 && barItem != s_loop.barSel && !s_loop.levels.empty())
            OpenBar(barItem, FALSE);
    }
    if (IsWindow(s_loop.hwnd))
        BackendWindowChanged(s_loop.hwnd);
    return TRUE;
}

static void RunLoop(HWND hwnd, HMENU bar, HMENU popup, int x, int y, char mnemonic, int mouseItem);

void UserMenuLoop(HWND hwnd, char mnemonic, int mouseItem)
{
    UserWindow* w = UserFind(hwnd);
    if (s_loop.active || !w || !UserMenuGet(w->menu))
        return;
    if (mnemonic)
    {
        // Alt + a key with no title of that letter only beeps; no loop starts.
        UserMenu* bar = UserMenuGet(w->menu);
        BOOL found = FALSE;
        for (const UserMenuItem& it : bar->items)
            found = found || Mnemonic(it.text) == tolower((unsigned char)mnemonic);
        if (!found)
        {
            MessageBeep(0);
            return;
        }
    }
    RunLoop(hwnd, w->menu, NULL, 0, 0, mnemonic, mouseItem);
}

// The system menu of a window: Restore, Move, Size, Minimize, Maximize and Close, each enabled
// as the window allows (this platform moves and sizes by the mouse only, and never maximises).
void UserSystemMenuLoop(HWND hwnd, int x, int y)
{
    UserWindow* w = UserFind(hwnd);
    if (s_loop.active || !w)
        return;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    UINT grey = MF_GRAYED;
    AppendMenuA(menu, MF_STRING | (w->minimized ? 0 : grey), SC_RESTORE, "&Restore");
    AppendMenuA(menu, MF_STRING | grey, SC_MOVE, "&Move");
    AppendMenuA(menu, MF_STRING | grey, SC_SIZE, "&Size");
    AppendMenuA(menu, MF_STRING | ((w->style & WS_MINIMIZEBOX) && !w->minimized ? 0 : grey),
                SC_MINIMIZE, "Mi&nimize");
    AppendMenuA(menu, MF_STRING | grey, SC_MAXIMIZE, "Ma&ximize");
    AppendMenuA(menu, MF_SEPARATOR, 0, NULL);
    AppendMenuA(menu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    RunLoop(hwnd, NULL, menu, x, y, 0, -1);
    DestroyMenu(menu);
}

// The modal loop over a menu bar, or over one pop-up (`popup`, opened at x, y).
static void RunLoop(HWND hwnd, HMENU bar, HMENU popup, int x, int y, char mnemonic, int mouseItem)
{
    s_loop = Loop();
    s_loop.active = TRUE;
    s_loop.hwnd = hwnd;
    s_loop.bar = bar;
    s_loop.system = popup != NULL;
    s_loop.barSel = popup ? -1 : 0;
    UserSend(hwnd, WM_ENTERMENULOOP, FALSE, 0);
    if (IsWindow(hwnd))
        UserSend(hwnd, WM_INITMENU, (WPARAM)(popup ? popup : s_loop.bar), 0);
    if (IsWindow(hwnd))
    {
        if (popup)
            OpenPopup(popup, x, y, 0, TRUE);
        else if (mouseItem >= 0)
            OpenBar(mouseItem, FALSE);
        else if (mnemonic)
            Char(mnemonic);
        else
            UserSend(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0), (LPARAM)s_loop.bar);
    }
    BOOL liveInput = BackendHas(BACKEND_CAP_LIVE_INPUT);
    while (!s_loop.done && IsWindow(hwnd))
    {
        if (s_loop.system && s_loop.levels.empty())
            break; // the system menu closed (Escape, a click elsewhere)
        BackendWindowChanged(hwnd);
        MSG m;
        if (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
        {
            switch (m.message)
            {
                case WM_QUIT:
                    PostQuitMessage((int)m.wParam);
                    s_loop.done = TRUE;
                    break;
                case WM_KEYDOWN:
                case WM_SYSKEYDOWN:
                    Key((UINT)m.wParam);
                    if (!s_loop.done)
                    {
                        // Characters for mnemonics.
                        TranslateMessage(&m);
                    }
                    break;
                case WM_CHAR:
                case WM_SYSCHAR:
                    if (m.wParam > ' ' && m.wParam < 127)
                        Char((char)m.wParam);
                    break;
                case WM_KEYUP:
                case WM_SYSKEYUP:
                case WM_LBUTTONDOWN:
                case WM_LBUTTONUP:
                    break;
                default:
                    DispatchMessageA(&m);
                    break;
            }
            continue;
        }
        if (!liveInput && !BackendScriptPending())
        {
            // Nothing more can come in: the menu closes rather than wait for ever.
            s_loop.done = TRUE;
            break;
        }
        // Sleeps as a message box does, until input (the mouse moving over the menu counts),
        // a scripted event or the next timer; the menu is drawn again after each wake.
        BackendWaitEvents(UserTimerWait());
    }
    s_loop.levels.clear();
    BOOL choose = s_loop.choose;
    UINT chosen = s_loop.chosen;
    s_loop.active = FALSE;
    if (IsWindow(hwnd))
        UserSend(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    if (IsWindow(hwnd))
        UserSend(hwnd, WM_EXITMENULOOP, FALSE, 0);
    if (IsWindow(hwnd))
    {
        BackendWindowChanged(hwnd);
        if (choose && s_loop.system)
            UserPost(hwnd, WM_SYSCOMMAND, chosen, 0, FALSE);
        else if (choose)
            UserPost(hwnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0, FALSE);
    }
}

// "Title/Item[/Item]": each part compared with an item's text without '&', without the part
// after a tab, and without regard to case.
static BOOL SameLabel(const std::string& text, const std::string& want)
{
    std::string a;
    std::string left = LeftPart(text);
    for (size_t i = 0; i < left.size(); i++)
    {
        if (left[i] == '&' && i + 1 < left.size())
            i++;
        a += left[i];
    }
    std::string b;
    std::string wl = LeftPart(want);
    for (size_t i = 0; i < wl.size(); i++)
    {
        if (wl[i] == '&' && i + 1 < wl.size())
            i++;
        b += wl[i];
    }
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

BOOL UserInputMenuPath(HWND hwnd, const char* path)
{
    UserWindow* w = UserFind(hwnd);
    if (!w || !path)
        return FALSE;
    std::vector<std::string> parts;
    std::string s = path, cur;
    for (char c : s)
        if (c == '/')
        {
            parts.push_back(cur);
            cur.clear();
        }
        else
            cur += c;
    parts.push_back(cur);
    HMENU menu = w->menu;
    for (size_t p = 0; p < parts.size(); p++)
    {
        UserMenu* m = UserMenuGet(menu);
        if (!m)
            return FALSE;
        const UserMenuItem* found = NULL;
        for (const UserMenuItem& it : m->items)
            if (!(it.flags & MF_SEPARATOR) && SameLabel(it.text, parts[p]))
            {
                found = &it;
                break;
            }
        if (!found || (found->flags & (MF_GRAYED | MF_DISABLED)))
            return FALSE;
        if (p + 1 == parts.size())
        {
            if (found->flags & MF_POPUP)
                return FALSE;
            UserInputCommand(hwnd, (UINT)found->id);
            return TRUE;
        }
        if (!(found->flags & MF_POPUP))
            return FALSE;
        menu = (HMENU)found->id;
    }
    return FALSE;
}
