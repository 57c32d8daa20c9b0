// IDirectDrawSurface7: creation of single surfaces, flip chains and mipmap chains; reference
// counts and attachments; locks; flips; lost surfaces and their restoration.
#include "ddraw_internal.h"

#include "codec/dxt_codec.h"
#include "kernel/kernel_internal.h"
#include "ddraw_content.h"
#include "user/user_internal.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

// Applied to width and height separately, and only to surfaces that are not primaries, which take
// their size from the display mode. A full-sized 32-bit surface is 8192 * 8192 * 4 = 268,435,456
// bytes, so its byte count still fits a DWORD.
static const DWORD kMaxSide = 8192;

// Numbers start at 1, which leaves 0 free for DDContentVersion to mean that it was not given a
// surface. Pixels and palettes can be compared with > only while both draw their numbers from this
// one counter.
ULONGLONG DDNextContentVersion(void)
{
    static ULONGLONG counter; // never reset: a number is never given twice
    return ++counter;
}

// Gives the newer of two numbers: the pixel version kept on the root of the structure and the
// version of the palette in effect. With pixels at 7 and a palette at 9 the answer is 9, so a
// changed palette shows up even when no pixel was written.
ULONGLONG DDContentVersion(IDirectDrawSurface7* surface)
{
    DDSurface* s = ComCast<DDSurface>(surface);
    if (!s)
        return 0;
    DDSurface* root = s->Root();
    ULONGLONG version = root->content;
    // The surface's own palette wins over the root's, the same order as in DDSurface::Colours; the
    // two must agree, or a change of the colours in use could go unreported.
    const DDPalette* palette = s->palette ? s->palette.Get() : root->palette.Get();
    if (palette && palette->content > version)
        version = palette->content;
    return version;
}
// The bits that say where a surface lives. They are cleared as a group before the bits of the real
// placement go in, and a managed texture that names one of them is refused.
static const DWORD kMemoryCaps =
    DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM | DDSCAPS_NONLOCALVIDMEM;

// Managed memory has no case here and so gets no placement bit. A window primary is reported as
// local video memory although it owns no pixels.
static DWORD MemoryCapBits(DDMemory memory)
{
    switch (memory)
    {
        case DDMEM_SYSTEM:
            return DDSCAPS_SYSTEMMEMORY;
        case DDMEM_LOCAL:
        case DDMEM_WINDOW:
            return DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
        case DDMEM_AGP:
            return DDSCAPS_VIDEOMEMORY | DDSCAPS_NONLOCALVIDMEM;
        default:
            return 0;
    }
}

// Counts the levels down to 1x1 by halving the longer side: 256x64 goes 256, 128, 64, 32, 16, 8,
// 4, 2, 1, which makes 9. The shorter side does not matter, since DDCreateSurface holds it at 1
// once it runs out.
static DWORD FullMipCount(DWORD width, DWORD height)
{
    DWORD side = width > height ? width : height, n = 1;
    while (side > 1)
    {
        side >>= 1;
        n++;
    }
    return n;
}

// One surface of a structure, laid out but not yet allocated.
static DDSurface* NewSurface(DDrawObject* dd, DWORD width, DWORD height, const DDPIXELFORMAT& pf,
                             const DDFormatInfo& fmt, DDSCAPS2 caps, DDMemory memory)
{
    DDSurface* s = new DDSurface();
    s->dd = dd;
    s->driver = dd->driver;
    s->width = width;
    s->height = height;
    s->pf = pf;
    s->pf.dwSize = sizeof(DDPIXELFORMAT);
    s->fmt = fmt;
    s->memory = memory;
    // The placement bits the caller asked for give way to those of the memory really used, so
    // GetCaps reports the outcome and not the request.
    caps.dwCaps = (caps.dwCaps & ~kMemoryCaps) | MemoryCapBits(memory);
    s->caps = caps;
    // A window primary has no pixels of its own, so no pitch or size is worked out;
    // AllocateStructure skips it, Lock refuses it and Describe computes a pitch for it.
    if (memory != DDMEM_WINDOW)
    {
        s->pitch = DDFormatPitch(&fmt, width);
        s->bytes = s->pitch * DDFormatRows(&fmt, height);
    }
    return s;
}

// Only for structures that have not been through Register. It deletes directly instead of calling
// Destroy, because these surfaces are not yet in the global list and their budget has not been
// taken or has already been given back.
static void FreeAll(std::vector<DDSurface*>& list)
{
    for (DDSurface* s : list)
    {
        free(s->pixels);
        delete s;
    }
    list.clear();
}

// Allocates the pixels of every surface of a structure and charges the budget for all of them
// at once; on failure nothing stays allocated or charged.
static HRESULT AllocateStructure(std::vector<DDSurface*>& list, int driver, DDMemory memory)
{
    DWORD total = 0;
    for (DDSurface* s : list)
    {
        // Compares with the room left instead of adding first, since the sum could wrap. With
        // total at 0xFFFFFF00 only 0xFF bytes remain, so a surface of 0x200 is refused; added, it
        // would have left a total of 0x100.
        if (s->bytes > 0xFFFFFFFFu - total)
            return memory == DDMEM_LOCAL || memory == DDMEM_AGP ? DDERR_OUTOFVIDEOMEMORY
                                                                : DDERR_OUTOFMEMORY;
        total += s->bytes;
    }
    // DDCreateSurface relies on this error code to retry in system memory. At this point no pixels
    // are allocated and no surface has its charge recorded, so the same list can be used again.
    if (!DDCharge(driver, memory, total))
        return DDERR_OUTOFVIDEOMEMORY;
    for (DDSurface* s : list)
    {
        if (memory == DDMEM_WINDOW)
            continue;
        // Zeroed memory makes a new surface start out blank. Asking for at least one byte means a
        // null result can only be a failure, not an empty request.
        s->pixels = (BYTE*)calloc(1, s->bytes ? s->bytes : 1);
        if (!s->pixels)
        {
            // The whole total goes back in one step, but surfaces handled earlier in the loop may
            // still have charged set. The list must therefore go to FreeAll; Destroy would give
            // the same bytes back a second time.
            DDUncharge(driver, memory, total);
            for (DDSurface* t : list)
            {
                free(t->pixels);
                t->pixels = nullptr;
            }
            return DDERR_OUTOFMEMORY;
        }
        // Records what this surface has to give back in Lose or Destroy. For the other kinds of
        // memory nothing is recorded here.
        if (memory == DDMEM_LOCAL || memory == DDMEM_AGP)
            s->charged = s->bytes;
    }
    return DD_OK;
}

