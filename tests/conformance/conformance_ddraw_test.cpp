// DirectDraw as the shell and the texture toolkit use it: surface descriptions, pitches,
// colour fills, colour-keyed blits and palettes.
#include "conformance.h"

namespace
{

struct FormatCase
{
    const char* name;
    DDPIXELFORMAT pf;
    DWORD bytes;
};

const FormatCase kFormats[] = {
    {"R5G6B5", Rgb(16, 0xf800, 0x07e0, 0x001f), 2},
    {"X1R5G5B5", Rgb(16, 0x7c00, 0x03e0, 0x001f), 2},
    {"R8G8B8", Rgb(24, 0xff0000, 0xff00, 0xff), 3},
    {"X8R8G8B8", Rgb(32, 0xff0000, 0xff00, 0xff), 4},
};

class ConfSurfaceTest : public ConfDirectDraw, public ::testing::WithParamInterface<FormatCase>
{
};

} // namespace

// The description reports what was asked plus a pitch that holds a row; Lock gives the same
// pitch, and a locked rectangle starts where that pitch puts it.
TEST_P(ConfSurfaceTest, DescriptionAndLockPitch)
{
    const FormatCase& c = GetParam();
    const DWORD w = 37, h = 5; // an odd width, so a pitch that is only w * bytes shows
    LPDIRECTDRAWSURFACE7 s;
    ASSERT_EQ(ConfCreateSurface(dd, w, h, c.pf, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, &s),
              DD_OK);
    DDSURFACEDESC2 d = ConfDesc();
    ASSERT_EQ(s->GetSurfaceDesc(&d), DD_OK);
    EXPECT_EQ(d.dwWidth, w);
    EXPECT_EQ(d.dwHeight, h);
    EXPECT_TRUE(d.dwFlags & DDSD_PITCH);
    EXPECT_TRUE(d.dwFlags & DDSD_PIXELFORMAT);
    EXPECT_GE(d.lPitch, (LONG)(w * c.bytes));
    EXPECT_EQ(d.lPitch % 4, 0) << "rows are DWORD-aligned";
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, c.pf.dwRGBBitCount);
    EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, c.pf.dwRBitMask);
    EXPECT_EQ(d.ddpfPixelFormat.dwGBitMask, c.pf.dwGBitMask);
    EXPECT_EQ(d.ddpfPixelFormat.dwBBitMask, c.pf.dwBBitMask);
    EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);

    DDSURFACEDESC2 whole = ConfDesc();
    ASSERT_EQ(s->Lock(NULL, &whole, DDLOCK_WAIT, NULL), DD_OK);
    EXPECT_EQ(whole.lPitch, d.lPitch);
    BYTE* base = (BYTE*)whole.lpSurface;
    ASSERT_EQ(s->Unlock(NULL), DD_OK);

    RECT r = {3, 2, 9, 4};
    DDSURFACEDESC2 part = ConfDesc();
    ASSERT_EQ(s->Lock(&r, &part, DDLOCK_WAIT, NULL), DD_OK);
    EXPECT_EQ((BYTE*)part.lpSurface, base + 2 * d.lPitch + 3 * c.bytes);
    EXPECT_EQ(part.lPitch, d.lPitch);
    ASSERT_EQ(s->Unlock(&r), DD_OK);
    s->Release();
}

INSTANTIATE_TEST_SUITE_P(Formats, ConfSurfaceTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& i)
                         { return std::string(i.param.name); });

typedef ConfDirectDraw ConfBltTest;

// A colour fill writes the raw value into the rectangle, right and bottom exclusive.
TEST_F(ConfBltTest, ColorFillCoversTheRectangleOnly)
{
    LPDIRECTDRAWSURFACE7 s;
    ASSERT_EQ(ConfCreateSurface(dd, 16, 16, Rgb(16, 0xf800, 0x07e0, 0x001f),
                                DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, &s),
              DD_OK);
    ASSERT_EQ(ConfColorFill(s, NULL, 0), DD_OK);
    RECT r = {2, 3, 7, 11};
    ASSERT_EQ(ConfColorFill(s, &r, 0x1234), DD_OK);
    for (DWORD y = 0; y < 16; y++)
        for (DWORD x = 0; x < 16; x++)
        {
            bool inside = x >= 2 && x < 7 && y >= 3 && y < 11;
            ASSERT_EQ(ConfPixel(s, x, y), inside ? 0x1234u : 0u) << x << "," << y;
        }
    s->Release();
}

