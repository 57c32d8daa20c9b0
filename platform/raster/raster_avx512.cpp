// raster_avx512.cpp: the one-pass kernel of raster_avx2.cpp again, sixteen pixels at a time
// with AVX-512, for processors that have it. It takes batches of spans and packs their pixels
// one after the other, so that the short spans of small triangles fill the vectors too. The
// steps it shares with the 8-lane code are those of raster_lanes.h; what is here is how the
// batch is packed into lanes, how texels are read (rows picked by permutes, or gathers), and
// the masked loads and stores that replace the tail copies of the 8-wide version.
// GCC 12's AVX-512 intrinsics start from deliberately undefined vectors, which its
// uninitialised-use analysis reports inside the intrinsic headers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#include "raster_internal.h"

#define AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx2")))
#define INLINE __attribute__((always_inline))
#define RASTER_LANES_TARGET AVX512
#include "raster_pixel16.h"

namespace
{

typedef RasterF32x16 F;
typedef RasterI32x16 I;
typedef RasterU32x16 U;

// The depth test of `zi` against the stored `b`, as unsigned values (32-bit depths use the
// whole range).
AVX512 inline __mmask16 DepthPass(int func, __m512i zi, __m512i b)
{
    switch (func)
    {
        case D3DCMP_NEVER:
            return 0;
        case D3DCMP_LESS:
            return _mm512_cmplt_epu32_mask(zi, b);
        case D3DCMP_EQUAL:
            return _mm512_cmpeq_epu32_mask(zi, b);
        case D3DCMP_LESSEQUAL:
            return _mm512_cmple_epu32_mask(zi, b);
        case D3DCMP_GREATER:
            return _mm512_cmpgt_epu32_mask(zi, b);
        case D3DCMP_NOTEQUAL:
            return _mm512_cmpneq_epu32_mask(zi, b);
        case D3DCMP_GREATEREQUAL:
            return _mm512_cmpge_epu32_mask(zi, b);
        default:
            return 0xffff;
    }
}

// Texels [x, x + 32) of one row; those past the row's end are not read (left zero).
struct Window
{
    __m512i lo, hi;
};

// From column x of a row `width` texels wide; with `wrap` (width a power of two of at least
// 32) the window continues from the row's start, else it stops at the row's end.
AVX512 inline Window LoadWindow(const int* row, int x, int width, bool wrap)
{
    const int available = width - x;
    const int* at = row + x;
    if (available >= 32)
        return {_mm512_loadu_si512((const void*)at), _mm512_loadu_si512((const void*)(at + 16))};
    __mmask16 mlo = (__mmask16)(available >= 16 ? 0xffffu : (1u << available) - 1u);
    __mmask16 mhi = (__mmask16)(available > 16 ? (1u << (available - 16)) - 1u : 0u);
    Window win = {_mm512_maskz_loadu_epi32(mlo, at), _mm512_maskz_loadu_epi32(mhi, at + 16)};
    if (wrap)
    {
        // The lanes past the end take the row's first texels, in order.
        if (available >= 16)
            win.hi = _mm512_mask_expandloadu_epi32(win.hi, (__mmask16)~mhi, row);
        else
        {
            win.lo = _mm512_mask_expandloadu_epi32(win.lo, (__mmask16)~mlo, row);
            win.hi = _mm512_loadu_si512((const void*)(row + 16 - available));
        }
    }
    return win;
}

// Texels at offsets `d` (0..31) into the windows of each half.
AVX512 inline __m512i Pick(const Window& a, const Window& b, __m512i d)
{
    return _mm512_mask_blend_epi32(0xff00, _mm512_permutex2var_epi32(a.lo, d, a.hi),
                                   _mm512_permutex2var_epi32(b.lo, d, b.hi));
}

// Bilinear samples of sixteen pixels from one level (`levelWidth` texels a row, starting at
// `texels`), taken as two halves, lanes 0-7 and 8-15. When each half's texels lie on the
// texel rows of its first pixel, within 32 columns from the leftmost of its first and last
// pixels' texels (so unless the texture is strongly minified), they are read as rows and
// picked out by permutes instead of gathered. `lanes` are the pixels whose samples matter.
AVX512 INLINE inline void Fetch4(const int* texels, __m512i fu, __m512i fv, __m512i w, __m512i h,
                                 int levelWidth, bool wrapU, bool wrapV, __mmask16 lanes,
                                 __m512i* q);

AVX512 INLINE inline __m512i BilinearFixed(const int* texels, __m512i fu, __m512i fv, __m512i w,
                                           __m512i h, int levelWidth, bool wrapU, bool wrapV,
                                           __mmask16 lanes)
{
    __m512i q[4];
    Fetch4(texels, fu, fv, w, h, levelWidth, wrapU, wrapV, lanes, q);
    return (__m512i)RasterBilinearMix((const U*)q, (I)fu, (I)fv);
}

// The texels of each half from its rows, in windows of 32 columns from `base`: the rows and
// first column of each half's windows in scalar registers, then each lane's texels picked at
// its offsets d0 (left) and d1 (right).
AVX512 INLINE inline void FetchFromRows(const int* texels, __m512i base, __m512i y0, __m512i y1,
                                        __m512i d0, __m512i d1, int levelWidth, bool wrapWindow,
                                        __mmask16 lanes, __m512i* q)
{
    const int colMask = wrapWindow ? levelWidth - 1 : -1;
    Window a0 = {}, a1 = {}, b0 = {}, b1 = {};
    if (lanes & 0xff)
    {
        const int x = _mm_cvtsi128_si32(_mm512_castsi512_si128(base)) & colMask;
        const int r0 = _mm_cvtsi128_si32(_mm512_castsi512_si128(y0));
        const int r1 = _mm_cvtsi128_si32(_mm512_castsi512_si128(y1));
        a0 = LoadWindow(texels + r0 * levelWidth, x, levelWidth, wrapWindow);
        a1 = LoadWindow(texels + r1 * levelWidth, x, levelWidth, wrapWindow);
    }
    if (lanes & 0xff00)
    {
        const int x = _mm_cvtsi128_si32(_mm512_extracti32x4_epi32(base, 2)) & colMask;
        const int r0 = _mm_cvtsi128_si32(_mm512_extracti32x4_epi32(y0, 2));
        const int r1 = _mm_cvtsi128_si32(_mm512_extracti32x4_epi32(y1, 2));
        b0 = LoadWindow(texels + r0 * levelWidth, x, levelWidth, wrapWindow);
        b1 = LoadWindow(texels + r1 * levelWidth, x, levelWidth, wrapWindow);
    }
    q[0] = Pick(a0, b0, d0);
    q[1] = Pick(a0, b0, d1);
    q[2] = Pick(a1, b1, d0);
    q[3] = Pick(a1, b1, d1);
}

// Where the right texel follows the left one in memory, both come in one 64-bit element: half
// as many elements gathered. At a row's last texel the pair starts one texel back and the left
// texel is its second. The right texel then is the same one on a clamped axis, and the row's
// first on a wrapped one, read one lane at a time (there are few such lanes). r0 and r1 are
// the offsets of the lanes' rows. Needs a level at least two texels wide.
AVX512 INLINE inline void GatherPairs(const int* texels, __m512i x0, __m512i x1, __m512i r0,
                                      __m512i r1, int levelWidth, bool wrapU, __m512i* q)
{
    const __mmask16 pairs = _mm512_cmpeq_epi32_mask(x1, _mm512_add_epi32(x0, _mm512_set1_epi32(1)));
    const __m512i left = _mm512_min_epi32(x0, _mm512_set1_epi32(levelWidth - 2));
    const __mmask16 last = _mm512_cmpneq_epi32_mask(left, x0);
    const __m512i even =
        _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd = _mm512_add_epi32(even, _mm512_set1_epi32(1));
    const __m512i i0 = _mm512_add_epi32(r0, left), i1 = _mm512_add_epi32(r1, left);
    const __m512i p0 = _mm512_i32gather_epi64(_mm512_castsi512_si256(i0), texels, 4);
    const __m512i p1 = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(i0, 1), texels, 4);
    const __m512i p2 = _mm512_i32gather_epi64(_mm512_castsi512_si256(i1), texels, 4);
    const __m512i p3 = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(i1, 1), texels, 4);
    __m512i t00 = _mm512_permutex2var_epi32(p0, even, p1);
    __m512i t10 = _mm512_permutex2var_epi32(p0, odd, p1);
    __m512i t01 = _mm512_permutex2var_epi32(p2, even, p3);
    __m512i t11 = _mm512_permutex2var_epi32(p2, odd, p3);
    t00 = _mm512_mask_mov_epi32(t00, last, t10);
    t01 = _mm512_mask_mov_epi32(t01, last, t11);
    const __mmask16 alone = (__mmask16)~pairs;
    if (alone && !wrapU)
    {
        // Clamped: a lane not in a pair has both texels at the edge.
        t10 = _mm512_mask_mov_epi32(t10, alone, t00);
        t11 = _mm512_mask_mov_epi32(t11, alone, t01);
    }
    else if (alone)
    {
        alignas(64) int at0[16], at1[16];
        _mm512_store_si512((void*)at0, _mm512_add_epi32(r0, x1));
        _mm512_store_si512((void*)at1, _mm512_add_epi32(r1, x1));
        for (unsigned bits = alone; bits; bits &= bits - 1)
        {
            const int k = __builtin_ctz(bits);
            t10 = _mm512_mask_set1_epi32(t10, (__mmask16)(1u << k), texels[at0[k]]);
            t11 = _mm512_mask_set1_epi32(t11, (__mmask16)(1u << k), texels[at1[k]]);
        }
    }
    q[0] = t00;
    q[1] = t10;
    q[2] = t01;
    q[3] = t11;
}

