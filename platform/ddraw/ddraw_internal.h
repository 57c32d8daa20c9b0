// ddraw_internal.h: the DirectDraw objects of the platform and their shared state. Private to
// platform/ddraw; other platform parts use the public interfaces and ddraw_format.h.
#pragma once

#include <ddraw.h>

#include <vector>

#include "ddraw_direct3d.h"
#include "ddraw_format.h"
#include "kernel/com_object.h"

struct DDrawObject;
struct DDSurface;
struct DDPalette;
struct DDClipper;

enum DDMemory
{
    DDMEM_SYSTEM,
    DDMEM_LOCAL,   // local video memory (budget)
    DDMEM_AGP,     // non-local video memory (budget)
    DDMEM_MANAGED, // driver- or Direct3D-managed texture: kept in system memory, never lost
    DDMEM_WINDOW   // window-mode primary: the desktop, drawn through the windows' images
};

// A budget of simulated video memory.
struct DDPool
{
    DWORD total;
    DWORD used;
};

struct DDDisplayMode
{
    DWORD width, height, bpp;
};

// ---------------------------------------------------------------------------------------------
// Whole-layer state
// ---------------------------------------------------------------------------------------------
enum
{
    DD_DRIVER_PRIMARY = 0,
    DD_DRIVER_SECONDARY = 1,
    DD_DRIVER_COUNT = 2
};

struct DDState
{
    BOOL initialised;
    DDPool local[DD_DRIVER_COUNT];
    DDPool agp[DD_DRIVER_COUNT];
    BOOL secondary;
    // Emulated full-screen mode of each driver (valid while modeSet).
    BOOL modeSet[DD_DRIVER_COUNT];
    DDDisplayMode mode[DD_DRIVER_COUNT];
    DDrawObject* exclusive[DD_DRIVER_COUNT];
    std::vector<DDrawObject*> objects;
    std::vector<DDSurface*> surfaces;
    std::vector<DWORD> presentBuffer;
    double nextVBlank; // seconds on the monotonic clock
};

DDState& DDGlobal(void);
const DDDirect3DHooks* DDDirect3D(void); // null until Direct3D registered
DDDisplayMode DDCurrentMode(int driver); // the emulated mode, or the desktop
DDDisplayMode DDDesktopMode(void);
void DDLoseSurfaces(int driver);
void DDWaitVBlank(void);

// The next number of the content counter (ddraw_content.h).
ULONGLONG DDNextContentVersion(void);

// Budget: TRUE and charged, or FALSE (nothing charged).
BOOL DDCharge(int driver, DDMemory memory, DWORD bytes);
void DDUncharge(int driver, DDMemory memory, DWORD bytes);

// ---------------------------------------------------------------------------------------------
// Objects
// ---------------------------------------------------------------------------------------------
struct DDrawObject : public ComObject<DDrawObject, IDirectDraw7>
{
    static constexpr const IID* kInterfaces[] = {&IID_IUnknown, &IID_IDirectDraw7};
    int driver = DD_DRIVER_PRIMARY;
    HWND window = NULL;
    DWORD level = 0;      // cooperative level flags; 0 before SetCooperativeLevel
    BOOL setMode = FALSE; // this object changed the display mode
    DDDisplayMode createdDesktop = {0, 0, 0};
    DDSurface* primary = nullptr;
    IDirect3D7* direct3d = nullptr; // this object's Direct3D interface, made when first asked

