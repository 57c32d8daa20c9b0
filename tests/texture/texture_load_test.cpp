// The load pipeline end to end: BMP files written here, loaded on the platform's devices.
#include "texture_fixture.h"
#include "tl_vertex.h"

#include <stdint.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>

namespace
{

// A 24-bit file whose pixel (x, y from the top) is f(x, y) as 0xRRGGBB.
template <class F> void WritePicture(const std::string& name, int w, int h, F f)
{
    std::vector<unsigned> px((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            px[(size_t)y * w + x] = f(x, y);
    ASSERT_TRUE(WriteTestBmp(name, 24, w, h, px, {}));
}

void WriteUniform(const std::string& name, int w, int h, unsigned rgb)
{
    WritePicture(name, w, h, [&](int, int) { return rgb; });
}

DWORD SurfaceCaps2(LPDIRECTDRAWSURFACE7 s, DDSURFACEDESC2* out = NULL)
{
    DDSURFACEDESC2 d;
    memset(&d, 0, sizeof(d));
    d.dwSize = sizeof(d);
    s->GetSurfaceDesc(&d);
    if (out)
        *out = d;
    return d.ddsCaps.dwCaps2;
}

void ReleaseAll(std::vector<LPDIRECTDRAWSURFACE7>& v)
{
    for (auto s : v)
        s->Release();
    v.clear();
}

} // namespace

class LoadTest : public TextureDeviceTest
{
  protected:
    char oldDir[1024] = "";
    DDPIXELFORMAT f565 = Format565(), f4444 = Format4444(), f8888 = Format8888();

    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        ASSERT_TRUE(getcwd(oldDir, sizeof(oldDir)));
        ASSERT_EQ(chdir(TestDirectory().c_str()), 0);
    }
    void TearDown() override
    {
        if (chdir(oldDir) != 0)
            ADD_FAILURE() << "chdir back";
        TextureDeviceTest::TearDown();
    }
    LPDIRECTDRAWSURFACE7 Load(const char* name, const char* alpha, DWORD flags, DDPIXELFORMAT pf,
                              DWORD w = 0, DWORD h = 0)
    {
        LPDIRECTDRAWSURFACE7 t = (LPDIRECTDRAWSURFACE7)1;
        int ok = D3DTTextureLoadBMP(dev.dd, dev.device, name, alpha, w, h, flags, &pf, &t);
        EXPECT_EQ(ok != 0, t != NULL);
        return t;
    }
    std::vector<BYTE> Bytes(LPDIRECTDRAWSURFACE7 s, DWORD bytesPerPixel)
    {
        DDSURFACEDESC2 d;
        SurfaceCaps2(s, &d);
        return ReadSurface(s, d.dwWidth * bytesPerPixel);
    }
};

TEST_F(LoadTest, LogLineOfAMipmappedTexture)
{
    WriteUniform("TEX_ENV", 256, 256, 0x336699);
    LPDIRECTDRAWSURFACE7 t = Load("TEX_ENV", NULL, D3DTTEXTURE_MIPMAP_2X2, f565);
    ASSERT_TRUE(t);
    EXPECT_EQ(Log(), "\nD3DTTextureReadBMP : Loading TEX_ENV (256*256 M) 0565 170.7K\n");
    auto levels = MipLevels(t);
    EXPECT_EQ(levels.size(), 8u);
    const WORD want = (0x33 >> 3) << 11 | (0x66 >> 2) << 5 | (0x99 >> 3);
    for (auto s : levels)
    {
        std::vector<BYTE> b = Bytes(s, 2);
        for (size_t i = 0; i < b.size(); i += 2)
            ASSERT_EQ(b[i] | b[i + 1] << 8, want);
    }
    ReleaseAll(levels);
    t->Release();
}

TEST_F(LoadTest, RectangularChainFillsLevelsOfTheSmallerSide)
{
    WriteUniform("wide.bmp", 256, 64, 0xFFFFFF);
    LPDIRECTDRAWSURFACE7 t = Load("wide.bmp", NULL, D3DTTEXTURE_MIPMAP_2X2, f565);
    ASSERT_TRUE(t);
    EXPECT_NE(Log().find("Loading wide.bmp (256*64 M) 0565"), std::string::npos) << Log();
    auto levels = MipLevels(t);
    ASSERT_GE(levels.size(), 6u);
    // 128x32 down to 4x1 are filled (white); what lies below is the platform's.
    for (size_t k = 0; k < 6; k++)
    {
        DDSURFACEDESC2 d;
        SurfaceCaps2(levels[k], &d);
        EXPECT_EQ(d.dwWidth, 128u >> k);
        EXPECT_EQ(d.dwHeight, std::max(1u, 32u >> k));
        std::vector<BYTE> b = Bytes(levels[k], 2);
        for (BYTE v : b)
            ASSERT_EQ(v, 0xFF) << "level " << k + 1;
    }
    ReleaseAll(levels);
    t->Release();
}

TEST_F(LoadTest, SidesThatAreNotPowersOfTwoGetWholeLevels)
{
    // Smaller side 40: floor(log2 40) = 5 levels, 24x20 down to 1x1.
    WriteUniform("odd.bmp", 48, 40, 0x00FF00);
    LPDIRECTDRAWSURFACE7 t = Load("odd.bmp", NULL, D3DTTEXTURE_MIPMAP_2X2, f8888);
    ASSERT_TRUE(t) << Log();
    auto levels = MipLevels(t);
    ASSERT_GE(levels.size(), 5u);
    const DWORD want[5][2] = {{24, 20}, {12, 10}, {6, 5}, {3, 2}, {1, 1}};
    for (size_t k = 0; k < 5; k++)
    {
        DDSURFACEDESC2 d;
        SurfaceCaps2(levels[k], &d);
        EXPECT_EQ(d.dwWidth, want[k][0]);
        EXPECT_EQ(d.dwHeight, want[k][1]);
        std::vector<BYTE> b = Bytes(levels[k], 4);
        for (size_t i = 0; i < b.size(); i += 4)
            ASSERT_EQ(b[i + 1], 0xFF) << "level " << k + 1;
    }
    ReleaseAll(levels);
    t->Release();
}

TEST_F(LoadTest, SizeOneNeedsNoLevel)
{
    WriteUniform("one.bmp", 1, 1, 0x102030);
    LPDIRECTDRAWSURFACE7 t = Load("one.bmp", NULL, D3DTTEXTURE_MIPMAP_4X4, f565);
    ASSERT_TRUE(t);
    EXPECT_NE(Log().find("D3DTTextureReadBMP : No MIPMap level needed for a texture size of 1\n"),
              std::string::npos);
    t->Release();
}

TEST_F(LoadTest, FlagRules)
{
    // A picture that the 2x2 and 4x4 filters reduce differently.
    WritePicture("checks.bmp", 16, 16,
                 [](int x, int y) { return ((x / 2 + y) & 1) ? 0xFFFFFFu : 0u; });
    auto level1 = [&](DWORD flags)
    {
        LPDIRECTDRAWSURFACE7 t = Load("checks.bmp", NULL, flags, f8888 /* no dithering */);
        EXPECT_TRUE(t);
        std::vector<BYTE> b;
        if (!t)
            return b;
        auto levels = MipLevels(t);
        if (!levels.empty())
            b = Bytes(levels[0], 4);
        ReleaseAll(levels);
        t->Release();
        return b;
    };
    std::vector<BYTE> box2 = level1(0x0002), box4 = level1(0x0004);
    EXPECT_NE(box2, box4);
    EXPECT_EQ(level1(0x0006), box2);
    ClearLog();
    EXPECT_EQ(level1(0x000C), box4);
    EXPECT_EQ(Log().find("Generating mipmap level"), std::string::npos); // no Fourier run

    // 0x0058: Fourier with filter level 5, i.e. low-pass order 10.
    ClearLog();
    WritePicture("sq.bmp", 16, 16,
                 [](int x, int y) { return (unsigned)(x * 16) << 16 | (unsigned)(y * 16); });
    LPDIRECTDRAWSURFACE7 t = Load("sq.bmp", NULL, 0x0058, f8888);
    ASSERT_TRUE(t);
    EXPECT_NE(Log().find("Generating mipmap level : 0"), std::string::npos);
    auto levels = MipLevels(t);
    ASSERT_FALSE(levels.empty());
    std::vector<BYTE> piped = Bytes(levels[0], 4);
    ReleaseAll(levels);
    // The same picture through CreateFourierMipmapLevels with order 10 directly.
    TestBitmap pic(16, 16);
    for (LONG y = 0; y < 16; y++)
        for (LONG x = 0; x < 16; x++)
            pic.Set(x, 15 - y, (BYTE)(x * 16), 0, (BYTE)(y * 16));
    DDSURFACEDESC2 d;
    SurfaceCaps2(t, &d);
    LPDIRECTDRAWSURFACE7 own = MakeSurface(16, 16, f8888, DDSCAPS_MIPMAP | DDSCAPS_COMPLEX);
    ASSERT_TRUE(own);
    ASSERT_TRUE(CreateFourierMipmapLevels(dev.dd, dev.device, &pic, NULL, own, 10));
    levels = MipLevels(own);
    EXPECT_EQ(Bytes(levels[0], 4), piped);
    ReleaseAll(levels);
    own->Release();
    t->Release();
}

TEST_F(LoadTest, ManagementFlagsOnAHardwareDevice)
{
    Open(IID_IDirect3DHALDevice);
    WriteUniform("m.bmp", 8, 8, 0x808080);
    // 0x0600 acts as 0x0200 in the build; LoadBMP hands the managed surface back unloaded.
    const int loadsBefore = PlatformExtCallCount("IDirect3DDevice7::Load");
    LPDIRECTDRAWSURFACE7 t = Load("m.bmp", NULL, 0x0600, f565);
    ASSERT_TRUE(t);
    DWORD caps2 = SurfaceCaps2(t);
    EXPECT_TRUE(caps2 & DDSCAPS2_TEXTUREMANAGE);
    EXPECT_FALSE(caps2 & DDSCAPS2_D3DTEXTUREMANAGE);
    EXPECT_EQ(PlatformExtCallCount("IDirect3DDevice7::Load"), loadsBefore);
    t->Release();

    // Without management the hardware device gets an uploaded copy in video memory.
    ClearLog();
    t = Load("m.bmp", NULL, 0, f565);
    ASSERT_TRUE(t);
    DDSURFACEDESC2 d;
    SurfaceCaps2(t, &d);
    EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
    EXPECT_NE(Log().find("D3DTTextureUpload : Texture loaded in LOCAL VIDEO memory ("),
              std::string::npos)
        << Log();
    std::vector<BYTE> b = Bytes(t, 2);
    EXPECT_EQ(b[0] | b[1] << 8, (0x80 >> 3) << 11 | (0x80 >> 2) << 5 | (0x80 >> 3));
    t->Release();
}

TEST_F(LoadTest, SoftwareDeviceKeepsTheSystemMemorySurface)
{
    WriteUniform("s.bmp", 8, 8, 0x808080);
    const int loadsBefore = PlatformExtCallCount("IDirect3DDevice7::Load");
    LPDIRECTDRAWSURFACE7 t = Load("s.bmp", NULL, 0, f565);
    ASSERT_TRUE(t);
    DDSURFACEDESC2 d;
    SurfaceCaps2(t, &d);
    EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
    EXPECT_EQ(PlatformExtCallCount("IDirect3DDevice7::Load"), loadsBefore);
    EXPECT_EQ(Log().find("Texture loaded"), std::string::npos);
    t->Release();
}

TEST_F(LoadTest, KeyColours)
{
    WritePicture("key.bmp", 4, 2, [](int x, int) { return x & 1 ? 0xFF00FFu : 0x00FF00u; });
    // Magenta in a non-translucent format: the notice, then the refusal.
    EXPECT_FALSE(Load("key.bmp", (const char*)(uintptr_t)0xFF00FF, D3DTTEXTURE_KEY_COLOUR, f565));
    EXPECT_EQ(Log(), "D3DTTextureReadBMP : You must use a translucent format if a key color is "
                     "specified\n"
                     "D3DTTextureReadBMP : Select a translucent format for a translucent texture!\n"
                     "D3DTTextureLoadBMP : Failed in D3DTTextureReadBMP()\n");
    // Black (0): only the notice; the texture is built opaque.
    ClearLog();
    LPDIRECTDRAWSURFACE7 t = Load("key.bmp", NULL, D3DTTEXTURE_KEY_COLOUR, f565);
    ASSERT_TRUE(t);
    EXPECT_EQ(Log().find("D3DTTextureReadBMP : You must use a translucent format"), 0u);
    t->Release();
    // Magenta in 4444: magenta pixels transparent, every other one opaque.
    ClearLog();
    t = Load("key.bmp", (const char*)(uintptr_t)0xFF00FF,
             D3DTTEXTURE_KEY_COLOUR | D3DTTEXTURE_KEEP_COLOUR_BLEEDING, f4444);
    ASSERT_TRUE(t);
    EXPECT_NE(Log().find("Loading key.bmp(T) (4*2) 4444"), std::string::npos) << Log();
    std::vector<BYTE> b = Bytes(t, 2);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(b[2 * i + 1] >> 4, i & 1 ? 0 : 15) << i;
    EXPECT_EQ(b[2] | b[3] << 8, 0x0F0F); // transparent magenta keeps its colour...
    t->Release();
    // ...unless the colour-bleeding elimination gives it its visible neighbours' green.
    ClearLog();
    t = Load("key.bmp", (const char*)(uintptr_t)0xFF00FF, D3DTTEXTURE_KEY_COLOUR, f4444);
    ASSERT_TRUE(t);
    EXPECT_NE(Log().find("D3DTTextureReadBMP : Eliminating 'Color Bleeding'...\n"),
              std::string::npos);
    b = Bytes(t, 2);
    EXPECT_EQ(b[2] | b[3] << 8, 0x00F0);
    t->Release();
}

TEST_F(LoadTest, TranslucencyPictureIsReadThroughItsRedAndScaled)
{
    WriteUniform("col.bmp", 4, 4, 0x00FF00);
    // The translucency picture: left half red 255 (opaque), right half 0; half the size.
    WritePicture("alpha.bmp", 2, 2, [](int x, int) { return x == 0 ? 0xFF0000u : 0x0000FFu; });
    LPDIRECTDRAWSURFACE7 t = Load("col.bmp", "alpha.bmp", 0, f8888);
    ASSERT_TRUE(t);
    std::vector<BYTE> b = Bytes(t, 4);
    EXPECT_EQ(b[3], 255);       // left edge opaque
    EXPECT_EQ(b[4 * 3 + 3], 0); // right edge transparent
    EXPECT_EQ(b[1], 255);       // the colour is the colour picture's
    t->Release();

    ClearLog();
    EXPECT_FALSE(Load("col.bmp", "missing.bmp", 0, f8888));
    EXPECT_NE(Log().find("GetRGBBitmapFromBMP : File missing.bmp not found\n"
                         "D3DTTextureReadBMP : GetRGBBitmapFromBMP() failed\n"
                         "D3DTTextureLoadBMP : Failed in D3DTTextureReadBMP()\n"),
              std::string::npos)
        << Log();
}

TEST_F(LoadTest, Palettes)
{
    // An 8-bit file: its own colours in a PAL8 texture.
    std::vector<unsigned> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    std::vector<unsigned> px = {0, 1, 2, 3, 3, 2, 1, 0};
    ASSERT_TRUE(WriteTestBmp("p8.bmp", 8, 4, 2, px, pal));
    DDPIXELFORMAT pal8 = FlagFormat(DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0);
    DDPIXELFORMAT pal4 = FlagFormat(DDPF_RGB | DDPF_PALETTEINDEXED4, 4, 0, 0, 0);
    LPDIRECTDRAWSURFACE7 t = Load("p8.bmp", NULL, 0, pal8);
    ASSERT_TRUE(t);
    EXPECT_EQ(Log().find("Computing palette"), std::string::npos);
    EXPECT_EQ(Bytes(t, 1), (std::vector<BYTE>{0, 1, 2, 3, 3, 2, 1, 0}));
    LPDIRECTDRAWPALETTE p = NULL;
    ASSERT_EQ(t->GetPalette(&p), DD_OK);
    PALETTEENTRY e[4];
    p->GetEntries(0, 0, 4, e);
    EXPECT_EQ(e[1].peRed, 255);
    EXPECT_EQ(e[3].peBlue, 255);
    p->Release();
    t->Release();

    // The same 256-colour file in a PAL4 texture: a 16-colour palette is computed.
    ClearLog();
    t = Load("p8.bmp", NULL, 0, pal4);
    ASSERT_TRUE(t);
    EXPECT_NE(Log().find("D3DTTextureReadBMP : Computing palette...\n"), std::string::npos);
    ASSERT_EQ(t->GetPalette(&p), DD_OK);
    PALETTEENTRY e16[16];
    p->GetEntries(0, 0, 16, e16);
    std::set<unsigned> colours;
    for (int i = 0; i < 4; i++)
        colours.insert((unsigned)e16[i].peRed << 16 | e16[i].peGreen << 8 | e16[i].peBlue);
    EXPECT_EQ(colours, (std::set<unsigned>{0x000000, 0xFF0000, 0x00FF00, 0x0000FF}));
    p->Release();
    t->Release();

    // The fixed palettes.
    WriteUniform("fix.bmp", 4, 4, 0xFFFFFF);
    t = Load("fix.bmp", NULL, D3DTTEXTURE_FIXED_PALETTE, pal4);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->GetPalette(&p), DD_OK);
    p->GetEntries(0, 0, 16, e16);
    EXPECT_EQ(e16[7].peRed, 255);
    EXPECT_EQ(e16[7].peGreen, 191);
    EXPECT_EQ(e16[7].peBlue, 0);
    EXPECT_EQ(e16[8].peBlue, 255);
    p->Release();
    t->Release();
    t = Load("fix.bmp", NULL, D3DTTEXTURE_FIXED_PALETTE, pal8);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->GetPalette(&p), DD_OK);
    PALETTEENTRY e256[256];
    p->GetEntries(0, 0, 256, e256);
    EXPECT_EQ(e256[255].peRed, 223);
    EXPECT_EQ(e256[255].peGreen, 223);
    EXPECT_EQ(e256[255].peBlue, 191);
    p->Release();
    t->Release();

    // A translucent picture cannot go into a palette format.
    ClearLog();
    DDPIXELFORMAT pal8a = pal8;
    pal8a.dwFlags |= DDPF_ALPHAPIXELS;
    EXPECT_FALSE(Load("fix.bmp", "fix.bmp", 0, pal8a));
    EXPECT_EQ(Log().find(
                  "D3DTTextureReadBMP : Can't use a translucent bitmap with a palettised format\n"),
              0u);
}

