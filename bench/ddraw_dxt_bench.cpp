// DXT1 encoder against libsquish's cluster fit: time per image and RGB PSNR of the decoded
// result, on natural-looking and synthetic pictures of 256x256 to 1024x1024. Pictures from
// 24-bit BMP files are added when GLIM_BENCH_IMAGES names a folder holding them.
//
// Both encoders' blocks are decoded by our decoder, so the PSNR figures compare encoders only.
#include <benchmark/benchmark.h>

#include <windows.h>
#include <ddraw.h>

#include "codec/dxt_codec.h"

#include <squish.h>
#if defined(GLIM_HAVE_STB_DXT)
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#endif

#include <dirent.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace
{
struct Picture
{
    std::string name;
    DWORD width, height;
    std::vector<DWORD> argb; // opaque A8R8G8B8
};

uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    x ^= x >> 16;
    return x;
}

// Value noise on a lattice of the given cell size, smoothly interpolated.
float ValueNoise(float x, float y, int cell, uint32_t seed)
{
    int xi = (int)floorf(x / cell), yi = (int)floorf(y / cell);
    float fx = x / cell - xi, fy = y / cell - yi;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto v = [&](int a, int b) {
        return (Hash((uint32_t)a * 73856093u ^ (uint32_t)b * 19349663u ^ seed) & 0xFFFF) / 65535.0f;
    };
    float top = v(xi, yi) + (v(xi + 1, yi) - v(xi, yi)) * fx;
    float bottom = v(xi, yi + 1) + (v(xi + 1, yi + 1) - v(xi, yi + 1)) * fx;
    return top + (bottom - top) * fy;
}

float Fractal(float x, float y, uint32_t seed, int octaves, int cell)
{
    float sum = 0, amp = 0.5f;
    for (int o = 0; o < octaves && cell >= 1; o++, cell /= 2, amp *= 0.5f)
        sum += amp * ValueNoise(x, y, cell, seed + (uint32_t)o * 101u);
    return sum;
}

DWORD Rgb(float r, float g, float b)
{
    auto c = [](float v) { return (DWORD)(v < 0 ? 0 : v > 255 ? 255 : v + 0.5f); };
    return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
}

// A landscape-like picture: fractal terrain coloured by height with sky, shading and fine
// texture: smooth regions, soft and hard edges, and detail, as in photographs.
Picture Landscape(DWORD size)
{
    Picture p{"landscape" + std::to_string(size), size, size, std::vector<DWORD>(size * size)};
    float scale = size / 512.0f;
    for (DWORD y = 0; y < size; y++)
        for (DWORD x = 0; x < size; x++)
        {
            float fx = x / scale, fy = y / scale;
            float horizon = 200 + 80 * Fractal(fx, 0, 7, 6, 256);
            DWORD c;
            if (fy < horizon)
            {
                float cloud = Fractal(fx, fy, 11, 7, 128);
                float t = fy / horizon;
                float r = 90 + 60 * t, g = 140 + 50 * t, b = 230 - 20 * t;
                float k = cloud > 0.55f ? (cloud - 0.55f) * 4 : 0;
                c = Rgb(r + (250 - r) * k, g + (250 - g) * k, b + (250 - b) * k);
            }
            else
            {
                float h = Fractal(fx, fy, 3, 8, 128);
                float detail = Fractal(fx, fy, 5, 3, 4) - 0.35f;
                float shade = 0.6f + 0.8f * (Fractal(fx + 1, fy, 3, 8, 128) - h) * 40;
                float r, g, b;
                if (h < 0.42f)
                    r = 60, g = 110, b = 40;
                else if (h < 0.55f)
                    r = 120, g = 100, b = 60;
                else
                    r = 150, g = 150, b = 150;
                c = Rgb(r * shade + 60 * detail, g * shade + 60 * detail, b * shade + 60 * detail);
            }
            p.argb[y * size + x] = c;
        }
    return p;
}

// Smooth colour fields: soft gradients and blurry blobs (skin, sky, out-of-focus areas).
Picture Soft(DWORD size)
{
    Picture p{"soft" + std::to_string(size), size, size, std::vector<DWORD>(size * size)};
    float scale = size / 512.0f;
    for (DWORD y = 0; y < size; y++)
        for (DWORD x = 0; x < size; x++)
        {
            float fx = x / scale, fy = y / scale;
            p.argb[y * size + x] =
                Rgb(255 * Fractal(fx, fy, 21, 5, 256), 255 * Fractal(fx, fy, 22, 5, 256),
                    255 * Fractal(fx, fy, 23, 5, 256));
        }
    return p;
}

