// Surface copiers: one 24-bit picture (and its alpha picture) into one level of a texture,
// converted into the surface's own pixel format. Surface row y (0 at the top) comes from
// stored picture row height - 1 - y, which turns the bottom-up picture the right way up.
#include "texture_vector.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <stdlib.h>
#include <string.h>

namespace
{

// The surface's description, and its size against the picture's (a copier writes exactly
// one picture into one level). 1 ok, 0 description failed, -1 sizes differ.
int DescribeSurface(LPDIRECTDRAWSURFACE7 surface, const Bitmap* picture, DDSURFACEDESC2* ddsd)
{
    memset(ddsd, 0, sizeof(*ddsd));
    ddsd->dwSize = sizeof(DDSURFACEDESC2);
    if (FAILED(surface->GetSurfaceDesc(ddsd)))
        return 0;
    if ((LONG)ddsd->dwWidth != picture->bmWidth || (LONG)ddsd->dwHeight != picture->bmHeight)
        return -1;
    return 1;
}

bool CheckSurface(const char* routine, LPDIRECTDRAWSURFACE7 surface, const Bitmap* picture,
                  DDSURFACEDESC2* ddsd)
{
    switch (DescribeSurface(surface, picture, ddsd))
    {
        case 0:
            TextureDebug("%s : GetSurfaceDesc() failed\n", routine);
            return false;
        case -1:
            TextureDebug("%s : Bitmap and surface dimensions do not match. Aborting copy.\n",
                         routine);
            return false;
        default:
            return true;
    }
}

bool LockSurface(LPDIRECTDRAWSURFACE7 surface, DDSURFACEDESC2* lock, DWORD flags)
{
    memset(lock, 0, sizeof(*lock));
    lock->dwSize = sizeof(DDSURFACEDESC2);
    return SUCCEEDED(surface->Lock(NULL, lock, flags, NULL));
}

inline const BYTE* StoredRow(const Bitmap* b, LONG surfaceRow)
{
    return (const BYTE*)b->bmBits + (size_t)(b->bmHeight - 1 - surfaceRow) * b->bmWidthBytes;
}

inline BYTE* SurfaceRow(const DDSURFACEDESC2& lock, LONG y)
{
    return (BYTE*)lock.lpSurface + (size_t)y * lock.lPitch;
}

inline void Store(BYTE* p, DWORD value, int bytes)
{
    p[0] = (BYTE)value;
    if (bytes > 1)
        p[1] = (BYTE)(value >> 8);
    if (bytes > 2)
    {
        p[2] = (BYTE)(value >> 16);
        p[3] = (BYTE)(value >> 24);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// 16-bit pixels of a row without alpha, eight at a time, while 32 bytes can be read inside
// the row: each channel byte shifted right by its loss (below 8) and left to its place, as
// PlaceChannel does. Returns the first pixel left to the plain loop.
__attribute__((target("avx2"))) LONG Avx2Row16(const BYTE* s, BYTE* d, LONG w, const BYTE* loss,
                                                const BYTE* shift)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i byte = _mm256_set1_epi32(0xFF), word = _mm256_set1_epi32(0xFFFF);
    const __m128i lr = _mm_cvtsi32_si128(loss[0]), lg = _mm_cvtsi32_si128(loss[1]),
                  lb = _mm_cvtsi32_si128(loss[2]), sr = _mm_cvtsi32_si128(shift[0]),
                  sg = _mm_cvtsi32_si128(shift[1]), sb = _mm_cvtsi32_si128(shift[2]);
    LONG x = 0;
    for (; 3 * x + 28 <= 3 * w; x += 8)
    {
        const __m128i lo = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(s + 3 * x)), spread);
        const __m128i hi =
            _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(s + 3 * x + 12)), spread);
        const __m256i px = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        const __m256i b = _mm256_and_si256(px, byte);
        const __m256i g = _mm256_and_si256(_mm256_srli_epi32(px, 8), byte);
        const __m256i r = _mm256_srli_epi32(px, 16);
        __m256i v = _mm256_or_si256(
            _mm256_or_si256(_mm256_sll_epi32(_mm256_srl_epi32(r, lr), sr),
                            _mm256_sll_epi32(_mm256_srl_epi32(g, lg), sg)),
            _mm256_sll_epi32(_mm256_srl_epi32(b, lb), sb));
        v = _mm256_and_si256(v, word);
        const __m256i packed =
            _mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128((__m128i*)(d + 2 * x), _mm256_castsi256_si128(packed));
    }
    return x;
}

