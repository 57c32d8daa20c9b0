// pixel_format.h: DirectDraw pixel formats spelled out by their flags and masks, for tests and
// benchmarks.
#pragma once

#include <windows.h>
#include <ddraw.h>

// A format of `bits` bits a pixel with the given flags and the four masks in the order of the
// RGB fields (red or luminance or U, green or V, blue, alpha); the rest zero.
inline DDPIXELFORMAT FlagFormat(DWORD flags, DWORD bits, DWORD m1 = 0, DWORD m2 = 0, DWORD m3 = 0,
                                DWORD m4 = 0)
{
    DDPIXELFORMAT pf = {};
    pf.dwSize = sizeof(pf);
    pf.dwFlags = flags;
    pf.dwRGBBitCount = bits;
    pf.dwRBitMask = m1;
    pf.dwGBitMask = m2;
    pf.dwBBitMask = m3;
    pf.dwRGBAlphaBitMask = m4;
    return pf;
}

// An RGB format with the given channel masks; an alpha mask other than 0 adds DDPF_ALPHAPIXELS.
inline DDPIXELFORMAT Rgb(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a = 0)
{
    return FlagFormat(DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0), bits, r, g, b, a);
}
