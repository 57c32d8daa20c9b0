// The process entry: joins argv into a Windows-style command line and calls WinMain.
#include <windows.h>

#include "command_line.h"

#include <stdlib.h>

int main(int argc, char** argv)
{
    std::string line = PlatformBuildCommandLine(argc, argv);
    int status = WinMain(GetModuleHandleA(NULL), NULL, line.data(), SW_SHOWNORMAL);
#ifdef __EMSCRIPTEN__
    // In the page, main seems to return the first time the program gives the browser its turn;
    // the program really ends here, which the page hears of only through exit.
    exit(status);
#endif
    return status;
}
