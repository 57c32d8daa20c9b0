/*
 * glimtex.h - the texture toolkit as a command-line converter: pictures in, DDS and BMP out.
 *
 * glimtex reads each picture into the toolkit's 24-bit Bitmap records (BMP through the
 * toolkit's own reader, PNG, JPEG and TGA through stb_image, DDS through our DirectDraw),
 * has the toolkit build the texture into DirectDraw surfaces of the platform layer running
 * headless (the DXT formats compressed by the platform, as on a real driver), reads the
 * levels back and writes them as a DDS file, or a BMP.
 */
#ifndef GLIMTEX_H
#define GLIMTEX_H

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>
#include <stdio.h>

#include <string>
#include <vector>

#define GLIMTEX_VERSION "1.0.0"

/* Exit status. */
#define GLIMTEX_OK 0
#define GLIMTEX_BAD_INPUT 1
#define GLIMTEX_USAGE 2

enum GlimtexMips
{
    GLIMTEX_MIPS_NONE,
    GLIMTEX_MIPS_BOX,
    GLIMTEX_MIPS_FOURIER
};

/* One output format: its name on the command line, what it is in DirectDraw terms and how
 * it is stored in a file. */
struct GlimtexFormat
{
    const char* name;
    DDPIXELFORMAT surface; /* the texture the toolkit builds */
    DWORD fileBits;        /* bits per pixel in the file (0 for block-compressed) */
    DWORD blockBytes;      /* bytes per 4x4 block of a DXT format, else 0 */
    bool alpha;            /* keeps opacity */
    bool bmp;              /* written as a BMP picture instead of a DDS file */
};

struct GlimtexOptions
{
    const GlimtexFormat* format;
    GlimtexMips mips;
    bool dither;
    bool pow2;
    const char* outDir;
    std::vector<const char*> inputs;
};

/* A picture in the toolkit's records: colour always, alpha (opacity in the third byte) only
 * when some pixel is not fully opaque. Both own their bmBits. */
struct GlimtexPicture
{
    BITMAP colour;
    BITMAP alpha;
};

/* One level as it goes into the file: rows of `rowBytes`, no padding. A level whose surface
 * holds it in that order already is written from the surface, kept locked until then; any
 * other is copied into `data`. */
struct GlimtexLevel
{
    DWORD width, height;
    DWORD rowBytes, rows;
    std::vector<BYTE> data;
    LPDIRECTDRAWSURFACE7 surface; /* a reference, locked, or NULL when `data` holds the level */
    const BYTE* locked;           /* the surface's pixels */
};

struct GlimtexTexture
{
    const GlimtexFormat* format;
    std::vector<GlimtexLevel> levels;
    PALETTEENTRY palette[256]; /* 8-bit palettised formats */
};

/* A piece of a file to write. */
struct GlimtexSpan
{
    const BYTE* bytes;
    size_t size;
};

/* --- formats (glimtex_formats.cpp) -------------------------------------------------------- */
const GlimtexFormat* GlimtexFindFormat(const char* name);
/* A pixel format from its flags, FourCC, bits and masks (red, green, blue, alpha). */
DDPIXELFORMAT GlimtexPixelFormat(DWORD flags, DWORD fourCC, DWORD bits, DWORD r, DWORD g, DWORD b,
                                 DWORD a);
const char* GlimtexFormatNames(void); /* "dxt1 dxt3 ..." for messages */
bool GlimtexIsPalette(const GlimtexFormat* f);
bool GlimtexIs888(const GlimtexFormat* f);

/* --- command line (glimtex_options.cpp) ---------------------------------------------------- */
/* GLIMTEX_OK with the options filled, or the exit status to end with (help and version
 * printed: GLIMTEX_OK through *done; a usage error: GLIMTEX_USAGE, message printed). */
int GlimtexParseOptions(int argc, char** argv, GlimtexOptions* options, bool* done);
void GlimtexPrintUsage(FILE* out);

