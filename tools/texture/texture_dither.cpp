// Preparing a 24-bit picture for a narrower format: error-diffusion dithering towards a
// 16-bit RGB format, and the transparent-pixel fill that keeps invisible pixels from
// bleeding foreign colours into visible edges when the texture is filtered.
#include "texture_local.h"

#include <stdlib.h>
#include <string.h>

namespace
{

struct ChannelQuant
{
    int mask, half;
    bool active; // false: the channel passes unchanged (its error is 0)
};

// One channel of one pixel: the value with the errors that reach it, kept in 0..255, and its
// own error handed on (`right` to the next pixel, `column` to the pixel below, `pending` to
// the one below-right).
template <int Mask, int Half>
inline void DiffuseChannel(BYTE* p, int* col, int& right, int& pending)
{
    int v = *p + *col + right;
    if ((unsigned)v > 255u) // rare: a branch keeps the clamp off the usual path
        v = v < 0 ? 0 : 255;
    *p = (BYTE)v;
    const int e = (v & ~Mask & 0xFF) - Half; // v less its step's middle value
    const int share = (3 * e + 4) >> 3;
    *col = pending + share;
    pending = e - 2 * share;
    right = share;
}

// The diffusion over the whole picture for one set of channel steps; the alpha channel takes
// part only when Alpha is set (otherwise its byte is left as it is).
template <int MaskB, int HalfB, int MaskG, int HalfG, int MaskR, int HalfR, bool Alpha>
void DiffuseRows(int width, int height, BYTE* colour, BYTE* alpha, int (*column)[4])
{
    int rightB = 0, rightG = 0, rightR = 0, rightA = 0;
    int pendB = 0, pendG = 0, pendR = 0, pendA = 0;
    const size_t pitch = (size_t)BitmapPitch24(width);
    for (int y = 0; y < height; y++)
    {
        BYTE* p = colour + (size_t)y * pitch;
        BYTE* pa = Alpha ? alpha + (size_t)y * pitch + 2 : NULL;
        int(*col)[4] = column;
        for (int x = 0; x < width; x++, p += 3, col++)
        {
            DiffuseChannel<MaskB, HalfB>(p, &(*col)[0], rightB, pendB);
            DiffuseChannel<MaskG, HalfG>(p + 1, &(*col)[1], rightG, pendG);
            DiffuseChannel<MaskR, HalfR>(p + 2, &(*col)[2], rightR, pendR);
            if (Alpha)
            {
                DiffuseChannel<MaskR, HalfR>(pa, &(*col)[3], rightA, pendA);
                pa += 3;
            }
        }
    }
}

} // namespace

