// glim_rc - compiles a resource script into a C++ source for the program it belongs to.
//
//   glim_rc script.rc output.cpp [--depfile output.d] [-I dir]...
//
// On an error it prints "file:line: reason", writes nothing and exits with status 1.
#include "rc_script.h"

#include <stdio.h>
#include <string.h>

#include <fstream>

static bool WriteFile(const std::string& path, const std::string& text)
{
    // Through a temporary name, so an interrupted run never leaves half a file.
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << text;
        out.close();
        if (!out)
            return false;
    }
    return rename(temp.c_str(), path.c_str()) == 0;
}

static int Usage()
{
    fprintf(stderr, "usage: glim_rc script.rc output.cpp [--depfile file.d] [-I dir]...\n");
    return 2;
}

int main(int argc, char** argv)
{
    std::string script, output, depfile;
    std::vector<std::string> includeDirs;
    for (int i = 1; i < argc; i++)
    {
        if (strcmp(argv[i], "--depfile") == 0 && i + 1 < argc)
            depfile = argv[++i];
        else if (strcmp(argv[i], "-I") == 0 && i + 1 < argc)
            includeDirs.push_back(argv[++i]);
        else if (strncmp(argv[i], "-I", 2) == 0 && argv[i][2] != '\0')
            includeDirs.push_back(argv[i] + 2);
        else if (argv[i][0] == '-')
            return Usage();
        else if (script.empty())
            script = argv[i];
        else if (output.empty())
            output = argv[i];
        else
            return Usage();
    }
    if (script.empty() || output.empty())
        return Usage();

    RcScript rc;
    std::string error;
    if (!RcReadScript(script, includeDirs, &rc, &error))
    {
        fprintf(stderr, "%s\n", error.c_str());
        remove(output.c_str());
        return 1;
    }
    for (const std::string& w : rc.warnings)
        fprintf(stderr, "%s\n", w.c_str());
    if (!WriteFile(output, RcWriteSource(rc, script)))
    {
        fprintf(stderr, "glim_rc: cannot write %s\n", output.c_str());
        return 1;
    }
    if (!depfile.empty() && !WriteFile(depfile, RcWriteDepfile(rc, output)))
    {
        fprintf(stderr, "glim_rc: cannot write %s\n", depfile.c_str());
        remove(output.c_str());
        return 1;
    }
    return 0;
}
