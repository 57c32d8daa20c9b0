// glimtex info FILE.dds: what a DDS file holds, header field by field, and whether the file
// has all the bytes its levels need.
#include "glimtex.h"

#include <stdio.h>
#include <string.h>

namespace
{

// Prints the parsed header of each DDS file named on the command line and compares the file's size
// with what its levels need. A file is read whole and its header parsed before anything is
// printed; the fields go to standard output and complaints to standard error. Flag words are
// spelled out from tables of bit and name pairs that share one printing template. A bad file does
// not stop the ones after it, but it decides the exit status.
struct FlagName
{
    DWORD bit;
    const char* name;
};

const FlagName s_surfaceFlags[] = {
    {DDSD_CAPS, "DDSD_CAPS"},           {DDSD_HEIGHT, "DDSD_HEIGHT"},
    {DDSD_WIDTH, "DDSD_WIDTH"},         {DDSD_PITCH_FLAG, "DDSD_PITCH"},
    {DDSD_PIXELFORMAT, "DDSD_PIXELFORMAT"}, {DDSD_MIPMAPCOUNT, "DDSD_MIPMAPCOUNT"},
    {DDSD_LINEARSIZE_FLAG, "DDSD_LINEARSIZE"}, {0x00800000, "DDSD_DEPTH"}};
const FlagName s_pixelFlags[] = {{DDPF_ALPHAPIXELS, "DDPF_ALPHAPIXELS"},
                                 {0x00000002, "DDPF_ALPHA"},
                                 {DDPF_FOURCC, "DDPF_FOURCC"},
                                 {DDPF_PALETTEINDEXED8, "DDPF_PALETTEINDEXED8"},
                                 {DDPF_RGB, "DDPF_RGB"},
                                 {DDPF_LUMINANCE, "DDPF_LUMINANCE"}};
const FlagName s_caps[] = {{DDSCAPS_COMPLEX, "DDSCAPS_COMPLEX"},
                           {DDSCAPS_TEXTURE, "DDSCAPS_TEXTURE"},
                           {DDSCAPS_MIPMAP, "DDSCAPS_MIPMAP"}};

// N is deduced from the table, so a table can grow with no other change. A bit without an entry
// shows only in the hexadecimal value.
template <size_t N> void PrintFlags(const char* title, DWORD v, const FlagName (&names)[N])
{
    printf("%s: 0x%08X", title, (unsigned)v);
    for (const FlagName& f : names)
        if (v & f.bit)
            printf(" %s", f.name);
    printf("\n");
}

void PrintFormat(const DdsHeader& h)
{
    if (h.pfFlags & DDPF_FOURCC)
    {
        char code[5];
        for (int i = 0; i < 4; i++)
        {
            // The first character sits in the lowest byte: DXT1 is stored as 0x31545844, so i = 0
            // gives 0x44, 'D'. Bytes outside printable ASCII become '?', which keeps control
            // characters from a file off the terminal.
            const char c = (char)(h.fourCC >> (8 * i));
            code[i] = c >= 32 && c < 127 ? c : '?';
        }
        code[4] = '\0';
        printf("Format: %s\n", code);
    }
    else if (h.pfFlags & DDPF_PALETTEINDEXED8)
        printf("Format: P8 (8-bit palettised)\n");
    else
        printf("Format: RGB%s %u bits (red 0x%08X, green 0x%08X, blue 0x%08X, alpha 0x%08X)\n",
               (h.pfFlags & DDPF_ALPHAPIXELS) ? "A" : "", (unsigned)h.bitCount,
               (unsigned)h.rMask, (unsigned)h.gMask, (unsigned)h.bMask,
               (h.pfFlags & DDPF_ALPHAPIXELS) ? (unsigned)h.aMask : 0u);
}

// Bytes the levels need, or 0 for a format we cannot size.
size_t LevelsBytes(const DdsHeader& h, DWORD levels)
{
    size_t total = 0;
    DWORD w = h.width, ht = h.height;
    for (DWORD i = 0; i < levels; i++)
    {
        // A palettised level takes one byte a pixel and is sized here; the other formats go
        // through DdsLevelBytes.
        const size_t n = (h.pfFlags & DDPF_PALETTEINDEXED8) ? (size_t)w * ht
                                                            : DdsLevelBytes(h, w, ht);
        // One level without a size makes the whole sum unknown, so 0 is returned and not a partial
        // total.
        if (n == 0)
            return 0;
        total += n;
        // Each side halves, rounding down, and stops at 1. A palettised 8 x 2 picture with four
        // levels goes 8 x 2, 4 x 1, 2 x 1, 1 x 1 and needs 16 + 4 + 2 + 1 = 23 bytes.
        w = w > 1 ? w / 2 : 1;
        ht = ht > 1 ? ht / 2 : 1;
    }
    return total;
}

int InfoOne(const char* path)
{
    std::string reason;
    std::vector<BYTE> file = GlimtexReadWholeFile(path, (size_t)1 << 30, &reason);
    DdsHeader h;
    if (file.empty() || !DdsParseHeader(file.data(), file.size(), &h, &reason))
    {
        fprintf(stderr, "glimtex: %s: %s\n", path, reason.c_str());
        return GLIMTEX_BAD_INPUT;
    }
    // A count of 0 in the header still means one level, the picture itself.
    const DWORD levels = h.mipMapCount ? h.mipMapCount : 1;
    printf("File: %s\n", path);
    printf("Width: %u\nHeight: %u\n", (unsigned)h.width, (unsigned)h.height);
    PrintFormat(h);
    printf("Mipmap count: %u\n", (unsigned)levels);
    PrintFlags("Flags", h.flags, s_surfaceFlags);
    // One header field serves both meanings; the flag says which of them was stored.
    printf("%s: %u\n", (h.flags & DDSD_LINEARSIZE_FLAG) ? "Linear size" : "Pitch",
           (unsigned)h.pitchOrLinearSize);
    PrintFlags("Pixel format flags", h.pfFlags, s_pixelFlags);
    PrintFlags("Caps", h.caps, s_caps);
    printf("Caps 2: 0x%08X\n", (unsigned)h.caps2);
    // The palette lies between the header and the first level, so it counts towards the size.
    // Bytes beyond this sum are accepted.
    const size_t need = DdsHeaderBytes() + DdsPaletteBytes(h) + LevelsBytes(h, levels);
    // Equality means neither palette nor levels added a byte, which is how a format without a
    // known size shows up here.
    if (need == DdsHeaderBytes())
        printf("Data: %zu bytes (a format glimtex cannot size)\n", file.size() - need);
    else if (file.size() < need)
    {
        fprintf(stderr, "glimtex: %s: truncated: its levels need %zu bytes, the file has %zu\n",
                path, need, file.size());
        return GLIMTEX_BAD_INPUT;
    }
    else
        printf("Data: %zu bytes, complete\n", need - DdsHeaderBytes());
    return GLIMTEX_OK;
}

} // namespace

int GlimtexInfo(int argc, char** argv)
{
    if (argc < 3)
    {
        fprintf(stderr, "glimtex: info needs a DDS file\nTry 'glimtex --help'.\n");
        return GLIMTEX_USAGE;
    }
    int status = GLIMTEX_OK;
    for (int i = 2; i < argc; i++)
    {
        if (i > 2)
            printf("\n");
        // The failure sticks in status while the loop goes on to the next file.
        if (InfoOne(argv[i]) != GLIMTEX_OK)
            status = GLIMTEX_BAD_INPUT;
    }
    return status;
}
