// d3d_release.h: giving back a test's Direct3D device and the surfaces it drew into, on the SDK
// headers alone (the conformance tests share it).
#pragma once

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

// Releases the device, then the Z-buffer (detached from the target first), the target and the
// Direct3D interface; any of them may be NULL.
inline void D3DTestReleaseDevice(LPDIRECT3DDEVICE7 device, LPDIRECTDRAWSURFACE7 zbuffer,
                                 LPDIRECTDRAWSURFACE7 target, LPDIRECT3D7 d3d)
{
    if (device)
        device->Release();
    if (zbuffer)
    {
        if (target)
            target->DeleteAttachedSurface(0, zbuffer);
        zbuffer->Release();
    }
    if (target)
        target->Release();
    if (d3d)
        d3d->Release();
}