// Makes a finished structure known: its surfaces enter the global list, and the first becomes the
// root that owns the rest. The list must not be empty, and allocation must have succeeded, because
// from here on the surfaces are taken down through LastReleased and Destroy.
static void Register(std::vector<DDSurface*>& list)
{
    DDState& state = DDGlobal();
    for (DDSurface* s : list)
        state.surfaces.push_back(s);
    DDSurface* root = list[0];
    for (size_t i = 1; i < list.size(); i++)
    {
        list[i]->root = root;
        list[i]->refs = 0; // owned by the root until someone takes a reference
        root->members.push_back(list[i]);
    }
}

// Builds the primary, with up to three back buffers, from the current display mode. In exclusive
// mode the surfaces get pixels of their own in local memory; otherwise the primary stands for the
// window and has none. All checks come before the first surface is created, so early returns have
// nothing to undo.
static HRESULT CreatePrimary(DDrawObject* dd, const DDSURFACEDESC2* desc, DDSCAPS2 caps,
                             DDSurface** out)
{
    DWORD c = caps.dwCaps;
    if (dd->level == 0)
        return DDERR_NOCOOPERATIVELEVELSET;
    if (dd->primary)
        return DDERR_PRIMARYSURFACEALREADYEXISTS;
    // Size and format come from the display mode, so a description that tries to set them is
    // refused, not ignored.
    if (desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT))
        return DDERR_INVALIDPARAMS;
    if (c & (DDSCAPS_TEXTURE | DDSCAPS_ZBUFFER | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_MIPMAP |
             DDSCAPS_SYSTEMMEMORY | DDSCAPS_NONLOCALVIDMEM))
        return DDERR_INVALIDCAPS;
    BOOL full = (dd->level & DDSCL_EXCLUSIVE) != 0;
    DWORD backs = 0;
    if (c & DDSCAPS_FLIP)
    {
        // Flip chains need exclusive mode, as a window primary has no pixel memory to exchange
        // with a back buffer.
        if (!full)
            return DDERR_NOEXCLUSIVEMODE;
        if (!(c & DDSCAPS_COMPLEX) || !(desc->dwFlags & DDSD_BACKBUFFERCOUNT))
            return DDERR_INVALIDCAPS;
        backs = desc->dwBackBufferCount;
        if (backs < 1 || backs > 3)
            return DDERR_INVALIDPARAMS;
    }
    else if (desc->dwFlags & DDSD_BACKBUFFERCOUNT)
        return DDERR_INVALIDCAPS;
    // A full-screen-only accelerator has no desktop to draw into.
    if (!full && dd->driver != DD_DRIVER_PRIMARY)
        return DDERR_NOEXCLUSIVEMODE;
    DDDisplayMode mode = DDCurrentMode(dd->driver);
    DDPIXELFORMAT pf;
    DDFormatInfo fmt;
    if (!DDFormatForDepth(mode.bpp, &pf) || !DDFormatDescribe(&pf, &fmt))
        return DDERR_INVALIDPIXELFORMAT;
    // Of the requested caps only these carry over to the new surfaces; the roles within the chain
    // are set below, and NewSurface rewrites the two memory bits.
    DWORD keep = DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    std::vector<DDSurface*> list;
    DDSCAPS2 front = {(DWORD)((c & keep) | DDSCAPS_PRIMARYSURFACE | DDSCAPS_VISIBLE), 0, 0, {0}};
    if (backs)
        front.dwCaps |= DDSCAPS_FRONTBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    list.push_back(
        NewSurface(dd, mode.width, mode.height, pf, fmt, front, full ? DDMEM_LOCAL : DDMEM_WINDOW));
    for (DWORD i = 0; i < backs; i++)
    {
        // Only the first back buffer carries DDSCAPS_BACKBUFFER. Asking the front buffer for that
        // cap through GetAttachedSurface thus finds it, while the later ones are reached by
        // DDSCAPS_FLIP from their neighbour.
        DDSCAPS2 back = {(DWORD)((c & keep) | DDSCAPS_FLIP | DDSCAPS_COMPLEX |
                                 (i == 0 ? DDSCAPS_BACKBUFFER : 0)),
                         0,
                         0,
                         {0}};
        list.push_back(NewSurface(dd, mode.width, mode.height, pf, fmt, back, DDMEM_LOCAL));
    }
    HRESULT hr = AllocateStructure(list, dd->driver, full ? DDMEM_LOCAL : DDMEM_WINDOW);
    if (FAILED(hr))
    {
        FreeAll(list);
        return hr;
    }
    // The chain is a ring: front -> first back buffer -> ... -> front.
    for (size_t i = 0; i < list.size(); i++)
    {
        // Restore compares this mode with the one then in force, and the full-screen flag decides
        // whether an unlock has to be followed by showing the buffer.
        list[i]->primaryMode = mode;
        list[i]->fullScreenPrimary = full;
        // The modulo closes the ring: with three surfaces the links are 0 to 1, 1 to 2 and 2 to 0.
        // A lone primary keeps a null next, which Flip takes as not flippable.
        if (list.size() > 1)
            list[i]->next = list[(i + 1) % list.size()];
    }
    Register(list);
    // A plain pointer without a reference; Destroy clears it, after which another primary can be
    // created.
    dd->primary = list[0];
    if (full && !UserIsFullScreen())
        UserEnterFullScreen(dd->window, mode.width, mode.height, mode.bpp);
    *out = list[0];
    return DD_OK;
}

