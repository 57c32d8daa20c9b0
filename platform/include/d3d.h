// d3d.h: the Direct3D 7 subset this program uses: the Direct3D object, devices and vertex
// buffers, with the genuine names, values and signatures.
#pragma once

#include <windows.h>
#include <ddraw.h>
#include <d3dtypes.h>
#include <d3dcaps.h>

// Declares the abstract COM interfaces through which the program reaches 3D drawing, with their
// identifiers, callback types and error codes. IDirect3D7 is the starting point: it lists devices
// and creates the device and the vertex buffers. The device then holds the render states, textures
// and viewport that its draw calls use, and those calls belong between BeginScene and EndScene.
// Objects are reference counted through IUnknown, so a pointer handed out by a Create or Get
// method has to be released by its receiver.
struct IDirect3D7;
struct IDirect3DDevice7;
struct IDirect3DVertexBuffer7;
typedef IDirect3D7* LPDIRECT3D7;
typedef IDirect3DDevice7* LPDIRECT3DDEVICE7;
typedef IDirect3DVertexBuffer7* LPDIRECT3DVERTEXBUFFER7;

// Declarations alone; one source file has to define the values. The device identifiers among them
// name a kind of device and are what CreateDevice and EnumZBufferFormats take as their first
// argument.
extern const IID IID_IDirect3D7;
extern const IID IID_IDirect3DRampDevice;
extern const IID IID_IDirect3DRGBDevice;
extern const IID IID_IDirect3DHALDevice;
extern const IID IID_IDirect3DMMXDevice;
extern const IID IID_IDirect3DRefDevice;
extern const IID IID_IDirect3DNullDevice;
extern const IID IID_IDirect3DTnLHalDevice;
extern const IID IID_IDirect3DDevice7;
extern const IID IID_IDirect3DVertexBuffer7;

// Called once per device found. The return value steers the listing: D3DENUMRET_OK goes on and
// D3DENUMRET_CANCEL stops it. CALLBACK fixes the calling convention, so a handler must be declared
// with it.
typedef HRESULT(CALLBACK* LPD3DENUMDEVICESCALLBACK7)(LPSTR lpDeviceDescription, LPSTR lpDeviceName,
                                                     LPD3DDEVICEDESC7 lpD3DDeviceDesc,
                                                     LPVOID lpContext);
typedef HRESULT(CALLBACK* LPD3DENUMPIXELFORMATSCALLBACK)(LPDDPIXELFORMAT lpDDPixFmt,
                                                         LPVOID lpContext);

#define D3DENUMRET_CANCEL DDENUMRET_CANCEL
#define D3DENUMRET_OK DDENUMRET_OK

// The order of the virtual methods is the layout of the call table. IUnknown takes slots 0 to 2,
// so EnumDevices is slot 3. Moving or inserting a method shifts those after it, and implementation
// and callers must be rebuilt together.
struct IDirect3D7 : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE EnumDevices(LPD3DENUMDEVICESCALLBACK7 lpEnumDevicesCallback,
                                                  LPVOID lpUserArg) = 0;
    // `lpDDS` is the surface the device will draw to. The device comes back through the last
    // argument, and the caller owns one reference to it.
    virtual HRESULT STDMETHODCALLTYPE CreateDevice(REFCLSID rclsid, LPDIRECTDRAWSURFACE7 lpDDS,
                                                   LPDIRECT3DDEVICE7* lplpD3DDevice) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    CreateVertexBuffer(LPD3DVERTEXBUFFERDESC lpVBDesc, LPDIRECT3DVERTEXBUFFER7* lplpD3DVertexBuffer,
                       DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumZBufferFormats(
        REFCLSID riidDevice, LPD3DENUMPIXELFORMATSCALLBACK lpEnumCallback, LPVOID lpContext) = 0;
};

