// Helpers of the texture toolkit's tests: pictures in memory, small BMP files written by the
// tests themselves, and the captured debugger output.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d_fixture.h"
#include "pixel_format.h"
#include "platform_ext.h"
#include "texture_local.h"

// A 24-bit picture that owns its pixels. Pixel(x, y) counts y in stored order (row 0 is the
// bottom of the picture), which is how the routines under test walk it.
struct TestBitmap
{
    Bitmap bm;

    TestBitmap(LONG w, LONG h, BYTE fill = 0)
    {
        memset(&bm, 0, sizeof(bm));
        bm.bmWidth = w;
        bm.bmHeight = h;
        bm.bmWidthBytes = BitmapPitch24(w);
        bm.bmPlanes = 1;
        bm.bmBitsPixel = 24;
        bm.bmBits = malloc((size_t)bm.bmWidthBytes * (size_t)(h > 0 ? h : 1));
        memset(bm.bmBits, fill, (size_t)bm.bmWidthBytes * (size_t)(h > 0 ? h : 1));
    }
    ~TestBitmap() { free(bm.bmBits); }
    TestBitmap(const TestBitmap&) = delete;
    TestBitmap& operator=(const TestBitmap&) = delete;

    BYTE* Pixel(LONG x, LONG y)
    {
        return (BYTE*)bm.bmBits + (size_t)y * bm.bmWidthBytes + (size_t)x * 3;
    }
    void Set(LONG x, LONG y, BYTE r, BYTE g, BYTE b)
    {
        BYTE* p = Pixel(x, y);
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
    void SetAll(BYTE r, BYTE g, BYTE b)
    {
        for (LONG y = 0; y < bm.bmHeight; y++)
            for (LONG x = 0; x < bm.bmWidth; x++)
                Set(x, y, r, g, b);
    }
    Bitmap* operator&() { return &bm; }
};

// Captures the debugger output for one test.
class DebugCapture
{
  public:
    DebugCapture()
    {
        PlatformExtCaptureDebug(TRUE);
        PlatformExtQuietDebug(TRUE);
        PlatformExtClearDebug();
    }
    ~DebugCapture()
    {
        PlatformExtCaptureDebug(FALSE);
        PlatformExtQuietDebug(FALSE);
    }
    std::string Text() const { return PlatformExtDebugText(); }
    void Clear() { PlatformExtClearDebug(); }
};

// The chain of mipmap levels below a texture (references the caller releases).
inline std::vector<LPDIRECTDRAWSURFACE7> MipLevels(LPDIRECTDRAWSURFACE7 top)
{
    std::vector<LPDIRECTDRAWSURFACE7> out;
    LPDIRECTDRAWSURFACE7 cur = top;
    for (;;)
    {
        DDSCAPS2 caps;
        memset(&caps, 0, sizeof(caps));
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        LPDIRECTDRAWSURFACE7 next = NULL;
        if (cur->GetAttachedSurface(&caps, &next) != DD_OK || !next)
            break;
        out.push_back(next);
        cur = next;
    }
    return out;
}

// Pixel formats used across the tests.
inline DDPIXELFORMAT Format565()
{
    return Rgb(16, 0xF800, 0x07E0, 0x001F);
}
inline DDPIXELFORMAT Format555()
{
    return Rgb(16, 0x7C00, 0x03E0, 0x001F);
}
inline DDPIXELFORMAT Format1555()
{
    return Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
}
inline DDPIXELFORMAT Format4444()
{
    return Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
}
inline DDPIXELFORMAT Format8888()
{
    return Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
}
inline DDPIXELFORMAT Format888X()
{
    return Rgb(32, 0xFF0000, 0xFF00, 0xFF);
}
inline DDPIXELFORMAT Format332()
{
    return Rgb(8, 0xE0, 0x1C, 0x03);
}

inline DDPIXELFORMAT FourCCFormat(DWORD code)
{
    DDPIXELFORMAT pf;
    memset(&pf, 0, sizeof(pf));
    pf.dwSize = sizeof(pf);
    pf.dwFlags = DDPF_FOURCC;
    pf.dwFourCC = code;
    return pf;
}

// Writes a BMP file of 4, 8 or 24 bits. `pixels` holds one palette index (4 and 8 bits) or
// one 0xRRGGBB value (24 bits) per pixel, rows from the top of the picture. With `topDown`
// the file stores its rows top first (negative height); `rle` compresses 8-bit files with
// BI_RLE8 and 4-bit files with BI_RLE4.
bool WriteTestBmp(const std::string& path, int bits, int width, int height,
                  const std::vector<unsigned>& pixels, const std::vector<unsigned>& palette,
                  bool topDown = false, bool rle = false);

// A scratch directory of this test program, emptied at start.
std::string TestDirectory();

// A headless DirectDraw object and a Direct3D device of the given kind (the shared test
// scene, without a Z-buffer).
struct TextureDevice
{
    D3DTestScene scene;
    LPDIRECTDRAW7 dd = NULL;
    LPDIRECT3DDEVICE7 device = NULL;

    BOOL Create(const GUID& deviceGuid);
    void Release();
};

// Test base: a fresh platform and a device (software unless told otherwise), debug captured.
class TextureDeviceTest : public ::testing::Test
{
  protected:
    TextureDevice dev;
    DebugCapture* dbg = NULL;

    void SetUp() override;
    void TearDown() override;
    void Open(const GUID& guid);
    std::string Log() const { return PlatformExtDebugText(); }
    void ClearLog() { PlatformExtClearDebug(); }

    // A system-memory texture surface of a format (with `extraCaps`).
    LPDIRECTDRAWSURFACE7 MakeSurface(DWORD w, DWORD h, const DDPIXELFORMAT& pf,
                                     DWORD extraCaps = 0);
    // The bytes of a surface, row by row (each row `rowBytes` long).
    std::vector<BYTE> ReadSurface(LPDIRECTDRAWSURFACE7 s, DWORD rowBytes);
};
