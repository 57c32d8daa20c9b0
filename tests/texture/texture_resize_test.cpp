// Resizing and the box-filter mipmap levels.
#include "texture_fixture.h"

// The source is exactly twice the destination on both axes, so each destination pixel covers one
// whole 2x2 block and no fractional weights come in.
TEST(ResizeBitmap, HalvingAveragesEachTwoByTwoBlock)
{
    TestBitmap src(256, 256), dst(128, 128);
    // In red, a block holds v, v + 1, v + 1, v with v = 2x ^ 2y, because only the lowest bit
    // changes inside it. The sum is 4v + 2, so the result must be v: each red check also shows
    // that the half is cut off, not rounded up.
    for (LONG y = 0; y < 256; y++)
        for (LONG x = 0; x < 256; x++)
            src.Set(x, y, (BYTE)(x ^ y), (BYTE)(x * 3 + y), (BYTE)(y * 7));
    ASSERT_TRUE(ResizeBitmap(&src, &dst));
    // The steps of 17 and 13 sample 8 rows and 10 columns spread over the picture, at odd and even
    // positions alike.
    for (LONG y = 0; y < 128; y += 17)
        for (LONG x = 0; x < 128; x += 13)
            for (int c = 0; c < 3; c++)
            {
                int sum = src.Pixel(2 * x, 2 * y)[c] + src.Pixel(2 * x + 1, 2 * y)[c] +
                          src.Pixel(2 * x, 2 * y + 1)[c] + src.Pixel(2 * x + 1, 2 * y + 1)[c];
                EXPECT_EQ(dst.Pixel(x, y)[c], sum / 4) << x << "," << y << " channel " << c;
            }
}

TEST(ResizeBitmap, TwoByTwoToThreeByThreeIsBilinear)
{
    // Corners map to corners here: destination columns 0, 1, 2 stand at source positions 0, 0.5
    // and 1, and rows likewise. That is why the corners must be exact copies and the centre weighs
    // all four pixels equally.
    TestBitmap src(2, 2), dst(3, 3);
    src.Set(0, 0, 0, 10, 200);
    src.Set(1, 0, 100, 11, 0);
    src.Set(0, 1, 50, 13, 255);
    src.Set(1, 1, 255, 17, 1);
    ASSERT_TRUE(ResizeBitmap(&src, &dst));
    // Corners are the source pixels.
    for (int c = 0; c < 3; c++)
    {
        EXPECT_EQ(dst.Pixel(0, 0)[c], src.Pixel(0, 0)[c]);
        EXPECT_EQ(dst.Pixel(2, 0)[c], src.Pixel(1, 0)[c]);
        EXPECT_EQ(dst.Pixel(0, 2)[c], src.Pixel(0, 1)[c]);
        EXPECT_EQ(dst.Pixel(2, 2)[c], src.Pixel(1, 1)[c]);
        // The centre is the integer part of the mean of the four.
        double mean =
            (src.Pixel(0, 0)[c] + src.Pixel(1, 0)[c] + src.Pixel(0, 1)[c] + src.Pixel(1, 1)[c]) /
            4.0;
        // Red is 405 / 4 = 101.25, green 51 / 4 = 12.75, blue 456 / 4 = 114. Green tells
        // truncation from rounding: 12 is expected, not 13.
        EXPECT_EQ(dst.Pixel(1, 1)[c], (int)mean) << "channel " << c;
    }
}

TEST(ResizeBitmap, UniformPicturesStayUniformInEveryDirectionMix)
{
    struct Case
    {
        // The sizes cover shrinking both sides, enlarging both, each side going its own way
        // (100x30 to 7x90 and the reverse), and no change at all.
        LONG sw, sh, dw, dh;
    } cases[] = {{1024, 1024, 768, 768}, {256, 256, 600, 600}, {100, 30, 7, 90},
                 {30, 100, 90, 7},       {5, 5, 25, 3},        {64, 64, 64, 64}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.sw << "x" << k.sh << " to " << k.dw << "x" << k.dh);
        TestBitmap src(k.sw, k.sh), dst(k.dw, k.dh, 0xEE);
        // The extreme values test whether the weights add up to one: with a total slightly short,
        // the 1 would truncate to 0, and with one too large, the 255 would go out of a byte's
        // range.
        src.SetAll(255, 77, 1);
        EXPECT_TRUE(ResizeBitmap(&src, &dst));
        for (LONG y = 0; y < k.dh; y++)
            for (LONG x = 0; x < k.dw; x++)
            {
                BYTE* p = dst.Pixel(x, y);
                ASSERT_TRUE(p[2] == 255 && p[1] == 77 && p[0] == 1)
                    << k.sw << "x" << k.sh << " -> " << k.dw << "x" << k.dh << " at " << x << ","
                    << y << ": " << (int)p[2] << " " << (int)p[1] << " " << (int)p[0];
            }
        // Row padding of the destination is never written.
        LONG used = k.dw * 3;
        // The loop starts behind the last pixel byte and is empty for rows without padding. The
        // 0xEE comes from the fill given when dst was built.
        for (LONG y = 0; y < k.dh; y++)
            for (LONG b = used; b < dst.bm.bmWidthBytes; b++)
                ASSERT_EQ(((BYTE*)dst.bm.bmBits)[(size_t)y * dst.bm.bmWidthBytes + b], 0xEE);
    }
}