TEST_F(LoadTest, FourierFallbacks)
{
    WriteUniform("r.bmp", 256, 128, 0x404040);
    LPDIRECTDRAWSURFACE7 t = Load("r.bmp", NULL, D3DTTEXTURE_MIPMAP_FOURIER, f565);
    ASSERT_TRUE(t);
    EXPECT_NE(Log().find("D3DTTextureReadBMP : Fourier MIPMapping requires SQUARE textures.\n"
                         "D3DTTextureReadBMP : Using 2x2 MIPMapping instead.\n"),
              std::string::npos);
    t->Release();
    ClearLog();
    WriteUniform("q.bmp", 16, 16, 0x404040);
    t = Load("q.bmp", NULL, D3DTTEXTURE_MIPMAP_FOURIER, FlagFormat(DDPF_LUMINANCE, 8, 0xFF, 0, 0));
    ASSERT_TRUE(t);
    EXPECT_EQ(Log().find("D3DTTextureReadBMP : Can't use Fourier MIPMapping with non-RGBA format.\n"
                         "D3DTTextureReadBMP : Using 2 by 2 box filter instead\n"),
              0u);
    t->Release();
}

TEST_F(LoadTest, DxtCountsAsTranslucent)
{
    WriteUniform("TEX_FLARE", 64, 64, 0xFFFFFF);
    LPDIRECTDRAWSURFACE7 t = Load("TEX_FLARE", "TEX_FLARE", 0, FourCCFormat(D3DTFOURCC_DXT1));
    ASSERT_TRUE(t) << Log();
    EXPECT_NE(Log().find("\nD3DTTextureReadBMP : Loading TEX_FLARE(T) (64*64) DXT1 2.0K\n"),
              std::string::npos)
        << Log();
    t->Release();
}

