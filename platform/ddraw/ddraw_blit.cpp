// Blits: colour and depth fills, copies with nearest-pixel stretching, format conversion
// through A8R8G8B8 (DXT compression and decompression included), source colour keys, and
// clipping of blits to the window-mode primary surface.
#include "ddraw_internal.h"

#include "backend/backend.h"
#include "codec/dxt_codec.h"
#include "kernel/kernel_internal.h"

#include <string.h>

#include <vector>

namespace
{
// Where a blit writes: a surface's own pixels, or a window's client image.
struct Target
{
    BYTE* base;
    LONG pitch;
    DDFormatInfo fmt;
    LONG width, height;
    const PALETTEENTRY* palette;
    DWORD paletteCount;
};

const DDFormatInfo& XrgbFormat(void)
{
    static DDFormatInfo info;
    static BOOL ready = FALSE;
    if (!ready)
    {
        DDPIXELFORMAT pf;
        DDFormatForDepth(32, &pf);
        DDFormatDescribe(&pf, &info);
        ready = TRUE;
    }
    return info;
}

BOOL Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Clips d to the bounds and moves the source edges in proportion.
void ClipPair(RECT* d, RECT* s, const RECT& bounds)
{
    RECT o = *d;
    LONG dw = o.right - o.left, dh = o.bottom - o.top;
    LONG sw = s->right - s->left, sh = s->bottom - s->top;
    RECT c = {o.left > bounds.left ? o.left : bounds.left, o.top > bounds.top ? o.top : bounds.top,
              o.right < bounds.right ? o.right : bounds.right,
              o.bottom < bounds.bottom ? o.bottom : bounds.bottom};
    if (Empty(c))
    {
        *d = RECT{0, 0, 0, 0};
        return;
    }
    if (s->right > s->left)
    {
        RECT ns;
        ns.left = s->left + (LONG)((long long)(c.left - o.left) * sw / dw);
        ns.right = s->left + (LONG)((long long)(c.right - o.left) * sw / dw);
        ns.top = s->top + (LONG)((long long)(c.top - o.top) * sh / dh);
        ns.bottom = s->top + (LONG)((long long)(c.bottom - o.top) * sh / dh);
        if (ns.right <= ns.left)
            ns.right = ns.left + 1;
        if (ns.bottom <= ns.top)
            ns.bottom = ns.top + 1;
        *s = ns;
    }
    *d = c;
}

BOOL KeyHit(DWORD raw, const DDCOLORKEY& key)
{
    return raw >= key.dwColorSpaceLowValue && raw <= key.dwColorSpaceHighValue;
}

HRESULT Fill(const Target& t, const RECT& d, DWORD value, BOOL depth)
{
    if (t.fmt.cls == DDFMT_DXT || t.fmt.cls == DDFMT_YUY2 || t.fmt.cls == DDFMT_UYVY)
        return DDERR_UNSUPPORTED;
    if (depth != (t.fmt.cls == DDFMT_ZBUFFER))
        return DDERR_INVALIDPARAMS;
    for (LONG y = d.top; y < d.bottom; y++)
    {
        BYTE* row = t.base + (size_t)y * t.pitch;
        if (t.fmt.bytesPerPixel == 4)
        {
            DWORD* p = (DWORD*)row;
            for (LONG x = d.left; x < d.right; x++)
                p[x] = value;
        }
        else
            for (LONG x = d.left; x < d.right; x++)
                DDFormatPutRaw(&t.fmt, row, (DWORD)x, value);
    }
    return DD_OK;
}

// Source pixels as A8R8G8B8 rows, decoding a DXT source once.
struct SourceReader
{
    const DDSurface* src;
    const BYTE* pixels;
    std::vector<DWORD> decoded; // whole DXT image
    std::vector<DWORD> row;

