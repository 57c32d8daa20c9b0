// d3d_internal.h: the Direct3D 7 objects of the platform (the Direct3D object, devices,
// vertex buffers) and what they share. Every device draws with the software rasteriser.
#pragma once

#include <d3d.h>
#include <vector>
#include "kernel/com_object.h"
#include "raster/raster.h"

// ---------------------------------------------------------------------------------------------
// Devices offered by every Direct3D object (d3d_caps.cpp)
// ---------------------------------------------------------------------------------------------
enum D3DDeviceKind
{
    D3DKIND_RGB,
    D3DKIND_HAL,
    D3DKIND_TNLHAL,
    D3DKIND_NULL,
    D3DKIND_REF,
    D3DKIND_NONE = -1
};

// The kind for a device GUID that this Direct3D object offers, or D3DKIND_NONE.
D3DDeviceKind D3DKindFromGuid(REFCLSID guid);
// The devices in enumeration order (the reference device only with PLATFORM_REFDEVICE=1).
int D3DDeviceKinds(D3DDeviceKind* kinds, int capacity);
void D3DFillDeviceDesc(D3DDeviceKind kind, D3DDEVICEDESC7* desc);
const char* D3DDeviceDescription(D3DDeviceKind kind);
const char* D3DDeviceName(D3DDeviceKind kind);
// Depth-buffer formats, in enumeration order.
int D3DZBufferFormats(const DDPIXELFORMAT** formats);
// Texture formats, in enumeration order.
int D3DTextureFormats(const DDPIXELFORMAT** formats);

// Colour and depth formats of the rasteriser for a surface's pixel format.
bool D3DColorFormatOf(const DDPIXELFORMAT& pf, RasterColorFormat* out);
bool D3DDepthFormatOf(const DDPIXELFORMAT& pf, RasterDepthFormat* out);

// ---------------------------------------------------------------------------------------------
// Objects
// ---------------------------------------------------------------------------------------------
// The IDirect3D7 interface of a DirectDraw object: a part of it, which answers for it and
// counts on it (com_object.h); the DirectDraw object frees it as it goes.
class D3DObject : public ComPart<D3DObject, IDirect3D7>
{
  public:
    explicit D3DObject(IDirectDraw7* dd);
    HRESULT STDMETHODCALLTYPE EnumDevices(LPD3DENUMDEVICESCALLBACK7 cb, LPVOID ctx) override;
    HRESULT STDMETHODCALLTYPE CreateDevice(REFCLSID rclsid, LPDIRECTDRAWSURFACE7 target,
                                           LPDIRECT3DDEVICE7* out) override;
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(LPD3DVERTEXBUFFERDESC desc,
                                                 LPDIRECT3DVERTEXBUFFER7* out,
                                                 DWORD flags) override;
    HRESULT STDMETHODCALLTYPE EnumZBufferFormats(REFCLSID riid, LPD3DENUMPIXELFORMATSCALLBACK cb,
                                                 LPVOID ctx) override;
};

// Vertex layout of a flexible vertex format: size and byte offsets (-1 when absent).
struct D3DVertexLayout
{
    DWORD stride;
    int diffuse, specular, tex0;
    bool pretransformed; // has D3DFVF_XYZRHW
};
bool D3DLayoutOf(DWORD fvf, D3DVertexLayout* layout);

class D3DVertexBuffer : public ComObject<D3DVertexBuffer, IDirect3DVertexBuffer7>
{
  public:
    static constexpr const IID* kInterfaces[] = {&IID_IUnknown, &IID_IDirect3DVertexBuffer7};

    D3DVertexBuffer(const D3DVERTEXBUFFERDESC& desc, const D3DVertexLayout& layout);
    HRESULT STDMETHODCALLTYPE Lock(DWORD flags, LPVOID* data, LPDWORD size) override;
    HRESULT STDMETHODCALLTYPE Unlock() override;
    HRESULT STDMETHODCALLTYPE GetVertexBufferDesc(LPD3DVERTEXBUFFERDESC desc) override;

    const BYTE* Data() const { return data_.data(); }
    DWORD Count() const { return desc_.dwNumVertices; }
    DWORD Fvf() const { return desc_.dwFVF; }
    bool Locked() const { return locks_ > 0; }

  private:
    ~D3DVertexBuffer() override = default;
    int locks_;
    D3DVERTEXBUFFERDESC desc_;
    std::vector<BYTE> data_;
};

// A texture decoded for the rasteriser (d3d_texture.cpp), with the content version of the
// surface it was decoded from (ddraw_content.h).
struct D3DDecodedTexture
{
    IDirectDrawSurface7* surface = nullptr; // not referenced; may be gone (then never matched)
    ULONGLONG version = 0;
    ULONGLONG lastUse = 0;
    bool usable = false; // decoded; false draws as if no texture were set
    std::vector<DWORD> texels;
    RasterTexture texture = {};
};
void D3DDecodeTexture(IDirectDrawSurface7* surface, D3DDecodedTexture* decoded);

