// Uploading system-memory textures to the platform's software and hardware devices.
#include "texture_fixture.h"

#include <stdio.h>

namespace
{

// Asks for the free memory that textures may use. Tests call it around an upload to rebuild the
// figures that D3DTTextureUpload() logs, so both must count with the same caps.
DWORD FreeTextureMemory(LPDIRECTDRAW7 dd)
{
    DDSCAPS2 caps;
    memset(&caps, 0, sizeof(caps));
    caps.dwCaps = DDSCAPS_TEXTURE;
    DWORD total = 0, free = 0;
    dd->GetAvailableVidMem(&caps, &total, &free);
    return free;
}

DDSURFACEDESC2 Describe(LPDIRECTDRAWSURFACE7 s)
{
    DDSURFACEDESC2 d;
    memset(&d, 0, sizeof(d));
    // DirectDraw checks dwSize to learn the structure's version, so it must be set before
    // GetSurfaceDesc().
    d.dwSize = sizeof(d);
    s->GetSurfaceDesc(&d);
    return d;
}

} // namespace

// Takes the device, log and surface helpers from TextureDeviceTest and adds a source texture
// maker. Tests needing a hardware device call Open() first and make their surfaces afterwards.
// Each surface from Source() or from an upload is the test's to release.
class UploadTest : public TextureDeviceTest
{
  protected:
    // A filled 16-bit system-memory texture, mipmapped or not.
    LPDIRECTDRAWSURFACE7 Source(DWORD w, DWORD h, bool mip, DDPIXELFORMAT pf = Format565())
    {
        // A mip chain is several attached surfaces, which DirectDraw wants declared with
        // DDSCAPS_COMPLEX beside DDSCAPS_MIPMAP.
        LPDIRECTDRAWSURFACE7 s = MakeSurface(w, h, pf, mip ? DDSCAPS_MIPMAP | DDSCAPS_COMPLEX : 0);
        if (!s)
            return NULL;
        TestBitmap pic((LONG)w, (LONG)h);
        pic.SetAll(255, 0, 0);
        // A FourCC format has no colour masks to convert RGB pixels with, so such a texture is
        // returned without a picture.
        if (!(pf.dwFlags & DDPF_FOURCC))
        {
            EXPECT_TRUE(CopyBitmapToRGBASurface(s, &pic, NULL));
        }
        return s;
    }
};

// On the software device the copy goes to system memory, the management flag asked for is dropped,
// and nothing is logged.
TEST_F(UploadTest, SoftwareDeviceCopiesIntoSystemMemoryQuietly)
{
    LPDIRECTDRAWSURFACE7 src = Source(16, 16, true);
    ASSERT_TRUE(src);
    LPDIRECTDRAWSURFACE7 out = NULL;
    ASSERT_EQ(D3DTTextureUpload(dev.dd, dev.device, src, D3DTTEXTURE_TEXTUREMANAGE, &out), 1);
    ASSERT_TRUE(out);
    DDSURFACEDESC2 d = Describe(out);
    EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
    EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_MIPMAP);
    EXPECT_FALSE(d.ddsCaps.dwCaps2 & DDSCAPS2_TEXTUREMANAGE);
    EXPECT_EQ(Log(), "");
    std::vector<BYTE> b = ReadSurface(out, 32);
    // Full red in 5-6-5 is 31 << 11 = 0xF800, stored low byte first. The 32 passed to
    // ReadSurface() is one row of 16 two-byte pixels.
    EXPECT_EQ(b[0] | b[1] << 8, 0xF800);
    out->Release();
    src->Release();
}

