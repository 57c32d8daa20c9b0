// Colour blocks of DXT1-DXT5.
//
// The principal axis of the block's colours gives first end points; rounds of "nearest palette
// entry for every pixel, then the best rounded least-squares ends for those choices" improve
// them (the rounding is searched exactly on the quadratic error, channel by channel). Blocks
// with a large error also search the splits of the pixels, in axis order, into runs of equal
// choice. Finally the rounded ends move one step in one channel at a time, the best of the
// twelve moves each time, while that lowers the error. DXT1 uses the three-colour block where
// the source has transparent pixels, and tries it where the four-colour block fits badly.
//
// Every error the encoder compares is a sum of squares of integer differences below 2^24, so
// it is exact in single precision whatever the order of the additions: the vector paths (SSE2,
// AVX2, AVX-512) give the same blocks.
#include "dxt_colour.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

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

inline int Expand(int q, int channel)
{
    return channel == 1 ? g_Quant.i6[q] : g_Quant.i5[q];
}

// Squared error per pixel above which a block also tries the three-colour block (DXT1) and
// above which the run boundaries along the principal axis are searched.
const float kThreeColourError = 1000.0f;
const float kSplitSearchError = 30.0f;
// Rounds of choices and least squares; moves of the final local search.
const int kRounds = 3;
const int kPolishMoves = 8;


// ---------------------------------------------------------------------------------------------
// Block data
// ---------------------------------------------------------------------------------------------
struct ColourSet
{
    alignas(64) float r[16];
    alignas(64) float g[16];
    alignas(64) float b[16];
    alignas(64) float weight[16]; // 1 for the pixels that take part, else 0
    int px[16][3];
    int used[16]; // pixels that take part (inside the image and not transparent)
    int count;
    int sum[3]; // of the used pixels
    BOOL transparent; // some pixel inside the image is transparent (DXT1 only)
};

struct Endpoints
{
    int q[2][3]; // [end][channel] 5/6/5-bit values
};

// Decoded colours of a rounded pair, entry by entry as the decoder makes them.
struct Palette
{
    float v[3][4]; // [channel][entry]
    float w0[4];   // weight of end 0 in each entry, in thirds (halves for three colours)
    int entries;
};

// Sums over the used pixels, for choices made, of the weight w0 of end 0 in the chosen entry
// (in thirds, or halves), its square, and its product with each channel: the least-squares
// ends of those choices follow from them.
struct Moments
{
    float w0, w00, w0p[3];
};

inline void MakeEntries(int c0, int c1, BOOL three, float out[4])
{
    out[0] = (float)c0;
    out[1] = (float)c1;
    if (three)
    {
        out[2] = (float)((c0 + c1) >> 1);
        out[3] = 0.0f; // never looked at
    }
    else
    {
        out[2] = (float)((2 * c0 + c1) / 3);
        out[3] = (float)((c0 + 2 * c1) / 3);
    }
}

inline void MakePalette(const Endpoints& e, BOOL three, Palette* p)
{
    for (int k = 0; k < 3; k++)
        MakeEntries(Expand(e.q[0][k], k), Expand(e.q[1][k], k), three, p->v[k]);
    static const float w4[4] = {3, 0, 2, 1}, w3[4] = {2, 0, 1, 0};
    memcpy(p->w0, three ? w3 : w4, sizeof(p->w0));
    p->entries = three ? 3 : 4;
}

// ---------------------------------------------------------------------------------------------
// Vector kernels. Written once with the compiler's vector types, N lanes wide (4, 8 or 16
// pixels at a time), and compiled for each instruction set by inlining into functions of that
// target.
// ---------------------------------------------------------------------------------------------
#define DXT_INLINE inline __attribute__((always_inline))

template <int N> struct Lanes
{
    typedef float F __attribute__((vector_size(4 * N)));
    typedef int I __attribute__((vector_size(4 * N)));
};

template <int N> DXT_INLINE typename Lanes<N>::F Load(const float* p)
{
    typename Lanes<N>::F v;
    memcpy(&v, p, sizeof(v));
    return v;
}

typedef float F4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef float F16 __attribute__((vector_size(64)));