    // The fault hook first; IID_IDirect3D7 answers the Direct3D interface (QueryOther).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, LPVOID* ppvObj) override;
    HRESULT QueryOther(REFIID riid, LPVOID* ppvObj);
    void LastReleased(void); // leaves exclusive mode, orphans the surfaces it made, frees the
                             // Direct3D interface
    HRESULT STDMETHODCALLTYPE CreateClipper(DWORD, LPDIRECTDRAWCLIPPER FAR*,
                                            IUnknown FAR*) override;
    HRESULT STDMETHODCALLTYPE CreatePalette(DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE FAR*,
                                            IUnknown FAR*) override;
    HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC2, LPDIRECTDRAWSURFACE7 FAR*,
                                            IUnknown FAR*) override;
    HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD, LPDDSURFACEDESC2, LPVOID,
                                               LPDDENUMMODESCALLBACK2) override;
    HRESULT STDMETHODCALLTYPE FlipToGDISurface() override;
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS, LPDDCAPS) override;
    HRESULT STDMETHODCALLTYPE GetDisplayMode(LPDDSURFACEDESC2) override;
    HRESULT STDMETHODCALLTYPE RestoreDisplayMode() override;
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND, DWORD) override;
    HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD, DWORD, DWORD, DWORD, DWORD) override;
    HRESULT STDMETHODCALLTYPE WaitForVerticalBlank(DWORD, HANDLE) override;
    HRESULT STDMETHODCALLTYPE GetAvailableVidMem(LPDDSCAPS2, LPDWORD, LPDWORD) override;
    HRESULT STDMETHODCALLTYPE RestoreAllSurfaces() override;
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override;

    void LeaveExclusive(void);
    void ChangeMode(const DDDisplayMode* mode); // NULL: back to the desktop
};

struct DDPalette : public ComObject<DDPalette, IDirectDrawPalette>
{
    static constexpr const IID* kInterfaces[] = {&IID_IUnknown, &IID_IDirectDrawPalette};
    DWORD caps = 0;
    DWORD entries = 0;
    PALETTEENTRY colours[256];
    ULONGLONG content = DDNextContentVersion(); // changes with every entry written

    HRESULT STDMETHODCALLTYPE GetCaps(LPDWORD) override;
    HRESULT STDMETHODCALLTYPE GetEntries(DWORD, DWORD, DWORD, LPPALETTEENTRY) override;
    HRESULT STDMETHODCALLTYPE SetEntries(DWORD, DWORD, DWORD, LPPALETTEENTRY) override;
};

struct DDClipper : public ComObject<DDClipper, IDirectDrawClipper>
{
    static constexpr const IID* kInterfaces[] = {&IID_IUnknown, &IID_IDirectDrawClipper};
    HWND window = NULL;

    HRESULT STDMETHODCALLTYPE GetHWnd(HWND FAR*) override;
    HRESULT STDMETHODCALLTYPE SetHWnd(DWORD, HWND) override;
};

struct DDSurface : public ComObject<DDSurface, IDirectDrawSurface7>
{
    static constexpr const IID* kInterfaces[] = {&IID_IUnknown, &IID_IDirectDrawSurface7};
    using ComObject::refs; // 0 for a member of a structure that only its root holds
    DDrawObject* dd = nullptr; // null once the DirectDraw object is gone
    int driver = DD_DRIVER_PRIMARY;
    DWORD width = 0, height = 0;
    DDPIXELFORMAT pf = {};
    DDFormatInfo fmt = {};
    DDSCAPS2 caps = {};
    DWORD pitch = 0;
    DWORD bytes = 0; // pitch x storage rows
    BYTE* pixels = nullptr;
    DDMemory memory = DDMEM_SYSTEM;
    DWORD charged = 0; // bytes taken from the budget
    BOOL lost = FALSE;
    int locks = 0;
    int writeLocks = 0;                         // of `locks`, those that may write
    BOOL wholeLocked = FALSE;                   // the program locked the whole surface
    int deviceLocks = 0;      // of `locks`, Direct3D devices' holds for a scene (DDLockForDevice)
    BOOL deviceLocking = FALSE; // the Lock under way is such a hold
    ULONGLONG content = DDNextContentVersion(); // root: changes with every write to the structure
    DDDisplayMode primaryMode = {0, 0, 0}; // mode a primary was made for
    BOOL fullScreenPrimary = FALSE;
    BOOL drawnUnshown = FALSE; // full-screen front buffer changed since it was last shown

