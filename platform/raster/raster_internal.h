// raster_internal.h: what the primitive set-up and the pixel pipeline share.
//
// A primitive is cut into spans (runs of pixels on one row). Each span goes through a fixed
// chain of stages chosen once per draw call: depth test, shading, texture sampling, texture
// combine, specular add, alpha test, blend-and-write, depth write. Every stage works on a
// whole chunk of up to RASTER_CHUNK pixels held in small arrays, so no stage decides
// anything per pixel that it could decide per draw.
#pragma once

#include <stdint.h>
#include "raster.h"

#define RASTER_CHUNK 64

// Bytes of one pixel of the colour and of the depth buffer.
constexpr int RasterColorBytes(RasterColorFormat format)
{
    return format == RASTER_COLOR_RGB888 ? 3 : format == RASTER_COLOR_XRGB8888 ? 4 : 2;
}
constexpr int RasterDepthBytes(RasterDepthFormat format)
{
    return format == RASTER_DEPTH_16 ? 2 : format == RASTER_DEPTH_24 ? 3 : 4;
}

// A function compiled twice, with AVX2 and without, one picked when the program is loaded.
// ThreadSanitizer's runtime is not running yet then, so under it there is only the plain one;
// a processor other than x86 has only the plain one too.
#if defined(__SANITIZE_THREAD__) || !(defined(__x86_64__) || defined(__i386__))
#define RASTER_AVX2_CLONES
#else
#define RASTER_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// log2(1 + t) on [0, 1) as t (C1 + t (C2 + t C3)).
#define RASTER_LOG2_C1 1.4425449f
#define RASTER_LOG2_C2 -0.7181452f
#define RASTER_LOG2_C3 0.2755939f

// Interpolated attributes, in plane-equation order.
enum
{
    RA_Z,
    RA_Q, // rhw
    RA_UQ,
    RA_VQ,
    RA_R,
    RA_G,
    RA_B,
    RA_A,
    RA_SR,
    RA_SG,
    RA_SB,
    RA_COUNT,
    RA_PADDED = 12 // arrays of attributes are this long
};

struct RasterSpan
{
    int x, y, n;            // first pixel and pixel count (n <= RASTER_CHUNK)
    float start[RA_PADDED]; // attribute values at pixel x
    float step[RA_PADDED];  // change per pixel to the right
    float stepY[RA_PADDED]; // change per row down (texture level of detail)
    BYTE* colorRow;         // address of pixel x in the colour buffer
    BYTE* depthRow;         // address of pixel x in the depth buffer, or null

    alignas(32) uint32_t depth[RASTER_CHUNK]; // depth in buffer units
    alignas(32) uint8_t live[RASTER_CHUNK];   // pixel still alive
    alignas(32) uint32_t tex[RASTER_CHUNK];   // A8R8G8B8
    alignas(32) uint32_t diffuse[RASTER_CHUNK];
    alignas(32) uint32_t specular[RASTER_CHUNK];
    alignas(32) uint32_t color[RASTER_CHUNK];
    alignas(32) uint32_t dst[RASTER_CHUNK]; // colour buffer read back for blending
    alignas(32) uint32_t srcFactor[RASTER_CHUNK];
    alignas(32) uint32_t dstFactor[RASTER_CHUNK];
    alignas(32) float u[RASTER_CHUNK]; // texture coordinates
    alignas(32) float v[RASTER_CHUNK];
    alignas(32) float lod[RASTER_CHUNK]; // level of detail (log2 of texels per pixel)
};

struct RasterPipeline;
typedef bool (*RasterDepthTestFn)(RasterSpan* s); // false: no pixel alive
typedef void (*RasterStageFn)(const RasterPipeline* p, RasterSpan* s);
// A batch of spans for the one-pass AVX-512 kernel, which packs their pixels one after the
// other into sixteen-pixel groups, whatever their rows, so that the short spans of small
// triangles fill the vectors. Two spans whose pixels share a group must share no pixel; the
// set-up flushes the batch before it would break that. Attributes are kept by attribute, a
// value per span (starts) or per primitive (steps), for the kernel to pick per lane.
#define RASTER_BATCH 16
struct RasterBatch
{
    int count; // spans
    int lanes; // pixels of all the spans
    int prims; // primitives the spans come from
    alignas(64) int x[RASTER_BATCH];
    alignas(64) int y[RASTER_BATCH];
    alignas(64) int n[RASTER_BATCH];
    alignas(64) int first[RASTER_BATCH];              // lane of the span's first pixel
    alignas(64) int prim[RASTER_BATCH];               // primitive of the span
    alignas(64) float start[RA_PADDED][RASTER_BATCH]; // [attribute][span], at its first pixel
    alignas(64) float step[RA_PADDED][RASTER_BATCH];  // [attribute][primitive], per pixel
    alignas(64) float stepY[RA_PADDED][RASTER_BATCH]; // [attribute][primitive], per row
};
typedef void (*RasterBatchFn)(const RasterPipeline* p, const RasterBatch* batch);

