// The device inventory as the platform reports it.
#include "shell_fixture.h"

class DevicesTest : public ShellRunTest
{
  protected:
    void SetUp() override
    {
        ShellRunTest::SetUp();
        DWORD bpp;
        PlatformExtScreenSize(&Shell.ScreenWidth, &Shell.ScreenHeight, &bpp);
        Shell.DesktopBitsPerPixel = bpp;
    }
};

TEST_F(DevicesTest, ModesAreSortedDeepestAndLargestFirstWithoutEightBits)
{
    ASSERT_EQ(1, D3DFEGetDirectDrawConfig());
    ASSERT_EQ(1, DriverCount);
    ASSERT_GT(ModeCount[0], 3);
    for (int i = 0; i < ModeCount[0]; i++)
    {
        const DisplayMode& mode = Modes[0][i];
        EXPECT_GE(mode.bitsPerPixel, 16u);
        if (i > 0)
        {
            const DisplayMode& before = Modes[0][i - 1];
            EXPECT_GE(before.bitsPerPixel * 1000 + before.width + before.height,
                      mode.bitsPerPixel * 1000 + mode.width + mode.height);
        }
    }
    EXPECT_EQ(32u, Modes[0][0].bitsPerPixel);
    EXPECT_EQ(Shell.ScreenWidth, Modes[0][0].width);
    const DisplayMode& def = Modes[0][DefaultMode[0]];
    EXPECT_EQ(640u, def.width);
    EXPECT_EQ(480u, def.height);
    EXPECT_EQ(16u, def.bitsPerPixel);
    EXPECT_EQ(1, Drivers[0].canRenderWindowed);
    EXPECT_EQ(0, memcmp(&Drivers[0].guid, &GUID_NULL, sizeof(GUID)));
    EXPECT_NE(0, Drivers[0].description[0]);
}

TEST_F(DevicesTest, DevicesKeepEnumerationOrderWithoutTheNullDevice)
{
    ASSERT_EQ(1, D3DFEGetDirectDrawConfig());
    ASSERT_GE(DeviceCount[0], 3);
    int rgb = FindDeviceIndex(0, &IID_IDirect3DRGBDevice);
    int hal = FindDeviceIndex(0, &IID_IDirect3DHALDevice);
    int tnl = FindDeviceIndex(0, &IID_IDirect3DTnLHalDevice);
    EXPECT_EQ(0, rgb);
    EXPECT_LT(rgb, hal);
    EXPECT_LT(hal, tnl);
    EXPECT_EQ(-1, FindDeviceIndex(0, &IID_IDirect3DNullDevice));
    EXPECT_EQ(0, Devices[0][rgb].isHardware);
    EXPECT_EQ(1, Devices[0][hal].isHardware);
    EXPECT_EQ(1, Devices[0][tnl].isHardware);
    EXPECT_EQ(nullptr, strchr(Devices[0][tnl].name, '&')) << Devices[0][tnl].name;
    EXPECT_NE(nullptr, strstr(Devices[0][tnl].name, "TnL")) << Devices[0][tnl].name;
    EXPECT_TRUE(DebugHas("Trevalon : 3D Device has T&L capabilities\n"));
}

TEST_F(DevicesTest, ZFormatsAreSortedByDepthThenStencil)
{
    ASSERT_EQ(1, D3DFEGetDirectDrawConfig());
    for (int d = 0; d < DeviceCount[0]; d++)
    {
        const DeviceInfo& device = Devices[0][d];
        ASSERT_GT(device.zFormatCount, 1) << d;
        for (int i = 0; i < device.zFormatCount; i++)
        {
            EXPECT_TRUE(device.zFormats[i].dwFlags & DDPF_ZBUFFER);
            if (i > 0)
            {
                EXPECT_LE(device.zFormats[i - 1].dwZBufferBitDepth * 100 +
                              device.zFormats[i - 1].dwStencilBitDepth,
                          device.zFormats[i].dwZBufferBitDepth * 100 +
                              device.zFormats[i].dwStencilBitDepth);
            }
        }
    }
}

TEST_F(DevicesTest, MemoryFiguresKeepAReserve)
{
    PlatformExtSetVideoMemory(8u << 20);
    ASSERT_EQ(1, D3DFEGetDirectDrawConfig());
    EXPECT_LE(Drivers[0].freeFrameMemory, (8u << 20) - 32768);
    EXPECT_GT(Drivers[0].freeFrameMemory, 0u);
    EXPECT_GE(Drivers[0].totalVideoMemory,
              Shell.ScreenWidth * Shell.ScreenHeight * Shell.DesktopBitsPerPixel / 8);
}

TEST_F(DevicesTest, NoMemoryCheckReportsTheFixedFigure)
{
    Shell.PreferenceFlags = PREF_NO_MEMORY_CHECK;
    ASSERT_EQ(1, D3DFEGetDirectDrawConfig());
    EXPECT_EQ(0x10000000u - 32768, Drivers[0].freeFrameMemory);
    EXPECT_EQ(0x10000000u - 32768, Drivers[0].freeZBufferMemory);
    EXPECT_EQ(1, Drivers[0].sharedVideoMemory);
    EXPECT_EQ(0x10000000u + Shell.ScreenWidth * Shell.ScreenHeight * Shell.DesktopBitsPerPixel / 8,
              Drivers[0].totalVideoMemory);
}

TEST_F(DevicesTest, SecondaryDriverIsFullScreenOnly)
{
    PlatformExtSetSecondaryDriver(TRUE);
    ASSERT_EQ(1, D3DFEGetDirectDrawConfig());
    ASSERT_EQ(2, DriverCount);
    EXPECT_EQ(0, Drivers[1].canRenderWindowed);
    EXPECT_NE(0, memcmp(&Drivers[1].guid, &GUID_NULL, sizeof(GUID)));
    EXPECT_GT(ModeCount[1], 0);
    EXPECT_GT(DeviceCount[1], 0);
    PlatformExtSetSecondaryDriver(FALSE);
}

TEST_F(DevicesTest, FailedVideoMemoryQueryWarnsAndFallsBack)
{
    PlatformExtFailNext("IDirectDraw7::GetAvailableVidMem", DDERR_GENERIC);
    ASSERT_EQ(1, D3DFEGetDirectDrawConfig());
    EXPECT_TRUE(DebugHas(
        "Trevalon *WARNING* : GetAvailableVidMem() failed in D3DFEFreeVideoMemoryInfo()\n"));
    EXPECT_GT(Drivers[0].freeFrameMemory, 0u); // the off-screen figure took its place
}

TEST_F(DevicesTest, DriverWithoutModesFailsTheInventory)
{
    PlatformExtFailNext("IDirectDraw7::EnumDisplayModes", DDERR_GENERIC);
    EXPECT_EQ(0, D3DFEGetDirectDrawConfig());
    EXPECT_TRUE(DebugHas("Trevalon *ERROR* : EnumDisplayModes() failed.\n"));
    PlatformExtClearDebug();
    PlatformExtFailNext("IDirectDraw7::QueryInterface", E_NOINTERFACE);
    EXPECT_EQ(0, D3DFEGetDirectDrawConfig());
    EXPECT_TRUE(DebugHas("Trevalon *ERROR* : QueryInterface() failed (for IDirect3D7).\n"));
}
