// The run-time menu bar (texts, identifiers, check marks, greying) and the accelerator table.
#include "shell_fixture.h"

#include "case_name.h"

#include <vector>

// One menu entry copied by value, so the checks made after Run() need no live menu handle.
struct Item
{
    std::string text;
    UINT id; // 0xFFFFFFFF for a pop-up, 0 for a separator
    // The raw GetMenuState() value. For a pop-up its high byte holds the number of items, so
    // testing MF_SEPARATOR (0x800) means something only on an entry that opens no pop-up.
    UINT state;
};

// Walks the menu by position, because separators and pop-ups have no command identifier of their
// own to be found by. Separators are kept, so an index into the result is also a menu position.
static std::vector<Item> Items(HMENU menu)
{
    std::vector<Item> items;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; i++)
    {
        char text[128] = "";
        GetMenuStringA(menu, (UINT)i, text, sizeof(text), MF_BYPOSITION);
        Item item;
        item.text = text;
        item.id = GetSubMenu(menu, i) ? 0xFFFFFFFF : GetMenuItemID(menu, i);
        item.state = GetMenuState(menu, (UINT)i, MF_BYPOSITION);
        items.push_back(item);
    }
    return items;
}

static std::vector<std::string> Texts(HMENU menu)
{
    std::vector<std::string> texts;
    for (const Item& item : Items(menu))
        texts.push_back(item.text);
    return texts;
}

// Filled by Snapshot() during the run and read by the tests after it. They are static because the
// frame hook receives nothing but the frame number.
static HMENU s_Bar, s_ShellBar;
static std::vector<Item> s_File, s_Devices, s_Buffering, s_Modes;
static std::vector<std::string> s_BarTexts;

// Takes a picture of the menus at frame 2 and ends the run.
static void Snapshot(int n)
{
    if (n != 2)
        return;
    // The bar is read from the window and from the shell's own record, so a test can tell a bar
    // that was built from one that is attached.
    s_Bar = GetMenu(Shell.Window);
    s_ShellBar = Shell.MenuBar;
    s_BarTexts = Shell.MenuBar ? Texts(Shell.MenuBar) : std::vector<std::string>();
    // A null handle yields an empty list, so a test can check for a pop-up that was left out.
    s_File = Shell.FileMenu ? Items(Shell.FileMenu) : std::vector<Item>();
    s_Devices = Shell.DevicesMenu ? Items(Shell.DevicesMenu) : std::vector<Item>();
    s_Buffering = Shell.BufferingMenu ? Items(Shell.BufferingMenu) : std::vector<Item>();
    s_Modes = Shell.ModesMenu ? Items(Shell.ModesMenu) : std::vector<Item>();
    PostShellCommand(ID_EXIT);
}

// Installs Snapshot() as the frame hook. A test that sets its own hook replaces it, so that hook
// has to post ID_EXIT itself or call Snapshot(2).
class MenuTest : public ShellRunTest
{
  protected:
    void SetUp() override
    {
        ShellRunTest::SetUp();
        // The statics outlive each test, so without this a run that takes no picture would be
        // checked against the menus of an earlier test.
        s_Bar = s_ShellBar = NULL;
        s_BarTexts.clear();
        s_File.clear();
        s_Devices.clear();
        s_Buffering.clear();
        s_Modes.clear();
        TestApp.frame = Snapshot;
    }

    // Returns the first entry with the identifier, or null when there is none, which is how the
    // tests see that an item was left out. The pointer leads into the vector passed in and is good
    // only while that vector is unchanged. Pop-ups share 0xFFFFFFFF and separators 0, so these two
    // values do not identify a single entry.
    static const Item* Find(const std::vector<Item>& items, UINT id)
    {
        for (const Item& item : items)
            if (item.id == id)
                return &item;
        return nullptr;
    }
};