// The texels gathered: in pairs, or (a texture one texel wide) one by one.
AVX512 INLINE inline void FetchGathered(const int* texels, __m512i x0, __m512i x1, __m512i y0,
                                        __m512i y1, __m512i w, int levelWidth, bool wrapU,
                                        __m512i* q)
{
    const __m512i r0 = _mm512_mullo_epi32(y0, w);
    const __m512i r1 = _mm512_mullo_epi32(y1, w);
    if (levelWidth >= 2)
    {
        GatherPairs(texels, x0, x1, r0, r1, levelWidth, wrapU, q);
        return;
    }
    q[0] = _mm512_i32gather_epi32(_mm512_add_epi32(r0, x0), texels, 4);
    q[1] = _mm512_i32gather_epi32(_mm512_add_epi32(r0, x1), texels, 4);
    q[2] = _mm512_i32gather_epi32(_mm512_add_epi32(r1, x0), texels, 4);
    q[3] = _mm512_i32gather_epi32(_mm512_add_epi32(r1, x1), texels, 4);
}

// The four texels around each pixel's sample point: q[0] and q[1] on its upper texel row,
// q[2] and q[3] on the lower, left then right. When each half's texels lie on the texel rows
// of its first pixel, within 32 columns from the leftmost of its first and last pixels'
// texels, they are read as rows; otherwise gathered.
AVX512 INLINE inline void Fetch4(const int* texels, __m512i fu, __m512i fv, __m512i w, __m512i h,
                                 int levelWidth, bool wrapU, bool wrapV, __mmask16 lanes,
                                 __m512i* q)
{
    I ix0, ix1, iy0, iy1;
    const __m512i cu = _mm512_srai_epi32(fu, 8);
    RasterAxis((I)cu, wrapU, (I)w, &ix0, &ix1);
    RasterAxis((I)fv >> 8, wrapV, (I)h, &iy0, &iy1);
    const __m512i x0 = (__m512i)ix0, x1 = (__m512i)ix1, y0 = (__m512i)iy0, y1 = (__m512i)iy1;
    // A wrapping window is placed on the unwrapped columns, so that samples across the
    // texture's edge read from one window too.
    const bool wrapWindow = wrapU && levelWidth >= 32;
    const __m512i xs0 = wrapWindow ? cu : x0;
    const __m512i xs1 = wrapWindow ? _mm512_add_epi32(cu, _mm512_set1_epi32(1)) : x1;

    const __m512i first = _mm512_setr_epi32(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8);
    const __m512i last = _mm512_setr_epi32(7, 7, 7, 7, 7, 7, 7, 7, 15, 15, 15, 15, 15, 15, 15, 15);
    __m512i xm = _mm512_min_epi32(xs0, xs1);
    __m512i base =
        _mm512_min_epi32(_mm512_permutexvar_epi32(first, xm), _mm512_permutexvar_epi32(last, xm));
    __m512i row0 = _mm512_permutexvar_epi32(first, y0);
    __m512i row1 = _mm512_permutexvar_epi32(first, y1);
    __m512i d0 = _mm512_sub_epi32(xs0, base), d1 = _mm512_sub_epi32(xs1, base);
    const __m512i span = _mm512_set1_epi32(32);
    __mmask16 fits = _mm512_mask_cmplt_epu32_mask(lanes, d0, span);
    fits = _mm512_mask_cmplt_epu32_mask(fits, d1, span);
    fits = _mm512_mask_cmpeq_epi32_mask(fits, y0, row0);
    fits = _mm512_mask_cmpeq_epi32_mask(fits, y1, row1);
    if (fits == lanes)
        FetchFromRows(texels, base, y0, y1, d0, d1, levelWidth, wrapWindow, lanes, q);
    else
        FetchGathered(texels, x0, x1, y0, y1, w, levelWidth, wrapU, q);
}

