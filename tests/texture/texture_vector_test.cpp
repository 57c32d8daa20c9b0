// Every vector level of the toolkit's kernels against the plain code: the same bytes out.
#include "texture_fixture.h"
#include "texture_vector.h"
#include "cpu_levels.h"

#include <limits.h>

#include <algorithm>
#include <vector>

namespace
{

// Smooth colour ramps with grain (many colours, long runs of near ties) and a few
// saturated corners, so that clamps and palette extremes are reached too.
void FillBusy(TestBitmap& pic, unsigned seed)
{
    const LONG w = pic.bm.bmWidth, h = pic.bm.bmHeight;
    for (LONG y = 0; y < h; y++)
        for (LONG x = 0; x < w; x++)
        {
            // The seed is a by-value copy stepped once per pixel in row order, so the same size
            // and seed give the same picture each time. Unsigned overflow wraps by definition, and
            // the grain is taken from bits 16 to 20 because the low bits of such a generator
            // repeat quickly.
            seed = seed * 1103515245u + 12345u;
            const int grain = (int)((seed >> 16) & 31) - 15;
            auto clamp = [](int v) { return (BYTE)(v < 0 ? 0 : v > 255 ? 255 : v); };
            // Grain runs from -15 to 16, so the ramps overshoot on purpose. With w = 61, red
            // reaches -35 at column 0 and 295 - 20 + 16 = 291 at column 60. Without the clamp the
            // cast to BYTE would wrap these round instead of saturating.
            const int r = x * 300 / w - 20 + grain, g = y * 280 / h - 10 + grain / 2,
                      b = (x + y) * 255 / (w + h) + (grain & 7);
            pic.Set(x, y, clamp(r), clamp(g), clamp(b));
        }
}

// Runs `work` at the plain level and at every vector level the processor has; each run's
// bytes must equal the plain run's.
template <typename Work>
void EveryLevelMatchesPlain(const char* what, Work work)
{
    // The level is shared state that outlives this call. `work` runs once per level, so it must
    // build its result from inputs it leaves unchanged.
    TextureSetSimdLevel(CPU_PLAIN);
    const std::vector<BYTE> plain = work();
    for (CpuLevel level : CpuLevelsHere({CPU_AVX2, CPU_AVX512}))
    {
        // Checks that the level asked for was really taken. Otherwise the comparison below could
        // pass by running some other level's code.
        EXPECT_EQ(TextureSetSimdLevel(level), level);
        EXPECT_EQ(work(), plain) << what << ", vector level " << CpuLevelName(level);
    }
    // Leaves the highest level set for the tests that follow. The result is not checked here,
    // since this level is requested whatever the processor has.
    TextureSetSimdLevel(CPU_AVX512);
}

// The mapping written out the long way: the nearest of the whole palette (the first on
// ties), the error clamped to -32 .. 32 and shared out as e - e/4 - 3e/8 right, 3e/8 below,
// e/4 below-right, over a grid of every pixel's gathered error.
std::vector<BYTE> MapTheLongWay(TestBitmap& pic, const PALETTEENTRY* pal, int n)
{
    const LONG w = pic.bm.bmWidth, h = pic.bm.bmHeight;
    // Shares sent to x + 1 and y + 1 can land in column w or row h. These spare cells are never
    // read, so error leaving the picture on the right or at the bottom is dropped without any
    // bounds tests.
    std::vector<int> err((size_t)(w + 2) * (h + 1) * 3, 0);
    auto at = [&](LONG x, LONG y, int c) -> int& { return err[((size_t)y * (w + 2) + x) * 3 + c]; };
    std::vector<BYTE> out;
    // Row order matters: by the time a pixel is read, its left, upper and upper-left neighbours
    // have already added their shares.
    for (LONG y = 0; y < h; y++)
        for (LONG x = 0; x < w; x++)
        {
            const BYTE* p = pic.Pixel(x, y);
            int v[3];
            // Pixels are stored blue, green, red, while v and the palette run red, green, blue,
            // hence 2 - c. The sum is clamped before the search, and the error further down is
            // taken from this clamped value, not from the raw sum.
            for (int c = 0; c < 3; c++)
                v[c] = std::min(255, std::max(0, p[2 - c] + at(x, y, c)));
            int best = 0, bestD = INT_MAX;
            for (int i = 0; i < n; i++)
            {
                const int dr = v[0] - pal[i].peRed, dg = v[1] - pal[i].peGreen,
                          db = v[2] - pal[i].peBlue;
                // The strict comparison keeps the lowest index among equal distances. The largest
                // possible distance is 3 x 255 x 255 = 195075, far below INT_MAX.
                if (dr * dr + dg * dg + db * db < bestD)
                {
                    bestD = dr * dr + dg * dg + db * db;
                    best = i;
                }
            }
            out.push_back((BYTE)best);
            const int chosen[3] = {pal[best].peRed, pal[best].peGreen, pal[best].peBlue};
            for (int c = 0; c < 3; c++)
            {
                const int e = std::min(32, std::max(-32, v[c] - chosen[c]));
                // The right share is what remains after the other two, so nothing is lost to
                // rounding. Division goes towards zero: e = -30 gives -7 below-right, -11 below
                // and -30 + 7 + 11 = -12 right.
                at(x + 1, y, c) += e - e / 4 - 3 * e / 8;
                at(x, y + 1, c) += 3 * e / 8;
                at(x + 1, y + 1, c) += e / 4;
            }
        }
    return out;
}

} // namespace