DXT_INLINE float SumOf(const F4& v)
{
    F4 h = v + __builtin_shufflevector(v, v, 2, 3, 0, 1);
    return h[0] + h[1];
}
DXT_INLINE float SumOf(const F8& v)
{
    return SumOf(__builtin_shufflevector(v, v, 0, 1, 2, 3) +
                 __builtin_shufflevector(v, v, 4, 5, 6, 7));
}
DXT_INLINE float SumOf(const F16& v)
{
    return SumOf(__builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7) +
                 __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15));
}
template <int N> DXT_INLINE float Sum(const typename Lanes<N>::F& v)
{
    return SumOf(v);
}


// Squared error of the best palette entry for every used pixel; the choices go to `index`
// when it is not null (the first of equally near entries), their moments to `mo` when that is
// not null.
template <int N>
DXT_INLINE float EvaluateBody(const ColourSet& s, const Palette& p, BYTE* index, Moments* mo)
{
    typedef typename Lanes<N>::F F;
    typedef typename Lanes<N>::I I;
    F total = {}, sw0 = {}, sw00 = {}, sw0p[3] = {{}, {}, {}};
    for (int c = 0; c < 16; c += N)
    {
        F r = Load<N>(s.r + c), g = Load<N>(s.g + c), b = Load<N>(s.b + c);
        F dr = r - p.v[0][0], dg = g - p.v[1][0], db = b - p.v[2][0];
        F best = dr * dr + dg * dg + db * db;
        I choice = {};
        F w0 = (F){} + p.w0[0];
        for (int j = 1; j < p.entries; j++)
        {
            dr = r - p.v[0][j];
            dg = g - p.v[1][j];
            db = b - p.v[2][j];
            F d = dr * dr + dg * dg + db * db;
            I closer = d < best;
            best = closer ? d : best;
            if (index)
                choice = closer ? (I){} + j : choice;
            if (mo)
                w0 = closer ? (F){} + p.w0[j] : w0;
        }
        F w = Load<N>(s.weight + c);
        total += best * w;
        if (index)
        {
            int t[N];
            memcpy(t, &choice, sizeof(t));
            for (int i = 0; i < N; i++)
                index[c + i] = (BYTE)t[i];
        }
        if (mo)
        {
            w0 *= w;
            sw0 += w0;
            sw00 += w0 * w0;
            sw0p[0] += w0 * r;
            sw0p[1] += w0 * g;
            sw0p[2] += w0 * b;
        }
    }
    if (mo)
    {
        mo->w0 = Sum<N>(sw0);
        mo->w00 = Sum<N>(sw00);
        for (int k = 0; k < 3; k++)
            mo->w0p[k] = Sum<N>(sw0p[k]);
    }
    return Sum<N>(total);
}

// The twelve neighbours of a rounded pair: move m (0..11) steps end m / 6, channel (m / 2) % 3,
// by -1 (m even) or +1.
struct Neighbours
{
    float v[12][4]; // the moved channel's palette values
    BOOL valid[12];
};

void MakeNeighbours(const Endpoints& e, BOOL three, Neighbours* n)
{
    int v[12][4];
    for (int k = 0; k < 3; k++)
    {
        const int maxv = (1 << kBits[k]) - 1;
        const int* expand = k == 1 ? g_Quant.i6 : g_Quant.i5;
        const int q0 = e.q[0][k], q1 = e.q[1][k];
        // Moves 2k, 2k + 1 (end 0 down, up) and 6 + 2k, 7 + 2k (end 1).
        const int c0[4] = {expand[q0 > 0 ? q0 - 1 : 0], expand[q0 < maxv ? q0 + 1 : maxv],
                           expand[q0], expand[q0]};
        const int c1[4] = {expand[q1], expand[q1], expand[q1 > 0 ? q1 - 1 : 0],
                           expand[q1 < maxv ? q1 + 1 : maxv]};
        const int slot[4] = {2 * k, 2 * k + 1, 6 + 2 * k, 7 + 2 * k};
        n->valid[slot[0]] = q0 > 0;
        n->valid[slot[1]] = q0 < maxv;
        n->valid[slot[2]] = q1 > 0;
        n->valid[slot[3]] = q1 < maxv;
        for (int t = 0; t < 4; t++)
        {
            int* out = v[slot[t]];
            out[0] = c0[t];
            out[1] = c1[t];
            if (three)
            {
                out[2] = (c0[t] + c1[t]) >> 1;
                out[3] = 0;
            }
            else
            {
                out[2] = (2 * c0[t] + c1[t]) / 3;
                out[3] = (c0[t] + 2 * c1[t]) / 3;
            }
        }
    }
    for (int m = 0; m < 12; m++)
        for (int j = 0; j < 4; j++)
            n->v[m][j] = (float)v[m][j];
}

