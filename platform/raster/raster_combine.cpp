// raster_combine.cpp: the colour stages of the plain pipeline between sampling and writing:
// shading (Gouraud, flat), texture stage 0, the specular add and the alpha test, and their
// choice for a draw.
#include <string.h>
#include "raster_stage.h"

// Turns interpolated or flat colours and the sampled texture into one A8R8G8B8 colour per pixel, a
// whole span at a time, through arrays held in the span. Data runs from diffuse, specular and tex
// into color; the specular add then changes color in place, and the alpha test reads the top byte
// of color to clear entries of live. Shading must therefore run before combining, and combining
// before the alpha test. The two chooser functions turn the render state into function pointers in
// the pipeline, so that the stages need not examine the state for every pixel.
static void ShadeGouraud(const RasterPipeline* p, RasterSpan* s)
{
    const float* a = s->start;
    const float* d = s->step;
    for (int i = 0; i < s->n; i++)
    {
        // Each pixel is computed from the span start, not by adding the step repeatedly, so
        // rounding errors do not build up along the span.
        float fi = (float)i;
        s->diffuse[i] = Pack(ClampByte(a[RA_A] + d[RA_A] * fi), ClampByte(a[RA_R] + d[RA_R] * fi),
                             ClampByte(a[RA_G] + d[RA_G] * fi), ClampByte(a[RA_B] + d[RA_B] * fi));
    }
    // The specular array is written only when the state asks for it; its alpha byte is set to 0.
    if (p->state->specular)
        for (int i = 0; i < s->n; i++)
        {
            float fi = (float)i;
            s->specular[i] =
                Pack(0, ClampByte(a[RA_SR] + d[RA_SR] * fi), ClampByte(a[RA_SG] + d[RA_SG] * fi),
                     ClampByte(a[RA_SB] + d[RA_SB] * fi));
        }
}

// The flat colours belong to the current triangle, so they must be in the pipeline before this
// runs; they are copied to each pixel so that later stages read the same arrays as with Gouraud
// shading.
static void ShadeFlat(const RasterPipeline* p, RasterSpan* s)
{
    for (int i = 0; i < s->n; i++)
        s->diffuse[i] = p->flatDiffuse;
    if (p->state->specular)
        for (int i = 0; i < s->n; i++)
            s->specular[i] = p->flatSpecular;
}

bool RasterUsesTexture(DWORD arg)
{
    // The mask drops the modifier bits, so a complemented or alpha-replicated texture argument
    // still counts as reading the texture.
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
            // The constant is spread over a whole array so that Operation can treat it like the
            // per-pixel sources.
            for (int i = 0; i < s->n; i++)
                tmp[i] = p->state->textureFactor;
            src = tmp;
            break;
        default:
            src = s->diffuse;
            break; // DIFFUSE, and CURRENT at stage 0
    }
    // Modifiers write to tmp, never to the span's own arrays, because the other argument or the
    // alpha pass may still need the unmodified values. When src is already tmp this works in
    // place, as element i depends only on element i.
    if (arg & D3DTA_COMPLEMENT)
    {
        for (int i = 0; i < s->n; i++)
            tmp[i] = ~src[i];
        src = tmp;
    }
    // This follows the complement, so with both modifiers the inverted alpha is replicated: alpha
    // 0x40 becomes 0xBF, then 0xBFBFBFBF.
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
            // The gain is a left shift, 1 for twice and 2 for four times. Each channel is taken
            // out and clamped separately, since shifting the packed value would carry into the
            // next channel: a product of 100 gives 200 at 2X, while 400 at 4X is held at 255.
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
                    // Signed integers are needed because both operations can go below zero before
                    // the clamp: 50 - 80 gives 0, and for the signed add 50 + 40 - 128 also gives
                    // 0, while 200 + 100 - 128 gives 172.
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
                // Only the source of the weight differs between the three blends. The first
                // argument is weighted by al and the second by 255 - al, so al = 255 favours the
                // first entirely; the alpha channel is blended the same way.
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
        // Pack takes alpha first; the texture's alpha goes through unchanged and the diffuse alpha
        // is ignored.
        s->color[i] = Pack(t >> 24, Mul8((t >> 16) & 255, (d >> 16) & 255),
                           Mul8((t >> 8) & 255, (d >> 8) & 255), Mul8(t & 255, d & 255));
    }
}

