// The load pipeline: picture in, texture out. D3DTTextureReadBMP reads the picture, checks
// the request against the pixel format and the device, prepares palette, dithering and
// translucency, creates the surface (with its mipmap chain) and fills every level with the
// copier of the format's class; D3DTTextureLoadBMP then hands that surface over, or its
// upload for a hardware device.
#include "texture_local.h"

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

const DWORD FOURCC_YUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');
const DWORD FOURCC_UYVY = MAKEFOURCC('U', 'Y', 'V', 'Y');

// The pictures and objects of one D3DTTextureReadBMP call; Release() frees whatever is
// still held, so every exit path can simply call it.
struct LoadState
{
    Bitmap colour, alpha;
    PALETTEENTRY palette[256];
    int nColors;
    LPDIRECTDRAWPALETTE ddPalette;

    void Release()
    {
        free(colour.bmBits);
        colour.bmBits = NULL;
        free(alpha.bmBits);
        alpha.bmBits = NULL;
        if (ddPalette)
        {
            ddPalette->Release();
            ddPalette = NULL;
        }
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
    half->bmBits = malloc((size_t)half->bmWidthBytes * (size_t)half->bmHeight);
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

} // namespace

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

    // Flag rules, applied to our working copy only.
    if (flags & D3DTTEXTURE_MIPMAP_2X2)
        flags &= ~(DWORD)(0x0004 | 0x0008 | 0x0010 | 0x0020 | 0x0040);
    if (flags & D3DTTEXTURE_MIPMAP_4X4)
        flags &= ~(DWORD)(0x0008 | 0x0010 | 0x0020 | 0x0040);
    if (flags & D3DTTEXTURE_TEXTUREMANAGE)
        flags &= ~(DWORD)D3DTTEXTURE_D3DTEXTUREMANAGE;
    const bool dither = (flags & D3DTTEXTURE_DITHER) != 0;
    MipmapMode mode = MIPMAP_NONE;
    if (flags & D3DTTEXTURE_MIPMAP_2X2)
        mode = MIPMAP_2X2;
    else if (flags & D3DTTEXTURE_MIPMAP_4X4)
        mode = MIPMAP_4X4;
    else if (flags & 0x0078)
        mode = MIPMAP_FOURIER;
    const int filterLevel = ((flags & D3DTTEXTURE_FOURIER_FILTER_1) ? 1 : 0) +
                            ((flags & D3DTTEXTURE_FOURIER_FILTER_2) ? 2 : 0) +
                            ((flags & D3DTTEXTURE_FOURIER_FILTER_4) ? 4 : 0);
    const bool eliminateBleeding = !(flags & D3DTTEXTURE_KEEP_COLOUR_BLEEDING);
    const bool computedPalette = !(flags & D3DTTEXTURE_FIXED_PALETTE);
    bool keyColour = (flags & D3DTTEXTURE_KEY_COLOUR) != 0;
    const DWORD key = (DWORD)(uintptr_t)alphaName & 0x00FFFFFF;

    // Format class and translucency.
    const DDPIXELFORMAT& pf = *pixelFormat;
    FormatClass cls = CLASS_RGB;
    bool translucent = (pf.dwFlags & DDPF_ALPHAPIXELS) != 0;
    bool custom888 = false;
    if (pf.dwFlags & DDPF_FOURCC)
    {
        const DWORD code = pf.dwFourCC;
        if (code == D3DTFOURCC_DXT1 || code == D3DTFOURCC_DXT2 || code == D3DTFOURCC_DXT3 ||
            code == D3DTFOURCC_DXT4 || code == D3DTFOURCC_DXT5)
        {
            cls = CLASS_DXT;
            translucent = true;
        }
        else if (code == FOURCC_YUY2 || code == FOURCC_UYVY)
            cls = CLASS_YUV;
        else if (code == D3DTFOURCC_0888)
        {
            TextureDebug("\nD3DTTextureReadBMP : Using custom 888 FOURCC format\n");
            custom888 = true;
            if (pf.dwRGBAlphaBitMask != 0)
                translucent = true;
        }
        else
        {
            TextureDebug("D3DTTextureReadBMP : Unknown FOURCC code\n");
            return 0;
        }
    }
    if (keyColour && !translucent)
    {
        TextureDebug("D3DTTextureReadBMP : You must use a translucent format if a key color is "
                     "specified\n");
        keyColour = false;
    }
    if (pf.dwFlags & (DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE))
        cls = CLASS_BUMP;
    if (pf.dwFlags & DDPF_LUMINANCE)
        cls = CLASS_LUMINANCE;
    if (pf.dwFlags & DDPF_PALETTEINDEXED4)
        cls = CLASS_PAL4;
    if (pf.dwFlags & DDPF_PALETTEINDEXED8)
        cls = CLASS_PAL8;
    const bool palettised = cls == CLASS_PAL4 || cls == CLASS_PAL8;

