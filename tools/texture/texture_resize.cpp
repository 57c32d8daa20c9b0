// Picture-to-picture scaling: ResizeBitmap for arbitrary sizes, and the 2x2 and 4x4 filters
// that make each box-filtered mipmap level from the one above it. Everything works on the
// rows in stored order; nothing here touches a surface or allocates memory.
#include "texture_vector.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <stdlib.h>
#include <string.h>

namespace
{

// One direction of a resize. Reducing maps every destination index onto a run of source
// pixels; enlarging maps every pair of neighbouring source pixels onto a span of
// destination pixels that both ends share with the neighbouring spans.
struct Axis
{
    LONG src, dst;
    bool reduce;
    float ratio;  // src / dst
    float expand; // (dst - 1) / (src - 1)
};

Axis MakeAxis(LONG src, LONG dst)
{
    Axis a;
    a.src = src;
    a.dst = dst;
    a.ratio = (float)src / (float)dst;
    a.reduce = !(a.ratio < 1.0f);
    a.expand = src > 1 ? (float)(dst - 1) / (float)(src - 1) : 0.0f;
    return a;
}

// Box runs of a reducing direction: run k starts at int(k x r) and has int(P + r) - int(P)
// pixels, P being r summed k times one addition after another.
void BoxRuns(const Axis& a, LONG* start, LONG* count)
{
    float p = 0.0f;
    for (LONG k = 0; k < a.dst; k++)
    {
        LONG s = (LONG)((float)k * a.ratio);
        LONG n = (LONG)(p + a.ratio) - (LONG)p;
        p += a.ratio;
        if (s > a.src - 1)
            s = a.src - 1;
        if (n < 1)
            n = 1;
        if (s + n > a.src)
            n = a.src - s; // never read past the picture, whatever the rounding did
        start[k] = s;
        count[k] = n;
    }
}

// Span of source pair t (t, t + 1) in an enlarging direction: destination indices p..q.
// A source of one pixel has a single span over the whole destination, from that pixel
// to itself, so its value is repeated.
int SpanCount(const Axis& a)
{
    return a.src > 1 ? a.src - 1 : 1;
}

void Span(const Axis& a, LONG t, LONG* p, LONG* q, LONG* t0, LONG* t1)
{
    if (a.src == 1)
    {
        *p = 0;
        *q = a.dst - 1;
        *t0 = *t1 = 0;
        return;
    }
    *p = (LONG)((float)t * a.expand);
    *q = (LONG)(((long long)(t + 1) * (a.dst - 1)) / (a.src - 1));
    if (*q > a.dst - 1)
        *q = a.dst - 1;
    if (*p > *q)
        *p = *q;
    *t0 = t;
    *t1 = t + 1;
}

// Span rule: n values from first towards second in single-precision steps; the running
// value is kept in double and its integer part is written.
inline float SpanStep(double first, double second, LONG n)
{
    return n > 1 ? (float)((second - first) / (double)(n - 1)) : 0.0f;
}

inline BYTE* Pixel(const Bitmap* b, LONG row, LONG col)
{
    return (BYTE*)b->bmBits + (size_t)row * b->bmWidthBytes + (size_t)col * 3;
}

inline int Average(double sum, LONG n)
{
    return (int)((float)sum * (1.0f / (float)n));
}

void ReduceBoth(const Bitmap* s, Bitmap* d, const Axis& ax, const Axis& ay, LONG* xs, LONG* xn,
                LONG* ys, LONG* yn)
{
    BoxRuns(ax, xs, xn);
    BoxRuns(ay, ys, yn);
    for (LONG i = 0; i < ay.dst; i++)
    {
        for (LONG j = 0; j < ax.dst; j++)
        {
            double sum[3] = {0, 0, 0};
            for (LONG r = ys[i]; r < ys[i] + yn[i]; r++)
            {
                const BYTE* src = Pixel(s, r, xs[j]);
                for (LONG c = 0; c < xn[j]; c++, src += 3)
                {
                    sum[0] += src[0];
                    sum[1] += src[1];
                    sum[2] += src[2];
                }
            }
            BYTE* dst = Pixel(d, i, j);
            LONG n = yn[i] * xn[j];
            for (int c = 0; c < 3; c++)
                dst[c] = (BYTE)Average(sum[c], n);
        }
    }
}

void EnlargeBoth(const Bitmap* s, Bitmap* d, const Axis& ax, const Axis& ay)
{
    for (LONG t = 0; t < SpanCount(ay); t++)
    {
        LONG rp, rq, t0, t1;
        Span(ay, t, &rp, &rq, &t0, &t1);
        LONG nr = rq - rp + 1;
        for (LONG u = 0; u < SpanCount(ax); u++)
        {
            LONG cp, cq, u0, u1;
            Span(ax, u, &cp, &cq, &u0, &u1);
            LONG nc = cq - cp + 1;
            for (int c = 0; c < 3; c++)
            {
                double c00 = Pixel(s, t0, u0)[c], c10 = Pixel(s, t1, u0)[c];
                double c01 = Pixel(s, t0, u1)[c], c11 = Pixel(s, t1, u1)[c];
                float stepLeft = SpanStep(c00, c10, nr), stepRight = SpanStep(c01, c11, nr);
                double left = c00, right = c01;
                for (LONG a = 0; a < nr; a++)
                {
                    float step = SpanStep(left, right, nc);
                    double v = left;
                    BYTE* dst = Pixel(d, rp + a, cp) + c;
                    for (LONG b = 0; b < nc; b++, dst += 3)
                    {
                        *dst = (BYTE)(int)v;
                        v += step;
                    }
                    left += stepLeft;
                    right += stepRight;
                }
            }
        }
    }
}

// One direction reduced, the other enlarged. `rowsReduced` false: columns are reduced
// (each destination column averages its run in two neighbouring source rows) and rows
// enlarged; true: the same with the directions exchanged.
void ReduceOneEnlargeOther(const Bitmap* s, Bitmap* d, const Axis& reduced, const Axis& enlarged,
                           bool rowsReduced, LONG* rs, LONG* rn)
{
    BoxRuns(reduced, rs, rn);
    for (LONG k = 0; k < reduced.dst; k++)
    {
        for (LONG t = 0; t < SpanCount(enlarged); t++)
        {
            LONG p, q, t0, t1;
            Span(enlarged, t, &p, &q, &t0, &t1);
            LONG n = q - p + 1;
            for (int c = 0; c < 3; c++)
            {
                double sum0 = 0, sum1 = 0;
                for (LONG m = rs[k]; m < rs[k] + rn[k]; m++)
                {
                    if (rowsReduced)
                    {
                        sum0 += Pixel(s, m, t0)[c];
                        sum1 += Pixel(s, m, t1)[c];
                    }
                    else
                    {
                        sum0 += Pixel(s, t0, m)[c];
                        sum1 += Pixel(s, t1, m)[c];
                    }
                }
                double first = Average(sum0, rn[k]), second = Average(sum1, rn[k]);
                float step = SpanStep(first, second, n);
                double v = first;
                for (LONG a = 0; a < n; a++)
                {
                    BYTE* dst = rowsReduced ? Pixel(d, k, p + a) : Pixel(d, p + a, k);
                    dst[c] = (BYTE)(int)v;
                    v += step;
                }
            }
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
// A destination row of the 2x2 filter without alpha, four pixels at a time while 28 bytes
// can be read inside the source rows; returns the first pixel left to the plain loop.
__attribute__((target("avx2"))) LONG Avx2HalfRow(const BYTE* s0, const BYTE* s1, BYTE* d,
                                                 LONG width)
{
    // Per 128-bit half, 12 source bytes (two destination pixels): the left and the right
    // pixel of each pair as 16-bit values.
    const __m256i left = _mm256_setr_epi8(0, -1, 1, -1, 2, -1, 6, -1, 7, -1, 8, -1, -1, -1, -1, -1,
                                          0, -1, 1, -1, 2, -1, 6, -1, 7, -1, 8, -1, -1, -1, -1, -1);
    const __m256i right = _mm256_setr_epi8(3, -1, 4, -1, 5, -1, 9, -1, 10, -1, 11, -1, -1, -1, -1,
                                           -1, 3, -1, 4, -1, 5, -1, 9, -1, 10, -1, 11, -1, -1, -1,
                                           -1, -1);
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
    LONG j = 0;
    for (; 6 * j + 28 <= 6 * width; j += 4)
    {
        const BYTE* a = s0 + 6 * j;
        const BYTE* b = s1 + 6 * j;
        const __m256i ra = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128((const __m128i*)a)),
            _mm_loadu_si128((const __m128i*)(a + 12)), 1);
        const __m256i rb = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128((const __m128i*)b)),
            _mm_loadu_si128((const __m128i*)(b + 12)), 1);
        const __m256i sum = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_shuffle_epi8(ra, left), _mm256_shuffle_epi8(ra, right)),
            _mm256_add_epi16(_mm256_shuffle_epi8(rb, left), _mm256_shuffle_epi8(rb, right)));
        const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(sum, 2), sum);
        const __m128i bytes = _mm_shuffle_epi8(
            _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0))),
            pack);
        _mm_storel_epi64((__m128i*)(d + 3 * j), bytes);
        const int tail = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
        memcpy(d + 3 * j + 8, &tail, 4);
    }
    return j;
}
#else
// No vector kernels for this processor: the plain loop takes the whole row.
LONG Avx2HalfRow(const BYTE*, const BYTE*, BYTE*, LONG)
{
    return 0;
}
#endif

} // namespace

