// Direct3D 7 as the shell sets it up: the device list and the fields it reads, the Z-buffer
// formats, and the defaults of the render and texture stage states it relies on.
#include "conformance.h"

#include <string>
#include <vector>

namespace
{

// Checks the Direct3D 7 behaviour the shell depends on: which devices and Z-buffer formats are
// enumerated, and what values a device's states start from. The enumeration callbacks append
// copies to a vector passed through the context pointer, and the tests search and check that
// vector once enumeration has returned. The default values live in tables, and each row becomes a
// test of its own that reads one state from a device whose states the fixture has not preset.
// Where Wine is known to differ, a check gives the documented outcome first and Wine's second.
struct Enumerated
{
    // Owned copies, because the list is read after EnumDevices has returned and the callback's
    // pointers need not last that long.
    std::string description, name;
    D3DDEVICEDESC7 desc;
};

HRESULT CALLBACK CollectDevice(LPSTR description, LPSTR name, LPD3DDEVICEDESC7 desc, LPVOID ctx)
{
    ((std::vector<Enumerated>*)ctx)->push_back({description, name, *desc});
    // Continues the enumeration; D3DENUMRET_CANCEL would end the list at the first device, and the
    // T&L HAL or HAL entry could be missed.
    return D3DENUMRET_OK;
}

HRESULT CALLBACK CollectZFormat(LPDDPIXELFORMAT pf, LPVOID ctx)
{
    ((std::vector<DDPIXELFORMAT>*)ctx)->push_back(*pf);
    return D3DENUMRET_OK;
}

// Returns a pointer into the list, so the list must outlive it and must not grow while it is in
// use. The first match wins, and NULL means the device was not enumerated.
const Enumerated* Find(const std::vector<Enumerated>& list, const GUID& g)
{
    for (const Enumerated& e : list)
        if (IsEqualGUID(e.desc.deviceGUID, g))
            return &e;
    return NULL;
}

} // namespace

// An alias, not a subclass: PresetStates keeps the fixture's own behaviour here, unlike in the
// default-value fixtures further down.
typedef ConfDevice ConfEnumTest;