// Checks how the two menus are merged: the application's File items come first in the shell's File
// pop-up, and its Options pop-up stands after the shell's own pop-ups.
TEST_F(MenuTest, BarMergesTheApplicationMenu)
{
    EXPECT_EQ(0, Run(""));
    ASSERT_NE(nullptr, s_ShellBar);
    EXPECT_EQ(s_ShellBar, s_Bar) << "the bar is not the window's menu";
    EXPECT_EQ((std::vector<std::string>{"&File", "&Devices", "&Buffering", "&Modes", "&Options"}),
              s_BarTexts);

    // File: the application's File items, a separator, capture, a separator, exit.
    ASSERT_EQ(6u, s_File.size());
    EXPECT_EQ("&About Shell Test", s_File[0].text);
    EXPECT_EQ((UINT)IDM_TEST_ABOUT, s_File[0].id);
    EXPECT_EQ("&Level", s_File[1].text);
    EXPECT_EQ(0xFFFFFFFFu, s_File[1].id);
    EXPECT_TRUE(s_File[2].state & MF_SEPARATOR);
    EXPECT_EQ("&Screen capture\tF12", s_File[3].text);
    EXPECT_EQ((UINT)ID_SCREEN_CAPTURE, s_File[3].id);
    EXPECT_TRUE(s_File[4].state & MF_SEPARATOR);
    EXPECT_EQ("&Exit\tAlt+F4", s_File[5].text);
    EXPECT_EQ((UINT)ID_EXIT, s_File[5].id);
}

TEST_F(MenuTest, DevicesListDriversAndTheCurrentDriversDevices)
{
    EXPECT_EQ(0, Run(""));
    // The menu holds the drivers, one entry between, then the devices of driver 0. One driver and
    // three devices would make 5 entries, with device i at position 2 + i.
    ASSERT_EQ((size_t)(DriverCount + 1 + DeviceCount[0]), s_Devices.size());
    EXPECT_EQ(std::string(Drivers[0].description), s_Devices[0].text);
    EXPECT_EQ((UINT)ID_DRIVER_FIRST, s_Devices[0].id);
    EXPECT_TRUE(s_Devices[0].state & MF_CHECKED);
    for (int i = 0; i < DeviceCount[0]; i++)
    {
        const Item& item = s_Devices[DriverCount + 1 + i];
        EXPECT_EQ(std::string(Devices[0][i].name), item.text);
        EXPECT_EQ((UINT)(ID_DEVICE_FIRST + i), item.id);
        EXPECT_EQ(i == Shell.CurrentDevice, (item.state & MF_CHECKED) != 0);
        // A single ampersand in a menu text underlines the next character instead of being shown.
        // The text equals the name in the table, so the table itself must already hold the form
        // without it.
        EXPECT_EQ(std::string::npos, item.text.find("T&L")); // shown as "TnL"
    }
}

TEST_F(MenuTest, NoTnLDeviceLeavesItsItemOut)
{
    TestApp.flags |= PREF_NO_TNL_DEVICE;
    EXPECT_EQ(0, Run(""));
    int tnl = -1;
    // The device stays in the table and only its menu item goes, so the index found here gives the
    // identifier that must be absent.
    for (int i = 0; i < DeviceCount[0]; i++)
        if (IsEqualGUID(Devices[0][i].desc.deviceGUID, IID_IDirect3DTnLHalDevice))
            tnl = i;
    ASSERT_NE(-1, tnl);
    EXPECT_EQ(nullptr, Find(s_Devices, ID_DEVICE_FIRST + tnl));
    EXPECT_EQ((size_t)(DriverCount + DeviceCount[0]), s_Devices.size());
}

