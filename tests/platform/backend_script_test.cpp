// Scripted input under bad scripts: endless and oversized files, zero bytes, numbers out of
// range, many events out of order, and answers for the very first question; and the live
// object counts long runs read through the script.
#include <gtest/gtest.h>

#include <windows.h>
#include <ddraw.h>
#include <platform_ext.h>

#include "backend/backend_internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
std::vector<UINT> g_commands;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_COMMAND)
        g_commands.push_back(LOWORD(wp));
    return DefWindowProcA(hwnd, msg, wp, lp);
}

class ScriptLoadTest : public ::testing::Test
{
  protected:
    std::string path = std::string(GLIM_BINARY_DIR) + "/backend_script_test.txt";

    void SetUp() override
    {
        PlatformExtReset();
        PlatformExtCaptureDebug(TRUE);
        PlatformExtQuietDebug(TRUE);
        PlatformExtClearDebug();
        g_commands.clear();
    }
    void TearDown() override
    {
        unsetenv("PLATFORM_SCRIPT");
        PlatformExtSetVirtualClock(0);
        PlatformExtReset();
        remove(path.c_str());
    }

    void Write(const std::string& text)
    {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

    // A window that records the commands the script chooses, then time runs until every
    // event has been played.
    void Play()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "ScriptLoadTest";
        RegisterClassA(&wc);
        HWND hwnd = CreateWindowExA(0, "ScriptLoadTest", "S", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                                    10, 300, 200, NULL, NULL, NULL, NULL);
        ASSERT_NE(hwnd, nullptr);
        for (int i = 0; i < 200 && BackendScriptPending(); i++)
        {
            MSG m;
            while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
                DispatchMessageA(&m);
            PlatformExtAdvanceClock(30000000);
        }
        MSG m;
        while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }

    bool Refused(int line)
    {
        return strstr(PlatformExtDebugText(), (" line " + std::to_string(line) + ":").c_str()) !=
               nullptr;
    }
};
} // namespace

TEST_F(ScriptLoadTest, EndlessAndOversizedFilesAreRefusedWhole)
{
    EXPECT_FALSE(BackendScriptLoad("/dev/zero"));
    EXPECT_FALSE(BackendScriptPending());

    std::string big = "0 command 1\n";
    while (big.size() <= (1u << 20))
        big += "# filler filler filler filler filler filler filler filler filler\n";
    Write(big);
    EXPECT_FALSE(BackendScriptLoad(path.c_str()));
    EXPECT_FALSE(BackendScriptPending());

    EXPECT_FALSE(BackendScriptLoad("/nonexistent/script.txt"));
    EXPECT_FALSE(BackendScriptPending());
}

TEST_F(ScriptLoadTest, BadLinesAreRefusedAndTheOthersPlayed)
{
    struct Case
    {
        const char* line;
        bool refused;
    } cases[] = {
        {"0 command 1", false},
        {"0 command 2 x", true}, // the space after the 2 becomes a zero byte below
        {"0 key F99999999999", true},
        {"0 key F12", false},
        {"0 key F13", true},
        {"99999999999999999999 command 3", true},
        {"2147483000 command 4", false},
        {"+1000 command 5", true}, // beyond the largest time
        {"0 command 99999999999999999999", true},
        {"0 resize 99999999999999999999 5", true},
        {"0 display 4294967296 600 16", true},
        {"answer 99999999999999999999", true},
        {"0 command 6", false},
    };
    std::string text;
    for (const Case& c : cases)
        text += std::string(c.line) + "\n";
    size_t zero = text.find("0 command 2");
    ASSERT_NE(zero, std::string::npos);
    text[zero + 11] = '\0';
    Write(text);
    PlatformExtSetVirtualClock(1);
    EXPECT_FALSE(BackendScriptLoad(path.c_str()));
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
        EXPECT_EQ(cases[i].refused, Refused((int)i + 1)) << cases[i].line;
    Play();
    EXPECT_EQ(g_commands, (std::vector<UINT>{1, 6, 4}));
}

TEST_F(ScriptLoadTest, ManyEventsInReverseOrderRunInTimeOrder)
{
    const int count = 20000;
    std::string text;
    for (int i = count; i > 0; i--)
        text += std::to_string(i) + " command " + std::to_string(i) + "\n";
    text += "5 command 40000\n"; // equal times keep the order of the file
    Write(text);
    PlatformExtSetVirtualClock(1);
    ASSERT_TRUE(BackendScriptLoad(path.c_str()));
    Play();
    ASSERT_EQ(g_commands.size(), (size_t)count + 1);
    std::vector<UINT> expected;
    for (int i = 1; i <= count; i++)
    {
        expected.push_back((UINT)i);
        if (i == 5)
            expected.push_back(40000);
    }
    EXPECT_EQ(g_commands, expected);
}

