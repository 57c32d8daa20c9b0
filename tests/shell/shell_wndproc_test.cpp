// The window procedure: keys, commands, size, activation, desktop changes and painting.
#include "shell_fixture.h"

#include "case_name.h"

#include <vector>

using WindowProcTest = ShellRunTest;

// A script of actions, one per frame number, run from inside RenderScene.
typedef void (*Action)(void);
static Action s_Script[64];
static void RunScript(int n)
{
    if (n < 64 && s_Script[n])
        s_Script[n]();
}

class ScriptTest : public ShellRunTest
{
  protected:
    void SetUp() override
    {
        ShellRunTest::SetUp();
        memset(s_Script, 0, sizeof(s_Script));
        TestApp.frame = RunScript;
    }
    void At(int frame, Action action) { s_Script[frame] = action; }
};

static void Exit(void)
{
    PostShellCommand(ID_EXIT);
}

// ---------------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------------
TEST_F(ScriptTest, TabWritesTheInformationLineInAWindow)
{
    At(2, [] { PlatformExtPressKey(VK_TAB, FALSE); });
    At(4, Exit);
    EXPECT_EQ(0, Run(""));
    EXPECT_TRUE(DebugHas("640x480x32  Z     0 fps\n")) << DebugText();
}

TEST_F(ScriptTest, TabWritesTheInformationLineInFullScreen)
{
    TestApp.flags = 0;
    At(2, [] { PlatformExtPressKey(VK_TAB, FALSE); });
    At(4, Exit);
    EXPECT_EQ(0, Run("-FULLSCREEN -BUFFER=3"));
    EXPECT_TRUE(DebugHas("640x480x16     TB   0 fps\n")) << DebugText(); // the default mode
}

TEST_F(ScriptTest, EscapeEndsWithZero)
{
    At(3, [] { PlatformExtPressKey(VK_ESCAPE, FALSE); });
    EXPECT_EQ(0, Run("-AUTOKILL"));
    EXPECT_EQ(3, TestAppCalls.renderCalls);
}

TEST_F(ScriptTest, AltF4EndsWithZero)
{
    At(3, [] { PostMessageA(Shell.Window, WM_SYSCOMMAND, SC_CLOSE, 0); });
    EXPECT_EQ(0, Run("-AUTOKILL"));
    EXPECT_EQ(3, TestAppCalls.renderCalls);
    EXPECT_EQ(1, TestAppCount(TESTAPP_FREEVIEW));
}

TEST_F(ScriptTest, F4TogglesVSyncWithoutRecreation)
{
    At(2, [] { PlatformExtPressKey(VK_F4, FALSE); });
    At(3,
       []
       {
           EXPECT_FALSE(Shell.VSyncEnabled);
           EXPECT_EQ(0u, GetMenuState(Shell.BufferingMenu, ID_VSYNC, MF_BYCOMMAND) & MF_CHECKED);
           PlatformExtPressKey(VK_F4, FALSE);
       });
    At(4,
       []
       {
           EXPECT_TRUE(Shell.VSyncEnabled);
           EXPECT_EQ((UINT)MF_CHECKED,
                     GetMenuState(Shell.BufferingMenu, ID_VSYNC, MF_BYCOMMAND) & MF_CHECKED);
           Exit();
       });
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(1, TestAppCount(TESTAPP_INITVIEW));
}

TEST_F(ScriptTest, F4WithoutFlipNoVSyncDoesNothing)
{
    At(2,
       []
       {
           Drivers[0].halCaps.dwCaps2 &= ~(DWORD)DDCAPS2_FLIPNOVSYNC;
           PlatformExtPressKey(VK_F4, FALSE);
       });
    At(3,
       []
       {
           EXPECT_TRUE(Shell.VSyncEnabled);
           Exit();
       });
    EXPECT_EQ(0, Run(""));
}

