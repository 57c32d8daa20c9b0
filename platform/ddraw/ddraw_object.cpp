// IDirectDraw7: caps, display modes, cooperative levels, video memory, creation of surfaces,
// clippers and palettes.
#include "ddraw_internal.h"

#include "kernel/kernel_internal.h"
#include "user/user_internal.h"

#include <string.h>

#include <algorithm>

HRESULT DDrawObject::QueryInterface(REFIID riid, LPVOID* ppvObj)
{
    HRESULT hr;
    if (PlatformFault("IDirectDraw7::QueryInterface", &hr))
        return hr;
    return ComObject::QueryInterface(riid, ppvObj);
}

HRESULT DDrawObject::QueryOther(REFIID riid, LPVOID* ppvObj)
{
    const DDDirect3DHooks* d3d = DDDirect3D();
    if (!IsEqualIID(riid, IID_IDirect3D7) || !d3d)
        return E_NOINTERFACE;
    // One Direct3D interface for the object's whole life: every request answers the same
    // pointer, and its references count on this object.
    if (!direct3d)
    {
        HRESULT hr = d3d->Create(this, &direct3d);
        if (FAILED(hr))
        {
            direct3d = nullptr;
            return hr;
        }
    }
    AddRef();
    *ppvObj = direct3d;
    return S_OK;
}

void DDrawObject::LastReleased(void)
{
    LeaveExclusive();
    DDState& s = DDGlobal();
    // Surfaces outlive their creator only as orphans: they keep their memory, lose the link.
    for (DDSurface* surface : s.surfaces)
        if (surface->dd == this)
            surface->dd = nullptr;
    s.objects.erase(std::remove(s.objects.begin(), s.objects.end(), this), s.objects.end());
    if (direct3d)
        DDDirect3D()->Destroy(direct3d);
    delete this;
}

// ---------------------------------------------------------------------------------------------
// Caps
// ---------------------------------------------------------------------------------------------
static void FillCaps(const DDrawObject* dd, BOOL hardware, DDCAPS* caps)
{
    DDState& s = DDGlobal();
    memset(caps, 0, sizeof(*caps));
    caps->dwSize = sizeof(DDCAPS);
    caps->dwCaps = DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_BLTSTRETCH | DDCAPS_BLTFOURCC |
                   DDCAPS_CANCLIP | DDCAPS_CANCLIPSTRETCHED | DDCAPS_CANBLTSYSMEM | DDCAPS_PALETTE |
                   DDCAPS_COLORKEY | DDCAPS_BLTDEPTHFILL;
    if (dd->driver == DD_DRIVER_PRIMARY)
        caps->dwCaps |= DDCAPS_GDI;
    caps->dwCKeyCaps = 0x00000200l; // DDCKEYCAPS_SRCBLT
    caps->dwPalCaps = DDPCAPS_4BIT | DDPCAPS_8BIT | DDPCAPS_ALLOW256;
    caps->dwZBufferBitDepths = DDBD_16 | DDBD_24 | DDBD_32;
    caps->dwNumFourCCCodes = 7;
    caps->ddsCaps.dwCaps =
        DDSCAPS_BACKBUFFER | DDSCAPS_COMPLEX | DDSCAPS_FLIP | DDSCAPS_FRONTBUFFER |
        DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PALETTE | DDSCAPS_PRIMARYSURFACE | DDSCAPS_SYSTEMMEMORY |
        DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER |
        DDSCAPS_MIPMAP | DDSCAPS_ALLOCONLOAD | DDSCAPS_LOCALVIDMEM | DDSCAPS_NONLOCALVIDMEM;
    if (!hardware)
        return;
    caps->dwCaps |= DDCAPS_3D;
    caps->dwCaps2 = DDCAPS2_FLIPNOVSYNC | DDCAPS2_CANMANAGETEXTURE | DDCAPS2_WIDESURFACES |
                    DDCAPS2_NONLOCALVIDMEM | DDCAPS2_NONLOCALVIDMEMCAPS |
                    DDCAPS2_NOPAGELOCKREQUIRED | DDCAPS2_COPYFOURCC | DDCAPS2_FLIPINTERVAL;
    if (dd->driver == DD_DRIVER_PRIMARY)
        caps->dwCaps2 |= DDCAPS2_CANRENDERWINDOWED;
    const DDPool& pool = s.local[dd->driver];
    caps->dwVidMemTotal = pool.total;
    caps->dwVidMemFree = pool.used > pool.total ? 0 : pool.total - pool.used;
}

