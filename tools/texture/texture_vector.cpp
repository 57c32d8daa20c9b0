// The vector versions of the toolkit's hot loops (palette cells, quantizer splits) next to
// their plain versions, and the choice of the level at run time. The vector versions keep
// the plain ones' operations and their order (this file is compiled without multiply-add
// contraction), so their results are the same to the bit.
#include "texture_vector.h"

// GCC 12's AVX-512 max/min intrinsics start from an undefined vector and warn about it.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <limits.h>
#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#define AVX2 __attribute__((target("avx2")))
#define AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx2")))

void FillCellPalette(CellPalette* p, const PALETTEENTRY* palette, int n)
{
    if (n > CELL_PALETTE_SIZE)
        n = CELL_PALETTE_SIZE;
    p->count = n;
    p->padded = (n + 15) & ~15;
    for (int i = 0; i < p->padded; i++)
    {
        if (i < n)
        {
            p->red[i] = palette[i].peRed;
            p->green[i] = palette[i].peGreen;
            p->blue[i] = palette[i].peBlue;
        }
        else
            p->red[i] = p->green[i] = p->blue[i] = 4096; // never near any cell
        p->word[i] =
            (DWORD)i | (DWORD)p->red[i] << 8 | (DWORD)p->green[i] << 16 | (DWORD)p->blue[i] << 24;
    }
}