// Checks the description, settles format, level count and memory in that order, then builds the
// levels as one structure. Primaries branch off to CreatePrimary before the size checks, because
// they may not give a size. On failure the surfaces built so far are freed and out is left
// untouched.
HRESULT DDCreateSurface(DDrawObject* dd, const DDSURFACEDESC2* desc, DDSurface** out)
{
    DWORD flags = desc->dwFlags;
    DDSCAPS2 caps = {DDSCAPS_OFFSCREENPLAIN, 0, 0, {0}};
    if (flags & DDSD_CAPS)
        caps = desc->ddsCaps;
    DWORD c = caps.dwCaps, c2 = caps.dwCaps2;
    // Pixels supplied by the caller are not supported; the memory comes from AllocateStructure.
    if (flags & DDSD_LPSURFACE)
        return DDERR_UNSUPPORTED;
    if (c2 & DDSCAPS2_CUBEMAP)
        return DDERR_INVALIDCAPS;
    if ((c & DDSCAPS_SYSTEMMEMORY) &&
        (c & (DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM | DDSCAPS_NONLOCALVIDMEM)))
        return DDERR_INVALIDCAPS;
    if ((c & DDSCAPS_LOCALVIDMEM) && (c & DDSCAPS_NONLOCALVIDMEM))
        return DDERR_INVALIDCAPS;
    BOOL managed = (c2 & (DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_D3DTEXTUREMANAGE)) != 0;
    // A managed texture leaves its placement to the manager, so naming a memory contradicts it,
    // and only textures can be managed.
    if (managed && (!(c & DDSCAPS_TEXTURE) || (c & kMemoryCaps)))
        return DDERR_INVALIDCAPS;
    if (c & DDSCAPS_PRIMARYSURFACE)
        return CreatePrimary(dd, desc, caps, out);
    // Flip chains exist only as part of a primary, which has already branched off above.
    if (c & (DDSCAPS_FLIP | DDSCAPS_FRONTBUFFER | DDSCAPS_BACKBUFFER))
        return DDERR_INVALIDCAPS;
    if (!(flags & DDSD_WIDTH) || !(flags & DDSD_HEIGHT) || desc->dwWidth == 0 ||
        desc->dwHeight == 0)
        return DDERR_INVALIDPARAMS;
    if (desc->dwWidth > kMaxSide)
        return DDERR_TOOBIGWIDTH;
    if (desc->dwHeight > kMaxSide)
        return DDERR_TOOBIGHEIGHT;

    // Pixel format: given, a Z depth, or the display's.
    DDPIXELFORMAT pf;
    memset(&pf, 0, sizeof(pf));
    if (flags & DDSD_PIXELFORMAT)
        pf = desc->ddpfPixelFormat;
    else if (c & DDSCAPS_ZBUFFER)
    {
        if (!(flags & DDSD_ZBUFFERBITDEPTH))
            return DDERR_INVALIDPARAMS;
        DWORD depth = desc->dwMipMapCount; // the Z depth shares its field with the level count
        pf.dwSize = sizeof(pf);
        pf.dwFlags = DDPF_ZBUFFER;
        pf.dwZBufferBitDepth = depth;
        // Shifting a 32-bit value by 32 is undefined in C++, so that depth gets its mask directly.
        // A depth of 16 gives (1 << 16) - 1 = 0xFFFF.
        pf.dwZBitMask = depth >= 32 ? 0xFFFFFFFFu : (1u << depth) - 1;
    }
    else
        DDFormatForDepth(DDCurrentMode(dd->driver).bpp, &pf);
    DDFormatInfo fmt;
    if (!DDFormatDescribe(&pf, &fmt))
        return DDERR_INVALIDPIXELFORMAT;
    // The check works both ways: a depth format without the Z-buffer cap fails just as the cap
    // with a colour format does.
    if ((fmt.cls == DDFMT_ZBUFFER) != ((c & DDSCAPS_ZBUFFER) != 0))
        return DDERR_INVALIDPIXELFORMAT;
    if ((c & DDSCAPS_ZBUFFER) && (c & (DDSCAPS_TEXTURE | DDSCAPS_MIPMAP)))
        return DDERR_INVALIDCAPS;

    // Levels of a mipmap chain.
    DWORD levels = 1;
    if (c & DDSCAPS_MIPMAP)
    {
        if (!(c & DDSCAPS_TEXTURE))
            return DDERR_INVALIDCAPS;
        DWORD full = FullMipCount(desc->dwWidth, desc->dwHeight);
        // A complex mipmap without a count gets the full chain. Without DDSCAPS_COMPLEX a single
        // level is made, and a count other than 1 is an error.
        if (c & DDSCAPS_COMPLEX)
            levels = (flags & DDSD_MIPMAPCOUNT) ? desc->dwMipMapCount : full;
        else if ((flags & DDSD_MIPMAPCOUNT) && desc->dwMipMapCount != 1)
            return DDERR_INVALIDCAPS;
        // A 64x16 texture has 7 levels at most (64, 32, 16, 8, 4, 2, 1), so a count of 8 is
        // refused, as is 0.
        if (levels < 1 || levels > full)
            return DDERR_INVALIDPARAMS;
    }
    else if ((flags & DDSD_MIPMAPCOUNT) && !(c & DDSCAPS_ZBUFFER) && desc->dwMipMapCount > 1)
        return DDERR_INVALIDPARAMS;

    // Where it lives.
    DDMemory memory;
    // Set only when the caller named no memory at all. An explicit request for video memory must
    // fail when the budget is short, not quietly end up elsewhere.
    BOOL fallback = FALSE;
    if (c & DDSCAPS_SYSTEMMEMORY)
        memory = DDMEM_SYSTEM;
    else if (managed)
        memory = DDMEM_MANAGED;
    else if (c & DDSCAPS_NONLOCALVIDMEM)
        memory = DDMEM_AGP;
    else if (c & (DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM))
        memory = DDMEM_LOCAL;
    else
    {
        memory = DDMEM_LOCAL; // video memory when it fits, else system memory
        fallback = TRUE;
    }

    std::vector<DDSurface*> list;
    for (DWORD i = 0; i < levels; i++)
    {
        // Sides are halved once per level and held at 1 below: level 5 of 64x16 comes out as 2 by
        // 0 and is made 2x1.
        DWORD w = desc->dwWidth >> i, h = desc->dwHeight >> i;
        DDSCAPS2 lc = caps;
        // Marks the levels below the top, so that GetAttachedSurface callers can ask for a
        // sublevel through dwCaps2.
        if (i > 0)
            lc.dwCaps2 |= DDSCAPS2_MIPMAPSUBLEVEL;
        list.push_back(NewSurface(dd, w ? w : 1, h ? h : 1, pf, fmt, lc, memory));
    }
    HRESULT hr = AllocateStructure(list, dd->driver, memory);
    if (hr == DDERR_OUTOFVIDEOMEMORY && fallback)
    {
        // Memory and caps change together, or the surface would report video memory while living
        // in system memory. Pitch and size stay valid, as they depend only on format and
        // dimensions.
        for (DDSurface* s : list)
            s->memory = DDMEM_SYSTEM,
            s->caps.dwCaps = (s->caps.dwCaps & ~kMemoryCaps) | DDSCAPS_SYSTEMMEMORY;
        hr = AllocateStructure(list, dd->driver, DDMEM_SYSTEM);
    }
    if (FAILED(hr))
    {
        FreeAll(list);
        return hr;
    }
    // Unlike the ring of a flip chain, a mipmap chain ends in null; Describe depends on that when
    // it counts levels.
    for (size_t i = 0; i + 1 < list.size(); i++)
        list[i]->next = list[i + 1];
    Register(list);
    *out = list[0];
    return DD_OK;
}

