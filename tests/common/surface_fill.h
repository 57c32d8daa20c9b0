// surface_fill.h: filling a DirectDraw surface texel by texel through Lock, on the SDK headers
// alone (the conformance tests use it against other implementations too).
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
