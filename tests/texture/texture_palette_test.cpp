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

TEST(DitherBitmap, ErrorSharesAndTheirCarryIntoTheNextRow)
{
    // One channel carries the values (stored rows, left to right); the others sit on a
    // level centre, so they have no error of their own. Worked by hand with the rule: each
    // error e goes s = (3e + 4) >> 3 to the right, s plus the pending e - 2s of the pixel on
    // the left to the pixel below, and the last pixel of a row hands its right share to the
    // first of the next row and its pending share into the first column.
    struct Case
    {
        const char* what;
        DDPIXELFORMAT pf;
        int channel; // byte of the pixel: 0 blue, 1 green, 2 red
        BYTE centre; // of the other channels
        int w, h;
        std::vector<int> before, after;
    } cases[] = {
        // e = 15 - 8 = 7: s = 3 right and below, 1 below-right.
        {"4-bit shares", Format4444(), 0, 8, 3, 2, {15, 8, 8, 8, 8, 8}, {15, 11, 9, 11, 11, 10}},
        // The last pixel's right share (3) starts the next row; its pending share (1)
        // reaches the first column of the row after.
        {"row carry",
         Format4444(),
         0,
         8,
         3,
         3,
         {8, 8, 15, 8, 8, 8, 8, 8, 8},
         {8, 8, 15, 11, 9, 11, 11, 10, 11}},
        // 6-bit green: e = -2 gives s = (-6 + 4) >> 3 = -1 (rounded down).
        {"565 green",
         Format565(),
         1,
         100,
         4,
         2,
         {97, 96, 99, 98, 98, 98, 98, 98},
         {97, 96, 98, 98, 98, 96, 97, 98}},
    };
    for (const Case& c : cases)
    {
        TestBitmap pic(c.w, c.h);
        pic.SetAll(c.centre, c.centre, c.centre);
        for (int i = 0; i < c.w * c.h; i++)
            pic.Pixel(i % c.w, i / c.w)[c.channel] = (BYTE)c.before[(size_t)i];
        DDPIXELFORMAT pf = c.pf;
        DitherBitmap(c.w, c.h, &pf, (BYTE*)pic.bm.bmBits, NULL);
        std::vector<int> got;
        for (int i = 0; i < c.w * c.h; i++)
        {
            got.push_back(pic.Pixel(i % c.w, i / c.w)[c.channel]);
            for (int other = 0; other < 3; other++)
            {
                if (other != c.channel)
                {
                    ASSERT_EQ(pic.Pixel(i % c.w, i / c.w)[other], c.centre) << c.what;
                }
            }
        }
        EXPECT_EQ(got, c.after) << c.what;
    }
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

TEST(ColourQuantizer, SplitAxisAndSmallestErrorSplit)
{
    // Four or so pixels, the palettes worked by hand.
    struct Pixel
    {
        BYTE r, g, b;
    };
    struct Case
    {
        const char* what;
        std::vector<Pixel> pixels; // a 1-high picture
        int k;
        std::vector<Pixel> palette;
    } cases[] = {
        // Along green, the split {0, 8, 16} | {100} has the smallest squared error (128), not
        // the median one (32 + 3528).
        {"smallest error",
         {{0, 0, 0}, {0, 8, 0}, {0, 16, 0}, {0, 100, 0}},
         2,
         {{0, 8, 0}, {0, 100, 0}}},
        // Then the box of error 128 is split (its two splits tie at 32: the first stays) and
        // the new box is appended after the one of error 0.
        {"largest error next",
         {{0, 0, 0}, {0, 8, 0}, {0, 16, 0}, {0, 100, 0}},
         3,
         {{0, 0, 0}, {0, 100, 0}, {0, 12, 0}}},
        // Green varies most (variance 1517); the axis is green's covariance row
        // (810, 1517, 0), which sorts (0, 52) before (60, 50): keys 78884 and 124450. The
        // best split is then {(0,0), (0,52)} | {(60,50), (60,110)} (error 3152). Sorting by
        // green alone would split off (60,110) instead.
        {"axis", {{0, 0, 0}, {60, 50, 0}, {0, 52, 0}, {60, 110, 0}}, 2, {{0, 26, 0}, {60, 80, 0}}},
    };
    for (const Case& c : cases)
    {
        TestBitmap pic((LONG)c.pixels.size(), 1);
        for (size_t i = 0; i < c.pixels.size(); i++)
            pic.Set((LONG)i, 0, c.pixels[i].r, c.pixels[i].g, c.pixels[i].b);
        PALETTEENTRY pal[256];
        memset(pal, 0, sizeof(pal));
        ASSERT_EQ(ColourQuantizer(&pic, c.k, pal), (int)c.palette.size()) << c.what;
        for (size_t i = 0; i < c.palette.size(); i++)
        {
            EXPECT_EQ(pal[i].peRed, c.palette[i].r) << c.what << " entry " << i;
            EXPECT_EQ(pal[i].peGreen, c.palette[i].g) << c.what << " entry " << i;
            EXPECT_EQ(pal[i].peBlue, c.palette[i].b) << c.what << " entry " << i;
        }
    }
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

TEST(MapBitmapToPalette, DiffusionShares)
{
    // Greys on the palette {black, grey 64}: a value of 31 or less maps to black, 32 or more
    // to grey (the cell 32 .. 39 keeps only grey as a candidate), so each pair of cases
    // shows the exact error that reached a pixel. Worked by
    // hand: e is clamped to -32 .. 32, d = e / 4 and c = 3e / 8 (towards zero), e - d - c goes
    // right, c below (added to what is there), d below-right.
    const PALETTEENTRY palette[2] = {{0, 0, 0, 0}, {64, 64, 64, 0}};
    struct Case
    {
        const char* what;
        int w, h;
        std::vector<int> grey, index; // stored rows
    } cases[] = {
        {"right 20 - 5 - 7 = 8", 2, 1, {20, 23}, {0, 0}},
        {"right 8, over", 2, 1, {20, 24}, {0, 1}},
        {"below 7", 1, 2, {20, 24}, {0, 0}},
        {"below 7, over", 1, 2, {20, 25}, {0, 1}},
        {"clamped: 136 passes 32, right 12", 2, 1, {200, 19}, {1, 0}},
        {"clamped, over", 2, 1, {200, 20}, {1, 1}},
        {"towards zero: -20 gives d -5, c -7, right -8", 2, 1, {44, 39}, {1, 0}},
        {"towards zero, over", 2, 1, {44, 40}, {1, 1}},
        {"the right error starts each row at 0", 2, 2, {0, 20, 25, 0}, {0, 0, 0, 0}},
        // (1, 1) gets d = 5 of (0, 0), c = 3 of (1, 0) and the right error 4 of (0, 1).
        {"below-right 5 plus below 3", 2, 2, {20, 0, 0, 19}, {0, 0, 0, 0}},
        {"below-right, over", 2, 2, {20, 0, 0, 20}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        TestBitmap pic(c.w, c.h);
        for (int i = 0; i < c.w * c.h; i++)
        {
            const BYTE v = (BYTE)c.grey[(size_t)i];
            pic.Set(i % c.w, i / c.w, v, v, v);
        }
        std::vector<BYTE> out((size_t)(c.w * c.h), 0xEE);
        EXPECT_TRUE(MapBitmapToPalette(&pic, palette, 2, out.data())) << c.what;
        EXPECT_EQ(std::vector<int>(out.begin(), out.end()), c.index) << c.what;
    }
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