// In a window the three buffering items are listed but cannot be chosen, and none is checked. The
// Z-buffer and clear items do not depend on this and keep their marks.
TEST_F(MenuTest, BufferingInWindowModeIsGreyAndUnchecked)
{
    EXPECT_EQ(0, Run(""));
    for (UINT id : {ID_SINGLE_BUFFER, ID_DOUBLE_BUFFER, ID_TRIPLE_BUFFER})
    {
        const Item* item = Find(s_Buffering, id);
        ASSERT_NE(nullptr, item) << id;
        EXPECT_TRUE(item->state & MF_GRAYED) << id;
        EXPECT_FALSE(item->state & MF_CHECKED) << id;
    }
    EXPECT_TRUE(Find(s_Buffering, ID_ZBUFFER)->state & MF_CHECKED);
    EXPECT_TRUE(Find(s_Buffering, ID_CLEAR)->state & MF_CHECKED);
    EXPECT_EQ("&Z Buffer\tF5", Find(s_Buffering, ID_ZBUFFER)->text);
}

TEST_F(MenuTest, BufferingInFullScreenChecksExactlyOne)
{
    EXPECT_EQ(0, Run("-FULLSCREEN -BUFFER=3"));
    int checked = 0;
    // A count of 1 together with the mark on the triple item rules out a mark left on the single
    // or double item.
    for (UINT id : {ID_SINGLE_BUFFER, ID_DOUBLE_BUFFER, ID_TRIPLE_BUFFER})
        checked += (Find(s_Buffering, id)->state & MF_CHECKED) != 0;
    EXPECT_EQ(1, checked);
    EXPECT_TRUE(Find(s_Buffering, ID_TRIPLE_BUFFER)->state & MF_CHECKED);
    EXPECT_TRUE(Find(s_Modes, ID_FULL_SCREEN)->state & MF_CHECKED);
    EXPECT_TRUE(Find(s_Modes, ID_MODE_FIRST + Shell.CurrentMode)->state & MF_CHECKED);
}

// Identifiers follow the index in the device's format table, not the position in the menu. If the
// second of three formats had stencil bits, the items would be ID_ZFORMAT_FIRST + 0 and + 2, with
// a gap between them.
TEST_F(MenuTest, ZFormatItemsSkipStencilFormats)
{
    EXPECT_EQ(0, Run(""));
    const DeviceInfo* device = ShellDevice(Shell.CurrentDriver, Shell.CurrentDevice);
    ASSERT_GT(device->zFormatCount, 1);
    for (int f = 0; f < device->zFormatCount; f++)
    {
        const Item* item = Find(s_Buffering, ID_ZFORMAT_FIRST + f);
        if (device->zFormats[f].dwFlags & DDPF_STENCILBUFFER)
            EXPECT_EQ(nullptr, item) << f;
        else
        {
            ASSERT_NE(nullptr, item) << f;
            char text[64];
            snprintf(text, sizeof(text), "ZBuffer %d bits",
                     (int)device->zFormats[f].dwZBufferBitDepth);
            EXPECT_EQ(text, item->text);
            EXPECT_EQ(f == Shell.CurrentZFormat, (item->state & MF_CHECKED) != 0);
        }
    }
}

TEST_F(MenuTest, ZFormatItemsListStencilFormatsWhenAsked)
{
    TestApp.flags |= PREF_STENCIL;
    EXPECT_EQ(0, Run(""));
    const DeviceInfo* device = ShellDevice(Shell.CurrentDriver, Shell.CurrentDevice);
    int stencilItems = 0;
    for (int f = 0; f < device->zFormatCount; f++)
    {
        const DDPIXELFORMAT& format = device->zFormats[f];
        if (!(format.dwFlags & DDPF_STENCILBUFFER))
            continue;
        const Item* item = Find(s_Buffering, ID_ZFORMAT_FIRST + f);
        ASSERT_NE(nullptr, item);
        char text[64];
        // The bit counts come from the masks. A Z mask of 0xFFFFFF00 with a stencil mask of
        // 0x000000FF gives "ZBuffer Z:24 S:8  (ZS)": the part in the higher bits is named first.
        snprintf(text, sizeof(text), "ZBuffer Z:%d S:%d  (%s)", CountSetBits(format.dwZBitMask),
                 CountSetBits(format.dwStencilBitMask),
                 format.dwZBitMask > format.dwStencilBitMask ? "ZS" : "SZ");
        EXPECT_EQ(text, item->text);
        stencilItems++;
    }
    // Without this the test would pass on a device that lists no stencil format at all.
    EXPECT_GT(stencilItems, 0);
    EXPECT_TRUE(Find(s_Buffering, ID_ZFORMAT_FIRST + Shell.CurrentZFormat)->state & MF_CHECKED);
}

