// surface_fill.h: making texture surfaces and filling them texel by texel through Lock, on the
// SDK headers alone (the conformance tests use it against other implementations too).
#pragma once

#include <windows.h>
#include <ddraw.h>
#include <string.h>

// Fills one surface (one level) of a 16- or 32-bit format: fill(x, y) gives the raw texel.
template <class F> inline bool D3DTestFillTexture(LPDIRECTDRAWSURFACE7 s, F fill)
{
    DDSURFACEDESC2 d;
    memset(&d, 0, sizeof(d));
    d.dwSize = sizeof(d);
    if (FAILED(s->Lock(NULL, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, NULL)))
        return false;
    DWORD bytes = d.ddpfPixelFormat.dwRGBBitCount / 8;
    for (DWORD y = 0; y < d.dwHeight; y++)
        for (DWORD x = 0; x < d.dwWidth; x++)
        {
            DWORD v = fill(x, y);
            memcpy((BYTE*)d.lpSurface + (size_t)y * d.lPitch + x * bytes, &v, bytes);
        }
    s->Unlock(NULL);
    return true;
}

// A texture surface (mipCount > 1 gives a mipmap chain), or null: in system memory unless other
// `caps` (added to DDSCAPS_TEXTURE) and `caps2` say otherwise.
inline LPDIRECTDRAWSURFACE7 D3DTestCreateTexture(LPDIRECTDRAW7 dd, DWORD width, DWORD height,
                                                 const DDPIXELFORMAT& pf, DWORD mipCount = 1,
                                                 DWORD caps = DDSCAPS_SYSTEMMEMORY,
                                                 DWORD caps2 = 0)
{
    DDSURFACEDESC2 sd;
    memset(&sd, 0, sizeof(sd));
    sd.dwSize = sizeof(sd);
    sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    sd.dwWidth = width;
    sd.dwHeight = height;
    sd.ddpfPixelFormat = pf;
    sd.ddsCaps.dwCaps = DDSCAPS_TEXTURE | caps;
    sd.ddsCaps.dwCaps2 = caps2;
    if (mipCount > 1)
    {
        sd.dwFlags |= DDSD_MIPMAPCOUNT;
        sd.dwMipMapCount = mipCount;
        sd.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    }
    LPDIRECTDRAWSURFACE7 s = nullptr;
    if (FAILED(dd->CreateSurface(&sd, &s, NULL)))
        return nullptr;
    return s;
}
