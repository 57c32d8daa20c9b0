// raster_sample.cpp: texture sampling in the plain pipeline (coordinates, level of detail,
// point and bilinear filters, mipmaps, every addressing mode), and the choice of sampler for a
// draw with the facts the vector samplers need.
#include <math.h>
#include "raster_stage.h"
#include "raster_lanes.h"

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
    return RasterLerpPixel(a, b, f);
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

// Whether an enabled stage-0 operation reads the texture.
static bool TextureUsed(const RasterState* st)
{
    const bool colorOn = st->colorOp != D3DTOP_DISABLE;
    const bool alphaOn = colorOn && st->alphaOp != D3DTOP_DISABLE;
    return (colorOn && (RasterUsesTexture(st->colorArg1) || RasterUsesTexture(st->colorArg2) ||
                        st->colorOp == D3DTOP_BLENDTEXTUREALPHA)) ||
           (alphaOn && (RasterUsesTexture(st->alphaArg1) || RasterUsesTexture(st->alphaArg2) ||
                        st->alphaOp == D3DTOP_BLENDTEXTUREALPHA));
}

// The levels' sizes and places for the vector samplers, and whether the chain lies in one
// block and has power-of-two sizes only.
static void LevelFacts(RasterPipeline* p, const RasterTexture* t, const RasterState* st)
{
    const int last = t->levelCount - 1;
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
}

// The plain sampler of a bound texture, and the kind the vector samplers read it by.
static void ChooseTextureSampler(RasterPipeline* p, const RasterTexture* t, const RasterState* st)
{
    const bool magLinear = st->magFilter != D3DTFG_POINT;
    const bool minLinear = st->minFilter != D3DTFN_POINT;
    const bool mips = st->mipFilter != D3DTFP_NONE && t->levelCount > 1;
    const bool mip = mips || magLinear != minLinear || st->maxMipLevel > 0;
    p->needLod = mip;
    p->texWidth0 = (float)t->level[0].width;
    p->texHeight0 = (float)t->level[0].height;
    const int au = AddressKind(st->addressU), av = AddressKind(st->addressV);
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
    LevelFacts(p, t, st);
    const bool wrapU = st->addressU == D3DTADDRESS_WRAP, wrapV = st->addressV == D3DTADDRESS_WRAP;
    const bool vectorAddressing = p->texContiguous && au != ADDR_MIRROR && av != ADDR_MIRROR &&
                                  (p->texPow2 || (!wrapU && !wrapV));
    p->sampleKind = RASTER_SAMPLE_PLAIN;
    if (vectorAddressing && !mip && magLinear)
        p->sampleKind = RASTER_SAMPLE_LINEAR0;
    else if (vectorAddressing && mip && magLinear && minLinear && st->mipFilter != D3DTFP_LINEAR)
        p->sampleKind = RASTER_SAMPLE_MIP_LINEAR;
}

// The texture is read only when an enabled operation takes it as an argument; opaque white
// when none is bound.
void RasterChooseSampler(RasterPipeline* p, const RasterState* st)
{
    const RasterTexture* t = st->texture;
    p->sampleKind = RASTER_SAMPLE_NONE;
    if (!TextureUsed(st))
        p->sample = nullptr;
    else if (!t || t->levelCount < 1)
    {
        p->sample = SampleWhite;
        p->sampleKind = RASTER_SAMPLE_WHITE;
    }
    else
        ChooseTextureSampler(p, t, st);
}
