// The process entry: answers --help and --version as a Linux program does, otherwise joins argv
// into a Windows-style command line and calls WinMain.
#include <windows.h>
#include <platform_ext.h>

#include "command_line.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#ifndef GLIM_VERSION
#define GLIM_VERSION "unknown"
#endif

static const char kUsage[] =
    "Usage: %s [OPTION]...\n"
    "A real-time 3-D demonstration of a chrome-wrapped model.\n"
    "\n"
    "Options (any case; separated by spaces or '-'):\n"
    "  FULLSCREEN          start in full screen\n"
    "  WIDTH=n HEIGHT=n    window client size, or the full-screen mode with FULLSCREEN\n"
    "  BPP=n               full-screen depth: 16, 24 or 32\n"
    "  BUFFER=n            1 single, 2 double, 3 triple buffering\n"
    "  DEPTH=n STENCIL=n   Z-buffer depth (16, 24, 32) and stencil bits (1, 2, 4, 8)\n"
    "  RGBDEVICE REFDEVICE start on the software or the reference device\n"
    "  SECONDARY           use the second, full-screen-only driver\n"
    "  NOMEMORYCHECK       skip the video-memory checks\n"
    "  AUTOKILL            end after 21 frames (exit status 555, which a shell shows as 43)\n"
    "  AUTOKILL_TIME=n     end after n + 1 frames\n"
    "  CAPTURE=n           save a screen capture at frame n\n"
    "  CAPTURE_DIR=dir     folder of the captures; quote a folder holding a space or '-':\n"
    "                      'CAPTURE_DIR=\"/tmp/my-shots\"'\n"
    "  --help, -h          show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Keys: F1/F2 pages, F3 text, Tab information line, F4 vertical sync, F5 Z buffer,\n"
    "F6 clearing, F12 screen capture, Alt+Enter window or full screen, Escape quit.\n"
    "\n"
    "Environment:\n"
    "  PLATFORM_BACKEND=sdl|headless     display backend (default: sdl with a display)\n"
    "  PLATFORM_SCREEN=WxHxBPP           headless screen (default 1024x768x32)\n"
    "  PLATFORM_SCRIPT=path              scripted input and message-box answers\n"
    "  PLATFORM_CLOCK=virtual:MS[@START] virtual clock, MS milliseconds a frame\n"
    "  PLATFORM_VSYNC=0|1                vertical-blank waits (default 1)\n"
    "  PLATFORM_THREADS=n                rasteriser threads, 1 to 64\n"
    "  PLATFORM_DEBUG_LOG=path           debug output to a file, '-' for standard error\n"
    "  PLATFORM_REGISTRY=path            the .reg file read as the registry\n"
    "  PLATFORM_VERSION=MAJOR.MINOR[.BUILD][:nt]  reported platform version\n"
    "  PLATFORM_VIDMEM=LOCAL[,AGP]       simulated video memory in MiB\n"
    "  PLATFORM_SECONDARY=0|1            add a second, full-screen-only 3-D driver\n"
    "  PLATFORM_REFDEVICE=0|1            add the reference Direct3D device\n"
    "  D3DPATH=dir                       where texture pictures are searched\n";

// TRUE when an argument asked for help or the version (and it was answered).
static BOOL Answered(int argc, char** argv)
{
    for (int i = 1; i < argc; i++)
    {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0)
        {
            const char* slash = strrchr(argv[0], '/');
            printf(kUsage, slash ? slash + 1 : argv[0]);
            return TRUE;
        }
        if (strcmp(argv[i], "--version") == 0)
        {
            printf("glimmerine %s\n", GLIM_VERSION);
            return TRUE;
        }
    }
    return FALSE;
}

// The folder CAPTURE_DIR names among the arguments, as far as a note needs it (quotes taken
// off); "" for none.
static std::string CaptureFolder(int argc, char** argv)
{
    std::string folder;
    for (int i = 1; i < argc; i++)
    {
        const char* a = argv[i];
        for (const char* p = a; *p; p++)
            if (strncasecmp(p, "CAPTURE_DIR=", 12) == 0)
            {
                folder = p + 12;
                break;
            }
    }
    std::string bare;
    for (char c : folder)
        if (c != '"')
            bare += c;
    return bare;
}

// A run that fell back to the headless screen for want of a display, without AUTOKILL, would
// otherwise go on unseen and in silence: it says so once, and where its captures go.
static void NoteHeadless(int argc, char** argv)
{
    if (getenv("PLATFORM_BACKEND") || strcmp(PlatformExtBackendName(), "headless") != 0)
        return;
    for (int i = 1; i < argc; i++)
        if (strcasestr(argv[i], "AUTOKILL"))
            return;
    std::string folder = CaptureFolder(argc, argv);
    fprintf(stderr,
            "platform: no display (DISPLAY is not set): running headless, without a window, until "
            "ended (Ctrl+C or AUTOKILL); captures (CAPTURE=n) go to %s\n",
            folder.empty() ? "the current folder" : folder.c_str());
}

int main(int argc, char** argv)
{
    if (Answered(argc, argv))
        return 0;
    NoteHeadless(argc, argv);
    std::string line = PlatformBuildCommandLine(argc, argv);
    int status = WinMain(GetModuleHandleA(NULL), NULL, line.data(), SW_SHOWNORMAL);
#ifdef __EMSCRIPTEN__
    // In the page, main seems to return the first time the program gives the browser its turn;
    // the program really ends here, which the page hears of only through exit.
    exit(status);
#endif
    return status;
}