TEST_F(MenuTest, ZBufferOffGreysTheFormats)
{
    // Assigned rather than added: this drops the fixture's other flags, and the run then has the
    // Z-buffer off.
    TestApp.flags = PREF_CLEAR;
    EXPECT_EQ(0, Run(""));
    bool any = false;
    for (const Item& item : s_Buffering)
        if (item.id >= ID_ZFORMAT_FIRST && item.id < ID_ZFORMAT_FIRST + MAX_ZFORMATS)
        {
            any = true;
            EXPECT_TRUE(item.state & MF_GRAYED);
            EXPECT_FALSE(item.state & MF_CHECKED);
        }
    EXPECT_TRUE(any);
    EXPECT_FALSE(Find(s_Buffering, ID_ZBUFFER)->state & MF_CHECKED);
}

// One row of preferences and their effect on the Buffering pop-up. The flags are added to the
// fixture's; then the identifiers in the first list must be missing and those in the second still
// there.
struct TakenItemsCase
{
    const char* name;
    DWORD flags;
    std::vector<UINT> absent;
    std::vector<UINT> present;
};

class TakenItemsTest : public MenuTest, public ::testing::WithParamInterface<TakenItemsCase>
{
};

TEST_P(TakenItemsTest, PreferencesTakeItemsAway)
{
    const TakenItemsCase& c = GetParam();
    TestApp.flags |= c.flags;
    EXPECT_EQ(0, Run(""));
    for (UINT id : c.absent)
        EXPECT_EQ(nullptr, Find(s_Buffering, id)) << std::hex << c.flags << " " << std::dec << id;
    for (UINT id : c.present)
        EXPECT_NE(nullptr, Find(s_Buffering, id)) << std::hex << c.flags << " " << std::dec << id;
}

// The second list of each row shows that a flag takes away its own group and leaves another in
// place. For FixedZBuffer the first format's identifier is checked on behalf of the format list.
const TakenItemsCase kTakenItems[] = {
    {"FixedZBuffer",
     PREF_FIXED_ZBUFFER,
     {ID_ZBUFFER, ID_ZFORMAT_FIRST},
     {ID_CLEAR, ID_DOUBLE_BUFFER}},
    {"ForceDoubleBuffer",
     PREF_FORCE_DOUBLE_BUFFER,
     {ID_SINGLE_BUFFER, ID_DOUBLE_BUFFER, ID_TRIPLE_BUFFER},
     {ID_ZBUFFER, ID_CLEAR}},
    {"NoSingleNoTripleBuffer",
     PREF_NO_SINGLE_BUFFER | PREF_NO_TRIPLE_BUFFER,
     {ID_SINGLE_BUFFER, ID_TRIPLE_BUFFER},
     {ID_DOUBLE_BUFFER}},
    {"ForceNoClear", PREF_FORCE_NO_CLEAR, {ID_CLEAR}, {ID_ZBUFFER}},
};
INSTANTIATE_TEST_SUITE_P(Menu, TakenItemsTest, ::testing::ValuesIn(kTakenItems), CaseName());

// The three flags remove the Z-buffer items, the buffering items and the clear item. Nothing is
// left to show, so the pop-up itself must be missing from the bar instead of standing there empty.
TEST_F(MenuTest, BufferingPopupGoesWhenAllItsGroupsAreSuppressed)
{
    TestApp.flags |= PREF_FIXED_ZBUFFER | PREF_FORCE_TRIPLE_BUFFER | PREF_FORCE_CLEAR;
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ((std::vector<std::string>{"&File", "&Devices", "&Modes", "&Options"}), s_BarTexts);
    EXPECT_TRUE(s_Buffering.empty());
}

