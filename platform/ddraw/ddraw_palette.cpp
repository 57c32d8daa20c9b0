// IDirectDrawPalette and IDirectDrawClipper.
#include "ddraw_internal.h"

#include "kernel/kernel_internal.h"

#include <string.h>

// ---------------------------------------------------------------------------------------------
// Palette
// ---------------------------------------------------------------------------------------------
HRESULT DDPalette::GetCaps(LPDWORD lpdwCaps)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawPalette::GetCaps", &hr))
        return hr;
    if (!lpdwCaps)
        return DDERR_INVALIDPARAMS;
    *lpdwCaps = caps;
    return DD_OK;
}

HRESULT DDPalette::GetEntries(DWORD dwFlags, DWORD dwBase, DWORD dwNumEntries,
                              LPPALETTEENTRY lpEntries)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawPalette::GetEntries", &hr))
        return hr;
    // The count is compared with entries - dwBase, not added to the base, so a huge count cannot
    // wrap round and pass; testing dwBase first keeps the subtraction from going below zero. With
    // 256 entries and a base of 250, a count of 6 passes and 7 is refused.
    if (dwFlags || !lpEntries || dwBase >= entries || dwNumEntries > entries - dwBase)
        return DDERR_INVALIDPARAMS;
    memcpy(lpEntries, colours + dwBase, dwNumEntries * sizeof(PALETTEENTRY));
    return DD_OK;
}

HRESULT DDPalette::SetEntries(DWORD dwFlags, DWORD dwStartingEntry, DWORD dwCount,
                              LPPALETTEENTRY lpEntries)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawPalette::SetEntries", &hr))
        return hr;
    if (dwFlags || !lpEntries || dwStartingEntry >= entries || dwCount > entries - dwStartingEntry)
        return DDERR_INVALIDPARAMS;
    memcpy(colours + dwStartingEntry, lpEntries, dwCount * sizeof(PALETTEENTRY));
    // The new number makes DDContentVersion report a change for surfaces drawn through this
    // palette, although their own pixels are the same as before.
    content = DDNextContentVersion();
    return DD_OK;
}

// ---------------------------------------------------------------------------------------------
// Clipper
// ---------------------------------------------------------------------------------------------
HRESULT DDClipper::GetHWnd(HWND FAR* lphWnd)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawClipper::GetHWnd", &hr))
        return hr;
    if (!lphWnd)
        return DDERR_INVALIDPARAMS;
    *lphWnd = window;
    return DD_OK;
}

HRESULT DDClipper::SetHWnd(DWORD dwFlags, HWND hWnd)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawClipper::SetHWnd", &hr))
        return hr;
    if (dwFlags)
        return DDERR_INVALIDPARAMS;
    // A null window passes and clears the stored one. A window handle is checked at this moment
    // and not again when GetHWnd returns it, so it may have been destroyed by then.
    if (hWnd && !IsWindow(hWnd))
        return DDERR_INVALIDPARAMS;
    window = hWnd;
    return DD_OK;
}