// ---------------------------------------------------------------------------------------------
// Reference counts
// ---------------------------------------------------------------------------------------------
// Frees one surface: its references to palette, clipper and attached surfaces, its memory.
void DDSurface::Destroy(void)
{
    palette.Reset();
    clipper.Reset();
    // The list is moved to a local first, since a Release below may destroy a surface and with it
    // run more of this code. Clearing attachedTo before the Release keeps the other Destroy from
    // searching this surface's list.
    std::vector<DDSurface*> mine;
    mine.swap(attached);
    for (DDSurface* a : mine)
    {
        a->attachedTo = nullptr;
        a->Release();
    }
    // Takes this surface out of its holder's list, which would otherwise keep a pointer to freed
    // memory.
    if (attachedTo)
    {
        std::vector<DDSurface*>& list = attachedTo->attached;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        attachedTo = nullptr;
    }
    // After Lose the charge is already 0, so a lost surface does not return its budget twice.
    DDUncharge(driver, memory, charged);
    charged = 0;
    // Must come before the free below: the device may still have queued drawing that goes to these
    // pixels.
    WaitForRendering();
    DDState& state = DDGlobal();
    state.surfaces.erase(std::remove(state.surfaces.begin(), state.surfaces.end(), this),
                         state.surfaces.end());
    if (dd && dd->primary == this)
        dd->primary = nullptr;
    free(pixels);
    // No member may be touched after this line, here or in a caller such as LastReleased.
    delete this;
}

void DDSurface::LastReleased(void)
{
    // A member at zero references stays alive, because the chain still needs it and
    // GetAttachedSurface can hand it out again.
    if (root)
        return; // still owned by its root
    // A root takes its members with it; a member someone still holds becomes a surface of its
    // own, outside any chain.
    std::vector<DDSurface*> list;
    list.swap(members);
    // The links are cut across the whole structure before anything is destroyed, so a member that
    // survives does not point at one that is gone.
    for (DDSurface* m : list)
        m->next = nullptr;
    next = nullptr;
    for (DDSurface* m : list)
    {
        // With the root cleared, the final release of a member still held takes the path to
        // Destroy instead of returning early.
        m->root = nullptr;
        if (m->refs == 0)
            m->Destroy();
    }
    Destroy();
}

// ---------------------------------------------------------------------------------------------
// Attachments
// ---------------------------------------------------------------------------------------------
HRESULT DDSurface::AddAttachedSurface(LPDIRECTDRAWSURFACE7 lpDDSAttachedSurface)
{
    HRESULT hr;
    // PlatformFault can answer in place of the method: when it returns true, the result it left in
    // hr goes back before the arguments are looked at. The other methods that call it follow the
    // same pattern.
    if (PlatformFault("IDirectDrawSurface7::AddAttachedSurface", &hr))
        return hr;
    DDSurface* z = ComCast<DDSurface>(lpDDSAttachedSurface);
    if (!z || z == this)
        return DDERR_INVALIDPARAMS;
    // Only a depth buffer can be attached, and only to a surface that is not one itself. Back
    // buffers and mipmap levels are linked at creation through next instead.
    if (!(z->caps.dwCaps & DDSCAPS_ZBUFFER) || (caps.dwCaps & DDSCAPS_ZBUFFER))
        return DDERR_CANNOTATTACHSURFACE;
    // attachedTo holds a single owner, so a depth buffer serves one surface at a time.
    if (z->attachedTo)
        return DDERR_SURFACEALREADYATTACHED;
    for (DDSurface* a : attached)
        if (a->caps.dwCaps & DDSCAPS_ZBUFFER)
            return DDERR_CANNOTATTACHSURFACE;
    if (z->width != width || z->height != height)
        return DDERR_CANNOTATTACHSURFACE;
    if (lost || z->lost)
        return DDERR_SURFACELOST;
    // The attachment owns this reference; DeleteAttachedSurface or the Destroy of this surface
    // gives it back.
    z->AddRef();
    z->attachedTo = this;
    attached.push_back(z);
    return DD_OK;
}

HRESULT DDSurface::DeleteAttachedSurface(DWORD dwFlags, LPDIRECTDRAWSURFACE7 lpDDSAttachedSurface)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::DeleteAttachedSurface", &hr))
        return hr;
    if (dwFlags)
        return DDERR_INVALIDPARAMS;
    // Null detaches every explicit attachment.
    DDSurface* z = ComCast<DDSurface>(lpDDSAttachedSurface);
    // Tells a null argument, which is a valid request, from a pointer that is not one of our
    // surfaces.
    if (lpDDSAttachedSurface && !z)
        return DDERR_INVALIDPARAMS;
    // The next surface of a chain belongs to the structure and cannot be detached. Members further
    // along are not in the attached list either and end in DDERR_SURFACENOTATTACHED.
    if (z && z == next)
        return DDERR_CANNOTDETACHSURFACE;
    // Works on a copy, because the loop below erases from attached while it runs.
    std::vector<DDSurface*> detach;
    if (!z)
        detach = attached;
    else if (std::find(attached.begin(), attached.end(), z) != attached.end())
        detach.push_back(z);
    else
        return DDERR_SURFACENOTATTACHED;
    for (DDSurface* a : detach)
    {
        // Unlinked on both sides before the Release, which may destroy the surface.
        attached.erase(std::remove(attached.begin(), attached.end(), a), attached.end());
        a->attachedTo = nullptr;
        a->Release();
    }
    return DD_OK;
}

