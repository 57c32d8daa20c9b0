// raster_depth.cpp: the depth stages of the plain pipeline (test, write) for every depth
// format and compare, and their choice for a draw.
#include "raster_stage.h"

// Converts interpolated z to the integer units of the depth buffer, compares it with the stored
// value and later writes it back. The test stage fills depth and live for the span; the write
// stage reads both, so it must come after the test and after any stage that clears live. Format
// and compare are template parameters, and RasterChooseDepth picks the matching instances for the
// target and state.
DWORD RasterDepthMax(RasterDepthFormat format)
{
    switch (format)
    {
        case RASTER_DEPTH_16:
            return 0xffffu;
        case RASTER_DEPTH_24:
        case RASTER_DEPTH_24S8:
            return 0xffffffu;
        case RASTER_DEPTH_32:
            return 0xffffffffu;
        default:
            return 0;
    }
}

template <int FMT> static inline uint32_t DepthRead(const BYTE* p, int i)
{
    switch (FMT)
    {
        case RASTER_DEPTH_16:
            return ((const uint16_t*)p)[i];
        case RASTER_DEPTH_24:
            // Three bytes per pixel, lowest first: 56 34 12 in memory reads as 0x123456. Reading
            // by bytes avoids unaligned access and touching the next pixel.
            return p[i * 3] | (p[i * 3 + 1] << 8) | ((uint32_t)p[i * 3 + 2] << 16);
        case RASTER_DEPTH_24S8:
            return ((const uint32_t*)p)[i] >> 8;
        default:
            return ((const uint32_t*)p)[i];
    }
}

template <int FMT> static inline void DepthWriteOne(BYTE* p, int i, uint32_t z)
{
    switch (FMT)
    {
        case RASTER_DEPTH_16:
            ((uint16_t*)p)[i] = (uint16_t)z;
            break;
        case RASTER_DEPTH_24:
            p[i * 3] = (BYTE)z;
            p[i * 3 + 1] = (BYTE)(z >> 8);
            p[i * 3 + 2] = (BYTE)(z >> 16);
            break;
        // Depth occupies the upper 24 bits; the low byte is read back and kept, so 0xABCDEF
        // written over 0x11223344 leaves 0xABCDEF44.
        case RASTER_DEPTH_24S8:
            ((uint32_t*)p)[i] = (z << 8) | (((uint32_t*)p)[i] & 0xffu);
            break;
        default:
            ((uint32_t*)p)[i] = z;
            break;
    }
}

template <int FMT> static inline uint32_t DepthFromZ(float z)
{
    // Written as a negated comparison so that NaN also becomes 0 and never reaches the integer
    // conversion.
    if (!(z > 0.0f))
        z = 0.0f;
    if (z > 1.0f)
        z = 1.0f;
    // Double is needed here: as a float, 4294967295 rounds up to 4294967296, which does not fit in
    // 32 bits when z is 1.
    if (FMT == RASTER_DEPTH_32)
        return (uint32_t)((double)z * 4294967295.0 + 0.5);
    // Float is precise enough for 16 bits: z = 1 gives 65535.5, which truncates to 65535.
    if (FMT == RASTER_DEPTH_16)
        return (uint32_t)(z * 65535.0f + 0.5f);
    // In float, 16777215.5 would round to 16777216 and overflow 24 bits at z = 1, hence double
    // again.
    return (uint32_t)((double)z * 16777215.0 + 0.5);
}

template <int FMT, int FUNC> static bool DepthTest(RasterSpan* s)
{
    const float z0 = s->start[RA_Z], dz = s->step[RA_Z];
    const BYTE* row = s->depthRow;
    int any = 0;
    for (int i = 0; i < s->n; i++)
    {
        uint32_t z = DepthFromZ<FMT>(z0 + dz * (float)i);
        // Stored for failing pixels too; DepthWrite looks at live before using it.
        s->depth[i] = z;
        bool pass = Compare<FUNC>(z, DepthRead<FMT>(row, i));
        // Assigned, not ANDed: the depth stage starts the live flags afresh for each span.
        s->live[i] = pass;
        any |= pass;
    }
    return any != 0;
}

template <int FMT> static void DepthWrite(const RasterPipeline*, RasterSpan* s)
{
    // Pixels may have been killed since the depth test, for instance by the alpha test, so live is
    // checked again here.
    for (int i = 0; i < s->n; i++)
        if (s->live[i])
            DepthWriteOne<FMT>(s->depthRow, i, s->depth[i]);
}

// Depth values for a span when the depth test is off but writing is on.
template <int FMT> static bool DepthNoTest(RasterSpan* s)
{
    const float z0 = s->start[RA_Z], dz = s->step[RA_Z];
    for (int i = 0; i < s->n; i++)
    {
        s->depth[i] = DepthFromZ<FMT>(z0 + dz * (float)i);
        s->live[i] = 1;
    }
    return true;
}

template <int FMT> static RasterDepthTestFn PickDepthTest(D3DCMPFUNC f)
{
    switch (f)
    {
        case D3DCMP_NEVER:
            return DepthTest<FMT, D3DCMP_NEVER>;
        case D3DCMP_LESS:
            return DepthTest<FMT, D3DCMP_LESS>;
        case D3DCMP_EQUAL:
            return DepthTest<FMT, D3DCMP_EQUAL>;
        case D3DCMP_LESSEQUAL:
            return DepthTest<FMT, D3DCMP_LESSEQUAL>;
        case D3DCMP_GREATER:
            return DepthTest<FMT, D3DCMP_GREATER>;
        case D3DCMP_NOTEQUAL:
            return DepthTest<FMT, D3DCMP_NOTEQUAL>;
        case D3DCMP_GREATEREQUAL:
            return DepthTest<FMT, D3DCMP_GREATEREQUAL>;
        // ALWAYS lands here, and so skips reading the buffer while still producing the values
        // DepthWrite needs.
        default:
            return DepthNoTest<FMT>;
    }
}

void RasterChooseDepth(RasterPipeline* p, const RasterTarget* target, const RasterState* st)
{
    // With z disabled nothing is written either, whatever zWrite says; the depth pointers keep the
    // values the caller gave them.
    if (!st->zEnable || !target->depth || target->depthFormat == RASTER_DEPTH_NONE)
        return;
    const D3DCMPFUNC f = st->zFunc;
    p->depthFunc = f;
    switch (target->depthFormat)
    {
        case RASTER_DEPTH_16:
            p->depthTest = PickDepthTest<RASTER_DEPTH_16>(f);
            if (st->zWrite)
                p->depthWrite = DepthWrite<RASTER_DEPTH_16>;
            break;
        case RASTER_DEPTH_24:
            p->depthTest = PickDepthTest<RASTER_DEPTH_24>(f);
            if (st->zWrite)
                p->depthWrite = DepthWrite<RASTER_DEPTH_24>;
            break;
        case RASTER_DEPTH_24S8:
            p->depthTest = PickDepthTest<RASTER_DEPTH_24S8>(f);
            if (st->zWrite)
                p->depthWrite = DepthWrite<RASTER_DEPTH_24S8>;
            break;
        default:
            p->depthTest = PickDepthTest<RASTER_DEPTH_32>(f);
            if (st->zWrite)
                p->depthWrite = DepthWrite<RASTER_DEPTH_32>;
            break;
    }
    // A test that always passes and writes nothing need not run at all.
    if (f == D3DCMP_ALWAYS && !st->zWrite)
        p->depthTest = nullptr;
}
