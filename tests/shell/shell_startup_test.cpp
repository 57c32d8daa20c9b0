// Start-up in order, the start-up failure exits and the end of the program.
#include "shell_fixture.h"

#include "case_name.h"

using StartupTest = ShellRunTest;

TEST_F(StartupTest, AutoKillRunsTwentyOneFramesAndEndsWith555)
{
    EXPECT_EQ(555, Run("-AUTOKILL -myoption"));
    EXPECT_EQ(21, TestAppCalls.renderCalls);
    ASSERT_EQ(4, TestAppCalls.eventCount);
    EXPECT_EQ(TESTAPP_SETUP, TestAppCalls.events[0].kind);
    EXPECT_EQ(TESTAPP_INITVIEW, TestAppCalls.events[1].kind);
    EXPECT_EQ(640u, TestAppCalls.events[1].width);
    EXPECT_EQ(480u, TestAppCalls.events[1].height);
    EXPECT_EQ(TESTAPP_FREEVIEW, TestAppCalls.events[2].kind);
    EXPECT_EQ(21, TestAppCalls.events[2].framesBefore);
    EXPECT_EQ(TESTAPP_CLOSE, TestAppCalls.events[3].kind);
    EXPECT_STREQ("-MYOPTION", TestAppCalls.setupCommandLine);
    EXPECT_NE(nullptr, TestAppCalls.setupWindow);
    EXPECT_FALSE(TestAppCalls.sceneFailed);

    std::string debug = DebugText();
    EXPECT_NE(std::string::npos,
              debug.find("Trevalon AUTOKILL : 21 frames elapsed, quitting application\n"));
    const std::string end = "Trevalon : End of program\n";
    ASSERT_GE(debug.size(), end.size());
    EXPECT_EQ(end, debug.substr(debug.size() - end.size()));
    EXPECT_EQ(0, PlatformExtMessageBoxCount());
    EXPECT_EQ(nullptr, Shell.DD);
    EXPECT_EQ(nullptr, Shell.Device);
    EXPECT_EQ(nullptr, Shell.Window);
}

TEST_F(StartupTest, AutoKillTimeSetsTheFrameLimit)
{
    EXPECT_EQ(555, Run("-AUTOKILL_TIME=100"));
    EXPECT_EQ(101, TestAppCalls.renderCalls);
}

static void ExitAtThirdFrame(int n)
{
    if (n == 3)
        PostShellCommand(ID_EXIT);
}

TEST_F(StartupTest, ExitCommandEndsWithZero)
{
    TestApp.frame = ExitAtThirdFrame;
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(3, TestAppCalls.renderCalls);
    EXPECT_EQ(1, TestAppCount(TESTAPP_FREEVIEW));
    EXPECT_EQ(1, TestAppCount(TESTAPP_CLOSE));
}

TEST_F(StartupTest, DefaultVariablesAndTheStartingDevice)
{
    TestApp.frame = ExitAtThirdFrame;
    TestApp.flags = 0;
    Run("");
    EXPECT_EQ(0, Shell.CurrentDriver);
    EXPECT_FALSE(Shell.FullScreen);
    EXPECT_EQ(2, Shell.BufferingMode);
    EXPECT_FALSE(Shell.ZBufferEnabled);
    EXPECT_TRUE(Shell.VSyncEnabled);
    EXPECT_EQ(DefaultMode[0], Shell.CurrentMode);
    EXPECT_EQ(FindDeviceIndex(0, &IID_IDirect3DTnLHalDevice), Shell.CurrentDevice);
    EXPECT_STREQ("Shell Test", Shell.Caption);
}

TEST_F(StartupTest, RefDeviceMissingWarnsAndUsesDeviceZero)
{
    TestApp.frame = ExitAtThirdFrame;
    Run("-REFDEVICE");
    EXPECT_TRUE(
        DebugHas("Trevalon *WARNING* : Reference driver not available.\nUse the registry file "
                 "enablerefrast.reg in the DirectX 7 SDK to enable it.\nUsing RGB driver.\n"));
    EXPECT_EQ(0, Shell.CurrentDevice);
    EXPECT_EQ(3, TestAppCalls.renderCalls);
}