// Errors of the twelve neighbours (1e30 for a move out of range). Only the moved channel of the
// palette changes, so each pixel's other channels are summed once.
template <int N>
DXT_INLINE void NeighboursBody(const ColourSet& s, const Palette& pal, const Neighbours& nb,
                               float err[12])
{
    typedef typename Lanes<N>::F F;
    F acc[12];
    for (int m = 0; m < 12; m++)
        acc[m] = (F){};
    const BOOL four = pal.entries == 4;
    for (int c = 0; c < 16; c += N)
    {
        const F p[3] = {Load<N>(s.r + c), Load<N>(s.g + c), Load<N>(s.b + c)};
        const F w = Load<N>(s.weight + c);
        F dc[3][4], total[4];
        for (int j = 0; j < 4; j++)
        {
            for (int k = 0; k < 3; k++)
            {
                F d = p[k] - pal.v[k][j];
                dc[k][j] = d * d;
            }
            total[j] = dc[0][j] + dc[1][j] + dc[2][j];
        }
#pragma GCC unroll 12
        for (int m = 0; m < 12; m++)
        {
            const int end = m / 6, k = (m / 2) % 3;
            const float* v = nb.v[m];
            // The other end's entry is unchanged.
            F t = p[k] - v[end];
            F best = total[1 - end], d = (total[end] - dc[k][end]) + t * t;
            best = d < best ? d : best;
            t = p[k] - v[2];
            d = (total[2] - dc[k][2]) + t * t;
            best = d < best ? d : best;
            if (four)
            {
                t = p[k] - v[3];
                d = (total[3] - dc[k][3]) + t * t;
                best = d < best ? d : best;
            }
            acc[m] += best * w;
        }
    }
    for (int m = 0; m < 12; m++)
        err[m] = nb.valid[m] ? Sum<N>(acc[m]) : 1e30f;
}

#define DXT_AVX2 __attribute__((target("avx2,fma")))
#define DXT_AVX512 __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,avx2,fma")))

float EvaluateSse2(const ColourSet& s, const Palette& p, BYTE* index)
{
    return EvaluateBody<4>(s, p, index, NULL);
}
float EvaluateMomentsSse2(const ColourSet& s, const Palette& p, BYTE* index, Moments* mo)
{
    return EvaluateBody<4>(s, p, index, mo);
}
DXT_AVX2 float EvaluateAvx2(const ColourSet& s, const Palette& p, BYTE* index)
{
    return EvaluateBody<8>(s, p, index, NULL);
}
DXT_AVX2 float EvaluateMomentsAvx2(const ColourSet& s, const Palette& p, BYTE* index, Moments* mo)
{
    return EvaluateBody<8>(s, p, index, mo);
}
DXT_AVX512 float EvaluateAvx512(const ColourSet& s, const Palette& p, BYTE* index)
{
    return EvaluateBody<16>(s, p, index, NULL);
}
DXT_AVX512 float EvaluateMomentsAvx512(const ColourSet& s, const Palette& p, BYTE* index, Moments* mo)
{
    return EvaluateBody<16>(s, p, index, mo);
}
void NeighboursSse2(const ColourSet& s, const Palette& p, const Neighbours& n, float err[12])
{
    NeighboursBody<4>(s, p, n, err);
}
DXT_AVX2 void NeighboursAvx2(const ColourSet& s, const Palette& p, const Neighbours& n,
                             float err[12])
{
    NeighboursBody<8>(s, p, n, err);
}
DXT_AVX512 void NeighboursAvx512(const ColourSet& s, const Palette& p, const Neighbours& n,
                                 float err[12])
{
    NeighboursBody<16>(s, p, n, err);
}

struct Kernels
{
    float (*evaluate)(const ColourSet&, const Palette&, BYTE*);
    float (*evaluateMoments)(const ColourSet&, const Palette&, BYTE*, Moments*);
    void (*neighbours)(const ColourSet&, const Palette&, const Neighbours&, float*);
};
const Kernels kKernels[3] = {
    {EvaluateSse2, EvaluateMomentsSse2, NeighboursSse2},
    {EvaluateAvx2, EvaluateMomentsAvx2, NeighboursAvx2},
    {EvaluateAvx512, EvaluateMomentsAvx512, NeighboursAvx512},
};

