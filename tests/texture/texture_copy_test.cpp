// Surface copiers on the platform's real surfaces.
#include "texture_fixture.h"

namespace
{

WORD Word(const std::vector<BYTE>& b, size_t at)
{
    return (WORD)(b[at] | b[at + 1] << 8);
}

} // namespace

class CopierTest : public TextureDeviceTest
{
};

TEST_F(CopierTest, Rgb565TurnsThePictureUpright)
{
    // Stored row 1 is the top of the picture: the 565 example goes there.
    TestBitmap pic(2, 2);
    pic.Set(0, 1, 0x10, 0x80, 0xFF);
    pic.Set(1, 1, 0xFF, 0xFF, 0xFF);
    pic.Set(0, 0, 0xFF, 0x00, 0x00);
    pic.Set(1, 0, 0x00, 0x00, 0x07); // blue below one 5-bit step is lost, not rounded
    LPDIRECTDRAWSURFACE7 s = MakeSurface(2, 2, Format565());
    ASSERT_TRUE(s);
    ASSERT_TRUE(CopyBitmapToRGBASurface(s, &pic, NULL));
    std::vector<BYTE> b = ReadSurface(s, 4);
    EXPECT_EQ(Word(b, 0), 0x141F);
    EXPECT_EQ(Word(b, 2), 0xFFFF);
    EXPECT_EQ(Word(b, 4), 0xF800);
    EXPECT_EQ(Word(b, 6), 0x0000);
    s->Release();
}

TEST_F(CopierTest, AlphaChannelsOfPackedFormats)
{
    TestBitmap pic(2, 1), alpha(2, 1);
    pic.SetAll(255, 255, 255);
    alpha.Pixel(0, 0)[2] = 255;
    alpha.Pixel(1, 0)[2] = 0x7F;
    struct Case
    {
        const char* what;
        DDPIXELFORMAT pf;
        bool withAlpha;
        DWORD want0, want1;
        int bytes;
    } cases[] = {
        {"1555 without alpha picture", Format1555(), false, 0x7FFF, 0x7FFF, 2},
        {"1555 with alpha picture", Format1555(), true, 0xFFFF, 0x7FFF, 2},
        {"4444 with alpha picture", Format4444(), true, 0xFFFF, 0x7FFF, 2},
        {"8888 with alpha picture", Format8888(), true, 0xFFFFFFFF, 0x7FFFFFFF, 4},
        {"8888 without alpha picture", Format8888(), false, 0x00FFFFFF, 0x00FFFFFF, 4},
    };
    for (const Case& c : cases)
    {
        LPDIRECTDRAWSURFACE7 s = MakeSurface(2, 1, c.pf);
        ASSERT_TRUE(s) << c.what;
        EXPECT_TRUE(CopyBitmapToRGBASurface(s, &pic, c.withAlpha ? &alpha : NULL)) << c.what;
        std::vector<BYTE> b = ReadSurface(s, 2 * c.bytes);
        DWORD v0 = 0, v1 = 0;
        for (int i = c.bytes - 1; i >= 0; i--)
        {
            v0 = v0 << 8 | b[i];
            v1 = v1 << 8 | b[c.bytes + i];
        }
        EXPECT_EQ(v0, c.want0) << c.what;
        EXPECT_EQ(v1, c.want1) << c.what;
        s->Release();
    }
}