BOOL ResizeBitmap(const Bitmap* source, Bitmap* destination)
{
    if (!source || !destination)
    {
        TextureDebug("ResizeBitmap : NULL parameters\n");
        return FALSE;
    }
    if (source->bmWidth <= 0 || source->bmHeight <= 0 || source->bmBitsPixel == 0 ||
        destination->bmWidth <= 0 || destination->bmHeight <= 0 || destination->bmBitsPixel == 0 ||
        !source->bmBits || !destination->bmBits)
    {
        TextureDebug("ResizeBitmap : Bad parameters\n");
        return FALSE;
    }
    if (source->bmType != destination->bmType || source->bmPlanes != destination->bmPlanes ||
        source->bmBitsPixel != destination->bmBitsPixel)
    {
        TextureDebug("ResizeBitmap : Different types for Source and Destination Bitmap\n");
        return FALSE;
    }
    if (source->bmBitsPixel != 24)
    {
        TextureDebug("ResizeBitmap : Bitmap color depth must be 24 bpp\n");
        return FALSE;
    }

    Axis ax = MakeAxis(source->bmWidth, destination->bmWidth);
    Axis ay = MakeAxis(source->bmHeight, destination->bmHeight);

    // Run tables of the reducing directions (a destination side is at most the picture
    // limit, but callers may pass anything: size them to the destination).
    LONG* runs = (LONG*)malloc(sizeof(LONG) * 2 * (destination->bmWidth + destination->bmHeight));
    if (!runs)
    {
        TextureDebug("ResizeBitmap : Not enough memory\n");
        return FALSE;
    }
    LONG* xs = runs;
    LONG* xn = xs + destination->bmWidth;
    LONG* ys = xn + destination->bmWidth;
    LONG* yn = ys + destination->bmHeight;

    if (ax.reduce && ay.reduce)
        ReduceBoth(source, destination, ax, ay, xs, xn, ys, yn);
    else if (!ax.reduce && !ay.reduce)
        EnlargeBoth(source, destination, ax, ay);
    else if (ax.reduce)
        ReduceOneEnlargeOther(source, destination, ax, ay, false, xs, xn);
    else
        ReduceOneEnlargeOther(source, destination, ay, ax, true, ys, yn);

    free(runs);
    return TRUE;
}

