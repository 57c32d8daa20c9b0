// Window manager tests: the messages each call delivers (order and parameters), geometry,
// timers, the cursor counter, message boxes, the script, and failure injection.
#include <gtest/gtest.h>

#include <windows.h>
#include <platform_ext.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace
{
struct Seen
{
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

std::vector<Seen> g_seen;
LRESULT (*g_hook)(HWND, UINT, WPARAM, LPARAM) = nullptr;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    g_seen.push_back({msg, wp, lp});
    if (g_hook)
    {
        LRESULT r = g_hook(hwnd, msg, wp, lp);
        if (r != -12345)
            return r;
    }
    if (msg == WM_DESTROY)
        PostQuitMessage(7);
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// Messages worth comparing (the chatter of painting and menus selection is left out).
bool Interesting(UINT m)
{
    switch (m)
    {
        case WM_GETMINMAXINFO:
        case WM_NCCREATE:
        case WM_NCCALCSIZE:
        case WM_CREATE:
        case WM_SIZE:
        case WM_MOVE:
        case WM_SHOWWINDOW:
        case WM_WINDOWPOSCHANGING:
        case WM_WINDOWPOSCHANGED:
        case WM_ACTIVATEAPP:
        case WM_NCACTIVATE:
        case WM_ACTIVATE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_SYSCOMMAND:
        case WM_CLOSE:
        case WM_DESTROY:
        case WM_NCDESTROY:
        case WM_ENTERMENULOOP:
        case WM_EXITMENULOOP:
        case WM_COMMAND:
        case WM_SIZING:
        case WM_MOVING:
        case WM_DISPLAYCHANGE:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_TIMER:
            return true;
        default:
            return false;
    }
}

std::vector<UINT> Messages()
{
    std::vector<UINT> out;
    for (const Seen& s : g_seen)
        if (Interesting(s.msg))
            out.push_back(s.msg);
    return out;
}

const Seen* Last(UINT msg)
{
    for (size_t i = g_seen.size(); i-- > 0;)
        if (g_seen[i].msg == msg)
            return &g_seen[i];
    return nullptr;
}

void Pump()
{
    MSG m;
    while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
    {
        if (m.message == WM_QUIT)
            break;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

const DWORD kStyle = WS_OVERLAPPEDWINDOW;

class UserWindowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        PlatformExtReset();
        PlatformExtCaptureDebug(TRUE);
        PlatformExtQuietDebug(TRUE);
        g_seen.clear();
        g_hook = nullptr;
        WNDCLASSA wc = {};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "TestClass";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void TearDown() override
    {
        g_hook = nullptr;
        PlatformExtReset();
    }
    HWND Create(DWORD style = kStyle, int w = 400, int h = 300)
    {
        HWND hwnd = CreateWindowExA(0, "TestClass", "Test", style, 50, 60, w, h, NULL, NULL,
                                    GetModuleHandleA(NULL), NULL);
        EXPECT_NE(hwnd, nullptr);
        return hwnd;
    }
};
} // namespace

TEST_F(UserWindowTest, CallsDeliverTheirMessagesInWindowsOrder)
{
    // A window created hidden hears of its size and place when it is first shown.
    HWND hwnd = Create();
    EXPECT_EQ(Messages(),
              (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE}));
    RECT client;
    GetClientRect(hwnd, &client);

    struct Case
    {
        const char* what;
        void (*call)(HWND);
        std::vector<UINT> expected;
    } cases[] = {
        {"ShowWindow",
         [](HWND h) { ShowWindow(h, SW_SHOWNORMAL); },
         {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE,
          WM_SETFOCUS, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}},
        {"SetMenu",
         [](HWND h)
         {
             HMENU bar = CreateMenu();
             HMENU pop = CreatePopupMenu();
             AppendMenuA(pop, MF_STRING, 100, "&Go");
             AppendMenuA(bar, MF_POPUP, (UINT_PTR)pop, "&File");
             SetMenu(h, bar);
         },
         {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}},
        {"SetWindowPos size and place",
         [](HWND h) { SetWindowPos(h, NULL, 10, 20, 500, 400, SWP_NOZORDER | SWP_SHOWWINDOW); },
         {WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE,
          WM_MOVE}},
        {"SetWindowPos to the same rectangle",
         [](HWND h) { SetWindowPos(h, NULL, 10, 20, 500, 400, SWP_NOZORDER); },
         {WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_WINDOWPOSCHANGED}},
        {"minimize",
         [](HWND h) { SendMessageA(h, WM_SYSCOMMAND, SC_MINIMIZE, 0); },
         {WM_SYSCOMMAND, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE, WM_NCACTIVATE,
          WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS}},
        {"restore",
         [](HWND h) { SendMessageA(h, WM_SYSCOMMAND, SC_RESTORE, 0); },
         {WM_SYSCOMMAND, WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_WINDOWPOSCHANGING,
          WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE, WM_SETFOCUS}},
        {"close",
         [](HWND h) { SendMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0); },
         {WM_SYSCOMMAND, WM_CLOSE, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_NCACTIVATE,
          WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_seen.clear();
        c.call(hwnd);
        EXPECT_EQ(Messages(), c.expected);
        if (std::string(c.what) == "ShowWindow")
        {
            EXPECT_EQ(Last(WM_SIZE)->lp, MAKELPARAM(client.right, client.bottom));
        }
        if (std::string(c.what) == "SetMenu")
        {
            RECT after;
            GetClientRect(hwnd, &after);
            EXPECT_EQ(after.bottom, client.bottom - GetSystemMetrics(SM_CYMENU));
        }
        if (std::string(c.what) == "minimize")
        {
            EXPECT_EQ(Last(WM_SIZE)->wp, (WPARAM)SIZE_MINIMIZED);
            EXPECT_EQ(Last(WM_ACTIVATEAPP)->wp, (WPARAM)FALSE);
            EXPECT_TRUE(IsIconic(hwnd));
        }
        if (std::string(c.what) == "restore")
        {
            EXPECT_EQ(Last(WM_SIZE)->wp, (WPARAM)SIZE_RESTORED);
            RECT r;
            GetWindowRect(hwnd, &r);
            EXPECT_EQ(r.left, 10);
            EXPECT_EQ(r.right - r.left, 500);
        }
    }
    EXPECT_FALSE(IsWindow(hwnd));
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_QUIT);
    EXPECT_EQ(m.wParam, (WPARAM)7);
}

TEST_F(UserWindowTest, SizeMessagesComeFromInsideTheCallThatCausesThem)
{
    // A window procedure that re-enters while handling WM_SIZE sees the state of the call.
    static int depth = 0, maxDepth = 0;
    depth = maxDepth = 0;
    HWND hwnd = Create();
    ShowWindow(hwnd, SW_SHOW);
    g_hook = [](HWND h, UINT msg, WPARAM, LPARAM) -> LRESULT
    {
        if (msg == WM_SIZE)
        {
            depth++;
            maxDepth = depth > maxDepth ? depth : maxDepth;
            if (depth == 1)
                SetWindowPos(h, NULL, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
            depth--;
        }
        return -12345;
    };
    SetWindowPos(hwnd, NULL, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(maxDepth, 2);
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.right - r.left, 300);
}

TEST_F(UserWindowTest, AdjustWindowRectMatchesTheClientAreaOfTheWindow)
{
    struct Case
    {
        DWORD style;
        BOOL menu;
    } cases[] = {{WS_OVERLAPPEDWINDOW, TRUE},
                 {WS_OVERLAPPEDWINDOW, FALSE},
                 {WS_OVERLAPPEDWINDOW & ~WS_THICKFRAME, TRUE},
                 {WS_POPUP, FALSE},
                 {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, TRUE},
                 {WS_POPUP | WS_BORDER, FALSE}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.style);
        RECT r = {100, 80, 100 + 640, 80 + 480};
        EXPECT_TRUE(AdjustWindowRect(&r, c.style, c.menu));
        HWND hwnd = CreateWindowExA(0, "TestClass", "T", c.style, r.left, r.top, r.right - r.left,
                                    r.bottom - r.top, NULL, NULL, NULL, NULL);
        ASSERT_NE(hwnd, nullptr);
        if (c.menu)
        {
            HMENU bar = CreateMenu();
            AppendMenuA(bar, MF_STRING, 1, "&A");
            SetMenu(hwnd, bar);
        }
        RECT client;
        GetClientRect(hwnd, &client);
        EXPECT_EQ(client.right, 640);
        EXPECT_EQ(client.bottom, 480);
        POINT origin = {0, 0};
        ClientToScreen(hwnd, &origin);
        EXPECT_EQ(origin.x, 100);
        EXPECT_EQ(origin.y, 80);
        DestroyWindow(hwnd);
    }
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
}

TEST_F(UserWindowTest, TimersArriveThroughTheQueueOnTheVirtualClock)
{
    PlatformExtSetVirtualClock(1);
    HWND hwnd = Create();
    static int calls = 0;
    static UINT_PTR idSeen = 0;
    calls = 0;
    TIMERPROC proc = [](HWND, UINT msg, UINT_PTR id, DWORD)
    {
        EXPECT_EQ(msg, (UINT)WM_TIMER);
        idSeen = id;
        calls++;
    };
    ASSERT_NE(SetTimer(hwnd, 99, 2000, proc), 0u);
    ASSERT_NE(SetTimer(hwnd, 5, 500, NULL), 0u);
    MSG m;
    PlatformExtAdvanceClock(499);
    EXPECT_FALSE(PeekMessageA(&m, NULL, 0, 0, PM_REMOVE));
    PlatformExtAdvanceClock(1);
    ASSERT_TRUE(PeekMessageA(&m, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_TIMER);
    EXPECT_EQ(m.wParam, (WPARAM)5);
    EXPECT_EQ(m.lParam, 0);
    g_seen.clear();
    DispatchMessageA(&m);
    EXPECT_EQ(Messages(), std::vector<UINT>{WM_TIMER});    // no routine: the window procedure
    EXPECT_FALSE(PeekMessageA(&m, NULL, 0, 0, PM_REMOVE)); // re-armed, not repeated

    PlatformExtAdvanceClock(1500);
    int timers = 0;
    while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
    {
        ASSERT_EQ(m.message, (UINT)WM_TIMER);
        timers++;
        g_seen.clear();
        DispatchMessageA(&m);
        if (m.wParam == 99)
        {
            EXPECT_TRUE(Messages().empty()); // the routine, not the window procedure
        }
    }
    EXPECT_EQ(timers, 2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(idSeen, (UINT_PTR)99);

    EXPECT_TRUE(KillTimer(hwnd, 99));
    EXPECT_FALSE(KillTimer(hwnd, 99));
    PlatformExtAdvanceClock(5000);
    while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
        EXPECT_EQ(m.wParam, (WPARAM)5);
    PlatformExtSetVirtualClock(0);
}

TEST_F(UserWindowTest, ShowCursorKeepsADisplayCounter)
{
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(ShowCursor(TRUE), 1);
    EXPECT_NE(LoadCursorA(NULL, IDC_ARROW), nullptr);
    RECT clip = {10, 10, 20, 20};
    EXPECT_TRUE(ClipCursor(&clip));
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 10);
    EXPECT_TRUE(ClipCursor(NULL));
}

TEST_F(UserWindowTest, MessageBoxesTakeQueuedAnswersThenTheDefault)
{
    PlatformExtQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(MessageBoxA(NULL, "Question?", "Title", MB_OKCANCEL | MB_ICONWARNING), IDCANCEL);
    EXPECT_STREQ(PlatformExtLastMessageBoxText(), "Question?");
    EXPECT_STREQ(PlatformExtLastMessageBoxCaption(), "Title");
    EXPECT_EQ(PlatformExtLastMessageBoxType(), (UINT)(MB_OKCANCEL | MB_ICONWARNING));
    EXPECT_STREQ(PlatformExtDebugText(), ""); // an answered box is silent

    EXPECT_EQ(MessageBoxA(NULL, "Failed\nAborting", "Cap", MB_ICONERROR), IDOK);
    EXPECT_EQ(MessageBoxA(NULL, "Sure?", "Cap", MB_OKCANCEL), IDOK);
    EXPECT_EQ(MessageBoxA(NULL, "Sure?", "Cap", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(PlatformExtMessageBoxCount(), 4);
    EXPECT_NE(strstr(PlatformExtDebugText(),
                     "Platform : message box \"Cap\": \"Failed\nAborting\" answered IDOK\n"),
              nullptr);
}

TEST_F(UserWindowTest, KeysBecomeMessagesWithGenuineCodes)
{
    HWND hwnd = Create();
    ShowWindow(hwnd, SW_SHOW);
    g_seen.clear();
    PlatformExtPressKey(VK_F2, FALSE);
    PlatformExtPressKey(VK_RETURN, TRUE);
    Pump();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYDOWN,
                                             WM_SYSKEYUP, WM_KEYUP}));
    std::vector<WPARAM> keys;
    for (const Seen& s : g_seen)
        if (s.msg == WM_KEYDOWN || s.msg == WM_SYSKEYDOWN)
            keys.push_back(s.wp);
    EXPECT_EQ(keys, (std::vector<WPARAM>{VK_F2, VK_MENU, VK_RETURN}));
    // The Enter pressed with Alt carries the context bit.
    for (const Seen& s : g_seen)
        if (s.msg == WM_SYSKEYDOWN && s.wp == VK_RETURN)
        {
            EXPECT_TRUE(s.lp & (1 << 29));
        }
}

TEST_F(UserWindowTest, ScriptDrivesTheWindowAndAnswersBoxes)
{
    std::string path = std::string(GLIM_BINARY_DIR) + "/user_script_test.txt";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("# a run\n"
          "answer cancel\n"
          "0 key F2\n"
          "+10 resize 300 250\n"
          "+10 deactivate\n"
          "+10 activate\n"
          "+10 display 800 600 16\n"
          "+10 command 40003\n"
          "+10 close\n"
          "+10 bogus event\n",
          f);
    fclose(f);
    setenv("PLATFORM_SCRIPT", path.c_str(), 1);
    PlatformExtReset();
    PlatformExtSetVirtualClock(1);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "TestClass";
    RegisterClassA(&wc);
    HWND hwnd = Create();
    ShowWindow(hwnd, SW_SHOW);
    g_seen.clear();
    for (int i = 0; i < 10 && IsWindow(hwnd); i++)
    {
        Pump();
        PlatformExtAdvanceClock(10);
    }
    unsetenv("PLATFORM_SCRIPT");
    std::vector<UINT> got = Messages();
    auto has = [&](UINT m) { return std::find(got.begin(), got.end(), m) != got.end(); };
    EXPECT_TRUE(has(WM_KEYDOWN));
    EXPECT_TRUE(has(WM_SIZING));
    EXPECT_TRUE(has(WM_ACTIVATEAPP));
    EXPECT_TRUE(has(WM_DISPLAYCHANGE));
    EXPECT_TRUE(has(WM_COMMAND));
    EXPECT_FALSE(IsWindow(hwnd));
    const Seen* display = Last(WM_DISPLAYCHANGE);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->wp, (WPARAM)16);
    EXPECT_EQ(display->lp, MAKELPARAM(800, 600));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    const Seen* command = Last(WM_COMMAND);
    EXPECT_EQ(LOWORD(command->wp), 40003);
    EXPECT_EQ(MessageBoxA(NULL, "q", "c", MB_OKCANCEL), IDCANCEL);
    EXPECT_NE(strstr(PlatformExtDebugText(), "line 10: unknown event"), nullptr);
    PlatformExtSetVirtualClock(0);
}