TEST_F(LoadTest, OtherClassesLoad)
{
    WritePicture("c.bmp", 8, 8,
                 [](int x, int y) { return (unsigned)(x * 30) << 8 | (unsigned)(y * 30); });
    struct Case
    {
        const char* what;
        DDPIXELFORMAT pf;
        const char* name;
    } cases[] = {
        {"luminance", FlagFormat(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 8, 0x0F, 0, 0, 0xF0),
         "LUMA 44"},
        {"bump", FlagFormat(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 16, 0x1F, 0x3E0, 0xFC00),
         "BUMP 556"},
        {"yuv", FourCCFormat(MAKEFOURCC('Y', 'U', 'Y', '2')), "YUY2"},
        {"dxt5", FourCCFormat(D3DTFOURCC_DXT5), "DXT5"},
    };
    for (const Case& c : cases)
    {
        ClearLog();
        LPDIRECTDRAWSURFACE7 t = Load("c.bmp", NULL, D3DTTEXTURE_MIPMAP_2X2, c.pf);
        ASSERT_TRUE(t) << c.what << ": " << Log();
        EXPECT_NE(Log().find(std::string(" M) ") + c.name + " "), std::string::npos) << Log();
        t->Release();
    }
}

// The custom 24-bit format: the copier keeps the stored (bottom-up) row order, the platform
// creates, locks and uploads it, and the rasteriser samples it as stored, so the picture
// shows upside down.
TEST_F(LoadTest, Custom888LoadsAndIsSampledAsStored)
{
    const int side = 4;
    auto colour = [](int x, int y)
    { return (unsigned)(x * 60 + 10) << 16 | (unsigned)(y * 60 + 10) << 8 | 77u; };
    WritePicture("c888.bmp", side, side, colour);
    const GUID* devices[] = {&IID_IDirect3DRGBDevice, &IID_IDirect3DHALDevice};
    for (const GUID* guid : devices)
    {
        SCOPED_TRACE(guid->Data1);
        Open(*guid);
        LPDIRECTDRAWSURFACE7 t = Load("c888.bmp", NULL, 0, FourCCFormat(D3DTFOURCC_0888));
        ASSERT_TRUE(t) << Log();
        EXPECT_NE(Log().find("\nD3DTTextureReadBMP : Using custom 888 FOURCC format\n"),
                  std::string::npos);
        EXPECT_NE(Log().find("Loading c888.bmp (4*4) FOURCC 0888\n 0.0K\n"), std::string::npos)
            << Log();

        // Surface row i holds stored row i: the picture's row side - 1 - i from the top.
        std::vector<BYTE> b = Bytes(t, 3);
        ASSERT_EQ(b.size(), (size_t)side * side * 3);
        for (int i = 0; i < side; i++)
            for (int x = 0; x < side; x++)
            {
                const unsigned want = colour(x, side - 1 - i);
                const BYTE* p = &b[((size_t)i * side + x) * 3];
                ASSERT_EQ((unsigned)(p[2] << 16 | p[1] << 8 | p[0]), want) << i << " " << x;
            }

        // Drawn over the whole 64 x 64 target, one texel per 16 x 16 block.
        EXPECT_EQ(dev.device->SetTexture(0, t), D3D_OK);
        D3DTLVERTEX q[4] = {TLVertex(0, 0, 0xffffffff, 0, 0), TLVertex(64, 0, 0xffffffff, 1, 0),
                            TLVertex(0, 64, 0xffffffff, 0, 1), TLVertex(64, 64, 0xffffffff, 1, 1)};
        EXPECT_EQ(dev.device->BeginScene(), D3D_OK);
        EXPECT_EQ(dev.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q, 4, 0), D3D_OK);
        EXPECT_EQ(dev.device->EndScene(), D3D_OK);
        for (int by = 0; by < side; by++)
            for (int bx = 0; bx < side; bx++)
                EXPECT_EQ(D3DTestReadPixel(dev.scene.target, bx * 16 + 8, by * 16 + 8),
                          colour(bx, side - 1 - by))
                    << bx << " " << by;
        dev.device->SetTexture(0, NULL);
        t->Release();
    }
}

