// raster_stage.h: what the plain stages of the pixel pipeline share: byte arithmetic on
// A8R8G8B8 colours and the compare of the depth and alpha tests. The stages themselves live
// one kind to a file (raster_depth.cpp, raster_sample.cpp, raster_combine.cpp,
// raster_write.cpp); raster_pipeline.cpp chooses them for a draw and runs them.
#pragma once

#include <stdint.h>
#include "raster_internal.h"

static inline uint32_t Mul8(uint32_t a, uint32_t b) // a * b / 255, rounded
{
    uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

static inline uint32_t ClampByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return (uint32_t)(v + 0.5f);
}

static inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Modulates all four channels of two A8R8G8B8 colours.
static inline uint32_t Modulate4(uint32_t x, uint32_t y)
{
    return Pack(Mul8(x >> 24, y >> 24), Mul8((x >> 16) & 255, (y >> 16) & 255),
                Mul8((x >> 8) & 255, (y >> 8) & 255), Mul8(x & 255, y & 255));
}

// Saturating per-byte add of the colour channels; alpha from x.
static inline uint32_t AddRGB(uint32_t x, uint32_t y)
{
    uint32_t r = ((x >> 16) & 255) + ((y >> 16) & 255);
    uint32_t g = ((x >> 8) & 255) + ((y >> 8) & 255);
    uint32_t b = (x & 255) + (y & 255);
    return (x & 0xff000000u) | ((r > 255 ? 255 : r) << 16) | ((g > 255 ? 255 : g) << 8) |
           (b > 255 ? 255 : b);
}

static inline uint32_t AddSat4(uint32_t x, uint32_t y)
{
    uint32_t a = (x >> 24) + (y >> 24);
    return ((a > 255 ? 255 : a) << 24) | (AddRGB(x, y) & 0x00ffffffu);
}

template <int FUNC> static inline bool Compare(uint32_t a, uint32_t b)
{
    switch (FUNC)
    {
        case D3DCMP_NEVER:
            return false;
        case D3DCMP_LESS:
            return a < b;
        case D3DCMP_EQUAL:
            return a == b;
        case D3DCMP_LESSEQUAL:
            return a <= b;
        case D3DCMP_GREATER:
            return a > b;
        case D3DCMP_NOTEQUAL:
            return a != b;
        case D3DCMP_GREATEREQUAL:
            return a >= b;
        default:
            return true;
    }
}