TEST_F(MenuTest, ModesListEveryModeWithItsTableIdentifier)
{
    EXPECT_EQ(0, Run(""));
    // The Full Screen item and one more entry come before the modes, so mode i is at position 2 +
    // i.
    ASSERT_EQ((size_t)(2 + ModeCount[0]), s_Modes.size());
    EXPECT_EQ("&Full Screen\tAlt+Enter", s_Modes[0].text);
    EXPECT_FALSE(s_Modes[0].state & MF_CHECKED);
    for (int i = 0; i < ModeCount[0]; i++)
    {
        char text[64];
        snprintf(text, sizeof(text), "%ux%ux%u", (unsigned)Modes[0][i].width,
                 (unsigned)Modes[0][i].height, (unsigned)Modes[0][i].bitsPerPixel);
        EXPECT_EQ(text, s_Modes[2 + i].text);
        EXPECT_EQ((UINT)(ID_MODE_FIRST + i), s_Modes[2 + i].id);
        EXPECT_FALSE(s_Modes[2 + i].state & MF_CHECKED);
    }
}

// The platform starts on a 1600x1200 screen, so that modes wider than 1024 are listed.
class WideScreenMenuTest : public MenuTest
{
  protected:
    // The variable has to be set before the base class resets the platform, which reads it at that
    // point.
    void SetUp() override
    {
        setenv("PLATFORM_SCREEN", "1600x1200x32", 1);
        MenuTest::SetUp();
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so a variable left behind could change the
        // screen of later tests.
        unsetenv("PLATFORM_SCREEN");
        MenuTest::TearDown();
    }
};

TEST_F(WideScreenMenuTest, ModesUpTo1024KeepTheTableIdentifiers)
{
    TestApp.flags |= PREF_MODES_UP_TO_1024 | PREF_FULL_SCREEN_ONLY;
    EXPECT_EQ(0, Run(""));
    // Records that the table really held a wider mode, without which the check for left-out items
    // would prove nothing.
    bool wide = false;
    for (int i = 0; i < ModeCount[0]; i++)
    {
        const Item* item = Find(s_Modes, ID_MODE_FIRST + i);
        if (Modes[0][i].width > 1024)
        {
            wide = true;
            EXPECT_EQ(nullptr, item);
        }
        else
            EXPECT_NE(nullptr, item);
    }
    EXPECT_TRUE(wide);
    EXPECT_EQ(nullptr, Find(s_Modes, ID_FULL_SCREEN));
}

TEST_F(MenuTest, NoMenusMeansNoBar)
{
    TestApp.flags |= PREF_NO_MENUS;
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(nullptr, s_Bar);
    EXPECT_EQ(nullptr, s_ShellBar);
}

TEST_F(MenuTest, MemoryGreysWhatCannotFit)
{
    // 4 MiB of video memory and the 3 MiB of the desktop: with three buffers 1024x768x32
    // (9 MiB) cannot fit, 640x480x16 (1.8 MiB and its Z-buffer) can.
    PlatformExtSetVideoMemory(4u << 20);
    EXPECT_EQ(0, Run("-FULLSCREEN -BUFFER=3"));
    ASSERT_TRUE(ShellDevice(0, Shell.CurrentDevice)->isHardware);
    const Item* large = Find(s_Modes, ID_MODE_FIRST + FindDisplayMode(0, 1024, 768, 32));
    const Item* small = Find(s_Modes, ID_MODE_FIRST + FindDisplayMode(0, 640, 480, 16));
    ASSERT_NE(nullptr, large);
    ASSERT_NE(nullptr, small);
    EXPECT_TRUE(large->state & MF_GRAYED);
    EXPECT_FALSE(small->state & MF_GRAYED);
}

