// The COM objects of DirectDraw and Direct3D as a program meets them: reference counts and the
// interfaces each answers to, and the interface pointers a program hands back in, which must
// be live objects of the right kind (a foreign, freed or mistyped pointer is refused and
// changes nothing).
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <functional>
#include <vector>

#include "d3d_fixture.h"
#include "tl_vertex.h"

namespace
{

// Builds a live object of each kind around a Direct3D device and runs two table-driven checks over
// them. SetUp binds the objects to one another, so the reference counts the first test expects
// follow from those bindings. That test asks each object for each interface and brings its count
// back before moving on. The second pairs calls that take an interface pointer with a snapshot
// function: it takes the snapshot, makes a bad pointer, calls, and compares. The helpers turn
// surfaces and pointers into byte vectors, so that one comparison serves all the calls.
const IID kUnknownIid = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};

// Every interface of the layer, and one that is none of them.
const IID* const kEveryIid[] = {&IID_IUnknown,          &IID_IDirectDraw7,
                                &IID_IDirectDrawSurface7, &IID_IDirectDrawPalette,
                                &IID_IDirectDrawClipper, &IID_IDirect3D7,
                                &IID_IDirect3DDevice7,   &IID_IDirect3DVertexBuffer7,
                                &kUnknownIid};

// A window class must name a procedure. The window is only there to be handed to
// SetCooperativeLevel, so every message gets the default treatment.
LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// Every byte of a surface, through a read-only lock.
std::vector<BYTE> Bytes(IDirectDrawSurface7* s)
{
    DDSURFACEDESC2 d;
    memset(&d, 0, sizeof(d));
    // DirectDraw reads dwSize to learn which structure it was given, so it is set after the
    // zeroing and before the lock.
    d.dwSize = sizeof(d);
    // A failed lock gives an empty vector, and there is then nothing to unlock.
    if (FAILED(s->Lock(NULL, &d, DDLOCK_WAIT | DDLOCK_READONLY, NULL)))
        return {};
    // The length of a row without its padding: 16 pixels at 16 bits take 16 * (16 / 8) = 32 bytes.
    // The inner division is whole, so the format must use whole bytes per pixel.
    size_t row = (size_t)d.dwWidth * (d.ddpfPixelFormat.dwRGBBitCount / 8);
    std::vector<BYTE> bytes(row * d.dwHeight);
    // Rows lie lPitch bytes apart, which may be more than a row's length. Copying row by row keeps
    // the padding out, whose bytes mean nothing and could differ between two snapshots.
    for (DWORD y = 0; y < d.dwHeight; y++)
        memcpy(&bytes[y * row], (const BYTE*)d.lpSurface + (size_t)y * d.lPitch, row);
    s->Unlock(NULL);
    return bytes;
}

std::vector<BYTE> PointerBytes(const void* p)
{
    // Copies the pointer's own value and not what it points to, so null works too, and so does a
    // pointer whose object is gone.
    uintptr_t value = (uintptr_t)p;
    return std::vector<BYTE>((const BYTE*)&value, (const BYTE*)&value + sizeof(value));
}

// What a getter handed out, its reference given back: the pointer as bytes, to compare.
template <class Object> std::vector<BYTE> Handed(Object* got)
{
    // Getters add a reference for their caller. Giving it back keeps repeated snapshots from
    // raising the count; after this only the address is used.
    if (got)
        got->Release();
    return PointerBytes(got);
}

// The Z-buffer attached to a surface, if any.
std::vector<BYTE> AttachedZ(IDirectDrawSurface7* s)
{
    // found starts as null because the result of the call is not looked at: with no Z-buffer
    // attached, the snapshot is the bytes of a null pointer.
    DDSCAPS2 caps = {DDSCAPS_ZBUFFER, 0, 0, {0}};
    LPDIRECTDRAWSURFACE7 found = nullptr;
    s->GetAttachedSurface(&caps, &found);
    return Handed(found);
}

} // namespace

