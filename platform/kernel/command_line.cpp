// The Windows-style command line handed to WinMain, built from the process arguments.
#include "command_line.h"

// An argument is quoted only when it holds white space or is empty, as a Windows shell
// passes it; embedded quotes are escaped with a backslash.
static void AppendArgument(std::string& line, const char* arg)
{
    bool needsQuotes = (*arg == '\0');
    for (const char* p = arg; *p; ++p)
        if (*p == ' ' || *p == '\t')
            needsQuotes = true;
    if (!line.empty())
        line += ' ';
    if (!needsQuotes)
    {
        line += arg;
        return;
    }
    line += '"';
    for (const char* p = arg; *p; ++p)
    {
        if (*p == '"')
            line += '\\';
        line += *p;
    }
    line += '"';
}

std::string PlatformBuildCommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i)
        if (argv[i])
            AppendArgument(line, argv[i]);
    return line;
}
