// pixel_rows_lanes.h: the vector forms of pixel_rows.cpp's routines, written once for every
// width. pixel_rows.cpp includes this file once per instruction set, inside a namespace of its
// own, with PIXEL_ROW_LANES set to the lanes of 32 bits the vectors hold (4: SSE2, 8: AVX2)
// and the instruction set enabled around it. Each routine converts the leading pixels in
// whole vectors and hands the rest to the narrower form it is given.
//
// Not guarded: it is meant to be included more than once.

typedef uint32_t Lanes __attribute__((vector_size(4 * PIXEL_ROW_LANES)));

// PIXEL_ROW_LANES 16-bit pixels zero-extended into the lanes: the instruction set's widening
// load (GCC's own conversion of the vectors takes several steps).
inline __attribute__((always_inline)) Lanes Load16(const WORD* p)
{
#if PIXEL_ROW_LANES == 8
    return (Lanes)_mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i*)p));
#else
    return (Lanes)_mm_unpacklo_epi16(_mm_loadl_epi64((const __m128i*)p), _mm_setzero_si128());
#endif
}

// The 16-bit pixels of `v` (zero-extended into their lanes) widened as Widen does.
template <const Terms& T> inline __attribute__((always_inline)) Lanes WidenLanes(Lanes v)
{
    Lanes out = Lanes{};
    for (int k = 0; k < 6; k++)
    {
        const Lanes part = v & T.mask[k];
        out |= T.shift[k] >= 0 ? part << T.shift[k] : part >> -T.shift[k];
    }
    return out;
}

// 16-bit pixels to X8R8G8B8, two vectors at a time; `Rest` (a narrower form) for the pixels
// that fill no whole pair of vectors.
template <const Terms& T, ConvertFn Rest>
void From16(const void* src, DWORD* dst, int count, DWORD top)
{
    const WORD* s = (const WORD*)src;
    int i = 0;
    for (; i + 2 * PIXEL_ROW_LANES <= count; i += 2 * PIXEL_ROW_LANES)
        for (int half = 0; half < 2; half++)
        {
            const int at = i + half * PIXEL_ROW_LANES;
            const Lanes v = WidenLanes<T>(Load16(s + at)) | top;
            memcpy(dst + at, &v, sizeof v);
        }
    Rest(s + i, dst + i, count - i, top);
}

// 32-bit pixels with their top byte replaced; `Rest` for those that fill no whole vector.
template <ConvertFn Rest> void Xrgb(const void* src, DWORD* dst, int count, DWORD top)
{
    const BYTE* s = (const BYTE*)src;
    int i = 0;
    for (; i + PIXEL_ROW_LANES <= count; i += PIXEL_ROW_LANES)
    {
        Lanes v;
        memcpy(&v, s + 4 * i, sizeof v);
        v = (v & 0x00FFFFFFu) | top;
        memcpy(dst + i, &v, sizeof v);
    }
    Rest(s + 4 * i, dst + i, count - i, top);
}
