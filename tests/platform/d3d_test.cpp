// Direct3D 7 through the real DirectDraw surfaces: enumeration, caps, formats, states,
// scenes, clears, drawing and its errors, textures (formats, mipmaps, Load, palettes).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <functional>
#include <string>
#include <vector>

#include "d3d_fixture.h"
#include "pixel_format.h"
#include "tl_vertex.h"
#include "codec/dxt_codec.h"
#include "raster/raster.h"

namespace
{

// A screen-aligned quad as a 4-vertex strip (clockwise, so default culling keeps it).
std::vector<D3DTLVERTEX> Quad(float x0, float y0, float x1, float y1, D3DCOLOR c = 0xffffffff,
                              float z = 0.5f)
{
    // The corners run top-left, top-right, bottom-left, bottom-right, so the strip's triangles are
    // 0-1-2 and 1-2-3. The index lists further down (0,1,2 and 2,1,3) rely on this order. Texture
    // coordinates go from 0 to 1 across the quad, so a texture is stretched over it exactly once
    // whatever the quad's size.
    return {TLVertex(x0, y0, c, 0, 0, z), TLVertex(x1, y0, c, 1, 0, z),
            TLVertex(x0, y1, c, 0, 1, z), TLVertex(x1, y1, c, 1, 1, z)};
}

// Holds copies of what the callback was handed, so the tests can look at the devices after
// EnumDevices has returned without relying on the enumerator's own strings and descriptor.
struct EnumedDevice
{
    std::string description, name;
    D3DDEVICEDESC7 desc;
};

// The context must be a vector of EnumedDevice, because the cast is unchecked. Returning
// D3DENUMRET_OK asks for the next device, so the vector ends up in enumeration order, which the
// index checks depend on.
HRESULT CALLBACK CollectDevices(LPSTR description, LPSTR name, LPD3DDEVICEDESC7 desc, LPVOID ctx)
{
    auto* list = (std::vector<EnumedDevice>*)ctx;
    list->push_back({description, name, *desc});
    return D3DENUMRET_OK;
}

// Shared by the depth and the texture format enumerations, which use the same callback signature.
// It appends without clearing, so a vector passed to a second enumeration keeps its earlier
// entries.
HRESULT CALLBACK CollectFormats(LPDDPIXELFORMAT pf, LPVOID ctx)
{
    ((std::vector<DDPIXELFORMAT>*)ctx)->push_back(*pf);
    return D3DENUMRET_OK;
}

// Cancels on the first call and counts its calls through the context, so an enumerator that
// ignored the return value would show up as a count above 1.
HRESULT CALLBACK StopAfterOne(LPSTR, LPSTR, LPD3DDEVICEDESC7, LPVOID ctx)
{
    ++*(int*)ctx;
    return D3DENUMRET_CANCEL;
}

} // namespace

class D3DEnumTest : public D3DFixture
{
};

TEST_F(D3DEnumTest, DevicesInOrderWithTheirCaps)
{
    std::vector<EnumedDevice> devs;
    ASSERT_EQ(d3d->EnumDevices(CollectDevices, &devs), D3D_OK);
    // An ASSERT rather than an EXPECT, because the lines below index the vector up to 3.
    ASSERT_EQ(devs.size(), 4u);
    EXPECT_TRUE(devs[0].desc.deviceGUID == IID_IDirect3DRGBDevice);
    EXPECT_TRUE(devs[1].desc.deviceGUID == IID_IDirect3DHALDevice);
    EXPECT_TRUE(devs[2].desc.deviceGUID == IID_IDirect3DTnLHalDevice);
    EXPECT_TRUE(devs[3].desc.deviceGUID == IID_IDirect3DNullDevice);
    EXPECT_NE(devs[2].name.find('&'), std::string::npos);
    // The loop covers the software device (0) and the two hardware ones (1 and 2). The null device
    // at index 3 has its GUID and the uniqueness of its name checked, but not its caps.
    for (int i = 0; i < 3; i++)
    {
        const D3DDEVICEDESC7& d = devs[i].desc;
        // Index 0 is the RGB software device, which must texture from system memory and not from
        // video memory. The HAL and TnL devices must report the reverse, and hardware transform
        // and lighting belongs to index 2 alone.
        bool hardware = i > 0;
        EXPECT_EQ((d.dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0, i == 2);
        EXPECT_EQ((d.dwDevCaps & D3DDEVCAPS_TEXTUREVIDEOMEMORY) != 0, hardware);
        EXPECT_EQ((d.dwDevCaps & D3DDEVCAPS_TEXTURESYSTEMMEMORY) != 0, !hardware);
        // Compared for equality, not by testing bits, so an additional depth flag fails here as
        // much as a missing one. The cap checks further down test single bits and allow others
        // beside them.
        EXPECT_EQ(d.dwDeviceRenderBitDepth, (DWORD)(DDBD_16 | DDBD_24 | DDBD_32));
        EXPECT_EQ(d.dwMinTextureWidth, 1u);
        EXPECT_EQ(d.dwMaxTextureWidth, 2048u);
        EXPECT_EQ(d.dwMaxTextureHeight, 2048u);
        EXPECT_TRUE(d.dpcTriCaps.dwSrcBlendCaps & D3DPBLENDCAPS_ONE);
        EXPECT_TRUE(d.dpcTriCaps.dwDestBlendCaps & D3DPBLENDCAPS_ONE);
        EXPECT_TRUE(d.dpcTriCaps.dwZCmpCaps & D3DPCMPCAPS_ALWAYS);
        EXPECT_TRUE(d.dpcTriCaps.dwTextureFilterCaps & D3DPTFILTERCAPS_MIPNEAREST);
        EXPECT_FALSE(d.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY);
        for (const EnumedDevice& other : devs)
        {
            // Compares addresses to skip the device itself; the inner loop runs over all four
            // devices, so the null device's name takes part too.
            if (&other != &devs[i])
            {
                EXPECT_NE(devs[i].name, other.name);
            }
        }
    }
    // Four devices are available, so a count of 1 proves the cancel was obeyed. Stopping early is
    // still a success for EnumDevices.
    int calls = 0;
    EXPECT_EQ(d3d->EnumDevices(StopAfterOne, &calls), D3D_OK);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(d3d->EnumDevices(nullptr, nullptr), DDERR_INVALIDPARAMS);
}

TEST_F(D3DEnumTest, ReferenceDeviceOnRequest)
{
    // The variable is set just around the enumeration and removed before the first assertion, so a
    // failing ASSERT cannot leave the extra device switched on for later tests.
    setenv("PLATFORM_REFDEVICE", "1", 1);
    std::vector<EnumedDevice> devs;
    d3d->EnumDevices(CollectDevices, &devs);
    unsetenv("PLATFORM_REFDEVICE");
    ASSERT_EQ(devs.size(), 5u);
    EXPECT_TRUE(devs[4].desc.deviceGUID == IID_IDirect3DRefDevice);
    LPDIRECT3DDEVICE7 ref = nullptr;
    // Being listed does not make the reference device usable: creating it has to fail with
    // D3DERR_INVALID_DEVICE. The variable is already unset at this point.
    EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DRefDevice, target, &ref), D3DERR_INVALID_DEVICE);
}

