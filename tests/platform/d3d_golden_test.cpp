// A small scene through the device, against a reviewed reference image
// (tests/platform/golden/d3d_scene.bmp). Tolerance: a pixel matches when every channel is
// within 8 of the reference (one 5-bit step of a 565 target); at most 0.5% of the pixels may
// miss. GLIM_UPDATE_GOLDEN=1 rewrites the reference instead (then look at it before
// committing).
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "d3d_fixture.h"
#include "tl_vertex.h"

namespace
{

// Renders a fixed 160 by 120 scene and compares the target, pixel by pixel, with a stored 24-bit
// bitmap. DrawScene makes its textures, issues the draws inside one scene and releases the
// textures again. Render states set for one draw stay in force for later ones until changed, so
// the order of the steps is part of the picture. The test then either saves the target as the new
// reference and skips, or loads the reference and counts the pixels that miss, comparing both
// images as 0x00RRGGBB values.
WORD Rgb565(int r, int g, int b)
{
    // Low bits are cut off, not rounded: (240, 240, 200) gives 30, 60 and 25, packed as 0xf799.
    // Arguments must lie in 0 to 255, as a larger green or blue would spill into the next field.
    return (WORD)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// 24-bit BMP rows into X8R8G8B8 (top row first).
bool LoadBmp(const std::string& path, std::vector<DWORD>* out, int* w, int* h)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // The 14-byte file header and the 40-byte info header. Pixel rows are read straight after
    // them, so the file must have nothing in between. Byte 28 holds the bits per pixel.
    BYTE header[54];
    bool ok =
        fread(header, 1, 54, f) == 54 && header[0] == 'B' && header[1] == 'M' && header[28] == 24;
    if (ok)
    {
        // Both sizes are 32-bit little-endian values, copied as they stand. The row order below
        // expects a positive height.
        memcpy(w, header + 18, 4);
        memcpy(h, header + 22, 4);
        // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored as
        // 16, while 160 pixels take 480 and need no padding.
        int row = (*w * 3 + 3) & ~3;
        std::vector<BYTE> line(row);
        out->assign((size_t)*w * *h, 0);
        // The file stores its bottom row first, so filling starts at the last row of the output.
        for (int y = *h - 1; ok && y >= 0; y--)
        {
            // A short row ends both loops and makes the function return false.
            ok = fread(line.data(), 1, row, f) == (size_t)row;
            for (int x = 0; ok && x < *w; x++)
                (*out)[(size_t)y * *w + x] =
                    ((DWORD)line[x * 3 + 2] << 16) | ((DWORD)line[x * 3 + 1] << 8) | line[x * 3];
        }
    }
    fclose(f);
    return ok;
}

class D3DGoldenTest : public D3DFixture
{
  protected:
    D3DTestConfig Config() override
    {
        D3DTestConfig c;
        // The vertices of the scene and the size of the reference image depend on these two
        // numbers; the test asserts the latter.
        c.width = 160;
        c.height = 120;
        return c;
    }

