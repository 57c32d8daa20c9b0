// The DDS file: a magic number, a 124-byte header (the surface description: flags, size,
// pitch or linear size, mipmap count, pixel format, caps), then the levels one after the
// other, largest first; a palettised file has its 256 entries between header and levels.
#include "glimtex.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace
{

// Translates between DDS header bytes and DdsHeader fields, works out how many bytes a level or
// palette takes, and loads whole files into memory. Storing and parsing share one table of file
// offsets and the byte helpers Put and Get, which fix little-endian order whatever the host's
// order or the buffer's alignment. Neither helper checks bounds, so a caller has to guarantee 128
// bytes first. The size functions work from a filled DdsHeader alone and read no file data.
void Put(BYTE* out, size_t offset, DWORD v)
{
    out[offset] = (BYTE)v;
    out[offset + 1] = (BYTE)(v >> 8);
    out[offset + 2] = (BYTE)(v >> 16);
    out[offset + 3] = (BYTE)(v >> 24);
}

DWORD Get(const BYTE* in, size_t offset)
{
    // Each byte is widened to DWORD before its shift; as a promoted int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return (DWORD)in[offset] | (DWORD)in[offset + 1] << 8 | (DWORD)in[offset + 2] << 16 |
           (DWORD)in[offset + 3] << 24;
}

// Offsets from the start of the file (the magic number takes the first four bytes).
enum
{
    AT_SIZE = 4,
    AT_FLAGS = 8,
    AT_HEIGHT = 12,
    AT_WIDTH = 16,
    AT_PITCH = 20,
    AT_DEPTH = 24,
    AT_MIPS = 28,
    // The bytes from 32 to 75 have no name here: they are written as zero and ignored when
    // parsing.
    AT_PF_SIZE = 76,
    AT_PF_FLAGS = 80,
    AT_FOURCC = 84,
    AT_BITS = 88,
    AT_RMASK = 92,
    AT_GMASK = 96,
    AT_BMASK = 100,
    AT_AMASK = 104,
    AT_CAPS = 108,
    AT_CAPS2 = 112,
    HEADER_END = 128
};

bool IsDxt(DWORD fourCC)
{
    return fourCC == MAKEFOURCC('D', 'X', 'T', '1') || fourCC == MAKEFOURCC('D', 'X', 'T', '2') ||
           fourCC == MAKEFOURCC('D', 'X', 'T', '3') || fourCC == MAKEFOURCC('D', 'X', 'T', '4') ||
           fourCC == MAKEFOURCC('D', 'X', 'T', '5');
}

} // namespace

void DdsStoreHeader(const DdsHeader& h, BYTE* out)
{
    // The caller's buffer must hold 128 bytes; clearing it first gives every offset without a Put
    // below a defined zero.
    memset(out, 0, HEADER_END);
    Put(out, 0, DDS_MAGIC);
    Put(out, AT_SIZE, DDS_HEADER_BYTES);
    Put(out, AT_FLAGS, h.flags);
    Put(out, AT_HEIGHT, h.height);
    Put(out, AT_WIDTH, h.width);
    Put(out, AT_PITCH, h.pitchOrLinearSize);
    Put(out, AT_DEPTH, h.depth);
    Put(out, AT_MIPS, h.mipMapCount);
    Put(out, AT_PF_SIZE, 32);
    Put(out, AT_PF_FLAGS, h.pfFlags);
    Put(out, AT_FOURCC, h.fourCC);
    Put(out, AT_BITS, h.bitCount);
    Put(out, AT_RMASK, h.rMask);
    Put(out, AT_GMASK, h.gMask);
    Put(out, AT_BMASK, h.bMask);
    Put(out, AT_AMASK, h.aMask);
    Put(out, AT_CAPS, h.caps);
    Put(out, AT_CAPS2, h.caps2);
}

// Rows are taken as tightly packed, and pitchOrLinearSize is not consulted. A result of 0 means
// the format cannot be sized, not an empty level.
size_t DdsLevelBytes(const DdsHeader& h, DWORD w, DWORD ht)
{
    if (h.pfFlags & DDPF_FOURCC)
    {
        if (!IsDxt(h.fourCC))
            return 0;
        const size_t block = h.fourCC == MAKEFOURCC('D', 'X', 'T', '1') ? 8 : 16;
        // Sides round up to whole 4x4 blocks: a 5x3 DXT1 level takes 2 * 1 * 8 = 16 bytes, and a
        // 1x1 level still takes a full block.
        return (size_t)((w + 3) / 4) * ((ht + 3) / 4) * block;
    }
    if (h.bitCount == 0 || h.bitCount > 32 || h.bitCount % 8)
        return 0;
    return (size_t)w * ht * (h.bitCount / 8);
}

size_t DdsPaletteBytes(const DdsHeader& h)
{
    return (h.pfFlags & DDPF_PALETTEINDEXED8) ? 256 * 4 : 0;
}

bool DdsParseHeader(const BYTE* in, size_t size, DdsHeader* h, std::string* reason)
{
    memset(h, 0, sizeof(*h));
    // The size test comes first so that no Get reads past a short buffer.
    if (size < HEADER_END || Get(in, 0) != DDS_MAGIC || Get(in, AT_SIZE) != DDS_HEADER_BYTES)
    {
        *reason = "not a DDS file (no 'DDS ' magic and 124-byte header)";
        return false;
    }
    h->flags = Get(in, AT_FLAGS);
    h->height = Get(in, AT_HEIGHT);
    h->width = Get(in, AT_WIDTH);
    h->pitchOrLinearSize = Get(in, AT_PITCH);
    h->depth = Get(in, AT_DEPTH);
    h->mipMapCount = Get(in, AT_MIPS);
    h->pfFlags = Get(in, AT_PF_FLAGS);
    h->fourCC = Get(in, AT_FOURCC);
    h->bitCount = Get(in, AT_BITS);
    h->rMask = Get(in, AT_RMASK);
    h->gMask = Get(in, AT_GMASK);
    h->bMask = Get(in, AT_BMASK);
    h->aMask = Get(in, AT_AMASK);
    h->caps = Get(in, AT_CAPS);
    h->caps2 = Get(in, AT_CAPS2);
    if (h->width == 0 || h->height == 0 || h->width > 65536 || h->height > 65536)
    {
        *reason = "the header gives no usable size";
        return false;
    }
    // A count of 0 passes, so callers must cope with it.
    if (h->mipMapCount > 32)
    {
        *reason = "the header gives more than 32 mipmap levels";
        return false;
    }
    return true;
}

size_t DdsHeaderBytes(void)
{
    return HEADER_END;
}

std::vector<BYTE> GlimtexReadWholeFile(const char* path, size_t limit, std::string* reason)
{
    std::vector<BYTE> bytes;
    FILE* f = fopen(path, "rb");
    if (!f)
    {
        *reason = std::string("cannot open: ") + strerror(errno);
        return bytes;
    }
    BYTE chunk[65536];
    size_t n;
    // Reading stops once the limit is passed, so at most one chunk beyond it is held before the
    // result is rejected.
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0 && bytes.size() <= limit)
        bytes.insert(bytes.end(), chunk, chunk + n);
    // The error flag must be fetched before fclose, which ends the stream's life.
    const bool failed = ferror(f) != 0;
    fclose(f);
    if (failed || bytes.size() > limit)
    {
        *reason = failed ? "cannot read the file" : "the file is too large";
        bytes.clear();
    }
    else if (bytes.empty())
        *reason = "the file is empty";
    return bytes;
}
