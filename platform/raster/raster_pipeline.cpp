// raster_pipeline.cpp: the per-pixel stages, specialised by template and chosen once per
// draw call, so the loops below never switch on formats or states.
#include <math.h>
#include <string.h>
#include "raster_internal.h"

// ---------------------------------------------------------------------------------------------
// Small colour helpers
// ---------------------------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------------------------
// Depth
// ---------------------------------------------------------------------------------------------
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
    if (!(z > 0.0f))
        z = 0.0f;
    if (z > 1.0f)
        z = 1.0f;
    if (FMT == RASTER_DEPTH_32)
        return (uint32_t)((double)z * 4294967295.0 + 0.5);
    if (FMT == RASTER_DEPTH_16)
        return (uint32_t)(z * 65535.0f + 0.5f);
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
        s->depth[i] = z;
        bool pass = Compare<FUNC>(z, DepthRead<FMT>(row, i));
        s->live[i] = pass;
        any |= pass;
    }
    return any != 0;
}

template <int FMT> static void DepthWrite(const RasterPipeline*, RasterSpan* s)
{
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
        default:
            return DepthNoTest<FMT>;
    }
}

// ---------------------------------------------------------------------------------------------
// Shading
// ---------------------------------------------------------------------------------------------
static void ShadeGouraud(const RasterPipeline* p, RasterSpan* s)
{
    const float* a = s->start;
    const float* d = s->step;
    for (int i = 0; i < s->n; i++)
    {
        float fi = (float)i;
        s->diffuse[i] = Pack(ClampByte(a[RA_A] + d[RA_A] * fi), ClampByte(a[RA_R] + d[RA_R] * fi),
                             ClampByte(a[RA_G] + d[RA_G] * fi), ClampByte(a[RA_B] + d[RA_B] * fi));
    }
    if (p->state->specular)
        for (int i = 0; i < s->n; i++)
        {
            float fi = (float)i;
            s->specular[i] =
                Pack(0, ClampByte(a[RA_SR] + d[RA_SR] * fi), ClampByte(a[RA_SG] + d[RA_SG] * fi),
                     ClampByte(a[RA_SB] + d[RA_SB] * fi));
        }
}

static void ShadeFlat(const RasterPipeline* p, RasterSpan* s)
{
    for (int i = 0; i < s->n; i++)
        s->diffuse[i] = p->flatDiffuse;
    if (p->state->specular)
        for (int i = 0; i < s->n; i++)
            s->specular[i] = p->flatSpecular;
}

// ---------------------------------------------------------------------------------------------
// Texture sampling
// ---------------------------------------------------------------------------------------------
// log2 for the level of detail: exponent plus a cubic on the mantissa (within 0.01, which
// is plenty to pick and blend levels). The vector stage computes the same operations.
static inline float Log2Approx(float r)
{
    uint32_t b;
    memcpy(&b, &r, sizeof(b));
    float e = (float)((int)(b >> 23) - 127);
    uint32_t mb = (b & 0x007fffffu) | 0x3f800000u;
    float m;
    memcpy(&m, &mb, sizeof(m));
    float t = m - 1.0f;
    return e + t * (RASTER_LOG2_C1 + t * (RASTER_LOG2_C2 + t * RASTER_LOG2_C3));
}

// Level of detail per pixel from the texture coordinates already in s->u, s->v.
void RasterComputeLod(const RasterPipeline* p, RasterSpan* s)
{
    const float q0 = s->start[RA_Q], dq = s->step[RA_Q];
    const float du = s->step[RA_UQ], dv = s->step[RA_VQ];
    // d(u)/dx = (d(uq)/dx - u d(q)/dx) / q, the same for y; the level of detail is log2 of the
    // larger of the two screen-axis footprints, in texels of level 0.
    const float dqy = s->stepY[RA_Q], duy = s->stepY[RA_UQ], dvy = s->stepY[RA_VQ];
    const float tw = p->texWidth0, th = p->texHeight0;
    for (int i = 0; i < s->n; i++)
    {
        float fi = (float)i;
        float w = 1.0f / (q0 + dq * fi);
        float u = s->u[i], v = s->v[i];
        float ux = (du - u * dq) * w * tw, vx = (dv - v * dq) * w * th;
        float uy = (duy - u * dqy) * w * tw, vy = (dvy - v * dqy) * w * th;
        float rx = ux * ux + vx * vx, ry = uy * uy + vy * vy;
        float r = rx > ry ? rx : ry;
        float lod = r > 0.0f ? 0.5f * Log2Approx(r) + p->state->mipLodBias : -100.0f;
        s->lod[i] = lod < 30.0f ? lod : 30.0f; // also catches an infinite footprint
    }
}

static void TexCoords(const RasterPipeline* p, RasterSpan* s)
{
    const float q0 = s->start[RA_Q], dq = s->step[RA_Q];
    const float u0 = s->start[RA_UQ], du = s->step[RA_UQ];
    const float v0 = s->start[RA_VQ], dv = s->step[RA_VQ];
    for (int i = 0; i < s->n; i++)
    {
        float fi = (float)i;
        float w = 1.0f / (q0 + dq * fi);
        s->u[i] = (u0 + du * fi) * w;
        s->v[i] = (v0 + dv * fi) * w;
    }
    if (p->needLod)
        RasterComputeLod(p, s);
}