AVX512 INLINE inline __m512i Bilinear(const int* texels, __m512 u, __m512 v, __m512i w, __m512i h,
                                      int levelWidth, bool wrapU, bool wrapV, __mmask16 lanes)
{
    return BilinearFixed(texels, (__m512i)RasterFixed8Centre((F)u, (F)_mm512_cvtepi32_ps(w)),
                         (__m512i)RasterFixed8Centre((F)v, (F)_mm512_cvtepi32_ps(h)), w, h,
                         levelWidth, wrapU, wrapV, lanes);
}

// 565 and 555 targets: sixteen pixels widened to 8888, and packed back.
template <int FMT> AVX512 inline __m512i Widen16(__m256i packed)
{
    return (__m512i)RasterWiden16<FMT>((RasterU32x16)_mm512_cvtepu16_epi32(packed));
}

template <int FMT> AVX512 inline __m256i Pack16(__m512i c)
{
    return _mm512_cvtepi32_epi16((__m512i)RasterNarrow16<FMT>((RasterU32x16)c));
}

enum
{
    TEX_WHITE,
    TEX_LINEAR0,
    TEX_MIP
};

// Which span each lane of a sixteen-pixel group comes from, and how far along it.
struct Group
{
    __m512i span;   // span index (0 for lanes past the batch's pixels)
    __m512i prim;   // primitive index
    __m512i offset; // pixel offset in the span
    __m512 fi;      // the same as a float
    __mmask16 live; // lanes holding pixels: the first ones
};

