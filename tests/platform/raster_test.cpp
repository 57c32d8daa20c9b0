// The rasteriser on plain memory: fill rule, interpolation, texturing, blending, depth,
// culling, points and lines, clipping, target formats.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <vector>

#include "cpu_levels.h"
#include "raster/raster.h"
#include "raster/raster_texture.h"
#include "tl_vertex.h"

namespace
{

// A colour buffer (and optionally a depth buffer) in memory, with a state at the defaults.
struct Buffer
{
    std::vector<BYTE> color, depth;
    RasterTarget target;
    RasterState state;

    Buffer(int w, int h, RasterColorFormat cf = RASTER_COLOR_XRGB8888,
           RasterDepthFormat df = RASTER_DEPTH_NONE)
    {
        int cb = cf == RASTER_COLOR_RGB888 ? 3 : (cf == RASTER_COLOR_XRGB8888 ? 4 : 2);
        int db = df == RASTER_DEPTH_16 ? 2 : (df == RASTER_DEPTH_24 ? 3 : 4);
        // Pitches with padding, so a row overrun would show.
        LONG cp = w * cb + 8, dp = w * db + 4;
        color.assign((size_t)cp * h, 0);
        memset(&target, 0, sizeof(target));
        target.color = color.data();
        target.colorPitch = cp;
        target.colorFormat = cf;
        if (df != RASTER_DEPTH_NONE)
        {
            depth.assign((size_t)dp * h, 0);
            target.depth = depth.data();
            target.depthPitch = dp;
        }
        target.depthFormat = df;
        target.width = w;
        target.height = h;
        RasterDefaultState(&state, w, h);
        state.cullMode = D3DCULL_NONE;
    }
    DWORD Pixel(int x, int y) const { return RasterReadPixel(&target, x, y) & 0xffffff; }
    long Draw(D3DPRIMITIVETYPE type, const std::vector<D3DTLVERTEX>& v)
    {
        return RasterDrawPrimitive(&target, &state, type, v.data(), (DWORD)v.size(), nullptr,
                                   (DWORD)v.size());
    }
    void ClearColor(D3DCOLOR c)
    {
        RECT r = {0, 0, target.width, target.height};
        RasterClearColor(&target, &r, c);
    }
    void ClearDepth(float z)
    {
        RECT r = {0, 0, target.width, target.height};
        RasterClearDepth(&target, &r, z, TRUE, 0, TRUE);
    }
};

// Counts writes per pixel: additive blending of 1 into a cleared 32-bit buffer.
void CountingState(Buffer& b)
{
    b.state.alphaBlend = TRUE;
    b.state.srcBlend = D3DBLEND_ONE;
    b.state.dstBlend = D3DBLEND_ONE;
}

struct SolidTexture
{
    std::vector<std::vector<DWORD>> levels;
    RasterTexture tex;
    // A chain from `size` down to 1, level i filled with colours[i].
    SolidTexture(int size, const std::vector<DWORD>& colours)
    {
        memset(&tex, 0, sizeof(tex));
        for (int s = size, i = 0; s >= 1 && i < (int)colours.size(); s /= 2, i++)
        {
            levels.emplace_back((size_t)s * s, colours[i]);
            tex.level[i].texels = levels.back().data();
            tex.level[i].width = s;
            tex.level[i].height = s;
            tex.levelCount = i + 1;
        }
        for (int i = 0; i < tex.levelCount; i++)
            tex.level[i].texels = levels[i].data();
    }
};

size_t CountDifferentBytes(const std::vector<BYTE>& a, const std::vector<BYTE>& b)
{
    size_t differ = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        differ += a[i] != b[i];
    return differ;
}

} // namespace

// ---------------------------------------------------------------------------------------------
TEST(RasterFill, TopLeftRuleOnPixelCentres)
{
    Buffer b(8, 8);
    CountingState(b);
    // Two halves of the 4x4 square whose corners are pixel centres (integer coordinates).
    b.Draw(D3DPT_TRIANGLELIST, {TLVertex(0.0f, 0.0f, 0x010101), TLVertex(4.0f, 0.0f, 0x010101),
                                TLVertex(0.0f, 4.0f, 0x010101)});
    int first = 0;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
        {
            // Top and left edges drawn, the diagonal (a right edge here) not.
            DWORD want = (x < 4 && y < 4 && x + y <= 3) ? 0x010101 : 0;
            EXPECT_EQ(b.Pixel(x, y), want) << x << "," << y;
            first += b.Pixel(x, y) != 0;
        }
    EXPECT_EQ(first, 10);
    b.Draw(D3DPT_TRIANGLELIST, {TLVertex(4.0f, 0.0f, 0x010101), TLVertex(4.0f, 4.0f, 0x010101),
                                TLVertex(0.0f, 4.0f, 0x010101)});
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(b.Pixel(x, y), (x < 4 && y < 4) ? 0x010101u : 0u) << x << "," << y;
}

TEST(RasterFill, SharedEdgesCoverEachPixelOnce)
{
    // A fan of triangles around an off-centre point with sub-pixel vertices; every pixel of
    // the union is hit exactly once, whatever the slopes.
    Buffer b(64, 64);
    CountingState(b);
    const float cx = 31.3f, cy = 30.71f;
    const int n = 13;
    std::vector<D3DTLVERTEX> fan = {TLVertex(cx, cy, 0x010101)};
    for (int i = 0; i <= n; i++)
    {
        float a = 6.2831853f * i / n;
        fan.push_back(TLVertex(cx + 27.37f * cosf(a), cy + 25.93f * sinf(a), 0x010101));
    }
    long written = b.Draw(D3DPT_TRIANGLEFAN, fan);
    long total = 0;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
        {
            ASSERT_LE(b.Pixel(x, y), 0x010101u) << x << "," << y;
            total += b.Pixel(x, y) != 0;
        }
    EXPECT_EQ(total, written);
    // The polygon's interior is solid: no cracks along the spokes.
    for (int y = 10; y < 52; y++)
    {
        for (int x = 10; x < 52; x++)
        {
            if (hypotf(x - cx, y - cy) < 24.0f)
            {
                ASSERT_EQ(b.Pixel(x, y), 0x010101u) << x << "," << y;
            }
        }
    }
}

TEST(RasterFill, QuadStripsMeetWithoutGapsOrOverlap)
{
    // A grid of quads as strips, with irregular sub-pixel vertices shared between rows.
    Buffer b(80, 80);
    CountingState(b);
    auto P = [](int i, int j)
    {
        return TLVertex(5.0f + i * 7.3f + 0.37f * ((i * 7 + j * 3) % 5),
                        4.0f + j * 6.9f + 0.29f * ((i * 5 + j) % 7), 0x010101);
    };
    long written = 0;
    for (int j = 0; j < 9; j++)
    {
        std::vector<D3DTLVERTEX> strip;
        for (int i = 0; i < 9; i++)
        {
            strip.push_back(P(i, j));
            strip.push_back(P(i, j + 1));
        }
        written += b.Draw(D3DPT_TRIANGLESTRIP, strip);
    }
    long total = 0;
    for (int y = 0; y < 80; y++)
        for (int x = 0; x < 80; x++)
        {
            ASSERT_LE(b.Pixel(x, y), 0x010101u) << x << "," << y;
            total += b.Pixel(x, y) != 0;
        }
    EXPECT_EQ(total, written);
    for (int y = 12; y < 60; y++)
        for (int x = 12; x < 60; x++)
            ASSERT_EQ(b.Pixel(x, y), 0x010101u) << x << "," << y;
}