// 32-bit pixels whose colour bytes lie as the picture's, eight at a time while 32 bytes can be
// read inside the rows: each pixel's three bytes spread to four, the opacity of the alpha
// picture's row `a` (the third byte of each pixel) moved into the fourth, else 0. Returns the
// first pixel left to the plain loop.
__attribute__((target("avx2"))) LONG Avx2Row32(const BYTE* s, const BYTE* a, BYTE* d, LONG w)
{
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i opacity =
        _mm256_setr_epi8(-1, -1, -1, 2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1,
                         2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11);
    LONG x = 0;
    for (; 3 * x + 28 <= 3 * w; x += 8)
    {
        const __m256i px = _mm256_loadu2_m128i((const __m128i*)(s + 3 * x + 12),
                                               (const __m128i*)(s + 3 * x));
        __m256i v = _mm256_shuffle_epi8(px, spread);
        if (a)
        {
            const __m256i op = _mm256_loadu2_m128i((const __m128i*)(a + 3 * x + 12),
                                                   (const __m128i*)(a + 3 * x));
            v = _mm256_or_si256(v, _mm256_shuffle_epi8(op, opacity));
        }
        _mm256_storeu_si256((__m256i*)(d + 4 * x), v);
    }
    return x;
}
#else
// No vector kernels for this processor: the plain loops take the whole row.
LONG Avx2Row16(const BYTE*, BYTE*, LONG, const BYTE*, const BYTE*)
{
    return 0;
}

LONG Avx2Row32(const BYTE*, const BYTE*, BYTE*, LONG)
{
    return 0;
}
#endif

// A row into 32-bit pixels whose colour bytes lie as the picture's do (blue, green, red, then
// the alpha byte or 0): eight at a time where the processor can, then four bytes read at a
// time, the fourth masked off, the last pixel on its own so that nothing past the row is read.
void Row32InPlace(const BYTE* s, const BYTE* a, BYTE* d, LONG w)
{
    const LONG x0 = TextureSimdLevel() >= CPU_AVX2 ? Avx2Row32(s, a ? a - 2 : NULL, d, w) : 0;
    s += 3 * x0;
    d += 4 * x0;
    for (LONG x = x0; x < w; x++, s += 3, d += 4)
    {
        DWORD v;
        if (x + 1 < w)
        {
            memcpy(&v, s, 4);
            v &= 0xFFFFFF;
        }
        else
            v = (DWORD)s[0] | (DWORD)s[1] << 8 | (DWORD)s[2] << 16;
        if (a)
            v |= (DWORD)a[(size_t)x * 3] << 24;
        memcpy(d, &v, 4);
    }
}

} // namespace

