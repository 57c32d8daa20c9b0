// Pictures in: BMP through the toolkit's own reader, PNG, JPEG and TGA through stb_image,
// DDS through DirectDraw (glimtex_ddsread.cpp). Every picture ends as the toolkit's 24-bit
// records: colour (blue, green, red, rows bottom-up) and, when it has any translucency, an
// alpha picture with the opacity in its third byte.
#include "glimtex.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "d3dtexture.h"
#include "large_pages.h"

#include <stb/stb_image.h>

// stb_image gives no bound of its own; a side beyond this is refused before decoding.
#define PICTURE_MAX_SIDE 16384

bool GlimtexAllocBitmap(BITMAP* b, LONG w, LONG h)
{
    memset(b, 0, sizeof(*b));
    b->bmWidth = w;
    b->bmHeight = h;
    b->bmWidthBytes = (w * 3 + 3) & ~3;
    b->bmPlanes = 1;
    b->bmBitsPixel = 24;
    const size_t bytes = (size_t)b->bmWidthBytes * (size_t)h;
    b->bmBits = LargePageAlloc(bytes);
    if (b->bmBits)
        memset(b->bmBits, 0, bytes);
    return b->bmBits != NULL;
}

void GlimtexFreePicture(GlimtexPicture* p)
{
    free(p->colour.bmBits);
    free(p->alpha.bmBits);
    memset(p, 0, sizeof(*p));
}

namespace
{

bool StartsWith(const char* path, const char* magic, size_t n)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return false;
    char head[8] = {0};
    const size_t got = fread(head, 1, n, f);
    fclose(f);
    return got == n && memcmp(head, magic, n) == 0;
}

bool ReadBmp(const char* path, GlimtexPicture* p, std::string* reason)
{
    GlimtexClearToolkitLog();
    p->colour.bmWidth = 0; // the picture's own size
    p->colour.bmHeight = 0;
    p->colour.bmPlanes = 1;
    if (GetRGBBitmapFromBMP(path, &p->colour, NULL, NULL))
        return true;
    *reason = GlimtexToolkitReason();
    if (reason->empty())
        *reason = "not a BMP picture the toolkit reads";
    return false;
}

// RGBA rows, top row first, into the toolkit's bottom-up records; the alpha picture is kept
// only when a pixel is not fully opaque.
bool FromRgba(const unsigned char* rgba, int w, int h, GlimtexPicture* p, std::string* reason)
{
    bool translucent = false;
    for (size_t i = 0; i < (size_t)w * h && !translucent; i++)
        translucent = rgba[4 * i + 3] != 255;
    if (!GlimtexAllocBitmap(&p->colour, w, h) ||
        (translucent && !GlimtexAllocBitmap(&p->alpha, w, h)))
    {
        *reason = "not enough memory";
        return false;
    }
    for (int y = 0; y < h; y++)
    {
        const unsigned char* s = rgba + (size_t)(h - 1 - y) * w * 4;
        BYTE* c = (BYTE*)p->colour.bmBits + (size_t)y * p->colour.bmWidthBytes;
        BYTE* a = translucent ? (BYTE*)p->alpha.bmBits + (size_t)y * p->alpha.bmWidthBytes : NULL;
        for (int x = 0; x < w; x++, s += 4, c += 3)
        {
            c[0] = s[2];
            c[1] = s[1];
            c[2] = s[0];
            if (a)
                a[3 * x + 2] = s[3];
        }
    }
    return true;
}

// An opaque picture's RGB rows (top row first), whose rows need no padding, made the toolkit's
// record where they lie: each pixel turned to blue, green, red and the rows turned over. The
// buffer becomes the picture's bits (stb_image allocates with malloc, the picture frees them).
void AdoptRgb(unsigned char* rgb, int w, int h, GlimtexPicture* p)
{
    const size_t pitch = (size_t)w * 3;
    for (int y = 0; y < (h + 1) / 2; y++)
        GlimtexSwapRowsTurned(rgb + (size_t)y * pitch, rgb + (size_t)(h - 1 - y) * pitch, pitch);
    BITMAP& c = p->colour;
    memset(&c, 0, sizeof(c));
    c.bmWidth = w;
    c.bmHeight = h;
    c.bmWidthBytes = (LONG)pitch;
    c.bmPlanes = 1;
    c.bmBitsPixel = 24;
    c.bmBits = rgb;
}

// A picture file mapped for reading: stb_image then reads it where the system keeps it,
// instead of through a FILE's small reads and buffer. (Mapping every page up front, with
// MAP_POPULATE, measured no faster than the system's own read-ahead of mapped pages.)
struct MappedFile
{
    const BYTE* bytes = NULL;
    size_t size = 0;
    bool mapped = false;

    ~MappedFile()
    {
        if (mapped)
            munmap((void*)bytes, size);
    }
};

// False when the file cannot be mapped (it is empty, too large for stb_image's memory reader,
// or no regular file): stb_image then reads it by name.
bool MapFile(const char* path, MappedFile* m)
{
    const int fd = open(path, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        st.st_size > INT_MAX)
    {
        if (fd >= 0)
            close(fd);
        return false;
    }
    void* p = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (p == MAP_FAILED)
        return false;
    m->bytes = (const BYTE*)p;
    m->size = (size_t)st.st_size;
    m->mapped = true;
    return true;
}

// The mapped bytes handed to stb_image a read at a time, noting when it asks for bytes past
// the end: its TGA decoder takes a file that ends early as a whole picture (the rest black),
// so a read there is the only sign of a cut file. (A complete file is never read past its end.)
struct MappedReader
{
    const MappedFile* file;
    size_t pos;
    bool pastEnd;

