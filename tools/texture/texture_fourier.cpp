// Fourier mipmaps: every smaller level of a square texture is made from the low
// frequencies of one spectrum of the full-size picture. The picture is first extended by
// mirror images of itself to twice its size, so that the transform sees no jump at the
// picture's edges.
#include "texture_local.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace
{

// Mirror index: s inside 0..n-1 as it is, otherwise reflected with the edge repeated.
inline int Mirror(int s, int n)
{
    if (s < 0)
        return -1 - s;
    if (s >= n)
        return 2 * n - 1 - s;
    return s;
}

struct Planes
{
    float* plane[4];
    float* column[4];
};

void FreePlanes(Planes* p)
{
    for (int c = 0; c < 4; c++)
    {
        free(p->plane[c]);
        free(p->column[c]);
        p->plane[c] = p->column[c] = NULL;
    }
}

bool AllocPlanes(Planes* p, int channels, int size)
{
    memset(p, 0, sizeof(*p));
    for (int c = 0; c < channels; c++)
    {
        p->plane[c] = (float*)malloc(sizeof(float) * (size_t)size * size);
        p->column[c] = (float*)malloc(sizeof(float) * 2 * (size_t)size);
        if (!p->plane[c] || !p->column[c])
        {
            FreePlanes(p);
            return false;
        }
    }
    return true;
}

inline BYTE ToByte(float v)
{
    if (v < 0.0f)
        return 0;
    if (v > 255.0f)
        return 255;
    return (BYTE)(int)(v + 0.5f);
}

} // namespace

void ApplyLowPassFilter(float* plane, float* column, int n, float cutOff, int order)
{
    if (cutOff <= 0.0f || !plane || !column)
    {
        TextureDebug("ApplyLowPassFilter : Wrong parameters\n");
        return;
    }
    if (order < 2)
        return;
    if (order > 20)
        order = 20;
    const double k = 1.0 / pow((double)cutOff, (double)order);
    const int power = order / 2;
    for (int i = 1; i <= n; i++)
    {
        const double v = i <= n / 2 + 1 ? (double)(i - 1) / n : (double)(n - i + 1) / n;
        float* row = plane + (size_t)(i - 1) * n;
        double h = 1.0;
        for (int j = 0; j < n / 2; j++)
        {
            const double u = (double)j / n;
            h = 1.0 - k * pow(u * u + v * v, (double)power);
            if (h < 0.0)
                h = 0.0;
            row[2 * j] = (float)(row[2 * j] * h);
            row[2 * j + 1] = (float)(row[2 * j + 1] * h);
        }
        column[2 * (i - 1)] = (float)(column[2 * (i - 1)] * h);
        column[2 * (i - 1) + 1] = (float)(column[2 * (i - 1) + 1] * h);
    }
}

