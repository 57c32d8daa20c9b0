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
// contiguous float arithmetic, which the compiler turns into vector code.
#include "texture_local.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace
{

const int FFT_BLOCK = 16; // sequences transformed together

struct FftTables
{
    int n;
    int* reverse; // bit-reversed index of 0 .. n-1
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

// Radix-2 butterflies over m interleaved sequences of length n, already in bit-reversed
// order: element k of sequence s is re[k * m + s], im[k * m + s]. sign +1 or -1 is the
// sign of the exponent.
void FftBlock(float* __restrict re, float* __restrict im, const FftTables& t, int m, int sign)
{
    const int n = t.n;
    for (int len = 2; len <= n; len <<= 1)
    {
        const int half = len >> 1;
        const int step = n / len;
        for (int start = 0; start < n; start += len)
        {
            for (int k = 0; k < half; k++)
            {
                const float wr = t.cosine[k * step];
                const float wi = sign * t.sine[k * step];
                float* __restrict ar = re + (size_t)(start + k) * m;
                float* __restrict ai = im + (size_t)(start + k) * m;
                float* __restrict br = re + (size_t)(start + k + half) * m;
                float* __restrict bi = im + (size_t)(start + k + half) * m;
                if (k == 0)
                {
                    for (int s = 0; s < m; s++)
                    {
                        const float tr = br[s], ti = bi[s];
                        br[s] = ar[s] - tr;
                        bi[s] = ai[s] - ti;
                        ar[s] += tr;
                        ai[s] += ti;
                    }
                    continue;
                }
                for (int s = 0; s < m; s++)
                {
                    const float tr = wr * br[s] - wi * bi[s];
                    const float ti = wr * bi[s] + wi * br[s];
                    br[s] = ar[s] - tr;
                    bi[s] = ai[s] - ti;
                    ar[s] += tr;
                    ai[s] += ti;
                }
            }
        }
    }
}

// Complex FFT down the columns of a rows x (pairs) complex array (row pitch `pitch`
// floats), and of the extra column array (one complex value per row).
void ColumnFfts(float* plane, float* column, int rows, int pairs, size_t pitch,
                const FftTables& t, float* re, float* im, int sign)
{
    for (int c0 = 0; c0 < pairs; c0 += FFT_BLOCK)
    {
        const int m = pairs - c0 < FFT_BLOCK ? pairs - c0 : FFT_BLOCK;
        for (int y = 0; y < rows; y++)
        {
            const float* src = plane + (size_t)y * pitch + (size_t)c0 * 2;
            float* dr = re + (size_t)t.reverse[y] * m;
            float* di = im + (size_t)t.reverse[y] * m;
            for (int s = 0; s < m; s++)
            {
                dr[s] = src[2 * s];
                di[s] = src[2 * s + 1];
            }
        }
        FftBlock(re, im, t, m, sign);
        for (int y = 0; y < rows; y++)
        {
            float* dst = plane + (size_t)y * pitch + (size_t)c0 * 2;
            const float* sr = re + (size_t)y * m;
            const float* si = im + (size_t)y * m;
            for (int s = 0; s < m; s++)
            {
                dst[2 * s] = sr[s];
                dst[2 * s + 1] = si[s];
            }
        }
    }
    for (int y = 0; y < rows; y++)
    {
        re[t.reverse[y]] = column[2 * y];
        im[t.reverse[y]] = column[2 * y + 1];
    }
    FftBlock(re, im, t, 1, sign);
    for (int y = 0; y < rows; y++)
    {
        column[2 * y] = re[y];
        column[2 * y + 1] = im[y];
    }
}

} // namespace

void RealFFT2D(float* plane, float* column, int rows, int columns, int direction)
{
    if (!plane || !column || rows < 1 || columns < 2 || (rows & (rows - 1)) ||
        (columns & (columns - 1)) || (direction != 1 && direction != -1))
    {
        TextureDebug("RealFFT2D : Data array size does not match parameters\n");
        return;
    }
    const int n = columns / 2; // complex points per row
    const size_t pitch = (size_t)columns;
    const int block = FFT_BLOCK;
    const int longest = rows > n ? rows : n;

    FftTables rowT = {0, NULL, NULL, NULL}, colT = {0, NULL, NULL, NULL};
    FftTables unT = {0, NULL, NULL, NULL};
    float* re = (float*)malloc(sizeof(float) * (size_t)longest * block);
    float* im = (float*)malloc(sizeof(float) * (size_t)longest * block);
    bool ok = re && im && MakeTables(&rowT, n) && MakeTables(&colT, rows) &&
              MakeTables(&unT, columns);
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

    if (direction == -1)
        ColumnFfts(plane, column, rows, n, pitch, colT, re, im, -1);

    for (int y0 = 0; y0 < rows; y0 += block)
    {
        const int m = rows - y0 < block ? rows - y0 : block;
        if (direction == 1)
        {
            // Rows as complex sequences z(j) = v(2j) + i v(2j + 1), bit-reversed.
            for (int s = 0; s < m; s++)
            {
                const float* src = plane + (size_t)(y0 + s) * pitch;
                for (int j = 0; j < n; j++)
                {
                    const size_t at = (size_t)rowT.reverse[j] * m + s;
                    re[at] = src[2 * j];
                    im[at] = src[2 * j + 1];
                }
            }
            FftBlock(re, im, rowT, m, 1);
            // Split: E = (Z(k) + conj Z(n-k)) / 2, O = (Z(k) - conj Z(n-k)) / 2i,
            // X(k) = E + e^(2 pi i k / columns) O, for k = 0 .. n.
            for (int s = 0; s < m; s++)
            {
                float* dst = plane + (size_t)(y0 + s) * pitch;
                for (int k = 0; k <= n; k++)
                {
                    const int kk = k % n, mk = (n - k) % n;
                    const float zr = re[(size_t)kk * m + s], zi = im[(size_t)kk * m + s];
                    const float cr = re[(size_t)mk * m + s], ci = -im[(size_t)mk * m + s];
                    const float er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);
                    // (a + ib) / 2i = (b - ia) / 2
                    const float dr = zr - cr, di = zi - ci;
                    const float or_ = 0.5f * di, oi = -0.5f * dr;
                    const float wr = unT.cosine[k], wi = unT.sine[k];
                    const float xr = er + wr * or_ - wi * oi;
                    const float xi = ei + wr * oi + wi * or_;
                    if (k < n)
                    {
                        dst[2 * k] = xr;
                        dst[2 * k + 1] = xi;
                    }
                    else
                    {
                        column[2 * (y0 + s)] = xr;
                        column[2 * (y0 + s) + 1] = xi;
                    }
                }
            }
        }
        else
        {
            // Half spectrum Y(0 .. n) of each row back to the packed sequence
            // C(k) = (E(k) + i O(k)) / 2 with E = Y(k) + conj Y(n-k) and
            // O = (Y(k) - conj Y(n-k)) e^(-2 pi i k / columns); its inverse FFT gives
            // half the row's values, even ones real and odd ones imaginary.
            for (int s = 0; s < m; s++)
            {
                const float* src = plane + (size_t)(y0 + s) * pitch;
                const float* nyq = column + 2 * (y0 + s);
                for (int k = 0; k < n; k++)
                {
                    const float yr = src[2 * k], yi = src[2 * k + 1];
                    float mr, mi;
                    if (k == 0)
                    {
                        mr = nyq[0];
                        mi = -nyq[1];
                    }
                    else
                    {
                        mr = src[2 * (n - k)];
                        mi = -src[2 * (n - k) + 1];
                    }
                    const float er = yr + mr, ei = yi + mi;
                    const float dr = yr - mr, di = yi - mi;
                    const float wr = unT.cosine[k], wi = -unT.sine[k];
                    const float or_ = dr * wr - di * wi, oi = dr * wi + di * wr;
                    const size_t at = (size_t)rowT.reverse[k] * m + s;
                    re[at] = 0.5f * (er - oi);
                    im[at] = 0.5f * (ei + or_);
                }
            }
            FftBlock(re, im, rowT, m, -1);
            for (int s = 0; s < m; s++)
            {
                float* dst = plane + (size_t)(y0 + s) * pitch;
                for (int j = 0; j < n; j++)
                {
                    dst[2 * j] = re[(size_t)j * m + s];
                    dst[2 * j + 1] = im[(size_t)j * m + s];
                }
            }
        }
    }

    if (direction == 1)
        ColumnFfts(plane, column, rows, n, pitch, colT, re, im, 1);

    FreeTables(&rowT);
    FreeTables(&colT);
    FreeTables(&unT);
    free(re);
    free(im);
}
