// raster_lanes.h: the steps of the pixel pipeline that every vector width shares, written once.
//
// The lanes are GCC vectors of any width with one pixel in each 32-bit lane (RasterU32x8 for
// the 8-lane AVX2 code, RasterU32x16 for the 16-lane AVX-512 code); each step does what its
// plain counterpart in raster_pipeline.cpp does, operation for operation, so the pixels do not
// depend on the width. What stays in the files of each instruction set is only what differs
// by instruction set: loading and gathering texels, masks, and how spans are packed into
// vectors.
//
// A few steps have no single GCC vector operation that rounds or saturates as the instruction
// does (float minimum and maximum with their NaN rule, floor, saturating byte addition, the
// conversion of wide depths); they are the "primitives" below, one intrinsic per width.
//
// The file that includes this one names its instruction set first, as the attribute
// RASTER_LANES_TARGET; the functions are compiled with it, always inlined, and have internal
// linkage, so the files built for different instruction sets never share a copy.
#pragma once

#include <stdint.h>

// The bilinear filter's step on a pair of texels: each channel (a (256 - f) + b f + 128) >> 8,
// with f in 0..256 (256: all of b), rounded to the nearest step as Direct3D filters (a
// truncating step leaves every filtered texel up to a step dark, half a step on average). This
// and RasterLerp below are the one place its weights and rounding are decided, the plain
// stages using this form and every vector width the other; they compute the same bytes and
// change together.
static inline uint32_t RasterLerpPixel(uint32_t a, uint32_t b, uint32_t f)
{
    const uint32_t half = 0x00800080u;
    uint32_t rb =
        (((a & 0x00ff00ffu) * (256 - f) + (b & 0x00ff00ffu) * f + half) >> 8) & 0x00ff00ffu;
    uint32_t ag =
        ((((a >> 8) & 0x00ff00ffu) * (256 - f) + ((b >> 8) & 0x00ff00ffu) * f + half)) &
        0xff00ff00u;
    return rb | ag;
}

// The plain stages include this file for RasterLerpPixel alone, without naming an instruction
// set; the vector steps below are only for the files that do.
#ifdef RASTER_LANES_TARGET

#include <immintrin.h>
#include "raster_internal.h"

#define RASTER_LANES_INLINE static inline __attribute__((always_inline)) RASTER_LANES_TARGET

typedef float RasterF32x8 __attribute__((vector_size(32)));
typedef float RasterF32x16 __attribute__((vector_size(64)));
typedef int32_t RasterI32x8 __attribute__((vector_size(32)));
typedef int32_t RasterI32x16 __attribute__((vector_size(64)));
typedef uint32_t RasterU32x8 __attribute__((vector_size(32)));
typedef uint32_t RasterU32x16 __attribute__((vector_size(64)));

// The vectors of one width, named from any vector of that width.
template <class V> struct RasterLanesOf
{
    static constexpr int N = sizeof(V) / 4;
    typedef float F __attribute__((vector_size(sizeof(V))));
    typedef int32_t I __attribute__((vector_size(sizeof(V))));
    typedef uint32_t U __attribute__((vector_size(sizeof(V))));
    typedef uint16_t U16 __attribute__((vector_size(sizeof(V))));
    typedef uint8_t U8 __attribute__((vector_size(sizeof(V))));
};
#define RASTER_F(V) typename RasterLanesOf<V>::F
#define RASTER_I(V) typename RasterLanesOf<V>::I
#define RASTER_U(V) typename RasterLanesOf<V>::U

// ---------------------------------------------------------------------------------------------
// Primitives
// ---------------------------------------------------------------------------------------------
// maxps and minps: the second operand where either is NaN.
template <class F> RASTER_LANES_INLINE F RasterMax(F a, F b)
{
    if constexpr (sizeof(F) == 32)
        return (F)_mm256_max_ps((__m256)a, (__m256)b);
    else
        return (F)_mm512_max_ps((__m512)a, (__m512)b);
}
template <class F> RASTER_LANES_INLINE F RasterMin(F a, F b)
{
    if constexpr (sizeof(F) == 32)
        return (F)_mm256_min_ps((__m256)a, (__m256)b);
    else
        return (F)_mm512_min_ps((__m512)a, (__m512)b);
}