BOOL CopyBitmapToRGBASurface(LPDIRECTDRAWSURFACE7 surface, const Bitmap* colour,
                             const Bitmap* alpha)
{
    const char* routine = "CopyBitmapToRGBASurface";
    if (!surface || !colour || !colour->bmBits)
        return FALSE;
    DDSURFACEDESC2 ddsd;
    if (!CheckSurface(routine, surface, colour, &ddsd))
        return FALSE;
    BYTE shift[4] = {0, 0, 0, 0}, loss[4] = {0, 0, 0, 0};
    GetPixelFormatInfo(&ddsd.ddpfPixelFormat, NULL, NULL, NULL, NULL, &shift[0], &shift[1],
                       &shift[2], &shift[3], &loss[0], &loss[1], &loss[2], &loss[3]);
    DDSURFACEDESC2 lock;
    if (!LockSurface(surface, &lock, 0))
    {
        TextureDebug("CopyBitmapToRGBASurface : Failed to lock texture surface\n");
        return FALSE;
    }
    const LONG w = colour->bmWidth, h = colour->bmHeight;
    const DDPIXELFORMAT& pf = ddsd.ddpfPixelFormat;

    if ((pf.dwFlags & DDPF_FOURCC) && pf.dwFourCC == D3DTFOURCC_0888)
    {
        // Our 24-bit layout keeps the stored (bottom-up) row order.
        for (LONG y = 0; y < h; y++)
            memcpy(SurfaceRow(lock, y),
                   (const BYTE*)colour->bmBits + (size_t)y * colour->bmWidthBytes, (size_t)w * 3);
    }
    else
    {
        const int bytes = RgbPixelBytes((int)pf.dwRGBBitCount + (alpha ? 1 : 0));
        if (!bytes)
        {
            surface->Unlock(NULL);
            TextureDebug("CopyBitmapToRGBASurface : Unknown pixel format\n");
            return FALSE;
        }
        // Every channel byte has one placed value: four tables of 256 make each pixel a
        // few look-ups and ORs.
        const bool withAlpha = alpha && (pf.dwFlags & DDPF_ALPHAPIXELS);
        DWORD table[4][256];
        for (int v = 0; v < 256; v++)
        {
            table[0][v] = PlaceChannel((BYTE)v, loss[0], shift[0]);
            table[1][v] = PlaceChannel((BYTE)v, loss[1], shift[1]);
            table[2][v] = PlaceChannel((BYTE)v, loss[2], shift[2]);
            table[3][v] = withAlpha ? PlaceChannel((BYTE)v, loss[3], shift[3]) : 0;
        }
        // The vector rows: 16-bit pixels without alpha whose channels are at most 8 bits wide.
        const bool vector16 = TextureSimdLevel() >= CPU_AVX2 && bytes == 2 && !withAlpha && loss[0] < 8 &&
                              loss[1] < 8 && loss[2] < 8 && shift[0] < 32 && shift[1] < 32 &&
                              shift[2] < 32;
        const bool inPlace32 = bytes == 4 && loss[0] == 0 && loss[1] == 0 && loss[2] == 0 &&
                               shift[0] == 16 && shift[1] == 8 && shift[2] == 0 &&
                               (!withAlpha || (loss[3] == 0 && shift[3] == 24));
        for (LONG y = 0; y < h; y++)
        {
            const BYTE* s = StoredRow(colour, y);
            const BYTE* a = withAlpha ? StoredRow(alpha, y) + 2 : NULL;
            BYTE* d = SurfaceRow(lock, y);
            if (inPlace32)
            {
                Row32InPlace(s, a, d, w);
                continue;
            }
            const LONG x0 = vector16 ? Avx2Row16(s, d, w, loss, shift) : 0;
            s += 3 * x0;
            d += bytes * x0;
            for (LONG x = x0; x < w; x++, s += 3, d += bytes)
            {
                DWORD v = table[0][s[2]] | table[1][s[1]] | table[2][s[0]];
                if (a)
                    v |= table[3][a[(size_t)x * 3]];
                Store(d, v, bytes);
            }
        }
    }
    if (FAILED(surface->Unlock(NULL)))
    {
        TextureDebug("CopyBitmapToRGBASurface : Unlock() failed\n");
        return FALSE;
    }
    return TRUE;
}

