// pixel_rows.cpp: see pixel_rows.h. One plain routine per job, and its vector form written once
// (pixel_rows_lanes.h) and built for SSE2 and for AVX2; the table of routines is chosen when the
// level changes or on first use.
#include "codec/pixel_rows.h"

#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#define AVX2 __attribute__((target("avx2")))

namespace
{

// The widening of a 16-bit pixel as six terms: each channel's bits moved to the top of its byte,
// and its top bits to the bottom (a negative shift is to the right).
struct Terms
{
    DWORD mask[6];
    int shift[6];
};
const Terms k565 = {{0xF800, 0xE000, 0x07E0, 0x0600, 0x001F, 0x001C}, {8, 3, 5, -1, 3, -2}};
const Terms k1555 = {{0x7C00, 0x7000, 0x03E0, 0x0380, 0x001F, 0x001C}, {9, 4, 6, 1, 3, -2}};

inline DWORD Widen(const Terms& t, DWORD v)
{
    DWORD out = 0;
    for (int k = 0; k < 6; k++)
        out |= t.shift[k] >= 0 ? (v & t.mask[k]) << t.shift[k] : (v & t.mask[k]) >> -t.shift[k];
    return out;
}

// ---------------------------------------------------------------------------------------------
// Plain
// ---------------------------------------------------------------------------------------------
template <const Terms& T> void PlainFrom16(const void* src, DWORD* dst, int count, DWORD top)
{
    const WORD* s = (const WORD*)src;
    for (int i = 0; i < count; i++)
        dst[i] = Widen(T, s[i]) | top;
}

void PlainXrgb(const void* src, DWORD* dst, int count, DWORD top)
{
    const BYTE* s = (const BYTE*)src;
    for (int i = 0; i < count; i++)
    {
        DWORD v;
        memcpy(&v, s + 4 * i, 4);
        dst[i] = (v & 0x00FFFFFFu) | top;
    }
}

void PlainScale(const DWORD* src, const int* map, DWORD* dst, int count, DWORD top)
{
    for (int i = 0; i < count; i++)
        dst[i] = (src[map[i]] & 0x00FFFFFFu) | top;
}

typedef void (*ConvertFn)(const void* src, DWORD* dst, int count, DWORD top);

#if defined(__x86_64__) || defined(__i386__)
// ---------------------------------------------------------------------------------------------
// Vectors: SSE2 (every x86-64 processor) and AVX2, one source for both widths
// ---------------------------------------------------------------------------------------------
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
namespace rows_sse2
{
#define PIXEL_ROW_LANES 4
#include "pixel_rows_lanes.h"
#undef PIXEL_ROW_LANES
} // namespace rows_sse2

#pragma GCC push_options
#pragma GCC target("avx2")
namespace rows_avx2
{
#define PIXEL_ROW_LANES 8
#include "pixel_rows_lanes.h"
#undef PIXEL_ROW_LANES
} // namespace rows_avx2
#pragma GCC pop_options
#pragma GCC diagnostic pop

template <const Terms& T>
constexpr ConvertFn Sse2From16 = rows_sse2::From16<T, PlainFrom16<T>>;
template <const Terms& T>
constexpr ConvertFn Avx2From16 = rows_avx2::From16<T, Sse2From16<T>>;
constexpr ConvertFn Sse2Xrgb = rows_sse2::Xrgb<PlainXrgb>;
constexpr ConvertFn Avx2Xrgb = rows_avx2::Xrgb<Sse2Xrgb>;

// Scaling gathers its pixels, which only AVX2 can.
AVX2 void Avx2Scale(const DWORD* src, const int* map, DWORD* dst, int count, DWORD top)
{
    const __m256i mask = _mm256_set1_epi32(0x00FFFFFF), t = _mm256_set1_epi32((int)top);
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        __m256i at = _mm256_loadu_si256((const __m256i*)(map + i));
        __m256i v = _mm256_i32gather_epi32((const int*)src, at, 4);
        _mm256_storeu_si256((__m256i*)(dst + i), _mm256_or_si256(_mm256_and_si256(v, mask), t));
    }
    PlainScale(src, map + i, dst + i, count - i, top);
}

#endif

// ---------------------------------------------------------------------------------------------
// Choice
// ---------------------------------------------------------------------------------------------
typedef void (*ScaleFn)(const DWORD* src, const int* map, DWORD* dst, int count, DWORD top);

struct Routines
{
    ConvertFn from[3]; // by PixelRowFormat
    ScaleFn scale;
};

Routines Choose(CpuLevel level)
{
#if !defined(__x86_64__) && !defined(__i386__)
    (void)level; // the plain routines, which the compiler gives the target's vectors
#else
    if (level >= CPU_AVX2)
        return {{Avx2From16<k565>, Avx2From16<k1555>, Avx2Xrgb}, Avx2Scale};
    if (level >= CPU_SSE2)
        return {{Sse2From16<k565>, Sse2From16<k1555>, Sse2Xrgb}, PlainScale};
#endif
    return {{PlainFrom16<k565>, PlainFrom16<k1555>, PlainXrgb}, PlainScale};
}

const Routines& Current()
{
    static Routines routines = Choose(CpuLevelSupported());
    return routines;
}

} // namespace

CpuLevel PixelRowsSetSimdLevel(CpuLevel level)
{
    const CpuLevel use = CpuLevelLimit(level);
    const_cast<Routines&>(Current()) = Choose(use);
    return use;
}

void PixelRowToXrgb(PixelRowFormat from, const void* src, DWORD* dst, int count, BYTE top)
{
    if (count > 0 && (unsigned)from < 3)
        Current().from[from](src, dst, count, (DWORD)top << 24);
}

void PixelScaleMap(int srcCount, int count, int* map)
{
    for (int x = 0; x < count; x++)
        map[x] = (int)((long long)x * srcCount / count);
}

void PixelScaleRow(const DWORD* src, const int* map, DWORD* dst, int count, BYTE top)
{
    if (count > 0)
        Current().scale(src, map, dst, count, (DWORD)top << 24);
}
