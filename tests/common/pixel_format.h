// pixel_format.h: DirectDraw pixel formats spelled out by their masks, for tests and benchmarks.
#pragma once

#include <windows.h>
#include <ddraw.h>

// An RGB format of `bits` bits a pixel with the given channel masks; an alpha mask other than 0
// adds DDPF_ALPHAPIXELS.
inline DDPIXELFORMAT Rgb(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a = 0)
{
    DDPIXELFORMAT pf = {};
    pf.dwSize = sizeof(pf);
    pf.dwFlags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
    pf.dwRGBBitCount = bits;
    pf.dwRBitMask = r;
    pf.dwGBitMask = g;
    pf.dwBBitMask = b;
    pf.dwRGBAlphaBitMask = a;
    return pf;
}