TEST_F(UploadTest, HardwareDeviceReportsWhereTheTextureWent)
{
    Open(IID_IDirect3DHALDevice);
    // With no AGP memory the textures have to land in local video memory, which the expected line
    // names.
    PlatformExtSetAgpMemory(0);
    // The two budgets lie on either side of 4194304 bytes, where the log line changes from Megs to
    // K.
    for (DWORD budget : {32u * 1024 * 1024, 3u * 1024 * 1024})
    {
        PlatformExtSetVideoMemory(budget);
        LPDIRECTDRAWSURFACE7 src = Source(256, 256, true);
        ASSERT_TRUE(src);
        ClearLog();
        // Measured after the source exists, so that before - after covers the upload alone.
        const DWORD before = FreeTextureMemory(dev.dd);
        LPDIRECTDRAWSURFACE7 out = NULL;
        ASSERT_EQ(D3DTTextureUpload(dev.dd, dev.device, src, 0, &out), 1) << Log();
        const DWORD after = FreeTextureMemory(dev.dd);
        EXPECT_TRUE(Describe(out).ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
        char want[200];
        if (after > 4194304u)
            snprintf(want, sizeof(want),
                     "D3DTTextureUpload : Texture loaded in LOCAL VIDEO memory "
                     "(%.1fK, %.1fMegs remaining)\n",
                     (before - after) / 1024.0, after / 1048576.0);
        else
            snprintf(want, sizeof(want),
                     "D3DTTextureUpload : Texture loaded in LOCAL VIDEO memory "
                     "(%.1fK, %.1fK remaining)\n",
                     (before - after) / 1024.0, after / 1024.0);
        EXPECT_EQ(Log(), want);
        // The wanted text was chosen from the measured free memory. This check ties it to the
        // budget, so that each pass is known to have reached its own wording.
        EXPECT_NE(Log().find(budget > 4194304u ? "Megs remaining" : "K remaining"),
                  std::string::npos);
        out->Release();
        src->Release();
    }
}

TEST_F(UploadTest, ForcedAgpAndManagement)
{
    Open(IID_IDirect3DTnLHalDevice);
    LPDIRECTDRAWSURFACE7 src = Source(16, 16, false);
    ASSERT_TRUE(src);
    LPDIRECTDRAWSURFACE7 out = NULL;
    ASSERT_EQ(D3DTTextureUpload(dev.dd, dev.device, src, D3DTTEXTURE_FORCE_AGP, &out), 1);
    EXPECT_TRUE(Describe(out).ddsCaps.dwCaps & DDSCAPS_NONLOCALVIDMEM);
    EXPECT_NE(Log().find("Texture loaded in AGP memory"), std::string::npos) << Log();
    out->Release();

    // Management wins over AGP, with its warning; 0x0200 wins over 0x0400.
    ClearLog();
    ASSERT_EQ(D3DTTextureUpload(dev.dd, dev.device, src,
                                D3DTTEXTURE_TEXTUREMANAGE | D3DTTEXTURE_D3DTEXTUREMANAGE |
                                    D3DTTEXTURE_FORCE_AGP,
                                &out),
              1);
    // Position 0 requires the warning to come first; the line saying where the texture went may
    // follow it.
    EXPECT_EQ(Log().find("D3DTTextureUpload : Cannot force AGP texturing when texture management "
                         "is used\n"),
              0u);
    DDSURFACEDESC2 d = Describe(out);
    EXPECT_TRUE(d.ddsCaps.dwCaps2 & DDSCAPS2_TEXTUREMANAGE);
    EXPECT_FALSE(d.ddsCaps.dwCaps2 & DDSCAPS2_D3DTEXTUREMANAGE);
    EXPECT_FALSE(d.ddsCaps.dwCaps & DDSCAPS_NONLOCALVIDMEM);
    out->Release();
    src->Release();

    // A managed YUV texture goes to video memory unmanaged, after its warning.
    LPDIRECTDRAWSURFACE7 yuv = Source(16, 16, false, FourCCFormat(MAKEFOURCC('Y', 'U', 'Y', '2')));
    ASSERT_TRUE(yuv);
    ClearLog();
    ASSERT_EQ(D3DTTextureUpload(dev.dd, dev.device, yuv, D3DTTEXTURE_D3DTEXTUREMANAGE, &out), 1);
    EXPECT_EQ(Log().find("D3DTTextureUpload : Can't set automatic texture management for a YUV "
                         "texture.\n"),
              0u);
    d = Describe(out);
    EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
    EXPECT_FALSE(d.ddsCaps.dwCaps2 & (DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_D3DTEXTUREMANAGE));
    out->Release();
    yuv->Release();
}

// With 30000 bytes of video memory neither texture fits. The shortage is logged as an estimate,
// CreateSurface() is still tried, and its failure ends the upload.
TEST_F(UploadTest, EstimatesAndShortage)
{
    Open(IID_IDirect3DHALDevice);
    PlatformExtSetAgpMemory(0);
    PlatformExtSetVideoMemory(30000);
    const DWORD free = FreeTextureMemory(dev.dd);
    struct Case
    {
        DWORD w, h;
        // Bytes for 16-bit pixels, summed over levels. 256x256 runs down to 1x1: 131072 + 32768 +
        // ... + 8 + 2 = 174762. 256x64 gives 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 = 43688,
        // which ends at 4x1, where the shorter side reaches one.
        DWORD estimate;
    } cases[] = {{256, 256, 174762}, {256, 64, 43688}};
    for (const Case& c : cases)
    {
        LPDIRECTDRAWSURFACE7 src = Source(c.w, c.h, true);
        ASSERT_TRUE(src);
        ClearLog();
        // An impossible pointer shows that a failed upload stores NULL itself. It must not be used
        // or released.
        LPDIRECTDRAWSURFACE7 out = (LPDIRECTDRAWSURFACE7)1;
        EXPECT_EQ(D3DTTextureUpload(dev.dd, dev.device, src, 0, &out), 0);
        EXPECT_EQ(out, nullptr);
        char want[200];
        snprintf(want, sizeof(want),
                 "D3DTTextureUpload : Not enough memory to store texture.\n"
                 "Free texture memory=%d  Texture=%d\nD3DTTextureUpload : CreateSurface() failed\n",
                 (int)free, (int)c.estimate);
        EXPECT_EQ(Log(), want);
        src->Release();
    }
}

TEST_F(UploadTest, PalettesTravelAlong)
{
    Open(IID_IDirect3DHALDevice);
    DDPIXELFORMAT pal8 = FlagFormat(DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0);
    LPDIRECTDRAWSURFACE7 src = MakeSurface(8, 8, pal8);
    ASSERT_TRUE(src);
    PALETTEENTRY entries[256];
    memset(entries, 0, sizeof(entries));
    entries[3].peGreen = 77;
    LPDIRECTDRAWPALETTE pal = NULL;
    ASSERT_EQ(dev.dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &pal, NULL), DD_OK);
    ASSERT_EQ(src->SetPalette(pal), DD_OK);
    // The surface holds its own reference after SetPalette(), so the palette lives on with src.
    pal->Release();
    LPDIRECTDRAWSURFACE7 out = NULL;
    ASSERT_EQ(D3DTTextureUpload(dev.dd, dev.device, src, 0, &out), 1) << Log();
    LPDIRECTDRAWPALETTE got = NULL;
    ASSERT_EQ(out->GetPalette(&got), DD_OK);
    PALETTEENTRY e[4];
    got->GetEntries(0, 0, 4, e);
    // Entry 3 is the only one that is not black, so green 77 here shows that the source's entries
    // arrived.
    EXPECT_EQ(e[3].peGreen, 77);
    got->Release();
    out->Release();

    ClearLog();
    PlatformExtFailNext("IDirectDrawSurface7::GetPalette", DDERR_NOPALETTEATTACHED);
    EXPECT_EQ(D3DTTextureUpload(dev.dd, dev.device, src, 0, &out), 0);
    EXPECT_NE(Log().find("D3DTTextureUpload : GetPalette() failed\n"), std::string::npos);
    ClearLog();
    // Armed only now, because src needed a working SetPalette() earlier; the fault is meant for
    // the call on the new texture.
    PlatformExtFailNext("IDirectDrawSurface7::SetPalette", DDERR_GENERIC);
    EXPECT_EQ(D3DTTextureUpload(dev.dd, dev.device, src, 0, &out), 0);
    EXPECT_NE(Log().find("D3DTTextureUpload : SetPalette() failed\n"), std::string::npos);
    src->Release();
}

