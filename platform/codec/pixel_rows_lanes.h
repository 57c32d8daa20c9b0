// pixel_rows_lanes.h: the vector forms of pixel_rows.cpp's routines, written once for every
// width. pixel_rows.cpp includes this file once per instruction set, inside a namespace of its
// own, with PIXEL_ROW_LANES set to the lanes of 32 bits the vectors hold (4: SSE2, 8: AVX2)
// and the instruction set enabled around it. Each routine converts the leading pixels in
// whole vectors and returns how many it did; the caller finishes the rest with a narrower form.
//
// Not guarded: it is meant to be included more than once.

typedef uint32_t Lanes __attribute__((vector_size(4 * PIXEL_ROW_LANES)));
typedef uint16_t Halves __attribute__((vector_size(2 * PIXEL_ROW_LANES)));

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

// 16-bit pixels to X8R8G8B8, two vectors at a time.
template <const Terms& T> int From16(const WORD* s, DWORD* dst, int count, DWORD top)
{
    int i = 0;
    for (; i + 2 * PIXEL_ROW_LANES <= count; i += 2 * PIXEL_ROW_LANES)
        for (int half = 0; half < 2; half++)
        {
            const int at = i + half * PIXEL_ROW_LANES;
            Halves h;
            memcpy(&h, s + at, sizeof h);
            const Lanes v = WidenLanes<T>(__builtin_convertvector(h, Lanes)) | top;
            memcpy(dst + at, &v, sizeof v);
        }
    return i;
}

// 32-bit pixels with their top byte replaced.
inline int Xrgb(const BYTE* s, DWORD* dst, int count, DWORD top)
{
    int i = 0;
    for (; i + PIXEL_ROW_LANES <= count; i += PIXEL_ROW_LANES)
    {
        Lanes v;
        memcpy(&v, s + 4 * i, sizeof v);
        v = (v & 0x00FFFFFFu) | top;
        memcpy(dst + i, &v, sizeof v);
    }
    return i;
}
