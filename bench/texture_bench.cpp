// Texture toolkit benchmarks: a whole load with dithering and mipmaps, the colour quantizer
// and palette mapping (against libimagequant), the real 2-D FFT (against FFTW), Fourier
// mipmaps, the box filters and resizing.
#include <benchmark/benchmark.h>

#include <fftw3.h>
#include <libimagequant.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "pixel_format.h"
#include "platform_ext.h"
#include "texture_local.h"

namespace
{

// A 24-bit picture that owns its pixels.
struct Picture
{
    Bitmap bm;
    explicit Picture(LONG w, LONG h)
    {
        memset(&bm, 0, sizeof(bm));
        bm.bmWidth = w;
        bm.bmHeight = h;
        bm.bmWidthBytes = BitmapPitch24(w);
        bm.bmPlanes = 1;
        bm.bmBitsPixel = 24;
        bm.bmBits = calloc((size_t)bm.bmWidthBytes * h, 1);
    }
    ~Picture() { free(bm.bmBits); }
    BYTE* Pixel(LONG x, LONG y) { return (BYTE*)bm.bmBits + (size_t)y * bm.bmWidthBytes + x * 3; }
};

// A smooth, colourful "plasma" picture with a little grain: gradients that band without
// dithering and many distinct colours for the quantizer.
void FillPlasma(Picture& p)
{
    unsigned seed = 12345;
    for (LONG y = 0; y < p.bm.bmHeight; y++)
        for (LONG x = 0; x < p.bm.bmWidth; x++)
        {
            double fx = x / 1024.0, fy = y / 1024.0;
            double v1 = sin(fx * 9.0 + sin(fy * 5.0) * 2.0);
            double v2 = sin(hypot(fx - 0.6, fy - 0.3) * 23.0);
            double v3 = sin((fx + fy) * 7.0 + v1);
            seed = seed * 1103515245u + 12345u;
            double grain = ((seed >> 16) & 15) - 7.5;
            BYTE* px = p.Pixel(x, y);
            px[2] = (BYTE)fmin(255, fmax(0, 128 + 90 * v1 + 30 * v2 + grain));
            px[1] = (BYTE)fmin(255, fmax(0, 128 + 80 * v2 + 40 * v3 + grain));
            px[0] = (BYTE)fmin(255, fmax(0, 128 + 100 * v3 - 20 * v1 + grain));
        }
}

bool WriteBmp24(const char* path, Picture& p)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    const DWORD size = (DWORD)p.bm.bmWidthBytes * p.bm.bmHeight;
    BYTE header[54] = {'B', 'M'};
    auto put32 = [&](int at, DWORD v) { memcpy(header + at, &v, 4); };
    put32(2, 54 + size);
    put32(10, 54);
    put32(14, 40);
    put32(18, (DWORD)p.bm.bmWidth);
    put32(22, (DWORD)p.bm.bmHeight);
    header[26] = 1;
    header[28] = 24;
    put32(34, size);
    bool ok = fwrite(header, 1, 54, f) == 54 && fwrite(p.bm.bmBits, 1, size, f) == size;
    fclose(f);
    return ok;
}

struct Device
{
    LPDIRECTDRAW7 dd = NULL;
    LPDIRECT3D7 d3d = NULL;
    LPDIRECTDRAWSURFACE7 target = NULL;
    LPDIRECT3DDEVICE7 device = NULL;
    Device()
    {
        PlatformExtCaptureDebug(TRUE);
        PlatformExtQuietDebug(TRUE);
        DirectDrawCreateEx(NULL, (LPVOID*)&dd, IID_IDirectDraw7, NULL);
        dd->SetCooperativeLevel(NULL, DDSCL_NORMAL);
        dd->QueryInterface(IID_IDirect3D7, (LPVOID*)&d3d);
        DDSURFACEDESC2 d;
        memset(&d, 0, sizeof(d));
        d.dwSize = sizeof(d);
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = d.dwHeight = 64;
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
        d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        d.ddpfPixelFormat.dwFlags = DDPF_RGB;
        d.ddpfPixelFormat.dwRGBBitCount = 32;
        d.ddpfPixelFormat.dwRBitMask = 0xFF0000;
        d.ddpfPixelFormat.dwGBitMask = 0xFF00;
        d.ddpfPixelFormat.dwBBitMask = 0xFF;
        dd->CreateSurface(&d, &target, NULL);
        d3d->CreateDevice(IID_IDirect3DRGBDevice, target, &device);
    }
    ~Device()
    {
        device->Release();
        target->Release();
        d3d->Release();
        dd->Release();
    }
    void Quiet() { PlatformExtClearDebug(); }
};

