// d3d_device.cpp: IDirect3DDevice7 on a render target surface (and its attached depth
// buffer): states, scenes, clears and drawing through the rasteriser.
//
// The target and depth buffer are locked from BeginScene to EndScene; a draw or clear made
// outside a scene locks them for its own duration.
#include <string.h>
#include "d3d_internal.h"
#include "ddraw/ddraw_direct3d.h"
#include "kernel/kernel_internal.h"

static DWORD FloatBits(float f)
{
    DWORD d;
    memcpy(&d, &f, sizeof(d));
    return d;
}

static float BitsFloat(DWORD d)
{
    float f;
    memcpy(&f, &d, sizeof(f));
    return f;
}

D3DDevice::D3DDevice(D3DObject* d3d, D3DDeviceKind kind, IDirectDrawSurface7* target,
                     IDirectDrawSurface7* zbuffer, const DDSURFACEDESC2& desc,
                     RasterColorFormat colorFormat, RasterDepthFormat depthFormat, bool stencil)
    : d3d_(ComRef<D3DObject>::Hold(d3d)), kind_(kind),
      target_(ComRef<IDirectDrawSurface7>::Hold(target)),
      zbuffer_(ComRef<IDirectDrawSurface7>::Hold(zbuffer)), width_(desc.dwWidth),
      height_(desc.dwHeight), stencil_(stencil), inScene_(false), locked_(false),
      stateChanged_(true), visibleTarget_((desc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) != 0)
{
    memset(&raster_, 0, sizeof(raster_));
    raster_.colorFormat = colorFormat;
    raster_.depthFormat = zbuffer ? depthFormat : RASTER_DEPTH_NONE;
    raster_.width = (int)width_;
    raster_.height = (int)height_;

    viewport_.dwX = 0;
    viewport_.dwY = 0;
    viewport_.dwWidth = width_;
    viewport_.dwHeight = height_;
    viewport_.dvMinZ = 0.0f;
    viewport_.dvMaxZ = 1.0f;

    // Direct3D 7's defaults.
    memset(renderStates_, 0, sizeof(renderStates_));
    DWORD* rs = renderStates_;
    rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = TRUE;
    rs[D3DRENDERSTATE_ZENABLE] = zbuffer ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
    rs[D3DRENDERSTATE_LASTPIXEL] = TRUE;
    rs[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    rs[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRENDERSTATE_FOGEND] = FloatBits(1.0f);
    rs[D3DRENDERSTATE_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRENDERSTATE_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRENDERSTATE_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRENDERSTATE_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRENDERSTATE_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRENDERSTATE_STENCILMASK] = 0xffffffff;
    rs[D3DRENDERSTATE_STENCILWRITEMASK] = 0xffffffff;
    rs[D3DRENDERSTATE_TEXTUREFACTOR] = 0xffffffff;
    rs[D3DRENDERSTATE_CLIPPING] = TRUE;
    rs[D3DRENDERSTATE_LIGHTING] = TRUE;
    rs[D3DRENDERSTATE_COLORVERTEX] = TRUE;
    rs[D3DRENDERSTATE_LOCALVIEWER] = TRUE;
    rs[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] = 1;  // colour 1
    rs[D3DRENDERSTATE_SPECULARMATERIALSOURCE] = 2; // colour 2
    rs[D3DRENDERSTATE_TEXTUREMAG] = D3DFILTER_NEAREST;
    rs[D3DRENDERSTATE_TEXTUREMIN] = D3DFILTER_NEAREST;
    rs[D3DRENDERSTATE_TEXTUREMAPBLEND] = D3DTBLEND_MODULATE;
    rs[D3DRENDERSTATE_TEXTUREADDRESS] = D3DTADDRESS_WRAP;
    rs[D3DRENDERSTATE_TEXTUREADDRESSU] = D3DTADDRESS_WRAP;
    rs[D3DRENDERSTATE_TEXTUREADDRESSV] = D3DTADDRESS_WRAP;
    rs[D3DRENDERSTATE_SUBPIXEL] = TRUE;
    rs[D3DRENDERSTATE_PLANEMASK] = 0xffffffff;
    rs[D3DRENDERSTATE_MONOENABLE] = FALSE;
    rs[D3DRENDERSTATE_ROP2] = 13; // R2_COPYPEN
    rs[D3DRENDERSTATE_ANISOTROPY] = 1;

    memset(stageStates_, 0, sizeof(stageStates_));
    for (int s = 0; s < D3D_MAX_STAGES; s++)
    {
        DWORD* ts = stageStates_[s];
        ts[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = (DWORD)s;
        ts[D3DTSS_ADDRESS] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        ts[D3DTSS_MAGFILTER] = D3DTFG_POINT;
        ts[D3DTSS_MINFILTER] = D3DTFN_POINT;
        ts[D3DTSS_MIPFILTER] = D3DTFP_NONE;
        ts[D3DTSS_MAXANISOTROPY] = 1;
    }
}

D3DDevice::~D3DDevice()
{
    UnlockTargets();
}

HRESULT D3DDevice::GetCaps(LPD3DDEVICEDESC7 desc)
{
    HRESULT hr;
    if (PlatformFault("IDirect3DDevice7::GetCaps", &hr))
        return hr;
    if (!desc)
        return DDERR_INVALIDPARAMS;
    D3DFillDeviceDesc(kind_, desc);
    return D3D_OK;
}

HRESULT D3DDevice::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK cb, LPVOID ctx)
{
    HRESULT hr;
    if (PlatformFault("IDirect3DDevice7::EnumTextureFormats", &hr))
        return hr;
    if (!cb)
        return DDERR_INVALIDPARAMS;
    const DDPIXELFORMAT* formats;
    int n = D3DTextureFormats(&formats);
    for (int i = 0; i < n; i++)
    {
        DDPIXELFORMAT copy = formats[i];
        if (cb(&copy, ctx) == D3DENUMRET_CANCEL)
            break;
    }
    return D3D_OK;
}

HRESULT D3DDevice::GetDirect3D(LPDIRECT3D7* out)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = d3d_.Share();
    return D3D_OK;
}