TEST_F(D3DEnumTest, DepthFormats)
{
    std::vector<DDPIXELFORMAT> f;
    ASSERT_EQ(d3d->EnumZBufferFormats(IID_IDirect3DHALDevice, CollectFormats, &f), D3D_OK);
    ASSERT_EQ(f.size(), 4u);
    // Expected formats in enumeration order. The bit depth counts the stencil bits too: the second
    // entry is 32 bits with 8 of stencil, which leaves 24 for depth, hence the mask 0xffffff00.
    struct
    {
        DWORD bits, stencil;
        DWORD zmask;
    } want[] = {{16, 0, 0xffff}, {32, 8, 0xffffff00}, {24, 0, 0xffffff}, {32, 0, 0xffffffff}};
    for (size_t i = 0; i < f.size(); i++)
    {
        EXPECT_TRUE(f[i].dwFlags & DDPF_ZBUFFER);
        EXPECT_EQ((f[i].dwFlags & DDPF_STENCILBUFFER) != 0, want[i].stencil != 0);
        EXPECT_EQ(f[i].dwZBufferBitDepth, want[i].bits);
        EXPECT_EQ(f[i].dwStencilBitDepth, want[i].stencil);
        EXPECT_EQ(f[i].dwZBitMask, want[i].zmask);
    }
    // Flipping one bit of a known GUID gives one that matches no device, which must be refused.
    // The refused call gets the already checked vector, so its contents no longer matter.
    GUID bogus = IID_IDirect3DRGBDevice;
    bogus.Data1 ^= 1;
    EXPECT_EQ(d3d->EnumZBufferFormats(bogus, CollectFormats, &f), DDERR_INVALIDPARAMS);
}

TEST_F(D3DEnumTest, TextureFormatsInOrder)
{
    std::vector<DDPIXELFORMAT> f;
    ASSERT_EQ(device->EnumTextureFormats(CollectFormats, &f), D3D_OK);
    // The count guards the fixed indices below, the last of which is 22. Adding or moving a format
    // means changing both the count and those indices.
    ASSERT_EQ(f.size(), 23u);
    // 565 first and 4444 before any other alpha format with more than one alpha bit; the
    // 32-bit X8R8G8B8 before the 24-bit R8G8B8.
    EXPECT_EQ(f[0].dwRBitMask, 0xf800u);
    EXPECT_EQ(f[3].dwRGBAlphaBitMask, 0xf000u);
    EXPECT_EQ(f[5].dwRGBBitCount, 32u);
    EXPECT_EQ(f[7].dwRGBBitCount, 24u);
    EXPECT_TRUE(f[8].dwFlags & DDPF_PALETTEINDEXED4);
    EXPECT_TRUE(f[9].dwFlags & DDPF_PALETTEINDEXED8);
    EXPECT_EQ(f[16].dwFourCC, (DWORD)MAKEFOURCC('Y', 'U', 'Y', '2'));
    EXPECT_EQ(f[22].dwFourCC, (DWORD)FOURCC_DXT5);
}

// ---------------------------------------------------------------------------------------------
class D3DStateTest : public D3DFixture
{
};

TEST_F(D3DStateTest, Direct3D7Defaults)
{
    // States the tests in this file rely on without setting them: LESSEQUAL depth testing, culling
    // of counter-clockwise triangles, and blending and specular switched off.
    struct
    {
        D3DRENDERSTATETYPE s;
        DWORD v;
    } rs[] = {{D3DRENDERSTATE_ZENABLE, D3DZB_TRUE},
              {D3DRENDERSTATE_ZWRITEENABLE, TRUE},
              {D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL},
              {D3DRENDERSTATE_CULLMODE, D3DCULL_CCW},
              {D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD},
              {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
              {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO},
              {D3DRENDERSTATE_ALPHABLENDENABLE, FALSE},
              {D3DRENDERSTATE_SPECULARENABLE, FALSE},
              {D3DRENDERSTATE_DITHERENABLE, FALSE},
              {D3DRENDERSTATE_FOGENABLE, FALSE},
              {D3DRENDERSTATE_LIGHTING, TRUE},
              {D3DRENDERSTATE_CLIPPING, TRUE},
              {D3DRENDERSTATE_TEXTUREFACTOR, 0xffffffff}};
    for (auto& c : rs)
    {
        // A value that none of the table's entries expects, so a getter that returns D3D_OK
        // without writing its output still fails the comparison.
        DWORD v = 12345;
        EXPECT_EQ(device->GetRenderState(c.s, &v), D3D_OK);
        EXPECT_EQ(v, c.v) << c.s;
    }
    // Stage 0 modulates the texture with the vertex colour and stage 1 is disabled, so a single
    // texture works without any setup. The coordinate index of stage 1 defaults to 1, the stage's
    // own number, not to 0.
    struct
    {
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE s;
        DWORD v;
    } ts[] = {{0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
              {0, D3DTSS_COLORARG2, D3DTA_CURRENT}, {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
              {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
              {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},  {1, D3DTSS_TEXCOORDINDEX, 1},
              {0, D3DTSS_MAGFILTER, D3DTFG_POINT},  {0, D3DTSS_MINFILTER, D3DTFN_POINT},
              {0, D3DTSS_MIPFILTER, D3DTFP_NONE},   {0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP}};
    for (auto& c : ts)
    {
        DWORD v = 12345;
        EXPECT_EQ(device->GetTextureStageState(c.stage, c.s, &v), D3D_OK);
        EXPECT_EQ(v, c.v) << c.stage << " " << c.s;
    }
}

TEST_F(D3DStateTest, SetAndGetWithTheirErrors)
{
    DWORD v = 0;
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), D3D_OK);
    EXPECT_EQ(device->GetRenderState(D3DRENDERSTATE_CULLMODE, &v), D3D_OK);
    EXPECT_EQ(v, (DWORD)D3DCULL_NONE);
    // 0 and 256 lie outside the accepted range of states on either side, and must be refused, not
    // stored.
    EXPECT_EQ(device->SetRenderState((D3DRENDERSTATETYPE)0, 1), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->SetRenderState((D3DRENDERSTATETYPE)256, 1), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->GetRenderState(D3DRENDERSTATE_ZENABLE, nullptr), DDERR_INVALIDPARAMS);
    // Stages are numbered 0 to 7, so 8 is the first one that does not exist.
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_ADD), DDERR_INVALIDPARAMS);
    // D3DTSS_ADDRESS is a shorthand that sets both directions. Reading ADDRESSV back shows that
    // the write reached the separate V state.
    EXPECT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP), D3D_OK);
    EXPECT_EQ(device->GetTextureStageState(0, D3DTSS_ADDRESSV, &v), D3D_OK);
    EXPECT_EQ(v, (DWORD)D3DTADDRESS_CLAMP);

    // Makes the next SetRenderState fail with the given error. The failing call asks for CW, and
    // the read after it must still give the NONE set at the top of the test: a failed set leaves
    // the state as it was.
    PlatformExtFailNext("IDirect3DDevice7::SetRenderState", DDERR_GENERIC);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW), DDERR_GENERIC);
    device->GetRenderState(D3DRENDERSTATE_CULLMODE, &v);
    EXPECT_EQ(v, (DWORD)D3DCULL_NONE);
}

