// d3d_texture.cpp: textures as the rasteriser sees them (decoded from the surfaces through
// the public DirectDraw interface), and IDirect3DDevice7::Load's copy.
#include <string.h>
#include "d3d_internal.h"
#include "codec/dxt_codec.h"
#include "codec/rgb888.h"
#include "ddraw/ddraw_content.h"
#include "raster/raster_texture.h"

namespace
{

bool Describe(IDirectDrawSurface7* s, DDSURFACEDESC2* d)
{
    memset(d, 0, sizeof(*d));
    d->dwSize = sizeof(*d);
    return SUCCEEDED(s->GetSurfaceDesc(d));
}

// The next smaller level of a mipmap chain, held, or null.
ComRef<IDirectDrawSurface7> NextLevel(IDirectDrawSurface7* s)
{
    DDSCAPS2 caps;
    memset(&caps, 0, sizeof(caps));
    caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    ComRef<IDirectDrawSurface7> next;
    if (FAILED(s->GetAttachedSurface(&caps, next.Out())) || next.Get() == s)
        return ComRef<IDirectDrawSurface7>();
    return next;
}

bool IsPalettised(const DDPIXELFORMAT& pf)
{
    return (pf.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) != 0;
}

bool IsDxt(const DDPIXELFORMAT& pf)
{
    if (!(pf.dwFlags & DDPF_FOURCC))
        return false;
    DWORD c = pf.dwFourCC;
    return c == FOURCC_DXT1 || c == FOURCC_DXT2 || c == FOURCC_DXT3 || c == FOURCC_DXT4 ||
           c == FOURCC_DXT5;
}

// Bits per texel of a non-DXT format (YUV formats: 16, "0888": 24).
DWORD TexelBits(const DDPIXELFORMAT& pf)
{
    if (pf.dwFlags & DDPF_FOURCC)
        return pf.dwFourCC == FOURCC_RGB888 ? 24 : 16;
    if (pf.dwFlags & DDPF_PALETTEINDEXED4)
        return 4;
    return pf.dwRGBBitCount;
}

bool SameFormat(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b)
{
    const DWORD kinds = DDPF_RGB | DDPF_ALPHAPIXELS | DDPF_FOURCC | DDPF_PALETTEINDEXED4 |
                        DDPF_PALETTEINDEXED8 | DDPF_LUMINANCE | DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE |
                        DDPF_ALPHA;
    if ((a.dwFlags & kinds) != (b.dwFlags & kinds))
        return false;
    if (a.dwFlags & DDPF_FOURCC)
        return a.dwFourCC == b.dwFourCC;
    return a.dwRGBBitCount == b.dwRGBBitCount && a.dwRBitMask == b.dwRBitMask &&
           a.dwGBitMask == b.dwGBitMask && a.dwBBitMask == b.dwBBitMask &&
           a.dwRGBAlphaBitMask == b.dwRGBAlphaBitMask;
}

} // namespace

const RasterTexture* D3DTextureCache::Get(IDirectDrawSurface7* surface)
{
    ULONGLONG version = DDContentVersion(surface);
    // A surface has at most one entry; a new one takes the least recently used.
    D3DDecodedTexture* slot = nullptr;
    D3DDecodedTexture* oldest = &entries[0];
    for (D3DDecodedTexture& e : entries)
    {
        if (e.surface == surface)
        {
            slot = &e;
            break;
        }
        if (e.lastUse < oldest->lastUse)
            oldest = &e;
    }
    if (!slot || slot->version != version)
    {
        if (!slot)
            slot = oldest;
        D3DDecodeTexture(surface, slot);
        slot->version = version;
    }
    slot->lastUse = ++uses;
    return slot->usable ? &slot->texture : nullptr;
}