HRESULT D3DDevice::GetRenderTarget(LPDIRECTDRAWSURFACE7* out)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = target_.Share();
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Locking
// ---------------------------------------------------------------------------------------------
HRESULT D3DDevice::LockTargets()
{
    if (locked_)
        return D3D_OK;
    DDSURFACEDESC2 d;
    memset(&d, 0, sizeof(d));
    d.dwSize = sizeof(d);
    HRESULT hr = DDLockForDevice(target_.Get(), &d);
    if (FAILED(hr))
        return hr;
    raster_.color = (BYTE*)d.lpSurface;
    raster_.colorPitch = d.lPitch;
    raster_.depth = nullptr;
    if (zbuffer_)
    {
        DDSURFACEDESC2 z;
        memset(&z, 0, sizeof(z));
        z.dwSize = sizeof(z);
        hr = DDLockForDevice(zbuffer_.Get(), &z);
        if (FAILED(hr))
        {
            DDUnlockForDevice(target_.Get());
            raster_.color = nullptr;
            return hr;
        }
        raster_.depth = (BYTE*)z.lpSurface;
        raster_.depthPitch = z.lPitch;
    }
    locked_ = true;
    return D3D_OK;
}

void D3DDevice::UnlockTargets()
{
    if (!locked_)
        return;
    // Queued draws and clears end before the buffers are handed back.
    RasterFinish();
    if (zbuffer_)
        DDUnlockForDevice(zbuffer_.Get());
    DDUnlockForDevice(target_.Get());
    raster_.color = nullptr;
    raster_.depth = nullptr;
    locked_ = false;
}

HRESULT D3DDevice::BeginScene()
{
    HRESULT hr;
    if (PlatformFault("IDirect3DDevice7::BeginScene", &hr))
        return hr;
    if (inScene_)
        return D3DERR_SCENE_IN_SCENE;
    hr = LockTargets();
    if (FAILED(hr))
        return hr;
    inScene_ = true;
    return D3D_OK;
}

