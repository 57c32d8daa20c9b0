// d3d_factory.h: how the DirectDraw object hands out its Direct3D interface
// (IDirectDraw7::QueryInterface with IID_IDirect3D7).
#pragma once

#include <d3d.h>

// Creates the Direct3D 7 object bound to a DirectDraw object (which it keeps a reference to).
HRESULT D3DCreateForDirectDraw(IDirectDraw7* dd, LPDIRECT3D7* out);
