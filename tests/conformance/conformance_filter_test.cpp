// Bilinear filtering as rounding arithmetic: between two texels the filter's result is the
// weighted mean rounded to the nearest step, so over a ramp its errors have no bias.
#include "conformance.h"

#include <math.h>

namespace
{

class ConfFilterTest : public ConfDevice
{
  protected:
    DWORD Size() override { return 128; }
};

} // namespace

// A black and a white texel stretched over 128 pixels: every pixel between the two centres is
// within a step of the exact mean, and the errors average out (a filter that truncates is half
// a step dark on average, which shows as a darker picture).
TEST_F(ConfFilterTest, BilinearRoundsToTheNearestStep)
{
    for (DWORD white : {0xffffffffu, 0xffb4b4b4u})
    {
        SCOPED_TRACE(::testing::Message() << std::hex << white);
        LPDIRECTDRAWSURFACE7 tex = Texture(2, 1);
        ASSERT_TRUE(tex);
        ASSERT_TRUE(
            D3DTestFillTexture(tex, [white](DWORD x, DWORD) { return x ? white : 0xff000000u; }));
        device->SetTexture(0, tex);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
        ASSERT_EQ(DrawRect(-0.5f, -0.5f, 127.5f, 0.5f, 0xffffffff), D3D_OK);
        double top = (double)(white & 0xff), sum = 0;
        int n = 0;
        for (DWORD x = 32; x < 96; x++) // between the two texel centres
        {
            double t = (x + 0.5) / 64.0 - 0.5;
            double exact = top * t;
            double err = ConfChannel(Pixel(x, 0), 8) - exact;
            EXPECT_LE(fabs(err), 1.0) << "pixel " << x;
            sum += err;
            n++;
        }
        printf("mean error %.3f\n", sum / n);
        EXPECT_LE(fabs(sum / n), 0.25) << "mean error over the ramp";
        device->SetTexture(0, NULL);
        tex->Release();
    }
}