TEST_F(ScriptTest, F5RecreatesWithTheZBufferInverted)
{
    At(2, [] { PlatformExtPressKey(VK_F5, FALSE); });
    At(3,
       []
       {
           EXPECT_FALSE(Shell.ZBufferEnabled);
           EXPECT_EQ(nullptr, Shell.ZBuffer);
           PlatformExtPressKey(VK_F5, FALSE);
       });
    At(4,
       []
       {
           EXPECT_TRUE(Shell.ZBufferEnabled);
           EXPECT_NE(nullptr, Shell.ZBuffer);
           Exit();
       });
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(3, TestAppCount(TESTAPP_INITVIEW));
    EXPECT_EQ(3, TestAppCount(TESTAPP_FREEVIEW));
}

struct FixedZBufferCase
{
    const char* name;
    DWORD flag;
};

class FixedZBufferTest : public ScriptTest, public ::testing::WithParamInterface<FixedZBufferCase>
{
};

TEST_P(FixedZBufferTest, F5IsIgnored)
{
    const DWORD flag = GetParam().flag;
    TestApp.flags |= flag;
    At(2, [] { PlatformExtPressKey(VK_F5, FALSE); });
    At(3, Exit);
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(1, TestAppCount(TESTAPP_INITVIEW)) << std::hex << flag;
    EXPECT_TRUE(Shell.ZBufferEnabled);
}

const FixedZBufferCase kFixedZBuffers[] = {
    {"FixedZBuffer", PREF_FIXED_ZBUFFER},
    {"ForceZBuffer", PREF_FORCE_ZBUFFER},
    {"NoMenus", PREF_NO_MENUS},
};
INSTANTIATE_TEST_SUITE_P(WindowProc, FixedZBufferTest, ::testing::ValuesIn(kFixedZBuffers),
                         CaseName());

TEST_F(ScriptTest, F6TogglesClearing)
{
    At(2, [] { PlatformExtPressKey(VK_F6, FALSE); });
    At(3,
       []
       {
           EXPECT_FALSE(Shell.ClearEnabled);
           Exit();
       });
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(1, TestAppCount(TESTAPP_INITVIEW));
}

TEST_F(ScriptTest, F6IsIgnoredUnderForcedClearing)
{
    TestApp.flags |= PREF_FORCE_CLEAR;
    At(2, [] { PlatformExtPressKey(VK_F6, FALSE); });
    At(3,
       []
       {
           EXPECT_TRUE(Shell.ClearEnabled);
           Exit();
       });
    EXPECT_EQ(0, Run(""));
}

TEST_F(ScriptTest, F12CapturesIntoTheCaptureDirectory)
{
    static std::string dir;
    dir = TempDirectory();
    At(2, [] { PlatformExtPressKey(VK_F12, FALSE); });
    At(3, Exit);
    std::string line = "-CAPTURE_DIR=" + dir.substr(0, dir.size() - 1);
    EXPECT_EQ(0, Run(line.c_str()));
    EXPECT_TRUE(DebugHas("Trevalon : Screen capture occuring\nTrevalon : Saving " + dir +
                         "Screen00.bmp\n"));
    EXPECT_TRUE(DebugHas("Trevalon : Screen capture successful\n"));
    EXPECT_EQ(54 + 640 * 480 * 3, FileSize(dir + "Screen00.bmp"));
}

TEST_F(ScriptTest, AltEnterGoesToFullScreenAndBack)
{
    At(2, [] { PlatformExtPressKey(VK_RETURN, TRUE); });
    At(3,
       []
       {
           EXPECT_TRUE(Shell.FullScreen);
           EXPECT_EQ(FindDisplayMode(0, 640, 480, Shell.DesktopBitsPerPixel), Shell.CurrentMode);
           EXPECT_EQ(nullptr, Shell.Clipper);
           PlatformExtPressKey(VK_RETURN, TRUE);
       });
    At(4,
       []
       {
           EXPECT_FALSE(Shell.FullScreen);
           EXPECT_NE(nullptr, Shell.Clipper);
           Exit();
       });
    EXPECT_EQ(0, Run(""));
    ASSERT_EQ(3, TestAppCount(TESTAPP_INITVIEW));
    EXPECT_EQ(640u, TestAppCalls.events[3].width); // second InitView: full screen 640x480
}