TEST(VectorLevels, QuantizerAndMappingGiveThePlainPaletteAndIndices)
{
    struct Case
    {
        // Besides odd widths, the cases include pictures with fewer pixels than colours asked for
        // (7x3 with 256, 1x1 with 4) and a one-colour palette.
        LONG w, h;
        int colours;
    } cases[] = {{61, 47, 256}, {64, 64, 37}, {33, 20, 16}, {7, 3, 256}, {1, 1, 4}, {40, 30, 1}};
    for (const Case& c : cases)
    {
        TestBitmap pic(c.w, c.h);
        FillBusy(pic, (unsigned)(c.w * 131 + c.colours));
        char what[64];
        snprintf(what, sizeof(what), "%dx%d, %d colours", (int)c.w, (int)c.h, c.colours);
        EveryLevelMatchesPlain(what,
                               [&]
                               {
                                   PALETTEENTRY pal[256];
                                   memset(pal, 0, sizeof(pal));
                                   const int n = ColourQuantizer(&pic.bm, c.colours, pal);
                                   // Layout: the colour count in byte 0, 768 bytes of palette,
                                   // then the indices from byte 769. Unused entries stay 0 in
                                   // every run, so they compare equal. A count of 256 is stored as
                                   // 0, but then all 256 entries are filled in.
                                   std::vector<BYTE> out((size_t)(c.w * c.h) + 3 * 256 + 1);
                                   out[0] = (BYTE)n;
                                   for (int i = 0; i < n; i++)
                                   {
                                       out[1 + 3 * i] = pal[i].peRed;
                                       out[2 + 3 * i] = pal[i].peGreen;
                                       out[3 + 3 * i] = pal[i].peBlue;
                                   }
                                   // The mapping uses the palette this same run produced, so the
                                   // vector form of both steps is tested as a chain.
                                   EXPECT_TRUE(MapBitmapToPalette(&pic.bm, pal, n,
                                                                  out.data() + 1 + 3 * 256));
                                   return out;
                               });
    }
    // Comes last, so that the levels the processor does have are compared first.
    SKIP_IF_CPU_LACKS({CPU_AVX2, CPU_AVX512});
}

