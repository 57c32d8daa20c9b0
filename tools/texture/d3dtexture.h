/*
 * d3dtexture.h - the texture toolkit: pictures into Direct3D 7 textures.
 *
 * An application lists the device's texture formats, picks one for opaque or translucent
 * pictures, and loads a picture (a bitmap resource of the program, or a BMP file found by
 * the media search) into a texture of that format, optionally with a mipmap chain. The
 * texture it gets back is its own; it releases it when the device goes away.
 *
 * Every routine reports its failures as one line on the debugger output and returns 0.
 */
#ifndef D3DTEXTURE_H
#define D3DTEXTURE_H

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

/* Flags of D3DTTextureLoadBMP and D3DTTextureReadBMP. */
#define D3DTTEXTURE_DITHER 0x0001               /* dither before reducing to <= 16-bit RGB */
#define D3DTTEXTURE_MIPMAP_2X2 0x0002           /* 2x2 box-filtered mipmap chain */
#define D3DTTEXTURE_MIPMAP_4X4 0x0004           /* 4x4 filtered mipmap chain */
#define D3DTTEXTURE_MIPMAP_FOURIER 0x0008       /* mipmaps by Fourier-domain reduction */
#define D3DTTEXTURE_FOURIER_FILTER_1 0x0010     /* low-pass filter level, weight 1 */
#define D3DTTEXTURE_FOURIER_FILTER_2 0x0020     /* low-pass filter level, weight 2 */
#define D3DTTEXTURE_FOURIER_FILTER_4 0x0040     /* low-pass filter level, weight 4 */
#define D3DTTEXTURE_KEEP_COLOUR_BLEEDING 0x0080 /* no colour-bleeding elimination */
#define D3DTTEXTURE_FIXED_PALETTE 0x0100        /* fixed instead of computed palette */
#define D3DTTEXTURE_TEXTUREMANAGE 0x0200        /* driver-managed texture */
#define D3DTTEXTURE_D3DTEXTUREMANAGE 0x0400     /* Direct3D-managed texture */
#define D3DTTEXTURE_FORCE_AGP 0x0800            /* upload into non-local video memory */
#define D3DTTEXTURE_KEY_COLOUR 0x1000           /* 4th argument is a 0x00RRGGBB key colour */

/* Our own FOURCC for 24-bit RGB textures (blue, green, red bytes, rows bottom-up). */
#define D3DTFOURCC_0888 MAKEFOURCC('0', '8', '8', '8')
#define D3DTFOURCC_DXT1 MAKEFOURCC('D', 'X', 'T', '1')
#define D3DTFOURCC_DXT2 MAKEFOURCC('D', 'X', 'T', '2')
#define D3DTFOURCC_DXT3 MAKEFOURCC('D', 'X', 'T', '3')
#define D3DTFOURCC_DXT4 MAKEFOURCC('D', 'X', 'T', '4')
#define D3DTFOURCC_DXT5 MAKEFOURCC('D', 'X', 'T', '5')
#define D3DTFOURCC_YUY2 MAKEFOURCC('Y', 'U', 'Y', '2')
#define D3DTFOURCC_UYVY MAKEFOURCC('U', 'Y', 'V', 'Y')

/* Texture formats: one entry per format the device offers (up to 29 are kept). */
typedef struct
{
    DDPIXELFORMAT pixelFormat;
    BYTE redBits;   /* luminance bits of a luminance format, du bits of a bump map */
    BYTE greenBits; /* dv bits of a bump map */
    BYTE blueBits;  /* luminance bits of a bump map */
    BYTE alphaBits; /* 0 unless DDPF_ALPHAPIXELS */
} TextureFormat;

#define TEXTURE_FORMAT_SLOTS 30
#define TEXTURE_FORMAT_MAX 29
extern TextureFormat TextureFormats[TEXTURE_FORMAT_SLOTS];
extern int TextureFormatCount; /* -1 until an enumeration has succeeded */

/* Lists the device's texture formats into TextureFormats, one debug line per format.
 * 1 on success, 0 when the enumeration fails (the count is then -1). */
