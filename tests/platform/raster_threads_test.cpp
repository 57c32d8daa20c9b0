// The rasteriser's worker threads: queued draws and clears give the pixels of one thread, and
// waiting for them is needed exactly where their memory is read.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "raster/raster.h"
#include "raster/raster_internal.h"
#include "tl_vertex.h"

namespace
{

struct Memory
{
    std::vector<BYTE> color, depth;
    RasterTarget target;

    Memory(int w, int h, RasterColorFormat cf, RasterDepthFormat df)
    {
        const int cb = cf == RASTER_COLOR_XRGB8888 ? 4 : 2, db = df == RASTER_DEPTH_16 ? 2 : 4;
        color.assign((size_t)(w * cb + 12) * h, 0x5a);
        depth.assign((size_t)(w * db + 4) * h, 0xa5);
        memset(&target, 0, sizeof(target));
        target = {color.data(), w * cb + 12, cf, depth.data(), w * db + 4, df, w, h};
    }
};

struct Random
{
    unsigned seed;
    float operator()(float lo, float hi)
    {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * ((seed >> 8) / 16777216.0f);
    }
};

// A scene of every command kind on two targets in turn: clears of rectangles, every primitive
// type, indexed draws (one index past the vertices), blending, depth and texture changing.
// Its vertices take more room than the command ring, so the ring goes round.
// The texture must outlive the queued draws that read it.
void DrawScene(Memory& a, Memory& b, bool queued, const RasterTexture& tex)
{

    const D3DPRIMITIVETYPE types[] = {D3DPT_POINTLIST,     D3DPT_LINELIST,
                                      D3DPT_LINESTRIP,     D3DPT_TRIANGLELIST,
                                      D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN};
    Random rnd = {5u};
    std::vector<D3DTLVERTEX> v;
    std::vector<WORD> indices;
    for (int k = 0; k < 48; k++)
    {
        Memory& m = k % 2 ? b : a;
        const RasterTarget* t = &m.target;
        if (k % 8 == 0)
        {
            RECT r = {(LONG)rnd(0, 30), (LONG)rnd(0, 40), (LONG)rnd(30, 70), (LONG)rnd(40, 75)};
            if (queued)
            {
                RasterQueueClearColor(t, &r, 0x102030u * (DWORD)k);
                RasterQueueClearDepth(t, &r, rnd(0.5f, 1), TRUE, k, TRUE);
            }
            else
            {
                RasterClearColor(t, &r, 0x102030u * (DWORD)k);
                RasterClearDepth(t, &r, rnd(0.5f, 1), TRUE, k, TRUE);
            }
        }
        RasterState s;
        RasterDefaultState(&s, t->width, t->height);
        s.cullMode = D3DCULL_NONE;
        s.zEnable = k % 3 != 0;
        s.zFunc = k % 4 ? D3DCMP_LESSEQUAL : D3DCMP_GREATER;
        s.zWrite = k % 5 != 0;
        s.dither = k % 2;
        s.alphaBlend = k % 3 == 1;
        s.srcBlend = k % 2 ? D3DBLEND_ONE : D3DBLEND_SRCALPHA;
        s.dstBlend = k % 2 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA;
        s.texture = k % 4 == 1 ? &tex : nullptr;
        s.magFilter = D3DTFG_LINEAR;
        s.fillMode = k % 11 == 3 ? D3DFILL_WIREFRAME : D3DFILL_SOLID;
        // Small primitives wandering over the target: 7000 vertices of 32 bytes a draw.
        v.clear();
        float x = rnd(0, 70), y = rnd(0, 75);
        for (int i = 0; i < 7000; i++)
        {
            x += rnd(-3, 3);
            y += rnd(-3, 3);
            x = x < -4 ? -4 : x > 74 ? 74 : x;
            y = y < -4 ? -4 : y > 79 ? 79 : y;
            v.push_back(TLVertex(x, y, (DWORD)(rnd(0, 1) * 4294967295.0f), rnd(-1, 2),
                                 rnd(-1, 2), rnd(0, 1), rnd(0.5f, 1.5f)));
        }
        const D3DPRIMITIVETYPE type = types[k % 6];
        const WORD* index = nullptr;
        if (k % 3 == 2)
        {
            indices.clear();
            for (int i = 0; i < 7000; i++)
                indices.push_back((WORD)(i == 77 ? 7000 : 6999 - i));
            index = indices.data();
        }
        if (queued)
            RasterQueuePrimitive(t, &s, type, v.data(), (DWORD)v.size(), index, (DWORD)v.size());
        else
            RasterDrawPrimitive(t, &s, type, v.data(), (DWORD)v.size(), index, (DWORD)v.size());
    }
}

TEST(RasterThreads, QueuedCommandsGiveThePixelsOfOneThread)
{
    const struct
    {
        RasterColorFormat color;
        RasterDepthFormat depth;
    } formats[] = {{RASTER_COLOR_RGB565, RASTER_DEPTH_16}, {RASTER_COLOR_XRGB8888, RASTER_DEPTH_32}};
    std::vector<DWORD> texels(8 * 8);
    for (size_t i = 0; i < texels.size(); i++)
        texels[i] = 0x80000000u ^ (DWORD)(i * 2654435761u);
    RasterTexture tex = {};
    tex.levelCount = 1;
    tex.level[0] = {texels.data(), 8, 8};
    for (const auto& f : formats)
    {
        RasterSetThreads(1);
        Memory a1(70, 75, f.color, f.depth), b1(70, 75, f.color, f.depth);
        DrawScene(a1, b1, false, tex);
        for (int threads : {1, 2, 3, 4})
        {
            RasterSetThreads(threads);
            Memory a(70, 75, f.color, f.depth), b(70, 75, f.color, f.depth);
            DrawScene(a, b, true, tex);
            // Waiting for one target's memory is enough to read it.
            RasterFinishMemory(a.color.data() + 100, 1);
            EXPECT_TRUE(a.color == a1.color) << "threads " << threads << ", format " << f.color;
            RasterFinishMemory(b.depth.data(), b.depth.size());
            EXPECT_TRUE(b.depth == b1.depth) << "threads " << threads << ", format " << f.color;
            RasterFinish();
            EXPECT_TRUE(a.depth == a1.depth) << "threads " << threads << ", format " << f.color;
            EXPECT_TRUE(b.color == b1.color) << "threads " << threads << ", format " << f.color;
        }
    }
    RasterSetThreads(0);
}

// Small primitives of every type scattered over the target (some partly off it), with
// vertices on quarter pixels so that many edges, points and line ends fall on pixel centres
// and on the rows where bands meet. Drawn in runs; `beforeRun(r)` comes before run r.
template <class F> void DrawSmallPrimitives(Memory& m, F beforeRun)
{
    const D3DPRIMITIVETYPE types[] = {D3DPT_POINTLIST,    D3DPT_LINELIST,      D3DPT_LINESTRIP,
                                      D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN};
    const DWORD counts[] = {3, 4, 4, 6, 5, 5};
    const RasterTarget* t = &m.target;
    Random rnd = {9u};
    auto quarter = [&](float lo, float hi) { return (float)(int)(rnd(lo, hi) * 4) / 4; };
    for (int run = 0; run < 6; run++)
    {
        beforeRun(run);
        RECT all = {0, 0, t->width, t->height};
        RasterQueueClearDepth(t, &all, 1.0f, TRUE, 0, FALSE);
        for (int k = 0; k < 40; k++)
        {
            RasterState s;
            RasterDefaultState(&s, t->width, t->height);
            s.cullMode = D3DCULL_NONE;
            s.zEnable = k % 3 != 0;
            s.alphaBlend = k % 4 == 1;
            s.srcBlend = D3DBLEND_SRCALPHA;
            s.dstBlend = D3DBLEND_INVSRCALPHA;
            s.shadeMode = k % 5 == 2 ? D3DSHADE_FLAT : D3DSHADE_GOURAUD;
            s.lastPixel = k % 2;
            const int kind = (k + run) % 6;
            const float cx = quarter(-2, (float)t->width + 2),
                        cy = quarter(-2, (float)t->height + 2);
            D3DTLVERTEX v[6];
            for (DWORD i = 0; i < counts[kind]; i++)
                v[i] = TLVertex(cx + quarter(-6, 6), cy + quarter(-6, 6),
                                (DWORD)(rnd(0, 1) * 4294967295.0f), 0, 0, rnd(0, 1));
            RasterQueuePrimitive(t, &s, types[kind], v, counts[kind], nullptr, counts[kind]);
        }
    }
    RasterFinish();
}

TEST(RasterThreads, AnySplitOfTheRowsGivesThePixelsOfOneThread)
{
    // Where bands 1, 2 and 3 begin, as fractions of the height: even, empty bands, one band
    // with every row, one-row bands, uneven.
    const double splits[][4] = {{0, 0.5, 0.75, 0.875}, {0, 0, 0, 0},
                                {0, 1, 1, 1},          {0, 13 / 48.0, 14 / 48.0, 15 / 48.0},
                                {0, 0.2, 0.9, 0.95},   {0, 0.5, 0.5, 0.5}};
    const int n = sizeof(splits) / sizeof(splits[0]);
    const struct
    {
        RasterColorFormat color;
        RasterDepthFormat depth;
    } formats[] = {{RASTER_COLOR_RGB565, RASTER_DEPTH_16},
                   {RASTER_COLOR_XRGB8888, RASTER_DEPTH_32}};
    for (const auto& f : formats)
    {
        RasterSetThreads(1);
        Memory one(64, 48, f.color, f.depth);
        DrawSmallPrimitives(one, [](int) {});
        for (int threads : {2, 3, 4})
        {
            RasterSetThreads(threads);
            Memory m(64, 48, f.color, f.depth);
            DrawSmallPrimitives(m,
                                [&](int run) { RasterSplitRows(splits[(run + threads) % n], 4); });
            EXPECT_TRUE(m.color == one.color) << "threads " << threads << ", format " << f.color;
            EXPECT_TRUE(m.depth == one.depth) << "threads " << threads << ", format " << f.color;
        }
    }
    RasterSetThreads(0);
}

// The caller drawing alone for a while (as on a busy machine), between queued commands and
// back to queueing them, gives the pixels of one thread.
TEST(RasterThreads, DrawingAloneBetweenQueuedCommandsGivesThePixelsOfOneThread)
{
    RasterSetThreads(1);
    Memory one(64, 48, RASTER_COLOR_RGB565, RASTER_DEPTH_16);
    DrawSmallPrimitives(one, [](int) {});
    for (int threads : {2, 4})
    {
        RasterSetThreads(threads);
        Memory m(64, 48, RASTER_COLOR_RGB565, RASTER_DEPTH_16);
        // Runs 1 and 2 drawn alone; from run 3 on queued again.
        DrawSmallPrimitives(m,
                            [](int run)
                            {
                                if (run == 1)
                                    RasterDrawAlone(60.0);
                                if (run == 3)
                                    RasterDrawAlone(0.0);
                            });
        EXPECT_TRUE(m.color == one.color) << "threads " << threads;
        EXPECT_TRUE(m.depth == one.depth) << "threads " << threads;
    }
    RasterSetThreads(0);
}

TEST(RasterThreads, ThreadCountFromTheEnvironment)
{
    const struct
    {
        const char* text;
        int want;
        bool complaint;
    } cases[] = {
        {nullptr, 3, false}, {"", 3, false},      {"1", 1, false},   {"2", 2, false},
        {"64", 64, false},   {"0", 3, true},      {"65", 3, true},   {"-2", 3, true},
        {"two", 3, true},    {"2 threads", 3, true}, {"99999999999999999999", 3, true},
    };
    for (const auto& c : cases)
    {
        testing::internal::CaptureStderr();
        EXPECT_EQ(RasterThreadsFromText(c.text, 3), c.want) << (c.text ? c.text : "(unset)");
        std::string said = testing::internal::GetCapturedStderr();
        if (c.complaint)
        {
            EXPECT_NE(said.find("PLATFORM_THREADS"), std::string::npos) << said;
            EXPECT_NE(said.find("from 1 to 64"), std::string::npos) << said;
            EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        }
        else
            EXPECT_EQ(said, "") << c.text;
    }
}

} // namespace