    if (mode == MIPMAP_FOURIER && cls != CLASS_RGB)
    {
        TextureDebug("D3DTTextureReadBMP : Can't use Fourier MIPMapping with non-RGBA format.\n"
                     "D3DTTextureReadBMP : Using 2 by 2 box filter instead\n");
        mode = MIPMAP_2X2;
    }
    // With the key colour dropped, the fourth argument is a picture name again.
    const char* alphaPicture = keyColour ? NULL : alphaName;
    const bool useAlpha = keyColour || alphaPicture != NULL;
    if (useAlpha && !translucent)
    {
        TextureDebug("D3DTTextureReadBMP : Select a translucent format for a translucent "
                     "texture!\n");
        return 0;
    }
    if (useAlpha && palettised)
    {
        TextureDebug("D3DTTextureReadBMP : Can't use a translucent bitmap with a palettised "
                     "format\n");
        return 0;
    }

    BYTE rBits = 0, gBits = 0, bBits = 0, aBits = 0;
    if (cls == CLASS_RGB || cls == CLASS_LUMINANCE || cls == CLASS_BUMP)
        GetPixelFormatInfo(pixelFormat, &rBits, &gBits, &bBits, &aBits, NULL, NULL, NULL, NULL,
                           NULL, NULL, NULL, NULL);

    LoadState st;
    memset(&st, 0, sizeof(st));
    InitBitmap(&st.colour, (LONG)width, (LONG)height);
    if (!GetRGBBitmapFromBMP(name, &st.colour, st.palette, &st.nColors))
    {
        TextureDebug("D3DTTextureReadBMP : GetRGBBitmapFromBMP() failed\n");
        st.Release();
        return 0;
    }
    const LONG w = st.colour.bmWidth, h = st.colour.bmHeight;
    if (cls == CLASS_PAL4 && st.nColors == 256)
        st.nColors = 0;

    if (useAlpha)
    {
        InitBitmap(&st.alpha, w, h);
        if (keyColour)
        {
            st.alpha.bmWidthBytes = BitmapPitch24(w);
            st.alpha.bmBits = calloc((size_t)st.alpha.bmWidthBytes * (size_t)h, 1);
            if (!st.alpha.bmBits)
            {
                TextureDebug("D3DTTextureReadBMP : Not enough memory\n");
                st.Release();
                return 0;
            }
            for (LONG y = 0; y < h; y++)
            {
                const BYTE* s = (const BYTE*)st.colour.bmBits + (size_t)y * st.colour.bmWidthBytes;
                BYTE* a = (BYTE*)st.alpha.bmBits + (size_t)y * st.alpha.bmWidthBytes;
                for (LONG x = 0; x < w; x++, s += 3, a += 3)
                    if (((DWORD)s[2] << 16 | (DWORD)s[1] << 8 | s[0]) != key)
                        a[2] = 255;
            }
        }
        else if (!GetRGBBitmapFromBMP(alphaPicture, &st.alpha, NULL, NULL))
        {
            TextureDebug("D3DTTextureReadBMP : GetRGBBitmapFromBMP() failed\n");
            st.Release();
            return 0;
        }
    }

