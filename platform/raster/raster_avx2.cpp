// raster_avx2.cpp: the hot stages again, eight pixels at a time with AVX2, chosen at run
// time when the processor has it. The steps they share with the 16-lane kernel are those of
// raster_lanes.h; what is here is how eight pixels are loaded, gathered, masked and stored.
// Each stage computes exactly what its plain version in raster_pipeline.cpp computes, so the
// pixels do not depend on the processor.
#include <immintrin.h>
#include <string.h>
#include "raster_internal.h"

#define AVX2 __attribute__((target("avx2")))
#define RASTER_LANES_TARGET AVX2
#include "raster_pixel16.h"
// For helpers whose vector arguments a call would pass through memory.
#define AVX2_INLINE AVX2 __attribute__((always_inline)) inline

namespace
{

typedef RasterF32x8 F;
typedef RasterI32x8 I;
typedef RasterU32x8 U;

AVX2 inline __m256 LaneIndex(int i)
{
    return (__m256)RasterLaneIndex<F>(i);
}

// A span's attribute k at the eight pixels from i: start + step x offset.
AVX2_INLINE F SpanValue(const RasterSpan* s, int k, F fi)
{
    return s->start[k] + s->step[k] * fi; // the scalars spread to every lane as they are
}

// The same with the start and step held in registers for a whole span (the span's arrays
// may be written by the loop that asks).
struct Along
{
    F start, step;
    AVX2_INLINE F At(F fi) const { return start + step * fi; }
};
AVX2_INLINE Along AlongOf(const RasterSpan* s, int k)
{
    return {RasterSplat<F>(s->start[k]), RasterSplat<F>(s->step[k])};
}

// Live mask of 8 pixels (bytes 0/1) widened to 32-bit lanes of all ones or zero.
AVX2 inline __m256i LiveMask(const uint8_t* live)
{
    __m128i b = _mm_loadl_epi64((const __m128i*)live);
    __m256i w = _mm256_cvtepu8_epi32(b);
    return _mm256_cmpgt_epi32(w, _mm256_setzero_si256());
}

// Lanes below `count` set.
AVX2 inline __m256i TailMask(int count)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// The depth test on eight 16-bit depths widened to 32 bits: all ones where `zi` passes
// against the stored `b`. With a constant `func` the switch folds away.
AVX2 inline __m256i DepthPass(DWORD func, __m256i zi, __m256i b)
{
    __m256i pass;
    switch (func)
    {
        case D3DCMP_NEVER:
            pass = _mm256_setzero_si256();
            break;
        case D3DCMP_LESS:
            pass = _mm256_cmpgt_epi32(b, zi);
            break;
        case D3DCMP_EQUAL:
            pass = _mm256_cmpeq_epi32(zi, b);
            break;
        case D3DCMP_LESSEQUAL:
            pass = _mm256_xor_si256(_mm256_cmpgt_epi32(zi, b), _mm256_set1_epi32(-1));
            break;
        case D3DCMP_GREATER:
            pass = _mm256_cmpgt_epi32(zi, b);
            break;
        case D3DCMP_NOTEQUAL:
            pass = _mm256_xor_si256(_mm256_cmpeq_epi32(zi, b), _mm256_set1_epi32(-1));
            break;
        case D3DCMP_GREATEREQUAL:
            pass = _mm256_xor_si256(_mm256_cmpgt_epi32(b, zi), _mm256_set1_epi32(-1));
            break;
        default:
            pass = _mm256_set1_epi32(-1);
            break;
    }
    return pass;
}

// Eight 32-bit lane masks to eight bytes of 0 or 1.
AVX2 inline void StoreLive(uint8_t* live, __m256i mask)
{
    __m256i w = _mm256_permute4x64_epi64(_mm256_packs_epi32(mask, mask), 0x08);
    __m128i b = _mm_packs_epi16(_mm256_castsi256_si128(w), _mm256_castsi256_si128(w));
    _mm_storel_epi64((__m128i*)live, _mm_and_si128(b, _mm_set1_epi8(1)));
}

// 16-bit depth test (DepthTest<RASTER_DEPTH_16, FUNC> of the plain code).
template <int FUNC> AVX2 bool Depth16(RasterSpan* s)
{
    const Along z = AlongOf(s, RA_Z);
    int any = 0;
    for (int i = 0; i < s->n; i += 8)
    {
        const int count = s->n - i < 8 ? s->n - i : 8;
        alignas(16) BYTE tmp[16];
        const BYTE* at = s->depthRow + i * 2;
        if (count < 8)
        {
            memcpy(tmp, at, count * 2);
            at = tmp;
        }
        __m256i zi =
            (__m256i)RasterDepthUnits<RASTER_DEPTH_16>(z.At((F)LaneIndex(i)));
        __m256i b = _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i*)at));
        __m256i pass = DepthPass(FUNC, zi, b);
        _mm256_store_si256((__m256i*)(s->depth + i), zi);
        StoreLive(s->live + i, pass);
        any |= _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(pass, TailMask(count))));
    }
    return any != 0;
}

