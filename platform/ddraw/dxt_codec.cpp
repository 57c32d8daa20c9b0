// DXT1-DXT5 block compression.
//
// Decoding follows the block rules: two R5G6B5 end colours; when the first is greater (or
// always, for the colour half of DXT2-DXT5) four colours c0, c1, (2c0 + c1) / 3, (c0 + 2c1) / 3,
// otherwise three colours c0, c1, (c0 + c1) / 2 and a transparent black; DXT2/3 alpha is 4 bits
// per pixel, DXT4/5 alpha two 8-bit ends with six or four interpolated values (plus 0 and 255).
//
// Encoding of a colour block: the principal axis of the block's colours gives first end points;
// rounds of "nearest palette entry for every pixel, then the best rounded least-squares ends for
// those choices" improve them (the rounding is searched exactly on the quadratic error, channel
// by channel). Blocks with a large error also search the splits of the pixels, in axis order,
// into runs of equal choice. Finally each rounded channel of each end is nudged by one step
// while that lowers the error. DXT1 uses the three-colour block where the source has
// transparent pixels, and tries it where the four-colour block fits badly.
#include "dxt_codec.h"

#include <ddraw.h>

#include <math.h>
#include <string.h>

#include <emmintrin.h>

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
// Encoding: colour blocks
// ---------------------------------------------------------------------------------------------
namespace
{
struct ColourSet
{
    float r[16], g[16], b[16];
    float weight[16]; // 1 for the pixels that take part, else 0
    int used[16];     // pixels that take part (inside the image and not transparent)
    int count;
    BOOL transparent; // some pixel inside the image is transparent (DXT1 only)
};

struct Endpoints
{
    int q0[3], q1[3]; // 5/6/5-bit values
};

inline float ExpandBits(int v, int bits)
{
    return bits == 5 ? (float)((v << 3) | (v >> 2)) : (float)((v << 2) | (v >> 4));
}

// Nearest 5- and 6-bit values (after expansion) of every 8-bit value.
struct QuantTables
{
    BYTE q5[256], q6[256];
    float e5[32], e6[64];
    int i5[32], i6[64];
    QuantTables()
    {
        for (int q = 0; q < 64; q++)
        {
            if (q < 32)
            {
                e5[q] = ExpandBits(q, 5);
                i5[q] = (int)e5[q];
            }
            e6[q] = ExpandBits(q, 6);
            i6[q] = (int)e6[q];
        }
        for (int v = 0; v < 256; v++)
        {
            int b5 = 0, b6 = 0;
            for (int q = 0; q < 64; q++)
            {
                if (q < 32 && fabsf(ExpandBits(q, 5) - v) < fabsf(ExpandBits(b5, 5) - v))
                    b5 = q;
                if (fabsf(ExpandBits(q, 6) - v) < fabsf(ExpandBits(b6, 6) - v))
                    b6 = q;
            }
            q5[v] = (BYTE)b5;
            q6[v] = (BYTE)b6;
        }
    }
};
const QuantTables g_Quant;

inline int QuantizeChannel(float v, int bits)
{
    int i = (int)(v + 0.5f);
    i = i < 0 ? 0 : (i > 255 ? 255 : i);
    return bits == 5 ? g_Quant.q5[i] : g_Quant.q6[i];
}

const int kBits[3] = {5, 6, 5};

// Squared error per pixel above which a block also tries the three-colour block (DXT1) and
// above which the run boundaries along the principal axis are searched.
const float kThreeColourError = 1000.0f;
const float kSplitSearchError = 30.0f;
// Passes of the local search on the rounded ends.
const int kPolishPasses = 2;
const int kRounds = 3;

inline WORD Pack565(const int q[3])
{
    return (WORD)((q[0] << 11) | (q[1] << 5) | q[2]);
}

// Palette of a rounded pair, as the decoder makes it.
void MakePalette(const Endpoints& e, BOOL three, float pr[4], float pg[4], float pb[4])
{
    float* p[3] = {pr, pg, pb};
    for (int k = 0; k < 3; k++)
    {
        const int* expand = k == 1 ? g_Quant.i6 : g_Quant.i5;
        int c0 = expand[e.q0[k]], c1 = expand[e.q1[k]];
        p[k][0] = (float)c0;
        p[k][1] = (float)c1;
        if (three)
        {
            p[k][2] = (float)((c0 + c1) >> 1);
            p[k][3] = 1e9f; // never chosen for an opaque pixel
        }
        else
        {
            p[k][2] = (float)((2 * c0 + c1) / 3);
            p[k][3] = (float)((c0 + 2 * c1) / 3);
        }
    }
}

// Squared error of the best palette entry for every used pixel; the choices go to `index`
// when it is not null. Four pixels at a time in SSE2 registers (part of every x86-64
// processor). Once the running error passes `limit` the rest is skipped (the result is then
// only known to exceed it).
float Evaluate(const ColourSet& s, const Endpoints& e, BOOL three, BYTE* index, float limit = 1e30f)
{
    float pr[4], pg[4], pb[4];
    MakePalette(e, three, pr, pg, pb);
    int entries = three ? 3 : 4;
    __m128 total = _mm_setzero_ps();
    for (int q = 0; q < 4; q++)
    {
        __m128 r = _mm_loadu_ps(s.r + 4 * q), g = _mm_loadu_ps(s.g + 4 * q),
               b = _mm_loadu_ps(s.b + 4 * q);
        __m128 best = _mm_set1_ps(1e30f), choice = _mm_setzero_ps();
        for (int j = 0; j < entries; j++)
        {
            __m128 dr = _mm_sub_ps(r, _mm_set1_ps(pr[j]));
            __m128 dg = _mm_sub_ps(g, _mm_set1_ps(pg[j]));
            __m128 db = _mm_sub_ps(b, _mm_set1_ps(pb[j]));
            __m128 d =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(dr, dr), _mm_mul_ps(dg, dg)), _mm_mul_ps(db, db));
            __m128 closer = _mm_cmplt_ps(d, best);
            best = _mm_min_ps(d, best);
            if (index)
                choice = _mm_or_ps(_mm_and_ps(closer, _mm_set1_ps((float)j)),
                                   _mm_andnot_ps(closer, choice));
        }
        total = _mm_add_ps(total, _mm_mul_ps(best, _mm_loadu_ps(s.weight + 4 * q)));
        if (index)
        {
            __m128i c = _mm_cvttps_epi32(choice);
            int c4[4];
            _mm_storeu_si128((__m128i*)c4, c);
            for (int k = 0; k < 4; k++)
                index[4 * q + k] = (BYTE)c4[k];
        }
        else if (q < 3)
        {
            __m128 h = _mm_add_ps(total, _mm_movehl_ps(total, total));
            h = _mm_add_ss(h, _mm_shuffle_ps(h, h, 1));
            if (_mm_cvtss_f32(h) >= limit)
                return _mm_cvtss_f32(h);
        }
    }
    __m128 h = _mm_add_ps(total, _mm_movehl_ps(total, total));
    h = _mm_add_ss(h, _mm_shuffle_ps(h, h, 1));
    return _mm_cvtss_f32(h);
}

