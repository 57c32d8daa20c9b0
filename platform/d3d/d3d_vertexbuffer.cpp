// d3d_vertexbuffer.cpp: vertex buffers in system memory, and flexible vertex layouts.
#include <string.h>
#include "d3d_internal.h"
#include "kernel/kernel_internal.h"

bool D3DLayoutOf(DWORD fvf, D3DVertexLayout* l)
{
    DWORD size = 0;
    switch (fvf & D3DFVF_POSITION_MASK)
    {
        case D3DFVF_XYZ:
            size = 12;
            break;
        case D3DFVF_XYZRHW:
            size = 16;
            break;
        case 0x006:
            size = 16;
            break; // XYZ and one blend weight
        case 0x008:
            size = 20;
            break;
        case 0x00a:
            size = 24;
            break;
        case 0x00c:
            size = 28;
            break;
        case 0x00e:
            size = 32;
            break;
        default:
            return false; // no position
    }
    if (fvf & (D3DFVF_RESERVED0 | ~0xfffu))
        return false;
    l->pretransformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    if (fvf & D3DFVF_NORMAL)
    {
        if (l->pretransformed)
            return false; // a transformed vertex has no normal
        size += 12;
    }
    if (fvf & D3DFVF_RESERVED1)
        size += 4;
    l->diffuse = (fvf & D3DFVF_DIFFUSE) ? (int)size : -1;
    if (fvf & D3DFVF_DIFFUSE)
        size += 4;
    l->specular = (fvf & D3DFVF_SPECULAR) ? (int)size : -1;
    if (fvf & D3DFVF_SPECULAR)
        size += 4;
    DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (sets > 8)
        return false;
    l->tex0 = sets ? (int)size : -1;
    size += sets * 8;
    l->stride = size;
    return true;
}

D3DVertexBuffer::D3DVertexBuffer(const D3DVERTEXBUFFERDESC& desc, const D3DVertexLayout& layout)
    : locks_(0), desc_(desc)
{
    desc_.dwCaps &= D3DVBCAPS_SYSTEMMEMORY | D3DVBCAPS_WRITEONLY | D3DVBCAPS_DONOTCLIP;
    desc_.dwCaps |= D3DVBCAPS_SYSTEMMEMORY; // every buffer lives in system memory
    data_.assign((size_t)layout.stride * desc.dwNumVertices, 0);
}

HRESULT D3DVertexBuffer::Lock(DWORD flags, LPVOID* data, LPDWORD size)
{
    HRESULT hr;
    if (data)
        *data = nullptr;
    if (PlatformFault("IDirect3DVertexBuffer7::Lock", &hr))
        return hr;
    (void)flags;
    if (!data)
        return DDERR_INVALIDPARAMS;
    // Locks nest; the buffer is usable for drawing again after the last unlock.
    locks_++;
    *data = data_.data();
    if (size)
        *size = (DWORD)data_.size();
    return D3D_OK;
}

HRESULT D3DVertexBuffer::Unlock()
{
    HRESULT hr;
    if (PlatformFault("IDirect3DVertexBuffer7::Unlock", &hr))
        return hr;
    if (locks_ == 0)
        return D3DERR_VERTEXBUFFERUNLOCKFAILED;
    locks_--;
    return D3D_OK;
}

HRESULT D3DVertexBuffer::GetVertexBufferDesc(LPD3DVERTEXBUFFERDESC desc)
{
    if (!desc || desc->dwSize != sizeof(D3DVERTEXBUFFERDESC))
        return DDERR_INVALIDPARAMS;
    *desc = desc_;
    return D3D_OK;
}