AVX2 void DepthWrite16(const RasterPipeline*, RasterSpan* s)
{
    for (int i = 0; i < s->n; i += 8)
    {
        const int count = s->n - i < 8 ? s->n - i : 8;
        alignas(16) BYTE tmp[16];
        BYTE* at = s->depthRow + i * 2;
        if (count < 8)
        {
            memcpy(tmp, at, count * 2);
            at = tmp;
        }
        __m256i live = _mm256_and_si256(LiveMask(s->live + i), TailMask(count));
        __m256i z = _mm256_load_si256((const __m256i*)(s->depth + i));
        __m128i packed =
            _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(z, z), 0x08));
        __m128i m =
            _mm_packs_epi32(_mm256_castsi256_si128(live), _mm256_extracti128_si256(live, 1));
        __m128i old = _mm_loadu_si128((const __m128i*)at);
        _mm_storeu_si128((__m128i*)at, _mm_blendv_epi8(old, packed, m));
        if (count < 8)
            memcpy(s->depthRow + i * 2, tmp, count * 2);
    }
}

// The perspective-correct texture coordinates of a span: rhw, u rhw and v rhw along it.
struct Perspective
{
    Along q, uq, vq;
    bool flat; // rhw constant along the row: w0 serves every pixel (q0 + 0 i is q0 exactly)
    F w0;      // 1 / rhw at the span's start

    AVX2_INLINE F W(F fi) const { return flat ? w0 : 1.0f / q.At(fi); }
};
AVX2_INLINE Perspective PerspectiveOf(const RasterSpan* s)
{
    Perspective c = {AlongOf(s, RA_Q), AlongOf(s, RA_UQ), AlongOf(s, RA_VQ),
                     s->step[RA_Q] == 0.0f, F{}};
    c.w0 = 1.0f / c.q.start;
    return c;
}

// Texture coordinates of the span into s->u, s->v (as TexCoords does).
AVX2 void Coords(RasterSpan* s)
{
    const Perspective c = PerspectiveOf(s);
    for (int i = 0; i < s->n; i += 8)
    {
        const F fi = (F)LaneIndex(i);
        const F w = c.W(fi);
        _mm256_store_ps(s->u + i, (__m256)(c.uq.At(fi) * w));
        _mm256_store_ps(s->v + i, (__m256)(c.vq.At(fi) * w));
    }
}

// The steps of RasterComputeLod of a span, the same for all its pixels.
AVX2 inline RasterLod<F> LodSetup(const RasterPipeline* p, const RasterSpan* s)
{
    RasterLod<F> c;
    c.dq = RasterSplat<F>(s->step[RA_Q]);
    c.du = RasterSplat<F>(s->step[RA_UQ]);
    c.dv = RasterSplat<F>(s->step[RA_VQ]);
    c.dqy = RasterSplat<F>(s->stepY[RA_Q]);
    c.duy = RasterSplat<F>(s->stepY[RA_UQ]);
    c.dvy = RasterSplat<F>(s->stepY[RA_VQ]);
    c.tw = RasterSplat<F>(p->texWidth0);
    c.th = RasterSplat<F>(p->texHeight0);
    c.bias = RasterSplat<F>(p->state->mipLodBias);
    return c;
}

AVX2 void Lod(const RasterPipeline* p, RasterSpan* s)
{
    const RasterLod<F> c = LodSetup(p, s);
    const Along q = AlongOf(s, RA_Q);
    for (int i = 0; i < s->n; i += 8)
    {
        const F w = 1.0f / q.At((F)LaneIndex(i));
        _mm256_store_ps(s->lod + i, (__m256)c.At(w, (F)_mm256_load_ps(s->u + i),
                                                 (F)_mm256_load_ps(s->v + i)));
    }
}