// Tiny primitives with the pixels a Direct3D 7 device covers: pixels are sampled at their
// integer coordinates, so a vertex at (0, 0) is on the centre of the top-left pixel, and texel
// centres sit at half-integers of the texture. Each case runs on a 32-bit and a 16-bit target
// and on every vector level, since the kernels take their spans from the same set-up.
TEST(RasterFill, TinyPrimitivesCoverThePixelsOfTheirSamplePoints)
{
    struct Case
    {
        const char* what;
        D3DPRIMITIVETYPE type;
        std::vector<D3DTLVERTEX> v;
        const char* covered[5]; // rows of a 6x5 target, '#' drawn
    } cases[] = {
        {"point on a pixel centre",
         D3DPT_POINTLIST,
         {TLVertex(0, 0)},
         {"#.....", "......", "......", "......", "......"}},
        {"point on a pixel corner",
         D3DPT_POINTLIST,
         {TLVertex(2.5f, 1.5f)},
         {"......", "..#...", "......", "......", "......"}},
        {"point just inside a corner",
         D3DPT_POINTLIST,
         {TLVertex(3.45f, 2.55f)},
         {"......", "......", "......", "...#..", "......"}},
        {"1-pixel line across",
         D3DPT_LINELIST,
         {TLVertex(1.5f, 1), TLVertex(2.5f, 1)},
         {"......", "..#...", "......", "......", "......"}},
        {"1-pixel line down",
         D3DPT_LINELIST,
         {TLVertex(3, 0.6f), TLVertex(3, 1.6f)},
         {"......", "...#..", "......", "......", "......"}},
        {"line on pixel centres",
         D3DPT_LINELIST,
         {TLVertex(1, 3), TLVertex(5, 3)},
         {"......", "......", "......", ".####.", "......"}},
        {"edges on pixel centres",
         D3DPT_TRIANGLESTRIP,
         {TLVertex(2, 1), TLVertex(2, 3), TLVertex(4, 1), TLVertex(4, 3)},
         {"......", "..##..", "..##..", "......", "......"}},
        {"diagonal edge on pixel centres",
         D3DPT_TRIANGLELIST,
         {TLVertex(0, 0), TLVertex(4, 0), TLVertex(0, 4)},
         {"####..", "###...", "##....", "#.....", "......"}},
        {"half-pixel square",
         D3DPT_TRIANGLESTRIP,
         {TLVertex(0.5f, 0.5f), TLVertex(0.5f, 2.5f), TLVertex(3.5f, 0.5f), TLVertex(3.5f, 2.5f)},
         {"......", ".###..", ".###..", "......", "......"}},
    };
    for (const Case& c : cases)
        for (RasterColorFormat fmt : {RASTER_COLOR_XRGB8888, RASTER_COLOR_RGB565})
            for (CpuLevel level : CpuLevelsHere(RASTER_LEVELS))
            {
                RasterSetSimdLevel(level);
                Buffer b(6, 5, fmt);
                b.state.lastPixel = FALSE;
                b.Draw(c.type, c.v);
                for (int y = 0; y < 5; y++)
                    for (int x = 0; x < 6; x++)
                        EXPECT_EQ(b.Pixel(x, y) != 0, c.covered[y][x] == '#')
                            << c.what << " at " << x << "," << y << ", format " << fmt
                            << ", vector level " << CpuLevelName(level);
            }
    RasterSetSimd(TRUE);
    SKIP_IF_CPU_LACKS(RASTER_LEVELS);
}

// A quad from (-0.5, -0.5) to (w - 0.5, h - 0.5) maps a w x h texture one texel to one pixel:
// each pixel samples its texel's centre, so even bilinear filtering mixes in no neighbour.
TEST(RasterFill, TexelAlignedQuadMapsTexelsToPixelsOneToOne)
{
    // Neighbours differ on every axis; all colours are held exactly by 565.
    const DWORD colours[8] = {0xff000000, 0xffff0000, 0xff00ff00, 0xff0000ff,
                              0xffffff00, 0xffff00ff, 0xff00ffff, 0xffffffff};
    DWORD texels[16];
    for (int i = 0; i < 16; i++)
        texels[i] = colours[(i % 4 + 3 * (i / 4)) % 8];
    RasterTexture t = {};
    t.levelCount = 1;
    t.level[0] = {texels, 4, 4};
    for (RasterColorFormat fmt : {RASTER_COLOR_XRGB8888, RASTER_COLOR_RGB565})
        for (D3DTEXTUREMAGFILTER filter : {D3DTFG_POINT, D3DTFG_LINEAR})
            for (CpuLevel level : CpuLevelsHere(RASTER_LEVELS))
            {
                RasterSetSimdLevel(level);
                Buffer b(6, 6, fmt);
                b.ClearColor(0x123456);
                b.state.texture = &t;
                b.state.magFilter = filter;
                b.state.minFilter = filter == D3DTFG_POINT ? D3DTFN_POINT : D3DTFN_LINEAR;
                b.Draw(D3DPT_TRIANGLESTRIP, {TLVertex(-0.5f, -0.5f, 0xffffffff, 0, 0),
                                             TLVertex(-0.5f, 3.5f, 0xffffffff, 0, 1),
                                             TLVertex(3.5f, -0.5f, 0xffffffff, 1, 0),
                                             TLVertex(3.5f, 3.5f, 0xffffffff, 1, 1)});
                const DWORD clear = b.Pixel(5, 5);
                for (int y = 0; y < 6; y++)
                    for (int x = 0; x < 6; x++)
                        EXPECT_EQ(b.Pixel(x, y),
                                  x < 4 && y < 4 ? texels[y * 4 + x] & 0xffffff : clear)
                            << x << "," << y << ", format " << fmt << ", filter " << filter
                            << ", vector level " << CpuLevelName(level);
            }
    RasterSetSimd(TRUE);
    SKIP_IF_CPU_LACKS(RASTER_LEVELS);
}

// ---------------------------------------------------------------------------------------------
TEST(RasterCull, WindingDecidesWhatIsDrawn)
{
    struct Case
    {
        D3DCULL mode;
        bool clockwiseDrawn, counterDrawn;
    } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
    for (const Case& c : cases)
    {
        Buffer b(16, 16);
        b.state.cullMode = c.mode;
        // Clockwise as seen on the screen (y down): top-left, top-right, bottom-left.
        EXPECT_EQ(b.Draw(D3DPT_TRIANGLELIST, {TLVertex(1, 1), TLVertex(10, 1), TLVertex(1, 10)}) >
                      0,
                  c.clockwiseDrawn)
            << c.mode;
        EXPECT_EQ(b.Draw(D3DPT_TRIANGLELIST, {TLVertex(1, 1), TLVertex(1, 10), TLVertex(10, 1)}) >
                      0,
                  c.counterDrawn)
            << c.mode;
    }
    Buffer d(16, 16);
    EXPECT_EQ(d.state.cullMode, D3DCULL_NONE); // the fixture's; the device default is checked below
    RasterState def;
    RasterDefaultState(&def, 16, 16);
    EXPECT_EQ(def.cullMode, D3DCULL_CCW);
}