TEST_F(CopierTest, RgbFailures)
{
    TestBitmap pic(4, 4);
    LPDIRECTDRAWSURFACE7 s24 = MakeSurface(4, 4, Rgb(24, 0xFF0000, 0xFF00, 0xFF));
    ASSERT_TRUE(s24);
    EXPECT_FALSE(CopyBitmapToRGBASurface(s24, &pic, NULL));
    EXPECT_EQ(Log(), "CopyBitmapToRGBASurface : Unknown pixel format\n");
    EXPECT_EQ(ReadSurface(s24, 12).size(), 48u) << "the surface was left locked";
    s24->Release();

    ClearLog();
    LPDIRECTDRAWSURFACE7 s = MakeSurface(8, 4, Format565());
    EXPECT_FALSE(CopyBitmapToRGBASurface(s, &pic, NULL));
    EXPECT_EQ(Log(), "CopyBitmapToRGBASurface : Bitmap and surface dimensions do not match. "
                     "Aborting copy.\n");
    s->Release();

    ClearLog();
    s = MakeSurface(4, 4, Format565());
    PlatformExtFailNext("IDirectDrawSurface7::Lock", DDERR_SURFACEBUSY);
    EXPECT_FALSE(CopyBitmapToRGBASurface(s, &pic, NULL));
    EXPECT_EQ(Log(), "CopyBitmapToRGBASurface : Failed to lock texture surface\n");
    ClearLog();
    PlatformExtFailNext("IDirectDrawSurface7::Unlock", DDERR_NOTLOCKED);
    EXPECT_FALSE(CopyBitmapToRGBASurface(s, &pic, NULL));
    EXPECT_EQ(Log(), "CopyBitmapToRGBASurface : Unlock() failed\n");
    s->Release();
}

TEST_F(CopierTest, LuminanceLayouts)
{
    // Grey pictures reproduce their values exactly in L8.
    TestBitmap grey(3, 2);
    for (LONG y = 0; y < 2; y++)
        for (LONG x = 0; x < 3; x++)
            grey.Set(x, y, (BYTE)(x * 100 + y), (BYTE)(x * 100 + y), (BYTE)(x * 100 + y));
    LPDIRECTDRAWSURFACE7 l8 = MakeSurface(3, 2, FlagFormat(DDPF_LUMINANCE, 8, 0xFF, 0, 0));
    ASSERT_TRUE(l8);
    ASSERT_TRUE(CopyBitmapToLuminanceSurface(l8, &grey, NULL));
    EXPECT_EQ(Log(), "CopyBitmapToLuminanceSurface : black & white image used\n");
    std::vector<BYTE> b = ReadSurface(l8, 3);
    EXPECT_EQ(b, (std::vector<BYTE>{1, 101, 201, 0, 100, 200}));
    l8->Release();

    // Colour weights 0.299, 0.587, 0.114; A4L4 without alpha picture is fully opaque.
    TestBitmap colour(2, 1);
    colour.Set(0, 0, 255, 0, 0);
    colour.Set(1, 0, 0, 0, 255);
    LPDIRECTDRAWSURFACE7 a4l4 =
        MakeSurface(2, 1, FlagFormat(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 8, 0x0F, 0, 0, 0xF0));
    ASSERT_TRUE(a4l4);
    ClearLog();
    ASSERT_TRUE(CopyBitmapToLuminanceSurface(a4l4, &colour, NULL));
    EXPECT_EQ(Log(), "");
    b = ReadSurface(a4l4, 2);
    EXPECT_EQ(b[0], 0xF0 | (int)(255 * 0.299f + 0.5f) >> 4);
    EXPECT_EQ(b[1], 0xF0 | (int)(255 * 0.114f + 0.5f) >> 4);
    a4l4->Release();

    // A8L8 takes the opacity from the alpha picture.
    TestBitmap alpha(2, 1);
    alpha.Pixel(0, 0)[2] = 9;
    alpha.Pixel(1, 0)[2] = 250;
    LPDIRECTDRAWSURFACE7 a8l8 =
        MakeSurface(2, 1, FlagFormat(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 16, 0xFF, 0, 0, 0xFF00));
    ASSERT_TRUE(a8l8);
    ASSERT_TRUE(CopyBitmapToLuminanceSurface(a8l8, &colour, &alpha));
    b = ReadSurface(a8l8, 4);
    EXPECT_EQ(b, (std::vector<BYTE>{(BYTE)(int)(255 * 0.299f + 0.5f), 9,
                                    (BYTE)(int)(255 * 0.114f + 0.5f), 250}));
    a8l8->Release();
}