HRESULT DDSurface::GetAttachedSurface(LPDDSCAPS2 lpDDSCaps,
                                      LPDIRECTDRAWSURFACE7 FAR* lplpDDAttachedSurface)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::GetAttachedSurface", &hr))
        return hr;
    if (!lpDDSCaps || !lplpDDAttachedSurface)
        return DDERR_INVALIDPARAMS;
    *lplpDDAttachedSurface = NULL;
    DWORD want = lpDDSCaps->dwCaps, want2 = lpDDSCaps->dwCaps2;
    std::vector<DDSurface*> candidates;
    // The chain neighbour is tried before explicit attachments, so it wins when both match.
    if (next)
        candidates.push_back(next);
    candidates.insert(candidates.end(), attached.begin(), attached.end());
    // Every requested bit must be present, while extra bits on the surface do not matter; a
    // request of zero matches the first candidate. Repeating the call from level to level walks
    // down a mipmap chain until the last one answers DDERR_NOTFOUND.
    for (DDSurface* s : candidates)
        if ((s->caps.dwCaps & want) == want && (s->caps.dwCaps2 & want2) == want2)
        {
            // The caller receives a reference of its own and must release it, even for a member
            // owned by its root.
            s->AddRef();
            *lplpDDAttachedSurface = s;
            return DD_OK;
        }
    return DDERR_NOTFOUND;
}

// ---------------------------------------------------------------------------------------------
// Descriptions
// ---------------------------------------------------------------------------------------------
static void Describe(const DDSurface* s, DDSURFACEDESC2* d)
{
    // Fills the description from nothing, so values a caller wants to add, such as the pointer
    // from Lock, must be written afterwards.
    memset(d, 0, sizeof(*d));
    d->dwSize = sizeof(*d);
    d->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d->dwWidth = s->width;
    d->dwHeight = s->height;
    if (s->fmt.cls == DDFMT_DXT)
    {
        d->dwFlags |= DDSD_LINEARSIZE;
        // Compressed surfaces report their total size in place of a pitch; Lock turns this back
        // into a pitch.
        d->dwLinearSize = DxtLinearSize(s->fmt.fourCC, s->width, s->height);
    }
    else if (s->memory == DDMEM_WINDOW)
    {
        d->dwFlags |= DDSD_PITCH;
        // No pitch is stored for a window primary, so a tightly packed one is given: 1024 pixels
        // at 32 bits make 4096 bytes.
        d->lPitch = (LONG)(s->width * (s->fmt.bitsPerPixel / 8));
    }
    else
    {
        d->dwFlags |= DDSD_PITCH;
        d->lPitch = (LONG)s->pitch;
    }
    if (s->caps.dwCaps & DDSCAPS_FRONTBUFFER)
    {
        DWORD n = 0;
        // Walks the ring until it is back at the start, so the front buffer itself is not counted:
        // one front and two back buffers give 2.
        for (const DDSurface* m = s->next; m && m != s; m = m->next)
            n++;
        d->dwFlags |= DDSD_BACKBUFFERCOUNT;
        d->dwBackBufferCount = n;
    }
    if (s->caps.dwCaps & DDSCAPS_MIPMAP)
    {
        DWORD n = 0;
        // Counts from this level downwards, so the second level of a chain of four reports 3.
        for (const DDSurface* m = s; m; m = m->next)
            n++;
        d->dwFlags |= DDSD_MIPMAPCOUNT;
        d->dwMipMapCount = n;
    }
    if (s->keyFlags & DDCKEY_SRCBLT)
    {
        d->dwFlags |= DDSD_CKSRCBLT;
        d->ddckCKSrcBlt = s->srcKey;
    }
    if (s->keyFlags & DDCKEY_DESTBLT)
    {
        d->dwFlags |= DDSD_CKDESTBLT;
        d->ddckCKDestBlt = s->destKey;
    }
    d->ddpfPixelFormat = s->pf;
    d->ddsCaps = s->caps;
}

HRESULT DDSurface::GetSurfaceDesc(LPDDSURFACEDESC2 lpDDSurfaceDesc)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::GetSurfaceDesc", &hr))
        return hr;
    // The caller must set dwSize beforehand; it is checked before Describe overwrites the
    // structure.
    if (!lpDDSurfaceDesc || lpDDSurfaceDesc->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    Describe(this, lpDDSurfaceDesc);
    return DD_OK;
}

HRESULT DDSurface::GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::GetPixelFormat", &hr))
        return hr;
    if (!lpDDPixelFormat)
        return DDERR_INVALIDPARAMS;
    *lpDDPixelFormat = pf;
    return DD_OK;
}

HRESULT DDSurface::GetCaps(LPDDSCAPS2 lpDDSCaps)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::GetCaps", &hr))
        return hr;
    if (!lpDDSCaps)
        return DDERR_INVALIDPARAMS;
    *lpDDSCaps = caps;
    return DD_OK;
}