BOOL CreateNextMipmapLevel2x2(const Bitmap* source, const Bitmap* sourceAlpha, Bitmap* destination,
                              Bitmap* destinationAlpha)
{
    const bool alpha = sourceAlpha && destinationAlpha;
    for (LONG i = 0; i < destination->bmHeight; i++)
    {
        const BYTE* s0 = (const BYTE*)source->bmBits + (size_t)(2 * i) * source->bmWidthBytes;
        const BYTE* s1 = s0 + source->bmWidthBytes;
        BYTE* d = (BYTE*)destination->bmBits + (size_t)i * destination->bmWidthBytes;
        const BYTE *a0 = NULL, *a1 = NULL;
        BYTE* da = NULL;
        if (alpha)
        {
            a0 = (const BYTE*)sourceAlpha->bmBits + (size_t)(2 * i) * sourceAlpha->bmWidthBytes;
            a1 = a0 + sourceAlpha->bmWidthBytes;
            da = (BYTE*)destinationAlpha->bmBits + (size_t)i * destinationAlpha->bmWidthBytes;
        }
        LONG j = 0;
        if (!alpha && TextureSimdLevel() >= CPU_AVX2)
        {
            j = Avx2HalfRow(s0, s1, d, destination->bmWidth);
            s0 += 6 * j;
            s1 += 6 * j;
            d += 3 * j;
        }
        for (; j < destination->bmWidth; j++, s0 += 6, s1 += 6, d += 3)
        {
            if (!alpha)
            {
                for (int c = 0; c < 3; c++)
                    d[c] = (BYTE)((s0[c] + s0[c + 3] + s1[c] + s1[c + 3]) >> 2);
                continue;
            }
            int o00 = a0[2], o01 = a0[5], o10 = a1[2], o11 = a1[5];
            int sum = o00 + o01 + o10 + o11;
            if (sum == 0)
            {
                for (int c = 0; c < 3; c++)
                    d[c] = (BYTE)((s0[c] + s0[c + 3] + s1[c] + s1[c + 3]) >> 2);
                da[2] = 0;
            }
            else
            {
                float inv = 1.0f / (float)sum;
                for (int c = 0; c < 3; c++)
                {
                    int w = s0[c] * o00 + s0[c + 3] * o01 + s1[c] * o10 + s1[c + 3] * o11;
                    d[c] = (BYTE)(int)((float)w * inv);
                }
                da[2] = (BYTE)(sum >> 2);
            }
            a0 += 6;
            a1 += 6;
            da += 3;
        }
    }
    return TRUE;
}