// floor(f) as integers, for |f| below 2^31.
template <class F> RASTER_LANES_INLINE RASTER_I(F) RasterFloorToInt(F f)
{
    typedef RASTER_I(F) I;
    if constexpr (sizeof(F) == 32)
        return (I)_mm256_cvttps_epi32(_mm256_floor_ps((__m256)f));
    else
        return (I)_mm512_cvt_roundps_epi32((__m512)f, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}

// Each byte a + b, at most 255.
template <class U> RASTER_LANES_INLINE U RasterAddSat8(U a, U b)
{
    if constexpr (sizeof(U) == 32)
        return (U)_mm256_adds_epu8((__m256i)a, (__m256i)b);
    else
        return (U)_mm512_adds_epu8((__m512i)a, (__m512i)b);
}

// Four of RasterDepthWide's values with AVX2: truncating the non-negative value is taking its
// floor, exact in double; the 32-bit range goes through the signed conversion shifted by 2^31.
template <class M> RASTER_LANES_INLINE __m128i RasterDepthWide4(M z, double scale)
{
    __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(z), _mm256_set1_pd(scale)),
                              _mm256_set1_pd(0.5));
    v = _mm256_sub_pd(_mm256_floor_pd(v), _mm256_set1_pd(2147483648.0));
    return _mm_xor_si128(_mm256_cvtpd_epi32(v), _mm_set1_epi32((int)0x80000000u));
}

// Bytes to 16-bit values and back: the low and high bytes of each 64-bit group (the order
// the unpack instructions give), and the packing that undoes it (values at most 255).
template <class U> RASTER_LANES_INLINE typename RasterLanesOf<U>::U16 RasterBytesLo(U a)
{
    typedef typename RasterLanesOf<U>::U16 U16;
    if constexpr (sizeof(U) == 32)
        return (U16)_mm256_unpacklo_epi8((__m256i)a, _mm256_setzero_si256());
    else
        return (U16)_mm512_unpacklo_epi8((__m512i)a, _mm512_setzero_si512());
}
template <class U> RASTER_LANES_INLINE typename RasterLanesOf<U>::U16 RasterBytesHi(U a)
{
    typedef typename RasterLanesOf<U>::U16 U16;
    if constexpr (sizeof(U) == 32)
        return (U16)_mm256_unpackhi_epi8((__m256i)a, _mm256_setzero_si256());
    else
        return (U16)_mm512_unpackhi_epi8((__m512i)a, _mm512_setzero_si512());
}
template <class U16>
RASTER_LANES_INLINE typename RasterLanesOf<U16>::U RasterPackBytes(U16 lo, U16 hi)
{
    typedef typename RasterLanesOf<U16>::U U;
    if constexpr (sizeof(U16) == 32)
        return (U)_mm256_packus_epi16((__m256i)lo, (__m256i)hi);
    else
        return (U)_mm512_packus_epi16((__m512i)lo, (__m512i)hi);
}

// (uint32_t)(z * scale + 0.5) computed in double, for z in [0, 1]: DepthFromZ of the plain code
// for depths wider than a float holds exactly.
template <class F> RASTER_LANES_INLINE RASTER_U(F) RasterDepthWide(F z, double scale)
{
    typedef RASTER_U(F) U;
    if constexpr (sizeof(F) == 32)
    {
        const __m256 v = (__m256)z;
        return (U)_mm256_setr_m128i(RasterDepthWide4<__m128>(_mm256_castps256_ps128(v), scale),
                                    RasterDepthWide4<__m128>(_mm256_extractf128_ps(v, 1), scale));
    }
    else
    {
        const __m512 v = (__m512)z;
        const __m512d s = _mm512_set1_pd(scale), half = _mm512_set1_pd(0.5);
        __m512d lo = _mm512_add_pd(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(v)), s),
                                   half);
        __m512d hi = _mm512_add_pd(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_extractf32x8_ps(v, 1)), s),
                                   half);
        return (U)_mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epu32(lo)),
                                     _mm512_cvttpd_epu32(hi), 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Positions and attributes