static void CombineModulateBoth(const RasterPipeline*, RasterSpan* s)
{
    for (int i = 0; i < s->n; i++)
        s->color[i] = Modulate4(s->tex[i], s->diffuse[i]);
}

// Evaluates stage 0 twice, once with the colour operation and once with the alpha operation, each
// over all four channels, then joins the RGB of the first result to the alpha of the second.
static void CombineGeneric(const RasterPipeline* p, RasterSpan* s)
{
    const RasterState* st = p->state;
    const int n = s->n;
    // Colour channels into s->color, alpha into s->scratch-like temporaries.
    uint32_t tmpA[RASTER_CHUNK], tmpB[RASTER_CHUNK], alpha[RASTER_CHUNK];
    // A disabled colour operation disables the whole stage, so the diffuse colour passes through,
    // and the alpha test below on colorOp makes its alpha do the same.
    if (st->colorOp == D3DTOP_DISABLE)
        memcpy(s->color, s->diffuse, n * sizeof(uint32_t));
    else
    {
        // Each argument needs its own temporary, as both may carry modifiers. The same two are
        // reused for the alpha pass, which is fine because the colour result already sits in
        // s->color.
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
    // The result is ANDed into live, so a pixel rejected by the depth test stays dead whatever its
    // alpha.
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
        // ALWAYS, like any value not listed, needs no stage: null leaves live as it is.
        default:
            return nullptr;
    }
}

// Both shaders are stored besides the initial choice, so that shade can be switched between them
// for a single triangle without looking at the state again.
void RasterChooseShading(RasterPipeline* p, const RasterState* st)
{
    p->flat = st->shadeMode == D3DSHADE_FLAT;
    p->shadeGouraud = ShadeGouraud;
    p->shadeFlat = ShadeFlat;
    p->shade = p->flat ? ShadeFlat : ShadeGouraud;
}

// `op` with the texture and the diffuse (or current) colour as its arguments, in either order.
static bool TextureAndDiffuse(DWORD op, DWORD want, DWORD arg1, DWORD arg2)
{
    // Both orders are accepted because modulation is symmetric, and CURRENT counts as diffuse
    // because stage 0 has no earlier result. The arguments are compared whole, modifier bits
    // included, so a complemented texture does not match and falls to the generic combiner.
    return op == want && ((arg1 == D3DTA_TEXTURE && (arg2 == D3DTA_DIFFUSE || arg2 == D3DTA_CURRENT)) ||
                          (arg2 == D3DTA_TEXTURE && (arg1 == D3DTA_DIFFUSE || arg1 == D3DTA_CURRENT)));
}

// Stage 0 (the common modulations by their own stages), the specular add and the alpha test.
// Call after the sampler is chosen.
void RasterChooseCombine(RasterPipeline* p, const RasterState* st)
{
    const bool colorArgsDefault =
        TextureAndDiffuse(st->colorOp, D3DTOP_MODULATE, st->colorArg1, st->colorArg2);
    // Selecting the texture through either argument gives the same alpha; the argument that is not
    // selected does not matter.
    const bool alphaTexture = (st->alphaOp == D3DTOP_SELECTARG1 && st->alphaArg1 == D3DTA_TEXTURE) ||
                              (st->alphaOp == D3DTOP_SELECTARG2 && st->alphaArg2 == D3DTA_TEXTURE);
    const bool alphaModulate =
        TextureAndDiffuse(st->alphaOp, D3DTOP_MODULATE, st->alphaArg1, st->alphaArg2);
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
    // Both modulating kinds return the texture unchanged when diffuse is white, their alpha
    // included. This reads p->sample, which is why the sampler has to be chosen first.
    p->whiteIsCopy = p->combineKind != RASTER_COMBINE_GENERIC && p->sample != nullptr;
    p->specularAdd = st->specular ? SpecularAdd : nullptr;
    p->alphaTest = st->alphaTest ? PickAlphaTest(st->alphaFunc) : nullptr;
}
