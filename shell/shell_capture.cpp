// shell_capture.cpp - saves the last rendered frame as an uncompressed 24-bit BMP file.
#include "shell_state.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int D3DFEFileExists(const char* pszPath)
{
    FILE* file = fopen(pszPath, "rb");
    if (!file)
        return 0;
    return fclose(file) == 0 ? 1 : 0;
}

static void Put16(unsigned char* p, unsigned value)
{
    p[0] = (unsigned char)value;
    p[1] = (unsigned char)(value >> 8);
}

static void Put32(unsigned char* p, DWORD value)
{
    p[0] = (unsigned char)value;
    p[1] = (unsigned char)(value >> 8);
    p[2] = (unsigned char)(value >> 16);
    p[3] = (unsigned char)(value >> 24);
}

// A channel of a 16-bit pixel brought to 8 bits: its bits at the top, the freed bits 0.
static BYTE Channel(DWORD value, int shiftRight, int bits)
{
    value >>= shiftRight;
    if (bits > 8)
        value >>= bits - 8;
    else
        value <<= 8 - bits;
    return (BYTE)value;
}

static int EndCapture(int result, BYTE* copy, BYTE* row)
{
    free(copy);
    free(row);
    Shell.Paused = FALSE;
    return result;
}

// The picture is written beside its name and takes the name only once it is complete, so a
// capture that fails (a full disk) loses nothing: not the picture that had the name before.
static void PartName(char* part, size_t size, const char* name)
{
    snprintf(part, size, "%s.part", name);
}

static int WriteFailed(FILE* file, const char* name, const char* format)
{
    char part[CAPTURE_DIRECTORY_SIZE + 40];
    PartName(part, sizeof(part), name);
    ShellDebug(format, name);
    fclose(file);
    remove(part);
    return 0;
}

// The complete file takes its name, replacing a picture of that name (where a rename does not
// replace an existing file, the old one goes first, once the new one is safely written).
static BOOL TakeName(const char* part, const char* name)
{
    if (rename(part, name) == 0)
        return TRUE;
    return remove(name) == 0 && rename(part, name) == 0;
}

// The captured frame: a copy of the surface's rows and how its pixels are laid out.
typedef struct CaptureFrame
{
    BYTE* copy;
    size_t pitch;
    DWORD width, height, depth;
    DWORD rMask, gMask, bMask;
    int rBits, gBits, bBits; // 16-bit pixels only
} CaptureFrame;

// Copies the surface while it is locked; everything after reads the copy. The surface's size
// and depth: 16, 24 and 32 bits are written. On failure `frame->copy` may still need freeing.
static BOOL CopyFrame(LPDIRECTDRAWSURFACE7 source, CaptureFrame* frame)
{
    DDSURFACEDESC2 desc;
    memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(DDSURFACEDESC2);
    if (FAILED(source->GetSurfaceDesc(&desc)))
    {
        ShellDebug("Trevalon *WARNING* : GetSurfaceDesc() failed in D3DFEScreenCapture()\n");
        return FALSE;
    }
    DWORD depth = frame->depth = desc.ddpfPixelFormat.dwRGBBitCount;
    if (depth != 16 && depth != 24 && depth != 32)
    {
        ShellDebug("Trevalon *WARNING* : Don't support screen capture for 8-bit surfaces.\n");
        return FALSE;
    }
    frame->rMask = desc.ddpfPixelFormat.dwRBitMask;
    frame->gMask = desc.ddpfPixelFormat.dwGBitMask;
    frame->bMask = desc.ddpfPixelFormat.dwBBitMask;
    if (depth == 16)
    {
        frame->rBits = CountSetBits(frame->rMask);
        frame->gBits = CountSetBits(frame->gMask);
        frame->bBits = CountSetBits(frame->bMask);
    }

    memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(DDSURFACEDESC2);
    if (FAILED(source->Lock(NULL, &desc, DDLOCK_WAIT, NULL)))
    {
        ShellDebug("Trevalon *WARNING* : Lock() failed in D3DFEScreenCapture().\n");
        return FALSE;
    }
    frame->width = desc.dwWidth;
    frame->height = desc.dwHeight;
    frame->pitch = desc.lPitch > 0 ? (size_t)desc.lPitch : 0;
    size_t copySize = frame->pitch * frame->height;
    frame->copy = (BYTE*)malloc(copySize ? copySize : 1);
    if (frame->copy && desc.lpSurface)
        memcpy(frame->copy, desc.lpSurface, copySize);
    if (FAILED(source->Unlock(NULL)))
        ShellDebug("Trevalon *WARNING* : Unlock() failed in D3DFEScreenCapture.\n");
    if (!frame->copy || !desc.lpSurface || frame->pitch < frame->width * (depth / 8))
    {
        ShellDebug("Trevalon *WARNING* : Lock() failed in D3DFEScreenCapture().\n");
        return FALSE;
    }
    return TRUE;
}

// The first free name of Screen00 to Screen98 in the directory; Screen00 again when all are
// taken.
static void CaptureName(const char* pszDirectory, char* name, size_t size)
{
    int i;
    for (i = 0; i < 99; i++)
    {
        snprintf(name, size, "%sScreen%02d.bmp", pszDirectory, i);
        if (!D3DFEFileExists(name))
            break;
    }
    if (i == 99)
    {
        snprintf(name, size, "%sScreen00.bmp", pszDirectory);
        ShellDebug("Trevalon *WARNING* : Overwriting Screen00.bmp\n");
    }
}

