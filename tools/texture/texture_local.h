/*
 * texture_local.h - the toolkit's inner routines, shared by its files (and its tests).
 *
 * Pictures are Bitmap records with the layout of GDI's BITMAP: 24 bits per pixel (blue,
 * green, red), rows padded to 4 bytes and stored bottom-up, as in a BMP file. An alpha
 * picture has the same size and carries the opacity in its third (red) byte. bmBits is
 * heap memory (malloc/free) owned by whoever filled the record.
 */
#ifndef TEXTURE_LOCAL_H
#define TEXTURE_LOCAL_H

#include "d3dtexture.h"
#include "cpu_level.h"

typedef BITMAP Bitmap;

#define TEXTURE_MAX_SIDE 2048
#define MEDIA_PATH_SIZE 256     /* candidate paths of the media search */
#define MEDIA_REGISTRY_SIZE 512 /* the SDK folder value */
#define MEDIA_NOT_FOUND ((HRESULT)0x887600FF)
#define MEDIA_SUBFOLDER "MEDIA/"

/* Row pitch of a 24-bit picture: width x 3 rounded up to a multiple of 4. */
inline LONG BitmapPitch24(LONG width)
{
    return (width * 3 + 3) & ~3;
}

/* --- bitmaps: pictures from resources and files ------------------------------------------ */
BOOL PaletteFromBitmap(HBITMAP image, PALETTEENTRY* palette);
BOOL CopyPALBitmapToRGBBitmap(const Bitmap* source, const PALETTEENTRY* palette,
                              Bitmap* destination);
/* 0 when found (path holds it), else MEDIA_NOT_FOUND; path has MEDIA_PATH_SIZE bytes. */
HRESULT FindMediaFile(const char* name, const char* subFolder, char* path);
BOOL FileExists(const char* path);

/* --- resizing and box-filter mipmaps ----------------------------------------------------- */
BOOL ResizeBitmap(const Bitmap* source, Bitmap* destination);
BOOL CreateNextMipmapLevel2x2(const Bitmap* source, const Bitmap* sourceAlpha, Bitmap* destination,
                              Bitmap* destinationAlpha);
BOOL CreateNextMipmapLevel4x4(const Bitmap* source, const Bitmap* sourceAlpha, Bitmap* destination,
                              Bitmap* destinationAlpha);

/* --- Fourier mipmaps --------------------------------------------------------------------- */
BOOL CreateFourierMipmapLevels(LPDIRECTDRAW7 lpDD, LPDIRECT3DDEVICE7 lpDev, const Bitmap* colour,
                               const Bitmap* alpha, LPDIRECTDRAWSURFACE7 texture, int filterOrder);
void ApplyLowPassFilter(float* plane, float* column, int n, float cutOff, int order);
void RealFFT2D(float* plane, float* column, int rows, int columns, int direction);
// Widest vector instructions RealFFT2D uses: SSE2 (its narrowest, also for CPU_PLAIN), AVX2
// or AVX-512 (at most what the processor has; the highest is chosen at start). Every level
// gives the same numbers. Returns the level now in effect.
CpuLevel RealFFT2DSetVectorLevel(CpuLevel level);

/* --- dithering, palettes, transparent pixels --------------------------------------------- */
void DitherBitmap(int width, int height, const DDPIXELFORMAT* pixelFormat, BYTE* colour,
                  BYTE* alpha);
BOOL ComputeTransparentPixels(Bitmap* colour, const Bitmap* alpha);
int ColourQuantizer(const Bitmap* colour, int nColors, PALETTEENTRY* palette);
/* FALSE (with its line) when a working block cannot be had; the indices are then unusable. */
BOOL MapBitmapToPalette(const Bitmap* colour, const PALETTEENTRY* palette, int nColors,
                        BYTE* indices);

/* --- surface copiers --------------------------------------------------------------------- */
BOOL CopyBitmapToRGBASurface(LPDIRECTDRAWSURFACE7 surface, const Bitmap* colour,
                             const Bitmap* alpha);
BOOL CopyBitmapToPALSurface(LPDIRECTDRAWSURFACE7 surface, const Bitmap* picture,
                            const PALETTEENTRY* palette, int nColors);
BOOL CopyBitmapToLuminanceSurface(LPDIRECTDRAWSURFACE7 surface, const Bitmap* colour,
                                  const Bitmap* alpha);
BOOL CopyBitmapToYUVSurface(LPDIRECTDRAWSURFACE7 surface, const Bitmap* colour);
BOOL CopyBitmapToDXTSurface(LPDIRECTDRAW7 lpDD, LPDIRECTDRAWSURFACE7 surface, const Bitmap* colour,
                            const Bitmap* alpha);
BOOL CopyBitmapToBumpMapSurface(LPDIRECTDRAWSURFACE7 surface, const Bitmap* picture);

/* --- helpers ----------------------------------------------------------------------------- */
inline bool IsDxtFourCC(DWORD code)
{
    return code == D3DTFOURCC_DXT1 || code == D3DTFOURCC_DXT2 || code == D3DTFOURCC_DXT3 ||
           code == D3DTFOURCC_DXT4 || code == D3DTFOURCC_DXT5;
}
inline bool IsYuvFourCC(DWORD code)
{
    return code == D3DTFOURCC_YUY2 || code == D3DTFOURCC_UYVY;
}
/* A channel byte reduced by its loss (8 - width, as GetPixelFormatInfo gives it) and moved to
 * its place. A loss of 8 (no bits) drops the byte; a "loss" above 8 wraps round from a
 * channel wider than 8 bits, which gets the byte at its top. */
inline DWORD PlaceChannel(BYTE v, BYTE loss, BYTE shift)
{
    if (loss == 8 || shift > 31)
        return 0;
    if (loss > 8)
        return ((DWORD)v << (BYTE)(0 - loss)) << shift;
    return (DWORD)(v >> loss) << shift;
}

/* Bytes a pixel of the RGB surfaces the toolkit fills, by their code (bits per pixel, plus 1
 * with alpha): 1, 2 or 4, 0 for a size it does not fill. */
inline int RgbPixelBytes(int code)
{
    return code == 8 || code == 9     ? 1
           : code == 16 || code == 17 ? 2
           : code == 32 || code == 33 ? 4
                                      : 0;
}

/* Writes a formatted line to the debugger output (formatted into 512 bytes, cut if longer). */
void TextureDebug(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
BOOL IsHardwareDevice(const D3DDEVICEDESC7* desc);

#endif /* TEXTURE_LOCAL_H */