enum
{
    ADDR_WRAP,
    ADDR_MIRROR,
    ADDR_CLAMP
};

template <int MODE> static inline int Address(int i, int size)
{
    if (MODE == ADDR_CLAMP)
        return i < 0 ? 0 : (i >= size ? size - 1 : i);
    if (MODE == ADDR_WRAP)
    {
        if ((size & (size - 1)) == 0)
            return i & (size - 1);
        int m = i % size;
        return m < 0 ? m + size : m;
    }
    int period = size * 2;
    int m = i % period;
    if (m < 0)
        m += period;
    return m < size ? m : period - 1 - m;
}

// Texel coordinate in 1/256 texel, kept well inside int range.
static inline int Fixed8(float t)
{
    float f = t * 256.0f;
    if (!(f > -1.0e9f))
        f = -1.0e9f;
    if (f > 1.0e9f)
        f = 1.0e9f;
    return (int)floorf(f);
}

static inline uint32_t Lerp2(uint32_t a, uint32_t b, uint32_t f) // f in 0..256
{
    uint32_t rb = (((a & 0x00ff00ffu) * (256 - f) + (b & 0x00ff00ffu) * f) >> 8) & 0x00ff00ffu;
    uint32_t ag =
        ((((a >> 8) & 0x00ff00ffu) * (256 - f) + ((b >> 8) & 0x00ff00ffu) * f)) & 0xff00ff00u;
    return rb | ag;
}

template <int AU, int AV>
static inline uint32_t SamplePoint(const RasterTextureLevel& l, float u, float v)
{
    int x = Address<AU>(Fixed8(u * (float)l.width) >> 8, l.width);
    int y = Address<AV>(Fixed8(v * (float)l.height) >> 8, l.height);
    return l.texels[y * l.width + x];
}

template <int AU, int AV>
static inline uint32_t SampleLinear(const RasterTextureLevel& l, float u, float v)
{
    int fu = Fixed8(u * (float)l.width - 0.5f);
    int fv = Fixed8(v * (float)l.height - 0.5f);
    int x0 = fu >> 8, y0 = fv >> 8;
    uint32_t ax = (uint32_t)(fu & 255), ay = (uint32_t)(fv & 255);
    int x1 = Address<AU>(x0 + 1, l.width), y1 = Address<AV>(y0 + 1, l.height);
    x0 = Address<AU>(x0, l.width);
    y0 = Address<AV>(y0, l.height);
    const DWORD* r0 = l.texels + y0 * l.width;
    const DWORD* r1 = l.texels + y1 * l.width;
    uint32_t top = Lerp2(r0[x0], r0[x1], ax);
    uint32_t bottom = Lerp2(r1[x0], r1[x1], ax);
    return Lerp2(top, bottom, ay);
}

// One level, one filter for the whole span (no level of detail needed).
template <int AU, int AV, bool LINEAR>
static void SampleLevel0(const RasterPipeline* p, RasterSpan* s)
{
    TexCoords(p, s);
    const RasterTextureLevel& l = p->state->texture->level[0];
    for (int i = 0; i < s->n; i++)
        s->tex[i] = LINEAR ? SampleLinear<AU, AV>(l, s->u[i], s->v[i])
                           : SamplePoint<AU, AV>(l, s->u[i], s->v[i]);
}

// Level of detail per pixel: magnification below 0, minification (with mipmaps) above.
template <int AU, int AV> static void SampleMip(const RasterPipeline* p, RasterSpan* s)
{
    TexCoords(p, s);
    const RasterState* st = p->state;
    const RasterTexture* t = st->texture;
    const bool magLinear = st->magFilter != D3DTFG_POINT;
    const bool minLinear = st->minFilter != D3DTFN_POINT;
    int first = (int)st->maxMipLevel;
    int last = t->levelCount - 1;
    if (first > last)
        first = last;
    for (int i = 0; i < s->n; i++)
    {
        float lod = s->lod[i];
        float u = s->u[i], v = s->v[i];
        if (lod <= 0.0f)
        {
            const RasterTextureLevel& l = t->level[first];
            s->tex[i] = magLinear ? SampleLinear<AU, AV>(l, u, v) : SamplePoint<AU, AV>(l, u, v);
            continue;
        }
        if (st->mipFilter == D3DTFP_LINEAR && last > first)
        {
            float f = lod + (float)first;
            int l0 = (int)f;
            if (l0 >= last)
            {
                const RasterTextureLevel& l = t->level[last];
                s->tex[i] =
                    minLinear ? SampleLinear<AU, AV>(l, u, v) : SamplePoint<AU, AV>(l, u, v);
                continue;
            }
            uint32_t frac = (uint32_t)((f - (float)l0) * 256.0f);
            const RasterTextureLevel& la = t->level[l0];
            const RasterTextureLevel& lb = t->level[l0 + 1];
            uint32_t a = minLinear ? SampleLinear<AU, AV>(la, u, v) : SamplePoint<AU, AV>(la, u, v);
            uint32_t b = minLinear ? SampleLinear<AU, AV>(lb, u, v) : SamplePoint<AU, AV>(lb, u, v);
            s->tex[i] = Lerp2(a, b, frac > 256 ? 256 : frac);
            continue;
        }
        int level = first;
        if (st->mipFilter != D3DTFP_NONE)
        {
            // Nearest level: level k serves footprints from 2^(k-0.5) to 2^(k+0.5) texels.
            level = first + (int)(lod + 0.5f);
            if (level > last)
                level = last;
        }
        const RasterTextureLevel& l = t->level[level];
        s->tex[i] = minLinear ? SampleLinear<AU, AV>(l, u, v) : SamplePoint<AU, AV>(l, u, v);
    }
}