namespace
{

// What every level is written with: the texture's channel layout and the scale that undoes
// the transform pair's gain.
struct LevelFormat
{
    int code;     // bits per pixel, plus 1 with alpha
    int channels; // 3, or 4 with alpha
    BYTE shift[4], loss[4];
    float scale;
};

// The texture's description, when it can take Fourier mipmaps of these pictures (square, a
// power of two no larger than the toolkit's limit, larger than 1, the pictures its size).
BOOL DescribeFourierTarget(LPDIRECTDRAW7 lpDD, LPDIRECT3DDEVICE7 lpDev, const Bitmap* colour,
                           const Bitmap* alpha, LPDIRECTDRAWSURFACE7 texture, DDSURFACEDESC2* ddsd)
{
    if (!lpDD || !lpDev || !colour || !texture)
    {
        TextureDebug("CreateFourierMipmapLevels : Invalid parameters.\n");
        return FALSE;
    }
    memset(ddsd, 0, sizeof(*ddsd));
    ddsd->dwSize = sizeof(DDSURFACEDESC2);
    if (FAILED(texture->GetSurfaceDesc(ddsd)))
    {
        TextureDebug("CreateFourierMipmapLevels : GetSurfaceDesc() failed.\n");
        return FALSE;
    }
    if (!(ddsd->dwFlags & DDSD_WIDTH) || !(ddsd->dwFlags & DDSD_HEIGHT))
    {
        TextureDebug("CreateFourierMipmapLevels : Texture size must be specified.\n");
        return FALSE;
    }
    if (ddsd->dwWidth != ddsd->dwHeight)
    {
        TextureDebug("CreateFourierMipmapLevels : Mipmapping require SQUARE textures.\n");
        return FALSE;
    }
    const int N = (int)ddsd->dwWidth;
    if (N > TEXTURE_MAX_SIDE)
    {
        TextureDebug("CreateFourierMipmapLevels : Texture size too large.\n");
        return FALSE;
    }
    if (N == 1)
    {
        TextureDebug(
            "CreateFourierMipmapLevels : No mipmap level needed for a texture size of 1\n");
        return FALSE;
    }
    if (N < 1 || (N & (N - 1)))
    {
        TextureDebug("CreateFourierMipmapLevels : Texture size is not a power of 2\n");
        return FALSE;
    }
    if (colour->bmWidth != N || colour->bmHeight != N || !colour->bmBits ||
        (alpha && (alpha->bmWidth != N || alpha->bmHeight != N || !alpha->bmBits)))
    {
        TextureDebug("CreateFourierMipmapLevels : Invalid parameters.\n");
        return FALSE;
    }
    return TRUE;
}

// Mirror extension: plane(t, c) is the picture's stored row R(t - N/2) and column
// N - 1 - R(c - N/2), i.e. the picture turned by half a turn in the middle block.
void MirrorExtend(const Bitmap* colour, const Bitmap* alpha, int N, Planes* top)
{
    const int L = 2 * N;
    for (int t = 0; t < L; t++)
    {
        const int row = Mirror(t - N / 2, N);
        const BYTE* src = (const BYTE*)colour->bmBits + (size_t)row * colour->bmWidthBytes;
        const BYTE* asrc =
            alpha ? (const BYTE*)alpha->bmBits + (size_t)row * alpha->bmWidthBytes : NULL;
        for (int c = 0; c < L; c++)
        {
            const int col = N - 1 - Mirror(c - N / 2, N);
            const BYTE* p = src + (size_t)col * 3;
            const size_t at = (size_t)t * L + c;
            top->plane[0][at] = p[2];
            top->plane[1][at] = p[1];
            top->plane[2][at] = p[0];
            if (alpha)
                top->plane[3][at] = asrc[(size_t)col * 3 + 2];
        }
    }
}

// Crop: the rows of the same signed row frequency, column frequencies 0 .. M-1.
// The level's Nyquist row and column (frequency M) each stand for the pair +M and
// -M, which the level cannot tell apart; they stay empty. The column one is what
// the top-level spectrum gives there anyway (the mirrored plane has nothing at its
// own column Nyquist), and the row is treated alike, so that a level is what the
// exact band-limited picture gives, the same way in both directions, and the 1 x 1
// level is the mean.
void CropSpectrum(const Planes* top, int L, int M, int channels, Planes* lv)
{
    const int Lp = 2 * M;
    for (int c = 0; c < channels; c++)
    {
        for (int r = 0; r < Lp; r++)
        {
            float* dst = lv->plane[c] + (size_t)r * Lp;
            if (r == M)
                memset(dst, 0, sizeof(float) * 2 * (size_t)M);
            else
                memcpy(dst, top->plane[c] + (size_t)(r < M ? r : r + L - Lp) * L,
                       sizeof(float) * 2 * (size_t)M);
            lv->column[c][2 * r] = 0.0f;
            lv->column[c][2 * r + 1] = 0.0f;
        }
    }
}

// The level's pixels from its planes, `bytes` to a pixel: the middle M x M block, turned back
// by half a turn.
void WriteLevelPixels(const Planes* lv, int M, const LevelFormat* f, int bytes,
                      const DDSURFACEDESC2* lock)
{
    const int Lp = 2 * M;
    const int base = 3 * M / 2 - 1;
    for (int i = 0; i < M; i++)
    {
        BYTE* dst = (BYTE*)lock->lpSurface + (size_t)i * lock->lPitch;
        const size_t row = (size_t)(base - i) * Lp;
        for (int p = 0; p < M; p++, dst += bytes)
        {
            const size_t at = row + (size_t)(base - p);
            DWORD value = 0;
            for (int c = 0; c < 3; c++)
                value |= PlaceChannel(ToByte(lv->plane[c][at] * f->scale), f->loss[c], f->shift[c]);
            if (f->code & 1)
                value |= PlaceChannel(ToByte(lv->plane[3][at] * f->scale), f->loss[3], f->shift[3]);
            for (int b = 0; b < bytes; b++)
                dst[b] = (BYTE)(value >> (8 * b));
        }
    }
}

// One level, M x M, from the top level's spectrum: cropped, filtered, transformed back and
// written into `surface`.
BOOL MakeFourierLevel(const Planes* top, int L, int M, const LevelFormat* f, int filterOrder,
                      LPDIRECTDRAWSURFACE7 surface)
{
    const int Lp = 2 * M;
    Planes lv;
    if (!AllocPlanes(&lv, f->channels, Lp))
    {
        TextureDebug("CreateFourierMipmapLevels : Not enough memory\n");
        return FALSE;
    }
    CropSpectrum(top, L, M, f->channels, &lv);
    OutputDebugStringA(".");
    if (filterOrder != 0)
        for (int c = 0; c < f->channels; c++)
            ApplyLowPassFilter(lv.plane[c], lv.column[c], Lp, 0.5f, filterOrder);
    OutputDebugStringA(".");
    for (int c = 0; c < f->channels; c++)
        RealFFT2D(lv.plane[c], lv.column[c], Lp, Lp, -1);
    OutputDebugStringA(".");

    DDSURFACEDESC2 lock;
    memset(&lock, 0, sizeof(lock));
    lock.dwSize = sizeof(DDSURFACEDESC2);
    if (FAILED(surface->Lock(NULL, &lock, 0, NULL)))
    {
        TextureDebug("CreateFourierMipmapLevels : Failed to lock texture surface\n");
        FreePlanes(&lv);
        return FALSE;
    }
    const int bytes = RgbPixelBytes(f->code);
    if (!bytes)
    {
        surface->Unlock(NULL);
        TextureDebug("CreateFourierMipmapLevels : Unknown pixel format\n");
        FreePlanes(&lv);
        return FALSE;
    }
    WriteLevelPixels(&lv, M, f, bytes, &lock);
    surface->Unlock(NULL);
    OutputDebugStringA(".");
    FreePlanes(&lv);
    return TRUE;
}

} // namespace