AVX512 inline Group GroupAt(const RasterBatch* b, const uint8_t* laneSpan, __m512i first,
                            __m512i prim, int g)
{
    const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    Group r;
    const int l0 = 16 * g, left = b->lanes - l0;
    r.live = left >= 16 ? (__mmask16)0xffff : (__mmask16)((1u << left) - 1u);
    r.span = _mm512_maskz_mov_epi32(
        r.live, _mm512_cvtepu8_epi32(_mm_loadu_si128((const __m128i*)(laneSpan + l0))));
    r.prim = _mm512_permutexvar_epi32(r.span, prim);
    r.offset = _mm512_maskz_sub_epi32(r.live, _mm512_add_epi32(_mm512_set1_epi32(l0), iota),
                                      _mm512_permutexvar_epi32(r.span, first));
    r.fi = _mm512_cvtepi32_ps(r.offset);
    return r;
}

// Each lane's value in a table of values per primitive.
AVX512 inline __m512 PrimitiveValue(const float* table, const Group& g)
{
    return _mm512_permutexvar_ps(g.prim, _mm512_load_ps(table));
}

// Attribute k at each lane: its span's start plus its primitive's step times the offset, as
// the plain code computes it for each span on its own.
AVX512 inline __m512 Attribute(const RasterBatch* b, const Group& g, int k)
{
    return _mm512_add_ps(_mm512_permutexvar_ps(g.span, _mm512_load_ps(b->start[k])),
                         _mm512_mul_ps(PrimitiveValue(b->step[k], g), g.fi));
}

// Address of lane 0 of the batch for each span's pixels of `bytes` bytes, as if the span began
// there: group g's pixels of span s are at base[s] + g * 16 pixels, lanes of other spans
// masked off.
AVX512 inline void LaneBases(const RasterBatch* b, BYTE* buffer, LONG pitch, int bytes,
                             uintptr_t* base)
{
    for (int s = 0; s < b->count; s++)
        base[s] = (uintptr_t)buffer + (uintptr_t)((intptr_t)b->y[s] * pitch +
                                                  bytes * (intptr_t)(b->x[s] - b->first[s]));
}

template <int BYTES> AVX512 inline void* LaneAddress(const uintptr_t* base, int s, int g)
{
    return (void*)(base[s] + (uintptr_t)(16 * BYTES * g));
}

// The bytes of the lanes `k` of sixteen 3-byte values: three mask bits a lane.
AVX512 inline __mmask64 TripleMask(__mmask16 k)
{
    uint64_t m = 0;
    for (uint64_t bits = k, at = 7; bits; bits &= bits - 1)
        m |= at << (3 * __builtin_ctzll(bits));
    return (__mmask64)m;
}

// Sixteen packed 3-byte values (the first 48 bytes of `raw`) widened to 32-bit lanes.
AVX512 inline __m512i Widen24(__m512i raw)
{
    raw = _mm512_permutexvar_epi32(
        _mm512_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12), raw);
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm512_shuffle_epi8(raw, _mm512_broadcast_i32x4(spread));
}

// Sixteen values of 2, 3 or 4 bytes (those of 2 in the low half of `v`, those of 3 in the
// low bytes of each lane) to the lanes `k`.
template <int BYTES> AVX512 inline void StoreLanes(void* at, __mmask16 k, __m512i v)
{
    if constexpr (BYTES == 2)
        _mm256_mask_storeu_epi16(at, k, _mm512_castsi512_si256(v));
    else if constexpr (BYTES == 3)
    {
        const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        v = _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(pack));
        v = _mm512_permutexvar_epi32(
            _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15), v);
        _mm512_mask_storeu_epi8(at, TripleMask(k), v);
    }
    else
        _mm512_mask_storeu_epi32(at, k, v);
}

// ---------------------------------------------------------------------------------------------
// The batch kernel
// ---------------------------------------------------------------------------------------------
// The pixels of a batch are packed one span after the other into groups of sixteen lanes, so
// that a group may hold the ends of several spans of different rows. Texels are sampled first
// for all groups, in loops of their own, so that their long chains of dependent operations
// overlap from group to group (SampleBatch); then each group is shaded, tested and written,
// span by span through masked loads and stores (WriteGroup).
constexpr int kGroups = RASTER_BATCH * RASTER_CHUNK / 16;

// Which span each lane of the batch belongs to, and the tables GroupAt reads.
struct BatchLanes
{
    alignas(64) uint8_t laneSpan[RASTER_BATCH * RASTER_CHUNK + 16];
    __m512i first, prim;
    int groups;
};

AVX512 INLINE inline void PackLanes(const RasterBatch* b, BatchLanes* l)
{
    for (int s = 0; s < b->count; s++)
    {
        const int n = b->n[s];
        const __mmask64 k = n >= 64 ? ~(__mmask64)0 : (((__mmask64)1 << n) - 1);
        _mm512_mask_storeu_epi8(l->laneSpan + b->first[s], k, _mm512_set1_epi8((char)s));
    }
    _mm_storeu_si128((__m128i*)(l->laneSpan + b->lanes), _mm_setzero_si128());
    l->first = _mm512_load_si512((const void*)b->first);
    l->prim = _mm512_load_si512((const void*)b->prim);
    l->groups = (b->lanes + 15) >> 4;
}

