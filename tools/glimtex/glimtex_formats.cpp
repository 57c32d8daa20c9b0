// The formats glimtex writes, by their names on the command line.
#include "glimtex.h"

#include <string.h>

#include "d3dtexture.h"

// Builds DirectDraw pixel format descriptions and keeps the table of writable formats that
// command-line names select. A lookup hands out a pointer into that table; the option parser
// stores it and the conversion reads it later. The two tests at the end judge an entry by its
// surface description, not by its name.
DDPIXELFORMAT GlimtexPixelFormat(DWORD flags, DWORD fourCC, DWORD bits, DWORD r, DWORD g, DWORD b,
                                 DWORD a)
{
    DDPIXELFORMAT pf;
    memset(&pf, 0, sizeof(pf));
    pf.dwSize = sizeof(pf);
    pf.dwFlags = flags;
    pf.dwFourCC = fourCC;
    pf.dwRGBBitCount = bits;
    pf.dwRBitMask = r;
    pf.dwGBitMask = g;
    pf.dwBBitMask = b;
    pf.dwRGBAlphaBitMask = a;
    return pf;
}

namespace
{

// Marks the entries whose alpha mask counts; the plain DDPF_RGB entries pass 0 for that mask.
const DWORD RGBA = DDPF_RGB | DDPF_ALPHAPIXELS;

// The 24-bit formats are built as the toolkit's own "0888" texture (blue, green, red bytes,
// rows in the picture's stored order), which is what a 24-bit DDS or BMP file holds.
const GlimtexFormat s_formats[] = {
    {"dxt1", GlimtexPixelFormat(DDPF_FOURCC, D3DTFOURCC_DXT1, 0, 0, 0, 0, 0), 0, 8, true, false},
    {"dxt3", GlimtexPixelFormat(DDPF_FOURCC, D3DTFOURCC_DXT3, 0, 0, 0, 0, 0), 0, 16, true, false},
    {"dxt5", GlimtexPixelFormat(DDPF_FOURCC, D3DTFOURCC_DXT5, 0, 0, 0, 0, 0), 0, 16, true, false},
    {"565", GlimtexPixelFormat(DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0), 16, 0, false, false},
    {"555", GlimtexPixelFormat(DDPF_RGB, 0, 16, 0x7C00, 0x03E0, 0x001F, 0), 16, 0, false, false},
    {"1555", GlimtexPixelFormat(RGBA, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000), 16, 0, true, false},
    {"4444", GlimtexPixelFormat(RGBA, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000), 16, 0, true, false},
    {"888", GlimtexPixelFormat(DDPF_FOURCC, D3DTFOURCC_0888, 24, 0xFF0000, 0xFF00, 0xFF, 0), 24, 0,
     false, false},
    {"8888", GlimtexPixelFormat(RGBA, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 32, 0, true,
     false},
    {"p8", GlimtexPixelFormat(DDPF_PALETTEINDEXED8, 0, 8, 0, 0, 0, 0), 8, 0, false, false},
    {"bmp", GlimtexPixelFormat(DDPF_FOURCC, D3DTFOURCC_0888, 24, 0xFF0000, 0xFF00, 0xFF, 0), 24, 0,
     false, true},
};

} // namespace

const GlimtexFormat* GlimtexFindFormat(const char* name)
{
    // The match is exact and case-sensitive, so "DXT1" finds nothing. The pointer stays valid for
    // the whole run and must not be freed.
    for (const GlimtexFormat& f : s_formats)
        if (strcmp(f.name, name) == 0)
            return &f;
    return NULL;
}

const char* GlimtexFormatNames(void)
{
    // Written out by hand, so a format added to or removed from s_formats must be changed here
    // too.
    return "dxt1 dxt3 dxt5 565 555 1555 4444 888 8888 p8 bmp";
}

bool GlimtexIsPalette(const GlimtexFormat* f)
{
    return (f->surface.dwFlags & DDPF_PALETTEINDEXED8) != 0;
}

bool GlimtexIs888(const GlimtexFormat* f)
{
    // True for both "888" and "bmp", whose surface descriptions are the same; only the entry's bmp
    // field tells them apart.
    return (f->surface.dwFlags & DDPF_FOURCC) && f->surface.dwFourCC == D3DTFOURCC_0888;
}