BOOL CreateNextMipmapLevel4x4(const Bitmap* source, const Bitmap* sourceAlpha, Bitmap* destination,
                              Bitmap* destinationAlpha)
{
    static const int weight[4] = {1, 2, 2, 1};
    const float inv36 = 0.027777778f;
    const bool alpha = sourceAlpha && destinationAlpha;
    const LONG sw = source->bmWidth, sh = source->bmHeight;

    for (LONG i = 0; i < destination->bmHeight; i++)
    {
        // The four source rows of this destination row, clamped into the picture.
        const BYTE* row[4];
        const BYTE* arow[4] = {NULL, NULL, NULL, NULL};
        for (int k = 0; k < 4; k++)
        {
            LONG r = 2 * i - 1 + k;
            if (r < 0)
                r = 0;
            if (r > sh - 1)
                r = sh - 1;
            row[k] = (const BYTE*)source->bmBits + (size_t)r * source->bmWidthBytes;
            if (alpha)
                arow[k] = (const BYTE*)sourceAlpha->bmBits + (size_t)r * sourceAlpha->bmWidthBytes;
        }
        BYTE* d = (BYTE*)destination->bmBits + (size_t)i * destination->bmWidthBytes;
        BYTE* da =
            alpha ? (BYTE*)destinationAlpha->bmBits + (size_t)i * destinationAlpha->bmWidthBytes
                  : NULL;

        // Rolling window of four columns: per column the row-weighted colour sums, and with
        // alpha the row-weighted opacity and opacity-times-colour sums.
        int colSum[4][3], colA[4], colAC[4][3];
        auto loadColumn = [&](int slot, LONG col)
        {
            if (col < 0)
                col = 0;
            if (col > sw - 1)
                col = sw - 1;
            for (int c = 0; c < 3; c++)
                colSum[slot][c] = colAC[slot][c] = 0;
            colA[slot] = 0;
            for (int k = 0; k < 4; k++)
            {
                const BYTE* p = row[k] + (size_t)col * 3;
                int a = alpha ? arow[k][(size_t)col * 3 + 2] * weight[k] : 0;
                colA[slot] += a;
                for (int c = 0; c < 3; c++)
                {
                    colSum[slot][c] += p[c] * weight[k];
                    colAC[slot][c] += p[c] * a;
                }
            }
        };
        loadColumn(0, -1);
        loadColumn(1, 0);
        for (LONG j = 0; j < destination->bmWidth; j++)
        {
            // Columns 2j-1 and 2j are in slots 0 and 1; load 2j+1 and 2j+2.
            loadColumn(2, 2 * j + 1);
            loadColumn(3, 2 * j + 2);
            int sum[3] = {0, 0, 0}, ac[3] = {0, 0, 0}, w = 0;
            for (int k = 0; k < 4; k++)
            {
                for (int c = 0; c < 3; c++)
                {
                    sum[c] += colSum[k][c] * weight[k];
                    ac[c] += colAC[k][c] * weight[k];
                }
                w += colA[k] * weight[k];
            }
            BYTE* out = d + (size_t)j * 3;
            if (!alpha || w == 0)
            {
                for (int c = 0; c < 3; c++)
                    out[c] = (BYTE)(int)((float)sum[c] * inv36);
                if (alpha)
                    da[(size_t)j * 3 + 2] = 0;
            }
            else
            {
                float inv = 1.0f / (float)w;
                for (int c = 0; c < 3; c++)
                    out[c] = (BYTE)(int)((float)ac[c] * inv);
                da[(size_t)j * 3 + 2] = (BYTE)(int)((float)w * inv36);
            }
            // Slide: the next pixel's first two columns are this one's last two.
            for (int c = 0; c < 3; c++)
            {
                colSum[0][c] = colSum[2][c];
                colSum[1][c] = colSum[3][c];
                colAC[0][c] = colAC[2][c];
                colAC[1][c] = colAC[3][c];
            }
            colA[0] = colA[2];
            colA[1] = colA[3];
        }
    }
    return TRUE;
}
