// The load pipeline: picture in, texture out. D3DTTextureReadBMP reads the picture, checks
// the request against the pixel format and the device, prepares palette, dithering and
// translucency, creates the surface (with its mipmap chain) and fills every level with the
// copier of the format's class; D3DTTextureLoadBMP then hands that surface over, or its
// upload for a hardware device.
#include "texture_local.h"

#include "large_pages.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace
{

enum FormatClass
{
    CLASS_RGB,
    CLASS_PAL4,
    CLASS_PAL8,
    CLASS_LUMINANCE,
    CLASS_BUMP,
    CLASS_YUV,
    CLASS_DXT
};

enum MipmapMode
{
    MIPMAP_NONE,
    MIPMAP_2X2,
    MIPMAP_4X4,
    MIPMAP_FOURIER
};

// What one D3DTTextureReadBMP call asks for, once the flags and the pixel format are read.
struct LoadRequest
{
    FormatClass cls;
    MipmapMode mode;
    int filterLevel; // 0 .. 7: twice this is the order of the Fourier low-pass filter
    bool dither, eliminateBleeding, computedPalette;
    bool translucent, custom888;
    bool keyColour;           // the fourth argument is a key colour (and it is kept)
    DWORD key;                // 0x00RRGGBB
    const char* alphaPicture; // translucency picture name, or NULL
    bool useAlpha;            // an alpha picture is built (key colour or translucency picture)
    DWORD manage;             // D3DTTEXTURE_TEXTUREMANAGE or _D3DTEXTUREMANAGE, at most one
    BYTE rBits, gBits, bBits, aBits;
};

// The pictures and objects of one D3DTTextureReadBMP call. Whatever it still holds when it
// goes out of scope is freed or released, so an early return needs no clean-up of its own;
// the texture surface leaves it only through HandOver().
struct LoadState
{
    Bitmap colour, alpha;
    PALETTEENTRY palette[256];
    int nColors;
    LPDIRECTDRAWPALETTE ddPalette;
    LPDIRECTDRAWSURFACE7 surface;
    bool borrowed; // colour.bmBits are the caller's picture: read only, never freed here

    LoadState()
    {
        memset(&colour, 0, sizeof(colour));
        memset(&alpha, 0, sizeof(alpha));
        memset(palette, 0, sizeof(palette));
        nColors = 0;
        ddPalette = NULL;
        surface = NULL;
        borrowed = false;
    }
    ~LoadState()
    {
        if (!borrowed)
            free(colour.bmBits);
        free(alpha.bmBits);
        if (ddPalette)
            ddPalette->Release();
        if (surface)
            surface->Release();
    }
    LoadState(const LoadState&) = delete;
    LoadState& operator=(const LoadState&) = delete;

    LPDIRECTDRAWSURFACE7 HandOver()
    {
        LPDIRECTDRAWSURFACE7 s = surface;
        surface = NULL;
        return s;
    }
};

void InitBitmap(Bitmap* b, LONG width, LONG height)
{
    memset(b, 0, sizeof(*b));
    b->bmType = 0;
    b->bmWidth = width;
    b->bmHeight = height;
    b->bmPlanes = 1;
    b->bmBitsPixel = 24;
}

BOOL CopyLevel(FormatClass cls, LPDIRECTDRAW7 lpDD, LPDIRECTDRAWSURFACE7 surface,
               const Bitmap* colour, const Bitmap* alpha, const PALETTEENTRY* palette, int nColors)
{
    switch (cls)
    {
        case CLASS_PAL4:
        case CLASS_PAL8:
            return CopyBitmapToPALSurface(surface, colour, palette, nColors);
        case CLASS_LUMINANCE:
            return CopyBitmapToLuminanceSurface(surface, colour, alpha);
        case CLASS_BUMP:
            return CopyBitmapToBumpMapSurface(surface, colour);
        case CLASS_YUV:
            return CopyBitmapToYUVSurface(surface, colour);
        case CLASS_DXT:
            return CopyBitmapToDXTSurface(lpDD, surface, colour, alpha);
        default:
            return CopyBitmapToRGBASurface(surface, colour, alpha);
    }
}

// A new half-size picture made from `source`; FALSE when its pixels cannot be had.
BOOL HalfBitmap(const Bitmap* source, Bitmap* half)
{
    half->bmType = source->bmType;
    half->bmPlanes = source->bmPlanes;
    half->bmBitsPixel = source->bmBitsPixel;
    half->bmWidth = source->bmWidth / 2 > 1 ? source->bmWidth / 2 : 1;
    half->bmHeight = source->bmHeight / 2 > 1 ? source->bmHeight / 2 : 1;
    half->bmWidthBytes = BitmapPitch24(half->bmWidth);
    half->bmBits = LargePageAlloc((size_t)half->bmWidthBytes * (size_t)half->bmHeight);
    return half->bmBits != NULL;
}

// Box-filtered levels below the top, from the smaller side of the top level: log2 of it
// (rounded down when it is not a power of two). 0 means no level is needed.
int BoxLevelCount(LONG width, LONG height)
{
    LONG s = width < height ? width : height;
    int n = 0;
    while (s > 1)
    {
        s >>= 1;
        n++;
    }
    return n;
}

BOOL BoxMipmaps(MipmapMode mode, FormatClass cls, LPDIRECTDRAW7 lpDD, LPDIRECTDRAWSURFACE7 top,
                LoadState* st, bool useAlpha)
{
    const int levels = BoxLevelCount(st->colour.bmWidth, st->colour.bmHeight);
    if (levels == 0)
    {
        TextureDebug("D3DTTextureReadBMP : No MIPMap level needed for a texture size of 1\n");
        return TRUE;
    }
    const Bitmap* srcColour = &st->colour;
    const Bitmap* srcAlpha = useAlpha ? &st->alpha : NULL;
    Bitmap prevColour, prevAlpha; // owned level pictures (not the top level's)
    bool ownPrev = false;
    LPDIRECTDRAWSURFACE7 current = top; // a reference we own unless it is the top level
    BOOL ok = TRUE;

    for (int k = 1; k <= levels && ok; k++)
    {
        Bitmap newColour, newAlpha;
        memset(&newColour, 0, sizeof(newColour));
        memset(&newAlpha, 0, sizeof(newAlpha));
        bool made = HalfBitmap(srcColour, &newColour);
        if (made && srcAlpha)
            made = HalfBitmap(srcAlpha, &newAlpha);
        if (!made)
        {
            TextureDebug("D3DTTextureReadBMP : Not enough memory to allocate bitmap\n");
            free(newColour.bmBits);
            free(newAlpha.bmBits);
            ok = FALSE;
            break;
        }
        BOOL filtered = mode == MIPMAP_4X4
                            ? CreateNextMipmapLevel4x4(srcColour, srcAlpha, &newColour,
                                                       srcAlpha ? &newAlpha : NULL)
                            : CreateNextMipmapLevel2x2(srcColour, srcAlpha, &newColour,
                                                       srcAlpha ? &newAlpha : NULL);
        if (!filtered)
        {
            TextureDebug(mode == MIPMAP_4X4
                             ? "D3DTTextureReadBMP : CreateNextMipmapLevel4x4() failed.\n"
                             : "D3DTTextureReadBMP : CreateNextMipmapLevel2x2() failed.\n");
            free(newColour.bmBits);
            free(newAlpha.bmBits);
            ok = FALSE;
            break;
        }
        DDSCAPS2 caps;
        memset(&caps, 0, sizeof(caps));
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        LPDIRECTDRAWSURFACE7 level = NULL;
        if (FAILED(current->GetAttachedSurface(&caps, &level)) || !level)
        {
            TextureDebug("D3DTTextureReadBMP : Failed to get mipmap level %d.\n", k);
            free(newColour.bmBits);
            free(newAlpha.bmBits);
            ok = FALSE;
            break;
        }
        if (!CopyLevel(cls, lpDD, level, &newColour, srcAlpha ? &newAlpha : NULL, st->palette,
                       st->nColors))
        {
            TextureDebug("D3DTTextureReadBMP : Failed to copy bitmap onto mipmap level %d\n", k);
            ok = FALSE;
        }
        if (ownPrev)
        {
            free(prevColour.bmBits);
            free(prevAlpha.bmBits);
        }
        if (current != top)
            current->Release();
        current = level;
        prevColour = newColour;
        prevAlpha = newAlpha;
        ownPrev = true;
        srcColour = &prevColour;
        srcAlpha = useAlpha ? &prevAlpha : NULL;
    }
    if (ownPrev)
    {
        free(prevColour.bmBits);
        free(prevAlpha.bmBits);
    }
    if (current != top)
        current->Release();
    return ok;
}

// The flags and the pixel format: mipmap mode, class, translucency and the alpha source.
// FALSE (with its line) when the request cannot be served.
BOOL ReadRequest(DWORD flags, const DDPIXELFORMAT& pf, const char* alphaName, LoadRequest* req)
{
    // Each mipmap flag clears the ones after it, and driver management wins over Direct3D's,
    // in our working copy only.
    const DWORD fourierFlags = D3DTTEXTURE_MIPMAP_FOURIER | D3DTTEXTURE_FOURIER_FILTER_1 |
                               D3DTTEXTURE_FOURIER_FILTER_2 | D3DTTEXTURE_FOURIER_FILTER_4;
    if (flags & D3DTTEXTURE_MIPMAP_2X2)
        flags &= ~(DWORD)(D3DTTEXTURE_MIPMAP_4X4 | fourierFlags);
    if (flags & D3DTTEXTURE_MIPMAP_4X4)
        flags &= ~fourierFlags;
    if (flags & D3DTTEXTURE_TEXTUREMANAGE)
        flags &= ~(DWORD)D3DTTEXTURE_D3DTEXTUREMANAGE;
    memset(req, 0, sizeof(*req));
    req->dither = (flags & D3DTTEXTURE_DITHER) != 0;
    req->mode = MIPMAP_NONE;
    if (flags & D3DTTEXTURE_MIPMAP_2X2)
        req->mode = MIPMAP_2X2;
    else if (flags & D3DTTEXTURE_MIPMAP_4X4)
        req->mode = MIPMAP_4X4;
    else if (flags & fourierFlags)
        req->mode = MIPMAP_FOURIER;
    req->filterLevel = ((flags & D3DTTEXTURE_FOURIER_FILTER_1) ? 1 : 0) +
                       ((flags & D3DTTEXTURE_FOURIER_FILTER_2) ? 2 : 0) +
                       ((flags & D3DTTEXTURE_FOURIER_FILTER_4) ? 4 : 0);
    req->eliminateBleeding = !(flags & D3DTTEXTURE_KEEP_COLOUR_BLEEDING);
    req->computedPalette = !(flags & D3DTTEXTURE_FIXED_PALETTE);
    req->keyColour = (flags & D3DTTEXTURE_KEY_COLOUR) != 0;
    req->manage = flags & (D3DTTEXTURE_TEXTUREMANAGE | D3DTTEXTURE_D3DTEXTUREMANAGE);
    req->key = (DWORD)(uintptr_t)alphaName & 0x00FFFFFF;

    // Class and translucency: FOURCC codes first, then the flag tests, a later match
    // replacing an earlier one.
    req->cls = CLASS_RGB;
    req->translucent = (pf.dwFlags & DDPF_ALPHAPIXELS) != 0;
    if (pf.dwFlags & DDPF_FOURCC)
    {
        const DWORD code = pf.dwFourCC;
        if (IsDxtFourCC(code))
        {
            req->cls = CLASS_DXT;
            req->translucent = true;
        }
        else if (IsYuvFourCC(code))
            req->cls = CLASS_YUV;
        else if (code == D3DTFOURCC_0888)
        {
            TextureDebug("\nD3DTTextureReadBMP : Using custom 888 FOURCC format\n");
            req->custom888 = true;
            if (pf.dwRGBAlphaBitMask != 0)
                req->translucent = true;
        }
        else
        {
            TextureDebug("D3DTTextureReadBMP : Unknown FOURCC code\n");
            return FALSE;
        }
    }
    if (req->keyColour && !req->translucent)
    {
        TextureDebug("D3DTTextureReadBMP : You must use a translucent format if a key color is "
                     "specified\n");
        req->keyColour = false;
    }
    if (pf.dwFlags & (DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE))
        req->cls = CLASS_BUMP;
    if (pf.dwFlags & DDPF_LUMINANCE)
        req->cls = CLASS_LUMINANCE;
    if (pf.dwFlags & DDPF_PALETTEINDEXED4)
        req->cls = CLASS_PAL4;
    if (pf.dwFlags & DDPF_PALETTEINDEXED8)
        req->cls = CLASS_PAL8;

    if (req->mode == MIPMAP_FOURIER && req->cls != CLASS_RGB)
    {
        TextureDebug("D3DTTextureReadBMP : Can't use Fourier MIPMapping with non-RGBA format.\n"
                     "D3DTTextureReadBMP : Using 2 by 2 box filter instead\n");
        req->mode = MIPMAP_2X2;
    }
    // With the key colour dropped, the fourth argument is a picture name again.
    req->alphaPicture = req->keyColour ? NULL : alphaName;
    req->useAlpha = req->keyColour || req->alphaPicture != NULL;
    if (req->useAlpha && !req->translucent)
    {
        TextureDebug("D3DTTextureReadBMP : Select a translucent format for a translucent "
                     "texture!\n");
        return FALSE;
    }
    if (req->useAlpha && (req->cls == CLASS_PAL4 || req->cls == CLASS_PAL8))
    {
        TextureDebug("D3DTTextureReadBMP : Can't use a translucent bitmap with a palettised "
                     "format\n");
        return FALSE;
    }
    if (req->cls == CLASS_RGB || req->cls == CLASS_LUMINANCE || req->cls == CLASS_BUMP)
        GetPixelFormatInfo(&pf, &req->rBits, &req->gBits, &req->bBits, &req->aBits, NULL, NULL,
                           NULL, NULL, NULL, NULL, NULL, NULL);
    return TRUE;
}

// The colour picture at the requested size, and the alpha picture: made from the key
// colour (opaque wherever the colour differs from it) or read from the translucency
// picture at the colour picture's size.
BOOL ReadPictures(const char* name, DWORD width, DWORD height, const LoadRequest& req,
                  LoadState* st)
{
    InitBitmap(&st->colour, (LONG)width, (LONG)height);
    if (!GetRGBBitmapFromBMP(name, &st->colour, st->palette, &st->nColors))
    {
        TextureDebug("D3DTTextureReadBMP : GetRGBBitmapFromBMP() failed\n");
        return FALSE;
    }
    const LONG w = st->colour.bmWidth, h = st->colour.bmHeight;
    // A 256-colour file cannot lend its palette to a 16-colour texture.
    if (req.cls == CLASS_PAL4 && st->nColors == 256)
        st->nColors = 0;
    if (!req.useAlpha)
        return TRUE;

    InitBitmap(&st->alpha, w, h);
    if (!req.keyColour)
    {
        if (!GetRGBBitmapFromBMP(req.alphaPicture, &st->alpha, NULL, NULL))
        {
            TextureDebug("D3DTTextureReadBMP : GetRGBBitmapFromBMP() failed\n");
            return FALSE;
        }
        return TRUE;
    }
    st->alpha.bmWidthBytes = BitmapPitch24(w);
    st->alpha.bmBits = calloc((size_t)st->alpha.bmWidthBytes * (size_t)h, 1);
    if (!st->alpha.bmBits)
    {
        TextureDebug("D3DTTextureReadBMP : Not enough memory\n");
        return FALSE;
    }
    for (LONG y = 0; y < h; y++)
    {
        const BYTE* s = (const BYTE*)st->colour.bmBits + (size_t)y * st->colour.bmWidthBytes;
        BYTE* a = (BYTE*)st->alpha.bmBits + (size_t)y * st->alpha.bmWidthBytes;
        for (LONG x = 0; x < w; x++, s += 3, a += 3)
            if (((DWORD)s[2] << 16 | (DWORD)s[1] << 8 | s[0]) != req.key)
                a[2] = 255;
    }
    return TRUE;
}

// The log line of the load: name, translucency, size, mipmaps, format and the estimated
// size in memory (with the mipmap mode asked for, before the device has had its say).
void ReportLoad(const char* name, const DDPIXELFORMAT& pf, const LoadRequest& req, LONG w, LONG h)
{
    int bpp;
    switch (req.cls)
    {
        case CLASS_PAL4:
        case CLASS_DXT:
            bpp = 4;
            break;
        case CLASS_PAL8:
            bpp = 8;
            break;
        case CLASS_YUV:
            bpp = 16;
            break;
        default:
        {
            const int total = req.rBits + req.gBits + req.bBits + req.aBits;
            bpp = total <= 8 ? 8 : total <= 16 ? 16 : total <= 24 ? 24 : 32;
        }
    }
    double estimate = 0;
    for (DWORD lw = (DWORD)w, lh = (DWORD)h; lw && lh; lw /= 2, lh /= 2)
    {
        estimate += (double)((unsigned long long)lw * lh * (unsigned)bpp / 8);
        if (req.mode == MIPMAP_NONE)
            break;
    }

    char formatName[32];
    if (req.custom888)
        snprintf(formatName, sizeof(formatName), "FOURCC 0888\n");
    else
        switch (req.cls)
        {
            case CLASS_RGB:
                snprintf(formatName, sizeof(formatName), "%d%d%d%d", req.aBits, req.rBits,
                         req.gBits, req.bBits);
                break;
            case CLASS_PAL4:
                snprintf(formatName, sizeof(formatName), "PAL4");
                break;
            case CLASS_PAL8:
                snprintf(formatName, sizeof(formatName), "PAL8");
                break;
            case CLASS_LUMINANCE:
                snprintf(formatName, sizeof(formatName), "LUMA %d%d", req.rBits, req.aBits);
                break;
            case CLASS_BUMP:
                snprintf(formatName, sizeof(formatName), "BUMP %d%d%d", req.rBits, req.gBits,
                         req.bBits);
                break;
            case CLASS_YUV:
                snprintf(formatName, sizeof(formatName), "%s",
                         pf.dwFourCC == D3DTFOURCC_YUY2   ? "YUY2"
                         : pf.dwFourCC == D3DTFOURCC_UYVY ? "UYVY"
                                                          : "Unknown YUV");
                break;
            case CLASS_DXT:
                if (IsDxtFourCC(pf.dwFourCC))
                    snprintf(formatName, sizeof(formatName), "DXT%c", (char)(pf.dwFourCC >> 24));
                else
                    snprintf(formatName, sizeof(formatName), "Unknown DXT");
                break;
            default:
                snprintf(formatName, sizeof(formatName), "UNKNOWN\n");
        }
    TextureDebug("\nD3DTTextureReadBMP : Loading %.256s%s(%u*%u%s %s %.1fK\n", name,
                 req.translucent ? "(T) " : " ", (unsigned)w, (unsigned)h,
                 req.mode != MIPMAP_NONE ? " M)" : ")", formatName, estimate / 1024.0);
}

// The palette of a palette class whose picture brought none: computed from the picture, or
// the fixed one.
BOOL MakePalette(const LoadRequest& req, LoadState* st)
{
    if ((req.cls != CLASS_PAL4 && req.cls != CLASS_PAL8) || st->nColors != 0)
        return TRUE;
    if (req.computedPalette)
    {
        TextureDebug("D3DTTextureReadBMP : Computing palette...\n");
        st->nColors = ColourQuantizer(&st->colour, req.cls == CLASS_PAL4 ? 16 : 256, st->palette);
        if (st->nColors == 0)
        {
            TextureDebug("D3DTTextureReadBMP : ColourQuantizer() failed\n");
            return FALSE;
        }
    }
    else if (req.cls == CLASS_PAL4)
    {
        // Red and blue on or off, green in four steps short of full.
        for (int i = 0; i < 16; i++)
        {
            st->palette[i].peRed = (BYTE)((i & 1) ? 255 : 0);
            st->palette[i].peGreen = (BYTE)(((i >> 1) & 3) * 255 / 4);
            st->palette[i].peBlue = (BYTE)((i & 8) ? 255 : 0);
            st->palette[i].peFlags = 0;
        }
        st->nColors = 16;
    }
    else
    {
        // Eight steps of red and green, four of blue (3-3-2), none reaching full.
        for (int i = 0; i < 256; i++)
        {
            st->palette[i].peRed = (BYTE)((i & 7) * 255 / 8);
            st->palette[i].peGreen = (BYTE)(((i >> 3) & 7) * 255 / 8);
            st->palette[i].peBlue = (BYTE)((i >> 6) * 255 / 4);
            st->palette[i].peFlags = 0;
        }
        st->nColors = 256;
    }
    return TRUE;
}

// What the device makes of the request: no mipmaps without mipmapping, no rectangles on a
// square-only device (and no Fourier mipmaps for them anywhere), sizes within its limits.
BOOL CheckDevice(LPDIRECT3DDEVICE7 lpDev, LONG w, LONG h, LoadRequest* req, BOOL* hardware)
{
    D3DDEVICEDESC7 caps;
    memset(&caps, 0, sizeof(caps));
    lpDev->GetCaps(&caps);
    *hardware = IsHardwareDevice(&caps);
    const bool squareOnly = (caps.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    const bool canMipmap = (caps.dpcTriCaps.dwTextureFilterCaps & D3DPTFILTERCAPS_MIPNEAREST) != 0;
    if (req->mode != MIPMAP_NONE && !canMipmap)
    {
        TextureDebug("D3DTTextureReadBMP : 3D Device does not support MIPMapping : MIPMapping "
                     "turned OFF\n");
        req->mode = MIPMAP_NONE;
    }
    if (w != h)
    {
        if (squareOnly)
        {
            TextureDebug("D3DTTextureReadBMP : Device does not support rectangular textures\n");
            return FALSE;
        }
        if (req->mode == MIPMAP_FOURIER)
        {
            TextureDebug("D3DTTextureReadBMP : Fourier MIPMapping requires SQUARE textures.\n");
            TextureDebug("D3DTTextureReadBMP : Using 2x2 MIPMapping instead.\n");
            req->mode = MIPMAP_2X2;
        }
    }
    if ((DWORD)w < caps.dwMinTextureWidth || (DWORD)w > caps.dwMaxTextureWidth ||
        (DWORD)h < caps.dwMinTextureHeight || (DWORD)h > caps.dwMaxTextureHeight)
    {
        TextureDebug("D3DTTextureReadBMP : This device does not support this texture size.\n");
        return FALSE;
    }
    return TRUE;
}

// Dithering towards a narrow RGB format, and colours for the invisible pixels.
void PreparePixels(const DDPIXELFORMAT& pf, const LoadRequest& req, LoadState* st)
{
    const LONG w = st->colour.bmWidth, h = st->colour.bmHeight;
    if (req.dither && req.cls == CLASS_RGB)
    {
        if (pf.dwRGBBitCount > 16)
            TextureDebug("D3DTTextureReadBMP : No need to dither 24 or 32 bits textures\n");
        else
        {
            TextureDebug("D3DTTextureReadBMP : Dithering texture\n");
            DitherBitmap(w, h, &pf, (BYTE*)st->colour.bmBits,
                         req.useAlpha ? (BYTE*)st->alpha.bmBits : NULL);
        }
    }
    if (req.useAlpha && req.eliminateBleeding)
    {
        TextureDebug("D3DTTextureReadBMP : Eliminating 'Color Bleeding'...\n");
        ComputeTransparentPixels(&st->colour, &st->alpha);
    }
}

// The texture surface (in system memory, our 24-bit format in video memory, managed
// textures where the driver or Direct3D keeps them), with its palette attached.
BOOL CreateTexture(LPDIRECTDRAW7 lpDD, const DDPIXELFORMAT& pf, const LoadRequest& req,
                   BOOL hardware, LoadState* st)
{
    DDSURFACEDESC2 ddsd;
    memset(&ddsd, 0, sizeof(ddsd));
    ddsd.dwSize = sizeof(DDSURFACEDESC2);
    ddsd.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    ddsd.dwWidth = (DWORD)st->colour.bmWidth;
    ddsd.dwHeight = (DWORD)st->colour.bmHeight;
    ddsd.ddpfPixelFormat = pf;
    ddsd.ddsCaps.dwCaps = req.custom888 ? DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY
                                        : DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    if (hardware)
    {
        if (req.cls == CLASS_YUV)
            ddsd.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
        else if (req.manage & D3DTTEXTURE_D3DTEXTUREMANAGE)
        {
            ddsd.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
            ddsd.ddsCaps.dwCaps2 = DDSCAPS2_D3DTEXTUREMANAGE;
        }
        else if (req.manage & D3DTTEXTURE_TEXTUREMANAGE)
        {
            ddsd.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
            ddsd.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
        }
    }
    if (req.mode != MIPMAP_NONE)
        ddsd.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    if (FAILED(lpDD->CreateSurface(&ddsd, &st->surface, NULL)) || !st->surface)
    {
        st->surface = NULL;
        TextureDebug("D3DTTextureReadBMP : Failed to create system memory surface\n");
        return FALSE;
    }

    if (req.cls != CLASS_PAL4 && req.cls != CLASS_PAL8)
        return TRUE;
    const DWORD pcaps = req.cls == CLASS_PAL4 ? DDPCAPS_4BIT : DDPCAPS_8BIT | DDPCAPS_ALLOW256;
    if (FAILED(lpDD->CreatePalette(pcaps, st->palette, &st->ddPalette, NULL)) || !st->ddPalette)
    {
        st->ddPalette = NULL;
        TextureDebug("D3DTTextureReadBMP : CreatePalette() failed\n");
        return FALSE;
    }
    if (FAILED(st->surface->SetPalette(st->ddPalette)))
    {
        TextureDebug("D3DTTextureReadBMP : SetPalette() failed\n");
        return FALSE;
    }
    st->ddPalette->Release(); // the surface keeps it
    st->ddPalette = NULL;
    return TRUE;
}

// The top level with the class's copier, then the smaller levels.
BOOL FillTexture(LPDIRECTDRAW7 lpDD, LPDIRECT3DDEVICE7 lpDev, const LoadRequest& req, LoadState* st)
{
    const Bitmap* alphaBitmap = req.useAlpha ? &st->alpha : NULL;
    if (!CopyLevel(req.cls, lpDD, st->surface, &st->colour, alphaBitmap, st->palette, st->nColors))
    {
        TextureDebug("D3DTTextureReadBMP : Failed to convert bitmap to texture surface\n");
        return FALSE;
    }
    if (req.mode == MIPMAP_FOURIER)
    {
        if (!CreateFourierMipmapLevels(lpDD, lpDev, &st->colour, alphaBitmap, st->surface,
                                       2 * req.filterLevel))
        {
            TextureDebug("D3DTTextureReadBMP : CreateFourierMipmapLevels() failed.\n");
            return FALSE;
        }
    }
    else if (req.mode != MIPMAP_NONE)
        return BoxMipmaps(req.mode, req.cls, lpDD, st->surface, st, req.useAlpha);
    return TRUE;
}

// The steps after the pictures are in hand: log line, palette, device checks, dithering and
// bleeding, the surface and its levels. The texture goes to *texture only when all succeed.
BOOL BuildTexture(LPDIRECTDRAW7 lpDD, LPDIRECT3DDEVICE7 lpDev, const char* name,
                  const DDPIXELFORMAT& pf, LoadRequest* req, LoadState* st,
                  LPDIRECTDRAWSURFACE7* texture)
{
    const LONG w = st->colour.bmWidth, h = st->colour.bmHeight;
    ReportLoad(name, pf, *req, w, h);
    if (!MakePalette(*req, st))
        return FALSE;
    BOOL hardware = FALSE;
    if (!CheckDevice(lpDev, w, h, req, &hardware))
        return FALSE;
    PreparePixels(pf, *req, st);
    if (!CreateTexture(lpDD, pf, *req, hardware, st) || !FillTexture(lpDD, lpDev, *req, st))
        return FALSE;
    *texture = st->HandOver();
    return TRUE;
}

bool PowerOfTwoOrZero(DWORD v)
{
    return (v & (v - 1)) == 0;
}

// A working copy of a caller's picture at w x h: copied row by row, or scaled.
BOOL TakePicture(const Bitmap* source, LONG w, LONG h, Bitmap* copy)
{
    InitBitmap(copy, w, h);
    copy->bmWidthBytes = BitmapPitch24(w);
    copy->bmBits = LargePageAlloc((size_t)copy->bmWidthBytes * (size_t)h);
    if (!copy->bmBits)
    {
        TextureDebug("D3DTTextureReadBitmap : Not enough memory\n");
        return FALSE;
    }
    if (w != source->bmWidth || h != source->bmHeight)
    {
        Bitmap s = *source; // ResizeBitmap wants the same type and planes on both sides
        s.bmType = copy->bmType;
        s.bmPlanes = copy->bmPlanes;
        if (ResizeBitmap(&s, copy))
            return TRUE;
        TextureDebug("D3DTTextureReadBitmap : ResizeBitmap() failed\n");
        return FALSE;
    }
    for (LONG y = 0; y < h; y++)
        memcpy((BYTE*)copy->bmBits + (size_t)y * copy->bmWidthBytes,
               (const BYTE*)source->bmBits + (size_t)y * source->bmWidthBytes, (size_t)w * 3);
    return TRUE;
}

bool PictureUsable(const Bitmap* b)
{
    return b->bmBitsPixel == 24 && b->bmWidth > 0 && b->bmHeight > 0 && b->bmBits &&
           b->bmWidthBytes >= b->bmWidth * 3;
}

// The caller's pictures, checked, at the final size.
// Whether the steps of a request leave the working colour picture as it was taken: a DXT
// texture is neither dithered nor palettised, and only bleeding elimination writes colours.
bool ReadsColourOnly(const LoadRequest& req)
{
    return req.cls == CLASS_DXT && !(req.useAlpha && req.eliminateBleeding);
}

BOOL TakePictures(const Bitmap* colour, const Bitmap* alpha, DWORD width, DWORD height,
                  const LoadRequest& req, LoadState* st)
{
    if (!PictureUsable(colour) ||
        (alpha && (!PictureUsable(alpha) || alpha->bmWidth != colour->bmWidth ||
                   alpha->bmHeight != colour->bmHeight)))
    {
        TextureDebug("D3DTTextureReadBitmap : Bad pictures\n");
        return FALSE;
    }
    if (!PowerOfTwoOrZero(width) || !PowerOfTwoOrZero(height))
    {
        TextureDebug("D3DTTextureReadBitmap : Texture dimensions must be a power of two\n");
        return FALSE;
    }
    const LONG w = width ? (LONG)width : colour->bmWidth;
    const LONG h = height ? (LONG)height : colour->bmHeight;
    if (w > TEXTURE_MAX_SIDE || h > TEXTURE_MAX_SIDE)
    {
        TextureDebug("D3DTTextureReadBitmap : Requested size is too large (%d * %d)\n", (int)w,
                     (int)h);
        return FALSE;
    }
    if (w == colour->bmWidth && h == colour->bmHeight && colour->bmWidthBytes == BitmapPitch24(w) &&
        ReadsColourOnly(req))
    {
        // Nothing would change the copy: the caller's own rows serve.
        InitBitmap(&st->colour, w, h);
        st->colour.bmWidthBytes = colour->bmWidthBytes;
        st->colour.bmBits = colour->bmBits;
        st->borrowed = true;
    }
    else if (!TakePicture(colour, w, h, &st->colour))
        return FALSE;
    return !alpha || TakePicture(alpha, w, h, &st->alpha);
}

} // namespace

int D3DTTextureReadBitmap(LPDIRECTDRAW7 lpDD, LPDIRECT3DDEVICE7 lpDev, const char* name,
                          const BITMAP* colour, const BITMAP* alpha, DWORD width, DWORD height,
                          DWORD flags, DDPIXELFORMAT* pixelFormat, LPDIRECTDRAWSURFACE7* texture)
{
    if (texture)
        *texture = NULL;
    if (!lpDD || !lpDev || !name || !colour || !pixelFormat || !texture)
    {
        TextureDebug("D3DTTextureReadBitmap : Bad parameters\n");
        return 0;
    }
    // The alpha picture stands where a translucency picture's name would.
    LoadRequest req;
    if (!ReadRequest(flags & ~(DWORD)D3DTTEXTURE_KEY_COLOUR, *pixelFormat, alpha ? name : NULL,
                     &req))
        return 0;
    LoadState st;
    if (!TakePictures(colour, alpha, width, height, req, &st))
        return 0;
    return BuildTexture(lpDD, lpDev, name, *pixelFormat, &req, &st, texture) ? 1 : 0;
}

int D3DTTextureReadBMP(LPDIRECTDRAW7 lpDD, LPDIRECT3DDEVICE7 lpDev, const char* name,
                       const char* alphaName, DWORD width, DWORD height, DWORD flags,
                       DDPIXELFORMAT* pixelFormat, LPDIRECTDRAWSURFACE7* texture)
{
    if (texture)
        *texture = NULL;
    if (!lpDD || !lpDev || !name || !pixelFormat || !texture)
    {
        TextureDebug("D3DTTextureReadBMP : Bad parameters\n");
        return 0;
    }
    const DDPIXELFORMAT& pf = *pixelFormat;
    LoadRequest req;
    if (!ReadRequest(flags, pf, alphaName, &req))
        return 0;
    LoadState st;
    if (!ReadPictures(name, width, height, req, &st))
        return 0;
    return BuildTexture(lpDD, lpDev, name, pf, &req, &st, texture) ? 1 : 0;
}

int D3DTTextureLoadBMP(LPDIRECTDRAW7 lpDD, LPDIRECT3DDEVICE7 lpDev, const char* name,
                       const char* alphaName, DWORD width, DWORD height, DWORD flags,
                       DDPIXELFORMAT* pixelFormat, LPDIRECTDRAWSURFACE7* texture)
{
    LPDIRECTDRAWSURFACE7 built = NULL;
    if (texture)
        *texture = NULL;
    if (!D3DTTextureReadBMP(lpDD, lpDev, name, alphaName, width, height, flags, pixelFormat,
                            &built))
    {
        TextureDebug("D3DTTextureLoadBMP : Failed in D3DTTextureReadBMP()\n");
        if (built)
            built->Release();
        return 0;
    }

    D3DDEVICEDESC7 caps;
    memset(&caps, 0, sizeof(caps));
    lpDev->GetCaps(&caps);
    const BOOL hardware = IsHardwareDevice(&caps);

    DDSURFACEDESC2 ddsd;
    memset(&ddsd, 0, sizeof(ddsd));
    ddsd.dwSize = sizeof(DDSURFACEDESC2);
    built->GetSurfaceDesc(&ddsd);
    const DDPIXELFORMAT& pf = ddsd.ddpfPixelFormat;
    if ((flags & (D3DTTEXTURE_TEXTUREMANAGE | D3DTTEXTURE_D3DTEXTUREMANAGE)) &&
        (pf.dwFlags & DDPF_FOURCC) && IsYuvFourCC(pf.dwFourCC))
    {
        TextureDebug("D3DTTextureUpload :  Cannot use automatic texture management for a YUV "
                     "texture.\n");
        flags &= ~(DWORD)(D3DTTEXTURE_TEXTUREMANAGE | D3DTTEXTURE_D3DTEXTUREMANAGE);
    }

    if (!hardware || (flags & (D3DTTEXTURE_TEXTUREMANAGE | D3DTTEXTURE_D3DTEXTUREMANAGE)))
    {
        *texture = built;
        return 1;
    }
    if (!D3DTTextureUpload(lpDD, lpDev, built, flags, texture))
    {
        TextureDebug("D3DTTextureLoadBMP : Failed in D3DTTextureUpload()\n");
        built->Release();
        return 0;
    }
    built->Release();
    return 1;
}
