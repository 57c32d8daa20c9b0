// The overlay on a real (headless) Direct3D device: textures, failures, device states, and the
// geometry of glyphs and windows.

#include <math.h>
#include <string.h>

#include <string>

#include "overlay_data.h"
#include "overlay_fixture.h"

namespace
{

const float kSentinel = -12345.0f;

// Marks the vertex buffer so the quads a draw call writes can be counted.
void MarkVertices()
{
    for (int i = 0; i < PRINT3D_MAX_GLYPHS * 4; i++)
        Print3D.Vertices[i].sx = kSentinel;
}

int QuadsWritten()
{
    int n = 0;
    while (n < PRINT3D_MAX_GLYPHS && Print3D.Vertices[n * 4].sx != kSentinel)
        n++;
    return n;
}

DWORD SurfaceCaps(LPDIRECTDRAWSURFACE7 s, DWORD* caps2)
{
    DDSURFACEDESC2 ddsd;
    memset(&ddsd, 0, sizeof(ddsd));
    ddsd.dwSize = sizeof(ddsd);
    EXPECT_EQ(s->GetSurfaceDesc(&ddsd), DD_OK);
    *caps2 = ddsd.ddsCaps.dwCaps2;
    return ddsd.ddsCaps.dwCaps;
}

WORD Texel(LPDIRECTDRAWSURFACE7 s, int x, int y)
{
    DDSURFACEDESC2 ddsd;
    memset(&ddsd, 0, sizeof(ddsd));
    ddsd.dwSize = sizeof(ddsd);
    if (s->Lock(NULL, &ddsd, DDLOCK_WAIT | DDLOCK_READONLY, NULL) != DD_OK)
        return 0;
    WORD t = ((const WORD*)((const BYTE*)ddsd.lpSurface + (size_t)y * ddsd.lPitch))[x];
    s->Unlock(NULL);
    return t;
}

using Overlay = OverlayDeviceTest;

TEST_F(Overlay, InitScalesToTheRenderSize)
{
    struct Case
    {
        DWORD w, h;
        float sx, sy;
    } cases[] = {{640, 480, 1.0f, 1.0f}, {1024, 768, 1.6f, 1.6f}, {800, 600, 1.25f, 1.25f}};
    for (const Case& c : cases)
    {
        Open(c.w, c.h);
        EXPECT_NEAR(Print3D.ScaleX, c.sx, 1e-5) << c.w;
        EXPECT_NEAR(Print3D.ScaleY, c.sy, 1e-5) << c.h;
        EXPECT_TRUE(Print3D.TexturesReady);
        EXPECT_FALSE(Print3D.TexturesReleased);
    }
}

TEST_F(Overlay, SoftwareDeviceTexturesLiveInSystemMemoryWithTheImages)
{
    Open(640, 480);
    EXPECT_FALSE(Print3D.HardwareDevice);
    for (int slot = 0; slot < PRINT3D_SLOTS; slot++)
    {
        ASSERT_NE(Print3D.Texture[slot], nullptr);
        ASSERT_NE(Print3D.SystemCopy[slot], nullptr);
        DWORD caps2;
        DWORD caps = SurfaceCaps(Print3D.Texture[slot], &caps2);
        EXPECT_TRUE(caps & DDSCAPS_TEXTURE);
        EXPECT_TRUE(caps & DDSCAPS_SYSTEMMEMORY) << "slot " << slot;
        EXPECT_FALSE(caps2 & DDSCAPS2_TEXTUREMANAGE) << "slot " << slot;
    }
    // Translucent framed panel interior 13/15, its opaque twin 15/15.
    EXPECT_EQ(Texel(Print3D.Texture[1], 6, 5), 0xDFFF);
    EXPECT_EQ(Texel(Print3D.Texture[3], 6, 5), 0xFFFF);
    EXPECT_EQ(Texel(Print3D.Texture[2], 0, 0), 0xDFFF);
    EXPECT_EQ(Texel(Print3D.Texture[4], 15, 15), 0xFFFF);
    // Font: white texels with the byte's high nibble as alpha, row r from image row r.
    for (int i = 0; i < 256 * 256; i += 97)
        ASSERT_EQ(Texel(Print3D.Texture[0], i % 256, i / 256),
                  (WORD)((Print3DFontImage[i] & 0xF0) << 8 | 0x0FFF))
            << "texel " << i;
}

TEST_F(Overlay, HardwareDeviceTexturesAreManaged)
{
    std::string error;
    if (!dev.Create(640, 480, IID_IDirect3DHALDevice, &error))
        GTEST_FAIL() << "no HAL device: " << error;
    ASSERT_TRUE(DTPrint3DInit(dev.device, dev.dd, 640, 480));
    EXPECT_TRUE(Print3D.HardwareDevice);
    for (int slot = 0; slot < PRINT3D_SLOTS; slot++)
    {
        DWORD caps2;
        DWORD caps = SurfaceCaps(Print3D.Texture[slot], &caps2);
        EXPECT_FALSE(caps & DDSCAPS_SYSTEMMEMORY) << "slot " << slot;
        EXPECT_TRUE(caps2 & DDSCAPS2_TEXTUREMANAGE) << "slot " << slot;
    }
}

TEST_F(Overlay, ASecondInitialisationReleasesTheFirstSet)
{
    Open(640, 480);
    LPDIRECTDRAWSURFACE7 old[2 * PRINT3D_SLOTS];
    for (int slot = 0; slot < PRINT3D_SLOTS; slot++)
    {
        old[slot] = Print3D.Texture[slot];
        old[PRINT3D_SLOTS + slot] = Print3D.SystemCopy[slot];
    }
    for (LPDIRECTDRAWSURFACE7 s : old)
        s->AddRef();
    ASSERT_TRUE(DTPrint3DInit(dev.device, dev.dd, 640, 480));
    // Our reference is the last one: the overlay released all of its own.
    for (LPDIRECTDRAWSURFACE7 s : old)
        EXPECT_EQ(s->Release(), 0u);
    for (int slot = 0; slot < PRINT3D_SLOTS; slot++)
        EXPECT_NE(Print3D.Texture[slot], nullptr);

    D3DTPrint3DFreeTextures();
    EXPECT_TRUE(Print3D.TexturesReleased);
    EXPECT_EQ(Print3D.Vertices, nullptr);
    for (int slot = 0; slot < PRINT3D_SLOTS; slot++)
    {
        EXPECT_EQ(Print3D.Texture[slot], nullptr);
        EXPECT_EQ(Print3D.SystemCopy[slot], nullptr);
    }
    D3DTPrint3DFreeTextures(); // a second release is harmless
}

TEST_F(Overlay, FailuresWriteTheirLineAndLeaveDrawingOff)
{
    struct Case
    {
        const char* call;
        int skip;
        const char* line;
    } cases[] = {
        {"IDirectDraw7::CreateSurface", 0, "UpLoad4444 : Unable to create surface\n"},
        {"IDirectDrawSurface7::Lock", 0, "UpLoad4444 : Lock failed\n"},
        {"IDirectDrawSurface7::Unlock", 0, ""},
        {"IDirectDraw7::CreateSurface", 1, "UpLoad4444 : CreateSurface failed\n"},
        {"IDirect3DDevice7::Load", 0, "UpLoad4444 : Load failed\n"},
        {"IDirectDraw7::CreateSurface", 8, "UpLoad4444 : Unable to create surface\n"}, // the font
        {"IDirect3DDevice7::Load", 4, "UpLoad4444 : Load failed\n"},                   // the font
    };
    std::string error;
    ASSERT_TRUE(dev.Create(640, 480, IID_IDirect3DRGBDevice, &error)) << error;
    int win = D3DTPrint3DMakeTextWindow(1.0f, 1.0f, 20, "Title", "Body");
    ASSERT_GT(win, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.call) + " after " + std::to_string(c.skip));
        PlatformExtClearDebug();
        PlatformExtFailCall(c.call, DDERR_GENERIC, c.skip, 1);
        EXPECT_FALSE(DTPrint3DInit(dev.device, dev.dd, 640, 480));
        PlatformExtClearFaults();
        EXPECT_STREQ(PlatformExtDebugText(), c.line);
        EXPECT_FALSE(Print3D.TexturesReady);

