// The loaders over resources compiled into this test program (rc_fixture/sample.rc): menu,
// accelerators, icon and bitmaps, and a window showing the loaded menu and icon.
#include <gtest/gtest.h>

#include <windows.h>
#include <platform_ext.h>

#include "rc_fixture/rc_resource.h"

namespace
{
class ResourceTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        PlatformExtReset();
        PlatformExtCaptureDebug(TRUE);
        PlatformExtQuietDebug(TRUE);
    }
    void TearDown() override { PlatformExtReset(); }
};
} // namespace

TEST_F(ResourceTest, LoadMenuBuildsTheScriptsMenu)
{
    HINSTANCE inst = GetModuleHandleA(NULL);
    HMENU menu = LoadMenuA(inst, "MENU");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    char text[64];
    GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Options");
    HMENU options = GetSubMenu(menu, 0);
    ASSERT_EQ(GetMenuItemCount(options), 5);
    GetMenuStringA(options, IDM_HELP, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Toggle &Help Window\tF3");
    EXPECT_EQ(GetMenuState(options, IDM_PREVIOUS, MF_BYCOMMAND), (UINT)MF_GRAYED);
    EXPECT_EQ(GetMenuItemID(options, 3), 0u); // separator
    EXPECT_EQ(GetMenuState(menu, IDM_LEVEL_2, MF_BYCOMMAND), (UINT)(MF_CHECKED | MF_GRAYED));
    GetMenuStringA(menu, IDM_LEVEL_2, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Level &2 \"quoted\"");
    EXPECT_EQ(LoadMenuA(inst, "NO_SUCH_MENU"), nullptr);
    PlatformExtFailNext("LoadMenuA", E_FAIL);
    EXPECT_EQ(LoadMenuA(inst, "MENU"), nullptr);
}

TEST_F(ResourceTest, LoadAcceleratorsKeepsTheScriptsTable)
{
    HACCEL table = LoadAcceleratorsA(GetModuleHandleA(NULL), "ACCEL");
    ASSERT_NE(table, nullptr);
    ACCEL entries[16];
    ASSERT_EQ(CopyAcceleratorTableA(table, entries, 16), 9);
    EXPECT_EQ(entries[0].fVirt, FVIRTKEY | FNOINVERT);
    EXPECT_EQ(entries[0].key, VK_F3);
    EXPECT_EQ(entries[0].cmd, IDM_HELP);
    EXPECT_EQ(entries[3].fVirt, FVIRTKEY | FALT);
    EXPECT_EQ(entries[4].key, 3); // "^C"
    EXPECT_EQ(entries[4].fVirt, 0);
    DestroyAcceleratorTable(table);
}

TEST_F(ResourceTest, BitmapsAndIconsLoadFromResources)
{
    HINSTANCE inst = GetModuleHandleA(NULL);
    HBITMAP bm =
        (HBITMAP)LoadImageA(inst, "TEX_BACKGROUND", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    ASSERT_NE(bm, nullptr) << PlatformExtDebugText();
    BITMAP info;
    ASSERT_EQ(GetObjectA(bm, sizeof info, &info), (int)sizeof info);
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
    EXPECT_EQ(info.bmBitsPixel, 24);
    DeleteObject(bm);
    EXPECT_NE(
        LoadImageA(inst, MAKEINTRESOURCE(IDB_CORNER), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION),
        nullptr);
    EXPECT_NE(LoadBitmapA(inst, "Quoted Name"), nullptr);

    HICON icon = LoadIconA(inst, "ICO_ZUV");
    ASSERT_NE(icon, nullptr) << PlatformExtDebugText();
    EXPECT_NE(LoadIconA(NULL, IDI_APPLICATION), nullptr);
    EXPECT_EQ(LoadIconA(inst, "NO_ICON"), nullptr);

    // A window with the loaded icon and menu shows both in its frame.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hIcon = icon;
    wc.lpszClassName = "ResTest";
    wc.lpszMenuName = "MENU";
    wc.hInstance = inst;
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND hwnd = CreateWindowExA(0, "ResTest", "Icon", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
                                150, NULL, NULL, inst, NULL);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_NE(GetMenu(hwnd), nullptr); // the class's menu
    std::vector<DWORD> screen(1024 * 768);
    ASSERT_TRUE(PlatformExtReadScreen(screen.data(), 1024 * 4, 1024, 768));
    // The caption's icon area differs from the caption's gradient behind it.
    int f = GetSystemMetrics(SM_CXFRAME);
    int differing = 0;
    for (int y = f + 1; y < f + 17; y++)
        for (int x = f + 2; x < f + 18; x++)
        {
            DWORD c = screen[(size_t)y * 1024 + x] & 0xFFFFFF;
            DWORD behind = screen[(size_t)y * 1024 + x + 200] & 0xFFFFFF;
            differing += (c != behind) && ((c & 0xFF) < 0x60 || (c & 0xFF0000) > 0x600000);
        }
    EXPECT_GT(differing, 10);
}