// The HAL and T&L HAL devices are listed with a name and a description, and their caps carry
// what the shell's device table is built from.
TEST_F(ConfEnumTest, HardwareDevicesAndTheFieldsTheShellReads)
{
    std::vector<Enumerated> list;
    ASSERT_EQ(d3d->EnumDevices(CollectDevice, &list), D3D_OK);
    const Enumerated* hal = Find(list, IID_IDirect3DHALDevice);
    const Enumerated* tnl = Find(list, IID_IDirect3DTnLHalDevice);
    // These must stop the test, since the loop below dereferences both pointers.
    ASSERT_TRUE(hal);
    ASSERT_TRUE(tnl);
    for (const Enumerated* e : {hal, tnl})
    {
        SCOPED_TRACE(e->name);
        EXPECT_FALSE(e->name.empty());
        EXPECT_FALSE(e->description.empty());
        EXPECT_TRUE(e->desc.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION);
        // The bit depths are a mask with one flag per depth, so a device can report 16 and 32
        // together and each is tested with & rather than by equality.
        EXPECT_TRUE(e->desc.dwDeviceRenderBitDepth & DDBD_16);
        EXPECT_TRUE(e->desc.dwDeviceRenderBitDepth & DDBD_32);
        EXPECT_TRUE(e->desc.dwDeviceZBufferBitDepth & DDBD_16);
        EXPECT_GE(e->desc.dwMaxTextureWidth, 256u);
        EXPECT_GE(e->desc.dwMaxTextureHeight, 256u);
        EXPECT_GE(e->desc.wMaxSimultaneousTextures, 1);
        EXPECT_TRUE(e->desc.dpcTriCaps.dwShadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB);
        EXPECT_TRUE(e->desc.dpcTriCaps.dwTextureFilterCaps & D3DPTFILTERCAPS_LINEAR);
        EXPECT_TRUE(e->desc.dpcTriCaps.dwSrcBlendCaps & D3DPBLENDCAPS_SRCALPHA);
        EXPECT_TRUE(e->desc.dpcTriCaps.dwDestBlendCaps & D3DPBLENDCAPS_INVSRCALPHA);
        EXPECT_TRUE(e->desc.dpcTriCaps.dwZCmpCaps & D3DPCMPCAPS_LESSEQUAL);
    }
    // This capability is what tells the two devices apart.
    EXPECT_TRUE(tnl->desc.dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_FALSE(hal->desc.dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);

    D3DDEVICEDESC7 mine;
    ASSERT_EQ(device->GetCaps(&mine), D3D_OK);
    KNOWN_WINE_DIFFERENCE(IsEqualGUID(mine.deviceGUID, IID_IDirect3DHALDevice),
                          IsEqualGUID(mine.deviceGUID, IID_IDirect3DTnLHalDevice),
                          "a HAL device's GetCaps names the T&L HAL device");
}

// The HAL device offers a 16-bit Z-buffer format, described as the shell asks for one.
TEST_F(ConfEnumTest, ZBufferFormatsIncludeSixteenBits)
{
    std::vector<DDPIXELFORMAT> formats;
    ASSERT_EQ(d3d->EnumZBufferFormats(IID_IDirect3DHALDevice, CollectZFormat, &formats), D3D_OK);
    bool sixteen = false;
    for (const DDPIXELFORMAT& pf : formats)
    {
        // The Z fields share storage with the RGB ones, so the depth and mask read below mean
        // something only when this flag is set.
        EXPECT_TRUE(pf.dwFlags & DDPF_ZBUFFER);
        EXPECT_EQ(pf.dwSize, sizeof(DDPIXELFORMAT));
        // The mask must fill all 16 bits: a 16-bit format that gives one bit to stencil has a
        // 15-bit Z mask and does not count.
        if (pf.dwZBufferBitDepth == 16 && pf.dwZBitMask == 0xffff)
            sixteen = true;
    }
    EXPECT_TRUE(sixteen);
}

namespace
{

struct StateCase
{
    const char* name;
    D3DRENDERSTATETYPE state;
    DWORD documented;
    // This pointer, not the value of `wine`, marks a known difference: FALSE is a legitimate Wine
    // value and equals the default 0. Rows that leave it out must match `documented` exactly.
    const char* wineReason = nullptr; // Wine is known to start from `wine` instead
    DWORD wine = 0;
};

// The documented defaults of a new device with a Z-buffer attached.
const StateCase kRenderStates[] = {
    {"ZEnable", D3DRENDERSTATE_ZENABLE, D3DZB_TRUE},
    {"ZWriteEnable", D3DRENDERSTATE_ZWRITEENABLE, TRUE},
    {"ZFunc", D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL},
    {"FillMode", D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID},
    {"ShadeMode", D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD},
    {"SrcBlend", D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
    {"DestBlend", D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO},
    {"AlphaBlendEnable", D3DRENDERSTATE_ALPHABLENDENABLE, FALSE},
    {"AlphaTestEnable", D3DRENDERSTATE_ALPHATESTENABLE, FALSE},
    {"AlphaFunc", D3DRENDERSTATE_ALPHAFUNC, D3DCMP_ALWAYS},
    {"FogEnable", D3DRENDERSTATE_FOGENABLE, FALSE},
    {"SpecularEnable", D3DRENDERSTATE_SPECULARENABLE, FALSE},
    {"StencilEnable", D3DRENDERSTATE_STENCILENABLE, FALSE},
    {"Clipping", D3DRENDERSTATE_CLIPPING, TRUE},
    {"ColorVertex", D3DRENDERSTATE_COLORVERTEX, TRUE},
    {"TexturePerspective", D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE,
     "perspective correction starts off (FALSE), the default before DirectX 6", FALSE},
    {"LastPixel", D3DRENDERSTATE_LASTPIXEL, TRUE},
};

class ConfRenderStateTest : public ConfDevice, public ::testing::WithParamInterface<StateCase>
{
    // Defaults can be observed only if the fixture leaves the states alone.
    bool PresetStates() override { return false; }
};

} // namespace

// A new device starts from the documented value.
TEST_P(ConfRenderStateTest, Default)
{
    const StateCase& c = GetParam();
    // A value no row expects, so a call that succeeds without writing v fails; starting from 0
    // would let every FALSE row pass.
    DWORD v = 0xdeadbeef;
    ASSERT_EQ(device->GetRenderState(c.state, &v), D3D_OK);
    if (c.wineReason)
        KNOWN_WINE_DIFFERENCE(v == c.documented, v == c.wine, c.wineReason);
    else
        EXPECT_EQ(v, c.documented);
}

// The row's name becomes the end of the test's name, as in
// Defaults/ConfRenderStateTest.Default/ZEnable, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Defaults, ConfRenderStateTest, ::testing::ValuesIn(kRenderStates),
                         [](const ::testing::TestParamInfo<StateCase>& i)
                         { return std::string(i.param.name); });

// A value set is the value read; a device created after another one was released on the same
// target starts from the defaults again.
TEST_F(ConfEnumTest, RenderStatesReadBackWhatWasSet)
{
    DWORD v = 0;
    // D3DCULL_NONE is not the Direct3D default, which is D3DCULL_CCW; reading it here shows that
    // the first device carries a changed state, without which the check after FreshDevice would
    // prove nothing.
    ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_CULLMODE, &v), D3D_OK);
    EXPECT_EQ(v, (DWORD)D3DCULL_NONE);
    ASSERT_EQ(FreshDevice(), D3D_OK);
    ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_CULLMODE, &v), D3D_OK);
    KNOWN_WINE_DIFFERENCE(v == D3DCULL_CCW, v == D3DCULL_NONE,
                          "a new device keeps the render states of the one released before it");
    ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_LIGHTING, &v), D3D_OK);
    KNOWN_WINE_DIFFERENCE(v == TRUE, v == FALSE,
                          "a new device keeps the render states of the one released before it");
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 0x80), D3D_OK);
    ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_ALPHAREF, &v), D3D_OK);
    EXPECT_EQ(v, 0x80u);
    // Differs from the default D3DCMP_LESSEQUAL, so a call that was ignored would show in the read
    // below.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_GREATER), D3D_OK);
    ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_ZFUNC, &v), D3D_OK);
    EXPECT_EQ(v, (DWORD)D3DCMP_GREATER);
}