// Every class other than RGB, by the pixels of its top level (rows from the top of the
// picture; the surface row y shows picture row y).
TEST_F(LoadTest, OtherClassesFillTheirPixels)
{
    const int w = 6, h = 5;
    // Grey g(x, y) = 20 y + 3 x: a grey picture keeps its values in luminance and YUV.
    auto grey = [](int x, int y) { return 20 * y + 3 * x; };
    WritePicture("grey.bmp", w, h, [&](int x, int y) { return (unsigned)grey(x, y) * 0x010101u; });
    // Uniform 4 x 4 blocks of colours that 565 holds exactly (each 5- or 6-bit value widened
    // by repeating its top bits): DXT keeps them.
    auto block = [](int x, int y) { return (x / 4 + 2 * (y / 4)) % 2 ? 0xFFFF00u : 0x0804FFu; };
    WritePicture("blocks.bmp", 8, 8, block);
    const std::vector<unsigned> pal16 = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                         0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                         0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    std::vector<unsigned> idx((size_t)w * h);
    for (size_t i = 0; i < idx.size(); i++)
        idx[i] = (unsigned)(i * 7 % 16);
    ASSERT_TRUE(WriteTestBmp("p4.bmp", 4, w, h, idx, pal16));

    struct Case
    {
        const char* what;
        const char* file;
        DDPIXELFORMAT pf;
        DWORD rowBytes;
        std::function<std::vector<BYTE>(int y)> row; // the expected bytes of surface row y
    } cases[] = {
        {"L8", "grey.bmp", FlagFormat(DDPF_LUMINANCE, 8, 0xFF, 0, 0), w,
         [&](int y)
         {
             std::vector<BYTE> r;
             for (int x = 0; x < w; x++)
                 r.push_back((BYTE)grey(x, y));
             return r;
         }},
        {"YUY2", "grey.bmp", FourCCFormat(MAKEFOURCC('Y', 'U', 'Y', '2')), w * 2,
         [&](int y)
         {
             std::vector<BYTE> r;
             for (int x = 0; x < w; x += 2)
                 for (int v : {grey(x, y), 128, grey(x + 1, y), 128})
                     r.push_back((BYTE)v);
             return r;
         }},
        {"UYVY", "grey.bmp", FourCCFormat(MAKEFOURCC('U', 'Y', 'V', 'Y')), w * 2,
         [&](int y)
         {
             std::vector<BYTE> r;
             for (int x = 0; x < w; x += 2)
                 for (int v : {128, grey(x, y), 128, grey(x + 1, y)})
                     r.push_back((BYTE)v);
             return r;
         }},
        // du = h(x) - h(x + 1) = -3, dv = h(y) - h(y + 1) = -20 (0 on the bottom row); the
        // last column's du is left open.
        {"V8U8", "grey.bmp", FlagFormat(DDPF_BUMPDUDV, 16, 0xFF, 0xFF00, 0), (w - 1) * 2,
         [&](int y)
         {
             std::vector<BYTE> r;
             for (int x = 0; x < w - 1; x++)
                 for (int v : {(BYTE)-3, (BYTE)(y == h - 1 ? 0 : -20)})
                     r.push_back((BYTE)v);
             return r;
         }},
        // The file's own indices, the left pixel of each byte in the low nibble.
        {"PAL4", "p4.bmp", FlagFormat(DDPF_RGB | DDPF_PALETTEINDEXED4, 4, 0, 0, 0), w / 2,
         [&](int y)
         {
             std::vector<BYTE> r;
             for (int x = 0; x < w; x += 2)
                 r.push_back((BYTE)(idx[(size_t)y * w + x] | idx[(size_t)y * w + x + 1] << 4));
             return r;
         }},
    };
    for (const Case& c : cases)
    {
        ClearLog();
        LPDIRECTDRAWSURFACE7 t = Load(c.file, NULL, 0, c.pf);
        ASSERT_TRUE(t) << c.what << ": " << Log();
        std::vector<BYTE> want;
        for (int y = 0; y < h; y++)
        {
            const std::vector<BYTE> r = c.row(y);
            want.insert(want.end(), r.begin(), r.end());
        }
        EXPECT_EQ(ReadSurface(t, c.rowBytes), want) << c.what;
        t->Release();
    }

    // DXT: the blocks read back through the platform's decoder.
    for (DWORD code : {D3DTFOURCC_DXT1, D3DTFOURCC_DXT3, D3DTFOURCC_DXT5})
    {
        SCOPED_TRACE(code);
        LPDIRECTDRAWSURFACE7 t = Load("blocks.bmp", NULL, 0, FourCCFormat(code));
        ASSERT_TRUE(t) << Log();
        LPDIRECTDRAWSURFACE7 plain = MakeSurface(8, 8, Format888X());
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->Blt(NULL, t, NULL, DDBLT_WAIT, NULL), DD_OK);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                ASSERT_EQ(D3DTestReadPixel(plain, x, y), block(x, y))
                    << (char)(code >> 24) << " " << x << " " << y;
        plain->Release();
        t->Release();
    }
}

