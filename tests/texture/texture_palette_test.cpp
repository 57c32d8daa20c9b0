// Dithering, the transparent-pixel fill, the colour quantizer and the palette mapping.
#include "texture_fixture.h"

#include <set>

TEST(DitherBitmap, LevelCentresAndExtremesAreUnchanged)
{
    struct Case
    {
        DDPIXELFORMAT pf;
        BYTE value;
    } cases[] = {{Format565(), 0},  {Format565(), 255},  {Format565(), 100}, {Format555(), 100},
                 {Format4444(), 0}, {Format4444(), 255}, {Format4444(), 104}};
    for (const Case& k : cases)
    {
        TestBitmap pic(8, 8);
        pic.SetAll(k.value, k.value, k.value);
        if (k.pf.dwGBitMask == 0x07E0 && k.value == 100)
            pic.SetAll(100, 98, 100); // 98 is a centre of the 6-bit green: (98 & 0xFC) | 2
        std::vector<BYTE> before((BYTE*)pic.bm.bmBits,
                                 (BYTE*)pic.bm.bmBits + pic.bm.bmWidthBytes * 8);
        DitherBitmap(8, 8, &k.pf, (BYTE*)pic.bm.bmBits, NULL);
        EXPECT_TRUE(memcmp(before.data(), pic.bm.bmBits, before.size()) == 0)
            << "value " << (int)k.value;
    }
}

TEST(DitherBitmap, OffCentreValueMixesTheTwoNeighbouringLevels)
{
    TestBitmap pic(16, 16);
    pic.SetAll(98, 98, 98);
    DDPIXELFORMAT pf = Format565();
    DitherBitmap(16, 16, &pf, (BYTE*)pic.bm.bmBits, NULL);
    std::set<int> levels;
    long sum = 0;
    for (LONG y = 0; y < 16; y++)
        for (LONG x = 0; x < 16; x++)
        {
            levels.insert(pic.Pixel(x, y)[2] >> 3);
            sum += pic.Pixel(x, y)[2] & 0xF8;
        }
    EXPECT_EQ(levels, (std::set<int>{11, 12}));
    // The mixture keeps the mean near 98 once truncated to the levels' centres.
    EXPECT_NEAR(sum / 256.0 + 4, 98.0, 1.5);
}

TEST(DitherBitmap, AlphaIsDitheredOnlyForFourBitAlpha)
{
    TestBitmap pic(8, 8), alpha(8, 8);
    pic.SetAll(100, 100, 100);
    for (LONG y = 0; y < 8; y++)
        for (LONG x = 0; x < 8; x++)
            alpha.Pixel(x, y)[2] = 130;
    DDPIXELFORMAT f565 = Format565();
    DitherBitmap(8, 8, &f565, (BYTE*)pic.bm.bmBits, (BYTE*)alpha.bm.bmBits);
    for (LONG y = 0; y < 8; y++)
        for (LONG x = 0; x < 8; x++)
            ASSERT_EQ(alpha.Pixel(x, y)[2], 130);

    DDPIXELFORMAT f4444 = Format4444();
    DitherBitmap(8, 8, &f4444, (BYTE*)pic.bm.bmBits, (BYTE*)alpha.bm.bmBits);
    std::set<int> values;
    for (LONG y = 0; y < 8; y++)
        for (LONG x = 0; x < 8; x++)
            values.insert(alpha.Pixel(x, y)[2] >> 4);
    EXPECT_EQ(values, (std::set<int>{7, 8}));
}

TEST(DitherBitmap, OneWideOrHighAndUnsupportedFormats)
{
    DebugCapture dbg;
    TestBitmap row(9, 1), col(1, 9);
    row.SetAll(98, 98, 98);
    col.SetAll(98, 98, 98);
    DDPIXELFORMAT pf = Format565();
    DitherBitmap(9, 1, &pf, (BYTE*)row.bm.bmBits, NULL);
    DitherBitmap(1, 9, &pf, (BYTE*)col.bm.bmBits, NULL);
    EXPECT_EQ(row.Pixel(8, 0)[0], 98);
    EXPECT_EQ(col.Pixel(0, 8)[0], 98);

    TestBitmap pic(4, 4);
    pic.SetAll(98, 98, 98);
    DDPIXELFORMAT f332 = Format332();
    DitherBitmap(4, 4, &f332, (BYTE*)pic.bm.bmBits, NULL);
    EXPECT_EQ(dbg.Text(), "DitherBitmap : Texture format not supported\n");
    EXPECT_EQ(pic.Pixel(3, 3)[1], 98);
}