// ---------------------------------------------------------------------------------------------
// Locks
// ---------------------------------------------------------------------------------------------
HRESULT DDSurface::Lock(LPRECT lpDestRect, LPDDSURFACEDESC2 lpDDSurfaceDesc, DWORD dwFlags,
                        HANDLE hEvent)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::Lock", &hr))
        return hr;
    (void)hEvent;
    if (!lpDDSurfaceDesc || lpDDSurfaceDesc->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    if (lost)
        return DDERR_SURFACELOST;
    if (memory == DDMEM_WINDOW || !pixels)
        return DDERR_CANTLOCKSURFACE;
    // Several rectangles may be locked at once; the whole surface only on its own. A device's
    // hold for its scene does not count: the program may still lock the surface meanwhile.
    if (!deviceLocking && (wholeLocked || (!lpDestRect && locks > deviceLocks)))
        return DDERR_SURFACEBUSY;
    // The pointer is handed out only once the device has finished with these pixels, so the
    // program neither reads half-drawn content nor has its writes overtaken by queued drawing.
    WaitForRendering();
    DWORD x = 0, y = 0;
    if (lpDestRect)
    {
        const RECT& r = *lpDestRect;
        // The right and bottom edges are exclusive, so they may equal width and height, while an
        // empty rectangle is refused. Negative corners are ruled out first, which keeps the casts
        // to DWORD from turning them into large numbers.
        if (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top ||
            (DWORD)r.right > width || (DWORD)r.bottom > height)
            return DDERR_INVALIDRECT;
        x = (DWORD)r.left;
        y = (DWORD)r.top;
    }
    Describe(this, lpDDSurfaceDesc);
    size_t offset;
    // For compressed formats the corner rounds down to its 4x4 block. With 8-byte blocks, x = 10
    // and y = 5 fall in block column 2 of block row 1, so the offset is pitch + 16.
    if (fmt.cls == DDFMT_DXT)
    {
        // A lock of compressed blocks gives the row of blocks as its pitch.
        offset = (size_t)(y / 4) * pitch + (x / 4) * DxtBlockBytes(fmt.fourCC);
        lpDDSurfaceDesc->dwFlags = (lpDDSurfaceDesc->dwFlags & ~DDSD_LINEARSIZE) | DDSD_PITCH;
        lpDDSurfaceDesc->lPitch = (LONG)pitch;
    }
    else
        offset = (size_t)y * pitch + (size_t)x * fmt.bitsPerPixel / 8;
    lpDDSurfaceDesc->dwFlags |= DDSD_LPSURFACE;
    lpDDSurfaceDesc->lpSurface = pixels + offset;
    // Counts locks of the program and the device together; deviceLocks holds the device's share.
    // If the device holds one, both are 1 and the program may still lock the whole surface; a
    // rectangle locked by the program makes it 2 against 1, and a whole lock is then busy.
    locks++;
    if (!deviceLocking && !lpDestRect)
        wholeLocked = TRUE;
    // A read-only lock leaves the content version alone, so whoever compares versions does not see
    // a change that did not happen.
    if (!(dwFlags & DDLOCK_READONLY))
    {
        writeLocks++;
        Touch();
    }
    return DD_OK;
}

HRESULT DDSurface::Unlock(LPRECT lpRect)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::Unlock", &hr))
        return hr;
    if (locks == 0)
        return DDERR_NOTLOCKED;
    locks--;
    // The device's own unlock also passes a null rectangle, but it must not end a whole-surface
    // lock held by the program.
    if (!lpRect && !deviceLocking)
        wholeLocked = FALSE;
    // While a lock that may write is open, any unlock may end it.
    if (writeLocks > 0)
        Touch();
    // Unlock cannot tell which lock is ending, so writeLocks is not counted down one by one; it
    // drops to zero when the last lock closes.
    if (locks == 0)
    {
        writeLocks = 0;
        wholeLocked = FALSE;
    }
    // Drawing straight into the visible full-screen buffer (single buffering) shows when the
    // program waits for the vertical blank or a frame ends (a scene ends, or the next frame's
    // clear begins), never half done: a clear followed by drawing shows only the drawing.
    if (locks == 0 && fullScreenPrimary && !root && !lost)
        drawnUnshown = TRUE;
    return DD_OK;
}

// Locks the whole surface on behalf of the device. deviceLocking is raised only around the call,
// so that Lock skips its busy test and leaves wholeLocked alone. The lock is not read-only and
// therefore counts as a write. The caller must have set dwSize in desc.
HRESULT DDLockForDevice(IDirectDrawSurface7* surface, LPDDSURFACEDESC2 desc)
{
    DDSurface* s = ComCast<DDSurface>(surface);
    if (!s)
        return DDERR_INVALIDOBJECT;
    s->deviceLocking = TRUE;
    HRESULT hr = s->Lock(NULL, desc, DDLOCK_WAIT, NULL);
    s->deviceLocking = FALSE;
    if (SUCCEEDED(hr))
        s->deviceLocks++;
    return hr;
}

// Refuses when the device holds no lock, so it cannot close one that belongs to the program. The
// count drops only after Unlock succeeds, keeping it in step with DDLockForDevice.
HRESULT DDUnlockForDevice(IDirectDrawSurface7* surface)
{
    DDSurface* s = ComCast<DDSurface>(surface);
    if (!s || s->deviceLocks == 0)
        return DDERR_NOTLOCKED;
    s->deviceLocking = TRUE;
    HRESULT hr = s->Unlock(NULL);
    s->deviceLocking = FALSE;
    if (SUCCEEDED(hr))
        s->deviceLocks--;
    return hr;
}

// ---------------------------------------------------------------------------------------------
// Flips and presentation
// ---------------------------------------------------------------------------------------------
const PALETTEENTRY* DDSurface::Colours(void) const
{
    // A surface's own palette comes first, then that of its root, so back buffers and mipmap
    // levels share one palette unless given their own. The result is null when neither has one.
    if (palette)
        return palette->colours;
    const DDSurface* r = root ? root : this;
    return r->palette ? r->palette->colours : nullptr;
}

// The device finishes its queued work before it gives a locked target back; a lock taken
// meanwhile (of the target or its depth buffer), or memory rewritten under the device, waits.
void DDSurface::WaitForRendering(void)
{
    // The device is asked by pixel address, not by surface. Callers must therefore wait before
    // that address moves to another surface or is freed. Without pixels or without Direct3D there
    // is nothing to wait for.
    const DDDirect3DHooks* d3d = DDDirect3D();
    if (pixels && d3d)
        d3d->FinishDrawingOn(pixels, bytes);
}

void DDSurface::ShowIfDrawn(void)
{
    // Present clears drawnUnshown, so calling this again without a new unlock does nothing, and a
    // frame is not shown twice.
    if (drawnUnshown && fullScreenPrimary && !root && !lost)
        Present();
}

void DDFrameEnded(IDirectDrawSurface7* target)
{
    if (DDSurface* surface = ComCast<DDSurface>(target))
        surface->ShowIfDrawn();
}

