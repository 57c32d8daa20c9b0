// accel.cpp: accelerator tables and their translation. The first entry of the table that
// matches the key and the state of Alt, Ctrl and Shift wins; the command is sent (not posted)
// as WM_COMMAND with 1 in the high word of wParam.
#include <windows.h>

#include "kernel/kernel_internal.h"
#include "user/user_local.h"

#include <string.h>

#include <map>
#include <vector>

namespace
{
std::map<HACCEL, std::vector<ACCEL>> s_tables;
uintptr_t s_next = 0x30010;
} // namespace

void UserAccelReset(void)
{
    s_tables.clear();
    s_next = 0x30010;
}

HACCEL WINAPI CreateAcceleratorTableA(LPACCEL entries, int count)
{
    HRESULT hr;
    if (PlatformFault("CreateAcceleratorTableA", &hr))
        return NULL;
    if (!entries || count <= 0 || count > 32767)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    HACCEL h = (HACCEL)s_next;
    s_next += 0x10;
    std::vector<ACCEL>& table = s_tables[h];
    table.assign(entries, entries + count);
    for (ACCEL& a : table)
        a.fVirt &= FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT;
    return h;
}

int WINAPI CopyAcceleratorTableA(HACCEL table, LPACCEL out, int count)
{
    auto it = s_tables.find(table);
    if (it == s_tables.end())
        return 0;
    int n = (int)it->second.size();
    if (!out)
        return n;
    if (count < n)
        n = count < 0 ? 0 : count;
    for (int i = 0; i < n; i++)
        out[i] = it->second[(size_t)i];
    return n;
}

BOOL WINAPI DestroyAcceleratorTable(HACCEL table)
{
    return s_tables.erase(table) ? TRUE : FALSE;
}

// Resource loader: a table from the compiled script.
HACCEL UserCreateAccelFromResource(const ACCEL* entries, int count)
{
    return CreateAcceleratorTableA((LPACCEL)entries, count);
}

static BOOL CommandGreyed(HMENU menu, UINT id)
{
    if (!menu)
        return FALSE;
    UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
    return state != (UINT)-1 && (state & (MF_GRAYED | MF_DISABLED)) != 0;
}

int WINAPI TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG msg)
{
    if (!msg || !IsWindow(hwnd))
        return 0;
    auto found = s_tables.find(table);
    if (found == s_tables.end())
        return 0;
    UINT m = msg->message;
    BOOL virtualKey = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
    BOOL character = m == WM_CHAR || m == WM_SYSCHAR;
    if (!virtualKey && !character)
        return 0;
    BYTE held = 0;
    if (UserKeyDown(VK_SHIFT))
        held |= FSHIFT;
    if (UserKeyDown(VK_CONTROL))
        held |= FCONTROL;
    if (UserKeyDown(VK_MENU) || (msg->lParam & (1 << 29)))
        held |= FALT;
    for (const ACCEL& a : found->second)
    {
        BOOL matches;
        if (a.fVirt & FVIRTKEY)
            matches = virtualKey && a.key == (WORD)msg->wParam &&
                      (a.fVirt & (FSHIFT | FCONTROL | FALT)) == held;
        else
            // Character entries: the character itself; Alt must agree.
            matches = character && a.key == (WORD)msg->wParam &&
                      ((a.fVirt & FALT) != 0) == ((held & FALT) != 0);
        if (!matches)
            continue;
        HMENU menu = GetMenu(hwnd);
        if (IsIconic(hwnd) || CommandGreyed(menu, a.cmd))
            return 1; // the key is used up, but no command goes out
        if (menu && !(a.fVirt & FNOINVERT))
            SendMessageA(hwnd, WM_INITMENU, (WPARAM)menu, 0);
        if (IsWindow(hwnd))
            SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}