int D3DTTextureListFormats(LPDIRECT3DDEVICE7 lpDev);

/* The best format for opaque / translucent pictures of the last enumeration, or NULL.
 * A non-zero limit keeps to formats of at most 16 bits. The result points into the table. */
DDPIXELFORMAT* D3DTTextureBestOpaqueFormat(int limit);
DDPIXELFORMAT* D3DTTextureBestTranslucentFormat(int limit);

/* Widths, shifts and losses (8 - width) of a format's red, green, blue and alpha masks.
 * Any result pointer may be NULL. The shift of a channel whose mask is 0 is not written;
 * without DDPF_ALPHAPIXELS the alpha width, shift and loss are 0. */
void GetPixelFormatInfo(const DDPIXELFORMAT* pf, BYTE* redBits, BYTE* greenBits, BYTE* blueBits,
                        BYTE* alphaBits, BYTE* redShift, BYTE* greenShift, BYTE* blueShift,
                        BYTE* alphaShift, BYTE* redLoss, BYTE* greenLoss, BYTE* blueLoss,
                        BYTE* alphaLoss);

/* Loads picture `name` (and translucency picture `alphaName`, or with D3DTTEXTURE_KEY_COLOUR
 * the key colour passed in its place) into a texture of `pixelFormat`. A width or height of
 * 0 keeps the picture's own. On a hardware device the texture is uploaded into device
 * memory unless texture management is asked for. */
int D3DTTextureLoadBMP(LPDIRECTDRAW7 lpDD, LPDIRECT3DDEVICE7 lpDev, const char* name,
                       const char* alphaName, DWORD width, DWORD height, DWORD flags,
                       DDPIXELFORMAT* pixelFormat, LPDIRECTDRAWSURFACE7* texture);

/* Builds the texture surface (system memory, or managed) without uploading it. */
int D3DTTextureReadBMP(LPDIRECTDRAW7 lpDD, LPDIRECT3DDEVICE7 lpDev, const char* name,
                       const char* alphaName, DWORD width, DWORD height, DWORD flags,
                       DDPIXELFORMAT* pixelFormat, LPDIRECTDRAWSURFACE7* texture);

/* Builds the same texture from pictures already in memory: `colour` a 24-bit BITMAP (blue,
 * green, red bytes, rows bottom-up, bmWidthBytes apart), `alpha` NULL or a 24-bit BITMAP of
 * the same size whose third byte of each pixel is the opacity. A width or height other than 0
 * (a power of two) scales the pictures; they are not changed. `name` names the picture in the
 * log. D3DTTEXTURE_KEY_COLOUR is not read. */
int D3DTTextureReadBitmap(LPDIRECTDRAW7 lpDD, LPDIRECT3DDEVICE7 lpDev, const char* name,
                          const BITMAP* colour, const BITMAP* alpha, DWORD width, DWORD height,
                          DWORD flags, DDPIXELFORMAT* pixelFormat, LPDIRECTDRAWSURFACE7* texture);

/* Reads picture `name` (a bitmap resource of the program, else a BMP file of 4, 8 or 24 bits
 * found by the media search) as a 24-bit BITMAP. In: bmWidth and bmHeight, 0 for the
 * picture's own or a power of two to scale to. Out: the size, pitch and fresh bmBits (freed
 * with free()); palette, when given (256 entries), receives a 4- or 8-bit file's colours and
 * nColors their count (16, 256, or 0 for a 24-bit file). 0 on failure, bmBits then NULL. */
BOOL GetRGBBitmapFromBMP(const char* name, BITMAP* bitmap, PALETTEENTRY* palette, int* nColors);

/* Copies a texture surface (with its mipmaps, cube faces and palette) where the device
 * wants textures. Reads D3DTTEXTURE_TEXTUREMANAGE, _D3DTEXTUREMANAGE and _FORCE_AGP. */
int D3DTTextureUpload(LPDIRECTDRAW7 lpDD, LPDIRECT3DDEVICE7 lpDev, LPDIRECTDRAWSURFACE7 source,
                      DWORD flags, LPDIRECTDRAWSURFACE7* result);

#endif /* D3DTEXTURE_H */
