// twinkle.cpp - flare squares on the highlight vertices.
//
// The specular colour that the chrome lighting wrote into each vertex decides everything: a
// vertex with any red, green or blue in its highlight gets a square of flare texture
// centred on its screen position, as wide as the highlight is bright and tinted by it.
// The blend mode was chosen with the flare texture when the device was set up: additive
// where the device can do it, else the flare's own picture as its opacity.
#include "twinkle.h"

void DrawTwinkle(LPDIRECT3DDEVICE7 lpDev7, float x, float y, DWORD dwColour)
{
    DWORD sum = ((dwColour >> 16) & 0xFF) + ((dwColour >> 8) & 0xFF) + (dwColour & 0xFF);
    float h = (float)sum * TWINKLE_SCALE;
    if (h < 0.5f)
        return;

    D3DTLVERTEX quad[4];
    const float corners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}};
    for (int i = 0; i < 4; i++)
    {
        quad[i].sx = x + corners[i][0] * h;
        quad[i].sy = y + corners[i][1] * h;
        quad[i].sz = 0.0f;
        quad[i].rhw = 1.0f;
        quad[i].color = dwColour;
        quad[i].specular = 0;
        quad[i].tu = corners[i][0] > 0.0f ? 1.0f : 0.0f;
        quad[i].tv = corners[i][1] > 0.0f ? 1.0f : 0.0f;
    }
    lpDev7->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, quad, 4, 0);
}

void DrawTwinkles(LPDIRECT3DDEVICE7 lpDev7, LPDIRECTDRAWSURFACE7 lpFlare,
                  LPDIRECT3DVERTEXBUFFER7* lpBuffers, const DWORD* pdwCounts, int nBuffers)
{
    lpDev7->SetTexture(0, lpFlare);
    lpDev7->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    for (int i = nBuffers - 1; i >= 0; i--)
    {
        // The buffers live in system memory, so this reads back exactly what the frame's
        // lighting wrote into them.
        void* data = NULL;
        if (!lpBuffers[i] || FAILED(lpBuffers[i]->Lock(DDLOCK_WRITEONLY, &data, NULL)) || !data)
            continue;
        const D3DTLVERTEX* v = (const D3DTLVERTEX*)data;
        for (DWORD k = pdwCounts[i]; k-- > 0;)
        {
            if (v[k].specular & 0x00FFFFFF)
                DrawTwinkle(lpDev7, v[k].sx, v[k].sy, v[k].specular);
        }
        lpBuffers[i]->Unlock();
    }
    lpDev7->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
}