TEST_F(StartupTest, DepthOptionPicksTheLastFormatOfThatDepth)
{
    TestApp.frame = ExitAtThirdFrame;
    Run("-DEPTH=16");
    const DeviceInfo* device = ShellDevice(Shell.CurrentDriver, Shell.CurrentDevice);
    int expected = -1;
    for (int i = 0; i < device->zFormatCount; i++)
        if (CountSetBits(device->zFormats[i].dwZBitMask) == 16)
            expected = i;
    ASSERT_NE(-1, expected);
    EXPECT_EQ(expected, Shell.CurrentZFormat);
}

TEST_F(StartupTest, DepthAndStencilOptionsPickTheLastMatchingFormat)
{
    TestApp.frame = ExitAtThirdFrame;
    Run("-DEPTH=24 -STENCIL=8");
    const DeviceInfo* device = ShellDevice(Shell.CurrentDriver, Shell.CurrentDevice);
    int expected = -1;
    for (int i = 0; i < device->zFormatCount; i++)
        if ((device->zFormats[i].dwFlags & DDPF_STENCILBUFFER) &&
            CountSetBits(device->zFormats[i].dwZBitMask) == 24 &&
            CountSetBits(device->zFormats[i].dwStencilBitMask) == 8)
            expected = i;
    ASSERT_NE(-1, expected);
    EXPECT_EQ(expected, Shell.CurrentZFormat);
}

TEST_F(StartupTest, DepthAndStencilWithoutAMatchingFormatKeepTheDefaultChoice)
{
    TestApp.frame = ExitAtThirdFrame;
    Run("-DEPTH=32 -STENCIL=1"); // no such format: the default choice stays
    EXPECT_EQ(ChooseZBufferFormat(Shell.CurrentDriver, Shell.CurrentDevice, FALSE),
              Shell.CurrentZFormat);
}

TEST_F(StartupTest, FirstInstanceRuns)
{
    TestApp.frame = ExitAtThirdFrame;
    EXPECT_EQ(0, Run(""));
}

TEST_F(StartupTest, SecondInstanceUsesTheRegisteredClass)
{
    TestApp.frame = ExitAtThirdFrame;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = D3DFEWindowProc;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "TrevalonClass";
    RegisterClassA(&windowClass);
    EXPECT_EQ(0, Run("", GetModuleHandleA(NULL)));
    EXPECT_EQ(3, TestAppCalls.renderCalls);
}

TEST_F(StartupTest, WindowIsCentredWithTheRequestedClientArea)
{
    TestApp.frame = ExitAtThirdFrame;
    Run("-WIDTH=400 -HEIGHT=300");
    ASSERT_EQ(TESTAPP_INITVIEW, TestAppCalls.events[1].kind);
    EXPECT_EQ(400u, TestAppCalls.events[1].width);
    EXPECT_EQ(300u, TestAppCalls.events[1].height);
    DWORD w, h, bpp;
    PlatformExtScreenSize(&w, &h, &bpp);
    RECT rect = {(LONG)(w - 400) / 2, (LONG)(h - 300) / 2, (LONG)(w - 400) / 2 + 399,
                 (LONG)(h - 300) / 2 + 299};
    AdjustWindowRect(&rect, Shell.WindowStyle, TRUE);
    EXPECT_EQ(rect.left, Shell.WindowX);
    EXPECT_EQ(rect.top, Shell.WindowY);
    EXPECT_EQ(rect.right - rect.left + 1, Shell.WindowWidth);
    EXPECT_EQ(Shell.WindowWidth - 400, Shell.FrameExtraWidth);
}

// ---------------------------------------------------------------------------------------------
// Start-up failures
// ---------------------------------------------------------------------------------------------
struct StartupFailure
{
    const char* name;
    const char* fault;
    HRESULT result;
    int skip;
    const char* commandLine;
    const char* line; // the start-up failure's debug line
    const char* box;  // its message box
    UINT type;        // icon of the box
    bool closeCalled; // CloseApplication
    int initViews;
};