double Psnr(Picture& original, const std::vector<BYTE>& rgb /* r, g, b per pixel */)
{
    double se = 0;
    size_t i = 0;
    for (LONG y = 0; y < original.bm.bmHeight; y++)
        for (LONG x = 0; x < original.bm.bmWidth; x++, i += 3)
        {
            BYTE* p = original.Pixel(x, y);
            for (int c = 0; c < 3; c++)
            {
                double d = (double)p[2 - c] - rgb[i + c];
                se += d * d;
            }
        }
    double mse = se / (3.0 * original.bm.bmWidth * original.bm.bmHeight);
    return 10 * log10(255.0 * 255.0 / mse);
}

// FNV-1a over the pixel rows of a texture and of every mipmap level below it.
unsigned TextureHash(LPDIRECTDRAWSURFACE7 top)
{
    unsigned hash = 2166136261u;
    LPDIRECTDRAWSURFACE7 level = top;
    level->AddRef();
    while (level)
    {
        DDSURFACEDESC2 d;
        memset(&d, 0, sizeof(d));
        d.dwSize = sizeof(d);
        if (level->Lock(NULL, &d, DDLOCK_WAIT, NULL) == DD_OK)
        {
            const DWORD rowBytes = d.dwWidth * (d.ddpfPixelFormat.dwRGBBitCount / 8);
            for (DWORD y = 0; y < d.dwHeight; y++)
            {
                const BYTE* row = (const BYTE*)d.lpSurface + (size_t)y * d.lPitch;
                for (DWORD x = 0; x < rowBytes; x++)
                    hash = (hash ^ row[x]) * 16777619u;
            }
            level->Unlock(NULL);
        }
        DDSCAPS2 caps;
        memset(&caps, 0, sizeof(caps));
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        LPDIRECTDRAWSURFACE7 next = NULL;
        if (level->GetAttachedSurface(&caps, &next) != DD_OK)
            next = NULL;
        level->Release();
        level = next;
    }
    return hash;
}

} // namespace

static void BM_Load1024Dither565Mip2x2(benchmark::State& state)
{
    Device dev;
    Picture pic(1024, 1024);
    FillPlasma(pic);
    const char* path = "texture_bench_plasma.bmp";
    if (!WriteBmp24(path, pic))
    {
        state.SkipWithError("cannot write the picture");
        return;
    }
    DDPIXELFORMAT f565 = Rgb(16, 0xF800, 0x07E0, 0x001F, 0);
    unsigned hash = 2166136261u;
    for (auto _ : state)
    {
        LPDIRECTDRAWSURFACE7 t = NULL;
        if (!D3DTTextureLoadBMP(dev.dd, dev.device, path, NULL, 0, 0,
                                D3DTTEXTURE_DITHER | D3DTTEXTURE_MIPMAP_2X2, &f565, &t))
        {
            state.SkipWithError("load failed");
            break;
        }
        state.PauseTiming();
        hash = TextureHash(t);
        state.ResumeTiming();
        t->Release();
        dev.Quiet();
    }
    remove(path);
    // A hash of every level's pixels: a faster load must keep it.
    state.counters["result_hash"] = hash;
}
BENCHMARK(BM_Load1024Dither565Mip2x2)->Unit(benchmark::kMillisecond);