TEST(RasterCull, StripKeepsTheWindingOfItsFirstTriangle)
{
    Buffer b(32, 32);
    b.state.cullMode = D3DCULL_CCW;
    // A clockwise strip: every triangle, odd ones included, must survive CCW culling.
    std::vector<D3DTLVERTEX> strip = {TLVertex(2, 20), TLVertex(2, 2),   TLVertex(10, 20),
                                      TLVertex(10, 2), TLVertex(18, 20), TLVertex(18, 2)};
    b.Draw(D3DPT_TRIANGLESTRIP, strip);
    for (int x = 3; x < 17; x++)
        EXPECT_NE(b.Pixel(x, 10), 0u) << x;
}

// ---------------------------------------------------------------------------------------------
TEST(RasterInterpolation, GouraudColoursAreLinearOnScreen)
{
    Buffer b(101, 4);
    b.Draw(D3DPT_TRIANGLESTRIP, {TLVertex(0, 0, 0xff000000), TLVertex(0, 4, 0xff000000),
                                 TLVertex(100, 0, 0xffc86400), TLVertex(100, 4, 0xffc86400)});
    for (int x : {0, 25, 50, 99})
    {
        float t = x / 100.0f; // sampled at the pixel's integer coordinates
        DWORD p = b.Pixel(x, 2);
        EXPECT_NEAR((int)(p >> 16), 200 * t, 1.0) << x;
        EXPECT_NEAR((int)((p >> 8) & 255), 100 * t, 1.0) << x;
        EXPECT_EQ(p & 255, 0u);
    }
}

TEST(RasterInterpolation, FlatShadingTakesTheFirstVertex)
{
    Buffer b(16, 16);
    b.state.shadeMode = D3DSHADE_FLAT;
    b.Draw(D3DPT_TRIANGLELIST,
           {TLVertex(0, 0, 0xff102030), TLVertex(16, 0, 0xffffffff), TLVertex(0, 16, 0xff000000)});
    EXPECT_EQ(b.Pixel(1, 1), 0x102030u);
    EXPECT_EQ(b.Pixel(10, 3), 0x102030u);
}

TEST(RasterInterpolation, TextureCoordinatesArePerspectiveCorrect)
{
    // Two texels: left half red, right half blue. The quad recedes to the right (rhw 1 to
    // 0.25), so u = 0.5 lies at 80% of its width, not at the middle.
    DWORD texels[2] = {0xffff0000, 0xff0000ff};
    RasterTexture t = {};
    t.levelCount = 1;
    t.level[0] = {texels, 2, 1};
    Buffer b(100, 4);
    b.state.texture = &t;
    b.state.addressU = b.state.addressV = D3DTADDRESS_CLAMP;
    b.Draw(D3DPT_TRIANGLESTRIP, {TLVertex(0, 0, 0xffffffff, 0, 0, 0.5f, 1.0f),
                                 TLVertex(0, 4, 0xffffffff, 0, 1, 0.5f, 1.0f),
                                 TLVertex(100, 0, 0xffffffff, 1, 0, 0.5f, 0.25f),
                                 TLVertex(100, 4, 0xffffffff, 1, 1, 0.5f, 0.25f)});
    EXPECT_EQ(b.Pixel(50, 2), 0xff0000u);
    EXPECT_EQ(b.Pixel(78, 2), 0xff0000u);
    EXPECT_EQ(b.Pixel(81, 2), 0x0000ffu);
}

TEST(RasterInterpolation, SpecularIsAddedOnlyWhenEnabled)
{
    struct Case
    {
        BOOL enable;
        D3DCOLOR diffuse, specular, want;
    } cases[] = {{FALSE, 0xff404040, 0x00202020, 0x404040},
                 {TRUE, 0xff404040, 0x00202020, 0x606060},
                 {TRUE, 0xfff0f0f0, 0x00203040, 0xffffff}}; // saturates
    for (const Case& c : cases)
    {
        Buffer b(8, 8);
        b.state.specular = c.enable;
        b.Draw(D3DPT_TRIANGLESTRIP, {TLVertex(0, 0, c.diffuse, 0, 0, 0.5f, 1, c.specular),
                                     TLVertex(0, 8, c.diffuse, 0, 0, 0.5f, 1, c.specular),
                                     TLVertex(8, 0, c.diffuse, 0, 0, 0.5f, 1, c.specular),
                                     TLVertex(8, 8, c.diffuse, 0, 0, 0.5f, 1, c.specular)});
        EXPECT_EQ(b.Pixel(4, 4), c.want) << c.enable << " " << std::hex << c.diffuse;
    }
}

// ---------------------------------------------------------------------------------------------
TEST(RasterTexture, UnboundTextureIsOpaqueWhiteAndStageOperationsApply)
{
    DWORD texel = 0x80204080;
    RasterTexture t = {};
    t.levelCount = 1;
    t.level[0] = {&texel, 1, 1};
    const D3DCOLOR diffuse = 0x40ff8040;
    struct Case
    {
        bool bound;
        D3DTEXTUREOP op;
        DWORD a1, a2;
        DWORD want;
    } cases[] = {
        {false, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xff8040},
        {true, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x202020},
        {true, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x204080},
        {true, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xff8040},
        {true, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT, 0xffc0c0},
        {true, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xff8040},
    };
    for (const Case& c : cases)
    {
        Buffer b(4, 4);
        b.state.texture = c.bound ? &t : nullptr;
        b.state.colorOp = c.op;
        b.state.colorArg1 = c.a1;
        b.state.colorArg2 = c.a2;
        b.Draw(D3DPT_TRIANGLESTRIP, {TLVertex(0, 0, diffuse), TLVertex(0, 4, diffuse),
                                     TLVertex(4, 0, diffuse), TLVertex(4, 4, diffuse)});
        EXPECT_EQ(b.Pixel(2, 2), c.want) << c.op;
    }
}

