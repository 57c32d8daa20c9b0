// Menus and accelerators: building, states, removal, the keyboard menu loop, translation.
#include <gtest/gtest.h>

#include <windows.h>
#include <platform_ext.h>

#include "user/user_internal.h" // the keyboard, to hold Ctrl down

#include <vector>

namespace
{
std::vector<MSG> g_got;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_COMMAND || msg == WM_ENTERMENULOOP || msg == WM_EXITMENULOOP ||
        msg == WM_INITMENU)
    {
        MSG m = {hwnd, msg, wp, lp, 0, {0, 0}};
        g_got.push_back(m);
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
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

class MenuTest : public ::testing::Test
{
  protected:
    HWND hwnd = NULL;
    HMENU bar = NULL, file = NULL, options = NULL, sub = NULL;
    void SetUp() override
    {
        PlatformExtReset();
        PlatformExtCaptureDebug(TRUE);
        PlatformExtQuietDebug(TRUE);
        g_got.clear();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "MenuTest";
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, "MenuTest", "Menus", WS_OVERLAPPEDWINDOW, 10, 10, 500, 400, NULL,
                               NULL, NULL, NULL);
        bar = CreateMenu();
        file = CreatePopupMenu();
        options = CreatePopupMenu();
        sub = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, 19803, "&Screen capture\tF12");
        AppendMenuA(file, MF_SEPARATOR, 0, NULL);
        AppendMenuA(file, MF_STRING, 19802, "&Exit\tAlt+F4");
        AppendMenuA(sub, MF_STRING, 500, "&Deep");
        AppendMenuA(options, MF_STRING | MF_GRAYED, 40001, "&Greyed");
        AppendMenuA(options, MF_STRING | MF_CHECKED, 40003, "Toggle &Help Window\tF3");
        AppendMenuA(options, MF_POPUP, (UINT_PTR)sub, "&More");
        AppendMenuA(bar, MF_POPUP, (UINT_PTR)file, "&File");
        AppendMenuA(bar, MF_POPUP, (UINT_PTR)options, "&Options");
        SetMenu(hwnd, bar);
        ShowWindow(hwnd, SW_SHOW);
        g_got.clear();
    }
    void TearDown() override { PlatformExtReset(); }
    std::vector<UINT> Sequence()
    {
        std::vector<UINT> s;
        for (const MSG& m : g_got)
            s.push_back(m.message);
        return s;
    }
    UINT LastCommand()
    {
        for (size_t i = g_got.size(); i-- > 0;)
            if (g_got[i].message == WM_COMMAND)
                return LOWORD(g_got[i].wParam);
        return 0;
    }
};
} // namespace

