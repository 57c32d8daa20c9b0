// raster_pixel16.h: 16-bit colour pixels (565 and X1R5G5B5) widened to A8R8G8B8 and back,
// and the ordered dither before the narrowing, on the lanes of raster_lanes.h (one pixel in
// each 32-bit lane, any width). They work as ColorRead, ColorWrite and DitherChannel of the
// plain code do, pixel for pixel.
#pragma once

#include <stdint.h>
#include "raster_lanes.h"

#define RASTER_PIXEL16_INLINE RASTER_LANES_INLINE

// 565 or 555 values (zero-extended into their lanes) to A8R8G8B8 with alpha 255; each
// channel's top bits are repeated below it, so that full intensity stays 255.
template <int FMT, class V> RASTER_PIXEL16_INLINE V RasterWiden16(V c)
{
    V r, g, b;
    if (FMT == RASTER_COLOR_RGB565)
    {
        r = (c >> 11) & 31;
        g = (c >> 5) & 63;
        g = (g << 2) | (g >> 4);
    }
    else
    {
        r = (c >> 10) & 31;
        g = (c >> 5) & 31;
        g = (g << 3) | (g >> 2);
    }
    b = c & 31;
    r = (r << 3) | (r >> 2);
    b = (b << 3) | (b >> 2);
    return 0xff000000u | ((r << 16) | ((g << 8) | b));
}

// A8R8G8B8 to 565 or 555 values in the low 16 bits of their lanes (each channel truncated).
template <int FMT, class V> RASTER_PIXEL16_INLINE V RasterNarrow16(V c)
{
    V r = (c >> (16 + 3)) & 31;
    V b = (c >> 3) & 31;
    if (FMT == RASTER_COLOR_RGB565)
    {
        V g = (c >> (8 + 2)) & 63;
        return (r << 11) | ((g << 5) | b);
    }
    V g = (c >> (8 + 3)) & 31;
    return (r << 10) | ((g << 5) | b);
}

// DitherChannel of the plain code on A8R8G8B8 pixels: each channel's repeated low bits taken
// away, then the thresholds `dither` added, channel by channel (at most 255: no carry between
// bytes).
template <int FMT, class V> RASTER_PIXEL16_INLINE V RasterAddDither16(V c, V dither)
{
    typedef uint8_t Bytes __attribute__((vector_size(sizeof(V))));
    V repeated = (c >> 5) & (FMT == RASTER_COLOR_RGB565 ? 0x00070007u : 0x00070707u);
    if (FMT == RASTER_COLOR_RGB565)
        repeated |= (c >> 6) & 0x00000300u;
    return (V)(((Bytes)c - (Bytes)repeated) + (Bytes)dither);
}