int HighestLevel(void)
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return 2;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return 1;
    return 0;
}
const int g_HighestLevel = HighestLevel();
const Kernels* g_Kernels = &kKernels[g_HighestLevel];

// ---------------------------------------------------------------------------------------------
// Fitting
// ---------------------------------------------------------------------------------------------
struct Fit
{
    Endpoints e;
    BYTE index[16];
    Moments mo; // of the choices in index
    float error;
    BOOL three;
};

void Consider(const ColourSet& s, const Endpoints& e, BOOL three, Fit* best)
{
    Palette p;
    MakePalette(e, three, &p);
    BYTE index[16];
    Moments mo;
    float err = g_Kernels->evaluateMoments(s, p, index, &mo);
    if (err < best->error)
    {
        best->error = err;
        best->e = e;
        best->three = three;
        best->mo = mo;
        memcpy(best->index, index, 16);
    }
}

// The moments of given choices.
void MomentsOf(const ColourSet& s, const BYTE index[16], BOOL three, Moments* mo)
{
    static const int w4[4] = {3, 0, 2, 1}, w3[4] = {2, 0, 1, 0};
    const int* wt = three ? w3 : w4;
    int w0 = 0, w00 = 0, w0p[3] = {0, 0, 0};
    for (int i = 0; i < 16; i++)
    {
        int w = wt[index[i]] * s.used[i];
        w0 += w;
        w00 += w * w;
        for (int k = 0; k < 3; k++)
            w0p[k] += w * s.px[i][k];
    }
    mo->w0 = (float)w0;
    mo->w00 = (float)w00;
    for (int k = 0; k < 3; k++)
        mo->w0p[k] = (float)w0p[k];
}

void Quantize(const float e0[3], const float e1[3], Endpoints* e)
{
    for (int k = 0; k < 3; k++)
    {
        e->q[0][k] = QuantizeChannel(e0[k], kBits[k]);
        e->q[1][k] = QuantizeChannel(e1[k], kBits[k]);
    }
}