HRESULT DDrawObject::GetCaps(LPDDCAPS lpDDDriverCaps, LPDDCAPS lpDDHELCaps)
{
    HRESULT hr;
    if (PlatformFault("IDirectDraw7::GetCaps", &hr))
        return hr;
    if (!lpDDDriverCaps && !lpDDHELCaps)
        return DDERR_INVALIDPARAMS;
    if ((lpDDDriverCaps && lpDDDriverCaps->dwSize != sizeof(DDCAPS)) ||
        (lpDDHELCaps && lpDDHELCaps->dwSize != sizeof(DDCAPS)))
        return DDERR_INVALIDPARAMS;
    if (lpDDDriverCaps)
        FillCaps(this, TRUE, lpDDDriverCaps);
    if (lpDDHELCaps)
        FillCaps(this, FALSE, lpDDHELCaps);
    return DD_OK;
}

// ---------------------------------------------------------------------------------------------
// Display modes
// ---------------------------------------------------------------------------------------------
namespace
{
struct ModeSize
{
    DWORD width, height;
};
// Sizes of the standard modes a display driver lists, smallest first.
const ModeSize kSizes[] = {{320, 200},   {320, 240},   {400, 300},   {512, 384},   {640, 400},
                           {640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 960},
                           {1280, 1024}, {1600, 1200}, {1920, 1080}, {1920, 1200}, {2048, 1536},
                           {2560, 1440}, {2560, 1600}, {3840, 2160}};

// The modes of a driver in the order the driver reports them: by size, each size at 8, 16, 24
// and 32 bits. The low-resolution sizes below 640x480 exist at 8 bits only (as on cards of the
// time); the desktop's own size is always offered.
std::vector<DDDisplayMode> DriverModes(void)
{
    DDDisplayMode desktop = DDDesktopMode();
    std::vector<DDDisplayMode> modes;
    BOOL desktopListed = FALSE;
    for (const ModeSize& size : kSizes)
    {
        if (size.width > desktop.width || size.height > desktop.height)
            continue;
        if (size.width == desktop.width && size.height == desktop.height)
            desktopListed = TRUE;
        BOOL small = size.width < 640 || size.height < 480;
        for (DWORD bpp = 8; bpp <= 32; bpp += 8)
            if (!small || bpp == 8)
                modes.push_back(DDDisplayMode{size.width, size.height, bpp});
    }
    if (!desktopListed && desktop.width >= 640 && desktop.height >= 480)
        for (DWORD bpp = 8; bpp <= 32; bpp += 8)
            modes.push_back(DDDisplayMode{desktop.width, desktop.height, bpp});
    return modes;
}

void DescribeMode(const DDDisplayMode& m, DWORD refresh, DDSURFACEDESC2* desc)
{
    memset(desc, 0, sizeof(*desc));
    desc->dwSize = sizeof(*desc);
    desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    desc->dwWidth = m.width;
    desc->dwHeight = m.height;
    desc->lPitch = (LONG)(m.width * (m.bpp / 8));
    desc->dwRefreshRate = refresh;
    DDFormatForDepth(m.bpp, &desc->ddpfPixelFormat);
}
} // namespace

