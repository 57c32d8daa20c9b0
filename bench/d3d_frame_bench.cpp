// Frame benchmark of the Direct3D device and its rasteriser: the frame of d3d_frame.h.
// Frames per second are reported as items_per_second. GLIM_BENCH_CAPTURE=file.bmp writes the
// last frame.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include "d3d_frame.h"
#include "raster/raster.h"

namespace
{

using bench_frame::Frame;

void BM_Frame640x480(benchmark::State& state)
{
    Frame f;
    if (!f.Create())
    {
        state.SkipWithError("could not create the device and its resources");
        f.Release();
        return;
    }
    for (auto _ : state)
        if (!f.Render((int)state.range(0)))
        {
            state.SkipWithError("a frame failed");
            break;
        }
    state.SetItemsProcessed(state.iterations());
    const char* capture = getenv("GLIM_BENCH_CAPTURE");
    if (capture && state.range(0) == 7)
        D3DTestSaveBmp(f.scene.target, capture);
    f.Release();
}
// The same frame through the plain (non-vector) stages, for comparison.
void BM_Frame640x480Plain(benchmark::State& state)
{
    RasterSetSimd(FALSE);
    BM_Frame640x480(state);
    RasterSetSimd(TRUE);
}
BENCHMARK(BM_Frame640x480Plain)->Arg(7)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same frame with vector code up to AVX2 only, as on processors without AVX-512.
void BM_Frame640x480Avx2(benchmark::State& state)
{
    RasterSetSimdLevel(CPU_AVX2);
    BM_Frame640x480(state);
    RasterSetSimd(TRUE);
}
BENCHMARK(BM_Frame640x480Avx2)->Arg(7)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The whole frame (7), then each pass alone: background (1), grid (2), flares (4).
BENCHMARK(BM_Frame640x480)
    ->Arg(7)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// Binding textures, as a program does before most draws (about a thousand times a frame): each
// call checks that the surface is a live one of ours before it takes a reference.
void BM_SetTexture(benchmark::State& state)
{
    D3DTestScene scene;
    LPDIRECTDRAWSURFACE7 textures[4] = {};
    bool made = SUCCEEDED(scene.Create(D3DTestConfig()));
    for (int i = 0; made && i < 4; i++)
        made = (textures[i] = D3DTestCreateTexture(scene.dd, 8, 8, bench_frame::k565)) != nullptr;
    if (!made)
        state.SkipWithError("could not create the device and its textures");
    unsigned i = 0;
    if (made)
        for (auto _ : state)
            scene.device->SetTexture(0, textures[i++ & 3]);
    state.SetItemsProcessed(state.iterations());
    if (scene.device)
        scene.device->SetTexture(0, NULL);
    for (LPDIRECTDRAWSURFACE7 t : textures)
        if (t)
            t->Release();
    scene.Release();
}
BENCHMARK(BM_SetTexture);

} // namespace

BENCHMARK_MAIN();