// A destination rectangle reaching past the surface is refused, and nothing is written.
TEST_F(ConfBltTest, RectangleOutsideTheSurfaceIsRefused)
{
    LPDIRECTDRAWSURFACE7 s;
    ASSERT_EQ(ConfCreateSurface(dd, 8, 8, Rgb(16, 0xf800, 0x07e0, 0x001f),
                                DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, &s),
              DD_OK);
    ASSERT_EQ(ConfColorFill(s, NULL, 0), DD_OK);
    RECT inverted = {6, 2, 2, 6};
    EXPECT_EQ(ConfColorFill(s, &inverted, 0xffff), DDERR_INVALIDRECT);
    LPDIRECTDRAWSURFACE7 src;
    ASSERT_EQ(ConfCreateSurface(dd, 4, 4, Rgb(16, 0xf800, 0x07e0, 0x001f),
                                DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, &src),
              DD_OK);
    EXPECT_EQ(s->BltFast(6, 6, src, NULL, DDBLTFAST_WAIT), DDERR_INVALIDRECT)
        << "a 4x4 source at (6,6) of an 8x8 surface";
    EXPECT_EQ(ConfPixel(s, 7, 7), 0u);
    src->Release();
    s->Release();
}

namespace
{

// A 4x4 source of a 16-bit format whose pixels are x + 4y + 1, with the key value 5 at (0,1)
// and (3,2), and a destination filled with 0xffff.
struct KeyedPair
{
    LPDIRECTDRAWSURFACE7 src = NULL, dst = NULL;
};

const DWORD kKey = 5;

DWORD KeyedSource(DWORD x, DWORD y)
{
    if ((x == 0 && y == 1) || (x == 3 && y == 2))
        return kKey;
    return x + 4 * y + 1 == kKey ? 100 : x + 4 * y + 1;
}

struct KeyCase
{
    const char* name;
    bool fast;  // BltFast, else Blt
    bool keyed; // the source key is used
};

const KeyCase kKeyCases[] = {
    {"BltKeySrc", false, true},
    {"BltNoKey", false, false},
    {"BltFastSrcColorKey", true, true},
    {"BltFastNoColorKey", true, false},
};

class ConfColorKeyTest : public ConfDirectDraw, public ::testing::WithParamInterface<KeyCase>
{
};

} // namespace

// With the source key, the key's pixels leave the destination as it was; without it they are
// copied like any other.
TEST_P(ConfColorKeyTest, SourceKeySkipsKeyPixels)
{
    const KeyCase& c = GetParam();
    DDPIXELFORMAT pf = Rgb(16, 0xf800, 0x07e0, 0x001f);
    LPDIRECTDRAWSURFACE7 src, dst;
    ASSERT_EQ(ConfCreateSurface(dd, 4, 4, pf, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, &src),
              DD_OK);
    ASSERT_EQ(ConfCreateSurface(dd, 8, 8, pf, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, &dst),
              DD_OK);
    ASSERT_TRUE(D3DTestFillTexture(src, KeyedSource));
    ASSERT_TRUE(D3DTestFillTexture(dst, [](DWORD, DWORD) { return 0xffffu; }));
    DDCOLORKEY key = {kKey, kKey};
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    DDCOLORKEY back = {0, 0};
    ASSERT_EQ(src->GetColorKey(DDCKEY_SRCBLT, &back), DD_OK);
    EXPECT_EQ(back.dwColorSpaceLowValue, kKey);

    if (c.fast)
        ASSERT_EQ(
            dst->BltFast(2, 3, src, NULL,
                         DDBLTFAST_WAIT | (c.keyed ? DDBLTFAST_SRCCOLORKEY : DDBLTFAST_NOCOLORKEY)),
            DD_OK);
    else
    {
        RECT to = {2, 3, 6, 7};
        ASSERT_EQ(dst->Blt(&to, src, NULL, DDBLT_WAIT | (c.keyed ? DDBLT_KEYSRC : 0), NULL), DD_OK);
    }
    for (DWORD y = 0; y < 8; y++)
        for (DWORD x = 0; x < 8; x++)
        {
            DWORD want = 0xffff;
            if (x >= 2 && x < 6 && y >= 3 && y < 7)
            {
                DWORD s = KeyedSource(x - 2, y - 3);
                want = (c.keyed && s == kKey) ? 0xffff : s;
            }
            ASSERT_EQ(ConfPixel(dst, x, y), want) << x << "," << y;
        }
    src->Release();
    dst->Release();
}

INSTANTIATE_TEST_SUITE_P(Blits, ConfColorKeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& i)
                         { return std::string(i.param.name); });

