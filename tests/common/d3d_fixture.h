// d3d_fixture.h: a headless Direct3D device for tests, on the real platform layer.
//
//   D3DFixture        GoogleTest fixture: SetUp resets the platform layer and creates
//                     `dd` (DirectDraw, primary driver), `d3d`, an off-screen 640x480 565
//                     render target `target` with a 16-bit Z-buffer `zbuffer` attached, and
//                     an RGB device `device` on it, cleared to black and depth 1.0.
//                     TearDown releases all and resets again.
//                     Derive from it and override Config() to change size, formats or device.
//   D3DTestScene      the same objects without GoogleTest (Create / Release), for benchmarks.
//   D3DTestCreateTexture, D3DTestFillTexture (surface_fill.h), D3DTestReadPixel,
//   D3DTestSaveBmp: helpers.
//
// Every helper reaches surfaces only through the public DirectDraw interface.
#pragma once

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>
#include <platform_ext.h>
#include "d3d_release.h"
#include "surface_fill.h"
#include <stdio.h>
#include <string.h>

// What to create. zBits 0 makes no Z-buffer; zStencil picks the 24-bit Z + 8-bit stencil
// format (zBits must then be 32).
struct D3DTestConfig
{
    DWORD width = 640;
    DWORD height = 480;
    DWORD colorBits = 16; // 16 (565), 15 (X1R5G5B5), 24 or 32 (X8R8G8B8)
    DWORD zBits = 16;     // 0, 16, 24 or 32
    bool zStencil = false;
    const GUID* deviceGuid = &IID_IDirect3DRGBDevice;
};

inline DDPIXELFORMAT D3DTestColorFormat(DWORD bits)
{
    DDPIXELFORMAT pf;
    memset(&pf, 0, sizeof(pf));
    pf.dwSize = sizeof(pf);
    pf.dwFlags = DDPF_RGB;
    switch (bits)
    {
        case 15:
            pf.dwRGBBitCount = 16;
            pf.dwRBitMask = 0x7c00;
            pf.dwGBitMask = 0x03e0;
            pf.dwBBitMask = 0x001f;
            break;
        case 16:
            pf.dwRGBBitCount = 16;
            pf.dwRBitMask = 0xf800;
            pf.dwGBitMask = 0x07e0;
            pf.dwBBitMask = 0x001f;
            break;
        default:
            pf.dwRGBBitCount = bits;
            pf.dwRBitMask = 0xff0000;
            pf.dwGBitMask = 0x00ff00;
            pf.dwBBitMask = 0x0000ff;
            break;
    }
    return pf;
}

inline DDPIXELFORMAT D3DTestDepthFormat(DWORD bits, bool stencil)
{
    DDPIXELFORMAT pf;
    memset(&pf, 0, sizeof(pf));
    pf.dwSize = sizeof(pf);
    pf.dwFlags = DDPF_ZBUFFER | (stencil ? DDPF_STENCILBUFFER : 0);
    pf.dwZBufferBitDepth = bits;
    if (stencil)
    {
        pf.dwStencilBitDepth = 8;
        pf.dwZBitMask = 0xffffff00;
        pf.dwStencilBitMask = 0xff;
    }
    else
        pf.dwZBitMask = bits == 32 ? 0xffffffff : (1u << bits) - 1;
    return pf;
}

// The objects of one device, created and released together.
struct D3DTestScene
{
    LPDIRECTDRAW7 dd = nullptr;
    LPDIRECT3D7 d3d = nullptr;
    LPDIRECTDRAWSURFACE7 target = nullptr;
    LPDIRECTDRAWSURFACE7 zbuffer = nullptr;
    LPDIRECT3DDEVICE7 device = nullptr;

    // Returns the first failing result (and releases what was made), or D3D_OK.
    HRESULT Create(const D3DTestConfig& c)
    {
        HRESULT hr = DirectDrawCreateEx(NULL, (LPVOID*)&dd, IID_IDirectDraw7, NULL);
        if (SUCCEEDED(hr))
            hr = dd->SetCooperativeLevel(NULL, DDSCL_NORMAL);
        if (SUCCEEDED(hr))
            hr = dd->QueryInterface(IID_IDirect3D7, (LPVOID*)&d3d);
        DDSURFACEDESC2 sd;
        memset(&sd, 0, sizeof(sd));
        sd.dwSize = sizeof(sd);
        sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        sd.dwWidth = c.width;
        sd.dwHeight = c.height;
        sd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
        sd.ddpfPixelFormat = D3DTestColorFormat(c.colorBits);
        if (SUCCEEDED(hr))
            hr = dd->CreateSurface(&sd, &target, NULL);
        if (SUCCEEDED(hr) && c.zBits)
        {
            sd.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY;
            sd.ddpfPixelFormat = D3DTestDepthFormat(c.zBits, c.zStencil);
            hr = dd->CreateSurface(&sd, &zbuffer, NULL);
            if (SUCCEEDED(hr))
                hr = target->AddAttachedSurface(zbuffer);
        }
        if (SUCCEEDED(hr))
            hr = d3d->CreateDevice(*c.deviceGuid, target, &device);
        // Start from black and the far plane.
        if (SUCCEEDED(hr))
            hr = device->Clear(0, NULL, D3DCLEAR_TARGET | (zbuffer ? D3DCLEAR_ZBUFFER : 0), 0, 1.0f,
                               0);
        if (FAILED(hr))
            Release();
        return hr;
    }