TEST_F(D3DStateTest, TexturesAreReferenceCounted)
{
    LPDIRECTDRAWSURFACE7 tex = D3DTestCreateTexture(dd, 8, 8, Rgb(16, 0xf800, 0x7e0, 0x1f));
    ASSERT_NE(tex, nullptr);
    // Release returns the count that remains, so an AddRef followed by a Release reads the current
    // count without changing it. The same pair is used twice more below.
    tex->AddRef();
    ULONG before = tex->Release();
    ASSERT_EQ(device->SetTexture(0, tex), D3D_OK);
    tex->AddRef();
    // Binding the texture to a stage makes the device hold one reference of its own, hence one
    // more than before.
    EXPECT_EQ(tex->Release(), before + 1);
    LPDIRECTDRAWSURFACE7 got = nullptr;
    ASSERT_EQ(device->GetTexture(0, &got), D3D_OK);
    EXPECT_EQ(got, tex);
    // GetTexture hands the caller a reference, which has to be given back here or the count after
    // unbinding would be one too high.
    got->Release();
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    tex->AddRef();
    EXPECT_EQ(tex->Release(), before);
    // An empty stage is not an error: the call succeeds and overwrites the old pointer with null.
    EXPECT_EQ(device->GetTexture(0, &got), D3D_OK);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(device->SetTexture(8, tex), DDERR_INVALIDPARAMS);
    tex->Release();
}

TEST_F(D3DStateTest, ViewportChecks)
{
    D3DVIEWPORT7 vp = {0, 0, 640, 480, 0.0f, 1.0f}, got = {};
    // A new device starts with a viewport that covers the whole 640-pixel width of the target.
    EXPECT_EQ(device->GetViewport(&got), D3D_OK);
    EXPECT_EQ(got.dwWidth, 640u);
    // Each entry breaks one rule: a width one pixel beyond the target, an offset that pushes the
    // right edge to 10 + 640 = 650, a zero width, a minimum depth below 0, and a maximum depth
    // above 1.
    D3DVIEWPORT7 bad[] = {{0, 0, 641, 480, 0, 1},
                          {10, 0, 640, 480, 0, 1},
                          {0, 0, 0, 480, 0, 1},
                          {0, 0, 640, 480, -0.5f, 1},
                          {0, 0, 640, 480, 0, 2}};
    for (D3DVIEWPORT7& b : bad)
        EXPECT_EQ(device->SetViewport(&b), DDERR_INVALIDPARAMS);
    vp = {100, 50, 200, 100, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&vp), D3D_OK);
    EXPECT_EQ(device->GetViewport(&got), D3D_OK);
    EXPECT_EQ(got.dwX, 100u);
    EXPECT_EQ(got.dwHeight, 100u);
}

// ---------------------------------------------------------------------------------------------
class D3DDrawTest : public D3DFixture
{
};

TEST_F(D3DDrawTest, ScenesAndClears)
{
    EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    // The forced failure must not leave the device inside a scene, so the EndScene that follows
    // has nothing to end.
    PlatformExtFailNext("IDirect3DDevice7::BeginScene", DDERR_SURFACELOST);
    EXPECT_EQ(device->BeginScene(), DDERR_SURFACELOST);
    EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);

    // A clear fills the viewport, or the given rectangles within it.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00ff0000, 1.0f, 0),
              D3D_OK);
    EXPECT_EQ(D3DTestReadPixel(target, 639, 479), 0xff0000u);
    // The right and bottom edges are exclusive. The rectangle fills columns 10 to 29 and rows 20
    // to 39, so (29,39) turns green while (30,39) keeps the red of the first clear.
    D3DRECT r = {10, 20, 30, 40};
    EXPECT_EQ(device->Clear(1, &r, D3DCLEAR_TARGET, 0x0000ff00, 1.0f, 0), D3D_OK);
    EXPECT_EQ(D3DTestReadPixel(target, 10, 20), 0x00ff00u);
    EXPECT_EQ(D3DTestReadPixel(target, 29, 39), 0x00ff00u);
    EXPECT_EQ(D3DTestReadPixel(target, 30, 39), 0xff0000u);
    // This viewport covers 100 to 149 both ways. With no rectangles given, the clear stops at its
    // edges, so columns 99 and 150 stay red.
    D3DVIEWPORT7 vp = {100, 100, 50, 50, 0, 1};
    device->SetViewport(&vp);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000000ff, 1.0f, 0), D3D_OK);
    EXPECT_EQ(D3DTestReadPixel(target, 100, 100), 0x0000ffu);
    EXPECT_EQ(D3DTestReadPixel(target, 99, 100), 0xff0000u);
    EXPECT_EQ(D3DTestReadPixel(target, 150, 149), 0xff0000u);

    // The fixture's depth buffer has no stencil bits, and asking to clear them is reported, not
    // ignored.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0),
              D3DERR_STENCILBUFFER_NOTPRESENT);
    // Two malformed calls: one names no buffer to clear, the other announces a rectangle but
    // passes no array.
    EXPECT_EQ(device->Clear(0, nullptr, 0, 0, 1.0f, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), DDERR_INVALIDPARAMS);
}