// The fixture's device with one of every other object around it: a texture set on stage 0, a
// source surface with a clipper, an 8-bit surface with a palette, a vertex buffer, and on a
// second DirectDraw object in full-screen mode a flip chain whose two buffers differ.
class ComTest : public D3DFixture
{
  protected:
    // Bound to stage 0, so the device holds a reference beside the fixture's.
    LPDIRECTDRAWSURFACE7 texture = nullptr;
    // Holds a reference to clipper, and is the valid partner when Load gets a bad destination.
    LPDIRECTDRAWSURFACE7 source = nullptr;
    LPDIRECTDRAWSURFACE7 paletted = nullptr;
    LPDIRECTDRAWPALETTE palette = nullptr;
    LPDIRECTDRAWCLIPPER clipper = nullptr;
    LPDIRECT3DVERTEXBUFFER7 vertices = nullptr;
    // Takes the full-screen mode of the second DirectDraw object, so it must outlive that object.
    HWND window = NULL;
    LPDIRECTDRAW7 fullScreen = nullptr;
    LPDIRECTDRAWSURFACE7 front = nullptr;

    void SetUp() override
    {
        D3DFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function only. Without this check
        // the lines below would go on with dd and device possibly unset.
        if (HasFatalFailure())
            return;
        texture = D3DTestCreateTexture(dd, 8, 8, D3DTestColorFormat(16));
        ASSERT_NE(texture, nullptr);
        // Texels vary, (2, 1) holding 2 * 31 + 1 = 63, and stay far below the 0xf800 and up of
        // source, so a Load between the two would show in a snapshot.
        ASSERT_TRUE(D3DTestFillTexture(texture, [](DWORD x, DWORD y) { return x * 31 + y; }));
        ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);

        source = D3DTestCreateTexture(dd, 16, 16, D3DTestColorFormat(16));
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(D3DTestFillTexture(source, [](DWORD x, DWORD y) { return 0xf800 | x | y; }));
        ASSERT_EQ(dd->CreateClipper(0, &clipper, NULL), DD_OK);
        // The surface keeps a reference of its own, which brings the clipper's count to 2.
        ASSERT_EQ(source->SetClipper(clipper), DD_OK);