static void SampleWhite(const RasterPipeline*, RasterSpan* s)
{
    for (int i = 0; i < s->n; i++)
        s->tex[i] = 0xffffffffu;
}

template <int AU, int AV> static RasterStageFn PickSampler(bool mip, bool linear)
{
    if (mip)
        return SampleMip<AU, AV>;
    return linear ? SampleLevel0<AU, AV, true> : SampleLevel0<AU, AV, false>;
}

template <int AU> static RasterStageFn PickSamplerV(int av, bool mip, bool linear)
{
    switch (av)
    {
        case ADDR_WRAP:
            return PickSampler<AU, ADDR_WRAP>(mip, linear);
        case ADDR_MIRROR:
            return PickSampler<AU, ADDR_MIRROR>(mip, linear);
        default:
            return PickSampler<AU, ADDR_CLAMP>(mip, linear);
    }
}

static int AddressKind(D3DTEXTUREADDRESS a)
{
    if (a == D3DTADDRESS_MIRROR)
        return ADDR_MIRROR;
    if (a == D3DTADDRESS_CLAMP || a == D3DTADDRESS_BORDER)
        return ADDR_CLAMP;
    return ADDR_WRAP;
}

// ---------------------------------------------------------------------------------------------
// Texture combine (stage 0)
// ---------------------------------------------------------------------------------------------
static bool UsesTexture(DWORD arg)
{
    return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE;
}

// The argument array for a stage argument, with its modifiers applied into `tmp` if needed.
static const uint32_t* Argument(const RasterPipeline* p, RasterSpan* s, DWORD arg, uint32_t* tmp)
{
    const uint32_t* src;
    switch (arg & D3DTA_SELECTMASK)
    {
        case D3DTA_TEXTURE:
            src = s->tex;
            break;
        case D3DTA_SPECULAR:
            src = s->specular;
            break;
        case D3DTA_TFACTOR:
            for (int i = 0; i < s->n; i++)
                tmp[i] = p->state->textureFactor;
            src = tmp;
            break;
        default:
            src = s->diffuse;
            break; // DIFFUSE, and CURRENT at stage 0
    }
    if (arg & D3DTA_COMPLEMENT)
    {
        for (int i = 0; i < s->n; i++)
            tmp[i] = ~src[i];
        src = tmp;
    }
    if (arg & D3DTA_ALPHAREPLICATE)
    {
        for (int i = 0; i < s->n; i++)
            tmp[i] = (src[i] >> 24) * 0x01010101u;
        src = tmp;
    }
    return src;
}

// Applies `op` to all four channels of a and b into out.
static void Operation(D3DTEXTUREOP op, int n, const uint32_t* a, const uint32_t* b,
                      const uint32_t* diffuse, const uint32_t* tex, uint32_t factor, uint32_t* out)
{
    switch (op)
    {
        case D3DTOP_SELECTARG1:
            memcpy(out, a, n * sizeof(uint32_t));
            break;
        case D3DTOP_SELECTARG2:
            memcpy(out, b, n * sizeof(uint32_t));
            break;
        case D3DTOP_MODULATE:
            for (int i = 0; i < n; i++)
                out[i] = Modulate4(a[i], b[i]);
            break;
        case D3DTOP_MODULATE2X:
        case D3DTOP_MODULATE4X:
        {
            int shift = op == D3DTOP_MODULATE2X ? 1 : 2;
            for (int i = 0; i < n; i++)
            {
                uint32_t m = Modulate4(a[i], b[i]), r = 0;
                for (int c = 0; c < 32; c += 8)
                {
                    uint32_t v = ((m >> c) & 255) << shift;
                    r |= (v > 255 ? 255 : v) << c;
                }
                out[i] = r;
            }
            break;
        }
        case D3DTOP_ADD:
            for (int i = 0; i < n; i++)
                out[i] = AddSat4(a[i], b[i]);
            break;
        case D3DTOP_ADDSIGNED:
        case D3DTOP_SUBTRACT:
            for (int i = 0; i < n; i++)
            {
                uint32_t r = 0;
                for (int c = 0; c < 32; c += 8)
                {
                    int x = (int)((a[i] >> c) & 255), y = (int)((b[i] >> c) & 255);
                    int v = op == D3DTOP_SUBTRACT ? x - y : x + y - 128;
                    r |= (uint32_t)(v < 0 ? 0 : (v > 255 ? 255 : v)) << c;
                }
                out[i] = r;
            }
            break;
        case D3DTOP_BLENDDIFFUSEALPHA:
        case D3DTOP_BLENDTEXTUREALPHA:
        case D3DTOP_BLENDFACTORALPHA:
            for (int i = 0; i < n; i++)
            {
                uint32_t al = op == D3DTOP_BLENDDIFFUSEALPHA   ? diffuse[i] >> 24
                              : op == D3DTOP_BLENDTEXTUREALPHA ? tex[i] >> 24
                                                               : factor >> 24;
                uint32_t r = 0;
                for (int c = 0; c < 32; c += 8)
                    r |= (Mul8((a[i] >> c) & 255, al) + Mul8((b[i] >> c) & 255, 255 - al)) << c;
                out[i] = r;
            }
            break;
        default: // DISABLE and operations this rasteriser does not do: the first argument
            memcpy(out, a, n * sizeof(uint32_t));
            break;
    }
}

