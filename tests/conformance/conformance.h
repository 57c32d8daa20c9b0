// conformance.h: what the API conformance tests share. Only the SDK headers are used, so the
// same tests build against our platform layer and, with mingw-w64, against any other
// implementation of Win32, DirectDraw 7 and Direct3D 7.
//
//   ConfUnderWine()         true when the program runs under Wine
//   KNOWN_WINE_DIFFERENCE   an expectation where Wine is known to differ from the documented
//                           behaviour, with the reason
//   ConfDevice              fixture: DirectDraw, Direct3D and a HAL device on an off-screen
//                           X8R8G8B8 target with a 16-bit Z-buffer
//   ConfPixel, ConfColorFill  read-back through Lock, colour fills (D3DTestFillTexture fills
//                           texel by texel)
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>
#include <stdio.h>
#include <string.h>

#include "d3d_release.h"
#include "pixel_format.h"
#include "surface_fill.h"
#include "tl_vertex.h"

#ifdef _WIN32
// Wine's ntdll exports its version; Windows' does not.
inline bool ConfUnderWine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != NULL;
}
#else
inline bool ConfUnderWine()
{
    return false;
}
#endif

// Under Wine, records the difference and checks that Wine still behaves as `wine` says (a
// Wine that changes shows up as a failure, so the mark is removed when it is no longer true);
// elsewhere checks the documented behaviour.
#define KNOWN_WINE_DIFFERENCE(documented, wine, reason)                                            \
    do                                                                                             \
    {                                                                                              \
        if (ConfUnderWine())                                                                       \
        {                                                                                          \
            printf("known Wine difference (%s:%d): %s\n", __FILE__, __LINE__, reason);             \
            ::testing::Test::RecordProperty("wine_difference", reason);                            \
            EXPECT_TRUE(wine) << "Wine no longer behaves as marked: " << reason;                   \
        }                                                                                          \
        else                                                                                       \
            EXPECT_TRUE(documented) << "documented: " #documented;                                 \
    } while (0)

inline DDSURFACEDESC2 ConfDesc()
{
    DDSURFACEDESC2 d;
    memset(&d, 0, sizeof(d));
    d.dwSize = sizeof(d);
    return d;
}

// An off-screen surface of the given format; caps add to DDSCAPS_OFFSCREENPLAIN.
inline HRESULT ConfCreateSurface(LPDIRECTDRAW7 dd, DWORD w, DWORD h, const DDPIXELFORMAT& pf,
                                 DWORD caps, LPDIRECTDRAWSURFACE7* out)
{
    DDSURFACEDESC2 sd = ConfDesc();
    sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    sd.dwWidth = w;
    sd.dwHeight = h;
    sd.ddpfPixelFormat = pf;
    sd.ddsCaps.dwCaps = caps;
    *out = NULL;
    return dd->CreateSurface(&sd, out, NULL);
}

// The raw pixel at (x, y) of a surface of 8 to 32 bits a pixel, or 0xdeadbeef.
inline DWORD ConfPixel(LPDIRECTDRAWSURFACE7 s, DWORD x, DWORD y)
{
    DDSURFACEDESC2 d = ConfDesc();
    if (FAILED(s->Lock(NULL, &d, DDLOCK_WAIT | DDLOCK_READONLY, NULL)))
        return 0xdeadbeef;
    DWORD bytes = d.ddpfPixelFormat.dwRGBBitCount / 8, v = 0;
    memcpy(&v, (const BYTE*)d.lpSurface + (size_t)y * d.lPitch + x * bytes, bytes);
    s->Unlock(NULL);
    return v;
}

