// rc_script.h - glim_rc's reading of a resource script and the C++ source it writes.
//
// The script language is the part of the Windows resource language this program uses:
//   - preprocessor: #include "header" (headers give only their directives, as with the
//     Windows tools), #include <windows.h> and friends (skipped: their key names are
//     built in), #define NAME expression, #undef, #ifdef, #ifndef, #if, #elif, #else,
//     #endif, #pragma (ignored), #error; // and /* */ comments; RC_INVOKED is defined.
//   - name ICON "file.ico" and name BITMAP "file.bmp", the file relative to the script.
//   - name MENU with POPUP "text" [options] BEGIN..END, MENUITEM "text", id [options],
//     MENUITEM SEPARATOR; options CHECKED GRAYED INACTIVE HELP MENUBREAK MENUBARBREAK.
//   - name ACCELERATORS with entries  event, id [, ASCII|VIRTKEY] [, NOINVERT] [, ALT]
//     [, SHIFT] [, CONTROL]; event is "c", "^c", a number or a VK_ name.
//   - BEGIN/END or braces; memory options (DISCARDABLE...) and LANGUAGE, VERSION and
//     CHARACTERISTICS statements are accepted and ignored.
//   - strings with C escapes (\t \n \r \a \\ \" \ooo \xhh) and "" for a quote.
//   - numbers in decimal or 0x hex, with + - | ~ ( ) between them.
// Anything else is an error reported as "file:line: reason".
#ifndef RC_SCRIPT_H
#define RC_SCRIPT_H

#include <string>
#include <vector>

struct RcMenuItem
{
    unsigned flags = 0; // PLATFORM_MF_ bits
    unsigned id = 0;
    bool separator = false;
    std::string text;
    std::vector<RcMenuItem> children;
};

struct RcAccel
{
    unsigned char fVirt = 0;
    unsigned short key = 0;
    unsigned short cmd = 0;
};

struct RcResource
{
    int type = 0;     // PLATFORM_RT_
    std::string name; // empty when the resource has an integer id
    unsigned id = 0;
    std::string where; // "file:line" of its statement
    std::vector<unsigned char> data;
    std::string dataPath;
    std::vector<RcMenuItem> menu;
    std::vector<RcAccel> accels;
};

struct RcScript
{
    std::vector<RcResource> resources;
    std::vector<std::string> dependencies; // every file read, the script first
    std::vector<std::string> warnings;     // "file:line: warning: ..."
};

// Reads the script at path. On failure returns false with error = "file:line: reason".
bool RcReadScript(const std::string& path, const std::vector<std::string>& includeDirs,
                  RcScript* script, std::string* error);

// The C++ source that embeds the script's resources and registers them.
std::string RcWriteSource(const RcScript& script, const std::string& scriptPath);

// A make-style dependency file naming every file the script read.
std::string RcWriteDepfile(const RcScript& script, const std::string& outputPath);

#endif