// Default stage 0: colour = texture x diffuse, alpha = texture.
static void CombineModulateColorTextureAlpha(const RasterPipeline*, RasterSpan* s)
{
    for (int i = 0; i < s->n; i++)
    {
        uint32_t t = s->tex[i], d = s->diffuse[i];
        s->color[i] = Pack(t >> 24, Mul8((t >> 16) & 255, (d >> 16) & 255),
                           Mul8((t >> 8) & 255, (d >> 8) & 255), Mul8(t & 255, d & 255));
    }
}

static void CombineModulateBoth(const RasterPipeline*, RasterSpan* s)
{
    for (int i = 0; i < s->n; i++)
        s->color[i] = Modulate4(s->tex[i], s->diffuse[i]);
}

static void CombineGeneric(const RasterPipeline* p, RasterSpan* s)
{
    const RasterState* st = p->state;
    const int n = s->n;
    // Colour channels into s->color, alpha into s->scratch-like temporaries.
    uint32_t tmpA[RASTER_CHUNK], tmpB[RASTER_CHUNK], alpha[RASTER_CHUNK];
    if (st->colorOp == D3DTOP_DISABLE)
        memcpy(s->color, s->diffuse, n * sizeof(uint32_t));
    else
    {
        const uint32_t* a = Argument(p, s, st->colorArg1, tmpA);
        const uint32_t* b = Argument(p, s, st->colorArg2, tmpB);
        Operation(st->colorOp, n, a, b, s->diffuse, s->tex, st->textureFactor, s->color);
    }
    if (st->alphaOp == D3DTOP_DISABLE || st->colorOp == D3DTOP_DISABLE)
        memcpy(alpha, s->diffuse, n * sizeof(uint32_t));
    else
    {
        const uint32_t* a = Argument(p, s, st->alphaArg1, tmpA);
        const uint32_t* b = Argument(p, s, st->alphaArg2, tmpB);
        Operation(st->alphaOp, n, a, b, s->diffuse, s->tex, st->textureFactor, alpha);
    }
    for (int i = 0; i < n; i++)
        s->color[i] = (s->color[i] & 0x00ffffffu) | (alpha[i] & 0xff000000u);
}

static void SpecularAdd(const RasterPipeline*, RasterSpan* s)
{
    for (int i = 0; i < s->n; i++)
        s->color[i] = AddRGB(s->color[i], s->specular[i]);
}

template <int FUNC> static void AlphaTest(const RasterPipeline* p, RasterSpan* s)
{
    const uint32_t ref = p->state->alphaRef & 255;
    for (int i = 0; i < s->n; i++)
        s->live[i] &= Compare<FUNC>(s->color[i] >> 24, ref);
}

