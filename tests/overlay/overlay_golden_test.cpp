// Golden images: the four page windows of the demonstration, stacked down the left of one frame
// over a coloured background, at 640 x 480 and 1024 x 768. Frames are written next to the test
// (overlay_WxH.bmp / .png) for looking at; GLIM_UPDATE_GOLDEN=1 replaces the references.

#include <stdlib.h>
#include <string.h>

#include <string>

#include "overlay_fixture.h"

namespace
{

const char* const kTitles[4] = {"GLIMMERINE Chrome Wrapping", "GLIMMERINE Chrome Wrapping (1 of 3)",
                                "GLIMMERINE Chrome Wrapping (2 of 3)",
                                "GLIMMERINE Chrome Wrapping (3 of 3)"};
const char* const kBodies[4] = {NULL, "This shows environment mapping.",
                                "Here, specular highlights have been added.",
                                "Now 'glimmerines' have been added.\n\nEach vertex of the model is "
                                "checked for a large specular value, and a "
                                "'twinkle' polygon is additively rendered, with size and intensity "
                                "relative to the vertex specular "
                                "brightness."};

// Pixels whose largest channel difference exceeds `channel`; and the mean difference.
void Compare(const Picture& a, const Picture& b, int channel, size_t* differing, double* mean)
{
    *differing = 0;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3)
    {
        int worst = 0;
        for (int c = 0; c < 3; c++)
        {
            int d = abs((int)a.rgb[i + c] - (int)b.rgb[i + c]);
            sum += d;
            if (d > worst)
                worst = d;
        }
        if (worst > channel)
            (*differing)++;
    }
    *mean = sum / (double)a.rgb.size();
}

class OverlayGolden : public OverlayDeviceTest,
                      public ::testing::WithParamInterface<std::pair<DWORD, DWORD>>
{
};

TEST_P(OverlayGolden, FourPageWindows)
{
    const DWORD w = GetParam().first, h = GetParam().second;
#if !GLIM_HAVE_PNG
    GTEST_FAIL() << "built without libpng (install libpng-dev): golden frames cannot be read";
#endif
    Open(w, h);

    int windows[4];
    float y = 6.4f;
    for (int i = 0; i < 4; i++)
    {
        windows[i] = D3DTPrint3DMakeTextWindow(1.0f, 1.333f, 50, kTitles[i], kBodies[i]);
        ASSERT_GT(windows[i], 0);
        Print3DWindow& win = Print3DWindows[windows[i]];
        win.Y = y;
        y += 30.1f + ((win.Flags & TEXTWIN_SHOW_BODY) ? win.Height : 0.0f) + 10.0f;
    }

    ASSERT_EQ(dev.device->BeginScene(), D3D_OK);
    DrawBackground(dev.device, w, h);
    for (int i = 0; i < 4; i++)
        D3DTPrint3DDisplayWindow(windows[i]);
    ASSERT_EQ(dev.device->EndScene(), D3D_OK);

    Picture frame;
    ASSERT_TRUE(ReadTarget(dev.target, &frame));
    std::string name = "overlay_" + std::to_string(w) + "x" + std::to_string(h);
    EXPECT_TRUE(WriteBmp((name + ".bmp").c_str(), frame));
    WritePng((name + ".png").c_str(), frame);

    std::string golden = std::string(GLIM_SOURCE_DIR) + "/tests/overlay/golden/" + name + ".png";
    const char* update = getenv("GLIM_UPDATE_GOLDEN");
    if (update && *update == '1')
    {
        ASSERT_TRUE(WritePng(golden.c_str(), frame));
        return;
    }
    Picture reference;
    ASSERT_TRUE(ReadPng(golden.c_str(), &reference)) << "missing reference " << golden;
    ASSERT_EQ(reference.width, frame.width);
    ASSERT_EQ(reference.height, frame.height);
    size_t differing;
    double mean;
    Compare(frame, reference, 24, &differing, &mean);
    // Small rasterisation differences are tolerated; text moved or missing is not.
    EXPECT_LE(differing, (size_t)w * h / 500) << name << ": " << differing << " pixels differ";
    EXPECT_LT(mean, 1.0) << name;
}

INSTANTIATE_TEST_SUITE_P(Sizes, OverlayGolden,
                         ::testing::Values(std::make_pair(640u, 480u), std::make_pair(1024u, 768u)),
                         [](const ::testing::TestParamInfo<std::pair<DWORD, DWORD>>& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

// The frame is not just the background: panels are translucent (the background shows through,
// tinted) and the text is near white.
TEST_F(OverlayDeviceTest, PanelsAreTranslucentAndTextIsWhite)
{
    Open(640, 480);
    int win = D3DTPrint3DMakeTextWindow(10.0f, 10.0f, 50, "MMMMMMMM", "MMMMMMMMMMMMMMMMMMMM");
    ASSERT_EQ(dev.device->BeginScene(), D3D_OK);
    DrawBackground(dev.device, 640, 480);
    ASSERT_EQ(dev.device->EndScene(), D3D_OK);
    Picture before;
    ASSERT_TRUE(ReadTarget(dev.target, &before));
    ASSERT_EQ(dev.device->BeginScene(), D3D_OK);
    D3DTPrint3DDisplayWindow(win);
    ASSERT_EQ(dev.device->EndScene(), D3D_OK);
    Picture after;
    ASSERT_TRUE(ReadTarget(dev.target, &after));

    const Print3DWindow& w = Print3DWindows[win];
    auto at = [](const Picture& p, int x, int y) { return &p.rgb[((size_t)y * p.width + x) * 3]; };
    // Inside the body panel but between text lines would depend on the font; take the panel's
    // lower interior, below the single text line.
    int px = (int)(w.X + w.Width / 2), py = (int)(w.Y + 30.1f + w.Height - 9);
    const unsigned char* b = at(before, px, py);
    const unsigned char* a = at(after, px, py);
    EXPECT_NE(memcmp(a, b, 3), 0) << "panel not drawn";
    // Translucent: the background still shows, so the result differs from the panel colour
    // over black; blue dominates because the body colour is 0x2030FF.
    EXPECT_GT(a[2], a[0]);
    // Find near-white text pixels in the body's first line.
    int white = 0;
    for (int y = (int)(w.Y + 36); y < (int)(w.Y + 50); y++)
        for (int x = (int)(w.X + 6); x < (int)(w.X + w.Width - 6); x++)
        {
            const unsigned char* c = at(after, x, y);
            if (c[0] > 200 && c[1] > 200 && c[2] > 200)
                white++;
        }
    EXPECT_GT(white, 50);
}

} // namespace