void DDSurface::Present(void)
{
    // Cleared before the early return, so even a surface without pixels does not stay marked as
    // waiting to be shown.
    drawnUnshown = FALSE;
    if (!pixels)
        return;
    WaitForRendering();
    // The screen takes the usual formats as they are; others are read as X8R8G8B8 first.
    PixelRowFormat row;
    if (DDFormatRowFormat(&fmt, &row))
    {
        UserPresentFullScreen(pixels, (LONG)pitch, width, height, row);
        return;
    }
    // The conversion buffer is shared and kept, so frames of the same size reuse its memory. A
    // 640x480 picture takes 307,200 DWORDs with a pitch of 2560 bytes.
    std::vector<DWORD>& buffer = DDGlobal().presentBuffer;
    buffer.resize((size_t)width * height);
    const PALETTEENTRY* colours = Colours();
    for (DWORD y = 0; y < height; y++)
        DDFormatReadRow(&fmt, pixels + (size_t)y * pitch, 0, width, colours,
                        &buffer[(size_t)y * width]);
    UserPresentFullScreen(buffer.data(), (LONG)(width * 4), width, height, PIXEL_ROW_XRGB8888);
}

HRESULT DDSurface::Flip(LPDIRECTDRAWSURFACE7 lpDDSurfaceTargetOverride, DWORD dwFlags)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::Flip", &hr))
        return hr;
    // Only the front buffer, as root of its chain, can flip; back buffers and a lone primary are
    // turned away.
    if (root || !(caps.dwCaps & DDSCAPS_FRONTBUFFER) || !next)
        return DDERR_NOTFLIPPABLE;
    // Kept between flips (cleared, not freed), so presenting a frame allocates nothing.
    static std::vector<DDSurface*> chain;
    chain.clear();
    chain.push_back(this);
    for (DDSurface* m = next; m && m != this; m = m->next)
        chain.push_back(m);
    // The whole chain is checked before a single pointer moves. A locked buffer must block the
    // flip, because the program holds a raw address that would afterwards belong to a different
    // surface.
    for (DDSurface* m : chain)
    {
        if (m->lost)
            return DDERR_SURFACELOST;
        if (m->locks)
            return DDERR_SURFACEBUSY;
    }
    DDSurface* target = ComCast<DDSurface>(lpDDSurfaceTargetOverride);
    if (lpDDSurfaceTargetOverride && !target)
        return DDERR_INVALIDPARAMS;
    // The search starts after the front buffer, so naming the front buffer itself is an error, as
    // is a surface outside the chain.
    if (target && std::find(chain.begin() + 1, chain.end(), target) == chain.end())
        return DDERR_INVALIDPARAMS;
    // Has to happen before the exchange, since the device finds its queued work by the pixel
    // address each surface holds now.
    for (DDSurface* m : chain)
        m->WaitForRendering();
    if (!(dwFlags & DDFLIP_NOVSYNC))
        DDWaitVBlank();
    // With an override only the front buffer and the named one trade pixels; the other back
    // buffers keep theirs.
    if (target)
        std::swap(pixels, target->pixels);
    else
    {
        // The buffers move one place towards the front: the first back buffer is shown and the
        // old front buffer becomes the last back buffer.
        BYTE* shown = chain[0]->pixels;
        // Only the pixel pointers move; the surfaces, their links and their references stay put.
        // With pixels A, B, C from front to last, the chain afterwards holds B, C, A.
        for (size_t i = 0; i + 1 < chain.size(); i++)
            chain[i]->pixels = chain[i + 1]->pixels;
        chain.back()->pixels = shown;
    }
    Touch();
    // Comes after the exchange, because Present shows whatever pixels the front buffer holds at
    // that moment.
    Present();
    PlatformClockFramePresented();
    return DD_OK;
}

// ---------------------------------------------------------------------------------------------
// Lost surfaces
// ---------------------------------------------------------------------------------------------
void DDSurface::Lose(void)
{
    // The pixel memory stays allocated, so a pointer from an earlier lock never dangles; only
    // the budget is given back, and the contents are gone when the surface is restored.
    lost = TRUE;
    // Setting the charge to 0 along with this keeps a second Lose or a later Destroy from
    // returning the same bytes again.
    DDUncharge(driver, memory, charged);
    charged = 0;
}

HRESULT DDSurface::Reallocate(void)
{
    if (!lost)
        return DD_OK;
    // The budget is charged before anything changes, so on a shortage the surface simply stays
    // lost and can be tried again later.
    if ((memory == DDMEM_LOCAL || memory == DDMEM_AGP) && !DDCharge(driver, memory, bytes))
        return DDERR_OUTOFVIDEOMEMORY;
    if (memory == DDMEM_LOCAL || memory == DDMEM_AGP)
        charged = bytes;
    if (pixels)
    {
        // Queued drawing must finish first, or it could land on top of the cleared pixels.
        WaitForRendering();
        memset(pixels, 0, bytes);
    }
    // The blanked pixels count as new content, so copies made from the old contents are seen to be
    // out of date.
    Touch();
    lost = FALSE;
    return DD_OK;
}

HRESULT DDSurface::IsLost()
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::IsLost", &hr))
        return hr;
    return lost ? DDERR_SURFACELOST : DD_OK;
}

HRESULT DDSurface::Restore()
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::Restore", &hr))
        return hr;
    // Restoring a member restores its whole structure, since a chain with some surfaces still lost
    // could not be flipped.
    DDSurface* r = Root();
    if (r != this)
        return r->Restore();
    if (caps.dwCaps & DDSCAPS_PRIMARYSURFACE)
    {
        // A primary comes back only in the display mode it was made for.
        DDState& state = DDGlobal();
        DDDisplayMode now = DDCurrentMode(driver);
        // A primary whose DirectDraw object is gone has no mode or exclusive owner to be checked
        // against.
        if (!dd)
            return DDERR_WRONGMODE;
        // A full-screen primary needs its own object to hold exclusive mode on the driver, while a
        // window primary must wait until nobody holds it.
        if (fullScreenPrimary && state.exclusive[driver] != dd)
            return DDERR_NOEXCLUSIVEMODE;
        if (!fullScreenPrimary && state.exclusive[driver])
            return DDERR_WRONGMODE;
        if (now.width != primaryMode.width || now.height != primaryMode.height ||
            now.bpp != primaryMode.bpp)
            return DDERR_WRONGMODE;
    }
    std::vector<DDSurface*> all;
    all.push_back(this);
    all.insert(all.end(), members.begin(), members.end());
    // Adds up the lost surfaces only; the others still hold their charge, and Reallocate passes
    // over them.
    DWORD need = 0;
    for (DDSurface* s : all)
        if (s->lost)
            need += s->bytes;
    // Charge the whole structure first, so a shortage leaves everything as it was.
    if ((memory == DDMEM_LOCAL || memory == DDMEM_AGP) && need)
    {
        if (!DDCharge(driver, memory, need))
            return DDERR_OUTOFVIDEOMEMORY;
        // The charge was only a trial. It goes back at once because Reallocate charges each
        // surface for itself, and keeping it would count the bytes twice.
        DDUncharge(driver, memory, need);
    }
    for (DDSurface* s : all)
        s->Reallocate();
    return DD_OK;
}