// Bilinear samples of eight pixels; w, h and offset per lane (levels of a contiguous chain).
AVX2_INLINE __m256i Bilinear8(const int* base, __m256 u, __m256 v, __m256i w, __m256i h,
                              __m256i offset, bool wrapU, bool wrapV)
{
    const I fu = RasterFixed8Centre((F)u, __builtin_convertvector((I)w, F));
    const I fv = RasterFixed8Centre((F)v, __builtin_convertvector((I)h, F));
    I x0, x1, y0, y1;
    RasterAxis(fu >> 8, wrapU, (I)w, &x0, &x1);
    RasterAxis(fv >> 8, wrapV, (I)h, &y0, &y1);
    const I r0 = (I)offset + y0 * (I)w, r1 = (I)offset + y1 * (I)w;
    const U q[4] = {(U)_mm256_i32gather_epi32(base, (__m256i)(r0 + x0), 4),
                    (U)_mm256_i32gather_epi32(base, (__m256i)(r0 + x1), 4),
                    (U)_mm256_i32gather_epi32(base, (__m256i)(r1 + x0), 4),
                    (U)_mm256_i32gather_epi32(base, (__m256i)(r1 + x1), 4)};
    return (__m256i)RasterBilinearMix(q, fu, fv);
}

template <bool WU, bool WV> AVX2 void SampleLinear0(const RasterPipeline* p, RasterSpan* s)
{
    Coords(s);
    const RasterTextureLevel& l = p->state->texture->level[0];
    const __m256i w = _mm256_set1_epi32(l.width), h = _mm256_set1_epi32(l.height);
    const __m256i zero = _mm256_setzero_si256();
    for (int i = 0; i < s->n; i += 8)
    {
        __m256i t = Bilinear8((const int*)l.texels, _mm256_load_ps(s->u + i),
                              _mm256_load_ps(s->v + i), w, h, zero, WU, WV);
        _mm256_store_si256((__m256i*)(s->tex + i), t);
    }
}

// Nearest mipmap level, bilinear both ways: level per lane from the level of detail.
template <bool WU, bool WV> AVX2 void SampleMipNearest(const RasterPipeline* p, RasterSpan* s)
{
    Coords(s);
    Lod(p, s);
    const RasterTexture* t = p->state->texture;
    const int first = p->mipFirst, last = p->mipLast;
    const int* base = (const int*)t->level[0].texels;
    const bool nearest = p->state->mipFilter != D3DTFP_NONE;
    for (int i = 0; i < s->n; i += 8)
    {
        const __m256i level =
            (__m256i)RasterMipLevel((F)_mm256_load_ps(s->lod + i), first, last, nearest);
        __m256i w = _mm256_i32gather_epi32(p->levelWidth, level, 4);
        __m256i h = _mm256_i32gather_epi32(p->levelHeight, level, 4);
        __m256i off = _mm256_i32gather_epi32(p->levelOffset, level, 4);
        __m256i c =
            Bilinear8(base, _mm256_load_ps(s->u + i), _mm256_load_ps(s->v + i), w, h, off, WU, WV);
        _mm256_store_si256((__m256i*)(s->tex + i), c);
    }
}

AVX2 void CombineModulateColorTextureAlpha(const RasterPipeline*, RasterSpan* s)
{
    for (int i = 0; i < s->n; i += 8)
    {
        const U t = (U)_mm256_load_si256((const __m256i*)(s->tex + i));
        const U d = (U)_mm256_load_si256((const __m256i*)(s->diffuse + i));
        _mm256_store_si256((__m256i*)(s->color + i),
                           (__m256i)RasterCombine(t, d, U{}, false, false, false));
    }
}

AVX2 void CombineModulateBoth(const RasterPipeline*, RasterSpan* s)
{
    for (int i = 0; i < s->n; i += 8)
    {
        const U t = (U)_mm256_load_si256((const __m256i*)(s->tex + i));
        const U d = (U)_mm256_load_si256((const __m256i*)(s->diffuse + i));
        _mm256_store_si256((__m256i*)(s->color + i),
                           (__m256i)RasterCombine(t, d, U{}, false, true, false));
    }
}

AVX2 void SpecularAdd(const RasterPipeline*, RasterSpan* s)
{
    for (int i = 0; i < s->n; i += 8)
    {
        const U c = (U)_mm256_load_si256((const __m256i*)(s->color + i));
        const U sp = (U)_mm256_load_si256((const __m256i*)(s->specular + i));
        _mm256_store_si256((__m256i*)(s->color + i), (__m256i)RasterAddSat8(c, sp & 0x00ffffffu));
    }
}

// A span's channel k (0..255) at the eight pixels from offset fi.
AVX2_INLINE I Channel(const RasterSpan* s, int k, F fi)
{
    return RasterClampBytes(SpanValue(s, k, fi));
}

