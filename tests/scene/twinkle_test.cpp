// Twinkles on a real headless device: the size and colour of one square, which vertices the
// pass picks, its order, and the states it leaves behind.
#include <gtest/gtest.h>

#include "d3d_fixture.h"
#include "twinkle.h"

#include <algorithm>
#include <vector>

namespace
{

// Lit area of the target: bounding box of the pixels that are not black.
struct Box
{
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int Width() const { return right < 0 ? 0 : right - left + 1; }
    int Height() const { return bottom < 0 ? 0 : bottom - top + 1; }
};

class TwinkleTest : public D3DFixture
{
  protected:
    void SetUp() override
    {
        D3DFixture::SetUp();
        // Untextured squares added to a black frame: each pixel shows the square's colour.
        device->SetTexture(0, NULL);
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
        PlatformExtClearFaults();
    }

    Box LitBox()
    {
        Box b;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++)
                if (D3DTestReadPixel(target, x, y) != 0)
                {
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                }
        return b;
    }

    // A system-memory vertex buffer holding the given vertices.
    LPDIRECT3DVERTEXBUFFER7 MakeBuffer(const std::vector<D3DTLVERTEX>& vertices)
    {
        D3DVERTEXBUFFERDESC desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwCaps = D3DVBCAPS_SYSTEMMEMORY | D3DVBCAPS_WRITEONLY;
        desc.dwFVF = D3DFVF_TLVERTEX;
        desc.dwNumVertices = (DWORD)vertices.size();
        LPDIRECT3DVERTEXBUFFER7 vb = NULL;
        EXPECT_EQ(D3D_OK, d3d->CreateVertexBuffer(&desc, &vb, 0));
        void* data = NULL;
        EXPECT_EQ(D3D_OK, vb->Lock(DDLOCK_WRITEONLY, &data, NULL));
        memcpy(data, vertices.data(), vertices.size() * sizeof(D3DTLVERTEX));
        vb->Unlock();
        return vb;
    }

    static D3DTLVERTEX At(float x, float y, DWORD specular)
    {
        D3DTLVERTEX v = {};
        v.sx = x;
        v.sy = y;
        v.rhw = 1.0f;
        v.specular = specular;
        return v;
    }
};

TEST_F(TwinkleTest, SquareFollowsTheSummedColourBytes)
{
    struct Case
    {
        DWORD colour;
        int draws; // DrawPrimitive calls
        int side;  // lit square, pixels (-1: not measured)
    } cases[] = {
        {0x00FFFFFF, 1, 120},                      // white: half-side 60
        {0xFFFFFFFF, 1, 120},                      // the alpha byte plays no part in the size
        {0x00FF0000, 1, 40},                       // one full channel: half-side 20
        {0x8000FF00, 1, 40},  {0x00404040, 1, 31}, // 15.06: pixel centres -15..15
        {0x00020202, 0, 0},                        // sum 6: under half a pixel
        {0x00000006, 0, 0},   {0xFF000000, 0, 0},  // alpha alone
        {0x00030202, 1, -1},                       // sum 7: a square about a pixel wide
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        PlatformExtClearFaults();
        EXPECT_EQ(D3D_OK, device->BeginScene());
        DrawTwinkle(device, 320.0f, 240.0f, c.colour);
        device->EndScene();
        EXPECT_EQ(c.draws, PlatformExtCallCount("IDirect3DDevice7::DrawPrimitive"));
        if (c.side < 0)
            continue;
        Box b = LitBox();
        EXPECT_EQ(c.side, b.Width());
        EXPECT_EQ(c.side, b.Height());
        if (c.side > 0)
        {
            // Centred on the point: as much to the left and above as to the right and below.
            EXPECT_EQ(320 - c.side / 2, b.left);
            EXPECT_EQ(240 - c.side / 2, b.top);
            // Coloured by the highlight (read back through the 565 target).
            DWORD expect = c.colour & 0x00FFFFFF;
            DWORD got = D3DTestReadPixel(target, 320, 240);
            for (int shift = 0; shift < 24; shift += 8)
                EXPECT_NEAR((int)((expect >> shift) & 0xFF), (int)((got >> shift) & 0xFF), 8);
        }
    }
}