// A surface locked whole is busy for a second Lock until it is unlocked; two different
// rectangles may be locked at once, but not the whole surface over them.
TEST_F(ConfBltTest, LocksThatOverlapAreBusy)
{
    LPDIRECTDRAWSURFACE7 s;
    ASSERT_EQ(ConfCreateSurface(dd, 8, 8, Rgb(32, 0xff0000, 0xff00, 0xff),
                                DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, &s),
              DD_OK);
    DDSURFACEDESC2 d = ConfDesc();
    ASSERT_EQ(s->Lock(NULL, &d, DDLOCK_WAIT, NULL), DD_OK);
    DDSURFACEDESC2 again = ConfDesc();
    EXPECT_EQ(s->Lock(NULL, &again, DDLOCK_WAIT, NULL), DDERR_SURFACEBUSY);
    RECT part = {0, 0, 2, 2};
    EXPECT_EQ(s->Lock(&part, &again, DDLOCK_WAIT, NULL), DDERR_SURFACEBUSY);
    ASSERT_EQ(s->Unlock(NULL), DD_OK);
    EXPECT_EQ(s->Unlock(NULL), DDERR_NOTLOCKED);

    RECT top = {0, 0, 8, 4}, bottom = {0, 4, 8, 8};
    DDSURFACEDESC2 a = ConfDesc(), b = ConfDesc();
    ASSERT_EQ(s->Lock(&top, &a, DDLOCK_WAIT, NULL), DD_OK);
    HRESULT second = s->Lock(&bottom, &b, DDLOCK_WAIT, NULL);
    KNOWN_WINE_DIFFERENCE(second == DD_OK, second == DDERR_SURFACEBUSY,
                          "a surface takes one lock at a time, even of another rectangle");
    EXPECT_EQ(s->Lock(NULL, &again, DDLOCK_WAIT, NULL), DDERR_SURFACEBUSY);
    if (second == DD_OK)
    {
        EXPECT_EQ(s->Unlock(&bottom), DD_OK);
    }
    EXPECT_EQ(s->Unlock(&top), DD_OK);
    s->Release();
}

typedef ConfDirectDraw ConfPaletteTest;

// Entries come back as they were set; a palette attached to an 8-bit surface is the one
// GetPalette returns (with a reference of its own).
TEST_F(ConfPaletteTest, EntriesAndAttachment)
{
    PALETTEENTRY in[256];
    for (int i = 0; i < 256; i++)
    {
        in[i].peRed = (BYTE)i;
        in[i].peGreen = (BYTE)(255 - i);
        in[i].peBlue = (BYTE)(i * 7);
        in[i].peFlags = 0;
    }
    LPDIRECTDRAWPALETTE pal;
    ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, in, &pal, NULL), DD_OK);
    PALETTEENTRY part[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
    ASSERT_EQ(pal->SetEntries(0, 10, 3, part), DD_OK);
    PALETTEENTRY out[256];
    ASSERT_EQ(pal->GetEntries(0, 0, 256, out), DD_OK);
    for (int i = 0; i < 256; i++)
    {
        const PALETTEENTRY& want = (i >= 10 && i < 13) ? part[i - 10] : in[i];
        ASSERT_EQ(out[i].peRed, want.peRed) << i;
        ASSERT_EQ(out[i].peGreen, want.peGreen) << i;
        ASSERT_EQ(out[i].peBlue, want.peBlue) << i;
    }
    DWORD caps = 0;
    ASSERT_EQ(pal->GetCaps(&caps), DD_OK);
    EXPECT_TRUE(caps & DDPCAPS_8BIT);

    DDPIXELFORMAT pf = {};
    pf.dwSize = sizeof(pf);
    pf.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    pf.dwRGBBitCount = 8;
    LPDIRECTDRAWSURFACE7 s;
    ASSERT_EQ(ConfCreateSurface(dd, 16, 16, pf, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, &s),
              DD_OK);
    LPDIRECTDRAWPALETTE none = NULL;
    EXPECT_EQ(s->GetPalette(&none), DDERR_NOPALETTEATTACHED);
    ASSERT_EQ(s->SetPalette(pal), DD_OK);
    LPDIRECTDRAWPALETTE got = NULL;
    ASSERT_EQ(s->GetPalette(&got), DD_OK);
    EXPECT_EQ(got, pal);
    got->Release();
    s->Release();
    EXPECT_EQ(pal->Release(), 0u) << "the surface's reference went with it";
}

namespace
{

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// DirectDraw in exclusive full-screen mode on a window of its own, in the desktop's mode.
class ConfFullScreenTest : public ::testing::Test
{
  protected:
    HWND hwnd = NULL;
    LPDIRECTDRAW7 dd = NULL;
    DDSURFACEDESC2 desktop;