// Each quantisation error goes 3/8 to the right, 3/8 below and the rest below-right. The
// shares run on from the end of one row into the start of the next, as if the rows
// were one long run of pixels; the row padding itself is never read or written.
void DitherBitmap(int width, int height, const DDPIXELFORMAT* pixelFormat, BYTE* colour,
                  BYTE* alpha)
{
    if (width == 1 || height == 1)
        return;
    if (width <= 0 || height <= 0 || !pixelFormat || !colour)
        return;

    BYTE r = 0, g = 0, b = 0, a = 0;
    GetPixelFormatInfo(pixelFormat, &r, &g, &b, &a, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    ChannelQuant q[4]; // blue, green, red, alpha
    if (r == 5 && (g == 5 || g == 6) && b == 5)
    {
        q[0] = {0xF8, 4, true};
        q[1] = g == 6 ? ChannelQuant{0xFC, 2, true} : ChannelQuant{0xF8, 4, true};
        q[2] = {0xF8, 4, true};
        q[3] = {0, 0, false};
    }
    else if (r == 4 && g == 4 && b == 4 && a == 4)
    {
        for (int c = 0; c < 4; c++)
            q[c] = {0xF0, 8, true};
    }
    else
    {
        TextureDebug("DitherBitmap : Texture format not supported\n");
        return;
    }

    // Errors waiting for the next row, one entry of four channels per column.
    int(*column)[4] = (int(*)[4])calloc((size_t)width, sizeof(int[4]));
    if (!column)
    {
        TextureDebug("DitherBitmap : Not enough memory\n");
        return;
    }
    const bool alphaActive = alpha && q[3].active;
    if (q[0].mask == 0xF8 && q[1].mask == 0xFC && q[2].mask == 0xF8 && !alphaActive)
        DiffuseRows<0xF8, 4, 0xFC, 2, 0xF8, 4, false>(width, height, colour, alpha, column);
    else if (q[0].mask == 0xF8 && q[1].mask == 0xF8 && q[2].mask == 0xF8 && !alphaActive)
        DiffuseRows<0xF8, 4, 0xF8, 4, 0xF8, 4, false>(width, height, colour, alpha, column);
    else if (alphaActive)
        DiffuseRows<0xF0, 8, 0xF0, 8, 0xF0, 8, true>(width, height, colour, alpha, column);
    else
        DiffuseRows<0xF0, 8, 0xF0, 8, 0xF0, 8, false>(width, height, colour, alpha, column);
    free(column);
}

BOOL ComputeTransparentPixels(Bitmap* colour, const Bitmap* alpha)
{
    if (!colour || !alpha || !colour->bmBits || !alpha->bmBits)
        return FALSE;
    if (colour->bmWidth != alpha->bmWidth || colour->bmHeight != alpha->bmHeight)
    {
        TextureDebug("ComputeTransparentPixels : Bitmap do not share same dimensions\n");
        return FALSE;
    }
    const LONG w = colour->bmWidth, h = colour->bmHeight;
    DWORD* done = (DWORD*)malloc(sizeof(DWORD) * (size_t)w * (size_t)h);
    if (!done)
    {
        TextureDebug("ComputeTransparentPixels : Not enough memory\n");
        return FALSE;
    }

    BOOL any = FALSE;
    for (LONG y = 0; y < h; y++)
    {
        const BYTE* pa = (const BYTE*)alpha->bmBits + (size_t)y * alpha->bmWidthBytes;
        for (LONG x = 0; x < w; x++)
        {
            done[(size_t)y * w + x] = pa[x * 3 + 2] != 0;
            any |= pa[x * 3 + 2] != 0;
        }
    }
    if (!any)
    {
        TextureDebug("ComputeTransparentPixels : Image is completely transparent! Aborting...\n");
        free(done);
        return FALSE;
    }

    BYTE* bits = (BYTE*)colour->bmBits;
    const size_t pitch = (size_t)colour->bmWidthBytes;
    BOOL visited = TRUE;
    while (visited)
    {
        visited = FALSE;
        // Top of the picture first (the last stored row), each row right to left.
        for (LONG y = h - 1; y >= 0; y--)
        {
            for (LONG x = w - 1; x >= 0; x--)
            {
                if (done[(size_t)y * w + x])
                    continue;
                visited = TRUE;
                int sum[3] = {0, 0, 0}, n = 0;
                for (LONG yy = y - 1; yy <= y + 1; yy++)
                {
                    if (yy < 0 || yy >= h)
                        continue;
                    for (LONG xx = x - 1; xx <= x + 1; xx++)
                    {
                        if (xx < 0 || xx >= w || (xx == x && yy == y))
                            continue;
                        if (!done[(size_t)yy * w + xx])
                            continue;
                        const BYTE* p = bits + (size_t)yy * pitch + (size_t)xx * 3;
                        sum[0] += p[0];
                        sum[1] += p[1];
                        sum[2] += p[2];
                        n++;
                    }
                }
                if (n)
                {
                    float inv = 1.0f / (float)n;
                    BYTE* p = bits + (size_t)y * pitch + (size_t)x * 3;
                    for (int c = 0; c < 3; c++)
                        p[c] = (BYTE)(int)((float)sum[c] * inv);
                    done[(size_t)y * w + x] = 1;
                }
            }
        }
    }
    free(done);
    return TRUE;
}
