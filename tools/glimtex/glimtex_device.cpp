// The platform layer, headless, as the toolkit's DirectDraw and Direct3D: a DirectDraw
// object for the texture surfaces and a small software device for the toolkit's questions
// about texture sizes and mipmapping. The toolkit's debug lines are kept so that a refused
// picture can be named with its reason.
#include "glimtex.h"

#include <d3d.h>
#include <platform_ext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace
{

LPDIRECTDRAW7 s_dd;
LPDIRECT3D7 s_d3d;
LPDIRECTDRAWSURFACE7 s_target;
LPDIRECT3DDEVICE7 s_device;

// Lines the toolkit writes on its way that are no complaint.
bool IsNotice(const char* line, size_t n)
{
    static const char* const notices[] = {
        " : Loading ",       " : Computing palette", " : Dithering texture",
        " : Eliminating ",   "Generating mipmap",    " : No need to dither",
        " : Using 2 by 2 ",  " : Using 2x2 ",        " : Can't use Fourier",
        " : Fourier MIPMap", " : No MIPMap level"};
    const std::string s(line, n);
    for (const char* notice : notices)
        if (s.find(notice) != std::string::npos)
            return true;
    return n == 0;
}

} // namespace

bool GlimtexOpenDevice(std::string* reason)
{
    // glimtex never shows a window, whatever display there is.
    setenv("PLATFORM_BACKEND", "headless", 1);
    PlatformExtCaptureDebug(TRUE);
    HRESULT hr = DirectDrawCreateEx(NULL, (LPVOID*)&s_dd, IID_IDirectDraw7, NULL);
    if (SUCCEEDED(hr))
        hr = s_dd->SetCooperativeLevel(NULL, DDSCL_NORMAL);
    if (SUCCEEDED(hr))
        hr = s_dd->QueryInterface(IID_IDirect3D7, (LPVOID*)&s_d3d);
    DDSURFACEDESC2 sd;
    memset(&sd, 0, sizeof(sd));
    sd.dwSize = sizeof(sd);
    sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    sd.dwWidth = sd.dwHeight = 16;
    sd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
    sd.ddpfPixelFormat = GlimtexPixelFormat(DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    if (SUCCEEDED(hr))
        hr = s_dd->CreateSurface(&sd, &s_target, NULL);
    if (SUCCEEDED(hr))
        hr = s_d3d->CreateDevice(IID_IDirect3DRGBDevice, s_target, &s_device);
    if (FAILED(hr))
    {
        char text[64];
        snprintf(text, sizeof(text), "cannot set up DirectDraw (0x%08lX)", (unsigned long)hr);
        *reason = text;
        GlimtexCloseDevice();
        return false;
    }
    return true;
}

void GlimtexCloseDevice(void)
{
    if (s_device)
        s_device->Release();
    if (s_target)
        s_target->Release();
    if (s_d3d)
        s_d3d->Release();
    if (s_dd)
        s_dd->Release();
    s_device = NULL;
    s_target = NULL;
    s_d3d = NULL;
    s_dd = NULL;
}

LPDIRECTDRAW7 GlimtexDirectDraw(void)
{
    return s_dd;
}

LPDIRECT3DDEVICE7 GlimtexDevice(void)
{
    return s_device;
}

void GlimtexClearToolkitLog(void)
{
    PlatformExtClearDebug();
}

std::string GlimtexToolkitReason(void)
{
    const char* text = PlatformExtDebugText();
    while (text && *text)
    {
        const char* end = strchr(text, '\n');
        const size_t n = end ? (size_t)(end - text) : strlen(text);
        if (!IsNotice(text, n))
            return std::string(text, n);
        text += n + (end ? 1 : 0);
    }
    return std::string();
}

bool GlimtexToolkitLogHas(const char* text)
{
    const char* log = PlatformExtDebugText();
    return log && strstr(log, text) != NULL;
}

LPDIRECTDRAWSURFACE7 GlimtexMakeSurface(DWORD w, DWORD h, const DDPIXELFORMAT& pf)
{
    DDSURFACEDESC2 sd;
    memset(&sd, 0, sizeof(sd));
    sd.dwSize = sizeof(sd);
    sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    sd.dwWidth = w;
    sd.dwHeight = h;
    sd.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    sd.ddpfPixelFormat = pf;
    LPDIRECTDRAWSURFACE7 s = NULL;
    return SUCCEEDED(s_dd->CreateSurface(&sd, &s, NULL)) ? s : NULL;
}