BOOL CopyBitmapToPALSurface(LPDIRECTDRAWSURFACE7 surface, const Bitmap* picture,
                            const PALETTEENTRY* palette, int nColors)
{
    const char* routine = "CopyBitmapToPALSurface";
    if (!surface || !picture || !picture->bmBits)
        return FALSE;
    DDSURFACEDESC2 ddsd;
    if (!CheckSurface(routine, surface, picture, &ddsd))
        return FALSE;
    const bool four = (ddsd.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED4) != 0;
    if (picture->bmBitsPixel == 24 && !palette)
    {
        TextureDebug("CopyBitmapToPALSurface : A palette must be specified if the source bitmap "
                     "is 24 bits\n");
        return FALSE;
    }
    if (picture->bmBitsPixel != 24 && picture->bmBitsPixel != (four ? 4 : 8))
    {
        TextureDebug("CopyBitmapToPALSurface : Bitmap and surface depths do not match\n");
        return FALSE;
    }
    DDSURFACEDESC2 lock;
    if (!LockSurface(surface, &lock, 0))
    {
        TextureDebug("CopyBitmapToPALSurface : Failed to lock texture surface\n");
        return FALSE;
    }
    const LONG w = picture->bmWidth, h = picture->bmHeight;
    if (picture->bmBitsPixel == 24)
    {
        BYTE* indices = (BYTE*)malloc((size_t)w * (size_t)h + 1);
        if (!indices)
        {
            surface->Unlock(NULL);
            TextureDebug("CopyBitmapToPALSurface : Not enough memory\n");
            return FALSE;
        }
        if (!MapBitmapToPalette(picture, palette, nColors, indices))
        {
            // The mapping has said why.
            free(indices);
            surface->Unlock(NULL);
            return FALSE;
        }
        for (LONG y = 0; y < h; y++)
        {
            const BYTE* s = indices + (size_t)(h - 1 - y) * w;
            BYTE* d = SurfaceRow(lock, y);
            if (four)
            {
                for (LONG x = 0; x < w; x += 2)
                {
                    BYTE right = x + 1 < w ? s[x + 1] : 0;
                    d[x / 2] = (BYTE)((s[x] & 0x0F) | (right & 0x0F) << 4);
                }
            }
            else
                memcpy(d, s, (size_t)w);
        }
        free(indices);
    }
    else
    {
        for (LONG y = 0; y < h; y++)
        {
            const BYTE* s = StoredRow(picture, y);
            BYTE* d = SurfaceRow(lock, y);
            if (four)
            {
                for (LONG i = 0; i < (w + 1) / 2; i++)
                    d[i] = (BYTE)(s[i] >> 4 | s[i] << 4);
            }
            else
                memcpy(d, s, (size_t)w);
        }
    }
    if (FAILED(surface->Unlock(NULL)))
    {
        TextureDebug("CopyBitmapToPALSurface : Unlock() failed.\n");
        return FALSE;
    }
    return TRUE;
}