// Rows are mapped in pairs, the second a pixel behind the first: single rows, odd heights and
// one-pixel widths must come out as the long way gives them, at every level.
TEST(VectorLevels, MappingMatchesTheLongWay)
{
    PALETTEENTRY pal[13];
    // Blue falls by 19 per entry, from 255 to 27, so no two entries are the same. Thirteen is no
    // multiple of 8 or 16, so a search working in such groups has a partial one at the end.
    for (int i = 0; i < 13; i++)
        pal[i] = {(BYTE)(i * 53 % 256), (BYTE)(i * 97 % 256), (BYTE)(255 - i * 19), 0};
    const struct
    {
        LONG w, h;
    } sizes[] = {{1, 1}, {1, 5}, {6, 1}, {2, 2}, {3, 3}, {7, 4}, {17, 9}, {64, 33}};
    for (const auto& size : sizes)
    {
        TestBitmap pic(size.w, size.h);
        FillBusy(pic, (unsigned)(size.w * 7 + size.h));
        // The expected indices come from separate code, so the plain level is under test here too.
        // Comparing levels only with each other would miss a mistake they all share.
        const std::vector<BYTE> want = MapTheLongWay(pic, pal, 13);
        for (CpuLevel level : CpuLevelsHere({CPU_PLAIN, CPU_AVX2, CPU_AVX512}))
        {
            ASSERT_EQ(TextureSetSimdLevel(level), level);
            std::vector<BYTE> got((size_t)(size.w * size.h));
            EXPECT_TRUE(MapBitmapToPalette(&pic.bm, pal, 13, got.data()))
                << size.w << "x" << size.h << ", level " << CpuLevelName(level);
            EXPECT_EQ(got, want) << size.w << "x" << size.h << ", level " << CpuLevelName(level);
        }
        TextureSetSimdLevel(CPU_AVX512);
    }
    SKIP_IF_CPU_LACKS({CPU_PLAIN, CPU_AVX2, CPU_AVX512});
}

TEST(VectorLevels, DitheringGivesThePlainBytes)
{
    struct Case
    {
        // Alpha is passed with 565 and 555 as well as 4444: only the four-bit alpha should be
        // dithered, and the others must come back unchanged at every level.
        LONG w, h;
        DDPIXELFORMAT pf;
        bool alpha;
    } cases[] = {
        {64, 48, Format565(), false}, {37, 21, Format565(), false}, {64, 48, Format555(), false},
        {5, 9, Format555(), true},    {64, 8, Format565(), true},   {32, 16, Format4444(), true},
        {2, 2, Format565(), false},   {1, 6, Format565(), false},
    };
    for (const Case& c : cases)
    {
        TestBitmap pic(c.w, c.h), alpha(c.w, c.h);
        FillBusy(pic, (unsigned)(c.w * 7 + c.h));
        FillBusy(alpha, 99);
        // Saturated runs: clamps at both ends of the range.
        for (LONG x = 0; x < c.w / 2; x++)
        {
            // Row 0 is made white and the last row almost black over the left half. A picture one
            // pixel wide gets neither, as c.w / 2 is 0.
            pic.Set(x, 0, 255, 255, 255);
            pic.Set(x, c.h - 1, 0, 1, 2);
        }
        char what[64];
        snprintf(what, sizeof(what), "%dx%d, green mask %#x%s", (int)c.w, (int)c.h,
                 (unsigned)c.pf.dwGBitMask, c.alpha ? ", alpha" : "");
        EveryLevelMatchesPlain(what,
                               [&]
                               {
                                   // DitherBitmap works in place, so each run starts from fresh
                                   // copies. Otherwise the second level would dither the output of
                                   // the first.
                                   TestBitmap work(c.w, c.h), workAlpha(c.w, c.h);
                                   const size_t size = (size_t)pic.bm.bmWidthBytes * c.h;
                                   memcpy(work.bm.bmBits, pic.bm.bmBits, size);
                                   memcpy(workAlpha.bm.bmBits, alpha.bm.bmBits, size);
                                   DDPIXELFORMAT pf = c.pf;
                                   DitherBitmap(c.w, c.h, &pf, (BYTE*)work.bm.bmBits,
                                                c.alpha ? (BYTE*)workAlpha.bm.bmBits : NULL);
                                   std::vector<BYTE> out((BYTE*)work.bm.bmBits,
                                                         (BYTE*)work.bm.bmBits + size);
                                   // Appended even when no alpha was passed; it is then just the
                                   // untouched copy, equal in all runs. Both pictures have the
                                   // same dimensions, so one size serves for both, row padding
                                   // included.
                                   out.insert(out.end(), (BYTE*)workAlpha.bm.bmBits,
                                              (BYTE*)workAlpha.bm.bmBits + size);
                                   return out;
                               });
    }
    SKIP_IF_CPU_LACKS({CPU_AVX2, CPU_AVX512});
}