namespace
{

// ---------------------------------------------------------------------------------------------
// Candidates of a palette cell
// ---------------------------------------------------------------------------------------------
DWORD PlainCellCandidates(const CellPalette* p, const int low[3], DWORD* out)
{
    // Per entry: the squared distance to the cell's farthest corner (the smallest of these
    // bounds the nearest entry of any colour in the cell) and to the cell's nearest point.
    int nearest[CELL_PALETTE_SIZE];
    int dmax = INT_MAX;
    const int* channel[3] = {p->red, p->green, p->blue};
    for (int i = 0; i < p->count; i++)
    {
        int farthest = 0, closest = 0;
        for (int c = 0; c < 3; c++)
        {
            const int a = channel[c][i] - low[c], b = low[c] + 7 - channel[c][i];
            const int m = a > b ? a : b; // the larger of the two end distances
            farthest += m * m;
            const int t = a < 0 ? -a : (b < 0 ? -b : 0);
            closest += t * t;
        }
        nearest[i] = closest;
        if (farthest < dmax)
            dmax = farthest;
    }
    DWORD count = 0;
    for (int i = 0; i < p->count; i++)
        if (nearest[i] < dmax)
            out[count++] = p->word[i];
    return count;
}

#if defined(__x86_64__) || defined(__i386__)
AVX2 inline void CellDistances8(__m256i v, __m256i low, __m256i* farthest, __m256i* closest)
{
    const __m256i seven = _mm256_set1_epi32(7), zero = _mm256_setzero_si256();
    const __m256i a = _mm256_sub_epi32(v, low);
    const __m256i b = _mm256_sub_epi32(seven, a);
    const __m256i m = _mm256_max_epi32(a, b);
    const __m256i t = _mm256_add_epi32(_mm256_max_epi32(_mm256_sub_epi32(zero, a), zero),
                                       _mm256_max_epi32(_mm256_sub_epi32(zero, b), zero));
    *farthest = _mm256_add_epi32(*farthest, _mm256_mullo_epi32(m, m));
    *closest = _mm256_add_epi32(*closest, _mm256_mullo_epi32(t, t));
}

AVX2 DWORD Avx2CellCandidates(const CellPalette* p, const int low[3], DWORD* out)
{
    alignas(32) int nearest[CELL_PALETTE_SIZE];
    const __m256i lr = _mm256_set1_epi32(low[0]), lg = _mm256_set1_epi32(low[1]),
                  lb = _mm256_set1_epi32(low[2]);
    __m256i dmin = _mm256_set1_epi32(INT_MAX);
    for (int i = 0; i < p->padded; i += 8)
    {
        __m256i farthest = _mm256_setzero_si256(), closest = _mm256_setzero_si256();
        CellDistances8(_mm256_load_si256((const __m256i*)(p->red + i)), lr, &farthest, &closest);
        CellDistances8(_mm256_load_si256((const __m256i*)(p->green + i)), lg, &farthest, &closest);
        CellDistances8(_mm256_load_si256((const __m256i*)(p->blue + i)), lb, &farthest, &closest);
        _mm256_store_si256((__m256i*)(nearest + i), closest);
        dmin = _mm256_min_epi32(dmin, farthest);
    }
    __m128i m4 = _mm_min_epi32(_mm256_castsi256_si128(dmin), _mm256_extracti128_si256(dmin, 1));
    m4 = _mm_min_epi32(m4, _mm_shuffle_epi32(m4, _MM_SHUFFLE(1, 0, 3, 2)));
    m4 = _mm_min_epi32(m4, _mm_shuffle_epi32(m4, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m256i dmax = _mm256_broadcastd_epi32(m4);
    DWORD count = 0;
    for (int i = 0; i < p->padded; i += 8)
    {
        const __m256i below =
            _mm256_cmpgt_epi32(dmax, _mm256_load_si256((const __m256i*)(nearest + i)));
        unsigned bits = (unsigned)_mm256_movemask_ps(_mm256_castsi256_ps(below));
        while (bits)
        {
            out[count++] = p->word[i + __builtin_ctz(bits)];
            bits &= bits - 1;
        }
    }
    return count;
}

AVX512 inline void CellDistances16(__m512i v, __m512i low, __m512i* farthest, __m512i* closest)
{
    const __m512i seven = _mm512_set1_epi32(7), zero = _mm512_setzero_si512();
    const __m512i a = _mm512_sub_epi32(v, low);
    const __m512i b = _mm512_sub_epi32(seven, a);
    const __m512i m = _mm512_max_epi32(a, b);
    const __m512i t = _mm512_add_epi32(_mm512_max_epi32(_mm512_sub_epi32(zero, a), zero),
                                       _mm512_max_epi32(_mm512_sub_epi32(zero, b), zero));
    *farthest = _mm512_add_epi32(*farthest, _mm512_mullo_epi32(m, m));
    *closest = _mm512_add_epi32(*closest, _mm512_mullo_epi32(t, t));
}

// `out` has room for the padded count: whole vectors are stored past the candidates.
AVX512 DWORD Avx512CellCandidates(const CellPalette* p, const int low[3], DWORD* out)
{
    alignas(64) int nearest[CELL_PALETTE_SIZE];
    const __m512i lr = _mm512_set1_epi32(low[0]), lg = _mm512_set1_epi32(low[1]),
                  lb = _mm512_set1_epi32(low[2]);
    __m512i dmin = _mm512_set1_epi32(INT_MAX);
    for (int i = 0; i < p->padded; i += 16)
    {
        __m512i farthest = _mm512_setzero_si512(), closest = _mm512_setzero_si512();
        CellDistances16(_mm512_load_si512(p->red + i), lr, &farthest, &closest);
        CellDistances16(_mm512_load_si512(p->green + i), lg, &farthest, &closest);
        CellDistances16(_mm512_load_si512(p->blue + i), lb, &farthest, &closest);
        _mm512_store_si512(nearest + i, closest);
        dmin = _mm512_min_epi32(dmin, farthest);
    }
    __m256i m8 = _mm256_min_epi32(_mm512_castsi512_si256(dmin), _mm512_extracti64x4_epi64(dmin, 1));
    __m128i m4 = _mm_min_epi32(_mm256_castsi256_si128(m8), _mm256_extracti128_si256(m8, 1));
    m4 = _mm_min_epi32(m4, _mm_shuffle_epi32(m4, _MM_SHUFFLE(1, 0, 3, 2)));
    m4 = _mm_min_epi32(m4, _mm_shuffle_epi32(m4, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m512i dmax = _mm512_broadcastd_epi32(m4);
    DWORD count = 0;
    for (int i = 0; i < p->padded; i += 16)
    {
        const __mmask16 below = _mm512_cmpgt_epi32_mask(dmax, _mm512_load_si512(nearest + i));
        const __m512i words = _mm512_maskz_compress_epi32(below, _mm512_load_si512(p->word + i));
        _mm512_storeu_si512(out + count, words);
        count += (DWORD)__builtin_popcount(below);
    }
    return count;
}
#endif

// ---------------------------------------------------------------------------------------------
// The quantizer's sort keys
// ---------------------------------------------------------------------------------------------
inline void PlainKeys(QuantRecord* rec, DWORD n, const float axis[3], DWORD* lo, DWORD* hi)
{
    DWORD l = *lo, h = *hi;
    for (DWORD i = 0; i < n; i++)
    {
        const float key = rec[i].red * axis[0] + rec[i].green * axis[1] + rec[i].blue * axis[2];
        const DWORD k = SortableKey(key);
        rec[i].order = k;
        l = k < l ? k : l;
        h = k > h ? k : h;
    }
    *lo = l;
    *hi = h;
}

void PlainSortKeys(QuantRecord* rec, DWORD n, const float axis[3], DWORD* lo, DWORD* hi)
{
    *lo = 0xFFFFFFFFu;
    *hi = 0;
    PlainKeys(rec, n, axis, lo, hi);
}

#if defined(__x86_64__) || defined(__i386__)
// The least and the greatest of eight unsigned lanes.
AVX2 inline DWORD LeastLane(__m256i v)
{
    __m128i m = _mm_min_epu32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_min_epu32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_min_epu32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return (DWORD)_mm_cvtsi128_si32(m);
}

AVX2 inline DWORD GreatestLane(__m256i v)
{
    __m128i m = _mm_max_epu32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_max_epu32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_max_epu32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return (DWORD)_mm_cvtsi128_si32(m);
}

// The keys of eight colours packed as red | green << 8 | blue << 16, as sortable numbers (a
// negative float's bits inverted, a positive one's top bit set); their least and greatest
// are kept in l and h.
AVX2 inline __m256i Keys8(__m256i c, const float axis[3], __m256i* l, __m256i* h)
{
    const __m256i byte = _mm256_set1_epi32(0xFF), top = _mm256_set1_epi32((int)0x80000000u);
    const __m256 r = _mm256_cvtepi32_ps(_mm256_and_si256(c, byte));
    const __m256 g = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(c, 8), byte));
    const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(c, 16), byte));
    const __m256i u = _mm256_castps_si256(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(r, _mm256_set1_ps(axis[0])),
                                    _mm256_mul_ps(g, _mm256_set1_ps(axis[1]))),
                      _mm256_mul_ps(b, _mm256_set1_ps(axis[2]))));
    const __m256i k = _mm256_xor_si256(u, _mm256_or_si256(_mm256_srai_epi32(u, 31), top));
    *l = _mm256_min_epu32(*l, k);
    *h = _mm256_max_epu32(*h, k);
    return k;
}