TEST(RasterTexture, PointAndBilinearFiltering)
{
    // 2x2 texels: black, white / white, black. Drawn 1:1 at 2x2 point sampled, then
    // magnified to 4x4 with the bilinear filter, where the middle blends to grey.
    DWORD texels[4] = {0xff000000, 0xffffffff, 0xffffffff, 0xff000000};
    RasterTexture t = {};
    t.levelCount = 1;
    t.level[0] = {texels, 2, 2};
    Buffer b(2, 2);
    b.state.texture = &t;
    b.Draw(D3DPT_TRIANGLESTRIP,
           {TLVertex(0, 0, 0xffffffff, 0, 0), TLVertex(0, 2, 0xffffffff, 0, 1),
            TLVertex(2, 0, 0xffffffff, 1, 0), TLVertex(2, 2, 0xffffffff, 1, 1)});
    EXPECT_EQ(b.Pixel(0, 0), 0u);
    EXPECT_EQ(b.Pixel(1, 0), 0xffffffu);
    EXPECT_EQ(b.Pixel(0, 1), 0xffffffu);
    EXPECT_EQ(b.Pixel(1, 1), 0u);

    Buffer l(4, 4);
    l.state.texture = &t;
    l.state.magFilter = D3DTFG_LINEAR;
    l.state.minFilter = D3DTFN_LINEAR;
    l.state.addressU = l.state.addressV = D3DTADDRESS_CLAMP;
    l.Draw(D3DPT_TRIANGLESTRIP,
           {TLVertex(-0.5f, -0.5f, 0xffffffff, 0, 0), TLVertex(-0.5f, 3.5f, 0xffffffff, 0, 1),
            TLVertex(3.5f, -0.5f, 0xffffffff, 1, 0), TLVertex(3.5f, 3.5f, 0xffffffff, 1, 1)});
    // Pixel (1,1) samples at texel coordinate (0.75, 0.75) - 0.5: a quarter of the way.
    DWORD p = l.Pixel(1, 1);
    EXPECT_NEAR((int)(p & 255), 96, 2);
    EXPECT_EQ(l.Pixel(0, 0), 0u); // clamped corner
}

TEST(RasterTexture, WrapAndClampAddressing)
{
    DWORD texels[2] = {0xffff0000, 0xff00ff00};
    RasterTexture t = {};
    t.levelCount = 1;
    t.level[0] = {texels, 2, 1};
    for (D3DTEXTUREADDRESS mode : {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP})
    {
        Buffer b(8, 1);
        b.state.texture = &t;
        b.state.addressU = mode;
        // u from 0 to 4 over 8 pixels: wrap repeats red, green; clamp stays green past 1.
        b.Draw(D3DPT_TRIANGLESTRIP,
               {TLVertex(0, 0, 0xffffffff, 0, 0), TLVertex(0, 1, 0xffffffff, 0, 1),
                TLVertex(8, 0, 0xffffffff, 4, 0), TLVertex(8, 1, 0xffffffff, 4, 1)});
        for (int x = 0; x < 8; x++)
        {
            DWORD want = mode == D3DTADDRESS_WRAP ? (x % 2 ? 0x00ff00 : 0xff0000)
                                                  : (x == 0 ? 0xff0000 : 0x00ff00);
            EXPECT_EQ(b.Pixel(x, 0), want) << mode << " " << x;
        }
    }
}

TEST(RasterTexture, MipLevelFollowsTheFootprint)
{
    const std::vector<DWORD> colours = {0xff000001, 0xff000002, 0xff000003, 0xff000004,
                                        0xff000005, 0xff000006, 0xff000007};
    SolidTexture t(64, colours);
    struct Case
    {
        int size;
        D3DTEXTUREMIPFILTER mip;
        DWORD want;
    } cases[] = {{64, D3DTFP_POINT, 1}, {32, D3DTFP_POINT, 2}, {16, D3DTFP_POINT, 3},
                 {8, D3DTFP_POINT, 4},  {2, D3DTFP_POINT, 6},  {16, D3DTFP_NONE, 1},
                 {128, D3DTFP_POINT, 1}};
    for (const Case& c : cases)
    {
        Buffer b(128, 128);
        b.state.texture = &t.tex;
        b.state.mipFilter = c.mip;
        b.state.minFilter = D3DTFN_LINEAR;
        b.state.magFilter = D3DTFG_LINEAR;
        float s = (float)c.size;
        b.Draw(D3DPT_TRIANGLESTRIP,
               {TLVertex(0, 0, 0xffffffff, 0, 0), TLVertex(0, s, 0xffffffff, 0, 1),
                TLVertex(s, 0, 0xffffffff, 1, 0), TLVertex(s, s, 0xffffffff, 1, 1)});
        EXPECT_EQ(b.Pixel(c.size / 2, c.size / 2), c.want) << c.size << " " << c.mip;
    }
    // Linear mip filtering between levels 1 and 2 (a footprint of 3 texels) mixes them.
    Buffer b(64, 64);
    b.state.texture = &t.tex;
    b.state.mipFilter = D3DTFP_LINEAR;
    float s = 64.0f / 3.0f;
    b.Draw(D3DPT_TRIANGLESTRIP,
           {TLVertex(0, 0, 0xffffffff, 0, 0), TLVertex(0, s, 0xffffffff, 0, 1),
            TLVertex(s, 0, 0xffffffff, 1, 0), TLVertex(s, s, 0xffffffff, 1, 1)});
    DWORD p = b.Pixel(10, 10);
    EXPECT_GE(p, 2u);
    EXPECT_LE(p, 3u);
}

// ---------------------------------------------------------------------------------------------
TEST(RasterBlend, EveryFactorPair)
{
    const D3DCOLOR src = 0x60c08040; // alpha 0x60
    const DWORD dst = 0x3080c0;      // target without alpha: destination alpha reads 1
    const D3DBLEND factors[] = {D3DBLEND_ZERO,        D3DBLEND_ONE,          D3DBLEND_SRCCOLOR,
                                D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA,     D3DBLEND_INVSRCALPHA,
                                D3DBLEND_DESTALPHA,   D3DBLEND_INVDESTALPHA, D3DBLEND_DESTCOLOR,
                                D3DBLEND_INVDESTCOLOR};
    auto factor = [&](D3DBLEND f, int ch) -> double
    {
        double s = ((src >> ch) & 255) / 255.0, d = ((dst >> ch) & 255) / 255.0;
        double as = (src >> 24) / 255.0, ad = 1.0;
        switch (f)
        {
            case D3DBLEND_ZERO:
                return 0;
            case D3DBLEND_ONE:
                return 1;
            case D3DBLEND_SRCCOLOR:
                return s;
            case D3DBLEND_INVSRCCOLOR:
                return 1 - s;
            case D3DBLEND_SRCALPHA:
                return as;
            case D3DBLEND_INVSRCALPHA:
                return 1 - as;
            case D3DBLEND_DESTALPHA:
                return ad;
            case D3DBLEND_INVDESTALPHA:
                return 1 - ad;
            case D3DBLEND_DESTCOLOR:
                return d;
            default:
                return 1 - d;
        }
    };
    for (D3DBLEND sf : factors)
        for (D3DBLEND df : factors)
        {
            Buffer b(4, 4);
            b.ClearColor(dst);
            b.state.alphaBlend = TRUE;
            b.state.srcBlend = sf;
            b.state.dstBlend = df;
            b.state.alphaArg1 = D3DTA_DIFFUSE; // the default takes alpha from the (white) texture
            b.Draw(D3DPT_TRIANGLESTRIP, {TLVertex(0, 0, src), TLVertex(0, 4, src),
                                         TLVertex(4, 0, src), TLVertex(4, 4, src)});
            DWORD p = b.Pixel(1, 1);
            for (int ch = 0; ch < 24; ch += 8)
            {
                double s = (src >> ch) & 255, d = (dst >> ch) & 255;
                double want = s * factor(sf, ch) + d * factor(df, ch);
                want = want > 255 ? 255 : want;
                EXPECT_NEAR((double)((p >> ch) & 255), want, 1.01)
                    << sf << "," << df << " ch " << ch;
            }
        }
}