TEST_F(LoadTest, RefusalsAndFailures)
{
    WriteUniform("f.bmp", 8, 8, 0x123456);
    LPDIRECTDRAWSURFACE7 t = NULL;
    EXPECT_EQ(D3DTTextureReadBMP(dev.dd, dev.device, "f.bmp", NULL, 0, 0, 0, NULL, &t), 0);
    EXPECT_EQ(Log(), "D3DTTextureReadBMP : Bad parameters\n");

    struct Case
    {
        const char* what;
        DDPIXELFORMAT pf;
        const char* fault;
        HRESULT hr;
        const char* line;
    } cases[] = {
        {"unknown FOURCC", FourCCFormat(MAKEFOURCC('A', 'B', 'C', 'D')), NULL, 0,
         "D3DTTextureReadBMP : Unknown FOURCC code\n"},
        {"surface", Format565(), "IDirectDraw7::CreateSurface", DDERR_OUTOFMEMORY,
         "D3DTTextureReadBMP : Failed to create system memory surface\n"},
        {"palette", FlagFormat(DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0),
         "IDirectDraw7::CreatePalette", DDERR_OUTOFMEMORY,
         "D3DTTextureReadBMP : CreatePalette() failed\n"},
        {"set palette", FlagFormat(DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0),
         "IDirectDrawSurface7::SetPalette", DDERR_GENERIC,
         "D3DTTextureReadBMP : SetPalette() failed\n"},
        {"copy", Format565(), "IDirectDrawSurface7::Lock", DDERR_SURFACEBUSY,
         "D3DTTextureReadBMP : Failed to convert bitmap to texture surface\n"},
        {"level", Format565(), "IDirectDrawSurface7::GetAttachedSurface", DDERR_NOTFOUND,
         "D3DTTextureReadBMP : Failed to get mipmap level 1.\n"},
    };
    for (const Case& c : cases)
    {
        ClearLog();
        PlatformExtClearFaults();
        if (c.fault)
            PlatformExtFailNext(c.fault, c.hr);
        LPDIRECTDRAWSURFACE7 out = (LPDIRECTDRAWSURFACE7)1;
        DDPIXELFORMAT pf = c.pf;
        EXPECT_EQ(D3DTTextureLoadBMP(dev.dd, dev.device, "f.bmp", NULL, 0, 0,
                                     D3DTTEXTURE_MIPMAP_2X2, &pf, &out),
                  0)
            << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
        EXPECT_NE(Log().find(c.line), std::string::npos) << c.what << ": " << Log();
        EXPECT_NE(Log().find("D3DTTextureLoadBMP : Failed in D3DTTextureReadBMP()\n"),
                  std::string::npos);
    }
    PlatformExtClearFaults();

    // A level copy that fails after the first level was filled.
    ClearLog();
    PlatformExtFailCall("IDirectDrawSurface7::Lock", DDERR_SURFACEBUSY, 2, 1);
    EXPECT_FALSE(Load("f.bmp", NULL, D3DTTEXTURE_MIPMAP_2X2, f565));
    EXPECT_NE(Log().find("D3DTTextureReadBMP : Failed to copy bitmap onto mipmap level 2\n"),
              std::string::npos)
        << Log();
    PlatformExtClearFaults();

    // Sizes the device does not take.
    ClearLog();
    WriteUniform("big.bmp", 4096, 1, 0);
    EXPECT_FALSE(Load("big.bmp", NULL, 0, f565));
    EXPECT_NE(Log().find("GetRGBBitmapFromBMP : Requested size is too large (4096 * 1)\n"),
              std::string::npos);
}