BOOL CopyBitmapToLuminanceSurface(LPDIRECTDRAWSURFACE7 surface, const Bitmap* colour,
                                  const Bitmap* alpha)
{
    const char* routine = "CopyBitmapToLuminanceSurface";
    if (!surface || !colour || !colour->bmBits)
        return FALSE;
    DDSURFACEDESC2 ddsd;
    if (!CheckSurface(routine, surface, colour, &ddsd))
        return FALSE;
    const LONG w = colour->bmWidth, h = colour->bmHeight;

    bool grey = true;
    for (LONG y = 0; y < h && grey; y++)
    {
        const BYTE* s = (const BYTE*)colour->bmBits + (size_t)y * colour->bmWidthBytes;
        for (LONG x = 0; x < w; x++, s += 3)
            if (s[0] != s[1] || s[1] != s[2])
            {
                grey = false;
                break;
            }
    }
    float wr = 0.299f, wg = 0.587f, wb = 0.114f;
    if (grey)
    {
        TextureDebug("CopyBitmapToLuminanceSurface : black & white image used\n");
        wr = wg = wb = 0.333f;
    }

    BYTE lum = 0, abits = 0;
    GetPixelFormatInfo(&ddsd.ddpfPixelFormat, &lum, NULL, NULL, &abits, NULL, NULL, NULL, NULL,
                       NULL, NULL, NULL, NULL);
    // Only the four layouts below are written; any other luminance format is refused
    // rather than left unwritten.
    const int layout = lum * 10 + abits;
    if (layout != 40 && layout != 44 && layout != 80 && layout != 88)
    {
        TextureDebug("CopyBitmapToLuminanceSurface : Invalid Luminance format\n");
        return FALSE;
    }
    DDSURFACEDESC2 lock;
    if (!LockSurface(surface, &lock, 0))
        return FALSE;

    for (LONG y = 0; y < h; y++)
    {
        const BYTE* s = StoredRow(colour, y);
        const BYTE* a = alpha ? StoredRow(alpha, y) : NULL;
        BYTE* d = SurfaceRow(lock, y);
        for (LONG x = 0; x < w; x++)
        {
            const BYTE* p = s + (size_t)x * 3;
            const BYTE Y = (BYTE)(int)(p[0] * wb + p[1] * wg + p[2] * wr + 0.5f);
            const BYTE A = a ? a[(size_t)x * 3 + 2] : 255;
            switch (layout)
            {
                case 40:
                    // Two pixels a byte, the first in the low nibble. The unpaired last
                    // pixel of an odd row gets a black partner.
                    if (x & 1)
                        d[x / 2] = (BYTE)((d[x / 2] & 0x0F) | (Y & 0xF0));
                    else
                        d[x / 2] = (BYTE)(Y >> 4);
                    break;
                case 44:
                    d[x] = (BYTE)((A & 0xF0) | (Y >> 4));
                    break;
                case 80:
                    d[x] = Y;
                    break;
                default:
                    d[2 * x] = Y;
                    d[2 * x + 1] = A;
                    break;
            }
        }
    }
    if (FAILED(surface->Unlock(NULL)))
    {
        TextureDebug("CopyBitmapToLuminanceSurface : Unlock() failed\n");
        return FALSE;
    }
    return TRUE;
}

namespace
{

inline BYTE YuvByte(float v)
{
    if (v < 0.0f)
        v = 0.0f;
    if (v > 255.0f)
        v = 255.0f;
    return (BYTE)(int)v;
}

} // namespace

BOOL CopyBitmapToYUVSurface(LPDIRECTDRAWSURFACE7 surface, const Bitmap* colour)
{
    const char* routine = "CopyBitmapToYUVSurface";
    if (!surface || !colour || !colour->bmBits)
        return FALSE;
    DDSURFACEDESC2 ddsd;
    if (!CheckSurface(routine, surface, colour, &ddsd))
        return FALSE;
    DDSURFACEDESC2 lock;
    if (!LockSurface(surface, &lock, DDLOCK_WAIT))
    {
        TextureDebug("CopyBitmapToYUVSurface : Failed to lock texture surface\n");
        return FALSE;
    }
    const DWORD code = ddsd.ddpfPixelFormat.dwFourCC;
    const LONG w = colour->bmWidth, h = colour->bmHeight;
    if (IsYuvFourCC(code))
    {
        for (LONG y = 0; y < h; y++)
        {
            const BYTE* s = StoredRow(colour, y);
            BYTE* d = SurfaceRow(lock, y);
            for (LONG x = 0; x < w; x += 2, d += 4)
            {
                const BYTE* p0 = s + (size_t)x * 3;
                const BYTE* p1 = x + 1 < w ? p0 + 3 : p0; // odd width: the last pixel twice
                const float r0 = p0[2], g0 = p0[1], b0 = p0[0];
                const float r1 = p1[2], g1 = p1[1], b1 = p1[0];
                const BYTE Y0 = YuvByte(0.294f * r0 + 0.588f * g0 + 0.118f * b0 + 0.5f);
                const BYTE Y1 = YuvByte(0.294f * r1 + 0.588f * g1 + 0.118f * b1 + 0.5f);
                const BYTE U = YuvByte(128.0f - 0.171f * r0 - 0.342f * g0 + 0.513f * b0 + 0.5f);
                const BYTE V = YuvByte(128.0f + 0.513f * r1 - 0.428f * g1 - 0.085f * b1 + 0.5f);
                if (code == D3DTFOURCC_YUY2)
                {
                    d[0] = Y0;
                    d[1] = U;
                    d[2] = Y1;
                    d[3] = V;
                }
                else
                {
                    d[0] = U;
                    d[1] = Y0;
                    d[2] = V;
                    d[3] = Y1;
                }
            }
        }
    }
    if (FAILED(surface->Unlock(NULL)))
    {
        TextureDebug("CopyBitmapToYUVSurface  : Unlock() failed\n");
        return FALSE;
    }
    return TRUE;
}

