// gdi_objects.cpp: GDI objects (stock and created brushes and pens, the one font, DIB
// sections) and device contexts (window client, whole window, screen, memory), with the
// drawing calls on them.
#include <windows.h>

#include "backend/backend.h"
#include "gdi/gdi_internal.h"
#include "kernel/kernel_internal.h"

#include <stdlib.h>
#include <string.h>

#include <map>
#include <vector>

// Keeps GDI objects and device contexts in two maps, keyed by handles that are running numbers
// rather than pointers. A drawing call finds its DC, acquires a Surface (the selected bitmap's
// storage or a locked window client area), shifts DC coordinates to target coordinates, draws and
// releases the surface. Bitmap storage comes from GdiAllocBits, belongs to the bitmap object and
// returns through GdiFreeBits when the object is deleted. A bitmap has to leave its memory DC, or
// that DC has to be deleted, before DeleteObject accepts it.
static GdiClientOffsetHook s_clientOffset = nullptr;

void GdiRegisterClientOffset(GdiClientOffsetHook hook)
{
    s_clientOffset = hook;
}

namespace
{
enum ObjType
{
    OBJ_BRUSH_T,
    OBJ_PEN_T,
    OBJ_FONT_T,
    OBJ_BITMAP_T
};

struct Object
{
    ObjType type;
    BOOL stock;
    UINT style;      // brush: BS_SOLID 0 / BS_NULL 1; pen: PS_SOLID / PS_NULL
    COLORREF colour; // brush and pen
    int width;       // pen
    // Bitmaps (always DIB sections here)
    BITMAPINFOHEADER header; // biHeight < 0: top-down
    // Red, green, blue. ReadPixel looks at the green one alone, to tell 5-6-5 from 5-5-5.
    DWORD masks[3];
    std::vector<RGBQUAD> colours;
    // Owned by the object unless it is stock, whose storage is a static array and must not reach
    // free.
    BYTE* bits;
    // The memory DC holding this bitmap, or NULL. Not kept for stock bitmaps, which may be in
    // several DCs at once.
    HDC selectedInto;
};

enum DcKind
{
    DC_CLIENT,
    DC_WINDOW,
    // Has no surface: Acquire fails for it, and text, FillRect and Rectangle report success
    // without drawing.
    DC_SCREEN,
    DC_MEMORY
};

// Holds handles, not pointers, so each use looks the object up again. `hwnd` is NULL for memory
// and screen DCs, and becomes NULL when the window goes away; `bitmap` is set for memory DCs
// alone.
struct Dc
{
    DcKind kind;
    HWND hwnd;
    HGDIOBJ pen, brush, font, bitmap;
    COLORREF textColour, bkColour;
    int bkMode;
    UINT align;
};

// Map nodes do not move, so a pointer from Find stays valid while other objects are added; it dies
// when its own entry is erased.
std::map<HGDIOBJ, Object> s_objects;

// The storage of the last large bitmap deleted, kept for the next one of about its size:
// pictures loaded one after another then reuse memory the system has already handed over
// instead of having fresh pages mapped in for every picture.
struct SpareBits
{
    BYTE* bits;
    size_t capacity;
};
SpareBits s_spare = {NULL, 0};
// Smaller blocks go straight back to the heap and leave the spare alone.
const size_t kSpareMinimum = 256 * 1024;
std::map<HDC, Dc> s_dcs;
uintptr_t s_nextObject = 0x50010;
uintptr_t s_nextDc = 0x60010;
// Exists for its initialiser, which registers the two live counts at program start. It stands
// after both maps because statics in one file are constructed in order.
[[maybe_unused]] const bool s_objectsCounted =
    KernelRegisterObjectCount("GDI objects", [] { return (long)s_objects.size(); }) &&
    KernelRegisterObjectCount("DCs", [] { return (long)s_dcs.size(); });
// Indexed by the stock object numbers. Slot 9 is not filled, so GetStockObject(9) gives NULL.
HGDIOBJ s_stock[18];
HBITMAP s_defaultBitmap; // the 1 x 1 monochrome bitmap a new memory DC holds
BYTE s_defaultBits[4];   // its one row: stock objects live as long as the program

// Stores a copy under the next number: the first handle is 0x50010, the second 0x50020. Numbers
// are not reused after a delete, so an old handle is not found instead of reaching a newer object,
// until PlatformGdiReset restarts the count.
HGDIOBJ NewObject(const Object& o)
{
    HGDIOBJ h = (HGDIOBJ)s_nextObject;
    s_nextObject += 0x10;
    s_objects[h] = o;
    return h;
}

Object* Find(HGDIOBJ h)
{
    auto it = s_objects.find(h);
    return it == s_objects.end() ? NULL : &it->second;
}

Dc* FindDc(HDC h)
{
    auto it = s_dcs.find(h);
    return it == s_dcs.end() ? NULL : &it->second;
}

// Builds the stock objects on first use. The white brush slot doubles as the "done" mark, so after
// PlatformGdiReset clears the table the next call builds them again.
void MakeStock()
{
    if (s_stock[WHITE_BRUSH])
        return;
    Object o = {};
    o.stock = TRUE;
    o.type = OBJ_BRUSH_T;
    const COLORREF brushes[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    for (int i = 0; i <= BLACK_BRUSH; i++)
    {
        o.colour = brushes[i];
        s_stock[i] = NewObject(o);
    }
    // One Object is reused for the whole series, so a field keeps its last value until it is set
    // again: every change of type below also has to reset the style.
    o.style = 1; // BS_NULL
    s_stock[NULL_BRUSH] = NewObject(o);
    o.type = OBJ_PEN_T;
    o.width = 1;
    o.style = PS_SOLID;
    o.colour = 0xFFFFFF;
    s_stock[WHITE_PEN] = NewObject(o);
    o.colour = 0;
    s_stock[BLACK_PEN] = NewObject(o);
    o.style = PS_NULL;
    s_stock[NULL_PEN] = NewObject(o);
    o.type = OBJ_FONT_T;
    o.style = 0;
    s_stock[SYSTEM_FONT] = NewObject(o);
    s_stock[DEFAULT_GUI_FONT] = s_stock[SYSTEM_FONT];
    for (int i : {10, 11, 12, 14, 15, 16})
        s_stock[i] = s_stock[SYSTEM_FONT]; // the other stock fonts are the same one font

    Object bm = {};
    bm.type = OBJ_BITMAP_T;
    bm.stock = TRUE;
    bm.header.biSize = sizeof(BITMAPINFOHEADER);
    bm.header.biWidth = 1;
    bm.header.biHeight = 1;
    bm.header.biPlanes = 1;
    bm.header.biBitCount = 1;
    memset(s_defaultBits, 0, sizeof s_defaultBits);
    bm.bits = s_defaultBits;
    // Index 0 is black and 1 is white; the zeroed row therefore reads as a black pixel.
    bm.colours = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    s_defaultBitmap = (HBITMAP)NewObject(bm);
}

// Bytes per row, rounded up to 4: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 words, 16
// bytes. The 64-bit product keeps a wide picture from overflowing before the division.
LONG Pitch(const BITMAPINFOHEADER& h)
{
    return (LONG)((((int64_t)h.biWidth * h.biBitCount + 31) / 32) * 4);
}

LONG Rows(const BITMAPINFOHEADER& h)
{
    return h.biHeight < 0 ? -h.biHeight : h.biHeight;
}

// Stock objects must exist first, because the defaults below are stock handles. The initialiser is
// positional and follows the order of Dc's fields: black pen, white brush, the font, the bitmap,
// then black text on an opaque white background.
HDC NewDc(DcKind kind, HWND hwnd)
{
    MakeStock();
    HDC h = (HDC)s_nextDc;
    s_nextDc += 0x10;
    Dc dc = {kind,
             hwnd,
             s_stock[BLACK_PEN],
             s_stock[WHITE_BRUSH],
             s_stock[SYSTEM_FONT],
             kind == DC_MEMORY ? (HGDIOBJ)s_defaultBitmap : NULL,
             0x000000,
             0xFFFFFF,
             OPAQUE,
             0};
    s_dcs[h] = dc;
    return h;
}

// A drawing surface for a DC, held for the duration of one call.
struct Surface
{
    GdiTarget t;
    int ox, oy; // DC coordinates to target coordinates
    // Set for window surfaces alone; it tells Release that there is a lock to give back.
    HWND locked;
    BOOL ok;
    // Palette-index bitmaps are read through their colour table.
    const Object* bitmap;
};

// Fills `s` with a target whose row 0 is the top row, however the pixels are stored. After TRUE on
// a window DC the client area stays locked until Release, so every exit past that point has to
// call it; after FALSE nothing is held.
BOOL Acquire(Dc* dc, Surface* s)
{
    memset(s, 0, sizeof *s);
    if (dc->kind == DC_MEMORY)
    {
        Object* b = Find(dc->bitmap);
        if (!b || !b->bits)
            return FALSE;
        s->bitmap = b;
        const BITMAPINFOHEADER& h = b->header;
        LONG pitch = Pitch(h), rows = Rows(h);
        s->t.width = h.biWidth;
        s->t.height = rows;
        s->t.bpp = h.biBitCount;
        if (h.biHeight > 0)
        {
            // Bottom-up storage is walked backwards from its last row, which is the top one: with
            // 4 rows of 16 bytes, `bits` starts at offset 48 with pitch -16, and row 3 lands on
            // offset 0.
            s->t.bits = b->bits + (size_t)(rows - 1) * pitch;
            s->t.pitch = -pitch;
        }
        else
        {
            s->t.bits = b->bits;
            s->t.pitch = pitch;
        }
        s->t.clip = RECT{0, 0, s->t.width, s->t.height};
        s->ok = TRUE;
        return TRUE;
    }
    if ((dc->kind == DC_CLIENT || dc->kind == DC_WINDOW) && dc->hwnd)
    {
        DWORD* pixels;
        LONG pitch;
        DWORD w, h;
        if (!BackendLockClient(dc->hwnd, &pixels, &pitch, &w, &h))
            return FALSE;
        GdiTargetInit(&s->t, pixels, pitch, (int)w, (int)h);
        s->locked = dc->hwnd;
        if (dc->kind == DC_WINDOW)
        {
            // Whole-window coordinates: only the client part of the window can be drawn on.
            POINT offset = {0, 0};
            if (s_clientOffset)
                s_clientOffset(dc->hwnd, &offset);
            // With the client area starting at (4, 23) in the window, the whole-window point (10,
            // 30) becomes (6, 7) on the target. Points in the frame turn negative and are clipped.
            s->ox = -offset.x;
            s->oy = -offset.y;
        }
        s->ok = TRUE;
        return TRUE;
    }
    return FALSE;
}

// Does nothing for a memory surface. `changed` is in target coordinates, with ox and oy already
// added, and may reach past the edges.
void Release(Surface* s, const RECT* changed)
{
    if (s->locked)
        BackendUnlockClient(s->locked, changed);
}

// Gives the pixel as 0x00RRGGBB, red in the high byte, which is the order GdiFill takes and the
// reverse of a COLORREF. It checks no bounds; x and y must lie on the target.
DWORD ReadPixel(const Surface* s, int x, int y)
{
    const BYTE* row = s->t.bits + (ptrdiff_t)y * s->t.pitch;
    switch (s->t.bpp)
    {
        case 32:
            return ((const DWORD*)row)[x] & 0xFFFFFF;
        case 24:
            return (DWORD)row[x * 3] | ((DWORD)row[x * 3 + 1] << 8) | ((DWORD)row[x * 3 + 2] << 16);
        case 16:
        {
            WORD v = (WORD)(row[x * 2] | (row[x * 2 + 1] << 8));
            DWORD r, g, b;
            if (s->bitmap && s->bitmap->header.biCompression == BI_BITFIELDS &&
                s->bitmap->masks[1] == 0x07E0)
            {
                r = (v >> 11) & 31;
                g = (v >> 5) & 63;
                b = v & 31;
                // Each field is stretched so that full stays full: 31 becomes 255, and 16 becomes
                // 4080 / 31 = 131, rounded down.
                return ((r * 255 / 31) << 16) | ((g * 255 / 63) << 8) | (b * 255 / 31);
            }
            r = (v >> 10) & 31;
            g = (v >> 5) & 31;
            b = v & 31;
            return ((r * 255 / 31) << 16) | ((g * 255 / 31) << 8) | (b * 255 / 31);
        }
        default:
        {
            int bpp = s->t.bpp;
            // The leftmost pixel sits in the highest bits. At 4 bits x = 5 is the low half of byte
            // 2; at 1 bit x = 0 is bit 7 of byte 0.
            unsigned index = bpp == 8   ? row[x]
                             : bpp == 4 ? (row[x / 2] >> ((1 - x % 2) * 4)) & 15
                                        : (row[x / 8] >> (7 - x % 8)) & 1;
            // A colour table may be shorter than the depth allows; indices past its end read as
            // black.
            if (!s->bitmap || index >= s->bitmap->colours.size())
                return 0;
            const RGBQUAD& q = s->bitmap->colours[index];
            return ((DWORD)q.rgbRed << 16) | ((DWORD)q.rgbGreen << 8) | q.rgbBlue;
        }
    }
}

// Put writes three bytes for any depth other than 32, so lower depths must be kept away from
// GdiFill and GdiDrawText. Drawing calls on such a bitmap leave its pixels alone.
BOOL Drawable(const Surface* s)
{
    return s->t.bpp == 24 || s->t.bpp == 32;
}

// Takes DC coordinates and a COLORREF and turns both into the target's terms: pure red 0x0000FF is
// written as 0xFF0000.
void FillDc(Surface* s, int l, int t, int r, int b, COLORREF colour)
{
    if (Drawable(s))
        GdiFill(&s->t, l + s->ox, t + s->oy, r + s->ox, b + s->oy, GdiXrgb(colour));
}
} // namespace

BYTE* GdiAllocBits(size_t bytes, BOOL zero)
{
    // The spare has to be big enough but not more than about twice the need, so a small bitmap
    // does not tie up a huge block: 1,000,000 spare bytes serve requests from 500,000 to
    // 1,000,000.
    if (s_spare.bits && s_spare.capacity >= bytes && s_spare.capacity / 2 <= bytes)
    {
        BYTE* bits = s_spare.bits;
        s_spare = {NULL, 0};
        // A reused block still holds the previous picture, so a caller that passes FALSE has to
        // write every byte itself.
        if (zero)
            memset(bits, 0, bytes);
        return bits;
    }
    // malloc(0) may return NULL, which callers would take for running out of memory.
    if (!bytes)
        bytes = 1;
    return (BYTE*)(zero ? calloc(1, bytes) : malloc(bytes));
}

// `bytes` becomes the capacity of the spare, so it must not exceed what was really allocated. A
// block reused for a smaller bitmap comes back with that smaller size, which understates it and
// does no harm.
void GdiFreeBits(BYTE* bits, size_t bytes)
{
    if (!bits)
        return;
    if (bytes < kSpareMinimum)
    {
        free(bits);
        return;
    }
    // One spare is kept at a time: the older one is freed and the newest takes its place.
    free(s_spare.bits);
    s_spare = {bits, bytes};
}

// Returns everything to the state at program start. Stock bitmaps are skipped because their pixels
// are static. The handle counters restart too, so handles from before must not be used afterwards:
// the same numbers are given out again.
void PlatformGdiReset(void)
{
    for (auto& o : s_objects)
        if (o.second.type == OBJ_BITMAP_T && !o.second.stock)
            free(o.second.bits);
    free(s_spare.bits);
    s_spare = {NULL, 0};
    s_objects.clear();
    s_dcs.clear();
    memset(s_stock, 0, sizeof s_stock);
    s_defaultBitmap = NULL;
    s_nextObject = 0x50010;
    s_nextDc = 0x60010;
}

// ---------------------------------------------------------------------------------------------
// Objects
// ---------------------------------------------------------------------------------------------
HGDIOBJ WINAPI GetStockObject(int i)
{
    MakeStock();
    if (i < 0 || i >= (int)(sizeof s_stock / sizeof s_stock[0]))
        return NULL;
    return s_stock[i];
}

HBRUSH WINAPI CreateSolidBrush(COLORREF colour)
{
    HRESULT hr;
    if (PlatformFault("CreateSolidBrush", &hr))
        return NULL;
    Object o = {};
    o.type = OBJ_BRUSH_T;
    o.colour = colour & 0xFFFFFF;
    return (HBRUSH)NewObject(o);
}

HPEN WINAPI CreatePen(int style, int width, COLORREF colour)
{
    Object o = {};
    o.type = OBJ_PEN_T;
    // Any style but PS_NULL is drawn solid, and a width of 0 or less counts as one pixel.
    o.style = style == PS_NULL ? PS_NULL : PS_SOLID;
    o.width = width < 1 ? 1 : width;
    o.colour = colour & 0xFFFFFF;
    return (HPEN)NewObject(o);
}

// Puts the handle in the slot that fits the object's type and returns the one it replaces, which
// the caller needs to restore the DC later. An unknown DC or object, or a bitmap refused below,
// gives NULL and changes nothing.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h)
{
    HRESULT hr;
    if (PlatformFault("SelectObject", &hr))
        return NULL;
    Dc* dc = FindDc(hdc);
    Object* o = Find(h);
    if (!dc || !o)
        return NULL;
    HGDIOBJ old;
    switch (o->type)
    {
        case OBJ_BRUSH_T:
            old = dc->brush;
            dc->brush = h;
            return old;
        case OBJ_PEN_T:
            old = dc->pen;
            dc->pen = h;
            return old;
        case OBJ_FONT_T:
            old = dc->font;
            dc->font = h;
            return old;
        case OBJ_BITMAP_T:
            // Only memory DCs take bitmaps, and a bitmap lives in one DC at a time.
            if (dc->kind != DC_MEMORY || (o->selectedInto && o->selectedInto != hdc && !o->stock))
                return NULL;
            old = dc->bitmap;
            // The old bitmap is let go before the new one is marked. In the other order, selecting
            // the bitmap that is already there would leave it marked as free.
            if (Object* prev = Find(old))
                if (!prev->stock)
                    prev->selectedInto = NULL;
            dc->bitmap = h;
            if (!o->stock)
                o->selectedInto = hdc;
            return old;
    }
    return NULL;
}

// Refuses while a DC still uses the object, so no DC is left with a handle to nothing. Stock
// objects report success and stay.
BOOL WINAPI DeleteObject(HGDIOBJ h)
{
    Object* o = Find(h);
    if (!o)
        return FALSE;
    if (o->stock)
        return TRUE;
    // A mark naming a DC that no longer exists does not hold the bitmap back.
    if (o->type == OBJ_BITMAP_T && o->selectedInto && FindDc(o->selectedInto))
        return FALSE; // still selected into a DC
    // Brushes and pens carry no mark of their own, so every DC is searched. Fonts need no check:
    // each one here is stock and has already returned above.
    for (auto& d : s_dcs)
        if (d.second.brush == h || d.second.pen == h)
            return FALSE;
    // Must come before the erase: `o` points into the map, and the size is worked out from its
    // header.
    if (o->type == OBJ_BITMAP_T)
        GdiFreeBits(o->bits, (size_t)Pitch(o->header) * (size_t)Rows(o->header));
    s_objects.erase(h);
    return TRUE;
}

// With `out` NULL, returns the size to provide. A created bitmap fills a DIBSECTION when there is
// room and otherwise a plain BITMAP; a buffer too small for either gives 0, as do pens and fonts.
int WINAPI GetObjectA(HANDLE h, int size, LPVOID out)
{
    Object* o = Find(h);
    if (!o)
        return 0;
    switch (o->type)
    {
        case OBJ_BITMAP_T:
        {
            BITMAP bm;
            bm.bmType = 0;
            bm.bmWidth = o->header.biWidth;
            // Height is given without its sign; whether rows run top-down shows only in the
            // DIBSECTION's header.
            bm.bmHeight = Rows(o->header);
            bm.bmWidthBytes = Pitch(o->header);
            bm.bmPlanes = 1;
            bm.bmBitsPixel = o->header.biBitCount;
            bm.bmBits = o->bits;
            if (!out)
                return o->stock ? (int)sizeof(BITMAP) : (int)sizeof(DIBSECTION);
            if (size >= (int)sizeof(DIBSECTION) && !o->stock)
            {
                DIBSECTION ds;
                memset(&ds, 0, sizeof ds);
                ds.dsBm = bm;
                ds.dsBmih = o->header;
                memcpy(ds.dsBitfields, o->masks, sizeof ds.dsBitfields);
                memcpy(out, &ds, sizeof ds);
                return (int)sizeof(DIBSECTION);
            }
            if (size >= (int)sizeof(BITMAP))
            {
                memcpy(out, &bm, sizeof bm);
                return (int)sizeof(BITMAP);
            }
            return 0;
        }
        case OBJ_BRUSH_T:
        {
            LOGBRUSH lb = {o->style, o->colour, 0};
            if (!out)
                return (int)sizeof lb;
            if (size < (int)sizeof lb)
                return 0;
            memcpy(out, &lb, sizeof lb);
            return (int)sizeof lb;
        }
        default:
            return 0;
    }
}

// Checks nothing: the header must already be valid and `bits` must hold Pitch times Rows bytes
// from GdiAllocBits. The new object owns `bits` from here on, while masks and colours are copied.
// Without masks they stay zero.
HBITMAP GdiCreateDibFromHeader(const BITMAPINFOHEADER* header, const DWORD masks[3],
                               const RGBQUAD* colours, int colourCount, BYTE* bits)
{
    Object o = {};
    o.type = OBJ_BITMAP_T;
    o.header = *header;
    o.header.biSize = sizeof(BITMAPINFOHEADER);
    o.header.biSizeImage = (DWORD)(Pitch(o.header) * Rows(o.header));
    if (masks)
        memcpy(o.masks, masks, sizeof o.masks);
    if (colours && colourCount > 0)
        o.colours.assign(colours, colours + colourCount);
    o.bits = bits;
    return (HBITMAP)NewObject(o);
}

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bitsOut,
                                HANDLE section, DWORD offset)
{
    (void)hdc;
    (void)section;
    (void)offset;
    HRESULT hr;
    // Cleared before any check, so a failed call leaves no stray pointer with the caller.
    if (bitsOut)
        *bitsOut = NULL;
    if (PlatformFault("CreateDIBSection", &hr) || !bmi)
        return NULL;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    WORD bpp = h.biBitCount;
    // Runs before anything is allocated. The size limits also keep the byte count small enough for
    // 32 bits: 64 Mi pixels of 4 bytes are 256 MiB.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biWidth > GDI_MAX_DIMENSION || Rows(h) > GDI_MAX_DIMENSION ||
        (int64_t)h.biWidth * Rows(h) > GDI_MAX_PIXELS ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) ||
        (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) ||
        (h.biCompression == BI_BITFIELDS && bpp != 16 && bpp != 32))
        return NULL;
    BITMAPINFOHEADER header = h;
    header.biSize = sizeof header;
    size_t bytes = (size_t)Pitch(header) * Rows(header);
    // Asked for zeroed, since the block may be a reused one with an old picture in it.
    BYTE* bits = GdiAllocBits(bytes, TRUE);
    if (!bits)
        return NULL;
    DWORD masks[3] = {0, 0, 0};
    if (h.biCompression == BI_BITFIELDS)
        memcpy(masks, (const BYTE*)bmi + h.biSize, sizeof masks);
    else if (bpp == 16)
    {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    else if (bpp == 32)
    {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    int count = 0;
    std::vector<RGBQUAD> colours;
    if (bpp <= 8)
    {
        // A count of 0, or one beyond the depth, means the full table: at 8 bits both 0 and 300
        // give 256, while 16 gives 16.
        count = h.biClrUsed && h.biClrUsed <= (1u << bpp) ? (int)h.biClrUsed : 1 << bpp;
        colours.assign((size_t)count, RGBQUAD{0, 0, 0, 0});
        // For any other usage the entries stay black.
        if (usage == DIB_RGB_COLORS)
            memcpy(colours.data(), (const BYTE*)bmi + h.biSize, (size_t)count * sizeof(RGBQUAD));
        header.biClrUsed = (DWORD)count;
    }
    HBITMAP result =
        GdiCreateDibFromHeader(&header, masks, colours.data(), (int)colours.size(), bits);
    if (bitsOut)
        *bitsOut = bits;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Device contexts
// ---------------------------------------------------------------------------------------------
HDC GdiCreateWindowDC(HWND hwnd, BOOL wholeWindow)
{
    // No window means the screen, whatever `wholeWindow` says.
    return NewDc(hwnd ? (wholeWindow ? DC_WINDOW : DC_CLIENT) : DC_SCREEN, hwnd);
}

BOOL GdiReleaseWindowDC(HWND hwnd, HDC hdc)
{
    (void)hwnd;
    // The DC alone decides; the window is not compared. Memory DCs are refused here and go through
    // DeleteDC.
    Dc* dc = FindDc(hdc);
    if (!dc || dc->kind == DC_MEMORY)
        return FALSE;
    s_dcs.erase(hdc);
    return TRUE;
}

// The DCs stay in the map so their owners can still release them, but with no window Acquire fails
// and nothing is drawn.
void GdiWindowDestroyed(HWND hwnd)
{
    for (auto& d : s_dcs)
        if (d.second.hwnd == hwnd)
            d.second.hwnd = NULL;
}

// `hdc` is checked but nothing is copied from it. The new DC holds the 1 x 1 stock bitmap, so a
// bitmap has to be selected before drawing has any effect.
HDC WINAPI CreateCompatibleDC(HDC hdc)
{
    HRESULT hr;
    if (PlatformFault("CreateCompatibleDC", &hr))
        return NULL;
    if (hdc && !FindDc(hdc))
        return NULL;
    return NewDc(DC_MEMORY, NULL);
}

BOOL WINAPI DeleteDC(HDC hdc)
{
    Dc* dc = FindDc(hdc);
    if (!dc)
        return FALSE;
    // Frees the selected bitmap for another DC or for DeleteObject; the bitmap itself lives on.
    if (Object* b = Find(dc->bitmap))
        if (!b->stock)
            b->selectedInto = NULL;
    s_dcs.erase(hdc);
    return TRUE;
}

int WINAPI GetDeviceCaps(HDC hdc, int index)
{
    Dc* dc = FindDc(hdc);
    if (!dc)
        return 0;
    DWORD w, h, bpp;
    // Every kind of DC, memory ones included, answers with the screen's figures.
    BackendGetScreenMetrics(&w, &h, &bpp);
    switch (index)
    {
        case HORZRES:
            return (int)w;
        case VERTRES:
            return (int)h;
        case BITSPIXEL:
            return (int)bpp;
        case PLANES:
            return 1;
        case NUMCOLORS:
            return bpp <= 8 ? 20 : -1;
        case SIZEPALETTE:
            return bpp <= 8 ? 256 : 0;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return 96;
        case RASTERCAPS:
            return 0x0001 | 0x0008 | 0x0080 | 0x0200 |
                   0x0800; // BITBLT, BITMAP64, DI_BITMAP, DIBTODEV, STRETCHBLT
        default:
            return 0;
    }
}

UINT WINAPI GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* out)
{
    Dc* dc = FindDc(hdc);
    if (!dc || dc->kind != DC_MEMORY || !out)
        return 0;
    Object* b = Find(dc->bitmap);
    if (!b || b->stock || b->header.biBitCount > 8)
        return 0;
    UINT size = (UINT)b->colours.size();
    // Tested first, because `size - start` below is unsigned and would wrap. With 256 colours,
    // start 250 and count 20, six entries are copied.
    if (start >= size)
        return 0;
    if (count > size - start)
        count = size - start;
    memcpy(out, b->colours.data() + start, count * sizeof(RGBQUAD));
    return count;
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF colour)
{
    Dc* dc = FindDc(hdc);
    if (!dc)
        return 0xFFFFFFFF; // CLR_INVALID
    COLORREF old = dc->textColour;
    // Dropping the high byte means a later call cannot return a stored colour that looks like
    // CLR_INVALID.
    dc->textColour = colour & 0xFFFFFF;
    return old;
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF colour)
{
    Dc* dc = FindDc(hdc);
    if (!dc)
        return 0xFFFFFFFF;
    COLORREF old = dc->bkColour;
    dc->bkColour = colour & 0xFFFFFF;
    return old;
}

int WINAPI SetBkMode(HDC hdc, int mode)
{
    Dc* dc = FindDc(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

UINT WINAPI SetTextAlign(HDC hdc, UINT align)
{
    Dc* dc = FindDc(hdc);
    if (!dc)
        return (UINT)-1; // GDI_ERROR
    UINT old = dc->align;
    // Kept as given, though TextOutA acts on TA_CENTER alone.
    dc->align = align;
    return old;
}

BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, LPSIZE size)
{
    if (!FindDc(hdc) || !size || length < 0 || (length > 0 && !text))
        return FALSE;
    // Mnemonics are off, so '&' is measured as an ordinary character, just as TextOutA draws it.
    size->cx = GdiTextWidth(text, length, FALSE);
    size->cy = GdiFontHeight();
    return TRUE;
}

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR text, int length)
{
    Dc* dc = FindDc(hdc);
    if (!dc || length < 0 || (length > 0 && !text))
        return FALSE;
    int width = GdiTextWidth(text, length, FALSE);
    // TA_CENTER is two bits, one of them shared with TA_RIGHT, so a plain non-zero test would
    // centre right-aligned text as well.
    if ((dc->align & TA_CENTER) == TA_CENTER)
        x -= width / 2;
    Surface s;
    if (!Acquire(dc, &s))
        return dc->kind == DC_SCREEN; // nothing to draw on is not an error for the screen
    if (Drawable(&s))
    {
        // The background goes down first because glyph edges blend with whatever is already on the
        // target.
        if (dc->bkMode == OPAQUE)
            FillDc(&s, x, y, x + width, y + GdiFontHeight(), dc->bkColour);
        GdiDrawText(&s.t, x + s.ox, y + s.oy, text, length, GdiXrgb(dc->textColour), FALSE);
    }
    RECT changed = {x + s.ox, y + s.oy, x + s.ox + width, y + s.oy + GdiFontHeight()};
    Release(&s, &changed);
    return TRUE;
}

// Draws one line through TextOutA and returns its height. The rectangle only positions the text:
// there is no wrapping or clipping to it, and '&' is drawn as it stands.
int WINAPI DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format)
{
    Dc* dc = FindDc(hdc);
    if (!dc || !text || !rect)
        return 0;
    if (length < 0)
        length = (int)strlen(text);
    int width = GdiTextWidth(text, length, FALSE), height = GdiFontHeight();
    int x = rect->left, y = rect->top;
    // A rectangle from 10 to 110 and text 40 wide give x = (120 - 40) / 2 = 40.
    if (format & DT_CENTER)
        x = (rect->left + rect->right - width) / 2;
    if ((format & DT_VCENTER) && (format & DT_SINGLELINE))
        y = (rect->top + rect->bottom - height) / 2;
    // x is final by now; a centring alignment left on the DC would make TextOutA shift it a second
    // time.
    UINT align = dc->align;
    dc->align = 0;
    TextOutA(hdc, x, y, text, length);
    dc->align = align;
    return height;
}

