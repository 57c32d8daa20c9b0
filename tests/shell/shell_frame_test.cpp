// Frames: clearing, presentation per buffering mode, lost surfaces, frame rates, captures.
#include "shell_fixture.h"

#include "case_name.h"

#include <vector>

using FrameTest = ShellRunTest;

static int s_ExitAt;
static void ExitAtFrame(int n)
{
    if (n == s_ExitAt)
        PostShellCommand(ID_EXIT);
}

struct ClearCase
{
    const char* name;
    DWORD flags;
    int clears;
};

class ClearTest : public FrameTest, public ::testing::WithParamInterface<ClearCase>
{
};

TEST_P(ClearTest, ClearFlagsFollowTheSettings)
{
    const ClearCase& c = GetParam();
    TestApp.flags = c.flags;
    TestApp.draw = FALSE;
    EXPECT_EQ(555, Run("-AUTOKILL"));
    EXPECT_EQ(c.clears, PlatformExtCallCount("IDirect3DDevice7::Clear")) << std::hex << c.flags;
}

const ClearCase kClears[] = {
    {"TargetAndZBuffer", PREF_CLEAR | PREF_ZBUFFER, 21},
    {"Target", PREF_CLEAR, 21},
    {"ZBufferAlone", PREF_ZBUFFER, 21},
    // Nothing to clear: Clear is not called.
    {"ZBufferNotCleared", PREF_ZBUFFER | PREF_NO_ZBUFFER_CLEAR, 0},
    {"Nothing", 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Frame, ClearTest, ::testing::ValuesIn(kClears), CaseName());

TEST_F(FrameTest, ClearFailureOnlyWarns)
{
    PlatformExtFailCall("IDirect3DDevice7::Clear", DDERR_GENERIC, 2, 1);
    EXPECT_EQ(555, Run("-AUTOKILL"));
    EXPECT_TRUE(DebugHas("Trevalon *WARNING* : Viewport clear failed in D3DFERender()\n"));
    EXPECT_EQ(21, TestAppCalls.renderCalls);
}

struct PresentationCase
{
    const char* name;
    const char* commandLine;
    int flips, blits;
};

class PresentationTest : public FrameTest, public ::testing::WithParamInterface<PresentationCase>
{
};

TEST_P(PresentationTest, PresentationPerBufferingMode)
{
    const PresentationCase& c = GetParam();
    TestApp.flags = PREF_CLEAR;
    EXPECT_EQ(555, Run(c.commandLine));
    EXPECT_EQ(21, TestAppCalls.renderCalls) << c.commandLine;
    EXPECT_EQ(c.flips, PlatformExtCallCount("IDirectDrawSurface7::Flip")) << c.commandLine;
    EXPECT_EQ(c.blits, PlatformExtCallCount("IDirectDrawSurface7::Blt")) << c.commandLine;
}

const PresentationCase kPresentations[] = {
    {"Window", "-AUTOKILL", 0, 21},
    {"SingleBuffer", "-AUTOKILL -FULLSCREEN -BUFFER=1", 0, 0},
    {"DoubleBuffer", "-AUTOKILL -FULLSCREEN -BUFFER=2", 21, 0},
    {"TripleBuffer", "-AUTOKILL -FULLSCREEN -BUFFER=3", 21, 0},
};
INSTANTIATE_TEST_SUITE_P(Frame, PresentationTest, ::testing::ValuesIn(kPresentations), CaseName());

TEST_F(FrameTest, VerticalBlankWaitInWindowModeWithVSync)
{
    EXPECT_EQ(555, Run("-AUTOKILL"));
    EXPECT_EQ(21, PlatformExtCallCount("IDirectDraw7::WaitForVerticalBlank"));
}

TEST_F(FrameTest, NoVerticalBlankWaitWithoutVSync)
{
    TestApp.flags |= PREF_NO_VSYNC;
    EXPECT_EQ(555, Run("-AUTOKILL"));
    EXPECT_EQ(0, PlatformExtCallCount("IDirectDraw7::WaitForVerticalBlank"));
}

TEST_F(FrameTest, VerticalBlankFailureOnlyWarns)
{
    PlatformExtFailNext("IDirectDraw7::WaitForVerticalBlank", DDERR_GENERIC);
    EXPECT_EQ(555, Run("-AUTOKILL"));
    EXPECT_TRUE(DebugHas("Trevalon *WARNING* : WaitForVerticalBlank() failed in D3DFERender()\n"));
    EXPECT_EQ(21, PlatformExtCallCount("IDirectDrawSurface7::Blt"));
}

struct PresentationFailureCase
{
    const char* name;
    const char* fault;
    const char* commandLine;
    const char* line;
};

class PresentationFailureTest : public FrameTest,
                                public ::testing::WithParamInterface<PresentationFailureCase>
{
};

TEST_P(PresentationFailureTest, PresentationFailuresEndTheProgram)
{
    const PresentationFailureCase& c = GetParam();
    PlatformExtFailCall(c.fault, DDERR_GENERIC, 3, 1);
    EXPECT_EQ(0, Run(c.commandLine));
    EXPECT_TRUE(
        DebugHas(std::string(c.line) + "Trevalon : D3DFERender() has failed! Aborting program\n"))
        << DebugText();
    EXPECT_EQ(4, TestAppCalls.renderCalls);
    EXPECT_EQ(3, Shell.FrameCount);
    EXPECT_STREQ("Rendering has failed\nAborting program", PlatformExtLastMessageBoxText());
}

const PresentationFailureCase kPresentationFailures[] = {
    {"Blt", "IDirectDrawSurface7::Blt", "", "Trevalon *ERROR* : Blt() failed in D3DFERender()\n"},
    {"Flip", "IDirectDrawSurface7::Flip", "-FULLSCREEN",
     "Trevalon *ERROR* : Flip() failed in D3DFERender()\n"},
};
INSTANTIATE_TEST_SUITE_P(Frame, PresentationFailureTest, ::testing::ValuesIn(kPresentationFailures),
                         CaseName());

TEST_F(FrameTest, LostPrimaryIsRestoredAndTheFrameGoesOn)
{
    PlatformExtFailCall("IDirectDrawSurface7::IsLost", DDERR_SURFACELOST, 0, 1);
    EXPECT_EQ(555, Run("-AUTOKILL"));
    EXPECT_EQ(21, TestAppCalls.renderCalls);
    EXPECT_EQ(1, PlatformExtCallCount("IDirectDrawSurface7::Restore"));
}

TEST_F(FrameTest, LostPrimaryThatCannotBeRestoredEndsTheProgram)
{
    PlatformExtFailCall("IDirectDrawSurface7::IsLost", DDERR_SURFACELOST, 20, 100);
    PlatformExtFailCall("IDirectDrawSurface7::Restore", DDERR_GENERIC, 0, 100);
    TestApp.flags = PREF_CLEAR; // no Z-buffer: the primary is the only surface asked
    EXPECT_EQ(0, Run("-AUTOKILL"));
    EXPECT_TRUE(DebugHas("Trevalon *ERROR* : Failed to restore primary surface\n"
                         "Trevalon *ERROR* : CheckForLostSurfaces() failed in D3DFERender()\n"));
    EXPECT_EQ(20, TestAppCalls.renderCalls);
}

TEST_F(FrameTest, TimerRateFromFramesSinceTheTick)
{
    Shell.Ready = TRUE;
    Shell.Paused = FALSE;
    Shell.Minimized = FALSE;
    Shell.FramesSinceTick = 61;
    D3DFETimerProc(NULL, WM_TIMER, SHELL_TIMER_ID, 0);
    EXPECT_EQ(30u, Shell.FramesPerSecond);
    EXPECT_EQ(0u, Shell.FramesSinceTick);

    struct Case
    {
        BOOL ready, paused, minimized;
    } idle[] = {{FALSE, FALSE, FALSE}, {TRUE, TRUE, FALSE}, {TRUE, FALSE, TRUE}};
    for (const Case& c : idle)
    {
        Shell.Ready = c.ready;
        Shell.Paused = c.paused;
        Shell.Minimized = c.minimized;
        Shell.FramesSinceTick = 100;
        D3DFETimerProc(NULL, WM_TIMER, SHELL_TIMER_ID, 0);
        EXPECT_EQ(0u, Shell.FramesPerSecond);
        EXPECT_EQ(0u, Shell.FramesSinceTick);
    }
}

static void TabAtFrame20(int n)
{
    if (n == 20)
        PlatformExtPressKey(VK_TAB, FALSE);
}

TEST_F(FrameTest, NoTimerMeasuresEveryFrameOnTheVirtualClock)
{
    PlatformExtSetVirtualClock(20);
    TestApp.flags |= PREF_NO_TIMER;
    TestApp.frame = TabAtFrame20;
    EXPECT_EQ(555, Run("-AUTOKILL"));
    EXPECT_EQ(50u, Shell.FramesPerSecond);
    EXPECT_TRUE(DebugHas("640x480x32  Z     50 fps\n")) << DebugText();
    PlatformExtSetVirtualClock(0);
}

TEST_F(FrameTest, TimerReportsTheRateEveryTwoSeconds)
{
    PlatformExtSetVirtualClock(20); // 50 frames a second
    TestApp.frame = TabAtFrame20;
    EXPECT_EQ(555, Run("-AUTOKILL_TIME=250"));
    EXPECT_EQ(50u, Shell.FramesPerSecond);
    PlatformExtSetVirtualClock(0);
}

TEST_F(FrameTest, CaptureAtAFrame)
{
    std::string dir = TempDirectory();
    std::string line =
        "-AUTOKILL -CAPTURE=0 \"-CAPTURE_DIR=" + dir.substr(0, dir.size() - 1) + "\"";
    EXPECT_EQ(555, Run(line.c_str()));
    EXPECT_TRUE(FileExists(dir + "Screen00.bmp"));
    EXPECT_FALSE(FileExists(dir + "Screen01.bmp"));
    EXPECT_EQ(54 + 640 * 3 * 480, FileSize(dir + "Screen00.bmp"));
    EXPECT_TRUE(DebugHas("Trevalon : Saving " + dir + "Screen00.bmp\n"));
}

TEST_F(FrameTest, CaptureBeyondTheAutoKillLimitIsNeverReached)
{
    std::string dir = TempDirectory();
    std::string line = "-AUTOKILL -CAPTURE=30 -CAPTURE_DIR=" + dir.substr(0, dir.size() - 1);
    EXPECT_EQ(555, Run(line.c_str()));
    EXPECT_FALSE(FileExists(dir + "Screen00.bmp"));
}

TEST_F(FrameTest, ClientAreaOfZeroHeightBlitsNothingButCountsTheFrame)
{
    s_ExitAt = 6;
    TestApp.frame = [](int n)
    {
        if (n == 3)
        {
            // Shrink the client area to nothing behind the shell's back (no WM_SIZE handling).
            Shell.IgnoreSize = TRUE;
            RECT rect;
            GetWindowRect(Shell.Window, &rect);
            SetWindowPos(Shell.Window, NULL, rect.left, rect.top, Shell.FrameExtraWidth,
                         Shell.FrameExtraHeight, SWP_NOZORDER);
            Shell.IgnoreSize = FALSE;
        }
        ExitAtFrame(n);
    };
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(6, TestAppCalls.renderCalls);
    EXPECT_EQ(2, PlatformExtCallCount("IDirectDrawSurface7::Blt"));
}

static DWORD s_TopPixel, s_RedPixel;

TEST_F(FrameTest, FullScreenFramesReachTheScreen)
{
    s_TopPixel = s_RedPixel = 0;
    TestApp.frame = [](int n)
    {
        if (n == 5)
        {
            DWORD w, h, bpp;
            PlatformExtScreenSize(&w, &h, &bpp);
            std::vector<DWORD> screen(w * h);
            if (PlatformExtReadScreen(screen.data(), (LONG)(w * 4), w, h))
            {
                s_TopPixel = screen[(h / 10) * w + w / 2] & 0xFFFFFF;
                s_RedPixel = screen[(h * 6 / 10) * w + w / 5] & 0xFFFFFF; // inside the red triangle
            }
            PostShellCommand(ID_EXIT);
        }
    };
    EXPECT_EQ(0, Run("-FULLSCREEN"));
    // 0x969696 through a 16-bit mode.
    for (int shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR(0x96, (int)((s_TopPixel >> shift) & 0xFF), 8) << std::hex << s_TopPixel;
    EXPECT_NEAR(0xFF, (int)(s_RedPixel >> 16), 8) << std::hex << s_RedPixel;
    EXPECT_NEAR(0, (int)(s_RedPixel & 0xFFFF), 8) << std::hex << s_RedPixel;
}