AVX512 INLINE inline Group LanesOf(const RasterBatch* b, const BatchLanes& l, int g)
{
    return GroupAt(b, l.laneSpan, l.first, l.prim, g);
}

// Texture coordinates of a group's pixels, and 1 / rhw (wSpan: each span's, when rhw is
// constant along the rows of every primitive).
struct Coords
{
    F w, u, v;
};
AVX512 INLINE inline Coords CoordsAt(const RasterBatch* b, const Group& gr, bool qFlat,
                                     __m512 wSpan)
{
    Coords c;
    c.w = qFlat ? (F)_mm512_permutexvar_ps(gr.span, wSpan)
                : 1.0f / (F)Attribute(b, gr, RA_Q);
    c.u = (F)Attribute(b, gr, RA_UQ) * c.w;
    c.v = (F)Attribute(b, gr, RA_VQ) * c.w;
    return c;
}

// One level: the texel coordinates of all the groups, then the four texels of each, then the
// filter.
AVX512 INLINE inline void SampleLinear0(const RasterPipeline* p, const RasterBatch* b,
                                        const BatchLanes& l, bool qFlat, __m512 wSpan,
                                        uint32_t (*fetched)[16])
{
    const RasterState* st = p->state;
    const RasterTextureLevel& l0 = st->texture->level[0];
    const bool wu = st->addressU == D3DTADDRESS_WRAP, wv = st->addressV == D3DTADDRESS_WRAP;
    const __m512i tw = _mm512_set1_epi32(l0.width), th = _mm512_set1_epi32(l0.height);
    const F fw = RasterSplat<F>((float)l0.width), fh = RasterSplat<F>((float)l0.height);
    alignas(64) int32_t fus[kGroups][16], fvs[kGroups][16];
    __mmask16 groupLive[kGroups];
    for (int g = 0; g < l.groups; g++)
    {
        const Group gr = LanesOf(b, l, g);
        groupLive[g] = gr.live;
        const Coords c = CoordsAt(b, gr, qFlat, wSpan);
        _mm512_store_si512((void*)fus[g], (__m512i)RasterFixed8Centre(c.u, fw));
        _mm512_store_si512((void*)fvs[g], (__m512i)RasterFixed8Centre(c.v, fh));
    }
    alignas(64) __m512i quads[kGroups][4];
    for (int g = 0; g < l.groups; g++)
        Fetch4((const int*)l0.texels, _mm512_load_si512((const void*)fus[g]),
               _mm512_load_si512((const void*)fvs[g]), tw, th, l0.width, wu, wv, groupLive[g],
               quads[g]);
    for (int g = 0; g < l.groups; g++)
        _mm512_store_si512((void*)fetched[g],
                           (__m512i)RasterBilinearMix((const U*)quads[g], *(const I*)fus[g],
                                                      *(const I*)fvs[g]));
}

// The mipmap level of each pixel, then each level present among a group's pixels sampled for
// its pixels (usually there is one; lane 0 always holds a pixel).
AVX512 INLINE inline void SampleMip(const RasterPipeline* p, const RasterBatch* b,
                                    const BatchLanes& l, bool qFlat, __m512 wSpan,
                                    uint32_t (*fetched)[16])
{
    const RasterState* st = p->state;
    const int* texels = (const int*)st->texture->level[0].texels;
    const bool wu = st->addressU == D3DTADDRESS_WRAP, wv = st->addressV == D3DTADDRESS_WRAP;
    const bool nearest = st->mipFilter != D3DTFP_NONE;
    RasterLod<F> lod;
    lod.tw = RasterSplat<F>(p->texWidth0);
    lod.th = RasterSplat<F>(p->texHeight0);
    lod.bias = RasterSplat<F>(st->mipLodBias);
    for (int g = 0; g < l.groups; g++)
    {
        const Group gr = LanesOf(b, l, g);
        const Coords c = CoordsAt(b, gr, qFlat, wSpan);
        lod.dq = (F)PrimitiveValue(b->step[RA_Q], gr);
        lod.du = (F)PrimitiveValue(b->step[RA_UQ], gr);
        lod.dv = (F)PrimitiveValue(b->step[RA_VQ], gr);
        lod.dqy = (F)PrimitiveValue(b->stepY[RA_Q], gr);
        lod.duy = (F)PrimitiveValue(b->stepY[RA_UQ], gr);
        lod.dvy = (F)PrimitiveValue(b->stepY[RA_VQ], gr);
        const __m512i level = (__m512i)RasterMipLevel(lod.At(c.w, c.u, c.v), p->mipFirst,
                                                      p->mipLast, nearest);
        __m512i texel = _mm512_setzero_si512();
        int lv = _mm_cvtsi128_si32(_mm512_castsi512_si128(level));
        __mmask16 todo = gr.live;
        for (;;)
        {
            const __mmask16 same =
                _mm512_mask_cmpeq_epi32_mask(todo, level, _mm512_set1_epi32(lv));
            const __m512i got = Bilinear(
                texels + p->levelOffset[lv], (__m512)c.u, (__m512)c.v,
                _mm512_set1_epi32(p->levelWidth[lv]), _mm512_set1_epi32(p->levelHeight[lv]),
                p->levelWidth[lv], wu, wv, same);
            texel = _mm512_mask_mov_epi32(texel, same, got);
            todo &= (__mmask16)~same;
            if (!todo)
                break;
            lv = _mm_cvtsi128_si32(_mm512_castsi512_si128(_mm512_maskz_compress_epi32(todo, level)));
        }
        _mm512_store_si512((void*)fetched[g], texel);
    }
}