TEST_F(D3DDrawTest, BadDrawsFailAndDrawNothing)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    std::vector<D3DTLVERTEX> q = Quad(0, 0, 64, 64);
    WORD idx[6] = {0, 1, 2, 2, 1, 3};
    // Index 4 is one past the last of the four vertices. The rest of the list is valid, so the
    // whole list has to be checked before anything is drawn.
    WORD badIdx[6] = {0, 1, 2, 2, 1, 4};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Primitive types run from 1 to 6, so 0 and 7 are the nearest invalid values on either side.
    EXPECT_EQ(device->DrawPrimitive((D3DPRIMITIVETYPE)0, D3DFVF_TLVERTEX, q.data(), 4, 0),
              D3DERR_INVALIDPRIMITIVETYPE);
    EXPECT_EQ(device->DrawPrimitive((D3DPRIMITIVETYPE)7, D3DFVF_TLVERTEX, q.data(), 4, 0),
              D3DERR_INVALIDPRIMITIVETYPE);
    // The next four calls have a valid type but a count that does not fit it: 4 is not a multiple
    // of 3 for a triangle list, 2 is too few for a strip, 3 is odd for a line list, and 0 draws
    // nothing.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, q.data(), 4, 0),
              DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q.data(), 2, 0),
              DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, q.data(), 3, 0),
              DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q.data(), 0, 0),
              DDERR_INVALIDPARAMS);
    // D3DFVF_VERTEX has untransformed positions, and this draw is refused for its vertex type even
    // though the count is valid.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, q.data(), 4, 0),
              D3DERR_INVALIDVERTEXTYPE);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, q.data(), 4, badIdx,
                                           6, 0),
              DDERR_INVALIDPARAMS);
    EXPECT_EQ(
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, q.data(), 4, idx, 5, 0),
        DDERR_INVALIDPARAMS);

    // Room for exactly four vertices, so the range checks below can step over the end by one.
    D3DVERTEXBUFFERDESC vbd = {sizeof(vbd), D3DVBCAPS_SYSTEMMEMORY | D3DVBCAPS_WRITEONLY,
                               D3DFVF_TLVERTEX, 4};
    LPDIRECT3DVERTEXBUFFER7 vb = nullptr;
    ASSERT_EQ(d3d->CreateVertexBuffer(&vbd, &vb, 0), D3D_OK);
    void* data = nullptr;
    DWORD size = 0;
    ASSERT_EQ(vb->Lock(DDLOCK_WRITEONLY, &data, &size), D3D_OK);
    // Lock reports the size in bytes, not in vertices, and that value drives the copy below.
    EXPECT_EQ(size, 4 * sizeof(D3DTLVERTEX));
    memcpy(data, q.data(), size);
    // The buffer is still locked here, so drawing from it must fail although every other argument
    // is right.
    EXPECT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, vb, 0, 4, idx, 6, 0),
              D3DERR_VERTEXBUFFERLOCKED);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    // Locks and unlocks are paired; a second Unlock without a Lock in between is an error.
    EXPECT_EQ(vb->Unlock(), D3DERR_VERTEXBUFFERUNLOCKFAILED);
    // Starting at vertex 1 with a count of 4 needs five vertices, one more than the buffer has.
    EXPECT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, vb, 1, 4, idx, 6, 0),
              DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, vb, 0, 4, badIdx, 6, 0),
              DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->DrawIndexedPrimitiveVB((D3DPRIMITIVETYPE)9, vb, 0, 4, idx, 6, 0),
              D3DERR_INVALIDPRIMITIVETYPE);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // Read after EndScene, so queued drawing would be visible by now. Sampling every seventh pixel
    // gives 10 by 10 points over the area the quads would have covered; one lit pixel means a
    // refused call still drew.
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 64; x += 7)
            ASSERT_EQ(D3DTestReadPixel(target, x, y), 0u) << x << "," << y;

    // The same buffer and indices draw once they are right.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Without this successful draw, the black pixels above could also come from a quad that never
    // shows up. It also proves that the refused calls left the device and the buffer usable.
    EXPECT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, vb, 0, 4, idx, 6, 0), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(D3DTestReadPixel(target, 32, 32), 0xffffffu);
    // The quad ends at x = 64 and that edge is exclusive: column 63 is the last one filled.
    EXPECT_EQ(D3DTestReadPixel(target, 64, 32), 0u);
    vb->Release();
}

TEST_F(D3DDrawTest, DepthTestAndSpecularThroughTheDevice)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // Specular is off by default, and the far quad's blue would then be missing from the result.
    device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The nearer quad is drawn first and the two overlap from 16 to 32. With the default LESSEQUAL
    // test, 0.75 fails against the stored 0.25 at (20,20), so the later quad must not overwrite it
    // there.
    std::vector<D3DTLVERTEX> nearQuad = Quad(0, 0, 32, 32, 0xff400000, 0.25f);
    std::vector<D3DTLVERTEX> farQuad = Quad(16, 16, 48, 48, 0xff004000, 0.75f);
    for (D3DTLVERTEX& v : farQuad)
        v.specular = 0x00000040;
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, nearQuad.data(), 4, 0),
              D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, farQuad.data(), 4, 0),
              D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(D3DTestReadPixel(target, 20, 20), 0x420000u); // near quad kept (565 widening)
    // The 16-bit target keeps 5 bits of blue and 6 of green. Blue 0x40 becomes 8, which widens to
    // 8*8 + 8/4 = 66 (0x42); green 0x40 becomes 16, which widens to 16*4 + 16/16 = 65 (0x41).
    EXPECT_EQ(D3DTestReadPixel(target, 40, 40), 0x004142u); // far quad plus specular blue
}