void Quantize(const float e0[3], const float e1[3], Endpoints* e)
{
    for (int k = 0; k < 3; k++)
    {
        e->q0[k] = QuantizeChannel(e0[k], kBits[k]);
        e->q1[k] = QuantizeChannel(e1[k], kBits[k]);
    }
}

// First end points: the extremes of the colours along their principal axis.
void PrincipalEnds(const ColourSet& s, float e0[3], float e1[3], float axis[3])
{
    float mean[3] = {0, 0, 0};
    for (int i = 0; i < 16; i++)
        if (s.used[i])
        {
            mean[0] += s.r[i];
            mean[1] += s.g[i];
            mean[2] += s.b[i];
        }
    float n = (float)s.count;
    for (int k = 0; k < 3; k++)
        mean[k] /= n;
    float cov[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; i++)
        if (s.used[i])
        {
            float d0 = s.r[i] - mean[0], d1 = s.g[i] - mean[1], d2 = s.b[i] - mean[2];
            cov[0] += d0 * d0;
            cov[1] += d0 * d1;
            cov[2] += d0 * d2;
            cov[3] += d1 * d1;
            cov[4] += d1 * d2;
            cov[5] += d2 * d2;
        }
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
            float p = ((s.r[i] - mean[0]) * v[0] + (s.g[i] - mean[1]) * v[1] +
                       (s.b[i] - mean[2]) * v[2]) /
                      len2;
            lo = p < lo ? p : lo;
            hi = p > hi ? p : hi;
        }
    for (int k = 0; k < 3; k++)
    {
        float a = mean[k] + v[k] * hi, b = mean[k] + v[k] * lo;
        e0[k] = a < 0 ? 0 : (a > 255 ? 255 : a);
        e1[k] = b < 0 ? 0 : (b > 255 ? 255 : b);
    }
}

struct Fit
{
    Endpoints e;
    BYTE index[16];
    float error;
    BOOL three;
};

void Consider(const ColourSet& s, const Endpoints& e, BOOL three, Fit* best)
{
    BYTE index[16];
    float err = Evaluate(s, e, three, index);
    if (err < best->error)
    {
        best->error = err;
        best->e = e;
        best->three = three;
        memcpy(best->index, index, 16);
    }
}