// The Gouraud diffuse and specular colours of the eight pixels from offset fi.
AVX2_INLINE U Diffuse(const RasterSpan* s, F fi)
{
    return RasterArgb(Channel(s, RA_A, fi), Channel(s, RA_R, fi), Channel(s, RA_G, fi),
                      Channel(s, RA_B, fi));
}
AVX2_INLINE U Specular(const RasterSpan* s, F fi)
{
    return RasterArgb(I{}, Channel(s, RA_SR, fi), Channel(s, RA_SG, fi), Channel(s, RA_SB, fi));
}

AVX2 void ShadeGouraud(const RasterPipeline* p, RasterSpan* s)
{
    const bool addSpecular = p->state->specular != 0;
    for (int i = 0; i < s->n; i += 8)
    {
        const F fi = (F)LaneIndex(i);
        _mm256_store_si256((__m256i*)(s->diffuse + i), (__m256i)Diffuse(s, fi));
        if (addSpecular)
            _mm256_store_si256((__m256i*)(s->specular + i), (__m256i)Specular(s, fi));
    }
}

// 565 and 555 targets: read eight pixels widened to 8888, write eight packed.
template <int FMT> AVX2 inline __m256i Read16(const BYTE* row)
{
    __m256i c = _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i*)row));
    return (__m256i)RasterWiden16<FMT>((RasterU32x8)c);
}

template <int FMT> AVX2 inline __m128i Pack16(__m256i c)
{
    __m256i v = (__m256i)RasterNarrow16<FMT>((RasterU32x8)c);
    __m256i packed = _mm256_packus_epi32(v, v); // lanes 0-3 and 4-7 in each half
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

const RasterDitherTable* Dither(int fmt)
{
    return RasterDither16((RasterColorFormat)fmt);
}

template <int FMT, int BLEND, bool DITHER> AVX2 void Write16(const RasterPipeline* p, RasterSpan* s)
{
    BYTE* row = s->colorRow;
    const int n = s->n;
    __m256i dither = _mm256_setzero_si256();
    if (DITHER)
    {
        // Eight consecutive pixels starting at x cover the 4-wide pattern twice.
        const uint32_t* d = Dither(FMT)->v[s->y & 3];
        dither = _mm256_loadu_si256((const __m256i*)(d + (s->x & 3)));
        (void)d;
    }
    long written = 0;
    for (int i = 0; i < n; i += 8)
    {
        // The last pixels of a row go through a copy, so nothing past them is touched.
        const int count = n - i < 8 ? n - i : 8;
        alignas(16) BYTE tmp[16];
        BYTE* at = row + i * 2;
        if (count < 8)
        {
            memcpy(tmp, at, count * 2);
            at = tmp;
        }
        __m256i live = _mm256_and_si256(LiveMask(s->live + i), TailMask(count));
        int bits = _mm256_movemask_ps(_mm256_castsi256_ps(live));
        if (!bits)
            continue;
        written += __builtin_popcount(bits);
        __m256i c = _mm256_load_si256((const __m256i*)(s->color + i));
        __m128i old = _mm_loadu_si128((const __m128i*)at);
        if (BLEND != RASTER_BLEND_NONE)
            c = (__m256i)RasterBlend<BLEND>((U)c, (U)Read16<FMT>(at));
        if (DITHER)
            c = (__m256i)RasterAddDither16<FMT>((U)c, (U)dither);
        __m128i v = Pack16<FMT>(c);
        if (bits != 0xff)
        {
            __m128i m =
                _mm_packs_epi32(_mm256_castsi256_si128(live), _mm256_extracti128_si256(live, 1));
            v = _mm_blendv_epi8(old, v, m);
        }
        _mm_storeu_si128((__m128i*)at, v);
        if (count < 8)
            memcpy(row + i * 2, tmp, count * 2);
    }
    ((RasterPipeline*)p)->pixelsWritten += written;
}

// ---------------------------------------------------------------------------------------------
// The whole pipeline in one pass for the common configurations (see RasterPipeline::fusable): no
// arrays between stages, and the same operations per pixel as the stages above.
// ---------------------------------------------------------------------------------------------
// Eight stored depths as read from the buffer (16-bit and packed 24-bit ones widened). Packed
// 24-bit depths are read from a copy of 32 bytes.
template <int DEPTH> AVX2 inline __m256i DepthLoad(const BYTE* at)
{
    if constexpr (DEPTH == RASTER_DEPTH_16)
        return _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i*)at));
    __m256i raw = _mm256_loadu_si256((const __m256i*)at);
    if constexpr (DEPTH == RASTER_DEPTH_24)
    {
        // Bytes 0-11 to the low half, 12-23 to the high half, then three bytes a lane.
        raw = _mm256_permutevar8x32_epi32(raw, _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6));
        raw = _mm256_shuffle_epi8(raw, _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9,
                                                        10, 11, -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7,
                                                        8, -1, 9, 10, 11, -1));
    }
    return raw;
}