static void BM_QuantizeAndMap256(benchmark::State& state)
{
    Picture pic(1024, 1024);
    FillPlasma(pic);
    std::vector<BYTE> indices(1024 * 1024);
    PALETTEENTRY pal[256];
    int n = 0;
    for (auto _ : state)
    {
        n = ColourQuantizer(&pic.bm, 256, pal);
        MapBitmapToPalette(&pic.bm, pal, n, indices.data());
    }
    std::vector<BYTE> rgb(1024 * 1024 * 3);
    for (size_t i = 0; i < indices.size(); i++)
    {
        rgb[3 * i] = pal[indices[i]].peRed;
        rgb[3 * i + 1] = pal[indices[i]].peGreen;
        rgb[3 * i + 2] = pal[indices[i]].peBlue;
    }
    state.counters["colours"] = n;
    state.counters["PSNR_dB"] = Psnr(pic, rgb);
    // A hash of the palette and the indices: a faster quantizer or mapping must keep it.
    unsigned hash = 2166136261u;
    auto mix = [&hash](BYTE b) { hash = (hash ^ b) * 16777619u; };
    for (int i = 0; i < n; i++)
    {
        mix(pal[i].peRed);
        mix(pal[i].peGreen);
        mix(pal[i].peBlue);
    }
    for (BYTE b : indices)
        mix(b);
    state.counters["result_hash"] = hash;
}
BENCHMARK(BM_QuantizeAndMap256)->Unit(benchmark::kMillisecond);

// The two halves of the above apart: the mapping onto the quantizer's palette, and the quantizer.
static void BM_MapToPalette256(benchmark::State& state)
{
    Picture pic(1024, 1024);
    FillPlasma(pic);
    std::vector<BYTE> indices(1024 * 1024);
    PALETTEENTRY pal[256];
    const int n = ColourQuantizer(&pic.bm, 256, pal);
    for (auto _ : state)
        MapBitmapToPalette(&pic.bm, pal, n, indices.data());
}
BENCHMARK(BM_MapToPalette256)->Unit(benchmark::kMillisecond);

static void BM_Quantize256(benchmark::State& state)
{
    Picture pic(1024, 1024);
    FillPlasma(pic);
    PALETTEENTRY pal[256];
    for (auto _ : state)
        ColourQuantizer(&pic.bm, 256, pal);
}
BENCHMARK(BM_Quantize256)->Unit(benchmark::kMillisecond);

static void BM_LibImageQuant256Dithered(benchmark::State& state)
{
    Picture pic(1024, 1024);
    FillPlasma(pic);
    std::vector<BYTE> rgba(1024 * 1024 * 4);
    for (LONG y = 0; y < 1024; y++)
        for (LONG x = 0; x < 1024; x++)
        {
            BYTE* p = pic.Pixel(x, y);
            BYTE* q = &rgba[((size_t)y * 1024 + x) * 4];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = 255;
        }
    std::vector<BYTE> out(1024 * 1024);
    liq_palette pal;
    memset(&pal, 0, sizeof(pal));
    for (auto _ : state)
    {
        liq_attr* attr = liq_attr_create();
        liq_image* image = liq_image_create_rgba(attr, rgba.data(), 1024, 1024, 0);
        liq_result* result = NULL;
        if (liq_image_quantize(image, attr, &result) != LIQ_OK)
        {
            state.SkipWithError("liq_image_quantize failed");
            break;
        }
        liq_set_dithering_level(result, 1.0f);
        liq_write_remapped_image(result, image, out.data(), out.size());
        pal = *liq_get_palette(result);
        liq_result_destroy(result);
        liq_image_destroy(image);
        liq_attr_destroy(attr);
    }
    std::vector<BYTE> rgb(1024 * 1024 * 3);
    for (size_t i = 0; i < out.size(); i++)
    {
        rgb[3 * i] = pal.entries[out[i]].r;
        rgb[3 * i + 1] = pal.entries[out[i]].g;
        rgb[3 * i + 2] = pal.entries[out[i]].b;
    }
    state.counters["colours"] = pal.count;
    state.counters["PSNR_dB"] = Psnr(pic, rgb);
}
BENCHMARK(BM_LibImageQuant256Dithered)->Unit(benchmark::kMillisecond);

static void FillPlane(std::vector<float>& plane)
{
    unsigned seed = 99;
    for (float& f : plane)
    {
        seed = seed * 1103515245u + 12345u;
        f = (float)((seed >> 16) & 255);
    }
}