HRESULT D3DDevice::EndScene()
{
    HRESULT hr;
    if (PlatformFault("IDirect3DDevice7::EndScene", &hr))
        return hr;
    if (!inScene_)
        return D3DERR_SCENE_NOT_IN_SCENE;
    UnlockTargets();
    inScene_ = false;
    // Drawn straight into the visible buffer (single buffering), the scene is the frame shown.
    if (visibleTarget_)
        PlatformClockFramePresented();
    DDFrameEnded(target_.Get());
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Viewport and clears
// ---------------------------------------------------------------------------------------------
HRESULT D3DDevice::SetViewport(LPD3DVIEWPORT7 vp)
{
    HRESULT hr;
    if (PlatformFault("IDirect3DDevice7::SetViewport", &hr))
        return hr;
    if (!vp || vp->dwWidth == 0 || vp->dwHeight == 0 || vp->dwX > width_ || vp->dwY > height_ ||
        vp->dwWidth > width_ - vp->dwX || vp->dwHeight > height_ - vp->dwY ||
        !(vp->dvMinZ >= 0.0f && vp->dvMinZ <= 1.0f) || !(vp->dvMaxZ >= 0.0f && vp->dvMaxZ <= 1.0f))
        return DDERR_INVALIDPARAMS;
    viewport_ = *vp;
    StateChanged();
    return D3D_OK;
}

HRESULT D3DDevice::GetViewport(LPD3DVIEWPORT7 vp)
{
    HRESULT hr;
    if (PlatformFault("IDirect3DDevice7::GetViewport", &hr))
        return hr;
    if (!vp)
        return DDERR_INVALIDPARAMS;
    *vp = viewport_;
    return D3D_OK;
}

HRESULT D3DDevice::Clear(DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR color, D3DVALUE z,
                         DWORD stencil)
{
    HRESULT hr;
    if (PlatformFault("IDirect3DDevice7::Clear", &hr))
        return hr;
    if ((count > 0 && !rects) ||
        (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) || flags == 0)
        return DDERR_INVALIDPARAMS;
    if ((flags & D3DCLEAR_ZBUFFER) && !zbuffer_)
        return D3DERR_ZBUFFER_NOTPRESENT;
    if ((flags & D3DCLEAR_STENCIL) && !stencil_)
        return D3DERR_STENCILBUFFER_NOTPRESENT;
    if (kind_ == D3DKIND_NULL)
        return D3D_OK;
    // A clear outside a scene starts the next frame: what was drawn before is a whole frame.
    if ((flags & D3DCLEAR_TARGET) && !inScene_)
        DDFrameEnded(target_.Get());
    bool wasLocked = locked_;
    hr = LockTargets();
    if (FAILED(hr))
        return hr;
    RECT view = {(LONG)viewport_.dwX, (LONG)viewport_.dwY,
                 (LONG)(viewport_.dwX + viewport_.dwWidth),
                 (LONG)(viewport_.dwY + viewport_.dwHeight)};
    DWORD n = count ? count : 1;
    for (DWORD i = 0; i < n; i++)
    {
        RECT r = view;
        if (count)
        {
            r.left = rects[i].x1 > view.left ? rects[i].x1 : view.left;
            r.top = rects[i].y1 > view.top ? rects[i].y1 : view.top;
            r.right = rects[i].x2 < view.right ? rects[i].x2 : view.right;
            r.bottom = rects[i].y2 < view.bottom ? rects[i].y2 : view.bottom;
            if (r.left >= r.right || r.top >= r.bottom)
                continue;
        }
        if (flags & D3DCLEAR_TARGET)
            RasterQueueClearColor(&raster_, &r, color);
        if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))
            RasterQueueClearDepth(&raster_, &r, z, (flags & D3DCLEAR_ZBUFFER) != 0, stencil,
                             (flags & D3DCLEAR_STENCIL) != 0);
    }
    if (!wasLocked)
        UnlockTargets();
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// States
// ---------------------------------------------------------------------------------------------
HRESULT D3DDevice::SetRenderState(D3DRENDERSTATETYPE type, DWORD value)
{
    HRESULT hr;
    if (PlatformFault("IDirect3DDevice7::SetRenderState", &hr))
        return hr;
    if ((DWORD)type == 0 || (DWORD)type >= D3D_RENDER_STATES)
        return DDERR_INVALIDPARAMS;
    renderStates_[type] = value;
    StateChanged();
    return D3D_OK;
}

