// Debug output capture, fault injection, clocks, environment, version and the command line.
#include <windows.h>
#include <platform_ext.h>

#include "kernel/command_line.h"
#include "kernel/kernel_internal.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <vector>

class KernelTest : public ::testing::Test
{
  protected:
    void SetUp() override { PlatformExtReset(); }
    void TearDown() override
    {
        PlatformExtCaptureDebug(FALSE);
        PlatformExtQuietDebug(FALSE);
        PlatformExtSetVirtualClock(0);
        unsetenv("PLATFORM_VERSION");
    }
};

TEST_F(KernelTest, DebugOutputIsCapturedUnchanged)
{
    PlatformExtCaptureDebug(TRUE);
    PlatformExtQuietDebug(TRUE);
    OutputDebugStringA("Trevalon : one\n");
    OutputDebugStringA("\nDTPrint3DInit: Memory allocation error.");
    OutputDebugStringA(NULL);
    EXPECT_STREQ(PlatformExtDebugText(),
                 "Trevalon : one\n\nDTPrint3DInit: Memory allocation error.");
    PlatformExtClearDebug();
    EXPECT_STREQ(PlatformExtDebugText(), "");
}

TEST_F(KernelTest, FaultsSkipThenFailThenClear)
{
    HRESULT hr = S_OK;
    PlatformExtFailCall("Thing", E_OUTOFMEMORY, 1, 2);
    EXPECT_FALSE(PlatformExtCallCount("Thing"));
    EXPECT_FALSE(PlatformFault("Thing", &hr));
    EXPECT_TRUE(PlatformFault("Thing", &hr));
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_TRUE(PlatformFault("Thing", &hr));
    EXPECT_FALSE(PlatformFault("Thing", &hr));
    EXPECT_FALSE(PlatformFault("Other", &hr));
    EXPECT_EQ(PlatformExtCallCount("Thing"), 4);

    PlatformExtFailNext("Thing", E_FAIL);
    PlatformExtClearFaults();
    EXPECT_FALSE(PlatformFault("Thing", &hr));
}

TEST_F(KernelTest, FaultsArmedAfterAnOperationWasCalledStillFire)
{
    // The first call of an operation keeps where its record is; a fault armed later, and the
    // counts, must still reach it, from any call site spelling the same name.
    HRESULT hr = S_OK;
    EXPECT_FALSE(PlatformFault("Late", &hr));
    PlatformExtFailNext("Late", E_FAIL);
    static const char other[] = "Late"; // another string with the same text
    EXPECT_TRUE(PlatformFault(other, &hr));
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_FALSE(PlatformFault("Late", &hr));
    EXPECT_EQ(PlatformExtCallCount("Late"), 3);
    PlatformExtClearFaults();
    EXPECT_EQ(PlatformExtCallCount("Late"), 0);
}

TEST_F(KernelTest, VirtualClockAdvancesPerFrameAndSleep)
{
    PlatformExtSetVirtualClock(20);
    DWORD t0 = GetTickCount();
    LARGE_INTEGER f, c0, c1;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    ASSERT_TRUE(QueryPerformanceCounter(&c0));
    PlatformClockFramePresented();
    PlatformClockFramePresented();
    Sleep(5);
    EXPECT_EQ(GetTickCount() - t0, 45u);
    ASSERT_TRUE(QueryPerformanceCounter(&c1));
    EXPECT_EQ((c1.QuadPart - c0.QuadPart) * 1000 / f.QuadPart, 45);
    EXPECT_NE(t0, 0u);
}

TEST_F(KernelTest, RealClockMovesForward)
{
    LARGE_INTEGER f, c0, c1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c0);
    Sleep(2);
    QueryPerformanceCounter(&c1);
    EXPECT_GE((c1.QuadPart - c0.QuadPart) * 1000 / f.QuadPart, 1);
}

