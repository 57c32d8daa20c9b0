// Colour blocks of DXT1-DXT5.
//
// Blocks whose channels each spread over a few values only take the best ends for their mean
// colour (table look-up). Others: the principal axis of the block's colours gives first end
// points; "nearest palette entry for every pixel, then the rounded least-squares ends for those
// choices" improves them. Blocks with a large error also search the splits of the pixels, in
// axis order, into runs of equal choice. Finally a local search on the rounded ends: of the
// twelve moves of one channel of one end by one step, the best, if it lowers the error (more
// moves gain little: about 0.2 dB on photographs for as much time again as the first one).
// DXT1 uses the three-colour block where the source has transparent pixels.
//
// Runs of opaque four-colour blocks are searched and written together, one block in each
// vector lane, with the same steps and numbers as one block alone; this saves the sums across
// lanes and the scalar steps between them.
//
// Every error the encoder compares is a sum of squares of integer differences below 2^24, so
// it is exact in single precision whatever the order of the additions; the rest is computed in
// the same order on every path: the vector paths (SSE2, AVX2, AVX-512) give the same blocks.
#include "dxt_colour.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <utility>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// The vector types below never cross a call between code built for different instruction sets.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
// ---------------------------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------------------------
inline int ExpandBits(int v, int bits)
{
    return bits == 5 ? (v << 3) | (v >> 2) : (v << 2) | (v >> 4);
}

// Nearest 5- and 6-bit values (after expansion) of every 8-bit value.
struct QuantTables
{
    BYTE q5[256], q6[256];
    int i5[32], i6[64];
    QuantTables()
    {
        for (int q = 0; q < 64; q++)
        {
            if (q < 32)
                i5[q] = ExpandBits(q, 5);
            i6[q] = ExpandBits(q, 6);
        }
        for (int v = 0; v < 256; v++)
        {
            int b5 = 0, b6 = 0;
            for (int q = 0; q < 64; q++)
            {
                if (q < 32 && abs(ExpandBits(q, 5) - v) < abs(ExpandBits(b5, 5) - v))
                    b5 = q;
                if (abs(ExpandBits(q, 6) - v) < abs(ExpandBits(b6, 6) - v))
                    b6 = q;
            }
            q5[v] = (BYTE)b5;
            q6[v] = (BYTE)b6;
        }
    }
};
const QuantTables g_Quant;

const int kBits[3] = {5, 6, 5};

inline int QuantizeChannel(float v, int bits)
{
    int i = (int)(v + 0.5f);
    i = i < 0 ? 0 : (i > 255 ? 255 : i);
    return bits == 5 ? g_Quant.q5[i] : g_Quant.q6[i];
}

// Squared error per pixel above which the run boundaries along the principal axis are searched.
const float kSplitSearchError = 45.0f;
// Rounds of choices and least squares; moves of the final local search (see the top).
const int kRounds = 1;
const int kPolishMoves = 1;
// Largest spread of a channel in a block that is encoded as its mean colour.
const int kNearlyOneColour = 3;

typedef float F4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef float F16 __attribute__((vector_size(64)));
typedef int I4 __attribute__((vector_size(16)));

template <int N> struct Lanes
{
    typedef float F __attribute__((vector_size(4 * N)));
    typedef int I __attribute__((vector_size(4 * N)));
};

#define DXT_INLINE inline __attribute__((always_inline))

// Best (e0, e1) rounded values for a single colour channel value v: ends whose interpolated
// entry (at 1/3 in four-colour mode, 1/2 in three-colour mode) comes closest to v.
struct SingleTable
{
    BYTE lo, hi, error;
};
struct SingleTables
{
    SingleTable t[2][3][256]; // [three][bits 5 / 6 / 5][value]
    // For each value the first pair, in the order (a, b) counting up, of the smallest error: the
    // pairs are walked once, keeping the first pair of each interpolated value, and each value
    // then looks outwards for the nearest interpolated values.
    SingleTables()
    {
        for (int three = 0; three < 2; three++)
            for (int k = 0; k < 2; k++)
            {
                int bits = k == 0 ? 5 : 6, maxv = (1 << bits) - 1;
                int first[256];
                for (int m = 0; m < 256; m++)
                    first[m] = -1;
                for (int a = 0; a <= maxv; a++)
                    for (int b = 0; b <= maxv; b++)
                    {
                        int ea = ExpandBits(a, bits), eb = ExpandBits(b, bits);
                        int m = three ? (ea + eb) / 2 : (2 * ea + eb) / 3;
                        if (first[m] < 0)
                            first[m] = a * (maxv + 1) + b;
                    }
                for (int v = 0; v < 256; v++)
                    t[three][k][v] = Nearest(first, v, maxv);
                for (int v = 0; v < 256; v++)
                    t[three][2][v] = t[three][0][v];
            }
    }
    static SingleTable Nearest(const int first[256], int v, int maxv)
    {
        for (int d = 0; d < 255; d++)
        {
            const int below = v - d >= 0 ? first[v - d] : -1;
            const int above = v + d < 256 ? first[v + d] : -1;
            int pick = below;
            if (pick < 0 || (above >= 0 && above < pick))
                pick = above;
            if (pick >= 0)
                return SingleTable{(BYTE)(pick / (maxv + 1)), (BYTE)(pick % (maxv + 1)), (BYTE)d};
        }
        return SingleTable{0, 0, 255};
    }
};

