// The rendering-variable check: fall-back questions with OK and Cancel.
#include "shell_fixture.h"

// Runs the shell for a few frames, changes mode, driver or screen state in the middle and checks
// where it ends up when the request cannot be met as it stands. Frame calls the test's action at
// frame 2 and posts ID_EXIT at frame 3. Where a question is expected, the action queues the answer
// before posting the command, so the answer is waiting when the message box appears. The tests
// then read the outcome from Shell after Run returns.
typedef void (*Action)(void);
// Static because the frame hook is a plain function pointer and cannot carry state. SetUp resets
// it, so no action passes from one test to the next.
static Action s_At2;
static void Frame(int n)
{
    // Tests that only look at the start-up state leave the action null.
    if (n == 2 && s_At2)
        s_At2();
    if (n == 3)
        PostShellCommand(ID_EXIT);
}

class CheckTest : public ShellRunTest
{
  protected:
    void SetUp() override
    {
        ShellRunTest::SetUp();
        s_At2 = nullptr;
        TestApp.frame = Frame;
    }
};

TEST_F(CheckTest, GoingToFullScreenKeepsTheWindowSizeAndDesktopDepth)
{
    s_At2 = [] { PostShellCommand(ID_FULL_SCREEN); };
    EXPECT_EQ(0, Run(""));
    EXPECT_TRUE(Shell.FullScreen);
    const DisplayMode* mode = ShellMode(0, Shell.CurrentMode);
    EXPECT_EQ(640u, mode->width);
    // 640x480 is the window's size before the switch, which full screen takes over.
    EXPECT_EQ(480u, mode->height);
    EXPECT_EQ(Shell.DesktopBitsPerPixel, mode->bitsPerPixel);
    EXPECT_EQ(0, PlatformExtMessageBoxCount());
}

TEST_F(CheckTest, ModeOfTheDesktopDepthResizesTheWindow)
{
    // A mode command is ID_MODE_FIRST plus the mode's index. The index is looked up at frame 2,
    // during the run, and not before it.
    s_At2 = []
    { PostShellCommand(ID_MODE_FIRST + FindDisplayMode(0, 800, 600, Shell.DesktopBitsPerPixel)); };
    EXPECT_EQ(0, Run(""));
    EXPECT_FALSE(Shell.FullScreen);
    EXPECT_EQ(800u, Shell.ClientWidth);
    EXPECT_EQ(600u, Shell.ClientHeight);
    EXPECT_EQ(800u, TestAppCalls.events[3].width);
    EXPECT_EQ(0, PlatformExtMessageBoxCount());
}

static const char kOtherDepthQuestion[] =
    "Your current GDI colour depth is 32 bpp\nand does not correspond to the selected "
    "resolution.\nTherefore you can not set this resolution in Window Mode.\nSelect OK to "
    "set this resolution in FullScreen mode.";

TEST_F(CheckTest, ModeOfAnotherDepthAsksForFullScreen)
{
    s_At2 = []
    {
        // Queued before the command is posted, since the question comes while the command is being
        // handled.
        PlatformExtQueueMessageBoxAnswer(IDOK);
        PostShellCommand(ID_MODE_FIRST + FindDisplayMode(0, 800, 600, 16));
    };
    EXPECT_EQ(0, Run(""));
    EXPECT_STREQ(kOtherDepthQuestion, PlatformExtLastMessageBoxText());
    EXPECT_EQ((UINT)(MB_OKCANCEL | MB_ICONWARNING), PlatformExtLastMessageBoxType());
    EXPECT_TRUE(Shell.FullScreen);
    EXPECT_EQ(FindDisplayMode(0, 800, 600, 16), Shell.CurrentMode);
}

TEST_F(CheckTest, ModeOfAnotherDepthCancelledKeepsTheWindow)
{
    s_At2 = []
    {
        PlatformExtQueueMessageBoxAnswer(IDCANCEL);
        PostShellCommand(ID_MODE_FIRST + FindDisplayMode(0, 800, 600, 16));
    };
    EXPECT_EQ(0, Run(""));
    EXPECT_STREQ(kOtherDepthQuestion, PlatformExtLastMessageBoxText());
    EXPECT_FALSE(Shell.FullScreen);
    EXPECT_EQ(640u, Shell.ClientWidth);
    EXPECT_EQ(1, TestAppCount(TESTAPP_INITVIEW)); // nothing re-created
}

TEST_F(CheckTest, ModeBeyondTheWindowMaximumAsksForFullScreen)
{
    s_At2 = []
    {
        PlatformExtQueueMessageBoxAnswer(IDCANCEL);
        PostShellCommand(ID_MODE_FIRST + FindDisplayMode(0, 1024, 768, Shell.DesktopBitsPerPixel));
    };
    // A 1024x768 screen: the window maximum is 1024x768 and a 1024x768 window still fits;
    // lower the maximum to see the question.
    TestApp.setup = [] { Shell.MaxClientWidth = 800; };
    EXPECT_EQ(0, Run(""));
    EXPECT_TRUE(DebugHas("Trevalon *WARNING* : Window dimensions exceeds maximums.\n"));
    EXPECT_STREQ("Your current GDI memory is not enough to set this window size.\nSelect OK to "
                 "enter FullScreen mode.",
                 PlatformExtLastMessageBoxText());
    EXPECT_FALSE(Shell.FullScreen);
}

