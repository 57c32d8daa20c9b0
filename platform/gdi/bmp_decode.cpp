// bmp_decode.cpp: BMP files into DIB sections, for LoadImageA.
//
// Accepted: core (OS/2 1.x), info, the 52/56-byte info variants, OS/2 2.x (its first 40 bytes),
// V4 and V5 headers; 1, 4, 8, 16, 24 and 32 bits per pixel; BI_RGB, BI_RLE8, BI_RLE4,
// BI_BITFIELDS; bottom-up and top-down rows; a colour table shorter than the depth allows.
// The result keeps the stored depth (RLE pictures become plain 8- or 4-bit ones), with rows
// bottom-up and padded to 4 bytes, and the file's colour table; 16- and 32-bit pictures whose
// masks are not 5-5-5, 5-6-5 or 8-8-8 (or that have an alpha mask) become 32-bit A8R8G8B8
// ones, every channel scaled to 8 bits.
//
// Everything read is checked against the file's size first; a picture larger than
// GDI_MAX_DIMENSION on a side or GDI_MAX_PIXELS in all is refused before anything is
// allocated. A refusal writes one line "LoadImageA : <name>: <fault>\n".
#include <windows.h>

#include "gdi/gdi_internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace
{
DWORD U32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}
WORD U16(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

HBITMAP Refuse(const char* name, const char* fault)
{
    char line[400];
    snprintf(line, sizeof line, "LoadImageA : %.250s: %s\n", name ? name : "(bitmap)", fault);
    OutputDebugStringA(line);
    return NULL;
}

// Channel masks of a 16- or 32-bit picture: red, green, blue, and alpha (0: none).
struct Channels
{
    DWORD rgb[3];
    DWORD alpha;
};

const DWORD kStandardMasks[3] = {0xFF0000, 0x00FF00, 0x0000FF};

bool Contiguous(DWORD m)
{
    while (!(m & 1))
        m >>= 1;
    return (m & (m + 1)) == 0; // one run of set bits
}

// Checks red, green, blue and alpha masks (alpha may be 0); NULL or the fault.
const char* ReadMasks(const DWORD masks[4], int bpp, Channels* out)
{
    DWORD all = 0;
    for (int c = 0; c < 4; c++)
    {
        DWORD m = masks[c];
        if (!m)
        {
            if (c < 3)
                return "bad colour masks: a channel has no bits";
            continue;
        }
        if (bpp == 16 && m > 0xFFFF)
            return "bad colour masks: a mask is wider than the pixel";
        if (!Contiguous(m))
            return "bad colour masks: a mask is not one run of bits";
        if (all & m)
            return "bad colour masks: two masks overlap";
        all |= m;
    }
    memcpy(out->rgb, masks, sizeof out->rgb);
    out->alpha = masks[3];
    return NULL;
}

// Whether the rest of GDI reads these pixels as they are: 5-5-5 or 5-6-5 at 16 bits, 8-8-8
// at 32, without alpha.
bool Native(const Channels& c, int bpp)
{
    if (c.alpha)
        return false;
    if (bpp == 32)
        return memcmp(c.rgb, kStandardMasks, sizeof c.rgb) == 0;
    return c.rgb[2] == 0x001F && ((c.rgb[0] == 0x7C00 && c.rgb[1] == 0x03E0) ||
                                  (c.rgb[0] == 0xF800 && c.rgb[1] == 0x07E0));
}

// One channel of a pixel as 8 bits, rounded to the nearest level.
DWORD Channel8(DWORD pixel, DWORD mask)
{
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        shift++;
    uint64_t top = mask >> shift;
    uint64_t v = (pixel & mask) >> shift;
    return (DWORD)((v * 255 + top / 2) / top);
}

// A row of 16- or 32-bit pixels with any masks into A8R8G8B8 (alpha 0 without an alpha mask).
void ConvertRow(const BYTE* src, int bpp, LONG width, const Channels& c, DWORD* out)
{
    for (LONG x = 0; x < width; x++)
    {
        DWORD v = bpp == 16 ? U16(src + 2 * (size_t)x) : U32(src + 4 * (size_t)x);
        out[x] = (Channel8(v, c.alpha) << 24) | (Channel8(v, c.rgb[0]) << 16) |
                 (Channel8(v, c.rgb[1]) << 8) | Channel8(v, c.rgb[2]);
    }
}

// The decoded picture (bottom-up rows in `bits`, which it takes over) as a DIB section.
HBITMAP Deliver(const char* name, LONG width, LONG rows, int bpp, DWORD compression,
                const DWORD masks[3], const RGBQUAD* table, int colours, BYTE* bits)
{
    BITMAPINFOHEADER out;
    memset(&out, 0, sizeof out);
    out.biSize = sizeof out;
    out.biWidth = width;
    out.biHeight = rows;
    out.biPlanes = 1;
    out.biBitCount = (WORD)bpp;
    out.biCompression = compression;
    out.biClrUsed = (DWORD)colours;
    HBITMAP bitmap = GdiCreateDibFromHeader(&out, masks, table, colours, bits);
    if (!bitmap)
    {
        free(bits);
        return Refuse(name, "out of memory");
    }
    return bitmap;
}

// RLE decoding into bottom-up rows (row 0 = bottom, as stored). Returns NULL or the fault.
const char* DecodeRle(const BYTE* src, size_t size, int bpp, LONG width, LONG rows, BYTE* out,
                      size_t pitch)
{
    size_t i = 0;
    LONG x = 0, y = 0;
    auto put = [&](unsigned index)
    {
        BYTE* row = out + pitch * (size_t)y;
        if (bpp == 8)
            row[x] = (BYTE)index;
        else
            row[x / 2] = (BYTE)((x & 1) ? ((row[x / 2] & 0xF0) | (index & 15))
                                        : ((row[x / 2] & 0x0F) | ((index & 15) << 4)));
        x++;
    };
    for (;;)
    {
        if (i + 2 > size)
            return "RLE data truncated";
        BYTE count = src[i], value = src[i + 1];
        i += 2;
        if (count)
        {
            if (y >= rows)
                return "RLE run past the end of the picture";
            if (x + count > width)
                return "RLE run past the end of a row";
            for (int k = 0; k < count; k++)
                put(bpp == 8 ? value : (k & 1) ? (value & 15) : (value >> 4));
            continue;
        }
        if (value == 0) // end of line
        {
            x = 0;
            y++;
            continue;
        }
        if (value == 1) // end of picture
            return NULL;
        if (value == 2) // delta
        {
            if (i + 2 > size)
                return "RLE data truncated";
            x += src[i];
            y += src[i + 1];
            i += 2;
            if (x > width || y > rows || (y == rows && x > 0))
                return "RLE delta past the end of the picture";
            continue;
        }
        // Absolute run of `value` pixels, padded to a 16-bit boundary.
        size_t bytes = bpp == 8 ? value : (value + 1u) / 2;
        if (i + bytes > size)
            return "RLE data truncated";
        if (y >= rows)
            return "RLE run past the end of the picture";
        if (x + value > width)
            return "RLE run past the end of a row";
        for (int k = 0; k < value; k++)
            put(bpp == 8 ? src[i + k] : (k & 1) ? (src[i + k / 2] & 15) : (src[i + k / 2] >> 4));
        i += (bytes + 1) & ~(size_t)1;
    }
}

// What the file and bitmap headers say.
struct BmpHeader
{
    const BYTE* h; // the bitmap header, in the file
    DWORD offBits, hsize;
    LONG width, height, rows;
    WORD bpp;
    DWORD compression, used;
    BOOL rle;
};

// The file and bitmap headers, checked. NULL, or what is wrong with them.
const char* ReadBmpHeader(const BYTE* data, size_t size, BmpHeader* b)
{
    if (!data || size < 14 + 12)
        return "file too short for a bitmap";
    if (data[0] != 'B' || data[1] != 'M')
        return "not a BMP file";
    b->offBits = U32(data + 10);
    DWORD hsize = b->hsize = U32(data + 14);
    if (hsize != 12 && hsize != 40 && hsize != 52 && hsize != 56 && hsize != 64 && hsize != 108 &&
        hsize != 124)
        return "unknown header size";
    if (14 + (size_t)hsize > size)
        return "header truncated";
    const BYTE* h = b->h = data + 14;
    WORD planes;
    b->compression = BI_RGB;
    b->used = 0;
    if (hsize == 12)
    {
        b->width = (LONG)U16(h + 4);
        b->height = (LONG)(short)U16(h + 6);
        planes = U16(h + 8);
        b->bpp = U16(h + 10);
    }
    else
    {
        b->width = (LONG)U32(h + 4);
        b->height = (LONG)U32(h + 8);
        planes = U16(h + 12);
        b->bpp = U16(h + 14);
        b->compression = U32(h + 16);
        b->used = U32(h + 32);
    }
    if (planes != 1)
        return "plane count is not 1";
    if (b->width <= 0 || b->height == 0 || b->height == (LONG)0x80000000)
        return "width or height not positive";
    b->rows = b->height < 0 ? -b->height : b->height;
    if (b->width > GDI_MAX_DIMENSION || b->rows > GDI_MAX_DIMENSION ||
        (int64_t)b->width * b->rows > GDI_MAX_PIXELS)
        return "picture too large";
    WORD bpp = b->bpp;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return "unsupported bits per pixel";
    DWORD compression = b->compression;
    b->rle = compression == BI_RLE8 || compression == BI_RLE4;
    if (compression > BI_BITFIELDS || (compression == BI_RLE8 && bpp != 8) ||
        (compression == BI_RLE4 && bpp != 4) ||
        (compression == BI_BITFIELDS && bpp != 16 && bpp != 32))
        return "compression does not match the depth";
    if (b->rle && b->height < 0)
        return "compressed picture stored top-down";
    return NULL;
}

// Colour masks: any contiguous, non-overlapping channels inside the pixel. The three (and
// alpha) masks of the 52-byte and later headers are part of the header; an info header
// is followed by three. `tableAt` moves past masks that follow the header. NULL, or what is
// wrong with them.
const char* ReadBmpChannels(const BYTE* data, size_t size, const BmpHeader* b, Channels* channels,
                            size_t* tableAt)
{
    memset(channels, 0, sizeof *channels);
    if (b->compression == BI_BITFIELDS)
    {
        DWORD masks[4] = {0, 0, 0, 0};
        if (b->hsize >= 52 && b->hsize != 64)
        {
            for (int c = 0; c < 3; c++)
                masks[c] = U32(b->h + 40 + 4 * c);
            if (b->hsize >= 56)
                masks[3] = U32(b->h + 52);
        }
        else
        {
            if (*tableAt + 12 > size)
                return "colour masks past the end of the file";
            for (int c = 0; c < 3; c++)
                masks[c] = U32(data + *tableAt + 4 * c);
            *tableAt += 12;
        }
        return ReadMasks(masks, b->bpp, channels);
    }
    if (b->bpp == 16)
        *channels = Channels{{0x7C00, 0x03E0, 0x001F}, 0};
    else if (b->bpp == 32)
        *channels = Channels{{0xFF0000, 0x00FF00, 0x0000FF}, 0};
    return NULL;
}

// Colour table: as many entries as the header says (all the depth allows when it says 0).
// A count the header gives must fit in the file; a table the header leaves open (or a
// core header's, which has no count) ends where the pixels start. NULL, or what is wrong.
const char* ReadBmpColours(const BYTE* data, size_t size, const BmpHeader* b, size_t tableAt,
                           RGBQUAD table[256], int* colours)
{
    DWORD most = 1u << b->bpp;
    if (b->used > most)
        return "colour table longer than the depth allows";
    int count = (int)(b->used ? b->used : most);
    size_t entry = b->hsize == 12 ? 3 : 4;
    size_t end = tableAt + entry * (size_t)count;
    if (b->used && end > size)
        return "colour table past the end of the file";
    if (end > b->offBits)
        count = b->offBits > tableAt ? (int)(((size_t)b->offBits - tableAt) / entry) : 0;
    if (count == 0)
        return "palette picture without colours";
    for (int i = 0; i < count; i++)
    {
        const BYTE* p = data + tableAt + entry * (size_t)i;
        table[i].rgbBlue = p[0];
        table[i].rgbGreen = p[1];
        table[i].rgbRed = p[2];
        table[i].rgbReserved = 0;
    }
    *colours = count;
    return NULL;
}

// The DIB section of the checked file: its pixels copied bottom-up, decompressed, or (masks
// the rest of GDI does not read) turned into 32-bit pixels.
HBITMAP DecodeBmpPixels(const char* name, const BmpHeader* b, const Channels& channels,
                        const RGBQUAD* table, int colours, const BYTE* pixels, size_t available)
{
    const LONG width = b->width, rows = b->rows, height = b->height;
    const WORD bpp = b->bpp;
    size_t pitch = (((size_t)width * bpp + 31) / 32) * 4;
    size_t bytes = pitch * (size_t)rows;
    if (!b->rle && available < bytes)
        return Refuse(name, "pixel data truncated");

    // Masks the rest of GDI does not read (any but 5-5-5, 5-6-5 and 8-8-8, or with alpha)
    // are turned into 32-bit pixels with 8-bit channels.
    if ((bpp == 16 || bpp == 32) && !Native(channels, bpp))
    {
        size_t outPitch = (size_t)width * 4;
        BYTE* bits = GdiAllocBits(outPitch * (size_t)rows, FALSE);
        if (!bits)
            return Refuse(name, "out of memory");
        for (LONG y = 0; y < rows; y++)
        {
            LONG to = height > 0 ? y : rows - 1 - y;
            ConvertRow(pixels + pitch * (size_t)y, bpp, width, channels,
                       (DWORD*)(bits + outPitch * (size_t)to));
        }
        return Deliver(name, width, rows, 32, BI_BITFIELDS, kStandardMasks, NULL, 0, bits);
    }

    // Uncompressed rows are copied whole (padding included), so only RLE needs a cleared start.
    BYTE* bits = GdiAllocBits(bytes, b->rle);
    if (!bits)
        return Refuse(name, "out of memory");
    if (b->rle)
    {
        const char* fault = DecodeRle(pixels, available, bpp, width, rows, bits, pitch);
        if (fault)
        {
            GdiFreeBits(bits, bytes);
            return Refuse(name, fault);
        }
    }
    else if (height > 0)
        memcpy(bits, pixels, bytes);
    else
        for (LONG y = 0; y < rows; y++) // top-down file: turn it bottom-up
            memcpy(bits + pitch * (size_t)(rows - 1 - y), pixels + pitch * (size_t)y, pitch);

    return Deliver(name, width, rows, bpp, b->compression == BI_BITFIELDS ? BI_BITFIELDS : BI_RGB,
                   channels.rgb, bpp <= 8 ? table : NULL, colours, bits);
}
} // namespace

HBITMAP GdiDecodeBmp(const BYTE* data, size_t size, const char* name)
{
    BmpHeader b;
    const char* fault = ReadBmpHeader(data, size, &b);
    if (fault)
        return Refuse(name, fault);
    Channels channels;
    size_t tableAt = 14 + b.hsize;
    fault = ReadBmpChannels(data, size, &b, &channels, &tableAt);
    if (fault)
        return Refuse(name, fault);

    // The pixel data lies inside the file, after the headers and masks.
    if (b.offBits >= size)
        return Refuse(name, "pixel data offset past the end of the file");
    if (b.offBits < tableAt)
        return Refuse(name, "pixel data overlaps the header");

    RGBQUAD table[256];
    int colours = 0;
    if (b.bpp <= 8)
    {
        fault = ReadBmpColours(data, size, &b, tableAt, table, &colours);
        if (fault)
            return Refuse(name, fault);
    }
    return DecodeBmpPixels(name, &b, channels, table, colours, data + b.offBits, size - b.offBits);
}
