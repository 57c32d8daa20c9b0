// Direct3D 7's rasterisation rules, read back from an off-screen target: pixels are sampled at
// their integer coordinates, the top-left rule decides edges, texel centres sit at
// half-integers; then filtering, mip selection, blending and depth.
#include "conformance.h"

#include <math.h>

namespace
{

// Stage 0 passes the diffuse colour and alpha, whether or not a texture is set.
void UseDiffuse(LPDIRECT3DDEVICE7 device)
{
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
}

// Stage 0 passes the texture's colour unchanged.
void UseTexture(LPDIRECT3DDEVICE7 device, LPDIRECTDRAWSURFACE7 texture, DWORD filter)
{
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER,
                                 filter == D3DTFN_LINEAR ? D3DTFG_LINEAR : D3DTFG_POINT);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
}

struct RectCase
{
    const char* name;
    float x0, y0, x1, y1;
    RECT covered;
};

// A sample point on the left or top edge is inside, on the right or bottom edge outside.
const RectCase kRects[] = {
    {"Integer", 10, 10, 20, 20, {10, 10, 20, 20}},
    {"Half", 10.5f, 10.5f, 20.5f, 20.5f, {11, 11, 21, 21}},
    {"JustBelowHalf", 10.4f, 10.4f, 20.4f, 20.4f, {11, 11, 21, 21}},
    {"JustAboveInteger", 10.1f, 3.9f, 12.1f, 4.1f, {11, 4, 13, 5}},
    {"NarrowerThanAPixel", 30.2f, 30.2f, 30.8f, 30.8f, {0, 0, 0, 0}},
    {"AtTheTargetsEdge", 60, 60, 64, 64, {60, 60, 64, 64}},
};

class ConfEdgeTest : public ConfDevice, public ::testing::WithParamInterface<RectCase>
{
};

} // namespace

TEST_P(ConfEdgeTest, RectangleCoversTheSamplesInside)
{
    const RectCase& c = GetParam();
    UseDiffuse(device);
    ASSERT_EQ(DrawRect(c.x0, c.y0, c.x1, c.y1, 0xffffffff), D3D_OK);
    EXPECT_EQ(Covered(), c.covered);
    LONG area = (c.covered.right - c.covered.left) * (c.covered.bottom - c.covered.top);
    EXPECT_EQ(CountLit(), area) << "a rectangle is filled without holes";
}

INSTANTIATE_TEST_SUITE_P(Rects, ConfEdgeTest, ::testing::ValuesIn(kRects),
                         [](const ::testing::TestParamInfo<RectCase>& i)
                         { return std::string(i.param.name); });

typedef ConfDevice ConfRasterTest;

// Two triangles sharing a slanted edge draw each pixel of their quad exactly once: added
// together, nothing is left out and nothing is drawn twice.
TEST_F(ConfRasterTest, SharedEdgeDrawsEachPixelOnce)
{
    UseDiffuse(device);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
    const D3DCOLOR c = 0xff404040;
    D3DTLVERTEX tris[6] = {TLVertex(3.3f, 2.7f, c),   TLVertex(41.6f, 9.2f, c),
                           TLVertex(8.1f, 37.9f, c),  TLVertex(41.6f, 9.2f, c),
                           TLVertex(44.8f, 40.3f, c), TLVertex(8.1f, 37.9f, c)};
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, tris, 6), D3D_OK);
    int once = 0;
    for (DWORD y = 0; y < Size(); y++)
        for (DWORD x = 0; x < Size(); x++)
        {
            DWORD p = Pixel(x, y);
            ASSERT_TRUE(p == 0 || p == 0x404040) << x << "," << y << ": " << std::hex << p;
            once += p != 0;
        }
    // The pixels of a shape with no hole: every row between the first and the last is a run.
    EXPECT_GT(once, 900);
    for (DWORD y = 0; y < Size(); y++)
    {
        int runs = 0;
        for (DWORD x = 0; x < Size(); x++)
            runs += Pixel(x, y) && (x == 0 || !Pixel(x - 1, y));
        EXPECT_LE(runs, 1) << "row " << y;
    }
}

namespace
{

struct PointCase
{
    float x, y;
    DWORD px, py;
};

// A point covers the one pixel whose sample lies in the pixel-sized square centred on it.
const PointCase kPoints[] = {
    {5, 5, 5, 5}, {20.25f, 20.25f, 20, 20}, {30.75f, 30.75f, 31, 31}, {40.4f, 12.6f, 40, 13}};

} // namespace

