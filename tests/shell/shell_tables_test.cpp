// Lookups over the device tables, the video-memory estimates and the sizing arithmetic.
#include "shell_fixture.h"

using LookupTest = ShellTablesTest;

// Bit 31 is covered by 0xFFFFFFFF and 0x80000001, so a count that stops early or mishandles the
// sign bit shows up here. The depth lookup is exact: 15 yields 0 rather than being rounded up to
// DDBD_16, and so do 0 and 64.
TEST_F(LookupTest, CountSetBitsAndDepthFlags)
{
    struct Case
    {
        DWORD mask;
        int bits;
    } masks[] = {{0, 0},           {1, 1},           {0xF800, 5},    {0x07E0, 6},
                 {0xFFFFFF00, 24}, {0xFFFFFFFF, 32}, {0x80000001, 2}};
    for (const Case& c : masks)
        EXPECT_EQ(c.bits, CountSetBits(c.mask)) << std::hex << c.mask;

    struct Depth
    {
        DWORD bpp;
        DWORD flag;
    } depths[] = {{1, DDBD_1},   {2, DDBD_2},   {4, DDBD_4}, {8, DDBD_8}, {16, DDBD_16},
                  {24, DDBD_24}, {32, DDBD_32}, {15, 0},     {0, 0},      {64, 0}};
    for (const Depth& d : depths)
        EXPECT_EQ(d.flag, DepthToDDBD(d.bpp)) << d.bpp;
}

TEST_F(LookupTest, FindDisplayModeMatchesAllThreeValues)
{
    // The two hits differ only in depth, index 6 for 16 bits and index 3 for 32, so size alone
    // cannot identify a mode.
    EXPECT_EQ(6, FindDisplayMode(0, 640, 480, 16));
    EXPECT_EQ(3, FindDisplayMode(0, 640, 480, 32));
    EXPECT_EQ(-1, FindDisplayMode(0, 640, 480, 24));
    EXPECT_EQ(-1, FindDisplayMode(0, 641, 480, 16));
    EXPECT_EQ(-1, FindDisplayMode(1, 640, 480, 16)); // a driver without modes
    // Both ends of the driver range are tried. An index of -1 or MAX_DRIVERS has to be rejected
    // before it reaches the mode tables, and gives the same -1 as a mode that is not found.
    EXPECT_EQ(-1, FindDisplayMode(-1, 640, 480, 16));
    EXPECT_EQ(-1, FindDisplayMode(MAX_DRIVERS, 640, 480, 16));
}

TEST_F(LookupTest, FindDeviceIndexReportsTnLAndHonoursNoTnL)
{
    EXPECT_EQ(1, FindDeviceIndex(0, &IID_IDirect3DHALDevice));
    // The debug text accumulates, so this has to be asserted before the T&L lookup below adds its
    // line. The comparison after that lookup covers the whole text and therefore also proves that
    // the line is written just once.
    EXPECT_FALSE(DebugHas("T&L"));
    EXPECT_EQ(2, FindDeviceIndex(0, &IID_IDirect3DTnLHalDevice));
    EXPECT_EQ("Trevalon : 3D Device has T&L capabilities\n", DebugText());
    EXPECT_EQ(-1, FindDeviceIndex(0, &IID_IDirect3DRefDevice));
    EXPECT_EQ(-1, FindDeviceIndex(0, NULL));

    // The T&L device is still in the table at index 2. The preference makes the lookup report it
    // as absent, while the HAL device keeps its index.
    Shell.PreferenceFlags = PREF_NO_TNL_DEVICE;
    EXPECT_EQ(-1, FindDeviceIndex(0, &IID_IDirect3DTnLHalDevice));
    EXPECT_EQ(1, FindDeviceIndex(0, &IID_IDirect3DHALDevice));
}

