// frame.cpp: the drawn frame of a top-level window: the border, the caption with its icon,
// title and buttons, in the colours of the era. The menu bar inside it is drawn by the menus
// (menu_loop.cpp); the client area is left alone.
#include <windows.h>

#include "gdi/gdi_internal.h"
#include "user/user_draw.h"
#include "user/user_local.h"

#include <string>

namespace
{
const DWORD kFace = USER_FACE, kLight = USER_LIGHT, kShadow = USER_SHADOW, kDark = USER_DARK;
} // namespace

void UserDrawEdge(const GdiTarget* t, RECT r, DWORD topLeft, DWORD bottomRight)
{
    GdiFill(t, r.left, r.top, r.right, r.top + 1, topLeft);
    GdiFill(t, r.left, r.top, r.left + 1, r.bottom, topLeft);
    GdiFill(t, r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
    GdiFill(t, r.right - 1, r.top, r.right, r.bottom, bottomRight);
}

void UserDrawRaisedBox(const GdiTarget* t, RECT r)
{
    GdiFill(t, r.left, r.top, r.right, r.bottom, kFace);
    UserDrawEdge(t, r, kLight, kDark);
    RECT inner = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    UserDrawEdge(t, inner, kFace, kShadow);
}

// Caption buttons: 16 x 14, 2 pixels from the right edge and from each other.
BOOL UserOnSystemIcon(HWND hwnd, int x, int y)
{
    UserWindow* w = UserFind(hwnd);
    if (!w || !(w->style & WS_SYSMENU) || !UserHasCaption(w->style))
        return FALSE;
    int f = UserFrameSize(w->style);
    int left = w->rect.left + f, top = w->rect.top + f;
    return x >= left && x < left + 2 + 16 + 2 && y >= top && y < top + USER_CAPTION - 1;
}

void UserCaptionButtons(const RECT* window, DWORD style, RECT* close, RECT* minimize)
{
    int f = UserFrameSize(style);
    int top = window->top + f + 2;
    int right = window->right - f - 2;
    SetRect(close, right - 16, top, right, top + 14);
    if (style & WS_MINIMIZEBOX)
        SetRect(minimize, right - 16 - 2 - 16 - 16, top, right - 16 - 2 - 16, top + 14);
    else
        SetRect(minimize, 0, 0, 0, 0);
}

// A title too long for its caption ends in "..." where it is cut, as Windows shows it; with no
// room even for that, as much of the dots as fits.
static std::string FitTitle(const std::string& title, int room)
{
    if (GdiTextWidth(title.c_str(), (int)title.size(), FALSE) <= room)
        return title;
    std::string cut = title;
    while (!cut.empty())
    {
        cut.pop_back();
        while (!cut.empty() && cut.back() == ' ')
            cut.pop_back();
        std::string shown = cut + "...";
        if (GdiTextWidth(shown.c_str(), (int)shown.size(), FALSE) <= room)
            return shown;
    }
    return "...";
}

void UserDrawNonClient(HWND hwnd, DWORD* pixels, LONG pitch, int width, int height)
{
    UserWindow* w = UserFind(hwnd);
    if (!w)
        return;
    GdiTarget t;
    GdiTargetInit(&t, pixels, pitch, width, height);
    int ox = w->rect.left, oy = w->rect.top;
    int f = UserFrameSize(w->style);
    int cl = w->client.left - ox, ct = w->client.top - oy, cr = w->client.right - ox,
        cb = w->client.bottom - oy;
    // Everything outside the client area, in the face colour first.
    GdiFill(&t, 0, 0, width, ct, kFace);
    GdiFill(&t, 0, ct, cl, cb, kFace);
    GdiFill(&t, cr, ct, width, cb, kFace);
    GdiFill(&t, 0, cb, width, height, kFace);
    RECT all = {0, 0, width, height};
    if (f >= 2)
    {
        UserDrawEdge(&t, all, kFace, kDark);
        RECT inner = {1, 1, width - 1, height - 1};
        UserDrawEdge(&t, inner, kLight, kShadow);
    }
    else if (f == 1)
        UserDrawEdge(&t, all, kDark, kDark);

    BOOL active = UserAppActive() && UserActiveWindow() == hwnd;
    if (UserHasCaption(w->style))
    {
        int top = f, bottom = f + USER_CAPTION - 1;
        // A horizontal gradient, as the caption of the era.
        DWORD from = active ? 0x000080 : 0x808080, to = active ? 0x1084D0 : 0xC0C0C0;
        int span = width - 2 * f;
        for (int x = 0; x < span; x++)
        {
            DWORD c = 0;
            for (int shift = 0; shift < 24; shift += 8)
            {
                int a = (int)((from >> shift) & 0xFF), b = (int)((to >> shift) & 0xFF);
                c |= (DWORD)(a + (b - a) * x / (span > 1 ? span - 1 : 1)) << shift;
            }
            GdiFill(&t, f + x, top, f + x + 1, bottom, c);
        }
        int textX = f + 4;
        int iw = 0, ih = 0;
        const DWORD* icon = UserIconPixels(w->cls->wc.hIcon, &iw, &ih);
        if (icon && iw > 0 && ih > 0)
        {
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 16; x++)
                {
                    DWORD p = icon[(size_t)(y * ih / 16) * iw + (x * iw / 16)];
                    if ((p >> 24) >= 128)
                        GdiFill(&t, f + 2 + x, top + 1 + y, f + 3 + x, top + 2 + y, p & 0xFFFFFF);
                }
            textX = f + 2 + 16 + 4;
        }
        RECT close, minimize;
        UserCaptionButtons(&w->rect, w->style, &close, &minimize);
        int textRight = (w->style & WS_SYSMENU) ? close.left - ox - 4 : width - f - 4;
        if (minimize.right > minimize.left)
            textRight = minimize.left - ox - 4;
        GdiTarget titleClip = t;
        titleClip.clip.right = textRight > 0 ? textRight : 0;
        std::string title = FitTitle(w->title, textRight - textX);
        GdiDrawText(&titleClip, textX, top + (USER_CAPTION - 1 - GdiFontHeight()) / 2,
                    title.c_str(), (int)title.size(), active ? 0xFFFFFF : 0xC0C0C0, FALSE);
        if (w->style & WS_SYSMENU)
        {
            RECT b = {close.left - ox, close.top - oy, close.right - ox, close.bottom - oy};
            UserDrawRaisedBox(&t, b);
            for (int i = 0; i < 6; i++)
            {
                GdiFill(&t, b.left + 4 + i, b.top + 3 + i, b.left + 6 + i, b.top + 4 + i, kDark);
                GdiFill(&t, b.left + 4 + i, b.top + 8 - i, b.left + 6 + i, b.top + 9 - i, kDark);
            }
        }
        if (minimize.right > minimize.left)
        {
            RECT b = {minimize.left - ox, minimize.top - oy, minimize.right - ox,
                      minimize.bottom - oy};
            UserDrawRaisedBox(&t, b);
            GdiFill(&t, b.left + 4, b.bottom - 5, b.left + 10, b.bottom - 3, kDark);
            {
                // The maximise box stands beside it, greyed when the style does not allow it
                // (this platform never maximises).
                DWORD ink = (w->style & WS_MAXIMIZEBOX) ? kDark : kShadow;
                RECT m = {b.right, b.top, b.right + 16, b.bottom};
                UserDrawRaisedBox(&t, m);
                UserDrawEdge(&t, {m.left + 3, m.top + 2, m.right - 4, m.bottom - 3}, ink, ink);
                GdiFill(&t, m.left + 3, m.top + 3, m.right - 4, m.top + 4, ink);
            }
        }
    }

    UserDrawMenuBar(hwnd, &t, ox, oy);
}