HRESULT D3DDevice::GetRenderState(D3DRENDERSTATETYPE type, LPDWORD value)
{
    HRESULT hr;
    if (PlatformFault("IDirect3DDevice7::GetRenderState", &hr))
        return hr;
    if (!value || (DWORD)type == 0 || (DWORD)type >= D3D_RENDER_STATES)
        return DDERR_INVALIDPARAMS;
    *value = renderStates_[type];
    return D3D_OK;
}

HRESULT D3DDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    HRESULT hr;
    if (PlatformFault("IDirect3DDevice7::SetTextureStageState", &hr))
        return hr;
    if (stage >= D3D_MAX_STAGES || (DWORD)type == 0 || (DWORD)type >= D3D_STAGE_STATES)
        return DDERR_INVALIDPARAMS;
    stageStates_[stage][type] = value;
    StateChanged();
    if (type == D3DTSS_ADDRESS)
    {
        stageStates_[stage][D3DTSS_ADDRESSU] = value;
        stageStates_[stage][D3DTSS_ADDRESSV] = value;
    }
    return D3D_OK;
}

HRESULT D3DDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, LPDWORD value)
{
    HRESULT hr;
    if (PlatformFault("IDirect3DDevice7::GetTextureStageState", &hr))
        return hr;
    if (!value || stage >= D3D_MAX_STAGES || (DWORD)type == 0 || (DWORD)type >= D3D_STAGE_STATES)
        return DDERR_INVALIDPARAMS;
    *value = stageStates_[stage][type];
    return D3D_OK;
}

HRESULT D3DDevice::SetTexture(DWORD stage, LPDIRECTDRAWSURFACE7 texture)
{
    HRESULT hr;
    if (PlatformFault("IDirect3DDevice7::SetTexture", &hr))
        return hr;
    if (stage >= D3D_MAX_STAGES || (texture && !ComIsLive(texture)))
        return DDERR_INVALIDPARAMS;
    textures_[stage].Reset(texture);
    return D3D_OK;
}

HRESULT D3DDevice::GetTexture(DWORD stage, LPDIRECTDRAWSURFACE7* out)
{
    HRESULT hr;
    if (PlatformFault("IDirect3DDevice7::GetTexture", &hr))
        return hr;
    if (!out || stage >= D3D_MAX_STAGES)
        return DDERR_INVALIDPARAMS;
    *out = textures_[stage].Share();
    return D3D_OK;
}

HRESULT D3DDevice::Load(LPDIRECTDRAWSURFACE7 dst, LPPOINT dstPoint, LPDIRECTDRAWSURFACE7 src,
                        LPRECT srcRect, DWORD flags)
{
    HRESULT hr;
    if (PlatformFault("IDirect3DDevice7::Load", &hr))
        return hr;
    (void)flags; // cube-map faces: every texture here has one face
    if (!ComIsLive(dst) || !ComIsLive(src))
        return DDERR_INVALIDPARAMS;
    return D3DLoadTexture(dst, dstPoint, src, srcRect);
}