// ---------------------------------------------------------------------------------------------
// Palette, clipper, colour keys, status
// ---------------------------------------------------------------------------------------------
HRESULT DDSurface::SetPalette(LPDIRECTDRAWPALETTE lpDDPalette)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::SetPalette", &hr))
        return hr;
    // Null detaches the palette.
    DDPalette* p = ComCast<DDPalette>(lpDDPalette);
    if (lpDDPalette && !p)
        return DDERR_INVALIDPARAMS;
    if (p)
    {
        // The palette must have exactly as many entries as the format can index: 16 for 4-bit and
        // 256 for 8-bit pixels. Zero marks a format without a palette.
        DWORD needed = fmt.cls == DDFMT_PAL4 ? 16 : fmt.cls == DDFMT_PAL8 ? 256 : 0;
        if (!needed)
            return DDERR_NOTPALETTIZED;
        if (p->entries != needed)
            return DDERR_INVALIDPIXELFORMAT;
    }
    palette.Reset(p);
    // The pixels stay the same but mean other colours now, so the surface counts as changed, also
    // when the palette is detached.
    Touch();
    return DD_OK;
}

HRESULT DDSurface::GetPalette(LPDIRECTDRAWPALETTE FAR* lplpDDPalette)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::GetPalette", &hr))
        return hr;
    if (!lplpDDPalette)
        return DDERR_INVALIDPARAMS;
    *lplpDDPalette = NULL;
    if (!palette)
        return DDERR_NOPALETTEATTACHED;
    *lplpDDPalette = palette.Share();
    return DD_OK;
}

HRESULT DDSurface::SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::SetClipper", &hr))
        return hr;
    // Null detaches the clipper.
    DDClipper* c = ComCast<DDClipper>(lpDDClipper);
    if (lpDDClipper && !c)
        return DDERR_INVALIDPARAMS;
    // No Touch here: a clipper limits where drawing goes and does not alter the contents.
    clipper.Reset(c);
    return DD_OK;
}

HRESULT DDSurface::GetClipper(LPDIRECTDRAWCLIPPER FAR* lplpDDClipper)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::GetClipper", &hr))
        return hr;
    if (!lplpDDClipper)
        return DDERR_INVALIDPARAMS;
    *lplpDDClipper = NULL;
    if (!clipper)
        return DDERR_NOCLIPPERATTACHED;
    *lplpDDClipper = clipper.Share();
    return DD_OK;
}

HRESULT DDSurface::SetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::SetColorKey", &hr))
        return hr;
    DWORD which = dwFlags & (DDCKEY_SRCBLT | DDCKEY_DESTBLT);
    // Exactly one of the two keys must be chosen per call, and flags beyond these three, such as
    // those for overlays, are refused.
    if (!which || (which == (DDCKEY_SRCBLT | DDCKEY_DESTBLT)) ||
        (dwFlags & ~(DDCKEY_SRCBLT | DDCKEY_DESTBLT | DDCKEY_COLORSPACE)))
        return DDERR_INVALIDPARAMS;
    DDCOLORKEY* key = which == DDCKEY_SRCBLT ? &srcKey : &destKey;
    // A null key switches the chosen key off; its old value stays stored but is no longer
    // reported, as Describe and GetColorKey go by keyFlags.
    if (!lpDDColorKey)
    {
        keyFlags &= ~which;
        return DD_OK;
    }
    *key = *lpDDColorKey;
    // Without DDCKEY_COLORSPACE the key is a single colour, so the high value given by the caller
    // is ignored: a low value of 0x1F becomes the range 0x1F to 0x1F.
    if (!(dwFlags & DDCKEY_COLORSPACE))
        key->dwColorSpaceHighValue = key->dwColorSpaceLowValue;
    keyFlags |= which;
    return DD_OK;
}

HRESULT DDSurface::GetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::GetColorKey", &hr))
        return hr;
    // The flags must be exactly one of the two keys, so the choice below needs to test only one of
    // them.
    if (!lpDDColorKey || (dwFlags != DDCKEY_SRCBLT && dwFlags != DDCKEY_DESTBLT))
        return DDERR_INVALIDPARAMS;
    if (!(keyFlags & dwFlags))
        return DDERR_NOCOLORKEY;
    *lpDDColorKey = dwFlags == DDCKEY_SRCBLT ? srcKey : destKey;
    return DD_OK;
}

HRESULT DDSurface::GetBltStatus(DWORD dwFlags)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::GetBltStatus", &hr))
        return hr;
    // Both questions get the same answer, because there is no blit in progress to tell them apart.
    if (dwFlags != DDGBS_CANBLT && dwFlags != DDGBS_ISBLTDONE)
        return DDERR_INVALIDPARAMS;
    if (lost)
        return DDERR_SURFACELOST;
    // Blits run to completion inside Blt, so none is ever still drawing here.
    return DD_OK;
}

HRESULT DDSurface::GetDC(HDC FAR* lphDC)
{
    HRESULT hr;
    if (PlatformFault("IDirectDrawSurface7::GetDC", &hr))
        return hr;
    // Device contexts are not offered for surfaces. The handle is still cleared, so a caller that
    // ignores the error does not go on with a stale value.
    if (lphDC)
        *lphDC = NULL;
    return DDERR_CANTCREATEDC;
}

HRESULT DDSurface::ReleaseDC(HDC hDC)
{
    (void)hDC;
    // GetDC hands out no context, so there is none to take back.
    return DDERR_NODC;
}
