// msgbox_dialog.cpp: the message box drawn by the platform, in the look of the frame and the
// menus: a captioned window with an icon, the text and a row of buttons, centred on its owner.
// It is modal: until it is answered, input for other windows is dropped while their other
// messages (painting, timers) still run. Enter takes the focused button, Escape cancels where
// the box can be cancelled, Tab and the arrow keys move the focus, a button's first letter
// chooses it; a click on a button chooses it, the close box cancels.
#include <windows.h>

#include "backend/backend_internal.h"
#include "gdi/gdi_internal.h"
#include "user/user_draw.h"
#include "user/user_local.h"

#include <string.h>

#include <string>
#include <vector>

namespace
{
const int kButtonW = 75, kButtonH = 23, kGap = 6, kMargin = 12, kIcon = 32;

struct Button
{
    int id;
    const char* text;
};

struct Box
{
    HWND hwnd = NULL;
    std::string text;
    UINT type = 0;
    std::vector<Button> buttons;
    int focus = 0;
    int pressed = -1; // button held down by the mouse
    int answer = 0;
    int cancel = 0; // the answer of Escape and the close box, 0: none
} s_box;

std::vector<Button> ButtonsOf(UINT type)
{
    switch (type & 0xF)
    {
        case MB_OKCANCEL:
            return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
        case MB_YESNOCANCEL:
            return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
        case MB_YESNO:
            return {{IDYES, "Yes"}, {IDNO, "No"}};
        case MB_RETRYCANCEL:
            return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
        default:
            return {{IDOK, "OK"}};
    }
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;)
    {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
        if (end == std::string::npos)
            return out;
        start = end + 1;
    }
}

BOOL HasIcon(UINT type)
{
    return (type & 0xF0) != 0;
}

// The client size the text, icon and buttons need.
SIZE ClientSize(const std::string& text, UINT type, size_t buttons)
{
    std::vector<std::string> lines = Lines(text);
    int textW = 0;
    for (const std::string& l : lines)
    {
        int w = GdiTextWidth(l.c_str(), (int)l.size(), FALSE);
        textW = w > textW ? w : textW;
    }
    int textH = (int)lines.size() * (GdiFontHeight() + 2);
    int iconW = HasIcon(type) ? kIcon + kMargin : 0;
    int rowW = (int)buttons * kButtonW + ((int)buttons - 1) * kGap;
    int w = kMargin + iconW + textW + kMargin;
    if (w < rowW + 2 * kMargin)
        w = rowW + 2 * kMargin;
    if (w < 120)
        w = 120;
    int bodyH = textH > (HasIcon(type) ? kIcon : 0) ? textH : kIcon;
    SIZE s = {w, kMargin + bodyH + kMargin + kButtonH + kMargin};
    return s;
}

RECT ButtonRect(int index, int clientW, int clientH)
{
    int n = (int)s_box.buttons.size();
    int rowW = n * kButtonW + (n - 1) * kGap;
    int x = (clientW - rowW) / 2 + index * (kButtonW + kGap);
    int y = clientH - kMargin - kButtonH;
    RECT r = {x, y, x + kButtonW, y + kButtonH};
    return r;
}

void DrawIcon(const GdiTarget* t, int x, int y, UINT type)
{
    UINT kind = type & 0xF0;
    DWORD disc = kind == MB_ICONERROR ? 0xFF0000 : kind == MB_ICONWARNING ? 0xFFFF00 : 0x0000FF;
    DWORD ink = kind == MB_ICONWARNING ? 0x000000 : 0xFFFFFF;
    for (int row = 0; row < kIcon; row++)
    {
        // A disc (a triangle for a warning), a pixel row at a time.
        int half;
        if (kind == MB_ICONWARNING)
            half = (row + 1) / 2;
        else
        {
            int d = 2 * row + 1 - kIcon;
            int r2 = kIcon * kIcon - d * d;
            half = 0;
            while ((2 * half + 2) * (2 * half + 2) <= r2)
                half++;
        }
        GdiFill(t, x + kIcon / 2 - half, y + row, x + kIcon / 2 + half, y + row + 1, disc);
    }
    const char* glyph = kind == MB_ICONERROR      ? "X"
                        : kind == MB_ICONWARNING  ? "!"
                        : kind == MB_ICONQUESTION ? "?"
                                                  : "i";
    int gw = GdiTextWidth(glyph, 1, FALSE);
    GdiDrawText(t, x + (kIcon - gw) / 2, y + (kIcon - GdiFontHeight()) / 2 + 2, glyph, 1, ink,
                FALSE);
}

