// user32 as the shell uses it: the messages a window receives on creation, resizing and
// closing, menus and their item states, and accelerator tables.
#include "conformance.h"

#include <algorithm>
#include <vector>

namespace
{

std::vector<UINT> g_messages;
std::vector<WPARAM> g_commands;
LPARAM g_lastSize;

// The messages whose order the shell depends on; the rest (painting, icons, IME) vary.
bool Watched(UINT m)
{
    switch (m)
    {
        case WM_GETMINMAXINFO:
        case WM_NCCREATE:
        case WM_NCCALCSIZE:
        case WM_CREATE:
        case WM_SHOWWINDOW:
        case WM_WINDOWPOSCHANGING:
        case WM_WINDOWPOSCHANGED:
        case WM_SIZE:
        case WM_MOVE:
        case WM_CLOSE:
        case WM_DESTROY:
        case WM_NCDESTROY:
            return true;
    }
    return false;
}

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (Watched(msg))
        g_messages.push_back(msg);
    if (msg == WM_COMMAND)
        g_commands.push_back(wp);
    if (msg == WM_SIZE)
        g_lastSize = lp;
    return DefWindowProcA(hwnd, msg, wp, lp);
}

const char kClass[] = "ConformanceWindow";

class ConfWindowTest : public ::testing::Test
{
  protected:
    HWND hwnd = NULL;

    static void SetUpTestSuite()
    {
        WNDCLASSA wc;
        memset(&wc, 0, sizeof(wc));
        wc.lpfnWndProc = RecordingProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = kClass;
        wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
        RegisterClassA(&wc);
    }

    void SetUp() override
    {
        g_messages.clear();
        g_commands.clear();
        hwnd = CreateWindowExA(0, kClass, "Conformance", WS_OVERLAPPEDWINDOW, 50, 40, 300, 200,
                               NULL, NULL, GetModuleHandleA(NULL), NULL);
        ASSERT_TRUE(hwnd != NULL);
    }

    void TearDown() override
    {
        if (hwnd && IsWindow(hwnd))
            DestroyWindow(hwnd);
        MSG m;
        while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
            ;
    }

    // The watched messages since the last call.
    std::vector<UINT> Take()
    {
        std::vector<UINT> got = g_messages;
        g_messages.clear();
        return got;
    }
};

} // namespace

// Creation: the frame's limits are asked first, then the non-client creation and size, then
// WM_CREATE; a window created without WS_VISIBLE gets nothing more.
TEST_F(ConfWindowTest, CreationOrder)
{
    std::vector<UINT> want = {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE};
    EXPECT_EQ(Take(), want);
}

// A size change goes through the position messages, and WM_SIZE carries the new client size
// after WM_WINDOWPOSCHANGED.
TEST_F(ConfWindowTest, ResizeOrderAndClientSize)
{
    Take();
    ASSERT_TRUE(
        SetWindowPos(hwnd, NULL, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    std::vector<UINT> got = Take();
    std::vector<UINT> want = {WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_NCCALCSIZE,
                              WM_WINDOWPOSCHANGED, WM_SIZE};
    EXPECT_EQ(got, want);
    RECT client;
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    EXPECT_EQ(LOWORD(g_lastSize), client.right);
    EXPECT_EQ(HIWORD(g_lastSize), client.bottom);
    RECT frame = {0, 0, client.right, client.bottom};
    ASSERT_TRUE(AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0));
    EXPECT_EQ(frame.right - frame.left, 400);
    EXPECT_EQ(frame.bottom - frame.top, 300);
}

// Showing the window for the first time ends with its size and position; hiding it sends
// WM_SHOWWINDOW first.
TEST_F(ConfWindowTest, FirstShowSendsSizeAndMove)
{
    Take();
    ShowWindow(hwnd, SW_SHOWNORMAL);
    std::vector<UINT> got = Take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), (UINT)WM_SHOWWINDOW);
    auto changed = std::find(got.begin(), got.end(), (UINT)WM_WINDOWPOSCHANGED);
    auto size = std::find(got.begin(), got.end(), (UINT)WM_SIZE);
    auto move = std::find(got.begin(), got.end(), (UINT)WM_MOVE);
    ASSERT_TRUE(changed != got.end() && size != got.end() && move != got.end());
    EXPECT_LT(changed, size);
    EXPECT_LT(size, move);
    ShowWindow(hwnd, SW_HIDE);
    got = Take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), (UINT)WM_SHOWWINDOW);
    EXPECT_EQ(std::count(got.begin(), got.end(), (UINT)WM_SIZE), 0) << "hiding keeps the size";
}

// WM_CLOSE left to DefWindowProc destroys the window: WM_DESTROY, then WM_NCDESTROY.
TEST_F(ConfWindowTest, CloseDestroys)
{
    Take();
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    std::vector<UINT> want = {WM_CLOSE, WM_DESTROY, WM_NCDESTROY};
    EXPECT_EQ(Take(), want);
    EXPECT_FALSE(IsWindow(hwnd));
}

