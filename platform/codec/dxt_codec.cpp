// DXT1-DXT5 block compression.
//
// Decoding follows the block rules: two R5G6B5 end colours; when the first is greater (or
// always, for the colour half of DXT2-DXT5) four colours c0, c1, (2c0 + c1) / 3, (c0 + 2c1) / 3,
// otherwise three colours c0, c1, (c0 + c1) / 2 and a transparent black; DXT2/3 alpha is 4 bits
// per pixel, DXT4/5 alpha two 8-bit ends with six or four interpolated values (plus 0 and 255).
//
// The colour half of every block is encoded in dxt_colour.cpp, the alpha half here.
#include "dxt_codec.h"
#include "dxt_colour.h"

#include <ddraw.h>

#include <string.h>

DWORD DxtBlockBytes(DWORD fourCC)
{
    return fourCC == FOURCC_DXT1 ? 8 : 16;
}

DWORD DxtLinearSize(DWORD fourCC, DWORD width, DWORD height)
{
    return ((width + 3) / 4) * ((height + 3) / 4) * DxtBlockBytes(fourCC);
}

// ---------------------------------------------------------------------------------------------
// Decoding
// ---------------------------------------------------------------------------------------------
static inline DWORD Expand565(WORD c, int* r, int* g, int* b)
{
    int r5 = (c >> 11) & 31, g6 = (c >> 5) & 63, b5 = c & 31;
    *r = (r5 << 3) | (r5 >> 2);
    *g = (g6 << 2) | (g6 >> 4);
    *b = (b5 << 3) | (b5 >> 2);
    return 0;
}

static inline DWORD Pack(int a, int r, int g, int b)
{
    return ((DWORD)a << 24) | ((DWORD)r << 16) | ((DWORD)g << 8) | (DWORD)b;
}

static void DecodeColourBlock(const BYTE* block, BOOL allowThree, DWORD out[16])
{
    WORD c0 = (WORD)(block[0] | (block[1] << 8));
    WORD c1 = (WORD)(block[2] | (block[3] << 8));
    int r[4], g[4], b[4];
    DWORD palette[4];
    Expand565(c0, &r[0], &g[0], &b[0]);
    Expand565(c1, &r[1], &g[1], &b[1]);
    palette[0] = Pack(255, r[0], g[0], b[0]);
    palette[1] = Pack(255, r[1], g[1], b[1]);
    if (c0 > c1 || !allowThree)
    {
        palette[2] = Pack(255, (2 * r[0] + r[1]) / 3, (2 * g[0] + g[1]) / 3, (2 * b[0] + b[1]) / 3);
        palette[3] = Pack(255, (r[0] + 2 * r[1]) / 3, (g[0] + 2 * g[1]) / 3, (b[0] + 2 * b[1]) / 3);
    }
    else
    {
        palette[2] = Pack(255, (r[0] + r[1]) / 2, (g[0] + g[1]) / 2, (b[0] + b[1]) / 2);
        palette[3] = 0;
    }
    DWORD bits = (DWORD)block[4] | ((DWORD)block[5] << 8) | ((DWORD)block[6] << 16) |
                 ((DWORD)block[7] << 24);
    for (int i = 0; i < 16; i++)
        out[i] = palette[(bits >> (2 * i)) & 3];
}

static void DecodeExplicitAlpha(const BYTE* block, DWORD out[16])
{
    for (int i = 0; i < 16; i++)
    {
        DWORD a = (block[i / 2] >> ((i & 1) * 4)) & 0xF;
        out[i] = (out[i] & 0x00FFFFFFu) | ((a * 17) << 24);
    }
}