// Synthetic: flat shapes with hard edges on gradients, text-like strokes, a checkerboard.
Picture Synthetic(DWORD size)
{
    Picture p{"synthetic" + std::to_string(size), size, size, std::vector<DWORD>(size * size)};
    for (DWORD y = 0; y < size; y++)
        for (DWORD x = 0; x < size; x++)
        {
            DWORD c = Rgb(255.0f * x / size, 255.0f * y / size, 128);
            float dx = (float)x - size * 0.3f, dy = (float)y - size * 0.3f;
            if (dx * dx + dy * dy < size * size * 0.04f)
                c = Rgb(230, 40, 40);
            if (x > size / 2 && y > size / 2 && ((x / 8 + y / 8) & 1))
                c = Rgb(20, 20, 20);
            if (y > size / 8 && y < size / 4 && (x % 12) < 2)
                c = Rgb(250, 250, 250);
            p.argb[y * size + x] = c;
        }
    return p;
}

// Uniform noise: the worst case.
Picture Noise(DWORD size)
{
    Picture p{"noise" + std::to_string(size), size, size, std::vector<DWORD>(size * size)};
    for (DWORD i = 0; i < size * size; i++)
        p.argb[i] = 0xFF000000u | (Hash(i * 2654435761u) & 0xFFFFFF);
    return p;
}

// 24-bit uncompressed BMP, cut to a multiple of 4 and at most 1024 on a side.
BOOL LoadBmp(const std::string& path, Picture* p)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return FALSE;
    std::vector<BYTE> data;
    BYTE chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    fclose(f);
    if (data.size() < 54 || data[0] != 'B' || data[1] != 'M')
        return FALSE;
    auto u32 = [&](size_t o)
    {
        return (DWORD)data[o] | ((DWORD)data[o + 1] << 8) | ((DWORD)data[o + 2] << 16) |
               ((DWORD)data[o + 3] << 24);
    };
    DWORD offset = u32(10), w = u32(18);
    LONG h = (LONG)u32(22);
    WORD bpp = (WORD)(data[28] | (data[29] << 8));
    if (bpp != 24 || u32(30) != 0 || w == 0 || h == 0)
        return FALSE;
    BOOL bottomUp = h > 0;
    DWORD height = (DWORD)(h > 0 ? h : -h);
    DWORD pitch = (w * 3 + 3) & ~3u;
    if (offset + (size_t)pitch * height > data.size())
        return FALSE;
    DWORD cw = (w > 1024 ? 1024 : w) & ~3u, ch = (height > 1024 ? 1024 : height) & ~3u;
    if (!cw || !ch)
        return FALSE;
    p->width = cw;
    p->height = ch;
    p->argb.resize((size_t)cw * ch);
    for (DWORD y = 0; y < ch; y++)
    {
        const BYTE* row = &data[offset + (size_t)(bottomUp ? height - 1 - y : y) * pitch];
        for (DWORD x = 0; x < cw; x++)
            p->argb[y * cw + x] = 0xFF000000u | ((DWORD)row[3 * x + 2] << 16) |
                                  ((DWORD)row[3 * x + 1] << 8) | row[3 * x];
    }
    return TRUE;
}

std::vector<Picture>& Pictures(void)
{
    static std::vector<Picture> pictures;
    if (!pictures.empty())
        return pictures;
    for (DWORD size : {256u, 512u, 1024u})
        pictures.push_back(Landscape(size));
    pictures.push_back(Soft(512));
    pictures.push_back(Synthetic(256));
    pictures.push_back(Synthetic(512));
    pictures.push_back(Noise(512));
    const char* dir = getenv("GLIM_BENCH_IMAGES");
    if (dir)
        if (DIR* d = opendir(dir))
        {
            while (struct dirent* e = readdir(d))
            {
                std::string name = e->d_name;
                if (name.size() < 5 || (name.substr(name.size() - 4) != ".bmp" &&
                                        name.substr(name.size() - 4) != ".BMP"))
                    continue;
                Picture p;
                p.name = name.substr(0, name.size() - 4);
                if (LoadBmp(std::string(dir) + "/" + name, &p))
                    pictures.push_back(p);
            }
            closedir(d);
        }
    return pictures;
}

double Psnr(const Picture& p, const std::vector<BYTE>& blocks)
{
    std::vector<DWORD> out(p.argb.size());
    DxtDecodeImage(FOURCC_DXT1, blocks.data(), (LONG)((p.width / 4) * 8), p.width, p.height,
                   out.data(), (LONG)(p.width * 4));
    double se = 0;
    for (size_t i = 0; i < out.size(); i++)
        for (int c = 0; c < 3; c++)
        {
            int d = (int)((p.argb[i] >> (8 * c)) & 0xFF) - (int)((out[i] >> (8 * c)) & 0xFF);
            se += d * d;
        }
    double mse = se / (out.size() * 3.0);
    return mse == 0 ? 99.0 : 10.0 * log10(255.0 * 255.0 / mse);
}