int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    Dc* dc = FindDc(hdc);
    Object* b = Find(brush);
    if (!dc || !rect || !b || b->type != OBJ_BRUSH_T)
        return 0;
    // A null brush succeeds before any surface is locked.
    if (b->style == 1)
        return 1;
    Surface s;
    if (!Acquire(dc, &s))
        return dc->kind == DC_SCREEN;
    FillDc(&s, rect->left, rect->top, rect->right, rect->bottom, b->colour);
    RECT changed = {rect->left + s.ox, rect->top + s.oy, rect->right + s.ox, rect->bottom + s.oy};
    Release(&s, &changed);
    return 1;
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    Dc* dc = FindDc(hdc);
    if (!dc)
        return FALSE;
    // Edges are put in order first, because the insets and pen strips below assume left <= right
    // and top <= bottom.
    if (right < left)
    {
        int t = left;
        left = right;
        right = t;
    }
    if (bottom < top)
    {
        int t = top;
        top = bottom;
        bottom = t;
    }
    Object* pen = Find(dc->pen);
    Object* brush = Find(dc->brush);
    Surface s;
    if (!Acquire(dc, &s))
        return dc->kind == DC_SCREEN;
    // The pen draws inside the rectangle; the brush fills what is left.
    BOOL outline = pen && pen->style != PS_NULL;
    int inset = outline ? pen->width : 0;
    // A pen 2 wide on a box from 0 to 10 leaves 2 to 8 for the brush; if the pen takes up
    // everything, the box is empty and nothing is filled.
    if (brush && brush->style != 1)
        FillDc(&s, left + inset, top + inset, right - inset, bottom - inset, brush->colour);
    if (outline)
    {
        int w = pen->width;
        // The four strips overlap in the corners, which does not show because they share one solid
        // colour.
        FillDc(&s, left, top, right, top + w, pen->colour);
        FillDc(&s, left, bottom - w, right, bottom, pen->colour);
        FillDc(&s, left, top, left + w, bottom, pen->colour);
        FillDc(&s, right - w, top, right, bottom, pen->colour);
    }
    RECT changed = {left + s.ox, top + s.oy, right + s.ox, bottom + s.oy};
    Release(&s, &changed);
    return TRUE;
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    Dc* dst = FindDc(hdc);
    if (!dst)
        return FALSE;
    // These three need no source, so `hdcSrc` is not looked at and may be NULL.
    if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY)
    {
        Surface d;
        if (!Acquire(dst, &d))
            return FALSE;
        Object* brush = Find(dst->brush);
        COLORREF c = rop == BLACKNESS   ? 0
                     : rop == WHITENESS ? 0xFFFFFF
                                        : (brush ? brush->colour : 0);
        FillDc(&d, x, y, x + cx, y + cy, c);
        Release(&d, NULL);
        return TRUE;
    }
    Dc* src = FindDc(hdcSrc);
    // Copying within a single DC is refused: rows are read and written in one pass with no care
    // for overlap.
    if (rop != SRCCOPY || !src || src == dst)
        return FALSE;
    Surface d, s;
    if (!Acquire(dst, &d))
        return FALSE;
    if (!Acquire(src, &s))
    {
        // The destination is already held here and has to be given back before leaving.
        Release(&d, NULL);
        return FALSE;
    }
    if (Drawable(&d))
        for (int row = 0; row < cy; row++)
        {
            int sy = y1 + row + s.oy, dy = y + row + d.oy;
            // Clipping is done point by point, so source and destination stay in step when either
            // one runs over an edge; the source side needs it because ReadPixel checks nothing.
            if (sy < 0 || sy >= s.t.height || dy < d.t.clip.top || dy >= d.t.clip.bottom ||
                dy >= d.t.height || dy < 0)
                continue;
            for (int col = 0; col < cx; col++)
            {
                int sx = x1 + col + s.ox, dx = x + col + d.ox;
                if (sx < 0 || sx >= s.t.width || dx < 0 || dx >= d.t.width)
                    continue;
                // ReadPixel already returns the target's channel order, so no GdiXrgb here.
                // GdiFill applies the left and right clip.
                GdiFill(&d.t, dx, dy, dx + 1, dy + 1, ReadPixel(&s, sx, sy));
            }
        }
    Release(&s, NULL);
    Release(&d, NULL);
    return TRUE;
}