// The depth test on eight pixels: all ones where `zi` passes against the stored values.
template <int DEPTH> AVX2 inline __m256i DepthTest8(DWORD func, __m256i zi, __m256i stored)
{
    if constexpr (DEPTH == RASTER_DEPTH_24S8)
        return DepthPass(func, zi, _mm256_srli_epi32(stored, 8));
    if constexpr (DEPTH == RASTER_DEPTH_32)
    {
        // Unsigned order through the signed compare: both sides with the top bit flipped.
        const __m256i flip = _mm256_set1_epi32((int)0x80000000u);
        return DepthPass(func, _mm256_xor_si256(zi, flip), _mm256_xor_si256(stored, flip));
    }
    return DepthPass(func, zi, stored);
}

// Writes the depths of the live pixels, keeping a 24-bit depth's stencil bits.
template <int DEPTH> AVX2 inline void DepthStore(BYTE* at, __m256i zi, __m256i stored, __m256i live)
{
    if constexpr (DEPTH == RASTER_DEPTH_16)
    {
        __m128i packed =
            _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(zi, zi), 0x08));
        __m128i old = _mm256_castsi256_si128(
            _mm256_permute4x64_epi64(_mm256_packus_epi32(stored, stored), 0x08));
        __m128i m =
            _mm_packs_epi32(_mm256_castsi256_si128(live), _mm256_extracti128_si256(live, 1));
        _mm_storeu_si128((__m128i*)at, _mm_blendv_epi8(old, packed, m));
        return;
    }
    if constexpr (DEPTH == RASTER_DEPTH_24)
    {
        // Into a copy of 32 bytes: three bytes a lane, packed into the first 24.
        __m256i v = _mm256_blendv_epi8(stored, zi, live);
        v = _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1,
                                                    -1, -1, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14,
                                                    -1, -1, -1, -1));
        v = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
        _mm256_storeu_si256((__m256i*)at, v);
        return;
    }
    if constexpr (DEPTH == RASTER_DEPTH_24S8)
        zi = _mm256_or_si256(_mm256_slli_epi32(zi, 8),
                             _mm256_and_si256(stored, _mm256_set1_epi32(255)));
    _mm256_storeu_si256((__m256i*)at, _mm256_blendv_epi8(stored, zi, live));
}

// Eight pixels of the colour buffer as A8R8G8B8 with alpha 255 (ColorRead of the plain code).
template <int FMT> AVX2 inline __m256i ColorLoad(const BYTE* at)
{
    if constexpr (FMT == RASTER_COLOR_XRGB8888)
        return _mm256_or_si256(_mm256_loadu_si256((const __m256i*)at),
                               _mm256_set1_epi32((int)0xff000000u));
    return Read16<FMT>(at);
}

// Writes the live pixels of eight colours, as ColorWrite of the plain code.
template <int FMT> AVX2 inline void ColorStore(BYTE* at, __m256i c, __m256i live)
{
    if constexpr (FMT == RASTER_COLOR_XRGB8888)
    {
        __m256i old = _mm256_loadu_si256((const __m256i*)at);
        c = _mm256_and_si256(c, _mm256_set1_epi32(0x00ffffff));
        _mm256_storeu_si256((__m256i*)at, _mm256_blendv_epi8(old, c, live));
        return;
    }
    __m128i old = _mm_loadu_si128((const __m128i*)at);
    __m128i m = _mm_packs_epi32(_mm256_castsi256_si128(live), _mm256_extracti128_si256(live, 1));
    _mm_storeu_si128((__m128i*)at, _mm_blendv_epi8(old, Pack16<FMT>(c), m));
}

// What the one-pass kernel decides once per span.
struct FusedSpan
{
    bool depth, zwrite, gouraud, copy, modulateAlpha, addSpecular, wu, wv, nearest;
    int zfunc;
    RasterSampleKind tex;
    bool qFlat;
    F w0; // 1 / rhw at the span's start
    RasterLod<F> lod;
    const int* base; // texels of level 0, the chain's start
    I width0, height0;
    U dither, flatDiffuse, flatSpecular;
};

