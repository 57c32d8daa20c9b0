// The committed font image, glyph tables and panel records agree with each other and with the
// layout drawing relies on.

#include <math.h>
#include <string.h>

#include <set>

#include "overlay_data.h"
#include "overlay_fixture.h"

namespace
{

bool HasGlyph(int code)
{
    if (code >= 1 && code <= 4)
        return true;
    if ((code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') ||
        (code >= 'A' && code <= 'Z'))
        return true;
    return code != 0 && strchr("!\"$%&'()*+,-./:;=?@\\_", code) != NULL;
}

TEST(FontData, ExactlyTheDocumentedGlyphSet)
{
    for (int code = 0; code < 256; code++)
    {
        bool large = Print3DFontW[code] > 0.0f, small = Print3DFontWs[code] > 0.0f;
        EXPECT_EQ(large, HasGlyph(code)) << "code " << code;
        // The key caps of codes 1 to 4 exist in the large font only.
        EXPECT_EQ(small, HasGlyph(code) && code > 4) << "code " << code;
        if (!large)
        {
            EXPECT_EQ(Print3DFontU[code], 0.0f);
            EXPECT_EQ(Print3DFontV[code], 0.0f);
        }
        if (!small)
        {
            EXPECT_EQ(Print3DFontUs[code], 0.0f);
            EXPECT_EQ(Print3DFontVs[code], 0.0f);
        }
    }
}

TEST(FontData, RowsSitWhereTheLayoutPutsThem)
{
    const std::set<float> largeRows = {1.0f,        226 / 256.f, 196 / 256.f, 166 / 256.f,
                                       136 / 256.f, 106 / 256.f, 76 / 256.f};
    const std::set<float> smallRows = {12 / 256.f, 27 / 256.f, 42 / 256.f};
    for (int code = 1; code < 256; code++)
    {
        if (Print3DFontW[code] > 0.0f)
        {
            EXPECT_TRUE(largeRows.count(Print3DFontV[code])) << "code " << code;
        }
        if (Print3DFontWs[code] > 0.0f)
        {
            EXPECT_TRUE(smallRows.count(Print3DFontVs[code])) << "code " << code;
        }
    }
    // Reference rows: punctuation, digits, lower case, upper case; first glyphs at the left.
    struct Sample
    {
        int code;
        float v, vs;
    } samples[] = {{'!', 1.0f, 42 / 256.f},        {'0', 226 / 256.f, 42 / 256.f},
                   {'a', 196 / 256.f, 27 / 256.f}, {'z', 166 / 256.f, 27 / 256.f},
                   {'A', 136 / 256.f, 12 / 256.f}, {'W', 76 / 256.f, 12 / 256.f}};
    for (const Sample& s : samples)
    {
        EXPECT_FLOAT_EQ(Print3DFontV[s.code], s.v) << (char)s.code;
        EXPECT_FLOAT_EQ(Print3DFontVs[s.code], s.vs) << (char)s.code;
    }
    EXPECT_FLOAT_EQ(Print3DFontU['0'], 1 / 256.f);
    EXPECT_FLOAT_EQ(Print3DFontU['a'], 1 / 256.f);
    EXPECT_FLOAT_EQ(Print3DFontU['A'], 1 / 256.f);
    EXPECT_FLOAT_EQ(Print3DFontUs['a'], 2 / 256.f);
    EXPECT_FLOAT_EQ(Print3DFontUs['A'], 2 / 256.f);
    // All digits share one width, in both fonts.
    for (int d = '1'; d <= '9'; d++)
    {
        EXPECT_EQ(Print3DFontW[d], Print3DFontW['0']);
        EXPECT_EQ(Print3DFontWs[d], Print3DFontWs['0']);
    }
}

// Texel rectangle a glyph quad samples, from its table entries as drawing uses them.
struct Rect
{
    int c0, c1, r0, r1;
};

Rect QuadTexels(float u, float w, float vTop, float h)
{
    Rect r;
    r.c0 = (int)floorf(u * 256.f + 0.001f);
    r.c1 = (int)ceilf((u + w) * 256.f - 0.001f) - 1;
    r.r0 = (int)floorf((vTop - h) * 256.f);
    r.r1 = (int)ceilf(vTop * 256.f) - 1;
    if (r.r0 < 0)
        r.r0 = 0;
    return r;
}

TEST(FontData, EveryGlyphLiesInsideItsQuadAndNothingElseHasInk)
{
    std::vector<int> owner(256 * 256, 0);
    for (int code = 1; code < 256; code++)
    {
        for (int font = 0; font < 2; font++)
        {
            float w = font ? Print3DFontWs[code] : Print3DFontW[code];
            if (w == 0.0f)
                continue;
            Rect r = font
                         ? QuadTexels(Print3DFontUs[code], w,
                                      Print3DFontVs[code] - PRINT3D_SMALL_TOP, PRINT3D_SMALL_HEIGHT)
                         : QuadTexels(Print3DFontU[code], w, Print3DFontV[code] - PRINT3D_LARGE_TOP,
                                      PRINT3D_LARGE_HEIGHT);
            ASSERT_LE(r.c1, 255) << "code " << code;
            ASSERT_LE(r.r1, 255) << "code " << code;
            int ink = 0;
            for (int y = r.r0; y <= r.r1; y++)
                for (int x = r.c0; x <= r.c1; x++)
                {
                    ASSERT_EQ(owner[y * 256 + x], 0) << "quads of code " << code << " and code "
                                                     << owner[y * 256 + x] / 2 << " overlap";
                    owner[y * 256 + x] = code * 2 + font;
                    if (Print3DFontImage[y * 256 + x])
                    {
                        ink++;
                        // Edge columns stay empty so filtering never reaches a neighbour's ink.
                        EXPECT_TRUE(x != r.c0 && x != r.c1)
                            << "code " << code << " ink on its edge";
                    }
                }
            EXPECT_GT(ink, 0) << "code " << code << " font " << font;
        }
    }
    for (int i = 0; i < 256 * 256; i++)
    {
        if (Print3DFontImage[i])
        {
            ASSERT_NE(owner[i], 0)
                << "ink outside every glyph at row " << i / 256 << " column " << i % 256;
        }
    }
}

TEST(FontData, GlyphsAreStoredUpsideDown)
{
    // 'T' the right way up is a bar over a stem: its bar is at the top edge, which is the
    // larger texture row. The widest ink row must be near the top (larger V) end of the cell.
    int c0 = (int)(Print3DFontU['T'] * 256), c1 = c0 + (int)(Print3DFontW['T'] * 256);
    int top = (int)(Print3DFontV['T'] * 256) - 2, bottom = top - 28;
    int widestRow = -1, widest = 0, firstInk = -1, lastInk = -1;
    for (int y = bottom; y <= top; y++)
    {
        int n = 0;
        for (int x = c0; x < c1; x++)
            n += Print3DFontImage[y * 256 + x] >= 0x80;
        if (n)
        {
            if (firstInk < 0)
                firstInk = y;
            lastInk = y;
        }
        if (n > widest)
            widest = n, widestRow = y;
    }
    ASSERT_GT(widest, 0);
    EXPECT_GE(widestRow, lastInk - 3) << "bar of the T is not at the top edge (larger V)";
    EXPECT_GT(lastInk - firstInk, 10);
}

TEST(FontData, BytesAreSoftNibbles)
{
    // High nibble carries alpha; edges are antialiased, so intermediate values occur.
    std::set<int> values;
    for (int i = 0; i < 256 * 256; i++)
        values.insert(Print3DFontImage[i] >> 4);
    EXPECT_EQ(values.size(), 16u);
}

struct PanelTexel
{
    int panel, row, column;
    WORD argb; // as loaded
};

WORD LoadedTexel(int panel, int row, int column)
{
    const unsigned char* p = Print3DPanelRecords[panel] + 16 + (row * 16 + column) * 2;
    return (WORD)((p[0] | (p[1] << 8)) ^ 0xF000);
}

TEST(PanelData, RecordsHaveTheDocumentedHeader)
{
    for (int i = 0; i < 4; i++)
    {
        const unsigned char* r = Print3DPanelRecords[i];
        EXPECT_EQ(memcmp(r, "ZUVT", 4), 0);
        EXPECT_EQ(r[4] | r[5] << 8 | r[6] << 16 | r[7] << 24, 520);
        EXPECT_EQ(r[8] | r[9] << 8 | r[10] << 16 | r[11] << 24, 0x902);
        EXPECT_EQ(r[12] | r[13] << 8, 16);
        EXPECT_EQ(r[14] | r[15] << 8, 16);
    }
}

TEST(PanelData, TexelsAsLoaded)
{
    const PanelTexel cases[] = {
        {0, 0, 0, 0xF111}, {0, 5, 6, 0xDFFF},   {0, 5, 5, 0xECCC},   {0, 10, 5, 0xE999},
        {0, 9, 3, 0xF555}, {0, 15, 0, 0xF888},  {0, 15, 15, 0xF111}, {0, 3, 1, 0xFDDD},
        {1, 0, 0, 0xDFFF}, {1, 15, 15, 0xDFFF}, {2, 5, 6, 0xFFFF},   {2, 10, 5, 0xF999},
        {2, 0, 0, 0xF111}, {3, 7, 7, 0xFFFF},
    };
    for (const PanelTexel& c : cases)
        EXPECT_EQ(LoadedTexel(c.panel, c.row, c.column), c.argb)
            << "panel " << c.panel + 1 << " row " << c.row << " column " << c.column;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
        {
            EXPECT_EQ(LoadedTexel(2, y, x), LoadedTexel(0, y, x) | 0xF000);
            EXPECT_EQ(LoadedTexel(1, y, x), 0xDFFF);
            EXPECT_EQ(LoadedTexel(3, y, x), 0xFFFF);
        }
}

} // namespace
