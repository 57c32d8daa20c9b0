// raster_avx2.cpp: the hot stages again, eight pixels at a time with AVX2, chosen at run
// time when the processor has it. Each computes exactly what its plain version in
// raster_pipeline.cpp computes (same operations in the same order, no fused multiply-add),
// so the pixels do not depend on the processor.
#include <immintrin.h>
#include <string.h>
#include "raster_internal.h"

#define AVX2 __attribute__((target("avx2")))
#define RASTER_PIXEL16_TARGET AVX2
#include "raster_pixel16.h"
// For helpers whose vector arguments a call would pass through memory.
#define AVX2_INLINE AVX2 __attribute__((always_inline)) inline

namespace
{

AVX2 inline __m256 LaneIndex(int i)
{
    return _mm256_add_ps(_mm256_set1_ps((float)i), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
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
    const __m256 z0 = _mm256_set1_ps(s->start[RA_Z]), dz = _mm256_set1_ps(s->step[RA_Z]);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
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
        __m256 z = _mm256_add_ps(z0, _mm256_mul_ps(dz, LaneIndex(i)));
        z = _mm256_min_ps(_mm256_max_ps(z, zero), one);
        __m256i zi = _mm256_cvttps_epi32(
            _mm256_add_ps(_mm256_mul_ps(z, _mm256_set1_ps(65535.0f)), _mm256_set1_ps(0.5f)));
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

// Texture coordinates of the span into s->u, s->v (as TexCoords does).
AVX2 void Coords(RasterSpan* s)
{
    const __m256 q0 = _mm256_set1_ps(s->start[RA_Q]), dq = _mm256_set1_ps(s->step[RA_Q]);
    const __m256 u0 = _mm256_set1_ps(s->start[RA_UQ]), du = _mm256_set1_ps(s->step[RA_UQ]);
    const __m256 v0 = _mm256_set1_ps(s->start[RA_VQ]), dv = _mm256_set1_ps(s->step[RA_VQ]);
    const __m256 one = _mm256_set1_ps(1.0f);
    // rhw constant along the row: one division (q0 + 0 i is q0 exactly).
    const bool flat = s->step[RA_Q] == 0.0f;
    const __m256 w0 = _mm256_div_ps(one, q0);
    for (int i = 0; i < s->n; i += 8)
    {
        __m256 fi = LaneIndex(i);
        __m256 w = flat ? w0 : _mm256_div_ps(one, _mm256_add_ps(q0, _mm256_mul_ps(dq, fi)));
        _mm256_store_ps(s->u + i, _mm256_mul_ps(_mm256_add_ps(u0, _mm256_mul_ps(du, fi)), w));
        _mm256_store_ps(s->v + i, _mm256_mul_ps(_mm256_add_ps(v0, _mm256_mul_ps(dv, fi)), w));
    }
}

// RasterComputeLod for the eight pixels from i, given their coordinates.
struct LodConstants
{
    __m256 q0, dq, du, dv, dqy, duy, dvy, tw, th, bias;
};

AVX2 inline void LodSetup(const RasterPipeline* p, const RasterSpan* s, LodConstants* c)
{
    c->q0 = _mm256_set1_ps(s->start[RA_Q]);
    c->dq = _mm256_set1_ps(s->step[RA_Q]);
    c->du = _mm256_set1_ps(s->step[RA_UQ]);
    c->dv = _mm256_set1_ps(s->step[RA_VQ]);
    c->dqy = _mm256_set1_ps(s->stepY[RA_Q]);
    c->duy = _mm256_set1_ps(s->stepY[RA_UQ]);
    c->dvy = _mm256_set1_ps(s->stepY[RA_VQ]);
    c->tw = _mm256_set1_ps(p->texWidth0);
    c->th = _mm256_set1_ps(p->texHeight0);
    c->bias = _mm256_set1_ps(p->state->mipLodBias);
}

// w is 1 / rhw at the pixels: 1 / (q0 + dq i).
AVX2 inline __m256 LodVec(const LodConstants& c, __m256 w, __m256 u, __m256 v)
{
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    __m256 ux = _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(c.du, _mm256_mul_ps(u, c.dq)), w), c.tw);
    __m256 vx = _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(c.dv, _mm256_mul_ps(v, c.dq)), w), c.th);
    __m256 uy =
        _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(c.duy, _mm256_mul_ps(u, c.dqy)), w), c.tw);
    __m256 vy =
        _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(c.dvy, _mm256_mul_ps(v, c.dqy)), w), c.th);
    __m256 rx = _mm256_add_ps(_mm256_mul_ps(ux, ux), _mm256_mul_ps(vx, vx));
    __m256 ry = _mm256_add_ps(_mm256_mul_ps(uy, uy), _mm256_mul_ps(vy, vy));
    __m256 r = _mm256_max_ps(rx, ry);
    // Log2Approx
    __m256i b = _mm256_castps_si256(r);
    __m256 e =
        _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(b, 23), _mm256_set1_epi32(127)));
    __m256 m = _mm256_castsi256_ps(_mm256_or_si256(
        _mm256_and_si256(b, _mm256_set1_epi32(0x007fffff)), _mm256_set1_epi32(0x3f800000)));
    __m256 t = _mm256_sub_ps(m, one);
    __m256 poly = _mm256_add_ps(_mm256_set1_ps(RASTER_LOG2_C2),
                                _mm256_mul_ps(t, _mm256_set1_ps(RASTER_LOG2_C3)));
    poly = _mm256_add_ps(_mm256_set1_ps(RASTER_LOG2_C1), _mm256_mul_ps(t, poly));
    __m256 lg = _mm256_add_ps(e, _mm256_mul_ps(t, poly));
    __m256 lod = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.5f), lg), c.bias);
    __m256 positive = _mm256_cmp_ps(r, zero, _CMP_GT_OQ);
    lod = _mm256_blendv_ps(_mm256_set1_ps(-100.0f), lod, positive);
    return _mm256_min_ps(lod, _mm256_set1_ps(30.0f));
}

