// Text overlay set-up: font and panel textures on the device, vertex and index buffers, and
// the scaling from the virtual 640 x 480 screen to the render target.

#include <stdlib.h>
#include <string.h>

#include "com_release.h"
#include "overlay_data.h"
#include "print3d_local.h"

Print3DState Print3D = {NULL,  NULL, 1.0f, 1.0f, FALSE, FALSE,
                        TRUE, // TexturesReleased: nothing exists yet
                        FALSE, {},   {},   NULL, {}};

static BOOL SameGuid(const GUID& a, const GUID& b)
{
    return memcmp(&a, &b, sizeof(GUID)) == 0;
}

// 16-bit ARGB 4444 surface description shared by the system copy and the texture.
static void Describe4444(DDSURFACEDESC2* pDesc, DWORD dwSize)
{
    // ddsCaps stays zero here; each caller adds its own memory flags afterwards.
    memset(pDesc, 0, sizeof(*pDesc));
    pDesc->dwSize = sizeof(*pDesc);
    pDesc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    pDesc->dwWidth = dwSize;
    pDesc->dwHeight = dwSize;
    pDesc->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    pDesc->ddpfPixelFormat.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
    pDesc->ddpfPixelFormat.dwRGBBitCount = 16;
    // Four bits per channel with alpha on top: 0x8F00 is red with alpha 8 of 15.
    pDesc->ddpfPixelFormat.dwRBitMask = 0x0F00;
    pDesc->ddpfPixelFormat.dwGBitMask = 0x00F0;
    pDesc->ddpfPixelFormat.dwBBitMask = 0x000F;
    pDesc->ddpfPixelFormat.dwRGBAlphaBitMask = 0xF000;
}

// Makes the texture of one slot from constant data. Kind 0: a 4444 texel block after a 16-byte
// record header, alpha stored inverted. Kind 1: one byte per texel, the high nibble is alpha.
BOOL UpLoad4444(DWORD dwSlot, const void* pSource, DWORD dwSize, DWORD dwKind)
{
    // Fills a system memory surface, then loads it into the device texture; on success the slot
    // keeps both. The slot must be empty on entry, since its pointers are overwritten without a
    // release.
    if (dwSlot >= PRINT3D_SLOTS || !pSource || !Print3D.lpDD7 || !Print3D.lpDev7)
        return FALSE;

    DDSURFACEDESC2 ddsd;
    Describe4444(&ddsd, dwSize);
    ddsd.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    if (Print3D.lpDD7->CreateSurface(&ddsd, &Print3D.SystemCopy[dwSlot], NULL) != DD_OK)
    {
        Print3D.SystemCopy[dwSlot] = NULL;
        OutputDebugStringA("UpLoad4444 : Unable to create surface\n");
        return FALSE;
    }
    LPDIRECTDRAWSURFACE7 lpCopy = Print3D.SystemCopy[dwSlot];

    memset(&ddsd, 0, sizeof(ddsd));
    ddsd.dwSize = sizeof(ddsd);
    if (lpCopy->Lock(NULL, &ddsd, DDLOCK_WAIT, NULL) != DD_OK)
    {
        OutputDebugStringA("UpLoad4444 : Lock failed\n");
        ReleaseInterface(Print3D.SystemCopy[dwSlot]);
        return FALSE;
    }
    const BYTE* pBytes = (const BYTE*)pSource;
    for (DWORD y = 0; y < dwSize; y++)
    {
        // Rows are addressed by the surface's pitch, which may be larger than the width x 2 bytes.
        WORD* pRow = (WORD*)((BYTE*)ddsd.lpSurface + (size_t)y * ddsd.lPitch);
        for (DWORD x = 0; x < dwSize; x++)
        {
            if (dwKind == 0)
            {
                const BYTE* p = pBytes + 16 + ((size_t)y * dwSize + x) * 2;
                // Low byte first, then the alpha nibble is flipped: 0x2ABC becomes 0xDABC. For 16
                // texels a side the source must hold 16 + 512 bytes.
                pRow[x] = (WORD)((p[0] | (p[1] << 8)) ^ 0xF000);
            }
            else
            {
                // White with the byte's high nibble as alpha, so 0xA7 becomes 0xAFFF and the
                // vertex colour alone decides the text colour.
                pRow[x] = (WORD)((pBytes[(size_t)y * dwSize + x] << 8) | 0x0FFF);
            }
        }
    }
    if (lpCopy->Unlock(NULL) != DD_OK)
        return FALSE;

    Describe4444(&ddsd, dwSize);
    ddsd.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD;
    // On a hardware device Direct3D manages the move to video memory; a software device needs its
    // textures in system memory.
    if (Print3D.HardwareDevice)
        ddsd.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
    else
        ddsd.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
    if (Print3D.lpDD7->CreateSurface(&ddsd, &Print3D.Texture[dwSlot], NULL) != DD_OK)
    {
        Print3D.Texture[dwSlot] = NULL;
        OutputDebugStringA("UpLoad4444 : CreateSurface failed\n");
        ReleaseInterface(Print3D.SystemCopy[dwSlot]);
        return FALSE;
    }

    // Both surfaces have the same size and format from Describe4444, so the load is a plain copy.
    if (Print3D.lpDev7->Load(Print3D.Texture[dwSlot], NULL, lpCopy, NULL, 0) != D3D_OK)
    {
        OutputDebugStringA("UpLoad4444 : Load failed\n");
        ReleaseInterface(Print3D.Texture[dwSlot]);
        ReleaseInterface(Print3D.SystemCopy[dwSlot]);
        return FALSE;
    }
    return TRUE;
}

