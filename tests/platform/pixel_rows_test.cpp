// Rows of pixels on their way to the screen: every 16-bit value and every row length through
// each level of vector code gives what DirectDraw's own reading of the format gives; scaled
// rows pick the pixels the nearest-neighbour rule names.
#include <gtest/gtest.h>

#include <windows.h>
#include <ddraw.h>

#include "codec/pixel_rows.h"
#include "ddraw/ddraw_format.h"
#include "pixel_format.h"

#include <vector>

namespace
{

struct Format
{
    PixelRowFormat row;
    DDPIXELFORMAT pf;
    int bytes;
};

const Format kFormats[] = {
    {PIXEL_ROW_RGB565, Rgb(16, 0xF800, 0x07E0, 0x001F), 2},
    {PIXEL_ROW_XRGB1555, Rgb(16, 0x7C00, 0x03E0, 0x001F), 2},
    {PIXEL_ROW_XRGB8888, Rgb(32, 0xFF0000, 0xFF00, 0xFF), 4},
};

class PixelRowsTest : public ::testing::TestWithParam<CpuLevel>
{
  protected:
    void SetUp() override
    {
        if (PixelRowsSetSimdLevel(GetParam()) != GetParam())
            GTEST_SKIP() << "this processor lacks " << CpuLevelName(GetParam());
    }
    void TearDown() override { PixelRowsSetSimdLevel(CPU_AVX512); }
};

} // namespace

TEST_P(PixelRowsTest, RowsReadAsDirectDrawReadsThem)
{
    // Source bytes: every 16-bit value once (and, for 32 bits, pixels with their top byte set),
    // read from every start offset and length up to a few vectors, so every tail runs.
    std::vector<BYTE> src(65536 * 4 + 64);
    for (size_t i = 0; i < src.size(); i += 2)
    {
        WORD v = (WORD)(i / 2 * 40503u);
        src[i] = (BYTE)v;
        src[i + 1] = (BYTE)(v >> 8);
    }
    for (const Format& f : kFormats)
    {
        DDFormatInfo info;
        ASSERT_TRUE(DDFormatDescribe(&f.pf, &info));
        SCOPED_TRACE(f.row);
        struct Run
        {
            int first, count;
        };
        std::vector<Run> runs = {{0, 65536}};
        for (int first = 0; first < 3; first++)
            for (int count = 0; count <= 40; count++)
                runs.push_back({first, count});
        for (const Run& r : runs)
            for (BYTE top : {(BYTE)0x00, (BYTE)0xFF})
            {
                const BYTE* row = src.data() + (size_t)r.first * f.bytes;
                std::vector<DWORD> want(r.count + 1, 0xDEADBEEF), got(r.count + 1, 0xDEADBEEF);
                DDFormatReadRow(&info, row, 0, (DWORD)r.count, nullptr, want.data());
                for (int i = 0; i < r.count; i++)
                    want[i] = (want[i] & 0x00FFFFFFu) | ((DWORD)top << 24);
                PixelRowToXrgb(f.row, row, got.data(), r.count, top);
                EXPECT_EQ(want, got) << "first " << r.first << ", count " << r.count << ", top "
                                     << (int)top; // the last entry shows nothing is written past
            }
    }
}

TEST_P(PixelRowsTest, ScaledRowsTakeTheNearestPixelToTheLeft)
{
    struct Case
    {
        int from, to;
    } cases[] = {{640, 1280}, {640, 1366}, {1024, 800}, {320, 1}, {1, 37}, {7, 9}, {33, 16}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        std::vector<DWORD> src(c.from);
        for (int i = 0; i < c.from; i++)
            src[i] = 0xAB000000u | (DWORD)(i * 2654435761u >> 8);
        std::vector<int> map(c.to);
        PixelScaleMap(c.from, c.to, map.data());
        std::vector<DWORD> got(c.to + 1, 0xDEADBEEF);
        PixelScaleRow(src.data(), map.data(), got.data(), c.to, 0xFF);
        for (int x = 0; x < c.to; x++)
        {
            int at = (int)((long long)x * c.from / c.to);
            ASSERT_EQ(map[x], at) << x;
            ASSERT_EQ(got[x], (src[at] & 0x00FFFFFFu) | 0xFF000000u) << x;
        }
        EXPECT_EQ(got[c.to], 0xDEADBEEFu);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PixelRowsTest, ::testing::Values(CPU_PLAIN, CPU_SSE2, CPU_AVX2),
                         [](const ::testing::TestParamInfo<CpuLevel>& info)
                         { return std::string(info.param == CPU_PLAIN ? "plain" : CpuLevelName(info.param)); });