TEST_F(TwinkleTest, OverlappingSquaresAddUp)
{
    device->BeginScene();
    DrawTwinkle(device, 320.0f, 240.0f, 0x00400000); // half-side 5
    DrawTwinkle(device, 326.0f, 240.0f, 0x00400000);
    device->EndScene();
    DWORD once = D3DTestReadPixel(target, 317, 240);  // inside the first square only
    DWORD twice = D3DTestReadPixel(target, 323, 240); // inside both
    EXPECT_NEAR(0x40, (int)(once >> 16), 8);
    EXPECT_NEAR(0x80, (int)(twice >> 16), 8);
}

TEST_F(TwinkleTest, PassDrawsHighlightVerticesOnly)
{
    LPDIRECT3DVERTEXBUFFER7 a =
        MakeBuffer({At(300, 400, 0xFF000000),                           // alpha only: skipped
                    At(100, 100, 0x00FFFFFF), At(200, 100, 0x00030202), // sum 7: drawn
                    At(300, 100, 0x00000000)});
    LPDIRECT3DVERTEXBUFFER7 b = MakeBuffer({At(400, 300, 0x00010000), // under half a pixel
                                            At(500, 300, 0x00102030)});
    LPDIRECT3DVERTEXBUFFER7 buffers[3] = {a, NULL, b}; // a missing buffer is passed over
    DWORD counts[3] = {4, 7, 2};
    PlatformExtClearFaults();
    device->BeginScene();
    DrawTwinkles(device, NULL, buffers, counts, 3);
    device->EndScene();
    // DrawTwinkle is reached for 3 candidates of a and 2 of b; the one of sum 1 draws nothing.
    EXPECT_EQ(3, PlatformExtCallCount("IDirect3DDevice7::DrawPrimitive"));
    EXPECT_EQ(2, PlatformExtCallCount("IDirect3DVertexBuffer7::Lock"));
    EXPECT_EQ(0u, D3DTestReadPixel(target, 300, 400));
    EXPECT_NE(0u, D3DTestReadPixel(target, 100, 100));
    EXPECT_NE(0u, D3DTestReadPixel(target, 500, 300));
    a->Release();
    b->Release();
}

TEST_F(TwinkleTest, PassRunsFromTheLastVertexToTheFirstAndRestoresBlending)
{
    // Replacing blend: the square drawn last shows. The first vertex of the first buffer
    // must be drawn last.
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
    LPDIRECT3DVERTEXBUFFER7 first =
        MakeBuffer({At(320, 240, 0x00FF0000), At(320, 240, 0x0000FF00)});
    LPDIRECT3DVERTEXBUFFER7 second = MakeBuffer({At(320, 240, 0x000000FF)});
    LPDIRECT3DVERTEXBUFFER7 buffers[2] = {first, second};
    DWORD counts[2] = {2, 1};
    LPDIRECTDRAWSURFACE7 flare = D3DTestCreateTexture(dd, 8, 8, D3DTestColorFormat(16));
    ASSERT_NE(nullptr, flare);
    D3DTestFillTexture(flare, [](DWORD, DWORD) { return 0xFFFFu; });
    device->BeginScene();
    DrawTwinkles(device, flare, buffers, counts, 2);
    device->EndScene();
    EXPECT_EQ(0xFF0000u, D3DTestReadPixel(target, 320, 240));

    DWORD blend = 1;
    device->GetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(0u, blend);
    LPDIRECTDRAWSURFACE7 bound = NULL;
    device->GetTexture(0, &bound);
    EXPECT_EQ(flare, bound);
    if (bound)
        bound->Release();
    device->SetTexture(0, NULL);
    flare->Release();
    first->Release();
    second->Release();
}

TEST_F(TwinkleTest, BufferThatDoesNotLockIsSkipped)
{
    LPDIRECT3DVERTEXBUFFER7 a = MakeBuffer({At(100, 100, 0x00FFFFFF)});
    LPDIRECT3DVERTEXBUFFER7 b = MakeBuffer({At(500, 300, 0x00FFFFFF)});
    LPDIRECT3DVERTEXBUFFER7 buffers[2] = {a, b};
    DWORD counts[2] = {1, 1};
    // The pass starts with the last buffer: that lock fails.
    PlatformExtFailNext("IDirect3DVertexBuffer7::Lock", DDERR_SURFACEBUSY);
    device->BeginScene();
    DrawTwinkles(device, NULL, buffers, counts, 2);
    device->EndScene();
    EXPECT_NE(0u, D3DTestReadPixel(target, 100, 100));
    EXPECT_EQ(0u, D3DTestReadPixel(target, 500, 300));
    a->Release();
    b->Release();
}

} // namespace
