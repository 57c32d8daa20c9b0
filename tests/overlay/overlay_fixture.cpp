/*
 * Sets up an off-screen Direct3D 7 device for overlay tests and moves its frames to and from image
 * files. Open builds the device and starts the overlay on it, and a test then draws and copies the
 * target into a Picture with ReadTarget. The BMP and PNG helpers share that Picture layout of
 * tightly packed RGB bytes, top row first. TearDown frees the overlay's windows and textures
 * before the device they were used with.
 */
#include "overlay_fixture.h"

#include <stdio.h>
#if GLIM_HAVE_PNG
#include <png.h>
#endif
#include <string.h>

// Accepts null so that OverlayDevice::Release can run after a Create that stopped halfway.
static void ReleaseRef(IUnknown* p)
{
    if (p)
        p->Release();
}

BOOL OverlayDevice::Create(DWORD w, DWORD h, const GUID& deviceGuid, std::string* error)
{
    width = w;
    height = h;
    HRESULT hr = DirectDrawCreateEx(NULL, (LPVOID*)&dd, IID_IDirectDraw7, NULL);
    // The comma expression stores the name of the failed step and then yields FALSE. Objects made
    // before the failure stay in the members until Release is called.
    if (hr != DD_OK)
        return *error = "DirectDrawCreateEx", FALSE;
    if (dd->SetCooperativeLevel(NULL, DDSCL_NORMAL) != DD_OK)
        return *error = "SetCooperativeLevel", FALSE;
    if (dd->QueryInterface(IID_IDirect3D7, (LPVOID*)&d3d) != DD_OK)
        return *error = "QueryInterface(IID_IDirect3D7)", FALSE;

    // The RGB device is a software rasteriser and needs its surfaces in system memory; any other
    // GUID gets video memory. Target and Z-buffer must agree on this.
    bool hardware = memcmp(&deviceGuid, &IID_IDirect3DRGBDevice, sizeof(GUID)) != 0;
    DDSURFACEDESC2 ddsd;
    memset(&ddsd, 0, sizeof(ddsd));
    ddsd.dwSize = sizeof(ddsd);
    ddsd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    ddsd.dwWidth = w;
    ddsd.dwHeight = h;
    ddsd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE |
                          (hardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    ddsd.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    ddsd.ddpfPixelFormat.dwFlags = DDPF_RGB;
    // ReadTarget relies on this 32-bit layout with red in bits 16-23.
    ddsd.ddpfPixelFormat.dwRGBBitCount = 32;
    ddsd.ddpfPixelFormat.dwRBitMask = 0x00FF0000;
    ddsd.ddpfPixelFormat.dwGBitMask = 0x0000FF00;
    ddsd.ddpfPixelFormat.dwBBitMask = 0x000000FF;
    if (dd->CreateSurface(&ddsd, &target, NULL) != DD_OK)
        return *error = "CreateSurface(render target)", FALSE;

    // Cleared again so that no colour masks or caps of the target carry over into the Z-buffer
    // request.
    memset(&ddsd, 0, sizeof(ddsd));
    ddsd.dwSize = sizeof(ddsd);
    ddsd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    ddsd.dwWidth = w;
    ddsd.dwHeight = h;
    ddsd.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | (hardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    ddsd.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    ddsd.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
    ddsd.ddpfPixelFormat.dwZBufferBitDepth = 16;
    ddsd.ddpfPixelFormat.dwZBitMask = 0xFFFF;
    if (dd->CreateSurface(&ddsd, &zbuffer, NULL) != DD_OK)
        return *error = "CreateSurface(Z-buffer)", FALSE;
    // Must come before CreateDevice, which picks up the depth buffer from the target's
    // attachments.
    if (target->AddAttachedSurface(zbuffer) != DD_OK)
        return *error = "AddAttachedSurface(Z-buffer)", FALSE;

    if (d3d->CreateDevice(deviceGuid, target, &device) != D3D_OK)
        return *error = "CreateDevice", FALSE;
    D3DVIEWPORT7 vp = {0, 0, w, h, 0.0f, 1.0f};
    if (device->SetViewport(&vp) != D3D_OK)
        return *error = "SetViewport", FALSE;
    return TRUE;
}

// Releases in reverse order of creation. Nulling each pointer makes a repeated call harmless.
void OverlayDevice::Release()
{
    ReleaseRef(device);
    device = NULL;
    ReleaseRef(zbuffer);
    zbuffer = NULL;
    ReleaseRef(target);
    target = NULL;
    ReleaseRef(d3d);
    d3d = NULL;
    ReleaseRef(dd);
    dd = NULL;
}

// Copies the surface as RGB triples, dropping the top byte of each pixel: 0xFFC04020 becomes C0,
// 40, 20. Returns FALSE with `out` untouched if the lock fails.
BOOL ReadTarget(LPDIRECTDRAWSURFACE7 surface, Picture* out)
{
    DDSURFACEDESC2 ddsd;
    memset(&ddsd, 0, sizeof(ddsd));
    ddsd.dwSize = sizeof(ddsd);
    if (surface->Lock(NULL, &ddsd, DDLOCK_WAIT | DDLOCK_READONLY, NULL) != DD_OK)
        return FALSE;
    out->width = ddsd.dwWidth;
    out->height = ddsd.dwHeight;
    out->rgb.resize((size_t)out->width * out->height * 3);
    for (DWORD y = 0; y < out->height; y++)
    {
        // lPitch counts bytes and may exceed width * 4, so the offset is added before the cast to
        // DWORD.
        const DWORD* row = (const DWORD*)((const BYTE*)ddsd.lpSurface + (size_t)y * ddsd.lPitch);
        for (DWORD x = 0; x < out->width; x++)
        {
            unsigned char* d = &out->rgb[((size_t)y * out->width + x) * 3];
            d[0] = (row[x] >> 16) & 0xFF;
            d[1] = (row[x] >> 8) & 0xFF;
            d[2] = row[x] & 0xFF;
        }
    }
    surface->Unlock(NULL);
    return TRUE;
}

static void Put16(FILE* f, unsigned v)
{
    fputc(v & 0xFF, f);
    fputc((v >> 8) & 0xFF, f);
}
static void Put32(FILE* f, unsigned v)
{
    Put16(f, v & 0xFFFF);
    Put16(f, v >> 16);
}

BOOL WriteBmp(const char* path, const Picture& pic)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return FALSE;
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15, rounded up to 16.
    unsigned rowBytes = (pic.width * 3 + 3) & ~3u;
    fputc('B', f);
    fputc('M', f);
    Put32(f, 54 + rowBytes * pic.height);
    Put32(f, 0);
    Put32(f, 54);
    Put32(f, 40);
    Put32(f, pic.width);
    Put32(f, pic.height);
    Put16(f, 1);
    Put16(f, 24);
    Put32(f, 0);
    Put32(f, rowBytes * pic.height);
    Put32(f, 2835);
    Put32(f, 2835);
    Put32(f, 0);
    Put32(f, 0);
    // Starts zeroed and only pixel bytes are overwritten, so the padding is written as zeros.
    std::vector<unsigned char> row(rowBytes, 0);
    // A positive BMP height means bottom row first. The test-then-decrement visits height - 1 down
    // to 0 without unsigned wrap, and runs no pass for height 0.
    for (DWORD y = pic.height; y-- > 0;)
    {
        for (DWORD x = 0; x < pic.width; x++)
        {
            const unsigned char* s = &pic.rgb[((size_t)y * pic.width + x) * 3];
            // BMP stores blue, green, red, so the channels are swapped here.
            row[x * 3] = s[2];
            row[x * 3 + 1] = s[1];
            row[x * 3 + 2] = s[0];
        }
        fwrite(row.data(), 1, rowBytes, f);
    }
    return fclose(f) == 0;
}

#if GLIM_HAVE_PNG
BOOL WritePng(const char* path, const Picture& pic)
{
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = pic.width;
    image.height = pic.height;
    image.format = PNG_FORMAT_RGB;
    // The stride of 0 tells libpng that rows are packed without padding, as in Picture.
    return png_image_write_to_file(&image, path, 0, pic.rgb.data(), 0, NULL) != 0;
}

BOOL ReadPng(const char* path, Picture* out)
{
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return FALSE;
    // Set before PNG_IMAGE_SIZE, which derives the byte count from the format: 640 x 480 needs
    // 921600 bytes.
    image.format = PNG_FORMAT_RGB;
    out->width = image.width;
    out->height = image.height;
    out->rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, NULL, out->rgb.data(), 0, NULL) != 0;
}
#else
// Without libpng both PNG functions report failure, so callers still link.
BOOL WritePng(const char*, const Picture&)
{
    return FALSE;
}

