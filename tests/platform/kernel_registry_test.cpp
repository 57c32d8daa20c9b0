// The registry read from a REGEDIT4 file: keys, values, sizes and malformed lines.
#include <windows.h>
#include <platform_ext.h>

#include <gtest/gtest.h>

#include "case_name.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace
{
class RegistryTest : public ::testing::Test
{
  protected:
    std::string path_;

    void Write(const char* text)
    {
        path_ = ::testing::TempDir() + "registry_test.reg";
        FILE* f = fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs(text, f);
        fclose(f);
        PlatformExtSetRegistryFile(path_.c_str());
    }

    void SetUp() override
    {
        PlatformExtReset();
        PlatformExtCaptureDebug(TRUE);
        PlatformExtQuietDebug(TRUE);
    }

    void TearDown() override
    {
        PlatformExtSetRegistryFile(NULL);
        PlatformExtCaptureDebug(FALSE);
        PlatformExtQuietDebug(FALSE);
        remove(path_.c_str());
    }
};

const char kSample[] = "REGEDIT4\r\n"
                       "\r\n"
                       "; the SDK\r\n"
                       "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\DirectX]\r\n"
                       "\"DXSDK Samples Path\"=\"C:\\\\mssdk\\\\samples \\\"x\\\"\"\r\n"
                       "\"Count\"=dword:0000010a\r\n"
                       "\"Blob\"=hex:01,02,\\\r\n"
                       "  ff\r\n"
                       "@=\"default\"\r\n"
                       "\r\n"
                       "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Windows]\r\n"
                       "\"CSDVersion\"=dword:00000300\r\n";
} // namespace

