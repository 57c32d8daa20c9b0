// scene_view.cpp - what the demo creates on each Direct3D device, and releases again.
//
// InitView runs after every creation of the device (start-up, and every change of mode,
// device, buffering or window size), FreeView before every release. Between them the scene
// owns: one system-memory vertex buffer per model object, which the processor fills with
// transformed, mapped and lit vertices each frame; the background, environment and flare
// textures; and the text overlay with one window per page.
#include "scene_app.h"

#include "com_release.h"
#include "d3dtexture.h"
#include "model.h"
#include "print3d.h"

static void ReleaseVertexBuffers(void)
{
    for (int i = 0; i < SCENE_OBJECT_SLOTS; i++)
        ReleaseInterface(Scene.VertexBuffers[i]);
}

BOOL InitView(LPDIRECTDRAW7 lpDD7, LPDIRECT3D7 lpD3D7, LPDIRECT3DDEVICE7 lpDev7, DWORD dwWidth,
              DWORD dwHeight)
{
    // The background quad covers the whole render target.
    Scene.Width = dwWidth;
    Scene.Height = dwHeight;
    for (int i = 0; i < 4; i++)
    {
        D3DTLVERTEX& v = Scene.BackgroundQuad[i];
        v.sx = (i & 1) ? (float)dwWidth : 0.0f;
        v.sy = (i & 2) ? (float)dwHeight : 0.0f;
        v.sz = 1.0f;
        v.rhw = 0.5f;
        v.color = 0x00FFFFFF;
        v.specular = 0;
        v.tu = (i & 1) ? 1.0f : 0.0f;
        v.tv = (i & 2) ? 1.0f : 0.0f;
    }

    // The processor does the transform and the lighting; the model stays inside the guard
    // band of the device.
    lpDev7->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
    lpDev7->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
    lpDev7->SetRenderState(D3DRENDERSTATE_CLIPPING, FALSE);
    lpDev7->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    lpDev7->SetRenderState(D3DRENDERSTATE_EXTENTS, FALSE);

    // Every frame writes all of every buffer before anything is drawn from it. A frame
    // cannot be drawn without all five, so a buffer that cannot be made fails the set-up.
    for (int i = 0; i < SCENE_OBJECT_SLOTS; i++)
    {
        D3DVERTEXBUFFERDESC desc;
        desc.dwSize = sizeof(desc);
        desc.dwCaps = D3DVBCAPS_SYSTEMMEMORY | D3DVBCAPS_WRITEONLY;
        desc.dwFVF = D3DFVF_TLVERTEX;
        desc.dwNumVertices = (DWORD)SceneObjects[i].nNumVertex;
        Scene.VertexBuffers[i] = NULL;
        if (FAILED(lpD3D7->CreateVertexBuffer(&desc, &Scene.VertexBuffers[i], 0)) ||
            !Scene.VertexBuffers[i])
        {
            OutputDebugStringA("InitView : Vertex buffer could not be created\n");
            Scene.VertexBuffers[i] = NULL;
            ReleaseVertexBuffers();
            return FALSE;
        }
    }

    D3DTTextureListFormats(lpDev7);

    // Twinkles are added to the frame where the device can blend ONE + ONE; otherwise the
    // flare becomes its own opacity and is blended over the frame.
    D3DDEVICEDESC7 caps;
    ZeroMemory(&caps, sizeof(caps));
    lpDev7->GetCaps(&caps);
    BOOL additive = (caps.dpcTriCaps.dwSrcBlendCaps & D3DPBLENDCAPS_ONE) &&
                    (caps.dpcTriCaps.dwDestBlendCaps & D3DPBLENDCAPS_ONE);
    if (additive)
    {
        D3DTTextureLoadBMP(lpDD7, lpDev7, "TEX_FLARE", NULL, 0, 0, 0,
                           D3DTTextureBestOpaqueFormat(1), &Scene.FlareTexture);
        lpDev7->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        lpDev7->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    }
    else
    {
        D3DTTextureLoadBMP(lpDD7, lpDev7, "TEX_FLARE", "TEX_FLARE", 0, 0, 0,
                           D3DTTextureBestTranslucentFormat(1), &Scene.FlareTexture);
        lpDev7->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        lpDev7->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }

    D3DTTextureLoadBMP(lpDD7, lpDev7, "TEX_ENV", NULL, 0, 0, D3DTTEXTURE_MIPMAP_2X2,
                       D3DTTextureBestOpaqueFormat(1), &Scene.EnvironmentTexture);
    D3DTTextureLoadBMP(lpDD7, lpDev7, "TEX_BACKGROUND", NULL, 0, 0, 0,
                       D3DTTextureBestOpaqueFormat(1), &Scene.BackgroundTexture);

    lpDev7->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    lpDev7->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);

    DTPrint3DInit(lpDev7, lpDD7, dwWidth, dwHeight);
    for (int page = 0; page < SCENE_PAGE_COUNT; page++)
    {
        int win =
            D3DTPrint3DMakeTextWindow(1.0f, 1.333f, 50, ScenePageTitle(page), ScenePageBody(page));
        Scene.TextWindows[page] = win > 0 ? win : 0;
    }
    return TRUE;
}

void FreeView(void)
{
    ReleaseVertexBuffers();
    ReleaseInterface(Scene.EnvironmentTexture);
    ReleaseInterface(Scene.FlareTexture);
    ReleaseInterface(Scene.BackgroundTexture);
    D3DTPrint3DFreeAllWindows();
    D3DTPrint3DFreeTextures();
    for (int page = 0; page < SCENE_PAGE_COUNT; page++)
        Scene.TextWindows[page] = 0;
}