    void DrawScene()
    {
        const DDPIXELFORMAT k565 = D3DTestColorFormat(16);
        LPDIRECTDRAWSURFACE7 back = D3DTestCreateTexture(dd, 64, 64, k565);
        // Seven levels bring 64 texels down to 1: 64, 32, 16, 8, 4, 2, 1.
        LPDIRECTDRAWSURFACE7 floor = D3DTestCreateTexture(dd, 64, 64, k565, 7);
        LPDIRECTDRAWSURFACE7 flare = D3DTestCreateTexture(dd, 32, 32, k565);
        ASSERT_TRUE(back && floor && flare);
        D3DTestFillTexture(back,
                           [](DWORD x, DWORD y) { return (DWORD)Rgb565(x * 4, 40 + y * 2, 120); });
        // Each level of the floor: a checker in its own tint, so the level choice shows.
        LPDIRECTDRAWSURFACE7 level = floor;
        // This extra reference lets the loop release each level alike without giving up floor
        // itself.
        level->AddRef();
        for (int l = 0; level; l++)
        {
            D3DTestFillTexture(
                level,
                [l](DWORD x, DWORD y)
                {
                    // Squares are 8 texels wide at level 0, then 4, 2 and 1, so the board keeps 8
                    // squares across down to level 3. From there the shift stays 0.
                    bool on = ((x >> (l < 3 ? 3 - l : 0)) ^ (y >> (l < 3 ? 3 - l : 0))) & 1;
                    return (DWORD)(on ? Rgb565(240, 240 - l * 30, 200)
                                      : Rgb565(30, 30 + l * 20, 90));
                });
            DDSCAPS2 caps = {DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, {0}};
            LPDIRECTDRAWSURFACE7 next = nullptr;
            // The next level comes with its own reference, so the current one can be released at
            // once. The last level has no successor, and the null ends the loop.
            HRESULT hr = level->GetAttachedSurface(&caps, &next);
            level->Release();
            level = SUCCEEDED(hr) ? next : nullptr;
        }
        D3DTestFillTexture(flare,
                           [](DWORD x, DWORD y)
                           {
                               // 15.5 is the middle of texels 0 to 31. Brightness falls with the
                               // square: halfway out d is 0.5 and v is 63. Beyond the radius d is
                               // negative and v is 0, which keeps the corners black.
                               float dx = (x - 15.5f) / 16.0f, dy = (y - 15.5f) / 16.0f;
                               float d = 1.0f - sqrtf(dx * dx + dy * dy);
                               int v = d > 0 ? (int)(d * d * 255) : 0;
                               return (DWORD)Rgb565(v, v, v / 2);
                           });

        // Depth starts at 1.0, so the background at 0.99 still passes the test.
        ASSERT_EQ(device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00102040, 1.0f, 0),
                  D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);

        // Background, far away.
        D3DTLVERTEX bg[4] = {TLVertex(0, 0, 0xffffffff, 0, 0, 0.99f, 0.5f, 0),
                             TLVertex(160, 0, 0xffffffff, 1, 0, 0.99f, 0.5f, 0),
                             TLVertex(0, 120, 0xffffffff, 0, 1, 0.99f, 0.5f, 0),
                             TLVertex(160, 120, 0xffffffff, 1, 1, 0.99f, 0.5f, 0)};
        device->SetTexture(0, back);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, bg, 4, 0);