// Four records with their keys (the lanes of `keys`) put in.
AVX2 inline __m256i WithKeys(__m256i four, __m128i keys)
{
    return _mm256_blend_epi32(four, _mm256_slli_epi64(_mm256_cvtepu32_epi64(keys), 32), 0xAA);
}

AVX2 void Avx2SortKeys(QuantRecord* rec, DWORD n, const float axis[3], DWORD* lo, DWORD* hi)
{
    const __m256i colours = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    __m256i l = _mm256_set1_epi32(-1), h = _mm256_setzero_si256();
    DWORD i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256i a = _mm256_loadu_si256((const __m256i*)(rec + i));
        const __m256i b = _mm256_loadu_si256((const __m256i*)(rec + i + 4));
        const __m256i c = _mm256_inserti128_si256(
            _mm256_permutevar8x32_epi32(a, colours),
            _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(b, colours)), 1);
        const __m256i k = Keys8(c, axis, &l, &h);
        _mm256_storeu_si256((__m256i*)(rec + i), WithKeys(a, _mm256_castsi256_si128(k)));
        _mm256_storeu_si256((__m256i*)(rec + i + 4), WithKeys(b, _mm256_extracti128_si256(k, 1)));
    }
    *lo = LeastLane(l);
    *hi = GreatestLane(h);
    PlainKeys(rec + i, n - i, axis, lo, hi);
}