// Phase one: the texels of every group.
template <int TEX>
AVX512 INLINE inline void SampleBatch(const RasterPipeline* p, const RasterBatch* b,
                                      const BatchLanes& l, uint32_t (*fetched)[16])
{
    // Without a change of rhw along the rows, each span's 1 / rhw serves all its pixels.
    const __mmask16 prims = (__mmask16)((1u << b->prims) - 1u);
    const bool qFlat = _mm512_mask_cmp_ps_mask(prims, _mm512_load_ps(b->step[RA_Q]),
                                               _mm512_setzero_ps(), _CMP_NEQ_UQ) == 0;
    const __m512 wSpan = (__m512)(1.0f / (F)_mm512_load_ps(b->start[RA_Q]));
    if (TEX == TEX_LINEAR0)
        SampleLinear0(p, b, l, qFlat, wSpan, fetched);
    else
        SampleMip(p, b, l, qFlat, wSpan, fetched);
}

// What phase two reads for every group.
struct BatchTarget
{
    uintptr_t colorBase[RASTER_BATCH], depthBase[RASTER_BATCH];
    __m512i ditherMatrix; // the 4x4 dither matrix as sixteen lanes, entry 4 (y & 3) + (x & 3)
    __m512i xs, ys;
};

template <int FMT, int DEPTH, bool DITHER>
AVX512 INLINE inline void TargetSetup(const RasterPipeline* p, const RasterBatch* b, bool zread,
                                      BatchTarget* t)
{
    const RasterTarget* target = p->target;
    LaneBases(b, target->color, target->colorPitch, RasterColorBytes((RasterColorFormat)FMT),
              t->colorBase);
    if (zread)
        LaneBases(b, target->depth, target->depthPitch, RasterDepthBytes((RasterDepthFormat)DEPTH),
                  t->depthBase);
    t->ditherMatrix = _mm512_setzero_si512();
    if (DITHER)
    {
        const RasterDitherTable* d = RasterDither16((RasterColorFormat)FMT);
        __m512i m = _mm512_castsi128_si512(_mm_loadu_si128((const __m128i*)d->v[0]));
        m = _mm512_inserti32x4(m, _mm_loadu_si128((const __m128i*)d->v[1]), 1);
        m = _mm512_inserti32x4(m, _mm_loadu_si128((const __m128i*)d->v[2]), 2);
        t->ditherMatrix = _mm512_inserti32x4(m, _mm_loadu_si128((const __m128i*)d->v[3]), 3);
    }
    t->xs = _mm512_load_si512((const void*)b->x);
    t->ys = _mm512_load_si512((const void*)b->y);
}

// The spans present in a group, and their lanes.
struct GroupSpans
{
    int s0, s1;
    __mmask16 lanes[RASTER_BATCH]; // [s - s0]
};
AVX512 INLINE inline void SpansOf(const BatchLanes& l, const Group& gr, int g, GroupSpans* gs)
{
    gs->s0 = l.laneSpan[16 * g];
    gs->s1 = l.laneSpan[16 * g + __builtin_popcount(gr.live) - 1];
    for (int s = gs->s0; s <= gs->s1; s++)
        gs->lanes[s - gs->s0] = _mm512_mask_cmpeq_epi32_mask(gr.live, gr.span, _mm512_set1_epi32(s));
}

// The stored depths of a group's pixels (16-bit and packed 24-bit ones widened).
template <int DEPTH>
AVX512 INLINE inline __m512i LoadDepths(const BatchTarget& t, const GroupSpans& gs, int g)
{
    constexpr int db = RasterDepthBytes((RasterDepthFormat)DEPTH);
    if constexpr (DEPTH == RASTER_DEPTH_16)
    {
        __m256i stored = _mm256_setzero_si256();
        for (int s = gs.s0; s <= gs.s1; s++)
            stored = _mm256_mask_loadu_epi16(stored, gs.lanes[s - gs.s0],
                                             LaneAddress<db>(t.depthBase, s, g));
        return _mm512_cvtepu16_epi32(stored);
    }
    else if constexpr (DEPTH == RASTER_DEPTH_24)
    {
        __m512i raw = _mm512_setzero_si512();
        for (int s = gs.s0; s <= gs.s1; s++)
            raw = _mm512_mask_loadu_epi8(raw, TripleMask(gs.lanes[s - gs.s0]),
                                         LaneAddress<db>(t.depthBase, s, g));
        return Widen24(raw);
    }
    __m512i stored = _mm512_setzero_si512();
    for (int s = gs.s0; s <= gs.s1; s++)
        stored = _mm512_mask_loadu_epi32(stored, gs.lanes[s - gs.s0],
                                         LaneAddress<db>(t.depthBase, s, g));
    return stored;
}