// Builds everything the drawing calls need. On failure it returns at once and leaves what exists
// in Print3D, where D3DTPrint3DFreeTextures or the next initialisation releases it.
BOOL DTPrint3DInit(LPDIRECT3DDEVICE7 lpDev7, LPDIRECTDRAW7 lpDD7, DWORD dwWidth, DWORD dwHeight)
{
    Print3D.lpDev7 = lpDev7;
    Print3D.lpDD7 = lpDD7;
    // The factors are 1/640 and 1/480, so 1280 x 960 gives a scale of 2 on both axes.
    Print3D.ScaleX = (float)dwWidth * 0.0015625f;
    Print3D.ScaleY = (float)dwHeight * 0.0020833334f;

    // Cleared first and set again only at the very end, so a failure in between leaves drawing
    // switched off.
    Print3D.TexturesReady = FALSE;
    D3DDEVICEDESC7 desc;
    memset(&desc, 0, sizeof(desc));
    if (lpDev7)
        lpDev7->GetCaps(&desc);
    // Must be known before the uploads, because UpLoad4444 chooses the texture memory by it.
    Print3D.HardwareDevice = SameGuid(desc.deviceGUID, IID_IDirect3DHALDevice) ||
                             SameGuid(desc.deviceGUID, IID_IDirect3DTnLHalDevice);

    // A second initialisation without a release frees the first set.
    if (!Print3D.TexturesReleased)
        D3DTPrint3DFreeTextures();
    // Set before the first allocation, so that even a partly built set counts as something to
    // free.
    Print3D.TexturesReleased = FALSE;

    Print3D.Vertices = (D3DTLVERTEX*)malloc(sizeof(D3DTLVERTEX) * PRINT3D_MAX_GLYPHS * 4);
    if (!Print3D.Vertices)
    {
        OutputDebugStringA("\nDTPrint3DInit: Memory allocation error.");
        return FALSE;
    }

    for (DWORD slot = 1; slot <= 4; slot++)
        if (!UpLoad4444(slot, Print3DPanelRecords[slot - 1], 16, 0))
            return FALSE;
    if (!UpLoad4444(0, Print3DFontImage, 256, 1))
        return FALSE;

    // Two triangles per glyph that share the diagonal from top left to bottom right: glyph 1 gives
    // 4, 5, 7 and 7, 6, 4. The highest index, 4999 x 4 + 3 = 19999, fits a WORD.
    for (DWORD k = 0; k < PRINT3D_MAX_GLYPHS; k++)
    {
        WORD* p = &Print3D.Indices[k * 6];
        WORD base = (WORD)(k * 4);
        p[0] = base;
        p[1] = (WORD)(base + 1);
        p[2] = (WORD)(base + 3);
        p[3] = (WORD)(base + 3);
        p[4] = (WORD)(base + 2);
        p[5] = base;
    }

    // Without this capability D3DTPrint3DDrawPanel uses the opaque panels whatever the window's
    // flags say.
    Print3D.AlphaPanels = (desc.dpcTriCaps.dwZCmpCaps & D3DPCMPCAPS_ALWAYS) ? TRUE : FALSE;
    Print3D.TexturesReady = TRUE;
    return TRUE;
}

void D3DTPrint3DFreeTextures(void)
{
    for (int slot = 0; slot < PRINT3D_SLOTS; slot++)
    {
        ReleaseInterface(Print3D.Texture[slot]);
        ReleaseInterface(Print3D.SystemCopy[slot]);
    }
    free(Print3D.Vertices);
    // A null buffer also makes D3DTPrint3DDrawText return early until the next successful
    // allocation.
    Print3D.Vertices = NULL;
    Print3D.TexturesReleased = TRUE;
}
