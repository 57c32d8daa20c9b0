// Preparing a 24-bit picture for a narrower format: error-diffusion dithering towards a
// 16-bit RGB format, and the transparent-pixel fill that keeps invisible pixels from
// bleeding foreign colours into visible edges when the texture is filtered.
#include "texture_vector.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <stdint.h>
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

// The same diffusion for the 5-bit and 6-bit channels of 5-6-5 and 5-5-5 without alpha, a row
// at a time in three steps. Only each pixel's share s of its error is passed along a row from
// pixel to pixel, and s depends only on the low bits of the value; so a plain first step adds
// each pixel's bytes to the errors from the row above, a short serial step runs the shares
// along the row with all three channels in one 64-bit word (16 bits a channel), and a last
// step makes from the shares the values, the errors and the shares for the row below. The
// serial step's word: channel c in bits 16c .. 16c + 15, blue, green, red.
struct FastRows
{
    uint16_t* base;  // t + 15 per channel (t = byte + error from above), 4 entries a pixel
    uint64_t* share; // s + 1 per pixel, after the row's first entry (the share carried in)
    int16_t* column; // errors for the row below, 4 entries a pixel
};

inline uint64_t LoadWord(const uint16_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// s + 1 of a channel from its clamped value: (3 (v & low) + c) >> 3, with c = 0 for a 5-bit
// channel (s = (3 (x - 4) + 4) >> 3) and 6 for a 6-bit one (s = (3 (x - 2) + 4) >> 3).
template <bool Green6>
inline uint64_t SharesOf(uint64_t v)
{
    const uint64_t low = 7ull | (Green6 ? 3ull : 7ull) << 16 | 7ull << 32;
    const uint64_t c = Green6 ? 6ull << 16 : 0;
    return ((v & low) * 3 + c) >> 3; // bits 13 .. 15 of a field take junk from the one above
}

#if defined(__x86_64__) || defined(__i386__)
#define AVX2 __attribute__((target("avx2")))

// Step 1 for whole groups of four pixels while 16 bytes can be read inside the row; returns
// the first pixel left to the plain loop.
AVX2 int Avx2RowBase(const BYTE* p, const int16_t* column, uint16_t* base, int width)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i offset = _mm256_setr_epi16(15, 15, 15, 0, 15, 15, 15, 0, 15, 15, 15, 0, 15, 15,
                                             15, 0);
    const __m256i keep = _mm256_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1,
                                           -1, 0);
    int x = 0;
    for (; 3 * x + 16 <= 3 * width; x += 4)
    {
        const __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(p + 3 * x)), spread);
        const __m256i col = _mm256_and_si256(
            _mm256_loadu_si256((const __m256i*)(column + 4 * x)), keep);
        const __m256i t = _mm256_add_epi16(_mm256_add_epi16(_mm256_cvtepu8_epi16(bytes), col), offset);
        _mm256_storeu_si256((__m256i*)(base + 4 * x), t);
    }
    return x;
}

// Step 3 for whole groups of four pixels while 16 bytes can be written inside the row;
// returns the first pixel left to the plain loop, `pending` carried on to it.
template <bool Green6>
AVX2 int Avx2RowFinish(BYTE* p, const FastRows& w, int width, int* pending)
{
    const int g = Green6 ? 3 : 7, gh = Green6 ? 2 : 4;
    const __m256i low = _mm256_setr_epi16(7, g, 7, 0, 7, g, 7, 0, 7, g, 7, 0, 7, g, 7, 0);
    const __m256i half = _mm256_setr_epi16(4, gh, 4, 0, 4, gh, 4, 0, 4, gh, 4, 0, 4, gh, 4, 0);
    const __m256i keep = _mm256_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1,
                                           -1, 0);
    const __m256i three = _mm256_set1_epi16(3), one = _mm256_set1_epi16(1),
                  sixteen = _mm256_set1_epi16(16), zero = _mm256_setzero_si256(),
                  top = _mm256_set1_epi16(255);
    // Bytes 0-2, 4-6, 8-10, 12-14: the three channels of each pixel.
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    // The pending errors of the pixel before the group, in the first pixel's place.
    __m256i carried = _mm256_setr_epi16((short)pending[0], (short)pending[1], (short)pending[2],
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    int x = 0;
    for (; 3 * x + 16 <= 3 * width; x += 4)
    {
        const __m256i base = _mm256_loadu_si256((const __m256i*)(w.base + 4 * x));
        const __m256i before =
            _mm256_and_si256(_mm256_loadu_si256((const __m256i*)(w.share + x)), three);
        const __m256i own = _mm256_sub_epi16(
            _mm256_and_si256(_mm256_loadu_si256((const __m256i*)(w.share + x + 1)), three), one);
        __m256i v = _mm256_add_epi16(_mm256_sub_epi16(base, sixteen), before);
        v = _mm256_min_epi16(_mm256_max_epi16(v, zero), top);
        const __m256i e = _mm256_sub_epi16(_mm256_and_si256(v, low), half);
        const __m256i pend = _mm256_sub_epi16(e, _mm256_add_epi16(own, own));
        // Each pixel's column entry takes the pending errors of the pixel on its left.
        const __m256i rotated = _mm256_permute4x64_epi64(pend, _MM_SHUFFLE(2, 1, 0, 3));
        const __m256i left = _mm256_blend_epi32(rotated, carried, 0x03);
        carried = rotated;
        _mm256_storeu_si256((__m256i*)(w.column + 4 * x),
                            _mm256_and_si256(_mm256_add_epi16(left, own), keep));
        // The values as bytes, three a pixel.
        const __m128i bytes = _mm_shuffle_epi8(
            _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(v, v),
                                                            _MM_SHUFFLE(3, 1, 2, 0))),
            pack);
        _mm_storel_epi64((__m128i*)(p + 3 * x), bytes);
        const int tail = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
        memcpy(p + 3 * x + 8, &tail, 4);
    }
    alignas(32) int16_t last[16];
    _mm256_store_si256((__m256i*)last, carried);
    if (x > 0)
        for (int c = 0; c < 3; c++)
            pending[c] = last[c];
    return x;
}