// ---------------------------------------------------------------------------------------------
// x in every lane, bit for bit (adding it to a zero vector would turn -0 into +0).
template <class V, class T> RASTER_LANES_INLINE V RasterSplat(T x)
{
    if constexpr (sizeof(V) == 32)
        return V{x, x, x, x, x, x, x, x};
    else
        return V{x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x};
}
// 0, 1, 2, ... one a lane.
template <class F> RASTER_LANES_INLINE F RasterIota(void)
{
    if constexpr (sizeof(F) == 32)
        return F{0, 1, 2, 3, 4, 5, 6, 7};
    else
        return F{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
}

// The pixel offsets i, i + 1, ... of the lanes, as floats.
template <class F> RASTER_LANES_INLINE F RasterLaneIndex(int i)
{
    return RasterSplat<F>((float)i) + RasterIota<F>();
}

// ClampByte of the plain code: 0 up to 0 (and for NaN), 255 from 255, else rounded.
template <class F> RASTER_LANES_INLINE RASTER_I(F) RasterClampBytes(F v)
{
    v = RasterMin(RasterMax(v, F{}), RasterSplat<F>(255.0f));
    return __builtin_convertvector(v + 0.5f, RASTER_I(F));
}

// Channels of 0..255 put together as A8R8G8B8 (alpha from `a`) or as R8G8B8 (a zero).
template <class I> RASTER_LANES_INLINE RASTER_U(I) RasterArgb(I a, I r, I g, I b)
{
    typedef RASTER_U(I) U;
    return ((U)a << 24 | (U)r << 16) | ((U)g << 8 | (U)b);
}

// ---------------------------------------------------------------------------------------------
// Texture coordinates and filtering
// ---------------------------------------------------------------------------------------------
// Fixed8(t * size - 0.5) of the plain code: a coordinate in 1/256 texel, centres on whole ones.
template <class F> RASTER_LANES_INLINE RASTER_I(F) RasterFixed8Centre(F t, F size)
{
    F f = (t * size - 0.5f) * 256.0f;
    f = RasterMax(f, RasterSplat<F>(-1.0e9f)); // NaN becomes the bound, as in Fixed8
    f = RasterMin(f, RasterSplat<F>(1.0e9f));
    return RasterFloorToInt(f);
}

// Texel coordinates along one axis, the texel of `c0` and the next: wrapped on a power-of-two
// size, or clamped.
template <class I> RASTER_LANES_INLINE void RasterAxis(I c0, bool wrap, I size, I* a, I* b)
{
    const I c1 = c0 + 1, hi = size - 1;
    if (wrap)
    {
        *a = c0 & hi;
        *b = c1 & hi;
        return;
    }
    const I zero = I{};
    I a0 = c0 > zero ? c0 : zero, b0 = c1 > zero ? c1 : zero;
    *a = a0 < hi ? a0 : hi;
    *b = b0 < hi ? b0 : hi;
}

// RasterLerpPixel on the lanes of texel pairs (f in 0..255), each channel in 16 bits.
template <class U> RASTER_LANES_INLINE U RasterLerp(U a, U b, U f)
{
    typedef typename RasterLanesOf<U>::U16 U16;
    // Red and blue in the low bytes of the 16-bit halves, alpha and green in the high ones.
    const U16 a16 = (U16)a, b16 = (U16)b;
    const U16 f2 = (U16)(f | (f << 16));
    const U16 g2 = 256 - f2;
    // At most 255 * 256 + 128: the sums with their half step stay within 16 bits.
    const U16 rb = (a16 & 0xff) * g2 + (b16 & 0xff) * f2 + 128;
    const U16 ag = (a16 >> 8) * g2 + (b16 >> 8) * f2 + 128;
    return (U)((rb >> 8) | (ag & 0xff00));
}

// The bilinear filter of the four texels around each sample point (q[0], q[1] on the upper
// row, q[2], q[3] on the lower, left then right), the weights the low bytes of the fixed-point
// coordinates.
//
// This is the one place the filter's weights and rounding are decided for every vector width.
template <class U, class I> RASTER_LANES_INLINE U RasterBilinearMix(const U* q, I fu, I fv)
{
    const U ax = (U)fu & 255u, ay = (U)fv & 255u;
    return RasterLerp(RasterLerp(q[0], q[1], ax), RasterLerp(q[2], q[3], ax), ay);
}

// The level of detail (RasterComputeLod of the plain code), log2 of the texels a pixel covers:
// the larger of the two screen axes' squared texel steps, its log2 from the exponent and a
// cubic in the mantissa, halved, plus the bias; -100 where no texel step is positive, at most
// 30. w is 1 / rhw at the pixels; the steps are per pixel along x and along y.
template <class F> struct RasterLod
{
    F dq, du, dv, dqy, duy, dvy, tw, th, bias;

    RASTER_LANES_TARGET inline __attribute__((always_inline)) F At(F w, F u, F v) const
    {
        typedef RASTER_I(F) I;
        typedef RASTER_U(F) U;
        const F ux = ((du - u * dq) * w) * tw, vx = ((dv - v * dq) * w) * th;
        const F uy = ((duy - u * dqy) * w) * tw, vy = ((dvy - v * dqy) * w) * th;
        const F rx = ux * ux + vx * vx, ry = uy * uy + vy * vy;
        const F r = RasterMax(rx, ry);
        const U bits = (U)r;
        const F e = __builtin_convertvector((I)(bits >> 23) - 127, F);
        const F m = (F)((bits & 0x007fffffu) | 0x3f800000u);
        const F t = m - 1.0f;
        F poly = RASTER_LOG2_C2 + t * RASTER_LOG2_C3;
        poly = RASTER_LOG2_C1 + t * poly;
        const F lg = e + t * poly;
        F lod = 0.5f * lg + bias;
        lod = r > F{} ? lod : RasterSplat<F>(-100.0f);
        return RasterMin(lod, RasterSplat<F>(30.0f));
    }
};

// The level each lane samples: with nearest mipmapping first + (int)(lod + 0.5), at most
// `last`, and `first` where lod <= 0 (magnified); `first` without mipmapping.
template <class F>
RASTER_LANES_INLINE RASTER_I(F) RasterMipLevel(F lod, int first, int last, bool nearest)
{
    typedef RASTER_I(F) I;
    const I level = RasterSplat<I>(first);
    if (!nearest)
        return level;
    I up = level + __builtin_convertvector(lod + 0.5f, I);
    up = up < last ? up : RasterSplat<I>(last);
    return lod <= F{} ? level : up;
}

// ---------------------------------------------------------------------------------------------
// Depth, colour
// ---------------------------------------------------------------------------------------------
// Depth in buffer units of z, as DepthFromZ<DEPTH> of the plain code: in float for 16-bit
// depths, in double for the wider ones.
template <int DEPTH, class F> RASTER_LANES_INLINE RASTER_U(F) RasterDepthUnits(F z)
{
    z = RasterMin(RasterMax(z, F{}), RasterSplat<F>(1.0f));
    if constexpr (DEPTH == RASTER_DEPTH_16)
        return (RASTER_U(F))__builtin_convertvector(z * 65535.0f + 0.5f, RASTER_I(F));
    else
        return RasterDepthWide(z, DEPTH == RASTER_DEPTH_32 ? 4294967295.0 : 16777215.0);
}

// Mul8 of the plain code on each byte: (t + (t >> 8)) >> 8, t = a b + 128.
template <class U> RASTER_LANES_INLINE U RasterMulBytes(U a, U b)
{
    typedef typename RasterLanesOf<U>::U16 U16;
    U16 lo = RasterBytesLo(a) * RasterBytesLo(b) + 128;
    U16 hi = RasterBytesHi(a) * RasterBytesHi(b) + 128;
    lo = (lo + (lo >> 8)) >> 8;
    hi = (hi + (hi >> 8)) >> 8;
    return RasterPackBytes(lo, hi);
}

// Texture stage 0 and the specular add, as the combine stages of the plain code do them: the
// texel as it is (`copy`), or modulated by the diffuse colour, alpha too (`modulateAlpha`) or
// alpha from the texture; then the specular colour added, at most 255 a channel.
template <class U>
RASTER_LANES_INLINE U RasterCombine(U texel, U diffuse, U specular, bool copy, bool modulateAlpha,
                                    bool addSpecular)
{
    U c;
    if (copy)
        c = texel;
    else if (modulateAlpha)
        c = RasterMulBytes(texel, diffuse);
    else
        c = RasterMulBytes(texel, diffuse | 0xff000000u); // alpha: t x 255 = t
    if (addSpecular)
        c = RasterAddSat8(c, specular & 0x00ffffffu);
    return c;
}

// The source colour c over the destination d: added, or mixed by c's alpha (each channel
// Mul8(c, a) + Mul8(d, 255 - a), at most 255, so no carry).
template <int BLEND, class U> RASTER_LANES_INLINE U RasterBlend(U c, U d)
{
    if (BLEND == RASTER_BLEND_ADD)
        return RasterAddSat8(c, d);
    U a = c >> 24;
    a |= a << 8;
    a |= a << 16;
    return RasterAddSat8(RasterMulBytes(c, a), RasterMulBytes(d, ~a));
}

#endif // RASTER_LANES_TARGET