AVX512 void Avx512SortKeys(QuantRecord* rec, DWORD n, const float axis[3], DWORD* lo, DWORD* hi)
{
    __m256i l = _mm256_set1_epi32(-1), h = _mm256_setzero_si256();
    DWORD i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m512i eight = _mm512_loadu_si512(rec + i);
        const __m256i k = Keys8(_mm512_cvtepi64_epi32(eight), axis, &l, &h);
        const __m512i keys = _mm512_slli_epi64(_mm512_cvtepu32_epi64(k), 32);
        _mm512_storeu_si512(rec + i, _mm512_mask_blend_epi32(0xAAAA, eight, keys));
    }
    *lo = LeastLane(l);
    *hi = GreatestLane(h);
    PlainKeys(rec + i, n - i, axis, lo, hi);
}
#endif

// ---------------------------------------------------------------------------------------------
// The quantizer's best split
// ---------------------------------------------------------------------------------------------
struct SplitScan
{
    double best, bestLeft, bestRight;
    DWORD bestF;
};

// Splits f .. n - 1 one by one, the left sums lr .. lq being those of the first f - 1
// records; a split replaces the kept one only when it is strictly smaller (or none is kept,
// bestF == n).
void PlainSplits(const QuantRecord* rec, DWORD f, DWORD n, const SplitTotals& t, double lr,
                 double lg, double lb, double lq, SplitScan* s)
{
    for (; f < n; f++)
    {
        const QuantRecord& r = rec[f - 1];
        lr += r.red;
        lg += r.green;
        lb += r.blue;
        lq += r.red * r.red + r.green * r.green + r.blue * r.blue;
        double left = lq - (lr * lr + lg * lg + lb * lb) / (double)f;
        double rr = t.red - lr, rg = t.green - lg, rb = t.blue - lb;
        double right = (t.squares - lq) - (rr * rr + rg * rg + rb * rb) / (double)(n - f);
        if (s->bestF == n || left + right < s->best)
        {
            s->best = left + right;
            s->bestLeft = left;
            s->bestRight = right;
            s->bestF = f;
        }
    }
}

DWORD PlainBestSplit(const QuantRecord* rec, DWORD n, const SplitTotals& totals, double* left,
                     double* right)
{
    SplitScan s = {0, 0, 0, n}; // a box of one record keeps it and gives an empty box
    PlainSplits(rec, 1, n, totals, 0, 0, 0, 0, &s);
    *left = s.bestLeft;
    *right = s.bestRight;
    return s.bestF;
}

#if defined(__x86_64__) || defined(__i386__)
// The vector versions take the running sums of a block of records in a plain pass (exact
// integers: red, green and blue fit 32 bits for any picture the toolkit takes, the squares
// are kept in double), then evaluate the splits of the block a vector at a time. Each lane
// keeps its own first smallest split; the lanes are merged by value, then by split.
#define SPLIT_BLOCK 256

struct PrefixBlock
{
    alignas(64) int red[SPLIT_BLOCK];
    alignas(64) int green[SPLIT_BLOCK];
    alignas(64) int blue[SPLIT_BLOCK];
    alignas(64) double squares[SPLIT_BLOCK];
};

// What a vector scan leaves: per lane its first smallest split (split n when the lane has
// none) with its value and errors, and the running sums of the records scanned, from which
// the plain scan goes on.
struct LaneResult
{
    alignas(64) double value[8];
    alignas(64) double split[8];
    alignas(64) double left[8];
    alignas(64) double right[8];
    DWORD next; // the first split not scanned
    int lr, lg, lb;
    double lq;
};

