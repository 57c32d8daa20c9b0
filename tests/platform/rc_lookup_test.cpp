// The resources of rc_fixture/sample.rc, compiled into this program by the build, found
// the way the user32 loaders find them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "rc_test_support.h"
#include "resource_data.h"

namespace
{

std::string FixtureFile(const char* name)
{
    return ReadWholeFile(std::string(GLIM_SOURCE_DIR) + "/tests/platform/rc_fixture/" + name);
}

std::string Bytes(const PlatformResource* r)
{
    return std::string((const char*)r->data, r->size);
}

TEST(RcLookup, PicturesCarryTheFileBytes)
{
    const struct
    {
        const char* name;
        int type;
        const char* file;
    } cases[] = {
        {"ICO_ZUV", PLATFORM_RT_GROUP_ICON, "app.ico"},
        {"TEX_BACKGROUND", PLATFORM_RT_BITMAP, "stripes.bmp"},
        {"tex_background", PLATFORM_RT_BITMAP, "stripes.bmp"},
        {"Quoted Name", PLATFORM_RT_BITMAP, "art/corner.bmp"},
        {"QUOTED NAME", PLATFORM_RT_BITMAP, "art/corner.bmp"},
        {MAKEINTRESOURCEA(120), PLATFORM_RT_BITMAP, "art/corner.bmp"},
        {"#120", PLATFORM_RT_BITMAP, "art/corner.bmp"},
    };
    for (const auto& c : cases)
    {
        const PlatformResource* r = PlatformFindResource(c.name, c.type);
        std::string label = IS_INTRESOURCE(c.name) ? "id 120" : c.name;
        ASSERT_NE(r, nullptr) << label;
        EXPECT_EQ(r->type, c.type) << label;
        std::string expected = FixtureFile(c.file);
        ASSERT_FALSE(expected.empty()) << c.file;
        EXPECT_EQ(Bytes(r), expected) << label;
    }
}

TEST(RcLookup, WrongTypeOrNameFindsNothing)
{
    const struct
    {
        const char* name;
        int type;
    } cases[] = {
        {"ICO_ZUV", PLATFORM_RT_BITMAP},
        {"MENU", PLATFORM_RT_ACCELERATOR},
        {"TEX_BACKGROUNDX", PLATFORM_RT_BITMAP},
        {"TEX_BACKGROUN", PLATFORM_RT_BITMAP},
        {"", PLATFORM_RT_BITMAP},
        {MAKEINTRESOURCEA(121), PLATFORM_RT_BITMAP},
        {"#12x", PLATFORM_RT_BITMAP},
        {"120", PLATFORM_RT_BITMAP}, // a name, not the id
        {NULL, PLATFORM_RT_BITMAP},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlatformFindResource(c.name, c.type), nullptr)
            << (IS_INTRESOURCE(c.name) ? "an id" : c.name);
}

struct ExpectedItem
{
    unsigned flags;
    unsigned id;
    const char* text;
    int children;
};

void ExpectItems(const PlatformMenuItem* items, int count, const std::vector<ExpectedItem>& want)
{
    ASSERT_EQ(count, (int)want.size());
    for (int i = 0; i < count; i++)
    {
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_EQ(items[i].flags, want[i].flags);
        EXPECT_EQ(items[i].id, want[i].id);
        if (want[i].text == NULL)
            EXPECT_EQ(items[i].text, nullptr);
        else
            EXPECT_STREQ(items[i].text, want[i].text);
        EXPECT_EQ(items[i].childCount, want[i].children);
        EXPECT_EQ(items[i].children == NULL, want[i].children == 0);
    }
}

TEST(RcLookup, MenuTree)
{
    const PlatformResource* r = PlatformFindResource("menu", PLATFORM_RT_MENU);
    ASSERT_NE(r, nullptr);
    ExpectItems(r->menuItems, r->menuItemCount,
                {{PLATFORM_MF_POPUP, 0, "&Options", 5}, {PLATFORM_MF_POPUP, 0, "&File", 1}});
    const PlatformMenuItem& options = r->menuItems[0];
    ExpectItems(options.children, options.childCount,
                {{0, 40003, "Toggle &Help Window\tF3", 0},
                 {0, 40004, "&Next Page\tF2", 0},
                 {PLATFORM_MF_GRAYED, 40005, "&Previous Page\tF1", 0},
                 {PLATFORM_MF_SEPARATOR, 0, NULL, 0},
                 {PLATFORM_MF_POPUP, 0, "&Levels", 2}});
    const PlatformMenuItem& levels = options.children[4];
    ExpectItems(levels.children, levels.childCount,
                {{PLATFORM_MF_CHECKED, 600, "Level &1", 0},
                 {PLATFORM_MF_CHECKED | PLATFORM_MF_GRAYED, 601, "Level &2 \"quoted\"", 0}});
    const PlatformMenuItem& file = r->menuItems[1];
    ExpectItems(file.children, file.childCount, {{0, 19802, "E&xit\tAlt+F4", 0}});
}

TEST(RcLookup, AcceleratorTable)
{
    const PlatformResource* r = PlatformFindResource("ACCEL", PLATFORM_RT_ACCELERATOR);
    ASSERT_NE(r, nullptr);
    const PlatformAccel want[] = {
        {PLATFORM_FVIRTKEY | PLATFORM_FNOINVERT, 0x72, 40003}, // VK_F3
        {PLATFORM_FVIRTKEY | PLATFORM_FNOINVERT, 0x71, 40004}, // VK_F2
        {PLATFORM_FVIRTKEY | PLATFORM_FNOINVERT, 0x70, 40005}, // VK_F1
        {PLATFORM_FVIRTKEY | PLATFORM_FALT, 0x0D, 19802},      // Alt+Enter
        {0, 3, 0x9C50},                                        // "^C"
        {0, 'a', 600},
        {PLATFORM_FVIRTKEY | PLATFORM_FSHIFT | PLATFORM_FCONTROL, 'K', 601},
        {0, 98, 40004},
        {PLATFORM_FALT, 'k', 40003},
    };
    ASSERT_EQ(r->accelCount, (int)(sizeof want / sizeof want[0]));
    for (int i = 0; i < r->accelCount; i++)
    {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(r->accels[i].fVirt, want[i].fVirt);
        EXPECT_EQ(r->accels[i].key, want[i].key);
        EXPECT_EQ(r->accels[i].cmd, want[i].cmd);
    }
    // The flag values are those of the Win32 ACCEL record.
    EXPECT_EQ(PLATFORM_FVIRTKEY, FVIRTKEY);
    EXPECT_EQ(PLATFORM_FNOINVERT, FNOINVERT);
    EXPECT_EQ(PLATFORM_FSHIFT, FSHIFT);
    EXPECT_EQ(PLATFORM_FCONTROL, FCONTROL);
    EXPECT_EQ(PLATFORM_FALT, FALT);
}

TEST(RcLookup, SeveralTablesCanBeRegistered)
{
    static const unsigned char bytes[] = {'B', 'M'};
    static const PlatformResource extra[] = {
        {PLATFORM_RT_BITMAP, "EXTRA_ONLY", 0, bytes, 2, NULL, 0, NULL, 0},
    };
    static PlatformResourceModule module = {extra, 1, NULL};
    PlatformRegisterResources(&module);
    PlatformRegisterResources(&module); // registering twice must not loop the list
    const PlatformResource* r = PlatformFindResource("extra_only", PLATFORM_RT_BITMAP);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size, 2u);
    EXPECT_NE(PlatformFindResource("TEX_BACKGROUND", PLATFORM_RT_BITMAP), nullptr);
}

} // namespace