void Paint(HWND hwnd)
{
    DWORD* pixels;
    LONG pitch;
    DWORD w, h;
    if (!BackendLockClient(hwnd, &pixels, &pitch, &w, &h))
        return;
    GdiTarget t;
    GdiTargetInit(&t, pixels, pitch, (int)w, (int)h);
    GdiFill(&t, 0, 0, (int)w, (int)h, USER_FACE);
    int textX = kMargin;
    if (HasIcon(s_box.type))
    {
        DrawIcon(&t, kMargin, kMargin, s_box.type);
        textX += kIcon + kMargin;
    }
    int y = kMargin;
    for (const std::string& l : Lines(s_box.text))
    {
        GdiDrawText(&t, textX, y, l.c_str(), (int)l.size(), 0x000000, FALSE);
        y += GdiFontHeight() + 2;
    }
    for (size_t i = 0; i < s_box.buttons.size(); i++)
    {
        RECT r = ButtonRect((int)i, (int)w, (int)h);
        BOOL focused = (int)i == s_box.focus;
        if (focused) // the default button's dark outline
        {
            UserDrawEdge(&t, r, USER_DARK, USER_DARK);
            r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        }
        if ((int)i == s_box.pressed)
        {
            GdiFill(&t, r.left, r.top, r.right, r.bottom, USER_FACE);
            UserDrawEdge(&t, r, USER_SHADOW, USER_SHADOW);
        }
        else
            UserDrawRaisedBox(&t, r);
        const char* label = s_box.buttons[i].text;
        int lw = GdiTextWidth(label, (int)strlen(label), FALSE);
        int shift = (int)i == s_box.pressed ? 1 : 0;
        GdiDrawText(&t, (r.left + r.right - lw) / 2 + shift,
                    (r.top + r.bottom - GdiFontHeight()) / 2 + shift, label, (int)strlen(label),
                    0x000000, FALSE);
        if (focused) // the focus rectangle, dotted
            for (int x = r.left + 3; x < r.right - 3; x += 2)
            {
                GdiFill(&t, x, r.top + 3, x + 1, r.top + 4, USER_DARK);
                GdiFill(&t, x, r.bottom - 4, x + 1, r.bottom - 3, USER_DARK);
            }
    }
    BackendUnlockClient(hwnd, NULL);
}

int ButtonAt(HWND hwnd, int x, int y)
{
    RECT c;
    GetClientRect(hwnd, &c);
    for (size_t i = 0; i < s_box.buttons.size(); i++)
    {
        RECT r = ButtonRect((int)i, c.right, c.bottom);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return (int)i;
    }
    return -1;
}

void Redraw(HWND hwnd)
{
    InvalidateRect(hwnd, NULL, FALSE);
}

void Key(HWND hwnd, UINT vk)
{
    int n = (int)s_box.buttons.size();
    if (vk == VK_RETURN || vk == VK_SPACE)
        s_box.answer = s_box.buttons[(size_t)s_box.focus].id;
    else if (vk == VK_ESCAPE)
        s_box.answer = s_box.cancel;
    else if (vk == VK_TAB || vk == VK_RIGHT || vk == VK_DOWN)
        s_box.focus = (s_box.focus + 1) % n;
    else if (vk == VK_LEFT || vk == VK_UP)
        s_box.focus = (s_box.focus + n - 1) % n;
    else
        for (const Button& b : s_box.buttons)
            if (vk == (UINT)b.text[0])
                s_box.answer = b.id;
    Redraw(hwnd);
}