static void BM_RealFFT2D_2048(benchmark::State& state)
{
    const int L = 2048;
    std::vector<float> plane((size_t)L * L), column(2 * L), source((size_t)L * L);
    FillPlane(source);
    for (auto _ : state)
    {
        state.PauseTiming();
        memcpy(plane.data(), source.data(), source.size() * sizeof(float));
        state.ResumeTiming();
        RealFFT2D(plane.data(), column.data(), L, L, 1);
        benchmark::DoNotOptimize(plane.data());
    }
}
BENCHMARK(BM_RealFFT2D_2048)->Unit(benchmark::kMillisecond);

// FFTW's single-precision real-to-complex 2-D transform of the same plane, planned with
// `flags` (FFTW_ESTIMATE, or FFTW_MEASURE, which times candidate plans once before the run).
static void FftwR2C2048(benchmark::State& state, unsigned flags)
{
    const int L = 2048;
    float* in = fftwf_alloc_real((size_t)L * L);
    fftwf_complex* out = fftwf_alloc_complex((size_t)L * (L / 2 + 1));
    fftwf_plan plan = fftwf_plan_dft_r2c_2d(L, L, in, out, flags);
    std::vector<float> source((size_t)L * L);
    FillPlane(source);
    for (auto _ : state)
    {
        state.PauseTiming();
        memcpy(in, source.data(), source.size() * sizeof(float));
        state.ResumeTiming();
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

static void BM_FFTW_R2C_2048_Estimate(benchmark::State& state)
{
    FftwR2C2048(state, FFTW_ESTIMATE);
}
BENCHMARK(BM_FFTW_R2C_2048_Estimate)->Unit(benchmark::kMillisecond);

static void BM_FFTW_R2C_2048_Measure(benchmark::State& state)
{
    FftwR2C2048(state, FFTW_MEASURE);
}
BENCHMARK(BM_FFTW_R2C_2048_Measure)->Unit(benchmark::kMillisecond);

static void BM_FourierMipmaps1024Order4(benchmark::State& state)
{
    Device dev;
    Picture pic(1024, 1024);
    FillPlasma(pic);
    DDSURFACEDESC2 d;
    memset(&d, 0, sizeof(d));
    d.dwSize = sizeof(d);
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = d.dwHeight = 1024;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    d.ddpfPixelFormat = Rgb(16, 0xF800, 0x07E0, 0x001F, 0);
    LPDIRECTDRAWSURFACE7 t = NULL;
    if (dev.dd->CreateSurface(&d, &t, NULL) != DD_OK)
    {
        state.SkipWithError("CreateSurface failed");
        return;
    }
    for (auto _ : state)
    {
        if (!CreateFourierMipmapLevels(dev.dd, dev.device, &pic.bm, NULL, t, 4))
        {
            state.SkipWithError("CreateFourierMipmapLevels failed");
            break;
        }
        dev.Quiet();
    }
    t->Release();
}
BENCHMARK(BM_FourierMipmaps1024Order4)->Unit(benchmark::kMillisecond);

static void BM_Mipmap2048WithAlpha(benchmark::State& state)
{
    Picture src(2048, 2048), alpha(2048, 2048), dst(1024, 1024), dstAlpha(1024, 1024);
    FillPlasma(src);
    for (LONG y = 0; y < 2048; y++)
        for (LONG x = 0; x < 2048; x++)
            alpha.Pixel(x, y)[2] = (BYTE)((x ^ y) & 255);
    const bool fourByFour = state.range(0) == 4;
    for (auto _ : state)
    {
        if (fourByFour)
            CreateNextMipmapLevel4x4(&src.bm, &alpha.bm, &dst.bm, &dstAlpha.bm);
        else
            CreateNextMipmapLevel2x2(&src.bm, &alpha.bm, &dst.bm, &dstAlpha.bm);
        benchmark::DoNotOptimize(dst.bm.bmBits);
    }
}
BENCHMARK(BM_Mipmap2048WithAlpha)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

static void BM_ResizeBitmap(benchmark::State& state)
{
    const LONG from = (LONG)state.range(0), to = (LONG)state.range(1);
    Picture src(from, from), dst(to, to);
    FillPlasma(src);
    for (auto _ : state)
    {
        ResizeBitmap(&src.bm, &dst.bm);
        benchmark::DoNotOptimize(dst.bm.bmBits);
    }
}
BENCHMARK(BM_ResizeBitmap)->Args({1024, 768})->Args({256, 600})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