HRESULT DDrawObject::EnumDisplayModes(DWORD dwFlags, LPDDSURFACEDESC2 lpDDSurfaceDesc2,
                                      LPVOID lpContext, LPDDENUMMODESCALLBACK2 lpEnumModesCallback)
{
    HRESULT hr;
    if (PlatformFault("IDirectDraw7::EnumDisplayModes", &hr))
        return hr;
    if (!lpEnumModesCallback || (dwFlags & ~(DDEDM_REFRESHRATES | DDEDM_STANDARDVGAMODES)))
        return DDERR_INVALIDPARAMS;
    if (lpDDSurfaceDesc2 && lpDDSurfaceDesc2->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    DWORD refresh = (dwFlags & DDEDM_REFRESHRATES) ? 60 : 0;
    for (const DDDisplayMode& m : DriverModes())
    {
        if (lpDDSurfaceDesc2)
        {
            const DDSURFACEDESC2& f = *lpDDSurfaceDesc2;
            if ((f.dwFlags & DDSD_WIDTH) && f.dwWidth != m.width)
                continue;
            if ((f.dwFlags & DDSD_HEIGHT) && f.dwHeight != m.height)
                continue;
            if ((f.dwFlags & DDSD_PIXELFORMAT) && f.ddpfPixelFormat.dwRGBBitCount != m.bpp)
                continue;
            if ((f.dwFlags & DDSD_REFRESHRATE) && f.dwRefreshRate && f.dwRefreshRate != 60)
                continue;
        }
        DDSURFACEDESC2 desc;
        DescribeMode(m, refresh, &desc);
        if (lpEnumModesCallback(&desc, lpContext) == DDENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HRESULT DDrawObject::GetDisplayMode(LPDDSURFACEDESC2 lpDDSurfaceDesc2)
{
    HRESULT hr;
    if (PlatformFault("IDirectDraw7::GetDisplayMode", &hr))
        return hr;
    if (!lpDDSurfaceDesc2 || lpDDSurfaceDesc2->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    DescribeMode(DDCurrentMode(driver), 60, lpDDSurfaceDesc2);
    return DD_OK;
}

// Switches the emulated display of this driver to `mode` (NULL: back to the desktop). The
// surfaces of the driver become lost first; then the backend changes the picture and tells
// every window of the new desktop (WM_DISPLAYCHANGE), as a real mode switch does.
void DDrawObject::ChangeMode(const DDDisplayMode* mode)
{
    DDState& s = DDGlobal();
    if (mode)
    {
        s.modeSet[driver] = TRUE;
        s.mode[driver] = *mode;
        setMode = TRUE;
    }
    else
    {
        s.modeSet[driver] = FALSE;
        setMode = FALSE;
    }
    DDLoseSurfaces(driver);
    if (mode)
        UserEnterFullScreen(window, mode->width, mode->height, mode->bpp);
    else if (UserIsFullScreen())
        UserLeaveFullScreen(window);
}

void DDrawObject::LeaveExclusive(void)
{
    DDState& s = DDGlobal();
    if (s.exclusive[driver] != this)
        return;
    if (setMode)
        ChangeMode(NULL);
    else if (UserIsFullScreen())
    {
        UserLeaveFullScreen(window);
        DDLoseSurfaces(driver);
    }
    s.exclusive[driver] = nullptr;
    level = 0;
}

HRESULT DDrawObject::SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBPP, DWORD dwRefreshRate,
                                    DWORD dwFlags)
{
    HRESULT hr;
    if (PlatformFault("IDirectDraw7::SetDisplayMode", &hr))
        return hr;
    if (dwFlags & ~(DWORD)DDSDM_STANDARDVGAMODE)
        return DDERR_INVALIDPARAMS;
    if (dwRefreshRate != 0 && dwRefreshRate != 60)
        return DDERR_INVALIDMODE;
    DDState& s = DDGlobal();
    if (s.exclusive[driver] && s.exclusive[driver] != this)
        return DDERR_NOEXCLUSIVEMODE;
    if (s.exclusive[driver] != this)
        return DDERR_NOEXCLUSIVEMODE;
    BOOL known = FALSE;
    for (const DDDisplayMode& m : DriverModes())
        if (m.width == dwWidth && m.height == dwHeight && m.bpp == dwBPP)
            known = TRUE;
    if (!known)
        return DDERR_INVALIDMODE;
    DDDisplayMode mode = {dwWidth, dwHeight, dwBPP};
    ChangeMode(&mode);
    return DD_OK;
}

HRESULT DDrawObject::RestoreDisplayMode()
{
    HRESULT hr;
    if (PlatformFault("IDirectDraw7::RestoreDisplayMode", &hr))
        return hr;
    if (setMode)
        ChangeMode(NULL);
    return DD_OK;
}

HRESULT DDrawObject::SetCooperativeLevel(HWND hWnd, DWORD dwFlags)
{
    HRESULT hr;
    if (PlatformFault("IDirectDraw7::SetCooperativeLevel", &hr))
        return hr;
    const DWORD ignored = DDSCL_ALLOWREBOOT | DDSCL_NOWINDOWCHANGES | DDSCL_ALLOWMODEX |
                          DDSCL_MULTITHREADED | DDSCL_FPUSETUP | DDSCL_FPUPRESERVE;
    DWORD mode = dwFlags & ~ignored;
    DDState& s = DDGlobal();
    if (mode == DDSCL_NORMAL)
    {
        LeaveExclusive();
        window = hWnd;
        level = DDSCL_NORMAL;
        return DD_OK;
    }
    if (mode == (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN))
    {
        if (!hWnd || !IsWindow(hWnd))
            return DDERR_INVALIDPARAMS;
        if (s.exclusive[driver] && s.exclusive[driver] != this)
            return DDERR_EXCLUSIVEMODEALREADYSET;
        window = hWnd;
        level = DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN;
        s.exclusive[driver] = this;
        return DD_OK;
    }
    return DDERR_INVALIDPARAMS;
}

HRESULT DDrawObject::TestCooperativeLevel()
{
    HRESULT hr;
    if (PlatformFault("IDirectDraw7::TestCooperativeLevel", &hr))
        return hr;
    DDState& s = DDGlobal();
    if (level & DDSCL_EXCLUSIVE)
        return s.exclusive[driver] == this ? DD_OK : DDERR_NOEXCLUSIVEMODE;
    if (s.exclusive[driver])
        return DDERR_EXCLUSIVEMODEALREADYSET;
    DDDisplayMode now = DDDesktopMode();
    if (now.width != createdDesktop.width || now.height != createdDesktop.height ||
        now.bpp != createdDesktop.bpp)
        return DDERR_WRONGMODE;
    return DD_OK;
}

HRESULT DDrawObject::WaitForVerticalBlank(DWORD dwFlags, HANDLE hEvent)
{
    HRESULT hr;
    if (PlatformFault("IDirectDraw7::WaitForVerticalBlank", &hr))
        return hr;
    (void)hEvent;
    if (dwFlags == DDWAITVB_BLOCKBEGINEVENT)
        return DDERR_UNSUPPORTED;
    if (dwFlags != DDWAITVB_BLOCKBEGIN && dwFlags != DDWAITVB_BLOCKEND)
        return DDERR_INVALIDPARAMS;
    // What was drawn straight into the full-screen front buffer goes on the screen with the
    // blank the program waits for.
    if (primary)
        primary->ShowIfDrawn();
    DDWaitVBlank();
    return DD_OK;
}

HRESULT DDrawObject::FlipToGDISurface()
{
    HRESULT hr;
    if (PlatformFault("IDirectDraw7::FlipToGDISurface", &hr))
        return hr;
    // The desktop is drawn from the windows' own images; the full-screen front buffer is shown
    // once more so that what the user sees is complete.
    if (primary && primary->fullScreenPrimary && !primary->lost)
        primary->Present();
    return DD_OK;
}

// ---------------------------------------------------------------------------------------------
// Video memory
// ---------------------------------------------------------------------------------------------
HRESULT DDrawObject::GetAvailableVidMem(LPDDSCAPS2 lpDDSCaps2, LPDWORD lpdwTotal, LPDWORD lpdwFree)
{
    HRESULT hr;
    if (PlatformFault("IDirectDraw7::GetAvailableVidMem", &hr))
        return hr;
    if (!lpDDSCaps2 || (!lpdwTotal && !lpdwFree))
        return DDERR_INVALIDPARAMS;
    DWORD c = lpDDSCaps2->dwCaps;
    if (c & DDSCAPS_SYSTEMMEMORY)
        return DDERR_INVALIDCAPS;
    DDState& s = DDGlobal();
    const DDPool& local = s.local[driver];
    const DDPool& agp = s.agp[driver];
    DWORD localFree = local.used > local.total ? 0 : local.total - local.used;
    DWORD agpFree = agp.used > agp.total ? 0 : agp.total - agp.used;
    DWORD total, freeBytes;
    if (c & DDSCAPS_NONLOCALVIDMEM)
    {
        total = agp.total;
        freeBytes = agpFree;
    }
    else if ((c & DDSCAPS_TEXTURE) && !(c & DDSCAPS_LOCALVIDMEM))
    {
        // Textures may live in either pool.
        total = local.total + agp.total;
        freeBytes = localFree + agpFree;
    }
    else
    {
        total = local.total;
        freeBytes = localFree;
    }
    if (lpdwTotal)
        *lpdwTotal = total;
    if (lpdwFree)
        *lpdwFree = freeBytes;
    return DD_OK;
}

HRESULT DDrawObject::RestoreAllSurfaces()
{
    HRESULT hr;
    if (PlatformFault("IDirectDraw7::RestoreAllSurfaces", &hr))
        return hr;
    HRESULT result = DD_OK;
    for (DDSurface* surface : std::vector<DDSurface*>(DDGlobal().surfaces))
        if (surface->dd == this && !surface->root && surface->lost)
        {
            HRESULT r = surface->Restore();
            if (FAILED(r))
                result = r;
        }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------------------------
HRESULT DDrawObject::CreateSurface(LPDDSURFACEDESC2 lpDDSurfaceDesc2,
                                   LPDIRECTDRAWSURFACE7 FAR* lplpDDSurface, IUnknown FAR* pUnkOuter)
{
    HRESULT hr;
    if (PlatformFault("IDirectDraw7::CreateSurface", &hr))
    {
        if (lplpDDSurface)
            *lplpDDSurface = NULL;
        return hr;
    }
    if (!lplpDDSurface)
        return DDERR_INVALIDPARAMS;
    *lplpDDSurface = NULL;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    if (!lpDDSurfaceDesc2 || lpDDSurfaceDesc2->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    DDSurface* surface = nullptr;
    hr = DDCreateSurface(this, lpDDSurfaceDesc2, &surface);
    if (FAILED(hr))
        return hr;
    *lplpDDSurface = surface;
    return DD_OK;
}

HRESULT DDrawObject::CreateClipper(DWORD dwFlags, LPDIRECTDRAWCLIPPER FAR* lplpDDClipper,
                                   IUnknown FAR* pUnkOuter)
{
    HRESULT hr;
    if (PlatformFault("IDirectDraw7::CreateClipper", &hr))
    {
        if (lplpDDClipper)
            *lplpDDClipper = NULL;
        return hr;
    }
    if (!lplpDDClipper || dwFlags)
        return DDERR_INVALIDPARAMS;
    *lplpDDClipper = NULL;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    *lplpDDClipper = new DDClipper();
    return DD_OK;
}

HRESULT DDrawObject::CreatePalette(DWORD dwFlags, LPPALETTEENTRY lpDDColorArray,
                                   LPDIRECTDRAWPALETTE FAR* lplpDDPalette, IUnknown FAR* pUnkOuter)
{
    HRESULT hr;
    if (PlatformFault("IDirectDraw7::CreatePalette", &hr))
    {
        if (lplpDDPalette)
            *lplpDDPalette = NULL;
        return hr;
    }
    if (!lplpDDPalette || !lpDDColorArray)
        return DDERR_INVALIDPARAMS;
    *lplpDDPalette = NULL;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    DWORD sizeFlags = dwFlags & (DDPCAPS_1BIT | DDPCAPS_2BIT | DDPCAPS_4BIT | DDPCAPS_8BIT);
    DWORD entries;
    switch (sizeFlags)
    {
        case DDPCAPS_1BIT:
            entries = 2;
            break;
        case DDPCAPS_2BIT:
            entries = 4;
            break;
        case DDPCAPS_4BIT:
            entries = 16;
            break;
        case DDPCAPS_8BIT:
            entries = 256;
            break;
        default:
            return DDERR_INVALIDPARAMS;
    }
    if ((dwFlags & DDPCAPS_8BITENTRIES) && sizeFlags == DDPCAPS_8BIT)
        return DDERR_INVALIDPARAMS;
    DDPalette* palette = new DDPalette();
    palette->caps = dwFlags;
    palette->entries = entries;
    memset(palette->colours, 0, sizeof(palette->colours));
    if (dwFlags & DDPCAPS_8BITENTRIES)
    {
        // Entries are bytes: indices into the primary's 8-bit palette, kept as grey here.
        const BYTE* bytes = (const BYTE*)lpDDColorArray;
        for (DWORD i = 0; i < entries; i++)
            palette->colours[i] = PALETTEENTRY{bytes[i], bytes[i], bytes[i], 0};
    }
    else
        memcpy(palette->colours, lpDDColorArray, entries * sizeof(PALETTEENTRY));
    *lplpDDPalette = palette;
    return DD_OK;
}