TEST_F(CopierTest, LuminanceFourBitPairsAndRefusedLayouts)
{
    TestBitmap grey(3, 1);
    grey.Set(0, 0, 0x10, 0x10, 0x10);
    grey.Set(1, 0, 0xA0, 0xA0, 0xA0);
    grey.Set(2, 0, 0xF0, 0xF0, 0xF0);
    LPDIRECTDRAWSURFACE7 l4 = MakeSurface(3, 1, FlagFormat(DDPF_LUMINANCE, 4, 0x0F, 0, 0));
    // The platform may not offer a 4-bit luminance surface; the layout is checked when it does.
    if (l4)
    {
        ASSERT_TRUE(CopyBitmapToLuminanceSurface(l4, &grey, NULL));
        std::vector<BYTE> b = ReadSurface(l4, 2);
        EXPECT_EQ(b[0], 0xA1);
        EXPECT_EQ(b[1], 0x0F); // the unpaired last pixel gets a black partner
        l4->Release();
    }

    ClearLog();
    LPDIRECTDRAWSURFACE7 l16 = MakeSurface(3, 1, FlagFormat(DDPF_LUMINANCE, 16, 0xFFFF, 0, 0));
    ASSERT_TRUE(l16);
    EXPECT_FALSE(CopyBitmapToLuminanceSurface(l16, &grey, NULL));
    EXPECT_EQ(Log(), "CopyBitmapToLuminanceSurface : black & white image used\n"
                     "CopyBitmapToLuminanceSurface : Invalid Luminance format\n");
    l16->Release();
}

TEST_F(CopierTest, YuvPairs)
{
    TestBitmap pic(3, 1);
    pic.Set(0, 0, 255, 255, 255);
    pic.Set(1, 0, 255, 0, 0);
    pic.Set(2, 0, 0, 0, 255);
    const BYTE whiteY = 255, redY = (BYTE)(int)(0.294f * 255 + 0.5f);
    const BYTE blueY = (BYTE)(int)(0.118f * 255 + 0.5f);
    const BYTE blueU = 255, blueV = (BYTE)(int)(128 - 0.085f * 255 + 0.5f);
    for (DWORD code : {MAKEFOURCC('Y', 'U', 'Y', '2'), MAKEFOURCC('U', 'Y', 'V', 'Y')})
    {
        SCOPED_TRACE(code);
        LPDIRECTDRAWSURFACE7 s = MakeSurface(3, 1, FourCCFormat(code));
        ASSERT_TRUE(s);
        EXPECT_TRUE(CopyBitmapToYUVSurface(s, &pic));
        std::vector<BYTE> b = ReadSurface(s, 8);
        // Pair 1: Y0 and U from white, Y1 and V from red (V clamped to 255). Pair 2: the
        // odd last pixel serves as both.
        std::vector<BYTE> want =
            code == MAKEFOURCC('Y', 'U', 'Y', '2')
                ? std::vector<BYTE>{whiteY, 128, redY, 255, blueY, blueU, blueY, blueV}
                : std::vector<BYTE>{128, whiteY, 255, redY, blueU, blueY, blueV, blueY};
        EXPECT_EQ(b, want);
        s->Release();
    }
}

TEST_F(CopierTest, PaletteIndices)
{
    PALETTEENTRY pal[16];
    memset(pal, 0, sizeof(pal));
    for (int i = 0; i < 16; i++)
        pal[i].peRed = (BYTE)(i * 16);
    TestBitmap pic(3, 2);
    pic.Set(0, 1, 16, 0, 0);  // index 1, top row
    pic.Set(1, 1, 160, 0, 0); // index 10
    pic.Set(2, 1, 48, 0, 0);  // index 3
    pic.Set(0, 0, 240, 0, 0); // index 15
    pic.Set(1, 0, 0, 0, 0);
    pic.Set(2, 0, 32, 0, 0); // index 2
    LPDIRECTDRAWSURFACE7 p4 =
        MakeSurface(3, 2, FlagFormat(DDPF_RGB | DDPF_PALETTEINDEXED4, 4, 0, 0, 0));
    ASSERT_TRUE(p4);
    ASSERT_TRUE(CopyBitmapToPALSurface(p4, &pic, pal, 16));
    std::vector<BYTE> b = ReadSurface(p4, 2);
    // Left pixel in the low nibble; the missing right pixel of the odd width is index 0.
    EXPECT_EQ(b, (std::vector<BYTE>{0xA1, 0x03, 0x0F, 0x02}));
    p4->Release();

    LPDIRECTDRAWSURFACE7 p8 =
        MakeSurface(3, 2, FlagFormat(DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0));
    ASSERT_TRUE(p8);
    ASSERT_TRUE(CopyBitmapToPALSurface(p8, &pic, pal, 16));
    EXPECT_EQ(ReadSurface(p8, 3), (std::vector<BYTE>{1, 10, 3, 15, 0, 2}));

    ClearLog();
    EXPECT_FALSE(CopyBitmapToPALSurface(p8, &pic, NULL, 0));
    EXPECT_EQ(Log(), "CopyBitmapToPALSurface : A palette must be specified if the source bitmap "
                     "is 24 bits\n");
    p8->Release();
}

