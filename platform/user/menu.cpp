// menu.cpp: menu objects: building, states, lookups by command (searching pop-ups too, as
// Windows does) or by position, and attaching a bar to a window.
#include <windows.h>

#include "backend/backend_internal.h"
#include "kernel/kernel_internal.h"
#include "user/user_local.h"

#include <string.h>

#include <map>
#include <memory>

namespace
{
std::map<HMENU, std::unique_ptr<UserMenu>> s_menus;
uintptr_t s_nextMenu = 0x20010;
[[maybe_unused]] const bool s_menusCounted =
    KernelRegisterObjectCount("menus", [] { return (long)s_menus.size(); });

const UINT kStateBits =
    MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP;
const UINT kTypeBits = MF_POPUP | MF_SEPARATOR;

HMENU NewMenu(BOOL popup)
{
    auto m = std::make_unique<UserMenu>();
    m->handle = (HMENU)s_nextMenu;
    s_nextMenu += 0x10;
    m->popup = popup;
    HMENU h = m->handle;
    s_menus[h] = std::move(m);
    return h;
}

// Finds an item by command (depth first through pop-ups) or by position.
BOOL Locate(HMENU menu, UINT item, UINT flags, UserMenu** owner, size_t* index, int depth = 0)
{
    UserMenu* m = UserMenuGet(menu);
    if (!m || depth > 16)
        return FALSE;
    if (flags & MF_BYPOSITION)
    {
        if (item >= m->items.size())
            return FALSE;
        *owner = m;
        *index = item;
        return TRUE;
    }
    for (size_t i = 0; i < m->items.size(); i++)
    {
        UserMenuItem& it = m->items[i];
        if (it.flags & MF_POPUP)
        {
            if (Locate((HMENU)it.id, item, flags, owner, index, depth + 1))
                return TRUE;
        }
        else if (!(it.flags & MF_SEPARATOR) && it.id == item)
        {
            *owner = m;
            *index = i;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL MakeItem(UINT flags, UINT_PTR id, LPCSTR text, UserMenuItem* out)
{
    if (flags & (MF_BITMAP | MF_OWNERDRAW))
        return FALSE; // only strings, pop-ups and separators are drawn by this platform
    out->flags = flags & (kStateBits | kTypeBits);
    out->flags &= ~MF_HILITE;
    if (flags & MF_POPUP)
    {
        if (!UserMenuIsValid((HMENU)id))
            return FALSE;
        UserMenuGet((HMENU)id)->popup = TRUE;
    }
    out->id = (flags & MF_SEPARATOR) ? 0 : id;
    if (!(flags & MF_POPUP))
        out->id &= 0xFFFF; // command identifiers are 16 bits wide
    out->text = (flags & MF_SEPARATOR) || !text ? std::string() : std::string(text).substr(0, 255);
    return TRUE;
}

void Changed(HMENU menu)
{
    // Redraw any window whose bar shows this menu (directly or as one of its pop-ups).
    (void)menu;
    for (UserWindow* w : UserWindows())
        if (w->menu)
            BackendWindowChanged(w->hwnd);
}
} // namespace

UserMenu* UserMenuGet(HMENU menu)
{
    auto it = s_menus.find(menu);
    return it == s_menus.end() ? NULL : it->second.get();
}

BOOL UserMenuIsValid(HMENU menu)
{
    return UserMenuGet(menu) != NULL;
}

void UserMenuReset(void)
{
    s_menus.clear();
    s_nextMenu = 0x20010;
}

void UserDestroyMenuTree(HMENU menu)
{
    UserMenu* m = UserMenuGet(menu);
    if (!m)
        return;
    std::vector<HMENU> children;
    for (const UserMenuItem& it : m->items)
        if (it.flags & MF_POPUP)
            children.push_back((HMENU)it.id);
    s_menus.erase(menu);
    for (HMENU c : children)
        UserDestroyMenuTree(c);
}

HMENU WINAPI CreateMenu(void)
{
    HRESULT hr;
    if (PlatformFault("CreateMenu", &hr))
        return NULL;
    return NewMenu(FALSE);
}

HMENU WINAPI CreatePopupMenu(void)
{
    HRESULT hr;
    if (PlatformFault("CreatePopupMenu", &hr))
        return NULL;
    return NewMenu(TRUE);
}

BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text)
{
    HRESULT hr;
    if (PlatformFault("AppendMenuA", &hr))
        return FALSE;
    UserMenu* m = UserMenuGet(menu);
    UserMenuItem item;
    if (!m || !MakeItem(flags, id, text, &item) || (HMENU)id == menu)
        return FALSE;
    m->items.push_back(item);
    Changed(menu);
    return TRUE;
}

BOOL WINAPI InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text)
{
    UserMenu* m = UserMenuGet(menu);
    UserMenuItem item;
    if (!m || !MakeItem(flags & ~MF_BYPOSITION, id, text, &item))
        return FALSE;
    size_t at = m->items.size();
    if (flags & MF_BYPOSITION)
    {
        if (position < at)
            at = position;
    }
    else
    {
        UserMenu* owner;
        size_t index;
        if (!Locate(menu, position, MF_BYCOMMAND, &owner, &index))
            return FALSE;
        m = owner;
        at = index;
    }
    m->items.insert(m->items.begin() + at, item);
    Changed(menu);
    return TRUE;
}

BOOL WINAPI ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text)
{
    UserMenu* owner;
    size_t index;
    UserMenuItem item;
    if (!Locate(menu, position, flags & MF_BYPOSITION, &owner, &index) ||
        !MakeItem(flags & ~MF_BYPOSITION, id, text, &item))
        return FALSE;
    owner->items[index] = item;
    Changed(menu);
    return TRUE;
}