    void Release()
    {
        D3DTestReleaseDevice(device, zbuffer, target, d3d);
        if (dd)
            dd->Release();
        device = nullptr;
        zbuffer = target = nullptr;
        d3d = nullptr;
        dd = nullptr;
    }
};

// A pixel of an RGB surface as X8R8G8B8 (each channel widened to 8 bits), via Lock.
inline DWORD D3DTestReadPixel(LPDIRECTDRAWSURFACE7 s, DWORD x, DWORD y)
{
    DDSURFACEDESC2 d;
    memset(&d, 0, sizeof(d));
    d.dwSize = sizeof(d);
    if (FAILED(s->Lock(NULL, &d, DDLOCK_WAIT | DDLOCK_READONLY, NULL)))
        return 0xdeadbeef;
    const DDPIXELFORMAT& pf = d.ddpfPixelFormat;
    const BYTE* p = (const BYTE*)d.lpSurface + (size_t)y * d.lPitch + x * (pf.dwRGBBitCount / 8);
    DWORD v = 0;
    memcpy(&v, p, pf.dwRGBBitCount / 8);
    s->Unlock(NULL);
    DWORD out = 0;
    const DWORD masks[3] = {pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask};
    for (int c = 0; c < 3; c++)
    {
        DWORD m = masks[c], shift = 0, bits = 0;
        while (m && !((m >> shift) & 1))
            shift++;
        while ((m >> (shift + bits)) & 1)
            bits++;
        DWORD max = (1u << bits) - 1, val = bits ? (v & m) >> shift : 0;
        out |= (bits ? (val * 255 + max / 2) / max : 0) << (16 - 8 * c);
    }
    return out;
}

// Writes an RGB surface as a 24-bit BMP (to look at what a test rendered).
inline bool D3DTestSaveBmp(LPDIRECTDRAWSURFACE7 s, const char* path)
{
    DDSURFACEDESC2 d;
    memset(&d, 0, sizeof(d));
    d.dwSize = sizeof(d);
    if (FAILED(s->GetSurfaceDesc(&d)))
        return false;
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    DWORD w = d.dwWidth, h = d.dwHeight, row = (w * 3 + 3) & ~3u;
    DWORD size = 54 + row * h;
    BYTE header[54] = {'B', 'M'};
    auto put = [&](int at, DWORD v) { memcpy(header + at, &v, 4); };
    put(2, size);
    put(10, 54);
    put(14, 40);
    put(18, w);
    put(22, h);
    header[26] = 1;
    header[28] = 24;
    put(34, row * h);
    fwrite(header, 1, 54, f);
    BYTE line[3 * 4096 + 4] = {};
    for (DWORD y = h; y-- > 0;)
    {
        for (DWORD x = 0; x < w && x < 4096; x++)
        {
            DWORD c = D3DTestReadPixel(s, x, y);
            line[x * 3] = (BYTE)c;
            line[x * 3 + 1] = (BYTE)(c >> 8);
            line[x * 3 + 2] = (BYTE)(c >> 16);
        }
        fwrite(line, 1, row, f);
    }
    fclose(f);
    return true;
}

// Included after <gtest/gtest.h>, the header also gives the fixture class.
#if defined(GOOGLETEST_INCLUDE_GTEST_GTEST_H_) || defined(GTEST_INCLUDE_GTEST_GTEST_H_)
class D3DFixture : public ::testing::Test
{
  protected:
    LPDIRECTDRAW7 dd = nullptr;
    LPDIRECT3D7 d3d = nullptr;
    LPDIRECTDRAWSURFACE7 target = nullptr;
    LPDIRECTDRAWSURFACE7 zbuffer = nullptr;
    LPDIRECT3DDEVICE7 device = nullptr;
    D3DTestScene scene;

    virtual D3DTestConfig Config() { return D3DTestConfig(); }

    void SetUp() override
    {
        PlatformExtReset();
        HRESULT hr = scene.Create(Config());
        ASSERT_EQ(hr, D3D_OK) << "the test device could not be created";
        dd = scene.dd;
        d3d = scene.d3d;
        target = scene.target;
        zbuffer = scene.zbuffer;
        device = scene.device;
    }

    void TearDown() override
    {
        scene.Release();
        PlatformExtReset();
    }
};
#endif
