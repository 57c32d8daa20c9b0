// Two-dimensional FFT of real data, for the Fourier mipmaps.
//
// Forward, a rows x columns plane of real values becomes its half spectrum
//     X(k1, k2) = sum over y, x of v(y, x) e^(+2 pi i (k1 y / rows + k2 x / columns))
// for k2 = 0 .. columns / 2: row k1 of the plane holds k2 = 0 .. columns/2 - 1 as (re, im)
// pairs, and the column array holds k2 = columns / 2 at positions 2 k1 and 2 k1 + 1.
// Inverse turns such a half spectrum (the other half taken as its conjugate mirror) back
// into real values, rows x columns / 2 times those the forward transform started from.
//
// How: each row is a complex FFT of columns / 2 points (even values real, odd imaginary)
// split into the spectrum of the real row; then every column of the result is a complex
// FFT of rows points. The complex FFTs are radix-2 and run on blocks of sequences at once,
// laid out so that the innermost loop walks the sequences of a block: that loop is plain
// contiguous float arithmetic, which the compiler turns into vector code. The transforms
// (texture_fft_block.h) are built for SSE2, AVX2 and AVX-512, and the widest the processor
// has runs; every lane does the same arithmetic, so all give the same numbers.
#include "texture_local.h"
#include "texture_vector.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace
{

// Sequences transformed together: a block's working set stays in the first cache levels, and
// a column block reads whole cache lines of a row.
const int kLanes = 16;
// Column blocks transformed one after the other but read and written together.
const int kColumnBlocks = 2;

struct FftTables
{
    int n;
    int* reverse;  // bit-reversed index of 0 .. n-1
    float* cosine; // cos(2 pi k / n), k < n / 2
    float* sine;   // sin(2 pi k / n)
};

bool MakeTables(FftTables* t, int n)
{
    t->n = n;
    t->reverse = (int*)malloc(sizeof(int) * (size_t)n);
    t->cosine = (float*)malloc(sizeof(float) * (size_t)(n / 2 + 1));
    t->sine = (float*)malloc(sizeof(float) * (size_t)(n / 2 + 1));
    if (!t->reverse || !t->cosine || !t->sine)
        return false;
    int bits = 0;
    while ((1 << bits) < n)
        bits++;
    for (int i = 0; i < n; i++)
    {
        int r = 0;
        for (int b = 0; b < bits; b++)
            if (i & (1 << b))
                r |= 1 << (bits - 1 - b);
        t->reverse[i] = r;
    }
    const double pi2 = 6.283185307179586476925;
    for (int k = 0; k <= n / 2; k++)
    {
        t->cosine[k] = (float)cos(pi2 * k / n);
        t->sine[k] = (float)sin(pi2 * k / n);
    }
    return true;
}

void FreeTables(FftTables* t)
{
    free(t->reverse);
    free(t->cosine);
    free(t->sine);
}

} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
namespace fft_sse2
{
#include "texture_fft_block.h"
} // namespace fft_sse2

#pragma GCC push_options
#pragma GCC target("avx2")
namespace fft_avx2
{
#include "texture_fft_block.h"
} // namespace fft_avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx512bw,avx512dq,avx2")
namespace fft_avx512
{
#include "texture_fft_block.h"
} // namespace fft_avx512
#pragma GCC pop_options
#pragma GCC diagnostic pop

namespace
{
typedef void (*TransformFn)(float*, float*, int, int, int, const FftTables&, const FftTables&,
                            const FftTables&, float*, float*);
const TransformFn kTransforms[3] = {fft_sse2::Transform, fft_avx2::Transform,
                                    fft_avx512::Transform};

// The transforms' index for a level: the 4-lane one is the narrowest, SSE2.
int Transforms(CpuLevel level)
{
    return level >= CPU_AVX512 ? 2 : level >= CPU_AVX2 ? 1 : 0;
}
TransformFn g_Transform = kTransforms[Transforms(CpuLevelSupported())];
} // namespace

CpuLevel RealFFT2DSetVectorLevel(CpuLevel level)
{
    CpuLevel use = CpuLevelLimit(level);
    if (use < CPU_SSE2)
        use = CPU_SSE2;
    g_Transform = kTransforms[Transforms(use)];
    return use;
}

void RealFFT2D(float* plane, float* column, int rows, int columns, int direction)
{
    if (!plane || !column || rows < 1 || columns < 2 || (rows & (rows - 1)) ||
        (columns & (columns - 1)) || (direction != 1 && direction != -1))
    {
        TextureDebug("RealFFT2D : Data array size does not match parameters\n");
        return;
    }
    const int n = columns / 2; // complex points per row
    const int longest = rows > n ? rows : n;

    FftTables rowT = {0, NULL, NULL, NULL}, colT = {0, NULL, NULL, NULL};
    FftTables unT = {0, NULL, NULL, NULL};
    float* re = (float*)malloc(sizeof(float) * (size_t)longest * kLanes * kColumnBlocks);
    float* im = (float*)malloc(sizeof(float) * (size_t)longest * kLanes * kColumnBlocks);
    bool ok =
        re && im && MakeTables(&rowT, n) && MakeTables(&colT, rows) && MakeTables(&unT, columns);
    if (!ok)
    {
        TextureDebug("RealFFT2D : Not enough memory\n");
        FreeTables(&rowT);
        FreeTables(&colT);
        FreeTables(&unT);
        free(re);
        free(im);
        return;
    }

    g_Transform(plane, column, rows, columns, direction, rowT, colT, unT, re, im);

    FreeTables(&rowT);
    FreeTables(&colT);
    FreeTables(&unT);
    free(re);
    free(im);
}