AVX2 void Lod(const RasterPipeline* p, RasterSpan* s)
{
    LodConstants c;
    LodSetup(p, s, &c);
    const __m256 one = _mm256_set1_ps(1.0f);
    for (int i = 0; i < s->n; i += 8)
    {
        __m256 w = _mm256_div_ps(one, _mm256_add_ps(c.q0, _mm256_mul_ps(c.dq, LaneIndex(i))));
        _mm256_store_ps(s->lod + i,
                        LodVec(c, w, _mm256_load_ps(s->u + i), _mm256_load_ps(s->v + i)));
    }
}

// Fixed8(t * size - 0.5) of the plain code, for eight coordinates.
AVX2 inline __m256i Fixed8Centre(__m256 t, __m256 size)
{
    __m256 f = _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(t, size), _mm256_set1_ps(0.5f)),
                             _mm256_set1_ps(256.0f));
    f = _mm256_max_ps(f, _mm256_set1_ps(-1.0e9f)); // NaN becomes the bound, as in Fixed8
    f = _mm256_min_ps(f, _mm256_set1_ps(1.0e9f));
    return _mm256_cvttps_epi32(_mm256_floor_ps(f));
}

// Lerp2 of the plain code on eight texel pairs; f in 0..255 per lane.
AVX2 inline __m256i Lerp8(__m256i a, __m256i b, __m256i f)
{
    const __m256i m = _mm256_set1_epi32(0x00ff00ff);
    __m256i f2 = _mm256_or_si256(f, _mm256_slli_epi32(f, 16));
    __m256i g2 = _mm256_sub_epi16(_mm256_set1_epi16(256), f2);
    __m256i rb = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, m), g2),
                                  _mm256_mullo_epi16(_mm256_and_si256(b, m), f2));
    __m256i ag =
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(a, 8), m), g2),
                         _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(b, 8), m), f2));
    rb = _mm256_srli_epi16(rb, 8);
    ag = _mm256_and_si256(ag, _mm256_set1_epi32((int)0xff00ff00u));
    return _mm256_or_si256(rb, ag);
}

// Texel coordinates along one axis: wrap on a power-of-two size, or clamp.
AVX2 inline void Axis(__m256i c0, bool wrap, __m256i size, __m256i* a, __m256i* b)
{
    __m256i c1 = _mm256_add_epi32(c0, _mm256_set1_epi32(1));
    if (wrap)
    {
        __m256i mask = _mm256_sub_epi32(size, _mm256_set1_epi32(1));
        *a = _mm256_and_si256(c0, mask);
        *b = _mm256_and_si256(c1, mask);
    }
    else
    {
        __m256i hi = _mm256_sub_epi32(size, _mm256_set1_epi32(1)), zero = _mm256_setzero_si256();
        *a = _mm256_min_epi32(_mm256_max_epi32(c0, zero), hi);
        *b = _mm256_min_epi32(_mm256_max_epi32(c1, zero), hi);
    }
}

