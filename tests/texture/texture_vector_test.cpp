// Every vector level of the toolkit's kernels against the plain code: the same bytes out.
#include "texture_fixture.h"
#include "texture_vector.h"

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
            seed = seed * 1103515245u + 12345u;
            const int grain = (int)((seed >> 16) & 31) - 15;
            auto clamp = [](int v) { return (BYTE)(v < 0 ? 0 : v > 255 ? 255 : v); };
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
    TextureSetSimdLevel(0);
    const std::vector<BYTE> plain = work();
    for (int level = 1; level <= 2; level++)
    {
        if (TextureSetSimdLevel(level) != level)
            break; // the processor stops here
        EXPECT_EQ(work(), plain) << what << ", vector level " << level;
    }
    TextureSetSimdLevel(2);
}

} // namespace

TEST(VectorLevels, QuantizerAndMappingGiveThePlainPaletteAndIndices)
{
    struct Case
    {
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
                                   std::vector<BYTE> out((size_t)(c.w * c.h) + 3 * 256 + 1);
                                   out[0] = (BYTE)n;
                                   for (int i = 0; i < n; i++)
                                   {
                                       out[1 + 3 * i] = pal[i].peRed;
                                       out[2 + 3 * i] = pal[i].peGreen;
                                       out[3 + 3 * i] = pal[i].peBlue;
                                   }
                                   EXPECT_TRUE(MapBitmapToPalette(&pic.bm, pal, n,
                                                                  out.data() + 1 + 3 * 256));
                                   return out;
                               });
    }
}
