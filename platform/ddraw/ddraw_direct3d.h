// ddraw_direct3d.h: the Direct3D object DirectDraw hands out (IDirectDraw7::QueryInterface
// with IID_IDirect3D7). DirectDraw declares what it needs; d3d/ provides it, so the include
// runs from d3d/ down to ddraw/ and never the other way.
#pragma once

#include <d3d.h>
#include <stddef.h>

// Creates the Direct3D 7 object bound to a DirectDraw object (which it keeps a reference to).
HRESULT D3DCreateForDirectDraw(IDirectDraw7* dd, LPDIRECT3D7* out);

// Waits until no drawing Direct3D has queued may still read or write the given memory (a
// surface's pixels). DirectDraw calls it before it reads, writes or frees pixels itself.
void D3DFinishDrawingOn(const void* memory, size_t bytes);

// A device ended a frame on this render target (made by DirectDraw): a scene ended, or a clear
// starts the next frame. A full-screen front buffer drawn into shows now, as a whole frame.
void DDFrameEnded(IDirectDrawSurface7* target);

// A device's hold on its render target or Z-buffer for a scene: Lock and Unlock of the whole
// surface that leave it free for the program's own locks meanwhile (a program may read its
// target inside a scene), where two whole-surface locks of the program are DDERR_SURFACEBUSY.
HRESULT DDLockForDevice(IDirectDrawSurface7* surface, LPDDSURFACEDESC2 desc);
HRESULT DDUnlockForDevice(IDirectDrawSurface7* surface);