// Bilinear samples of eight pixels; w, h and offset per lane (levels of a contiguous chain).
AVX2_INLINE __m256i Bilinear8(const int* base, __m256 u, __m256 v, __m256i w, __m256i h,
                              __m256i offset, bool wrapU, bool wrapV)
{
    __m256i fu = Fixed8Centre(u, _mm256_cvtepi32_ps(w));
    __m256i fv = Fixed8Centre(v, _mm256_cvtepi32_ps(h));
    __m256i ax = _mm256_and_si256(fu, _mm256_set1_epi32(255));
    __m256i ay = _mm256_and_si256(fv, _mm256_set1_epi32(255));
    __m256i x0, x1, y0, y1;
    Axis(_mm256_srai_epi32(fu, 8), wrapU, w, &x0, &x1);
    Axis(_mm256_srai_epi32(fv, 8), wrapV, h, &y0, &y1);
    __m256i r0 = _mm256_add_epi32(offset, _mm256_mullo_epi32(y0, w));
    __m256i r1 = _mm256_add_epi32(offset, _mm256_mullo_epi32(y1, w));
    __m256i t00 = _mm256_i32gather_epi32(base, _mm256_add_epi32(r0, x0), 4);
    __m256i t10 = _mm256_i32gather_epi32(base, _mm256_add_epi32(r0, x1), 4);
    __m256i t01 = _mm256_i32gather_epi32(base, _mm256_add_epi32(r1, x0), 4);
    __m256i t11 = _mm256_i32gather_epi32(base, _mm256_add_epi32(r1, x1), 4);
    return Lerp8(Lerp8(t00, t10, ax), Lerp8(t01, t11, ax), ay);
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
        __m256 lod = _mm256_load_ps(s->lod + i);
        __m256i level = _mm256_set1_epi32(first);
        if (nearest)
        {
            // level = first + (int)(lod + 0.5), at most last; lod <= 0 keeps the first.
            __m256i up = _mm256_add_epi32(
                level, _mm256_cvttps_epi32(_mm256_add_ps(lod, _mm256_set1_ps(0.5f))));
            up = _mm256_min_epi32(up, _mm256_set1_epi32(last));
            __m256 mag = _mm256_cmp_ps(lod, _mm256_setzero_ps(), _CMP_LE_OQ);
            level = _mm256_blendv_epi8(up, level, _mm256_castps_si256(mag));
        }
        __m256i w = _mm256_i32gather_epi32(p->levelWidth, level, 4);
        __m256i h = _mm256_i32gather_epi32(p->levelHeight, level, 4);
        __m256i off = _mm256_i32gather_epi32(p->levelOffset, level, 4);
        __m256i c =
            Bilinear8(base, _mm256_load_ps(s->u + i), _mm256_load_ps(s->v + i), w, h, off, WU, WV);
        _mm256_store_si256((__m256i*)(s->tex + i), c);
    }
}

// Mul8 of the plain code on the bytes of two vectors: (t + (t >> 8)) >> 8, t = a b + 128.
AVX2 inline __m256i MulBytes(__m256i a, __m256i b)
{
    const __m256i zero = _mm256_setzero_si256(), bias = _mm256_set1_epi16(128);
    __m256i lo = _mm256_add_epi16(
        _mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero)), bias);
    __m256i hi = _mm256_add_epi16(
        _mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero)), bias);
    lo = _mm256_srli_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), 8);
    hi = _mm256_srli_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), 8);
    return _mm256_packus_epi16(lo, hi);
}

AVX2 void CombineModulateColorTextureAlpha(const RasterPipeline*, RasterSpan* s)
{
    const __m256i alpha = _mm256_set1_epi32((int)0xff000000u);
    for (int i = 0; i < s->n; i += 8)
    {
        __m256i t = _mm256_load_si256((const __m256i*)(s->tex + i));
        __m256i d = _mm256_load_si256((const __m256i*)(s->diffuse + i));
        __m256i m = MulBytes(t, _mm256_or_si256(d, alpha)); // alpha: t x 255 = t
        _mm256_store_si256((__m256i*)(s->color + i), m);
    }
}