    // Complex structures (flip chains, mipmap chains): the root owns its implicit members.
    DDSurface* root = nullptr;        // null for a root
    std::vector<DDSurface*> members;  // root only: the implicit surfaces
    DDSurface* next = nullptr;        // the implicit attachment (back buffer, next level)
    std::vector<DDSurface*> attached; // explicit attachments (Z-buffers), referenced
    DDSurface* attachedTo = nullptr;
    BOOL destroyed = FALSE; // root released while a member is still referenced

    ComRef<DDPalette> palette;
    ComRef<DDClipper> clipper;
    DWORD keyFlags = 0;
    DDCOLORKEY srcKey = {0, 0}, destKey = {0, 0};

    void LastReleased(void); // a root frees its structure; a member waits for its root
    HRESULT STDMETHODCALLTYPE AddAttachedSurface(LPDIRECTDRAWSURFACE7) override;
    HRESULT STDMETHODCALLTYPE Blt(LPRECT, LPDIRECTDRAWSURFACE7, LPRECT, DWORD, LPDDBLTFX) override;
    HRESULT STDMETHODCALLTYPE BltFast(DWORD, DWORD, LPDIRECTDRAWSURFACE7, LPRECT, DWORD) override;
    HRESULT STDMETHODCALLTYPE DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE7) override;
    HRESULT STDMETHODCALLTYPE Flip(LPDIRECTDRAWSURFACE7, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetAttachedSurface(LPDDSCAPS2, LPDIRECTDRAWSURFACE7 FAR*) override;
    HRESULT STDMETHODCALLTYPE GetBltStatus(DWORD) override;
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDSCAPS2) override;
    HRESULT STDMETHODCALLTYPE GetClipper(LPDIRECTDRAWCLIPPER FAR*) override;
    HRESULT STDMETHODCALLTYPE GetColorKey(DWORD, LPDDCOLORKEY) override;
    HRESULT STDMETHODCALLTYPE GetDC(HDC FAR*) override;
    HRESULT STDMETHODCALLTYPE GetPalette(LPDIRECTDRAWPALETTE FAR*) override;
    HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT) override;
    HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC2) override;
    HRESULT STDMETHODCALLTYPE IsLost() override;
    HRESULT STDMETHODCALLTYPE Lock(LPRECT, LPDDSURFACEDESC2, DWORD, HANDLE) override;
    HRESULT STDMETHODCALLTYPE ReleaseDC(HDC) override;
    HRESULT STDMETHODCALLTYPE Restore() override;
    HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER) override;
    HRESULT STDMETHODCALLTYPE SetColorKey(DWORD, LPDDCOLORKEY) override;
    HRESULT STDMETHODCALLTYPE SetPalette(LPDIRECTDRAWPALETTE) override;
    HRESULT STDMETHODCALLTYPE Unlock(LPRECT) override;

    // Internal
    DDSurface* Root(void) { return root ? root : this; }
    void Lose(void);          // memory back to the budget, contents gone
    HRESULT Reallocate(void); // memory again after a loss
    void Destroy(void);       // frees this surface (not its members)
    void Present(void);       // full-screen front buffer to the screen
    void ShowIfDrawn(void);   // Present, when the front buffer changed since it was shown
    void WaitForRendering(void); // until no queued 3-D draw or clear may touch the pixels
    const PALETTEENTRY* Colours(void) const;
    void Touch(void) { Root()->content = DDNextContentVersion(); } // contents may have changed
};

// Blits (ddraw_blit.cpp)
HRESULT DDBlit(DDSurface* dst, const RECT* dstRect, DDSurface* src, const RECT* srcRect,
               DWORD flags, const DDBLTFX* fx, BOOL clip);

// Creation (ddraw_surface.cpp)
HRESULT DDCreateSurface(DDrawObject* dd, const DDSURFACEDESC2* desc, DDSurface** out);
