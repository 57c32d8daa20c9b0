// gdi_internal.h: GDI services for the rest of the platform layer: device contexts on windows
// (for user/'s BeginPaint and GetDC), drawing on raw pixel targets (the drawn frame and menus),
// and the DIB sections the image loader builds.
#pragma once

#include <windows.h>

// A pixel target: 32-bit X8R8G8B8 or 24-bit B8G8R8, `pitch` bytes from one row to the next
// (negative for a bottom-up picture whose `bits` point at its top row).
typedef struct GdiTarget
{
    BYTE* bits;
    LONG pitch;
    int width;
    int height;
    int bpp;   // 24 or 32
    RECT clip; // drawing is limited to this rectangle (target coordinates)
} GdiTarget;

void GdiTargetInit(GdiTarget* t, DWORD* pixels, LONG pitch, int width, int height);
void GdiFill(const GdiTarget* t, int left, int top, int right, int bottom, DWORD xrgb);
// Text with its top at y; returns the width drawn. With `mnemonics`, '&' underlines the next
// character and "&&" is a literal ampersand.
int GdiDrawText(const GdiTarget* t, int x, int y, const char* text, int length, DWORD xrgb,
                BOOL mnemonics);
int GdiTextWidth(const char* text, int length, BOOL mnemonics);
int GdiFontHeight(void);

// Window device contexts (user/ calls these for GetDC, GetWindowDC, BeginPaint).
// Where a window's client area starts inside the whole window: user/ owns window geometry
// and registers it before it makes a window, so GDI never calls up into it.
typedef BOOL (*GdiClientOffsetHook)(HWND hwnd, POINT* offset);
void GdiRegisterClientOffset(GdiClientOffsetHook hook);
HDC GdiCreateWindowDC(HWND hwnd, BOOL wholeWindow);
BOOL GdiReleaseWindowDC(HWND hwnd, HDC hdc);
void GdiWindowDestroyed(HWND hwnd);

// Pixel storage of bitmaps: GdiAllocBits (zero-filled when `zero`) gives storage that
// DeleteObject hands back through GdiFreeBits with the size the bitmap's header gives.
BYTE* GdiAllocBits(size_t bytes, BOOL zero);
void GdiFreeBits(BYTE* bits, size_t bytes);
// DIB sections from the image loader: `bits` is taken over (allocated with GdiAllocBits).
HBITMAP GdiCreateDibFromHeader(const BITMAPINFOHEADER* header, const DWORD masks[3],
                               const RGBQUAD* colours, int colourCount, BYTE* bits);
// Decodes a BMP file image; NULL with one debug line naming `name` and the fault.
HBITMAP GdiDecodeBmp(const BYTE* data, size_t size, const char* name);
// Largest picture the decoder accepts.
enum
{
    GDI_MAX_DIMENSION = 16384,
    GDI_MAX_PIXELS = 64 * 1024 * 1024
};

// Colour conversion: COLORREF (0x00BBGGRR) to X8R8G8B8.
inline DWORD GdiXrgb(COLORREF c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