namespace
{
// Picture rows staged at a time on their way into a DXT surface: whole blocks, and few enough
// that the staging surface stays in the cache and is made once for the whole picture.
const LONG kDxtStripRows = 64;

LPDIRECTDRAWSURFACE7 MakeDxtStaging(LPDIRECTDRAW7 lpDD, LONG w, LONG h, bool alpha)
{
    DDSURFACEDESC2 ddsd;
    memset(&ddsd, 0, sizeof(ddsd));
    ddsd.dwSize = sizeof(DDSURFACEDESC2);
    ddsd.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    ddsd.dwWidth = (DWORD)w;
    ddsd.dwHeight = (DWORD)h;
    ddsd.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    ddsd.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    ddsd.ddpfPixelFormat.dwFlags = DDPF_RGB | (alpha ? DDPF_ALPHAPIXELS : 0);
    ddsd.ddpfPixelFormat.dwRGBBitCount = 32;
    ddsd.ddpfPixelFormat.dwRBitMask = 0x00FF0000;
    ddsd.ddpfPixelFormat.dwGBitMask = 0x0000FF00;
    ddsd.ddpfPixelFormat.dwBBitMask = 0x000000FF;
    ddsd.ddpfPixelFormat.dwRGBAlphaBitMask = alpha ? 0xFF000000 : 0;
    LPDIRECTDRAWSURFACE7 temp = NULL;
    return SUCCEEDED(lpDD->CreateSurface(&ddsd, &temp, NULL)) ? temp : NULL;
}

// Surface rows [top, top + rows) of a picture as a picture of their own (rows are stored
// bottom-up, so the strip's stored rows end where the picture's higher rows begin).
Bitmap PictureStrip(const Bitmap* b, LONG top, LONG rows)
{
    Bitmap s = *b;
    s.bmHeight = rows;
    s.bmBits = (BYTE*)b->bmBits + (size_t)(b->bmHeight - top - rows) * b->bmWidthBytes;
    return s;
}
} // namespace

// A surface of the picture's own size is filled a strip at a time: each strip lands on whole
// blocks, which DirectDraw encodes from the strip alone. A surface of another size takes the
// whole picture in one (stretching) blit.
BOOL CopyBitmapToDXTSurface(LPDIRECTDRAW7 lpDD, LPDIRECTDRAWSURFACE7 surface, const Bitmap* colour,
                            const Bitmap* alpha)
{
    if (!lpDD || !surface || !colour || !colour->bmBits)
        return FALSE;
    const LONG w = colour->bmWidth, h = colour->bmHeight;
    DDSURFACEDESC2 desc;
    const bool strips = DescribeSurface(surface, colour, &desc) == 1;
    const LONG step = strips && h > kDxtStripRows ? kDxtStripRows : h;
    LPDIRECTDRAWSURFACE7 temp = NULL;
    LONG tempRows = -1;
    BOOL ok = TRUE;
    LONG top = 0;
    do
    {
        const LONG rows = h - top < step ? h - top : step;
        if (rows != tempRows) // the first strip, or a shorter last one
        {
            if (temp)
                temp->Release();
            temp = MakeDxtStaging(lpDD, w, rows, alpha != NULL);
            tempRows = rows;
            if (!temp)
            {
                TextureDebug("CopyBitmapToDXTSurface : Failed to create system memory surface\n");
                return FALSE;
            }
        }
        const Bitmap c = PictureStrip(colour, top, rows);
        const Bitmap a = alpha ? PictureStrip(alpha, top, rows) : c;
        if (!CopyBitmapToRGBASurface(temp, &c, alpha ? &a : NULL))
        {
            TextureDebug(
                "CopyBitmapToDXTSurface : Failed to copy bitmap to system memory surface\n");
            ok = FALSE;
            break;
        }
        RECT dest = {0, top, w, top + rows};
        if (FAILED(surface->Blt(strips ? &dest : NULL, temp, NULL, DDBLT_WAIT, NULL)))
        {
            TextureDebug("CopyBitmapToDXTSurface : Blt() failed\n");
            ok = FALSE;
            break;
        }
        top += rows;
    } while (top < h);
    temp->Release();
    return ok;
}