TEST_F(LoadTest, DitheringNotices)
{
    WritePicture("g.bmp", 16, 16, [](int x, int) { return (unsigned)(x * 8) * 0x010101u; });
    LPDIRECTDRAWSURFACE7 t = Load("g.bmp", NULL, D3DTTEXTURE_DITHER, f565);
    ASSERT_TRUE(t);
    EXPECT_NE(Log().find("D3DTTextureReadBMP : Dithering texture\n"), std::string::npos);
    t->Release();
    ClearLog();
    t = Load("g.bmp", NULL, D3DTTEXTURE_DITHER, f8888);
    ASSERT_TRUE(t);
    EXPECT_NE(Log().find("D3DTTextureReadBMP : No need to dither 24 or 32 bits textures\n"),
              std::string::npos);
    t->Release();
}

// Pictures already in memory go the same way as files: scaled on request, dithered, with their
// alpha picture; the caller's pictures stay as they were.
TEST_F(LoadTest, PicturesInMemoryBuildTheSameTexture)
{
    TestBitmap colour(4, 2), alpha(4, 2);
    for (LONG y = 0; y < 2; y++)
        for (LONG x = 0; x < 4; x++)
        {
            colour.Set(x, y, (BYTE)(60 * x + 7), (BYTE)(100 * y + 3), 0x99);
            alpha.Set(x, y, x < 2 ? 0 : 255, 0, 0); // left half transparent
        }
    const std::vector<BYTE> before((BYTE*)colour.bm.bmBits,
                                   (BYTE*)colour.bm.bmBits + colour.bm.bmWidthBytes * 2);
    LPDIRECTDRAWSURFACE7 t = NULL;
    ASSERT_TRUE(D3DTTextureReadBitmap(dev.dd, dev.device, "mem", &colour, &alpha, 8, 4,
                                      D3DTTEXTURE_DITHER, &f4444, &t));
    EXPECT_NE(Log().find("D3DTTextureReadBMP : Loading mem(T) (8*4) 4444"), std::string::npos)
        << Log();
    EXPECT_NE(Log().find("Dithering texture"), std::string::npos);
    EXPECT_NE(Log().find("Eliminating 'Color Bleeding'"), std::string::npos);
    DDSURFACEDESC2 d;
    SurfaceCaps2(t, &d);
    EXPECT_EQ(d.dwWidth, 8u);
    EXPECT_EQ(d.dwHeight, 4u);
    // Opacity from the alpha picture, scaled with it: the left quarter stays transparent, the
    // right quarter opaque.
    const std::vector<BYTE> b = Bytes(t, 2);
    for (int y = 0; y < 4; y++)
    {
        EXPECT_EQ(b[(size_t)y * 16 + 1] >> 4, 0) << "row " << y;
        EXPECT_EQ(b[(size_t)y * 16 + 15] >> 4, 15) << "row " << y;
    }
    EXPECT_EQ(std::vector<BYTE>((BYTE*)colour.bm.bmBits,
                                (BYTE*)colour.bm.bmBits + colour.bm.bmWidthBytes * 2),
              before);
    t->Release();
}