#else
// No vector kernels for this processor: the plain loops take the whole row.
int Avx2RowBase(const BYTE*, const int16_t*, uint16_t*, int)
{
    return 0;
}

template <bool Green6> int Avx2RowFinish(BYTE*, const FastRows&, int, int*)
{
    return 0;
}
#endif

// Needs AVX2 (its vector steps): called only at a vector level.
template <bool Green6>
void DiffuseRows565(int width, int height, BYTE* colour, const FastRows& w)
{
    const int low[3] = {7, Green6 ? 3 : 7, 7}, half[3] = {4, Green6 ? 2 : 4, 4};
    const size_t pitch = (size_t)BitmapPitch24(width);
    uint64_t carry = 1ull | 1ull << 16 | 1ull << 32; // shares of 0 start the picture
    int pending[3] = {0, 0, 0};
    for (int y = 0; y < height; y++)
    {
        BYTE* p = colour + (size_t)y * pitch;
        // 1. The bytes with the errors from above, offset so the serial step stays positive.
        int x0 = Avx2RowBase(p, w.column, w.base, width);
        for (int x = x0; x < width; x++)
            for (int c = 0; c < 4; c++)
                w.base[4 * x + c] = c < 3 ? (uint16_t)(p[3 * x + c] + w.column[4 * x + c] + 15) : 0;
        // 2. The shares along the row. A value outside 0 .. 255 (rare) is clamped first.
        uint64_t s = carry;
        w.share[0] = carry;
        for (int x = 0; x < width; x++)
        {
            const uint64_t v = LoadWord(w.base + 4 * x) + s; // t + s + 16 per channel
            if (((v + (240ull | 240ull << 16 | 240ull << 32)) & 0x030003000300ull) !=
                0x010001000100ull)
            {
                uint64_t clamped = 0;
                for (int c = 0; c < 3; c++)
                {
                    int t = (int)((v >> (16 * c)) & 0x1FFF) - 16;
                    t = t < 0 ? 0 : (t > 255 ? 255 : t);
                    clamped |= (uint64_t)t << (16 * c);
                }
                s = SharesOf<Green6>(clamped);
            }
            else
                s = SharesOf<Green6>(v);
            w.share[x + 1] = s;
        }
        carry = s & 0x000300030003ull;
        // 3. Values, errors, and the errors for the row below.
        x0 = Avx2RowFinish<Green6>(p, w, width, pending);
        for (int x = x0; x < width; x++)
        {
            const uint64_t before = w.share[x], own = w.share[x + 1];
            for (int c = 0; c < 3; c++)
            {
                const int right = (int)((before >> (16 * c)) & 3); // s of the left pixel, + 1
                int v = (int)w.base[4 * x + c] - 16 + right;
                v = v < 0 ? 0 : (v > 255 ? 255 : v);
                p[3 * x + c] = (BYTE)v;
                const int e = (v & low[c]) - half[c];
                const int share = (int)((own >> (16 * c)) & 3) - 1;
                w.column[4 * x + c] = (int16_t)(pending[c] + share);
                pending[c] = e - 2 * share;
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
    const bool fiveSix = q[0].mask == 0xF8 && q[2].mask == 0xF8 && !alphaActive;
    if (fiveSix && TextureSimdLevel() >= CPU_AVX2)
    {
        // Row work space: base and column 8 bytes a pixel, shares 8 bytes a pixel and one.
        void* block = calloc((size_t)width * 3 + 1, 8);
        if (!block)
        {
            free(column);
            TextureDebug("DitherBitmap : Not enough memory\n");
            return;
        }
        FastRows rows = {(uint16_t*)block, (uint64_t*)block + width,
                         (int16_t*)((uint64_t*)block + 2 * width + 1)};
        if (q[1].mask == 0xFC)
            DiffuseRows565<true>(width, height, colour, rows);
        else
            DiffuseRows565<false>(width, height, colour, rows);
        free(block);
    }
    else if (q[0].mask == 0xF8 && q[1].mask == 0xFC && q[2].mask == 0xF8 && !alphaActive)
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