void D3DDecodeTexture(IDirectDrawSurface7* surface, D3DDecodedTexture* c)
{
    // Queued draws may still read the texels about to be replaced.
    RasterFinish();
    c->surface = surface;
    c->usable = false;
    memset(&c->texture, 0, sizeof(c->texture));

    ComRef<IDirectDrawSurface7> levels[RASTER_MAX_LEVELS];
    DDSURFACEDESC2 descs[RASTER_MAX_LEVELS];
    int n = 0;
    if (!Describe(surface, &descs[0]) || descs[0].dwWidth == 0 || descs[0].dwHeight == 0)
        return;
    levels[n++].Reset(surface);
    while (n < RASTER_MAX_LEVELS && (descs[n - 1].dwWidth > 1 || descs[n - 1].dwHeight > 1))
    {
        ComRef<IDirectDrawSurface7> next = NextLevel(levels[n - 1].Get());
        if (!next || !Describe(next.Get(), &descs[n]) || descs[n].dwWidth == 0 ||
            descs[n].dwHeight == 0)
            break;
        levels[n++] = next;
    }

    // The palette of the top level serves the whole chain.
    PALETTEENTRY palette[256];
    memset(palette, 0, sizeof(palette));
    BOOL paletteAlpha = FALSE;
    if (IsPalettised(descs[0].ddpfPixelFormat))
    {
        ComRef<IDirectDrawPalette> pal;
        if (SUCCEEDED(surface->GetPalette(pal.Out())) && pal)
        {
            DWORD caps = 0;
            pal->GetCaps(&caps);
            DWORD count = (caps & DDPCAPS_4BIT) ? 16 : 256;
            pal->GetEntries(0, 0, count, palette);
            paletteAlpha = (caps & DDPCAPS_ALPHA) != 0;
        }
    }

    size_t total = 0;
    for (int i = 0; i < n; i++)
        total += (size_t)descs[i].dwWidth * descs[i].dwHeight;
    if (c->texels.size() < total)
        c->texels.resize(total);

    size_t offset = 0;
    int decoded = 0;
    for (int i = 0; i < n; i++)
    {
        DDSURFACEDESC2 d;
        memset(&d, 0, sizeof(d));
        d.dwSize = sizeof(d);
        if (FAILED(levels[i]->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)))
            break;
        DWORD* out = c->texels.data() + offset;
        BOOL ok =
            d.lpSurface &&
            RasterDecodeTexels(&descs[i].ddpfPixelFormat, (const BYTE*)d.lpSurface, d.lPitch,
                               descs[i].dwWidth, descs[i].dwHeight, palette, paletteAlpha, out);
        levels[i]->Unlock(nullptr);
        if (!ok)
            break;
        c->texture.level[i].texels = out;
        c->texture.level[i].width = (int)descs[i].dwWidth;
        c->texture.level[i].height = (int)descs[i].dwHeight;
        offset += (size_t)descs[i].dwWidth * descs[i].dwHeight;
        decoded++;
    }
    c->texture.levelCount = decoded;
    c->usable = decoded > 0;
}