AVX2 void CombineModulateBoth(const RasterPipeline*, RasterSpan* s)
{
    for (int i = 0; i < s->n; i += 8)
    {
        __m256i t = _mm256_load_si256((const __m256i*)(s->tex + i));
        __m256i d = _mm256_load_si256((const __m256i*)(s->diffuse + i));
        _mm256_store_si256((__m256i*)(s->color + i), MulBytes(t, d));
    }
}

AVX2 void SpecularAdd(const RasterPipeline*, RasterSpan* s)
{
    for (int i = 0; i < s->n; i += 8)
    {
        __m256i c = _mm256_load_si256((const __m256i*)(s->color + i));
        __m256i sp = _mm256_load_si256((const __m256i*)(s->specular + i));
        sp = _mm256_and_si256(sp, _mm256_set1_epi32(0x00ffffff));
        _mm256_store_si256((__m256i*)(s->color + i), _mm256_adds_epu8(c, sp));
    }
}

// ClampByte of the plain code on eight values: 0 up to 0 (and for NaN, which the maximum
// replaces by its second operand), 255 from 255, else rounded.
AVX2 inline __m256i ClampBytes(__m256 v)
{
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
}

AVX2 inline __m256i Channel(const RasterSpan* s, int k, __m256 fi)
{
    __m256 v =
        _mm256_add_ps(_mm256_set1_ps(s->start[k]), _mm256_mul_ps(_mm256_set1_ps(s->step[k]), fi));
    return ClampBytes(v);
}

AVX2 void ShadeGouraud(const RasterPipeline* p, RasterSpan* s)
{
    const bool addSpecular = p->state->specular != 0;
    for (int i = 0; i < s->n; i += 8)
    {
        __m256 fi = LaneIndex(i);
        __m256i c = _mm256_or_si256(
            _mm256_or_si256(_mm256_slli_epi32(Channel(s, RA_A, fi), 24),
                            _mm256_slli_epi32(Channel(s, RA_R, fi), 16)),
            _mm256_or_si256(_mm256_slli_epi32(Channel(s, RA_G, fi), 8), Channel(s, RA_B, fi)));
        _mm256_store_si256((__m256i*)(s->diffuse + i), c);
        if (addSpecular)
        {
            __m256i sp =
                _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(Channel(s, RA_SR, fi), 16),
                                                _mm256_slli_epi32(Channel(s, RA_SG, fi), 8)),
                                Channel(s, RA_SB, fi));
            _mm256_store_si256((__m256i*)(s->specular + i), sp);
        }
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

// The source colour c over the destination d: added, or mixed by c's alpha (each channel
// Mul8(c, a) + Mul8(d, 255 - a), at most 255, so no carry).
template <int BLEND> AVX2 inline __m256i Blend(__m256i c, __m256i d)
{
    if (BLEND == RASTER_BLEND_ADD)
        return _mm256_adds_epu8(c, d);
    __m256i a = _mm256_srli_epi32(c, 24);
    a = _mm256_or_si256(a, _mm256_slli_epi32(a, 8));
    a = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    __m256i ia = _mm256_xor_si256(a, _mm256_set1_epi32(-1));
    return _mm256_adds_epu8(MulBytes(c, a), MulBytes(d, ia));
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
            c = Blend<BLEND>(c, Read16<FMT>(at));
        if (DITHER)
            c = (__m256i)RasterAddDither16<FMT>((RasterU32x8)c, (RasterU32x8)dither);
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
AVX2 inline __m256i MipLevelVec(const RasterPipeline* p, __m256 lod, bool nearest)
{
    __m256i level = _mm256_set1_epi32(p->mipFirst);
    if (!nearest)
        return level;
    __m256i up =
        _mm256_add_epi32(level, _mm256_cvttps_epi32(_mm256_add_ps(lod, _mm256_set1_ps(0.5f))));
    up = _mm256_min_epi32(up, _mm256_set1_epi32(p->mipLast));
    __m256 mag = _mm256_cmp_ps(lod, _mm256_setzero_ps(), _CMP_LE_OQ);
    return _mm256_blendv_epi8(up, level, _mm256_castps_si256(mag));
}

// DepthFromZ of the plain code for depth values wider than a float holds exactly: computed in
// double, (uint32_t)(z * scale + 0.5) for z in [0, 1]. Truncating the non-negative value is
// taking its floor, which is exact in double; the 32-bit range goes through the signed
// conversion shifted by 2^31.
AVX2 inline __m128i DepthFromZWide(__m128 z, double scale)
{
    __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(z), _mm256_set1_pd(scale)),
                              _mm256_set1_pd(0.5));
    v = _mm256_sub_pd(_mm256_floor_pd(v), _mm256_set1_pd(2147483648.0));
    return _mm_xor_si128(_mm256_cvtpd_epi32(v), _mm_set1_epi32((int)0x80000000u));
}

