// The process entry: joins argv into a Windows-style command line and calls WinMain.
#include <windows.h>

#include "command_line.h"

int main(int argc, char** argv)
{
    std::string line = PlatformBuildCommandLine(argc, argv);
    return WinMain(GetModuleHandleA(NULL), NULL, line.data(), SW_SHOWNORMAL);
}
