// command_line.h: joining the process arguments into a Windows command line.
#pragma once

#include <string>

// argv[1..argc-1] joined with blanks; the program name is not part of it, as with WinMain.
std::string PlatformBuildCommandLine(int argc, char** argv);
