// Two rows of RGB pixels exchanged, each pixel turned into the toolkit's blue, green, red on
// the way: the step that makes stb_image's top-down RGB rows the toolkit's bottom-up record.
#include "glimtex.h"

#include <string.h>

#include "cpu_level.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace
{

__attribute__((target("avx2"))) inline void Store12(BYTE* p, __m128i v)
{
    _mm_storel_epi64((__m128i*)p, v);
    const int last = _mm_extract_epi32(v, 2);
    memcpy(p + 8, &last, 4);
}

// Four pixels at a time while 16 bytes can be read inside the rows; returns the bytes done.
__attribute__((target("avx2"))) size_t SwapTurnedVector(BYTE* a, BYTE* b, size_t bytes)
{
    const __m128i turn = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
    size_t x = 0;
    for (; x + 16 <= bytes; x += 12)
    {
        // Both loaded before either is stored: a row exchanged with itself is only turned.
        const __m128i va = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(a + x)), turn);
        const __m128i vb = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(b + x)), turn);
        Store12(a + x, vb);
        Store12(b + x, va);
    }
    return x;
}

} // namespace
#endif

void GlimtexSwapRowsTurned(BYTE* a, BYTE* b, size_t bytes)
{
    size_t x = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (CpuLevelSupported() >= CPU_AVX2)
        x = SwapTurnedVector(a, b, bytes);
#endif
    for (; x + 3 <= bytes; x += 3)
    {
        const BYTE ar = a[x], ag = a[x + 1], ab = a[x + 2];
        a[x] = b[x + 2];
        a[x + 1] = b[x + 1];
        a[x + 2] = b[x];
        b[x] = ab;
        b[x + 1] = ag;
        b[x + 2] = ar;
    }
}