// Being a subset, this table doesn't match the full Direct3D 7 one: GetRenderTarget directly
// follows GetDirect3D here, where the full interface has SetRenderTarget between them. Objects
// made by a system Direct3D library can't be called through this declaration.
struct IDirect3DDevice7 : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetCaps(LPD3DDEVICEDESC7 lpD3DDevDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK lpD3DEnumPixelProc, LPVOID lpArg) = 0;
    // Scenes don't nest: a second BeginScene before EndScene is an error, for which
    // D3DERR_SCENE_IN_SCENE exists.
    virtual HRESULT STDMETHODCALLTYPE BeginScene() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndScene() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDirect3D(LPDIRECT3D7* lplpD3D) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderTarget(LPDIRECTDRAWSURFACE7* lplpRenderTarget) = 0;
    // A count of 0 with no rectangles clears the whole viewport. The flags choose among colour,
    // depth and stencil, and values for parts not chosen are ignored.
    virtual HRESULT STDMETHODCALLTYPE Clear(DWORD dwCount, LPD3DRECT lpRects, DWORD dwFlags,
                                            D3DCOLOR dwColor, D3DVALUE dvZ, DWORD dwStencil) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetViewport(LPD3DVIEWPORT7 lpViewport) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetViewport(LPD3DVIEWPORT7 lpViewport) = 0;
    // Values of all types travel as a DWORD. A float state takes the bit pattern and not a
    // converted number: 1.0f is passed as 0x3F800000.
    virtual HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE dwRenderStateType,
                                                     DWORD dwRenderState) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE dwRenderStateType,
                                                     LPDWORD lpdwRenderState) = 0;
    // The vertex format flags also give the size of one vertex, so they must match the caller's
    // structure exactly. The count is in vertices, not primitives: two separate triangles in a
    // list need 6.
    virtual HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE d3dptPrimitiveType,
                                                    DWORD dwVertexTypeDesc, LPVOID lpvVertices,
                                                    DWORD dwVertexCount, DWORD dwFlags) = 0;
    // Indices let triangles share vertices: a quad takes 4 vertices and 6 indices. They are 16
    // bits wide, so one call can reach at most 65,536 vertices.
    virtual HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE d3dptPrimitiveType,
                                                           DWORD dwVertexTypeDesc,
                                                           LPVOID lpvVertices, DWORD dwVertexCount,
                                                           LPWORD lpwIndices, DWORD dwIndexCount,
                                                           DWORD dwFlags) = 0;
    // Indices count from dwStartVertex and not from the start of the buffer: with a start of 100,
    // index 2 reads vertex 102.
    virtual HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveVB(
        D3DPRIMITIVETYPE d3dptPrimitiveType, LPDIRECT3DVERTEXBUFFER7 lpd3dVertexBuffer,
        DWORD dwStartVertex, DWORD dwNumVertices, LPWORD lpwIndices, DWORD dwIndexCount,
        DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexture(DWORD dwStage,
                                                 LPDIRECTDRAWSURFACE7* lplpTexture) = 0;
    // NULL takes the texture off the stage. A bound texture is kept referenced by the device, so
    // it isn't destroyed until it is unbound there.
    virtual HRESULT STDMETHODCALLTYPE SetTexture(DWORD dwStage, LPDIRECTDRAWSURFACE7 lpTexture) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTextureStageState(
        DWORD dwStage, D3DTEXTURESTAGESTATETYPE d3dTexStageStateType, LPDWORD lpdwState) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTextureStageState(
        DWORD dwStage, D3DTEXTURESTAGESTATETYPE d3dTexStageStateType, DWORD dwState) = 0;
    virtual HRESULT STDMETHODCALLTYPE Load(LPDIRECTDRAWSURFACE7 lpDestTex, LPPOINT lpDestPoint,
                                           LPDIRECTDRAWSURFACE7 lpSrcTex, LPRECT lprcSrcRect,
                                           DWORD dwFlags) = 0;
};