// DXT textures of pictures in memory at their own size, taller than the rows the DXT copier
// stages at a time and with cut blocks: the caller's pictures come back untouched (bleeding
// elimination changes colours of the working copy only), and the blocks are those of one
// whole blit of the picture.
TEST_F(LoadTest, DxtFromPicturesInMemoryLeavesThePicturesAlone)
{
    const LONG w = 10, h = 70;
    TestBitmap colour(w, h), alpha(w, h);
    for (LONG y = 0; y < h; y++)
        for (LONG x = 0; x < w; x++)
        {
            colour.Set(x, y, (BYTE)(23 * x + 5 * y), (BYTE)(3 * y), (BYTE)(200 - 9 * x));
            alpha.Set(x, y, (x + y) % 3 ? 255 : 0, 0, 0);
        }
    const size_t size = (size_t)colour.bm.bmWidthBytes * h;
    const std::vector<BYTE> colourBefore((BYTE*)colour.bm.bmBits, (BYTE*)colour.bm.bmBits + size);
    const std::vector<BYTE> alphaBefore((BYTE*)alpha.bm.bmBits, (BYTE*)alpha.bm.bmBits + size);
    const struct
    {
        const char* what;
        DWORD code;
        bool withAlpha;
        DWORD flags;
    } cases[] = {{"DXT1, opaque", D3DTFOURCC_DXT1, false, 0},
                 {"DXT5, bleeding eliminated", D3DTFOURCC_DXT5, true, 0},
                 {"DXT5, bleeding kept", D3DTFOURCC_DXT5, true, D3DTTEXTURE_KEEP_COLOUR_BLEEDING}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DDPIXELFORMAT pf = FourCCFormat(c.code);
        LPDIRECTDRAWSURFACE7 t = NULL;
        ASSERT_TRUE(D3DTTextureReadBitmap(dev.dd, dev.device, "mem", &colour.bm,
                                          c.withAlpha ? &alpha.bm : NULL, 0, 0, c.flags, &pf, &t))
            << Log();
        EXPECT_EQ(std::vector<BYTE>((BYTE*)colour.bm.bmBits, (BYTE*)colour.bm.bmBits + size),
                  colourBefore);
        EXPECT_EQ(std::vector<BYTE>((BYTE*)alpha.bm.bmBits, (BYTE*)alpha.bm.bmBits + size),
                  alphaBefore);
        if (!c.withAlpha)
        {
            // The same picture as a 32-bit texture, compressed in one blit.
            DDPIXELFORMAT plain = Format888X();
            LPDIRECTDRAWSURFACE7 t32 = NULL;
            ASSERT_TRUE(D3DTTextureReadBitmap(dev.dd, dev.device, "mem", &colour.bm, NULL, 0, 0, 0,
                                              &plain, &t32));
            LPDIRECTDRAWSURFACE7 whole = MakeSurface(w, h, FourCCFormat(c.code));
            ASSERT_TRUE(whole);
            EXPECT_EQ(whole->Blt(NULL, t32, NULL, DDBLT_WAIT, NULL), DD_OK);
            const DWORD rowBytes = (w + 3) / 4 * 8;
            EXPECT_EQ(ReadSurface(t, rowBytes), ReadSurface(whole, rowBytes));
            whole->Release();
            t32->Release();
        }
        t->Release();
    }
}