// ---------------------------------------------------------------------------------------------
TEST(RasterDepth, EveryCompareFunctionAndWriteSwitch)
{
    // The buffer holds 0.5; fragments at 0.25, 0.5 and 0.75.
    struct Case
    {
        D3DCMPFUNC f;
        bool less, equal, greater;
    } cases[] = {{D3DCMP_NEVER, false, false, false},      {D3DCMP_LESS, true, false, false},
                 {D3DCMP_EQUAL, false, true, false},       {D3DCMP_LESSEQUAL, true, true, false},
                 {D3DCMP_GREATER, false, false, true},     {D3DCMP_NOTEQUAL, true, false, true},
                 {D3DCMP_GREATEREQUAL, false, true, true}, {D3DCMP_ALWAYS, true, true, true}};
    for (RasterDepthFormat fmt :
         {RASTER_DEPTH_16, RASTER_DEPTH_24, RASTER_DEPTH_24S8, RASTER_DEPTH_32})
        for (const Case& c : cases)
            for (BOOL write : {FALSE, TRUE})
            {
                Buffer b(12, 4, RASTER_COLOR_XRGB8888, fmt);
                b.ClearDepth(0.5f);
                b.state.zEnable = TRUE;
                b.state.zFunc = c.f;
                b.state.zWrite = write;
                const float zs[3] = {0.25f, 0.5f, 0.75f};
                const bool want[3] = {c.less, c.equal, c.greater};
                for (int i = 0; i < 3; i++)
                {
                    float x = i * 4.0f, z = zs[i];
                    b.Draw(D3DPT_TRIANGLESTRIP, {TLVertex(x, 0, 0xffffffff, 0, 0, z),
                                                 TLVertex(x, 4, 0xffffffff, 0, 0, z),
                                                 TLVertex(x + 4, 0, 0xffffffff, 0, 0, z),
                                                 TLVertex(x + 4, 4, 0xffffffff, 0, 0, z)});
                    EXPECT_EQ(b.Pixel(i * 4 + 1, 1) != 0, want[i])
                        << fmt << " " << c.f << " z " << z;
                    DWORD stored = RasterReadDepth(&b.target, i * 4 + 1, 1);
                    DWORD half = (DWORD)(0.5 * RasterDepthMax(fmt) + 0.5);
                    DWORD expect =
                        (want[i] && write) ? (DWORD)(z * (double)RasterDepthMax(fmt) + 0.5) : half;
                    EXPECT_EQ(stored, expect) << fmt << " " << c.f << " write " << write;
                }
            }
}

TEST(RasterDepth, StencilBitsSurviveDepthWrites)
{
    Buffer b(4, 4, RASTER_COLOR_XRGB8888, RASTER_DEPTH_24S8);
    RECT r = {0, 0, 4, 4};
    RasterClearDepth(&b.target, &r, 1.0f, TRUE, 0x5a, TRUE);
    b.state.zEnable = TRUE;
    b.Draw(D3DPT_TRIANGLESTRIP, {TLVertex(0, 0), TLVertex(0, 4), TLVertex(4, 0), TLVertex(4, 4)});
    DWORD raw;
    memcpy(&raw, b.depth.data() + b.target.depthPitch + 4, 4);
    EXPECT_EQ(raw & 0xff, 0x5au);
    EXPECT_EQ(raw >> 8, (DWORD)(0.5 * 0xffffff + 0.5));
}

// ---------------------------------------------------------------------------------------------
TEST(RasterPrimitives, PointsAndLines)
{
    Buffer b(16, 16);
    b.Draw(D3DPT_POINTLIST, {TLVertex(3.0f, 2.0f), TLVertex(7.5f, 9.5f)});
    EXPECT_NE(b.Pixel(3, 2), 0u);
    EXPECT_NE(b.Pixel(7, 9), 0u); // a point exactly on a corner takes the pixel below-right
    long n = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            n += b.Pixel(x, y) != 0;
    EXPECT_EQ(n, 2);

    for (BOOL last : {FALSE, TRUE})
    {
        Buffer l(16, 16);
        l.state.lastPixel = last;
        EXPECT_EQ(l.Draw(D3DPT_LINELIST, {TLVertex(0.5f, 4.5f), TLVertex(10.5f, 4.5f)}),
                  last ? 11 : 10);
        EXPECT_EQ(l.Draw(D3DPT_LINESTRIP,
                         {TLVertex(12.5f, 0.5f), TLVertex(12.5f, 8.5f), TLVertex(14.5f, 10.5f)}),
                  last ? 11 : 10);
    }
}

TEST(RasterPrimitives, ViewportCutsAndBadVerticesAreDropped)
{
    Buffer b(32, 32);
    b.state.viewX = 8;
    b.state.viewY = 4;
    b.state.viewWidth = 10;
    b.state.viewHeight = 12;
    // Far beyond the target on every side (a guard band case).
    long n = b.Draw(D3DPT_TRIANGLELIST,
                    {TLVertex(-5000, -3000), TLVertex(9000, -3000), TLVertex(-5000, 9000)});
    EXPECT_EQ(n, 10 * 12);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            EXPECT_EQ(b.Pixel(x, y) != 0, x >= 8 && x < 18 && y >= 4 && y < 16) << x << "," << y;

    Buffer c(16, 16);
    const float bad[] = {NAN, INFINITY, -INFINITY};
    for (float f : bad)
    {
        EXPECT_EQ(c.Draw(D3DPT_TRIANGLELIST, {TLVertex(f, 0), TLVertex(10, 0), TLVertex(0, 10)}),
                  0);
        EXPECT_EQ(c.Draw(D3DPT_TRIANGLELIST,
                         {TLVertex(0, 0, 0xffffffff, 0, 0, f), TLVertex(10, 0), TLVertex(0, 10)}),
                  0);
    }
    EXPECT_EQ(c.Draw(D3DPT_TRIANGLELIST, {TLVertex(0, 0, 0xffffffff, 0, 0, 0.5f, 0.0f),
                                          TLVertex(10, 0), TLVertex(0, 10)}),
              0);
    EXPECT_EQ(c.Draw(D3DPT_TRIANGLELIST, {TLVertex(0, 0, 0xffffffff, 0, 0, 0.5f, -1.0f),
                                          TLVertex(10, 0), TLVertex(0, 10)}),
              0);
    // The good triangles of the same strip are still drawn.
    EXPECT_GT(c.Draw(D3DPT_TRIANGLESTRIP,
                     {TLVertex(NAN, 0), TLVertex(0, 0), TLVertex(10, 0), TLVertex(0, 10)}),
              0);
}