// For fixed choices the error is, channel by channel, a quadratic in the two (expanded) end
// values: A a^2 + 2B ab + C b^2 - 2aX - 2bY + const. This picks, for every channel, the rounded
// pair near the least-squares solution that minimises it: the rounding is searched exactly
// without touching the pixels. FALSE when the choices do not determine two ends.
BOOL RoundedLeastSquares(const ColourSet& s, const BYTE index[16], BOOL three, Endpoints* out)
{
    // Weights of the two ends for each choice: (1 - t, t).
    static const float t4[4] = {0.0f, 1.0f, 1.0f / 3.0f, 2.0f / 3.0f};
    static const float t3[4] = {0.0f, 1.0f, 0.5f, 0.0f};
    const float* t = three ? t3 : t4;
    float A = 0, B = 0, C = 0, X[3] = {0, 0, 0}, Y[3] = {0, 0, 0};
    for (int i = 0; i < 16; i++)
    {
        float w1 = t[index[i]] * s.weight[i], w0 = s.weight[i] - w1;
        A += w0 * w0;
        B += w0 * w1;
        C += w1 * w1;
        X[0] += w0 * s.r[i];
        X[1] += w0 * s.g[i];
        X[2] += w0 * s.b[i];
        Y[0] += w1 * s.r[i];
        Y[1] += w1 * s.g[i];
        Y[2] += w1 * s.b[i];
    }
    float det = A * C - B * B;
    if (fabsf(det) < 1e-6f)
        return FALSE;
    float inv = 1.0f / det;
    for (int k = 0; k < 3; k++)
    {
        float a = (C * X[k] - B * Y[k]) * inv, b = (A * Y[k] - B * X[k]) * inv;
        int bits = kBits[k], maxv = (1 << bits) - 1;
        const float* expand = bits == 5 ? g_Quant.e5 : g_Quant.e6;
        int qa = QuantizeChannel(a, bits), qb = QuantizeChannel(b, bits);
        int a0 = qa > 0 ? qa - 1 : 0, a1 = qa < maxv ? qa + 1 : maxv;
        int b0 = qb > 0 ? qb - 1 : 0, b1 = qb < maxv ? qb + 1 : maxv;
        float bestE = 1e30f;
        int ba = qa, bb = qb;
        for (int ca = a0; ca <= a1; ca++)
        {
            float ea = expand[ca];
            float fa = A * ea * ea - 2 * ea * X[k];
            float ga = 2 * B * ea - 2 * Y[k];
            for (int cb = b0; cb <= b1; cb++)
            {
                float eb = expand[cb];
                float e = fa + eb * (ga + C * eb);
                if (e < bestE)
                {
                    bestE = e;
                    ba = ca;
                    bb = cb;
                }
            }
        }
        out->q0[k] = ba;
        out->q1[k] = bb;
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
    // Prefix sums of the colours in axis order.
    float sum[17][3];
    sum[0][0] = sum[0][1] = sum[0][2] = 0;
    for (int k = 0; k < n; k++)
    {
        sum[k + 1][0] = sum[k][0] + s.r[order[k]];
        sum[k + 1][1] = sum[k][1] + s.g[order[k]];
        sum[k + 1][2] = sum[k][2] + s.b[order[k]];
    }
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
    // Orientation: entry 0 at the low end of the axis when its colour projects lower.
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
    if (RoundedLeastSquares(s, index, three, &e))
    {
        Consider(s, e, three, fit);
        Endpoints next;
        if (RoundedLeastSquares(s, fit->index, three, &next))
            Consider(s, next, three, fit);
    }
}

// Rounds of "nearest entries, then the best rounded least-squares ends for those choices"
// from the principal-axis ends.
void FitMode(const ColourSet& s, BOOL three, Fit* best, BOOL search = TRUE)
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
        if (!RoundedLeastSquares(s, fit.index, three, &next))
            break;
        if (memcmp(&next, &fit.e, sizeof(next)) == 0)
            break;
        float before = fit.error;
        Consider(s, next, three, &fit);
        if (!(fit.error < before))
            break;
    }
    if (search && fit.error > kSplitSearchError * (float)s.count)
        OrderedSplitSearch(s, axis, three, &fit);
    if (fit.error < best->error)
        *best = fit;
}

// Local search around the best rounded ends: one step up or down in each of the six rounded
// channels, kept while it lowers the error.
void Polish(const ColourSet& s, Fit* fit, int passes)
{
    for (int pass = 0; pass < passes && fit->error > 0; pass++)
    {
        BOOL improved = FALSE;
        for (int k = 0; k < 6; k++)
        {
            for (int step = -1; step <= 1; step += 2)
            {
                Endpoints t = fit->e;
                int* q = k < 3 ? &t.q0[k] : &t.q1[k - 3];
                int maxv = (1 << kBits[k % 3]) - 1;
                *q += step;
                if (*q < 0 || *q > maxv)
                    continue;
                float err = Evaluate(s, t, fit->three, NULL, fit->error);
                if (err < fit->error)
                {
                    fit->error = Evaluate(s, t, fit->three, fit->index);
                    fit->e = t;
                    improved = TRUE;
                }
            }
        }
        if (!improved)
            break;
    }
}

