// DirectDraw on the headless backend: drivers and modes, surface descriptions and pitches,
// chains, blits and conversions, palettes, the video-memory budget, window and full-screen
// presentation, lost surfaces, reference counts and injected faults.
#include <gtest/gtest.h>

#include <windows.h>
#include <ddraw.h>
#include <platform_ext.h>

#include "codec/dxt_codec.h"
#include "pixel_format.h"

#include <string.h>

#include <string>
#include <vector>

namespace
{
// Holds the WM_DISPLAYCHANGE messages that Proc has seen, oldest first. SetUp empties it, and a
// test that looks at a mode change clears it again just before the call, so that front() or back()
// belongs to that change and not to an earlier one.
std::vector<MSG> g_messages;

// Window procedure of the test windows. It only takes note of display changes; the messages still
// go on to DefWindowProcA, so the window behaves like a plain one.
LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_DISPLAYCHANGE)
        g_messages.push_back(MSG{hwnd, msg, wp, lp, 0, {0, 0}});
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// Describes a format by its code alone: bit count and masks stay zero. Code that works out bytes
// per pixel from dwRGBBitCount must therefore test DDPF_FOURCC first, as the whole-block DXT test
// does.
DDPIXELFORMAT FourCC(DWORD code)
{
    DDPIXELFORMAT pf = {};
    pf.dwSize = sizeof(pf);
    pf.dwFlags = DDPF_FOURCC;
    pf.dwFourCC = code;
    return pf;
}

// Describes a depth format. The bits count the whole pixel, stencil included, so Z24S8 is
// Depth(32, 0xFFFFFF00, 0xFF). A nonzero stencil mask adds the stencil flag and a fixed stencil
// depth of 8; a zero mask leaves both out.
DDPIXELFORMAT Depth(DWORD bits, DWORD zmask, DWORD stencilMask = 0)
{
    DDPIXELFORMAT pf = {};
    pf.dwSize = sizeof(pf);
    pf.dwFlags = DDPF_ZBUFFER | (stencilMask ? DDPF_STENCILBUFFER : 0);
    pf.dwZBufferBitDepth = bits;
    pf.dwStencilBitDepth = stencilMask ? 8 : 0;
    pf.dwZBitMask = zmask;
    pf.dwStencilBitMask = stencilMask;
    return pf;
}

// This and kXrgb8888 differ only in the alpha mask. Without the mask the top byte of a pixel means
// nothing, and a conversion to a format with alpha must come out opaque, which several tests below
// check.
const DDPIXELFORMAT kArgb8888 = Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
const DDPIXELFORMAT kXrgb8888 = Rgb(32, 0xFF0000, 0xFF00, 0xFF);
const DDPIXELFORMAT kRgb565 = Rgb(16, 0xF800, 0x07E0, 0x001F);

// Gives each test a freshly reset backend and one DirectDraw object. The fixture owns dd and hwnd;
// surfaces, palettes and clippers belong to the test that made them and are released there, often
// with a check on the count that Release returns.
class DDrawTest : public ::testing::Test
{
  protected:
    // Released by TearDown if not null. A test that releases it early must set it to null, or it
    // would be released twice.
    IDirectDraw7* dd = nullptr;
    // The window made last by Window(), destroyed by TearDown. It holds one handle, so a test that
    // makes several windows destroys the old one before it asks for the next.
    HWND hwnd = NULL;

    void SetUp() override
    {
        // The reset comes before the object is created, so that no budget, driver switch or
        // display mode set by an earlier test reaches the new object.
        PlatformExtReset();
        g_messages.clear();
        ASSERT_EQ(DirectDrawCreateEx(NULL, (LPVOID*)&dd, IID_IDirectDraw7, NULL), DD_OK);
    }
    void TearDown() override
    {
        // The object goes before the window, because its cooperative level may still refer to that
        // window. The closing reset takes back what the test changed, such as the small budget the
        // mode-change test ends with.
        if (dd)
            dd->Release();
        if (hwnd)
            DestroyWindow(hwnd);
        PlatformExtReset();
    }
    // The size given is that of the whole window with its frame, so tests ask GetClientRect for
    // the drawable part. The result of RegisterClassA is not looked at, since an earlier call may
    // have registered the class already; what counts is that CreateWindowExA gives a window.
    HWND Window(int x = 100, int y = 80, int w = 320, int h = 240)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "DDrawTest";
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, "DDrawTest", "DD", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, w, h,
                               NULL, NULL, NULL, NULL);
        EXPECT_NE(hwnd, (HWND)NULL);
        return hwnd;
    }
    // Creates a surface and checks the result against expect, so the same helper serves the
    // refusals too; there it returns null as long as the call leaves s alone or clears it. A null
    // pf leaves out DDSD_PIXELFORMAT and so asks for the default format. The caller owns the one
    // reference returned. EXPECT is used because ASSERT cannot be used in a function that returns
    // a value.
    IDirectDrawSurface7* Create(DWORD w, DWORD h, const DDPIXELFORMAT* pf, DWORD caps,
                                DWORD caps2 = 0, HRESULT expect = DD_OK)
    {
        DDSURFACEDESC2 d = {};
        d.dwSize = sizeof(d);
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (pf ? DDSD_PIXELFORMAT : 0);
        d.dwWidth = w;
        d.dwHeight = h;
        if (pf)
            d.ddpfPixelFormat = *pf;
        d.ddsCaps.dwCaps = caps;
        d.ddsCaps.dwCaps2 = caps2;
        IDirectDrawSurface7* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &s, NULL), expect);
        return s;
    }
    // Creates a primary surface. No width, height or format is passed, since a primary takes them
    // from the current display mode. DDSD_BACKBUFFERCOUNT is set only for a nonzero count. A
    // cooperative level must have been set on dd before this is called.
    IDirectDrawSurface7* Primary(DWORD caps = DDSCAPS_PRIMARYSURFACE, DWORD backBuffers = 0)
    {
        DDSURFACEDESC2 d = {};
        d.dwSize = sizeof(d);
        d.dwFlags = DDSD_CAPS | (backBuffers ? DDSD_BACKBUFFERCOUNT : 0);
        d.dwBackBufferCount = backBuffers;
        d.ddsCaps.dwCaps = caps;
        IDirectDrawSurface7* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &s, NULL), DD_OK);
        return s;
    }
    // Returns the surface's description. dwSize must be filled in before the call, because
    // DirectDraw uses it to check which structure it was given.
    static DDSURFACEDESC2 Desc(IDirectDrawSurface7* s)
    {
        DDSURFACEDESC2 d = {};
        d.dwSize = sizeof(d);
        EXPECT_EQ(s->GetSurfaceDesc(&d), DD_OK);
        return d;
    }
    // Writes A8R8G8B8 pixels into a 32-bit surface through a lock.
    static void Fill32(IDirectDrawSurface7* s, DWORD w, DWORD h, DWORD (*f)(DWORD, DWORD))
    {
        DDSURFACEDESC2 d = {};
        d.dwSize = sizeof(d);
        // A failed ASSERT leaves just this helper, not the calling test, which then goes on and
        // fails at its own checks.
        ASSERT_EQ(s->Lock(NULL, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, NULL), DD_OK);
        // Rows are stepped by lPitch and not by w * 4, since a row may be longer in memory than
        // its pixels. The callback is a plain function pointer, so a lambda passed here cannot
        // capture anything.
        for (DWORD y = 0; y < h; y++)
            for (DWORD x = 0; x < w; x++)
                ((DWORD*)((BYTE*)d.lpSurface + y * d.lPitch))[x] = f(x, y);
        ASSERT_EQ(s->Unlock(NULL), DD_OK);
    }
    // Copies a surface with 4-byte pixels into a vector without row padding, so that pixel (x, y)
    // is at [y * w + x] whatever the pitch. The size must not exceed that of the surface, since
    // nothing here checks it.
    static std::vector<DWORD> Read32(IDirectDrawSurface7* s, DWORD w, DWORD h)
    {
        std::vector<DWORD> px(w * h);
        DDSURFACEDESC2 d = {};
        d.dwSize = sizeof(d);
        EXPECT_EQ(s->Lock(NULL, &d, DDLOCK_WAIT | DDLOCK_READONLY, NULL), DD_OK);
        for (DWORD y = 0; y < h; y++)
            memcpy(&px[y * w], (BYTE*)d.lpSurface + y * d.lPitch, w * 4);
        s->Unlock(NULL);
        return px;
    }
    // Returns the free bytes of the pool that caps selects. The tests below pass DDSCAPS_ZBUFFER
    // for local video memory, DDSCAPS_TEXTURE with DDSCAPS_NONLOCALVIDMEM for AGP memory, and
    // DDSCAPS_TEXTURE alone for the sum of the two.
    static DWORD FreeVidMem(IDirectDraw7* object, DWORD caps)
    {
        DDSCAPS2 c = {caps, 0, 0, {0}};
        DWORD total = 0, freeBytes = 0;
        EXPECT_EQ(object->GetAvailableVidMem(&c, &total, &freeBytes), DD_OK);
        return freeBytes;
    }
};

// ---------------------------------------------------------------------------------------------
// Drivers, caps and modes
// ---------------------------------------------------------------------------------------------
struct Enumerated
{
    // The three vectors grow together: the same index in each describes one driver. A name is
    // stored as description, a bar and the driver name.
    std::vector<std::string> names;
    std::vector<bool> nullGuid;
    std::vector<GUID> guids;
    // Number of drivers after which the callback ends the enumeration. The default is far above
    // the two drivers the tests expect, so by default the enumeration runs to its own end.
    int stopAfter = 100;
};

// Copies what it is handed, since the strings and the GUID belong to the caller. A null GUID is
// stored as GUID_NULL and marked in nullGuid, so the two cases can still be told apart. The count
// is compared after the push: stopAfter = 1 keeps one driver and then cancels.
BOOL FAR PASCAL CollectDriver(GUID FAR* guid, LPSTR description, LPSTR name, LPVOID context,
                              HMONITOR)
{
    Enumerated* e = (Enumerated*)context;
    e->names.push_back(std::string(description) + "|" + name);
    e->nullGuid.push_back(guid == NULL);
    e->guids.push_back(guid ? *guid : GUID_NULL);
    return (int)e->names.size() < e->stopAfter ? DDENUMRET_OK : DDENUMRET_CANCEL;
}