TEST(ResizeBitmap, EnlargingARampInterpolatesLinearly)
{
    // One row 0, 90 enlarged to 4 columns: 0, 30, 60, 90; rows are repeated from one.
    TestBitmap src(2, 1), dst(4, 3);
    src.Set(0, 0, 0, 0, 0);
    src.Set(1, 0, 90, 90, 90);
    ASSERT_TRUE(ResizeBitmap(&src, &dst));
    for (LONG y = 0; y < 3; y++)
    {
        EXPECT_EQ(dst.Pixel(0, y)[2], 0);
        // Destination column x stands at source position x / 3, so column 1 gets 90 / 3 = 30. As
        // fractions are cut off, a position a hair too small would show up as 29.
        EXPECT_EQ(dst.Pixel(1, y)[2], 30);
        EXPECT_EQ(dst.Pixel(2, y)[2], 60);
        EXPECT_EQ(dst.Pixel(3, y)[2], 90);
    }
}

TEST(ResizeBitmap, SideOfOneRepeatsItsValue)
{
    // With a side of one there is no second pixel to interpolate towards, and an end-to-end step
    // based on side - 1 would be 0, so both axes need their own handling here.
    TestBitmap src(1, 1), dst(8, 4);
    src.Set(0, 0, 9, 99, 199);
    ASSERT_TRUE(ResizeBitmap(&src, &dst));
    for (LONG y = 0; y < 4; y++)
        for (LONG x = 0; x < 8; x++)
            ASSERT_TRUE(dst.Pixel(x, y)[2] == 9 && dst.Pixel(x, y)[1] == 99 &&
                        dst.Pixel(x, y)[0] == 199);

    // A one-pixel-high picture made higher and narrower: each column's average repeated.
    TestBitmap row(4, 1), out(2, 5);
    row.Set(0, 0, 10, 0, 0);
    row.Set(1, 0, 20, 0, 0);
    row.Set(2, 0, 100, 0, 0);
    row.Set(3, 0, 201, 0, 0);
    ASSERT_TRUE(ResizeBitmap(&row, &out));
    for (LONG y = 0; y < 5; y++)
    {
        EXPECT_EQ(out.Pixel(0, y)[2], 15);
        // Columns 2 and 3 average to (100 + 201) / 2 = 150.5, which is cut to 150.
        EXPECT_EQ(out.Pixel(1, y)[2], 150);
    }
}

TEST(ResizeBitmap, RefusalsAndTheirLines)
{
    DebugCapture dbg;
    TestBitmap a(4, 4), b(2, 2);
    EXPECT_FALSE(ResizeBitmap(NULL, &b));
    EXPECT_EQ(dbg.Text(), "ResizeBitmap : NULL parameters\n");

    dbg.Clear();
    // Only the header field changes, and it is put back below so that the next refusal has a
    // single cause.
    b.bm.bmHeight = 0;
    EXPECT_FALSE(ResizeBitmap(&a, &b));
    EXPECT_EQ(dbg.Text(), "ResizeBitmap : Bad parameters\n");
    b.bm.bmHeight = 2;

    dbg.Clear();
    b.bm.bmBitsPixel = 16;
    EXPECT_FALSE(ResizeBitmap(&a, &b));
    EXPECT_EQ(dbg.Text(), "ResizeBitmap : Different types for Source and Destination Bitmap\n");

    dbg.Clear();
    // Now both depths are 16 and agree, so the call gets past the mismatch check and reaches the
    // 24 bpp one. The case before, 24 against 16, shows that the mismatch is reported first.
    a.bm.bmBitsPixel = 16;
    EXPECT_FALSE(ResizeBitmap(&a, &b));
    EXPECT_EQ(dbg.Text(), "ResizeBitmap : Bitmap color depth must be 24 bpp\n");
}

TEST(Mipmap2x2, AveragesRoundDown)
{
    TestBitmap src(2, 2), dst(1, 1);
    src.SetAll(255, 255, 255);
    src.Set(0, 0, 0, 0, 0);
    CreateNextMipmapLevel2x2(&src, NULL, &dst, NULL);
    // Three white pixels and a black one: 765 / 4 = 191.25.
    EXPECT_EQ(dst.Pixel(0, 0)[0], 191);
    EXPECT_EQ(dst.Pixel(0, 0)[1], 191);
    EXPECT_EQ(dst.Pixel(0, 0)[2], 191);
}

