// The demo application's callbacks on a real headless device: the pages and the menu
// commands, what InitView creates and FreeView releases, and what one frame draws.
#include <gtest/gtest.h>

#include "d3d_fixture.h"
#include "d3dtgeometry.h"
#include "model.h"
#include "resource.h"
#include "scene_app.h"
#include "shading.h"
#include "shell.h"
#include "shell_state.h"

#include <math.h>
#include <string>
#include <vector>

namespace
{

const int TotalStrips = 949 + 67 + 66 + 65 + 36;

void ResetScene(void)
{
    Scene.CurrentPage = 0;
    Scene.ShowText = 1;
    Scene.Eye = Scene.BaseEye;
    Scene.LookAt = Scene.BaseLookAt;
}

int CountOf(const std::string& text, const std::string& line)
{
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        n++;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Pages and commands
// ---------------------------------------------------------------------------------------------

TEST(SceneAppPages, CommandsStepThroughThePagesAndToggleTheText)
{
    struct Case
    {
        int startPage;
        UINT message;
        WPARAM wParam;
        int page;
        DWORD showText;
    } cases[] = {
        {0, WM_COMMAND, IDM_NEXT_PAGE, 1, 1},
        {2, WM_COMMAND, IDM_NEXT_PAGE, 3, 1},
        {3, WM_COMMAND, IDM_NEXT_PAGE, 0, 1}, // past the last page: the title page
        {1, WM_COMMAND, IDM_PREVIOUS_PAGE, 0, 1},
        {0, WM_COMMAND, IDM_PREVIOUS_PAGE, 3, 1}, // before the title page: the last page
        {2, WM_COMMAND, IDM_TOGGLE_HELP, 2, 0},
        {1, WM_COMMAND, MAKEWPARAM(IDM_NEXT_PAGE, 1), 2, 1}, // accelerator: high word 1
        {1, WM_COMMAND, 40006, 1, 1},                        // not ours
        {1, WM_KEYDOWN, IDM_NEXT_PAGE, 1, 1},                // only WM_COMMAND counts
        {1, WM_SYSCOMMAND, IDM_TOGGLE_HELP, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "page " << c.startPage << " message " << c.message
                                        << " wParam " << c.wParam);
        ResetScene();
        Scene.CurrentPage = c.startPage;
        HandleUserMessage(NULL, c.message, c.wParam, 0);
        EXPECT_EQ(c.page, Scene.CurrentPage);
        EXPECT_EQ(c.showText, Scene.ShowText);
    }
}

TEST(SceneAppPages, HiddenTextKeepsPageChanges)
{
    ResetScene();
    HandleUserMessage(NULL, WM_COMMAND, IDM_TOGGLE_HELP, 0);
    HandleUserMessage(NULL, WM_COMMAND, IDM_NEXT_PAGE, 0);
    HandleUserMessage(NULL, WM_COMMAND, IDM_NEXT_PAGE, 0);
    EXPECT_EQ(0u, Scene.ShowText);
    HandleUserMessage(NULL, WM_COMMAND, IDM_TOGGLE_HELP, 0);
    EXPECT_EQ(1u, Scene.ShowText);
    EXPECT_EQ(2, Scene.CurrentPage);
}

TEST(SceneAppPages, EachPageChoosesItsStagesAndTexts)
{
    struct Case
    {
        int page;
        BOOL specular, twinkles;
        const char* title;
        const char* bodyStart;
    } cases[] = {
        {0, TRUE, TRUE, "GLIMMERINE Chrome Wrapping", NULL},
        {1, FALSE, FALSE, "GLIMMERINE Chrome Wrapping (1 of 3)", "This shows environment mapping."},
        {2, TRUE, FALSE, "GLIMMERINE Chrome Wrapping (2 of 3)",
         "Here, specular highlights have been added."},
        {3, TRUE, TRUE, "GLIMMERINE Chrome Wrapping (3 of 3)",
         "Now 'glimmerines' have been added.\n\nEach vertex"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(c.specular, ScenePageHasSpecular(c.page));
        EXPECT_EQ(c.twinkles, ScenePageHasTwinkles(c.page));
        EXPECT_STREQ(c.title, ScenePageTitle(c.page));
        if (c.bodyStart)
            EXPECT_EQ(0, strncmp(c.bodyStart, ScenePageBody(c.page), strlen(c.bodyStart)));
        else
            EXPECT_EQ(nullptr, ScenePageBody(c.page));
    }
    EXPECT_STREQ(
        "Now 'glimmerines' have been added.\n\nEach vertex of the model is checked for a large "
        "specular value, and a 'twinkle' polygon is additively rendered, with size and "
        "intensity relative to the vertex specular brightness.",
        ScenePageBody(3));
}

TEST(SceneAppSetup, GivesTheShellItsTitleResourcesAndPreferences)
{
    PlatformExtReset();
    D3DFEInitialiseVariables();
    Scene.Eye.y = 0.0f;
    SetupApplication(GetModuleHandleA(NULL), NULL, (LPSTR) "");
    EXPECT_STREQ("GLIMMERINE Chrome Wrapping", Shell.Caption);
    EXPECT_EQ(104u, Shell.PreferenceFlags & 104u);
    EXPECT_NE(nullptr, (void*)Shell.ApplicationMenu);
    EXPECT_NE(nullptr, (void*)Shell.ApplicationAccelerators);
    EXPECT_NE(nullptr, (void*)Shell.Icon);
    EXPECT_FLOAT_EQ(-8.791641f, Scene.Eye.y);

    // The menu: one popup with the three page commands, their keys named after a tab.
    ASSERT_EQ(1, GetMenuItemCount(Shell.ApplicationMenu));
    char text[64];
    GetMenuStringA(Shell.ApplicationMenu, 0, text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ("&Options", text);
    HMENU options = GetSubMenu(Shell.ApplicationMenu, 0);
    ASSERT_EQ(3, GetMenuItemCount(options));
    const struct
    {
        UINT id;
        const char* text;
    } items[] = {{40003, "Toggle &Help Window\tF3"},
                 {40004, "&Next Page\tF2"},
                 {40005, "&Previous Page\tF1"}};
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(items[i].id, GetMenuItemID(options, i));
        GetMenuStringA(options, i, text, sizeof(text), MF_BYPOSITION);
        EXPECT_STREQ(items[i].text, text);
    }

    // The keys: F3, F2, F1, virtual keys without menu-bar inversion.
    ACCEL keys[8];
    ASSERT_EQ(3, CopyAcceleratorTableA(Shell.ApplicationAccelerators, keys, 8));
    const WORD vk[3] = {VK_F3, VK_F2, VK_F1};
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(vk[i], keys[i].key);
        EXPECT_EQ(40003 + i, keys[i].cmd);
        EXPECT_EQ(FVIRTKEY | FNOINVERT, keys[i].fVirt & (FVIRTKEY | FNOINVERT));
    }
    PlatformExtReset();
}

// ---------------------------------------------------------------------------------------------
// Per-device resources and frames
// ---------------------------------------------------------------------------------------------

class SceneViewTest : public D3DFixture
{
  protected:
    void SetUp() override
    {
        D3DFixture::SetUp();
        ResetScene();
        PlatformExtCaptureDebug(TRUE);
        PlatformExtQuietDebug(TRUE);
        PlatformExtSetVirtualClock(16);
        PlatformExtClearDebug();
    }

    void TearDown() override
    {
        FreeView();
        D3DFixture::TearDown();
    }

    DWORD State(D3DRENDERSTATETYPE s)
    {
        DWORD v = 0xDEAD;
        device->GetRenderState(s, &v);
        return v;
    }

    // Highlight vertices of the last frame: those whose specular colour bytes are not 0, and
    // those of them bright enough to draw a twinkle.
    void CountHighlights(int* lit, int* drawn)
    {
        *lit = *drawn = 0;
        for (int i = 0; i < SCENE_OBJECT_SLOTS; i++)
        {
            void* data = NULL;
            ASSERT_EQ(D3D_OK, Scene.VertexBuffers[i]->Lock(DDLOCK_WRITEONLY, &data, NULL));
            const D3DTLVERTEX* v = (const D3DTLVERTEX*)data;
            for (int k = 0; k < SceneObjects[i].nNumVertex; k++)
            {
                DWORD s = v[k].specular;
                if (s & 0xFFFFFF)
                {
                    (*lit)++;
                    if (((s >> 16) & 255) + ((s >> 8) & 255) + (s & 255) > 6)
                        (*drawn)++;
                }
            }
            Scene.VertexBuffers[i]->Unlock();
        }
    }
};

TEST_F(SceneViewTest, InitViewMakesTheDeviceResources)
{
    ASSERT_TRUE(InitView(dd, d3d, device, 640, 480));
    EXPECT_EQ(640u, Scene.Width);
    EXPECT_EQ(480u, Scene.Height);

    const float corners[4][4] = {{0, 0, 0, 0}, {640, 0, 1, 0}, {0, 480, 0, 1}, {640, 480, 1, 1}};
    for (int i = 0; i < 4; i++)
    {
        const D3DTLVERTEX& v = Scene.BackgroundQuad[i];
        EXPECT_EQ(corners[i][0], v.sx);
        EXPECT_EQ(corners[i][1], v.sy);
        EXPECT_EQ(1.0f, v.sz);
        EXPECT_EQ(0.5f, v.rhw);
        EXPECT_EQ(0x00FFFFFFu, v.color);
        EXPECT_EQ(0u, v.specular);
        EXPECT_EQ(corners[i][2], v.tu);
        EXPECT_EQ(corners[i][3], v.tv);
    }

    EXPECT_EQ(1u, State(D3DRENDERSTATE_DITHERENABLE));
    EXPECT_EQ(1u, State(D3DRENDERSTATE_SPECULARENABLE));
    EXPECT_EQ(0u, State(D3DRENDERSTATE_CLIPPING));
    EXPECT_EQ(0u, State(D3DRENDERSTATE_LIGHTING));
    EXPECT_EQ(0u, State(D3DRENDERSTATE_EXTENTS));
    // The software device blends ONE + ONE: twinkles are added.
    EXPECT_EQ((DWORD)D3DBLEND_ONE, State(D3DRENDERSTATE_SRCBLEND));
    EXPECT_EQ((DWORD)D3DBLEND_ONE, State(D3DRENDERSTATE_DESTBLEND));
    DWORD filter = 0;
    device->GetTextureStageState(0, D3DTSS_MAGFILTER, &filter);
    EXPECT_EQ((DWORD)D3DTFG_LINEAR, filter);
    device->GetTextureStageState(0, D3DTSS_MINFILTER, &filter);
    EXPECT_EQ((DWORD)D3DTFN_LINEAR, filter);

    for (int i = 0; i < SCENE_OBJECT_SLOTS; i++)
    {
        SCOPED_TRACE(i);
        ASSERT_NE(nullptr, Scene.VertexBuffers[i]);
        D3DVERTEXBUFFERDESC desc = {};
        desc.dwSize = sizeof(desc);
        ASSERT_EQ(D3D_OK, Scene.VertexBuffers[i]->GetVertexBufferDesc(&desc));
        EXPECT_EQ((DWORD)D3DFVF_TLVERTEX, desc.dwFVF);
        EXPECT_EQ((DWORD)SceneObjects[i].nNumVertex, desc.dwNumVertices);
        EXPECT_TRUE(desc.dwCaps & D3DVBCAPS_SYSTEMMEMORY);
    }

    struct
    {
        LPDIRECTDRAWSURFACE7 surface;
        DWORD size;
        bool mipmaps;
    } textures[] = {{Scene.BackgroundTexture, 256, false},
                    {Scene.EnvironmentTexture, 256, true},
                    {Scene.FlareTexture, 128, false}};
    for (auto& t : textures)
    {
        ASSERT_NE(nullptr, t.surface);
        DDSURFACEDESC2 sd = {};
        sd.dwSize = sizeof(sd);
        ASSERT_EQ(DD_OK, t.surface->GetSurfaceDesc(&sd));
        EXPECT_EQ(t.size, sd.dwWidth);
        EXPECT_EQ(t.size, sd.dwHeight);
        EXPECT_EQ(t.mipmaps, (sd.ddsCaps.dwCaps & DDSCAPS_MIPMAP) != 0);
        EXPECT_LE(sd.ddpfPixelFormat.dwRGBBitCount, 16u);
    }

    for (int page = 0; page < SCENE_PAGE_COUNT; page++)
    {
        EXPECT_GT(Scene.TextWindows[page], 0);
        for (int other = 0; other < page; other++)
            EXPECT_NE(Scene.TextWindows[other], Scene.TextWindows[page]);
    }
}

TEST_F(SceneViewTest, WithoutAdditiveBlendingTheFlareIsItsOwnOpacity)
{
    // Caps that cannot be read count as caps without ONE for both blend factors.
    PlatformExtFailNext("IDirect3DDevice7::GetCaps", DDERR_GENERIC);
    ASSERT_TRUE(InitView(dd, d3d, device, 640, 480));
    EXPECT_EQ((DWORD)D3DBLEND_SRCALPHA, State(D3DRENDERSTATE_SRCBLEND));
    EXPECT_EQ((DWORD)D3DBLEND_INVSRCALPHA, State(D3DRENDERSTATE_DESTBLEND));
    ASSERT_NE(nullptr, Scene.FlareTexture);
    DDSURFACEDESC2 sd = {};
    sd.dwSize = sizeof(sd);
    ASSERT_EQ(DD_OK, Scene.FlareTexture->GetSurfaceDesc(&sd));
    EXPECT_TRUE(sd.ddpfPixelFormat.dwFlags & DDPF_ALPHAPIXELS);
    EXPECT_LE(sd.ddpfPixelFormat.dwRGBBitCount, 16u);
}

TEST_F(SceneViewTest, FreeViewReleasesEverythingAndMayRunTwice)
{
    ASSERT_TRUE(InitView(dd, d3d, device, 640, 480));
    FreeView();
    for (int i = 0; i < SCENE_OBJECT_SLOTS; i++)
        EXPECT_EQ(nullptr, Scene.VertexBuffers[i]);
    EXPECT_EQ(nullptr, Scene.BackgroundTexture);
    EXPECT_EQ(nullptr, Scene.EnvironmentTexture);
    EXPECT_EQ(nullptr, Scene.FlareTexture);
    for (int page = 0; page < SCENE_PAGE_COUNT; page++)
        EXPECT_EQ(0, Scene.TextWindows[page]);
    FreeView();

    // A second lifetime on another size: the background follows it.
    ASSERT_TRUE(InitView(dd, d3d, device, 320, 200));
    EXPECT_EQ(320.0f, Scene.BackgroundQuad[3].sx);
    EXPECT_EQ(200.0f, Scene.BackgroundQuad[3].sy);
    EXPECT_EQ(320.0f, Scene.BackgroundQuad[1].sx);
    EXPECT_EQ(0.0f, Scene.BackgroundQuad[1].sy);
}

TEST_F(SceneViewTest, MissingTexturesDoNotFailTheSetUp)
{
    // No texture formats: no picture can be loaded; the frame then draws untextured.
    PlatformExtFailNext("IDirect3DDevice7::EnumTextureFormats", DDERR_GENERIC);
    ASSERT_TRUE(InitView(dd, d3d, device, 640, 480));
    EXPECT_EQ(nullptr, Scene.BackgroundTexture);
    EXPECT_EQ(nullptr, Scene.EnvironmentTexture);
    EXPECT_EQ(nullptr, Scene.FlareTexture);
    EXPECT_TRUE(RenderScene(device));
}

TEST_F(SceneViewTest, VertexBufferThatCannotBeMadeFailsTheSetUp)
{
    PlatformExtFailCall("IDirect3D7::CreateVertexBuffer", DDERR_OUTOFMEMORY, 2, 1);
    EXPECT_FALSE(InitView(dd, d3d, device, 640, 480));
    EXPECT_EQ(1,
              CountOf(PlatformExtDebugText(), "InitView : Vertex buffer could not be created\n"));
    for (int i = 0; i < SCENE_OBJECT_SLOTS; i++)
        EXPECT_EQ(nullptr, Scene.VertexBuffers[i]);
}

TEST_F(SceneViewTest, EachPageDrawsItsStages)
{
    ASSERT_TRUE(InitView(dd, d3d, device, 640, 480));
    Scene.ShowText = 0; // only the scene's own draws
    struct Case
    {
        int page;
        bool highlights, twinkles;
    } cases[] = {{0, true, true}, {1, false, false}, {2, true, false}, {3, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.page);
        Scene.CurrentPage = c.page;
        PlatformExtClearFaults();
        EXPECT_TRUE(RenderScene(device));
        EXPECT_EQ(TotalStrips, PlatformExtCallCount("IDirect3DDevice7::DrawIndexedPrimitiveVB"));
        int lit = 0, drawn = 0;
        CountHighlights(&lit, &drawn);
        if (c.highlights)
            EXPECT_GT(drawn, 0);
        else
            EXPECT_EQ(0, lit);
        // The background quad, then one square per bright highlight on the twinkle pages.
        EXPECT_EQ(1 + (c.twinkles ? drawn : 0),
                  PlatformExtCallCount("IDirect3DDevice7::DrawPrimitive"));
        EXPECT_EQ(0u, State(D3DRENDERSTATE_ALPHABLENDENABLE));
    }
}

TEST_F(SceneViewTest, EyeBobsWithTheTickCount)
{
    ASSERT_TRUE(InitView(dd, d3d, device, 640, 480));
    PlatformExtAdvanceClock(1571); // about a quarter turn of the swing
    DWORD t = GetTickCount();
    RenderScene(device);
    float expect = -8.791641f * (float)(1.0 + 0.1 * sin(0.001 * t));
    EXPECT_NEAR(expect, Scene.Eye.y, 1e-5);
    EXPECT_EQ(14.64708f, Scene.Eye.x);
    EXPECT_EQ(-13.67533f, Scene.Eye.z);
    EXPECT_EQ(0.0f, Scene.LookAt.y);
    // The eye stays within its swing.
    EXPECT_GE(Scene.Eye.y, -9.670806f);
    EXPECT_LE(Scene.Eye.y, -7.912476f);
}

TEST_F(SceneViewTest, OnlyThePropellerTurns)
{
    ASSERT_TRUE(InitView(dd, d3d, device, 640, 480));
    Scene.ShowText = 0;
    PlatformExtAdvanceClock(1000); // a turn of about one radian
    DWORD t = GetTickCount();
    RenderScene(device);
    // Object 0 projects as it stands; objects 1 to 4 turned about X by 0.001 x t radians.
    D3DMATRIX still, turned;
    MatrixIdentity(&still);
    MatrixIdentity(&turned);
    MatrixRotate(&turned, (float)(0.001 * t), 0.0f, 0.0f);
    for (int i = 0; i < SCENE_OBJECT_SLOTS; i++)
    {
        SCOPED_TRACE(i);
        D3DTLVERTEX expect[2], wrong[2];
        TransformVertices(i == 0 ? &still : &turned, 2, SceneObjects[i].pVertex, expect, 640, 480,
                          &Scene.Eye, &Scene.LookAt, 0.0f, 5.0f, 100.0f, 0.7854f, 0.0f);
        TransformVertices(i == 0 ? &turned : &still, 2, SceneObjects[i].pVertex, wrong, 640, 480,
                          &Scene.Eye, &Scene.LookAt, 0.0f, 5.0f, 100.0f, 0.7854f, 0.0f);
        void* data = NULL;
        ASSERT_EQ(D3D_OK, Scene.VertexBuffers[i]->Lock(DDLOCK_WRITEONLY, &data, NULL));
        const D3DTLVERTEX* v = (const D3DTLVERTEX*)data;
        for (int k = 0; k < 2; k++)
        {
            EXPECT_NEAR(expect[k].sx, v[k].sx, 1e-3);
            EXPECT_NEAR(expect[k].sy, v[k].sy, 1e-3);
            EXPECT_GT(fabs(wrong[k].sx - v[k].sx) + fabs(wrong[k].sy - v[k].sy), 1.0);
        }
        Scene.VertexBuffers[i]->Unlock();
    }
}

// The angle of a tick count, worked out in long double: the reference for the turns below.
double ReferenceTurn(unsigned long long ticks)
{
    const long double turn = 6.283185307179586476925286766559L;
    return (double)fmodl(0.001L * (long double)ticks, turn);
}

const DWORD Day = 24u * 60u * 60u * 1000u;

// Frame to frame the propeller turns 0.016 radian on a 16 ms clock, whatever the uptime:
// after six days a float angle of 0.001 x ticks only moves in steps of 1/16 radian.
TEST(SceneTurn, AngleStepsEvenlyAtAnyUptime)
{
    const DWORD starts[] = {
        0, 1000, Day, 6 * Day + 4321, 7 * Day, 30 * Day + 17, 0xFFFFFFFFu - 200};
    for (DWORD start : starts)
    {
        SCOPED_TRACE(start);
        for (DWORD t = start; t < start + 160; t += 16)
        {
            float a = SceneTurnAngle(t), b = SceneTurnAngle(t + 16);
            EXPECT_GE(a, 0.0f);
            EXPECT_LT(a, 6.2831855f);
            EXPECT_NEAR(ReferenceTurn(t), a, 1e-6);
            double step = fmod((double)b - (double)a + 6.283185307179586, 6.283185307179586);
            EXPECT_NEAR(0.016, step, 2e-6) << "at tick " << t;
        }
    }
}

// The frame itself: after days of uptime the blades stand where the exact angle puts them,
// and the eye where the exact phase of its swing does, frame after frame.
TEST_F(SceneViewTest, PropellerAndEyeFollowTheExactAngleAfterDaysOfUptime)
{
    ASSERT_TRUE(InitView(dd, d3d, device, 640, 480));
    Scene.ShowText = 0;
    PlatformExtAdvanceClock(7 * Day);
    for (int frame = 0; frame < 4; frame++)
    {
        SCOPED_TRACE(frame);
        DWORD t = GetTickCount();
        EXPECT_GE(t, 7 * Day);
        RenderScene(device);
        EXPECT_NEAR(-8.791641 * (1.0 + 0.1 * sin(ReferenceTurn(t))), Scene.Eye.y, 1e-5);
        D3DMATRIX turned;
        MatrixIdentity(&turned);
        MatrixRotate(&turned, (float)ReferenceTurn(t), 0.0f, 0.0f);
        const SceneObject& blade = SceneObjects[1];
        std::vector<D3DTLVERTEX> expect(blade.nNumVertex);
        TransformVertices(&turned, blade.nNumVertex, blade.pVertex, expect.data(), 640, 480,
                          &Scene.Eye, &Scene.LookAt, 0.0f, 5.0f, 100.0f, 0.7854f, 0.0f);
        void* data = NULL;
        ASSERT_EQ(D3D_OK, Scene.VertexBuffers[1]->Lock(DDLOCK_WRITEONLY, &data, NULL));
        const D3DTLVERTEX* v = (const D3DTLVERTEX*)data;
        double worst = 0;
        for (int k = 0; k < blade.nNumVertex; k++)
            worst = fmax(worst, fabs(expect[k].sx - v[k].sx) + fabs(expect[k].sy - v[k].sy));
        Scene.VertexBuffers[1]->Unlock();
        EXPECT_LT(worst, 0.01) << "pixels off the exact angle at tick " << t;
        PlatformExtAdvanceClock(16);
    }
}

TEST_F(SceneViewTest, FailedStripFailsTheFrameButTheRestIsDrawn)
{
    ASSERT_TRUE(InitView(dd, d3d, device, 640, 480));
    PlatformExtClearFaults();
    PlatformExtClearDebug();
    PlatformExtFailCall("IDirect3DDevice7::DrawIndexedPrimitiveVB", DDERR_GENERIC, 10, 2);
    EXPECT_FALSE(RenderScene(device));
    EXPECT_EQ(TotalStrips, PlatformExtCallCount("IDirect3DDevice7::DrawIndexedPrimitiveVB"));
    EXPECT_EQ(2,
              CountOf(PlatformExtDebugText(), "DrawIndexedPrimitiveVB for object strip failed\n"));
    // The next frame is whole again.
    EXPECT_TRUE(RenderScene(device));
}

TEST_F(SceneViewTest, ObjectWhoseBufferDoesNotLockIsLeftOut)
{
    ASSERT_TRUE(InitView(dd, d3d, device, 640, 480));
    Scene.ShowText = 0;
    Scene.CurrentPage = 1;
    PlatformExtClearFaults();
    // The first lock of the frame is the last object's (36 strips).
    PlatformExtFailNext("IDirect3DVertexBuffer7::Lock", DDERR_SURFACEBUSY);
    EXPECT_TRUE(RenderScene(device));
    EXPECT_EQ(TotalStrips - 36, PlatformExtCallCount("IDirect3DDevice7::DrawIndexedPrimitiveVB"));
}

TEST_F(SceneViewTest, TextWindowOfThePageIsDrawnWhenShown)
{
    ASSERT_TRUE(InitView(dd, d3d, device, 640, 480));
    Scene.CurrentPage = 3;
    device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    RenderScene(device);
    DWORD shown = D3DTestReadPixel(target, 20, 60); // inside the body panel of page 3
    Scene.ShowText = 0;
    device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    RenderScene(device);
    DWORD hidden = D3DTestReadPixel(target, 20, 60);
    EXPECT_NE(shown, hidden);
}

} // namespace