BOOL CreateFourierMipmapLevels(LPDIRECTDRAW7 lpDD, LPDIRECT3DDEVICE7 lpDev, const Bitmap* colour,
                               const Bitmap* alpha, LPDIRECTDRAWSURFACE7 texture, int filterOrder)
{
    DDSURFACEDESC2 ddsd;
    if (!DescribeFourierTarget(lpDD, lpDev, colour, alpha, texture, &ddsd))
        return FALSE;
    const int N = (int)ddsd.dwWidth;
    int levels = 0;
    while ((1 << levels) < N)
        levels++;

    LevelFormat f;
    BYTE bits[4] = {0, 0, 0, 0};
    memset(&f, 0, sizeof(f));
    GetPixelFormatInfo(&ddsd.ddpfPixelFormat, &bits[0], &bits[1], &bits[2], &bits[3], &f.shift[0],
                       &f.shift[1], &f.shift[2], &f.shift[3], &f.loss[0], &f.loss[1], &f.loss[2],
                       &f.loss[3]);
    for (int c = 0; c < 4; c++)
        if (bits[c] == 0)
            f.loss[c] = 8; // an absent channel (alpha reports a loss of 0) gets nothing
    f.code = (int)ddsd.ddpfPixelFormat.dwRGBBitCount + (alpha ? 1 : 0);
    f.channels = alpha ? 4 : 3; // red, green, blue, alpha

    OutputDebugStringA("Generating mipmap level : 0");

    const int L = 2 * N;
    Planes top;
    if (!AllocPlanes(&top, f.channels, L))
    {
        TextureDebug("CreateFourierMipmapLevels : Not enough memory\n");
        return FALSE;
    }
    MirrorExtend(colour, alpha, N, &top);
    OutputDebugStringA(".");
    for (int c = 0; c < f.channels; c++)
        RealFFT2D(top.plane[c], top.column[c], L, L, 1);
    OutputDebugStringA(".");
    f.scale = 1.0f / ((float)L * (float)L / 2.0f);

    LPDIRECTDRAWSURFACE7 previous = NULL; // our reference to the level above, if any
    BOOL result = TRUE;
    for (int level = 1; level <= levels && result; level++)
    {
        TextureDebug("%d", level);
        DDSCAPS2 caps;
        memset(&caps, 0, sizeof(caps));
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        LPDIRECTDRAWSURFACE7 from = previous ? previous : texture;
        LPDIRECTDRAWSURFACE7 surface = NULL;
        if (FAILED(from->GetAttachedSurface(&caps, &surface)) || !surface)
        {
            TextureDebug("CreateFourierMipmapLevels : Failed to get mipmap level %d.\n", level);
            result = FALSE;
            break;
        }
        if (previous)
            previous->Release();
        previous = surface;
        result = MakeFourierLevel(&top, L, N >> level, &f, filterOrder, surface);
    }

    if (previous)
        previous->Release();
    FreePlanes(&top);
    if (result)
        OutputDebugStringA("\n");
    return result;
}