// Depth in buffer units of eight values of z, as DepthFromZ<DEPTH> computes them.
template <int DEPTH> AVX2 inline __m256i DepthUnits(__m256 z)
{
    z = _mm256_min_ps(_mm256_max_ps(z, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    if constexpr (DEPTH == RASTER_DEPTH_16)
        return _mm256_cvttps_epi32(
            _mm256_add_ps(_mm256_mul_ps(z, _mm256_set1_ps(65535.0f)), _mm256_set1_ps(0.5f)));
    const double scale = DEPTH == RASTER_DEPTH_32 ? 4294967295.0 : 16777215.0;
    return _mm256_setr_m128i(DepthFromZWide(_mm256_castps256_ps128(z), scale),
                             DepthFromZWide(_mm256_extractf128_ps(z, 1), scale));
}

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

template <int FMT, int DEPTH, int BLEND, bool DITHER>
AVX2 void Fused(const RasterPipeline* p, RasterSpan* s)
{
    constexpr int cb = RasterColorBytes((RasterColorFormat)FMT),
                  db = RasterDepthBytes((RasterDepthFormat)DEPTH);
    const RasterState* st = p->state;
    const int n = s->n;
    BYTE* row = s->colorRow;
    const bool depth = p->depthTest != nullptr, zwrite = p->depthWrite != nullptr;
    const int zfunc = p->depthFunc;
    const bool gouraud = p->shade == p->shadeGouraud;
    const bool copy = p->combine == RasterCombineCopy;
    const bool modulateAlpha = p->combineKind == RASTER_COMBINE_MODULATE_BOTH;
    const bool addSpecular = st->specular != 0;
    const RasterSampleKind tex = p->sampleKind;
    const bool wu = st->addressU == D3DTADDRESS_WRAP, wv = st->addressV == D3DTADDRESS_WRAP;
    const bool nearest = st->mipFilter != D3DTFP_NONE;

    const __m256 z0 = _mm256_set1_ps(s->start[RA_Z]), dz = _mm256_set1_ps(s->step[RA_Z]);
    const __m256 q0 = _mm256_set1_ps(s->start[RA_Q]), dq = _mm256_set1_ps(s->step[RA_Q]);
    const __m256 u0 = _mm256_set1_ps(s->start[RA_UQ]), du = _mm256_set1_ps(s->step[RA_UQ]);
    const __m256 v0 = _mm256_set1_ps(s->start[RA_VQ]), dv = _mm256_set1_ps(s->step[RA_VQ]);
    const __m256 one = _mm256_set1_ps(1.0f);
    const bool qFlat = s->step[RA_Q] == 0.0f;
    const __m256 w0 = _mm256_div_ps(one, q0);
    LodConstants lc;
    LodSetup(p, s, &lc);
    const RasterTexture* t = st->texture;
    const int* base = t ? (const int*)t->level[0].texels : nullptr;
    const __m256i w0i = t ? _mm256_set1_epi32(t->level[0].width) : _mm256_setzero_si256();
    const __m256i h0i = t ? _mm256_set1_epi32(t->level[0].height) : _mm256_setzero_si256();
    __m256i dither = _mm256_setzero_si256();
    if (DITHER)
        dither = _mm256_loadu_si256((const __m256i*)(Dither(FMT)->v[s->y & 3] + (s->x & 3)));
    const __m256i flatDiffuse = _mm256_set1_epi32((int)p->flatDiffuse);
    const __m256i flatSpecular = _mm256_set1_epi32((int)p->flatSpecular);
    const int targetWidth = p->target->width;
    long written = 0;

    for (int i = 0; i < n; i += 8)
    {
        const int count = n - i < 8 ? n - i : 8;
        alignas(32) BYTE ctmp[8 * cb], ztmp[32];
        BYTE* cat = row + i * cb;
        BYTE* zat = depth || zwrite ? s->depthRow + i * db : nullptr;
        // A short group reads and rewrites whole 8-pixel groups in place (the lanes past the
        // span keep their values) unless that would pass the end of the row; then it goes
        // through a copy.
        // Packed 24-bit depths always go through a copy (eight of them are not a vector).
        const bool viaCopy = count < 8 && s->x + i + 8 > targetWidth;
        const bool zCopy = zat && (viaCopy || DEPTH == RASTER_DEPTH_24);
        if (viaCopy)
        {
            memcpy(ctmp, cat, count * cb);
            cat = ctmp;
        }
        if (zCopy)
        {
            memcpy(ztmp, zat, count * db);
            zat = ztmp;
        }
        const __m256 fi = LaneIndex(i);
        __m256i live = TailMask(count);
        __m256i zi = _mm256_setzero_si256(), zold = _mm256_setzero_si256();
        if (zat)
        {
            zi = DepthUnits<DEPTH>(_mm256_add_ps(z0, _mm256_mul_ps(dz, fi)));
            zold = DepthLoad<DEPTH>(zat);
        }
        if (depth)
            live = _mm256_and_si256(live, DepthTest8<DEPTH>(zfunc, zi, zold));
        int bits = _mm256_movemask_ps(_mm256_castsi256_ps(live));
        if (!bits)
            continue;
        written += __builtin_popcount(bits);

        // Colours.
        __m256i diffuse = flatDiffuse, specular = flatSpecular;
        if (gouraud)
        {
            diffuse = _mm256_or_si256(
                _mm256_or_si256(_mm256_slli_epi32(Channel(s, RA_A, fi), 24),
                                _mm256_slli_epi32(Channel(s, RA_R, fi), 16)),
                _mm256_or_si256(_mm256_slli_epi32(Channel(s, RA_G, fi), 8), Channel(s, RA_B, fi)));
            if (addSpecular)
                specular =
                    _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(Channel(s, RA_SR, fi), 16),
                                                    _mm256_slli_epi32(Channel(s, RA_SG, fi), 8)),
                                    Channel(s, RA_SB, fi));
        }

        // Texture.
        __m256i texel = _mm256_set1_epi32(-1);
        if (tex != RASTER_SAMPLE_WHITE)
        {
            __m256 w = qFlat ? w0 : _mm256_div_ps(one, _mm256_add_ps(q0, _mm256_mul_ps(dq, fi)));
            __m256 u = _mm256_mul_ps(_mm256_add_ps(u0, _mm256_mul_ps(du, fi)), w);
            __m256 v = _mm256_mul_ps(_mm256_add_ps(v0, _mm256_mul_ps(dv, fi)), w);
            if (tex == RASTER_SAMPLE_LINEAR0)
                texel = Bilinear8(base, u, v, w0i, h0i, _mm256_setzero_si256(), wu, wv);
            else
            {
                // w0 where rhw is constant along the row is the same value (q0 + 0 i is q0).
                __m256i level = MipLevelVec(p, LodVec(lc, w, u, v), nearest);
                __m256i lw, lh, off;
                // Usually all eight pixels take the same level: no gathers for its size.
                int l0 = _mm_cvtsi128_si32(_mm256_castsi256_si128(level));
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
                texel = Bilinear8(base, u, v, lw, lh, off, wu, wv);
            }
        }

        // Stage 0 and specular.
        __m256i c;
        if (copy)
            c = texel;
        else if (modulateAlpha)
            c = MulBytes(texel, diffuse);
        else
            c = MulBytes(texel, _mm256_or_si256(diffuse, _mm256_set1_epi32((int)0xff000000u)));
        if (addSpecular)
            c = _mm256_adds_epu8(c, _mm256_and_si256(specular, _mm256_set1_epi32(0x00ffffff)));

        // Blend, dither, write.
        if (BLEND != RASTER_BLEND_NONE)
            c = Blend<BLEND>(c, ColorLoad<FMT>(cat));
        if (DITHER)
            c = (__m256i)RasterAddDither16<FMT>((RasterU32x8)c, (RasterU32x8)dither);
        ColorStore<FMT>(cat, c, live);
        if (viaCopy)
            memcpy(row + i * cb, ctmp, count * cb);
        if (zwrite)
        {
            DepthStore<DEPTH>(zat, zi, zold, live);
            if (zCopy)
                memcpy(s->depthRow + i * db, ztmp, count * db);
        }
    }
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