// With stencil requested the answer is index 3, otherwise index 0. A missing stencil format is not
// an error: the choice falls back to the first format. An empty list and an unknown device also
// give 0, so a caller cannot read 0 as proof that a format exists.
TEST_F(LookupTest, ChooseZBufferFormatTakesTheFirstWithOrWithoutStencil)
{
    EXPECT_EQ(0, ChooseZBufferFormat(0, 1, FALSE));
    EXPECT_EQ(3, ChooseZBufferFormat(0, 1, TRUE));
    Devices[0][1].zFormatCount = 3; // no stencil format left
    EXPECT_EQ(0, ChooseZBufferFormat(0, 1, TRUE));
    Devices[0][1].zFormatCount = 0;
    EXPECT_EQ(0, ChooseZBufferFormat(0, 1, FALSE));
    EXPECT_EQ(0, ChooseZBufferFormat(0, 9, FALSE)); // no such device
}

// ---------------------------------------------------------------------------------------------
// Video-memory estimates
// ---------------------------------------------------------------------------------------------
TEST_F(LookupTest, WindowMemoryCheckAgainstFreeMemory)
{
    // Each limit is tested at the exact byte and one byte below. With shared memory the surface
    // and the Z-buffer draw on one pool, 614400 + 614400 = 1228800, so 1228799 fails on the
    // Z-buffer. With separate memories each figure has to cover its own 614400. The dimension rows
    // have ample memory, so only 1025 > 1024 or 769 > 768 can refuse them.
    struct Case
    {
        int shared;
        DWORD freeFrame, freeZ;
        DWORD w, h;
        int z;
        DWORD zBits;
        int expected;
        const char* line;
    } cases[] = {
        // 640x480x16 = 614400 bytes, its 16-bit Z-buffer the same.
        {1, 1228800, 1228800, 640, 480, 1, 16, 1, ""},
        {1, 1228799, 1228799, 640, 480, 1, 16, 0,
         "Trevalon *WARNING* : Not enough memory for Z-Buffer.\n"},
        {1, 614400, 614400, 640, 480, 0, 16, 1, ""},
        {1, 614399, 614399, 640, 480, 0, 16, 0,
         "Trevalon *WARNING* : Not enough memory for window surface.\n"},
        {0, 614400, 614399, 640, 480, 1, 16, 0,
         "Trevalon *WARNING* : Not enough memory for Z-Buffer.\n"},
        {0, 614399, 614400, 640, 480, 1, 16, 0,
         "Trevalon *WARNING* : Not enough memory for window surface.\n"},
        {0, 614400, 614400, 640, 480, 1, 16, 1, ""},
        {1, 1u << 30, 1u << 30, 1025, 480, 0, 0, 0,
         "Trevalon *WARNING* : Window dimensions exceeds maximums.\n"},
        {1, 1u << 30, 1u << 30, 640, 769, 0, 0, 0,
         "Trevalon *WARNING* : Window dimensions exceeds maximums.\n"},
    };
    for (const Case& c : cases)
    {
        // The text is compared as a whole, so output from the previous row has to go first. An
        // empty expected line means that a successful check prints nothing.
        PlatformExtClearDebug();
        Drivers[0].sharedVideoMemory = c.shared;
        Drivers[0].freeFrameMemory = c.freeFrame;
        Drivers[0].freeZBufferMemory = c.freeZ;
        EXPECT_EQ(c.expected, WindowMemoryCheck(0, c.w, c.h, c.z, c.zBits))
            << c.freeFrame << " " << c.w;
        EXPECT_EQ(c.line, DebugText());
    }
}

TEST_F(LookupTest, NoMemoryCheckKeepsOnlyTheWindowMaximum)
{
    // Free memory is zero, so the accepted calls can pass only because the byte counts are
    // skipped. The 1024-pixel window limit still applies, but it does not extend to full screen,
    // where 1600x1200 is accepted.
    Shell.PreferenceFlags = PREF_NO_MEMORY_CHECK;
    Drivers[0].freeFrameMemory = Drivers[0].freeZBufferMemory = 0;
    EXPECT_EQ(1, WindowMemoryCheck(0, 1024, 768, 1, 32));
    EXPECT_EQ(0, WindowMemoryCheck(0, 1025, 768, 1, 32));
    EXPECT_EQ(1, FullScreenMemoryCheck(0, 1600, 1200, 32, 1, 32, 3, 0, 0));
}