// The live pixels' colours in the target, as A8R8G8B8 with alpha 255.
template <int FMT>
AVX512 INLINE inline U LoadColours(const BatchTarget& t, const GroupSpans& gs, int g,
                                   __mmask16 live)
{
    constexpr int cb = RasterColorBytes((RasterColorFormat)FMT);
    if constexpr (FMT == RASTER_COLOR_XRGB8888)
    {
        __m512i d = _mm512_setzero_si512();
        for (int s = gs.s0; s <= gs.s1; s++)
            d = _mm512_mask_loadu_epi32(d, gs.lanes[s - gs.s0] & live,
                                        LaneAddress<cb>(t.colorBase, s, g));
        return (U)d | 0xff000000u;
    }
    __m256i stored = _mm256_setzero_si256();
    for (int s = gs.s0; s <= gs.s1; s++)
        stored = _mm256_mask_loadu_epi16(stored, gs.lanes[s - gs.s0] & live,
                                         LaneAddress<cb>(t.colorBase, s, g));
    return (U)Widen16<FMT>(stored);
}

// Each pixel's dither thresholds, by its position in the 4x4 matrix.
AVX512 INLINE inline U DitherAt(const BatchTarget& t, const Group& gr)
{
    const I x = (I)_mm512_permutexvar_epi32(gr.span, t.xs) + (I)gr.offset;
    const I y = (I)_mm512_permutexvar_epi32(gr.span, t.ys);
    return (U)_mm512_permutexvar_epi32((__m512i)(((y & 3) << 2) | (x & 3)), t.ditherMatrix);
}

// Channel k (0..255) of a group's pixels.
AVX512 INLINE inline I Channel(const RasterBatch* b, const Group& gr, int k)
{
    return RasterClampBytes((F)Attribute(b, gr, k));
}

// A group's colour before blending: Gouraud or flat colours, the texel, stage 0 and specular.
AVX512 INLINE inline U GroupColour(const RasterPipeline* p, const RasterBatch* b, const Group& gr,
                                   U texel)
{
    const bool addSpecular = p->state->specular != 0;
    U diffuse = RasterSplat<U>(p->flatDiffuse), specular = RasterSplat<U>(p->flatSpecular);
    if (p->shade == p->shadeGouraud)
    {
        diffuse = RasterArgb(Channel(b, gr, RA_A), Channel(b, gr, RA_R), Channel(b, gr, RA_G),
                             Channel(b, gr, RA_B));
        if (addSpecular)
            specular = RasterArgb(I{}, Channel(b, gr, RA_SR), Channel(b, gr, RA_SG),
                                  Channel(b, gr, RA_SB));
    }
    return RasterCombine(texel, diffuse, specular, p->combine == RasterCombineCopy,
                         p->combineKind == RASTER_COMBINE_MODULATE_BOTH, addSpecular);
}

// Phase two for group g: depth test, colour, blend, dither, writes; the pixels written.
template <int FMT, int DEPTH, int BLEND, bool DITHER, int TEX>
AVX512 INLINE inline int WriteGroup(const RasterPipeline* p, const RasterBatch* b,
                                    const BatchLanes& l, const BatchTarget& t, int g,
                                    const uint32_t* fetched)
{
    constexpr int cb = RasterColorBytes((RasterColorFormat)FMT);
    constexpr int db = RasterDepthBytes((RasterDepthFormat)DEPTH);
    const bool depth = p->depthTest != nullptr, zwrite = p->depthWrite != nullptr;
    const Group gr = LanesOf(b, l, g);
    GroupSpans gs;
    SpansOf(l, gr, g, &gs);
    __mmask16 live = gr.live;
    __m512i zi = _mm512_setzero_si512(), zstored = _mm512_setzero_si512();
    if (depth || zwrite)
    {
        zi = (__m512i)RasterDepthUnits<DEPTH>((F)Attribute(b, gr, RA_Z));
        // A 24-bit depth keeps the stencil bits stored with it.
        if (depth || DEPTH == RASTER_DEPTH_24S8)
            zstored = LoadDepths<DEPTH>(t, gs, g);
        if (depth)
            live &= DepthPass(p->depthFunc, zi,
                              DEPTH == RASTER_DEPTH_24S8 ? _mm512_srli_epi32(zstored, 8) : zstored);
    }
    if (!live)
        return 0;
    const U texel = TEX != TEX_WHITE ? *(const U*)fetched : RasterSplat<U>(0xffffffffu);
    U c = GroupColour(p, b, gr, texel);
    if (BLEND != RASTER_BLEND_NONE)
        c = RasterBlend<BLEND>(c, LoadColours<FMT>(t, gs, g, live));
    if (DITHER)
        c = RasterAddDither16<FMT>(c, DitherAt(t, gr));
    __m512i out = (__m512i)(c & 0x00ffffffu);
    if constexpr (FMT != RASTER_COLOR_XRGB8888)
        out = _mm512_castsi256_si512(Pack16<FMT>((__m512i)c));
    __m512i zout = zi;
    if constexpr (DEPTH == RASTER_DEPTH_16)
        zout = _mm512_castsi256_si512(_mm512_cvtepi32_epi16(zi));
    else if constexpr (DEPTH == RASTER_DEPTH_24S8)
        zout = _mm512_or_si512(_mm512_slli_epi32(zi, 8),
                               _mm512_and_si512(zstored, _mm512_set1_epi32(255)));
    for (int s = gs.s0; s <= gs.s1; s++)
    {
        const __mmask16 k = gs.lanes[s - gs.s0] & live;
        StoreLanes<cb>(LaneAddress<cb>(t.colorBase, s, g), k, out);
        if (zwrite)
            StoreLanes<db>(LaneAddress<db>(t.depthBase, s, g), k, zout);
    }
    return __builtin_popcount(live);
}

