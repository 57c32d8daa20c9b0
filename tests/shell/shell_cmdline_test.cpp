// The command line and the application's preferences.
#include "shell_fixture.h"

#include "case_name.h"

using CommandLineTest = ShellTablesTest;

// ---------------------------------------------------------------------------------------------
// D3DFERemoveOption
// ---------------------------------------------------------------------------------------------
TEST_F(CommandLineTest, RemoveOptionTakesTheOptionAndOneFollowingCharacter)
{
    // The removal takes the option and the one character after it, so the result depends on where
    // the option stands. "-AUTOKILL -X" loses the space behind the option and becomes "-X", while
    // "-X -AUTOKILL" keeps the space in front and becomes "-X ". In "-AUTOKILL-X" the character
    // taken is the next dash, which leaves "X".
    struct Case
    {
        const char* text;
        const char* option;
        const char* expected;
    } cases[] = {
        {"-AUTOKILL -X", "-AUTOKILL", "-X"},
        {"-X -AUTOKILL", "-AUTOKILL", "-X "},
        {"-X -AUTOKILL -Y", "-AUTOKILL", "-X -Y"},
        {"-X", "-AUTOKILL", "-X"},
        {"", "-AUTOKILL", ""},
        {"-AUTOKILL-X", "-AUTOKILL", "X"},
        // Only a whole option: the start of a longer one is left alone.
        {"-AUTOKILL_TIME=5 -AUTOKILL", "-AUTOKILL", "-AUTOKILL_TIME=5 "},
        {"-WIDTH=800 -WIDTH=80", "-WIDTH=80", "-WIDTH=800 "},
    };
    for (const Case& c : cases)
    {
        // The option is removed in place, so the literal is first copied into a writable array. A
        // new row must fit in 128 characters with its terminator, because strcpy does not check.
        char text[128];
        strcpy(text, c.text);
        D3DFERemoveOption(text, c.option);
        EXPECT_STREQ(c.expected, text) << c.text << " without " << c.option;
    }
}