TEST_F(UploadTest, FailureLines)
{
    LPDIRECTDRAWSURFACE7 src = Source(8, 8, false);
    ASSERT_TRUE(src);
    LPDIRECTDRAWSURFACE7 out = (LPDIRECTDRAWSURFACE7)1;
    EXPECT_EQ(D3DTTextureUpload(NULL, dev.device, src, 0, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Log(), "D3DTTextureUpload : Bad parameters\n");
    struct Case
    {
        const char* fault;
        HRESULT hr;
        const char* line;
    } cases[] = {
        {"IDirectDrawSurface7::GetSurfaceDesc", DDERR_GENERIC,
         "D3DTTextureUpload : GetSurfaceDesc() failed\n"},
        {"IDirectDraw7::CreateSurface", DDERR_OUTOFMEMORY,
         "D3DTTextureUpload : CreateSurface() failed\n"},
        {"IDirect3DDevice7::Load", DDERR_GENERIC, "D3DTTextureUpload : Load() failed\n"},
    };
    for (const Case& c : cases)
    {
        ClearLog();
        PlatformExtFailNext(c.fault, c.hr);
        EXPECT_EQ(D3DTTextureUpload(dev.dd, dev.device, src, 0, &out), 0) << c.fault;
        // This holds for the Load() case too, where the destination had already been created.
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(Log(), c.line);
    }
    // A failed memory query counts as 0 free and is only reported.
    src->Release();
    // The old source is released before the device is replaced, and a new one is made for the
    // hardware device.
    Open(IID_IDirect3DHALDevice);
    src = Source(8, 8, false);
    ASSERT_TRUE(src);
    ClearLog();
    PlatformExtFailNext("IDirectDraw7::GetAvailableVidMem", DDERR_GENERIC);
    // The estimate is 8 * 8 * 2 = 128 bytes against 0 free, yet the upload goes on and succeeds:
    // the shortage message is not a refusal.
    ASSERT_EQ(D3DTTextureUpload(dev.dd, dev.device, src, 0, &out), 1);
    EXPECT_EQ(Log().find("D3DTTextureUpload : GetAvailableVidMem() failed\n"
                         "D3DTTextureUpload : Not enough memory to store texture.\n"
                         "Free texture memory=0  Texture=128\n"),
              0u)
        << Log();
    out->Release();
    src->Release();
}