// The rasteriser's view of the current states.
void D3DDevice::BuildRasterState(RasterState* s)
{
    const DWORD* rs = renderStates_;
    const DWORD* ts = stageStates_[0];
    RasterDefaultState(s, (int)width_, (int)height_);
    s->viewX = (int)viewport_.dwX;
    s->viewY = (int)viewport_.dwY;
    s->viewWidth = (int)viewport_.dwWidth;
    s->viewHeight = (int)viewport_.dwHeight;
    s->cullMode = (D3DCULL)rs[D3DRENDERSTATE_CULLMODE];
    s->shadeMode = (D3DSHADEMODE)rs[D3DRENDERSTATE_SHADEMODE];
    s->fillMode = (D3DFILLMODE)rs[D3DRENDERSTATE_FILLMODE];
    s->lastPixel = rs[D3DRENDERSTATE_LASTPIXEL];
    s->zEnable = rs[D3DRENDERSTATE_ZENABLE] != D3DZB_FALSE;
    s->zWrite = rs[D3DRENDERSTATE_ZWRITEENABLE];
    s->zFunc = (D3DCMPFUNC)rs[D3DRENDERSTATE_ZFUNC];
    s->alphaTest = rs[D3DRENDERSTATE_ALPHATESTENABLE];
    s->alphaFunc = (D3DCMPFUNC)rs[D3DRENDERSTATE_ALPHAFUNC];
    s->alphaRef = rs[D3DRENDERSTATE_ALPHAREF];
    s->alphaBlend = rs[D3DRENDERSTATE_ALPHABLENDENABLE];
    s->srcBlend = (D3DBLEND)rs[D3DRENDERSTATE_SRCBLEND];
    s->dstBlend = (D3DBLEND)rs[D3DRENDERSTATE_DESTBLEND];
    s->specular = rs[D3DRENDERSTATE_SPECULARENABLE];
    s->dither = rs[D3DRENDERSTATE_DITHERENABLE];
    s->textureFactor = rs[D3DRENDERSTATE_TEXTUREFACTOR];
    s->colorOp = (D3DTEXTUREOP)ts[D3DTSS_COLOROP];
    s->colorArg1 = ts[D3DTSS_COLORARG1];
    s->colorArg2 = ts[D3DTSS_COLORARG2];
    s->alphaOp = (D3DTEXTUREOP)ts[D3DTSS_ALPHAOP];
    s->alphaArg1 = ts[D3DTSS_ALPHAARG1];
    s->alphaArg2 = ts[D3DTSS_ALPHAARG2];
    s->magFilter = (D3DTEXTUREMAGFILTER)ts[D3DTSS_MAGFILTER];
    s->minFilter = (D3DTEXTUREMINFILTER)ts[D3DTSS_MINFILTER];
    s->mipFilter = (D3DTEXTUREMIPFILTER)ts[D3DTSS_MIPFILTER];
    s->addressU = (D3DTEXTUREADDRESS)ts[D3DTSS_ADDRESSU];
    s->addressV = (D3DTEXTUREADDRESS)ts[D3DTSS_ADDRESSV];
    s->mipLodBias = BitsFloat(ts[D3DTSS_MIPMAPLODBIAS]);
    if (!(s->mipLodBias > -16.0f && s->mipLodBias < 16.0f))
        s->mipLodBias = 0.0f;
    s->maxMipLevel = ts[D3DTSS_MAXMIPLEVEL];
    s->texture = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------
static bool ValidCount(D3DPRIMITIVETYPE type, DWORD n)
{
    if (n == 0 || n > D3DMAXNUMVERTICES)
        return false;
    switch (type)
    {
        case D3DPT_POINTLIST:
            return true;
        case D3DPT_LINELIST:
            return n >= 2 && n % 2 == 0;
        case D3DPT_LINESTRIP:
            return n >= 2;
        case D3DPT_TRIANGLELIST:
            return n % 3 == 0;
        default:
            return n >= 3;
    }
}

static bool ValidType(D3DPRIMITIVETYPE type)
{
    return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN;
}

HRESULT D3DDevice::Draw(D3DPRIMITIVETYPE type, DWORD fvf, const BYTE* vertices, DWORD vertexCount,
                        const WORD* indices, DWORD count)
{
    if (kind_ == D3DKIND_NULL)
        return D3D_OK;
    const D3DTLVERTEX* tl = (const D3DTLVERTEX*)vertices;
    if (fvf != D3DFVF_TLVERTEX)
    {
        // Another pre-transformed layout: copied into the rasteriser's vertex form, with the
        // defaults of absent parts (white diffuse, black specular, coordinates 0).
        D3DVertexLayout l;
        D3DLayoutOf(fvf, &l);
        if (converted_.size() < vertexCount)
            converted_.resize(vertexCount);
        for (DWORD i = 0; i < vertexCount; i++)
        {
            const BYTE* v = vertices + (size_t)i * l.stride;
            D3DTLVERTEX& o = converted_[i];
            memcpy(&o, v, 16);
            o.color = 0xffffffff;
            o.specular = 0;
            o.tu = o.tv = 0.0f;
            if (l.diffuse >= 0)
                memcpy(&o.color, v + l.diffuse, 4);
            if (l.specular >= 0)
                memcpy(&o.specular, v + l.specular, 4);
            if (l.tex0 >= 0)
                memcpy(&o.tu, v + l.tex0, 8);
        }
        tl = converted_.data();
    }
    bool wasLocked = locked_;
    HRESULT hr = LockTargets();
    if (FAILED(hr))
        return hr;
    if (stateChanged_)
    {
        BuildRasterState(&state_);
        stateChanged_ = false;
    }
    state_.texture = textures_[0] ? cache_.Get(textures_[0].Get()) : nullptr;
    RasterQueuePrimitive(&raster_, &state_, type, tl, vertexCount, indices, count);
    if (!wasLocked)
        UnlockTargets();
    return D3D_OK;
}

static HRESULT CheckFvf(DWORD fvf)
{
    D3DVertexLayout l;
    if (!D3DLayoutOf(fvf, &l) || !l.pretransformed)
        return D3DERR_INVALIDVERTEXTYPE;
    return D3D_OK;
}

HRESULT D3DDevice::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD count,
                                 DWORD flags)
{
    HRESULT hr;
    if (PlatformFault("IDirect3DDevice7::DrawPrimitive", &hr))
        return hr;
    (void)flags;
    if (!ValidType(type))
        return D3DERR_INVALIDPRIMITIVETYPE;
    if (FAILED(hr = CheckFvf(fvf)))
        return hr;
    if (!vertices || !ValidCount(type, count))
        return DDERR_INVALIDPARAMS;
    return Draw(type, fvf, (const BYTE*)vertices, count, nullptr, count);
}