// ---------------------------------------------------------------------------------------------
// Menu commands
// ---------------------------------------------------------------------------------------------
TEST_F(ScriptTest, ChoosingTheCurrentSettingDoesNothingExceptForTheMode)
{
    At(2,
       []
       {
           PostShellCommand(ID_DRIVER_FIRST + Shell.CurrentDriver);
           PostShellCommand(ID_DEVICE_FIRST + Shell.CurrentDevice);
           PostShellCommand(ID_ZFORMAT_FIRST + Shell.CurrentZFormat);
           PostShellCommand(ID_BUFFERING_BASE + Shell.BufferingMode);
       });
    At(3,
       []
       {
           EXPECT_EQ(1, TestAppCount(TESTAPP_INITVIEW));
           PostShellCommand(ID_MODE_FIRST + Shell.CurrentMode);
       });
    At(4, Exit);
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(2, TestAppCount(TESTAPP_INITVIEW));
}

TEST_F(ScriptTest, DeviceZFormatAndBufferingCommandsRecreate)
{
    At(2, [] { PostShellCommand(ID_DEVICE_FIRST + 0); });
    At(3,
       []
       {
           EXPECT_EQ(0, Shell.CurrentDevice);
           PostShellCommand(ID_ZFORMAT_FIRST + 1);
       });
    At(4,
       []
       {
           EXPECT_EQ(1, Shell.CurrentZFormat);
           PostShellCommand(ID_SINGLE_BUFFER);
       });
    At(5,
       []
       {
           EXPECT_EQ(1, Shell.BufferingMode);
           Exit();
       });
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(4, TestAppCount(TESTAPP_INITVIEW));
}

TEST_F(ScriptTest, DeviceItemsBeyondTheTableChangeNothing)
{
    At(2,
       []
       {
           PostShellCommand(ID_DEVICE_FIRST + 9);
           PostShellCommand(ID_ZFORMAT_FIRST + 7); // no such format either
       });
    At(3,
       []
       {
           EXPECT_EQ(1, TestAppCount(TESTAPP_INITVIEW));
           PostShellCommand(ID_DEVICE_FIRST + 1);
       });
    At(4,
       []
       {
           EXPECT_EQ(1, Shell.CurrentDevice);
           Exit();
       });
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(2, TestAppCount(TESTAPP_INITVIEW));
}

TEST_F(ScriptTest, UnknownIdentifiersReachTheApplicationOnly)
{
    At(2,
       []
       {
           PostShellCommand(39819);
           PostShellCommand(IDM_TEST_OPTION);
       });
    At(3, Exit);
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(1, TestAppCount(TESTAPP_INITVIEW));
    bool seen = false;
    for (int i = 0; i < TestAppCalls.commandCount; i++)
        seen |= TestAppCalls.commands[i] == IDM_TEST_OPTION;
    EXPECT_TRUE(seen);
}

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------
TEST_F(ScriptTest, DeactivationPausesAndActivationResumes)
{
    At(2,
       []
       {
           SendMessageA(Shell.Window, WM_ACTIVATEAPP, FALSE, 0);
           EXPECT_TRUE(Shell.Paused);
           PostMessageA(Shell.Window, WM_ACTIVATEAPP, TRUE, 0);
       });
    At(4, Exit);
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(4, TestAppCalls.renderCalls);
}

TEST_F(ScriptTest, ScreenSaverAndMonitorPowerAreRefused)
{
    At(2,
       []
       {
           EXPECT_EQ(0, SendMessageA(Shell.Window, WM_SYSCOMMAND, SC_SCREENSAVE, 0));
           EXPECT_EQ(0, SendMessageA(Shell.Window, WM_SYSCOMMAND, SC_MONITORPOWER | 2, 2));
           EXPECT_NE(nullptr, Shell.Window);
       });
    At(3, Exit);
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(3, TestAppCalls.renderCalls);
}