BOOL CopyBitmapToBumpMapSurface(LPDIRECTDRAWSURFACE7 surface, const Bitmap* picture)
{
    if (!surface || !picture || !picture->bmBits)
        return FALSE;
    DDSURFACEDESC2 ddsd;
    memset(&ddsd, 0, sizeof(ddsd));
    ddsd.dwSize = sizeof(DDSURFACEDESC2);
    if (FAILED(surface->GetSurfaceDesc(&ddsd)))
    {
        TextureDebug("CopyBitmapToBumpMapSurface : GetSurfaceDesc() failed\n");
        return FALSE;
    }
    DDSURFACEDESC2 lock;
    if (!LockSurface(surface, &lock, 0))
    {
        TextureDebug("CopyBitmapToBumpMapSurface : Failed to lock texture surface\n");
        return FALSE;
    }
    // Without a size check of its own, never walk past the smaller of picture and surface.
    const LONG w = picture->bmWidth < (LONG)ddsd.dwWidth ? picture->bmWidth : (LONG)ddsd.dwWidth;
    const LONG h =
        picture->bmHeight < (LONG)ddsd.dwHeight ? picture->bmHeight : (LONG)ddsd.dwHeight;
    const int key = (int)ddsd.ddpfPixelFormat.dwBumpBitCount +
                    ((ddsd.ddpfPixelFormat.dwFlags & DDPF_BUMPLUMINANCE) ? 100 : 0);
    if (w > 0 && h > 0 && key != 16 && key != 116 && key != 124)
    {
        surface->Unlock(NULL);
        TextureDebug("CopyBitmapToBumpMapSurface : Unknown bump map format\n");
        return FALSE;
    }
    for (LONG y = 0; y < h; y++)
    {
        // Heights are the blue bytes; y counts from the top of the picture.
        const BYTE* row = StoredRow(picture, y);
        const BYTE* next = y + 1 < h ? StoredRow(picture, y + 1) : row;
        BYTE* d = SurfaceRow(lock, y);
        for (LONG x = 0; x < w; x++)
        {
            const int hh = row[(size_t)x * 3];
            const int hr = x + 1 < w ? row[(size_t)(x + 1) * 3] : hh; // rightmost: du = 0
            const int hb = next[(size_t)x * 3];
            const int du = hh - hr, dv = hh - hb;
            const int l = hh <= 120 ? 255 : 128;
            if (key == 16)
            {
                d[2 * x] = (BYTE)du;
                d[2 * x + 1] = (BYTE)dv;
            }
            else if (key == 116)
            {
                const WORD v =
                    (WORD)(((du >> 3) & 0x1F) | ((dv >> 3) & 0x1F) << 5 | (l >> 2) << 10);
                d[2 * x] = (BYTE)v;
                d[2 * x + 1] = (BYTE)(v >> 8);
            }
            else
            {
                d[3 * x] = (BYTE)du;
                d[3 * x + 1] = (BYTE)dv;
                d[3 * x + 2] = (BYTE)l;
            }
        }
    }
    if (FAILED(surface->Unlock(NULL)))
    {
        TextureDebug("CopyBitmapToBumpMapSurface  : Unlock() failed\n");
        return FALSE;
    }
    return TRUE;
}