static void AlphaPalette(int a0, int a1, int values[8])
{
    values[0] = a0;
    values[1] = a1;
    if (a0 > a1)
        for (int i = 1; i < 7; i++)
            values[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    else
    {
        for (int i = 1; i < 5; i++)
            values[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        values[6] = 0;
        values[7] = 255;
    }
}

static void DecodeInterpolatedAlpha(const BYTE* block, DWORD out[16])
{
    int values[8];
    AlphaPalette(block[0], block[1], values);
    ULONGLONG bits = 0;
    for (int i = 0; i < 6; i++)
        bits |= (ULONGLONG)block[2 + i] << (8 * i);
    for (int i = 0; i < 16; i++)
    {
        int a = values[(bits >> (3 * i)) & 7];
        out[i] = (out[i] & 0x00FFFFFFu) | ((DWORD)a << 24);
    }
}

static void DecodeBlock(DWORD fourCC, const BYTE* block, DWORD out[16])
{
    switch (fourCC)
    {
        case FOURCC_DXT1:
            DecodeColourBlock(block, TRUE, out);
            break;
        case FOURCC_DXT2:
        case FOURCC_DXT3:
            DecodeColourBlock(block + 8, FALSE, out);
            DecodeExplicitAlpha(block, out);
            break;
        default:
            DecodeColourBlock(block + 8, FALSE, out);
            DecodeInterpolatedAlpha(block, out);
            break;
    }
}

void DxtDecodeImage(DWORD fourCC, const BYTE* blocks, LONG blockRowPitchBytes, DWORD width,
                    DWORD height, DWORD* argb, LONG dstPitchBytes)
{
    DWORD blockBytes = DxtBlockBytes(fourCC);
    for (DWORD by = 0; by < (height + 3) / 4; by++)
    {
        const BYTE* row = blocks + (size_t)by * blockRowPitchBytes;
        for (DWORD bx = 0; bx < (width + 3) / 4; bx++)
        {
            DWORD texels[16];
            DecodeBlock(fourCC, row + bx * blockBytes, texels);
            for (DWORD y = 0; y < 4 && by * 4 + y < height; y++)
            {
                DWORD* dst = (DWORD*)((BYTE*)argb + (size_t)(by * 4 + y) * dstPitchBytes) + bx * 4;
                for (DWORD x = 0; x < 4 && bx * 4 + x < width; x++)
                    dst[x] = texels[y * 4 + x];
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Encoding: alpha (the colour half is in dxt_colour.cpp)
// ---------------------------------------------------------------------------------------------
namespace
{
// Whether all sixteen pixels, inside the picture or not, have one opacity.
bool OneAlpha(const DWORD px[16])
{
    DWORD differ = 0;
    for (int i = 1; i < 16; i++)
        differ |= (px[i] ^ px[0]) & 0xFF000000u;
    return differ == 0;
}

void EncodeExplicitAlpha(const DWORD px[16], BYTE* out)
{
    if (OneAlpha(px))
    {
        // One 4-bit value in every nibble (every block of an opaque picture: all 15).
        const int a = (int)(px[0] >> 24), q = (a * 15 + 127) / 255;
        memset(out, q | q << 4, 8);
        return;
    }
    memset(out, 0, 8);
    for (int i = 0; i < 16; i++)
    {
        int a = (int)(px[i] >> 24);
        int q = (a * 15 + 127) / 255;
        out[i / 2] |= (BYTE)(q << ((i & 1) * 4));
    }
}

int AlphaFit(const DWORD px[16], const BOOL inside[16], int a0, int a1, ULONGLONG* bits)
{
    int values[8];
    AlphaPalette(a0, a1, values);
    int total = 0;
    *bits = 0;
    for (int i = 0; i < 16; i++)
    {
        int a = (int)(px[i] >> 24);
        int best = 1 << 30, bi = 0;
        for (int j = 0; j < 8; j++)
        {
            int d = values[j] - a;
            d *= d;
            if (d < best)
            {
                best = d;
                bi = j;
            }
        }
        if (inside[i])
            total += best;
        *bits |= (ULONGLONG)bi << (3 * i);
    }
    return total;
}

void EncodeInterpolatedAlpha(const DWORD px[16], const BOOL inside[16], BYTE* out)
{
    if (OneAlpha(px))
    {
        // What the search below ends with for such a block (every block of an opaque
        // picture): a six-value block whose ends are that opacity, every index 0.
        memset(out, 0, 8);
        out[0] = out[1] = (BYTE)(px[0] >> 24);
        return;
    }
    int lo = 255, hi = 0, lo6 = 255, hi6 = 0;
    for (int i = 0; i < 16; i++)
    {
        if (!inside[i])
            continue;
        int a = (int)(px[i] >> 24);
        lo = a < lo ? a : lo;
        hi = a > hi ? a : hi;
        if (a != 0 && a != 255)
        {
            lo6 = a < lo6 ? a : lo6;
            hi6 = a > hi6 ? a : hi6;
        }
    }
    ULONGLONG bits8 = 0, bits6 = 0, bits = 0;
    int a0, a1;
    // Eight-value block (a0 > a1); equal ends fall back to the six-value block.
    int e8 = hi > lo ? AlphaFit(px, inside, hi, lo, &bits8) : 1 << 30;
    if (lo6 > hi6)
        lo6 = hi6 = (lo == 255 ? 255 : 0);
    int e6 = AlphaFit(px, inside, lo6, hi6, &bits6);
    // Nudge the ends of the better block while that helps.
    if (e8 <= e6)
        a0 = hi, a1 = lo, bits = bits8;
    else
        a0 = lo6, a1 = hi6, bits = bits6;
    int err = e8 <= e6 ? e8 : e6;
    for (int pass = 0; pass < 4 && err > 0; pass++)
    {
        BOOL improved = FALSE;
        for (int k = 0; k < 4; k++)
        {
            int t0 = a0 + (k == 0 ? 1 : k == 1 ? -1 : 0), t1 = a1 + (k == 2 ? 1 : k == 3 ? -1 : 0);
            if (t0 < 0 || t0 > 255 || t1 < 0 || t1 > 255 || ((t0 > t1) != (a0 > a1)))
                continue;
            ULONGLONG tb;
            int e = AlphaFit(px, inside, t0, t1, &tb);
            if (e < err)
            {
                err = e;
                a0 = t0;
                a1 = t1;
                bits = tb;
                improved = TRUE;
            }
        }
        if (!improved)
            break;
    }
    out[0] = (BYTE)a0;
    out[1] = (BYTE)a1;
    for (int i = 0; i < 6; i++)
        out[2 + i] = (BYTE)(bits >> (8 * i));
}
} // namespace

void DxtEncodeImage(DWORD fourCC, const DWORD* argb, LONG srcPitchBytes, DWORD width, DWORD height,
                    BOOL opaque, BYTE* blocks, LONG blockRowPitchBytes)
{
    DWORD blockBytes = DxtBlockBytes(fourCC);
    BOOL premultiply = fourCC == FOURCC_DXT2 || fourCC == FOURCC_DXT4;
    // The colour halves of a run of blocks along a row are encoded together.
    const DWORD kRun = 64;
    DWORD px[kRun * 16];
    BOOL edge[kRun * 16];
    const DWORD across = (width + 3) / 4;
    for (DWORD by = 0; by < (height + 3) / 4; by++)
    {
        BYTE* row = blocks + (size_t)by * blockRowPitchBytes;
        for (DWORD first = 0; first < across; first += kRun)
        {
            const DWORD run = across - first < kRun ? across - first : kRun;
            BOOL partial = FALSE;
            for (DWORD k = 0; k < run; k++)
            {
                const DWORD bx = first + k;
                DWORD* p = px + 16 * k;
                BOOL* in = edge + 16 * k;
                if (bx * 4 + 4 <= width && by * 4 + 4 <= height)
                {
                    // Wholly inside: four rows of four.
                    for (DWORD y = 0; y < 4; y++)
                        memcpy(p + 4 * y,
                               (const BYTE*)argb + (size_t)(by * 4 + y) * srcPitchBytes + bx * 16,
                               16);
                    for (int i = 0; i < 16; i++)
                        in[i] = TRUE;
                }
                else
                {
                    partial = TRUE;
                    for (DWORD y = 0; y < 4; y++)
                        for (DWORD x = 0; x < 4; x++)
                        {
                            DWORD sx = bx * 4 + x, sy = by * 4 + y;
                            in[y * 4 + x] = sx < width && sy < height;
                            // Pixels beyond the edge repeat the last row/column (their indices
                            // are never seen).
                            if (sx >= width)
                                sx = width - 1;
                            if (sy >= height)
                                sy = height - 1;
                            p[y * 4 + x] = ((const DWORD*)((const BYTE*)argb +
                                                           (size_t)sy * srcPitchBytes))[sx];
                        }
                }
                if (opaque)
                    for (int i = 0; i < 16; i++)
                        p[i] |= 0xFF000000u;
                BYTE* out = row + (size_t)bx * blockBytes;
                if (fourCC == FOURCC_DXT2 || fourCC == FOURCC_DXT3)
                    EncodeExplicitAlpha(p, out);
                else if (fourCC != FOURCC_DXT1)
                    EncodeInterpolatedAlpha(p, in, out);
            }
            BYTE* out = row + (size_t)first * blockBytes;
            if (fourCC == FOURCC_DXT1)
                DxtEncodeColourBlocks(px, partial ? edge : NULL, (int)run, TRUE, FALSE, out, 8);
            else
                DxtEncodeColourBlocks(px, partial ? edge : NULL, (int)run, FALSE, premultiply,
                                      out + 8, 16);
        }
    }
}
