// DirectDraw drivers: enumeration and creation, the video-memory budget, the display mode of
// each driver and the layer's shared DirectDraw state.
#include "ddraw_internal.h"

#include <platform_ext.h>

#include "backend/backend.h"
#include "kernel/kernel_internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>

static const DWORD kMiB = 1024u * 1024u;

// The secondary 3-D accelerator's driver GUID.
static const GUID kSecondaryGuid = {
    0x4c4d4947, 0x5244, 0x4444, {0x53, 0x45, 0x43, 0x4f, 0x4e, 0x44, 0x41, 0x52}};

// The local video memory a card sold with this desktop would have: room for the desktop's own
// size at 32 bits per pixel, triple-buffered (three colour buffers) with a 32-bit Z buffer,
// and kTextureMiB for the textures; never less than the 32 MiB of the cards of its time.
static DWORD DefaultLocalBudget(void)
{
    const unsigned long long kTextureMiB = 8, kFloorMiB = 32;
    DWORD w = 0, h = 0;
    BackendGetDesktop(&w, &h, NULL);
    const unsigned long long bytes = (3ull + 1ull) * 4ull * w * h + kTextureMiB * kMiB;
    const unsigned long long mib = (bytes + kMiB - 1) / kMiB;
    return (DWORD)(mib < kFloorMiB ? kFloorMiB : mib > 4095 ? 4095 : mib) * kMiB;
}

// PLATFORM_VIDMEM=LOCAL[,AGP]: the budgets in MiB, 0 to 4095 each; unset, the local memory
// fits the desktop (DefaultLocalBudget).
static void ReadBudgetEnvironment(DWORD* local, DWORD* agp)
{
    *local = DefaultLocalBudget();
    *agp = 64 * kMiB;
    const char* v = PlatformEnv("PLATFORM_VIDMEM");
    if (!v)
        return;
    unsigned long long l = 0, g = 64;
    const char* p = v;
    BOOL valid = PlatformParseDecimal(&p, 4095, &l);
    if (valid && *p == ',')
    {
        p++;
        valid = PlatformParseDecimal(&p, 4095, &g);
    }
    if (!valid || *p)
    {
        char instead[64];
        snprintf(instead, sizeof instead, "%lu MiB local and 64 MiB AGP memory",
                 (unsigned long)(*local / kMiB));
        PlatformEnvRefused("PLATFORM_VIDMEM", v,
                           "LOCAL[,AGP] in MiB, 0 to 4095 each (for example 32,64)", instead);
        return;
    }
    *local = (DWORD)l * kMiB;
    *agp = (DWORD)g * kMiB;
}

static BOOL SecondaryFromEnvironment(void)
{
    return PlatformEnvFlag("PLATFORM_SECONDARY", FALSE);
}

static const DDDirect3DHooks* s_direct3d = nullptr;

void DDRegisterDirect3D(const DDDirect3DHooks* hooks)
{
    s_direct3d = hooks;
}

const DDDirect3DHooks* DDDirect3D(void)
{
    return s_direct3d;
}

DDState& DDGlobal(void)
{
    static DDState state;
    if (!state.initialised)
    {
        state.initialised = TRUE;
        DWORD local, agp;
        ReadBudgetEnvironment(&local, &agp);
        for (int d = 0; d < DD_DRIVER_COUNT; d++)
        {
            state.local[d] = DDPool{local, 0};
            state.agp[d] = DDPool{agp, 0};
            state.modeSet[d] = FALSE;
            state.exclusive[d] = nullptr;
        }
        state.secondary = SecondaryFromEnvironment();
        state.nextVBlank = 0;
    }
    return state;
}

namespace
{
long LiveDirectDrawObjects()
{
    return (long)DDGlobal().objects.size();
}
long LiveSurfaces()
{
    return (long)DDGlobal().surfaces.size();
}
long LiveTextures()
{
    long n = 0;
    for (const DDSurface* s : DDGlobal().surfaces)
        n += (s->caps.dwCaps & DDSCAPS_TEXTURE) != 0;
    return n;
}
[[maybe_unused]] const bool s_counted =
    KernelRegisterObjectCount("DirectDraw objects", LiveDirectDrawObjects) &&
    KernelRegisterObjectCount("surfaces", LiveSurfaces) &&
    KernelRegisterObjectCount("textures", LiveTextures);
} // namespace

void PlatformExtSetVideoMemory(DWORD bytes)
{
    DDState& s = DDGlobal();
    for (int d = 0; d < DD_DRIVER_COUNT; d++)
        s.local[d].total = bytes;
}

void PlatformExtSetAgpMemory(DWORD bytes)
{
    DDState& s = DDGlobal();
    for (int d = 0; d < DD_DRIVER_COUNT; d++)
        s.agp[d].total = bytes;
}

void PlatformExtSetSecondaryDriver(BOOL on)
{
    DDGlobal().secondary = on ? TRUE : FALSE;
}

// Fresh state for a new test: objects still alive stay valid, but they no longer hold any of
// the budget, any exclusive mode or any display mode.
void PlatformDDrawReset(void)
{
    DDState& s = DDGlobal();
    for (DDSurface* surface : s.surfaces)
        surface->charged = 0;
    for (DDrawObject* dd : s.objects)
    {
        dd->level = 0;
        dd->setMode = FALSE;
    }
    // The budgets, modes and switches are read again when next asked for: the default budget
    // follows the desktop, which the backend's own reset, later, may change.
    s.initialised = FALSE;
}