    void Init(const DDSurface* s, const BYTE* p)
    {
        src = s;
        pixels = p;
        if (s->fmt.cls == DDFMT_DXT)
        {
            decoded.resize((size_t)s->width * s->height);
            DxtDecodeImage(s->fmt.fourCC, p, (LONG)s->pitch, s->width, s->height, decoded.data(),
                           (LONG)(s->width * 4));
        }
        row.resize(s->width);
    }
    // The whole of source row y.
    const DWORD* Row(LONG y)
    {
        if (src->fmt.cls == DDFMT_DXT)
            return &decoded[(size_t)y * src->width];
        DDFormatReadRow(&src->fmt, pixels + (size_t)y * src->pitch, 0, src->width, src->Colours(),
                        row.data());
        return row.data();
    }
};

// Writes A8R8G8B8 spans into a DXT target: the blocks the rectangle touches are decoded,
// changed and encoded again.
struct DxtWriter
{
    const Target* t = nullptr;
    RECT region = {0, 0, 0, 0}; // block-aligned, clipped to the surface
    LONG regionW = 0, regionH = 0;
    std::vector<DWORD> image;

    void Init(const Target* target, const RECT& d)
    {
        t = target;
        region.left = d.left & ~3;
        region.top = d.top & ~3;
        region.right = (d.right + 3) & ~3;
        region.bottom = (d.bottom + 3) & ~3;
        if (region.right > t->width)
            region.right = t->width;
        if (region.bottom > t->height)
            region.bottom = t->height;
        regionW = region.right - region.left;
        regionH = region.bottom - region.top;
        image.assign((size_t)regionW * regionH, 0);
        DxtDecodeImage(t->fmt.fourCC, BlockAt(), t->pitch, (DWORD)regionW, (DWORD)regionH,
                       image.data(), regionW * 4);
    }
    BYTE* BlockAt(void)
    {
        return t->base + (size_t)(region.top / 4) * t->pitch +
               (size_t)(region.left / 4) * DxtBlockBytes(t->fmt.fourCC);
    }
    // Row y of the target; index it with (x - region.left).
    DWORD* Row(LONG y) { return &image[(size_t)(y - region.top) * regionW]; }
    void Finish(void)
    {
        DxtEncodeImage(t->fmt.fourCC, image.data(), regionW * 4, (DWORD)regionW, (DWORD)regionH,
                       FALSE, BlockAt(), t->pitch);
    }
};

// Whether d covers whole blocks of a DXT target (the last ones cut by the surface's edges count
// as whole): those blocks take the source alone, whatever they held.
BOOL WholeBlocks(const Target& t, const RECT& d)
{
    return (d.left & 3) == 0 && (d.top & 3) == 0 && ((d.right & 3) == 0 || d.right == t.width) &&
           ((d.bottom & 3) == 0 || d.bottom == t.height);
}

// An unstretched, unkeyed copy onto whole DXT blocks: every four rows are encoded straight from
// the source (an A8R8G8B8 or X8R8G8B8 one as it lies, others read four rows at a time into a
// scratch strip) without decoding the target first or holding an image of it.
void EncodeBlocks(const Target& t, const RECT& d, DDSurface* src, const BYTE* srcPixels,
                  const RECT& s)
{
    const LONG w = d.right - d.left, h = d.bottom - d.top;
    const DDFormatInfo& f = src->fmt;
    const BOOL direct = f.cls == DDFMT_RGB && f.bytesPerPixel == 4 && f.mask[0] == 0xFF0000 &&
                        f.mask[1] == 0xFF00 && f.mask[2] == 0xFF &&
                        (f.mask[3] == 0xFF000000u || f.mask[3] == 0);
    BYTE* blocks = t.base + (size_t)(d.top / 4) * t.pitch +
                   (size_t)(d.left / 4) * DxtBlockBytes(t.fmt.fourCC);
    if (direct)
    {
        DxtEncodeImage(t.fmt.fourCC,
                       (const DWORD*)(srcPixels + (size_t)s.top * src->pitch) + s.left,
                       (LONG)src->pitch, (DWORD)w, (DWORD)h, f.mask[3] == 0, blocks, t.pitch);
        return;
    }
    SourceReader reader;
    if (f.cls == DDFMT_DXT)
        reader.Init(src, srcPixels);
    static std::vector<DWORD> strip; // grow-only, like the copy's scratch rows
    if (strip.size() < (size_t)w * 4)
        strip.resize((size_t)w * 4);
    for (LONG y = 0; y < h; y += 4)
    {
        const LONG rows = h - y < 4 ? h - y : 4;
        for (LONG r = 0; r < rows; r++)
        {
            DWORD* out = &strip[(size_t)r * w];
            const LONG sy = s.top + y + r;
            if (f.cls == DDFMT_DXT)
                memcpy(out, reader.Row(sy) + s.left, (size_t)w * 4);
            else
                DDFormatReadRow(&f, srcPixels + (size_t)sy * src->pitch, (DWORD)s.left, (DWORD)w,
                                src->Colours(), out);
        }
        DxtEncodeImage(t.fmt.fourCC, strip.data(), w * 4, (DWORD)w, (DWORD)rows, FALSE,
                       blocks + (size_t)(y / 4) * t.pitch, t.pitch);
    }
}

HRESULT Copy(const Target& t, const RECT& d, DDSurface* src, const BYTE* srcPixels, const RECT& s,
             const DDCOLORKEY* key)
{
    LONG dw = d.right - d.left, dh = d.bottom - d.top;
    LONG sw = s.right - s.left, sh = s.bottom - s.top;
    BOOL stretch = dw != sw || dh != sh;
    BOOL same = DDFormatSame(&t.fmt, &src->fmt);
    BOOL raw = same && (t.fmt.bytesPerPixel > 0 || t.fmt.cls == DDFMT_PAL4);
    if (key && src->fmt.cls == DDFMT_DXT)
        return DDERR_NOCOLORKEYHW;
    if (t.fmt.cls == DDFMT_ZBUFFER && !same)
        return DDERR_INVALIDPIXELFORMAT;
    if (src->fmt.cls == DDFMT_ZBUFFER && !same)
        return DDERR_INVALIDPIXELFORMAT;
    if (t.fmt.cls == DDFMT_BUMP && !same)
        return DDERR_INVALIDPIXELFORMAT;
    // Scratch rows kept between blits (grow-only), so presenting a frame allocates nothing.
    static std::vector<LONG> xs;
    static std::vector<DWORD> line;
    static std::vector<BYTE> skip;
    if (xs.size() < (size_t)dw)
    {
        xs.resize((size_t)dw);
        line.resize((size_t)dw);
        skip.resize((size_t)dw);
    }
    for (LONG i = 0; i < dw; i++)
        xs[i] = s.left + (LONG)(((long long)(2 * i + 1) * sw) / (2 * dw));

    // Identical layouts copy raw pixels, row by row when nothing is stretched or keyed.
    if (raw)
    {
        for (LONG y = 0; y < dh; y++)
        {
            LONG sy = s.top + (LONG)(((long long)(2 * y + 1) * sh) / (2 * dh));
            const BYTE* srow = srcPixels + (size_t)sy * src->pitch;
            BYTE* drow = t.base + (size_t)(d.top + y) * t.pitch;
            if (!stretch && !key && t.fmt.bytesPerPixel > 0)
            {
                memmove(drow + (size_t)d.left * t.fmt.bytesPerPixel,
                        srow + (size_t)s.left * t.fmt.bytesPerPixel,
                        (size_t)dw * t.fmt.bytesPerPixel);
                continue;
            }
            for (LONG x = 0; x < dw; x++)
            {
                DWORD v = DDFormatGetRaw(&src->fmt, srow, (DWORD)xs[x]);
                if (key && KeyHit(v, *key))
                    continue;
                DDFormatPutRaw(&t.fmt, drow, (DWORD)(d.left + x), v);
            }
        }
        return DD_OK;
    }

    // A picture presented to a window, or copied to a 32-bit surface: whole rows converted at
    // once (the bytes the general path below gives).
    PixelRowFormat rowFormat;
    if (!stretch && !key && t.fmt.cls == DDFMT_RGB && t.fmt.bytesPerPixel == 4 &&
        t.fmt.mask[0] == 0xFF0000 && t.fmt.mask[1] == 0xFF00 && t.fmt.mask[2] == 0xFF &&
        (t.fmt.mask[3] == 0 || t.fmt.mask[3] == 0xFF000000u) &&
        DDFormatRowFormat(&src->fmt, &rowFormat))
    {
        const BYTE top = t.fmt.mask[3] ? 0xFF : 0; // what the source's missing alpha reads as
        for (LONG y = 0; y < dh; y++)
            PixelRowToXrgb(rowFormat,
                           srcPixels + (size_t)(s.top + y) * src->pitch +
                               (size_t)s.left * src->fmt.bytesPerPixel,
                           (DWORD*)(t.base + (size_t)(d.top + y) * t.pitch) + d.left, (int)dw,
                           top);
        return DD_OK;
    }

    if (t.fmt.cls == DDFMT_DXT && !stretch && !key && WholeBlocks(t, d))
    {
        EncodeBlocks(t, d, src, srcPixels, s);
        return DD_OK;
    }

    // Everything else goes through A8R8G8B8.
    SourceReader reader;
    reader.Init(src, srcPixels);
    DxtWriter dxt;
    if (t.fmt.cls == DDFMT_DXT)
        dxt.Init(&t, d);
    for (LONG y = 0; y < dh; y++)
    {
        LONG sy = s.top + (LONG)(((long long)(2 * y + 1) * sh) / (2 * dh));
        const DWORD* srow = reader.Row(sy);
        const BYTE* rawRow = srcPixels + (size_t)sy * src->pitch;
        for (LONG x = 0; x < dw; x++)
        {
            line[x] = srow[xs[x]];
            skip[x] = key && KeyHit(DDFormatGetRaw(&src->fmt, rawRow, (DWORD)xs[x]), *key);
        }
        LONG ty = d.top + y;
        if (t.fmt.cls == DDFMT_DXT)
        {
            DWORD* out = dxt.Row(ty);
            for (LONG x = 0; x < dw; x++)
                if (!skip[x])
                    out[d.left - dxt.region.left + x] = line[x];
            continue;
        }
        BYTE* drow = t.base + (size_t)ty * t.pitch;
        // Runs of pixels not hidden by the key.
        for (LONG x = 0; x < dw;)
        {
            if (skip[x])
            {
                x++;
                continue;
            }
            LONG end = x;
            while (end < dw && !skip[end])
                end++;
            DDFormatWriteRow(&t.fmt, drow, (DWORD)(d.left + x), (DWORD)(end - x), t.palette,
                             t.paletteCount, &line[x]);
            x = end;
        }
    }
    if (t.fmt.cls == DDFMT_DXT)
        dxt.Finish();
    return DD_OK;
}

// The blit's source colour key, when asked for: `*key` points at `keyValue`, or stays null.
HRESULT SourceKey(const DDSurface* src, DWORD flags, const DDBLTFX* fx, BOOL fill,
                  DDCOLORKEY* keyValue, const DDCOLORKEY** key)
{
    *key = nullptr;
    if (!fill && (flags & DDBLT_KEYSRCOVERRIDE))
    {
        if (!fx || fx->dwSize != sizeof(DDBLTFX))
            return DDERR_INVALIDPARAMS;
        *keyValue = fx->ddckSrcColorkey;
        *key = keyValue;
    }
    else if (!fill && (flags & DDBLT_KEYSRC))
    {
        if (!(src->keyFlags & DDCKEY_SRCBLT))
            return DDERR_NOCOLORKEY;
        *keyValue = src->srcKey;
        *key = keyValue;
    }
    return DD_OK;
}

// The window-mode primary is the desktop: the blit lands in the client image of the
// clipper's window (or the cooperative window), clipped to its client area. On DD_OK the
// client image is locked (`*hwnd`) and `d` is in its coordinates; S_FALSE: nothing to draw
// (and nothing left locked).
HRESULT WindowTarget(DDSurface* dst, RECT* d, RECT* s, Target* t, HWND* hwnd)
{
    *hwnd = dst->clipper && dst->clipper->window ? dst->clipper->window
                                                 : (dst->dd ? dst->dd->window : NULL);
    if (!*hwnd)
        return DDERR_NOCLIPPERATTACHED;
    RECT client;
    POINT origin = {0, 0};
    if (!GetClientRect(*hwnd, &client) || !ClientToScreen(*hwnd, &origin))
        return DDERR_INVALIDPARAMS;
    DWORD* px;
    LONG pitch;
    DWORD cw, ch;
    if (!BackendLockClient(*hwnd, &px, &pitch, &cw, &ch))
        return S_FALSE; // a minimised or zero-sized window shows nothing
    RECT area = {origin.x, origin.y, origin.x + (LONG)cw, origin.y + (LONG)ch};
    ClipPair(d, s, area);
    if (Empty(*d))
    {
        BackendUnlockClient(*hwnd, d);
        return S_FALSE;
    }
    d->left -= origin.x;
    d->right -= origin.x;
    d->top -= origin.y;
    d->bottom -= origin.y;
    t->base = (BYTE*)px;
    t->pitch = pitch;
    t->fmt = XrgbFormat();
    t->width = (LONG)cw;
    t->height = (LONG)ch;
    t->palette = nullptr;
    t->paletteCount = 0;
    return DD_OK;
}

// Any other surface: its own pixels. A rectangle reaching outside is clipped only where a
// clipper allows it (Blt with a clipper); S_FALSE: nothing left to draw.
HRESULT SurfaceTarget(DDSurface* dst, RECT* d, RECT* s, BOOL clip, Target* t)
{
    RECT bounds = {0, 0, (LONG)dst->width, (LONG)dst->height};
    if (d->left < bounds.left || d->top < bounds.top || d->right > bounds.right ||
        d->bottom > bounds.bottom)
    {
        if (!clip || !dst->clipper)
            return DDERR_INVALIDRECT;
        ClipPair(d, s, bounds);
        if (Empty(*d))
            return S_FALSE;
    }
    t->base = dst->pixels;
    t->pitch = (LONG)dst->pitch;
    t->fmt = dst->fmt;
    t->width = (LONG)dst->width;
    t->height = (LONG)dst->height;
    t->palette = dst->Colours();
    t->paletteCount = dst->fmt.cls == DDFMT_PAL4 ? 16 : 256;
    return DD_OK;
}

// The fill or the copy itself, into the prepared target.
HRESULT BlitPixels(DDSurface* dst, const Target& t, const RECT& d, DDSurface* src, const RECT& s,
                   const DDCOLORKEY* key, DWORD flags, const DDBLTFX* fx, BOOL window)
{
    if (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL))
    {
        DWORD value = (flags & DDBLT_DEPTHFILL) ? fx->dwFillDepth : fx->dwFillColor;
        if (window)
        {
            // The fill value is a pixel of the desktop's format.
            BYTE rawPixel[4];
            memcpy(rawPixel, &value, 4);
            DWORD argb;
            DDFormatReadRow(&dst->fmt, rawPixel, 0, 1, dst->Colours(), &argb);
            value = argb & 0x00FFFFFFu;
        }
        return Fill(t, d, value, (flags & DDBLT_DEPTHFILL) != 0);
    }
    // A blit within one surface reads from a copy, so overlapping rectangles are safe.
    std::vector<BYTE> copy;
    const BYTE* srcPixels = src->pixels;
    if (src == dst)
    {
        copy.assign(src->pixels, src->pixels + src->bytes);
        srcPixels = copy.data();
    }
    return Copy(t, d, src, srcPixels, s, key);
}
} // namespace