TEST_F(LoadTest, PicturesInMemoryRefused)
{
    TestBitmap good(4, 4), otherSize(4, 2), wide(4096, 1);
    Bitmap deep = good.bm;
    deep.bmBitsPixel = 16;
    const struct
    {
        Bitmap* colour;
        Bitmap* alpha;
        DWORD w;
        const char* line;
    } cases[] = {
        {NULL, NULL, 0, "D3DTTextureReadBitmap : Bad parameters\n"},
        {&deep, NULL, 0, "D3DTTextureReadBitmap : Bad pictures\n"},
        {&good, &otherSize.bm, 0, "D3DTTextureReadBitmap : Bad pictures\n"},
        {&good, NULL, 48, "D3DTTextureReadBitmap : Texture dimensions must be a power of two\n"},
        {&wide.bm, NULL, 0, "D3DTTextureReadBitmap : Requested size is too large (4096 * 1)\n"},
    };
    for (const auto& c : cases)
    {
        ClearLog();
        LPDIRECTDRAWSURFACE7 t = (LPDIRECTDRAWSURFACE7)1;
        EXPECT_FALSE(D3DTTextureReadBitmap(dev.dd, dev.device, "mem", c.colour, c.alpha, c.w, 0,
                                           0, &f4444, &t));
        EXPECT_EQ(t, nullptr);
        EXPECT_EQ(Log(), c.line);
    }
}