template <int FMT, bool DITHER>
AVX2_INLINE FusedSpan FusedSetup(const RasterPipeline* p, const RasterSpan* s)
{
    const RasterState* st = p->state;
    const RasterTexture* t = st->texture;
    FusedSpan k;
    k.depth = p->depthTest != nullptr;
    k.zwrite = p->depthWrite != nullptr;
    k.zfunc = p->depthFunc;
    k.gouraud = p->shade == p->shadeGouraud;
    k.copy = p->combine == RasterCombineCopy;
    k.modulateAlpha = p->combineKind == RASTER_COMBINE_MODULATE_BOTH;
    k.addSpecular = st->specular != 0;
    k.tex = p->sampleKind;
    k.wu = st->addressU == D3DTADDRESS_WRAP;
    k.wv = st->addressV == D3DTADDRESS_WRAP;
    k.nearest = st->mipFilter != D3DTFP_NONE;
    k.qFlat = s->step[RA_Q] == 0.0f;
    k.w0 = 1.0f / RasterSplat<F>(s->start[RA_Q]);
    k.lod = LodSetup(p, s);
    k.base = t ? (const int*)t->level[0].texels : nullptr;
    k.width0 = RasterSplat<I>(t ? t->level[0].width : 0);
    k.height0 = RasterSplat<I>(t ? t->level[0].height : 0);
    k.dither = U{};
    if (DITHER)
        k.dither = (U)_mm256_loadu_si256((const __m256i*)(Dither(FMT)->v[s->y & 3] + (s->x & 3)));
    k.flatDiffuse = RasterSplat<U>(p->flatDiffuse);
    k.flatSpecular = RasterSplat<U>(p->flatSpecular);
    return k;
}

// The texels of the eight pixels from offset fi.
AVX2_INLINE U FusedTexel(const RasterPipeline* p, const RasterSpan* s, const FusedSpan& k, F fi)
{
    if (k.tex == RASTER_SAMPLE_WHITE)
        return RasterSplat<U>(0xffffffffu);
    // w0 where rhw is constant along the row is the same value (q0 + 0 i is q0).
    const F w = k.qFlat ? k.w0 : 1.0f / SpanValue(s, RA_Q, fi);
    const __m256 u = (__m256)(SpanValue(s, RA_UQ, fi) * w);
    const __m256 v = (__m256)(SpanValue(s, RA_VQ, fi) * w);
    if (k.tex == RASTER_SAMPLE_LINEAR0)
        return (U)Bilinear8(k.base, u, v, (__m256i)k.width0, (__m256i)k.height0,
                            _mm256_setzero_si256(), k.wu, k.wv);
    const __m256i level =
        (__m256i)RasterMipLevel(k.lod.At(w, (F)u, (F)v), p->mipFirst, p->mipLast, k.nearest);
    __m256i lw, lh, off;
    // Usually all eight pixels take the same level: no gathers for its size.
    const int l0 = _mm_cvtsi128_si32(_mm256_castsi256_si128(level));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(level, _mm256_set1_epi32(l0))) == -1)
    {
        lw = _mm256_set1_epi32(p->levelWidth[l0]);
        lh = _mm256_set1_epi32(p->levelHeight[l0]);
        off = _mm256_set1_epi32(p->levelOffset[l0]);
    }
    else
    {
        lw = _mm256_i32gather_epi32(p->levelWidth, level, 4);
        lh = _mm256_i32gather_epi32(p->levelHeight, level, 4);
        off = _mm256_i32gather_epi32(p->levelOffset, level, 4);
    }
    return (U)Bilinear8(k.base, u, v, lw, lh, off, k.wu, k.wv);
}

// The colour of the eight pixels from offset fi, before blending.
AVX2_INLINE U FusedColour(const RasterPipeline* p, const RasterSpan* s, const FusedSpan& k, F fi)
{
    U diffuse = k.flatDiffuse, specular = k.flatSpecular;
    if (k.gouraud)
    {
        diffuse = Diffuse(s, fi);
        if (k.addSpecular)
            specular = Specular(s, fi);
    }
    return RasterCombine(FusedTexel(p, s, k, fi), diffuse, specular, k.copy, k.modulateAlpha,
                         k.addSpecular);
}

