// gdi_draw.cpp: drawing on pixel targets: filled rectangles and text in the platform's font.
#include <windows.h>

#include "gdi/gdi_font.h"
#include "gdi/gdi_internal.h"

void GdiTargetInit(GdiTarget* t, DWORD* pixels, LONG pitch, int width, int height)
{
    t->bits = (BYTE*)pixels;
    t->pitch = pitch;
    t->width = width;
    t->height = height;
    t->bpp = 32;
    t->clip = RECT{0, 0, width, height};
}

static inline void Put(const GdiTarget* t, int x, int y, DWORD xrgb)
{
    BYTE* p = t->bits + (ptrdiff_t)y * t->pitch;
    if (t->bpp == 32)
        ((DWORD*)p)[x] = xrgb;
    else
    {
        p += x * 3;
        p[0] = (BYTE)xrgb;
        p[1] = (BYTE)(xrgb >> 8);
        p[2] = (BYTE)(xrgb >> 16);
    }
}

static inline DWORD Get(const GdiTarget* t, int x, int y)
{
    const BYTE* p = t->bits + (ptrdiff_t)y * t->pitch;
    if (t->bpp == 32)
        return ((const DWORD*)p)[x] & 0xFFFFFF;
    p += x * 3;
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16);
}

static void Clip(const GdiTarget* t, int* l, int* tp, int* r, int* b)
{
    RECT c = t->clip;
    if (c.left < 0)
        c.left = 0;
    if (c.top < 0)
        c.top = 0;
    if (c.right > t->width)
        c.right = t->width;
    if (c.bottom > t->height)
        c.bottom = t->height;
    if (*l < c.left)
        *l = c.left;
    if (*tp < c.top)
        *tp = c.top;
    if (*r > c.right)
        *r = c.right;
    if (*b > c.bottom)
        *b = c.bottom;
}

void GdiFill(const GdiTarget* t, int left, int top, int right, int bottom, DWORD xrgb)
{
    if (!t || !t->bits)
        return;
    Clip(t, &left, &top, &right, &bottom);
    for (int y = top; y < bottom; y++)
        for (int x = left; x < right; x++)
            Put(t, x, y, xrgb);
}

int GdiFontHeight(void)
{
    return kGdiFontHeight;
}

static const GdiGlyph* Glyph(unsigned char c)
{
    if (c < 32 || c > 126)
        c = '?';
    return &kGdiGlyphs[c - 32];
}

int GdiTextWidth(const char* text, int length, BOOL mnemonics)
{
    int width = 0;
    for (int i = 0; text && i < length; i++)
    {
        if (mnemonics && text[i] == '&' && i + 1 < length)
            i++;
        width += Glyph((unsigned char)text[i])->width;
    }
    return width;
}

static void DrawGlyph(const GdiTarget* t, int x, int y, const GdiGlyph* g, DWORD xrgb)
{
    int l = x, tp = y, r = x + g->width, b = y + kGdiFontHeight;
    Clip(t, &l, &tp, &r, &b);
    const unsigned char* cell = kGdiFontBits + g->offset;
    for (int py = tp; py < b; py++)
        for (int px = l; px < r; px++)
        {
            unsigned a = cell[(py - y) * g->width + (px - x)];
            if (a == 0)
                continue;
            if (a == 255)
            {
                Put(t, px, py, xrgb);
                continue;
            }
            DWORD under = Get(t, px, py), out = 0;
            for (int s = 0; s < 24; s += 8)
            {
                unsigned u = (under >> s) & 0xFF, v = (xrgb >> s) & 0xFF;
                out |= (DWORD)((u * (255 - a) + v * a + 127) / 255) << s;
            }
            Put(t, px, py, out);
        }
}

int GdiDrawText(const GdiTarget* t, int x, int y, const char* text, int length, DWORD xrgb,
                BOOL mnemonics)
{
    if (!t || !t->bits || !text)
        return 0;
    int start = x;
    for (int i = 0; i < length; i++)
    {
        BOOL underline = FALSE;
        if (mnemonics && text[i] == '&' && i + 1 < length)
        {
            i++;
            underline = text[i] != '&';
        }
        const GdiGlyph* g = Glyph((unsigned char)text[i]);
        DrawGlyph(t, x, y, g, xrgb);
        if (underline)
            GdiFill(t, x, y + kGdiFontAscent + 1, x + g->width - 1, y + kGdiFontAscent + 2, xrgb);
        x += g->width;
    }
    return x - start;
}