TEST_F(D3DDrawTest, OtherPretransformedLayouts)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // Position and diffuse colour alone, 20 bytes a vertex, without the specular and texture
    // fields of D3DTLVERTEX. The device has to work out the stride from the format flags; with the
    // longer stride it would read the second vertex from the wrong place.
    struct
    {
        float x, y, z, rhw;
        DWORD diffuse;
    } v[4] = {{0, 0, 0.5f, 1, 0xff0000ff},
              {8, 0, 0.5f, 1, 0xff0000ff},
              {0, 8, 0.5f, 1, 0xff0000ff},
              {8, 8, 0.5f, 1, 0xff0000ff}};
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, v, 4, 0),
              D3D_OK);
    EXPECT_EQ(D3DTestReadPixel(target, 4, 4), 0x0000ffu);
}

// ---------------------------------------------------------------------------------------------
class D3DTextureTest : public D3DFixture
{
  protected:
    // Draws the whole texture over the rectangle in a scene of its own. The vertices are white, so
    // the default modulate stage passes the texel colour through unchanged. Unbinding at the end
    // drops the device's reference, which leaves the caller's as the one to release.
    void DrawTextured(LPDIRECTDRAWSURFACE7 tex, float x0, float y0, float x1, float y1)
    {
        device->SetTexture(0, tex);
        std::vector<D3DTLVERTEX> q = Quad(x0, y0, x1, y1);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q.data(), 4, 0),
                  D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        device->SetTexture(0, nullptr);
    }
};

TEST_F(D3DTextureTest, MipmapChainLoadedIntoVideoMemoryAndSampled)
{
    // A system-memory chain whose levels are solid colours, loaded into a video-memory copy
    // (as the toolkit does for hardware devices) and drawn at three sizes.
    const DDPIXELFORMAT pf = Rgb(16, 0xf800, 0x07e0, 0x001f);
    // Seven levels take 64 down to 1: 64, 32, 16, 8, 4, 2, 1.
    LPDIRECTDRAWSURFACE7 src = D3DTestCreateTexture(dd, 64, 64, pf, 7);
    ASSERT_NE(src, nullptr);
    // One colour for each level, so the colour on screen tells which level was sampled: red is
    // level 0, blue level 2 and cyan level 5.
    const WORD colours[7] = {0xf800, 0x07e0, 0x001f, 0xffff, 0xffe0, 0x07ff, 0xf81f};
    LPDIRECTDRAWSURFACE7 level = src;
    // The loop releases every level it visits. This extra reference pays for the first one, so src
    // itself survives the walk.
    level->AddRef();
    for (int i = 0; i < 7 && level; i++)
    {
        D3DTestFillTexture(level, [&](DWORD, DWORD) { return (DWORD)colours[i]; });
        DDSCAPS2 caps = {DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, {0}};
        LPDIRECTDRAWSURFACE7 next = nullptr;
        // The attached level arrives with a reference of its own, so the current one can be
        // released before moving on. Past the smallest level the call fails, and level becomes
        // null.
        HRESULT hr = level->GetAttachedSurface(&caps, &next);
        level->Release();
        level = SUCCEEDED(hr) ? next : nullptr;
    }
    // Needed when the loop stops on its count with a further level already fetched; after a chain
    // of exactly seven levels there is nothing to release.
    if (level)
        level->Release();

    DDSURFACEDESC2 sd = {};
    sd.dwSize = sizeof(sd);
    // No mipmap count is given, so the creation has to work out the full chain from the 64 by 64
    // size. The last draw needs level 5 to be there.
    sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    sd.dwWidth = sd.dwHeight = 64;
    sd.ddpfPixelFormat = pf;
    sd.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX |
                        DDSCAPS_ALLOCONLOAD;
    LPDIRECTDRAWSURFACE7 tex = nullptr;
    ASSERT_EQ(dd->CreateSurface(&sd, &tex, NULL), DD_OK);
    // With no rectangle or point, the whole chain is copied. The source is released straight
    // after, so the draws depend on the copy alone.
    ASSERT_EQ(device->Load(tex, nullptr, src, nullptr, 0), D3D_OK);
    src->Release();

    // The default mip filter is NONE, which would sample level 0 at all three sizes and give red
    // everywhere.
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // The level is the base-2 logarithm of the texels per pixel: 64/64 = 1 gives level 0, 64/16 =
    // 4 gives level 2, and 64/2 = 32 gives level 5.
    DrawTextured(tex, 0, 0, 64, 64);    // level 0
    DrawTextured(tex, 100, 0, 116, 16); // 4 texels a pixel: level 2
    DrawTextured(tex, 200, 0, 202, 2);  // level 5
    EXPECT_EQ(D3DTestReadPixel(target, 32, 32), 0xff0000u);
    EXPECT_EQ(D3DTestReadPixel(target, 108, 8), 0x0000ffu);
    EXPECT_EQ(D3DTestReadPixel(target, 201, 1), 0x00ffffu);
    tex->Release();
}

TEST_F(D3DTextureTest, ChangesBetweenScenesAreSeen)
{
    LPDIRECTDRAWSURFACE7 tex = D3DTestCreateTexture(dd, 4, 4, Rgb(32, 0xff0000, 0xff00, 0xff));
    ASSERT_NE(tex, nullptr);
    D3DTestFillTexture(tex, [](DWORD, DWORD) { return 0x00ff0000u; });
    DrawTextured(tex, 0, 0, 8, 8);
    EXPECT_EQ(D3DTestReadPixel(target, 4, 4), 0xff0000u);
    // The same surface is refilled, so neither its address nor its size tells the device about the
    // change; stale decoded texels would show as red again.
    D3DTestFillTexture(tex, [](DWORD, DWORD) { return 0x0000ff00u; });
    DrawTextured(tex, 0, 0, 8, 8);
    EXPECT_EQ(D3DTestReadPixel(target, 4, 4), 0x00ff00u);
    tex->Release();
}