TEST_F(CopierTest, FourBitPictureSwapsItsNibbles)
{
    // A 4-bit picture holds the left pixel in the high nibble; the surface in the low one.
    Bitmap pic;
    memset(&pic, 0, sizeof(pic));
    BYTE rows[2][4] = {{0x12, 0x30, 0, 0}, {0x45, 0x60, 0, 0}};
    pic.bmWidth = 3;
    pic.bmHeight = 2;
    pic.bmWidthBytes = 4;
    pic.bmPlanes = 1;
    pic.bmBitsPixel = 4;
    pic.bmBits = rows;
    LPDIRECTDRAWSURFACE7 p4 =
        MakeSurface(3, 2, FlagFormat(DDPF_RGB | DDPF_PALETTEINDEXED4, 4, 0, 0, 0));
    ASSERT_TRUE(p4);
    ASSERT_TRUE(CopyBitmapToPALSurface(p4, &pic, NULL, 0));
    EXPECT_EQ(ReadSurface(p4, 2), (std::vector<BYTE>{0x54, 0x06, 0x21, 0x03}));
    p4->Release();
}

TEST_F(CopierTest, BumpMapLayouts)
{
    // Heights (blue bytes), picture rows from the top: 100 130 / 90 240.
    TestBitmap pic(2, 2);
    pic.Set(0, 1, 0, 0, 100);
    pic.Set(1, 1, 0, 0, 130);
    pic.Set(0, 0, 0, 0, 90);
    pic.Set(1, 0, 0, 0, 240);
    // du = h - right (rightmost 0), dv = h - below (bottom row 0), l = 255 if h <= 120.
    const int du[4] = {-30, 0, -150, 0}, dv[4] = {10, -110, 0, 0}, l[4] = {255, 128, 255, 128};

    LPDIRECTDRAWSURFACE7 s16 = MakeSurface(2, 2, FlagFormat(DDPF_BUMPDUDV, 16, 0x00FF, 0xFF00, 0));
    ASSERT_TRUE(s16);
    ASSERT_TRUE(CopyBitmapToBumpMapSurface(s16, &pic));
    std::vector<BYTE> b = ReadSurface(s16, 4);
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(b[2 * i], (BYTE)du[i]) << i;
        EXPECT_EQ(b[2 * i + 1], (BYTE)dv[i]) << i;
    }
    s16->Release();

    LPDIRECTDRAWSURFACE7 s116 = MakeSurface(
        2, 2, FlagFormat(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 16, 0x001F, 0x03E0, 0xFC00));
    ASSERT_TRUE(s116);
    ASSERT_TRUE(CopyBitmapToBumpMapSurface(s116, &pic));
    b = ReadSurface(s116, 4);
    for (int i = 0; i < 4; i++)
    {
        WORD want = (WORD)(((du[i] >> 3) & 0x1F) | ((dv[i] >> 3) & 0x1F) << 5 | (l[i] >> 2) << 10);
        EXPECT_EQ(Word(b, 2 * i), want) << i;
    }
    s116->Release();

    LPDIRECTDRAWSURFACE7 s124 = MakeSurface(
        2, 2, FlagFormat(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 24, 0xFF, 0xFF00, 0xFF0000));
    ASSERT_TRUE(s124);
    ASSERT_TRUE(CopyBitmapToBumpMapSurface(s124, &pic));
    b = ReadSurface(s124, 6);
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(b[3 * i], (BYTE)du[i]) << i;
        EXPECT_EQ(b[3 * i + 1], (BYTE)dv[i]) << i;
        EXPECT_EQ(b[3 * i + 2], (BYTE)l[i]) << i;
    }
    s124->Release();

    ClearLog();
    LPDIRECTDRAWSURFACE7 s132 = MakeSurface(
        2, 2, FlagFormat(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 32, 0xFF, 0xFF00, 0xFF0000));
    ASSERT_TRUE(s132);
    EXPECT_FALSE(CopyBitmapToBumpMapSurface(s132, &pic));
    EXPECT_EQ(Log(), "CopyBitmapToBumpMapSurface : Unknown bump map format\n");
    EXPECT_EQ(ReadSurface(s132, 8).size(), 16u);
    s132->Release();
}