    static int Read(void* user, char* data, int size)
    {
        MappedReader* r = (MappedReader*)user;
        if (r->pos >= r->file->size)
        {
            r->pastEnd = true;
            return 0;
        }
        const size_t n = size < 0 ? 0 : (size_t)size < r->file->size - r->pos
                                            ? (size_t)size
                                            : r->file->size - r->pos;
        memcpy(data, r->file->bytes + r->pos, n);
        r->pos += n;
        return (int)n;
    }
    static void Skip(void* user, int n)
    {
        MappedReader* r = (MappedReader*)user;
        if (n > 0 && (size_t)n > r->file->size - r->pos)
        {
            r->pastEnd = true;
            r->pos = r->file->size;
        }
        else if (n > 0)
            r->pos += (size_t)n;
    }
    static int AtEnd(void* user)
    {
        const MappedReader* r = (const MappedReader*)user;
        return r->pos >= r->file->size;
    }
};

// An uncompressed TGA file shorter than its header says (the reader above notices a cut in
// all other places, but not one inside the last run of pixels read in one go).
bool TgaShorterThanItsHeader(const MappedFile& f)
{
    const BYTE* h = f.bytes;
    if (f.size < 18 || h[2] < 1 || h[2] > 3)
        return false; // not uncompressed TGA (a PNG's third byte is 'N', a JPEG's 0xFF)
    const size_t colourMap = h[1] ? (size_t)(h[5] | h[6] << 8) * ((h[7] + 7) / 8) : 0;
    const size_t pixels = (size_t)(h[12] | h[13] << 8) * (size_t)(h[14] | h[15] << 8);
    return f.size < 18 + (size_t)h[0] + colourMap + pixels * ((h[16] + 7) / 8);
}

// stb_image on the mapped bytes, or on the file by name when it could not be mapped.
struct StbSource
{
    const char* path;
    MappedFile file;
    bool cut = false; // the last Load read past the end of the mapped file

    bool Info(int* w, int* h, int* n)
    {
        return file.mapped ? stbi_info_from_memory(file.bytes, (int)file.size, w, h, n)
                           : stbi_info(path, w, h, n);
    }
    unsigned char* Load(int* w, int* h, int* n, int channels)
    {
        if (!file.mapped)
            return stbi_load(path, w, h, n, channels);
        static const stbi_io_callbacks kCallbacks = {MappedReader::Read, MappedReader::Skip,
                                                     MappedReader::AtEnd};
        MappedReader reader = {&file, 0, false};
        unsigned char* pixels = stbi_load_from_callbacks(&kCallbacks, &reader, w, h, n, channels);
        cut = reader.pastEnd;
        if (pixels && cut)
        {
            stbi_image_free(pixels);
            return NULL;
        }
        return pixels;
    }
    std::string Failure(void) const
    {
        return cut ? "the file ends before its picture does (cut short?)"
                   : std::string("cannot decode: ") + stbi_failure_reason();
    }
    bool IsPng(void)
    {
        return file.mapped ? file.size >= 4 && memcmp(file.bytes, "\x89PNG", 4) == 0
                           : StartsWith(path, "\x89PNG", 4);
    }
};

bool ReadWithStb(const char* path, GlimtexPicture* p, std::string* reason)
{
    StbSource source;
    source.path = path;
    MapFile(path, &source.file);
    int w = 0, h = 0, n = 0;
    if (!source.Info(&w, &h, &n))
    {
        *reason = std::string("not a picture glimtex reads (BMP, PNG, JPEG, TGA, DDS): ") +
                  stbi_failure_reason();
        return false;
    }
    if (source.file.mapped && TgaShorterThanItsHeader(source.file))
    {
        source.cut = true;
        *reason = source.Failure();
        return false;
    }
    if (w > PICTURE_MAX_SIDE || h > PICTURE_MAX_SIDE)
    {
        char text[96];
        snprintf(text, sizeof(text), "%d x %d is too large to read (at most %d a side)", w, h,
                 PICTURE_MAX_SIDE);
        *reason = text;
        return false;
    }
    // Three channels with no transparency anywhere (a PNG's may come from its tRNS chunk) and
    // rows a multiple of four bytes long: read as RGB and kept where stb_image put them.
    if (n == 3 && w % 4 == 0 && !source.IsPng())
    {
        unsigned char* rgb = source.Load(&w, &h, &n, 3);
        if (!rgb)
        {
            *reason = source.Failure();
            return false;
        }
        AdoptRgb(rgb, w, h, p);
        return true;
    }
    unsigned char* rgba = source.Load(&w, &h, &n, 4);
    if (!rgba)
    {
        *reason = source.Failure();
        return false;
    }
    const bool ok = FromRgba(rgba, w, h, p, reason);
    stbi_image_free(rgba);
    if (!ok)
        GlimtexFreePicture(p);
    return ok;
}

} // namespace

bool GlimtexReadPicture(const char* path, GlimtexPicture* p, std::string* reason)
{
    memset(p, 0, sizeof(*p));
    FILE* f = fopen(path, "rb");
    if (!f)
    {
        *reason = std::string("cannot open: ") + strerror(errno);
        return false;
    }
    fclose(f);
    if (StartsWith(path, "BM", 2))
        return ReadBmp(path, p, reason);
    if (StartsWith(path, "DDS ", 4))
        return GlimtexReadDdsPicture(path, p, reason);
    return ReadWithStb(path, p, reason);
}