    // Bits per pixel of the class and the estimated size (mode before the device checks).
    int bpp;
    switch (cls)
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
            const int total = rBits + gBits + bBits + aBits;
            bpp = total <= 8 ? 8 : total <= 16 ? 16 : total <= 24 ? 24 : 32;
        }
    }
    double estimate = 0;
    for (DWORD lw = (DWORD)w, lh = (DWORD)h; lw && lh; lw /= 2, lh /= 2)
    {
        estimate += (double)((unsigned long long)lw * lh * (unsigned)bpp / 8);
        if (mode == MIPMAP_NONE)
            break;
    }

    char formatName[32];
    if (custom888)
        snprintf(formatName, sizeof(formatName), "FOURCC 0888\n");
    else
        switch (cls)
        {
            case CLASS_RGB:
                snprintf(formatName, sizeof(formatName), "%d%d%d%d", aBits, rBits, gBits, bBits);
                break;
            case CLASS_PAL4:
                snprintf(formatName, sizeof(formatName), "PAL4");
                break;
            case CLASS_PAL8:
                snprintf(formatName, sizeof(formatName), "PAL8");
                break;
            case CLASS_LUMINANCE:
                snprintf(formatName, sizeof(formatName), "LUMA %d%d", rBits, aBits);
                break;
            case CLASS_BUMP:
                snprintf(formatName, sizeof(formatName), "BUMP %d%d%d", rBits, gBits, bBits);
                break;
            case CLASS_YUV:
                snprintf(formatName, sizeof(formatName), "%s",
                         pf.dwFourCC == FOURCC_YUY2   ? "YUY2"
                         : pf.dwFourCC == FOURCC_UYVY ? "UYVY"
                                                      : "Unknown YUV");
                break;
            case CLASS_DXT:
                if (pf.dwFourCC >= D3DTFOURCC_DXT1 && pf.dwFourCC <= D3DTFOURCC_DXT5)
                    snprintf(formatName, sizeof(formatName), "DXT%c", (char)(pf.dwFourCC >> 24));
                else
                    snprintf(formatName, sizeof(formatName), "Unknown DXT");
                break;
            default:
                snprintf(formatName, sizeof(formatName), "UNKNOWN\n");
        }
    TextureDebug("\nD3DTTextureReadBMP : Loading %.256s%s(%u*%u%s %s %.1fK\n", name,
                 translucent ? "(T) " : " ", (unsigned)w, (unsigned)h,
                 mode != MIPMAP_NONE ? " M)" : ")", formatName, estimate / 1024.0);

    if (palettised && st.nColors == 0)
    {
        if (computedPalette)
        {
            TextureDebug("D3DTTextureReadBMP : Computing palette...\n");
            st.nColors = ColourQuantizer(&st.colour, cls == CLASS_PAL4 ? 16 : 256, st.palette);
            if (st.nColors == 0)
            {
                TextureDebug("D3DTTextureReadBMP : ColourQuantizer() failed\n");
                st.Release();
                return 0;
            }
        }
        else if (cls == CLASS_PAL4)
        {
            for (int i = 0; i < 16; i++)
            {
                st.palette[i].peRed = (BYTE)((i & 1) ? 255 : 0);
                st.palette[i].peGreen = (BYTE)(((i >> 1) & 3) * 255 / 4);
                st.palette[i].peBlue = (BYTE)((i & 8) ? 255 : 0);
                st.palette[i].peFlags = 0;
            }
            st.nColors = 16;
        }
        else
        {
            for (int i = 0; i < 256; i++)
            {
                st.palette[i].peRed = (BYTE)((i & 7) * 255 / 8);
                st.palette[i].peGreen = (BYTE)(((i >> 3) & 7) * 255 / 8);
                st.palette[i].peBlue = (BYTE)((i >> 6) * 255 / 4);
                st.palette[i].peFlags = 0;
            }
            st.nColors = 256;
        }
    }

    D3DDEVICEDESC7 caps;
    memset(&caps, 0, sizeof(caps));
    lpDev->GetCaps(&caps);
    const BOOL hardware = IsHardwareDevice(&caps);
    const bool squareOnly = (caps.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    const bool canMipmap = (caps.dpcTriCaps.dwTextureFilterCaps & D3DPTFILTERCAPS_MIPNEAREST) != 0;
    if (mode != MIPMAP_NONE && !canMipmap)
    {
        TextureDebug("D3DTTextureReadBMP : 3D Device does not support MIPMapping : MIPMapping "
                     "turned OFF\n");
        mode = MIPMAP_NONE;
    }
    if (w != h)
    {
        if (squareOnly)
        {
            TextureDebug("D3DTTextureReadBMP : Device does not support rectangular textures\n");
            st.Release();
            return 0;
        }
        if (mode == MIPMAP_FOURIER)
        {
            TextureDebug("D3DTTextureReadBMP : Fourier MIPMapping requires SQUARE textures.\n");
            TextureDebug("D3DTTextureReadBMP : Using 2x2 MIPMapping instead.\n");
            mode = MIPMAP_2X2;
        }
    }
    if ((DWORD)w < caps.dwMinTextureWidth || (DWORD)w > caps.dwMaxTextureWidth ||
        (DWORD)h < caps.dwMinTextureHeight || (DWORD)h > caps.dwMaxTextureHeight)
    {
        TextureDebug("D3DTTextureReadBMP : This device does not support this texture size.\n");
        st.Release();
        return 0;
    }

    if (dither && cls == CLASS_RGB)
    {
        if (pf.dwRGBBitCount > 16)
            TextureDebug("D3DTTextureReadBMP : No need to dither 24 or 32 bits textures\n");
        else
        {
            TextureDebug("D3DTTextureReadBMP : Dithering texture\n");
            DitherBitmap(w, h, pixelFormat, (BYTE*)st.colour.bmBits,
                         useAlpha ? (BYTE*)st.alpha.bmBits : NULL);
        }
    }
    if (useAlpha && eliminateBleeding)
    {
        TextureDebug("D3DTTextureReadBMP : Eliminating 'Color Bleeding'...\n");
        ComputeTransparentPixels(&st.colour, &st.alpha);
    }

    DDSURFACEDESC2 ddsd;
    memset(&ddsd, 0, sizeof(ddsd));
    ddsd.dwSize = sizeof(DDSURFACEDESC2);
    ddsd.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    ddsd.dwWidth = (DWORD)w;
    ddsd.dwHeight = (DWORD)h;
    ddsd.ddpfPixelFormat = pf;
    ddsd.ddsCaps.dwCaps =
        custom888 ? DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY : DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    if (hardware)
    {
        if (cls == CLASS_YUV)
            ddsd.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
        else if (flags & D3DTTEXTURE_D3DTEXTUREMANAGE)
        {
            ddsd.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
            ddsd.ddsCaps.dwCaps2 = DDSCAPS2_D3DTEXTUREMANAGE;
        }
        else if (flags & D3DTTEXTURE_TEXTUREMANAGE)
        {
            ddsd.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
            ddsd.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
        }
    }
    if (mode != MIPMAP_NONE)
        ddsd.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    LPDIRECTDRAWSURFACE7 surface = NULL;
    if (FAILED(lpDD->CreateSurface(&ddsd, &surface, NULL)) || !surface)
    {
        TextureDebug("D3DTTextureReadBMP : Failed to create system memory surface\n");
        st.Release();
        return 0;
    }

    if (palettised)
    {
        DWORD pcaps = cls == CLASS_PAL4 ? DDPCAPS_4BIT : DDPCAPS_8BIT | DDPCAPS_ALLOW256;
        if (FAILED(lpDD->CreatePalette(pcaps, st.palette, &st.ddPalette, NULL)) || !st.ddPalette)
        {
            st.ddPalette = NULL;
            TextureDebug("D3DTTextureReadBMP : CreatePalette() failed\n");
            surface->Release();
            st.Release();
            return 0;
        }
        if (FAILED(surface->SetPalette(st.ddPalette)))
        {
            TextureDebug("D3DTTextureReadBMP : SetPalette() failed\n");
            surface->Release();
            st.Release();
            return 0;
        }
        st.ddPalette->Release(); // the surface keeps it
        st.ddPalette = NULL;
    }

    const Bitmap* alphaBitmap = useAlpha ? &st.alpha : NULL;
    if (!CopyLevel(cls, lpDD, surface, &st.colour, alphaBitmap, st.palette, st.nColors))
    {
        TextureDebug("D3DTTextureReadBMP : Failed to convert bitmap to texture surface\n");
        surface->Release();
        st.Release();
        return 0;
    }

    if (mode == MIPMAP_FOURIER)
    {
        if (!CreateFourierMipmapLevels(lpDD, lpDev, &st.colour, alphaBitmap, surface,
                                       2 * filterLevel))
        {
            TextureDebug("D3DTTextureReadBMP : CreateFourierMipmapLevels() failed.\n");
            surface->Release();
            st.Release();
            return 0;
        }
    }
    else if (mode != MIPMAP_NONE)
    {
        if (!BoxMipmaps(mode, cls, lpDD, surface, &st, useAlpha))
        {
            surface->Release();
            st.Release();
            return 0;
        }
    }

    st.Release();
    *texture = surface;
    return 1;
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
        (pf.dwFlags & DDPF_FOURCC) && (pf.dwFourCC == FOURCC_UYVY || pf.dwFourCC == FOURCC_YUY2))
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