BOOL ReadPng(const char*, Picture*)
{
    return FALSE;
}
#endif

void DrawBackground(LPDIRECT3DDEVICE7 device, DWORD width, DWORD height)
{
    // Two triangles with a different colour at each corner, untextured and opaque.
    D3DTLVERTEX v[4];
    const DWORD colours[4] = {0xFF2060A0, 0xFFC04020, 0xFF20A040, 0xFFE0C040};
    for (int i = 0; i < 4; i++)
    {
        memset(&v[i], 0, sizeof(v[i]));
        // Bit 0 of the index selects right and bit 1 selects bottom, giving the strip order top
        // left, top right, bottom left, bottom right.
        v[i].sx = (i & 1) ? (float)width : 0.0f;
        v[i].sy = (i & 2) ? (float)height : 0.0f;
        v[i].sz = 0.5f;
        v[i].rhw = 1.0f;
        v[i].color = colours[i];
    }
    // These states are set explicitly so the result does not depend on earlier draws; they are not
    // restored afterwards.
    device->SetTexture(0, NULL);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, 0);
}

void OverlayDeviceTest::SetUp()
{
    PlatformExtReset();
    PlatformExtCaptureDebug(TRUE);
    PlatformExtQuietDebug(TRUE);
}

void OverlayDeviceTest::TearDown()
{
    D3DTPrint3DFreeAllWindows();
    D3DTPrint3DFreeTextures();
    dev.Release();
    PlatformExtClearFaults();
    PlatformExtCaptureDebug(FALSE);
}

void OverlayDeviceTest::Open(DWORD w, DWORD h, const GUID& guid)
{
    // Same clean-up order as TearDown, since Create overwrites the interface pointers without
    // releasing old ones. This lets a test call Open more than once.
    D3DTPrint3DFreeAllWindows();
    D3DTPrint3DFreeTextures();
    dev.Release();
    std::string error;
    ASSERT_TRUE(dev.Create(w, h, guid, &error)) << "device set-up failed at " << error;
    ASSERT_TRUE(DTPrint3DInit(dev.device, dev.dd, w, h));
}