TEST_F(LookupTest, FullScreenMemoryCheckAgainstTotalMemory)
{
    // In the shared rows the buffers and the Z-buffer add up: 2 * 960000 + 960000 = 2880000, the
    // same total as three buffers without a Z-buffer. Those rows pass a freeZ of 0, so the first
    // row also shows that this figure is ignored for shared memory. In the separate rows the total
    // has to hold only the two frame buffers, 1920000.
    struct Case
    {
        int shared;
        DWORD n, total, freeZ;
        int z;
        int expected;
        const char* line;
    } cases[] = {
        // 800x600x16: 960000 bytes per buffer; 16-bit Z 960000.
        {1, 2, 2880000, 0, 1, 1, ""},
        {1, 2, 2879999, 0, 1, 0, "Trevalon *WARNING* : Not enough memory for Z-Buffer.\n"},
        {1, 3, 2880000, 0, 0, 1, ""},
        {1, 3, 2879999, 0, 0, 0, "Trevalon *WARNING* : Not enough memory for frame buffer.\n"},
        {0, 2, 1920000, 959999, 1, 0, "Trevalon *WARNING* : Not enough memory for Z-Buffer.\n"},
        {0, 2, 1919999, 960000, 1, 0, "Trevalon *WARNING* : Not enough memory for frame buffer.\n"},
        {0, 2, 1920000, 960000, 1, 1, ""},
    };
    for (const Case& c : cases)
    {
        PlatformExtClearDebug();
        // Only the sharing flag comes from the driver table here; the memory totals are passed as
        // arguments.
        Drivers[0].sharedVideoMemory = c.shared;
        EXPECT_EQ(c.expected,
                  FullScreenMemoryCheck(0, 800, 600, 16, c.z, 16, c.n, c.total, c.freeZ))
            << c.total;
        EXPECT_EQ(c.line, DebugText());
    }
}

// ---------------------------------------------------------------------------------------------
// Dragging a window border
// ---------------------------------------------------------------------------------------------
class SizingTest : public ShellTablesTest
{
  protected:
    void SetUp() override
    {
        // The base set-up runs first so that the values below are not overwritten by it. 64 MiB is
        // far above the 3145728 bytes of a 1024x768 window with 16-bit colour and Z, so memory
        // cuts nothing until a test lowers it.
        ShellTablesTest::SetUp();
        Shell.FrameExtraWidth = 8;
        Shell.FrameExtraHeight = 30;
        Shell.PreferenceFlags = 0;
        Drivers[0].sharedVideoMemory = 1;
        Drivers[0].freeFrameMemory = Drivers[0].freeZBufferMemory = 64u << 20;
    }

    // Drags to a client area of w x h with the top-left corner at (100, 50); returns the
    // client size the shell lets through.
    SIZE Drag(LONG w, LONG h)
    {
        // The edges are treated as inclusive, hence the -1 here and the +1 on the way back. A
        // width of 640 gives right = 100 + 640 + 8 - 1 = 747, and 747 - 100 - 8 + 1 is 640 again.
        RECT rect = {100, 50, 100 + w + Shell.FrameExtraWidth - 1,
                     50 + h + Shell.FrameExtraHeight - 1};
        D3DFEHandleWM_SIZING(&rect);
        // The handler edits the rectangle in place and may move only the right and bottom edges;
        // otherwise the window would shift during the drag.
        EXPECT_EQ(100, rect.left);
        EXPECT_EQ(50, rect.top);
        SIZE size = {rect.right - rect.left - Shell.FrameExtraWidth + 1,
                     rect.bottom - rect.top - Shell.FrameExtraHeight + 1};
        return size;
    }
};

TEST_F(SizingTest, ClientSizeStaysWithinItsLimits)
{
    // Width and height are limited independently, to 128..1024 and 128..768. In the last row right
    // becomes 100 - 20 + 8 - 1 = 87, left of the left edge. The size is then negative and has to
    // be compared as signed, since as an unsigned number it would look huge and end at the
    // maximum.
    struct Case
    {
        LONG w, h, expectedW, expectedH;
    } cases[] = {
        {640, 480, 640, 480},   {100, 50, 128, 128},  {2000, 1500, 1024, 768},
        {1024, 100, 1024, 128}, {128, 128, 128, 128},
        {-20, -25, 128, 128}, // a rectangle smaller than the frame itself
    };
    for (const Case& c : cases)
    {
        SIZE size = Drag(c.w, c.h);
        EXPECT_EQ(c.expectedW, size.cx) << c.w << "x" << c.h;
        EXPECT_EQ(c.expectedH, size.cy) << c.w << "x" << c.h;
    }
}