// ---------------------------------------------------------------------------------------------
TEST(RasterTargets, EveryColourFormatRoundTrips)
{
    struct Case
    {
        RasterColorFormat f;
        D3DCOLOR in, out;
    } cases[] = {{RASTER_COLOR_RGB565, 0xff8040, 0xff8242},
                 {RASTER_COLOR_RGB555, 0xff8040, 0xff8442},
                 {RASTER_COLOR_RGB888, 0x123456, 0x123456},
                 {RASTER_COLOR_XRGB8888, 0x123456, 0x123456}};
    for (const Case& c : cases)
    {
        Buffer b(6, 3, c.f);
        D3DCOLOR col = 0xff000000 | c.in;
        b.Draw(D3DPT_TRIANGLESTRIP, {TLVertex(1, 0, col), TLVertex(1, 3, col), TLVertex(5, 0, col),
                                     TLVertex(5, 3, col)});
        EXPECT_EQ(b.Pixel(2, 1), c.out) << c.f;
        EXPECT_EQ(b.Pixel(0, 1), 0u) << c.f;
        EXPECT_EQ(b.Pixel(5, 1), 0u) << c.f;
    }
}

TEST(RasterTargets, DitheringSpreadsTheLostBitsOn16BitTargets)
{
    // Red 4 is lost entirely by 5-bit truncation; ordered dithering turns some pixels to 8.
    for (BOOL dither : {FALSE, TRUE})
    {
        Buffer b(8, 8, RASTER_COLOR_RGB565);
        b.state.dither = dither;
        const D3DCOLOR c = 0xff040000;
        b.Draw(D3DPT_TRIANGLESTRIP,
               {TLVertex(0, 0, c), TLVertex(0, 8, c), TLVertex(8, 0, c), TLVertex(8, 8, c)});
        int lit = 0;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                lit += b.Pixel(x, y) != 0;
        if (dither)
            EXPECT_EQ(lit, 64 / 2) << "thresholds 8..15 of 16 carry 4 over";
        else
            EXPECT_EQ(lit, 0);
    }
}

// A blend that leaves a pixel's colour as it was (black added, or a source of alpha 0) must
// leave a 16-bit pixel untouched with dithering on: the dither spreads only what the format
// cannot hold, and every colour read back from the target is held exactly.
TEST(RasterTargets, DitheringLeavesColoursTheTargetHoldsUnchanged)
{
    struct Case
    {
        const char* what;
        D3DBLEND src, dst;
        D3DCOLOR colour;
    } cases[] = {{"black added", D3DBLEND_ONE, D3DBLEND_ONE, 0xff000000},
                 {"transparent over", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x00ffffff}};
    for (const Case& c : cases)
        for (RasterColorFormat fmt : {RASTER_COLOR_RGB565, RASTER_COLOR_RGB555})
            for (CpuLevel level : CpuLevelsHere(RASTER_LEVELS))
            {
                RasterSetSimdLevel(level);
                // Every 16-bit value once (555 ignores its top bit: each value twice).
                Buffer b(256, 256, fmt);
                for (int y = 0; y < 256; y++)
                    for (int x = 0; x < 256; x++)
                    {
                        WORD v = (WORD)(y * 256 + x);
                        if (fmt == RASTER_COLOR_RGB555)
                            v &= 0x7fff;
                        memcpy(b.color.data() + (size_t)y * b.target.colorPitch + x * 2, &v, 2);
                    }
                const std::vector<BYTE> before = b.color;
                b.state.dither = TRUE;
                b.state.alphaBlend = TRUE;
                b.state.srcBlend = c.src;
                b.state.dstBlend = c.dst;
                b.state.alphaArg1 = D3DTA_DIFFUSE;
                const D3DCOLOR k = c.colour;
                EXPECT_EQ(b.Draw(D3DPT_TRIANGLESTRIP, {TLVertex(0, 0, k), TLVertex(0, 256, k),
                                                       TLVertex(256, 0, k), TLVertex(256, 256, k)}),
                          256 * 256);
                EXPECT_EQ(CountDifferentBytes(before, b.color), 0u)
                    << c.what << ", format " << fmt << ", vector level " << CpuLevelName(level);
            }
    RasterSetSimd(TRUE);
    SKIP_IF_CPU_LACKS(RASTER_LEVELS);
}

// ---------------------------------------------------------------------------------------------
TEST(RasterTexels, EveryTextureFormatDecodes)
{
    auto pf = [](DWORD flags, DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a, DWORD fourcc = 0)
    {
        DDPIXELFORMAT p = {};
        p.dwSize = sizeof(p);
        p.dwFlags = flags;
        p.dwFourCC = fourcc;
        p.dwRGBBitCount = bits;
        p.dwRBitMask = r;
        p.dwGBitMask = g;
        p.dwBBitMask = b;
        p.dwRGBAlphaBitMask = a;
        return p;
    };
    struct Case
    {
        const char* name;
        DDPIXELFORMAT f;
        std::vector<BYTE> bytes;
        DWORD want;
    } cases[] = {
        {"565", pf(DDPF_RGB, 16, 0xf800, 0x07e0, 0x001f, 0), {0x1f, 0xf8}, 0xffff0000 | 0x00ff},
        {"X1R5G5B5", pf(DDPF_RGB, 16, 0x7c00, 0x03e0, 0x001f, 0), {0xe0, 0x03}, 0xff00ff00},
        {"A1R5G5B5",
         pf(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7c00, 0x03e0, 0x001f, 0x8000),
         {0x1f, 0x00},
         0x000000ff},
        {"A4R4G4B4",
         pf(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0f00, 0x00f0, 0x000f, 0xf000),
         {0x5a, 0x8f},
         0x88ff55aa},
        {"R3G3B2", pf(DDPF_RGB, 8, 0xe0, 0x1c, 0x03, 0), {0xe3}, 0xffff00ff},
        {"X8R8G8B8",
         pf(DDPF_RGB, 32, 0xff0000, 0xff00, 0xff, 0),
         {0x30, 0x20, 0x10, 0x00},
         0xff102030},
        {"A8R8G8B8",
         pf(DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xff0000, 0xff00, 0xff, 0xff000000),
         {0x30, 0x20, 0x10, 0x40},
         0x40102030},
        {"R8G8B8", pf(DDPF_RGB, 24, 0xff0000, 0xff00, 0xff, 0), {0x30, 0x20, 0x10}, 0xff102030},
        {"L8", pf(DDPF_LUMINANCE, 8, 0xff, 0, 0, 0), {0x42}, 0xff424242},
        {"A8L8",
         pf(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 16, 0xff, 0, 0, 0xff00),
         {0x42, 0x80},
         0x80424242},
        {"A4L4", pf(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 8, 0x0f, 0, 0, 0xf0), {0x3c}, 0x33cccccc},
        {"V8U8", pf(DDPF_BUMPDUDV, 16, 0xff, 0xff00, 0, 0), {0x7f, 0x80}, 0xffff00ff},
        {"L6V5U5",
         pf(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 16, 0x001f, 0x03e0, 0xfc00, 0),
         {0x00, 0xfc},
         0xff8080ff},
        {"X8L8V8U8",
         pf(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 32, 0xff, 0xff00, 0xff0000, 0),
         {0x00, 0x00, 0x40, 0x00},
         0xff808040},
    };
    for (const Case& c : cases)
    {
        DWORD out = 0xdeadbeef;
        EXPECT_TRUE(RasterDecodeTexels(&c.f, c.bytes.data(), 4, 1, 1, nullptr, FALSE, &out))
            << c.name;
        EXPECT_EQ(out, c.want) << c.name << std::hex << " got " << out;
    }

    // Palettes: 8-bit and 4-bit (left pixel in the low nibble), alpha from peFlags on request.
    PALETTEENTRY pal[256] = {};
    pal[1] = {10, 20, 30, 40};
    pal[2] = {50, 60, 70, 80};
    DDPIXELFORMAT p8 = pf(DDPF_PALETTEINDEXED8 | DDPF_RGB, 8, 0, 0, 0, 0);
    DDPIXELFORMAT p4 = pf(DDPF_PALETTEINDEXED4 | DDPF_RGB, 4, 0, 0, 0, 0);
    BYTE idx8[2] = {2, 1}, idx4[1] = {0x21};
    DWORD out[2];
    ASSERT_TRUE(RasterDecodeTexels(&p8, idx8, 2, 2, 1, pal, FALSE, out));
    EXPECT_EQ(out[0], 0xff323c46u);
    EXPECT_EQ(out[1], 0xff0a141eu);
    ASSERT_TRUE(RasterDecodeTexels(&p4, idx4, 1, 2, 1, pal, TRUE, out));
    EXPECT_EQ(out[0], 0x280a141eu);
    EXPECT_EQ(out[1], 0x50323c46u);

    // YUV: grey stays grey through the toolkit's weights; YUY2 and UYVY order the bytes apart.
    DDPIXELFORMAT yuy2 = pf(DDPF_FOURCC, 0, 0, 0, 0, 0, MAKEFOURCC('Y', 'U', 'Y', '2'));
    DDPIXELFORMAT uyvy = pf(DDPF_FOURCC, 0, 0, 0, 0, 0, MAKEFOURCC('U', 'Y', 'V', 'Y'));
    BYTE grey[4] = {100, 128, 200, 128};
    ASSERT_TRUE(RasterDecodeTexels(&yuy2, grey, 4, 2, 1, nullptr, FALSE, out));
    EXPECT_EQ(out[0], 0xff646464u);
    EXPECT_EQ(out[1], 0xffc8c8c8u);
    BYTE grey2[4] = {128, 100, 128, 200};
    ASSERT_TRUE(RasterDecodeTexels(&uyvy, grey2, 4, 2, 1, nullptr, FALSE, out));
    EXPECT_EQ(out[0], 0xff646464u);
    EXPECT_EQ(out[1], 0xffc8c8c8u);

    DDPIXELFORMAT unknown = pf(DDPF_FOURCC, 0, 0, 0, 0, 0, MAKEFOURCC('A', 'B', 'C', 'D'));
    EXPECT_FALSE(RasterDecodeTexels(&unknown, grey, 4, 1, 1, nullptr, FALSE, out));
}