// Queued draws (on worker threads when there are several) are finished wherever their pixels
// or texels are needed: a lock of the target inside the scene, a texture switched (and decoded
// again) between the draws of a scene, the end of the scene.
TEST_F(D3DTextureTest, DrawsOfASceneAreFinishedWhereTheirPixelsAreNeeded)
{
    LPDIRECTDRAWSURFACE7 red = D3DTestCreateTexture(dd, 4, 4, Rgb(32, 0xff0000, 0xff00, 0xff));
    LPDIRECTDRAWSURFACE7 green = D3DTestCreateTexture(dd, 4, 4, Rgb(32, 0xff0000, 0xff00, 0xff));
    ASSERT_NE(red, nullptr);
    ASSERT_NE(green, nullptr);
    D3DTestFillTexture(red, [](DWORD, DWORD) { return 0x00ff0000u; });
    D3DTestFillTexture(green, [](DWORD, DWORD) { return 0x0000ff00u; });
    // Unlike DrawTextured, this neither opens a scene nor unbinds, so several draws queue up in
    // one scene. The vertices die when the lambda returns, so a queued draw cannot depend on them
    // still being there.
    auto draw = [&](LPDIRECTDRAWSURFACE7 tex, float x0, float y0, float x1, float y1)
    {
        device->SetTexture(0, tex);
        std::vector<D3DTLVERTEX> q = Quad(x0, y0, x1, y1);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q.data(), 4, 0),
                  D3D_OK);
    };
    // The same scene has to give the same pixels with one thread and with several.
    for (int threads : {1, 2, 3})
    {
        RasterSetThreads(threads);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000000ff, 1.0f, 0), D3D_OK);
        draw(red, 0, 0, 320, 480);
        draw(green, 320, 0, 640, 480);
        // The read locks the target while the scene is still open, so both halves must be finished
        // first, the one drawn with the earlier texture included.
        EXPECT_EQ(D3DTestReadPixel(target, 10, 470), 0xff0000u) << threads << " threads";
        EXPECT_EQ(D3DTestReadPixel(target, 630, 10), 0x00ff00u) << threads << " threads";
        // Drawing goes on in the same scene after the lock. The red band covers rows 200 to 279,
        // so at x = 630 row 240 changes to red and row 470 stays green.
        draw(red, 0, 200, 640, 280);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(D3DTestReadPixel(target, 630, 240), 0xff0000u) << threads << " threads";
        EXPECT_EQ(D3DTestReadPixel(target, 630, 470), 0x00ff00u) << threads << " threads";
        device->SetTexture(0, nullptr);
    }
    // Ends the forced thread counts, so later tests do not run with the 3 of the last round.
    RasterSetThreads(0);
    red->Release();
    green->Release();
}