static RasterStageFn PickAlphaTest(D3DCMPFUNC f)
{
    switch (f)
    {
        case D3DCMP_NEVER:
            return AlphaTest<D3DCMP_NEVER>;
        case D3DCMP_LESS:
            return AlphaTest<D3DCMP_LESS>;
        case D3DCMP_EQUAL:
            return AlphaTest<D3DCMP_EQUAL>;
        case D3DCMP_LESSEQUAL:
            return AlphaTest<D3DCMP_LESSEQUAL>;
        case D3DCMP_GREATER:
            return AlphaTest<D3DCMP_GREATER>;
        case D3DCMP_NOTEQUAL:
            return AlphaTest<D3DCMP_NOTEQUAL>;
        case D3DCMP_GREATEREQUAL:
            return AlphaTest<D3DCMP_GREATEREQUAL>;
        default:
            return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Colour buffer formats
// ---------------------------------------------------------------------------------------------
// 4x4 ordered dither thresholds, 0..15.
static const uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

template <int FMT> static inline uint32_t ColorRead(const BYTE* p, int i)
{
    switch (FMT)
    {
        case RASTER_COLOR_RGB565:
        {
            uint32_t c = ((const uint16_t*)p)[i];
            uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
            return Pack(255, (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
        }
        case RASTER_COLOR_RGB555:
        {
            uint32_t c = ((const uint16_t*)p)[i];
            uint32_t r = (c >> 10) & 31, g = (c >> 5) & 31, b = c & 31;
            return Pack(255, (r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
        }
        case RASTER_COLOR_RGB888:
            return Pack(255, p[i * 3 + 2], p[i * 3 + 1], p[i * 3]);
        default:
            return ((const uint32_t*)p)[i] | 0xff000000u;
    }
}

// Ordered dither of one channel of `bits` bits (5 or 6), threshold d in 0..15. The values the
// target holds exactly are those ColorRead widens to, k << (8 - bits) with its top bits
// repeated below; taking the repeated bits away first leaves k in the top bits and, below
// them, only the part the target cannot hold, so a colour read back from the target is
// written back unchanged and the threshold spreads only the rest.
template <int BITS> static inline uint32_t DitherChannel(uint32_t v, int d)
{
    v -= v >> BITS;
    return v + ((uint32_t)d >> (BITS - 4));
}

template <int FMT, bool DITHER> static inline void ColorWrite(BYTE* p, int i, uint32_t c, int d)
{
    uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    switch (FMT)
    {
        case RASTER_COLOR_RGB565:
            if (DITHER)
            {
                r = DitherChannel<5>(r, d);
                g = DitherChannel<6>(g, d);
                b = DitherChannel<5>(b, d);
            }
            ((uint16_t*)p)[i] = (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            break;
        case RASTER_COLOR_RGB555:
            if (DITHER)
            {
                r = DitherChannel<5>(r, d);
                g = DitherChannel<5>(g, d);
                b = DitherChannel<5>(b, d);
            }
            ((uint16_t*)p)[i] = (uint16_t)(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
            break;
        case RASTER_COLOR_RGB888:
            p[i * 3] = (BYTE)b;
            p[i * 3 + 1] = (BYTE)g;
            p[i * 3 + 2] = (BYTE)r;
            break;
        default:
            ((uint32_t*)p)[i] = c & 0x00ffffffu;
            break;
    }
}

// One factor array for all pixels of the span, per channel.
static void BlendFactor(D3DBLEND f, int n, const uint32_t* src, const uint32_t* dst, uint32_t* out)
{
    switch (f)
    {
        case D3DBLEND_ZERO:
            for (int i = 0; i < n; i++)
                out[i] = 0;
            break;
        case D3DBLEND_ONE:
            for (int i = 0; i < n; i++)
                out[i] = 0xffffffffu;
            break;
        case D3DBLEND_SRCCOLOR:
            memcpy(out, src, n * sizeof(uint32_t));
            break;
        case D3DBLEND_INVSRCCOLOR:
            for (int i = 0; i < n; i++)
                out[i] = ~src[i];
            break;
        case D3DBLEND_SRCALPHA:
            for (int i = 0; i < n; i++)
                out[i] = (src[i] >> 24) * 0x01010101u;
            break;
        case D3DBLEND_INVSRCALPHA:
            for (int i = 0; i < n; i++)
                out[i] = (255 - (src[i] >> 24)) * 0x01010101u;
            break;
        case D3DBLEND_DESTALPHA:
            for (int i = 0; i < n; i++)
                out[i] = (dst[i] >> 24) * 0x01010101u;
            break;
        case D3DBLEND_INVDESTALPHA:
            for (int i = 0; i < n; i++)
                out[i] = (255 - (dst[i] >> 24)) * 0x01010101u;
            break;
        case D3DBLEND_DESTCOLOR:
            memcpy(out, dst, n * sizeof(uint32_t));
            break;
        case D3DBLEND_INVDESTCOLOR:
            for (int i = 0; i < n; i++)
                out[i] = ~dst[i];
            break;
        case D3DBLEND_SRCALPHASAT:
            for (int i = 0; i < n; i++)
            {
                uint32_t as = src[i] >> 24, ad = 255 - (dst[i] >> 24);
                out[i] = 0xff000000u | ((as < ad ? as : ad) * 0x010101u);
            }
            break;
        default:
            for (int i = 0; i < n; i++)
                out[i] = 0xffffffffu;
            break;
    }
}

template <int FMT, int BLEND, bool DITHER> static void Write(const RasterPipeline* p, RasterSpan* s)
{
    const int n = s->n;
    BYTE* row = s->colorRow;
    const uint8_t* bayer = kBayer[s->y & 3];
    int x0 = s->x;
    if (BLEND == RASTER_BLEND_GENERIC)
    {
        for (int i = 0; i < n; i++)
            s->dst[i] = ColorRead<FMT>(row, i);
        D3DBLEND sb = p->state->srcBlend, db = p->state->dstBlend;
        if (sb == D3DBLEND_BOTHSRCALPHA)
        {
            sb = D3DBLEND_SRCALPHA;
            db = D3DBLEND_INVSRCALPHA;
        }
        else if (sb == D3DBLEND_BOTHINVSRCALPHA)
        {
            sb = D3DBLEND_INVSRCALPHA;
            db = D3DBLEND_SRCALPHA;
        }
        BlendFactor(sb, n, s->color, s->dst, s->srcFactor);
        BlendFactor(db, n, s->color, s->dst, s->dstFactor);
    }
    long written = 0;
    for (int i = 0; i < n; i++)
    {
        if (!s->live[i])
            continue;
        uint32_t c = s->color[i];
        if (BLEND == RASTER_BLEND_ADD)
            c = AddRGB(c, ColorRead<FMT>(row, i));
        else if (BLEND == RASTER_BLEND_ALPHA)
        {
            uint32_t d = ColorRead<FMT>(row, i);
            uint32_t a = c >> 24;
            uint32_t r = Mul8((c >> 16) & 255, a) + Mul8((d >> 16) & 255, 255 - a);
            uint32_t g = Mul8((c >> 8) & 255, a) + Mul8((d >> 8) & 255, 255 - a);
            uint32_t b = Mul8(c & 255, a) + Mul8(d & 255, 255 - a);
            c = Pack(255, r > 255 ? 255 : r, g > 255 ? 255 : g, b > 255 ? 255 : b);
        }
        else if (BLEND == RASTER_BLEND_GENERIC)
        {
            uint32_t d = s->dst[i], fs = s->srcFactor[i], fd = s->dstFactor[i], out = 0;
            for (int ch = 0; ch < 32; ch += 8)
            {
                uint32_t v = Mul8((c >> ch) & 255, (fs >> ch) & 255) +
                             Mul8((d >> ch) & 255, (fd >> ch) & 255);
                out |= (v > 255 ? 255 : v) << ch;
            }
            c = out;
        }
        ColorWrite<FMT, DITHER>(row, i, c, bayer[(x0 + i) & 3]);
        written++;
    }
    ((RasterPipeline*)p)->pixelsWritten += written;
}

template <int FMT, bool DITHER> static RasterStageFn PickWriteBlend(int blend)
{
    switch (blend)
    {
        case RASTER_BLEND_NONE:
            return Write<FMT, RASTER_BLEND_NONE, DITHER>;
        case RASTER_BLEND_ADD:
            return Write<FMT, RASTER_BLEND_ADD, DITHER>;
        case RASTER_BLEND_ALPHA:
            return Write<FMT, RASTER_BLEND_ALPHA, DITHER>;
        default:
            return Write<FMT, RASTER_BLEND_GENERIC, DITHER>;
    }
}

static CpuLevel g_simdLevel = CpuLevelSupported();

void RasterSetSimd(BOOL on)
{
    g_simdLevel = on ? CpuLevelSupported() : CPU_PLAIN;
}

CpuLevel RasterSetSimdLevel(CpuLevel level)
{
    g_simdLevel = CpuLevelLimit(level);
    return g_simdLevel;
}

// ---------------------------------------------------------------------------------------------
// Building and running the pipeline
// ---------------------------------------------------------------------------------------------
// The last pipeline built on this thread and what it was built from. A pipeline depends on
// the state, on the layout of the texture levels, on the target's formats and size and on the
// vector level, never on the pixels of either: a draw that agrees in all of them (the usual
// case, draw after draw of one object) takes the kept pipeline as it is.
namespace
{
struct KeptPipeline
{
    bool valid;
    CpuLevel simdLevel;
    RasterTarget target; // memory pointers replaced by whether there is memory
    RasterState state;
    RasterTexture texture; // *state.texture, when there is one
    RasterPipeline pipe;
};
thread_local KeptPipeline t_kept;

RasterTarget TargetKey(const RasterTarget* t)
{
    RasterTarget key;
    memset(&key, 0, sizeof(key));
    key.color = t->color ? (BYTE*)1 : nullptr;
    key.colorPitch = t->colorPitch;
    key.colorFormat = t->colorFormat;
    key.depth = t->depth ? (BYTE*)1 : nullptr;
    key.depthPitch = t->depthPitch;
    key.depthFormat = t->depthFormat;
    key.width = t->width;
    key.height = t->height;
    return key;
}

bool TakeKeptPipeline(RasterPipeline* p, const RasterTarget* target, const RasterState* st)
{
    const KeptPipeline& k = t_kept;
    if (!k.valid || k.simdLevel != g_simdLevel)
        return false;
    RasterTarget key = TargetKey(target);
    if (memcmp(&key, &k.target, sizeof(key)) != 0 || memcmp(st, &k.state, sizeof(*st)) != 0 ||
        (st->texture && memcmp(st->texture, &k.texture, sizeof(RasterTexture)) != 0))
        return false;
    *p = k.pipe;
    p->target = target;
    p->state = st;
    return true;
}

void KeepPipeline(const RasterPipeline* p, const RasterTarget* target, const RasterState* st)
{
    KeptPipeline& k = t_kept;
    k.valid = true;
    k.simdLevel = g_simdLevel;
    k.target = TargetKey(target);
    memcpy(&k.state, st, sizeof(*st));
    if (st->texture)
        memcpy(&k.texture, st->texture, sizeof(RasterTexture));
    k.pipe = *p;
}
} // namespace

// Fills in p->fusable and p->fusedDepth.
static void DecideFused(RasterPipeline* p)
{
    const RasterTarget* t = p->target;
    const bool depth = p->depthTest || p->depthWrite;
    p->fusedDepth = depth ? t->depthFormat : RASTER_DEPTH_16;
    bool formats;
    switch (t->colorFormat)
    {
        case RASTER_COLOR_RGB565:
        case RASTER_COLOR_RGB555:
            formats = p->fusedDepth == RASTER_DEPTH_16;
            break;
        case RASTER_COLOR_XRGB8888:
            formats = true;
            break;
        default:
            formats = false;
            break;
    }
    p->fusable = formats && p->combineKind != RASTER_COMBINE_GENERIC && !p->alphaTest &&
                 p->blendKind != RASTER_BLEND_GENERIC &&
                 (p->sampleKind == RASTER_SAMPLE_WHITE || p->sampleKind == RASTER_SAMPLE_LINEAR0 ||
                  p->sampleKind == RASTER_SAMPLE_MIP_LINEAR);
}

void RasterBuildPipeline(RasterPipeline* p, const RasterTarget* target, const RasterState* st)
{
    if (TakeKeptPipeline(p, target, st))
        return;
    memset(p, 0, sizeof(*p));
    p->target = target;
    p->state = st;

    // Depth.
    bool depth = st->zEnable && target->depth && target->depthFormat != RASTER_DEPTH_NONE;
    if (depth)
    {
        D3DCMPFUNC f = st->zFunc;
        p->depthFunc = f;
        switch (target->depthFormat)
        {
            case RASTER_DEPTH_16:
                p->depthTest = PickDepthTest<RASTER_DEPTH_16>(f);
                break;
            case RASTER_DEPTH_24:
                p->depthTest = PickDepthTest<RASTER_DEPTH_24>(f);
                break;
            case RASTER_DEPTH_24S8:
                p->depthTest = PickDepthTest<RASTER_DEPTH_24S8>(f);
                break;
            default:
                p->depthTest = PickDepthTest<RASTER_DEPTH_32>(f);
                break;
        }
        if (st->zWrite)
            switch (target->depthFormat)
            {
                case RASTER_DEPTH_16:
                    p->depthWrite = DepthWrite<RASTER_DEPTH_16>;
                    break;
                case RASTER_DEPTH_24:
                    p->depthWrite = DepthWrite<RASTER_DEPTH_24>;
                    break;
                case RASTER_DEPTH_24S8:
                    p->depthWrite = DepthWrite<RASTER_DEPTH_24S8>;
                    break;
                default:
                    p->depthWrite = DepthWrite<RASTER_DEPTH_32>;
                    break;
            }
        // A test that always passes and writes nothing need not run at all.
        if (f == D3DCMP_ALWAYS && !st->zWrite)
            p->depthTest = nullptr;
    }

    p->flat = st->shadeMode == D3DSHADE_FLAT;
    p->shadeGouraud = ShadeGouraud;
    p->shadeFlat = ShadeFlat;
    p->shade = p->flat ? ShadeFlat : ShadeGouraud;

    // Texture: read only when an enabled operation takes it as an argument.
    bool colorOn = st->colorOp != D3DTOP_DISABLE;
    bool alphaOn = colorOn && st->alphaOp != D3DTOP_DISABLE;
    bool texUsed = (colorOn && (UsesTexture(st->colorArg1) || UsesTexture(st->colorArg2) ||
                                st->colorOp == D3DTOP_BLENDTEXTUREALPHA)) ||
                   (alphaOn && (UsesTexture(st->alphaArg1) || UsesTexture(st->alphaArg2) ||
                                st->alphaOp == D3DTOP_BLENDTEXTUREALPHA));
    const RasterTexture* t = st->texture;
    p->sampleKind = RASTER_SAMPLE_NONE;
    if (!texUsed)
        p->sample = nullptr;
    else if (!t || t->levelCount < 1)
    {
        p->sample = SampleWhite;
        p->sampleKind = RASTER_SAMPLE_WHITE;
    }
    else
    {
        bool magLinear = st->magFilter != D3DTFG_POINT;
        bool minLinear = st->minFilter != D3DTFN_POINT;
        bool mips = st->mipFilter != D3DTFP_NONE && t->levelCount > 1;
        bool mip = mips || magLinear != minLinear || st->maxMipLevel > 0;
        p->needLod = mip;
        p->texWidth0 = (float)t->level[0].width;
        p->texHeight0 = (float)t->level[0].height;
        int au = AddressKind(st->addressU), av = AddressKind(st->addressV);
        switch (au)
        {
            case ADDR_WRAP:
                p->sample = PickSamplerV<ADDR_WRAP>(av, mip, magLinear);
                break;
            case ADDR_MIRROR:
                p->sample = PickSamplerV<ADDR_MIRROR>(av, mip, magLinear);
                break;
            default:
                p->sample = PickSamplerV<ADDR_CLAMP>(av, mip, magLinear);
                break;
        }
        // Facts the vector samplers need.
        int last = t->levelCount - 1;
        p->mipLast = last;
        p->mipFirst = (int)st->maxMipLevel < last ? (int)st->maxMipLevel : last;
        p->texContiguous = true;
        p->texPow2 = true;
        int offset = 0;
        for (int i = 0; i < t->levelCount; i++)
        {
            const RasterTextureLevel& l = t->level[i];
            p->levelWidth[i] = l.width;
            p->levelHeight[i] = l.height;
            p->levelOffset[i] = offset;
            if (l.texels != t->level[0].texels + offset)
                p->texContiguous = false;
            if ((l.width & (l.width - 1)) || (l.height & (l.height - 1)))
                p->texPow2 = false;
            offset += l.width * l.height;
        }
        const bool wrapU = st->addressU == D3DTADDRESS_WRAP,
                   wrapV = st->addressV == D3DTADDRESS_WRAP;
        const bool vectorAddressing = p->texContiguous && au != ADDR_MIRROR && av != ADDR_MIRROR &&
                                      (p->texPow2 || (!wrapU && !wrapV));
        p->sampleKind = RASTER_SAMPLE_PLAIN;
        if (vectorAddressing && !mip && magLinear)
            p->sampleKind = RASTER_SAMPLE_LINEAR0;
        else if (vectorAddressing && mip && magLinear && minLinear &&
                 st->mipFilter != D3DTFP_LINEAR)
            p->sampleKind = RASTER_SAMPLE_MIP_LINEAR;
    }

    bool colorArgsDefault = st->colorOp == D3DTOP_MODULATE &&
                            ((st->colorArg1 == D3DTA_TEXTURE &&
                              (st->colorArg2 == D3DTA_DIFFUSE || st->colorArg2 == D3DTA_CURRENT)) ||
                             (st->colorArg2 == D3DTA_TEXTURE &&
                              (st->colorArg1 == D3DTA_DIFFUSE || st->colorArg1 == D3DTA_CURRENT)));
    bool alphaTexture = (st->alphaOp == D3DTOP_SELECTARG1 && st->alphaArg1 == D3DTA_TEXTURE) ||
                        (st->alphaOp == D3DTOP_SELECTARG2 && st->alphaArg2 == D3DTA_TEXTURE);
    bool alphaModulate = st->alphaOp == D3DTOP_MODULATE &&
                         ((st->alphaArg1 == D3DTA_TEXTURE &&
                           (st->alphaArg2 == D3DTA_DIFFUSE || st->alphaArg2 == D3DTA_CURRENT)) ||
                          (st->alphaArg2 == D3DTA_TEXTURE &&
                           (st->alphaArg1 == D3DTA_DIFFUSE || st->alphaArg1 == D3DTA_CURRENT)));
    if (colorArgsDefault && alphaTexture)
    {
        p->combine = CombineModulateColorTextureAlpha;
        p->combineKind = RASTER_COMBINE_MODULATE_COLOR;
    }
    else if (colorArgsDefault && alphaModulate)
    {
        p->combine = CombineModulateBoth;
        p->combineKind = RASTER_COMBINE_MODULATE_BOTH;
    }
    else
    {
        p->combine = CombineGeneric;
        p->combineKind = RASTER_COMBINE_GENERIC;
    }
    p->whiteIsCopy = p->combineKind != RASTER_COMBINE_GENERIC && p->sample != nullptr;

    p->specularAdd = st->specular ? SpecularAdd : nullptr;
    p->alphaTest = st->alphaTest ? PickAlphaTest(st->alphaFunc) : nullptr;

    RasterBlendKind blend = RASTER_BLEND_NONE;
    if (st->alphaBlend)
    {
        if (st->srcBlend == D3DBLEND_ONE && st->dstBlend == D3DBLEND_ZERO)
            blend = RASTER_BLEND_NONE;
        else if (st->srcBlend == D3DBLEND_ONE && st->dstBlend == D3DBLEND_ONE)
            blend = RASTER_BLEND_ADD;
        else if ((st->srcBlend == D3DBLEND_SRCALPHA && st->dstBlend == D3DBLEND_INVSRCALPHA) ||
                 st->srcBlend == D3DBLEND_BOTHSRCALPHA)
            blend = RASTER_BLEND_ALPHA;
        else
            blend = RASTER_BLEND_GENERIC;
    }
    p->blendKind = blend;
    bool dither = st->dither != 0;
    switch (target->colorFormat)
    {
        case RASTER_COLOR_RGB565:
            p->write = dither ? PickWriteBlend<RASTER_COLOR_RGB565, true>(blend)
                              : PickWriteBlend<RASTER_COLOR_RGB565, false>(blend);
            break;
        case RASTER_COLOR_RGB555:
            p->write = dither ? PickWriteBlend<RASTER_COLOR_RGB555, true>(blend)
                              : PickWriteBlend<RASTER_COLOR_RGB555, false>(blend);
            break;
        case RASTER_COLOR_RGB888:
            p->write = PickWriteBlend<RASTER_COLOR_RGB888, false>(blend);
            break;
        default:
            p->write = PickWriteBlend<RASTER_COLOR_XRGB8888, false>(blend);
            break;
    }
    DecideFused(p);
    if (g_simdLevel >= CPU_AVX2)
    {
        RasterUseAvx2(p);
        if (g_simdLevel >= CPU_AVX512)
            RasterUseAvx512(p);
    }
    p->combineBase = p->combine;
    KeepPipeline(p, target, st);
}

// A white diffuse colour under a modulating stage: the texture as it is.
void RasterCombineCopy(const RasterPipeline*, RasterSpan* s)
{
    memcpy(s->color, s->tex, s->n * sizeof(uint32_t));
}

void RasterRunSpan(RasterPipeline* p, RasterSpan* s)
{
    if (p->fused)
    {
        p->fused(p, s);
        return;
    }
    if (p->depthTest)
    {
        if (!p->depthTest(s))
            return;
    }
    else
        memset(s->live, 1, s->n);
    if (p->shade)
        p->shade(p, s);
    if (p->sample)
        p->sample(p, s);
    p->combine(p, s);
    if (p->specularAdd)
        p->specularAdd(p, s);
    if (p->alphaTest)
        p->alphaTest(p, s);
    p->write(p, s);
    if (p->depthWrite)
        p->depthWrite(p, s);
}
