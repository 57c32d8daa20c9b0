// ddraw_direct3d.h: what DirectDraw and Direct3D ask of each other. Direct3D sits above
// DirectDraw, so DirectDraw never calls it by name: Direct3D registers its hooks when it is
// linked in (d3d_object.cpp), as user/ registers its event sink with the backend. Without
// them IID_IDirect3D7 is refused and there is no queued drawing to wait for.
#pragma once

#include <d3d.h>
#include <stddef.h>

struct DDDirect3DHooks
{
    // Makes the IDirect3D7 interface of a DirectDraw object: a part of it (com_object.h) that
    // counts on the object and does not hold it. Destroy frees it as the object goes.
    HRESULT (*Create)(IDirectDraw7* dd, LPDIRECT3D7* out);
    void (*Destroy)(LPDIRECT3D7 part);
    // Waits until no drawing Direct3D has queued may still read or write the given memory (a
    // surface's pixels). DirectDraw calls it before it reads, writes or frees pixels itself.
    void (*FinishDrawingOn)(const void* memory, size_t bytes);
};

// Direct3D's hooks; the table is kept, not copied. Registered once, before any DirectDraw
// object can be asked for Direct3D.
void DDRegisterDirect3D(const DDDirect3DHooks* hooks);

// A device ended a frame on this render target (made by DirectDraw): a scene ended, or a clear
// starts the next frame. A full-screen front buffer drawn into shows now, as a whole frame.
void DDFrameEnded(IDirectDrawSurface7* target);

// A device's hold on its render target or Z-buffer for a scene: Lock and Unlock of the whole
// surface that leave it free for the program's own locks meanwhile (a program may read its
// target inside a scene), where two whole-surface locks of the program are DDERR_SURFACEBUSY.
HRESULT DDLockForDevice(IDirectDrawSurface7* surface, LPDDSURFACEDESC2 desc);
HRESULT DDUnlockForDevice(IDirectDrawSurface7* surface);