TEST_F(ScriptLoadTest, AnswersReachTheFirstQuestion)
{
    Write("answer cancel\nanswer no\n");
    setenv("PLATFORM_SCRIPT", path.c_str(), 1);
    PlatformExtReset();
    // Nothing of the window system has been used yet.
    EXPECT_EQ(MessageBoxA(NULL, "first?", "t", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxA(NULL, "second?", "t", MB_YESNO), IDNO);
}

// Long runs watch these counts: each kind of object must be counted while it lives and no
// longer, and the script's `counts` event must report them.
TEST_F(ScriptLoadTest, LiveObjectsAreCountedUntilFreed)
{
    LPDIRECTDRAW7 dd = NULL;
    ASSERT_EQ(DirectDrawCreateEx(NULL, (LPVOID*)&dd, IID_IDirectDraw7, NULL), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(NULL, DDSCL_NORMAL), DD_OK);
    auto surface = [&](DWORD caps)
    {
        DDSURFACEDESC2 d = {};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.dwWidth = d.dwHeight = 8;
        d.ddsCaps.dwCaps = caps | DDSCAPS_SYSTEMMEMORY;
        LPDIRECTDRAWSURFACE7 s = NULL;
        EXPECT_EQ(dd->CreateSurface(&d, &s, NULL), DD_OK);
        return s;
    };
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "CountedWindow";
    ASSERT_TRUE(RegisterClassA(&wc));

    struct Case
    {
        const char* counted;
        std::function<void*()> make;
        std::function<void(void*)> free;
    } cases[] = {
        {"windows",
         []
         {
             return (void*)CreateWindowExA(0, "CountedWindow", "c", WS_OVERLAPPED, 0, 0, 50, 50,
                                           NULL, NULL, NULL, NULL);
         },
         [](void* h) { DestroyWindow((HWND)h); }},
        {"menus", [] { return (void*)CreateMenu(); }, [](void* h) { DestroyMenu((HMENU)h); }},
        {"GDI objects", [] { return (void*)CreateSolidBrush(RGB(1, 2, 3)); },
         [](void* h) { DeleteObject((HGDIOBJ)h); }},
        {"DCs", [] { return (void*)CreateCompatibleDC(NULL); }, [](void* h) { DeleteDC((HDC)h); }},
        {"surfaces", [&] { return (void*)surface(DDSCAPS_OFFSCREENPLAIN); },
         [](void* s) { ((LPDIRECTDRAWSURFACE7)s)->Release(); }},
        {"textures", [&] { return (void*)surface(DDSCAPS_TEXTURE); },
         [](void* s) { ((LPDIRECTDRAWSURFACE7)s)->Release(); }},
        {"DirectDraw objects",
         []
         {
             LPDIRECTDRAW7 other = NULL;
             DirectDrawCreateEx(NULL, (LPVOID*)&other, IID_IDirectDraw7, NULL);
             return (void*)other;
         },
         [](void* d) { ((LPDIRECTDRAW7)d)->Release(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.counted);
        long before = PlatformExtObjectCount(c.counted);
        ASSERT_GE(before, 0);
        void* made = c.make();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(PlatformExtObjectCount(c.counted), before + 1);
        c.free(made);
        EXPECT_EQ(PlatformExtObjectCount(c.counted), before);
    }
    // A texture is a surface too.
    long surfaces = PlatformExtObjectCount("surfaces");
    LPDIRECTDRAWSURFACE7 texture = surface(DDSCAPS_TEXTURE);
    EXPECT_EQ(PlatformExtObjectCount("surfaces"), surfaces + 1);
    texture->Release();
    EXPECT_EQ(PlatformExtObjectCount("no such kind"), -1);

    Write("0 counts\n");
    PlatformExtSetVirtualClock(1);
    ASSERT_TRUE(BackendScriptLoad(path.c_str()));
    Play();
    const char* text = strstr(PlatformExtDebugText(), "live objects: ");
    ASSERT_NE(text, nullptr) << PlatformExtDebugText();
    std::string line(text, strcspn(text, "\n"));
    for (const Case& c : cases)
    {
        std::string shown =
            std::string(c.counted) + " " + std::to_string(PlatformExtObjectCount(c.counted));
        EXPECT_NE(line.find(shown), std::string::npos) << shown << " in " << line;
    }
    dd->Release();
}