// A colour fill of the rectangle (NULL: the whole surface) with the raw pixel value.
inline HRESULT ConfColorFill(LPDIRECTDRAWSURFACE7 s, RECT* r, DWORD raw)
{
    DDBLTFX fx;
    memset(&fx, 0, sizeof(fx));
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = raw;
    return s->Blt(r, NULL, NULL, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

inline int ConfChannel(DWORD xrgb, int shift)
{
    return (int)((xrgb >> shift) & 0xff);
}

// DirectDraw in normal cooperation, no window: what every DirectDraw test starts from.
class ConfDirectDraw : public ::testing::Test
{
  protected:
    LPDIRECTDRAW7 dd = NULL;

    void SetUp() override
    {
        ASSERT_EQ(DirectDrawCreateEx(NULL, (LPVOID*)&dd, IID_IDirectDraw7, NULL), DD_OK);
        ASSERT_EQ(dd->SetCooperativeLevel(NULL, DDSCL_NORMAL), DD_OK);
    }

    void TearDown() override
    {
        if (dd)
            dd->Release();
    }
};

// A HAL device drawing into a video-memory X8R8G8B8 target of Size() pixels with a 16-bit
// Z-buffer, cleared to black and depth 1; textures are managed, which a HAL device accepts.
class ConfDevice : public ConfDirectDraw
{
  protected:
    LPDIRECT3D7 d3d = NULL;
    LPDIRECTDRAWSURFACE7 target = NULL;
    LPDIRECTDRAWSURFACE7 zbuffer = NULL;
    LPDIRECT3DDEVICE7 device = NULL;

    virtual DWORD Size() { return 64; }
    // Culling, lighting and dithering off, as the drawing tests want them.
    virtual bool PresetStates() { return true; }

    void SetUp() override
    {
        ConfDirectDraw::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, (LPVOID*)&d3d), DD_OK);
        ASSERT_EQ(ConfCreateSurface(dd, Size(), Size(), Rgb(32, 0xff0000, 0xff00, 0xff),
                                    DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY,
                                    &target),
                  DD_OK);
        DDPIXELFORMAT z = {};
        z.dwSize = sizeof(z);
        z.dwFlags = DDPF_ZBUFFER;
        z.dwZBufferBitDepth = 16;
        z.dwZBitMask = 0xffff;
        ASSERT_EQ(ConfCreateSurface(dd, Size(), Size(), z, DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY,
                                    &zbuffer),
                  DD_OK);
        ASSERT_EQ(target->AddAttachedSurface(zbuffer), DD_OK);
        ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device), D3D_OK);
        D3DVIEWPORT7 vp = {0, 0, Size(), Size(), 0.0f, 1.0f};
        ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
        ASSERT_EQ(device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        if (!PresetStates())
            return;
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
        device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, FALSE);
    }

    void TearDown() override
    {
        D3DTestReleaseDevice(device, zbuffer, target, d3d);
        ConfDirectDraw::TearDown();
    }

    // Replaces the device with a new one on the same target, every state at its default.
    HRESULT FreshDevice()
    {
        EXPECT_EQ(device->Release(), 0u);
        device = NULL;
        return d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device);
    }

    // The target's pixel as 0xRRGGBB.
    DWORD Pixel(DWORD x, DWORD y) { return ConfPixel(target, x, y) & 0xffffff; }

    HRESULT Draw(D3DPRIMITIVETYPE type, D3DTLVERTEX* v, DWORD n)
    {
        HRESULT hr = device->BeginScene();
        if (SUCCEEDED(hr))
            hr = device->DrawPrimitive(type, D3DFVF_TLVERTEX, v, n, 0);
        HRESULT end = device->EndScene();
        return FAILED(hr) ? hr : end;
    }

    // An axis-aligned rectangle as a two-triangle strip, texture coordinates 0 to 1.
    HRESULT DrawRect(float x0, float y0, float x1, float y1, D3DCOLOR c, float z = 0.5f,
                     float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1)
    {
        D3DTLVERTEX q[4] = {TLVertex(x0, y0, c, u0, v0, z), TLVertex(x1, y0, c, u1, v0, z),
                            TLVertex(x0, y1, c, u0, v1, z), TLVertex(x1, y1, c, u1, v1, z)};
        return Draw(D3DPT_TRIANGLESTRIP, q, 4);
    }

    // The bounding box of the pixels not black (right and bottom exclusive); all zero when none.
    RECT Covered()
    {
        RECT r = {(LONG)Size(), (LONG)Size(), 0, 0};
        for (DWORD y = 0; y < Size(); y++)
            for (DWORD x = 0; x < Size(); x++)
                if (Pixel(x, y))
                {
                    r.left = r.left < (LONG)x ? r.left : (LONG)x;
                    r.top = r.top < (LONG)y ? r.top : (LONG)y;
                    r.right = r.right > (LONG)x + 1 ? r.right : (LONG)x + 1;
                    r.bottom = r.bottom > (LONG)y + 1 ? r.bottom : (LONG)y + 1;
                }
        if (r.right == 0)
            r.left = r.top = 0;
        return r;
    }

    int CountLit()
    {
        int n = 0;
        for (DWORD y = 0; y < Size(); y++)
            for (DWORD x = 0; x < Size(); x++)
                n += Pixel(x, y) != 0;
        return n;
    }

    // A managed texture (mips > 1: a mipmap chain) of a 32-bit A8R8G8B8 format, or null.
    LPDIRECTDRAWSURFACE7 Texture(DWORD w, DWORD h, DWORD mips = 1)
    {
        return D3DTestCreateTexture(dd, w, h, Rgb(32, 0xff0000, 0xff00, 0xff, 0xff000000), mips, 0,
                                    DDSCAPS2_TEXTUREMANAGE);
    }
};

// Pixel-read lines are long; a RECT prints as its four numbers.
inline bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline void PrintTo(const RECT& r, std::ostream* os)
{
    *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