// ---------------------------------------------------------------------------------------------
// D3DFEStripShellOptions: the application's copy
// ---------------------------------------------------------------------------------------------
TEST_F(CommandLineTest, StripShellOptionsLeavesTheApplicationItsOwnOptionsInUpperCase)
{
    // Shell options vanish whatever their case, and what remains comes back in upper case. A
    // removed option takes the separator behind it but not the one in front, which is why "-mine"
    // followed by four shell options ends as "-MINE " with a space.
    struct Case
    {
        const char* commandLine;
        const char* expected;
    } cases[] = {
        {"-fullscreen -width=800 -height=600", ""},
        {"-width=800 -height=600", ""},
        {"-autokill -mine", "-MINE"},
        {"-mine -AutoKill_Time=100 -bpp=16 -capture=3 -setting=2", "-MINE "},
        {"FULLSCREEN", "FULLSCREEN"}, // without the dash it stays in the application's copy
        {"-rgbdevice -refdevice -secondary -nomemorycheck -x", "-X"},
        {"-buffer=1 -depth=16 -stencil=8",
         "-BUFFER=1 -DEPTH=16 -STENCIL=8"}, // not the shell's to strip
        {"-capture_dir=/tmp/out -a", "-A"},
        {"-capture_dir=\"/tmp/my dir\" -a", "-A"},
        {"\"-capture_dir=/tmp/my dir\" -a", "-A"}, // an argument quoted by the command shell
        {"-x", "-X"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        // The call passes no size, so the caller must provide APP_COMMAND_LINE_SIZE characters.
        char out[APP_COMMAND_LINE_SIZE];
        D3DFEStripShellOptions(c.commandLine, out);
        EXPECT_STREQ(c.expected, out) << c.commandLine;
    }
}

TEST_F(CommandLineTest, StripShellOptionsCutsLongCommandLinesBetweenTokens)
{
    std::string line;
    // One option with its space is 19 characters, so the loop stops after 106 of them, at 2014
    // characters.
    while (line.size() < 2000)
        line += "-APPLICATIONOPTION ";
    // Eight guard bytes follow the size the function may use. They hold 0x55, the letter U, which
    // occurs nowhere in the line, so neither a copied character nor a terminator written there
    // could go unnoticed.
    char out[APP_COMMAND_LINE_SIZE + 8];
    memset(out, 0x55, sizeof(out));
    D3DFEStripShellOptions(line.c_str(), out);
    size_t length = strlen(out);
    EXPECT_LT(length, (size_t)APP_COMMAND_LINE_SIZE);
    // The lower bound keeps the test from passing on an empty or nearly empty copy, which would
    // satisfy the other checks on the text.
    EXPECT_GT(length, 400u);
    EXPECT_EQ(0x55, (unsigned char)out[APP_COMMAND_LINE_SIZE]); // nothing written past the buffer
    // The copy ends with a whole option: none arrives cut.
    EXPECT_EQ(0, strncmp(out, line.c_str(), length));
    // The copy ends without the space of its last option, so n whole options take 19n - 1
    // characters. With 26 options that is 493, and 493 + 1 divides by 19; an option cut in the
    // middle would leave a remainder.
    EXPECT_EQ(0u, (length + 1) % strlen("-APPLICATIONOPTION "));
}

// ---------------------------------------------------------------------------------------------
// D3DFEProcessCommandLine: the options' effects
// ---------------------------------------------------------------------------------------------
TEST_F(CommandLineTest, KeywordOptionsSetTheirFlagsInAnyCase)
{
    D3DFEProcessCommandLine("-fullscreen -Secondary -NOMEMORYCHECK -refdevice");
    // The whole flag word is compared, so an option that set some further flag would fail here
    // too.
    EXPECT_EQ(PREF_FULL_SCREEN | PREF_SECONDARY_DEVICE | PREF_NO_MEMORY_CHECK | PREF_REF_DEVICE,
              Shell.PreferenceFlags);
    // The reference device was chosen by the call before. The two device flags exclude each other,
    // and the later option wins.
    D3DFEProcessCommandLine("-rgbdevice");
    EXPECT_TRUE(Shell.PreferenceFlags & PREF_RGB_DEVICE);
    EXPECT_FALSE(Shell.PreferenceFlags & PREF_REF_DEVICE);
    EXPECT_FALSE(Shell.AutoKillEnabled);
    // A keyword takes effect here without its dash, although D3DFEStripShellOptions leaves such a
    // word in the application's copy.
    D3DFEProcessCommandLine("autokill");
    EXPECT_TRUE(Shell.AutoKillEnabled);
    // 20 is the frame count that applies when no time has been given.
    EXPECT_EQ(20, Shell.AutoKillFrames);
}

// One option on a fresh command line, and the shell field it sets.
struct ValuedOptionCase
{
    const char* name;
    const char* commandLine;
    // A pointer to member lets one test body check a different field for each row. The field must
    // be declared as int, or the row does not compile.
    int ShellState::*field;
    int expected;
};

// Combines the shell fixture with a gtest parameter. Rows for rejected values expect the field's
// starting value, so they rely on Shell being back in its initial state before each case.
class ValuedOptionTest : public CommandLineTest,
                         public ::testing::WithParamInterface<ValuedOptionCase>
{
};

TEST_P(ValuedOptionTest, TakesItsNumberOrIgnoresAValueOutOfRange)
{
    const ValuedOptionCase& c = GetParam();
    D3DFEProcessCommandLine(c.commandLine);
    EXPECT_EQ(c.expected, Shell.*(c.field)) << c.commandLine;
}

// A rejected value leaves the field at its start: 2 for buffering, 0 for depth, stencil and colour
// bits, -1 for the capture frame. Frame 0 is a valid capture, which is why "no capture" needs -1.
// Reading stops at the first character that is not a digit, so "800x" counts as 800.
const ValuedOptionCase kValuedOptions[] = {
    {"BufferOne", "-buffer=1", &ShellState::BufferingMode, 1},
    {"BufferThree", "-buffer=3", &ShellState::BufferingMode, 3},
    {"BufferZero", "-buffer=0", &ShellState::BufferingMode, 2},
    {"BufferFour", "-buffer=4", &ShellState::BufferingMode, 2},
    {"Depth24", "-depth=24", &ShellState::RequestedDepthBits, 24},
    {"Depth15", "-depth=15", &ShellState::RequestedDepthBits, 0},
    {"Stencil8", "-stencil=8", &ShellState::RequestedStencilBits, 8},
    {"Stencil3", "-stencil=3", &ShellState::RequestedStencilBits, 0},
    {"Bpp24", "-bpp=24", &ShellState::CommandLineBitsPerPixel, 24},
    {"Bpp15", "-bpp=15", &ShellState::CommandLineBitsPerPixel, 0},
    {"CaptureZero", "-capture=0", &ShellState::CaptureFrame, 0},
    // '-' separates: no digits, no change.
    {"CaptureMinusOne", "-capture=-1", &ShellState::CaptureFrame, -1},
    {"CaptureLetters", "-capture=abc", &ShellState::CaptureFrame, -1},
    {"AutoKillTime100", "-autokill_time=100", &ShellState::AutoKillFrames, 100},
    {"Setting7", "-setting=7", &ShellState::SettingNumber, 7},
    {"WidthWithTrailingLetter", "-width=800x", &ShellState::CommandLineWidth, 800},
};
// The last argument generates the test names. gtest needs them unique within the instantiation and
// made of letters, digits and underscores, which the first string of a new row should respect.
INSTANTIATE_TEST_SUITE_P(CommandLine, ValuedOptionTest, ::testing::ValuesIn(kValuedOptions),
                         CaseName());

TEST_F(CommandLineTest, BufferOptionClearsForcedBufferingPreferences)
{
    // PREF_CLEAR has nothing to do with buffering. It is set as well to show that the option
    // clears the buffering flags and leaves the others alone.
    Shell.PreferenceFlags =
        PREF_FORCE_TRIPLE_BUFFER | PREF_NO_SINGLE_BUFFER | PREF_NO_TRIPLE_BUFFER | PREF_CLEAR;
    D3DFEProcessCommandLine("-buffer=1");
    EXPECT_EQ(1, Shell.BufferingMode);
    EXPECT_EQ(PREF_CLEAR, Shell.PreferenceFlags);
}

TEST_F(CommandLineTest, AutoKillTimeEnablesAutoKill)
{
    // The time is enough on its own: no separate -AUTOKILL is needed to switch the feature on.
    D3DFEProcessCommandLine("-AUTOKILL_TIME=100");
    EXPECT_TRUE(Shell.AutoKillEnabled);
    EXPECT_EQ(100, Shell.AutoKillFrames);
}

struct FullScreenSizeCase
{
    const char* name;
    const char* commandLine;
    int mode; // -1: the driver's default mode is kept
};

class FullScreenSizeTest : public CommandLineTest,
                           public ::testing::WithParamInterface<FullScreenSizeCase>
{
};

TEST_P(FullScreenSizeTest, OptionsChooseAListedMode)
{
    const FullScreenSizeCase& c = GetParam();
    D3DFEProcessCommandLine(c.commandLine);
    // A row with -1 is compared with the driver's default mode instead of a fixed index, so it
    // stays correct if the fixture's default changes.
    EXPECT_EQ(c.mode >= 0 ? c.mode : DefaultMode[0], Shell.CurrentMode) << c.commandLine;
    // In full screen the requested size selects a mode and does not touch the client area, which
    // stays at 640.
    EXPECT_EQ(640u, Shell.ClientWidth) << c.commandLine;
}

// Without -bpp the search uses the desktop's 16 bits and finds mode 5; with -bpp=32 the same size
// gives mode 2. A size that is not in the list changes nothing.
const FullScreenSizeCase kFullScreenSizes[] = {
    {"SizeAtTheDesktopDepth", "-fullscreen -width=800 -height=600", 5}, // 800x600x16
    {"SizeAndDepth", "-fullscreen -width=800 -height=600 -bpp=32", 2},
    {"UnlistedSizeKeepsTheMode", "-fullscreen -width=700 -height=500", -1},
};
INSTANTIATE_TEST_SUITE_P(CommandLine, FullScreenSizeTest, ::testing::ValuesIn(kFullScreenSizes),
                         CaseName());

TEST_F(CommandLineTest, WindowSizeOptionsSetTheClientAreaBeyondTheLimits)
{
    // 1200 is above the 1024 at which the _DefaultWindowWidth keyword stops. The command line is
    // not held to that limit.
    D3DFEProcessCommandLine("-width=1200 -height=900");
    EXPECT_EQ(1200u, Shell.ClientWidth);
    EXPECT_EQ(900u, Shell.ClientHeight);
    EXPECT_TRUE(Shell.WindowSizeSet);
}

TEST_F(CommandLineTest, WindowModeSetsTheWindowSizeWithoutOptions)
{
    D3DFEProcessCommandLine("");
    EXPECT_EQ(640u, Shell.ClientWidth);
    EXPECT_TRUE(Shell.WindowSizeSet); // set in window mode whatever the options
}

struct CaptureDirectoryCase
{
    const char* name;
    const char* commandLine;
    const char* expected;
};

class CaptureDirectoryTest : public CommandLineTest,
                             public ::testing::WithParamInterface<CaptureDirectoryCase>
{
};

// The key matches in any case, but the value must keep its own, since paths can be case-sensitive.
// The upper-case conversion seen in the application's copy must therefore not reach it.
TEST_P(CaptureDirectoryTest, KeepsItsSpellingAndGetsASlash)
{
    const CaptureDirectoryCase& c = GetParam();
    D3DFEProcessCommandLine(c.commandLine);
    EXPECT_STREQ(c.expected, Shell.CaptureDirectory) << c.commandLine;
}

// Quotes may enclose the value alone or the whole argument. Inside them a space or a dash does not
// end the value, so "/tmp/My Shots-2" stays in one piece and the -autokill behind it is still a
// separate option.
const CaptureDirectoryCase kCaptureDirectories[] = {
    {"UpperCaseKey", "-CAPTURE_DIR=/tmp/Shots", "/tmp/Shots/"},
    {"QuotedValue", "-capture_dir=\"/tmp/Shots\"", "/tmp/Shots/"},
    {"QuotedValueWithSpaceAndDash", "-capture_dir=\"/tmp/My Shots-2\" -autokill",
     "/tmp/My Shots-2/"},
    {"QuotedArgument", "\"-capture_dir=/tmp/My Shots\"", "/tmp/My Shots/"},
    {"RelativePath", "-capture_dir=rel/dir", "rel/dir/"},
};
INSTANTIATE_TEST_SUITE_P(CommandLine, CaptureDirectoryTest,
                         ::testing::ValuesIn(kCaptureDirectories), CaseName());

TEST_F(CommandLineTest, CaptureDirectoryIsCutToItsBuffer)
{
    // The directory is cut before the slash is added, so the slash survives: 254 letters, the
    // slash and the terminator make 256 characters.
    std::string line = "-CAPTURE_DIR=\"" + std::string(400, 'd') + "\"";
    D3DFEProcessCommandLine(line.c_str());
    EXPECT_EQ(std::string(254, 'd') + "/", Shell.CaptureDirectory);
}

TEST_F(CommandLineTest, OneTokenCanTriggerSeveralOptions)
{
    // "XWIDTH=" contains "WIDTH="; the key is taken to start the token, so the value is "=5".
    D3DFEProcessCommandLine("-XWIDTH=5");
    // Dropping the six characters of "WIDTH=" from the front of "XWIDTH=5" leaves text that does
    // not begin with a digit, so no width is taken.
    EXPECT_EQ(0, Shell.CommandLineWidth);
    // AUTOKILL_TIME= and the exact keyword are different tests on the same token list.
    D3DFEProcessCommandLine("-AUTOKILL_TIME=7 -AUTOKILL");
    // The plain keyword behind the timed option does not put the count back to 20.
    EXPECT_EQ(7, Shell.AutoKillFrames);
    EXPECT_TRUE(Shell.AutoKillEnabled);
}

// ---------------------------------------------------------------------------------------------
// ShellSetPreferences
// ---------------------------------------------------------------------------------------------
TEST_F(CommandLineTest, PausedMessageKeywordReplacesTheTextAndCutsIt)
{
    // The last parameter is a number or a pointer depending on the keyword; for this one it
    // carries the address of the text, hence the cast.
    ShellSetPreferences("_DefaultPausedMessage", NULL, NULL, NULL, (DWORD_PTR) "Abc");
    EXPECT_STREQ("Abc", Shell.PausedMessage);
    std::string longText(100, 'x');
    ShellSetPreferences("_DefaultPausedMessage", NULL, NULL, NULL, (DWORD_PTR)longText.c_str());
    EXPECT_EQ(std::string(62, 'x'), Shell.PausedMessage);
    EXPECT_STREQ("Trevalon", Shell.Caption); // keyword calls do not touch the title
    // The address passed as the value must not be mistaken for preference flags.
    EXPECT_EQ(0u, Shell.PreferenceFlags);
}

TEST_F(CommandLineTest, WindowSizeKeywordsAreLimited)
{
    // The width is clamped to 128 through 1024 instead of being refused: 2000 becomes 1024 and 50
    // becomes 128.
    ShellSetPreferences("_DefaultWindowWidth", NULL, NULL, NULL, 2000);
    EXPECT_EQ(1024u, Shell.ClientWidth);
    ShellSetPreferences("_DefaultWindowWidth", NULL, NULL, NULL, 50);
    EXPECT_EQ(128u, Shell.ClientWidth);
    ShellSetPreferences("_DefaultWindowHeight", NULL, NULL, NULL, 300);
    EXPECT_EQ(300u, Shell.ClientHeight);
    EXPECT_TRUE(Shell.WindowSizeSet);
    // The colour is stored as given, without a limit.
    ShellSetPreferences("_DefaultClearColor", NULL, NULL, NULL, 0x123456);
    EXPECT_EQ(0x123456u, Shell.ClearColour);
}

TEST_F(CommandLineTest, ScreenKeywordsSearchTheModeOnceWidthAndHeightAreKnown)
{
    ShellSetPreferences("_DefaultScreenWidth", NULL, NULL, NULL, 800);
    // The width alone starts no search, so the default mode is still current.
    EXPECT_EQ(DefaultMode[0], Shell.CurrentMode);
    ShellSetPreferences("_DefaultScreenHeight", NULL, NULL, NULL, 600);
    EXPECT_EQ(5, Shell.CurrentMode); // desktop depth 16
    // A valid depth repeats the search with the stored 800x600 and moves from mode 5 to mode 2.
    ShellSetPreferences("_DefaultScreenBPP", NULL, NULL, NULL, 32);
    EXPECT_EQ(2, Shell.CurrentMode);
    ShellSetPreferences("_DefaultScreenBPP", NULL, NULL, NULL, 8); // ignored value, same search
    EXPECT_EQ(32, Shell.DefaultScreenBitsPerPixel);
    ShellSetPreferences("_DefaultScreenWidth", NULL, NULL, NULL, 999); // unlisted: mode kept
    EXPECT_EQ(2, Shell.CurrentMode);
}

TEST_F(CommandLineTest, KeywordsAreCaseSensitive)
{
    // PREF_CLEAR is passed so that the two paths can be told apart: as a title call it enables
    // clearing, whereas a matching keyword would have taken it as a colour.
    ShellSetPreferences("_defaultclearcolor", NULL, NULL, NULL, PREF_CLEAR);
    EXPECT_STREQ("_defaultclearcolor", Shell.Caption); // a title call
    EXPECT_TRUE(Shell.ClearEnabled);
}

TEST_F(CommandLineTest, TitleCallsAccumulateFlagsAndDeriveVariables)
{
    ShellSetPreferences("Demo", NULL, NULL, NULL, PREF_ZBUFFER | PREF_TRIPLE_BUFFER | PREF_CLEAR);
    EXPECT_STREQ("Demo", Shell.Caption);
    EXPECT_TRUE(Shell.ZBufferEnabled);
    EXPECT_TRUE(Shell.ClearEnabled);
    // A NULL title keeps the caption, and the new flags are added to the earlier ones. The
    // variables are then derived from the whole set: PREF_CLEAR is still in it, but
    // PREF_FORCE_NO_CLEAR outranks it.
    ShellSetPreferences(NULL, NULL, NULL, NULL, PREF_FORCE_NO_CLEAR | PREF_NO_ZBUFFER_CLEAR);
    EXPECT_STREQ("Demo", Shell.Caption);
    EXPECT_FALSE(Shell.ClearEnabled);
    EXPECT_TRUE(Shell.NoZBufferClear);
    EXPECT_EQ(PREF_ZBUFFER | PREF_TRIPLE_BUFFER | PREF_CLEAR | PREF_FORCE_NO_CLEAR |
                  PREF_NO_ZBUFFER_CLEAR,
              Shell.PreferenceFlags);
}

TEST_F(CommandLineTest, TitleIsCutTo127Characters)
{
    std::string title(300, 't');
    ShellSetPreferences(title.c_str(), NULL, NULL, NULL, 0);
    EXPECT_EQ(std::string(127, 't'), Shell.Caption);
}

TEST_F(CommandLineTest, SecondaryDeviceGoesFullScreen)
{
    // The secondary device implies full screen: the flag is added to the preferences and the
    // shell's state follows it.
    ShellSetPreferences(NULL, NULL, NULL, NULL, PREF_SECONDARY_DEVICE);
    EXPECT_TRUE(Shell.PreferenceFlags & PREF_FULL_SCREEN);
    EXPECT_TRUE(Shell.FullScreen);
}

TEST_F(CommandLineTest, PrimaryOnlyAndSecondaryOnlyTogetherCancelEachOther)
{
    ShellSetPreferences(NULL, NULL, NULL, NULL, PREF_PRIMARY_ONLY | PREF_SECONDARY_ONLY);
    // Both flags are removed before they can have an effect; otherwise PREF_SECONDARY_ONLY would
    // have forced full screen, as it does when passed alone.
    EXPECT_EQ(0u, Shell.PreferenceFlags);
    EXPECT_FALSE(Shell.FullScreen);
}

TEST_F(CommandLineTest, SecondaryOnlyGoesFullScreenOnly)
{
    ShellSetPreferences(NULL, NULL, NULL, NULL, PREF_SECONDARY_ONLY);
    EXPECT_TRUE(Shell.PreferenceFlags & PREF_FULL_SCREEN_ONLY);
    EXPECT_TRUE(Shell.FullScreen);
}

TEST_F(CommandLineTest, SmallWindowInWindowMode)
{
    ShellSetPreferences(NULL, NULL, NULL, NULL, PREF_SMALL_WINDOW);
    EXPECT_EQ(320u, Shell.ClientWidth);
    EXPECT_EQ(240u, Shell.ClientHeight);
    EXPECT_TRUE(Shell.WindowSizeSet);
}

TEST_F(CommandLineTest, SmallWindowIsDroppedInFullScreen)
{
    // Full screen wins over the small window. The flag is removed too, so it cannot shrink the
    // window later, and the width stays at 640 instead of 320.
    ShellSetPreferences(NULL, NULL, NULL, NULL, PREF_SMALL_WINDOW | PREF_FULL_SCREEN);
    EXPECT_EQ(640u, Shell.ClientWidth);
    EXPECT_FALSE(Shell.PreferenceFlags & PREF_SMALL_WINDOW);
    EXPECT_FALSE(Shell.WindowSizeSet);
}

TEST_F(CommandLineTest, NoTnLDeviceChoosesTheHalDevice)
{
    // Device 1 is the HAL device in the fixture's table.
    ShellSetPreferences(NULL, NULL, NULL, NULL, PREF_NO_TNL_DEVICE);
    EXPECT_EQ(1, Shell.CurrentDevice);
}

TEST_F(CommandLineTest, NoTnLDeviceWithoutAHalDeviceChoosesTheFirstDevice)
{
    // Turning device 1 into an RGB device leaves the search without a HAL device, so it falls back
    // to index 0.
    Devices[0][1].desc.deviceGUID = IID_IDirect3DRGBDevice;
    ShellSetPreferences(NULL, NULL, NULL, NULL, PREF_NO_TNL_DEVICE);
    EXPECT_EQ(0, Shell.CurrentDevice);
}

// ---------------------------------------------------------------------------------------------
// Bad input: numbers out of range, long lines, unclosed quotes
// ---------------------------------------------------------------------------------------------
// Numbers that do not fit their option's range, through the same test as the values above.
const ValuedOptionCase kOutOfRangeNumbers[] = {
    // A window extent too large for a window is the largest one, which the configuration check
    // then lowers to the screen.
    {"WidthOfTwentyDigits", "-width=99999999999999999999", &ShellState::CommandLineWidth, 32767},
    {"WidthIntMax", "-width=2147483647", &ShellState::CommandLineWidth, 32767},
    {"WidthIntMaxPlusOne", "-width=2147483648", &ShellState::CommandLineWidth, 32767},
    {"Width32768", "-width=32768", &ShellState::CommandLineWidth, 32767},
    {"Width32767", "-width=32767", &ShellState::CommandLineWidth, 32767},
    {"Height40000", "-height=40000", &ShellState::CommandLineHeight, 32767},
    {"NegativeWidth", "\"-width=-640\"", &ShellState::CommandLineWidth, 0},
    {"QuotedNegativeHeight", "\"-height=-5\"", &ShellState::CommandLineHeight, 0},
    {"HeightWithLeadingZeros", "-height=0007", &ShellState::CommandLineHeight, 7},
    {"AutoKillTimeOfTwentyOneDigits", "-autokill_time=555555555555555555555",
     &ShellState::AutoKillFrames, 20},
    {"AutoKillTimeIntMax", "-autokill_time=2147483647", &ShellState::AutoKillFrames, 2147483647},
    {"QuotedNegativeAutoKillTime", "\"-autokill_time=-3\"", &ShellState::AutoKillFrames, 20},
    {"CaptureTwoToThe32", "-capture=4294967296", &ShellState::CaptureFrame, -1},
    {"QuotedNegativeCapture", "\"-capture=-2\"", &ShellState::CaptureFrame, -1},
    {"BufferWrappingToOne", "-buffer=4294967297", &ShellState::BufferingMode, 2},
    {"DepthWrappingTo16", "-depth=4294967312", &ShellState::RequestedDepthBits, 0},
    {"StencilWrappingTo8", "-stencil=4294967304", &ShellState::RequestedStencilBits, 0},
    {"SettingIntMin", "\"-setting=-2147483648\"", &ShellState::SettingNumber, -2147483647 - 1},
    {"SettingBelowIntMin", "\"-setting=-2147483649\"", &ShellState::SettingNumber, -1},
};
// The same test runs again under a second prefix. Several rows hold values that would look valid
// if cut to 32 bits: 4294967297 is 2^32 + 1 and would become buffer count 1, and 4294967312 would
// become depth 16. Negative numbers are quoted because an unquoted dash separates tokens. The
// smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
INSTANTIATE_TEST_SUITE_P(OutOfRange, ValuedOptionTest, ::testing::ValuesIn(kOutOfRangeNumbers),
                         CaseName());

TEST_F(CommandLineTest, AutoKillTimeOutOfRangeDoesNotEnableAutoKill)
{
    // A refused time must leave the feature off as well as the count unchanged.
    D3DFEProcessCommandLine("-autokill_time=555555555555555555555");
    EXPECT_FALSE(Shell.AutoKillEnabled);
}

TEST_F(CommandLineTest, OptionsPastTheApplicationsBufferStillTakeEffect)
{
    std::string line;
    // This puts 2014 characters in front of the shell's options, far more than the application's
    // copy holds. The options must therefore be read from the full line and not from that copy.
    while (line.size() < 2000)
        line += "-APPLICATIONOPTION ";
    line += "-AUTOKILL_TIME=7 -FULLSCREEN -CAPTURE_DIR=/tmp/late";
    D3DFEProcessCommandLine(line.c_str());
    EXPECT_EQ(7, Shell.AutoKillFrames);
    EXPECT_TRUE(Shell.PreferenceFlags & PREF_FULL_SCREEN);
    EXPECT_STREQ("/tmp/late/", Shell.CaptureDirectory);

    // The shell's options are taken out of the application's copy wherever they stand, and the
    // cut is reported.
    std::string mixed = "-AUTOKILL " + std::string(600, 'A') + " -B -CAPTURE=3";
    char out[APP_COMMAND_LINE_SIZE];
    D3DFEStripShellOptions(mixed.c_str(), out);
    EXPECT_STREQ("", out); // the 600-character option does not fit and is not cut
    // Without the shell's options there remain 600 letters, a space, "-B" and a space, 604
    // characters in all. Copying stops at the first option that does not fit, so the short "-B"
    // behind it is not copied either.
    EXPECT_TRUE(DebugHas("Trevalon *WARNING* : The application's options are 604 characters "
                         "long; it receives the first 0.\n"))
        << DebugText();
    // The log is emptied so that the last check sees just the messages of the second call.
    PlatformExtClearDebug();
    std::string shellOnly = std::string(100, ' ') + "-AUTOKILL";
    // Sixty options of 15 characters bring the line to 1009, but stripping leaves just the 100
    // leading spaces. No warning may appear, because the length that counts is the one after
    // stripping.
    for (int i = 0; i < 60; i++)
        shellOnly += " -capture=12345";
    D3DFEStripShellOptions(shellOnly.c_str(), out);
    EXPECT_EQ(std::string(100, ' '), out);
    EXPECT_EQ("", DebugText());
}

struct UnclosedQuoteCase
{
    const char* name;
    const char* commandLine;
    const char* application; // the application's copy
    const char* directory;   // CaptureDirectory
    BOOL autoKill;
};

class UnclosedQuoteTest : public CommandLineTest,
                          public ::testing::WithParamInterface<UnclosedQuoteCase>
{
};

TEST_P(UnclosedQuoteTest, StaysOutOfTheDirectoryAndSplitsNothing)
{
    const UnclosedQuoteCase& c = GetParam();
    char out[APP_COMMAND_LINE_SIZE];
    // Both functions read the same line independently, and they must agree on where its tokens
    // end: what one takes as a shell option, the other must leave out of the application's copy.
    D3DFEStripShellOptions(c.commandLine, out);
    D3DFEProcessCommandLine(c.commandLine);
    EXPECT_STREQ(c.application, out) << c.commandLine;
    EXPECT_STREQ(c.directory, Shell.CaptureDirectory) << c.commandLine;
    EXPECT_EQ(c.autoKill, Shell.AutoKillEnabled) << c.commandLine;
}

// In the first row the open quote protects nothing, so the space ends the directory at "/tmp/a",
// "b" goes to the application as "B ", and -autokill still works. The closed quote in the
// comparison row keeps "/tmp/a b" together. An empty directory gets no slash, which would have
// turned it into the root.
const UnclosedQuoteCase kUnclosedQuotes[] = {
    // A leading quote that is never closed is not part of the directory.
    {"InACaptureDirectory", "-capture_dir=\"/tmp/a b -autokill", "B ", "/tmp/a/", TRUE},
    {"AtTheEndOfACaptureDirectory", "-capture_dir=\"/tmp/x", "", "/tmp/x/", FALSE},
    {"AtTheEndOfAnOption", "-x\" -autokill", "-X\" ", "", TRUE},
    {"BeforeAnOption", "\"-autokill", "\"", "", TRUE}, // the '-' after the quote still separates
    {"ClosedForComparison", "-capture_dir=\"/tmp/a b\" -autokill", "", "/tmp/a b/", TRUE},
    // Empty: the current directory.
    {"EmptyCaptureDirectory", "-capture_dir= -autokill", "", "", TRUE},
    {"EmptyQuotedCaptureDirectory", "-capture_dir=\"\" -autokill", "", "", TRUE},
};
INSTANTIATE_TEST_SUITE_P(CommandLine, UnclosedQuoteTest, ::testing::ValuesIn(kUnclosedQuotes),
                         CaseName());

// The preference set before the command line is read, and its name.
struct BufferingPreferenceCase
{
    const char* name;
    DWORD preference;
};

class BufferOptionTest : public CommandLineTest,
                         public ::testing::WithParamInterface<BufferingPreferenceCase>
{
};

TEST_P(BufferOptionTest, OverridesTheBufferingPreference)
{
    Shell.PreferenceFlags = GetParam().preference | PREF_CLEAR;
    // Mode 2 is also the starting value, so the flag comparison below is what shows that the
    // option replaced the preference.
    D3DFEProcessCommandLine("-buffer=2");
    EXPECT_EQ(2, Shell.BufferingMode);
    EXPECT_EQ(PREF_CLEAR, Shell.PreferenceFlags);
}

// These two flags complete the three force and exclusion flags that the -buffer=1 test clears.
const BufferingPreferenceCase kBufferingPreferences[] = {
    {"SingleBuffer", PREF_SINGLE_BUFFER},
    {"TripleBuffer", PREF_TRIPLE_BUFFER},
};
INSTANTIATE_TEST_SUITE_P(CommandLine, BufferOptionTest, ::testing::ValuesIn(kBufferingPreferences),
                         CaseName());