static const StartupFailure kStartupFailures[] = {
    {"version", "GetVersionExA", E_FAIL, 0, "",
     "Trevalon *ERROR* : Windows 98 minimum is required to run Trevalon for DirectX 7.\n",
     "Windows 98 minimum is required to run Trevalon for DirectX 7.", MB_ICONERROR, false, 0},
    {"window", "CreateWindowExA", E_FAIL, 0, "", "Trevalon *ERROR* : Window could not be created\n",
     "Unable to create Window", MB_ICONERROR, false, 0},
    {"enumeration", "DirectDrawEnumerateExA", DDERR_GENERIC, 0, "",
     "Trevalon *ERROR* : D3DFEGetDirectDrawConfig() failed.\n",
     "DirectDraw configuration does not match minimal requirements", MB_ICONERROR, false, 0},
    {"modes", "IDirectDraw7::EnumDisplayModes", DDERR_GENERIC, 0, "",
     "Trevalon *ERROR* : EnumDisplayModes() failed.\n",
     "DirectDraw configuration does not match minimal requirements", MB_ICONERROR, false, 0},
    {"devices", "IDirect3D7::EnumDevices", DDERR_GENERIC, 0, "",
     "Trevalon *ERROR* : EnumDevices() failed.\n",
     "DirectDraw configuration does not match minimal requirements", MB_ICONERROR, false, 0},
    {"zformats", "IDirect3D7::EnumZBufferFormats", DDERR_GENERIC, 0, "",
     "Trevalon *ERROR* : No ZBuffer format was found\n",
     "DirectDraw configuration does not match minimal requirements", MB_ICONERROR, false, 0},
    {"secondary", "", S_OK, 0, "-SECONDARY",
     "Trevalon *ERROR* : No secondary device exists so it can't be forced On!\n",
     "Secondary device has been selected in the User Preferences\nbut no secondary device is "
     "available. Exiting "
     "program",
     MB_ICONWARNING, true, 0},
    {"primary surface", "IDirectDraw7::CreateSurface", DDERR_OUTOFVIDEOMEMORY, 0, "",
     "Trevalon *ERROR* : D3DFEInitialiseDirect3D() failed in Winmain().\n",
     "Failed to initialise Direct3D\n", MB_ICONERROR, true, 0},
    {"device", "IDirect3D7::CreateDevice", DDERR_GENERIC, 0, "",
     "Trevalon *ERROR* : CreateDevice() failed (D3D Device to Back buffer).\n",
     "Failed to initialise Direct3D\n", MB_ICONERROR, true, 0},
};

class StartupFailureTest : public ShellRunTest, public ::testing::WithParamInterface<StartupFailure>
{
};

TEST_P(StartupFailureTest, WritesItsLineShowsItsBoxAndReturnsZero)
{
    const StartupFailure& f = GetParam();
    if (f.fault[0])
        PlatformExtFailCall(f.fault, f.result, f.skip, 1);
    EXPECT_EQ(0, Run(f.commandLine));
    EXPECT_TRUE(DebugHas(f.line)) << DebugText();
    EXPECT_GE(PlatformExtMessageBoxCount(), 1);
    EXPECT_STREQ(f.box, PlatformExtLastMessageBoxText());
    EXPECT_EQ(f.type, PlatformExtLastMessageBoxType() & 0xF0);
    EXPECT_EQ(f.closeCalled ? 1 : 0, TestAppCount(TESTAPP_CLOSE));
    EXPECT_EQ(f.initViews, TestAppCount(TESTAPP_INITVIEW));
    EXPECT_EQ(0, TestAppCount(TESTAPP_FREEVIEW));
    EXPECT_EQ(0, TestAppCalls.renderCalls);
    std::string debug = DebugText();
    const std::string end = "Trevalon : End of program\n";
    ASSERT_GE(debug.size(), end.size());
    EXPECT_EQ(end, debug.substr(debug.size() - end.size()));
    // Whatever was created is released.
    EXPECT_EQ(nullptr, Shell.DD);
    EXPECT_EQ(nullptr, Shell.Primary);
    EXPECT_EQ(nullptr, Shell.Device);
}

INSTANTIATE_TEST_SUITE_P(Exits, StartupFailureTest, ::testing::ValuesIn(kStartupFailures),
                         [](const ::testing::TestParamInfo<StartupFailure>& info)
                         {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return name;
                         });