// Sums after each of `count` records from rec, on from the running sums.
inline void FillPrefix(const QuantRecord* rec, DWORD count, LaneResult* run, PrefixBlock* b)
{
    int r = run->lr, g = run->lg, bl = run->lb;
    double q = run->lq;
    for (DWORD k = 0; k < count; k++)
    {
        r += rec[k].red;
        g += rec[k].green;
        bl += rec[k].blue;
        q += rec[k].red * rec[k].red + rec[k].green * rec[k].green + rec[k].blue * rec[k].blue;
        b->red[k] = r;
        b->green[k] = g;
        b->blue[k] = bl;
        b->squares[k] = q;
    }
    run->lr = r;
    run->lg = g;
    run->lb = bl;
    run->lq = q;
}

// The lanes merged into the scan (the smallest value, the first split among equal values),
// then the splits the vectors left, one by one. Plain code, run after the vector routine has
// returned and cleaned its registers.
DWORD FinishSplit(const QuantRecord* rec, DWORD n, const SplitTotals& t, const LaneResult& lanes,
                  int count, double* left, double* right)
{
    SplitScan s = {0, 0, 0, n};
    for (int k = 0; k < count; k++)
    {
        if (lanes.split[k] >= (double)n)
            continue; // lane never set
        const DWORD f = (DWORD)lanes.split[k];
        if (s.bestF == n || lanes.value[k] < s.best || (lanes.value[k] == s.best && f < s.bestF))
        {
            s.best = lanes.value[k];
            s.bestLeft = lanes.left[k];
            s.bestRight = lanes.right[k];
            s.bestF = f;
        }
    }
    PlainSplits(rec, lanes.next, n, t, lanes.lr, lanes.lg, lanes.lb, lanes.lq, &s);
    *left = s.bestLeft;
    *right = s.bestRight;
    return s.bestF;
}

AVX2 void Avx2SplitLanes(const QuantRecord* rec, DWORD n, const SplitTotals& t, LaneResult* out)
{
    PrefixBlock block;
    const __m256d tr = _mm256_set1_pd(t.red), tg = _mm256_set1_pd(t.green),
                  tb = _mm256_set1_pd(t.blue), tq = _mm256_set1_pd(t.squares),
                  nv = _mm256_set1_pd((double)n), step = _mm256_set1_pd(4.0);
    __m256d best = _mm256_set1_pd(0), bestF = nv, bestL = best, bestR = best;
    DWORD f = 1;
    while (n > 4 && f + 3 <= n - 1)
    {
        DWORD count = (n - f) & ~3u;
        if (count > SPLIT_BLOCK)
            count = SPLIT_BLOCK;
        FillPrefix(rec + f - 1, count, out, &block);
        __m256d fv = _mm256_add_pd(_mm256_set1_pd((double)f), _mm256_setr_pd(0, 1, 2, 3));
        for (DWORD k = 0; k < count; k += 4)
        {
            const __m256d r = _mm256_cvtepi32_pd(_mm_load_si128((const __m128i*)(block.red + k)));
            const __m256d g = _mm256_cvtepi32_pd(_mm_load_si128((const __m128i*)(block.green + k)));
            const __m256d b = _mm256_cvtepi32_pd(_mm_load_si128((const __m128i*)(block.blue + k)));
            const __m256d q = _mm256_load_pd(block.squares + k);
            const __m256d l = _mm256_sub_pd(
                q,
                _mm256_div_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(r, r), _mm256_mul_pd(g, g)),
                                            _mm256_mul_pd(b, b)),
                              fv));
            const __m256d rr = _mm256_sub_pd(tr, r), rg = _mm256_sub_pd(tg, g),
                          rb = _mm256_sub_pd(tb, b);
            const __m256d rt =
                _mm256_sub_pd(_mm256_sub_pd(tq, q),
                              _mm256_div_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(rr, rr),
                                                                        _mm256_mul_pd(rg, rg)),
                                                          _mm256_mul_pd(rb, rb)),
                                            _mm256_sub_pd(nv, fv)));
            const __m256d sum = _mm256_add_pd(l, rt);
            // A lane takes the split when it has none yet or the sum is strictly smaller.
            const __m256d take = _mm256_or_pd(_mm256_cmp_pd(sum, best, _CMP_LT_OQ),
                                              _mm256_cmp_pd(bestF, nv, _CMP_EQ_OQ));
            best = _mm256_blendv_pd(best, sum, take);
            bestF = _mm256_blendv_pd(bestF, fv, take);
            bestL = _mm256_blendv_pd(bestL, l, take);
            bestR = _mm256_blendv_pd(bestR, rt, take);
            fv = _mm256_add_pd(fv, step);
        }
        f += count;
    }
    _mm256_store_pd(out->value, best);
    _mm256_store_pd(out->split, bestF);
    _mm256_store_pd(out->left, bestL);
    _mm256_store_pd(out->right, bestR);
    out->next = f;
}