        PlatformExtClearDebug();
        int draws = PlatformExtCallCount("IDirect3DDevice7::DrawIndexedPrimitive");
        D3DTPrint3DDisplayWindow(win);
        D3DTPrint3DDrawText(0, 0.0f, 0, 0, 1.0f, 0xFFFFFFFF, "text");
        EXPECT_FALSE(D3DTPrint3DDrawPanel(0, 0xFFFFFFFF, 0, 0, 0, 10, 10));
        EXPECT_EQ(PlatformExtCallCount("IDirect3DDevice7::DrawIndexedPrimitive"), draws);
        EXPECT_STREQ(PlatformExtDebugText(),
                     "D3DTPrint3DDisplayWindow : You must call D3DTPrint3DSetTextures() "
                     "at least ONCE\nbefore using this function!!!\n");
    }
    // After failures the next initialisation still works and cleans up what was left.
    EXPECT_TRUE(DTPrint3DInit(dev.device, dev.dd, 640, 480));
}

// Every state the overlay touches, with a value different from what it sets.
struct RenderValue
{
    D3DRENDERSTATETYPE state;
    DWORD value;
};
struct StageValue
{
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
};
const RenderValue kRender[] = {
    {D3DRENDERSTATE_FOGENABLE, TRUE},         {D3DRENDERSTATE_ZENABLE, D3DZB_FALSE},
    {D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRENDERSTATE_SPECULARENABLE, TRUE},
    {D3DRENDERSTATE_ALPHABLENDENABLE, FALSE}, {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
    {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE}, {D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT},
};
const StageValue kStage[] = {
    {0, D3DTSS_TEXCOORDINDEX, 1},           {0, D3DTSS_COLOROP, D3DTOP_ADD},
    {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2}, {0, D3DTSS_COLORARG1, D3DTA_DIFFUSE},
    {0, D3DTSS_COLORARG2, D3DTA_TEXTURE},   {0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE},
    {0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE},   {0, D3DTSS_MAGFILTER, D3DTFG_POINT},
    {0, D3DTSS_MINFILTER, D3DTFN_POINT},    {1, D3DTSS_COLOROP, D3DTOP_MODULATE},
    {1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
};

class OverlayStates : public OverlayDeviceTest
{
  protected:
    LPDIRECTDRAWSURFACE7 sceneTexture = NULL;

    void SetUpStates()
    {
        for (const RenderValue& r : kRender)
            EXPECT_EQ(dev.device->SetRenderState(r.state, r.value), D3D_OK);
        for (const StageValue& s : kStage)
            EXPECT_EQ(dev.device->SetTextureStageState(s.stage, s.type, s.value), D3D_OK);
        sceneTexture = Print3D.SystemCopy[2]; // any texture that is not the overlay's current one
        ASSERT_EQ(dev.device->SetTexture(0, sceneTexture), D3D_OK);
    }
    void ExpectStatesUnchanged()
    {
        for (const RenderValue& r : kRender)
        {
            DWORD v = 0xDEAD;
            dev.device->GetRenderState(r.state, &v);
            EXPECT_EQ(v, r.value) << "render state " << r.state;
        }
        for (const StageValue& s : kStage)
        {
            DWORD v = 0xDEAD;
            dev.device->GetTextureStageState(s.stage, s.type, &v);
            EXPECT_EQ(v, s.value) << "stage " << s.stage << " state " << s.type;
        }
        LPDIRECTDRAWSURFACE7 t = NULL;
        dev.device->GetTexture(0, &t);
        EXPECT_EQ(t, sceneTexture);
        if (t)
        {
            // No reference was gained or lost along the way: ours (GetTexture) + the device's +
            // the overlay's own.
            t->AddRef();
            EXPECT_EQ(t->Release(), 3u);
            t->Release();
        }
    }
};

TEST_F(OverlayStates, SwapSetsTheOverlayStatesAndRestoresEveryOne)
{
    Open(640, 480);
    SetUpStates();
    D3DTPrint3DSwapRenderStates(0);
    const RenderValue set[] = {{D3DRENDERSTATE_ZENABLE, D3DZB_TRUE},
                               {D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS},
                               {D3DRENDERSTATE_FOGENABLE, FALSE},
                               {D3DRENDERSTATE_SPECULARENABLE, FALSE},
                               {D3DRENDERSTATE_ALPHABLENDENABLE, TRUE},
                               {D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
                               {D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA},
                               {D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD}};
    for (const RenderValue& r : set)
    {
        DWORD v;
        dev.device->GetRenderState(r.state, &v);
        EXPECT_EQ(v, r.value) << "render state " << r.state;
    }
    const StageValue stages[] = {
        {0, D3DTSS_TEXCOORDINDEX, 0},         {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
        {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE}, {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
        {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE}, {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
        {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE}, {0, D3DTSS_MAGFILTER, D3DTFG_LINEAR},
        {0, D3DTSS_MINFILTER, D3DTFN_LINEAR}, {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
        {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE}};
    for (const StageValue& s : stages)
    {
        DWORD v;
        dev.device->GetTextureStageState(s.stage, s.type, &v);
        EXPECT_EQ(v, s.value) << "stage " << s.stage << " state " << s.type;
    }
    D3DTPrint3DSwapRenderStates(1);
    ExpectStatesUnchanged();
    // A restore without a save changes nothing.
    D3DTPrint3DSwapRenderStates(1);
    ExpectStatesUnchanged();
}

TEST_F(OverlayStates, DisplayingAWindowLeavesEveryStateAsItWas)
{
    Open(640, 480);
    int win = D3DTPrint3DMakeTextWindow(1.0f, 1.333f, 50, "Title", "Some body text");
    SetUpStates();
    dev.device->BeginScene();
    D3DTPrint3DDisplayWindow(win);
    dev.device->EndScene();
    ExpectStatesUnchanged();
}

TEST_F(Overlay, DisplayDrawsOneCallPerPanelAndPerTextLine)
{
    Open(640, 480);
    int win = D3DTPrint3DMakeTextWindow(1.0f, 1.333f, 50, "Title", "one\ntwo\nthree");
    struct Case
    {
        DWORD commands;
        DWORD bodyBackground;
        int draws;
    } cases[] = {
        {0, 0xE02030FF, 2 + 1 + 3},                 // two panels, title, three lines
        {0, 0x002030FF, 1 + 1 + 3},                 // a body colour with alpha 0: no body panel
        {TEXTWIN_CMD_HIDE_BODY, 0xE02030FF, 1 + 1}, // title panel and title text
        {TEXTWIN_CMD_SHOW_BODY | TEXTWIN_CMD_NO_PANEL, 0xE02030FF, 1 + 3}, // text only
    };
    for (const Case& c : cases)
    {
        D3DTPrint3DChangeWindowFlags(win, c.commands);
        Print3DWindows[win].BodyBackground = c.bodyBackground;
        int before = PlatformExtCallCount("IDirect3DDevice7::DrawIndexedPrimitive");
        dev.device->BeginScene();
        D3DTPrint3DDisplayWindow(win);
        dev.device->EndScene();
        EXPECT_EQ(PlatformExtCallCount("IDirect3DDevice7::DrawIndexedPrimitive") - before, c.draws)
            << "commands " << c.commands;
    }
}

TEST_F(Overlay, PanelTextureFollowsTheFlagsAndTheDevice)
{
    Open(640, 480);
    DWORD win = D3DTPrint3DCreateWindow(10, 1);
    struct Case
    {
        DWORD flags;
        BOOL alphaPanels;
        int slot;
        DWORD blend;
    } cases[] = {
        {0, TRUE, 1, TRUE},
        {TEXTWIN_PLAIN_PANEL, TRUE, 2, TRUE},
        {TEXTWIN_OPAQUE, TRUE, 3, FALSE},
        {TEXTWIN_OPAQUE | TEXTWIN_PLAIN_PANEL, TRUE, 4, FALSE},
        {0, FALSE, 3, FALSE},
        {TEXTWIN_PLAIN_PANEL, FALSE, 4, FALSE},
    };
    for (const Case& c : cases)
    {
        Print3DWindows[win].Flags = TEXTWIN_ACTIVE | c.flags;
        Print3D.AlphaPanels = c.alphaPanels;
        dev.device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
        dev.device->BeginScene();
        EXPECT_TRUE(D3DTPrint3DDrawPanel(win, 0x80FFFFFF, 0.0f, 10, 10, 100, 50));
        dev.device->EndScene();
        LPDIRECTDRAWSURFACE7 t = NULL;
        dev.device->GetTexture(0, &t);
        EXPECT_EQ(t, Print3D.Texture[c.slot]) << "flags " << c.flags << " alpha " << c.alphaPanels;
        if (t)
            t->Release();
        DWORD blend;
        dev.device->GetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, &blend);
        EXPECT_EQ(blend, (DWORD)TRUE); // always left on
    }
    // Alpha 0: nothing drawn.
    int before = PlatformExtCallCount("IDirect3DDevice7::DrawIndexedPrimitive");
    EXPECT_FALSE(D3DTPrint3DDrawPanel(win, 0x00FFFFFF, 0.0f, 10, 10, 100, 50));
    EXPECT_EQ(PlatformExtCallCount("IDirect3DDevice7::DrawIndexedPrimitive"), before);
}

struct Quad
{
    float x0, y0, x1, y1, u0, v0, u1, v1;
};

Quad QuadAt(int i)
{
    const D3DTLVERTEX* v = &Print3D.Vertices[i * 4];
    return {v[0].sx, v[0].sy, v[3].sx, v[3].sy, v[0].tu, v[0].tv, v[3].tu, v[3].tv};
}

TEST_F(Overlay, GlyphQuadsOfBothFonts)
{
    Open(1024, 768);
    const float s = 1.6f;
    MarkVertices();
    D3DTPrint3DDrawText(0, 0.25f, 10, 20, 1.0f, 0x80112233, "A");
    ASSERT_EQ(QuadsWritten(), 1);
    Quad q = QuadAt(0);
    EXPECT_NEAR(q.x0, 10 * s, 1e-3);
    EXPECT_NEAR(q.y0, 20 * s, 1e-3);
    EXPECT_NEAR(q.x1 - q.x0, s * 255 * Print3DFontW['A'], 1e-3);
    EXPECT_NEAR(q.y1 - q.y0, s * 27, 1e-3);
    EXPECT_FLOAT_EQ(q.u0, Print3DFontU['A']);
    EXPECT_FLOAT_EQ(q.u1, Print3DFontU['A'] + Print3DFontW['A']);
    EXPECT_FLOAT_EQ(q.v0, Print3DFontV['A'] - PRINT3D_LARGE_TOP);
    EXPECT_FLOAT_EQ(q.v1, Print3DFontV['A'] - PRINT3D_LARGE_TOP - PRINT3D_LARGE_HEIGHT);
    const D3DTLVERTEX& v = Print3D.Vertices[0];
    EXPECT_FLOAT_EQ(v.sz, 0.25f);
    EXPECT_FLOAT_EQ(v.rhw, 0.75f);
    EXPECT_EQ(v.color, 0x80112233u);
    EXPECT_EQ(v.specular, 0u);

    MarkVertices();
    D3DTPrint3DDrawText(0, 0.0f, 10, 20, -1.0f, 0xFFFFFFFF, "A");
    q = QuadAt(0);
    EXPECT_NEAR(q.x1 - q.x0, s * 255 * Print3DFontWs['A'], 1e-3);
    EXPECT_NEAR(q.y1 - q.y0, s * 12, 1e-3);
    EXPECT_FLOAT_EQ(q.u0, Print3DFontUs['A']);
    EXPECT_FLOAT_EQ(q.v0, Print3DFontVs['A'] - PRINT3D_SMALL_TOP);
    EXPECT_FLOAT_EQ(q.v1, Print3DFontVs['A'] - PRINT3D_SMALL_TOP - PRINT3D_SMALL_HEIGHT);
}

TEST_F(Overlay, PenMovesBySpacesDigitsAndNewlines)
{
    Open(640, 480);
    const float a = 0.5f * 255;
    struct Case
    {
        const char* text;
        int quad;
        float x, y;
    } cases[] = {
        {"1A", 1, 100 + a * Print3DFontW['0'], 50}, // after a digit: the width of '0'
        {"A B", 1, 100 + a * Print3DFontW['A'] + 5, 50},
        {"AB", 1, 100 + a * Print3DFontW['A'], 50},
        {"  A", 0, 110, 50},                         // spaces before the first glyph
        {"\nA", 0, 100, 50 + 13.5f},                 // a leading newline moves down first
        {"AB\nC", 2, 100, 63.5f},                    // newline returns to the start
        {"A#B", 1, 100 + a * Print3DFontW['A'], 50}, // no glyph, no advance
    };
    for (const Case& c : cases)
    {
        MarkVertices();
        D3DTPrint3DDrawText(0, 0.0f, 100, 50, 0.5f, 0xFFFFFFFF, c.text);
        Quad q = QuadAt(c.quad);
        EXPECT_NEAR(q.x0, c.x, 1e-3) << c.text;
        EXPECT_NEAR(q.y0, c.y, 1e-3) << c.text;
    }
    // The digit quad keeps its own width.
    MarkVertices();
    D3DTPrint3DDrawText(0, 0.0f, 0, 0, 1.0f, 0xFFFFFFFF, "1");
    Quad q = QuadAt(0);
    EXPECT_NEAR(q.x1 - q.x0, 255 * Print3DFontW['1'], 1e-3);
}

TEST_F(Overlay, TextIsClippedAtTheWindowsRightAndBottomEdges)
{
    Open(640, 480);
    DWORD win = D3DTPrint3DCreateWindow(10, 1);
    Print3DWindow& w = Print3DWindows[win];
    w.X = 0;
    w.Y = 0;
    w.Width = 100;
    w.Height = 20;
    w.Flags &= ~(DWORD)TEXTWIN_SHOW_TITLE;
    const float ww = 255 * Print3DFontW['W']; // one 'W' at scale 1
    const float right = 94;

    MarkVertices();
    D3DTPrint3DDrawText(win, 0.0f, 6, 0, 1.0f, 0xFFFFFFFF, "WWWWWWWW");
    int expected = 0;
    for (float x = 6; x <= right; x += ww)
        expected++;
    ASSERT_EQ(QuadsWritten(), expected);
    Quad last = QuadAt(expected - 1);
    EXPECT_NEAR(last.x1, right, 1e-3);
    float cut = (right - last.x0) / ww;
    EXPECT_NEAR(last.u1 - last.u0, Print3DFontW['W'] * cut, 1e-5);

    // Bottom: 20 + 9 = 29 units; a glyph from 10 to 37 is cut, the next line skipped.
    MarkVertices();
    D3DTPrint3DDrawText(win, 0.0f, 6, 10, 1.0f, 0xFFFFFFFF, "A\nA");
    ASSERT_EQ(QuadsWritten(), 1);
    Quad q = QuadAt(0);
    EXPECT_NEAR(q.y1, 29, 1e-3);
    EXPECT_NEAR(q.v0 - q.v1, (19.0f / 27.0f) * PRINT3D_LARGE_CUT_HEIGHT, 1e-5);

    // With the title shown, the box grows by the title scale x 25.
    w.Flags |= TEXTWIN_SHOW_TITLE;
    w.TitleScale = 0.6f;
    MarkVertices();
    D3DTPrint3DDrawText(win, 0.0f, 6, 10, 1.0f, 0xFFFFFFFF, "A");
    EXPECT_NEAR(QuadAt(0).y1, 37, 1e-3); // 29 + 15 reaches past the glyph: uncut

    // Handle 0 is never clipped.
    MarkVertices();
    D3DTPrint3DDrawText(0, 0.0f, 6, 0, 1.0f, 0xFFFFFFFF, "WWWWWWWW");
    EXPECT_EQ(QuadsWritten(), 8);
}

TEST_F(Overlay, OneTextDrawsAtMost5000Glyphs)
{
    Open(640, 480);
    std::string text(7000, 'i');
    MarkVertices();
    D3DTPrint3DDrawText(0, 0.0f, 0, 0, 0.01f, 0xFFFFFFFF, text.c_str());
    EXPECT_EQ(QuadsWritten(), 5000);
}

TEST_F(Overlay, TitleHeightAndLineStepPlaceTheBody)
{
    Open(640, 480);
    int win = D3DTPrint3DMakeTextWindow(1.0f, 1.333f, 50, "T", "B");
    const Print3DWindow& w = Print3DWindows[win];
    MarkVertices();
    dev.device->BeginScene();
    D3DTPrint3DDisplayWindow(win);
    dev.device->EndScene();
    // The last text drawn is the body's first line: 0.6 x 23.5 + 16 = 30.1 below the top, + 6.
    Quad q = QuadAt(0);
    EXPECT_NEAR(q.x0, w.X + 6, 1e-3);
    EXPECT_NEAR(q.y0, w.Y + 30.1f + 6, 1e-3);

    // A negative title scale gives a 24-unit title.
    Print3DWindows[win].TitleScale = -1.0f;
    MarkVertices();
    dev.device->BeginScene();
    D3DTPrint3DDisplayWindow(win);
    dev.device->EndScene();
    EXPECT_NEAR(QuadAt(0).y0, w.Y + 24 + 6, 1e-3);

    // Lines step by body scale x 29, or 12 with the small font; the last text drawn is line 1.
    D3DTPrint3DWriteWindowText(win, "\nC");
    const float steps[] = {0.5f * 29, 12};
    const float scales[] = {0.5f, -1.0f};
    for (int i = 0; i < 2; i++)
    {
        Print3DWindows[win].BodyScale = scales[i];
        MarkVertices();
        dev.device->BeginScene();
        D3DTPrint3DDisplayWindow(win);
        dev.device->EndScene();
        EXPECT_NEAR(QuadAt(0).y0, w.Y + 24 + 6 + steps[i], 1e-3) << "body scale " << scales[i];
        EXPECT_NEAR(QuadAt(0).u0, scales[i] < 0 ? Print3DFontUs['C'] : Print3DFontU['C'], 1e-6);
    }
}

} // namespace
