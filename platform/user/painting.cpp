// painting.cpp: BeginPaint/EndPaint, GetDC/GetWindowDC/ReleaseDC, and the default background.
#include <windows.h>

#include "gdi/gdi_internal.h"
#include "user/user_local.h"

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps)
{
    UserWindow* w = UserFind(hwnd);
    if (!w || !ps)
        return NULL;
    memset(ps, 0, sizeof *ps);
    RECT all = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    ps->rcPaint = w->updatePending ? w->update : all;
    BOOL erase = w->erase;
    w->updatePending = FALSE;
    w->erase = FALSE;
    ps->hdc = GdiCreateWindowDC(hwnd, FALSE);
    if (erase && ps->hdc)
        ps->fErase = !UserSend(hwnd, WM_ERASEBKGND, (WPARAM)ps->hdc, 0);
    return ps->hdc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* ps)
{
    if (!ps)
        return FALSE;
    GdiReleaseWindowDC(hwnd, ps->hdc);
    return TRUE;
}

void UserPaintDefault(HWND hwnd)
{
    PAINTSTRUCT ps;
    if (BeginPaint(hwnd, &ps))
        EndPaint(hwnd, &ps);
}

void UserEraseBackground(HWND hwnd, HDC hdc)
{
    UserWindow* w = UserFind(hwnd);
    if (!w || !hdc || !w->cls->wc.hbrBackground)
        return;
    RECT r = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    HBRUSH brush = w->cls->wc.hbrBackground;
    // A system colour index + 1 stands for that colour's brush.
    if ((uintptr_t)brush <= 31)
    {
        static const COLORREF colours[32] = {0xC0C0C0, 0x808000, 0x800000, 0x808080, 0xC0C0C0,
                                             0xFFFFFF, 0x000000, 0x000000, 0x000000};
        UINT index = (UINT)(uintptr_t)brush - 1;
        HBRUSH solid = CreateSolidBrush(index < 32 ? colours[index] : 0);
        FillRect(hdc, &r, solid);
        DeleteObject(solid);
        return;
    }
    FillRect(hdc, &r, brush);
}

HDC WINAPI GetDC(HWND hwnd)
{
    if (hwnd && !UserFind(hwnd))
        return NULL;
    return GdiCreateWindowDC(hwnd, FALSE);
}

HDC WINAPI GetWindowDC(HWND hwnd)
{
    if (hwnd && !UserFind(hwnd))
        return NULL;
    return GdiCreateWindowDC(hwnd, TRUE);
}

int WINAPI ReleaseDC(HWND hwnd, HDC hdc)
{
    return GdiReleaseWindowDC(hwnd, hdc) ? 1 : 0;
}