TEST_F(CheckTest, FullScreenOutOfMemoryOffersTheSafeMode)
{
    // 4 MiB is 4194304 bytes. One 1024x768 buffer at 32 bits takes 3145728, so three need 9437184.
    PlatformExtSetVideoMemory(4u << 20);
    s_At2 = []
    {
        PlatformExtQueueMessageBoxAnswer(IDOK);
        PostShellCommand(ID_FULL_SCREEN); // 1024x768x32 with three buffers cannot fit
    };
    // Assigned, not added, so PREF_CLEAR is the one preference left and no depth buffer is asked
    // for through the flags.
    TestApp.flags = PREF_CLEAR;
    EXPECT_EQ(0, Run("-WIDTH=1024 -HEIGHT=768 -BUFFER=3"));
    const DisplayMode* safe = ShellMode(0, DefaultMode[0]);
    char text[256];
    // The expected text is built from the driver's default mode, so it holds whatever mode that
    // is.
    snprintf(text, sizeof(text),
             "Not enough memory to set this display mode with this 3D device.\nPress OK to use "
             "safe mode (%u*%u*%u)",
             (unsigned)safe->width, (unsigned)safe->height, (unsigned)safe->bitsPerPixel);
    EXPECT_STREQ(text, PlatformExtLastMessageBoxText());
    EXPECT_TRUE(DebugHas("Trevalon *WARNING* : Not enough memory for frame buffer.\n"));
    EXPECT_TRUE(Shell.FullScreen);
    EXPECT_EQ(DefaultMode[0], Shell.CurrentMode);
    // The safe mode also gives up the third buffer that the command line asked for.
    EXPECT_EQ(2, Shell.BufferingMode);
}

TEST_F(CheckTest, SecondaryDriverAsksForFullScreenAndCancelKeepsThePrimary)
{
    // Set before Run, so that the shell finds two drivers, and withdrawn at the end of the test so
    // that it does not reach later ones.
    PlatformExtSetSecondaryDriver(TRUE);
    s_At2 = []
    {
        PlatformExtQueueMessageBoxAnswer(IDCANCEL);
        PostShellCommand(ID_DRIVER_FIRST + 1);
    };
    EXPECT_EQ(0, Run(""));
    ASSERT_EQ(2, DriverCount);
    EXPECT_STREQ(
        "This display driver requires a FullScreen mode.\nPress OK to enter FullScreen mode\n",
        PlatformExtLastMessageBoxText());
    EXPECT_EQ((UINT)(MB_OKCANCEL | MB_ICONINFORMATION), PlatformExtLastMessageBoxType());
    EXPECT_EQ(0, Shell.CurrentDriver);
    EXPECT_FALSE(Shell.FullScreen);
    PlatformExtSetSecondaryDriver(FALSE);
}

TEST_F(CheckTest, SecondaryDriverWithOkRunsInFullScreenAndWindowModeReturnsToThePrimary)
{
    PlatformExtSetSecondaryDriver(TRUE);
    // Static so that the lambda, which may capture nothing, can store it. The driver must be noted
    // at frame 3, because the run ends on driver 0 again.
    static int s_DriverAfterSwitch;
    s_At2 = []
    {
        PlatformExtQueueMessageBoxAnswer(IDOK);
        PostShellCommand(ID_DRIVER_FIRST + 1);
    };
    // Replaces the fixture's hook, as this run needs one frame more: frame 2 goes to the second
    // driver, frame 3 goes back and frame 4 exits.
    TestApp.frame = [](int n)
    {
        if (n == 2)
            s_At2();
        if (n == 3)
        {
            s_DriverAfterSwitch = Shell.CurrentDriver;
            EXPECT_TRUE(Shell.FullScreen);
            PostShellCommand(ID_FULL_SCREEN); // back to a window: driver 0
        }
        if (n == 4)
            PostShellCommand(ID_EXIT);
    };
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(1, s_DriverAfterSwitch);
    EXPECT_EQ(0, Shell.CurrentDriver);
    EXPECT_FALSE(Shell.FullScreen);
    EXPECT_EQ(DefaultMode[0], Shell.CurrentMode);
    PlatformExtSetSecondaryDriver(FALSE);
}

TEST_F(CheckTest, SecondaryOptionStartsOnDriverOne)
{
    PlatformExtSetSecondaryDriver(TRUE);
    // Added to the flags already there, in contrast to the memory test above.
    TestApp.flags |= PREF_SECONDARY_DEVICE;
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(1, Shell.CurrentDriver);
    EXPECT_TRUE(Shell.FullScreen);
    // Frame posts ID_EXIT at the third call, so starting on driver 1 cost no extra or missing
    // frame.
    EXPECT_EQ(3, TestAppCalls.renderCalls);
    PlatformExtSetSecondaryDriver(FALSE);
}