// ---------------------------------------------------------------------------------------------
// Pseudo-random values in [lo, hi) from a fixed seed, the same on every run.
struct Random
{
    unsigned seed;
    float operator()(float lo, float hi)
    {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * ((seed >> 8) / 16777216.0f);
    }
};

// The targets the vector paths are compared on: both 16-bit formats with 16-bit depth, and the
// 32-bit format with every depth format.
const struct VectorTarget
{
    RasterColorFormat colour;
    RasterDepthFormat depth;
} kVectorTargets[] = {
    {RASTER_COLOR_RGB565, RASTER_DEPTH_16},     {RASTER_COLOR_RGB555, RASTER_DEPTH_16},
    {RASTER_COLOR_XRGB8888, RASTER_DEPTH_16},   {RASTER_COLOR_XRGB8888, RASTER_DEPTH_24},
    {RASTER_COLOR_XRGB8888, RASTER_DEPTH_24S8}, {RASTER_COLOR_XRGB8888, RASTER_DEPTH_32}};

// The starting point of the scenes that compare the vector paths with the plain code: cleared
// colour and depth (stencil bits set, to show they are kept), depth test on, dithering,
// bilinear filtering.
void VectorSceneState(Buffer& b, D3DCOLOR clear)
{
    b.ClearColor(clear);
    RECT all = {0, 0, b.target.width, b.target.height};
    RasterClearDepth(&b.target, &all, 1.0f, TRUE, 0xa5, TRUE);
    b.state.zEnable = TRUE;
    b.state.dither = TRUE;
    b.state.magFilter = D3DTFG_LINEAR;
    b.state.minFilter = D3DTFN_LINEAR;
}

// The vector paths must round exactly as the plain code: a multiply-add fused by the compiler
// (one rounding instead of two) moves this sample point across a 1/256-texel step on a
// texture whose width is not a power of two, and the step shows in a 565 pixel.
TEST(RasterVector, VectorPathsRoundAsThePlainCode)
{
    std::vector<DWORD> texels(37, 0xff000000u);
    texels[16] = 0xfffefefeu; // the sample lies between texels 15 and 16
    RasterTexture t = {};
    t.levelCount = 1;
    t.level[0] = {texels.data(), 37, 1};
    const float u = 0.432643563f; // (u * 37 - 0.5) * 256 is 3970.0 rounded twice, 3969.99 once

    std::vector<DWORD> pixels[CPU_AVX512 + 1];
    for (CpuLevel level : CpuLevelsHere(RASTER_LEVELS))
    {
        RasterSetSimdLevel(level);
        Buffer b(16, 2, RASTER_COLOR_RGB565);
        b.state.texture = &t;
        b.state.magFilter = D3DTFG_LINEAR;
        b.state.minFilter = D3DTFN_LINEAR;
        b.state.addressU = b.state.addressV = D3DTADDRESS_CLAMP;
        std::vector<D3DTLVERTEX> points;
        for (int x = 0; x < 16; x++)
            points.push_back(TLVertex(x + 0.5f, 0.5f, 0xffffffff, u, 0.5f));
        b.Draw(D3DPT_POINTLIST, points);
        for (int x = 0; x < 16; x++)
            pixels[level].push_back(b.Pixel(x, 0));
    }
    RasterSetSimd(TRUE);
    // 254 x 130 / 256 = 128: 16 of 31 in red and blue, 32 of 63 in green.
    EXPECT_EQ(pixels[CPU_PLAIN][0], 0x848284u);
    for (CpuLevel level : CpuLevelsHere({CPU_AVX2, CPU_AVX512}))
        EXPECT_EQ(pixels[level], pixels[CPU_PLAIN]) << CpuLevelName(level);
    SKIP_IF_CPU_LACKS(RASTER_LEVELS);
}