void EncodeOurs(const Picture& p, std::vector<BYTE>& blocks)
{
    DxtEncodeImage(FOURCC_DXT1, p.argb.data(), (LONG)(p.width * 4), p.width, p.height, FALSE,
                   blocks.data(), (LONG)((p.width / 4) * 8));
}

// libsquish reads R, G, B, A bytes; its uniform metric (no weights given) matches RGB PSNR.
// Block by block on the calling thread, as ours: the library's whole-image call may share the
// blocks out among OpenMP threads, and the CPU time measured (the calling thread's) would then
// count only the blocks that thread happened to get.
void EncodeSquish(const std::vector<BYTE>& rgba, const Picture& p, std::vector<BYTE>& blocks)
{
    const DWORD across = p.width / 4;
    for (DWORD by = 0; by < p.height / 4; by++)
        for (DWORD bx = 0; bx < across; bx++)
        {
            BYTE block[64];
            for (DWORD y = 0; y < 4; y++)
                memcpy(block + 16 * y, &rgba[4 * ((size_t)(by * 4 + y) * p.width + bx * 4)], 16);
            squish::Compress(block, &blocks[8 * ((size_t)by * across + bx)],
                             squish::kDxt1 | squish::kColourClusterFit);
        }
}

#if defined(GLIM_HAVE_STB_DXT)
// stb_dxt's high-quality mode (Debian's libstb-dev), block by block from R, G, B, A bytes.
void EncodeStb(const std::vector<BYTE>& rgba, const Picture& p, std::vector<BYTE>& blocks)
{
    const DWORD across = p.width / 4;
    for (DWORD by = 0; by < p.height / 4; by++)
        for (DWORD bx = 0; bx < across; bx++)
        {
            BYTE block[64];
            for (DWORD y = 0; y < 4; y++)
                memcpy(block + 16 * y, &rgba[4 * ((size_t)(by * 4 + y) * p.width + bx * 4)], 16);
            stb_compress_dxt_block(&blocks[8 * ((size_t)by * across + bx)], block, 0,
                                   STB_DXT_HIGHQUAL);
        }
}
#endif

enum Encoder
{
    ENCODER_OURS,
    ENCODER_SQUISH_CLUSTER,
    ENCODER_STB_HIGHQUAL
};

void BM_Encode(benchmark::State& state, int picture, Encoder encoder)
{
    const Picture& p = Pictures()[picture];
    std::vector<BYTE> blocks(DxtLinearSize(FOURCC_DXT1, p.width, p.height));
    std::vector<BYTE> rgba(p.argb.size() * 4);
    for (size_t i = 0; i < p.argb.size(); i++)
    {
        rgba[4 * i + 0] = (BYTE)(p.argb[i] >> 16);
        rgba[4 * i + 1] = (BYTE)(p.argb[i] >> 8);
        rgba[4 * i + 2] = (BYTE)p.argb[i];
        rgba[4 * i + 3] = (BYTE)(p.argb[i] >> 24);
    }
    for (auto _ : state)
    {
        switch (encoder)
        {
            case ENCODER_SQUISH_CLUSTER:
                EncodeSquish(rgba, p, blocks);
                break;
#if defined(GLIM_HAVE_STB_DXT)
            case ENCODER_STB_HIGHQUAL:
                EncodeStb(rgba, p, blocks);
                break;
#endif
            default:
                EncodeOurs(p, blocks);
        }
        benchmark::DoNotOptimize(blocks.data());
    }
    state.counters["psnr_dB"] = Psnr(p, blocks);
    state.counters["Mpixel_per_s"] = benchmark::Counter(
        (double)p.width * p.height * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

int RegisterAll(void)
{
    std::vector<Picture>& pictures = Pictures();
    for (size_t i = 0; i < pictures.size(); i++)
    {
        std::string base = pictures[i].name + "_" + std::to_string(pictures[i].width) + "x" +
                           std::to_string(pictures[i].height);
        benchmark::RegisterBenchmark(("DXT1/ours/" + base).c_str(), BM_Encode, (int)i,
                                     ENCODER_OURS)
            ->Unit(benchmark::kMillisecond);
#if defined(GLIM_HAVE_STB_DXT)
        benchmark::RegisterBenchmark(("DXT1/stb_highqual/" + base).c_str(), BM_Encode, (int)i,
                                     ENCODER_STB_HIGHQUAL)
            ->Unit(benchmark::kMillisecond);
#endif
        benchmark::RegisterBenchmark(("DXT1/squish_cluster/" + base).c_str(), BM_Encode, (int)i,
                                     ENCODER_SQUISH_CLUSTER)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(pictures[i].width * pictures[i].height > 300000 ? 1 : 3);
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