        DDPIXELFORMAT pal8;
        memset(&pal8, 0, sizeof(pal8));
        pal8.dwSize = sizeof(pal8);
        // An indexed format has no colour masks; these flags and the bit count describe it.
        pal8.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
        pal8.dwRGBBitCount = 8;
        paletted = D3DTestCreateTexture(dd, 4, 4, pal8);
        ASSERT_NE(paletted, nullptr);
        // The entries can stay zero: the tests compare which palette is attached, not its colours.
        PALETTEENTRY entries[256] = {};
        ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, NULL),
                  DD_OK);
        ASSERT_EQ(paletted->SetPalette(palette), DD_OK);

        D3DVERTEXBUFFERDESC vd;
        memset(&vd, 0, sizeof(vd));
        vd.dwSize = sizeof(vd);
        vd.dwFVF = D3DFVF_TLVERTEX;
        vd.dwNumVertices = 3;
        ASSERT_EQ(d3d->CreateVertexBuffer(&vd, &vertices, 0), D3D_OK);
        D3DTLVERTEX* v = nullptr;
        ASSERT_EQ(vertices->Lock(DDLOCK_WAIT, (LPVOID*)&v, NULL), D3D_OK);
        // A right triangle with legs of 600 and 400 pixels, so a draw that got through would cover
        // a large part of the target.
        v[0] = TLVertex(0, 0);
        v[1] = TLVertex(600, 0);
        v[2] = TLVertex(0, 400);
        ASSERT_EQ(vertices->Unlock(), D3D_OK);

        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "ComTest";
        // The result is not checked: when both tests run in one process the class is already
        // registered the second time, and the window is made from that registration.
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "ComTest", "COM", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320,
                                 240, NULL, NULL, NULL, NULL);
        ASSERT_NE(window, (HWND)NULL);
        ASSERT_EQ(DirectDrawCreateEx(NULL, (LPVOID*)&fullScreen, IID_IDirectDraw7, NULL), DD_OK);
        // Exclusive full-screen mode has to come first, since DirectDraw grants a flippable
        // primary surface only in that mode.
        ASSERT_EQ(fullScreen->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
                  DD_OK);
        DDSURFACEDESC2 fd;
        memset(&fd, 0, sizeof(fd));
        fd.dwSize = sizeof(fd);
        fd.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        fd.dwBackBufferCount = 1;
        fd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        ASSERT_EQ(fullScreen->CreateSurface(&fd, &front, NULL), DD_OK);
        DDBLTFX fx;
        memset(&fx, 0, sizeof(fx));
        fx.dwSize = sizeof(fx);
        fx.dwFillColor = 0x123456;
        // Filling the front buffer alone makes it differ from the back buffer, so a Flip that went
        // through would change what Bytes(front) reads.
        ASSERT_EQ(front->Blt(NULL, NULL, NULL, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    }

    void TearDown() override
    {
        // The list type is spelled out because the pointers have different types and only share
        // IUnknown. Each Release gives up the fixture's own reference; paletted and source still
        // hold palette and clipper when those two are released. Null entries are objects a failed
        // SetUp did not reach.
        for (IUnknown* object : std::initializer_list<IUnknown*>{
                 front, fullScreen, vertices, palette, paletted, clipper, source, texture})
            if (object)
                object->Release();
        if (window)
            DestroyWindow(window);
        // Runs last, as the objects above were made from the base fixture's dd and d3d.
        D3DFixture::TearDown();
    }

    // A surface, palette, clipper or vertex buffer made and released again: its pointer dangles.
    enum Kind
    {
        SURFACE,
        PALETTE,
        CLIPPER,
        VERTEX_BUFFER
    };
    // Makes an object, drops its one reference and returns the address it had. That address must
    // reach the call under test before anything else is allocated, or a new object could take the
    // same place and make the pointer valid again.
    void* Released(Kind kind)
    {
        IUnknown* object = nullptr;
        if (kind == SURFACE)
            object = D3DTestCreateTexture(dd, 4, 4, D3DTestColorFormat(16));
        else if (kind == PALETTE)
        {
            PALETTEENTRY entries[256] = {};
            LPDIRECTDRAWPALETTE p = nullptr;
            dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &p, NULL);
            object = p;
        }
        else if (kind == CLIPPER)
        {
            LPDIRECTDRAWCLIPPER c = nullptr;
            dd->CreateClipper(0, &c, NULL);
            object = c;
        }
        else
        {
            D3DVERTEXBUFFERDESC vd;
            memset(&vd, 0, sizeof(vd));
            vd.dwSize = sizeof(vd);
            vd.dwFVF = D3DFVF_TLVERTEX;
            vd.dwNumVertices = 3;
            LPDIRECT3DVERTEXBUFFER7 vb = nullptr;
            d3d->CreateVertexBuffer(&vd, &vb, 0);
            object = vb;
        }
        EXPECT_NE(object, nullptr);
        if (object)
        {
            // Zero shows that no other holder keeps the object alive; otherwise the pointer would
            // not dangle.
            EXPECT_EQ(object->Release(), 0u);
        }
        return object;
    }

    // A live object of ours that is not of the kind asked for.
    void* Mistyped(Kind kind) { return kind == SURFACE ? (void*)vertices : (void*)texture; }
};

// What QueryInterface gives from `from` for `iid`, its reference given back (null: refused).
static IUnknown* Answer(IUnknown* from, const IID& iid)
{
    void* out = (void*)&out; // anything but null: a refusal must clear it
    HRESULT hr = from->QueryInterface(iid, &out);
    if (FAILED(hr))
    {
        EXPECT_EQ(hr, E_NOINTERFACE);
        EXPECT_EQ(out, nullptr) << "a refusal left the pointer set";
        return nullptr;
    }
    EXPECT_EQ(hr, S_OK);
    if (out)
        ((IUnknown*)out)->Release();
    return (IUnknown*)out;
}