// The file and info headers of a 24-bit picture. NULL, or the warning for the one that could
// not be written.
static const char* WriteCaptureHeaders(FILE* file, DWORD width, DWORD height)
{
    DWORD rowSize = width * 3 + width % 4;
    DWORD imageSize = rowSize * height;
    unsigned char fileHeader[14];
    Put16(fileHeader + 0, 0x4D42);
    Put32(fileHeader + 2, 54 + imageSize);
    Put16(fileHeader + 6, 0);
    Put16(fileHeader + 8, 0);
    Put32(fileHeader + 10, 54);
    unsigned char infoHeader[40];
    memset(infoHeader, 0, sizeof(infoHeader));
    Put32(infoHeader + 0, 40);
    Put32(infoHeader + 4, width);
    Put32(infoHeader + 8, height);
    Put16(infoHeader + 12, 1);
    Put16(infoHeader + 14, 24);
    Put32(infoHeader + 16, 0);
    Put32(infoHeader + 20, imageSize);
    if (fwrite(fileHeader, sizeof(fileHeader), 1, file) != 1)
        return "Trevalon *WARNING* : Error in writing BITMAPFILEHEADER in %s.\n";
    if (fwrite(infoHeader, sizeof(infoHeader), 1, file) != 1)
        return "Trevalon *WARNING* : Error in writing BITMAPINFOHEADER in %s.\n";
    return NULL;
}

// One row of the frame as blue, green, red bytes, padded with zeros.
static void CaptureRow(const CaptureFrame* f, DWORD r, BYTE* row)
{
    const BYTE* line = f->copy + r * f->pitch;
    BYTE* out = row;
    if (f->depth == 16)
    {
        for (DWORD x = 0; x < f->width; x++)
        {
            DWORD p = (DWORD)line[2 * x] | ((DWORD)line[2 * x + 1] << 8);
            *out++ = Channel(p & f->bMask, 0, f->bBits);
            *out++ = Channel(p & f->gMask, f->bBits, f->gBits);
            *out++ = Channel(p & f->rMask, f->bBits + f->gBits, f->rBits);
        }
    }
    else if (f->depth == 24)
    {
        memcpy(out, line, f->width * 3);
        out += f->width * 3;
    }
    else
    {
        for (DWORD x = 0; x < f->width; x++)
        {
            *out++ = line[4 * x + 0];
            *out++ = line[4 * x + 1];
            *out++ = line[4 * x + 2];
        }
    }
    memset(out, 0, f->width % 4);
}

// The rows, bottom row first, through `*row` (allocated here, freed by the caller). NULL, or
// the warning for a failed write.
static const char* WriteCaptureRows(FILE* file, const CaptureFrame* f, BYTE** row)
{
    const char* failed = "Trevalon *WARNING* : Error in writing %s.\n";
    DWORD rowSize = f->width * 3 + f->width % 4;
    *row = (BYTE*)malloc(rowSize ? rowSize : 1);
    if (!*row)
        return failed;
    for (DWORD r = f->height; r-- > 0;)
    {
        CaptureRow(f, r, *row);
        if (fwrite(*row, rowSize, 1, file) != 1 && rowSize)
            return failed;
    }
    // Buffered data that cannot be written is a failed write too.
    if (fflush(file) != 0)
        return failed;
    return NULL;
}

int D3DFEScreenCapture(const char* pszDirectory)
{
    // The frame just presented: in full screen the visible surface (after a flip the back
    // buffer holds an older frame, or none yet); in a window the off-screen target, which keeps
    // the frame that was blitted to the screen.
    LPDIRECTDRAWSURFACE7 source = Shell.FullScreen ? Shell.Primary : Shell.BackBuffer;
    Shell.Paused = TRUE;
    if (!source)
    {
        ShellDebug("Trevalon *WARNING* : GetSurfaceDesc() failed in D3DFEScreenCapture()\n");
        return EndCapture(0, NULL, NULL);
    }
    CaptureFrame frame;
    memset(&frame, 0, sizeof(frame));
    if (!CopyFrame(source, &frame))
        return EndCapture(0, frame.copy, NULL);

    char name[CAPTURE_DIRECTORY_SIZE + 32];
    CaptureName(pszDirectory, name, sizeof(name));

    // Open the file; a directory that does not exist makes this fail.
    ShellDebug("Trevalon : Saving %s\n", name);
    char part[CAPTURE_DIRECTORY_SIZE + 40];
    PartName(part, sizeof(part), name);
    FILE* file = fopen(part, "wb");
    if (!file)
    {
        ShellDebug("Trevalon *WARNING* : Unable to write %s.\n", name);
        return EndCapture(0, frame.copy, NULL);
    }
    BYTE* row = NULL;
    const char* failed = WriteCaptureHeaders(file, frame.width, frame.height);
    if (!failed)
        failed = WriteCaptureRows(file, &frame, &row);
    if (failed)
        return EndCapture(WriteFailed(file, name, failed), frame.copy, row);

    // A close that fails may have lost what the system still held back (a delayed write error
    // of a network or full file system): the file is not trusted, it is deleted and the capture
    // fails, and the picture that had the name before stays.
    if (fclose(file) != 0)
    {
        ShellDebug("Trevalon *WARNING* : Error in closing %s.\n", name);
        remove(part);
        return EndCapture(0, frame.copy, row);
    }
    if (!TakeName(part, name))
    {
        ShellDebug("Trevalon *WARNING* : Unable to write %s.\n", name);
        remove(part);
        return EndCapture(0, frame.copy, row);
    }
    MessageBeep(MB_OK);
    ShellDebug("Trevalon : Screen capture successful\n");
    return EndCapture(1, frame.copy, row);
}
