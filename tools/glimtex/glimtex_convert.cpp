// One picture through the toolkit: D3DTTextureReadBitmap builds the texture (scaled,
// dithered, palettised, compressed, with its mipmap chain) into DirectDraw surfaces, and the
// levels are read back as they go into a file.
#include "glimtex.h"

#include <stdlib.h>
#include <string.h>

#include "d3dtexture.h"

namespace
{

// The power of two nearest to a side (the larger one on a tie), at most the toolkit's 2048.
LONG NearestPowerOfTwo(LONG side)
{
    LONG p = 1;
    while (p * 2 <= side)
        p *= 2;
    if (side - p >= 2 * p - side)
        p *= 2;
    return p > 2048 ? 2048 : p;
}

DWORD ToolkitFlags(const GlimtexOptions& o)
{
    DWORD flags = o.dither ? D3DTTEXTURE_DITHER : 0;
    if (o.mips == GLIMTEX_MIPS_BOX)
        flags |= D3DTTEXTURE_MIPMAP_2X2;
    else if (o.mips == GLIMTEX_MIPS_FOURIER)
        flags |= D3DTTEXTURE_MIPMAP_FOURIER;
    return flags;
}

// Without an alpha picture the toolkit writes an RGB format's alpha bits as 0, so an opaque
// picture going into an RGB format with alpha gets a fully opaque one. A DXT texture needs
// none: without one the toolkit stages the picture as X8R8G8B8, whose every pixel DirectDraw
// encodes as opaque (and DXT1 keeps its four-colour blocks).
bool NeedsOpaqueAlpha(const GlimtexFormat* f, const GlimtexPicture& p)
{
    return f->alpha && !p.alpha.bmBits && !f->blockBytes;
}

bool MakeOpaqueAlpha(const BITMAP& colour, BITMAP* alpha)
{
    if (!GlimtexAllocBitmap(alpha, colour.bmWidth, colour.bmHeight))
        return false;
    BYTE* bits = (BYTE*)alpha->bmBits;
    for (LONG y = 0; y < alpha->bmHeight; y++)
        for (LONG x = 0; x < alpha->bmWidth; x++)
            bits[(size_t)y * alpha->bmWidthBytes + 3 * x + 2] = 255;
    return true;
}

// Levels the toolkit fills below the top: log2 of the smaller side, as its box filter and
// its Fourier reduction (square pictures only) both make them.
size_t FilledLevels(DWORD w, DWORD h, GlimtexMips mips)
{
    size_t n = 1;
    for (DWORD s = w < h ? w : h; mips != GLIMTEX_MIPS_NONE && s > 1; s >>= 1)
        n++;
    return n;
}

// A level's size and where its bytes are: its surface stays locked and the level takes the
// reference when `keep` allows and the surface's rows are the file's (no padding, top down);
// otherwise the rows are copied out and the surface unlocked.
bool ReadLevel(LPDIRECTDRAWSURFACE7 surface, const GlimtexFormat* f, bool keep, GlimtexLevel* level)
{
    DDSURFACEDESC2 sd;
    memset(&sd, 0, sizeof(sd));
    sd.dwSize = sizeof(sd);
    if (FAILED(surface->Lock(NULL, &sd, DDLOCK_READONLY | DDLOCK_WAIT, NULL)))
        return false;
    level->width = sd.dwWidth;
    level->height = sd.dwHeight;
    level->rows = f->blockBytes ? (sd.dwHeight + 3) / 4 : sd.dwHeight;
    level->rowBytes =
        f->blockBytes ? (sd.dwWidth + 3) / 4 * f->blockBytes : sd.dwWidth * f->fileBits / 8;
    // The 24-bit texture keeps the picture's stored (bottom-up) order; files go top down.
    const bool upsideDown = GlimtexIs888(f);
    if (keep && !upsideDown && sd.lPitch == (LONG)level->rowBytes)
    {
        surface->AddRef();
        level->surface = surface;
        level->locked = (const BYTE*)sd.lpSurface;
        return true;
    }
    level->data.resize((size_t)level->rowBytes * level->rows);
    for (DWORD r = 0; r < level->rows; r++)
    {
        const DWORD from = upsideDown ? level->rows - 1 - r : r;
        memcpy(&level->data[(size_t)r * level->rowBytes],
               (const BYTE*)sd.lpSurface + (size_t)from * sd.lPitch, level->rowBytes);
    }
    surface->Unlock(NULL);
    return true;
}

// Every filled level, top first; `surface` itself stays the caller's.
bool ReadLevels(LPDIRECTDRAWSURFACE7 top, size_t count, bool keep, GlimtexTexture* t)
{
    LPDIRECTDRAWSURFACE7 level = top;
    level->AddRef();
    bool ok = true;
    t->levels.reserve(count);
    for (size_t i = 0; i < count && ok; i++)
    {
        t->levels.push_back(GlimtexLevel());
        ok = ReadLevel(level, t->format, keep, &t->levels.back());
        if (ok && i + 1 < count)
        {
            DDSCAPS2 caps;
            memset(&caps, 0, sizeof(caps));
            caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
            LPDIRECTDRAWSURFACE7 next = NULL;
            ok = SUCCEEDED(level->GetAttachedSurface(&caps, &next)) && next;
            level->Release();
            level = next;
        }
    }
    if (level)
        level->Release();
    return ok;
}

bool ReadPalette(LPDIRECTDRAWSURFACE7 surface, GlimtexTexture* t)
{
    LPDIRECTDRAWPALETTE palette = NULL;
    if (FAILED(surface->GetPalette(&palette)) || !palette)
        return false;
    const bool ok = SUCCEEDED(palette->GetEntries(0, 0, 256, t->palette));
    palette->Release();
    return ok;
}

// One 32-bit level, as read back, compressed into a DXT level by the platform's blit.
bool CompressLevel(const GlimtexFormat* dxt, const GlimtexFormat* rgb, GlimtexLevel* level)
{
    LPDIRECTDRAWSURFACE7 source = GlimtexMakeSurface(level->width, level->height, rgb->surface);
    LPDIRECTDRAWSURFACE7 target = GlimtexMakeSurface(level->width, level->height, dxt->surface);
    DDSURFACEDESC2 sd;
    memset(&sd, 0, sizeof(sd));
    sd.dwSize = sizeof(sd);
    bool ok = source && target && SUCCEEDED(source->Lock(NULL, &sd, DDLOCK_WAIT, NULL));
    if (ok)
    {
        for (DWORD r = 0; r < level->rows; r++)
            memcpy((BYTE*)sd.lpSurface + (size_t)r * sd.lPitch,
                   &level->data[(size_t)r * level->rowBytes], level->rowBytes);
        source->Unlock(NULL);
        ok = SUCCEEDED(target->Blt(NULL, source, NULL, DDBLT_WAIT, NULL)) &&
             ReadLevel(target, dxt, false, level);
    }
    if (source)
        source->Release();
    if (target)
        target->Release();
    return ok;
}

// The 32-bit levels as 24-bit ones (the toolkit's Fourier levels are 8, 16 or 32 bits).
void PackLevels24(GlimtexTexture* t, const GlimtexFormat* f24)
{
    t->format = f24;
    for (GlimtexLevel& level : t->levels)
    {
        for (size_t i = 0, n = (size_t)level.width * level.rows; i < n; i++)
            memmove(&level.data[3 * i], &level.data[4 * i], 3);
        level.rowBytes = level.width * 3;
        level.data.resize((size_t)level.rowBytes * level.rows);
    }
}

// Fourier mipmaps are the toolkit's for 8-, 16- and 32-bit RGB textures only: a DXT texture with them is made
// as a 32-bit one and each level compressed by the platform, as the toolkit's DXT copier does.
bool CompressLevels(const GlimtexFormat* dxt, GlimtexTexture* t)
{
    const GlimtexFormat* rgb = t->format;
    t->format = dxt;
    for (GlimtexLevel& level : t->levels)
        if (!CompressLevel(dxt, rgb, &level))
            return false;
    return true;
}

} // namespace

