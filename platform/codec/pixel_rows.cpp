// pixel_rows.cpp: see pixel_rows.h. One plain routine per job, and its SSE2 and AVX2 forms;
// the table of routines is chosen when the level changes or on first use.
#include "codec/pixel_rows.h"

#include <immintrin.h>
#include <string.h>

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

// ---------------------------------------------------------------------------------------------
// SSE2 (every x86-64 processor)
// ---------------------------------------------------------------------------------------------
// Four pixels zero-extended to 32-bit lanes, widened as Widen.
template <const Terms& T> inline __m128i WidenX4(__m128i v)
{
    __m128i out = _mm_setzero_si128();
    for (int k = 0; k < 6; k++)
    {
        __m128i part = _mm_and_si128(v, _mm_set1_epi32((int)T.mask[k]));
        out = _mm_or_si128(out, T.shift[k] >= 0 ? _mm_slli_epi32(part, T.shift[k])
                                                : _mm_srli_epi32(part, -T.shift[k]));
    }
    return out;
}

template <const Terms& T> void Sse2From16(const void* src, DWORD* dst, int count, DWORD top)
{
    const WORD* s = (const WORD*)src;
    const __m128i zero = _mm_setzero_si128(), t = _mm_set1_epi32((int)top);
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        __m128i v = _mm_loadu_si128((const __m128i*)(s + i));
        __m128i lo = _mm_unpacklo_epi16(v, zero), hi = _mm_unpackhi_epi16(v, zero);
        _mm_storeu_si128((__m128i*)(dst + i), _mm_or_si128(WidenX4<T>(lo), t));
        _mm_storeu_si128((__m128i*)(dst + i + 4), _mm_or_si128(WidenX4<T>(hi), t));
    }
    PlainFrom16<T>(s + i, dst + i, count - i, top);
}

void Sse2Xrgb(const void* src, DWORD* dst, int count, DWORD top)
{
    const BYTE* s = (const BYTE*)src;
    const __m128i mask = _mm_set1_epi32(0x00FFFFFF), t = _mm_set1_epi32((int)top);
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        __m128i v = _mm_loadu_si128((const __m128i*)(s + 4 * i));
        _mm_storeu_si128((__m128i*)(dst + i), _mm_or_si128(_mm_and_si128(v, mask), t));
    }
    PlainXrgb(s + 4 * i, dst + i, count - i, top);
}

// ---------------------------------------------------------------------------------------------
// AVX2
// ---------------------------------------------------------------------------------------------
template <const Terms& T> AVX2 inline __m256i WidenX8(__m256i v)
{
    __m256i out = _mm256_setzero_si256();
    for (int k = 0; k < 6; k++)
    {
        __m256i part = _mm256_and_si256(v, _mm256_set1_epi32((int)T.mask[k]));
        out = _mm256_or_si256(out, T.shift[k] >= 0 ? _mm256_slli_epi32(part, T.shift[k])
                                                   : _mm256_srli_epi32(part, -T.shift[k]));
    }
    return out;
}

template <const Terms& T> AVX2 void Avx2From16(const void* src, DWORD* dst, int count, DWORD top)
{
    const WORD* s = (const WORD*)src;
    const __m256i t = _mm256_set1_epi32((int)top);
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        __m256i lo = _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i*)(s + i)));
        __m256i hi = _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i*)(s + i + 8)));
        _mm256_storeu_si256((__m256i*)(dst + i), _mm256_or_si256(WidenX8<T>(lo), t));
        _mm256_storeu_si256((__m256i*)(dst + i + 8), _mm256_or_si256(WidenX8<T>(hi), t));
    }
    Sse2From16<T>(s + i, dst + i, count - i, top);
}

AVX2 void Avx2Xrgb(const void* src, DWORD* dst, int count, DWORD top)
{
    const BYTE* s = (const BYTE*)src;
    const __m256i mask = _mm256_set1_epi32(0x00FFFFFF), t = _mm256_set1_epi32((int)top);
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        __m256i v = _mm256_loadu_si256((const __m256i*)(s + 4 * i));
        _mm256_storeu_si256((__m256i*)(dst + i), _mm256_or_si256(_mm256_and_si256(v, mask), t));
    }
    Sse2Xrgb(s + 4 * i, dst + i, count - i, top);
}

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

// ---------------------------------------------------------------------------------------------
// Choice
// ---------------------------------------------------------------------------------------------
typedef void (*ConvertFn)(const void* src, DWORD* dst, int count, DWORD top);
typedef void (*ScaleFn)(const DWORD* src, const int* map, DWORD* dst, int count, DWORD top);

struct Routines
{
    ConvertFn from[3]; // by PixelRowFormat
    ScaleFn scale;
};

Routines Choose(CpuLevel level)
{
    if (level >= CPU_AVX2)
        return {{Avx2From16<k565>, Avx2From16<k1555>, Avx2Xrgb}, Avx2Scale};
    if (level >= CPU_SSE2)
        return {{Sse2From16<k565>, Sse2From16<k1555>, Sse2Xrgb}, PlainScale};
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