static RECT s_Client;

TEST_F(ScriptTest, ResizingRecreatesAtTheNewClientSize)
{
    At(2,
       []
       {
           RECT rect;
           GetWindowRect(Shell.Window, &rect);
           SetWindowPos(Shell.Window, NULL, rect.left, rect.top, 400 + Shell.FrameExtraWidth,
                        300 + Shell.FrameExtraHeight, SWP_NOZORDER);
           GetClientRect(Shell.Window, &s_Client);
       });
    At(3, Exit);
    EXPECT_EQ(0, Run(""));
    ASSERT_EQ(2, TestAppCount(TESTAPP_INITVIEW));
    EXPECT_EQ(400, s_Client.right);
    EXPECT_EQ((DWORD)s_Client.right, TestAppCalls.events[3].width);
    EXPECT_EQ((DWORD)s_Client.bottom, TestAppCalls.events[3].height);
    EXPECT_EQ((DWORD)s_Client.right, Shell.ClientWidth);
    EXPECT_EQ((DWORD)s_Client.bottom, Shell.ClientHeight);
}

TEST_F(ScriptTest, SizingIsFrozenUnderFixedWindowSize)
{
    TestApp.flags |= PREF_FIXED_WINDOW_SIZE;
    At(2,
       []
       {
           RECT now, drag;
           GetWindowRect(Shell.Window, &now);
           drag = now;
           drag.right += 100;
           SendMessageA(Shell.Window, WM_SIZING, WMSZ_RIGHT, (LPARAM)&drag);
           EXPECT_EQ(now.right, drag.right);
           EXPECT_EQ(0u, (DWORD)GetWindowLongA(Shell.Window, GWL_STYLE) & WS_THICKFRAME);
       });
    At(3, Exit);
    EXPECT_EQ(0, Run(""));
}