HRESULT D3DDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices,
                                        DWORD vertexCount, LPWORD indices, DWORD indexCount,
                                        DWORD flags)
{
    HRESULT hr;
    if (PlatformFault("IDirect3DDevice7::DrawIndexedPrimitive", &hr))
        return hr;
    (void)flags;
    if (!ValidType(type))
        return D3DERR_INVALIDPRIMITIVETYPE;
    if (FAILED(hr = CheckFvf(fvf)))
        return hr;
    if (!vertices || !indices || vertexCount == 0 || vertexCount > D3DMAXNUMVERTICES ||
        !ValidCount(type, indexCount))
        return DDERR_INVALIDPARAMS;
    for (DWORD i = 0; i < indexCount; i++)
        if (indices[i] >= vertexCount)
            return DDERR_INVALIDPARAMS;
    return Draw(type, fvf, (const BYTE*)vertices, vertexCount, indices, indexCount);
}

HRESULT D3DDevice::DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, LPDIRECT3DVERTEXBUFFER7 vbi,
                                          DWORD start, DWORD count, LPWORD indices,
                                          DWORD indexCount, DWORD flags)
{
    HRESULT hr;
    if (PlatformFault("IDirect3DDevice7::DrawIndexedPrimitiveVB", &hr))
        return hr;
    (void)flags;
    if (!ValidType(type))
        return D3DERR_INVALIDPRIMITIVETYPE;
    D3DVertexBuffer* vb = ComCast<D3DVertexBuffer>(vbi);
    if (!vb || !indices || count == 0 || !ValidCount(type, indexCount))
        return DDERR_INVALIDPARAMS;
    if (FAILED(hr = CheckFvf(vb->Fvf())))
        return hr;
    if (vb->Locked())
        return D3DERR_VERTEXBUFFERLOCKED;
    if (start >= vb->Count() || count > vb->Count() - start)
        return DDERR_INVALIDPARAMS;
    for (DWORD i = 0; i < indexCount; i++)
        if (indices[i] >= count)
            return DDERR_INVALIDPARAMS;
    D3DVertexLayout l;
    D3DLayoutOf(vb->Fvf(), &l);
    return Draw(type, vb->Fvf(), vb->Data() + (size_t)start * l.stride, count, indices, indexCount);
}