HRESULT DDBlit(DDSurface* dst, const RECT* dstRect, DDSurface* src, const RECT* srcRect,
               DWORD flags, const DDBLTFX* fx, BOOL clip)
{
    BOOL fill = (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) != 0;
    if ((flags & DDBLT_COLORFILL) && (flags & DDBLT_DEPTHFILL))
        return DDERR_INVALIDPARAMS;
    if (fill && (!fx || fx->dwSize != sizeof(DDBLTFX)))
        return DDERR_INVALIDPARAMS;
    if (!fill && !src)
        return DDERR_INVALIDPARAMS;
    if (dst->lost || (!fill && src->lost))
        return DDERR_SURFACELOST;
    if (dst->locks || (!fill && src->locks))
        return DDERR_SURFACEBUSY;
    dst->WaitForRendering();
    if (!fill)
        src->WaitForRendering();

    DDCOLORKEY keyValue;
    const DDCOLORKEY* key;
    HRESULT hr = SourceKey(src, flags, fx, fill, &keyValue, &key);
    if (FAILED(hr))
        return hr;

    RECT bounds = {0, 0, (LONG)dst->width, (LONG)dst->height};
    RECT d = dstRect ? *dstRect : bounds;
    RECT s = {0, 0, 0, 0};
    if (!fill)
    {
        RECT sb = {0, 0, (LONG)src->width, (LONG)src->height};
        s = srcRect ? *srcRect : sb;
        if (Empty(s) || s.left < 0 || s.top < 0 || s.right > sb.right || s.bottom > sb.bottom)
            return DDERR_INVALIDRECT;
    }
    if (Empty(d))
        return DDERR_INVALIDRECT;

    Target t;
    HWND hwnd = NULL;
    BOOL window = dst->memory == DDMEM_WINDOW;
    hr = window ? WindowTarget(dst, &d, &s, &t, &hwnd) : SurfaceTarget(dst, &d, &s, clip, &t);
    if (hr != DD_OK)
        return hr == S_FALSE ? DD_OK : hr;

    hr = BlitPixels(dst, t, d, src, s, key, flags, fx, window);
    if (SUCCEEDED(hr))
        dst->Touch();
    if (window)
    {
        BackendUnlockClient(hwnd, &d);
        if (SUCCEEDED(hr))
            PlatformClockFramePresented();
    }
    else if (SUCCEEDED(hr) && dst->fullScreenPrimary && !dst->root)
    {
        dst->Present();
        PlatformClockFramePresented();
    }
    return hr;
}

