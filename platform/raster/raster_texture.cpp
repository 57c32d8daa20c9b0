// raster_texture.cpp: texel decoding (see raster_texture.h).
#include <math.h>
#include <string.h>
#include "raster_texture.h"
#include "codec/dxt_codec.h"
#include "codec/rgb888.h"

namespace
{

inline DWORD Pack(DWORD a, DWORD r, DWORD g, DWORD b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// One channel of a masked format: value = (texel & mask) >> shift, widened through a table.
struct Channel
{
    DWORD mask;
    int shift;
    BYTE widen[256];
    bool present;

    void Init(DWORD m)
    {
        mask = m;
        present = m != 0;
        shift = 0;
        widen[0] = 0;
        if (!present)
            return;
        while (!((m >> shift) & 1))
            shift++;
        DWORD top = m >> shift;
        int bits = 0;
        while ((top >> bits) & 1)
            bits++;
        if (bits > 8) // wider than 8 bits: keep the top 8
        {
            shift += bits - 8;
            bits = 8;
            mask = 0xffu << shift;
        }
        DWORD max = (1u << bits) - 1;
        for (DWORD v = 0; v <= max; v++)
            widen[v] = (BYTE)((v * 255 + max / 2) / max);
    }
    DWORD Get(DWORD texel, DWORD absent) const
    {
        return present ? widen[(texel & mask) >> shift] : absent;
    }
};

inline DWORD ReadTexel(const BYTE* p, int bytes)
{
    switch (bytes)
    {
        case 1:
            return p[0];
        case 2:
            return p[0] | (p[1] << 8);
        case 3:
            return p[0] | (p[1] << 8) | ((DWORD)p[2] << 16);
        default:
            return p[0] | (p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
    }
}

// Signed field of `bits` bits, as a byte biased by 128.
inline DWORD SignedToBiased(DWORD v, int bits)
{
    int s = (int)(v << (32 - bits)) >> (32 - bits); // sign-extend
    int scaled = bits >= 8 ? s : (s * 127) / ((1 << (bits - 1)) - 1);
    if (scaled < -128)
        scaled = -128;
    if (scaled > 127)
        scaled = 127;
    return (DWORD)(scaled + 128);
}

inline DWORD ClampRound(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return (DWORD)(v + 0.5f);
}

// The inverse of the YUV weights the texture toolkit encodes with.
void YuvToRgb(DWORD y, DWORD u, DWORD v, DWORD* r, DWORD* g, DWORD* b)
{
    static float m[3][3];
    static bool ready = false;
    if (!ready)
    {
        const double f[3][3] = {
            {0.294, 0.588, 0.118}, {-0.171, -0.342, 0.513}, {0.513, -0.428, -0.085}};
        double det = f[0][0] * (f[1][1] * f[2][2] - f[1][2] * f[2][1]) -
                     f[0][1] * (f[1][0] * f[2][2] - f[1][2] * f[2][0]) +
                     f[0][2] * (f[1][0] * f[2][1] - f[1][1] * f[2][0]);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
            {
                int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
                m[i][j] = (float)((f[r0][c0] * f[r1][c1] - f[r0][c1] * f[r1][c0]) / det);
            }
        ready = true;
    }
    float Y = (float)y, U = (float)u - 128.0f, V = (float)v - 128.0f;
    *r = ClampRound(m[0][0] * Y + m[0][1] * U + m[0][2] * V);
    *g = ClampRound(m[1][0] * Y + m[1][1] * U + m[1][2] * V);
    *b = ClampRound(m[2][0] * Y + m[2][1] * U + m[2][2] * V);
}

// One decoder per family of formats; each writes width x height texels, rows of `width`.
struct Texels
{
    const BYTE* src;
    LONG pitch;
    DWORD width, height;
    DWORD* out;

    const BYTE* Row(DWORD y) const { return src + (size_t)y * pitch; }
    DWORD* Out(DWORD y) const { return out + (size_t)y * width; }
};

// Blue, green, red bytes, opaque; rows sampled as stored.
void DecodeRgb888(const Texels& t)
{
    for (DWORD y = 0; y < t.height; y++)
    {
        const BYTE* row = t.Row(y);
        DWORD* o = t.Out(y);
        for (DWORD x = 0; x < t.width; x++, row += 3)
            o[x] = Pack(255, row[2], row[1], row[0]);
    }
}

// Pairs of pixels sharing U and V: Y0 U Y1 V (YUY2) or U Y0 V Y1 (UYVY).
void DecodeYuv(const Texels& t, bool yuy2)
{
    for (DWORD y = 0; y < t.height; y++)
    {
        const BYTE* row = t.Row(y);
        DWORD* o = t.Out(y);
        for (DWORD x = 0; x < t.width; x++)
        {
            const BYTE* pair = row + (x / 2) * 4;
            DWORD Y = yuy2 ? pair[(x & 1) * 2] : pair[(x & 1) * 2 + 1];
            DWORD U = yuy2 ? pair[1] : pair[0];
            DWORD V = yuy2 ? pair[3] : pair[2];
            DWORD r, g, b;
            YuvToRgb(Y, U, V, &r, &g, &b);
            o[x] = Pack(255, r, g, b);
        }
    }
}

BOOL DecodeFourCC(DWORD cc, const Texels& t)
{
    if (cc == FOURCC_DXT1 || cc == FOURCC_DXT2 || cc == FOURCC_DXT3 || cc == FOURCC_DXT4 ||
        cc == FOURCC_DXT5)
    {
        DxtDecodeImage(cc, t.src, t.pitch, t.width, t.height, t.out, (LONG)(t.width * 4));
        return TRUE;
    }
    if (cc == FOURCC_RGB888)
    {
        DecodeRgb888(t);
        return TRUE;
    }
    const bool yuy2 = cc == MAKEFOURCC('Y', 'U', 'Y', '2'),
               uyvy = cc == MAKEFOURCC('U', 'Y', 'V', 'Y');
    if (!yuy2 && !uyvy)
        return FALSE;
    DecodeYuv(t, yuy2);
    return TRUE;
}

void DecodePalette(const Texels& t, bool four, const PALETTEENTRY* palette, BOOL paletteAlpha)
{
    DWORD lut[256];
    for (int i = 0; i < 256; i++)
        lut[i] = palette ? Pack(paletteAlpha ? palette[i].peFlags : 255, palette[i].peRed,
                                palette[i].peGreen, palette[i].peBlue)
                         : 0xff000000u;
    for (DWORD y = 0; y < t.height; y++)
    {
        const BYTE* row = t.Row(y);
        DWORD* o = t.Out(y);
        for (DWORD x = 0; x < t.width; x++)
            // 4-bit rows: the left pixel of each byte in the low nibble.
            o[x] = lut[four ? (row[x / 2] >> ((x & 1) * 4)) & 15 : row[x]];
    }
}

// A signed bump field: its shift and width in bits (0 when the mask is empty).
void SignedField(DWORD mask, int* shift, int* bits)
{
    *shift = *bits = 0;
    while (mask && !((mask >> *shift) & 1))
        (*shift)++;
    while ((mask >> (*shift + *bits)) & 1 && *bits < 32 - *shift)
        (*bits)++;
}

// du and dv are signed fields; luminance (when present) unsigned.
BOOL DecodeBump(const DDPIXELFORMAT* pf, const Texels& t, int bytes)
{
    const DWORD duMask = pf->dwBumpDuBitMask, dvMask = pf->dwBumpDvBitMask;
    int duShift, dvShift, duBits, dvBits;
    SignedField(duMask, &duShift, &duBits);
    SignedField(dvMask, &dvShift, &dvBits);
    if (duBits == 0 || dvBits == 0)
        return FALSE;
    Channel lum;
    lum.Init((pf->dwFlags & DDPF_BUMPLUMINANCE) ? pf->dwBumpLuminanceBitMask : 0);
    for (DWORD y = 0; y < t.height; y++)
    {
        const BYTE* row = t.Row(y);
        DWORD* o = t.Out(y);
        for (DWORD x = 0; x < t.width; x++)
        {
            DWORD v = ReadTexel(row + x * bytes, bytes);
            o[x] = Pack(255, SignedToBiased((v & duMask) >> duShift, duBits),
                        SignedToBiased((v & dvMask) >> dvShift, dvBits), lum.Get(v, 255));
        }
    }
    return TRUE;
}

// The common case, kept quick: 565.
void Decode565(const Texels& t)
{
    for (DWORD y = 0; y < t.height; y++)
    {
        const WORD* row = (const WORD*)t.Row(y);
        DWORD* o = t.Out(y);
        for (DWORD x = 0; x < t.width; x++)
        {
            DWORD c = row[x];
            DWORD cr = (c >> 11) & 31, cg = (c >> 5) & 63, cb = c & 31;
            o[x] = Pack(255, (cr << 3) | (cr >> 2), (cg << 2) | (cg >> 4), (cb << 3) | (cb >> 2));
        }
    }
}

// Masked channels: RGB, luminance (grey from one channel) or alpha only, with or without alpha.
BOOL DecodeMasked(const DDPIXELFORMAT* pf, const Texels& t, int bytes)
{
    const DWORD flags = pf->dwFlags;
    Channel r, g, b, a;
    const bool luminance = (flags & DDPF_LUMINANCE) != 0;
    if (luminance)
        r.Init(pf->dwLuminanceBitMask);
    else if (flags & DDPF_RGB)
        r.Init(pf->dwRBitMask);
    else if (flags & DDPF_ALPHA)
        r.Init(0);
    else
        return FALSE;
    g.Init(!luminance && (flags & DDPF_RGB) ? pf->dwGBitMask : 0);
    b.Init(!luminance && (flags & DDPF_RGB) ? pf->dwBBitMask : 0);
    a.Init((flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) ? pf->dwRGBAlphaBitMask : 0);
    if (!luminance && (flags & DDPF_RGB) && bytes == 2 && pf->dwRBitMask == 0xf800 &&
        pf->dwGBitMask == 0x07e0 && pf->dwBBitMask == 0x001f && !a.present)
    {
        Decode565(t);
        return TRUE;
    }
    for (DWORD y = 0; y < t.height; y++)
    {
        const BYTE* row = t.Row(y);
        DWORD* o = t.Out(y);
        for (DWORD x = 0; x < t.width; x++)
        {
            DWORD v = ReadTexel(row + x * bytes, bytes);
            DWORD red = r.Get(v, 255);
            DWORD green = luminance ? red : g.Get(v, 255);
            DWORD blue = luminance ? red : b.Get(v, 255);
            o[x] = Pack(a.Get(v, 255), red, green, blue);
        }
    }
    return TRUE;
}

} // namespace

BOOL RasterDecodeTexels(const DDPIXELFORMAT* pf, const BYTE* src, LONG pitch, DWORD width,
                        DWORD height, const PALETTEENTRY* palette, BOOL paletteAlpha, DWORD* out)
{
    if (!pf || !src || !out)
        return FALSE;
    const Texels t = {src, pitch, width, height, out};
    const DWORD flags = pf->dwFlags;
    if (flags & DDPF_FOURCC)
        return DecodeFourCC(pf->dwFourCC, t);
    if (flags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8))
    {
        DecodePalette(t, (flags & DDPF_PALETTEINDEXED4) != 0, palette, paletteAlpha);
        return TRUE;
    }
    const int bytes = (int)(pf->dwRGBBitCount + 7) / 8;
    if (bytes < 1 || bytes > 4)
        return FALSE;
    if (flags & DDPF_BUMPDUDV)
        return DecodeBump(pf, t, bytes);
    return DecodeMasked(pf, t, bytes);
}