TEST(DitherBitmap, WideRowsWithPaddingKeepThePaddingAndTheFarColumns)
{
    // 2047 pixels: the rows carry a padding byte that must never be touched, and columns
    // beyond 1024 are dithered like the others.
    const LONG w = 2047, h = 4;
    TestBitmap pic(w, h, 0xA5);
    pic.SetAll(98, 98, 98);
    DDPIXELFORMAT pf = Format565();
    DitherBitmap(w, h, &pf, (BYTE*)pic.bm.bmBits, NULL);
    std::set<int> far;
    for (LONG y = 0; y < h; y++)
    {
        EXPECT_EQ(((BYTE*)pic.bm.bmBits)[(size_t)y * pic.bm.bmWidthBytes + w * 3], 0xA5);
        for (LONG x = 1500; x < w; x++)
            far.insert(pic.Pixel(x, y)[2] >> 3);
    }
    EXPECT_EQ(far, (std::set<int>{11, 12}));
}

TEST(ComputeTransparentPixels, FillsFromVisibleNeighboursOutwards)
{
    TestBitmap pic(5, 4), alpha(5, 4);
    pic.SetAll(255, 0, 255);
    pic.Set(2, 1, 10, 20, 30);
    alpha.Pixel(2, 1)[2] = 1; // any opacity counts as visible
    ASSERT_TRUE(ComputeTransparentPixels(&pic, &alpha));
    for (LONG y = 0; y < 4; y++)
        for (LONG x = 0; x < 5; x++)
        {
            BYTE* p = pic.Pixel(x, y);
            ASSERT_TRUE(p[2] == 10 && p[1] == 20 && p[0] == 30) << x << "," << y;
        }
    EXPECT_EQ(alpha.Pixel(0, 0)[2], 0); // the alpha picture is not changed
}

TEST(ComputeTransparentPixels, AveragesTheMarkedNeighbours)
{
    // Top row (stored row 1) visible: 0 and 100 at columns 0 and 2; column 1 transparent.
    TestBitmap pic(3, 2), alpha(3, 2);
    pic.Set(0, 1, 0, 0, 0);
    pic.Set(2, 1, 100, 100, 100);
    pic.Set(1, 1, 255, 255, 255);
    alpha.Pixel(0, 1)[2] = 255;
    alpha.Pixel(2, 1)[2] = 255;
    ASSERT_TRUE(ComputeTransparentPixels(&pic, &alpha));
    EXPECT_EQ(pic.Pixel(1, 1)[2], 50);
    // The bottom row, visited after the top one, right to left: (2,0) sees (1,1) and (2,1).
    EXPECT_EQ(pic.Pixel(2, 0)[2], 75);
    // (1,0) then sees (2,0), (0,1), (1,1), (2,1): 225 / 4; (0,0) sees (1,0), (0,1), (1,1).
    EXPECT_EQ(pic.Pixel(1, 0)[0], 56);
    EXPECT_EQ(pic.Pixel(0, 0)[0], 35);
}

TEST(ComputeTransparentPixels, RefusalsLeaveThePictureAlone)
{
    DebugCapture dbg;
    TestBitmap pic(4, 4), alpha(4, 4), small(2, 2);
    pic.SetAll(1, 2, 3);
    EXPECT_FALSE(ComputeTransparentPixels(&pic, &alpha));
    EXPECT_EQ(dbg.Text(),
              "ComputeTransparentPixels : Image is completely transparent! Aborting...\n");
    EXPECT_EQ(pic.Pixel(0, 0)[2], 1);
    dbg.Clear();
    EXPECT_FALSE(ComputeTransparentPixels(&pic, &small));
    EXPECT_EQ(dbg.Text(), "ComputeTransparentPixels : Bitmap do not share same dimensions\n");
}

TEST(ColourQuantizer, OneColourPictures)
{
    TestBitmap pic(7, 5);
    pic.SetAll(12, 200, 99);
    PALETTEENTRY pal[256];
    memset(pal, 0x77, sizeof(pal));
    EXPECT_EQ(ColourQuantizer(&pic, 256, pal), 2);
    for (int i = 0; i < 2; i++)
    {
        EXPECT_EQ(pal[i].peRed, 12);
        EXPECT_EQ(pal[i].peGreen, 200);
        EXPECT_EQ(pal[i].peBlue, 99);
        EXPECT_EQ(pal[i].peFlags, 0x77); // flags are left as they were
    }
    EXPECT_EQ(pal[2].peRed, 0x77);
}

TEST(ColourQuantizer, OneColourGivesTheRoundedMean)
{
    TestBitmap pic(2, 1);
    pic.Set(0, 0, 10, 0, 255);
    pic.Set(1, 0, 11, 1, 0);
    PALETTEENTRY pal[1];
    EXPECT_EQ(ColourQuantizer(&pic, 1, pal), 1);
    EXPECT_EQ(pal[0].peRed, 11); // 10.5 rounds up
    EXPECT_EQ(pal[0].peGreen, 1);
    EXPECT_EQ(pal[0].peBlue, 128);
}