// The configuration of a draw, decided once by RasterBuildPipeline. The plain stages are chosen
// from the states directly; each vector level picks its stages and its one-pass kernel from
// these kinds (with the target's formats and the depth, alpha-test and specular switches).
enum RasterSampleKind
{
    RASTER_SAMPLE_NONE,  // no stage reads the texture
    RASTER_SAMPLE_WHITE, // read, but none bound: opaque white
    RASTER_SAMPLE_PLAIN, // only the plain stage handles it
    // The vector samplers' kinds, for levels contiguous in memory, without mirroring, and
    // wrapping only on power-of-two sizes:
    RASTER_SAMPLE_LINEAR0,    // bilinear, one level
    RASTER_SAMPLE_MIP_LINEAR, // bilinear on the nearest level (or the first)
};
enum RasterCombineKind
{
    RASTER_COMBINE_GENERIC,        // any stage-0 operation
    RASTER_COMBINE_MODULATE_COLOR, // colour texture x diffuse, alpha from the texture
    RASTER_COMBINE_MODULATE_BOTH,  // colour and alpha texture x diffuse
};
enum RasterBlendKind
{
    RASTER_BLEND_NONE,   // off, or ONE, ZERO
    RASTER_BLEND_ADD,    // ONE, ONE
    RASTER_BLEND_ALPHA,  // SRCALPHA, INVSRCALPHA (or BOTHSRCALPHA)
    RASTER_BLEND_GENERIC // any other pair of factors
};

struct RasterPipeline
{
    const RasterTarget* target;
    const RasterState* state;
    RasterDepthTestFn depthTest; // null: depth test off
    D3DCMPFUNC depthFunc;        // its compare (ALWAYS when only writing)
    RasterStageFn shade;         // per triangle: shadeGouraud, shadeFlat or null
    RasterStageFn shadeGouraud;
    RasterStageFn shadeFlat;
    RasterStageFn sample;  // null: no texture read needed
    RasterStageFn combine; // per triangle: combineBase, or a copy of the texture
    RasterStageFn combineBase;
    bool whiteIsCopy;          // combineBase with a white diffuse colour copies the texture
    RasterStageFn specularAdd; // null when off
    RasterStageFn alphaTest;   // null when off
    RasterStageFn write;
    RasterStageFn depthWrite;           // null when off
    uint32_t flatDiffuse, flatSpecular; // flat shading colours of the current triangle
    bool flat;
    bool needLod; // level of detail needed per pixel
    float texWidth0, texHeight0;
    RasterSampleKind sampleKind;
    RasterCombineKind combineKind;
    RasterBlendKind blendKind;
    // Whether the one-pass kernels cover the draw: every stage is one they do (a texture they
    // sample, a modulating stage 0, one of the three common blends, no alpha test), on a
    // 16-bit target with 16-bit or no depth, or a 32-bit target with any depth format or
    // none; and the depth format of the kernel to take (16-bit when
    // depth is off: any kernel serves then).
    bool fusable;
    RasterDepthFormat fusedDepth;
    // Texture facts for the vector samplers.
    bool texContiguous, texPow2;
    int mipFirst, mipLast;
    int levelWidth[RASTER_MAX_LEVELS], levelHeight[RASTER_MAX_LEVELS],
        levelOffset[RASTER_MAX_LEVELS];
    // One-pass kernel replacing all the stages, when there is one for the configuration.
    RasterStageFn fused;
    RasterBatchFn fusedBatch; // null: spans run one by one
    long pixelsWritten;
};

// RasterDrawPrimitive for rows [rowFirst, rowEnd) of the target only: each rasteriser thread
// owns a band of rows. The pixels of those rows are exactly those of the whole draw.
long RasterDrawRows(const RasterTarget* target, const RasterState* state, D3DPRIMITIVETYPE type,
                    const D3DTLVERTEX* vertices, DWORD vertexCount, const WORD* indices,
                    DWORD count, int rowFirst, int rowEnd);

// Finishes the queued work, then gives band k (of RasterThreads() bands) the rows from
// fraction first[k] of each target's height to first[k + 1] (band 0 from the top, the last to
// the bottom; a band may be empty). The split moves again after the next long stretch of
// work. For tests: the pixels must not depend on it.
void RasterSplitRows(const double* first, int count);
// Finishes the queued work, then has the caller draw every command itself, at once, for
// `seconds` (as when the threads get in each other's way), then queue them again. For tests:
// the pixels must not depend on it.
void RasterDrawAlone(double seconds);

void RasterBuildPipeline(RasterPipeline* p, const RasterTarget* target, const RasterState* state);
// The plain stages for a draw, each chosen by its own file (in this order: the combine choice
// reads the sampler's).
void RasterChooseDepth(RasterPipeline* p, const RasterTarget* target, const RasterState* state);
void RasterChooseShading(RasterPipeline* p, const RasterState* state);
void RasterChooseSampler(RasterPipeline* p, const RasterState* state);
void RasterChooseCombine(RasterPipeline* p, const RasterState* state);
void RasterChooseWrite(RasterPipeline* p, const RasterTarget* target, const RasterState* state);
// Whether a texture-stage argument names the texture.
bool RasterUsesTexture(DWORD arg);
void RasterRunSpan(RasterPipeline* p, RasterSpan* s);
void RasterComputeLod(const RasterPipeline* p, RasterSpan* s);
void RasterCombineCopy(const RasterPipeline* p, RasterSpan* s);

// The ordered dither the vector code adds before truncating to 16 bits, as bytes of an
// A8R8G8B8 value: entry [y & 3][(x & 3) + i] for pixel x + i of row y, i below 16.
struct RasterDitherTable
{
    uint32_t v[4][20];
};
const RasterDitherTable* RasterDither16(RasterColorFormat fmt);

void RasterUseAvx2(RasterPipeline* p);
void RasterUseAvx512(RasterPipeline* p);