// Without `bits`, fills in the header alone and returns the row count. Otherwise it converts up to
// `lines` rows to 24 or 32 bits and returns how many were written. Width comes from the bitmap,
// not from `bmi`, so the buffer has to fit the bitmap's own rows.
int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi,
                     UINT usage)
{
    (void)usage;
    Object* b = Find(hbm);
    if (!FindDc(hdc) || !b || b->type != OBJ_BITMAP_T || !bmi)
        return 0;
    BITMAPINFOHEADER& out = bmi->bmiHeader;
    if (!bits)
    {
        out = b->header;
        out.biSize = sizeof out;
        return (int)Rows(b->header);
    }
    if (out.biBitCount != 24 && out.biBitCount != 32)
        return 0;
    // Read through a temporary memory DC so every stored depth converts the same way.
    Dc probe = {DC_MEMORY, NULL, NULL, NULL, NULL, hbm, 0, 0, OPAQUE, 0};
    Surface s;
    // The probe never enters the DC map, and a memory surface holds no lock, so no Release is
    // needed.
    if (!Acquire(&probe, &s))
        return 0;
    LONG rows = Rows(b->header);
    LONG width = b->header.biWidth;
    size_t pitch = (size_t)((((int64_t)width * out.biBitCount + 31) / 32) * 4);
    UINT copied = 0;
    for (UINT i = 0; i < lines && start + i < (UINT)rows; i++)
    {
        // Line numbers count from the bottom for a bottom-up result.
        LONG line = (LONG)(start + i);
        LONG srcRow = out.biHeight > 0 ? rows - 1 - line : line;
        BYTE* row = (BYTE*)bits + pitch * i;
        for (LONG x = 0; x < width; x++)
        {
            DWORD c = ReadPixel(&s, (int)x, (int)srcRow);
            if (out.biBitCount == 32)
                ((DWORD*)row)[x] = c;
            else
            {
                row[x * 3] = (BYTE)c;
                row[x * 3 + 1] = (BYTE)(c >> 8);
                row[x * 3 + 2] = (BYTE)(c >> 16);
            }
        }
        copied++;
    }
    return (int)copied;
}