static HRESULT CopyLevel(IDirectDrawSurface7* dst, const DDSURFACEDESC2& dd, LONG dx, LONG dy,
                         IDirectDrawSurface7* src, const DDSURFACEDESC2& sd, const RECT& r)
{
    const DDPIXELFORMAT& pf = sd.ddpfPixelFormat;
    DDSURFACEDESC2 sl, dl;
    memset(&sl, 0, sizeof(sl));
    sl.dwSize = sizeof(sl);
    memset(&dl, 0, sizeof(dl));
    dl.dwSize = sizeof(dl);
    HRESULT hr = src->Lock(nullptr, &sl, DDLOCK_WAIT | DDLOCK_READONLY, nullptr);
    if (FAILED(hr))
        return hr;
    hr = dst->Lock(nullptr, &dl, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
    if (FAILED(hr))
    {
        src->Unlock(nullptr);
        return hr;
    }
    const BYTE* s = (const BYTE*)sl.lpSurface;
    BYTE* d = (BYTE*)dl.lpSurface;
    if (IsDxt(pf))
    {
        // Compressed levels are copied whole, one row of blocks at a time.
        DWORD rows = (sd.dwHeight + 3) / 4;
        DWORD bytes = ((sd.dwWidth + 3) / 4) * DxtBlockBytes(pf.dwFourCC);
        for (DWORD y = 0; y < rows; y++)
            memcpy(d + (size_t)y * dl.lPitch, s + (size_t)y * sl.lPitch, bytes);
    }
    else
    {
        DWORD bits = TexelBits(pf);
        LONG w = r.right - r.left;
        for (LONG y = 0; y < r.bottom - r.top; y++)
        {
            const BYTE* srow = s + (size_t)(r.top + y) * sl.lPitch;
            BYTE* drow = d + (size_t)(dy + y) * dl.lPitch;
            if (bits == 4)
            {
                // Two texels a byte: copy texel by texel unless both sides are byte-aligned.
                for (LONG x = 0; x < w; x++)
                {
                    LONG sx = r.left + x, tx = dx + x;
                    BYTE v = (srow[sx / 2] >> ((sx & 1) * 4)) & 15;
                    BYTE& o = drow[tx / 2];
                    o = (BYTE)((o & ~(15 << ((tx & 1) * 4))) | (v << ((tx & 1) * 4)));
                }
            }
            else
            {
                DWORD bpp = bits / 8;
                memcpy(drow + (size_t)dx * bpp, srow + (size_t)r.left * bpp, (size_t)w * bpp);
            }
        }
    }
    (void)dd;
    dst->Unlock(nullptr);
    src->Unlock(nullptr);
    return D3D_OK;
}

HRESULT D3DLoadTexture(IDirectDrawSurface7* dst, const POINT* dstPoint, IDirectDrawSurface7* src,
                       const RECT* srcRect)
{
    if (dst == src)
        return D3D_OK;
    DDSURFACEDESC2 sd, dd;
    if (!Describe(src, &sd) || !Describe(dst, &dd))
        return DDERR_INVALIDPARAMS;
    if (!SameFormat(sd.ddpfPixelFormat, dd.ddpfPixelFormat))
        return DDERR_INVALIDPIXELFORMAT;
    RECT r = {0, 0, (LONG)sd.dwWidth, (LONG)sd.dwHeight};
    if (srcRect)
        r = *srcRect;
    POINT p = {0, 0};
    if (dstPoint)
        p = *dstPoint;
    bool dxt = IsDxt(sd.ddpfPixelFormat);
    if (dxt && (srcRect || dstPoint || sd.dwWidth != dd.dwWidth || sd.dwHeight != dd.dwHeight))
        return DDERR_INVALIDPARAMS; // compressed textures load whole
    if (r.left < 0 || r.top < 0 || r.right > (LONG)sd.dwWidth || r.bottom > (LONG)sd.dwHeight ||
        r.left >= r.right || r.top >= r.bottom || p.x < 0 || p.y < 0 ||
        p.x + (r.right - r.left) > (LONG)dd.dwWidth || p.y + (r.bottom - r.top) > (LONG)dd.dwHeight)
        return DDERR_INVALIDRECT;

    // Level by level down both chains, the rectangle halved with each level.
    ComRef<IDirectDrawSurface7> s = ComRef<IDirectDrawSurface7>::Hold(src);
    ComRef<IDirectDrawSurface7> d = ComRef<IDirectDrawSurface7>::Hold(dst);
    HRESULT hr = D3D_OK;
    for (int level = 0; level < RASTER_MAX_LEVELS; level++)
    {
        if (level > 0 && (!Describe(s.Get(), &sd) || !Describe(d.Get(), &dd)))
            break;
        RECT lr = {r.left >> level, r.top >> level, r.right >> level, r.bottom >> level};
        if (lr.right <= lr.left)
            lr.right = lr.left + 1;
        if (lr.bottom <= lr.top)
            lr.bottom = lr.top + 1;
        LONG px = p.x >> level, py = p.y >> level;
        if (lr.right > (LONG)sd.dwWidth || lr.bottom > (LONG)sd.dwHeight ||
            px + (lr.right - lr.left) > (LONG)dd.dwWidth ||
            py + (lr.bottom - lr.top) > (LONG)dd.dwHeight)
            break;
        hr = CopyLevel(d.Get(), dd, px, py, s.Get(), sd, lr);
        if (FAILED(hr))
            break;
        s = NextLevel(s.Get());
        d = s ? NextLevel(d.Get()) : ComRef<IDirectDrawSurface7>();
        if (!s || !d)
            break;
    }
    if (FAILED(hr))
        return hr;

    // The palette goes with the texels.
    if (IsPalettised(sd.ddpfPixelFormat))
    {
        ComRef<IDirectDrawPalette> sp, dp;
        if (SUCCEEDED(src->GetPalette(sp.Out())) && sp)
        {
            if (SUCCEEDED(dst->GetPalette(dp.Out())) && dp)
            {
                if (dp.Get() != sp.Get())
                {
                    PALETTEENTRY e[256];
                    DWORD caps = 0;
                    sp->GetCaps(&caps);
                    DWORD count = (caps & DDPCAPS_4BIT) ? 16 : 256;
                    if (SUCCEEDED(sp->GetEntries(0, 0, count, e)))
                        dp->SetEntries(0, 0, count, e);
                }
            }
            else
                dst->SetPalette(sp.Get());
        }
    }
    return D3D_OK;
}