namespace
{

struct AccelCase
{
    const char* name;
    UINT message;
    WPARAM key;
    WORD command; // 0: not translated
};

const AccelCase kAccelCases[] = {
    {"F12", WM_KEYDOWN, VK_F12, 19803},  {"KeyUpIsNotTranslated", WM_KEYUP, VK_F12, 0},
    {"OtherKey", WM_KEYDOWN, VK_F11, 0}, {"CharMessageOfAVirtualKey", WM_CHAR, 'A', 0},
    {"F1", WM_KEYDOWN, VK_F1, 40001},
};

class ConfAccelTest : public ConfWindowTest, public ::testing::WithParamInterface<AccelCase>
{
};

} // namespace

// A table of virtual-key accelerators turns a key-down into WM_COMMAND with 1 in the high word.
TEST_P(ConfAccelTest, TranslatesMatchingKeyDown)
{
    const AccelCase& c = GetParam();
    ACCEL table[2] = {{FVIRTKEY, VK_F12, 19803}, {FVIRTKEY, VK_F1, 40001}};
    HACCEL accel = CreateAcceleratorTableA(table, 2);
    ASSERT_TRUE(accel != NULL);
    EXPECT_EQ(CopyAcceleratorTableA(accel, NULL, 0), 2);
    MSG m;
    memset(&m, 0, sizeof(m));
    m.hwnd = hwnd;
    m.message = c.message;
    m.wParam = c.key;
    m.lParam = 1;
    int translated = TranslateAcceleratorA(hwnd, accel, &m);
    EXPECT_EQ(translated != 0, c.command != 0);
    if (c.command)
    {
        ASSERT_EQ(g_commands.size(), 1u);
        EXPECT_EQ(LOWORD(g_commands[0]), c.command);
        EXPECT_EQ(HIWORD(g_commands[0]), 1);
    }
    else
        EXPECT_TRUE(g_commands.empty());
    EXPECT_TRUE(DestroyAcceleratorTable(accel));
}

INSTANTIATE_TEST_SUITE_P(Keys, ConfAccelTest, ::testing::ValuesIn(kAccelCases),
                         [](const ::testing::TestParamInfo<AccelCase>& i)
                         { return std::string(i.param.name); });

// Item states: CheckMenuItem and EnableMenuItem return the state before, GetMenuState the
// state now, and an item that does not exist answers -1.
TEST(ConfMenuTest, ItemStates)
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    ASSERT_TRUE(bar && file);
    ASSERT_TRUE(AppendMenuA(file, MF_STRING, 100, "&Open"));
    ASSERT_TRUE(AppendMenuA(file, MF_SEPARATOR, 0, NULL));
    ASSERT_TRUE(AppendMenuA(file, MF_STRING, 101, "E&xit\tEsc"));
    ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, (UINT_PTR)file, "&File"));
    EXPECT_EQ(GetMenuItemCount(bar), 1);
    EXPECT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(GetSubMenu(bar, 0), file);
    EXPECT_EQ(GetMenuItemID(bar, 0), (UINT)-1) << "a pop-up has no command";
    EXPECT_EQ(GetMenuItemID(file, 2), 101u);

    EXPECT_EQ(CheckMenuItem(bar, 101, MF_BYCOMMAND | MF_CHECKED), (DWORD)MF_UNCHECKED)
        << "commands are found in sub-menus";
    EXPECT_EQ(CheckMenuItem(file, 101, MF_BYCOMMAND | MF_UNCHECKED), (DWORD)MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(file, 999, MF_BYCOMMAND | MF_CHECKED), (DWORD)-1);
    EXPECT_EQ(EnableMenuItem(file, 0, MF_BYPOSITION | MF_GRAYED), (BOOL)MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(file, 100, MF_BYCOMMAND | MF_ENABLED), (BOOL)MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(file, 999, MF_BYCOMMAND | MF_GRAYED), -1);
    CheckMenuItem(file, 100, MF_BYCOMMAND | MF_CHECKED);
    EnableMenuItem(file, 100, MF_BYCOMMAND | MF_GRAYED);
    EXPECT_EQ(GetMenuState(file, 100, MF_BYCOMMAND), (UINT)(MF_CHECKED | MF_GRAYED));
    EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, (UINT)MF_SEPARATOR);
    EXPECT_EQ(GetMenuState(file, 999, MF_BYCOMMAND), (UINT)-1);

    char text[32];
    EXPECT_EQ(GetMenuStringA(file, 101, text, sizeof(text), MF_BYCOMMAND), 9);
    EXPECT_STREQ(text, "E&xit\tEsc");
    // Cut to the buffer: three characters and the terminating null.
    memset(text, 'Z', sizeof(text));
    EXPECT_EQ(GetMenuStringA(file, 2, text, 4, MF_BYPOSITION), 3);
    KNOWN_WINE_DIFFERENCE(memcmp(text, "E&x", 4) == 0, memcmp(text, "E&xiZ", 5) == 0,
                          "a cut menu string fills the whole buffer and gets no terminating null");
    EXPECT_TRUE(DestroyMenu(bar));
}
