// raster_pipeline.cpp: the pipeline of a draw: its stages, specialised by template in their own
// files and chosen once per draw call here (so their loops never switch on formats or
// states), the vector level's replacements, the pipeline kept from the last draw, and the run
// of a span through the stages.
#include <string.h>
#include "raster_stage.h"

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

// The stages for the draw, from the state and the target: each stage file chooses its own; then
// the vector level puts its stages and kernels in their place where it has them.
void RasterBuildPipeline(RasterPipeline* p, const RasterTarget* target, const RasterState* st)
{
    if (TakeKeptPipeline(p, target, st))
        return;
    memset(p, 0, sizeof(*p));
    p->target = target;
    p->state = st;
    RasterChooseDepth(p, target, st);
    RasterChooseShading(p, st);
    RasterChooseSampler(p, st);
    RasterChooseCombine(p, st);
    RasterChooseWrite(p, target, st);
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