namespace
{

// Has no Wine column: each row must match the documented value everywhere.
struct StageCase
{
    const char* name;
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE state;
    DWORD documented;
};

// Together these rows describe the starting pipeline: stage 0 multiplies the texture by the
// current colour, which at stage 0 is the diffuse one, and takes alpha from the texture, while
// stage 1 is disabled and ends the cascade. The digit closing each name is the stage, which keeps
// names unique when a state appears for both stages.
const StageCase kStageStates[] = {
    {"ColorOp0", 0, D3DTSS_COLOROP, D3DTOP_MODULATE},
    {"ColorArg1_0", 0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {"ColorArg2_0", 0, D3DTSS_COLORARG2, D3DTA_CURRENT},
    {"AlphaOp0", 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
    {"AlphaArg1_0", 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {"ColorOp1", 1, D3DTSS_COLOROP, D3DTOP_DISABLE},
    {"AlphaOp1", 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    {"TexCoordIndex1", 1, D3DTSS_TEXCOORDINDEX, 1},
    {"AddressU0", 0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP},
    {"AddressV0", 0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP},
    {"MagFilter0", 0, D3DTSS_MAGFILTER, D3DTFG_POINT},
    {"MinFilter0", 0, D3DTSS_MINFILTER, D3DTFN_POINT},
    {"MipFilter0", 0, D3DTSS_MIPFILTER, D3DTFP_NONE},
};

class ConfStageStateTest : public ConfDevice, public ::testing::WithParamInterface<StageCase>
{
    bool PresetStates() override { return false; }
};

} // namespace

TEST_P(ConfStageStateTest, Default)
{
    // As with the render states, this matches no row, so an unwritten result cannot pass for a
    // default of 0.
    DWORD v = 0xdeadbeef;
    ASSERT_EQ(device->GetTextureStageState(GetParam().stage, GetParam().state, &v), D3D_OK);
    EXPECT_EQ(v, GetParam().documented);
}

INSTANTIATE_TEST_SUITE_P(Defaults, ConfStageStateTest, ::testing::ValuesIn(kStageStates),
                         [](const ::testing::TestParamInfo<StageCase>& i)
                         { return std::string(i.param.name); });