// ---------------------------------------------------------------------------------------------
TEST(RasterVector, VectorAndPlainStagesGiveTheSamePixels)
{
    // A scene touching every vector stage: textured (one level and a mipmap chain, wrapped
    // and clamped), Gouraud with specular, additive and alpha blending, dithering, 16-bit and
    // 32-bit targets with each depth format, odd span lengths.
    const int size = 64;
    std::vector<std::vector<DWORD>> chain;
    RasterTexture t = {};
    std::vector<DWORD> all;
    for (int s = size; s >= 1; s /= 2)
        for (int i = 0; i < s * s; i++)
            all.push_back(0x80000000u ^ (DWORD)(i * 2654435761u) ^ (DWORD)(s * 977));
    int offset = 0;
    for (int s = size, l = 0; s >= 1; s /= 2, l++)
    {
        t.level[l] = {all.data() + offset, s, s};
        t.levelCount = l + 1;
        offset += s * s;
    }
    RasterTexture single = t;
    single.levelCount = 1;

    // level: plain stages, up to AVX2, up to AVX-512 (each where the processor has it).
    // Colour and depth bytes, and how many pixels kept the clear colour.
    auto render = [&](CpuLevel level, int threads, VectorTarget target, std::vector<BYTE>* out,
                      size_t* background)
    {
        RasterSetSimdLevel(level);
        RasterSetThreads(threads);
        Buffer b(97, 61, target.colour, target.depth);
        VectorSceneState(b, 0x303030);
        const DWORD clear = b.Pixel(0, 0);
        Random rnd = {7u};
        for (int k = 0; k < 60; k++)
        {
            b.state.texture = (k % 3 == 0) ? &single : &t;
            b.state.mipFilter = (k % 3 == 1) ? D3DTFP_POINT : D3DTFP_NONE;
            b.state.addressU = (k % 4 == 0) ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
            b.state.specular = k % 2;
            b.state.alphaBlend = k % 5 >= 3;
            b.state.srcBlend = k % 5 == 3 ? D3DBLEND_ONE : D3DBLEND_SRCALPHA;
            b.state.dstBlend = k % 5 == 3 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA;
            b.state.alphaOp = (k % 7 == 0) ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
            std::vector<D3DTLVERTEX> tri;
            for (int j = 0; j < 3; j++)
            {
                D3DCOLOR c = (k % 6 == 0) ? 0xffffffffu : (DWORD)(rnd(0, 1) * 4294967295.0f);
                tri.push_back(TLVertex(rnd(-20, 117), rnd(-20, 81), c, rnd(-2, 3), rnd(-2, 3),
                                       rnd(0, 1), rnd(0.05f, 2), (DWORD)(rnd(0, 1) * 16777215.0f)));
            }
            b.Draw(D3DPT_TRIANGLELIST, tri);
        }
        *out = b.color;
        out->insert(out->end(), b.depth.begin(), b.depth.end());
        *background = 0;
        for (int y = 0; y < 61; y++)
            for (int x = 0; x < 97; x++)
                *background += b.Pixel(x, y) == clear;
        RasterSetSimd(TRUE);
        RasterSetThreads(0);
    };
    for (const VectorTarget& target : kVectorTargets)
    {
        std::vector<BYTE> plain, vector;
        size_t background = 0, ignored = 0;
        render(CPU_PLAIN, 1, target, &plain, &background);
        for (CpuLevel level : CpuLevelsHere(RASTER_LEVELS))
            for (int threads : {1, 2, 3, 4})
            {
                if (level == CPU_PLAIN && threads == 1)
                    continue;
                render(level, threads, target, &vector, &ignored);
                ASSERT_EQ(plain.size(), vector.size());
                EXPECT_EQ(CountDifferentBytes(plain, vector), 0u)
                    << "format " << target.colour << ", depth " << target.depth
                    << ", vector level " << CpuLevelName(level) << ", threads " << threads;
            }
        // The scene covers most of the target.
        EXPECT_LT(background, 97u * 61u / 2) << "format " << target.colour;
    }
    SKIP_IF_CPU_LACKS(RASTER_LEVELS);
}

// Many small overlapping primitives in one draw call: the vector kernel packs the pixels of
// several of them into one vector, and must still draw them one after the other as the plain
// code does (blending onto each other, testing each other's depth).
TEST(RasterVector, PrimitivesOfOneDrawOverlapAsDrawnInOrder)
{
    std::vector<DWORD> texels(16 * 16);
    for (size_t i = 0; i < texels.size(); i++)
        texels[i] = 0x40000000u ^ (DWORD)(i * 2654435761u);
    RasterTexture t = {};
    t.levelCount = 1;
    t.level[0] = {texels.data(), 16, 16};

    struct Pass
    {
        D3DPRIMITIVETYPE type;
        BOOL alphaBlend;
        D3DBLEND src, dst;
        D3DCMPFUNC zFunc;
        BOOL zWrite;
    };
    const Pass passes[] = {
        {D3DPT_TRIANGLELIST, FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, D3DCMP_LESS, TRUE},
        {D3DPT_TRIANGLELIST, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DCMP_LESSEQUAL, TRUE},
        {D3DPT_TRIANGLESTRIP, TRUE, D3DBLEND_ONE, D3DBLEND_ONE, D3DCMP_ALWAYS, FALSE},
        {D3DPT_LINELIST, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DCMP_ALWAYS, TRUE},
        {D3DPT_POINTLIST, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DCMP_GREATER, FALSE},
    };
    auto render = [&](CpuLevel level, int threads, VectorTarget target, std::vector<BYTE>* out,
                      std::vector<long>* counts)
    {
        RasterSetSimdLevel(level);
        RasterSetThreads(threads);
        Buffer b(40, 32, target.colour, target.depth);
        VectorSceneState(b, 0x203040);
        b.state.texture = &t;
        b.state.alphaOp = D3DTOP_MODULATE;
        Random rnd = {11u};
        for (const Pass& pass : passes)
        {
            b.state.alphaBlend = pass.alphaBlend;
            b.state.srcBlend = pass.src;
            b.state.dstBlend = pass.dst;
            b.state.zFunc = pass.zFunc;
            b.state.zWrite = pass.zWrite;
            std::vector<D3DTLVERTEX> v;
            for (int k = 0; k < 300; k++)
                v.push_back(TLVertex(rnd(4, 30), rnd(4, 26), (DWORD)(rnd(0, 1) * 4294967295.0f),
                                     rnd(0, 1), rnd(0, 1), rnd(0, 1), rnd(0.5f, 1.5f)));
            counts->push_back(b.Draw(pass.type, v));
        }
        *out = b.color;
        out->insert(out->end(), b.depth.begin(), b.depth.end());
        RasterSetSimd(TRUE);
        RasterSetThreads(0);
    };
    for (const VectorTarget& target : kVectorTargets)
    {
        std::vector<BYTE> plain, vector;
        std::vector<long> plainCounts, vectorCounts;
        render(CPU_PLAIN, 1, target, &plain, &plainCounts);
        for (long c : plainCounts)
            EXPECT_GT(c, 0);
        for (CpuLevel level : CpuLevelsHere(RASTER_LEVELS))
            for (int threads : {1, 2, 3})
            {
                if (level == CPU_PLAIN && threads == 1)
                    continue;
                vectorCounts.clear();
                render(level, threads, target, &vector, &vectorCounts);
                EXPECT_EQ(vectorCounts, plainCounts)
                    << "format " << target.colour << ", depth " << target.depth
                    << ", vector level " << CpuLevelName(level) << ", threads " << threads;
                ASSERT_EQ(plain.size(), vector.size());
                EXPECT_EQ(CountDifferentBytes(plain, vector), 0u)
                    << "format " << target.colour << ", depth " << target.depth
                    << ", vector level " << CpuLevelName(level) << ", threads " << threads;
            }
    }
    SKIP_IF_CPU_LACKS(RASTER_LEVELS);
}
