// The shell's command-line reading: the shell's own options, the application's copy, the
// preferences the application sets, and the window rectangle computed from all of them.
// The input: screen width and height and the maximum client size (16 bits each), a
// preference keyword index and value, then the command line.
#include <windows.h>
#include <platform_ext.h>

#include "fuzz_support.h"
#include "shell_state.h"

namespace
{
const char* const kPreferences[] = {
    "_DefaultClearColor",   "_DefaultWindowWidth", "_DefaultWindowHeight",  "_DefaultScreenWidth",
    "_DefaultScreenHeight", "_DefaultScreenBPP",   "_DefaultPausedMessage", "Caption"};

// One driver with a few display modes, so the options that name a mode find something.
void SmallInventory()
{
    memset(Modes, 0, sizeof Modes);
    memset(ModeCount, 0, sizeof ModeCount);
    DriverCount = 1;
    static const DisplayMode modes[] = {{1280, 1024, 32}, {1024, 768, 32}, {640, 480, 16}};
    for (const DisplayMode& mode : modes)
        Modes[0][ModeCount[0]++] = mode;
    DefaultMode[0] = 2;
    Shell.CurrentDriver = 0;
    Shell.CurrentMode = 2;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzQuietPlatform();
    FuzzReader in{data, size};
    D3DFEInitialiseVariables();
    Shell.DefaultScreenWidth = Shell.DefaultScreenHeight = Shell.DefaultScreenBitsPerPixel = 0;
    Shell.CommandLineWidth = Shell.CommandLineHeight = Shell.CommandLineBitsPerPixel = 0;
    SmallInventory();
    Shell.ScreenWidth = in.Byte() | in.Byte() << 8;
    Shell.ScreenHeight = in.Byte() | in.Byte() << 8;
    Shell.MaxClientWidth = in.Byte() | in.Byte() << 8;
    Shell.MaxClientHeight = in.Byte() | in.Byte() << 8;
    Shell.DesktopBitsPerPixel = 16;
    const char* keyword = kPreferences[in.Byte() % (sizeof kPreferences / sizeof *kPreferences)];
    DWORD value = in.U32();
    std::string line = in.Rest();

    // "Caption" sets the line itself as the caption, so the line may also name a preference.
    // The paused message is the one preference whose value is a text: it gets the line.
    const char* name = strcmp(keyword, "Caption") == 0 ? line.c_str() : keyword;
    DWORD_PTR argument =
        strcmp(name, "_DefaultPausedMessage") == 0 ? (DWORD_PTR)line.c_str() : (DWORD_PTR)value;
    ShellSetPreferences(name, NULL, NULL, NULL, argument);
    D3DFEProcessCommandLine(line.c_str());
    char app[APP_COMMAND_LINE_SIZE];
    memset(app, 0x5A, sizeof app);
    D3DFEStripShellOptions(line.c_str(), app);
    if (!memchr(app, 0, sizeof app))
        abort(); // the application's copy must end inside its buffer
    D3DFEComputeWindowRect();
    return 0;
}