// The up to eight pixels of the span from offset i, all stages; the number written. A short
// group reads and rewrites whole 8-pixel groups in place (the lanes past the span keep their
// values) unless that would pass the end of the row; then it goes through a copy. Packed
// 24-bit depths always go through a copy (eight of them are not a vector).
template <int FMT, int DEPTH, int BLEND, bool DITHER>
AVX2_INLINE int FusedGroup(const RasterPipeline* p, RasterSpan* s, const FusedSpan& k, int i)
{
    constexpr int cb = RasterColorBytes((RasterColorFormat)FMT),
                  db = RasterDepthBytes((RasterDepthFormat)DEPTH);
    const int count = s->n - i < 8 ? s->n - i : 8;
    alignas(32) BYTE ctmp[8 * cb], ztmp[32];
    BYTE* cat = s->colorRow + i * cb;
    BYTE* zat = k.depth || k.zwrite ? s->depthRow + i * db : nullptr;
    const bool viaCopy = count < 8 && s->x + i + 8 > p->target->width;
    const bool zCopy = zat && (viaCopy || DEPTH == RASTER_DEPTH_24);
    if (viaCopy)
        cat = (BYTE*)memcpy(ctmp, cat, count * cb);
    if (zCopy)
        zat = (BYTE*)memcpy(ztmp, zat, count * db);
    const F fi = (F)LaneIndex(i);
    __m256i live = TailMask(count);
    __m256i zi = _mm256_setzero_si256(), zold = _mm256_setzero_si256();
    if (zat)
    {
        zi = (__m256i)RasterDepthUnits<DEPTH>(SpanValue(s, RA_Z, fi));
        zold = DepthLoad<DEPTH>(zat);
    }
    if (k.depth)
        live = _mm256_and_si256(live, DepthTest8<DEPTH>(k.zfunc, zi, zold));
    const int bits = _mm256_movemask_ps(_mm256_castsi256_ps(live));
    if (!bits)
        return 0;

    U c = FusedColour(p, s, k, fi);
    if (BLEND != RASTER_BLEND_NONE)
        c = RasterBlend<BLEND>(c, (U)ColorLoad<FMT>(cat));
    if (DITHER)
        c = RasterAddDither16<FMT>(c, k.dither);
    ColorStore<FMT>(cat, (__m256i)c, live);
    if (viaCopy)
        memcpy(s->colorRow + i * cb, ctmp, count * cb);
    if (k.zwrite)
    {
        DepthStore<DEPTH>(zat, zi, zold, live);
        if (zCopy)
            memcpy(s->depthRow + i * db, ztmp, count * db);
    }
    return __builtin_popcount(bits);
}

template <int FMT, int DEPTH, int BLEND, bool DITHER>
AVX2 void Fused(const RasterPipeline* p, RasterSpan* s)
{
    const FusedSpan k = FusedSetup<FMT, DITHER>(p, s);
    long written = 0;
    for (int i = 0; i < s->n; i += 8)
        written += FusedGroup<FMT, DEPTH, BLEND, DITHER>(p, s, k, i);
    ((RasterPipeline*)p)->pixelsWritten += written;
}

// The one-pass kernel for a fusable configuration, by target formats, blend and dither (only
// 16-bit targets dither).
template <int FMT, int DEPTH> RasterStageFn FusedForBlend(RasterBlendKind blend, bool dither)
{
    constexpr bool d = FMT != RASTER_COLOR_XRGB8888;
    switch (blend)
    {
        case RASTER_BLEND_ADD:
            return dither ? Fused<FMT, DEPTH, RASTER_BLEND_ADD, d>
                          : Fused<FMT, DEPTH, RASTER_BLEND_ADD, false>;
        case RASTER_BLEND_ALPHA:
            return dither ? Fused<FMT, DEPTH, RASTER_BLEND_ALPHA, d>
                          : Fused<FMT, DEPTH, RASTER_BLEND_ALPHA, false>;
        default:
            return dither ? Fused<FMT, DEPTH, RASTER_BLEND_NONE, d>
                          : Fused<FMT, DEPTH, RASTER_BLEND_NONE, false>;
    }
}

RasterStageFn PickFused(const RasterPipeline* p)
{
    const RasterBlendKind blend = p->blendKind;
    const bool dither = p->state->dither != 0;
    switch (p->target->colorFormat)
    {
        case RASTER_COLOR_RGB565:
            return FusedForBlend<RASTER_COLOR_RGB565, RASTER_DEPTH_16>(blend, dither);
        case RASTER_COLOR_RGB555:
            return FusedForBlend<RASTER_COLOR_RGB555, RASTER_DEPTH_16>(blend, dither);
        default:
            switch (p->fusedDepth)
            {
                case RASTER_DEPTH_24:
                    return FusedForBlend<RASTER_COLOR_XRGB8888, RASTER_DEPTH_24>(blend, false);
                case RASTER_DEPTH_24S8:
                    return FusedForBlend<RASTER_COLOR_XRGB8888, RASTER_DEPTH_24S8>(blend, false);
                case RASTER_DEPTH_32:
                    return FusedForBlend<RASTER_COLOR_XRGB8888, RASTER_DEPTH_32>(blend, false);
                default:
                    return FusedForBlend<RASTER_COLOR_XRGB8888, RASTER_DEPTH_16>(blend, false);
            }
    }
}

} // namespace

