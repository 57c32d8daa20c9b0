// DDS files in: the top level of a DXT file decoded by DirectDraw (a blit from the
// compressed surface to a 32-bit one, as the platform decompresses for a device), of an
// uncompressed RGB file by its masks, of a palettised file through its palette.
#include "glimtex.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace
{

// A DDS file is read whole; no texture of the toolkit's sizes comes near this.
const size_t DDS_READ_LIMIT = (size_t)1 << 30;

// Channel value of `mask` in `v`, widened to 8 bits; `none` when the mask is empty.
BYTE Channel(DWORD v, DWORD mask, BYTE none)
{
    if (!mask)
        return none;
    int shift = 0;
    while (!((mask >> shift) & 1))
        shift++;
    const DWORD top = mask >> shift;
    return (BYTE)((((v & mask) >> shift) * 255 + top / 2) / top);
}

// Stores one pixel (x, y from the top) into the toolkit's bottom-up pictures.
void Store(GlimtexPicture* p, LONG x, LONG y, BYTE r, BYTE g, BYTE b, BYTE a)
{
    const size_t row = (size_t)(p->colour.bmHeight - 1 - y);
    BYTE* c = (BYTE*)p->colour.bmBits + row * p->colour.bmWidthBytes + 3 * x;
    c[0] = b;
    c[1] = g;
    c[2] = r;
    ((BYTE*)p->alpha.bmBits)[row * p->alpha.bmWidthBytes + 3 * x + 2] = a;
}

void DecodeRgb(const DdsHeader& h, const BYTE* data, const BYTE* palette, GlimtexPicture* p)
{
    const DWORD bytes = palette ? 1 : h.bitCount / 8;
    const DWORD aMask = (h.pfFlags & DDPF_ALPHAPIXELS) ? h.aMask : 0;
    for (LONG y = 0; y < (LONG)h.height; y++)
        for (LONG x = 0; x < (LONG)h.width; x++)
        {
            const BYTE* s = data + ((size_t)y * h.width + x) * bytes;
            DWORD v = 0;
            for (DWORD i = 0; i < bytes; i++)
                v |= (DWORD)s[i] << (8 * i);
            if (palette)
                Store(p, x, y, palette[4 * v], palette[4 * v + 1], palette[4 * v + 2], 255);
            else
                Store(p, x, y, Channel(v, h.rMask, 0), Channel(v, h.gMask, 0),
                      Channel(v, h.bMask, 0), Channel(v, aMask, 255));
        }
}

// Copies rows of `rowBytes` into or out of a locked surface.
bool CopyRows(LPDIRECTDRAWSURFACE7 s, BYTE* data, DWORD rows, DWORD rowBytes, bool into)
{
    DDSURFACEDESC2 sd;
    memset(&sd, 0, sizeof(sd));
    sd.dwSize = sizeof(sd);
    if (FAILED(s->Lock(NULL, &sd, DDLOCK_WAIT, NULL)))
        return false;
    for (DWORD r = 0; r < rows; r++)
    {
        BYTE* line = (BYTE*)sd.lpSurface + (size_t)r * sd.lPitch;
        if (into)
            memcpy(line, data + (size_t)r * rowBytes, rowBytes);
        else
            memcpy(data + (size_t)r * rowBytes, line, rowBytes);
    }
    s->Unlock(NULL);
    return true;
}

bool DecodeDxt(const DdsHeader& h, const BYTE* data, GlimtexPicture* p)
{
    const DDPIXELFORMAT dxt = GlimtexPixelFormat(DDPF_FOURCC, h.fourCC, 0, 0, 0, 0, 0);
    const DDPIXELFORMAT argb = GlimtexPixelFormat(DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0xFF0000,
                                                  0xFF00, 0xFF, 0xFF000000);
    LPDIRECTDRAWSURFACE7 compressed = GlimtexMakeSurface(h.width, h.height, dxt),
                         plain = GlimtexMakeSurface(h.width, h.height, argb);
    const DWORD blockRow = (h.width + 3) / 4 * (h.fourCC == MAKEFOURCC('D', 'X', 'T', '1') ? 8 : 16);
    std::vector<BYTE> pixels((size_t)h.width * h.height * 4);
    bool ok = compressed && plain &&
              CopyRows(compressed, (BYTE*)data, (h.height + 3) / 4, blockRow, true) &&
              SUCCEEDED(plain->Blt(NULL, compressed, NULL, DDBLT_WAIT, NULL)) &&
              CopyRows(plain, pixels.data(), h.height, h.width * 4, false);
    if (compressed)
        compressed->Release();
    if (plain)
        plain->Release();
    for (size_t i = 0; ok && i < (size_t)h.width * h.height; i++)
    {
        const BYTE* s = &pixels[4 * i];
        Store(p, (LONG)(i % h.width), (LONG)(i / h.width), s[2], s[1], s[0], s[3]);
    }
    return ok;
}

// The alpha picture stays only when some pixel is not fully opaque.
void DropOpaqueAlpha(GlimtexPicture* p)
{
    const BYTE* a = (const BYTE*)p->alpha.bmBits;
    for (LONG y = 0; y < p->alpha.bmHeight; y++)
        for (LONG x = 0; x < p->alpha.bmWidth; x++)
            if (a[(size_t)y * p->alpha.bmWidthBytes + 3 * x + 2] != 255)
                return;
    free(p->alpha.bmBits);
    memset(&p->alpha, 0, sizeof(p->alpha));
}

} // namespace

bool GlimtexReadDdsPicture(const char* path, GlimtexPicture* p, std::string* reason)
{
    std::vector<BYTE> file = GlimtexReadWholeFile(path, DDS_READ_LIMIT, reason);
    DdsHeader h;
    if (file.empty() || !DdsParseHeader(file.data(), file.size(), &h, reason))
        return false;
    const bool rgb = (h.pfFlags & DDPF_RGB) && (h.bitCount == 16 || h.bitCount == 24 ||
                                                 h.bitCount == 32 || h.bitCount == 8);
    const bool pal = (h.pfFlags & DDPF_PALETTEINDEXED8) != 0;
    const bool dxt = (h.pfFlags & DDPF_FOURCC) && DdsLevelBytes(h, 1, 1) != 0;
    if (!rgb && !pal && !dxt)
    {
        *reason = "a DDS format glimtex does not read (it reads DXT1-5, RGB and 8-bit palettes)";
        return false;
    }
    const size_t start = DdsHeaderBytes() + DdsPaletteBytes(h);
    const size_t need = pal ? (size_t)h.width * h.height : DdsLevelBytes(h, h.width, h.height);
    if (file.size() < start + need)
    {
        *reason = "the file ends before its first level does";
        return false;
    }
    if (!GlimtexAllocBitmap(&p->colour, (LONG)h.width, (LONG)h.height) ||
        !GlimtexAllocBitmap(&p->alpha, (LONG)h.width, (LONG)h.height))
    {
        GlimtexFreePicture(p);
        *reason = "not enough memory";
        return false;
    }
    bool ok = true;
    if (dxt)
        ok = DecodeDxt(h, file.data() + start, p);
    else
        DecodeRgb(h, file.data() + start, pal ? file.data() + DdsHeaderBytes() : NULL, p);
    if (!ok)
    {
        GlimtexFreePicture(p);
        *reason = "DirectDraw cannot decode it";
        return false;
    }
    DropOpaqueAlpha(p);
    return true;
}