AVX512 void Avx512SplitLanes(const QuantRecord* rec, DWORD n, const SplitTotals& t, LaneResult* out)
{
    PrefixBlock block;
    const __m512d tr = _mm512_set1_pd(t.red), tg = _mm512_set1_pd(t.green),
                  tb = _mm512_set1_pd(t.blue), tq = _mm512_set1_pd(t.squares),
                  nv = _mm512_set1_pd((double)n), step = _mm512_set1_pd(8.0);
    __m512d best = _mm512_set1_pd(0), bestF = nv, bestL = best, bestR = best;
    DWORD f = 1;
    while (n > 8 && f + 7 <= n - 1)
    {
        DWORD count = (n - f) & ~7u;
        if (count > SPLIT_BLOCK)
            count = SPLIT_BLOCK;
        FillPrefix(rec + f - 1, count, out, &block);
        __m512d fv =
            _mm512_add_pd(_mm512_set1_pd((double)f), _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7));
        for (DWORD k = 0; k < count; k += 8)
        {
            const __m512d r =
                _mm512_cvtepi32_pd(_mm256_load_si256((const __m256i*)(block.red + k)));
            const __m512d g =
                _mm512_cvtepi32_pd(_mm256_load_si256((const __m256i*)(block.green + k)));
            const __m512d b =
                _mm512_cvtepi32_pd(_mm256_load_si256((const __m256i*)(block.blue + k)));
            const __m512d q = _mm512_load_pd(block.squares + k);
            const __m512d l = _mm512_sub_pd(
                q,
                _mm512_div_pd(_mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(r, r), _mm512_mul_pd(g, g)),
                                            _mm512_mul_pd(b, b)),
                              fv));
            const __m512d rr = _mm512_sub_pd(tr, r), rg = _mm512_sub_pd(tg, g),
                          rb = _mm512_sub_pd(tb, b);
            const __m512d rt =
                _mm512_sub_pd(_mm512_sub_pd(tq, q),
                              _mm512_div_pd(_mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(rr, rr),
                                                                        _mm512_mul_pd(rg, rg)),
                                                          _mm512_mul_pd(rb, rb)),
                                            _mm512_sub_pd(nv, fv)));
            const __m512d sum = _mm512_add_pd(l, rt);
            const __mmask8 take = _mm512_cmp_pd_mask(sum, best, _CMP_LT_OQ) |
                                  _mm512_cmp_pd_mask(bestF, nv, _CMP_EQ_OQ);
            best = _mm512_mask_blend_pd(take, best, sum);
            bestF = _mm512_mask_blend_pd(take, bestF, fv);
            bestL = _mm512_mask_blend_pd(take, bestL, l);
            bestR = _mm512_mask_blend_pd(take, bestR, rt);
            fv = _mm512_add_pd(fv, step);
        }
        f += count;
    }
    _mm512_store_pd(out->value, best);
    _mm512_store_pd(out->split, bestF);
    _mm512_store_pd(out->left, bestL);
    _mm512_store_pd(out->right, bestR);
    out->next = f;
}

