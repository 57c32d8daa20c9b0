// GetPixelFormatInfo on the format families the toolkit meets.
#include "texture_fixture.h"

namespace
{

struct Info
{
    BYTE bits[4], shift[4], loss[4];
};

Info Decode(const DDPIXELFORMAT& pf)
{
    Info i;
    memset(&i, 0xEE, sizeof(i)); // untouched results keep this
    GetPixelFormatInfo(&pf, &i.bits[0], &i.bits[1], &i.bits[2], &i.bits[3], &i.shift[0],
                       &i.shift[1], &i.shift[2], &i.shift[3], &i.loss[0], &i.loss[1], &i.loss[2],
                       &i.loss[3]);
    return i;
}

} // namespace

TEST(GetPixelFormatInfo, FormatFamilies)
{
    struct Case
    {
        const char* what;
        DDPIXELFORMAT pf;
        Info want;
    } cases[] = {
        {"565", Format565(), {{5, 6, 5, 0}, {11, 5, 0, 0}, {3, 2, 3, 0}}},
        {"1555", Format1555(), {{5, 5, 5, 1}, {10, 5, 0, 15}, {3, 3, 3, 7}}},
        {"4444", Format4444(), {{4, 4, 4, 4}, {8, 4, 0, 12}, {4, 4, 4, 4}}},
        {"8888", Format8888(), {{8, 8, 8, 8}, {16, 8, 0, 24}, {0, 0, 0, 0}}},
        // Luminance 8 without alpha: green and blue empty, their shifts untouched.
        {"L8",
         FlagFormat(DDPF_LUMINANCE, 8, 0xFF, 0, 0),
         {{8, 0, 0, 0}, {0, 0xEE, 0xEE, 0}, {0, 8, 8, 0}}},
        {"A4L4",
         FlagFormat(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 8, 0x0F, 0, 0, 0xF0),
         {{4, 0, 0, 4}, {0, 0xEE, 0xEE, 4}, {4, 8, 8, 4}}},
        // Bump map du/dv/luminance 5:5:6.
        {"BUMP 556",
         FlagFormat(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 16, 0x001F, 0x03E0, 0xFC00),
         {{5, 5, 6, 0}, {0, 5, 10, 0}, {3, 3, 2, 0}}},
    };
    for (const Case& c : cases)
    {
        Info got = Decode(c.pf);
        for (int k = 0; k < 4; k++)
        {
            EXPECT_EQ(got.bits[k], c.want.bits[k]) << c.what << " width " << k;
            EXPECT_EQ(got.shift[k], c.want.shift[k]) << c.what << " shift " << k;
            EXPECT_EQ(got.loss[k], c.want.loss[k]) << c.what << " loss " << k;
        }
    }
}

TEST(GetPixelFormatInfo, NullFormatAndNullResults)
{
    DebugCapture dbg;
    BYTE r = 7;
    GetPixelFormatInfo(NULL, &r, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    EXPECT_EQ(dbg.Text(), "GetPixelFormatInfo : PixelFormat pointer is NULL\n");
    EXPECT_EQ(r, 7);
    DDPIXELFORMAT pf = Format565();
    GetPixelFormatInfo(&pf, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
}
