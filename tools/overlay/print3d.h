// Text overlay: titled text windows drawn over the 3-D scene with textured quads.
//
// Everything is placed in a virtual 640 x 480 screen and scaled to the render target. Glyphs
// come from one 256 x 256 font texture (a large and a small font), window backgrounds from four
// 16 x 16 panel textures. Per device: DTPrint3DInit after the device exists, create windows,
// draw them between BeginScene and EndScene, then D3DTPrint3DFreeAllWindows and
// D3DTPrint3DFreeTextures before the device goes away.
#ifndef PRINT3D_H
#define PRINT3D_H

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#define MAX_WINDOWS 500

// Window flags.
#define TEXTWIN_ACTIVE 0x01      // the record is in use
#define TEXTWIN_SHOW_BODY 0x02   // body panel and text lines are drawn
#define TEXTWIN_SHOW_TITLE 0x04  // title panel and title texts are drawn
#define TEXTWIN_OPAQUE 0x10      // panels drawn opaque
#define TEXTWIN_NO_PANEL 0x20    // text only
#define TEXTWIN_AUTO_SIZE 0x40   // size follows the text after every write
#define TEXTWIN_PLAIN_PANEL 0x80 // plain panel textures instead of framed ones

// Commands of D3DTPrint3DChangeWindowFlags; several may be combined.
#define TEXTWIN_CMD_SHOW_BODY 0x01
#define TEXTWIN_CMD_HIDE_BODY 0x02
#define TEXTWIN_CMD_SHOW_TITLE 0x04
#define TEXTWIN_CMD_HIDE_TITLE 0x08
#define TEXTWIN_CMD_OPAQUE 0x10
#define TEXTWIN_CMD_NO_PANEL 0x20
#define TEXTWIN_CMD_AUTO_SIZE 0x40
#define TEXTWIN_CMD_PLAIN_PANEL 0x80

// Set-up: font and panel textures on the device, vertex buffer, scaling from the render size.
BOOL DTPrint3DInit(LPDIRECT3DDEVICE7 lpDev7, LPDIRECTDRAW7 lpDD7, DWORD dwWidth, DWORD dwHeight);
void D3DTPrint3DFreeTextures(void);

// Windows. Handles are 1 to MAX_WINDOWS - 1; 0 means failure (or "no window" for DrawText).
DWORD D3DTPrint3DCreateWindow(DWORD dwCharsPerLine, DWORD dwLines);
void D3DTPrint3DPlaceWindow(DWORD dwWin, DWORD dwBodyBackground, DWORD dwBodyColour,
                            float fBodyScale, float fPosXPercent, float fPosYPercent,
                            float fWidthPercent, float fHeightPercent);
void D3DTPrint3DSetWindowCaption(DWORD dwWin, DWORD dwTitleBackground, float fTitleScale,
                                 DWORD dwColour1, const char* pszText1, DWORD dwColour2,
                                 const char* pszText2);
void D3DTPrint3DWriteWindowText(DWORD dwWin, const char* pszFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void D3DTPrint3DChangeWindowFlags(DWORD dwWin, DWORD dwCommands);
void D3DTPrint3DFitWindowSize(DWORD dwWin, DWORD dwWhich); // 0 both, 1 width, 2 height
int D3DTPrint3DMakeTextWindow(float fPosXPercent, float fPosYPercent, DWORD dwCharsPerLine,
                              const char* pszTitle,
                              const char* pszBody); // -1 when title and body are both NULL
void D3DTPrint3DFreeWindow(DWORD dwWin);
void D3DTPrint3DFreeAllWindows(void);

// Drawing; call between BeginScene and EndScene.
void D3DTPrint3DDisplayWindow(DWORD dwWin);
void D3DTPrint3DDrawText(DWORD dwWin, float fZPos, float fPosX, float fPosY, float fScale,
                         DWORD dwColour, const char* pszText);
float D3DTPrint3DTextWidth(float fScale, const char* pszText);
BOOL D3DTPrint3DDrawPanel(DWORD dwWin, DWORD dwColour, float fZPos, float fPosX, float fPosY,
                          float fWidth, float fHeight);
void D3DTPrint3DSwapRenderStates(DWORD dwWhich); // 0 save and set, 1 restore

#endif