DWORD Avx2BestSplit(const QuantRecord* rec, DWORD n, const SplitTotals& t, double* left,
                    double* right)
{
    LaneResult lanes = {};
    Avx2SplitLanes(rec, n, t, &lanes);
    return FinishSplit(rec, n, t, lanes, 4, left, right);
}

DWORD Avx512BestSplit(const QuantRecord* rec, DWORD n, const SplitTotals& t, double* left,
                      double* right)
{
    LaneResult lanes = {};
    Avx512SplitLanes(rec, n, t, &lanes);
    return FinishSplit(rec, n, t, lanes, 8, left, right);
}
#endif

// ---------------------------------------------------------------------------------------------
// The palette mapping's pixels
// ---------------------------------------------------------------------------------------------
// Where a row is: the error carried right and the last cell it looked up.
struct RowState
{
    MapRow row;
    int right[3];
    int lastNumber;
    DWORD lastAt;
};

// The nearest candidate: the least of (squared distance, index) taken as one number, since
// candidates are in palette order. No branch on the distances: they follow no pattern.
inline DWORD PlainNearest(const DWORD* cand, DWORD count, const int v[3])
{
    DWORD best = 0xFFFFFFFFu;
    for (DWORD k = 0; k < count; k++)
    {
        const DWORD e = cand[k];
        const int dr = v[0] - (int)((e >> 8) & 0xFF), dg = v[1] - (int)((e >> 16) & 0xFF);
        const int db = v[2] - (int)(e >> 24);
        const DWORD key = (DWORD)(dr * dr + dg * dg + db * db) << 8 | (e & 0xFF);
        best = key < best ? key : best;
    }
    return best & 0xFF;
}

#if defined(__x86_64__) || defined(__i386__)
// The same a group of eight candidates at a time (a cell's list is filled to whole groups
// with copies of its first candidate, which change no least): red and blue as two 16-bit
// differences and green as one, squared and summed in pairs.
AVX2 inline DWORD Avx2Nearest(const DWORD* cand, DWORD count, const int v[3])
{
    const __m256i lowByte = _mm256_set1_epi32(0xFF), redBlue = _mm256_set1_epi32(0x00FF00FF);
    const __m256i vrb = _mm256_set1_epi32(v[0] | v[2] << 16), vg = _mm256_set1_epi32(v[1]);
    __m256i best = _mm256_set1_epi32(-1);
    for (DWORD k = 0; k < count; k += CELL_GROUP)
    {
        const __m256i e = _mm256_loadu_si256((const __m256i*)(cand + k));
        const __m256i rb =
            _mm256_sub_epi16(_mm256_and_si256(_mm256_srli_epi32(e, 8), redBlue), vrb);
        const __m256i g = _mm256_sub_epi16(_mm256_and_si256(_mm256_srli_epi32(e, 16), lowByte), vg);
        const __m256i d = _mm256_add_epi32(_mm256_madd_epi16(rb, rb), _mm256_madd_epi16(g, g));
        best = _mm256_min_epu32(
            best, _mm256_or_si256(_mm256_slli_epi32(d, 8), _mm256_and_si256(e, lowByte)));
    }
    return LeastLane(best) & 0xFF;
}
#endif