// First end points: the extremes of the colours along their principal axis. The moments are
// summed in integers.
void PrincipalEnds(const ColourSet& s, float e0[3], float e1[3], float axis[3])
{
    int sum[3] = {0, 0, 0}, sq[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; i++)
        if (s.used[i])
        {
            const int* c = s.px[i];
            sum[0] += c[0];
            sum[1] += c[1];
            sum[2] += c[2];
            sq[0] += c[0] * c[0];
            sq[1] += c[0] * c[1];
            sq[2] += c[0] * c[2];
            sq[3] += c[1] * c[1];
            sq[4] += c[1] * c[2];
            sq[5] += c[2] * c[2];
        }
    const int n = s.count;
    float mean[3];
    for (int k = 0; k < 3; k++)
        mean[k] = (float)sum[k] / (float)n;
    // n^2 times the covariance, exactly.
    static const int pair[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    float cov[6];
    for (int k = 0; k < 6; k++)
        cov[k] = (float)(n * sq[k] - sum[pair[k][0]] * sum[pair[k][1]]);
    // Power iteration from the row of the largest diagonal entry.
    float v[3];
    if (cov[0] >= cov[3] && cov[0] >= cov[5])
        v[0] = cov[0], v[1] = cov[1], v[2] = cov[2];
    else if (cov[3] >= cov[5])
        v[0] = cov[1], v[1] = cov[3], v[2] = cov[4];
    else
        v[0] = cov[2], v[1] = cov[4], v[2] = cov[5];
    for (int it = 0; it < 4; it++)
    {
        float x = cov[0] * v[0] + cov[1] * v[1] + cov[2] * v[2];
        float y = cov[1] * v[0] + cov[3] * v[1] + cov[4] * v[2];
        float z = cov[2] * v[0] + cov[4] * v[1] + cov[5] * v[2];
        float ax = fabsf(x), ay = fabsf(y), az = fabsf(z);
        float m = ax > ay ? (ax > az ? ax : az) : (ay > az ? ay : az);
        if (m < 1e-12f)
            break;
        float im = 1.0f / m;
        v[0] = x * im;
        v[1] = y * im;
        v[2] = z * im;
    }
    float len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    axis[0] = v[0];
    axis[1] = v[1];
    axis[2] = v[2];
    if (len2 < 1e-12f)
    {
        for (int k = 0; k < 3; k++)
            e0[k] = e1[k] = mean[k];
        return;
    }
    float lo = 1e30f, hi = -1e30f;
    for (int i = 0; i < 16; i++)
        if (s.used[i])
        {
            float p = (s.r[i] - mean[0]) * v[0] + (s.g[i] - mean[1]) * v[1] +
                      (s.b[i] - mean[2]) * v[2];
            lo = p < lo ? p : lo;
            hi = p > hi ? p : hi;
        }
    float inv = 1.0f / len2;
    lo *= inv;
    hi *= inv;
    for (int k = 0; k < 3; k++)
    {
        float a = mean[k] + v[k] * hi, b = mean[k] + v[k] * lo;
        e0[k] = a < 0 ? 0 : (a > 255 ? 255 : a);
        e1[k] = b < 0 ? 0 : (b > 255 ? 255 : b);
    }
}

// For fixed choices the error is, channel by channel, a quadratic in the two (expanded) end
// values. With the entries' weights of the two ends scaled to integers (thirds, or halves for
// the three-colour block) it is A a^2 + 2B ab + C b^2 - 2aX - 2bY + const with integer
// coefficients. This picks, for every channel, the rounded pair near the least-squares
// solution that minimises it, exactly and without touching the pixels. FALSE when the choices
// do not determine two ends.
BOOL RoundedLeastSquares(const ColourSet& s, const Moments& mo, BOOL three, Endpoints* out)
{
    // With w1 = S - w0 for every used pixel (S the scale, 3 or 2), and the pixels scaled by S:
    // A = sum w0^2, B = sum w0 w1, C = sum w1^2, X = S sum w0 p, Y = S sum w1 p.
    const int S = three ? 2 : 3, n = s.count;
    const int w0 = (int)mo.w0, w00 = (int)mo.w00;
    int A = w00, B = S * w0 - w00, C = S * S * n - 2 * S * w0 + w00, X[3], Y[3];
    for (int k = 0; k < 3; k++)
    {
        int w0p = (int)mo.w0p[k];
        X[k] = S * w0p;
        Y[k] = S * (S * s.sum[k] - w0p);
    }
    int det = A * C - B * B;
    if (det <= 0)
        return FALSE;
    float inv = 1.0f / (float)det;
    for (int k = 0; k < 3; k++)
    {
        float a = (float)(C * X[k] - B * Y[k]) * inv, b = (float)(A * Y[k] - B * X[k]) * inv;
        int bits = kBits[k], maxv = (1 << bits) - 1;
        int qa = QuantizeChannel(a, bits), qb = QuantizeChannel(b, bits);
        // The three values around each; the smallest error wins, the first of equal ones.
        const int ca[3] = {qa > 0 ? qa - 1 : 0, qa, qa < maxv ? qa + 1 : maxv};
        const int cb[3] = {qb > 0 ? qb - 1 : 0, qb, qb < maxv ? qb + 1 : maxv};
        long long best = 0x7FFFFFFFFFFFFFFFll;
        for (int i = 0; i < 3; i++)
        {
            const int ea = Expand(ca[i], k);
            const int fa = A * ea * ea - 2 * ea * X[k];
            const int ga = 2 * B * ea - 2 * Y[k];
            for (int j = 0; j < 3; j++)
            {
                const int eb = Expand(cb[j], k);
                long long key = (long long)(fa + eb * (ga + C * eb)) * 16 + (3 * i + j);
                best = key < best ? key : best;
            }
        }
        const int ba = ca[(best & 15) / 3], bb = cb[(best & 15) % 3];
        out->q[0][k] = ba;
        out->q[1][k] = bb;
    }
    return TRUE;
}

// Choices that follow the order of the pixels along the principal axis split them into runs,
// one per palette entry (in palette order). For such a split the least-squares error has a
// closed form from run counts and sums; starting from the split of the best choices so far,
// the run boundaries move one pixel at a time while that lowers it. The best split's ends
// are then rounded and tried.
void OrderedSplitSearch(const ColourSet& s, const float axis[3], BOOL three, Fit* fit)
{
    int order[16], n = 0;
    float key[16];
    for (int i = 0; i < 16; i++)
    {
        if (!s.used[i])
            continue;
        float k = s.r[i] * axis[0] + s.g[i] * axis[1] + s.b[i] * axis[2];
        int j = n++;
        while (j > 0 && key[j - 1] > k)
        {
            key[j] = key[j - 1];
            order[j] = order[j - 1];
            j--;
        }
        key[j] = k;
        order[j] = i;
    }
    if (n < 2)
        return;
    // Runs in palette order: entry 0 (t = 0), then the interpolated ones, then entry 1.
    const int runs = three ? 3 : 4;
    static const float t4[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    static const float t3[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    static const BYTE entry4[4] = {0, 2, 3, 1};
    static const BYTE entry3[4] = {0, 2, 1, 1};
    const float* t = three ? t3 : t4;
    const BYTE* entry = three ? entry3 : entry4;
    // Start from the split that the current choices imply.
    int count[4] = {0, 0, 0, 0};
    for (int i = 0; i < 16; i++)
        if (s.used[i])
            count[fit->index[i]]++;
    int b[3];
    int acc = 0;
    for (int r = 0; r < runs - 1; r++)
    {
        acc += count[entry[r]];
        b[r] = acc;
    }
    // The sums of the current split; moving a boundary by one moves one pixel between two
    // neighbouring runs, which changes them by that pixel's terms only.
    float A = 0, B = 0, C = 0, X[3] = {0, 0, 0}, Y[3] = {0, 0, 0};
    float px[16][3];
    float tOf[16];
    {
        int start = 0;
        for (int r = 0; r < runs; r++)
        {
            int end = r < runs - 1 ? b[r] : n;
            for (int k = start; k < end; k++)
                tOf[k] = t[r];
            start = end;
        }
        for (int k = 0; k < n; k++)
        {
            px[k][0] = s.r[order[k]];
            px[k][1] = s.g[order[k]];
            px[k][2] = s.b[order[k]];
            float w1 = tOf[k], w0 = 1.0f - w1;
            A += w0 * w0;
            B += w0 * w1;
            C += w1 * w1;
            for (int c = 0; c < 3; c++)
            {
                X[c] += w0 * px[k][c];
                Y[c] += w1 * px[k][c];
            }
        }
    }
    auto gainOf = [](float a, float bb, float c, const float* x, const float* y) -> float
    {
        float det = a * c - bb * bb;
        if (det < 1e-6f)
            return -1.0f;
        float xx = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
        float xy = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
        float yy = y[0] * y[0] + y[1] * y[1] + y[2] * y[2];
        return (c * xx - 2 * bb * xy + a * yy) / det;
    };
    float best = gainOf(A, B, C, X, Y);
    // First improvement: take any move that raises the gain, until none does.
    for (int moves = 0; moves < 32;)
    {
        BOOL moved = FALSE;
        for (int r = 0; r < runs - 1 && !moved; r++)
            for (int d = -1; d <= 1 && !moved; d += 2)
            {
                int nb = b[r] + d;
                int lo = r > 0 ? b[r - 1] : 0, hi = r < runs - 2 ? b[r + 1] : n;
                if (nb < lo || nb > hi)
                    continue;
                // Up: the pixel at b[r] joins run r; down: the pixel at b[r] - 1 joins run r + 1.
                int k = d > 0 ? b[r] : b[r] - 1;
                float to = tOf[k], tn = d > 0 ? t[r] : t[r + 1];
                float na = A + (1 - tn) * (1 - tn) - (1 - to) * (1 - to);
                float nbb = B + tn * (1 - tn) - to * (1 - to);
                float nc = C + tn * tn - to * to;
                float nx[3], ny[3];
                for (int c = 0; c < 3; c++)
                {
                    nx[c] = X[c] + (to - tn) * px[k][c];
                    ny[c] = Y[c] + (tn - to) * px[k][c];
                }
                float g = gainOf(na, nbb, nc, nx, ny);
                if (g > best * 1.000001f + 1e-3f)
                {
                    best = g;
                    b[r] = nb;
                    tOf[k] = tn;
                    A = na;
                    B = nbb;
                    C = nc;
                    for (int c = 0; c < 3; c++)
                    {
                        X[c] = nx[c];
                        Y[c] = ny[c];
                    }
                    moved = TRUE;
                    moves++;
                }
            }
        if (!moved)
            break;
    }
    BYTE index[16];
    memset(index, 0, sizeof(index));
    int start = 0;
    for (int r = 0; r < runs; r++)
    {
        int end = r < runs - 1 ? b[r] : n;
        for (int k = start; k < end; k++)
            index[order[k]] = entry[r];
        start = end;
    }
    Endpoints e;
    Moments mo;
    MomentsOf(s, index, three, &mo);
    if (RoundedLeastSquares(s, mo, three, &e))
    {
        Consider(s, e, three, fit);
        Endpoints next;
        if (RoundedLeastSquares(s, fit->mo, three, &next))
            Consider(s, next, three, fit);
    }
}

// Rounds of "nearest entries, then the best rounded least-squares ends for those choices"
// from the principal-axis ends.
void FitMode(const ColourSet& s, BOOL three, Fit* best)
{
    Fit fit;
    fit.error = 1e30f;
    float e0[3], e1[3], axis[3];
    PrincipalEnds(s, e0, e1, axis);
    Endpoints e;
    Quantize(e0, e1, &e);
    Consider(s, e, three, &fit);
    for (int round = 0; round < kRounds; round++)
    {
        Endpoints next;
        if (!RoundedLeastSquares(s, fit.mo, three, &next))
            break;
        if (memcmp(&next, &fit.e, sizeof(next)) == 0)
            break;
        float before = fit.error;
        Consider(s, next, three, &fit);
        if (!(fit.error < before))
            break;
    }
    if (fit.error > kSplitSearchError * (float)s.count)
        OrderedSplitSearch(s, axis, three, &fit);
    if (fit.error < best->error)
        *best = fit;
}

// Local search around the best rounded ends: of the twelve one-step moves (one channel of one
// end, up or down) the best is taken while it lowers the error.
void Polish(const ColourSet& s, Fit* fit, int moves)
{
    for (int m = 0; m < moves && fit->error > 0; m++)
    {
        Palette pal;
        MakePalette(fit->e, fit->three, &pal);
        Neighbours nb;
        MakeNeighbours(fit->e, fit->three, &nb);
        float err[12];
        g_Kernels->neighbours(s, pal, nb, err);
        int pick = -1;
        float least = fit->error;
        for (int k = 0; k < 12; k++)
            if (err[k] < least)
            {
                least = err[k];
                pick = k;
            }
        if (pick < 0)
            break;
        fit->e.q[pick / 6][(pick / 2) % 3] += (pick & 1) ? 1 : -1;
        MakePalette(fit->e, fit->three, &pal);
        fit->error = g_Kernels->evaluateMoments(s, pal, fit->index, &fit->mo);
    }
}

inline WORD Pack565(const int q[3])
{
    return (WORD)((q[0] << 11) | (q[1] << 5) | q[2]);
}

// Writes the colour half of a block from the best fit, ordering the ends for the mode.
void WriteColourBlock(const Fit& fit, const ColourSet& s, BYTE* out)
{
    WORD c0 = Pack565(fit.e.q[0]), c1 = Pack565(fit.e.q[1]);
    BYTE map[4] = {0, 1, 2, 3};
    if (fit.three ? c0 > c1 : c0 < c1)
    {
        WORD t = c0;
        c0 = c1;
        c1 = t;
        map[0] = 1;
        map[1] = 0;
        if (!fit.three)
        {
            map[2] = 3;
            map[3] = 2;
        }
    }
    DWORD bits = 0;
    for (int i = 0; i < 16; i++)
    {
        DWORD idx;
        if (fit.three && !s.used[i] && s.transparent)
            idx = 3; // transparent (pixels outside the image too: harmless)
        else if (!fit.three && c0 == c1)
            idx = 0; // equal ends would decode as a three-colour block
        else
            idx = map[fit.index[i]];
        bits |= idx << (2 * i);
    }
    out[0] = (BYTE)c0;
    out[1] = (BYTE)(c0 >> 8);
    out[2] = (BYTE)c1;
    out[3] = (BYTE)(c1 >> 8);
    out[4] = (BYTE)bits;
    out[5] = (BYTE)(bits >> 8);
    out[6] = (BYTE)(bits >> 16);
    out[7] = (BYTE)(bits >> 24);
}

// Best (e0, e1) rounded values for a single colour channel value v: ends whose interpolated
// entry (at 1/3 in four-colour mode, 1/2 in three-colour mode) comes closest to v.
struct SingleTable
{
    BYTE lo, hi, error;
};
struct SingleTables
{
    SingleTable t[2][3][256]; // [three][bits 5 / 6 / 5][value]
    SingleTables()
    {
        for (int three = 0; three < 2; three++)
            for (int k = 0; k < 2; k++)
            {
                int bits = k == 0 ? 5 : 6, maxv = (1 << bits) - 1;
                for (int v = 0; v < 256; v++)
                {
                    SingleTable best = {0, 0, 255};
                    for (int a = 0; a <= maxv; a++)
                        for (int b = 0; b <= maxv; b++)
                        {
                            int ea = ExpandBits(a, bits), eb = ExpandBits(b, bits);
                            int m = three ? (ea + eb) / 2 : (2 * ea + eb) / 3;
                            int err = m > v ? m - v : v - m;
                            if (err < best.error)
                                best = SingleTable{(BYTE)a, (BYTE)b, (BYTE)err};
                        }
                    t[three][k][v] = best;
                }
                for (int v = 0; v < 256; v++)
                    t[three][2][v] = t[three][0][v];
            }
    }
};

void FitSingleColour(const ColourSet& s, BOOL three, Fit* best)
{
    static const SingleTables tables; // built on first use
    int first = 0;
    while (!s.used[first])
        first++;
    Endpoints e;
    for (int k = 0; k < 3; k++)
    {
        const SingleTable& t = tables.t[three][k][s.px[first][k]];
        e.q[0][k] = t.lo;
        e.q[1][k] = t.hi;
    }
    Consider(s, e, three, best);
}
} // namespace

int DxtSetVectorLevel(int level)
{
    if (level < 0)
        level = 0;
    if (level > g_HighestLevel)
        level = g_HighestLevel;
    g_Kernels = &kKernels[level];
    return level;
}

void DxtEncodeColourBlock(const DWORD px[16], const BOOL inside[16], BOOL dxt1, BOOL premultiply,
                          BYTE* out)
{
    ColourSet s;
    s.count = 0;
    s.sum[0] = s.sum[1] = s.sum[2] = 0;
    s.transparent = FALSE;
    BOOL single = TRUE;
    DWORD firstColour = 0;
    for (int i = 0; i < 16; i++)
    {
        DWORD c = px[i];
        int a = (int)(c >> 24), r = (int)((c >> 16) & 0xFF), g = (int)((c >> 8) & 0xFF),
            b = (int)(c & 0xFF);
        if (premultiply)
        {
            r = (r * a + 127) / 255;
            g = (g * a + 127) / 255;
            b = (b * a + 127) / 255;
        }
        s.px[i][0] = r;
        s.px[i][1] = g;
        s.px[i][2] = b;
        s.r[i] = (float)r;
        s.g[i] = (float)g;
        s.b[i] = (float)b;
        s.used[i] = inside[i];
        if (inside[i] && dxt1 && a < 128)
        {
            s.used[i] = 0;
            s.transparent = TRUE;
        }
        s.weight[i] = s.used[i] ? 1.0f : 0.0f;
        if (s.used[i])
        {
            DWORD colour = ((DWORD)r << 16) | ((DWORD)g << 8) | (DWORD)b;
            if (s.count == 0)
                firstColour = colour;
            else if (colour != firstColour)
                single = FALSE;
            s.count++;
            s.sum[0] += r;
            s.sum[1] += g;
            s.sum[2] += b;
        }
    }
    if (s.count == 0)
    {
        // Nothing visible: a transparent DXT1 block, or black.
        memset(out, 0, 8);
        if (dxt1 && s.transparent)
            out[2] = 0, out[4] = out[5] = out[6] = out[7] = 0xFF;
        return;
    }
    Fit best;
    best.error = 1e30f;
    best.three = FALSE;
    BOOL mustThree = dxt1 && s.transparent;
    if (single)
    {
        if (!mustThree)
            FitSingleColour(s, FALSE, &best);
        if (dxt1)
            FitSingleColour(s, TRUE, &best);
    }
    if (!single || best.error > 0)
    {
        if (!mustThree)
            FitMode(s, FALSE, &best);
        // The three-colour block only where the four-colour one fits badly (or transparency
        // asks for it); then a local search on the rounded ends, which matters most for smooth
        // blocks, where rounding is most of the error.
        if (dxt1 && (mustThree || best.error > kThreeColourError * (float)s.count))
            FitMode(s, TRUE, &best);
        Polish(s, &best, kPolishMoves);
    }
    WriteColourBlock(best, s, out);
}