// The device keeps decoded textures from draw to draw: whatever writes a texture, the next
// draw with it shows the new contents, in the middle of a scene too.
TEST_F(D3DTextureTest, EveryWriteIsSeenByTheNextDraw)
{
    const DDPIXELFORMAT x8 = Rgb(32, 0xff0000, 0xff00, 0xff);
    DDPIXELFORMAT p8 = {};
    p8.dwSize = sizeof(p8);
    p8.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    p8.dwRGBBitCount = 8;
    const PALETTEENTRY red = {0xff, 0, 0, 0}, green = {0, 0xff, 0, 0}, blue = {0, 0, 0xff, 0};

    // What one case works on: the texture drawn, and what else it made.
    struct Parts
    {
        LPDIRECTDRAWSURFACE7 tex = nullptr;   // drawn; red before the write
        LPDIRECTDRAWSURFACE7 other = nullptr; // green, a source for copies
        LPDIRECTDRAWPALETTE palette = nullptr;
        HWND window = NULL;
    };
    auto redTexture = [&](Parts& p)
    {
        p.tex = D3DTestCreateTexture(dd, 8, 8, x8);
        p.other = D3DTestCreateTexture(dd, 8, 8, x8);
        D3DTestFillTexture(p.tex, [](DWORD, DWORD) { return 0xff0000u; });
        D3DTestFillTexture(p.other, [](DWORD, DWORD) { return 0x00ff00u; });
    };
    // Every texel holds index 3, and that entry is red. The palette cases can then change the
    // drawn colour without writing a single texel. The palette's reference stays in Parts for the
    // write step.
    auto paletteTexture = [&](Parts& p)
    {
        p.tex = D3DTestCreateTexture(dd, 8, 8, p8);
        PALETTEENTRY entries[256] = {};
        entries[3] = red;
        dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &p.palette, NULL);
        p.tex->SetPalette(p.palette);
        D3DTestFillTexture(p.tex, [](DWORD, DWORD) { return 3u; });
    };
    // A window in exclusive full-screen mode, whose mode changes lose video memory.
    auto exclusive = [&](Parts& p)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "D3DTextureWrites";
        // The result is ignored because two cases come through here, and the second finds the
        // class already registered.
        RegisterClassA(&wc);
        p.window = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480,
                                   NULL, NULL, NULL, NULL);
        // Exclusive mode comes first, since the mode switches here and in the restore case belong
        // to the window that holds it.
        dd->SetCooperativeLevel(p.window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
        dd->SetDisplayMode(640, 480, 32, 0, 0);
    };
    // The make step has to leave a texture that draws red. The write step runs between two draws
    // of one scene, and the second draw must show the after colour.
    struct Case
    {
        const char* path;
        std::function<void(Parts&)> make, write;
        DWORD after; // colour drawn after the write
    };
    const Case cases[] = {
        {"Lock and Unlock", redTexture,
         [](Parts& p) { D3DTestFillTexture(p.tex, [](DWORD, DWORD) { return 0x0000ffu; }); },
         0x0000ff},
        {"Blt colour fill", redTexture,
         [](Parts& p)
         {
             DDBLTFX fx = {};
             fx.dwSize = sizeof(fx);
             // The fill colour is a raw pixel value in the surface's own format; for this 32-bit
             // layout 0x0000ff is blue.
             fx.dwFillColor = 0x0000ff;
             p.tex->Blt(NULL, NULL, NULL, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
         },
         0x0000ff},
        {"Blt", redTexture, [](Parts& p) { p.tex->Blt(NULL, p.other, NULL, DDBLT_WAIT, NULL); },
         0x00ff00},
        {"BltFast", redTexture, [](Parts& p) { p.tex->BltFast(0, 0, p.other, NULL, 0); },
         0x00ff00},
        {"Load", redTexture,
         [&](Parts& p) { device->Load(p.tex, nullptr, p.other, nullptr, 0); }, 0x00ff00},
        {"palette entries", paletteTexture,
         [&](Parts& p) { p.palette->SetEntries(0, 3, 1, (LPPALETTEENTRY)&green); }, 0x00ff00},
        {"another palette", paletteTexture,
         [&](Parts& p)
         {
             // The texels keep index 3 and the old palette is not edited; what changes is which
             // palette the texture has.
             PALETTEENTRY entries[256] = {};
             entries[3] = blue;
             LPDIRECTDRAWPALETTE other = nullptr;
             dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &other, NULL);
             p.tex->SetPalette(other);
             // The texture holds its own reference to the attached palette, so the local one can
             // go at once. The first palette remains in Parts and is released by the cleanup.
             other->Release();
         },
         0x0000ff},
        {"Restore after a mode change",
         [&](Parts& p)
         {
             // The mode is set before the texture is made. The texture then sits in video memory
             // when the write step changes the mode, and that change is what loses it.
             exclusive(p);
             DDSURFACEDESC2 sd = {};
             sd.dwSize = sizeof(sd);
             sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
             sd.dwWidth = sd.dwHeight = 8;
             sd.ddpfPixelFormat = x8;
             sd.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY;
             dd->CreateSurface(&sd, &p.tex, NULL);
             D3DTestFillTexture(p.tex, [](DWORD, DWORD) { return 0xff0000u; });
         },
         [&](Parts& p)
         {
             // Once lost, the surface needs Restore to get memory back, but its old texels do not
             // return. Red after this step would mean the device was still using its decoded copy.
             dd->SetDisplayMode(800, 600, 32, 0, 0);
             p.tex->Restore(); // memory again, contents gone
         },
         0x000000},
        {"Flip",
         [&](Parts& p)
         {
             // A flipping primary surface needs exclusive full-screen mode. The front buffer
             // itself serves as the texture here, and its 32-bit pixels come from the display
             // mode.
             exclusive(p);
             DDSURFACEDESC2 sd = {};
             sd.dwSize = sizeof(sd);
             sd.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
             sd.dwBackBufferCount = 1;
             sd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
             dd->CreateSurface(&sd, &p.tex, NULL);
             DDSCAPS2 caps = {DDSCAPS_BACKBUFFER, 0, 0, {0}};
             // The back buffer comes with a reference, and keeping it in Parts lets the shared
             // cleanup release it.
             p.tex->GetAttachedSurface(&caps, &p.other);
             // Front red, back green. The flip exchanges the memory behind the two surfaces, so
             // the same front surface object shows green afterwards without any write to it.
             D3DTestFillTexture(p.tex, [](DWORD, DWORD) { return 0xff0000u; });
             D3DTestFillTexture(p.other, [](DWORD, DWORD) { return 0x00ff00u; });
         },
         [](Parts& p) { p.tex->Flip(NULL, DDFLIP_WAIT); }, 0x00ff00},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        Parts p;
        c.make(p);
        ASSERT_NE(p.tex, nullptr);
        // Grey matches none of the colours expected below. A black background would hide a second
        // draw that never happened in the restore case, which expects black.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x808080, 1.0f, 0);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        // Bound once and not again after the write, so the device gets no SetTexture call that
        // could prompt it to look at the texture again.
        device->SetTexture(0, p.tex);
        // The quads lie side by side, so the results of both draws can be read after the scene has
        // ended.
        std::vector<D3DTLVERTEX> before = Quad(0, 0, 8, 8), after = Quad(8, 0, 16, 8);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, before.data(), 4, 0);
        c.write(p);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, after.data(), 4, 0);
        device->SetTexture(0, nullptr);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        // The first draw may still be queued when the write happens, and it must keep the texels
        // it was issued with.
        EXPECT_EQ(D3DTestReadPixel(target, 4, 4), 0xff0000u);
        EXPECT_EQ(D3DTestReadPixel(target, 12, 4), c.after);
        if (p.other)
            p.other->Release();
        p.tex->Release();
        if (p.palette)
            p.palette->Release();
        if (p.window)
        {
            // Leaves exclusive mode while the window still exists, so the next case starts from
            // normal mode.
            dd->SetCooperativeLevel(p.window, DDSCL_NORMAL);
            DestroyWindow(p.window);
        }
    }
}

TEST_F(D3DTextureTest, PalettisedAndCompressedTexturesThroughSurfaces)
{
    // 8-bit palette with alpha in the entries.
    DDPIXELFORMAT p8 = {};
    p8.dwSize = sizeof(p8);
    p8.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    p8.dwRGBBitCount = 8;
    LPDIRECTDRAWSURFACE7 tex = D3DTestCreateTexture(dd, 4, 4, p8);
    ASSERT_NE(tex, nullptr);
    PALETTEENTRY entries[256] = {};
    // The fourth byte of the entry is its flags field, used here as alpha.
    entries[3] = {0x10, 0x80, 0xf0, 0xff};
    LPDIRECTDRAWPALETTE pal = nullptr;
    ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &pal, NULL), DD_OK);
    ASSERT_EQ(tex->SetPalette(pal), DD_OK);
    // The texture keeps the palette alive from here on, so the draw below must work without the
    // local reference.
    pal->Release();
    D3DTestFillTexture(tex, [](DWORD, DWORD) { return 3u; });
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    DrawTextured(tex, 0, 0, 8, 8);
    // Red 0x10 becomes 2 and widens back to 0x10; green 0x80 becomes 32 and widens to 32*4 + 2 =
    // 0x82; blue 0xf0 becomes 30 and widens to 30*8 + 7 = 0xf7.
    EXPECT_EQ(D3DTestReadPixel(target, 4, 4), 0x1082f7u); // 565 widening of 10 80 f0
    tex->Release();

    // DXT1: a solid block encodes exactly (for colours 565 can hold).
    DDPIXELFORMAT dxt = {};
    dxt.dwSize = sizeof(dxt);
    dxt.dwFlags = DDPF_FOURCC;
    dxt.dwFourCC = FOURCC_DXT1;
    tex = D3DTestCreateTexture(dd, 8, 8, dxt);
    ASSERT_NE(tex, nullptr);
    DWORD argb[64];
    for (DWORD& c : argb)
        c = 0xff0000ff;
    DDSURFACEDESC2 d = {};
    d.dwSize = sizeof(d);
    // The encoder writes compressed blocks straight into the surface memory, so the surface stays
    // locked while it runs and is unlocked before the draw.
    ASSERT_EQ(tex->Lock(NULL, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, NULL), DD_OK);
    DxtEncodeImage(FOURCC_DXT1, argb, 32, 8, 8, FALSE, (BYTE*)d.lpSurface, d.lPitch);
    tex->Unlock(NULL);
    DrawTextured(tex, 20, 0, 28, 8);
    EXPECT_EQ(D3DTestReadPixel(target, 24, 4), 0x0000ffu);
    tex->Release();
}