// Writes the colour half of a block from the best fit, ordering the ends for the mode.
void WriteColourBlock(const Fit& fit, const ColourSet& s, BYTE* out)
{
    WORD c0 = Pack565(fit.e.q0), c1 = Pack565(fit.e.q1);
    BYTE map[4] = {0, 1, 2, 3};
    if (fit.three)
    {
        if (c0 > c1)
        {
            WORD t = c0;
            c0 = c1;
            c1 = t;
            map[0] = 1;
            map[1] = 0;
        }
    }
    else
    {
        if (c0 < c1)
        {
            WORD t = c0;
            c0 = c1;
            c1 = t;
            map[0] = 1;
            map[1] = 0;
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
SingleTable g_Single[2][3][256]; // [three][bits 5 / 6 / 5][value]
BOOL g_SingleReady = FALSE;

void BuildSingleTables(void)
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
                        int ea = (int)ExpandBits(a, bits), eb = (int)ExpandBits(b, bits);
                        int m = three ? (ea + eb) / 2 : (2 * ea + eb) / 3;
                        int err = m > v ? m - v : v - m;
                        if (err < best.error)
                            best = SingleTable{(BYTE)a, (BYTE)b, (BYTE)err};
                    }
                g_Single[three][k][v] = best;
            }
            for (int v = 0; v < 256; v++)
                g_Single[three][2][v] = g_Single[three][0][v];
        }
    g_SingleReady = TRUE;
}

void FitSingleColour(const ColourSet& s, BOOL three, Fit* best)
{
    if (!g_SingleReady)
        BuildSingleTables();
    int first = 0;
    while (!s.used[first])
        first++;
    int v[3] = {(int)s.r[first], (int)s.g[first], (int)s.b[first]};
    Endpoints e;
    for (int k = 0; k < 3; k++)
    {
        const SingleTable& t = g_Single[three][k][v[k]];
        e.q0[k] = t.lo;
        e.q1[k] = t.hi;
    }
    Consider(s, e, three, best);
}

void EncodeColour(const DWORD px[16], const BOOL inside[16], BOOL dxt1, BOOL premultiply, BYTE* out)
{
    ColourSet s;
    s.count = 0;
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
        Polish(s, &best, kPolishPasses);
    }
    WriteColourBlock(best, s, out);
}

// ---------------------------------------------------------------------------------------------
// Encoding: alpha
// ---------------------------------------------------------------------------------------------
void EncodeExplicitAlpha(const DWORD px[16], BYTE* out)
{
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
    ULONGLONG bits8, bits6, bits;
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
                    BYTE* blocks, LONG blockRowPitchBytes)
{
    DWORD blockBytes = DxtBlockBytes(fourCC);
    BOOL premultiply = fourCC == FOURCC_DXT2 || fourCC == FOURCC_DXT4;
    for (DWORD by = 0; by < (height + 3) / 4; by++)
    {
        BYTE* row = blocks + (size_t)by * blockRowPitchBytes;
        for (DWORD bx = 0; bx < (width + 3) / 4; bx++)
        {
            DWORD px[16];
            BOOL inside[16];
            for (DWORD y = 0; y < 4; y++)
                for (DWORD x = 0; x < 4; x++)
                {
                    DWORD sx = bx * 4 + x, sy = by * 4 + y;
                    inside[y * 4 + x] = sx < width && sy < height;
                    // Pixels beyond the edge repeat the last row/column (their indices are
                    // never seen).
                    if (sx >= width)
                        sx = width - 1;
                    if (sy >= height)
                        sy = height - 1;
                    px[y * 4 + x] =
                        ((const DWORD*)((const BYTE*)argb + (size_t)sy * srcPitchBytes))[sx];
                }
            BYTE* out = row + bx * blockBytes;
            switch (fourCC)
            {
                case FOURCC_DXT1:
                    EncodeColour(px, inside, TRUE, FALSE, out);
                    break;
                case FOURCC_DXT2:
                case FOURCC_DXT3:
                    EncodeExplicitAlpha(px, out);
                    EncodeColour(px, inside, FALSE, premultiply, out + 8);
                    break;
                default:
                    EncodeInterpolatedAlpha(px, inside, out);
                    EncodeColour(px, inside, FALSE, premultiply, out + 8);
                    break;
            }
        }
    }
}