TEST_F(ScriptTest, MinimizeAndRestoreKeepTheObjectsInWindowMode)
{
    At(2,
       []
       {
           SendMessageA(Shell.Window, WM_SIZE, SIZE_MINIMIZED, 0);
           EXPECT_TRUE(Shell.Minimized);
           SendMessageA(Shell.Window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
           EXPECT_FALSE(Shell.Minimized);
       });
    At(3, Exit);
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(1, TestAppCount(TESTAPP_INITVIEW));
}

TEST_F(ScriptTest, MinimizeAndRestoreRecreateInFullScreen)
{
    At(2,
       []
       {
           SendMessageA(Shell.Window, WM_SIZE, SIZE_MINIMIZED, 0);
           SendMessageA(Shell.Window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
       });
    At(3, Exit);
    EXPECT_EQ(0, Run("-FULLSCREEN"));
    EXPECT_EQ(2, TestAppCount(TESTAPP_INITVIEW));
}

TEST_F(ScriptTest, LowDesktopDepthAsksAndCancelKeepsThePausedWindow)
{
    At(2,
       []
       {
           PlatformExtQueueMessageBoxAnswer(IDCANCEL);
           SendMessageA(Shell.Window, WM_DISPLAYCHANGE, 8, MAKELPARAM(1024, 768));
           EXPECT_TRUE(Shell.Paused);
           EXPECT_FALSE(Shell.Ready);
           EXPECT_STREQ(
               "This color depth (8 bpp) is not supported by any 3D device. Exiting program.\n",
               PlatformExtLastMessageBoxText());
           EXPECT_EQ((UINT)(MB_OKCANCEL | MB_ICONERROR), PlatformExtLastMessageBoxType());
           // A later change back to a usable depth re-creates.
           PostMessageA(Shell.Window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
       });
    At(3, Exit);
    EXPECT_EQ(0, Run(""));
    EXPECT_TRUE(DebugHas("Trevalon : GDI Resolution has changed, recreating D3D\n"));
    EXPECT_EQ(2, TestAppCount(TESTAPP_INITVIEW));
}

TEST_F(ScriptTest, LowDesktopDepthOkEndsTheProgram)
{
    At(2,
       []
       {
           PlatformExtQueueMessageBoxAnswer(IDOK);
           SendMessageA(Shell.Window, WM_DISPLAYCHANGE, 8, MAKELPARAM(1024, 768));
       });
    EXPECT_EQ(0, Run("-AUTOKILL"));
    EXPECT_EQ(2, TestAppCalls.renderCalls);
}

TEST_F(ScriptTest, CooperativeLevelWaitIsBounded)
{
    PlatformExtSetVirtualClock(20); // the two-second sleeps pass at once
    At(2,
       []
       {
           PlatformExtFailCall("IDirectDraw7::TestCooperativeLevel", DDERR_NOEXCLUSIVEMODE, 0,
                               1000);
           SendMessageA(Shell.Window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
       });
    At(3, Exit);
    EXPECT_EQ(0, Run(""));
    std::string debug = DebugText();
    size_t waits = 0;
    for (size_t at = debug.find("Trevalon : Waiting for cooperative level\n");
         at != std::string::npos;
         at = debug.find("Trevalon : Waiting for cooperative level\n", at + 1))
        waits++;
    PlatformExtSetVirtualClock(0);
    EXPECT_EQ((size_t)DISPLAY_CHANGE_MAX_WAITS, waits);
    EXPECT_TRUE(DebugHas(
        "Trevalon *WARNING* : Cooperative level still not available, recreating D3D anyway\n"
        "Trevalon : GDI Resolution has changed, recreating D3D\n"));
}

static double s_BlackShare;
static int s_WhitePixels;

TEST_F(ScriptTest, PaintingWhilePausedShowsThePausedMessage)
{
    TestApp.setup = []
    { ShellSetPreferences("_DefaultPausedMessage", NULL, NULL, NULL, (DWORD_PTR) "Resting"); };
    s_BlackShare = 0;
    s_WhitePixels = 0;
    At(2,
       []
       {
           Shell.Ready = FALSE; // as after a refused desktop depth
           Shell.Paused = TRUE;
           InvalidateRect(Shell.Window, NULL, FALSE);
           UpdateWindow(Shell.Window);
           DWORD w, h, bpp;
           PlatformExtScreenSize(&w, &h, &bpp);
           std::vector<DWORD> screen(w * h);
           if (PlatformExtReadScreen(screen.data(), (LONG)(w * 4), w, h))
           {
               POINT origin = {0, 0};
               ClientToScreen(Shell.Window, &origin);
               int black = 0, total = 0;
               for (LONG y = origin.y; y < origin.y + 480 && y < (LONG)h; y++)
                   for (LONG x = origin.x; x < origin.x + 640 && x < (LONG)w; x++, total++)
                   {
                       DWORD p = screen[y * w + x] & 0xFFFFFF;
                       black += p == 0;
                       s_WhitePixels += p == 0xFFFFFF;
                   }
               s_BlackShare = total ? (double)black / total : 0;
           }
           Shell.Ready = TRUE;
           Shell.Paused = FALSE;
       });
    At(3, Exit);
    EXPECT_EQ(0, Run(""));
    EXPECT_STREQ("Resting", Shell.PausedMessage);
    EXPECT_GT(s_BlackShare, 0.95);
    EXPECT_GT(s_WhitePixels, 0); // the text
}

TEST_F(ScriptTest, MenuLoopInFullScreenHandsTheScreenBack)
{
    At(2,
       []
       {
           EXPECT_FALSE(Shell.CursorShown);
           SendMessageA(Shell.Window, WM_ENTERMENULOOP, FALSE, 0);
           EXPECT_TRUE(Shell.CursorShown);
           EXPECT_EQ(1, PlatformExtCallCount("IDirectDraw7::FlipToGDISurface"));
           SendMessageA(Shell.Window, WM_EXITMENULOOP, FALSE, 0);
           EXPECT_FALSE(Shell.CursorShown);
           EXPECT_TRUE(Shell.ClipCursorPending);
       });
    At(3,
       []
       {
           EXPECT_FALSE(Shell.ClipCursorPending); // clipped again by the frame
           RECT now, drag;
           GetWindowRect(Shell.Window, &now);
           drag = now;
           drag.left -= 50;
           drag.bottom += 50;
           SendMessageA(Shell.Window, WM_SIZING, WMSZ_BOTTOMLEFT, (LPARAM)&drag);
           EXPECT_EQ(now.left, drag.left);
           EXPECT_EQ(now.bottom, drag.bottom);
           drag.left += 10;
           SendMessageA(Shell.Window, WM_MOVING, 0, (LPARAM)&drag);
           EXPECT_EQ(now.left, drag.left);
           Exit();
       });
    EXPECT_EQ(0, Run("-FULLSCREEN"));
}

TEST_F(ScriptTest, MenuLoopInWindowModeChangesNothing)
{
    At(2,
       []
       {
           SendMessageA(Shell.Window, WM_ENTERMENULOOP, FALSE, 0);
           SendMessageA(Shell.Window, WM_EXITMENULOOP, FALSE, 0);
           EXPECT_FALSE(Shell.ClipCursorPending);
           EXPECT_TRUE(Shell.CursorShown);
           EXPECT_EQ(0, PlatformExtCallCount("IDirectDraw7::FlipToGDISurface"));
       });
    At(3, Exit);
    EXPECT_EQ(0, Run(""));
}

TEST_F(ScriptTest, MovingTheWindowRecordsItsPosition)
{
    At(2,
       []
       {
           RECT rect;
           GetWindowRect(Shell.Window, &rect);
           SetWindowPos(Shell.Window, NULL, rect.left + 30, rect.top + 20, 0, 0,
                        SWP_NOSIZE | SWP_NOZORDER);
           EXPECT_EQ(rect.left + 30, Shell.WindowX);
           EXPECT_EQ(rect.top + 20, Shell.WindowY);
       });
    At(3, Exit);
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(1, TestAppCount(TESTAPP_INITVIEW));
}

static int s_BlitsBefore, s_BlitsAfter;

TEST_F(ScriptTest, PaintingWhileDeactivatedShowsTheLastFrame)
{
    At(2,
       []
       {
           SendMessageA(Shell.Window, WM_ACTIVATEAPP, FALSE, 0);
           s_BlitsBefore = PlatformExtCallCount("IDirectDrawSurface7::Blt");
           InvalidateRect(Shell.Window, NULL, FALSE);
           UpdateWindow(Shell.Window);
           s_BlitsAfter = PlatformExtCallCount("IDirectDrawSurface7::Blt");
           SendMessageA(Shell.Window, WM_ACTIVATEAPP, TRUE, 0);
       });
    At(3, Exit);
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(s_BlitsBefore + 1, s_BlitsAfter);
    EXPECT_FALSE(DebugHas("Blt() failed during painting operation"));
}

// ---------------------------------------------------------------------------------------------
// Dragging the border through the window manager
// ---------------------------------------------------------------------------------------------
TEST_F(ScriptTest, BorderDragStopsAtTheMinimumAndAtTheScreen)
{
    // Window sizes: far too small, then far larger than the 1024 x 768 screen.
    std::string path = UseScript("20 resize 20 20\n+50 resize 3000 3000\n");
    PlatformExtReset();
    PlatformExtSetVirtualClock(10);
    At(15, Exit);
    EXPECT_EQ(0, Run(""));
    EndScript(path);
    PlatformExtSetVirtualClock(0);

    std::vector<std::pair<DWORD, DWORD>> sizes;
    for (int i = 0; i < TestAppCalls.eventCount; i++)
        if (TestAppCalls.events[i].kind == TESTAPP_INITVIEW)
            sizes.push_back({TestAppCalls.events[i].width, TestAppCalls.events[i].height});
    EXPECT_EQ(sizes, (std::vector<std::pair<DWORD, DWORD>>{{640, 480}, {128, 128}, {1024, 768}}));
}