TEST_F(SizingTest, SharedMemoryCutsTheWiderSide)
{
    // 16-bit desktop and 16-bit Z-buffer: 1024x768 needs 3145728 bytes of 2097152.
    Drivers[0].freeFrameMemory = Drivers[0].freeZBufferMemory = 2097152;
    // Colour and Z-buffer together cost 16 + 16 = 32 bits per pixel, which is the 32 in the
    // quotients below.
    Shell.ZBufferEnabled = TRUE;
    Shell.CurrentDevice = 1;
    Shell.CurrentZFormat = 0;
    SIZE size = Drag(1024, 768);
    // The height is kept and the width is what memory leaves for it: 2097152 * 8 / (32 * 768) =
    // 682.67, rounded down so that the result still fits.
    EXPECT_EQ(682, size.cx);
    EXPECT_EQ(768, size.cy);
    // A tall window loses height instead: 600x700 needs 1680000 of 1048576.
    Drivers[0].freeFrameMemory = Drivers[0].freeZBufferMemory = 1048576;
    size = Drag(600, 700);
    EXPECT_EQ(600, size.cx);
    // Here the height exceeds the width, so the height is cut: 8388608 / 19200 gives 436.
    EXPECT_EQ(1048576 * 8 / (32 * 600), size.cy);
}

TEST_F(SizingTest, SeparateMemoriesAreEachRespected)
{
    Drivers[0].sharedVideoMemory = 0;
    Drivers[0].freeFrameMemory = 4u << 20;
    Drivers[0].freeZBufferMemory = 1u << 20; // 16-bit Z at 1024 x h fits for h <= 512
    Shell.ZBufferEnabled = TRUE;
    Shell.CurrentZFormat = 0;
    SIZE size = Drag(700, 768);
    EXPECT_EQ(700, size.cx);
    // The frame needs 700 * 768 * 2 = 1075200 bytes and fits in 4 MiB, so the cut comes from the
    // Z-buffer memory alone: 8388608 / 11200 gives 748.
    EXPECT_EQ((1 << 20) * 8 / (16 * 700), size.cy);
    // Without a Z-buffer only the frame memory counts.
    Shell.ZBufferEnabled = FALSE;
    size = Drag(700, 768);
    EXPECT_EQ(768, size.cy);
    Drivers[0].freeFrameMemory = 500000;
    size = Drag(700, 768);
    EXPECT_EQ(700, size.cx);
    // Now the frame memory is the limit, at 16 bits per pixel: 4000000 / 11200 gives 357.
    EXPECT_EQ(500000 * 8 / (16 * 700), size.cy);
}

TEST_F(SizingTest, ACutBelowTheMinimumIsRaisedAgain)
{
    // For a height of 480, 10000 bytes allow only about ten pixels of width even without a
    // Z-buffer. The minimum of 128 outranks the memory limit, so the result may need more memory
    // than is free.
    Drivers[0].freeFrameMemory = Drivers[0].freeZBufferMemory = 10000;
    SIZE size = Drag(640, 480);
    EXPECT_EQ(128, size.cx);
    EXPECT_EQ(480, size.cy);
}