BOOL WINAPI DestroyMenu(HMENU menu)
{
    if (!UserMenuIsValid(menu))
        return FALSE;
    UserDestroyMenuTree(menu);
    for (UserWindow* w : UserWindows())
        if (w->menu == menu)
            BackendWindowChanged(w->hwnd);
    return TRUE;
}

static BOOL Take(HMENU menu, UINT position, UINT flags, BOOL destroy)
{
    UserMenu* owner;
    size_t index;
    if (!Locate(menu, position, flags & MF_BYPOSITION, &owner, &index))
        return FALSE;
    UserMenuItem item = owner->items[index];
    owner->items.erase(owner->items.begin() + index);
    if (destroy && (item.flags & MF_POPUP))
        UserDestroyMenuTree((HMENU)item.id);
    Changed(menu);
    return TRUE;
}

BOOL WINAPI RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    return Take(menu, position, flags, FALSE);
}

BOOL WINAPI DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    return Take(menu, position, flags, TRUE);
}

int WINAPI GetMenuItemCount(HMENU menu)
{
    UserMenu* m = UserMenuGet(menu);
    return m ? (int)m->items.size() : -1;
}

UINT WINAPI GetMenuItemID(HMENU menu, int position)
{
    UserMenu* m = UserMenuGet(menu);
    if (!m || position < 0 || (size_t)position >= m->items.size())
        return (UINT)-1;
    const UserMenuItem& it = m->items[(size_t)position];
    if (it.flags & MF_POPUP)
        return (UINT)-1;
    return (UINT)it.id;
}

HMENU WINAPI GetSubMenu(HMENU menu, int position)
{
    UserMenu* m = UserMenuGet(menu);
    if (!m || position < 0 || (size_t)position >= m->items.size())
        return NULL;
    const UserMenuItem& it = m->items[(size_t)position];
    return (it.flags & MF_POPUP) ? (HMENU)it.id : NULL;
}

UINT WINAPI GetMenuState(HMENU menu, UINT id, UINT flags)
{
    UserMenu* owner;
    size_t index;
    if (!Locate(menu, id, flags & MF_BYPOSITION, &owner, &index))
        return (UINT)-1;
    const UserMenuItem& it = owner->items[index];
    UINT state = it.flags & (kStateBits | kTypeBits);
    if (it.flags & MF_POPUP)
    {
        // A pop-up reports its item count in the high byte.
        UserMenu* sub = UserMenuGet((HMENU)it.id);
        UINT count = sub ? (UINT)sub->items.size() : 0;
        state = (state & 0xFF) | ((count & 0xFF) << 8);
    }
    return state;
}

int WINAPI GetMenuStringA(HMENU menu, UINT id, LPSTR buffer, int size, UINT flags)
{
    UserMenu* owner;
    size_t index;
    if (!Locate(menu, id, flags & MF_BYPOSITION, &owner, &index))
        return 0;
    const std::string& text = owner->items[index].text;
    if (!buffer || size <= 0)
        return (int)text.size();
    int n = (int)text.size();
    if (n > size - 1)
        n = size - 1;
    memcpy(buffer, text.data(), (size_t)n);
    buffer[n] = '\0';
    return n;
}

DWORD WINAPI CheckMenuItem(HMENU menu, UINT id, UINT check)
{
    UserMenu* owner;
    size_t index;
    if (!Locate(menu, id, check & MF_BYPOSITION, &owner, &index))
        return (DWORD)-1;
    UserMenuItem& it = owner->items[index];
    DWORD previous = it.flags & MF_CHECKED;
    it.flags = (it.flags & ~MF_CHECKED) | (check & MF_CHECKED);
    Changed(menu);
    return previous;
}

BOOL WINAPI EnableMenuItem(HMENU menu, UINT id, UINT enable)
{
    UserMenu* owner;
    size_t index;
    if (!Locate(menu, id, enable & MF_BYPOSITION, &owner, &index))
        return -1;
    UserMenuItem& it = owner->items[index];
    UINT previous = it.flags & (MF_GRAYED | MF_DISABLED);
    it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    Changed(menu);
    return (BOOL)previous;
}

HMENU WINAPI GetMenu(HWND hwnd)
{
    UserWindow* w = UserFind(hwnd);
    return w ? w->menu : NULL;
}

BOOL WINAPI SetMenu(HWND hwnd, HMENU menu)
{
    UserWindow* w = UserFind(hwnd);
    if (!w || (menu && !UserMenuIsValid(menu)) || ((w->style & WS_CHILD) && menu))
        return FALSE;
    // The window keeps its outer rectangle; the client area gives or takes the bar's height,
    // with the messages of a frame change (WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE).
    w->menu = menu;
    if (menu)
        UserMenuGet(menu)->popup = FALSE;
    if (!w->minimized)
        UserSetWindowRect(w, &w->rect, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    if (IsWindow(hwnd))
        BackendWindowChanged(hwnd);
    return TRUE;
}

BOOL WINAPI DrawMenuBar(HWND hwnd)
{
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return FALSE;
    // Items of another width may wrap the bar onto more or fewer rows: the client area follows.
    if (w->menu && !w->minimized &&
        w->client.top != w->rect.top + UserFrameSize(w->style) +
                             (UserHasCaption(w->style) ? USER_CAPTION : 0) + UserMenuBarHeight(w))
        UserSetWindowRect(w, &w->rect, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    if (IsWindow(hwnd))
        BackendWindowChanged(hwnd);
    return TRUE;
}

int UserMenuBarHeight(UserWindow* w)
{
    if (!w->menu)
        return 0;
    int width = (w->rect.right - w->rect.left) - 2 * UserFrameSize(w->style);
    return UserMenuBarRows(w->menu, width) * USER_MENU;
}