TEST_F(StartupTest, DirectDrawMissingShowsItsOwnBoxFirst)
{
    PlatformExtFailCall("DirectDrawCreateEx", DDERR_GENERIC, 1,
                        1); // the enumeration's call succeeds
    EXPECT_EQ(0, Run(""));
    EXPECT_TRUE(DebugHas("Trevalon *ERROR* : DirectDrawCreateEx() failed.\n"));
    EXPECT_EQ(2, PlatformExtMessageBoxCount());
    EXPECT_STREQ("DirectDraw configuration does not match minimal requirements",
                 PlatformExtLastMessageBoxText());
}

TEST_F(StartupTest, PrimarySurfaceOutOfMemoryNamesTheWindowSize)
{
    PlatformExtFailNext("IDirectDraw7::CreateSurface", DDERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(0, Run(""));
    EXPECT_TRUE(DebugHas("Trevalon *ERROR* : CreateSurface() failed (Primary surface).\n"));
    EXPECT_EQ(2, PlatformExtMessageBoxCount());
}

TEST_F(StartupTest, InitViewFailureIsReported)
{
    TestApp.failInitViewAt = 1;
    EXPECT_EQ(0, Run(""));
    EXPECT_TRUE(DebugHas("Trevalon *ERROR* : InitView() failed.\n"));
    EXPECT_EQ(2, PlatformExtMessageBoxCount());
    EXPECT_EQ(0, TestAppCount(TESTAPP_FREEVIEW));
    EXPECT_EQ(1, TestAppCount(TESTAPP_CLOSE));
}

TEST_F(StartupTest, InitViewFailureIsNotReportedWhenSilent)
{
    TestApp.failInitViewAt = 1;
    TestApp.flags |= PREF_SILENT;
    EXPECT_EQ(0, Run(""));
    EXPECT_FALSE(DebugHas("InitView() failed"));
    EXPECT_EQ(1, PlatformExtMessageBoxCount()); // only the start-up failure's own box
    EXPECT_STREQ("Failed to initialise Direct3D\n", PlatformExtLastMessageBoxText());
}

TEST_F(StartupTest, CancelledCheckEndsTheStart)
{
    PlatformExtSetVideoMemory(1u << 20);
    PlatformExtQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(0, Run("-FULLSCREEN -WIDTH=1024 -HEIGHT=768 -BPP=32 -BUFFER=3"));
    EXPECT_TRUE(DebugHas("Trevalon *ERROR* : D3DFECheckRenderingVariables failed in Winmain().\n"));
    EXPECT_EQ(2, PlatformExtMessageBoxCount());
    EXPECT_STREQ("Default variables are not supported", PlatformExtLastMessageBoxText());
    EXPECT_EQ(1, TestAppCount(TESTAPP_CLOSE));
    EXPECT_EQ(0, TestAppCount(TESTAPP_INITVIEW));
}

// ---------------------------------------------------------------------------------------------
// Render failures
// ---------------------------------------------------------------------------------------------
TEST_F(StartupTest, RenderSceneFailureAbortsWithAMessage)
{
    TestApp.failRenderAt = 5;
    EXPECT_EQ(0, Run(""));
    EXPECT_TRUE(DebugHas("Trevalon *ERROR* : RenderScene failed in D3DFERender()\n"
                         "Trevalon : D3DFERender() has failed! Aborting program\n"));
    EXPECT_EQ(1, PlatformExtMessageBoxCount());
    EXPECT_STREQ("Rendering has failed\nAborting program", PlatformExtLastMessageBoxText());
    EXPECT_STREQ("Shell Test", PlatformExtLastMessageBoxCaption());
    EXPECT_EQ(4, Shell.FrameCount); // the failed frame is not counted
    EXPECT_EQ(1, TestAppCount(TESTAPP_FREEVIEW));
}

TEST_F(StartupTest, RenderSceneFailureIsSilentUnderSilent)
{
    TestApp.failRenderAt = 2;
    TestApp.flags |= PREF_SILENT;
    EXPECT_EQ(0, Run(""));
    EXPECT_FALSE(DebugHas("RenderScene failed"));
    EXPECT_FALSE(DebugHas("has failed"));
    EXPECT_EQ(0, PlatformExtMessageBoxCount());
}

// ---------------------------------------------------------------------------------------------
// The platform version gate
// ---------------------------------------------------------------------------------------------
TEST_F(StartupTest, VersionGateComparesMajorMinorAndServicePack)
{
    std::string registry = TempDirectory() + "registry.reg";
    FILE* file = fopen(registry.c_str(), "w");
    ASSERT_NE(nullptr, file);
    fputs("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Windows]\n"
          "\"CSDVersion\"=dword:00010300\n",
          file);
    fclose(file);

    struct Case
    {
        const char* version; // PLATFORM_VERSION
        const char* registry;
        DWORD major, minor, servicePack;
        BOOL expected;
    } cases[] = {
        {"4.10", nullptr, 4, 0, 0, TRUE},
        {"4.0", nullptr, 4, 0, 0, TRUE},
        {"3.95", nullptr, 4, 0, 0, FALSE},
        {"5.0", nullptr, 4, 10, 0, TRUE},
        {"4.0", nullptr, 4, 10, 0, FALSE},
        {"4.0", nullptr, 4, 0, 3, TRUE},             // not the NT family: no service pack needed
        {"4.0:nt", registry.c_str(), 4, 0, 3, TRUE}, // low word 0x0300 >= 3
        {"4.0:nt", registry.c_str(), 4, 0, 0x301, FALSE},        // below the asked pack
        {"4.0:nt", "/nonexistent/registry.reg", 4, 0, 3, FALSE}, // key cannot be opened
    };
    for (const Case& c : cases)
    {
        setenv("PLATFORM_VERSION", c.version, 1);
        PlatformExtSetRegistryFile(c.registry);
        EXPECT_EQ(c.expected, D3DFECheckWindowsVersion(c.major, c.minor, c.servicePack))
            << c.version << " against " << c.major << "." << c.minor << " SP " << c.servicePack;
    }
    unsetenv("PLATFORM_VERSION");
    PlatformExtSetRegistryFile(NULL);
}

TEST_F(StartupTest, OldPlatformStopsBeforeTheWindow)
{
    setenv("PLATFORM_VERSION", "3.95", 1);
    EXPECT_EQ(0, Run(""));
    unsetenv("PLATFORM_VERSION");
    EXPECT_EQ("Trevalon *ERROR* : Windows 98 minimum is required to run Trevalon for DirectX 7.\n"
              "Trevalon : End of program\n",
              DebugText());
    EXPECT_STREQ("Trevalon", PlatformExtLastMessageBoxCaption());
    EXPECT_EQ(nullptr, Shell.Window);
    EXPECT_EQ(0, TestAppCalls.eventCount);
}

// ---------------------------------------------------------------------------------------------
// The desktop: client size, placement and depth
// ---------------------------------------------------------------------------------------------
// The platform reads PLATFORM_SCREEN when it starts, so the screen is named before the fixture
// resets it.
class DesktopTest : public ShellRunTest
{
  protected:
    virtual const char* Screen() const { return "1024x768x32"; }
    void SetUp() override
    {
        setenv("PLATFORM_SCREEN", Screen(), 1);
        ShellRunTest::SetUp();
        TestApp.frame = ExitAtThirdFrame;
    }
    void TearDown() override
    {
        unsetenv("PLATFORM_SCREEN");
        ShellRunTest::TearDown();
    }

    // The outer top the shell must give a client area whose top is `top`.
    LONG WindowTopFor(LONG top)
    {
        RECT rect = {0, top, (LONG)Shell.ClientWidth - 1, top + (LONG)Shell.ClientHeight - 1};
        AdjustWindowRect(&rect, Shell.WindowStyle, TRUE);
        return rect.top;
    }
};

struct ScreenSizeCase
{
    const char* name;
    const char* screen;
    DWORD width, height, maxWidth, maxHeight;
};

class ScreenSizeTest : public DesktopTest, public ::testing::WithParamInterface<ScreenSizeCase>
{
  protected:
    const char* Screen() const override { return GetParam().screen; }
};

TEST_P(ScreenSizeTest, ClientSizeFollowsTheScreen)
{
    const ScreenSizeCase& c = GetParam();
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(c.width, Shell.ClientWidth) << c.screen;
    EXPECT_EQ(c.height, Shell.ClientHeight) << c.screen;
    EXPECT_EQ(c.maxWidth, Shell.MaxClientWidth) << c.screen;
    EXPECT_EQ(c.maxHeight, Shell.MaxClientHeight) << c.screen;
}

const ScreenSizeCase kScreenSizes[] = {
    {"Screen1024x768", "1024x768x32", 640, 480, 1024, 768},
    {"Screen800x600", "800x600x32", 640, 480, 800, 600},
    {"Screen720x576", "720x576x32", 512, 384, 720, 576},
    {"Screen640x480", "640x480x32", 512, 384, 640, 480},
    {"Screen600x400", "600x400x32", 320, 240, 600, 400},
};
INSTANTIATE_TEST_SUITE_P(Desktop, ScreenSizeTest, ::testing::ValuesIn(kScreenSizes), CaseName());

struct ClientTopCase
{
    const char* name;
    const char* screen;
    const char* commandLine;
    LONG top; // of the client area
};

class ClientTopTest : public DesktopTest, public ::testing::WithParamInterface<ClientTopCase>
{
  protected:
    const char* Screen() const override { return GetParam().screen; }
};

TEST_P(ClientTopTest, IsCentredButNeverAbove38)
{
    const ClientTopCase& c = GetParam();
    EXPECT_EQ(0, Run(c.commandLine));
    EXPECT_EQ(WindowTopFor(c.top), Shell.WindowY);
}

const ClientTopCase kClientTops[] = {
    {"Centred", "640x480x32", "", 48}, // (480 - 384) / 2
    {"HeldAt38", "1024x768x32", "-HEIGHT=768", 38},
};
INSTANTIATE_TEST_SUITE_P(Desktop, ClientTopTest, ::testing::ValuesIn(kClientTops), CaseName());

class SixteenBitDesktopTest : public DesktopTest
{
  protected:
    const char* Screen() const override { return "1024x768x16"; }
};

class EightBitDesktopTest : public DesktopTest
{
  protected:
    const char* Screen() const override { return "1024x768x8"; }
};

TEST_F(SixteenBitDesktopTest, DesktopDepthOfSixteenRuns)
{
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(3, TestAppCalls.renderCalls);
}

TEST_F(EightBitDesktopTest, DesktopDepthBelowSixteenStops)
{
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(0, TestAppCalls.eventCount);
    EXPECT_TRUE(DebugHas("Trevalon *ERROR* : Color depth is lower than 16 bpp.\n"));
    EXPECT_STREQ("Can not run program with a color depth of 8\nColor depth must be at least 16 bpp",
                 PlatformExtLastMessageBoxText());
    EXPECT_EQ((UINT)MB_ICONERROR, PlatformExtLastMessageBoxType());
}

// The window and the render size stay in step whatever size the command line asks for: the
// window manager's limits and the screen cut the request, and the shell renders at the client
// area the window really has.
static RECT s_ClientAtFrameThree;

static void RecordClientAndExit(int n)
{
    if (n != 3)
        return;
    GetClientRect(Shell.Window, &s_ClientAtFrameThree);
    PostShellCommand(ID_EXIT);
}

struct WindowSizeCase
{
    const char* name;
    const char* commandLine;
    DWORD flags;
    LONG width, height;
};

// On the fixture's 1024x768 screen.
class WindowSizeTest : public DesktopTest, public ::testing::WithParamInterface<WindowSizeCase>
{
};

TEST_P(WindowSizeTest, OptionsAreCutToWhatTheWindowCanHold)
{
    const WindowSizeCase& c = GetParam();
    TestApp.flags |= c.flags;
    TestApp.frame = RecordClientAndExit;
    s_ClientAtFrameThree = RECT{};
    EXPECT_EQ(0, Run(c.commandLine));
    ASSERT_EQ(TESTAPP_INITVIEW, TestAppCalls.events[1].kind) << c.commandLine;
    EXPECT_EQ((DWORD)c.width, TestAppCalls.events[1].width) << c.commandLine;
    EXPECT_EQ((DWORD)c.height, TestAppCalls.events[1].height) << c.commandLine;
    EXPECT_EQ(c.width, s_ClientAtFrameThree.right) << c.commandLine;
    EXPECT_EQ(c.height, s_ClientAtFrameThree.bottom) << c.commandLine;
}

const WindowSizeCase kWindowSizes[] = {
    {"LargerThanTheScreen", "-WIDTH=3000 -HEIGHT=2000", 0, 1024, 768},
    {"LargestNumbers", "-WIDTH=32767 -HEIGHT=32767", 0, 1024, 768},
    {"LargestNumbersFixedSize", "-WIDTH=32767 -HEIGHT=32767", PREF_FIXED_WINDOW_SIZE, 1024, 768},
    // Larger than any window: lowered to the screen like the largest number.
    {"LargerThanAnyWindow", "-WIDTH=100000 -HEIGHT=32768", 0, 1024, 768},
    {"WidthOfTwentyDigits", "-WIDTH=99999999999999999999", 0, 1024, 480},
    // The narrowest window holds 104.
    {"NarrowerThanTheNarrowestWindow", "-WIDTH=50 -HEIGHT=40", 0, 112 - 2 * 4, 40},
};
INSTANTIATE_TEST_SUITE_P(Desktop, WindowSizeTest, ::testing::ValuesIn(kWindowSizes), CaseName());

// SECONDARY alone chooses the secondary driver, which renders only in full screen: the shell
// goes full screen and says so, whatever the buffering.
struct SecondaryCase
{
    const char* name;
    const char* commandLine;
};

// The platform reads PLATFORM_SECONDARY when it starts, so it is set before the fixture resets
// it.
class SecondaryDriverTest : public ShellRunTest, public ::testing::WithParamInterface<SecondaryCase>
{
  protected:
    void SetUp() override
    {
        setenv("PLATFORM_SECONDARY", "1", 1);
        ShellRunTest::SetUp();
    }
    void TearDown() override
    {
        unsetenv("PLATFORM_SECONDARY");
        ShellRunTest::TearDown();
    }
};

TEST_P(SecondaryDriverTest, SecondaryWithoutFullScreenGoesFullScreen)
{
    const char* line = GetParam().commandLine;
    EXPECT_EQ(555, Run(line)) << line;
    EXPECT_EQ(1, Shell.CurrentDriver) << line;
    EXPECT_TRUE(Shell.FullScreen) << line;
    EXPECT_EQ(strstr(line, "-FULLSCREEN") == NULL,
              DebugHas("Trevalon : The secondary device cannot render in a window, going "
                       "full screen\n"))
        << line;
    EXPECT_EQ(0, PlatformExtMessageBoxCount()) << line;
    EXPECT_EQ(21, TestAppCalls.renderCalls) << line;
}

const SecondaryCase kSecondaryLines[] = {
    {"Alone", "-SECONDARY -AUTOKILL"},
    {"SingleBuffer", "-SECONDARY -BUFFER=1 -AUTOKILL"},
    {"FullScreenAsked", "-SECONDARY -FULLSCREEN -AUTOKILL"},
};
INSTANTIATE_TEST_SUITE_P(Startup, SecondaryDriverTest, ::testing::ValuesIn(kSecondaryLines),
                         CaseName());

// An answer in PLATFORM_SCRIPT reaches the first question of the start-up, asked before any
// message has been pumped.
TEST_F(StartupTest, ScriptedAnswerReachesTheStartUpQuestion)
{
    std::string path = UseScript("answer cancel\n");
    PlatformExtReset();
    PlatformExtSetVideoMemory(1u << 20);
    EXPECT_EQ(0, Run("-FULLSCREEN -WIDTH=1024 -HEIGHT=768 -BPP=32 -BUFFER=3"));
    EndScript(path);
    EXPECT_TRUE(DebugHas("Trevalon *ERROR* : D3DFECheckRenderingVariables failed in Winmain().\n"));
    EXPECT_EQ(0, TestAppCount(TESTAPP_INITVIEW));
}
