// Texture upload: the device's own copy of a system-memory texture, created where the
// device wants textures (video memory, AGP, managed, or system memory for a software
// device) and filled with IDirect3DDevice7::Load.
#include "texture_local.h"

#include <string.h>

namespace
{

DWORD FreeTextureMemory(LPDIRECTDRAW7 lpDD)
{
    DDSCAPS2 caps;
    memset(&caps, 0, sizeof(caps));
    caps.dwCaps = DDSCAPS_TEXTURE;
    DWORD total = 0, free = 0;
    if (FAILED(lpDD->GetAvailableVidMem(&caps, &total, &free)))
    {
        TextureDebug("D3DTTextureUpload : GetAvailableVidMem() failed\n");
        return 0;
    }
    return free;
}

bool IsYuv(const DDPIXELFORMAT& pf)
{
    return (pf.dwFlags & DDPF_FOURCC) && IsYuvFourCC(pf.dwFourCC);
}

// The flags as they can be honoured: one kind of management at most, and no forced AGP with
// management.
DWORD UsableFlags(DWORD flags)
{
    if (flags & D3DTTEXTURE_TEXTUREMANAGE)
        flags &= ~(DWORD)D3DTTEXTURE_D3DTEXTUREMANAGE;
    if ((flags & (D3DTTEXTURE_TEXTUREMANAGE | D3DTTEXTURE_D3DTEXTUREMANAGE)) &&
        (flags & D3DTTEXTURE_FORCE_AGP))
    {
        TextureDebug("D3DTTextureUpload : Cannot force AGP texturing when texture management is "
                     "used\n");
        flags &= ~(DWORD)D3DTTEXTURE_FORCE_AGP;
    }
    return flags;
}

// Reports when the free texture memory looks too small for the texture (w x h x bits / 8
// over the levels, an estimate for the report only); returns the free memory.
DWORD ReportMemoryBefore(LPDIRECTDRAW7 lpDD, const DDSURFACEDESC2& src, bool mipmapped)
{
    const DWORD bits =
        (src.ddpfPixelFormat.dwFlags & DDPF_FOURCC) ? 0 : src.ddpfPixelFormat.dwRGBBitCount;
    DWORD estimate = 0;
    for (DWORD w = src.dwWidth, h = src.dwHeight; w && h; w /= 2, h /= 2)
    {
        estimate += w * h * bits / 8;
        if (!mipmapped)
            break;
    }
    const DWORD freeBefore = FreeTextureMemory(lpDD);
    if (freeBefore < estimate)
        TextureDebug("D3DTTextureUpload : Not enough memory to store texture.\nFree texture "
                     "memory=%d  Texture=%d\n",
                     (int)freeBefore, (int)estimate);
    return freeBefore;
}

// The cube faces the source has, as the caps bits that name them.
DWORD CubeFaces(LPDIRECTDRAWSURFACE7 source, const DDSURFACEDESC2& src)
{
    static const DWORD others[5] = {DDSCAPS2_CUBEMAP_NEGATIVEX, DDSCAPS2_CUBEMAP_POSITIVEY,
                                    DDSCAPS2_CUBEMAP_NEGATIVEY, DDSCAPS2_CUBEMAP_POSITIVEZ,
                                    DDSCAPS2_CUBEMAP_NEGATIVEZ};
    DWORD faces = 0;
    if (src.ddsCaps.dwCaps2 & DDSCAPS2_CUBEMAP_POSITIVEX)
        faces |= DDSCAPS2_CUBEMAP_POSITIVEX;
    for (int i = 0; i < 5; i++)
    {
        DDSCAPS2 want;
        memset(&want, 0, sizeof(want));
        want.dwCaps = DDSCAPS_TEXTURE;
        want.dwCaps2 = DDSCAPS2_CUBEMAP | others[i];
        LPDIRECTDRAWSURFACE7 face = NULL;
        if (SUCCEEDED(source->GetAttachedSurface(&want, &face)) && face)
        {
            faces |= others[i];
            face->Release();
        }
    }
    return faces;
}

// Where the device wants the copy: managed when asked (not for YUV), else video memory (AGP
// when forced and possible); system memory for a software device.
void ChooseTextureMemory(const D3DDEVICEDESC7& caps, BOOL hardware, DWORD flags,
                         const DDSURFACEDESC2& src, DDSURFACEDESC2* ddsd)
{
    const bool managed = (flags & (D3DTTEXTURE_TEXTUREMANAGE | D3DTTEXTURE_D3DTEXTUREMANAGE)) != 0;
    if (!hardware)
    {
        ddsd->ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
        return;
    }
    bool unmanaged = true;
    if (managed)
    {
        if (IsYuv(src.ddpfPixelFormat))
            TextureDebug("D3DTTextureUpload : Can't set automatic texture management for a "
                         "YUV texture.\n");
        else
        {
            ddsd->ddsCaps.dwCaps2 |= (flags & D3DTTEXTURE_TEXTUREMANAGE)
                                         ? DDSCAPS2_TEXTUREMANAGE
                                         : DDSCAPS2_D3DTEXTUREMANAGE;
            unmanaged = false;
        }
    }
    if (unmanaged)
    {
        ddsd->ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY;
        if ((flags & D3DTTEXTURE_FORCE_AGP) && (caps.dwDevCaps & D3DDEVCAPS_TEXTURENONLOCALVIDMEM))
            ddsd->ddsCaps.dwCaps |= DDSCAPS_NONLOCALVIDMEM;
    }
}

// The source's palette on the copy.
BOOL CopyPalette(LPDIRECTDRAWSURFACE7 source, LPDIRECTDRAWSURFACE7 texture)
{
    LPDIRECTDRAWPALETTE palette = NULL;
    if (FAILED(source->GetPalette(&palette)) || !palette)
    {
        TextureDebug("D3DTTextureUpload : GetPalette() failed\n");
        return FALSE;
    }
    HRESULT hr = texture->SetPalette(palette);
    palette->Release();
    if (FAILED(hr))
    {
        TextureDebug("D3DTTextureUpload : SetPalette() failed\n");
        return FALSE;
    }
    return TRUE;
}

// Where a hardware device's copy landed, and what it took.
void ReportMemoryAfter(LPDIRECTDRAW7 lpDD, LPDIRECTDRAWSURFACE7 texture, DWORD freeBefore)
{
    DDSURFACEDESC2 made;
    memset(&made, 0, sizeof(made));
    made.dwSize = sizeof(DDSURFACEDESC2);
    texture->GetSurfaceDesc(&made);
    const DWORD freeAfter = FreeTextureMemory(lpDD);
    const DWORD used = freeBefore - freeAfter;
    const bool megs = freeAfter > 4194304u;
    TextureDebug("D3DTTextureUpload : Texture loaded in %s memory (%.1fK, %.1f%s remaining)\n",
                 (made.ddsCaps.dwCaps & DDSCAPS_NONLOCALVIDMEM) ? "AGP" : "LOCAL VIDEO",
                 used / 1024.0, megs ? freeAfter / 1048576.0 : freeAfter / 1024.0,
                 megs ? "Megs" : "K");
}

} // namespace

