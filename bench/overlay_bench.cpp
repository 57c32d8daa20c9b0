// Text overlay benchmarks on the software device at 640x480 (32-bit target, 16-bit Z):
//   - DisplayWindow: the longest page window of the demonstration (title and six body lines),
//     drawn between BeginScene and EndScene, once per iteration;
//   - DrawText: one 50-character line at body scale, vertex set-up and one indexed draw;
//   - WriteWindowText: the same page body appended to a 50-line window, with word wrap and
//     (once the window is full) scrolling;
//   - TextWidth: the width of a 50-character line.
#include <benchmark/benchmark.h>

#include <string.h>

#include "platform_ext.h"
#include "print3d.h"

namespace
{

const char* kTitle = "GLIMMERINE Chrome Wrapping (3 of 3)";
const char* kBody = "Now 'glimmerines' have been added.\n\nEach vertex of the model is checked for "
                    "a large specular value, and a "
                    "'twinkle' polygon is additively rendered, with size and intensity relative to "
                    "the vertex specular "
                    "brightness.";
const char* kLine = "Each vertex of the model is checked for a large 01";

struct Device
{
    LPDIRECTDRAW7 dd = NULL;
    LPDIRECT3D7 d3d = NULL;
    LPDIRECTDRAWSURFACE7 target = NULL, zbuffer = NULL;
    LPDIRECT3DDEVICE7 device = NULL;

    bool Create(DWORD w, DWORD h)
    {
        PlatformExtReset();
        if (DirectDrawCreateEx(NULL, (LPVOID*)&dd, IID_IDirectDraw7, NULL) != DD_OK ||
            dd->SetCooperativeLevel(NULL, DDSCL_NORMAL) != DD_OK ||
            dd->QueryInterface(IID_IDirect3D7, (LPVOID*)&d3d) != DD_OK)
            return false;
        DDSURFACEDESC2 ddsd;
        memset(&ddsd, 0, sizeof(ddsd));
        ddsd.dwSize = sizeof(ddsd);
        ddsd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        ddsd.dwWidth = w;
        ddsd.dwHeight = h;
        ddsd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
        ddsd.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        ddsd.ddpfPixelFormat.dwFlags = DDPF_RGB;
        ddsd.ddpfPixelFormat.dwRGBBitCount = 32;
        ddsd.ddpfPixelFormat.dwRBitMask = 0x00FF0000;
        ddsd.ddpfPixelFormat.dwGBitMask = 0x0000FF00;
        ddsd.ddpfPixelFormat.dwBBitMask = 0x000000FF;
        if (dd->CreateSurface(&ddsd, &target, NULL) != DD_OK)
            return false;
        ddsd.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY;
        ddsd.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
        ddsd.ddpfPixelFormat.dwZBufferBitDepth = 16;
        ddsd.ddpfPixelFormat.dwZBitMask = 0xFFFF;
        ddsd.ddpfPixelFormat.dwRBitMask = ddsd.ddpfPixelFormat.dwGBitMask =
            ddsd.ddpfPixelFormat.dwBBitMask = 0;
        if (dd->CreateSurface(&ddsd, &zbuffer, NULL) != DD_OK ||
            target->AddAttachedSurface(zbuffer) != DD_OK)
            return false;
        if (d3d->CreateDevice(IID_IDirect3DRGBDevice, target, &device) != D3D_OK)
            return false;
        D3DVIEWPORT7 vp = {0, 0, w, h, 0.0f, 1.0f};
        return device->SetViewport(&vp) == D3D_OK && DTPrint3DInit(device, dd, w, h);
    }
    ~Device()
    {
        D3DTPrint3DFreeAllWindows();
        D3DTPrint3DFreeTextures();
        IUnknown* all[] = {device, zbuffer, target, d3d, dd};
        for (IUnknown* p : all)
            if (p)
                p->Release();
    }
};

void BM_DisplayWindow(benchmark::State& state)
{
    Device dev;
    if (!dev.Create(640, 480))
    {
        state.SkipWithError("device set-up failed");
        return;
    }
    int win = D3DTPrint3DMakeTextWindow(1.0f, 1.333f, 50, kTitle, kBody);
    for (auto _ : state)
    {
        dev.device->BeginScene();
        D3DTPrint3DDisplayWindow((DWORD)win);
        dev.device->EndScene();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DisplayWindow)->Unit(benchmark::kMicrosecond);

void BM_DrawText(benchmark::State& state)
{
    Device dev;
    if (!dev.Create(640, 480))
    {
        state.SkipWithError("device set-up failed");
        return;
    }
    D3DTPrint3DSwapRenderStates(0);
    for (auto _ : state)
    {
        dev.device->BeginScene();
        D3DTPrint3DDrawText(0, 0.0f, 10, 100, 0.5f, 0xFFFFFFFF, kLine);
        dev.device->EndScene();
    }
    D3DTPrint3DSwapRenderStates(1);
    state.SetItemsProcessed(state.iterations() * (int64_t)strlen(kLine));
}
BENCHMARK(BM_DrawText)->Unit(benchmark::kMicrosecond);

void BM_WriteWindowText(benchmark::State& state)
{
    DWORD win = D3DTPrint3DCreateWindow(50, 50);
    for (auto _ : state)
        D3DTPrint3DWriteWindowText(win, "%s\n", kBody);
    D3DTPrint3DFreeWindow(win);
    state.SetBytesProcessed(state.iterations() * (int64_t)strlen(kBody));
}
BENCHMARK(BM_WriteWindowText);

void BM_TextWidth(benchmark::State& state)
{
    float total = 0;
    for (auto _ : state)
    {
        total += D3DTPrint3DTextWidth(0.5f, kLine);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)strlen(kLine));
}
BENCHMARK(BM_TextWidth);

} // namespace

BENCHMARK_MAIN();