TEST_F(ConfRasterTest, PointsLightOnePixel)
{
    UseDiffuse(device);
    for (const PointCase& c : kPoints)
    {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        ASSERT_EQ(device->Clear(0, NULL, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        D3DTLVERTEX p = TLVertex(c.x, c.y, 0xffffffff);
        ASSERT_EQ(Draw(D3DPT_POINTLIST, &p, 1), D3D_OK);
        EXPECT_EQ(CountLit(), 1);
        EXPECT_EQ(Pixel(c.px, c.py), 0xffffffu);
    }
}

// A line lights the pixels it leaves: a horizontal line from x 2 to 12 on a pixel row covers
// 2 to 11, and the pixel it ends in only with D3DRENDERSTATE_LASTPIXEL.
TEST_F(ConfRasterTest, LinesAndTheLastPixel)
{
    UseDiffuse(device);
    for (DWORD last : {FALSE, TRUE})
    {
        SCOPED_TRACE(::testing::Message() << "LASTPIXEL " << last);
        ASSERT_EQ(device->Clear(0, NULL, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        device->SetRenderState(D3DRENDERSTATE_LASTPIXEL, last);
        D3DTLVERTEX l[4] = {TLVertex(2, 8, 0xffffffff), TLVertex(12, 8, 0xffffffff),
                            TLVertex(20, 3, 0xffffffff), TLVertex(20, 9, 0xffffffff)};
        ASSERT_EQ(Draw(D3DPT_LINELIST, l, 4), D3D_OK);
        for (LONG y = 0; y < 16; y++)
            for (LONG x = 0; x < 24; x++)
            {
                bool in = (x >= 2 && x < 12 && y == 8) || (x == 20 && y >= 3 && y < 9);
                bool end = (x == 12 && y == 8) || (x == 20 && y == 9);
                if (end && last)
                    KNOWN_WINE_DIFFERENCE(
                        Pixel(x, y) != 0, Pixel(x, y) == 0,
                        "a line's last pixel is left out whatever LASTPIXEL says");
                else
                    EXPECT_EQ(Pixel(x, y) != 0, in) << x << "," << y;
            }
    }
}

namespace
{

DWORD Texel4(DWORD x, DWORD y)
{
    return 0xff000000 | (x * 60 + 10) << 16 | (y * 60 + 10) << 8 | 0x40;
}

struct FilterCase
{
    const char* name;
    DWORD filter;
};

const FilterCase kFilters[] = {{"Point", D3DTFN_POINT}, {"Linear", D3DTFN_LINEAR}};

class ConfTexelCentreTest : public ConfDevice, public ::testing::WithParamInterface<FilterCase>
{
};

} // namespace

// A 4x4 texture on the 4x4 pixels from -0.5 to 3.5: each pixel's sample falls on a texel's
// centre, so point and bilinear filtering both give that texel exactly.
TEST_P(ConfTexelCentreTest, PixelSamplesHitTexelCentres)
{
    LPDIRECTDRAWSURFACE7 tex = Texture(4, 4);
    ASSERT_TRUE(tex);
    ASSERT_TRUE(D3DTestFillTexture(tex, Texel4));
    UseTexture(device, tex, GetParam().filter);
    ASSERT_EQ(DrawRect(-0.5f, -0.5f, 3.5f, 3.5f, 0xffffffff), D3D_OK);
    for (DWORD y = 0; y < 5; y++)
        for (DWORD x = 0; x < 5; x++)
            EXPECT_EQ(Pixel(x, y), x < 4 && y < 4 ? Texel4(x, y) & 0xffffff : 0u) << x << "," << y;
    device->SetTexture(0, NULL);
    tex->Release();
}

INSTANTIATE_TEST_SUITE_P(Filters, ConfTexelCentreTest, ::testing::ValuesIn(kFilters),
                         [](const ::testing::TestParamInfo<FilterCase>& i)
                         { return std::string(i.param.name); });

// Between texel centres the bilinear filter weighs the two texels by distance: a black and a
// white texel stretched over eight pixels give the exact ramp to within one step.
TEST_F(ConfRasterTest, BilinearWeighsByDistance)
{
    LPDIRECTDRAWSURFACE7 tex = Texture(2, 1);
    ASSERT_TRUE(tex);
    ASSERT_TRUE(
        D3DTestFillTexture(tex, [](DWORD x, DWORD) { return x ? 0xffffffffu : 0xff000000u; }));
    UseTexture(device, tex, D3DTFN_LINEAR);
    ASSERT_EQ(DrawRect(-0.5f, -0.5f, 7.5f, 0.5f, 0xffffffff), D3D_OK);
    for (DWORD x = 0; x < 8; x++)
    {
        double t = (x + 0.5) / 4.0 - 0.5; // the sample in texels from the first centre
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        int got = ConfChannel(Pixel(x, 0), 8);
        EXPECT_NEAR(got, 255.0 * t, 1.0) << "pixel " << x;
    }
    device->SetTexture(0, NULL);
    tex->Release();
}

namespace
{

struct AddressCase
{
    const char* name;
    DWORD mode;
    DWORD (*texel)(DWORD x); // the texel a pixel's sample at u = (x + 0.5) / 4 falls in
};

const AddressCase kAddresses[] = {
    {"Wrap", D3DTADDRESS_WRAP, [](DWORD x) { return x % 4; }},
    {"Clamp", D3DTADDRESS_CLAMP, [](DWORD x) { return x < 3 ? x : 3u; }},
    {"Mirror", D3DTADDRESS_MIRROR, [](DWORD x) { return x < 4 ? x : 7 - x; }},
};

class ConfAddressTest : public ConfDevice, public ::testing::WithParamInterface<AddressCase>
{
};

DWORD Texel4x1(DWORD x, DWORD)
{
    return 0xff000000 | (x * 60 + 10) << 16;
}

} // namespace

// Texture coordinates beyond 1 wrap, clamp to the edge texel or mirror, as the stage says.
TEST_P(ConfAddressTest, CoordinatesBeyondTheTexture)
{
    LPDIRECTDRAWSURFACE7 tex = Texture(4, 1);
    ASSERT_TRUE(tex);
    ASSERT_TRUE(D3DTestFillTexture(tex, Texel4x1));
    UseTexture(device, tex, D3DTFN_POINT);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, GetParam().mode);
    ASSERT_EQ(DrawRect(-0.5f, -0.5f, 7.5f, 0.5f, 0xffffffff, 0.5f, 0, 0, 2, 1), D3D_OK);
    for (DWORD x = 0; x < 8; x++)
        EXPECT_EQ(Pixel(x, 0), Texel4x1(GetParam().texel(x), 0) & 0xffffff) << "pixel " << x;
    device->SetTexture(0, NULL);
    tex->Release();
}

INSTANTIATE_TEST_SUITE_P(Modes, ConfAddressTest, ::testing::ValuesIn(kAddresses),
                         [](const ::testing::TestParamInfo<AddressCase>& i)
                         { return std::string(i.param.name); });

// The default stage 0 modulates the texture by the diffuse colour: each channel the product
// over 255, to within a step.
TEST_F(ConfRasterTest, ModulateMultipliesTextureAndDiffuse)
{
    LPDIRECTDRAWSURFACE7 tex = Texture(1, 1);
    ASSERT_TRUE(tex);
    ASSERT_TRUE(D3DTestFillTexture(tex, [](DWORD, DWORD) { return 0xff80ff40u; }));
    device->SetTexture(0, tex);
    ASSERT_EQ(DrawRect(0, 0, 4, 4, 0xffc0a0ff), D3D_OK);
    DWORD p = Pixel(1, 1);
    EXPECT_NEAR(ConfChannel(p, 16), 0x80 * 0xc0 / 255.0, 1.0);
    EXPECT_NEAR(ConfChannel(p, 8), 0xff * 0xa0 / 255.0, 1.0);
    EXPECT_NEAR(ConfChannel(p, 0), 0x40 * 0xff / 255.0, 1.0);
    device->SetTexture(0, NULL);
    tex->Release();
}

namespace
{

const DWORD kLevelColours[5] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0xff00ff};

struct MipCase
{
    float size; // on-screen size of the 16x16 texture
    int level;
};

// Point mip filtering takes the level nearest to the footprint: size 16 is level 0, 8 is 1.
const MipCase kMips[] = {{16, 0}, {13, 0}, {10, 1}, {8, 1}, {4, 2}, {2, 3}};

} // namespace

TEST_F(ConfRasterTest, PointMipFilterPicksTheNearestLevel)
{
    LPDIRECTDRAWSURFACE7 tex = Texture(16, 16, 5);
    ASSERT_TRUE(tex);
    LPDIRECTDRAWSURFACE7 level = tex;
    level->AddRef();
    for (int i = 0; i < 5; i++)
    {
        ASSERT_TRUE(level) << "level " << i;
        DWORD c = 0xff000000 | kLevelColours[i];
        ASSERT_TRUE(D3DTestFillTexture(level, [c](DWORD, DWORD) { return c; }));
        DDSCAPS2 caps = {DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, {0}};
        LPDIRECTDRAWSURFACE7 next = NULL;
        if (i < 4)
        {
            ASSERT_EQ(level->GetAttachedSurface(&caps, &next), DD_OK) << "level " << i;
        }
        level->Release();
        level = next;
    }
    UseTexture(device, tex, D3DTFN_POINT);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
    for (const MipCase& c : kMips)
    {
        ASSERT_EQ(device->Clear(0, NULL, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        ASSERT_EQ(DrawRect(0, 0, c.size, c.size, 0xffffffff), D3D_OK);
        DWORD mid = (DWORD)(c.size / 2);
        EXPECT_EQ(Pixel(mid, mid), kLevelColours[c.level]) << "size " << c.size;
    }
    device->SetTexture(0, NULL);
    tex->Release();
}

namespace
{

struct BlendCase
{
    const char* name;
    DWORD src, dst;
    D3DCOLOR vertex;
    double r, g, b; // the exact result over the background 0x204060
};

const double kA = 128.0 / 255.0;
const BlendCase kBlends[] = {
    {"SrcAlphaInvSrcAlpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x80ff8000,
     255 * kA + 0x20 * (1 - kA), 128 * kA + 0x40 * (1 - kA), 0x60 * (1 - kA)},
    {"OneOneSaturates", D3DBLEND_ONE, D3DBLEND_ONE, 0xfff0f000, 255, 255, 0x60},
    {"ZeroSrcColor", D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 0xff808080, 0x20 * 128 / 255.0,
     0x40 * 128 / 255.0, 0x60 * 128 / 255.0},
    {"OneZeroReplaces", D3DBLEND_ONE, D3DBLEND_ZERO, 0x00123456, 0x12, 0x34, 0x56},
};

class ConfBlendTest : public ConfDevice, public ::testing::WithParamInterface<BlendCase>
{
};

} // namespace

TEST_P(ConfBlendTest, FramebufferBlending)
{
    const BlendCase& c = GetParam();
    UseDiffuse(device);
    ASSERT_EQ(device->Clear(0, NULL, D3DCLEAR_TARGET, 0xff204060, 1.0f, 0), D3D_OK);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, c.src);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, c.dst);
    ASSERT_EQ(DrawRect(0, 0, 8, 8, c.vertex), D3D_OK);
    DWORD p = Pixel(4, 4);
    EXPECT_NEAR(ConfChannel(p, 16), c.r, 1.0);
    EXPECT_NEAR(ConfChannel(p, 8), c.g, 1.0);
    EXPECT_NEAR(ConfChannel(p, 0), c.b, 1.0);
    EXPECT_EQ(Pixel(9, 9), 0x204060u);
}

INSTANTIATE_TEST_SUITE_P(Blends, ConfBlendTest, ::testing::ValuesIn(kBlends),
                         [](const ::testing::TestParamInfo<BlendCase>& i)
                         { return std::string(i.param.name); });

namespace
{

struct DepthCase
{
    const char* name;
    DWORD func;
    BOOL write; // the first quad writes depth
    float first, second;
    bool secondDrawn;
};

const DepthCase kDepths[] = {
    {"LessEqualEqual", D3DCMP_LESSEQUAL, TRUE, 0.5f, 0.5f, true},
    {"LessEqualFarther", D3DCMP_LESSEQUAL, TRUE, 0.5f, 0.6f, false},
    {"LessEqual", D3DCMP_LESS, TRUE, 0.5f, 0.5f, false},
    {"LessNearer", D3DCMP_LESS, TRUE, 0.5f, 0.4f, true},
    {"GreaterFarther", D3DCMP_GREATER, TRUE, 0.5f, 0.6f, true},
    {"Never", D3DCMP_NEVER, TRUE, 0.5f, 0.1f, false},
    {"NoWriteKeepsFarPlane", D3DCMP_LESSEQUAL, FALSE, 0.2f, 0.7f, true},
};

class ConfDepthTest : public ConfDevice, public ::testing::WithParamInterface<DepthCase>
{
};

} // namespace

// The second quad passes or fails against the depth the first one left.
TEST_P(ConfDepthTest, SecondQuadAgainstTheFirst)
{
    const DepthCase& c = GetParam();
    UseDiffuse(device);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, c.write);
    ASSERT_EQ(DrawRect(0, 0, 16, 16, 0xffff0000, c.first), D3D_OK);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, c.func);
    ASSERT_EQ(DrawRect(0, 0, 16, 16, 0xff00ff00, c.second), D3D_OK);
    EXPECT_EQ(Pixel(8, 8), c.secondDrawn ? 0x00ff00u : 0xff0000u);
}

INSTANTIATE_TEST_SUITE_P(Depths, ConfDepthTest, ::testing::ValuesIn(kDepths),
                         [](const ::testing::TestParamInfo<DepthCase>& i)
                         { return std::string(i.param.name); });