// Maps pixel x of a row. False without memory for a new cell.
template <DWORD (*Nearest)(const DWORD*, DWORD, const int*)>
inline bool MapPixel(RowState& s, LONG x, CellCache& cache, const CellPalette& cells)
{
    const BYTE* p = s.row.src + 3 * x;
    const BYTE src[3] = {p[2], p[1], p[0]};
    int v[3];
    for (int c = 0; c < 3; c++)
    {
        const int t = src[c] + s.row.above[x][c] + s.right[c];
        v[c] = t < 0 ? 0 : (t > 255 ? 255 : t);
    }
    const int number = (v[0] >> 3) | (v[1] >> 3) << 5 | (v[2] >> 3) << 10;
    // Neighbouring pixels often share a cell: its candidates are then at hand.
    DWORD at = number == s.lastNumber ? s.lastAt : cache.offset[number];
    if (!at)
    {
        at = BuildCell(&cache, &cells, v);
        if (!at)
            return false;
        cache.offset[number] = at;
    }
    s.lastNumber = number;
    s.lastAt = at;
    const int index = (int)Nearest(cache.words + at + 1, cache.words[at], v);
    s.row.out[x] = (BYTE)index;
    const int* pal[3] = {cells.red, cells.green, cells.blue};
    for (int c = 0; c < 3; c++)
    {
        int e = v[c] - pal[c][index];
        e = e < -32 ? -32 : (e > 32 ? 32 : e);
        const int d = e / 4, q = 3 * e / 8;
        s.right[c] = e - d - q;
        s.row.below[x][c] += q;
        s.row.below[x + 1][c] = d;
    }
    return true;
}

inline RowState StartRow(const MapRow& row)
{
    row.below[0][0] = row.below[0][1] = row.below[0][2] = 0;
    return {row, {0, 0, 0}, -1, 0};
}

template <DWORD (*Nearest)(const DWORD*, DWORD, const int*)>
inline bool MapRowsWith(MapRow* first, MapRow* second, LONG w, CellCache* cache,
                        const CellPalette* cells)
{
    RowState a = StartRow(*first);
    if (!second)
    {
        for (LONG x = 0; x < w; x++)
            if (!MapPixel<Nearest>(a, x, *cache, *cells))
                return false;
        return true;
    }
    // The second row one pixel behind: its pixel x - 1 has the first row's x - 1 and x - 2
    // errors, all it reads.
    RowState b = StartRow(*second);
    if (!MapPixel<Nearest>(a, 0, *cache, *cells))
        return false;
    for (LONG x = 1; x < w; x++)
        if (!MapPixel<Nearest>(a, x, *cache, *cells) ||
            !MapPixel<Nearest>(b, x - 1, *cache, *cells))
            return false;
    return MapPixel<Nearest>(b, w - 1, *cache, *cells);
}

bool PlainMapRows(MapRow* first, MapRow* second, LONG w, CellCache* cache, const CellPalette* cells)
{
    return MapRowsWith<PlainNearest>(first, second, w, cache, cells);
}

#if defined(__x86_64__) || defined(__i386__)
// Everything inlined here, so that the vector search is compiled for AVX2 in the loop.
AVX2 __attribute__((flatten)) bool Avx2MapRows(MapRow* first, MapRow* second, LONG w,
                                               CellCache* cache, const CellPalette* cells)
{
    return MapRowsWith<Avx2Nearest>(first, second, w, cache, cells);
}
#endif

// ---------------------------------------------------------------------------------------------
// Choice
// ---------------------------------------------------------------------------------------------
TextureKernels Choose(CpuLevel level)
{
#if defined(__x86_64__) || defined(__i386__)
    if (level >= CPU_AVX512)
        return {Avx512CellCandidates, Avx512SortKeys, Avx512BestSplit, Avx2MapRows};
    if (level >= CPU_AVX2)
        return {Avx2CellCandidates, Avx2SortKeys, Avx2BestSplit, Avx2MapRows};
#else
    (void)level; // no vector kernels for this processor: the plain loops
#endif
    return {PlainCellCandidates, PlainSortKeys, PlainBestSplit, PlainMapRows};
}

CpuLevel g_level = CPU_PLAIN;

TextureKernels& Current()
{
    static TextureKernels kernels = []
    {
        g_level = CpuLevelSupported();
        return Choose(g_level);
    }();
    return kernels;
}

} // namespace

const TextureKernels& TextureVector(void)
{
    return Current();
}

CpuLevel TextureSimdLevel(void)
{
    Current();
    return g_level;
}

CpuLevel TextureSetSimdLevel(CpuLevel level)
{
    TextureKernels& k = Current();
    g_level = CpuLevelLimit(level);
    k = Choose(g_level);
    return g_level;
}
