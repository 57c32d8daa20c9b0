// raster.h: the software rasteriser behind every Direct3D device.
//
// It works on raw memory only: a locked colour buffer, an optional locked depth buffer and
// textures already decoded to 32-bit A8R8G8B8 levels. It knows nothing of COM objects or
// surfaces; the Direct3D device locks what it needs and hands the memory over here.
//
// Rules it follows (those of Direct3D 7 for pre-transformed vertices):
// - pixels sampled at their integer coordinates: a vertex at (0, 0) lies on the centre of
//   the top-left pixel, and colours, depth, rhw and texture coordinates are evaluated there;
//   vertex positions snapped to 1/16 pixel;
// - top-left fill rule on those sample points: a pixel whose sample point lies exactly on a
//   left or top edge is drawn, on a right or bottom edge it is not, so triangles sharing an
//   edge never overlap or gap; a point covers the pixel square centred on it, a line one
//   pixel per step along its major axis;
// - texel centres at half-integers of the texture (texel i spans [i, i + 1) in u times the
//   width), so a quad from (-0.5, -0.5) to (w - 0.5, h - 0.5) maps a w x h texture one
//   texel to one pixel;
// - texture coordinates interpolated with perspective correction from rhw; colours and z
//   interpolated linearly on the screen;
// - primitives are cut to the viewport (a guard band: no geometric clipping is needed);
//   a primitive with a vertex whose rhw <= 0 or whose coordinates are not finite is dropped.
#pragma once

#include <windows.h>
#include <d3dtypes.h>
#include "cpu_level.h"

enum RasterColorFormat
{
    RASTER_COLOR_RGB565,   // 16 bits: 5 red, 6 green, 5 blue
    RASTER_COLOR_RGB555,   // 16 bits: X1R5G5B5
    RASTER_COLOR_RGB888,   // 24 bits, packed: blue, green, red bytes
    RASTER_COLOR_XRGB8888, // 32 bits: X8R8G8B8
};

enum RasterDepthFormat
{
    RASTER_DEPTH_NONE,
    RASTER_DEPTH_16,   // 16-bit words
    RASTER_DEPTH_24,   // packed 3-byte values
    RASTER_DEPTH_24S8, // 32-bit words: depth in bits 8..31, stencil in bits 0..7
    RASTER_DEPTH_32,   // 32-bit words
};

// The memory one draw goes to. `depth` may be null (then depth testing is off).
struct RasterTarget
{
    BYTE* color;
    LONG colorPitch;
    RasterColorFormat colorFormat;
    BYTE* depth;
    LONG depthPitch;
    RasterDepthFormat depthFormat;
    int width;
    int height;
};

// A decoded texture: each level is `width` x `height` A8R8G8B8 texels, rows packed.
#define RASTER_MAX_LEVELS 16
struct RasterTextureLevel
{
    const DWORD* texels;
    int width;
    int height;
};
struct RasterTexture
{
    int levelCount;
    RasterTextureLevel level[RASTER_MAX_LEVELS];
};

// Everything that decides how pixels are produced. Values are Direct3D's own enumerations.
struct RasterState
{
    // Viewport, already intersected with the target.
    int viewX, viewY, viewWidth, viewHeight;

    D3DCULL cullMode;
    D3DSHADEMODE shadeMode;
    D3DFILLMODE fillMode;
    BOOL lastPixel;

    BOOL zEnable;
    BOOL zWrite;
    D3DCMPFUNC zFunc;

    BOOL alphaTest;
    D3DCMPFUNC alphaFunc;
    DWORD alphaRef;

    BOOL alphaBlend;
    D3DBLEND srcBlend;
    D3DBLEND dstBlend;

    BOOL specular;
    BOOL dither;
    D3DCOLOR textureFactor;