struct IDirect3DVertexBuffer7 : public IUnknown
{
    // The pointer is good until Unlock. Drawing from a buffer that is still locked is an error, so
    // the two calls must be paired before the buffer is used.
    virtual HRESULT STDMETHODCALLTYPE Lock(DWORD dwFlags, LPVOID* lplpData, LPDWORD lpdwSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVertexBufferDesc(LPD3DVERTEXBUFFERDESC lpVBDesc) = 0;
};

// Results
#define D3D_OK DD_OK
// MAKE_DDHRESULT sets the failure bit and the DirectDraw facility, so FAILED is true for these
// codes: 700 is 0x2BC and gives 0x887602BC. The numbers are fixed by Direct3D and have gaps, so
// they must not be renumbered.
#define D3DERR_BADMAJORVERSION MAKE_DDHRESULT(700)
#define D3DERR_BADMINORVERSION MAKE_DDHRESULT(701)
#define D3DERR_INVALID_DEVICE MAKE_DDHRESULT(705)
#define D3DERR_INITFAILED MAKE_DDHRESULT(706)
#define D3DERR_DEVICEAGGREGATED MAKE_DDHRESULT(707)
#define D3DERR_INVALIDCURRENTVIEWPORT MAKE_DDHRESULT(720)
#define D3DERR_INVALIDPRIMITIVETYPE MAKE_DDHRESULT(721)
#define D3DERR_INVALIDVERTEXTYPE MAKE_DDHRESULT(722)
#define D3DERR_TEXTURE_BADSIZE MAKE_DDHRESULT(723)
#define D3DERR_INVALIDRAMPTEXTURE MAKE_DDHRESULT(724)
#define D3DERR_TEXTURE_NO_SUPPORT MAKE_DDHRESULT(740)
#define D3DERR_TEXTURE_CREATE_FAILED MAKE_DDHRESULT(741)
#define D3DERR_TEXTURE_DESTROY_FAILED MAKE_DDHRESULT(742)
#define D3DERR_TEXTURE_LOCK_FAILED MAKE_DDHRESULT(743)
#define D3DERR_TEXTURE_UNLOCK_FAILED MAKE_DDHRESULT(744)
#define D3DERR_TEXTURE_LOAD_FAILED MAKE_DDHRESULT(745)
#define D3DERR_TEXTURE_SWAP_FAILED MAKE_DDHRESULT(746)
#define D3DERR_TEXTURE_LOCKED MAKE_DDHRESULT(747)
#define D3DERR_TEXTURE_NOT_LOCKED MAKE_DDHRESULT(748)
#define D3DERR_TEXTURE_GETSURF_FAILED MAKE_DDHRESULT(749)
#define D3DERR_SCENE_IN_SCENE MAKE_DDHRESULT(780)
#define D3DERR_SCENE_NOT_IN_SCENE MAKE_DDHRESULT(781)
#define D3DERR_SCENE_BEGIN_FAILED MAKE_DDHRESULT(782)
#define D3DERR_SCENE_END_FAILED MAKE_DDHRESULT(783)
#define D3DERR_INBEGIN MAKE_DDHRESULT(790)
#define D3DERR_NOTINBEGIN MAKE_DDHRESULT(791)
#define D3DERR_NOVIEWPORTS MAKE_DDHRESULT(792)
#define D3DERR_VIEWPORTDATANOTSET MAKE_DDHRESULT(793)
#define D3DERR_VIEWPORTHASNODEVICE MAKE_DDHRESULT(794)
#define D3DERR_NOCURRENTVIEWPORT MAKE_DDHRESULT(795)
#define D3DERR_INVALIDVERTEXFORMAT MAKE_DDHRESULT(2048)
#define D3DERR_COLORKEYATTACHED MAKE_DDHRESULT(2050)
#define D3DERR_VERTEXBUFFEROPTIMIZED MAKE_DDHRESULT(2060)
#define D3DERR_VBUF_CREATE_FAILED MAKE_DDHRESULT(2061)
#define D3DERR_VERTEXBUFFERLOCKED MAKE_DDHRESULT(2062)
#define D3DERR_VERTEXBUFFERUNLOCKFAILED MAKE_DDHRESULT(2063)
#define D3DERR_ZBUFFER_NOTPRESENT MAKE_DDHRESULT(2070)
#define D3DERR_STENCILBUFFER_NOTPRESENT MAKE_DDHRESULT(2071)
#define D3DERR_WRONGTEXTUREFORMAT MAKE_DDHRESULT(2072)
#define D3DERR_UNSUPPORTEDCOLOROPERATION MAKE_DDHRESULT(2073)
#define D3DERR_UNSUPPORTEDCOLORARG MAKE_DDHRESULT(2074)
#define D3DERR_UNSUPPORTEDALPHAOPERATION MAKE_DDHRESULT(2075)
#define D3DERR_UNSUPPORTEDALPHAARG MAKE_DDHRESULT(2076)
#define D3DERR_TOOMANYOPERATIONS MAKE_DDHRESULT(2077)
#define D3DERR_CONFLICTINGTEXTUREFILTER MAKE_DDHRESULT(2078)
#define D3DERR_UNSUPPORTEDFACTORVALUE MAKE_DDHRESULT(2079)
#define D3DERR_CONFLICTINGRENDERSTATE MAKE_DDHRESULT(2081)
#define D3DERR_UNSUPPORTEDTEXTUREFILTER MAKE_DDHRESULT(2082)
#define D3DERR_TOOMANYPRIMITIVES MAKE_DDHRESULT(2083)
#define D3DERR_INVALIDMATRIX MAKE_DDHRESULT(2084)
#define D3DERR_TOOMANYVERTICES MAKE_DDHRESULT(2085)
#define D3DERR_CONFLICTINGTEXTUREPALETTE MAKE_DDHRESULT(2086)