const SingleTables& Singles(void)
{
    static const SingleTables tables; // built on first use
    return tables;
}
} // namespace

// The encoder for each instruction set. All of them compute the same numbers in the same order
// (and, built without contracted multiply-adds, round alike), so they give the same blocks.
namespace dxt_sse2
{
#define DXT_LANES 4
#include "dxt_colour_block.h"
#undef DXT_LANES
} // namespace dxt_sse2

#if defined(__x86_64__) || defined(__i386__)
#pragma GCC push_options
#pragma GCC target("avx2,fma")
namespace dxt_avx2
{
#define DXT_LANES 8
#include "dxt_colour_block.h"
#undef DXT_LANES
} // namespace dxt_avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx512bw,avx512dq,avx2,fma")
namespace dxt_avx512
{
#define DXT_LANES 16
#include "dxt_colour_block.h"
#undef DXT_LANES
} // namespace dxt_avx512
#pragma GCC pop_options

#endif

namespace
{
typedef void (*EncodeFn)(const DWORD*, const BOOL*, BOOL, BOOL, BYTE*);
#if defined(__x86_64__) || defined(__i386__)
const EncodeFn kEncoders[3] = {dxt_sse2::EncodeColourBlock, dxt_avx2::EncodeColourBlock,
                               dxt_avx512::EncodeColourBlock};
#else // elsewhere the four-lane form alone (WebAssembly's vectors are 128 bits)
const EncodeFn kEncoders[3] = {dxt_sse2::EncodeColourBlock, dxt_sse2::EncodeColourBlock,
                               dxt_sse2::EncodeColourBlock};
#endif
typedef void (*EncodeManyFn)(const DWORD*, const BOOL*, int, BOOL, BOOL, BYTE*, int);
#if defined(__x86_64__) || defined(__i386__)
const EncodeManyFn kManyEncoders[3] = {dxt_sse2::EncodeColourBlocks, dxt_avx2::EncodeColourBlocks,
                                       dxt_avx512::EncodeColourBlocks};
#else
const EncodeManyFn kManyEncoders[3] = {dxt_sse2::EncodeColourBlocks, dxt_sse2::EncodeColourBlocks,
                                       dxt_sse2::EncodeColourBlocks};
#endif

// The encoders' index for a level: the 4-lane one is the narrowest, SSE2 (every x86-64
// processor has it).
int Encoders(CpuLevel level)
{
    return level >= CPU_AVX512 ? 2 : level >= CPU_AVX2 ? 1 : 0;
}
EncodeFn g_Encode = kEncoders[Encoders(CpuLevelSupported())];
EncodeManyFn g_EncodeMany = kManyEncoders[Encoders(CpuLevelSupported())];
} // namespace

CpuLevel DxtSetVectorLevel(CpuLevel level)
{
    CpuLevel use = CpuLevelLimit(level);
    if (use < CPU_SSE2)
        use = CPU_SSE2;
    g_Encode = kEncoders[Encoders(use)];
    g_EncodeMany = kManyEncoders[Encoders(use)];
    return use;
}

void DxtEncodeColourBlock(const DWORD px[16], const BOOL inside[16], BOOL dxt1, BOOL premultiply,
                          BYTE* out)
{
    g_Encode(px, inside, dxt1, premultiply, out);
}

void DxtEncodeColourBlocks(const DWORD* px, const BOOL* inside, int count, BOOL dxt1,
                           BOOL premultiply, BYTE* out, int outStride)
{
    g_EncodeMany(px, inside, count, dxt1, premultiply, out, outStride);
}