TEST_F(MenuTest, ItemsAreFoundByCommandThroughPopupsAndByPosition)
{
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(GetMenuItemCount(options), 3);
    EXPECT_EQ(GetSubMenu(bar, 1), options);
    EXPECT_EQ(GetSubMenu(bar, 5), nullptr);
    EXPECT_EQ(GetMenuItemID(file, 0), 19803u);
    EXPECT_EQ(GetMenuItemID(file, 1), 0u);          // separator
    EXPECT_EQ(GetMenuItemID(options, 2), (UINT)-1); // pop-up
    char text[64];
    EXPECT_EQ(GetMenuStringA(bar, 500, text, sizeof text, MF_BYCOMMAND), 5);
    EXPECT_STREQ(text, "&Deep");
    EXPECT_EQ(GetMenuStringA(bar, 1, text, 4, MF_BYPOSITION), 3);
    EXPECT_STREQ(text, "&Op");
    EXPECT_EQ(GetMenuState(bar, 40001, MF_BYCOMMAND), (UINT)MF_GRAYED);
    EXPECT_EQ(GetMenuState(bar, 40003, MF_BYCOMMAND), (UINT)MF_CHECKED);
    EXPECT_EQ(GetMenuState(bar, 1, MF_BYPOSITION), (UINT)(MF_POPUP | (3 << 8)));
    EXPECT_EQ(GetMenuState(bar, 12345, MF_BYCOMMAND), (UINT)-1);

    EXPECT_EQ(CheckMenuItem(bar, 40003, MF_UNCHECKED), (DWORD)MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(bar, 40003, MF_UNCHECKED), (DWORD)MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(bar, 777, MF_CHECKED), (DWORD)-1);
    EXPECT_EQ(EnableMenuItem(bar, 40001, MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(GetMenuState(bar, 40001, MF_BYCOMMAND), 0u);
    EXPECT_EQ(EnableMenuItem(bar, 500, MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(GetMenuState(sub, 500, MF_BYCOMMAND), (UINT)MF_GRAYED);
}

TEST_F(MenuTest, RemoveKeepsThePopupDeleteAndDestroyFreeIt)
{
    EXPECT_TRUE(RemoveMenu(bar, 1, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(bar), 1);
    EXPECT_EQ(GetMenuItemCount(options), 3); // still alive
    EXPECT_TRUE(AppendMenuA(bar, MF_POPUP, (UINT_PTR)options, "&Options"));
    EXPECT_TRUE(DeleteMenu(options, 2, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(sub), -1); // destroyed with its item
    EXPECT_TRUE(RemoveMenu(bar, 19802, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(file), 2);
    EXPECT_FALSE(RemoveMenu(bar, 19802, MF_BYCOMMAND));
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_EQ(GetMenuItemCount(file), -1);
    EXPECT_EQ(GetMenuItemCount(options), -1);
    EXPECT_FALSE(DestroyMenu(bar));
    EXPECT_FALSE(AppendMenuA(bar, MF_STRING, 1, "x"));
}

TEST_F(MenuTest, DestroyingTheWindowDestroysItsMenu)
{
    DestroyWindow(hwnd);
    EXPECT_EQ(GetMenuItemCount(bar), -1);
    EXPECT_EQ(GetMenuItemCount(sub), -1);
}

TEST_F(MenuTest, KeyboardMenuLoopChoosesItems)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<UINT, BOOL>> keys; // key, with Alt
        UINT command;                            // 0: none
    } cases[] = {
        {"F10, Down, Enter", {{VK_F10, FALSE}, {VK_DOWN, FALSE}, {VK_RETURN, FALSE}}, 19803},
        {"F10, Right, Down, Down, Enter",
         {{VK_F10, FALSE},
          {VK_RIGHT, FALSE},
          {VK_DOWN, FALSE},
          {VK_DOWN, FALSE},
          {VK_RETURN, FALSE}},
         40003},
        {"Alt alone, Enter, Up, Enter",
         {{VK_MENU, FALSE}, {VK_RETURN, FALSE}, {VK_UP, FALSE}, {VK_RETURN, FALSE}},
         19802},
        {"Alt+O, H", {{'O', TRUE}, {'H', FALSE}}, 40003},
        {"Alt+O, M, D (sub-pop-up)", {{'O', TRUE}, {'M', FALSE}, {'D', FALSE}}, 500},
        {"greyed item does nothing",
         {{'O', TRUE}, {VK_RETURN, FALSE}, {VK_ESCAPE, FALSE}, {VK_ESCAPE, FALSE}},
         0},
        {"Escape twice",
         {{VK_F10, FALSE}, {VK_DOWN, FALSE}, {VK_ESCAPE, FALSE}, {VK_ESCAPE, FALSE}},
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_got.clear();
        for (auto& k : c.keys)
            PlatformExtPressKey(k.first, k.second);
        Pump();
        std::vector<UINT> expected = {WM_ENTERMENULOOP, WM_INITMENU, WM_EXITMENULOOP};
        if (c.command)
            expected.push_back(WM_COMMAND);
        EXPECT_EQ(Sequence(), expected);
        EXPECT_EQ(LastCommand(), c.command);
        if (c.command)
        {
            EXPECT_EQ(HIWORD(g_got.back().wParam), 0); // from a menu, not an accelerator
        }
    }
}

TEST_F(MenuTest, ScriptedMenuPathChoosesByText)
{
    g_got.clear();
    PlatformExtPostCommand(hwnd, 19803);
    Pump();
    EXPECT_EQ(Sequence(),
              (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_EXITMENULOOP, WM_COMMAND}));
    EXPECT_EQ(LastCommand(), 19803u);
}

TEST_F(MenuTest, AcceleratorsTranslateFirstMatchInTableOrder)
{
    ACCEL table[] = {
        {FVIRTKEY | FNOINVERT, VK_F12, 1}, // application's F12 first
        {FVIRTKEY | FALT, VK_RETURN, 49809},
        {FVIRTKEY, VK_ESCAPE, 19802},
        {FVIRTKEY, VK_F12, 19803}, // shadowed
        {FVIRTKEY | FCONTROL, 'C', 2},
        {0, 'x', 3},              // a character entry
        {FVIRTKEY, VK_F5, 40001}, // greyed in the menu
    };
    HACCEL accel = CreateAcceleratorTableA(table, 7);
    ASSERT_NE(accel, nullptr);
    ACCEL copy[7];
    EXPECT_EQ(CopyAcceleratorTableA(accel, NULL, 0), 7);
    EXPECT_EQ(CopyAcceleratorTableA(accel, copy, 3), 3);
    EXPECT_EQ(copy[1].cmd, 49809);

    struct Case
    {
        UINT vk;
        BOOL alt;
        BOOL ctrl;
        UINT command; // 0: not translated
    } cases[] = {
        {VK_F12, FALSE, FALSE, 1},    {VK_RETURN, TRUE, FALSE, 49809},
        {VK_RETURN, FALSE, FALSE, 0}, {VK_ESCAPE, FALSE, FALSE, 19802},
        {VK_ESCAPE, TRUE, FALSE, 0},  {'C', FALSE, TRUE, 2},
        {'C', FALSE, FALSE, 0},       {'X', FALSE, FALSE, 3},
        {VK_F5, FALSE, FALSE, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.vk);
        g_got.clear();
        MSG m;
        if (c.alt)
            PlatformExtPressKey(c.vk, TRUE);
        else if (c.ctrl)
        {
            // Ctrl must be held when the key is translated.
            UserInputKey(VK_CONTROL, TRUE);
            UserInputKey(c.vk, TRUE);
        }
        else
            PlatformExtPressKey(c.vk, FALSE);
        UINT translated = 0;
        while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
        {
            if (m.message == WM_QUIT)
                break;
            size_t before = g_got.size();
            if (TranslateAcceleratorA(hwnd, accel, &m))
            {
                for (size_t i = before; i < g_got.size(); i++)
                    if (g_got[i].message == WM_COMMAND)
                    {
                        translated = LOWORD(g_got[i].wParam);
                        EXPECT_EQ(HIWORD(g_got[i].wParam), 1);
                    }
                continue;
            }
            TranslateMessage(&m);
            if (m.message != WM_SYSKEYUP && m.message != WM_SYSCHAR) // no menu loop here
                DispatchMessageA(&m);
        }
        if (c.ctrl)
        {
            UserInputKey(c.vk, FALSE);
            UserInputKey(VK_CONTROL, FALSE);
            while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
            {
            }
        }
        EXPECT_EQ(translated, c.command);
    }
    EXPECT_TRUE(DestroyAcceleratorTable(accel));
    EXPECT_FALSE(DestroyAcceleratorTable(accel));
}