bool GlimtexConvert(const char* name, const GlimtexPicture& picture, const GlimtexOptions& o,
                    GlimtexTexture* t, std::string* reason)
{
    const LONG w = o.pow2 ? NearestPowerOfTwo(picture.colour.bmWidth) : picture.colour.bmWidth;
    const LONG h = o.pow2 ? NearestPowerOfTwo(picture.colour.bmHeight) : picture.colour.bmHeight;
    const GlimtexFormat* f = o.format;
    const bool viaRgb = o.mips == GLIMTEX_MIPS_FOURIER && (f->blockBytes || GlimtexIs888(f));
    const GlimtexFormat* built = viaRgb ? GlimtexFindFormat("8888") : f;
    BITMAP opaque;
    memset(&opaque, 0, sizeof(opaque));
    const BITMAP* alpha = picture.alpha.bmBits ? &picture.alpha : NULL;
    if (NeedsOpaqueAlpha(built, picture))
    {
        if (!MakeOpaqueAlpha(picture.colour, &opaque))
        {
            *reason = "not enough memory";
            return false;
        }
        alpha = &opaque;
    }
    GlimtexClearToolkitLog();
    DDPIXELFORMAT pf = built->surface;
    LPDIRECTDRAWSURFACE7 surface = NULL;
    const int made = D3DTTextureReadBitmap(GlimtexDirectDraw(), GlimtexDevice(), name,
                                           &picture.colour, alpha, o.pow2 ? (DWORD)w : 0,
                                           o.pow2 ? (DWORD)h : 0, ToolkitFlags(o), &pf, &surface);
    free(opaque.bmBits);
    if (!made)
    {
        *reason = GlimtexToolkitReason();
        return false;
    }
    t->format = built;
    GlimtexFreeTexture(t);
    memset(t->palette, 0, sizeof(t->palette));
    // Levels reworked below (compressed, packed) are copied out; others stay where they are.
    bool ok = ReadLevels(surface, FilledLevels((DWORD)w, (DWORD)h, o.mips), !viaRgb, t) &&
              (!GlimtexIsPalette(f) || ReadPalette(surface, t));
    surface->Release();
    if (ok && viaRgb)
        ok = f->blockBytes ? CompressLevels(f, t) : (PackLevels24(t, f), true);
    if (!ok)
    {
        GlimtexFreeTexture(t);
        *reason = "cannot read the texture back from DirectDraw";
    }
    return ok;
}

const BYTE* GlimtexLevelBytes(const GlimtexLevel& level)
{
    return level.surface ? level.locked : level.data.data();
}

void GlimtexFreeTexture(GlimtexTexture* t)
{
    // The top level is the root of the mipmap chain: it goes last.
    for (size_t i = t->levels.size(); i-- > 0;)
        if (t->levels[i].surface)
        {
            t->levels[i].surface->Unlock(NULL);
            t->levels[i].surface->Release();
        }
    t->levels.clear();
}