// Follows the secondary driver from its listing to its use: its GUID is taken from an enumeration,
// used to create an object, and then tried again after the driver is switched off.
TEST_F(DDrawTest, DriversAreEnumeratedAndCreated)
{
    const DWORD flags = DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES;
    Enumerated one;
    ASSERT_EQ(DirectDrawEnumerateExA(CollectDriver, &one, flags), DD_OK);
    ASSERT_EQ(one.names.size(), 1u);
    EXPECT_TRUE(one.nullGuid[0]);

    // From here on the backend offers a second driver. It is listed after the primary one and,
    // unlike it, with a GUID of its own, which is why two.guids[1] is the one kept for the
    // creation calls below.
    PlatformExtSetSecondaryDriver(TRUE);
    Enumerated two;
    ASSERT_EQ(DirectDrawEnumerateExA(CollectDriver, &two, flags), DD_OK);
    ASSERT_EQ(two.names.size(), 2u);
    EXPECT_FALSE(two.nullGuid[1]);
    Enumerated plain; // without the non-display flag the accelerator is not listed
    ASSERT_EQ(DirectDrawEnumerateExA(CollectDriver, &plain, 0), DD_OK);
    EXPECT_EQ(plain.names.size(), 1u);
    Enumerated stopped;
    stopped.stopAfter = 1;
    ASSERT_EQ(DirectDrawEnumerateExA(CollectDriver, &stopped, flags), DD_OK);
    EXPECT_EQ(stopped.names.size(), 1u);

    // Creation: null and all-zero GUIDs give the primary driver, the enumerated GUID the
    // secondary (full-screen only) one, anything else fails.
    GUID zero = GUID_NULL;
    IDirectDraw7* primary = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(&zero, (LPVOID*)&primary, IID_IDirectDraw7, NULL), DD_OK);
    IDirectDraw7* secondary = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(&two.guids[1], (LPVOID*)&secondary, IID_IDirectDraw7, NULL),
              DD_OK);
    DDCAPS hal = {}, hel = {};
    hal.dwSize = hel.dwSize = sizeof(DDCAPS);
    // Pins the size of the structure that callers compile in. dwSize is checked against it, which
    // the value 124 below shows: it is refused with DDERR_INVALIDPARAMS.
    ASSERT_EQ(sizeof(DDCAPS), 380u);
    ASSERT_EQ(primary->GetCaps(&hal, &hel), DD_OK);
    // Both drivers can flip without waiting for the vertical blank, but only the primary one can
    // render in a window. A program picks its mode by this bit, so the two drivers must differ in
    // it.
    EXPECT_TRUE(hal.dwCaps2 & DDCAPS2_CANRENDERWINDOWED);
    EXPECT_TRUE(hal.dwCaps2 & DDCAPS2_FLIPNOVSYNC);
    ASSERT_EQ(secondary->GetCaps(&hal, NULL), DD_OK);
    EXPECT_FALSE(hal.dwCaps2 & DDCAPS2_CANRENDERWINDOWED);
    EXPECT_TRUE(hal.dwCaps2 & DDCAPS2_FLIPNOVSYNC);
    hal.dwSize = 124;
    EXPECT_EQ(primary->GetCaps(&hal, NULL), DDERR_INVALIDPARAMS);
    EXPECT_EQ(secondary->Release(), 0u);
    EXPECT_EQ(primary->Release(), 0u);

    GUID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Starts as a non-null value, so that the null check after the call proves that a failed
    // creation clears the pointer and does not merely leave it as it was.
    IDirectDraw7* none = (IDirectDraw7*)1;
    EXPECT_EQ(DirectDrawCreateEx(&unknown, (LPVOID*)&none, IID_IDirectDraw7, NULL),
              DDERR_INVALIDDIRECTDRAWGUID);
    EXPECT_EQ(none, nullptr);
    // The same GUID created an object above. With the driver switched off it must be unknown
    // again, so creation has to look at the current setting and not at what was once enumerated.
    PlatformExtSetSecondaryDriver(FALSE);
    EXPECT_EQ(DirectDrawCreateEx(&two.guids[1], (LPVOID*)&none, IID_IDirectDraw7, NULL),
              DDERR_INVALIDDIRECTDRAWGUID);
    EXPECT_EQ(DirectDrawCreateEx(NULL, (LPVOID*)&none, IID_IDirectDrawSurface7, NULL),
              DDERR_INVALIDPARAMS);
}

// Collects copies of the enumerated modes. stopAt works like stopAfter above: the mode that
// reaches the count is still stored, and then the callback cancels.
struct Modes
{
    std::vector<DDSURFACEDESC2> list;
    size_t stopAt = 1000;
};

HRESULT FAR PASCAL CollectMode(LPDDSURFACEDESC2 d, LPVOID context)
{
    Modes* m = (Modes*)context;
    m->list.push_back(*d);
    return m->list.size() < m->stopAt ? DDENUMRET_OK : DDENUMRET_CANCEL;
}

