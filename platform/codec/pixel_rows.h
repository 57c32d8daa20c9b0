// pixel_rows.h: rows of pixels turned into 32-bit X8R8G8B8, as a picture goes to the screen:
// the 16- and 32-bit formats a program draws in, and rows scaled to another width. Vector code
// where the processor has it (SSE2, AVX2); the bytes are those of the plain code either way.
#pragma once

#include <windows.h>
#include "cpu_level.h"

enum PixelRowFormat
{
    PIXEL_ROW_RGB565,   // 16 bits: 5 red, 6 green, 5 blue
    PIXEL_ROW_XRGB1555, // 16 bits: X1R5G5B5
    PIXEL_ROW_XRGB8888, // 32 bits: X8R8G8B8 (the top byte is not read)
};

// `count` pixels of `src` as X8R8G8B8 with `top` as their top byte: 5- and 6-bit channels
// widened to 8 bits by repeating their bits (all ones stays all ones), as DirectDraw reads them.
void PixelRowToXrgb(PixelRowFormat from, const void* src, DWORD* dst, int count, BYTE top);

// Nearest-neighbour scaling of rows from `srcCount` to `count` pixels: map[x] is the source
// pixel of pixel x, x * srcCount / count rounded down.
void PixelScaleMap(int srcCount, int count, int* map);
// dst[x] = src[map[x]] for x below count, with `top` as the top byte.
void PixelScaleRow(const DWORD* src, const int* map, DWORD* dst, int count, BYTE top);

// The vector code used, for tests and comparisons: plain, SSE2, or AVX2 from CPU_AVX2 up (the
// default is the processor's highest). Returns the level now in effect, lower than asked where
// the processor stops.
CpuLevel PixelRowsSetSimdLevel(CpuLevel level);