/* --- pictures in (glimtex_picture.cpp, glimtex_ddsread.cpp) ------------------------------- */
void GlimtexFreePicture(GlimtexPicture* picture);
/* false with *reason set when the file cannot be read as a picture. */
bool GlimtexReadPicture(const char* path, GlimtexPicture* picture, std::string* reason);
bool GlimtexReadDdsPicture(const char* path, GlimtexPicture* picture, std::string* reason);
/* Exchanges two rows of `bytes` bytes of RGB pixels (or turns one, a == b), each pixel turned
 * into blue, green, red. */
void GlimtexSwapRowsTurned(BYTE* a, BYTE* b, size_t bytes);
/* An empty picture of w x h (zero pixels); false when memory is short. */
bool GlimtexAllocBitmap(BITMAP* b, LONG w, LONG h);

/* --- the headless device and the conversion (glimtex_device.cpp, glimtex_convert.cpp) ---- */
bool GlimtexOpenDevice(std::string* reason);
void GlimtexCloseDevice(void);
LPDIRECTDRAW7 GlimtexDirectDraw(void);
LPDIRECT3DDEVICE7 GlimtexDevice(void);
/* A system-memory texture surface of w x h in `pf`, or NULL. */
LPDIRECTDRAWSURFACE7 GlimtexMakeSurface(DWORD w, DWORD h, const DDPIXELFORMAT& pf);
/* The toolkit's first line of complaint since the last GlimtexClearToolkitLog, or "". */
std::string GlimtexToolkitReason(void);
void GlimtexClearToolkitLog(void);
bool GlimtexToolkitLogHas(const char* text);
bool GlimtexConvert(const char* name, const GlimtexPicture& picture,
                    const GlimtexOptions& options, GlimtexTexture* texture,
                    std::string* reason);
/* The level's bytes, wherever they are. */
const BYTE* GlimtexLevelBytes(const GlimtexLevel& level);
/* Unlocks and releases the surfaces the levels still hold, smallest first. */
void GlimtexFreeTexture(GlimtexTexture* texture);

/* --- files out (glimtex_write.cpp) -------------------------------------------------------- */
/* Writes the spans one after the other beside `path` and renames over it, so `path` is the old
 * file or the whole new one. */
bool GlimtexWriteFile(const std::string& path, const std::vector<GlimtexSpan>& spans,
                      std::string* reason);
/* The DDS file as spans: its header and palette in `head`, then the levels where they lie. */
void GlimtexDdsSpans(const GlimtexTexture& texture, std::vector<BYTE>* head,
                     std::vector<GlimtexSpan>* spans);
void GlimtexEncodeBmp(const GlimtexTexture& texture, std::vector<BYTE>* bytes);

/* --- DDS files (glimtex_dds.cpp): the header as the format defines it --------------------- */
#define DDS_MAGIC 0x20534444u /* "DDS " */
#define DDS_HEADER_BYTES 124u
#define DDSD_LINEARSIZE_FLAG 0x00080000u
#define DDSD_PITCH_FLAG 0x00000008u

struct DdsHeader
{
    DWORD flags, height, width, pitchOrLinearSize, depth, mipMapCount;
    DWORD pfFlags, fourCC, bitCount, rMask, gMask, bMask, aMask;
    DWORD caps, caps2;
};
void DdsStoreHeader(const DdsHeader& h, BYTE* out); /* 4 + 124 bytes, magic included */
/* false with *reason when the bytes are no DDS file or too short for what the header says. */
bool DdsParseHeader(const BYTE* bytes, size_t size, DdsHeader* h, std::string* reason);
/* Bytes of one level of w x h in the header's format (0 for a format we cannot size). */
size_t DdsLevelBytes(const DdsHeader& h, DWORD w, DWORD h2);
size_t DdsPaletteBytes(const DdsHeader& h);
size_t DdsHeaderBytes(void); /* magic and header: 128 */
int GlimtexInfo(int argc, char** argv); /* glimtex info FILE... */

/* --- progress on standard error (glimtex_progress.cpp) ------------------------------------ */
void GlimtexProgressStart(double totalWork);
void GlimtexProgressAdvance(double work, const char* what);
void GlimtexProgressEnd(void);
/* A message line that does not collide with the bar. */
void GlimtexMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::vector<BYTE> GlimtexReadWholeFile(const char* path, size_t limit, std::string* reason);

#endif /* GLIMTEX_H */