TEST_F(UserWindowTest, InjectedFailuresMakeTheCallsFail)
{
    PlatformExtFailNext("CreateWindowExA", E_FAIL);
    EXPECT_EQ(CreateWindowExA(0, "TestClass", "T", kStyle, 0, 0, 100, 100, NULL, NULL, NULL, NULL),
              nullptr);
    EXPECT_NE(Create(), nullptr);
    PlatformExtFailNext("RegisterClassA", E_FAIL);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "Other";
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_NE(RegisterClassA(&wc), 0);
    EXPECT_EQ(RegisterClassA(&wc), 0); // already there
    PlatformExtFailNext("LoadImageA", E_FAIL);
    EXPECT_EQ(LoadImageA(NULL, "x.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(PlatformExtCallCount("LoadImageA"), 1);
}

static LRESULT LimitTracking(HWND, UINT msg, WPARAM, LPARAM lp)
{
    if (msg != WM_GETMINMAXINFO)
        return -12345;
    MINMAXINFO* mm = (MINMAXINFO*)lp;
    mm->ptMinTrackSize = {200, 150};
    mm->ptMaxTrackSize = {400, 300};
    return 0;
}

// The sizing limits of WM_GETMINMAXINFO apply to every size a window is given, as the default
// window procedure enforces them; no window grows beyond the default maximum, whatever its
// style, and no coordinate overflows.
TEST_F(UserWindowTest, SizesKeepWithinTheSizingLimits)
{
    const DWORD popup = WS_POPUP | WS_CAPTION;
    // Default maximum on the 1024 x 768 screen: the client area may cover the screen.
    const int f = 4; // sizing border
    struct Case
    {
        DWORD style;
        bool appLimits; // the window asks for 200x150 .. 400x300
        int cx, cy, expectedW, expectedH;
    } cases[] = {
        {kStyle, false, 100000, 100000, 1024 + 2 * f, 768 + 2 * f + 19},
        {kStyle, false, 10, 5, 112, 27},
        {kStyle, true, 1000, 1000, 400, 300},
        {kStyle, true, 10, 10, 200, 150},
        {popup, true, 1000, 1000, 1000, 768 + 2 * 3 + 19}, // no sizing border: default cap only
        {popup, false, 10, 5, 10, 5},
        {popup, false, 2147483647, 2147483647, 1024 + 2 * 3, 768 + 2 * 3 + 19},
        {popup | WS_THICKFRAME, true, -50, -50, 200, 150},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.style << std::dec << " " << c.cx << "x"
                                        << c.cy << (c.appLimits ? " limited" : ""));
        g_hook = c.appLimits ? LimitTracking : nullptr;
        // Created at the size asked for, and sized to it again.
        HWND hwnd = Create(c.style, c.cx, c.cy);
        RECT r;
        GetWindowRect(hwnd, &r);
        EXPECT_EQ(r.right - r.left, c.expectedW);
        EXPECT_EQ(r.bottom - r.top, c.expectedH);
        SetWindowPos(hwnd, NULL, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOMOVE);
        SetWindowPos(hwnd, NULL, 2147483000, -2147483000, c.cx, c.cy, SWP_NOZORDER);
        GetWindowRect(hwnd, &r);
        EXPECT_EQ(r.right - r.left, c.expectedW);
        EXPECT_EQ(r.bottom - r.top, c.expectedH);
        EXPECT_EQ(r.left, 32767);
        EXPECT_EQ(r.top, -32768);
        g_hook = nullptr;
        DestroyWindow(hwnd);
    }
    RECT huge = {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647};
    AdjustWindowRect(&huge, kStyle, TRUE);
    EXPECT_EQ(huge.left, -2147483647 - 1);
    EXPECT_EQ(huge.bottom, 2147483647);
}

// A title too long for its caption ends in "..." (dots on the line the letters stand on), cut
// where it no longer fits; a short one is drawn whole.
TEST(UserWindowFrame, LongTitleEndsInAnEllipsis)
{
    PlatformExtReset();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TitleTest";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND hwnd = CreateWindowExA(0, "TitleTest", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
                                WS_OVERLAPPEDWINDOW, 50, 50, 200, 120, NULL, NULL, NULL, NULL);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    DWORD sw = 0, sh = 0;
    PlatformExtScreenSize(&sw, &sh, NULL);
    std::vector<DWORD> screen((size_t)sw * sh);
    ASSERT_TRUE(PlatformExtReadScreen(screen.data(), (LONG)sw * 4, sw, sh));
    RECT r;
    GetWindowRect(hwnd, &r);
    int top = r.top + GetSystemMetrics(SM_CYFRAME);
    // The caption is blue with almost no red; the title's light ink has plenty.
    auto ink = [&](int x, int y) { return ((screen[(size_t)y * sw + x] >> 16) & 0xFF) >= 0x80; };
    // The lowest and the rightmost row and column of the title's ink.
    int baseline = -1, right = -1;
    int f = GetSystemMetrics(SM_CXFRAME);
    for (int y = top; y < top + GetSystemMetrics(SM_CYCAPTION) - 1; y++) // not the line below
        for (int x = r.left + f + 2; x < r.right - 64; x++) // left of the caption buttons
            if (ink(x, y))
            {
                baseline = y > baseline ? y : baseline;
                right = x > right ? x : right;
            }
    ASSERT_GE(baseline, 0) << "no title drawn";
    // The last few columns hold only dots: ink on the lowest rows, none higher up.
    for (int x = right - 6; x <= right; x++)
        for (int y = top; y < baseline - 2; y++)
            EXPECT_FALSE(ink(x, y)) << "a letter, not a dot, at " << x << "," << y;
    PlatformExtReset();
}
