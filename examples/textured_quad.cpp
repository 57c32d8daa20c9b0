// textured_quad: a program on the installed Glimmerine libraries. The Trevalon shell opens
// the window and runs the frames; this application makes a checkerboard picture in memory,
// has the texture toolkit turn it into a mipmapped texture of the device's best opaque format,
// and draws it on a quad in the middle of the window.
#include <windows.h>
#include <ddraw.h>
#include <d3d.h>
#include <stdlib.h>
#include <string.h>

#include <d3dtexture.h>
#include <shell.h>

static LPDIRECTDRAWSURFACE7 s_texture;
static D3DTLVERTEX s_quad[4];

// 64 x 64 squares of 8 pixels, red and white, as the toolkit's 24-bit bottom-up picture.
static BOOL MakeChecker(BITMAP* b)
{
    memset(b, 0, sizeof(*b));
    b->bmWidth = b->bmHeight = 64;
    b->bmWidthBytes = 64 * 3;
    b->bmPlanes = 1;
    b->bmBitsPixel = 24;
    b->bmBits = malloc(64 * 64 * 3);
    if (!b->bmBits)
        return FALSE;
    BYTE* p = (BYTE*)b->bmBits;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++, p += 3)
        {
            const bool white = ((x / 8) + (y / 8)) % 2 == 0;
            p[0] = white ? 255 : 0; // blue
            p[1] = white ? 255 : 0; // green
            p[2] = 255;             // red
        }
    return TRUE;
}

static void SetVertex(D3DTLVERTEX* v, float x, float y, float u, float t)
{
    memset(v, 0, sizeof(*v));
    v->sx = x;
    v->sy = y;
    v->sz = 0.5f;
    v->rhw = 2.0f;
    v->color = 0xFFFFFFFF;
    v->tu = u;
    v->tv = t;
}

BOOL SetupApplication(HINSTANCE, HWND, LPSTR)
{
    ShellSetPreferences("Glimmerine textured quad", NULL, NULL, NULL, 0);
    return TRUE;
}

void CloseApplication(void)
{
}

BOOL InitView(LPDIRECTDRAW7 lpDD7, LPDIRECT3D7, LPDIRECT3DDEVICE7 lpDev7, DWORD dwWidth,
              DWORD dwHeight)
{
    if (!D3DTTextureListFormats(lpDev7))
        return FALSE;
    DDPIXELFORMAT* format = D3DTTextureBestOpaqueFormat(0);
    BITMAP checker;
    if (!format || !MakeChecker(&checker))
        return FALSE;
    LPDIRECTDRAWSURFACE7 built = NULL;
    const int made = D3DTTextureReadBitmap(lpDD7, lpDev7, "checker", &checker, NULL, 0, 0,
                                           D3DTTEXTURE_MIPMAP_2X2, format, &built);
    free(checker.bmBits);
    // The toolkit builds in system memory; the upload puts the copy where the device wants it.
    if (!made || !D3DTTextureUpload(lpDD7, lpDev7, built, 0, &s_texture))
    {
        if (built)
            built->Release();
        return FALSE;
    }
    built->Release();
    const float l = dwWidth * 0.25f, r = dwWidth * 0.75f, t = dwHeight * 0.25f,
                b = dwHeight * 0.75f;
    SetVertex(&s_quad[0], l, t, 0, 0);
    SetVertex(&s_quad[1], r, t, 1, 0);
    SetVertex(&s_quad[2], l, b, 0, 1);
    SetVertex(&s_quad[3], r, b, 1, 1);
    return TRUE;
}

void FreeView(void)
{
    if (s_texture)
        s_texture->Release();
    s_texture = NULL;
}

BOOL RenderScene(LPDIRECT3DDEVICE7 lpDev7)
{
    lpDev7->BeginScene();
    lpDev7->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    lpDev7->SetTexture(0, s_texture);
    lpDev7->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    lpDev7->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    const HRESULT hr = lpDev7->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, s_quad, 4, 0);
    lpDev7->EndScene();
    return SUCCEEDED(hr);
}

BOOL HandleUserMessage(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}