const RasterDitherTable* RasterDither16(RasterColorFormat fmt)
{
    struct Tables
    {
        RasterDitherTable t565, t555;
    };
    static const Tables tables = []
    {
        static const uint8_t bayer[4][4] = {
            {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        Tables t;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 20; x++)
            {
                uint32_t d = bayer[y][x & 3];
                t.t565.v[y][x] = ((d >> 1) << 16) | ((d >> 2) << 8) | (d >> 1);
                t.t555.v[y][x] = ((d >> 1) << 16) | ((d >> 1) << 8) | (d >> 1);
            }
        return t;
    }();
    return fmt == RASTER_COLOR_RGB565 ? &tables.t565 : &tables.t555;
}

// Replaces the plain stages of a built pipeline by their AVX2 versions where one exists for
// its configuration. Stages are run on whole chunks; the arrays hold RASTER_CHUNK entries,
// a multiple of 8, so the extra lanes past s->n stay inside them.
void RasterUseAvx2(RasterPipeline* p)
{
    const RasterState* st = p->state;
    if (p->target->depthFormat == RASTER_DEPTH_16 && p->depthTest)
    {
        switch (p->depthFunc)
        {
            case D3DCMP_NEVER:
                p->depthTest = Depth16<D3DCMP_NEVER>;
                break;
            case D3DCMP_LESS:
                p->depthTest = Depth16<D3DCMP_LESS>;
                break;
            case D3DCMP_EQUAL:
                p->depthTest = Depth16<D3DCMP_EQUAL>;
                break;
            case D3DCMP_LESSEQUAL:
                p->depthTest = Depth16<D3DCMP_LESSEQUAL>;
                break;
            case D3DCMP_GREATER:
                p->depthTest = Depth16<D3DCMP_GREATER>;
                break;
            case D3DCMP_NOTEQUAL:
                p->depthTest = Depth16<D3DCMP_NOTEQUAL>;
                break;
            case D3DCMP_GREATEREQUAL:
                p->depthTest = Depth16<D3DCMP_GREATEREQUAL>;
                break;
            default:
                p->depthTest = Depth16<D3DCMP_ALWAYS>;
                break;
        }
    }
    if (p->target->depthFormat == RASTER_DEPTH_16 && p->depthWrite)
        p->depthWrite = DepthWrite16;
    p->shadeGouraud = ShadeGouraud;
    if (p->combineKind == RASTER_COMBINE_MODULATE_COLOR)
        p->combine = CombineModulateColorTextureAlpha;
    else if (p->combineKind == RASTER_COMBINE_MODULATE_BOTH)
        p->combine = CombineModulateBoth;
    if (p->specularAdd)
        p->specularAdd = SpecularAdd;

    const bool wu = st->addressU == D3DTADDRESS_WRAP, wv = st->addressV == D3DTADDRESS_WRAP;
    if (p->sampleKind == RASTER_SAMPLE_LINEAR0)
        p->sample = wu ? (wv ? SampleLinear0<true, true> : SampleLinear0<true, false>)
                       : (wv ? SampleLinear0<false, true> : SampleLinear0<false, false>);
    else if (p->sampleKind == RASTER_SAMPLE_MIP_LINEAR)
        p->sample = wu ? (wv ? SampleMipNearest<true, true> : SampleMipNearest<true, false>)
                       : (wv ? SampleMipNearest<false, true> : SampleMipNearest<false, false>);

    const RasterColorFormat fmt = p->target->colorFormat;
    const RasterBlendKind blend = p->blendKind;
    if ((fmt == RASTER_COLOR_RGB565 || fmt == RASTER_COLOR_RGB555) && blend != RASTER_BLEND_GENERIC)
    {
        const bool dither = st->dither != 0;
#define PICK(F)                                                                                    \
    p->write =                                                                                     \
        blend == RASTER_BLEND_NONE ? (dither ? Write16<F, RASTER_BLEND_NONE, true>                 \
                                             : Write16<F, RASTER_BLEND_NONE, false>)               \
        : blend == RASTER_BLEND_ADD                                                                \
            ? (dither ? Write16<F, RASTER_BLEND_ADD, true> : Write16<F, RASTER_BLEND_ADD, false>)  \
            : (dither ? Write16<F, RASTER_BLEND_ALPHA, true>                                       \
                      : Write16<F, RASTER_BLEND_ALPHA, false>)
        if (fmt == RASTER_COLOR_RGB565)
            PICK(RASTER_COLOR_RGB565);
        else
            PICK(RASTER_COLOR_RGB555);
#undef PICK
    }

    if (p->fusable)
        p->fused = PickFused(p);
}