TEST(Mipmap2x2, OpacityWeightsTheColours)
{
    // Only the red pixel is opaque: pure red at opacity 255 / 4.
    TestBitmap src(2, 2), alpha(2, 2), dst(1, 1), dstAlpha(1, 1);
    src.SetAll(0, 255, 0);
    src.Set(1, 1, 255, 0, 0);
    alpha.Pixel(1, 1)[2] = 255;
    CreateNextMipmapLevel2x2(&src, &alpha, &dst, &dstAlpha);
    EXPECT_EQ(dst.Pixel(0, 0)[2], 255);
    EXPECT_EQ(dst.Pixel(0, 0)[1], 0);
    EXPECT_EQ(dst.Pixel(0, 0)[0], 0);
    // 255 / 4 = 63.75 is cut to 63. The opacity is averaged over all four pixels, while the colour
    // is divided by the opacity found, so red stays at 255.
    EXPECT_EQ(dstAlpha.Pixel(0, 0)[2], 63);

    // Fully transparent: the plain average, opacity 0.
    alpha.Pixel(1, 1)[2] = 0;
    // A value other than the expected 0, so that the check below proves the opacity was written.
    // With no opacity in the block there is nothing to weight by, hence the plain average.
    dstAlpha.Pixel(0, 0)[2] = 99;
    CreateNextMipmapLevel2x2(&src, &alpha, &dst, &dstAlpha);
    EXPECT_EQ(dst.Pixel(0, 0)[2], 63);
    EXPECT_EQ(dst.Pixel(0, 0)[1], 191);
    EXPECT_EQ(dstAlpha.Pixel(0, 0)[2], 0);
}

TEST(Mipmap4x4, UniformStaysUniformAndWeightsAreOneTwoTwoOne)
{
    // The weights of a window add up to 6 x 6 = 36. The scaled sum of 36c has to land on c or just
    // above it, as anything below truncates to c - 1.
    for (int c : {0, 1, 37, 128, 254, 255})
    {
        TestBitmap src(8, 8), dst(4, 4);
        src.SetAll((BYTE)c, (BYTE)c, (BYTE)c);
        CreateNextMipmapLevel4x4(&src, NULL, &dst, NULL);
        for (LONG y = 0; y < 4; y++)
            for (LONG x = 0; x < 4; x++)
                ASSERT_EQ(dst.Pixel(x, y)[1], c);
    }
    // A single bright pixel at (2, 2): it is a centre pixel (weight 4) of destination (1, 1),
    // a border pixel (weight 2) of (0, 1), (1, 0) and a corner (weight 1) of (0, 0).
    TestBitmap src(8, 8), dst(4, 4);
    src.Set(2, 2, 0, 0, 180);
    CreateNextMipmapLevel4x4(&src, NULL, &dst, NULL);
    // The shares are about 20, 10, 10 and 5. The expected values use the same float factor and
    // cast, so that a product near a whole number truncates the same way on both sides.
    EXPECT_EQ(dst.Pixel(1, 1)[0], (int)(180 * 4 * 0.027777778f));
    EXPECT_EQ(dst.Pixel(0, 1)[0], (int)(180 * 2 * 0.027777778f));
    EXPECT_EQ(dst.Pixel(1, 0)[0], (int)(180 * 2 * 0.027777778f));
    EXPECT_EQ(dst.Pixel(0, 0)[0], (int)(180 * 1 * 0.027777778f));
    // Destination 2 reads source columns and rows 3 to 6, just past the bright pixel.
    EXPECT_EQ(dst.Pixel(2, 2)[0], 0);
}

TEST(Mipmap4x4, EdgesClampIntoThePicture)
{
    // Column 0 bright: destination column 0 reads columns -1 (= 0), 0, 1, 2 with weights
    // 1, 2, 2, 1, so it sees 3/6 of the brightness.
    TestBitmap src(4, 4), dst(2, 2);
    for (LONG y = 0; y < 4; y++)
        src.Set(0, y, 216, 0, 0);
    CreateNextMipmapLevel4x4(&src, NULL, &dst, NULL);
    // Three of six across times all six down gives weight 18 of 36, half of 216.
    EXPECT_EQ(dst.Pixel(0, 0)[2], (int)(216 * 18 * 0.027777778f));
    EXPECT_EQ(dst.Pixel(1, 1)[2], 0);
}

TEST(Mipmap4x4, OpacityWeightsTheColours)
{
    TestBitmap src(4, 4), alpha(4, 4), dst(2, 2), dstAlpha(2, 2);
    src.SetAll(0, 0, 255);
    src.Set(1, 1, 255, 0, 0);
    alpha.Pixel(1, 1)[2] = 255;
    CreateNextMipmapLevel4x4(&src, &alpha, &dst, &dstAlpha);
    // Every window that sees the one opaque pixel takes its colour.
    EXPECT_EQ(dst.Pixel(0, 0)[2], 255);
    EXPECT_EQ(dst.Pixel(0, 0)[0], 0);
    EXPECT_EQ(dstAlpha.Pixel(0, 0)[2], (int)(4 * 255 * 0.027777778f));
    EXPECT_EQ(dst.Pixel(1, 1)[2], 255);
    // Source pixel (1, 1) is at the corner of this window, weight 1, giving opacity 7, against 28
    // for (0, 0) where its weight is 4. The colour is full red in both, as the weight cancels out.
    EXPECT_EQ(dstAlpha.Pixel(1, 1)[2], (int)(1 * 255 * 0.027777778f));
}