BOOL DDCharge(int driver, DDMemory memory, DWORD bytes)
{
    DDState& s = DDGlobal();
    DDPool* pool = memory == DDMEM_LOCAL ? &s.local[driver]
                   : memory == DDMEM_AGP ? &s.agp[driver]
                                         : nullptr;
    if (!pool)
        return TRUE;
    if (pool->used > pool->total || bytes > pool->total - pool->used)
        return FALSE;
    pool->used += bytes;
    return TRUE;
}

void DDUncharge(int driver, DDMemory memory, DWORD bytes)
{
    DDState& s = DDGlobal();
    DDPool* pool = memory == DDMEM_LOCAL ? &s.local[driver]
                   : memory == DDMEM_AGP ? &s.agp[driver]
                                         : nullptr;
    if (!pool)
        return;
    pool->used = bytes > pool->used ? 0 : pool->used - bytes;
}

DDDisplayMode DDDesktopMode(void)
{
    DDDisplayMode m;
    BackendGetDesktop(&m.width, &m.height, &m.bpp);
    return m;
}

DDDisplayMode DDCurrentMode(int driver)
{
    DDState& s = DDGlobal();
    if (s.modeSet[driver])
        return s.mode[driver];
    return DDDesktopMode();
}

// A mode change takes the memory of every surface of that driver that lives in video memory
// or on the screen; system-memory and managed surfaces keep theirs.
void DDLoseSurfaces(int driver)
{
    for (DDSurface* surface : DDGlobal().surfaces)
        if (surface->driver == driver && !surface->lost &&
            (surface->memory == DDMEM_LOCAL || surface->memory == DDMEM_AGP ||
             surface->memory == DDMEM_WINDOW))
            surface->Lose();
}

static double MonotonicSeconds(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Waits for the start of the next 60 Hz vertical blank (at once with PLATFORM_VSYNC=0).
void DDWaitVBlank(void)
{
    if (!PlatformVSyncEnabled())
        return;
#ifdef __EMSCRIPTEN__
    BackendWaitPageFrame(); // a page is shown at the browser's frames, whatever their rate
    return;
#endif
    DDState& s = DDGlobal();
    const double period = 1.0 / 60.0;
    double now = MonotonicSeconds();
    if (s.nextVBlank <= now || s.nextVBlank > now + period)
        s.nextVBlank = now + period;
    PlatformWaitReal(s.nextVBlank - now);
    s.nextVBlank += period;
}

// ---------------------------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------------------------
HRESULT WINAPI DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA lpCallback, LPVOID lpContext,
                                      DWORD dwFlags)
{
    HRESULT hr;
    if (PlatformFault("DirectDrawEnumerateExA", &hr))
        return hr;
    if (!lpCallback)
        return DDERR_INVALIDPARAMS;
    if (dwFlags & ~(DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES |
                    DDENUM_NONDISPLAYDEVICES))
        return DDERR_INVALIDPARAMS;
    char description[] = "Primary Display Driver";
    char name[] = "display";
    if (!lpCallback(NULL, description, name, lpContext, NULL))
        return DD_OK;
    // The secondary accelerator is a 3-D card beside the display card: a non-display device.
    if (DDGlobal().secondary && (dwFlags & DDENUM_NONDISPLAYDEVICES))
    {
        GUID guid = kSecondaryGuid;
        char description2[] = "Secondary 3-D Accelerator (software, full screen only)";
        char name2[] = "accel3d";
        lpCallback(&guid, description2, name2, lpContext, NULL);
    }
    return DD_OK;
}

HRESULT WINAPI DirectDrawCreateEx(GUID FAR* lpGuid, LPVOID* lplpDD, REFIID iid,
                                  IUnknown FAR* pUnkOuter)
{
    HRESULT hr;
    if (PlatformFault("DirectDrawCreateEx", &hr))
    {
        if (lplpDD)
            *lplpDD = NULL;
        return hr;
    }
    if (!lplpDD)
        return DDERR_INVALIDPARAMS;
    *lplpDD = NULL;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    if (!IsEqualIID(iid, IID_IDirectDraw7))
        return DDERR_INVALIDPARAMS;
    int driver = DD_DRIVER_PRIMARY;
    // NULL, the null GUID and the two special values (emulation only, hardware only) all name
    // the primary display driver.
    if ((uintptr_t)lpGuid > (uintptr_t)DDCREATE_EMULATIONONLY && !IsEqualGUID(*lpGuid, GUID_NULL))
    {
        if (IsEqualGUID(*lpGuid, kSecondaryGuid) && DDGlobal().secondary)
            driver = DD_DRIVER_SECONDARY;
        else
            return DDERR_INVALIDDIRECTDRAWGUID;
    }
    DDrawObject* dd = new DDrawObject();
    dd->driver = driver;
    dd->createdDesktop = DDDesktopMode();
    DDGlobal().objects.push_back(dd);
    *lplpDD = static_cast<IDirectDraw7*>(dd);
    return DD_OK;
}