// The copier writes to a DirectDraw surface, so it needs the device fixture. It has a suite name
// of its own because GoogleTest does not let TEST and TEST_F share one.
class VectorCopyTest : public TextureDeviceTest
{
};

TEST_F(VectorCopyTest, RgbCopierGivesThePlainPixels)
{
    struct Case
    {
        LONG w, h;
        DDPIXELFORMAT pf;
        int bytes; // a pixel
    } cases[] = {
        {37, 5, Format565(), 2},  {64, 4, Format555(), 2},  {16, 3, Format1555(), 2},
        {24, 2, Format4444(), 2}, {40, 3, Format8888(), 4}, {9, 2, Format332(), 1},
    };
    for (const Case& c : cases)
    {
        TestBitmap pic(c.w, c.h);
        FillBusy(pic, (unsigned)c.w);
        LPDIRECTDRAWSURFACE7 s = MakeSurface((DWORD)c.w, (DWORD)c.h, c.pf);
        ASSERT_TRUE(s);
        char what[64];
        snprintf(what, sizeof(what), "%dx%d, %d-bit", (int)c.w, (int)c.h, 8 * c.bytes);
        EveryLevelMatchesPlain(what,
                               [&]
                               {
                                   // The surface is reused by all levels, so a refused copy would
                                   // leave the previous run's pixels to be read back. This check
                                   // catches that.
                                   EXPECT_TRUE(CopyBitmapToRGBASurface(s, &pic.bm, NULL));
                                   // The second argument is the pixel bytes of one row, 37 x 2 =
                                   // 74 in the first case, not the surface's pitch.
                                   return ReadSurface(s, (DWORD)(c.w * c.bytes));
                               });
        s->Release();
    }
    SKIP_IF_CPU_LACKS({CPU_AVX2, CPU_AVX512});
}

TEST(VectorLevels, BoxFiltersGiveThePlainLevels)
{
    struct Case
    {
        LONG w, h; // destination
        bool alpha;
    } cases[] = {{32, 8, false}, {13, 5, false}, {2, 3, false}, {1, 1, false}, {16, 4, true}};
    for (const Case& c : cases)
    {
        // The source is exactly twice the destination, so each destination pixel has a complete
        // 2x2 block, even at the odd 13x5 and 1x1 sizes.
        TestBitmap src(2 * c.w, 2 * c.h), srcAlpha(2 * c.w, 2 * c.h);
        FillBusy(src, (unsigned)c.w);
        FillBusy(srcAlpha, 5);
        char what[64];
        snprintf(what, sizeof(what), "%dx%d%s", (int)c.w, (int)c.h, c.alpha ? ", alpha" : "");
        EveryLevelMatchesPlain(what,
                               [&]
                               {
                                   // Built anew for each run with a known fill. As the comparison
                                   // takes whole rows, a vector store running into the padding
                                   // shows up as a difference, and without alpha dstAlpha simply
                                   // keeps its 0xAB.
                                   TestBitmap dst(c.w, c.h, 0xAB), dstAlpha(c.w, c.h, 0xAB);
                                   CreateNextMipmapLevel2x2(&src.bm, c.alpha ? &srcAlpha.bm : NULL,
                                                            &dst.bm, c.alpha ? &dstAlpha.bm : NULL);
                                   const size_t size = (size_t)dst.bm.bmWidthBytes * c.h;
                                   std::vector<BYTE> out((BYTE*)dst.bm.bmBits,
                                                         (BYTE*)dst.bm.bmBits + size);
                                   out.insert(out.end(), (BYTE*)dstAlpha.bm.bmBits,
                                              (BYTE*)dstAlpha.bm.bmBits + size);
                                   return out;
                               });
    }
    SKIP_IF_CPU_LACKS({CPU_AVX2, CPU_AVX512});
}