// The textures a device has drawn with, decoded, each kept until the contents of its surface
// or palette change: a program's few textures are decoded once, not at every draw. The least
// recently used entry makes room for a new one.
#define D3D_DECODED_TEXTURES 16
struct D3DTextureCache
{
    D3DDecodedTexture entries[D3D_DECODED_TEXTURES];
    ULONGLONG uses = 0;
    // The texture as the rasteriser reads it (decoded now if its contents changed), or null
    // when the surface cannot be decoded.
    const RasterTexture* Get(IDirectDrawSurface7* surface);
};
// IDirect3DDevice7::Load's copy (after its checks).
HRESULT D3DLoadTexture(IDirectDrawSurface7* dst, const POINT* dstPoint, IDirectDrawSurface7* src,
                       const RECT* srcRect);

#define D3D_MAX_STAGES 8
#define D3D_RENDER_STATES 256
#define D3D_STAGE_STATES 25

class D3DDevice : public ComObject<D3DDevice, IDirect3DDevice7>
{
  public:
    static constexpr const IID* kInterfaces[] = {&IID_IUnknown, &IID_IDirect3DDevice7};

    D3DDevice(D3DObject* d3d, D3DDeviceKind kind, IDirectDrawSurface7* target,
              IDirectDrawSurface7* zbuffer, const DDSURFACEDESC2& targetDesc,
              RasterColorFormat colorFormat, RasterDepthFormat depthFormat, bool stencil);
    HRESULT STDMETHODCALLTYPE GetCaps(LPD3DDEVICEDESC7 desc) override;
    HRESULT STDMETHODCALLTYPE EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK cb,
                                                 LPVOID ctx) override;
    HRESULT STDMETHODCALLTYPE BeginScene() override;
    HRESULT STDMETHODCALLTYPE EndScene() override;
    HRESULT STDMETHODCALLTYPE GetDirect3D(LPDIRECT3D7* out) override;
    HRESULT STDMETHODCALLTYPE GetRenderTarget(LPDIRECTDRAWSURFACE7* out) override;
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR color,
                                    D3DVALUE z, DWORD stencil) override;
    HRESULT STDMETHODCALLTYPE SetViewport(LPD3DVIEWPORT7 vp) override;
    HRESULT STDMETHODCALLTYPE GetViewport(LPD3DVIEWPORT7 vp) override;
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE type, DWORD value) override;
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE type, LPDWORD value) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices,
                                            DWORD count, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf,
                                                   LPVOID vertices, DWORD vertexCount,
                                                   LPWORD indices, DWORD indexCount,
                                                   DWORD flags) override;
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type,
                                                     LPDIRECT3DVERTEXBUFFER7 vb, DWORD start,
                                                     DWORD count, LPWORD indices, DWORD indexCount,
                                                     DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, LPDIRECTDRAWSURFACE7* out) override;
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, LPDIRECTDRAWSURFACE7 texture) override;
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                                   LPDWORD value) override;
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                                   DWORD value) override;
    HRESULT STDMETHODCALLTYPE Load(LPDIRECTDRAWSURFACE7 dst, LPPOINT dstPoint,
                                   LPDIRECTDRAWSURFACE7 src, LPRECT srcRect, DWORD flags) override;

  private:
    ~D3DDevice() override;
    HRESULT LockTargets();
    void UnlockTargets();
    void BuildRasterState(RasterState* s);
    void StateChanged() { stateChanged_ = true; }
    HRESULT Draw(D3DPRIMITIVETYPE type, DWORD fvf, const BYTE* vertices, DWORD vertexCount,
                 const WORD* indices, DWORD count);

    ComRef<D3DObject> d3d_;
    D3DDeviceKind kind_;
    ComRef<IDirectDrawSurface7> target_;
    ComRef<IDirectDrawSurface7> zbuffer_; // null without a depth buffer
    DWORD width_, height_;
    RasterTarget raster_;
    bool stencil_;
    bool inScene_;
    bool locked_;
    D3DVIEWPORT7 viewport_;
    DWORD renderStates_[D3D_RENDER_STATES];
    DWORD stageStates_[D3D_MAX_STAGES][D3D_STAGE_STATES];
    ComRef<IDirectDrawSurface7> textures_[D3D_MAX_STAGES];
    D3DTextureCache cache_;
    RasterState state_;  // the rasteriser's view of the states, rebuilt when one changes
    bool stateChanged_;
    bool visibleTarget_; // the target is a primary surface: each scene is a presented frame
    std::vector<D3DTLVERTEX> converted_; // vertices of other pretransformed formats
};
