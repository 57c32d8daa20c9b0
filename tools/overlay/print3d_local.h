// State shared by the files of the text overlay (and read by its tests).
#ifndef PRINT3D_LOCAL_H
#define PRINT3D_LOCAL_H

#include "print3d.h"

#define PRINT3D_MAX_GLYPHS 5000 // longest text one draw call accepts
#define PRINT3D_TITLE_SIZE 1000 // title buffers, terminator included
#define PRINT3D_SLOTS 5         // 0 font, 1-4 panels

// Large glyphs span V - PRINT3D_LARGE_TOP down PRINT3D_LARGE_HEIGHT; small ones Vs -
// PRINT3D_SMALL_TOP down PRINT3D_SMALL_HEIGHT.
#define PRINT3D_LARGE_TOP 0.004347826f
#define PRINT3D_LARGE_HEIGHT 0.11372549f
#define PRINT3D_LARGE_CUT_HEIGHT 0.10980392f
#define PRINT3D_SMALL_TOP 0.0001f
#define PRINT3D_SMALL_HEIGHT 0.047058824f

struct Print3DState
{
    LPDIRECTDRAW7 lpDD7;      // not owned
    LPDIRECT3DDEVICE7 lpDev7; // not owned
    float ScaleX, ScaleY;     // render size / virtual 640 x 480
    BOOL HardwareDevice;
    BOOL TexturesReady;
    BOOL TexturesReleased;
    BOOL AlphaPanels;
    LPDIRECTDRAWSURFACE7 SystemCopy[PRINT3D_SLOTS];
    LPDIRECTDRAWSURFACE7 Texture[PRINT3D_SLOTS];
    D3DTLVERTEX* Vertices; // PRINT3D_MAX_GLYPHS * 4
    WORD Indices[PRINT3D_MAX_GLYPHS * 6];
};

struct Print3DWindow
{
    DWORD Flags;
    char* Text;   // (chars per line + 2) x (lines + 2) bytes
    DWORD Stride; // chars per line + 1
    DWORD Lines;
    DWORD WritePosition;
    float TitleScale;
    float TitleWidth;
    DWORD TitleColour1, TitleColour2;
    DWORD TitleBackground;
    char* Title1;
    char* Title2;
    float BodyScale;
    DWORD BodyColour;
    DWORD BodyBackground;
    float X, Y, Width, Height;
};

extern Print3DState Print3D;
extern Print3DWindow Print3DWindows[MAX_WINDOWS];
extern DWORD Print3DNextWindow;

BOOL UpLoad4444(DWORD dwSlot, const void* pSource, DWORD dwSize, DWORD dwKind);

#endif