template <int FMT, int DEPTH, int BLEND, bool DITHER, int TEX>
AVX512 void FusedBatch(const RasterPipeline* p, const RasterBatch* b)
{
    BatchLanes l;
    PackLanes(b, &l);
    alignas(64) uint32_t fetched[kGroups][16];
    if (TEX != TEX_WHITE)
        SampleBatch<TEX>(p, b, l, fetched);
    BatchTarget t;
    TargetSetup<FMT, DEPTH, DITHER>(p, b, p->depthTest != nullptr || p->depthWrite != nullptr, &t);
    long written = 0;
    for (int g = 0; g < l.groups; g++)
        written += WriteGroup<FMT, DEPTH, BLEND, DITHER, TEX>(p, b, l, t, g, fetched[g]);
    ((RasterPipeline*)p)->pixelsWritten += written;
}

template <int FMT, int DEPTH, int BLEND, bool DITHER> RasterBatchFn ForTexture(RasterSampleKind tex)
{
    switch (tex)
    {
        case RASTER_SAMPLE_WHITE:
            return FusedBatch<FMT, DEPTH, BLEND, DITHER, TEX_WHITE>;
        case RASTER_SAMPLE_LINEAR0:
            return FusedBatch<FMT, DEPTH, BLEND, DITHER, TEX_LINEAR0>;
        default:
            return FusedBatch<FMT, DEPTH, BLEND, DITHER, TEX_MIP>;
    }
}

// The batch kernel for a fusable configuration, by blend, dither (only 16-bit targets dither)
// and texture.
template <int FMT, int DEPTH> RasterBatchFn ForBlend(const RasterPipeline* p)
{
    constexpr bool d = FMT != RASTER_COLOR_XRGB8888;
    const bool dither = p->state->dither != 0;
    const RasterSampleKind tex = p->sampleKind;
    switch (p->blendKind)
    {
        case RASTER_BLEND_ADD:
            return dither ? ForTexture<FMT, DEPTH, RASTER_BLEND_ADD, d>(tex)
                          : ForTexture<FMT, DEPTH, RASTER_BLEND_ADD, false>(tex);
        case RASTER_BLEND_ALPHA:
            return dither ? ForTexture<FMT, DEPTH, RASTER_BLEND_ALPHA, d>(tex)
                          : ForTexture<FMT, DEPTH, RASTER_BLEND_ALPHA, false>(tex);
        default:
            return dither ? ForTexture<FMT, DEPTH, RASTER_BLEND_NONE, d>(tex)
                          : ForTexture<FMT, DEPTH, RASTER_BLEND_NONE, false>(tex);
    }
}

} // namespace

// The 16-wide batch kernel for each configuration the 8-wide one-pass kernels cover.
void RasterUseAvx512(RasterPipeline* p)
{
    if (!p->fusable)
        return;
    switch (p->target->colorFormat)
    {
        case RASTER_COLOR_RGB565:
            p->fusedBatch = ForBlend<RASTER_COLOR_RGB565, RASTER_DEPTH_16>(p);
            break;
        case RASTER_COLOR_RGB555:
            p->fusedBatch = ForBlend<RASTER_COLOR_RGB555, RASTER_DEPTH_16>(p);
            break;
        default:
            switch (p->fusedDepth)
            {
                case RASTER_DEPTH_24:
                    p->fusedBatch = ForBlend<RASTER_COLOR_XRGB8888, RASTER_DEPTH_24>(p);
                    break;
                case RASTER_DEPTH_24S8:
                    p->fusedBatch = ForBlend<RASTER_COLOR_XRGB8888, RASTER_DEPTH_24S8>(p);
                    break;
                case RASTER_DEPTH_32:
                    p->fusedBatch = ForBlend<RASTER_COLOR_XRGB8888, RASTER_DEPTH_32>(p);
                    break;
                default:
                    p->fusedBatch = ForBlend<RASTER_COLOR_XRGB8888, RASTER_DEPTH_16>(p);
                    break;
            }
            break;
    }
}