HRESULT DDSurface::Blt(LPRECT lpDestRect, LPDIRECTDRAWSURFACE7 lpDDSrcSurface, LPRECT lpSrcRect,
                       DWORD dwFlags, LPDDBLTFX lpDDBltFx)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::Blt", &hr))
        return hr;
    const DWORD supported = DDBLT_WAIT | DDBLT_DONOTWAIT | DDBLT_ASYNC | DDBLT_COLORFILL |
                            DDBLT_DEPTHFILL | DDBLT_KEYSRC | DDBLT_KEYSRCOVERRIDE;
    if (dwFlags & ~supported)
        return DDERR_UNSUPPORTED;
    // Fills have no source.
    DDSurface* src = ComCast<DDSurface>(lpDDSrcSurface);
    if (lpDDSrcSurface && !src)
        return DDERR_INVALIDPARAMS;
    return DDBlit(this, lpDestRect, src, lpSrcRect, dwFlags, lpDDBltFx, TRUE);
}

HRESULT DDSurface::BltFast(DWORD dwX, DWORD dwY, LPDIRECTDRAWSURFACE7 lpDDSrcSurface,
                           LPRECT lpSrcRect, DWORD dwTrans)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::BltFast", &hr))
        return hr;
    DDSurface* src = ComCast<DDSurface>(lpDDSrcSurface);
    if (!src)
        return DDERR_INVALIDPARAMS;
    if (clipper)
        return DDERR_BLTFASTCANTCLIP;
    if (dwTrans & DDBLTFAST_DESTCOLORKEY)
        return DDERR_UNSUPPORTED;
    RECT s = lpSrcRect ? *lpSrcRect : RECT{0, 0, (LONG)src->width, (LONG)src->height};
    RECT d = {(LONG)dwX, (LONG)dwY, (LONG)dwX + (s.right - s.left), (LONG)dwY + (s.bottom - s.top)};
    DWORD flags = (dwTrans & DDBLTFAST_SRCCOLORKEY) ? DDBLT_KEYSRC : 0;
    return DDBlit(this, &d, src, &s, flags, nullptr, FALSE);
}