// Checks the mode list against the size of the desktop, then the filter and the early stop. An
// enumeration cancelled by its callback still returns DD_OK.
TEST_F(DDrawTest, DisplayModesUpToTheScreenSize)
{
    Modes modes;
    ASSERT_EQ(dd->EnumDisplayModes(0, NULL, &modes, CollectMode), DD_OK);
    DWORD sw, sh, sbpp;
    PlatformExtScreenSize(&sw, &sh, &sbpp);
    int eightBit = 0;
    for (DWORD bpp : {16u, 24u, 32u})
    {
        bool found = false;
        for (const DDSURFACEDESC2& d : modes.list)
            found = found || (d.dwWidth == 640 && d.dwHeight == 480 &&
                              d.ddpfPixelFormat.dwRGBBitCount == bpp);
        EXPECT_TRUE(found) << "640x480x" << bpp;
    }
    for (const DDSURFACEDESC2& d : modes.list)
    {
        EXPECT_LE(d.dwWidth, sw);
        EXPECT_LE(d.dwHeight, sh);
        // Mode pitches are exact, without rounding: 640 pixels at 24 bits give 640 * 24 / 8 = 1920
        // bytes.
        EXPECT_EQ(d.lPitch, (LONG)(d.dwWidth * d.ddpfPixelFormat.dwRGBBitCount / 8));
        if (d.ddpfPixelFormat.dwRGBBitCount == 8)
        {
            eightBit++;
            EXPECT_TRUE(d.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8);
        }
        else
        {
            EXPECT_GE(d.dwWidth, 640u); // the low resolutions are 8-bit only
            EXPECT_GE(d.dwHeight, 480u);
        }
    }
    EXPECT_GT(eightBit, 0);

    // A filter on the size, and a callback that stops the enumeration.
    DDSURFACEDESC2 filter = {};
    filter.dwSize = sizeof(filter);
    // Only fields named in dwFlags filter. The pixel format is not named, so 800x600 matches once
    // for each colour depth; the count of 4 also proves that no mode is listed twice.
    filter.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
    filter.dwWidth = 800;
    filter.dwHeight = 600;
    Modes sized;
    ASSERT_EQ(dd->EnumDisplayModes(0, &filter, &sized, CollectMode), DD_OK);
    EXPECT_EQ(sized.list.size(), 4u); // 8, 16, 24 and 32 bits
    Modes stopped;
    stopped.stopAt = 2;
    ASSERT_EQ(dd->EnumDisplayModes(0, NULL, &stopped, CollectMode), DD_OK);
    EXPECT_EQ(stopped.list.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Surfaces
// ---------------------------------------------------------------------------------------------
TEST_F(DDrawTest, EveryDeviceFormatLocksWithItsPitch)
{
    // Expected storage for a 13x7 surface. Rows are rounded up to 4 bytes: 13 pixels of 2 bytes
    // are 26, so 28; of 3 bytes 39, so 40; of 4 bits 7 whole bytes, so 8. DXT counts 4x4 blocks:
    // 13 pixels need 4 blocks, which is 32 bytes at 8 a block or 64 at 16, and 7 rows need 2 rows
    // of blocks.
    struct Case
    {
        const char* name;
        DDPIXELFORMAT pf;
        DWORD caps;
        LONG pitch; // for a width of 13
        DWORD rows; // storage rows for a height of 7
    } cases[] = {
        {"565", kRgb565, DDSCAPS_TEXTURE, 28, 7},
        {"X1R5G5B5", Rgb(16, 0x7C00, 0x03E0, 0x1F), DDSCAPS_TEXTURE, 28, 7},
        {"A1R5G5B5", Rgb(16, 0x7C00, 0x03E0, 0x1F, 0x8000), DDSCAPS_TEXTURE, 28, 7},
        {"A4R4G4B4", Rgb(16, 0x0F00, 0x00F0, 0x0F, 0xF000), DDSCAPS_TEXTURE, 28, 7},
        {"R3G3B2", Rgb(8, 0xE0, 0x1C, 0x03), DDSCAPS_TEXTURE, 16, 7},
        {"X8R8G8B8", kXrgb8888, DDSCAPS_TEXTURE, 52, 7},
        {"A8R8G8B8", kArgb8888, DDSCAPS_TEXTURE, 52, 7},
        {"R8G8B8", Rgb(24, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_TEXTURE, 40, 7},
        {"PAL4", FlagFormat(DDPF_RGB | DDPF_PALETTEINDEXED4, 4), DDSCAPS_TEXTURE, 8, 7},
        {"PAL8", FlagFormat(DDPF_RGB | DDPF_PALETTEINDEXED8, 8), DDSCAPS_TEXTURE, 16, 7},
        {"L8", FlagFormat(DDPF_LUMINANCE, 8, 0xFF), DDSCAPS_TEXTURE, 16, 7},
        {"A8L8", FlagFormat(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 16, 0xFF, 0, 0, 0xFF00),
         DDSCAPS_TEXTURE, 28, 7},
        {"A4L4", FlagFormat(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 8, 0x0F, 0, 0, 0xF0),
         DDSCAPS_TEXTURE, 16, 7},
        {"V8U8", FlagFormat(DDPF_BUMPDUDV, 16, 0xFF, 0xFF00), DDSCAPS_TEXTURE, 28, 7},
        {"L6V5U5", FlagFormat(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 16, 0x1F, 0x3E0, 0xFC00),
         DDSCAPS_TEXTURE, 28, 7},
        {"X8L8V8U8", FlagFormat(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 32, 0xFF, 0xFF00, 0xFF0000),
         DDSCAPS_TEXTURE, 52, 7},
        {"L8V8U8 24", FlagFormat(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 24, 0xFF, 0xFF00, 0xFF0000),
         DDSCAPS_TEXTURE, 40, 7},
        {"YUY2", FourCC(MAKEFOURCC('Y', 'U', 'Y', '2')), DDSCAPS_TEXTURE, 28, 7},
        {"UYVY", FourCC(MAKEFOURCC('U', 'Y', 'V', 'Y')), DDSCAPS_TEXTURE, 28, 7},
        {"DXT1", FourCC(FOURCC_DXT1), DDSCAPS_TEXTURE, 32, 2},
        {"DXT2", FourCC(FOURCC_DXT2), DDSCAPS_TEXTURE, 64, 2},
        {"DXT3", FourCC(FOURCC_DXT3), DDSCAPS_TEXTURE, 64, 2},
        {"DXT4", FourCC(FOURCC_DXT4), DDSCAPS_TEXTURE, 64, 2},
        {"DXT5", FourCC(FOURCC_DXT5), DDSCAPS_TEXTURE, 64, 2},
        {"Z16", Depth(16, 0xFFFF), DDSCAPS_ZBUFFER, 28, 7},
        {"Z24S8", Depth(32, 0xFFFFFF00, 0xFF), DDSCAPS_ZBUFFER, 52, 7},
        {"X8Z24", Depth(32, 0x00FFFFFF), DDSCAPS_ZBUFFER, 52, 7},
        {"Z32", Depth(32, 0xFFFFFFFF), DDSCAPS_ZBUFFER, 52, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // System memory is asked for in every case, so the video-memory budget plays no part and
        // only the format decides the result.
        IDirectDrawSurface7* s = Create(13, 7, &c.pf, c.caps | DDSCAPS_SYSTEMMEMORY);
        ASSERT_NE(s, nullptr);
        DDSURFACEDESC2 d = {};
        d.dwSize = sizeof(d);
        ASSERT_EQ(s->Lock(NULL, &d, DDLOCK_WAIT, NULL), DD_OK);
        EXPECT_EQ(d.lPitch, c.pitch);
        EXPECT_EQ(d.dwWidth, 13u);
        EXPECT_EQ(d.dwHeight, 7u);
        EXPECT_TRUE(d.dwFlags & DDSD_LPSURFACE);
        // The whole storage is writable (the sanitizer build checks the bounds).
        memset(d.lpSurface, 0xA5, (size_t)c.pitch * c.rows);
        EXPECT_EQ(s->Unlock(NULL), DD_OK);
        // The second Unlock must fail: it proves that the first one ended the only lock.
        EXPECT_EQ(s->Unlock(NULL), DDERR_NOTLOCKED);
        DDSURFACEDESC2 g = Desc(s);
        // The comparison starts at dwFlags, the second member, and so leaves out the 4 bytes of
        // dwSize; the rest of the format must come back exactly as it was passed in.
        EXPECT_EQ(memcmp(&g.ddpfPixelFormat.dwFlags, &c.pf.dwFlags, sizeof(DDPIXELFORMAT) - 4), 0);
        EXPECT_TRUE(g.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
        // The YUV formats are FourCC formats too, but are stored in rows of pixels and report a
        // pitch. For DXT the description gives the size of the whole image in the place that
        // lPitch shares: DXT1 at 13x7 is 4 * 2 blocks of 8 bytes, 64 in all, while Lock above gave
        // 32 for one row of blocks.
        if (c.pf.dwFlags & DDPF_FOURCC && c.pf.dwFourCC != MAKEFOURCC('Y', 'U', 'Y', '2') &&
            c.pf.dwFourCC != MAKEFOURCC('U', 'Y', 'V', 'Y'))
        {
            EXPECT_TRUE(g.dwFlags & DDSD_LINEARSIZE);
            EXPECT_EQ(g.dwLinearSize, DxtLinearSize(c.pf.dwFourCC, 13, 7));
        }
        else
            EXPECT_EQ(g.lPitch, c.pitch);
        EXPECT_EQ(s->Release(), 0u);
    }
}

// Runs a table of cap combinations through CreateSurface. For those accepted it checks the memory
// caps that come back and walks the mipmap chain; for those refused it checks the exact error and
// that no surface is returned.
TEST_F(DDrawTest, SurfaceDescriptionsFollowTheirCaps)
{
    struct Case
    {
        const char* name;
        DWORD caps, caps2;
        DWORD width, height;
        const DDPIXELFORMAT* pf;
        HRESULT result;
        // Compared after masking with the four memory flags. Managed textures expect 0 here: they
        // report neither system nor video memory.
        DWORD memoryCaps; // expected memory bits
        DWORD levels;     // chain length (mipmaps)
    } cases[] = {
        {"offscreen in the desktop format", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 0, 64, 32,
         nullptr, DD_OK, DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM, 1},
        {"system texture", DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, 0, 64, 32, &kRgb565, DD_OK,
         DDSCAPS_SYSTEMMEMORY, 1},
        {"AGP texture", DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_NONLOCALVIDMEM, 0, 64, 32,
         &kRgb565, DD_OK, DDSCAPS_VIDEOMEMORY | DDSCAPS_NONLOCALVIDMEM, 1},
        {"managed texture", DDSCAPS_TEXTURE, DDSCAPS2_TEXTUREMANAGE, 64, 32, &kRgb565, DD_OK, 0, 1},
        {"Direct3D-managed texture", DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD,
         DDSCAPS2_D3DTEXTUREMANAGE, 8, 8, &kArgb8888, DD_OK, 0, 1},
        {"square mipmaps", DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, 0, 256, 256,
         &kRgb565, DD_OK, DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM, 9},
        {"rectangular mipmaps",
         DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY, 0, 256, 64,
         &kArgb8888, DD_OK, DDSCAPS_SYSTEMMEMORY, 9},
        {"odd-sized DXT mipmaps",
         DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY, 0, 100, 30,
         nullptr, DD_OK, DDSCAPS_SYSTEMMEMORY, 7},
        {"managed with a memory cap", DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, DDSCAPS2_TEXTUREMANAGE,
         8, 8, &kRgb565, DDERR_INVALIDCAPS, 0, 0},
        {"system and video at once", DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY,
         0, 8, 8, &kRgb565, DDERR_INVALIDCAPS, 0, 0},
        {"mipmap without texture", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, 0, 8,
         8, &kRgb565, DDERR_INVALIDCAPS, 0, 0},
        {"no size", DDSCAPS_TEXTURE, 0, 0, 8, &kRgb565, DDERR_INVALIDPARAMS, 0, 0},
        {"too wide", DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, 0, 9000, 8, &kRgb565,
         DDERR_TOOBIGWIDTH, 0, 0},
        {"Z format on a texture", DDSCAPS_TEXTURE, 0, 8, 8, nullptr, DDERR_INVALIDPIXELFORMAT, 0,
         0},
        {"cube map", DDSCAPS_TEXTURE | DDSCAPS_COMPLEX,
         DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES, 8, 8, &kRgb565, DDERR_INVALIDCAPS, 0, 0},
    };
    DDPIXELFORMAT dxt1 = FourCC(FOURCC_DXT1), z16 = Depth(16, 0xFFFF);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DDPIXELFORMAT* pf = c.pf;
        // A null format in the table stands for one of three things: DXT1 if the case is a mipmap
        // chain, Z16 if the case expects DDERR_INVALIDPIXELFORMAT, and otherwise no format at all,
        // which gives the desktop's. A new row with a null format has to fit this scheme.
        if (!pf && (c.caps & DDSCAPS_MIPMAP))
            pf = &dxt1;
        if (!pf && c.result == DDERR_INVALIDPIXELFORMAT)
            pf = &z16;
        IDirectDrawSurface7* s = Create(c.width, c.height, pf, c.caps, c.caps2, c.result);
        if (c.result != DD_OK)
        {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        DDSURFACEDESC2 d = Desc(s);
        EXPECT_EQ(d.ddsCaps.dwCaps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY |
                                      DDSCAPS_LOCALVIDMEM | DDSCAPS_NONLOCALVIDMEM),
                  c.memoryCaps);
        // Only the two management flags are compared. The cube map row sets other bits in caps2,
        // but it is refused and never gets this far.
        EXPECT_EQ(d.ddsCaps.dwCaps2 & (DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_D3DTEXTUREMANAGE),
                  c.caps2);
        if (!pf)
        {
            DWORD w, h, bpp;
            PlatformExtScreenSize(&w, &h, &bpp);
            EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, bpp);
        }
        // Walk the chain: each level half the size of the one before, down to 1x1.
        DWORD levels = 1, w = c.width, h = c.height;
        if (c.caps & DDSCAPS_MIPMAP)
        {
            EXPECT_EQ(d.dwMipMapCount, c.levels);
        }
        // The loop releases whatever level it is leaving, the root included. The extra reference
        // makes up for that, so that s itself stays valid until the end of the case.
        IDirectDrawSurface7* level = s;
        level->AddRef();
        for (;;)
        {
            DDSCAPS2 want = {DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, {0}};
            IDirectDrawSurface7* next = nullptr;
            HRESULT hr = level->GetAttachedSurface(&want, &next);
            // Released before hr is looked at, so the last level is let go as well when there is
            // no next one. The next level already has its own reference from GetAttachedSurface,
            // and s keeps the chain alive.
            level->Release();
            if (hr == DDERR_NOTFOUND)
                break;
            ASSERT_EQ(hr, DD_OK);
            level = next;
            levels++;
            // Sizes are halved rounding down and stop at 1, and the chain ends when both sides are
            // 1. So 100x30 goes 50x15, 25x7, 12x3, 6x1, 3x1, 1x1, seven levels with the first;
            // 256x64 has nine, as the longer side decides.
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
            DDSURFACEDESC2 ld = Desc(level);
            EXPECT_EQ(ld.dwWidth, w);
            EXPECT_EQ(ld.dwHeight, h);
            EXPECT_TRUE(ld.ddsCaps.dwCaps2 & DDSCAPS2_MIPMAPSUBLEVEL);
        }
        EXPECT_EQ(levels, c.levels);
        if (c.levels > 1)
        {
            EXPECT_EQ(w, 1u);
            EXPECT_EQ(h, 1u);
        }
        // A count of 0 also shows that the walk above left no reference behind on the root.
        EXPECT_EQ(s->Release(), 0u);
    }
}

// A mipmap level has a reference count of its own. Releasing the root returns 0 even though a
// level is still held; the held level must then stay valid with its memory, but without links to
// the levels that went.
TEST_F(DDrawTest, MipmapLevelHeldPastItsRootStaysUsable)
{
    IDirectDrawSurface7* root =
        Create(16, 16, &kRgb565,
               DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY);
    DDSCAPS2 want = {DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, {0}};
    IDirectDrawSurface7* level1 = nullptr;
    ASSERT_EQ(root->GetAttachedSurface(&want, &level1), DD_OK);
    EXPECT_EQ(root->Release(), 0u);
    // The level lives on alone: lockable, no longer part of a chain.
    DDSURFACEDESC2 d = {};
    d.dwSize = sizeof(d);
    ASSERT_EQ(level1->Lock(NULL, &d, DDLOCK_WAIT, NULL), DD_OK);
    // Level 1 of a 16x16 chain is 8x8, hence 8 rows. Writing to all of them shows that the level's
    // storage did not go with the root.
    memset(d.lpSurface, 0, (size_t)d.lPitch * 8);
    level1->Unlock(NULL);
    IDirectDrawSurface7* next = nullptr;
    EXPECT_EQ(level1->GetAttachedSurface(&want, &next), DDERR_NOTFOUND);
    EXPECT_EQ(level1->Release(), 0u);
}

// Locks part of a surface and checks the address returned, then rectangles and a structure size
// that must be refused.
TEST_F(DDrawTest, LockRectanglesAndTheirErrors)
{
    IDirectDrawSurface7* s =
        Create(16, 8, &kXrgb8888, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    DDSURFACEDESC2 whole = {}, part = {};
    whole.dwSize = part.dwSize = sizeof(DDSURFACEDESC2);
    // This lock only serves to learn the start address and the pitch. Comparing them with a later
    // lock works because the surface in system memory stays at the same address between the two.
    ASSERT_EQ(s->Lock(NULL, &whole, DDLOCK_WAIT, NULL), DD_OK);
    s->Unlock(NULL);
    RECT r = {3, 2, 10, 8};
    ASSERT_EQ(s->Lock(&r, &part, DDLOCK_WAIT, NULL), DD_OK);
    // The pointer is that of the rectangle's top left pixel: two rows down and three 4-byte pixels
    // in. With the 64-byte pitch of a 16-pixel row that is 2 * 64 + 12 = 140 bytes.
    EXPECT_EQ((BYTE*)part.lpSurface, (BYTE*)whole.lpSurface + 2 * whole.lPitch + 3 * 4);
    s->Unlock(&r);
    // The first rectangle ends at 17 on a surface 16 wide; the second has equal left and right
    // edges and so holds no pixel. Both are refused, with no lock left behind to undo.
    RECT outside = {10, 0, 17, 4}, empty = {4, 4, 4, 6};
    EXPECT_EQ(s->Lock(&outside, &part, 0, NULL), DDERR_INVALIDRECT);
    EXPECT_EQ(s->Lock(&empty, &part, 0, NULL), DDERR_INVALIDRECT);
    part.dwSize = 124;
    EXPECT_EQ(s->Lock(NULL, &part, 0, NULL), DDERR_INVALIDPARAMS);
    s->Release();
}

// ---------------------------------------------------------------------------------------------
// Blits
// ---------------------------------------------------------------------------------------------
DWORD Pattern(DWORD x, DWORD y)
{
    // A fixed test image whose channels follow different rules: red depends on x alone, green on y
    // alone, blue on x * y and alpha on both. Swapped channels or axes therefore show up. Pixel
    // (1, 1) is 0x301D1707.
    return ((x * 37 + y * 11) & 0xFF) << 24 | ((x * 29) & 0xFF) << 16 | ((y * 23) & 0xFF) << 8 |
           ((x * y * 7) & 0xFF);
}

// Sends one image through each format and back, and measures the worst error per case. Source and
// result are both ARGB, so whatever is lost was lost in the format between them.
TEST_F(DDrawTest, BlitConversionsRoundTrip)
{
    // 32-bit ARGB -> format -> 32-bit ARGB; every channel within the format's step.
    struct Case
    {
        // The limits are half a step of the coarsest channel, which only rounding to the nearest
        // value can meet. With 5 bits a step is 255 / 31 = 8.2, so at most 4 off; cutting off the
        // low bits would be up to 7 off. The 2-bit blue of R3G3B2 has steps of 85, so 42; the
        // 1-bit alpha has a step of 255, so 127.
        const char* name;
        DDPIXELFORMAT pf;
        int maxColourError, maxAlphaError; // -1: alpha comes back opaque
    } cases[] = {
        {"A8R8G8B8", kArgb8888, 0, 0},
        {"X8R8G8B8", kXrgb8888, 0, -1},
        {"R8G8B8", Rgb(24, 0xFF0000, 0xFF00, 0xFF), 0, -1},
        {"R5G6B5", kRgb565, 4, -1},
        {"X1R5G5B5", Rgb(16, 0x7C00, 0x03E0, 0x1F), 4, -1},
        {"A1R5G5B5", Rgb(16, 0x7C00, 0x03E0, 0x1F, 0x8000), 4, 127},
        {"A4R4G4B4", Rgb(16, 0x0F00, 0x00F0, 0x0F, 0xF000), 8, 8},
        {"R3G3B2", Rgb(8, 0xE0, 0x1C, 0x03), 42, -1},
    };
    const DWORD w = 24, h = 12;
    IDirectDrawSurface7* src = Create(w, h, &kArgb8888, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* back = Create(w, h, &kArgb8888, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    Fill32(src, w, h, Pattern);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IDirectDrawSurface7* mid = Create(w, h, &c.pf, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        ASSERT_NE(mid, nullptr);
        EXPECT_EQ(mid->Blt(NULL, src, NULL, DDBLT_WAIT, NULL), DD_OK);
        EXPECT_EQ(back->Blt(NULL, mid, NULL, DDBLT_WAIT, NULL), DD_OK);
        std::vector<DWORD> out = Read32(back, w, h);
        int worstColour = 0, worstAlpha = 0;
        for (DWORD y = 0; y < h; y++)
            for (DWORD x = 0; x < w; x++)
            {
                DWORD a = Pattern(x, y), b = out[y * w + x];
                for (int k = 0; k < 3; k++)
                {
                    int d = abs((int)((a >> (8 * k)) & 0xFF) - (int)((b >> (8 * k)) & 0xFF));
                    worstColour = d > worstColour ? d : worstColour;
                }
                // A format without alpha has nothing to give back, so the result must be opaque.
                // worstAlpha then stays 0, and the limit below is 0 for these rows.
                if (c.maxAlphaError < 0)
                    EXPECT_EQ(b >> 24, 0xFFu);
                else
                {
                    int d = abs((int)(a >> 24) - (int)(b >> 24));
                    worstAlpha = d > worstAlpha ? d : worstAlpha;
                }
            }
        EXPECT_LE(worstColour, c.maxColourError);
        EXPECT_LE(worstAlpha, c.maxAlphaError < 0 ? 0 : c.maxAlphaError);
        mid->Release();
    }
    src->Release();
    back->Release();
}

// One pair of surfaces goes through fills, magnifying, shrinking and colour keying in turn. Later
// steps depend on what earlier ones left in the surfaces, so their order matters.
TEST_F(DDrawTest, StretchFillAndKeyedBlits)
{
    IDirectDrawSurface7* small =
        Create(2, 2, &kXrgb8888, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* big =
        Create(8, 6, &kXrgb8888, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    Fill32(small, 2, 2, [](DWORD x, DWORD y) -> DWORD { return x + y * 2 + 1; }); // 1 2 / 3 4
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = 0x00ABCDEF;
    ASSERT_EQ(big->Blt(NULL, NULL, NULL, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    // Magnify the 2x2 into the 4x4 at (2, 1): each source pixel becomes a 2x2 square.
    RECT dst = {2, 1, 6, 5};
    ASSERT_EQ(big->Blt(&dst, small, NULL, DDBLT_WAIT, NULL), DD_OK);
    std::vector<DWORD> px = Read32(big, 8, 6);
    // A map of the big surface after the blit: a dot is a pixel that must still hold the fill
    // colour, a digit the value of the small surface's pixel that must be there.
    const char* expected[6] = {"........", "..1122..", "..1122..",
                               "..3344..", "..3344..", "........"};
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++)
        {
            DWORD want = expected[y][x] == '.' ? 0x00ABCDEF : (DWORD)(expected[y][x] - '0');
            EXPECT_EQ(px[y * 8 + x] & 0xFFFFFF, want) << x << "," << y;
        }
    // Shrink the 8x6 to 2x2 back into the small one, centre samples.
    ASSERT_EQ(small->Blt(NULL, big, NULL, DDBLT_WAIT, NULL), DD_OK);
    // Each target pixel takes the source pixel under its centre. The steps are 8 / 2 = 4 across
    // and 6 / 2 = 3 down, so the centres lie at x = 2 and 6 and at y = 1.5 and 4.5, cut to 1 and
    // 4. Sampling corners instead would hit only the fill colour in the first pixel.
    std::vector<DWORD> s = Read32(small, 2, 2); // samples (2, 1), (6, 1), (2, 4), (6, 4)
    EXPECT_EQ(s[0] & 0xFFFFFF, 1u);
    EXPECT_EQ(s[1] & 0xFFFFFF, 0x00ABCDEFu);
    EXPECT_EQ(s[2] & 0xFFFFFF, 3u);

    // Source colour key: pixels equal to the key are not copied.
    DDCOLORKEY key = {2, 2};
    // The key is kept by the source surface, and DDBLT_KEYSRC on the blit asks for its use. Low
    // and high are both 2, so exactly one of the values 1 to 4 is left out.
    ASSERT_EQ(small->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    // The shrinking blit overwrote the small surface, so its four values are written anew, and the
    // big one is filled again to show where nothing was copied.
    Fill32(small, 2, 2, [](DWORD x, DWORD y) -> DWORD { return x + y * 2 + 1; });
    ASSERT_EQ(big->Blt(NULL, NULL, NULL, DDBLT_COLORFILL, &fx), DD_OK);
    RECT corner = {0, 0, 2, 2};
    ASSERT_EQ(big->Blt(&corner, small, NULL, DDBLT_KEYSRC, NULL), DD_OK);
    px = Read32(big, 8, 6);
    EXPECT_EQ(px[0] & 0xFFFFFF, 1u);
    // Source pixel (1, 0) holds the key value 2, so the fill shows through at this place. Index 9
    // is pixel (1, 1) of the 8-pixel rows and gets the 4.
    EXPECT_EQ(px[1] & 0xFFFFFF, 0x00ABCDEFu);
    EXPECT_EQ(px[9] & 0xFFFFFF, 4u);

    // Rectangles outside a surface without a clipper are refused.
    RECT outside = {6, 4, 10, 8};
    EXPECT_EQ(big->Blt(&outside, small, NULL, DDBLT_WAIT, NULL), DDERR_INVALIDRECT);
    // Reaches to 3 on a surface of 2x2. A source rectangle is checked like a target one, and
    // nothing is cut to fit.
    RECT badSource = {0, 0, 3, 3};
    EXPECT_EQ(big->Blt(NULL, small, &badSource, DDBLT_WAIT, NULL), DDERR_INVALIDRECT);
    EXPECT_EQ(big->GetBltStatus(DDGBS_ISBLTDONE), DD_OK);
    small->Release();
    big->Release();
}

// A fill value goes into memory as it is, without conversion from any common colour format. The
// tests read the bytes back directly, so that no second conversion can hide a mistake in the
// first.
TEST_F(DDrawTest, FillsWriteRawPixelsOfTheFormat)
{
    struct Case
    {
        const char* name;
        DDPIXELFORMAT pf;
        DWORD caps;
        DWORD flags;
        DWORD value;
        DWORD bytes;
    } cases[] = {
        {"565", kRgb565, DDSCAPS_OFFSCREENPLAIN, DDBLT_COLORFILL, 0xF81F, 2},
        {"R8G8B8", Rgb(24, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_OFFSCREENPLAIN, DDBLT_COLORFILL,
         0x123456, 3},
        {"PAL8", FlagFormat(DDPF_RGB | DDPF_PALETTEINDEXED8, 8), DDSCAPS_TEXTURE, DDBLT_COLORFILL,
         0x7E, 1},
        {"Z16", Depth(16, 0xFFFF), DDSCAPS_ZBUFFER, DDBLT_DEPTHFILL, 0xFFFF, 2},
        {"Z24S8", Depth(32, 0xFFFFFF00, 0xFF), DDSCAPS_ZBUFFER, DDBLT_DEPTHFILL, 0xFFFFFF00, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IDirectDrawSurface7* s = Create(5, 3, &c.pf, c.caps | DDSCAPS_SYSTEMMEMORY);
        DDBLTFX fx = {};
        fx.dwSize = sizeof(fx);
        fx.dwFillColor = c.value; // shares its place with dwFillDepth
        // Covers columns 1 to 3 and rows 1 and 2 of the 5x3 surface, so there are pixels left,
        // right and above that must stay untouched.
        RECT r = {1, 1, 4, 3};
        EXPECT_EQ(s->Blt(&r, NULL, NULL, c.flags | DDBLT_WAIT, &fx), DD_OK);
        DDSURFACEDESC2 d = {};
        d.dwSize = sizeof(d);
        ASSERT_EQ(s->Lock(NULL, &d, DDLOCK_READONLY, NULL), DD_OK);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++)
            {
                // Cleared first because only c.bytes bytes are copied in; the remaining high bytes
                // must be 0 for the comparison. For R8G8B8 the bytes 56 34 12 in memory read as
                // 0x123456.
                DWORD v = 0;
                memcpy(&v, (BYTE*)d.lpSurface + y * d.lPitch + x * c.bytes, c.bytes);
                bool inside = x >= 1 && x < 4 && y >= 1;
                // Pixels outside the rectangle are expected to be 0, which relies on a new surface
                // starting out cleared.
                EXPECT_EQ(v, inside ? c.value : 0u) << x << "," << y;
            }
        s->Unlock(NULL);
        s->Release();
    }
    // A depth fill on a colour surface is refused, and so is a DDBLTFX whose dwSize was not set.
    // In both calls the other arguments are valid, so each error has one cause.
    IDirectDrawSurface7* colour = Create(4, 4, &kRgb565, DDSCAPS_OFFSCREENPLAIN);
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    EXPECT_EQ(colour->Blt(NULL, NULL, NULL, DDBLT_DEPTHFILL, &fx), DDERR_INVALIDPARAMS);
    fx.dwSize = 0;
    EXPECT_EQ(colour->Blt(NULL, NULL, NULL, DDBLT_COLORFILL, &fx), DDERR_INVALIDPARAMS);
    colour->Release();
}

// Blits an image into each DXT format and back and compares within a tolerance, since DXT is
// lossy. Then it overwrites a small area that does not line up with the 4x4 blocks.
TEST_F(DDrawTest, DxtSurfacesFilledByBlitAndReadBack)
{
    // The texture pipeline's path: a 32-bit system surface blitted whole onto a DXT texture.
    const DWORD w = 30, h = 10; // not multiples of 4
    DDPIXELFORMAT xrgb = kXrgb8888;
    IDirectDrawSurface7* src = Create(w, h, &xrgb, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    // A ramp along x: the colours of every block lie on a line, as DXT can keep them.
    Fill32(src, w, h,
           [](DWORD x, DWORD y) -> DWORD { return (x * 8) << 16 | (0x80 + y) << 8 | 0x40; });
    // The source has no alpha, so after the round trip alpha must be exactly 255 in all five
    // formats, while red and green may be off a little: endpoints are kept with 5 and 6 bits, and
    // a block has few colours between them.
    for (DWORD code : {FOURCC_DXT1, FOURCC_DXT2, FOURCC_DXT3, FOURCC_DXT4, FOURCC_DXT5})
    {
        SCOPED_TRACE(code);
        DDPIXELFORMAT pf = FourCC(code);
        IDirectDrawSurface7* dxt = Create(w, h, &pf, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        EXPECT_EQ(dxt->Blt(NULL, src, NULL, DDBLT_WAIT, NULL), DD_OK);
        IDirectDrawSurface7* back =
            Create(w, h, &kArgb8888, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        EXPECT_EQ(back->Blt(NULL, dxt, NULL, DDBLT_WAIT, NULL), DD_OK);
        std::vector<DWORD> out = Read32(back, w, h);
        for (DWORD y = 0; y < h; y++)
            for (DWORD x = 0; x < w; x++)
            {
                DWORD p = out[y * w + x];
                EXPECT_NEAR((int)((p >> 16) & 0xFF), (int)(x * 8), 12)
                    << code << " " << x << "," << y;
                EXPECT_NEAR((int)((p >> 8) & 0xFF), (int)(0x80 + y), 8);
                EXPECT_EQ(p >> 24, 0xFFu); // an X8 source is opaque
            }
        // A partial blit keeps the blocks around it.
        RECT r = {5, 3, 9, 6};
        DDBLTFX fx = {};
        fx.dwSize = sizeof(fx);
        // Exactly the size of the target rectangle, 4x3, so the blit does not scale.
        IDirectDrawSurface7* red = Create(4, 3, &xrgb, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        fx.dwFillColor = 0xFF0000;
        EXPECT_EQ(red->Blt(NULL, NULL, NULL, DDBLT_COLORFILL, &fx), DD_OK);
        EXPECT_EQ(dxt->Blt(&r, red, NULL, DDBLT_WAIT, NULL), DD_OK);
        EXPECT_EQ(back->Blt(NULL, dxt, NULL, DDBLT_WAIT, NULL), DD_OK);
        out = Read32(back, w, h);
        // Pixel (6, 4) lies inside the rectangle and must be red. The first pixel and the last
        // one, (29, 9), lie in blocks the rectangle does not touch and must still show the ramp.
        EXPECT_NEAR((int)((out[4 * w + 6] >> 16) & 0xFF), 255, 8);
        EXPECT_NEAR((int)((out[4 * w + 6] >> 8) & 0xFF), 0, 8);
        EXPECT_NEAR((int)((out[0] >> 8) & 0xFF), 0x80, 8);
        EXPECT_NEAR((int)((out[9 * w + 29] >> 16) & 0xFF), 29 * 8, 12);
        red->Release();
        back->Release();
        dxt->Release();
    }
    src->Release();
}

// A blit that covers whole DXT blocks (those cut by the surface's edges included) gives each of
// them the blocks the encoder makes of the source's pixels, whatever the target held there, and
// leaves every other block as it was; whatever the source's format.
TEST_F(DDrawTest, BlitsOntoWholeDxtBlocksEncodeTheSourceAlone)
{
    const DWORD w = 14, h = 10; // the last column and row of blocks are cut
    const DDPIXELFORMAT dxt1 = FourCC(FOURCC_DXT1), dxt5 = FourCC(FOURCC_DXT5);
    // Each rectangle starts on a multiple of 4 and ends on one or at the surface's edge. The block
    // arithmetic below depends on this; a new case that splits a block would be compared with the
    // wrong bytes.
    const struct
    {
        const char* what;
        DDPIXELFORMAT source, target;
        RECT rect; // in the target; the source is the same size
    } cases[] = {
        {"A8R8G8B8 whole", kArgb8888, dxt5, {0, 0, 14, 10}},
        {"X8R8G8B8 with stray top bytes, inner blocks", kXrgb8888, dxt1, {4, 4, 12, 8}},
        {"X8R8G8B8 onto the cut edge", kXrgb8888, dxt5, {8, 4, 14, 10}},
        {"R5G6B5 inner blocks", kRgb565, dxt1, {0, 4, 8, 8}},
        {"DXT1 into DXT5", dxt1, dxt5, {4, 0, 14, 8}},
    };
    const DWORD caps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const LONG rw = c.rect.right - c.rect.left, rh = c.rect.bottom - c.rect.top;
        // The source: translucent noise (its top bytes are stray where they are no alpha).
        IDirectDrawSurface7* argb = Create((DWORD)rw, (DWORD)rh, &kArgb8888, caps);
        Fill32(argb, (DWORD)rw, (DWORD)rh, [](DWORD x, DWORD y) -> DWORD {
            return (x * 2654435761u) ^ (y * 40503u * 65537u) ^ 0x30000000u;
        });
        IDirectDrawSurface7* src = Create((DWORD)rw, (DWORD)rh, &c.source, caps);
        // A DXT source has no raw pixels to copy, so it is filled by a blit. The others get the
        // noise as bare bytes, without conversion: an X8R8G8B8 surface thus ends up with top bytes
        // other than 0xFF, which the blit onto DXT must not take for alpha.
        if (c.source.dwFlags & DDPF_FOURCC)
            ASSERT_EQ(src->Blt(NULL, argb, NULL, DDBLT_WAIT, NULL), DD_OK);
        else
        {
            // The raw pixels as they are, top bytes and all.
            DDSURFACEDESC2 from = {}, to = {};
            from.dwSize = to.dwSize = sizeof(DDSURFACEDESC2);
            ASSERT_EQ(argb->Lock(NULL, &from, DDLOCK_WAIT, NULL), DD_OK);
            ASSERT_EQ(src->Lock(NULL, &to, DDLOCK_WAIT, NULL), DD_OK);
            // For R5G6B5 this is 2, so only the first half of each noise row is copied and read as
            // 16-bit pixels. The values mean nothing as an image, and need not.
            const DWORD bytes = c.source.dwRGBBitCount / 8;
            for (LONG y = 0; y < rh; y++)
                memcpy((BYTE*)to.lpSurface + y * to.lPitch, (BYTE*)from.lpSurface + y * from.lPitch,
                       (size_t)rw * bytes);
            src->Unlock(NULL);
            argb->Unlock(NULL);
        }
        // What the source reads as, which the blocks must encode.
        IDirectDrawSurface7* seen = Create((DWORD)rw, (DWORD)rh, &kArgb8888, caps);
        // Reading the source through a blit to ARGB gives the pixels as DirectDraw understands
        // them, for instance opaque ones from an X8 source. Encoding these, and not the noise, is
        // what makes expected valid for every source format.
        ASSERT_EQ(seen->Blt(NULL, src, NULL, DDBLT_WAIT, NULL), DD_OK);
        const std::vector<DWORD> pixels = Read32(seen, (DWORD)rw, (DWORD)rh);
        const DWORD code = c.target.dwFourCC, blockBytes = DxtBlockBytes(code);
        // Blocks across and down, rounded up so that cut blocks count: 14x10 has 4 by 3 blocks.
        const DWORD across = (w + 3) / 4, down = (h + 3) / 4;
        std::vector<BYTE> expected(DxtLinearSize(code, (DWORD)rw, (DWORD)rh));
        // Encodes the source as an image of its own with the codec, apart from any surface. The
        // last argument is the size of a row of blocks: a source 8 wide has 2 blocks, so 16 bytes
        // in DXT1.
        DxtEncodeImage(code, pixels.data(), rw * 4, (DWORD)rw, (DWORD)rh, FALSE, expected.data(),
                       (LONG)(((DWORD)rw + 3) / 4 * blockBytes));

        // The target starts as a bright ramp, so that every block differs from the source's.
        IDirectDrawSurface7* ramp = Create(w, h, &kXrgb8888, caps);
        Fill32(ramp, w, h, [](DWORD x, DWORD y) -> DWORD { return 0xC00000 | x << 11 | y << 3; });
        IDirectDrawSurface7* dxt = Create(w, h, &c.target, caps);
        ASSERT_EQ(dxt->Blt(NULL, ramp, NULL, DDBLT_WAIT, NULL), DD_OK);
        // The whole image is copied in one piece, which works because rows of blocks follow one
        // another without padding. In DXT1 it is 4 * 3 * 8 = 96 bytes, in DXT5 twice that.
        std::vector<BYTE> before(across * down * blockBytes), after(before.size());
        DDSURFACEDESC2 d = {};
        d.dwSize = sizeof(d);
        ASSERT_EQ(dxt->Lock(NULL, &d, DDLOCK_WAIT | DDLOCK_READONLY, NULL), DD_OK);
        memcpy(before.data(), d.lpSurface, before.size());
        dxt->Unlock(NULL);

        RECT r = c.rect;
        ASSERT_EQ(dxt->Blt(&r, src, NULL, DDBLT_WAIT, NULL), DD_OK);
        ASSERT_EQ(dxt->Lock(NULL, &d, DDLOCK_WAIT | DDLOCK_READONLY, NULL), DD_OK);
        memcpy(after.data(), d.lpSurface, after.size());
        dxt->Unlock(NULL);
        for (DWORD by = 0; by < down; by++)
            for (DWORD bx = 0; bx < across; bx++)
            {
                const BYTE* got = &after[(by * across + bx) * blockBytes];
                // Testing the block's top left pixel is enough, because the rectangles hold blocks
                // whole or not at all.
                const bool inside = (LONG)bx * 4 >= r.left && (LONG)bx * 4 < r.right &&
                                    (LONG)by * 4 >= r.top && (LONG)by * 4 < r.bottom;
                // The block's position within the source. With the rectangle {4, 4, 12, 8}, target
                // block (2, 1) is source block (1, 0). For blocks left of or above the rectangle
                // the unsigned subtraction wraps, so these values may be used only when inside is
                // true.
                const DWORD sx = bx - r.left / 4, sy = by - r.top / 4;
                const BYTE* want =
                    inside ? &expected[(sy * (((DWORD)rw + 3) / 4) + sx) * blockBytes]
                           : &before[(by * across + bx) * blockBytes];
                // Compared byte for byte and not within a tolerance: a blitted block must be
                // exactly what the encoder makes, so any trace of the old contents shows, and a
                // kept block must not have been decoded and encoded anew with other bytes.
                EXPECT_EQ(memcmp(got, want, blockBytes), 0)
                    << "block " << bx << "," << by << (inside ? " (blitted)" : " (kept)");
            }
        dxt->Release();
        ramp->Release();
        seen->Release();
        src->Release();
        argb->Release();
    }
}

// ---------------------------------------------------------------------------------------------
// Palettes, attachments and reference counts
// ---------------------------------------------------------------------------------------------
TEST_F(DDrawTest, PalettesAreSharedAndCounted)
{
    // Entry i is (i, 255 - i, 7). The entries all differ, so a colour read back tells which index
    // it came from.
    PALETTEENTRY entries[256] = {};
    for (int i = 0; i < 256; i++)
        entries[i] = PALETTEENTRY{(BYTE)i, (BYTE)(255 - i), 7, 0};
    IDirectDrawPalette* p8 = nullptr;
    IDirectDrawPalette* p4 = nullptr;
    ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &p8, NULL), DD_OK);
    ASSERT_EQ(dd->CreatePalette(DDPCAPS_4BIT, entries, &p4, NULL), DD_OK);
    IDirectDrawPalette* bad = nullptr;
    // The two depth flags contradict each other. The call is refused and bad stays null.
    EXPECT_EQ(dd->CreatePalette(DDPCAPS_4BIT | DDPCAPS_8BIT, entries, &bad, NULL),
              DDERR_INVALIDPARAMS);
    EXPECT_EQ(bad, nullptr);
    PALETTEENTRY got[4];
    // Entries 12 to 15 are the last of a 4-bit palette. Asking for four from 14 on would need
    // entries 16 and 17 and is refused as a whole, not cut short.
    ASSERT_EQ(p4->GetEntries(0, 12, 4, got), DD_OK);
    EXPECT_EQ(got[0].peRed, 12);
    EXPECT_EQ(p4->GetEntries(0, 14, 4, got), DDERR_INVALIDPARAMS); // only 16 entries

    DDPIXELFORMAT pal8 = FlagFormat(DDPF_RGB | DDPF_PALETTEINDEXED8, 8);
    DDPIXELFORMAT pal4 = FlagFormat(DDPF_RGB | DDPF_PALETTEINDEXED4, 4);
    IDirectDrawSurface7* a = Create(4, 4, &pal8, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* b = Create(4, 4, &pal8, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* c = Create(4, 4, &pal4, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* rgb = Create(4, 4, &kRgb565, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    ASSERT_EQ(a->SetPalette(p8), DD_OK);
    ASSERT_EQ(b->SetPalette(p8), DD_OK);
    // A palette must match the depth of the surface's indices, and a surface without indices takes
    // none. The two mistakes give different errors.
    EXPECT_EQ(c->SetPalette(p8), DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(rgb->SetPalette(p4), DDERR_NOTPALETTIZED);
    ASSERT_EQ(c->SetPalette(p4), DD_OK);
    IDirectDrawPalette* fetched = nullptr;
    ASSERT_EQ(b->GetPalette(&fetched), DD_OK);
    EXPECT_EQ(fetched, p8);
    // Release returns the count that is left, and GetPalette had added one. The test gives up its
    // own reference two lines on; after that p8 lives only as long as a surface holds it.
    EXPECT_EQ(fetched->Release(), 3u); // ours, a's and b's
    EXPECT_EQ(rgb->GetPalette(&fetched), DDERR_NOPALETTEATTACHED);
    EXPECT_EQ(p8->Release(), 2u); // the surfaces keep it

    // A palettised surface reads through its palette; changing the entries shows at once.
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = 200;
    // The fill writes the raw index 200. Only the blit into an RGB surface looks it up, as (200,
    // 55, 7).
    ASSERT_EQ(a->Blt(NULL, NULL, NULL, DDBLT_COLORFILL, &fx), DD_OK);
    IDirectDrawSurface7* out = Create(4, 4, &kXrgb8888, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    ASSERT_EQ(out->Blt(NULL, a, NULL, DDBLT_WAIT, NULL), DD_OK);
    EXPECT_EQ(Read32(out, 4, 4)[5] & 0xFFFFFF, (200u << 16) | (55u << 8) | 7u);
    // And converting into it picks the nearest entry.
    Fill32(out, 4, 4, [](DWORD, DWORD) -> DWORD { return (100u << 16) | (155u << 8) | 7u; });
    ASSERT_EQ(b->Blt(NULL, out, NULL, DDBLT_WAIT, NULL), DD_OK);
    DDSURFACEDESC2 d = {};
    d.dwSize = sizeof(d);
    ASSERT_EQ(b->Lock(NULL, &d, DDLOCK_READONLY, NULL), DD_OK);
    // The colour (100, 155, 7) is exactly entry 100, so the nearest match is beyond doubt and the
    // surface must hold that index.
    EXPECT_EQ(((BYTE*)d.lpSurface)[0], 100);
    b->Unlock(NULL);

    // Releasing a surface gives up its palette, and so does setting a null palette. After b lets
    // go, p8 has no reference left and must not be used again.
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(b->SetPalette(NULL), DD_OK);
    EXPECT_EQ(b->Release(), 0u); // the last reference to p8 went with these two
    EXPECT_EQ(c->Release(), 0u);
    // Shows that c gave back its reference to p4 when it was released: only the test's own is
    // left, and this call drops it.
    EXPECT_EQ(p4->Release(), 0u);
    rgb->Release();
    out->Release();
}

// Follows the reference count of a Z buffer as it is attached, looked up, detached and finally
// attached to a target that goes away first. Attaching it twice or attaching one of another size
// is refused and must not change the count.
TEST_F(DDrawTest, ZBufferAttachmentHoldsAReference)
{
    DDPIXELFORMAT z16 = Depth(16, 0xFFFF);
    IDirectDrawSurface7* target = Create(64, 32, NULL, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    IDirectDrawSurface7* z = Create(64, 32, &z16, DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY);
    IDirectDrawSurface7* wrongSize = Create(32, 32, &z16, DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY);
    ASSERT_EQ(target->AddAttachedSurface(z), DD_OK);
    EXPECT_EQ(target->AddAttachedSurface(z), DDERR_SURFACEALREADYATTACHED);
    EXPECT_EQ(target->AddAttachedSurface(wrongSize), DDERR_CANNOTATTACHSURFACE);
    // AddRef returns the new count, which makes it a way to read it; the Release right after takes
    // the extra reference back.
    EXPECT_EQ(z->AddRef(), 3u); // ours, the target's, this one
    z->Release();
    DDSCAPS2 want = {DDSCAPS_ZBUFFER, 0, 0, {0}};
    IDirectDrawSurface7* found = nullptr;
    ASSERT_EQ(target->GetAttachedSurface(&want, &found), DD_OK);
    EXPECT_EQ(found, z);
    // GetAttachedSurface added a reference for the caller, which must be given back, or the counts
    // checked below would be one too high.
    found->Release();
    ASSERT_EQ(target->DeleteAttachedSurface(0, z), DD_OK);
    EXPECT_EQ(target->DeleteAttachedSurface(0, z), DDERR_SURFACENOTATTACHED);
    EXPECT_EQ(z->AddRef(), 2u);
    z->Release();
    // Released with its target: the target's reference goes too.
    ASSERT_EQ(target->AddAttachedSurface(z), DD_OK);
    // z is still attached at this point, so releasing the target must drop its hold on z. The
    // test's own reference is then the last one, and the next Release returns 0.
    EXPECT_EQ(target->Release(), 0u);
    EXPECT_EQ(z->Release(), 0u);
    wrongSize->Release();
}

// ---------------------------------------------------------------------------------------------
// Video memory
// ---------------------------------------------------------------------------------------------
TEST_F(DDrawTest, VideoMemoryBudget)
{
    const DWORD MiB = 1024 * 1024;
    // The budgets are changed after dd was created, so the queries below also show that an
    // existing object follows the new values.
    PlatformExtSetVideoMemory(2 * MiB);
    PlatformExtSetAgpMemory(4 * MiB);
    // A texture may live in either pool, so a query for textures alone gives the sum, 2 + 4 = 6
    // MiB; a memory flag narrows it to one pool. The other surface kinds count local memory only.
    struct Query
    {
        DWORD caps;
        DWORD total;
    } queries[] = {
        {DDSCAPS_PRIMARYSURFACE, 2 * MiB},
        {DDSCAPS_OFFSCREENPLAIN, 2 * MiB},
        {DDSCAPS_ZBUFFER, 2 * MiB},
        {DDSCAPS_TEXTURE, 6 * MiB},
        {DDSCAPS_TEXTURE | DDSCAPS_NONLOCALVIDMEM, 4 * MiB},
        {DDSCAPS_TEXTURE | DDSCAPS_LOCALVIDMEM, 2 * MiB},
    };
    for (const Query& q : queries)
    {
        DDSCAPS2 c = {q.caps, 0, 0, {0}};
        DWORD total = 0, freeBytes = 0;
        EXPECT_EQ(dd->GetAvailableVidMem(&c, &total, &freeBytes), DD_OK);
        EXPECT_EQ(total, q.total) << q.caps;
        EXPECT_EQ(freeBytes, q.total) << q.caps;
    }
    DDSCAPS2 sys = {DDSCAPS_SYSTEMMEMORY, 0, 0, {0}};
    DWORD t;
    // System memory has no budget to report, so the query is an error and does not come back as
    // zero.
    EXPECT_EQ(dd->GetAvailableVidMem(&sys, &t, NULL), DDERR_INVALIDCAPS);

    // 512x512 at 16 bits is 512 KiB: three fit in local memory, the fourth does not.
    std::vector<IDirectDrawSurface7*> made;
    for (int i = 0; i < 3; i++)
        made.push_back(Create(512, 512, &kRgb565, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY));
    EXPECT_EQ(FreeVidMem(dd, DDSCAPS_ZBUFFER), 2 * MiB - 3 * 512 * 1024);
    // 1024x512 at 16 bits takes 1 MiB, but only 512 KiB are left after the three textures. As
    // video memory was asked for by name, the call fails and does not turn to system memory.
    IDirectDrawSurface7* big = Create(1024, 512, &kRgb565, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, 0,
                                      DDERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(big, nullptr);
    // System memory, managed textures and AGP do not touch the local budget.
    IDirectDrawSurface7* s1 = Create(1024, 1024, &kRgb565, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* s2 = Create(1024, 1024, &kRgb565, DDSCAPS_TEXTURE, DDSCAPS2_TEXTUREMANAGE);
    IDirectDrawSurface7* s3 = Create(
        1024, 1024, &kRgb565, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_NONLOCALVIDMEM);
    EXPECT_EQ(FreeVidMem(dd, DDSCAPS_ZBUFFER), 512u * 1024);
    // The 1024x1024 texture at 16 bits takes 2 of the 4 MiB of AGP memory. The query for textures
    // below then adds the 512 KiB still free in local memory.
    EXPECT_EQ(FreeVidMem(dd, DDSCAPS_TEXTURE | DDSCAPS_NONLOCALVIDMEM), 2 * MiB);
    EXPECT_EQ(FreeVidMem(dd, DDSCAPS_TEXTURE), 512u * 1024 + 2 * MiB);
    // Without a memory cap a surface goes to video memory while it fits, then to system memory.
    IDirectDrawSurface7* fits = Create(512, 512, &kRgb565, DDSCAPS_TEXTURE);
    EXPECT_TRUE(Desc(fits).ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
    // The texture before this one took the last 512 KiB of local memory. This one goes to system
    // memory even though 2 MiB of AGP memory are free: that pool is not tried unless asked for.
    IDirectDrawSurface7* spills = Create(512, 512, &kRgb565, DDSCAPS_TEXTURE);
    EXPECT_TRUE(Desc(spills).ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
    // A mipmap chain is charged whole, or not at all.
    IDirectDrawSurface7* chain = Create(
        64, 64, &kRgb565, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY,
        0, DDERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(chain, nullptr);
    for (IDirectDrawSurface7* s : made)
        s->Release();
    fits->Release();
    // The whole local budget is back although s1, s2, s3 and spills still exist, which proves once
    // more that none of them was charged to it.
    EXPECT_EQ(FreeVidMem(dd, DDSCAPS_ZBUFFER), 2 * MiB);
    chain = Create(64, 64, &kRgb565,
                   DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY);
    // 64x64 down to 1x1 at 2 bytes a pixel, rows padded to 4 bytes.
    DWORD chainBytes = 8192 + 2048 + 512 + 128 + 32 + 8 + 4;
    // The seven levels add up to 10924 bytes. The last one is a single pixel of 2 bytes in a row
    // padded to 4, so a sum without padding would be 2 bytes short.
    EXPECT_EQ(FreeVidMem(dd, DDSCAPS_ZBUFFER), 2 * MiB - chainBytes);
    chain->Release();
    s1->Release();
    s2->Release();
    s3->Release();
    spills->Release();
}

// Checks the settings read from environment variables. They concern the whole process, so the test
// removes them at the end and resets the backend again; otherwise later tests would start with
// them.
TEST_F(DDrawTest, EnvironmentSetsTheBudgetAndTheSecondaryDriver)
{
    const DWORD MiB = 1024 * 1024;
    // A single number sets local memory and leaves AGP memory at its default, a second one after a
    // comma sets that too, and text that is no number counts as no setting.
    struct Case
    {
        const char* vidmem;
        DWORD local, agp;
    } cases[] = {
        {NULL, 32 * MiB, 64 * MiB},
        {"8", 8 * MiB, 64 * MiB},
        {"8,16", 8 * MiB, 16 * MiB},
        {"junk", 32 * MiB, 64 * MiB},
    };
    // The fixture's object was made under the old settings. It is released first, and dd is
    // cleared so that TearDown does not release it again.
    dd->Release();
    dd = nullptr;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.vidmem ? c.vidmem : "(unset)");
        if (c.vidmem)
            setenv("PLATFORM_VIDMEM", c.vidmem, 1);
        else
            unsetenv("PLATFORM_VIDMEM");
        // The order matters: variable, reset, new object. The reset makes the backend take up the
        // changed environment before the object is created.
        PlatformExtReset();
        IDirectDraw7* object = nullptr;
        ASSERT_EQ(DirectDrawCreateEx(NULL, (LPVOID*)&object, IID_IDirectDraw7, NULL), DD_OK);
        DDSCAPS2 local = {DDSCAPS_OFFSCREENPLAIN, 0, 0, {0}};
        DDSCAPS2 agp = {DDSCAPS_TEXTURE | DDSCAPS_NONLOCALVIDMEM, 0, 0, {0}};
        DWORD total = 0;
        EXPECT_EQ(object->GetAvailableVidMem(&local, &total, NULL), DD_OK);
        EXPECT_EQ(total, c.local);
        EXPECT_EQ(object->GetAvailableVidMem(&agp, &total, NULL), DD_OK);
        EXPECT_EQ(total, c.agp);
        object->Release();
    }
    unsetenv("PLATFORM_VIDMEM");
    setenv("PLATFORM_SECONDARY", "1", 1);
    PlatformExtReset();
    Enumerated drivers;
    ASSERT_EQ(DirectDrawEnumerateExA(CollectDriver, &drivers, DDENUM_NONDISPLAYDEVICES), DD_OK);
    EXPECT_EQ(drivers.names.size(), 2u);
    // The variable goes first and the reset second, so that the reset does not pick up the
    // secondary driver again.
    unsetenv("PLATFORM_SECONDARY");
    PlatformExtReset();
}

// ---------------------------------------------------------------------------------------------
// Window mode
// ---------------------------------------------------------------------------------------------
TEST_F(DDrawTest, WindowBlitsAreClippedToTheClientArea)
{
    Window(100, 80, 320, 240);
    // Must come before the primary is created, which fails without a cooperative level.
    // DDSCL_NORMAL keeps the desktop's mode, so the primary has the size and depth of the screen.
    ASSERT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_NORMAL), DD_OK);
    IDirectDrawSurface7* primary = Primary();
    DWORD sw, sh, sbpp;
    PlatformExtScreenSize(&sw, &sh, &sbpp);
    DDSURFACEDESC2 pd = Desc(primary);
    EXPECT_EQ(pd.dwWidth, sw);
    EXPECT_EQ(pd.dwHeight, sh);
    EXPECT_EQ(pd.ddpfPixelFormat.dwRGBBitCount, sbpp);
    EXPECT_TRUE(pd.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, NULL), DD_OK);
    // The clipper follows the window. It is what allows the oversized rectangle below: without a
    // clipper, a blit that leaves the surface is refused with DDERR_INVALIDRECT.
    ASSERT_EQ(clipper->SetHWnd(0, hwnd), DD_OK);
    ASSERT_EQ(primary->SetClipper(clipper), DD_OK);

    RECT client;
    GetClientRect(hwnd, &client);
    IDirectDrawSurface7* back =
        Create(client.right, client.bottom, NULL, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = sbpp == 16 ? 0x07E0 : 0x00FF00; // green in the desktop's format
    ASSERT_EQ(back->Blt(NULL, NULL, NULL, DDBLT_COLORFILL, &fx), DD_OK);
    // Blits to the primary use screen coordinates, so the client area's corner is converted once
    // and added to the positions below.
    POINT origin = {0, 0};
    ClientToScreen(hwnd, &origin);
    // Destination larger than the client area, sticking out on every side.
    RECT dst = {origin.x - 50, origin.y - 50, origin.x + client.right + 50,
                origin.y + client.bottom + 50};
    ASSERT_EQ(primary->Blt(&dst, back, NULL, DDBLT_WAIT, NULL), DD_OK);
    std::vector<DWORD> screen((size_t)sw * sh);
    // The screen is read as 32-bit pixels whatever the desktop's depth. That is why the fill
    // colour depends on sbpp while the colours compared do not.
    ASSERT_TRUE(PlatformExtReadScreen(screen.data(), (LONG)sw * 4, sw, sh));
    EXPECT_EQ(screen[(size_t)origin.y * sw + origin.x] & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(screen[(size_t)(origin.y + client.bottom - 1) * sw + origin.x + client.right - 1] &
                  0xFFFFFF,
              0x00FF00u);
    // This point, 40 pixels up and left of the client area, lies within the target rectangle,
    // which reaches out by 50. Green here would mean that the blit was not clipped.
    EXPECT_NE(screen[(size_t)(origin.y - 40) * sw + origin.x - 40] & 0xFFFFFF, 0x00FF00u);

    // A colour fill straight onto the primary lands in the window too.
    RECT spot = {origin.x + 10, origin.y + 10, origin.x + 20, origin.y + 20};
    fx.dwFillColor = sbpp == 16 ? 0xF800 : 0xFF0000;
    ASSERT_EQ(primary->Blt(&spot, NULL, NULL, DDBLT_COLORFILL, &fx), DD_OK);
    ASSERT_TRUE(PlatformExtReadScreen(screen.data(), (LONG)sw * 4, sw, sh));
    EXPECT_EQ(screen[(size_t)(origin.y + 15) * sw + origin.x + 15] & 0xFFFFFF, 0xFF0000u);

    DDSURFACEDESC2 d = {};
    d.dwSize = sizeof(d);
    // In window mode the primary is the whole desktop, shared with others, and cannot be locked.
    // Drawing reaches it through blits only.
    EXPECT_EQ(primary->Lock(NULL, &d, 0, NULL), DDERR_CANTLOCKSURFACE);
    EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);
    // Takes the clipper off first, so that the surface's reference is gone and the test's own
    // Release returns 0.
    EXPECT_EQ(primary->SetClipper(NULL), DD_OK);
    EXPECT_EQ(clipper->Release(), 0u);
    back->Release();
    primary->Release();
}

// The default budget follows the desktop: its own mode at 32 bits, triple-buffered with a
// 32-bit Z buffer in video memory, leaves room for the demo's textures; a budget given in the
// environment is kept even when that mode does not fit.
TEST_F(DDrawTest, DefaultBudgetHoldsTheDesktopsOwnModeAtThirtyTwoBits)
{
    const DWORD MiB = 1024 * 1024;
    // screen is the desktop the backend is told to have, and chain the result expected for the
    // flip chain. One 32-bit buffer at 3840x2160 takes about 31.6 MiB, so three cannot fit in the
    // 32 MiB of the last row, while the default budget has to grow well beyond that.
    struct Case
    {
        const char* screen;
        DWORD width, height;
        const char* vidmem;
        HRESULT chain;
    } cases[] = {
        {"1024x768x32", 1024, 768, NULL, DD_OK},
        {"1920x1080x16", 1920, 1080, NULL, DD_OK},
        {"3840x2160x32", 3840, 2160, NULL, DD_OK},
        {"3840x2160x32", 3840, 2160, "32", DDERR_OUTOFVIDEOMEMORY},
    };
    // Each pass makes its own object and window after changing the environment, so the fixture's
    // object is let go before the loop.
    dd->Release();
    dd = nullptr;
    const DDPIXELFORMAT z32 = Depth(32, 0xFFFFFFFF);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.screen) + (c.vidmem ? std::string(" vidmem ") + c.vidmem : ""));
        setenv("PLATFORM_SCREEN", c.screen, 1);
        if (c.vidmem)
            setenv("PLATFORM_VIDMEM", c.vidmem, 1);
        else
            unsetenv("PLATFORM_VIDMEM");
        PlatformExtReset();
        hwnd = NULL;
        ASSERT_EQ(DirectDrawCreateEx(NULL, (LPVOID*)&dd, IID_IDirectDraw7, NULL), DD_OK);
        // Holds for the case with an explicit budget of 32 too, where it is met exactly.
        EXPECT_GE(FreeVidMem(dd, DDSCAPS_LOCALVIDMEM), 32 * MiB);
        Window();
        // The exclusive level comes before the mode, since SetDisplayMode is refused without it.
        ASSERT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
        ASSERT_EQ(dd->SetDisplayMode(c.width, c.height, 32, 0, 0), DD_OK);
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = 2;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX |
                              DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
        IDirectDrawSurface7* primary = nullptr;
        EXPECT_EQ(dd->CreateSurface(&desc, &primary, NULL), c.chain);
        // In the failing case there is no primary and the rest is skipped. Otherwise Create itself
        // checks that the Z buffer and the textures fit beside the three buffers; the null tests
        // only keep the clean-up from using a surface that failed.
        if (primary)
        {
            IDirectDrawSurface7* z =
                Create(c.width, c.height, &z32, DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY);
            IDirectDrawSurface7* textures[3] = {
                Create(256, 256, &kArgb8888, DDSCAPS_TEXTURE | DDSCAPS_LOCALVIDMEM),
                Create(256, 256, &kArgb8888, DDSCAPS_TEXTURE | DDSCAPS_LOCALVIDMEM),
                Create(128, 128, &kArgb8888, DDSCAPS_TEXTURE | DDSCAPS_LOCALVIDMEM)};
            for (IDirectDrawSurface7* t : textures)
                if (t)
                    t->Release();
            if (z)
                z->Release();
            primary->Release();
        }
        // Cleared after release, as the next pass and TearDown both work on these members.
        dd->Release();
        dd = nullptr;
        DestroyWindow(hwnd);
        hwnd = NULL;
    }
    unsetenv("PLATFORM_SCREEN");
    unsetenv("PLATFORM_VIDMEM");
    PlatformExtReset();
}

// ---------------------------------------------------------------------------------------------
// Full screen, flips and lost surfaces
// ---------------------------------------------------------------------------------------------
TEST_F(DDrawTest, FullScreenFlipChainRotatesAndPresents)
{
    // The calls up to the chain's creation are tried in a wrong order first, to see each refusal:
    // a mode before the exclusive level, a flip chain at the normal level, then a mode that does
    // not exist.
    Window();
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 2;
    desc.ddsCaps.dwCaps =
        DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    IDirectDrawSurface7* primary = nullptr;
    EXPECT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_NORMAL), DD_OK);
    EXPECT_EQ(dd->CreateSurface(&desc, &primary, NULL), DDERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    EXPECT_EQ(dd->SetDisplayMode(641, 480, 16, 0, 0), DDERR_INVALIDMODE);
    // Drops messages from the steps above, so that the first entry belongs to the mode change. It
    // carries the new depth in wParam and the new size in lParam.
    g_messages.clear();
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(g_messages[0].wParam, (WPARAM)16);
    EXPECT_EQ(g_messages[0].lParam, MAKELPARAM(640, 480));

    ASSERT_EQ(dd->CreateSurface(&desc, &primary, NULL), DD_OK);
    DDSURFACEDESC2 pd = Desc(primary);
    EXPECT_EQ(pd.dwWidth, 640u);
    EXPECT_EQ(pd.ddpfPixelFormat.dwRGBBitCount, 16u);
    EXPECT_EQ(pd.dwBackBufferCount, 2u);
    EXPECT_TRUE(pd.ddsCaps.dwCaps & DDSCAPS_FRONTBUFFER);
    // From the primary, the back-buffer cap finds the first back buffer; from there the flip cap
    // leads on to the second. Both lookups add a reference, released near the end of the test.
    DDSCAPS2 bb = {DDSCAPS_BACKBUFFER, 0, 0, {0}};
    IDirectDrawSurface7* back1 = nullptr;
    IDirectDrawSurface7* back2 = nullptr;
    ASSERT_EQ(primary->GetAttachedSurface(&bb, &back1), DD_OK);
    DDSCAPS2 flip = {DDSCAPS_FLIP, 0, 0, {0}};
    ASSERT_EQ(back1->GetAttachedSurface(&flip, &back2), DD_OK);
    EXPECT_NE(back2, primary);
    EXPECT_TRUE(Desc(back1).ddsCaps.dwCaps & DDSCAPS_3DDEVICE);

    // Three colours; after each flip the front shows what the first back buffer held.
    IDirectDrawSurface7* chain[3] = {primary, back1, back2};
    const WORD colours[3] = {0xF800, 0x07E0, 0x001F};
    for (int i = 0; i < 3; i++)
    {
        SCOPED_TRACE(i);
        DDBLTFX fx = {};
        fx.dwSize = sizeof(fx);
        fx.dwFillColor = colours[i];
        EXPECT_EQ(chain[i]->Blt(NULL, NULL, NULL, DDBLT_COLORFILL, &fx), DD_OK);
    }
    // Reads the first pixel of a buffer as 16 bits, which fits only because the mode set above is
    // a 16-bit one.
    auto first = [](IDirectDrawSurface7* s)
    {
        DDSURFACEDESC2 d = {};
        d.dwSize = sizeof(d);
        EXPECT_EQ(s->Lock(NULL, &d, DDLOCK_READONLY, NULL), DD_OK);
        WORD v = *(WORD*)d.lpSurface;
        s->Unlock(NULL);
        return v;
    };
    DWORD sw, sh, sbpp;
    PlatformExtScreenSize(&sw, &sh, &sbpp);
    std::vector<DWORD> screen((size_t)sw * sh);
    // The colours the screen must show after each flip, as 32-bit values: green, blue and red,
    // that is, the second, third and first entry of colours.
    const DWORD shown[3] = {0x00FF00, 0x0000FF, 0xFF0000};
    for (int f = 0; f < 3; f++)
    {
        SCOPED_TRACE(testing::Message() << "flip " << f);
        EXPECT_EQ(primary->Flip(NULL, DDFLIP_WAIT | (f == 1 ? DDFLIP_NOVSYNC : 0)), DD_OK);
        // A flip moves the contents round while the surface pointers keep their places in the
        // chain. After the first flip the primary holds green, back1 blue and back2 the red that
        // was in front; after the third, everything is back where it began.
        EXPECT_EQ(first(primary), colours[(f + 1) % 3]);
        EXPECT_EQ(first(back1), colours[(f + 2) % 3]);
        EXPECT_EQ(first(back2), colours[f % 3]);
        EXPECT_TRUE(PlatformExtReadScreen(screen.data(), (LONG)sw * 4, sw, sh));
        // The centre is read, since the 640x480 picture may be shown on a larger desktop, whose
        // size sw and sh give.
        EXPECT_EQ(screen[(size_t)(sh / 2) * sw + sw / 2] & 0xFFFFFF, shown[f]) << "flip " << f;
    }
    // Only the front surface can start a flip. While a buffer of the chain is locked the flip is
    // refused too, since its memory would change places under the pointer already handed out.
    EXPECT_EQ(back1->Flip(NULL, DDFLIP_WAIT), DDERR_NOTFLIPPABLE);
    DDSURFACEDESC2 locked = {};
    locked.dwSize = sizeof(locked);
    ASSERT_EQ(back1->Lock(NULL, &locked, 0, NULL), DD_OK);
    EXPECT_EQ(primary->Flip(NULL, DDFLIP_WAIT), DDERR_SURFACEBUSY);
    back1->Unlock(NULL);
    EXPECT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, NULL), DD_OK);
    EXPECT_EQ(dd->WaitForVerticalBlank(0, NULL), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd->FlipToGDISurface(), DD_OK);

    // Another DirectDraw object cannot take the exclusive level meanwhile.
    IDirectDraw7* other = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(NULL, (LPVOID*)&other, IID_IDirectDraw7, NULL), DD_OK);
    // The window is even the same; it is the object that counts. The refusal lasts as long as dd
    // holds the exclusive level, and TestCooperativeLevel reports it to the other object as well.
    EXPECT_EQ(other->SetCooperativeLevel(hwnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
              DDERR_EXCLUSIVEMODEALREADYSET);
    EXPECT_EQ(other->TestCooperativeLevel(), DDERR_EXCLUSIVEMODEALREADYSET);
    other->Release();

    back1->Release();
    back2->Release();
    EXPECT_EQ(primary->Release(), 0u);
    // Back to a window: the desktop's mode comes back.
    g_messages.clear();
    ASSERT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_NORMAL), DD_OK);
    ASSERT_FALSE(g_messages.empty());
    // The last message is taken and not the first, so that only the final mode counts, should
    // leaving full screen send more than one.
    EXPECT_EQ(g_messages.back().lParam, MAKELPARAM(sw, sh));
}

// Walks video surfaces through loss and restoring. System and managed textures stand beside them
// as a control: the same mode change must leave them alone.
TEST_F(DDrawTest, ModeChangeLosesVideoSurfacesUntilRestored)
{
    Window();
    ASSERT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(800, 600, 32, 0, 0), DD_OK);
    IDirectDrawSurface7* primary = Primary(DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE);
    DDPIXELFORMAT z16 = Depth(16, 0xFFFF);
    IDirectDrawSurface7* z = Create(800, 600, &z16, DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY);
    IDirectDrawSurface7* sys = Create(16, 16, &kRgb565, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* managed =
        Create(16, 16, &kRgb565, DDSCAPS_TEXTURE, DDSCAPS2_TEXTUREMANAGE);
    DWORD freeBefore = FreeVidMem(dd, DDSCAPS_ZBUFFER);
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillDepth = 0x1234;
    // Gives the Z buffer a value that must be gone after the restore, so a restore that merely
    // clears the lost mark would be noticed.
    ASSERT_EQ(z->Blt(NULL, NULL, NULL, DDBLT_DEPTHFILL, &fx), DD_OK);

    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(z->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(sys->IsLost(), DD_OK);
    EXPECT_EQ(managed->IsLost(), DD_OK);
    EXPECT_GT(FreeVidMem(dd, DDSCAPS_ZBUFFER), freeBefore); // lost memory went back to the budget
    DDSURFACEDESC2 d = {};
    d.dwSize = sizeof(d);
    EXPECT_EQ(z->Lock(NULL, &d, 0, NULL), DDERR_SURFACELOST);
    EXPECT_EQ(z->Blt(NULL, NULL, NULL, DDBLT_DEPTHFILL, &fx), DDERR_SURFACELOST);
    EXPECT_EQ(z->GetBltStatus(DDGBS_ISBLTDONE), DDERR_SURFACELOST);

    // The Z-buffer comes back empty; the primary only in the mode it was made for.
    ASSERT_EQ(z->Restore(), DD_OK);
    EXPECT_EQ(z->IsLost(), DD_OK);
    ASSERT_EQ(z->Lock(NULL, &d, DDLOCK_READONLY, NULL), DD_OK);
    EXPECT_EQ(*(WORD*)d.lpSurface, 0u);
    z->Unlock(NULL);
    // A primary has the size and format of the mode it was created in, 800x600 at 32 bits, so it
    // cannot be restored while another mode is set, unlike the Z buffer.
    EXPECT_EQ(primary->Restore(), DDERR_WRONGMODE);
    ASSERT_EQ(dd->SetDisplayMode(800, 600, 32, 0, 0), DD_OK);
    EXPECT_EQ(primary->Restore(), DD_OK);
    EXPECT_EQ(primary->IsLost(), DD_OK);
    EXPECT_EQ(dd->RestoreAllSurfaces(), DD_OK);
    EXPECT_EQ(z->IsLost(), DD_OK);

    // A restore that no longer fits in the budget fails and leaves the surface lost.
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
    // The Z buffer needs 800 * 600 * 2 = 960000 bytes, far more than this. The budget is lowered
    // after the mode change, when the surface has already lost its memory and must ask for it
    // anew.
    PlatformExtSetVideoMemory(100000);
    EXPECT_EQ(z->Restore(), DDERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(z->IsLost(), DDERR_SURFACELOST);

    primary->Release();
    z->Release();
    sys->Release();
    managed->Release();
}

// Covers a primary without back buffers: it has nothing to attach or flip, it can be locked in
// exclusive mode, and a second one cannot be made while it exists.
TEST_F(DDrawTest, SingleBufferedPrimaryAndErrors)
{
    Window();
    IDirectDrawSurface7* s = nullptr;
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    // The first call fails for want of a cooperative level, the first thing a program must set.
    // The same description, with the 3D cap added, succeeds once level and mode are set.
    EXPECT_EQ(dd->CreateSurface(&desc, &s, NULL), DDERR_NOCOOPERATIVELEVELSET);
    ASSERT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE;
    ASSERT_EQ(dd->CreateSurface(&desc, &s, NULL), DD_OK);
    IDirectDrawSurface7* second = nullptr;
    EXPECT_EQ(dd->CreateSurface(&desc, &second, NULL), DDERR_PRIMARYSURFACEALREADYEXISTS);
    DDSCAPS2 bb = {DDSCAPS_BACKBUFFER, 0, 0, {0}};
    IDirectDrawSurface7* none = nullptr;
    EXPECT_EQ(s->GetAttachedSurface(&bb, &none), DDERR_NOTFOUND);
    EXPECT_EQ(s->Flip(NULL, DDFLIP_WAIT), DDERR_NOTFLIPPABLE);
    // Drawing into the visible buffer shows as a whole frame when the program waits for the
    // vertical blank, not at each unlock (a frame only half drawn never reaches the screen).
    DDSURFACEDESC2 d = {};
    d.dwSize = sizeof(d);
    ASSERT_EQ(s->Lock(NULL, &d, DDLOCK_WAIT, NULL), DD_OK);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            ((DWORD*)((BYTE*)d.lpSurface + y * d.lPitch))[x] = 0x00336699;
    ASSERT_EQ(s->Unlock(NULL), DD_OK);
    DWORD sw, sh, sbpp;
    PlatformExtScreenSize(&sw, &sh, &sbpp);
    std::vector<DWORD> screen((size_t)sw * sh);
    ASSERT_TRUE(PlatformExtReadScreen(screen.data(), (LONG)sw * 4, sw, sh));
    // Right after the unlock the screen must not yet show the colour; the wait for the vertical
    // blank then presents it. Both readings are needed, since the second alone would also pass if
    // the unlock had presented the frame.
    EXPECT_NE(screen[(size_t)(sh / 2) * sw + sw / 2] & 0xFFFFFF, 0x336699u);
    ASSERT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, NULL), DD_OK);
    ASSERT_TRUE(PlatformExtReadScreen(screen.data(), (LONG)sw * 4, sw, sh));
    EXPECT_EQ(screen[(size_t)(sh / 2) * sw + sw / 2] & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(s->Release(), 0u);
}

// For each case, asks the backend to fail the next call of the given name, makes that call with
// valid arguments, and checks that exactly the injected result comes back.
TEST_F(DDrawTest, InjectedFaultsComeBackFromTheNamedCall)
{
    struct Case
    {
        const char* name;
        HRESULT result;
    } cases[] = {
        {"IDirectDraw7::CreateSurface", DDERR_OUTOFVIDEOMEMORY},
        {"IDirectDraw7::CreateSurface", DDERR_OUTOFMEMORY},
        {"IDirectDrawSurface7::Lock", DDERR_SURFACEBUSY},
        {"IDirectDrawSurface7::Blt", DDERR_GENERIC},
        {"IDirectDraw7::GetAvailableVidMem", DDERR_GENERIC},
    };
    IDirectDrawSurface7* s = Create(8, 8, &kRgb565, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlatformExtFailNext(c.name, c.result);
        HRESULT hr;
        // Held as a string so that the comparisons below look at the text; comparing c.name itself
        // would compare addresses.
        std::string name = c.name;
        if (name == "IDirectDraw7::CreateSurface")
        {
            // A non-null start value, to prove that the failing call sets the pointer to null, as
            // a real failure would.
            IDirectDrawSurface7* made = (IDirectDrawSurface7*)1;
            DDSURFACEDESC2 d = {};
            d.dwSize = sizeof(d);
            d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
            d.dwWidth = d.dwHeight = 8;
            d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
            hr = dd->CreateSurface(&d, &made, NULL);
            EXPECT_EQ(made, nullptr);
        }
        else if (name == "IDirectDrawSurface7::Lock")
        {
            DDSURFACEDESC2 d = {};
            d.dwSize = sizeof(d);
            // The lock fails, so there is nothing to unlock. The plain lock after the loop
            // confirms it, and shows that a fault strikes once and then is gone.
            hr = s->Lock(NULL, &d, 0, NULL);
        }
        else if (name == "IDirectDrawSurface7::Blt")
            hr = s->Blt(NULL, s, NULL, DDBLT_WAIT, NULL);
        else
        {
            DDSCAPS2 caps = {DDSCAPS_TEXTURE, 0, 0, {0}};
            DWORD f;
            hr = dd->GetAvailableVidMem(&caps, NULL, &f);
        }
        EXPECT_EQ(hr, c.result);
    }
    // The next call succeeds again.
    DDSURFACEDESC2 d = {};
    d.dwSize = sizeof(d);
    EXPECT_EQ(s->Lock(NULL, &d, 0, NULL), DD_OK);
    s->Unlock(NULL);
    s->Release();
}
} // namespace