TEST_F(KernelTest, EnvironmentVariableSizes)
{
    setenv("GLIM_TEST_VALUE", "abcdef", 1);
    char buffer[16];
    EXPECT_EQ(GetEnvironmentVariableA("GLIM_TEST_VALUE", buffer, sizeof(buffer)), 6u);
    EXPECT_STREQ(buffer, "abcdef");
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(GetEnvironmentVariableA("GLIM_TEST_VALUE", small, sizeof(small)), 7u);
    EXPECT_EQ(small[0], 'x');
    EXPECT_EQ(GetEnvironmentVariableA("GLIM_TEST_UNSET_VALUE", buffer, sizeof(buffer)), 0u);
    unsetenv("GLIM_TEST_VALUE");
}

TEST_F(KernelTest, VersionDefaultsAndOverrides)
{
    struct Case
    {
        const char* env;
        DWORD major, minor, platform;
    } cases[] = {
        {NULL, 4, 10, VER_PLATFORM_WIN32_WINDOWS},
        {"5.1.2600:nt", 5, 1, VER_PLATFORM_WIN32_NT},
        {"4.0", 4, 0, VER_PLATFORM_WIN32_WINDOWS},
        {"nonsense", 4, 10, VER_PLATFORM_WIN32_WINDOWS},
    };
    for (const Case& c : cases)
    {
        if (c.env)
            setenv("PLATFORM_VERSION", c.env, 1);
        else
            unsetenv("PLATFORM_VERSION");
        OSVERSIONINFOA info;
        memset(&info, 0, sizeof(info));
        info.dwOSVersionInfoSize = sizeof(info);
        EXPECT_TRUE(GetVersionExA(&info)) << (c.env ? c.env : "default");
        EXPECT_EQ(info.dwMajorVersion, c.major) << (c.env ? c.env : "default");
        EXPECT_EQ(info.dwMinorVersion, c.minor);
        EXPECT_EQ(info.dwPlatformId, c.platform);
    }
    OSVERSIONINFOA bad;
    memset(&bad, 0, sizeof(bad));
    EXPECT_FALSE(GetVersionExA(&bad)); // size field not set
}

TEST(CommandLineTest, JoinsAndQuotesLikeWindows)
{
    struct Case
    {
        std::vector<const char*> args;
        const char* expected;
    } cases[] = {
        {{"prog"}, ""},
        {{"prog", "FULLSCREEN", "WIDTH=800"}, "FULLSCREEN WIDTH=800"},
        {{"prog", "CAPTURE_DIR=/tmp/My Shots", "AUTOKILL"},
         "\"CAPTURE_DIR=/tmp/My Shots\" AUTOKILL"},
        {{"prog", ""}, "\"\""},
        {{"prog", "say \"hi\""}, "\"say \\\"hi\\\"\""},
    };
    for (const Case& c : cases)
    {
        std::vector<char*> argv;
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(PlatformBuildCommandLine((int)argv.size(), argv.data()), c.expected);
    }
}

// Run in a fresh process (the log is chosen on first use): lines written to a debug log on a
// full device give one complaint on standard error, then go quietly.
TEST(DebugLogTest, UnwritableLogIsReportedOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("PLATFORM_DEBUG_LOG", "/dev/full", 1);
            std::string err = ::testing::TempDir() + "debug_log_test.txt";
            if (!freopen(err.c_str(), "w", stderr))
                _exit(100);
            for (int i = 0; i < 3; i++)
                OutputDebugStringA("a line for the log\n");
            fflush(stderr);
            FILE* f = fopen(err.c_str(), "r");
            char line[300];
            int complaints = 0;
            while (f && fgets(line, sizeof line, f))
                if (strcmp(line, "platform: cannot write the debug log /dev/full; debug output "
                                 "is lost\n") == 0)
                    complaints++;
                else
                    _exit(101); // anything else on standard error
            _exit(complaints);
        },
        ::testing::ExitedWithCode(1), "");
}