// Every object the layer hands out, as COM's rules see it: whichever of its interfaces a
// program starts from, it reaches the same pointer for each interface the object has
// (reflexive, symmetric, transitive), the same IUnknown, and one count that every interface
// pointer adds to and takes from. The DirectDraw object's IDirect3D7 is one of its interfaces,
// made on first request, also for a DirectDraw object that never had one.
TEST_F(ComTest, EveryObjectHasOneIdentityAndOneCount)
{
    LPDIRECTDRAWSURFACE7 back = nullptr;
    DDSCAPS2 backCaps = {DDSCAPS_BACKBUFFER, 0, 0, {0}};
    ASSERT_EQ(front->GetAttachedSurface(&backCaps, &back), DD_OK);
    ASSERT_NE(back, nullptr);
    struct Interface
    {
        const IID* iid;
        IUnknown* pointer; // null: made by the first request, the same from then on
    };
    struct Row
    {
        const char* name;
        ULONG refs; // references held now: the fixture's and other objects'
        std::vector<Interface> interfaces;
    };
    // The DirectDraw object is held by the fixture, by its Direct3D interface (the fixture's)
    // and by the device, which holds its Direct3D.
    const Row rows[] = {
        {"DirectDraw", 3,
         {{&IID_IUnknown, dd}, {&IID_IDirectDraw7, dd}, {&IID_IDirect3D7, d3d}}},
        {"DirectDraw without Direct3D yet", 1,
         {{&IID_IUnknown, fullScreen},
          {&IID_IDirectDraw7, fullScreen},
          {&IID_IDirect3D7, nullptr}}},
        {"render target", 2, {{&IID_IUnknown, target}, {&IID_IDirectDrawSurface7, target}}},
        {"Z-buffer", 3, {{&IID_IUnknown, zbuffer}, {&IID_IDirectDrawSurface7, zbuffer}}},
        {"texture", 2, {{&IID_IUnknown, texture}, {&IID_IDirectDrawSurface7, texture}}},
        {"front buffer", 1, {{&IID_IUnknown, front}, {&IID_IDirectDrawSurface7, front}}},
        {"back buffer", 1, {{&IID_IUnknown, back}, {&IID_IDirectDrawSurface7, back}}},
        {"palette", 2, {{&IID_IUnknown, palette}, {&IID_IDirectDrawPalette, palette}}},
        {"clipper", 2, {{&IID_IUnknown, clipper}, {&IID_IDirectDrawClipper, clipper}}},
        {"device", 1, {{&IID_IUnknown, device}, {&IID_IDirect3DDevice7, device}}},
        {"vertex buffer", 1,
         {{&IID_IUnknown, vertices}, {&IID_IDirect3DVertexBuffer7, vertices}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<Interface> interfaces = row.interfaces;
        // A pointer made on first request, asked for from the object's main interface.
        for (Interface& i : interfaces)
            if (!i.pointer)
                i.pointer = Answer(interfaces[1].pointer, *i.iid);
        for (const Interface& i : interfaces)
            ASSERT_NE(i.pointer, nullptr) << "an interface the object should have is missing";

        for (const Interface& from : interfaces)
        {
            SCOPED_TRACE(testing::Message() << "from " << from.iid->Data1);
            EXPECT_EQ(from.pointer->QueryInterface(IID_IUnknown, NULL), DDERR_INVALIDPARAMS);
            // Every interface of the layer: the object's own give its one pointer for each.
            for (const IID* iid : kEveryIid)
            {
                IUnknown* expected = nullptr;
                for (const Interface& i : interfaces)
                    if (i.iid == iid)
                        expected = i.pointer;
                EXPECT_EQ(Answer(from.pointer, *iid), expected) << "asked for " << iid->Data1;
            }
            for (const Interface& to : interfaces)
            {
                IUnknown* reached = Answer(from.pointer, *to.iid);
                if (!reached)
                    continue;
                EXPECT_EQ(Answer(reached, *from.iid), from.pointer) << "not symmetric";
                for (const Interface& onward : interfaces)
                    EXPECT_EQ(Answer(reached, *onward.iid), Answer(from.pointer, *onward.iid))
                        << "not transitive";
                // One count: a reference taken through one interface is given back through
                // another.
                EXPECT_EQ(from.pointer->AddRef(), row.refs + 1);
                EXPECT_EQ(to.pointer->AddRef(), row.refs + 2);
                EXPECT_EQ(from.pointer->Release(), row.refs + 1);
                EXPECT_EQ(to.pointer->Release(), row.refs);
            }
        }
    }
    back->Release();
}

// The Direct3D interface lives as long as its DirectDraw object, not as long as its own
// references: given back and asked for again it is the same pointer, and the DirectDraw object
// goes only when the last reference through either interface does.
TEST_F(ComTest, Direct3DLivesAndGoesWithItsDirectDrawObject)
{
    LPDIRECTDRAW7 other = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(NULL, (LPVOID*)&other, IID_IDirectDraw7, NULL), DD_OK);
    LPDIRECT3D7 first = nullptr, again = nullptr;
    ASSERT_EQ(other->QueryInterface(IID_IDirect3D7, (LPVOID*)&first), S_OK);
    EXPECT_EQ(first->Release(), 1u);
    ASSERT_EQ(other->QueryInterface(IID_IDirect3D7, (LPVOID*)&again), S_OK);
    EXPECT_EQ(again, first);
    // The DirectDraw interface given back first: Direct3D still holds the object, and works.
    EXPECT_EQ(other->Release(), 1u);
    DWORD devices = 0;
    EXPECT_EQ(again->EnumDevices(
                  [](LPSTR, LPSTR, LPD3DDEVICEDESC7, LPVOID ctx) -> HRESULT {
                      ++*(DWORD*)ctx;
                      return D3DENUMRET_OK;
                  },
                  &devices),
              D3D_OK);
    EXPECT_GT(devices, 0u);
    EXPECT_EQ(again->Release(), 0u);
}

// The lambdas capture fixture members and locals by reference, so the table must not outlive the
// test body.
TEST_F(ComTest, PointersNotOfOursAreRefusedAndChangeNothing)
{
    // Valid for a buffer of three vertices, so the buffer pointer is the only bad argument of the
    // draw.
    WORD indices[3] = {0, 1, 2};
    // An object-sized block of junk: read as one of ours, its "table of methods" points
    // nowhere, so the only safe check is one that never reads it.
    struct
    {
        BYTE bytes[4096];
    } junk;
    memset(&junk, 0xA5, sizeof(junk));

    struct Row
    {
        const char* call;
        Kind kind;        // what the argument should be
        bool nullAllowed; // null has a meaning of its own here
        std::function<HRESULT(void*)> invoke;
        std::function<std::vector<BYTE>()> state; // what the call would change
    };
    // The cast changes the type and not the address, so junk and freed pointers reach the call
    // unaltered.
    auto asSurface = [](void* p) { return (LPDIRECTDRAWSURFACE7)p; };
    // Null is skipped where it is a proper argument: Blt without a source, Flip to the next
    // buffer, and the setters and DeleteAttachedSurface, where it detaches.
    const Row rows[] = {
        {"Blt", SURFACE, true,
         [&](void* p) { return target->Blt(NULL, asSurface(p), NULL, DDBLT_WAIT, NULL); },
         [&] { return Bytes(target); }},
        {"BltFast", SURFACE, false,
         [&](void* p) { return target->BltFast(0, 0, asSurface(p), NULL, DDBLTFAST_WAIT); },
         [&] { return Bytes(target); }},
        {"AddAttachedSurface", SURFACE, false,
         [&](void* p) { return source->AddAttachedSurface(asSurface(p)); },
         [&] { return AttachedZ(source); }},
        {"DeleteAttachedSurface", SURFACE, true,
         [&](void* p) { return target->DeleteAttachedSurface(0, asSurface(p)); },
         [&] { return AttachedZ(target); }},
        {"Flip", SURFACE, true,
         [&](void* p) { return front->Flip(asSurface(p), DDFLIP_WAIT | DDFLIP_NOVSYNC); },
         [&] { return Bytes(front); }},
        {"SetPalette", PALETTE, true,
         [&](void* p) { return paletted->SetPalette((LPDIRECTDRAWPALETTE)p); },
         [&] {
             LPDIRECTDRAWPALETTE got = nullptr;
             paletted->GetPalette(&got);
             return Handed(got);
         }},
        {"SetClipper", CLIPPER, true,
         [&](void* p) { return source->SetClipper((LPDIRECTDRAWCLIPPER)p); },
         [&] {
             LPDIRECTDRAWCLIPPER got = nullptr;
             source->GetClipper(&got);
             return Handed(got);
         }},
        {"CreateDevice", SURFACE, false,
         [&](void* p) {
             // A device handed out for a bad target is released and reported as E_FAIL, so the row
             // fails even if the call itself returned an error code. No existing object is due to
             // change, hence the empty snapshot.
             LPDIRECT3DDEVICE7 made = nullptr;
             HRESULT hr = d3d->CreateDevice(IID_IDirect3DRGBDevice, asSurface(p), &made);
             if (made)
             {
                 made->Release();
                 return E_FAIL;
             }
             return hr;
         },
         [&] { return std::vector<BYTE>(); }},
        {"SetTexture", SURFACE, true, [&](void* p) { return device->SetTexture(0, asSurface(p)); },
         [&] {
             LPDIRECTDRAWSURFACE7 got = nullptr;
             device->GetTexture(0, &got);
             return Handed(got);
         }},
        {"Load (destination)", SURFACE, false,
         [&](void* p) { return device->Load(asSurface(p), NULL, source, NULL, 0); },
         [&] { return Bytes(source); }},
        {"Load (source)", SURFACE, false,
         [&](void* p) { return device->Load(texture, NULL, asSurface(p), NULL, 0); },
         [&] { return Bytes(texture); }},
        {"DrawIndexedPrimitiveVB", VERTEX_BUFFER, false,
         [&](void* p) {
             return device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST,
                                                   (LPDIRECT3DVERTEXBUFFER7)p, 0, 3, indices, 3,
                                                   0);
         },
         [&] { return Bytes(target); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.call);
        struct
        {
            const char* what;
            std::function<void*()> make;
            bool skip;
        } pointers[] = {
            {"foreign", [&] { return (void*)&junk; }, false},
            {"released", [&] { return Released(row.kind); }, false},
            {"another kind of ours", [&] { return Mistyped(row.kind); }, false},
            {"null", [] { return (void*)nullptr; }, row.nullAllowed},
        };
        for (const auto& pointer : pointers)
        {
            if (pointer.skip)
                continue;
            SCOPED_TRACE(pointer.what);
            // Taken before the pointer is made, because the snapshot allocates memory and could
            // reuse that of a freed object.
            std::vector<BYTE> before = row.state();
            void* p = pointer.make(); // nothing is made between a release and the call
            EXPECT_EQ(row.invoke(p), DDERR_INVALIDPARAMS);
            EXPECT_TRUE(row.state() == before) << "the refused call changed something";
            // Looked at after each call and not only after the foreign pointer, so a stray write
            // is tied to the call and pointer named in the trace.
            for (BYTE b : junk.bytes)
                ASSERT_EQ(b, 0xA5) << "the foreign block was written";
        }
    }
    // The objects are as usable as before.
    EXPECT_EQ(device->SetTexture(0, source), D3D_OK);
    EXPECT_EQ(target->BltFast(0, 0, source, NULL, DDBLTFAST_WAIT), DD_OK);
}