LRESULT CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg)
    {
        case WM_PAINT:
        {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            Paint(hwnd);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_SYSCOMMAND:
            if ((wp & 0xFFF0) == SC_CLOSE)
            {
                s_box.answer = s_box.cancel;
                return 0;
            }
            break;
        case WM_KEYDOWN:
            // A key held since before the box (its repeats) answers nothing; the focus may
            // still move on repeats.
            if ((lp & ((LPARAM)1 << 30)) && wp != VK_TAB && wp != VK_LEFT && wp != VK_RIGHT &&
                wp != VK_UP && wp != VK_DOWN)
                return 0;
            Key(hwnd, (UINT)wp);
            return 0;
        case WM_LBUTTONDOWN:
            s_box.pressed = ButtonAt(hwnd, (short)LOWORD(lp), (short)HIWORD(lp));
            if (s_box.pressed >= 0)
                s_box.focus = s_box.pressed;
            Redraw(hwnd);
            return 0;
        case WM_LBUTTONUP:
        {
            int at = ButtonAt(hwnd, (short)LOWORD(lp), (short)HIWORD(lp));
            if (at >= 0 && at == s_box.pressed)
                s_box.answer = s_box.buttons[(size_t)at].id;
            s_box.pressed = -1;
            Redraw(hwnd);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// Disables or enables the owner of the box; TRUE when the state changed (a window that was
// disabled already stays so).
BOOL SetDisabled(HWND hwnd, BOOL disable)
{
    UserWindow* w = UserFind(hwnd);
    if (!w || ((w->style & WS_DISABLED) != 0) == (disable != FALSE))
        return FALSE;
    if (disable)
        w->style |= WS_DISABLED;
    else
        w->style &= ~(DWORD)WS_DISABLED;
    BackendWindowChanged(hwnd);
    return TRUE;
}

BOOL IsInput(UINT msg)
{
    // The keyboard messages (WM_KEYDOWN to WM_SYSDEADCHAR) and the mouse's (from WM_MOUSEMOVE).
    return (msg >= 0x0100 && msg <= 0x0109) || (msg >= 0x0200 && msg <= 0x020D);
}
} // namespace

int UserRunMessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    if (!BackendHas(BACKEND_CAP_LIVE_INPUT) || s_box.hwnd)
        return 0; // no one to answer it (or one is open already): the caller decides
    // The class is registered once per run of the window manager (a reset forgets it).
    WNDCLASSA wc = {};
    wc.lpfnWndProc = BoxProc;
    wc.lpszClassName = "PlatformMessageBox";
    if (!RegisterClassA(&wc) && GetLastError() != 1410) // ERROR_CLASS_ALREADY_EXISTS
        return 0;
    s_box = Box();
    s_box.text = text;
    s_box.type = type;
    s_box.buttons = ButtonsOf(type);
    for (const Button& b : s_box.buttons)
        if (b.id == IDCANCEL)
            s_box.cancel = IDCANCEL;
    if ((type & 0xF) == MB_OK)
        s_box.cancel = IDOK;
    UINT def = (type >> 8) & 0xF;
    s_box.focus = def < s_box.buttons.size() ? (int)def : 0;

    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    SIZE client = ClientSize(s_box.text, type, s_box.buttons.size());
    RECT r = {0, 0, client.cx, client.cy};
    AdjustWindowRect(&r, style, FALSE);
    int w = r.right - r.left, h = r.bottom - r.top;
    RECT over = {0, 0, 0, 0};
    DWORD sw = 0, sh = 0;
    BackendGetScreenMetrics(&sw, &sh, NULL);
    if (!owner || !GetWindowRect(owner, &over) || IsIconic(owner))
        SetRect(&over, 0, 0, (int)sw, (int)sh);
    int x = (over.left + over.right - w) / 2, y = (over.top + over.bottom - h) / 2;
    HWND box = CreateWindowExA(0, "PlatformMessageBox", caption, style, x, y, w, h, owner, NULL,
                               NULL, NULL);
    if (!box)
        return 0;
    s_box.hwnd = box;
    // Modal: the owner takes no input until the box is answered (a click on it brings the box
    // forward), and a window manager keeps the box above it.
    BOOL disabled = SetDisabled(owner, TRUE);
    ShowWindow(box, SW_SHOW);
    SetFocus(box);
    UpdateWindow(box);

    // The modal loop: the box's own messages, and everything but input for other windows.
    BOOL quit = FALSE;
    int quitCode = 0;
    while (!s_box.answer && IsWindow(box))
    {
        MSG m;
        if (!PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
        {
            WaitMessage();
            continue;
        }
        if (m.message == WM_QUIT)
        {
            quit = TRUE;
            quitCode = (int)m.wParam;
            s_box.answer = s_box.cancel ? s_box.cancel : s_box.buttons[0].id;
            break;
        }
        if (m.hwnd != box && IsInput(m.message))
            continue;
        DispatchMessageA(&m);
    }
    int answer = s_box.answer;
    s_box = Box();
    // As on Windows the owner is enabled before the box goes, so that it is the window that
    // becomes active: it gets its active caption and, from the display, the keyboard.
    if (disabled)
        SetDisabled(owner, FALSE);
    if (IsWindow(box))
        DestroyWindow(box);
    if (owner && IsWindow(owner))
        SetFocus(owner);
    if (quit)
        PostQuitMessage(quitCode);
    return answer;
}
