// twinkle.h - "twinkle" polygons: small flare squares added over the brightest highlights of
// the chrome model.
#ifndef TWINKLE_H
#define TWINKLE_H

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

// Half-side of a twinkle per unit of summed red, green and blue: white (765) gives 60 pixels.
#define TWINKLE_SCALE 0.078431375f

// Draws one screen-aligned square centred on (x, y), its half-side and colour following the
// packed highlight colour dwColour (alpha 24-31, red 16-23, green 8-15, blue 0-7). Squares
// of less than half a pixel are not drawn. Uses whatever texture and blend states are set.
void DrawTwinkle(LPDIRECT3DDEVICE7 lpDev7, float x, float y, DWORD dwColour);

// The twinkle pass of a frame: with the flare texture and alpha blending on, reads back the
// pre-transformed vertices of each buffer (from the last to the first) and draws a twinkle on
// every vertex whose specular colour is not black. lpBuffers[i] holds pdwCounts[i] vertices;
// a buffer that is missing or does not lock is skipped. Blending is switched off again.
void DrawTwinkles(LPDIRECT3DDEVICE7 lpDev7, LPDIRECTDRAWSURFACE7 lpFlare,
                  LPDIRECT3DVERTEXBUFFER7* lpBuffers, const DWORD* pdwCounts, int nBuffers);

#endif