TEST_F(D3DTextureTest, LoadChecksFormatsAndRectangles)
{
    LPDIRECTDRAWSURFACE7 a = D3DTestCreateTexture(dd, 8, 8, Rgb(16, 0xf800, 0x7e0, 0x1f));
    LPDIRECTDRAWSURFACE7 b = D3DTestCreateTexture(dd, 8, 8, Rgb(32, 0xff0000, 0xff00, 0xff));
    LPDIRECTDRAWSURFACE7 c = D3DTestCreateTexture(dd, 8, 8, Rgb(16, 0xf800, 0x7e0, 0x1f));
    ASSERT_TRUE(a && b && c);
    // Load copies texels without converting them, so a 16-bit source and a 32-bit destination are
    // refused even though their sizes match.
    EXPECT_EQ(device->Load(b, nullptr, a, nullptr, 0), DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(device->Load(nullptr, nullptr, a, nullptr, 0), DDERR_INVALIDPARAMS);
    // The right edge of 9 is one beyond the 8-pixel source.
    RECT r = {0, 0, 9, 8};
    EXPECT_EQ(device->Load(c, nullptr, a, &r, 0), DDERR_INVALIDRECT);
    D3DTestFillTexture(a, [](DWORD x, DWORD) { return x < 4 ? 0xf800u : 0x001fu; });
    D3DTestFillTexture(c, [](DWORD, DWORD) { return 0u; });
    // Takes the blue right half of the source and puts it at the left edge of the destination.
    // Columns 0 to 3 turn blue and 4 to 7 keep the zero fill, which is what the reads at x = 1 and
    // x = 6 tell apart.
    r = {4, 0, 8, 8};
    POINT at = {0, 0};
    EXPECT_EQ(device->Load(c, &at, a, &r, 0), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    DrawTextured(c, 0, 0, 8, 8);
    EXPECT_EQ(D3DTestReadPixel(target, 1, 1), 0x0000ffu);
    EXPECT_EQ(D3DTestReadPixel(target, 6, 1), 0u);
    a->Release();
    b->Release();
    c->Release();
}

// ---------------------------------------------------------------------------------------------
class D3DFormatsTest : public ::testing::TestWithParam<D3DTestConfig>
{
};

TEST_P(D3DFormatsTest, EveryTargetAndDepthFormatRenders)
{
    // This suite builds its own scene for each configuration instead of using D3DFixture, so it
    // resets the platform itself before and after.
    PlatformExtReset();
    D3DTestScene s;
    D3DTestConfig c = GetParam();
    ASSERT_EQ(s.Create(c), D3D_OK);
    // The depth flag is passed just for configurations that have a depth buffer.
    s.device->Clear(0, nullptr, D3DCLEAR_TARGET | (c.zBits ? D3DCLEAR_ZBUFFER : 0), 0x00202020,
                    1.0f, 0);
    // The nearer red quad is drawn first and overlaps the blue one from 10 to 20. At (15,15) the
    // depth test keeps red; without a depth buffer the later draw wins and the pixel is blue.
    std::vector<D3DTLVERTEX> front = Quad(0, 0, 20, 20, 0xffff0000, 0.3f);
    std::vector<D3DTLVERTEX> back = Quad(10, 10, 30, 30, 0xff0000ff, 0.6f);
    s.device->BeginScene();
    s.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, front.data(), 4, 0);
    s.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, back.data(), 4, 0);
    s.device->EndScene();
    EXPECT_EQ(D3DTestReadPixel(s.target, 5, 5), 0xff0000u);
    EXPECT_EQ(D3DTestReadPixel(s.target, 15, 15), c.zBits ? 0xff0000u : 0x0000ffu);
    EXPECT_EQ(D3DTestReadPixel(s.target, 25, 25), 0x0000ffu);
    // The clear colour 0x202020 shows the rounding of each format. Five bits turn 0x20 into 4,
    // which widens to 0x21; six bits turn it into 8, which widens to 0x20. Hence 212021 for 565,
    // 212121 for 555, and no change at 24 and 32 bits.
    const DWORD clearColour =
        c.colorBits == 16 ? 0x212021u : (c.colorBits == 15 ? 0x212121u : 0x202020u);
    EXPECT_EQ(D3DTestReadPixel(s.target, 35, 35), clearColour);
    s.Release();
    PlatformExtReset();
}

// The small target still contains every point the test reads, the farthest being (35,35). Fields
// not set here keep the defaults of D3DTestConfig.
static D3DTestConfig Cfg(DWORD color, DWORD z, bool stencil = false)
{
    D3DTestConfig c;
    c.width = 64;
    c.height = 48;
    c.colorBits = color;
    c.zBits = z;
    c.zStencil = stencil;
    return c;
}

// Covers colour depths 15, 16, 24 and 32, one depth buffer with stencil, and one target with no
// depth buffer at all, which takes the other branch of the overlap check. Test names carry the
// position in this list, so a new entry at the end leaves the existing names alone.
INSTANTIATE_TEST_SUITE_P(Targets, D3DFormatsTest,
                         ::testing::Values(Cfg(16, 16), Cfg(15, 24), Cfg(24, 32), Cfg(32, 32, true),
                                           Cfg(32, 0), Cfg(16, 24)));