    void SetUp() override
    {
        WNDCLASSA wc;
        memset(&wc, 0, sizeof(wc));
        wc.lpfnWndProc = PlainProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "ConformanceFullScreen";
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, wc.lpszClassName, "Conformance", WS_POPUP | WS_VISIBLE, 0, 0, 640,
                               480, NULL, NULL, wc.hInstance, NULL);
        ASSERT_TRUE(hwnd != NULL);
        ASSERT_EQ(DirectDrawCreateEx(NULL, (LPVOID*)&dd, IID_IDirectDraw7, NULL), DD_OK);
        desktop = ConfDesc();
        ASSERT_EQ(dd->GetDisplayMode(&desktop), DD_OK);
        ASSERT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
        ASSERT_EQ(dd->SetDisplayMode(desktop.dwWidth, desktop.dwHeight,
                                     desktop.ddpfPixelFormat.dwRGBBitCount, 0, 0),
                  DD_OK);
    }

    void TearDown() override
    {
        if (dd)
        {
            dd->RestoreDisplayMode();
            dd->SetCooperativeLevel(hwnd, DDSCL_NORMAL);
            dd->Release();
        }
        if (hwnd)
            DestroyWindow(hwnd);
    }

    // A primary surface with one back buffer.
    HRESULT CreateChain(LPDIRECTDRAWSURFACE7* front, LPDIRECTDRAWSURFACE7* back)
    {
        DDSURFACEDESC2 sd = ConfDesc();
        sd.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        sd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        sd.dwBackBufferCount = 1;
        HRESULT hr = dd->CreateSurface(&sd, front, NULL);
        if (FAILED(hr))
            return hr;
        DDSCAPS2 caps = {DDSCAPS_BACKBUFFER, 0, 0, {0}};
        return (*front)->GetAttachedSurface(&caps, back);
    }
};

} // namespace

// A flip exchanges the buffers' memory: the front buffer then holds what was drawn into the
// back buffer, and the back buffer the former front.
TEST_F(ConfFullScreenTest, FlipExchangesTheBuffers)
{
    LPDIRECTDRAWSURFACE7 front = NULL, back = NULL;
    ASSERT_EQ(CreateChain(&front, &back), DD_OK);
    DDSURFACEDESC2 d = ConfDesc();
    ASSERT_EQ(back->GetSurfaceDesc(&d), DD_OK);
    EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_BACKBUFFER);
    EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_FLIP);
    EXPECT_EQ(d.dwWidth, desktop.dwWidth);
    DWORD mask =
        d.ddpfPixelFormat.dwRBitMask | d.ddpfPixelFormat.dwGBitMask | d.ddpfPixelFormat.dwBBitMask;
    ASSERT_EQ(ConfColorFill(front, NULL, 0x0000ff & mask), DD_OK);
    ASSERT_EQ(ConfColorFill(back, NULL, 0x00ff00 & mask), DD_OK);
    ASSERT_EQ(front->Flip(NULL, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(ConfPixel(front, 5, 5) & mask, 0x00ff00u & mask);
    EXPECT_EQ(ConfPixel(back, 5, 5) & mask, 0x0000ffu & mask);
    EXPECT_EQ(back->Flip(NULL, DDFLIP_WAIT), DDERR_NOTFLIPPABLE) << "only the front flips";
    back->Release();
    front->Release();
}

// A change of display mode loses the surfaces in video memory: IsLost says so, Lock fails
// with DDERR_SURFACELOST, and Restore brings the surface back (its contents undefined).
TEST_F(ConfFullScreenTest, ModeChangeLosesVideoMemorySurfaces)
{
    LPDIRECTDRAWSURFACE7 s;
    ASSERT_EQ(ConfCreateSurface(dd, 64, 64, Rgb(16, 0xf800, 0x07e0, 0x001f),
                                DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, &s),
              DD_OK);
    EXPECT_EQ(s->IsLost(), DD_OK);
    // The desktop's size at another depth: a display without other sizes has that too.
    DWORD other = desktop.ddpfPixelFormat.dwRGBBitCount == 16 ? 32 : 16;
    ASSERT_EQ(dd->SetDisplayMode(desktop.dwWidth, desktop.dwHeight, other, 0, 0), DD_OK);
    EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
    DDSURFACEDESC2 d = ConfDesc();
    EXPECT_EQ(s->Lock(NULL, &d, DDLOCK_WAIT, NULL), DDERR_SURFACELOST);
    EXPECT_EQ(s->Restore(), DD_OK);
    EXPECT_EQ(s->IsLost(), DD_OK);
    s->Release();
}
