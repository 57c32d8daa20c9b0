// PLATFORM_* variables: a value the layer cannot use gets one line on standard error naming the
// variable and what it expects, and the default is used. Each case runs in a fresh process
// (the layer reads some variables once per process).
#include <windows.h>
#include <ddraw.h>
#include <platform_ext.h>

#include "kernel/kernel_internal.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace
{
bool Version(DWORD major, DWORD minor, DWORD platform)
{
    OSVERSIONINFOA v = {};
    v.dwOSVersionInfoSize = sizeof(v);
    return GetVersionExA(&v) && v.dwMajorVersion == major && v.dwMinorVersion == minor &&
           v.dwPlatformId == platform;
}

bool ScreenWidth(DWORD expected)
{
    DWORD w, h, bpp;
    PlatformExtScreenSize(&w, &h, &bpp);
    return w == expected;
}

bool LocalVideoMemory(DWORD expectedMiB)
{
    IDirectDraw7* dd = nullptr;
    if (DirectDrawCreateEx(NULL, (LPVOID*)&dd, IID_IDirectDraw7, NULL) != DD_OK)
        return false;
    DDSCAPS2 caps = {DDSCAPS_OFFSCREENPLAIN, 0, 0, {0}};
    DWORD total = 0;
    bool ok = dd->GetAvailableVidMem(&caps, &total, NULL) == DD_OK &&
              total == expectedMiB * 1024 * 1024;
    dd->Release();
    return ok;
}

BOOL WINAPI CountDriver(GUID*, LPSTR, LPSTR, LPVOID count, HMONITOR)
{
    ++*(int*)count;
    return TRUE;
}

bool DriverCount(int expected)
{
    int count = 0;
    DirectDrawEnumerateExA(CountDriver, &count, DDENUM_NONDISPLAYDEVICES);
    return count == expected;
}

struct Case
{
    const char* name;
    const char* value;
    bool refused;
    bool (*usesExpected)(void); // the value given, or the default where it is refused
};

const Case kCases[] = {
    {"PLATFORM_VERSION", "5.1.2600:nt", false, [] { return Version(5, 1, VER_PLATFORM_WIN32_NT); }},
    {"PLATFORM_VERSION", "4.99999999999", true,
     [] { return Version(4, 10, VER_PLATFORM_WIN32_WINDOWS); }},
    {"PLATFORM_VERSION", "4.10.2222.7", true,
     [] { return Version(4, 10, VER_PLATFORM_WIN32_WINDOWS); }},
    {"PLATFORM_SCREEN", "800x600x16", false, [] { return ScreenWidth(800); }},
    {"PLATFORM_SCREEN", "99999999999x768x32", true, [] { return ScreenWidth(1024); }},
    {"PLATFORM_SCREEN", "800x600x16x", true, [] { return ScreenWidth(1024); }},
    {"PLATFORM_VIDMEM", "8,16", false, [] { return LocalVideoMemory(8); }},
    {"PLATFORM_VIDMEM", "8MB", true, [] { return LocalVideoMemory(32); }},
    {"PLATFORM_VIDMEM", "4096", true, [] { return LocalVideoMemory(32); }},
    {"PLATFORM_VIDMEM", "16777216", true, [] { return LocalVideoMemory(32); }},
    {"PLATFORM_SECONDARY", "1", false, [] { return DriverCount(2); }},
    {"PLATFORM_SECONDARY", "2", true, [] { return DriverCount(1); }},
    {"PLATFORM_VSYNC", "yes", true, [] { return PlatformVSyncEnabled() == TRUE; }},
    {"PLATFORM_CLOCK", "virtual:16@4000000000", false,
     [] { return GetTickCount() == 4000000000u; }},
    {"PLATFORM_CLOCK", "virtual:16", false, [] { return GetTickCount() == 1000u; }},
    {"PLATFORM_CLOCK", "virtual:16@4294967296", true, [] { return !PlatformClockIsVirtual(); }},
    {"PLATFORM_CLOCK", "virtual:0", true, [] { return !PlatformClockIsVirtual(); }},
    {"PLATFORM_CLOCK", "virtual:99999999999999999999", true,
     [] { return !PlatformClockIsVirtual(); }},
    {"PLATFORM_BACKEND", "gl", true,
     [] { return strcmp(PlatformExtBackendName(), "headless") == 0; }},
    // The page's canvas exists only in the web build.
    {"PLATFORM_BACKEND", "web", true,
     [] { return strcmp(PlatformExtBackendName(), "headless") == 0; }},
    {"PLATFORM_DEBUG_LOG", "/nonexistent/dir/debug.log", true,
     []
     {
         OutputDebugStringA("still written\n");
         return true;
     }},
};

class EnvironmentTest : public ::testing::TestWithParam<Case>
{
};
} // namespace

TEST_P(EnvironmentTest, UnusableValuesAreNamedAndTheDefaultIsUsed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Case& c = GetParam();
    std::string line = c.refused ? std::string(c.name) + "=.* cannot be used: expected " : "";
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            setenv(c.name, c.value, 1);
            PlatformExtReset();
            // Read twice: the complaint is still said once.
            bool ok = c.usesExpected() && c.usesExpected();
            fflush(stderr);
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), line);
}

INSTANTIATE_TEST_SUITE_P(Variables, EnvironmentTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info)
                         { return std::to_string(info.index) + "_" + (info.param.name + 9); });