// Uses the same memory and buffers as MemoryGreysWhatCannotFit. Only the option differs, so the
// mode that was grey there must be available here.
TEST_F(MenuTest, NoMemoryCheckGreysNothingForItsSize)
{
    PlatformExtSetVideoMemory(4u << 20);
    EXPECT_EQ(0, Run("-FULLSCREEN -BUFFER=3 -NOMEMORYCHECK"));
    EXPECT_FALSE(Find(s_Modes, ID_MODE_FIRST + FindDisplayMode(0, 1024, 768, 32))->state &
                 MF_GRAYED);
}

// ---------------------------------------------------------------------------------------------
// Accelerators
// ---------------------------------------------------------------------------------------------
static HACCEL MakeAccelerators(int n, WORD firstKey)
{
    std::vector<ACCEL> entries(n);
    for (int i = 0; i < n; i++)
    {
        // Each entry gets its own key and command. Starting from 'A' (0x41), 44 entries run up to
        // key 0x6C and command 41043.
        entries[i].fVirt = FVIRTKEY | FCONTROL;
        entries[i].key = (WORD)(firstKey + i);
        entries[i].cmd = (WORD)(41000 + i);
    }
    return CreateAcceleratorTableA(entries.data(), n);
}

// TranslateAccelerator() acts on the first entry that matches, so the order of the joined table
// decides who gets a shared key. The application's single entry comes first, then the shell's
// seven, eight in all.
TEST_F(MenuTest, AcceleratorTableJoinsTheApplicationsKeysFirst)
{
    static int s_Count;
    static ACCEL s_Table[64];
    TestApp.frame = [](int n)
    {
        if (n == 2)
        {
            s_Count = CopyAcceleratorTableA(Shell.Accelerators, s_Table, 64);
            PostShellCommand(ID_EXIT);
        }
    };
    EXPECT_EQ(0, Run(""));
    ASSERT_EQ(8, s_Count);
    EXPECT_EQ(VK_F7, s_Table[0].key);
    EXPECT_EQ(IDM_TEST_OPTION, s_Table[0].cmd);
    const ACCEL shell[] = {{FALT | FVIRTKEY, VK_RETURN, ID_FULL_SCREEN},
                           {FVIRTKEY, VK_ESCAPE, ID_EXIT},
                           {FVIRTKEY, VK_TAB, ID_INFORMATION},
                           {FVIRTKEY, VK_F4, ID_VSYNC},
                           {FVIRTKEY, VK_F5, ID_ZBUFFER},
                           {FVIRTKEY, VK_F6, ID_CLEAR},
                           {FVIRTKEY, VK_F12, ID_SCREEN_CAPTURE}};
    for (int i = 0; i < 7; i++)
    {
        // Compares the Alt and virtual-key bits and ignores the rest of fVirt, such as FNOINVERT.
        EXPECT_EQ(shell[i].fVirt & (FALT | FVIRTKEY), s_Table[1 + i].fVirt & (FALT | FVIRTKEY))
            << i;
        EXPECT_EQ(shell[i].key, s_Table[1 + i].key) << i;
        EXPECT_EQ(shell[i].cmd, s_Table[1 + i].cmd) << i;
    }
}

struct ApplicationKeysCase
{
    const char* name;
    int keys;      // the application's accelerators
    int count;     // entries in the joined table
    bool disabled; // the application's keys were dropped, with a warning
};

class ApplicationKeysTest : public MenuTest,
                            public ::testing::WithParamInterface<ApplicationKeysCase>
{
};