        // A receding floor: perspective, nearest mipmap, Gouraud colour and specular.
        device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
        // The reciprocal w goes from 0.1 at the far edge to 1.0 at the near one, which crowds the
        // texture towards the top and brings the smaller levels into use. Coordinates up to 8
        // repeat the texture eight times.
        D3DTLVERTEX fl[4] = {TLVertex(60, 50, 0xffffffff, 0, 0, 0.9f, 0.1f, 0),
                             TLVertex(100, 50, 0xffc0ffc0, 8, 0, 0.9f, 0.1f, 0),
                             TLVertex(0, 120, 0xffffc0c0, 0, 8, 0.1f, 1.0f, 0x00404040),
                             TLVertex(160, 120, 0xffc0c0ff, 8, 8, 0.1f, 1.0f, 0x00000000)};
        device->SetTexture(0, floor);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, fl, 4, 0);

        // An untextured triangle piercing the floor (depth test), flat shaded.
        device->SetTexture(0, NULL);
        // Flat shading takes the first vertex's colour for the whole triangle, so the green and
        // blue of the other two do not show. Depth runs from 0.05 at the tip to 0.8 at the base,
        // which ends up behind the floor.
        device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
        D3DTLVERTEX tri[3] = {TLVertex(80, 20, 0xffff4020, 0, 0, 0.05f, 1, 0),
                              TLVertex(120, 110, 0xff00ff00, 0, 0, 0.8f, 1, 0),
                              TLVertex(40, 110, 0xff0000ff, 0, 0, 0.8f, 1, 0)};
        device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, tri, 3, 0);
        device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);

        // A translucent quad (vertex alpha), then lines and points on top.
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // The default takes alpha from the texture, and none is bound here; argument 2 is pointed
        // at the vertex colour, where 0x80 is about half.
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        D3DTLVERTEX glass[4] = {TLVertex(10, 10, 0x80ffff00, 0, 0, 0.02f, 1, 0),
                                TLVertex(60, 10, 0x80ff00ff, 0, 0, 0.02f, 1, 0),
                                TLVertex(10, 50, 0x2000ffff, 0, 0, 0.02f, 1, 0),
                                TLVertex(60, 50, 0xe0ffffff, 0, 0, 0.02f, 1, 0)};
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, glass, 4, 0);
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
        // Depth 0 passes the less-or-equal test over everything drawn so far.
        D3DTLVERTEX line[3] = {TLVertex(5, 115, 0xffffffff, 0, 0, 0.0f, 1, 0),
                               TLVertex(155, 60, 0xffff0000, 0, 0, 0.0f, 1, 0),
                               TLVertex(150, 5, 0xff00ff00, 0, 0, 0.0f, 1, 0)};
        device->DrawPrimitive(D3DPT_LINESTRIP, D3DFVF_TLVERTEX, line, 3, 0);
        device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, line, 3, 0);

        // Additive flares, depth test off.
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
        device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        // One plus one adds the flare to what is there, so its black corners leave the picture
        // unchanged.
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
        device->SetTexture(0, flare);
        // Centre x, centre y and side length of three squares. The first spans 18 to 42 across and
        // 68 to 92 down.
        const float fx[3] = {30, 95, 130}, fy[3] = {80, 30, 90}, fs[3] = {24, 40, 16};
        for (int i = 0; i < 3; i++)
        {
            float h = fs[i] / 2;
            D3DTLVERTEX q[4] = {TLVertex(fx[i] - h, fy[i] - h, 0xffffffff, 0, 0, 0, 1, 0),
                                TLVertex(fx[i] + h, fy[i] - h, 0xffffffff, 1, 0, 0, 1, 0),
                                TLVertex(fx[i] - h, fy[i] + h, 0xffffffff, 0, 1, 0, 1, 0),
                                TLVertex(fx[i] + h, fy[i] + h, 0xffffffff, 1, 1, 0, 1, 0)};
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q, 4, 0);
        }
        // Gives back the device's reference, so the flare does not outlive its Release below.
        device->SetTexture(0, NULL);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        back->Release();
        floor->Release();
        flare->Release();
    }
};

} // namespace

TEST_F(D3DGoldenTest, SceneMatchesTheReviewedImage)
{
    DrawScene();
    const std::string golden =
        std::string(GLIM_SOURCE_DIR) + "/tests/platform/golden/d3d_scene.bmp";
    const char* update = getenv("GLIM_UPDATE_GOLDEN");
    if (update && strcmp(update, "1") == 0)
    {
        ASSERT_TRUE(D3DTestSaveBmp(target, golden.c_str()));
        // Skipping ends the test here, so a run that rewrote the reference is not reported as a
        // passed comparison.
        GTEST_SKIP() << "reference rewritten: " << golden;
    }
    std::vector<DWORD> ref;
    int w = 0, h = 0;
    ASSERT_TRUE(LoadBmp(golden, &ref, &w, &h)) << golden;
    ASSERT_EQ(w, 160);
    ASSERT_EQ(h, 120);
    int misses = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            DWORD a = D3DTestReadPixel(target, x, y), b = ref[(size_t)y * w + x];
            // Goes through blue, green and red. The break counts a pixel once, however many
            // channels are off: 0x40 against 0x48 matches, against 0x49 it misses.
            for (int c = 0; c < 24; c += 8)
                if (abs((int)((a >> c) & 255) - (int)((b >> c) & 255)) > 8)
                {
                    misses++;
                    break;
                }
        }
    // 160 * 120 / 200 allows 96 pixels.
    EXPECT_LE(misses, w * h / 200) << "pixels off by more than 8 in a channel";
    // The picture is saved on any miss, also when the count is within the allowance.
    if (misses)
        D3DTestSaveBmp(target, (std::string(GLIM_BINARY_DIR) + "/d3d_scene_actual.bmp").c_str());
}
