// d3d_object.cpp: the Direct3D object of a DirectDraw object: device enumeration, depth
// formats, device and vertex-buffer creation.
#include <string.h>
#include <new>
#include "ddraw/ddraw_direct3d.h"
#include "d3d_internal.h"
#include "kernel/kernel_internal.h"

static HRESULT CreateForDirectDraw(IDirectDraw7* dd, LPDIRECT3D7* out)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!dd)
        return DDERR_INVALIDPARAMS;
    D3DObject* d3d = new (std::nothrow) D3DObject(dd);
    if (!d3d)
        return DDERR_OUTOFMEMORY;
    *out = d3d;
    return D3D_OK;
}

static void DestroyPart(LPDIRECT3D7 part)
{
    delete ComCast<D3DObject>(part);
}

static void FinishDrawingOn(const void* memory, size_t bytes)
{
    RasterFinishMemory(memory, bytes);
}

// DirectDraw reaches Direct3D only through these. The symbol is named in the link options
// (d3d/CMakeLists.txt): nothing below calls into this file by name, so without that a program
// linked from the static library would leave it out and never register.
static const DDDirect3DHooks kHooks = {CreateForDirectDraw, DestroyPart, FinishDrawingOn};
extern "C" const bool D3DRegisteredWithDirectDraw = (DDRegisterDirect3D(&kHooks), true);

D3DObject::D3DObject(IDirectDraw7* dd) : ComPart(dd) {}

HRESULT D3DObject::EnumDevices(LPD3DENUMDEVICESCALLBACK7 cb, LPVOID ctx)
{
    HRESULT hr;
    if (PlatformFault("IDirect3D7::EnumDevices", &hr))
        return hr;
    if (!cb)
        return DDERR_INVALIDPARAMS;
    D3DDeviceKind kinds[8];
    int n = D3DDeviceKinds(kinds, 8);
    for (int i = 0; i < n; i++)
    {
        // The callback gets writable copies, as it may keep or change them.
        char description[128], name[64];
        strncpy(description, D3DDeviceDescription(kinds[i]), sizeof(description) - 1);
        description[sizeof(description) - 1] = '\0';
        strncpy(name, D3DDeviceName(kinds[i]), sizeof(name) - 1);
        name[sizeof(name) - 1] = '\0';
        D3DDEVICEDESC7 desc;
        D3DFillDeviceDesc(kinds[i], &desc);
        if (cb(description, name, &desc, ctx) == D3DENUMRET_CANCEL)
            break;
    }
    return D3D_OK;
}

HRESULT D3DObject::EnumZBufferFormats(REFCLSID riid, LPD3DENUMPIXELFORMATSCALLBACK cb, LPVOID ctx)
{
    HRESULT hr;
    if (PlatformFault("IDirect3D7::EnumZBufferFormats", &hr))
        return hr;
    if (!cb)
        return DDERR_INVALIDPARAMS;
    D3DDeviceKind kind = D3DKindFromGuid(riid);
    if (kind == D3DKIND_NONE)
        return DDERR_INVALIDPARAMS;
    if (kind == D3DKIND_NULL)
        return D3D_OK; // draws nothing, so has no depth formats
    const DDPIXELFORMAT* formats;
    int n = D3DZBufferFormats(&formats);
    for (int i = 0; i < n; i++)
    {
        DDPIXELFORMAT copy = formats[i];
        if (cb(&copy, ctx) == D3DENUMRET_CANCEL)
            break;
    }
    return D3D_OK;
}

HRESULT D3DObject::CreateDevice(REFCLSID rclsid, LPDIRECTDRAWSURFACE7 target,
                                LPDIRECT3DDEVICE7* out)
{
    HRESULT hr;
    if (out)
        *out = nullptr;
    if (PlatformFault("IDirect3D7::CreateDevice", &hr))
        return hr;
    if (!out || !ComIsLive(target))
        return DDERR_INVALIDPARAMS;
    D3DDeviceKind kind = D3DKindFromGuid(rclsid);
    if (kind == D3DKIND_NONE)
        return D3DERR_INVALID_DEVICE;

    DDSURFACEDESC2 desc;
    memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    hr = target->GetSurfaceDesc(&desc);
    if (FAILED(hr))
        return hr;
    RasterColorFormat colorFormat;
    if (!D3DColorFormatOf(desc.ddpfPixelFormat, &colorFormat))
        return DDERR_INVALIDPIXELFORMAT;

    // The depth buffer, when one is attached to the target.
    ComRef<IDirectDrawSurface7> zbuffer;
    RasterDepthFormat depthFormat = RASTER_DEPTH_NONE;
    bool stencil = false;
    DDSCAPS2 caps;
    memset(&caps, 0, sizeof(caps));
    caps.dwCaps = DDSCAPS_ZBUFFER;
    if (SUCCEEDED(target->GetAttachedSurface(&caps, zbuffer.Out())) && zbuffer)
    {
        DDSURFACEDESC2 zdesc;
        memset(&zdesc, 0, sizeof(zdesc));
        zdesc.dwSize = sizeof(zdesc);
        hr = zbuffer->GetSurfaceDesc(&zdesc);
        if (FAILED(hr) || !D3DDepthFormatOf(zdesc.ddpfPixelFormat, &depthFormat) ||
            zdesc.dwWidth < desc.dwWidth || zdesc.dwHeight < desc.dwHeight)
            return FAILED(hr) ? hr : DDERR_INVALIDPIXELFORMAT;
        stencil = (zdesc.ddpfPixelFormat.dwFlags & DDPF_STENCILBUFFER) != 0;
    }
    D3DDevice* device = new (std::nothrow)
        D3DDevice(this, kind, target, zbuffer.Get(), desc, colorFormat, depthFormat, stencil);
    if (!device)
        return DDERR_OUTOFMEMORY;
    *out = device;
    return D3D_OK;
}

HRESULT D3DObject::CreateVertexBuffer(LPD3DVERTEXBUFFERDESC desc, LPDIRECT3DVERTEXBUFFER7* out,
                                      DWORD flags)
{
    HRESULT hr;
    if (out)
        *out = nullptr;
    if (PlatformFault("IDirect3D7::CreateVertexBuffer", &hr))
        return hr;
    (void)flags;
    if (!desc || !out || desc->dwSize != sizeof(D3DVERTEXBUFFERDESC) || desc->dwNumVertices == 0 ||
        desc->dwNumVertices > 0xffff)
        return DDERR_INVALIDPARAMS;
    D3DVertexLayout layout;
    if (!D3DLayoutOf(desc->dwFVF, &layout))
        return D3DERR_INVALIDVERTEXFORMAT;
    D3DVertexBuffer* vb = new (std::nothrow) D3DVertexBuffer(*desc, layout);
    if (!vb)
        return DDERR_OUTOFMEMORY;
    *out = vb;
    return D3D_OK;
}