int D3DTTextureUpload(LPDIRECTDRAW7 lpDD, LPDIRECT3DDEVICE7 lpDev, LPDIRECTDRAWSURFACE7 source,
                      DWORD flags, LPDIRECTDRAWSURFACE7* result)
{
    if (result)
        *result = NULL;
    if (!lpDD || !lpDev || !source || !result)
    {
        TextureDebug("D3DTTextureUpload : Bad parameters\n");
        return 0;
    }
    flags = UsableFlags(flags);

    D3DDEVICEDESC7 caps;
    memset(&caps, 0, sizeof(caps));
    lpDev->GetCaps(&caps);
    const BOOL hardware = IsHardwareDevice(&caps);
    if (hardware &&
        !(caps.dwDevCaps & (D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY)))
    {
        TextureDebug("D3D device does not support texturing\n");
        return 0;
    }

    DDSURFACEDESC2 src;
    memset(&src, 0, sizeof(src));
    src.dwSize = sizeof(DDSURFACEDESC2);
    if (FAILED(source->GetSurfaceDesc(&src)))
    {
        TextureDebug("D3DTTextureUpload : GetSurfaceDesc() failed\n");
        return 0;
    }
    const bool mipmapped = (src.ddsCaps.dwCaps & DDSCAPS_MIPMAP) != 0;
    const bool palettised =
        (src.ddpfPixelFormat.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) != 0;
    const DWORD freeBefore = ReportMemoryBefore(lpDD, src, mipmapped);

    DDSURFACEDESC2 ddsd;
    memset(&ddsd, 0, sizeof(ddsd));
    ddsd.dwSize = sizeof(DDSURFACEDESC2);
    ddsd.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    ddsd.dwWidth = src.dwWidth;
    ddsd.dwHeight = src.dwHeight;
    ddsd.ddpfPixelFormat = src.ddpfPixelFormat;
    ddsd.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD;
    DWORD faces = 0;
    if (src.ddsCaps.dwCaps2 & DDSCAPS2_CUBEMAP)
    {
        faces = CubeFaces(source, src);
        ddsd.ddsCaps.dwCaps |= DDSCAPS_COMPLEX;
        ddsd.ddsCaps.dwCaps2 |= DDSCAPS2_CUBEMAP | faces;
    }
    ChooseTextureMemory(caps, hardware, flags, src, &ddsd);
    if (mipmapped)
        ddsd.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;

    LPDIRECTDRAWSURFACE7 texture = NULL;
    if (FAILED(lpDD->CreateSurface(&ddsd, &texture, NULL)) || !texture)
    {
        TextureDebug("D3DTTextureUpload : CreateSurface() failed\n");
        return 0;
    }
    if (palettised && !CopyPalette(source, texture))
    {
        texture->Release();
        return 0;
    }
    if (FAILED(lpDev->Load(texture, NULL, source, NULL, faces)))
    {
        TextureDebug("D3DTTextureUpload : Load() failed\n");
        texture->Release();
        return 0;
    }
    if (hardware)
        ReportMemoryAfter(lpDD, texture, freeBefore);
    *result = texture;
    return 1;
}