TEST(ColourQuantizer, SeparatesDistinctClustersAndClampsTheRequest)
{
    // Four clearly separate colours in unequal amounts: four boxes, exactly those colours.
    TestBitmap pic(10, 10);
    const BYTE colours[4][3] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {128, 128, 128}};
    for (LONG y = 0; y < 10; y++)
        for (LONG x = 0; x < 10; x++)
        {
            const BYTE* c = colours[(x * 7 + y * 3) % 4];
            pic.Set(x, y, c[0], c[1], c[2]);
        }
    PALETTEENTRY pal[256];
    memset(pal, 0, sizeof(pal));
    int n = ColourQuantizer(&pic, 4, pal);
    ASSERT_EQ(n, 4);
    std::set<std::vector<int>> got, want;
    for (int i = 0; i < 4; i++)
    {
        got.insert({pal[i].peRed, pal[i].peGreen, pal[i].peBlue});
        want.insert({colours[i][0], colours[i][1], colours[i][2]});
    }
    EXPECT_EQ(got, want);

    // More than 256 asked: at most 256 come back, never past the palette.
    TestBitmap noisy(64, 64);
    for (LONG y = 0; y < 64; y++)
        for (LONG x = 0; x < 64; x++)
            noisy.Set(x, y, (BYTE)(x * 4), (BYTE)(y * 4), (BYTE)((x * y) & 255));
    PALETTEENTRY big[257];
    memset(big, 0x5A, sizeof(big));
    EXPECT_EQ(ColourQuantizer(&noisy, 1000, big), 256);
    EXPECT_EQ(big[256].peRed, 0x5A);
}

TEST(ColourQuantizer, Refusals)
{
    DebugCapture dbg;
    TestBitmap pic(2, 2);
    PALETTEENTRY pal[16];
    EXPECT_EQ(ColourQuantizer(NULL, 16, pal), 0);
    EXPECT_EQ(ColourQuantizer(&pic, 0, pal), 0);
    EXPECT_EQ(dbg.Text(), "ColourQuantizer : Bad parameters\nColourQuantizer : Bad parameters\n");
    dbg.Clear();
    pic.bm.bmWidth = 0;
    EXPECT_EQ(ColourQuantizer(&pic, 16, pal), 0);
    EXPECT_EQ(dbg.Text(), "ColourQuantizer : Source Bitmap not set up correctly\n");
}

TEST(MapBitmapToPalette, ExactColoursMapToTheirFirstIndexWithoutDiffusion)
{
    PALETTEENTRY pal[5] = {
        {0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {9, 9, 9, 0}};
    TestBitmap pic(5, 3); // odd width: rows of the index buffer are exactly 5 bytes
    const int want[3][5] = {{1, 2, 0, 4, 1}, {4, 4, 4, 0, 2}, {0, 1, 2, 1, 0}};
    for (LONG y = 0; y < 3; y++)
        for (LONG x = 0; x < 5; x++)
        {
            const PALETTEENTRY& e = pal[want[y][x]];
            pic.Set(x, y, e.peRed, e.peGreen, e.peBlue);
        }
    BYTE idx[15];
    ASSERT_TRUE(MapBitmapToPalette(&pic, pal, 5, idx));
    for (LONG y = 0; y < 3; y++)
        for (LONG x = 0; x < 5; x++)
            EXPECT_EQ(idx[y * 5 + x], want[y][x]) << x << "," << y;
}

TEST(MapBitmapToPalette, DiffusesAClampedError)
{
    // On a black and white palette the error passed on is clamped to 32 per step: grey 64
    // never gathers enough to turn a pixel white, grey 112 becomes a mixture.
    PALETTEENTRY pal[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::vector<BYTE> idx(64 * 64);
    auto whites = [&](BYTE grey)
    {
        TestBitmap pic(64, 64);
        pic.SetAll(grey, grey, grey);
        EXPECT_TRUE(MapBitmapToPalette(&pic, pal, 2, idx.data()));
        int white = 0;
        for (BYTE i : idx)
            white += i;
        return white;
    };
    EXPECT_EQ(whites(64), 0);
    int mixed = whites(112);
    EXPECT_GT(mixed, 64 * 64 / 10);
    EXPECT_LT(mixed, 64 * 64 * 9 / 10);

    // Only the first n entries are candidates.
    TestBitmap pic(16, 16);
    pic.SetAll(64, 64, 64);
    PALETTEENTRY pal3[3] = {{0, 0, 0, 0}, {10, 10, 10, 0}, {64, 64, 64, 0}};
    ASSERT_TRUE(MapBitmapToPalette(&pic, pal3, 2, idx.data()));
    for (int i = 0; i < 16 * 16; i++)
        ASSERT_EQ(idx[i], 1);
}
