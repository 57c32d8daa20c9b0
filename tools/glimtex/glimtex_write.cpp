// Files out: a texture as a DDS file or a 24-bit BMP picture, written beside its final name
// and renamed over it, so a reader never sees a partial file. A DDS file goes out in pieces
// (header, then each level from where it lies) rather than assembled in memory first.
#include "glimtex.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace
{

DdsHeader HeaderFor(const GlimtexTexture& t)
{
    const GlimtexFormat* f = t.format;
    const GlimtexLevel& top = t.levels[0];
    DdsHeader h;
    memset(&h, 0, sizeof(h));
    h.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    h.height = top.height;
    h.width = top.width;
    // Compressed: the top level's size in bytes; otherwise the bytes of one row.
    h.flags |= f->blockBytes ? DDSD_LINEARSIZE_FLAG : DDSD_PITCH_FLAG;
    h.pitchOrLinearSize = f->blockBytes ? top.rowBytes * top.rows : top.rowBytes;
    h.mipMapCount = (DWORD)t.levels.size();
    h.caps = DDSCAPS_TEXTURE;
    if (t.levels.size() > 1)
    {
        h.flags |= DDSD_MIPMAPCOUNT;
        h.caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    }
    const DDPIXELFORMAT& pf = f->surface;
    if (f->blockBytes)
    {
        h.pfFlags = DDPF_FOURCC;
        h.fourCC = pf.dwFourCC;
    }
    else if (pf.dwFlags & DDPF_PALETTEINDEXED8)
    {
        h.pfFlags = DDPF_PALETTEINDEXED8;
        h.bitCount = 8;
    }
    else
    {
        // The 24-bit texture is FOURCC "0888" to the toolkit, plain R8G8B8 in a file.
        h.pfFlags = DDPF_RGB | (pf.dwFlags & DDPF_ALPHAPIXELS);
        h.bitCount = f->fileBits;
        h.rMask = pf.dwRBitMask;
        h.gMask = pf.dwGBitMask;
        h.bMask = pf.dwBBitMask;
        h.aMask = pf.dwRGBAlphaBitMask;
    }
    return h;
}

void PutWord(std::vector<BYTE>* out, DWORD v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out->push_back((BYTE)(v >> (8 * i)));
}

} // namespace

void GlimtexDdsSpans(const GlimtexTexture& t, std::vector<BYTE>* head,
                     std::vector<GlimtexSpan>* spans)
{
    head->assign(DdsHeaderBytes(), 0);
    DdsStoreHeader(HeaderFor(t), head->data());
    if (GlimtexIsPalette(t.format))
        for (const PALETTEENTRY& e : t.palette)
        {
            head->push_back(e.peRed);
            head->push_back(e.peGreen);
            head->push_back(e.peBlue);
            head->push_back(0);
        }
    spans->assign(1, GlimtexSpan{head->data(), head->size()});
    for (const GlimtexLevel& level : t.levels)
        spans->push_back(
            GlimtexSpan{GlimtexLevelBytes(level), (size_t)level.rowBytes * level.rows});
}

// The top level of a 24-bit texture as a BMP: rows bottom-up, padded to four bytes.
void GlimtexEncodeBmp(const GlimtexTexture& t, std::vector<BYTE>* out)
{
    const GlimtexLevel& top = t.levels[0];
    const DWORD pitch = (top.width * 3 + 3) & ~3u;
    const DWORD image = pitch * top.height;
    out->clear();
    PutWord(out, 'B' | 'M' << 8, 2);
    PutWord(out, 54 + image, 4);
    PutWord(out, 0, 4);
    PutWord(out, 54, 4);
    PutWord(out, 40, 4); // BITMAPINFOHEADER
    PutWord(out, top.width, 4);
    PutWord(out, top.height, 4);
    PutWord(out, 1, 2);
    PutWord(out, 24, 2);
    PutWord(out, 0, 4); // BI_RGB
    PutWord(out, image, 4);
    PutWord(out, 2835, 4); // 72 dots an inch
    PutWord(out, 2835, 4);
    PutWord(out, 0, 4);
    PutWord(out, 0, 4);
    for (DWORD r = top.rows; r-- > 0;)
    {
        const BYTE* row = GlimtexLevelBytes(top) + (size_t)r * top.rowBytes;
        out->insert(out->end(), row, row + top.rowBytes);
        out->insert(out->end(), pitch - top.rowBytes, 0);
    }
}

namespace
{

// All the spans' bytes into fd, as few calls as the system allows; 0 or the error.
int WriteSpans(int fd, const std::vector<GlimtexSpan>& spans)
{
    std::vector<struct iovec> io;
    for (const GlimtexSpan& s : spans)
        if (s.size)
            io.push_back(iovec{(void*)s.bytes, s.size});
    size_t first = 0;
    while (first < io.size())
    {
        const int count = io.size() - first < IOV_MAX ? (int)(io.size() - first) : IOV_MAX;
        ssize_t n = writev(fd, &io[first], count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        // Past the spans written whole, into the one cut short.
        for (; first < io.size() && (size_t)n >= io[first].iov_len; first++)
            n -= (ssize_t)io[first].iov_len;
        if (n > 0)
        {
            io[first].iov_base = (BYTE*)io[first].iov_base + n;
            io[first].iov_len -= (size_t)n;
        }
    }
    return 0;
}

} // namespace

bool GlimtexWriteFile(const std::string& path, const std::vector<GlimtexSpan>& spans,
                      std::string* reason)
{
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
    {
        *reason = "cannot write beside " + path + ": " + strerror(errno);
        return false;
    }
    const int err = WriteSpans(fd, spans);
    const bool closed = close(fd) == 0;
    // mkstemp makes the file for its owner alone; an output is as readable as any new file.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(name.data(), 0666 & ~mask);
    if (err || !closed || rename(name.data(), path.c_str()) != 0)
    {
        *reason = "cannot write " + path + ": " + strerror(err ? err : errno);
        unlink(name.data());
        return false;
    }
    return true;
}