    // Stage 0. A null texture reads as opaque white.
    const RasterTexture* texture;
    D3DTEXTUREOP colorOp;
    DWORD colorArg1, colorArg2;
    D3DTEXTUREOP alphaOp;
    DWORD alphaArg1, alphaArg2;
    D3DTEXTUREMAGFILTER magFilter;
    D3DTEXTUREMINFILTER minFilter;
    D3DTEXTUREMIPFILTER mipFilter;
    D3DTEXTUREADDRESS addressU, addressV;
    float mipLodBias;
    DWORD maxMipLevel;
};

// A state with Direct3D 7's defaults for a target of the given size (no texture, no depth).
void RasterDefaultState(RasterState* state, int width, int height);

// Draws `count` vertices (or, with `indices`, `count` indices into `vertices`) as the given
// primitive type. The caller has validated type and count; indices must be below
// `vertexCount`. Returns the number of pixels that reached the colour buffer (for tests).
long RasterDrawPrimitive(const RasterTarget* target, const RasterState* state,
                         D3DPRIMITIVETYPE type, const D3DTLVERTEX* vertices, DWORD vertexCount,
                         const WORD* indices, DWORD count);

// Drawing on several threads. Each worker draws the rows of its band of the target, a run of
// rows whose size follows the work measured in it; the pixels are those of one thread, however
// the rows are shared out. Where the system keeps the threads in each other's way (a worker on
// the caller's processor, or stopped for another program while the caller waits), the caller
// draws alone for a while, as with one thread. RasterDrawPrimitive waits for its draw;
// the queued forms below copy what they need (vertices too) and return at once, and the
// target's memory must not be read or written, nor the texture's texels changed, until
// RasterFinish (or RasterFinishMemory over that memory) returns. With one thread they run at
// once on the caller's thread.
#define RASTER_MAX_THREADS 64
// 0: the default, PLATFORM_THREADS or else the number of processors; otherwise the count.
void RasterSetThreads(int count);
int RasterThreads(void);
void RasterQueuePrimitive(const RasterTarget* target, const RasterState* state,
                          D3DPRIMITIVETYPE type, const D3DTLVERTEX* vertices, DWORD vertexCount,
                          const WORD* indices, DWORD count);
void RasterQueueClearColor(const RasterTarget* target, const RECT* rect, D3DCOLOR color);
void RasterQueueClearDepth(const RasterTarget* target, const RECT* rect, float z,
                           BOOL clearDepth, DWORD stencil, BOOL clearStencil);
// Waits for every queued command; the second only when one may touch the given memory.
void RasterFinish(void);
void RasterFinishMemory(const void* memory, size_t bytes);
// The thread count a PLATFORM_THREADS value asks for: `fallback` when it is absent, and,
// with a line on standard error, when it is not a number from 1 to RASTER_MAX_THREADS.
int RasterThreadsFromText(const char* text, int fallback);

// Fills a rectangle (already inside the target) of the colour buffer with an A8R8G8B8 colour,
// and of the depth buffer with a depth from 0 to 1 and a stencil value. They run at once on
// the caller's thread, without waiting for queued commands.
void RasterClearColor(const RasterTarget* target, const RECT* rect, D3DCOLOR color);
void RasterClearDepth(const RasterTarget* target, const RECT* rect, float z, BOOL clearDepth,
                      DWORD stencil, BOOL clearStencil);

// Vector stages where the processor has them (AVX2, and AVX-512 for the one-pass kernel); on
// by default. The pixels are the same either way; tests compare them. Call these only with
// nothing queued (after RasterFinish): the worker threads read the level, unguarded, as they
// build the pipelines of queued draws.
void RasterSetSimd(BOOL on);
// The same with a ceiling: the rasteriser's kernels are plain up to CPU_SSE2, then AVX2 and
// AVX-512 (the default is the processor's highest). Returns the level now in effect, lower
// than asked where the processor stops.
CpuLevel RasterSetSimdLevel(CpuLevel level);

// Helpers shared with the device and with tests.
DWORD RasterReadPixel(const RasterTarget* target, int x, int y); // as A8R8G8B8, alpha 255
DWORD RasterReadDepth(const RasterTarget* target, int x, int y); // the raw depth value
DWORD RasterDepthMax(RasterDepthFormat format);                  // depth value of z = 1.0
