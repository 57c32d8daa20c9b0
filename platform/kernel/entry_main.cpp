// The process entry: joins argv into a Windows-style command line and calls WinMain.
#include <windows.h>

#include <string>

// Quotes an argument the way a Windows shell would pass it: only when it holds white space
// or is empty; embedded quotes are escaped with a backslash.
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

int main(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i)
        AppendArgument(line, argv[i]);
    return WinMain(GetModuleHandleA(NULL), NULL, line.data(), SW_SHOWNORMAL);
}