// ---------------------------------------------------------------------------------------------
// Check marks and greying of the menus, on the fixture's tables and memory figures
// ---------------------------------------------------------------------------------------------
class MenuStateTest : public ShellTablesTest
{
  protected:
    void SetUp() override
    {
        ShellTablesTest::SetUp();
        Shell.Window = NULL;
        Shell.CurrentDevice = 1; // the HAL device: memory greying applies
        Shell.ZBufferEnabled = TRUE;
        Shell.CurrentZFormat = 0;
        // The window-mode estimates use this client size: 640 * 480 * 2 = 614400 bytes for the
        // surface and as much for a 16-bit Z-buffer.
        Shell.ClientWidth = 640;
        Shell.ClientHeight = 480;
    }
    void TearDown() override { DestroyBar(); }
    void DestroyBar()
    {
        // DestroyMenu also destroys the submenus attached to the bar, so a submenu handle copied
        // earlier is dead after this. Tests therefore read Shell.BufferingMenu again after
        // Rebuild. Clearing the pointer makes a second call harmless.
        if (Shell.MenuBar)
            DestroyMenu(Shell.MenuBar);
        Shell.MenuBar = NULL;
    }
    void Build()
    {
        // The items have to exist before their check marks and greying can be set, so the refresh
        // comes second.
        D3DFEBuildMenus();
        RefreshMenuState();
    }
    // The menus made again from the tables as they are now.
    void Rebuild()
    {
        DestroyBar();
        Build();
    }
    BOOL Grey(HMENU menu, UINT id)
    {
        // GetMenuState returns 0xFFFFFFFF for an unknown id, which has every flag set. A missing
        // item therefore counts as both grey and checked: an EXPECT_FALSE also proves that the
        // item exists, an EXPECT_TRUE does not.
        return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
    }
    BOOL Checked(HMENU menu, UINT id)
    {
        return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
    static constexpr UINT kMissing = 0xFFFFFFFF;
};

TEST_F(MenuStateTest, FullScreenMemoryGreysBuffersFormatsAndModes)
{
    // 1280x1024x32 double-buffered with a 16-bit Z-buffer in 14 MiB of shared memory.
    Shell.FullScreen = TRUE;
    Shell.CurrentMode = 0;
    Shell.BufferingMode = 2;
    // 14 MiB is 14680064 bytes. One 1280x1024x32 buffer takes 5242880 and the 16-bit Z-buffer
    // 2621440, which puts the limit between two and three buffers.
    Drivers[0].totalVideoMemory = 14u << 20;
    Build();
    HMENU b = Shell.BufferingMenu;
    EXPECT_FALSE(Grey(b, ID_DOUBLE_BUFFER)); // 10485760 <= 14680064 - 2621440
    EXPECT_TRUE(Grey(b, ID_TRIPLE_BUFFER));  // 15728640 > 12058624
    EXPECT_FALSE(Grey(b, ID_SINGLE_BUFFER));
    EXPECT_TRUE(Checked(b, ID_DOUBLE_BUFFER));
    EXPECT_FALSE(Grey(b, ID_ZFORMAT_FIRST + 0)); // 16 bits: 2621440 + 10485760 fits
    EXPECT_FALSE(Grey(b, ID_ZFORMAT_FIRST + 1)); // 24 bits: 3932160 + 10485760 fits
    EXPECT_TRUE(Grey(b, ID_ZFORMAT_FIRST + 2));  // 32 bits: 5242880 + 10485760 does not
    EXPECT_EQ(kMissing, GetMenuState(b, ID_ZFORMAT_FIRST + 3, MF_BYCOMMAND)); // stencil: no item
    EXPECT_TRUE(Checked(b, ID_ZFORMAT_FIRST + 0));
    EXPECT_FALSE(Grey(Shell.ModesMenu, ID_MODE_FIRST + 0));
    EXPECT_TRUE(Checked(Shell.ModesMenu, ID_MODE_FIRST + 0));
    EXPECT_TRUE(Checked(Shell.ModesMenu, ID_FULL_SCREEN));

    // Three buffers: the largest mode no longer fits.
    Shell.BufferingMode = 3;
    Rebuild();
    // Three buffers alone need 15728640 bytes, more than the 14680064 available. Mode 1,
    // 1024x768x32, needs 9437184 plus 1572864 for the Z-buffer and still fits.
    EXPECT_TRUE(Grey(Shell.ModesMenu, ID_MODE_FIRST + 0));
    EXPECT_FALSE(Grey(Shell.ModesMenu, ID_MODE_FIRST + 1));
    EXPECT_TRUE(Checked(Shell.BufferingMenu, ID_TRIPLE_BUFFER));

    // A software device is never greyed for memory.
    Shell.CurrentDevice = 0;
    Rebuild();
    EXPECT_FALSE(Grey(Shell.ModesMenu, ID_MODE_FIRST + 0));
    EXPECT_FALSE(Grey(Shell.BufferingMenu, ID_TRIPLE_BUFFER));
}

TEST_F(MenuStateTest, WindowModeGreysBuffersAndTheZBufferThatCannotFit)
{
    Shell.FullScreen = FALSE;
    Shell.ZBufferEnabled = FALSE;
    Drivers[0].freeFrameMemory = Drivers[0].freeZBufferMemory =
        1000000; // 614400 + 614400 > 1000000
    Build();
    HMENU b = Shell.BufferingMenu;
    // The Z-buffer is off, so the item shows whether it could be switched on. It is grey because
    // surface and Z-buffer together would need 1228800 bytes.
    EXPECT_TRUE(Grey(b, ID_ZBUFFER));
    EXPECT_FALSE(Checked(b, ID_ZBUFFER));
    for (UINT id : {ID_SINGLE_BUFFER, ID_DOUBLE_BUFFER, ID_TRIPLE_BUFFER})
    {
        EXPECT_TRUE(Grey(b, id));
        EXPECT_FALSE(Checked(b, id));
    }
    for (int f = 0; f < 3; f++)
    {
        EXPECT_TRUE(Grey(b, ID_ZFORMAT_FIRST + f));
        EXPECT_FALSE(Checked(b, ID_ZFORMAT_FIRST + f));
    }
    EXPECT_FALSE(Checked(Shell.ModesMenu, ID_FULL_SCREEN));

    // Separate memories: only the Z-buffer memory counts for the Z-buffer.
    Drivers[0].sharedVideoMemory = 0;
    // Exactly the size of a 640x480 Z-buffer at 16 bits. The frame memory stays at 1000000 and no
    // longer has to hold both.
    Drivers[0].freeZBufferMemory = 614400;
    Rebuild();
    EXPECT_FALSE(Grey(Shell.BufferingMenu, ID_ZBUFFER));
}

TEST_F(MenuStateTest, ModesTheDeviceCannotRenderAreGrey)
{
    Devices[0][1].desc.dwDeviceRenderBitDepth = DDBD_16;
    // With the memory check off, colour depth is the only reason left in this test for a mode to
    // be grey.
    Shell.PreferenceFlags = PREF_NO_MEMORY_CHECK;
    Build();
    for (int i = 0; i < ModeCount[0]; i++)
        EXPECT_EQ(Modes[0][i].bitsPerPixel != 16, Grey(Shell.ModesMenu, ID_MODE_FIRST + i)) << i;
}

TEST_F(MenuStateTest, StencilFormatTextsNameTheirLayout)
{
    Shell.PreferenceFlags = PREF_STENCIL;
    // 32 bits with 8 for stencil leave Z:24. The masks put stencil in the high byte and depth in
    // the low 24 bits, and the text names the layout from the high end down, hence (SZ).
    Devices[0][1].zFormats[2] = ZFormat(32, 8, 0x00FFFFFF, 0xFF000000);
    Build();
    char text[64] = "";
    GetMenuStringA(Shell.BufferingMenu, ID_ZFORMAT_FIRST + 3, text, sizeof(text), MF_BYCOMMAND);
    EXPECT_STREQ("ZBuffer Z:24 S:8  (ZS)", text);
    GetMenuStringA(Shell.BufferingMenu, ID_ZFORMAT_FIRST + 2, text, sizeof(text), MF_BYCOMMAND);
    EXPECT_STREQ("ZBuffer Z:24 S:8  (SZ)", text);
    GetMenuStringA(Shell.BufferingMenu, ID_ZFORMAT_FIRST + 1, text, sizeof(text), MF_BYCOMMAND);
    EXPECT_STREQ("ZBuffer 24 bits", text);
}

TEST_F(MenuStateTest, SingleFormatDeviceShowsOnlyTheZBufferItem)
{
    // With a single format there is nothing to choose, so the on/off item remains and the list of
    // formats is left out.
    Devices[0][1].zFormatCount = 1;
    Build();
    EXPECT_NE(kMissing, GetMenuState(Shell.BufferingMenu, ID_ZBUFFER, MF_BYCOMMAND));
    EXPECT_EQ(kMissing, GetMenuState(Shell.BufferingMenu, ID_ZFORMAT_FIRST, MF_BYCOMMAND));
}

TEST_F(MenuStateTest, VSyncItemOnlyWithFlipNoVSync)
{
    Build();
    EXPECT_TRUE(Checked(Shell.BufferingMenu, ID_VSYNC));
    // A plain assignment drops the other dwCaps2 bits, including the one for flipping without
    // vsync. The item is left out when the menu is built, not just greyed, so the menus have to be
    // rebuilt.
    Drivers[0].halCaps.dwCaps2 = DDCAPS2_CANRENDERWINDOWED;
    Rebuild();
    EXPECT_EQ(kMissing, GetMenuState(Shell.BufferingMenu, ID_VSYNC, MF_BYCOMMAND));
}

// ---------------------------------------------------------------------------------------------
// The rendering-variable check on the fixture's tables
// ---------------------------------------------------------------------------------------------
class CheckTablesTest : public ShellTablesTest
{
  protected:
    struct Vars
    {
        int d, F, m, z, zf, b, dev;
    };
    int Check(Vars* v, int explicitMode = 0)
    {
        // The values are passed by address because the check may replace them. Tests read the
        // outcome from the same Vars, and brace initialisers have to follow the declaration order.
        return D3DFECheckRenderingVariables(&v->d, &v->F, &v->m, &v->z, &v->zf, &v->b, &v->dev,
                                            explicitMode);
    }
};

TEST_F(CheckTablesTest, DepthTheDeviceCannotRenderOffersTheSafeMode)
{
    Devices[0][1].desc.dwDeviceRenderBitDepth = DDBD_16;
    Shell.PreferenceFlags = PREF_NO_MEMORY_CHECK;
    Shell.FullScreen = TRUE;
    Vars v = {0, 1, 1, 1, 0, 3, 1}; // 1024x768x32 on the HAL device

    // The answer has to be queued before the call, because the message box is raised and answered
    // inside the check.
    PlatformExtQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(0, Check(&v));
    EXPECT_STREQ(
        "This 3D device does not support this color depth.\nPress OK to use safe mode (640*480*16)",
        PlatformExtLastMessageBoxText());
    EXPECT_EQ((UINT)(MB_OKCANCEL | MB_ICONWARNING), PlatformExtLastMessageBoxType());
    EXPECT_EQ(1, v.m); // untouched
    EXPECT_TRUE(Shell.Ready);
    EXPECT_FALSE(Shell.Paused);

    PlatformExtQueueMessageBoxAnswer(IDOK);
    // The same v can be used again because the cancelled check left it unchanged. Accepting
    // replaces the mode but keeps the three buffers, unlike the fallback after a memory failure,
    // which goes down to two.
    EXPECT_EQ(1, Check(&v));
    EXPECT_EQ(DefaultMode[0], v.m);
    EXPECT_EQ(3, v.b);

    // A software device is not asked.
    Vars soft = {0, 1, 1, 1, 0, 3, 0};
    int boxes = PlatformExtMessageBoxCount();
    EXPECT_EQ(1, Check(&soft));
    EXPECT_EQ(1, soft.m);
    EXPECT_EQ(boxes, PlatformExtMessageBoxCount());
}

TEST_F(CheckTablesTest, FullScreenMemoryFailureFallsBackToDoubleBuffering)
{
    Shell.FullScreen = TRUE;
    // 8 MiB is 8388608 bytes, so three buffers of 5242880 cannot fit even without a Z-buffer.
    Drivers[0].totalVideoMemory = 8u << 20; // 1280x1024x32 x3 needs 15728640
    Vars v = {0, 1, 0, 0, 0, 3, 1};
    PlatformExtQueueMessageBoxAnswer(IDOK);
    EXPECT_EQ(1, Check(&v));
    EXPECT_STREQ("Not enough memory to set this display mode with this 3D device.\nPress OK to use "
                 "safe mode "
                 "(640*480*16)",
                 PlatformExtLastMessageBoxText());
    EXPECT_EQ(DefaultMode[0], v.m);
    EXPECT_EQ(2, v.b);
    EXPECT_TRUE(Shell.Ready); // set again after a check in full screen
}

TEST_F(CheckTablesTest, DesktopDepthTheDeviceCannotRenderRefusesTheWindow)
{
    Shell.DesktopBitsPerPixel = 24;
    Devices[0][1].desc.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    // Starting from FALSE shows that the refusal itself sets Ready; a successful window check
    // leaves it alone.
    Shell.Ready = FALSE;
    Vars v = {0, 0, 6, 0, 0, 2, 1};
    EXPECT_EQ(0, Check(&v));
    EXPECT_TRUE(DebugHas("GDI color depth (24 bpp) is not supported by this D3D device.\n"));
    EXPECT_STREQ("GDI color depth (24 bpp) is not supported by this D3D device.\n",
                 PlatformExtLastMessageBoxText());
    // The box has only an OK button: a window has to use the desktop depth, so there is no safe
    // mode to offer. The 24-bit desktop is refused although the device renders both 16 and 32
    // bits.
    EXPECT_EQ((UINT)MB_ICONWARNING, PlatformExtLastMessageBoxType());
    EXPECT_TRUE(Shell.Ready);
    EXPECT_FALSE(Shell.Paused);
}

TEST_F(CheckTablesTest, WindowModeLeavesReadyAndLimitsTheClientToTheScreen)
{
    Shell.Ready = FALSE;
    Shell.ClientWidth = 2000;
    Shell.ClientHeight = 1500;
    Vars v = {0, 0, 6, 0, 0, 2, 1};
    EXPECT_EQ(1, Check(&v));
    // Success in window mode does not set Ready, in contrast to a check in full screen or a
    // refused window.
    EXPECT_FALSE(Shell.Ready);
    EXPECT_FALSE(Shell.Paused);
    EXPECT_EQ(1280u, Shell.ClientWidth);
    EXPECT_EQ(1024u, Shell.ClientHeight);
    EXPECT_EQ(0, PlatformExtMessageBoxCount());
}

TEST_F(CheckTablesTest, ANewDriverStartsOnItsDefaultModeAndBestDevice)
{
    DriverCount = 2;
    Drivers[1] = Drivers[0];
    // Driver 1 is a copy of driver 0 that works in full screen only, which the second half of the
    // test relies on.
    Drivers[1].canRenderWindowed = 0;
    for (int i = 0; i < ModeCount[0]; i++)
        Modes[1][i] = Modes[0][i];
    ModeCount[1] = ModeCount[0];
    DefaultMode[1] = 5;
    AddDevice(1, IID_IDirect3DRGBDevice, "RGB", 0);
    AddDevice(1, IID_IDirect3DHALDevice, "HAL", 1);
    Shell.FullScreen = TRUE;
    // Mode 0 and device 2 belong to the old driver, and driver 1 has only devices 0 and 1. Both
    // have to be chosen anew, since carrying the old device index over would point past the list.
    Vars v = {1, 1, 0, 0, 2, 2, 2};
    EXPECT_EQ(1, Check(&v));
    EXPECT_EQ(1, v.d);
    EXPECT_EQ(5, v.m);
    EXPECT_EQ(1, v.dev); // no T&L device on driver 1: the HAL device
    EXPECT_EQ(2, v.zf);  // the callers choose the format

    // Back to a window from the full-screen-only driver: driver 0, its default mode.
    Shell.CurrentDriver = 1;
    // A window is requested on driver 1, which cannot provide one. The check moves to driver 0 and
    // again replaces mode and device; device 2 is the T&L device there, preferred over the HAL
    // device at index 1.
    Vars w = {1, 0, 5, 0, 0, 2, 1};
    EXPECT_EQ(1, Check(&w));
    EXPECT_EQ(0, w.d);
    EXPECT_EQ(DefaultMode[0], w.m);
    EXPECT_EQ(2, w.dev);
}