TEST_F(RegistryTest, ReadsStringsDwordsHexAndDefaultValues)
{
    Write(kSample);
    HKEY key = NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\MICROSOFT\\DirectX", 0, KEY_READ, &key),
              ERROR_SUCCESS);

    char text[64];
    DWORD type = 0, size = sizeof(text);
    ASSERT_EQ(RegQueryValueExA(key, "dxsdk samples path", NULL, &type, (LPBYTE)text, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_STREQ(text, "C:\\mssdk\\samples \"x\"");
    EXPECT_EQ(size, strlen(text) + 1);

    DWORD count = 0;
    size = sizeof(count);
    ASSERT_EQ(RegQueryValueExA(key, "Count", NULL, &type, (LPBYTE)&count, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    EXPECT_EQ(count, 0x10Au);

    BYTE blob[8] = {};
    size = sizeof(blob);
    ASSERT_EQ(RegQueryValueExA(key, "Blob", NULL, &type, blob, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_BINARY);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(blob[0], 1);
    EXPECT_EQ(blob[2], 0xFF);

    size = sizeof(text);
    ASSERT_EQ(RegQueryValueExA(key, "", NULL, &type, (LPBYTE)text, &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "default");
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_STREQ(PlatformExtDebugText(), "");
}

TEST_F(RegistryTest, SmallBufferGivesMoreDataAndTheSizeNeeded)
{
    Write(kSample);
    HKEY key = NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\DirectX", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char small[4] = {'a', 'b', 'c', 'd'};
    DWORD size = sizeof(small);
    EXPECT_EQ(RegQueryValueExA(key, "DXSDK Samples Path", NULL, NULL, (LPBYTE)small, &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, strlen("C:\\mssdk\\samples \"x\"") + 1);
    EXPECT_EQ(small[0], 'a'); // untouched

    size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "DXSDK Samples Path", NULL, NULL, NULL, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, strlen("C:\\mssdk\\samples \"x\"") + 1);
    RegCloseKey(key);
}

TEST_F(RegistryTest, AbsentKeysAndValuesFailAsOnWindows)
{
    Write(kSample);
    HKEY key = NULL;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Nobody", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, (HKEY)NULL);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\DirectX", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);

    // A parent of a listed key exists too, with no values.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD size = 4, value = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Count", NULL, NULL, (LPBYTE)&value, &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

    // No file at all: every key is absent.
    PlatformExtSetRegistryFile("/nonexistent/registry.reg");
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\DirectX", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, MalformedLinesAreReportedWithFileAndLineAndSkipped)
{
    Write("REGEDIT4\n"
          "[HKEY_LOCAL_MACHINE\\A]\n"
          "\"Good\"=dword:00000001\n"
          "\"Bad\"=dword:123456789\n"
          "\"Unterminated=\"x\"\n"
          "[HKEY_NOWHERE\\B]\n"
          "\"Orphan\"=\"y\"\n"
          "[HKEY_LOCAL_MACHINE\\C\n");
    HKEY key = NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "A", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD value = 0, size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "Good", NULL, NULL, (LPBYTE)&value, &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "Bad", NULL, NULL, (LPBYTE)&value, &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    std::string log = PlatformExtDebugText();
    for (int line : {4, 5, 6, 7, 8})
    {
        std::string where = path_ + ":" + std::to_string(line) + ": ";
        EXPECT_NE(log.find(where), std::string::npos) << "no complaint about line " << line << "\n"
                                                      << log;
    }
    EXPECT_EQ(log.find(path_ + ":3:"), std::string::npos);
}

TEST_F(RegistryTest, LongLinesCannotOverrunTheCallersBuffer)
{
    std::string big =
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Big]\n\"V\"=\"" + std::string(5000, 'x') + "\"\n";
    Write(big.c_str());
    HKEY key = NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Big", 0, KEY_READ, &key), ERROR_SUCCESS);
    char buffer[512 + 8];
    memset(buffer, 0x5A, sizeof(buffer));
    DWORD size = 512;
    EXPECT_EQ(RegQueryValueExA(key, "V", NULL, NULL, (LPBYTE)buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5001u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(buffer[512 + i], 0x5A);
    RegCloseKey(key);
}

TEST_F(RegistryTest, InjectedFailureIsReported)
{
    Write(kSample);
    PlatformExtFailNext("RegOpenKeyExA", E_FAIL);
    HKEY key = NULL;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\DirectX", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\DirectX", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, EmptyHexValuesReadAsEmptyBinaryValues)
{
    struct Case
    {
        const char* line;
        DWORD type;
    };
    const Case cases[] = {
        {"\"E\"=hex:\n", REG_BINARY},
        {"\"E\"=hex:\\\n\n", REG_BINARY},
        {"\"E\"=hex:\\\n   \n", REG_BINARY},
        {"\"E\"=hex: \\\n", REG_BINARY}, // continuation on the last line of the file
        {"\"E\"=hex(3):\n", 3},
        {"\"E\"=HEX(7):\\\n  \n", 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        Write((std::string("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Empty]\n") + c.line).c_str());
        HKEY key = NULL;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Empty", 0, KEY_READ, &key), ERROR_SUCCESS);
        BYTE buffer[4] = {0x5A, 0x5A, 0x5A, 0x5A};
        DWORD type = 0, size = sizeof buffer;
        EXPECT_EQ(RegQueryValueExA(key, "E", NULL, &type, buffer, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(buffer[0], 0x5A);
        RegCloseKey(key);
        PlatformExtSetRegistryFile(NULL);
    }
}

TEST_F(RegistryTest, EndlessFileIsCutOffWithAComplaint)
{
    PlatformExtSetRegistryFile("/dev/zero");
    HKEY key = NULL;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_NE(std::string(PlatformExtDebugText()).find("/dev/zero:1: file too large"),
              std::string::npos)
        << PlatformExtDebugText();
}

// A registry file that is not there is an empty registry, quietly; one that is there but cannot
// be read is said on standard error, once, in one line.
struct UnreadableRegistryCase
{
    const char* name;
    const char* path; // under the test's temporary folder
    bool directory;
    const char* complaint; // "" for none
};

class UnreadableRegistryTest : public RegistryTest,
                               public ::testing::WithParamInterface<UnreadableRegistryCase>
{
};

TEST_P(UnreadableRegistryTest, IsEmptyAndSaidOnce)
{
    const UnreadableRegistryCase& c = GetParam();
    std::string path = ::testing::TempDir() + c.path;
    if (c.directory)
        mkdir(path.c_str(), 0755);
    setenv("PLATFORM_REGISTRY", path.c_str(), 1);
    PlatformExtSetRegistryFile(NULL);
    testing::internal::CaptureStderr();
    HKEY key = NULL;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    std::string said = testing::internal::GetCapturedStderr();
    unsetenv("PLATFORM_REGISTRY");
    if (c.directory)
        rmdir(path.c_str());
    std::string expected =
        c.complaint[0] ? "platform: PLATFORM_REGISTRY=" + path + c.complaint : "";
    EXPECT_EQ(expected, said);
}

const UnreadableRegistryCase kUnreadableRegistries[] = {
    {"Directory", "registry_dir.reg", true,
     " cannot be read (Is a directory); the registry is empty\n"},
    {"Missing", "no_such_registry.reg", false, ""},
};
INSTANTIATE_TEST_SUITE_P(Registry, UnreadableRegistryTest,
                         ::testing::ValuesIn(kUnreadableRegistries), CaseName());