// Tests both sides of the limit. 43 application keys and the shell's 7 make 50 and are joined; 44
// would make 51, so all of them are dropped and the shell's 7 remain.
TEST_P(ApplicationKeysTest, FortyFourAreTooMany)
{
    const ApplicationKeysCase& c = GetParam();
    static int s_Count;
    TestApp.accelerators = MakeAccelerators(c.keys, 'A');
    TestApp.frame = [](int n)
    {
        if (n == 2)
        {
            // With no buffer and a size of 0 the call returns the number of entries.
            s_Count = CopyAcceleratorTableA(Shell.Accelerators, NULL, 0);
            PostShellCommand(ID_EXIT);
        }
    };
    EXPECT_EQ(0, Run(""));
    EXPECT_EQ(c.count, s_Count);
    if (c.disabled)
    {
        EXPECT_TRUE(DebugHas("Trevalon *WARNING* : Number of accelerators is too high : disabling "
                             "user accelerators\n"));
    }
    else
    {
        EXPECT_FALSE(DebugHas("Number of accelerators is too high"));
    }
}

const ApplicationKeysCase kApplicationKeys[] = {
    {"FortyThree", 43, 50, false},
    {"FortyFour", 44, 7, true},
};
INSTANTIATE_TEST_SUITE_P(Menu, ApplicationKeysTest, ::testing::ValuesIn(kApplicationKeys),
                         CaseName());

// The shell uses F12 for its screen capture too. The joined table puts the application's keys
// first, so the key must arrive as command 41234 and no capture file may appear.
TEST_F(MenuTest, ApplicationKeyOnF12TakesPrecedence)
{
    static const ACCEL f12 = {FVIRTKEY, VK_F12, 41234};
    TestApp.accelerators = CreateAcceleratorTableA((LPACCEL)&f12, 1);
    static std::string dir;
    dir = TempDirectory();
    TestApp.frame = [](int n)
    {
        // The exit waits for frame 3 so that the message loop can handle the key press first.
        if (n == 2)
            PlatformExtPressKey(VK_F12, FALSE);
        if (n == 3)
            PostShellCommand(ID_EXIT);
    };
    std::string line = "-CAPTURE_DIR=" + dir.substr(0, dir.size() - 1);
    EXPECT_EQ(0, Run(line.c_str()));
    EXPECT_FALSE(FileExists(dir + "Screen00.bmp"));
    bool seen = false;
    for (int i = 0; i < TestAppCalls.commandCount; i++)
        seen |= TestAppCalls.commands[i] == 41234;
    EXPECT_TRUE(seen);
}

// DestroyMenu() also destroys the pop-ups attached to a menu. The application's pop-ups hang in
// the bar, so they have to be detached before it is destroyed, or the rebuilt bar would be given
// dead handles.
TEST_F(MenuTest, ApplicationPopupsSurviveARebuild)
{
    TestApp.frame = [](int n)
    {
        if (n == 1)
            PostShellCommand(
                ID_ZBUFFER); // release and rebuild: the bar is destroyed and made again
        if (n == 2)
            Snapshot(2);
    };
    EXPECT_EQ(0, Run(""));
    // One InitView at the start and one more show that the rebuild really took place.
    EXPECT_EQ(2, TestAppCount(TESTAPP_INITVIEW));
    EXPECT_EQ((std::vector<std::string>{"&File", "&Devices", "&Buffering", "&Modes", "&Options"}),
              s_BarTexts);
    ASSERT_EQ(6u, s_File.size());
    EXPECT_EQ("&Level", s_File[1].text);
    EXPECT_EQ(0xFFFFFFFFu, s_File[1].id);
    // The application's menu still holds its pop-ups, with their items.
    HMENU options = NULL;
    // Searched by text, as a pop-up has no command identifier.
    for (int i = 0; i < GetMenuItemCount(Shell.ApplicationMenu); i++)
    {
        char text[64] = "";
        GetMenuStringA(Shell.ApplicationMenu, (UINT)i, text, sizeof(text), MF_BYPOSITION);
        if (std::string(text) == "&Options")
            options = GetSubMenu(Shell.ApplicationMenu, i);
    }
    ASSERT_NE(nullptr, options);
    EXPECT_EQ((UINT)IDM_TEST_OPTION, GetMenuItemID(options, 0));
}