TEST_F(CopierTest, DxtThroughThePlatform)
{
    // A uniform picture compresses to blocks whose first colour is the picture's colour.
    TestBitmap pic(8, 4);
    pic.SetAll(0xF8, 0x80, 0x08);
    LPDIRECTDRAWSURFACE7 dxt = MakeSurface(8, 4, FourCCFormat(D3DTFOURCC_DXT1));
    ASSERT_TRUE(dxt);
    ASSERT_TRUE(CopyBitmapToDXTSurface(dev.dd, dxt, &pic, NULL)) << Log();
    std::vector<BYTE> b = ReadSurface(dxt, 16); // two 8-byte blocks in the first block row
    ASSERT_GE(b.size(), 16u);
    // Decode both blocks (DXT1): every pixel must come back close to the picture's colour.
    for (int block = 0; block < 2; block++)
    {
        const BYTE* k = b.data() + 8 * block;
        const WORD c0 = Word(b, 8 * block), c1 = Word(b, 8 * block + 2);
        int pal[4][3];
        const WORD cs[2] = {c0, c1};
        for (int i = 0; i < 2; i++)
        {
            pal[i][0] = (cs[i] >> 11) * 255 / 31;
            pal[i][1] = ((cs[i] >> 5) & 63) * 255 / 63;
            pal[i][2] = (cs[i] & 31) * 255 / 31;
        }
        for (int c = 0; c < 3; c++)
        {
            pal[2][c] = c0 > c1 ? (2 * pal[0][c] + pal[1][c]) / 3 : (pal[0][c] + pal[1][c]) / 2;
            pal[3][c] = c0 > c1 ? (pal[0][c] + 2 * pal[1][c]) / 3 : 0;
        }
        for (int p = 0; p < 16; p++)
        {
            const int index = (k[4 + p / 4] >> (2 * (p % 4))) & 3;
            EXPECT_NEAR(pal[index][0], 0xF8, 8) << "block " << block << " pixel " << p;
            EXPECT_NEAR(pal[index][1], 0x80, 8) << "block " << block << " pixel " << p;
            EXPECT_NEAR(pal[index][2], 0x08, 8) << "block " << block << " pixel " << p;
        }
    }
    dxt->Release();

    ClearLog();
    PlatformExtFailNext("IDirectDraw7::CreateSurface", DDERR_OUTOFMEMORY);
    LPDIRECTDRAWSURFACE7 dxt5 = MakeSurface(8, 4, FourCCFormat(D3DTFOURCC_DXT5));
    ASSERT_FALSE(dxt5); // the fault was spent on our own creation; make it again
    dxt5 = MakeSurface(8, 4, FourCCFormat(D3DTFOURCC_DXT5));
    ASSERT_TRUE(dxt5);
    PlatformExtFailNext("IDirectDraw7::CreateSurface", DDERR_OUTOFMEMORY);
    EXPECT_FALSE(CopyBitmapToDXTSurface(dev.dd, dxt5, &pic, &pic));
    EXPECT_EQ(Log(), "CopyBitmapToDXTSurface : Failed to create system memory surface\n");
    ClearLog();
    PlatformExtFailNext("IDirectDrawSurface7::Blt", DDERR_GENERIC);
    EXPECT_FALSE(CopyBitmapToDXTSurface(dev.dd, dxt5, &pic, &pic));
    EXPECT_EQ(Log(), "CopyBitmapToDXTSurface : Blt() failed\n");
    dxt5->Release();
}
