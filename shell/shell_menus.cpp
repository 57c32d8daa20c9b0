// shell_menus.cpp - the run-time menu bar, its check marks and greying, and the accelerators.
#include "shell_state.h"

#include <stdio.h>
#include <ctype.h>
#include <string.h>

static BOOL SameTextIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; a++, b++)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b))
            return FALSE;
    return *a == *b;
}

static BOOL IsFileText(const char* text)
{
    return SameTextIgnoringCase(text, "File") || SameTextIgnoringCase(text, "&File");
}

static void MenuText(HMENU menu, int position, char* text, int size)
{
    text[0] = 0;
    if (GetMenuStringA(menu, (UINT)position, text, size, MF_BYPOSITION) <= 0)
        text[0] = 0;
}

// Takes the application's pop-ups out of the bar (they belong to the application).
void D3DFEDetachApplicationMenus(void)
{
    if (!Shell.MenuBar || !Shell.ApplicationMenu)
        return;
    int count = GetMenuItemCount(Shell.ApplicationMenu);
    for (int i = 0; i < count; i++)
    {
        char text[101];
        MenuText(Shell.ApplicationMenu, i, text, sizeof(text));
        if (!IsFileText(text))
        {
            HMENU popup = GetSubMenu(Shell.ApplicationMenu, i);
            if (!popup)
                continue;
            for (int k = GetMenuItemCount(Shell.MenuBar) - 1; k >= 0; k--)
                if (GetSubMenu(Shell.MenuBar, k) == popup)
                    RemoveMenu(Shell.MenuBar, (UINT)k, MF_BYPOSITION);
        }
        else if (Shell.FileMenu)
        {
            for (int k = GetMenuItemCount(Shell.FileMenu) - 1; k >= 0; k--)
                if (GetSubMenu(Shell.FileMenu, k))
                    RemoveMenu(Shell.FileMenu, (UINT)k, MF_BYPOSITION);
        }
    }
}

static HMENU CreatePopup(const char* warning)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        ShellDebug("%s", warning);
    return menu;
}

static void BuildFileMenu(void)
{
    HMENU file = Shell.FileMenu;
    if (!file)
        return;
    if (Shell.ApplicationMenu)
    {
        int count = GetMenuItemCount(Shell.ApplicationMenu);
        for (int i = 0; i < count; i++)
        {
            char text[101];
            MenuText(Shell.ApplicationMenu, i, text, sizeof(text));
            HMENU popup = GetSubMenu(Shell.ApplicationMenu, i);
            if (!IsFileText(text) || !popup)
                continue;
            int items = GetMenuItemCount(popup);
            for (int j = 0; j < items; j++)
            {
                char itemText[101];
                MenuText(popup, j, itemText, sizeof(itemText));
                HMENU sub = GetSubMenu(popup, j);
                if (sub)
                    AppendMenuA(file, MF_POPUP, (UINT_PTR)sub, itemText);
                else
                {
                    UINT state = GetMenuState(popup, (UINT)j, MF_BYPOSITION);
                    if (state == (UINT)-1)
                        state = 0;
                    state &= MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_MENUBREAK |
                             MF_MENUBARBREAK;
                    if (state & MF_SEPARATOR)
                        AppendMenuA(file, MF_SEPARATOR, 0, NULL);
                    else
                        AppendMenuA(file, MF_STRING | state, GetMenuItemID(popup, j), itemText);
                }
            }
            AppendMenuA(file, MF_SEPARATOR, 0, NULL);
        }
    }
    AppendMenuA(file, MF_STRING, ID_SCREEN_CAPTURE, "&Screen capture\tF12");
    AppendMenuA(file, MF_SEPARATOR, 0, NULL);
    AppendMenuA(file, MF_STRING, ID_EXIT, "&Exit\tAlt+F4");
}

static void BuildDevicesMenu(void)
{
    HMENU menu = Shell.DevicesMenu;
    if (!menu)
        return;
    if (Shell.PreferenceFlags & PREF_PRIMARY_ONLY)
        AppendMenuA(menu, MF_STRING, ID_DRIVER_FIRST, Drivers[0].description);
    else if (Shell.PreferenceFlags & PREF_SECONDARY_ONLY)
        AppendMenuA(menu, MF_STRING, ID_DRIVER_FIRST + 1, Drivers[1].description);
    else
        for (int d = 0; d < DriverCount; d++)
            AppendMenuA(menu, MF_STRING, (UINT_PTR)(ID_DRIVER_FIRST + d), Drivers[d].description);
    AppendMenuA(menu, MF_SEPARATOR, 0, NULL);

    int driver = Shell.CurrentDriver;
    if (driver < 0 || driver >= DriverCount)
        return;
    for (int i = 0; i < DeviceCount[driver]; i++)
    {
        const DeviceInfo* device = &Devices[driver][i];
        if ((Shell.PreferenceFlags & PREF_NO_TNL_DEVICE) &&
            IsEqualGUID(device->desc.deviceGUID, IID_IDirect3DTnLHalDevice))
            continue;
        AppendMenuA(menu, MF_STRING, (UINT_PTR)(ID_DEVICE_FIRST + i), device->name);
    }
}

static void ZFormatText(const DDPIXELFORMAT* format, char* text, size_t size)
{
    if (!(format->dwFlags & DDPF_STENCILBUFFER))
        snprintf(text, size, "ZBuffer %d bits", (int)format->dwZBufferBitDepth);
    else
        snprintf(text, size, "ZBuffer Z:%d S:%d  (%s)", CountSetBits(format->dwZBitMask),
                 CountSetBits(format->dwStencilBitMask),
                 format->dwZBitMask > format->dwStencilBitMask ? "ZS" : "SZ");
}

// Returns FALSE when the pop-up has nothing but (perhaps) the VSync item.
static BOOL BuildBufferingMenu(void)
{
    HMENU menu = Shell.BufferingMenu;
    DWORD flags = Shell.PreferenceFlags;
    const DeviceInfo* device = ShellDevice(Shell.CurrentDriver, Shell.CurrentDevice);
    BOOL any = FALSE;

    if (Shell.CurrentDriver >= 0 && Shell.CurrentDriver < DriverCount &&
        (Drivers[Shell.CurrentDriver].halCaps.dwCaps2 & DDCAPS2_FLIPNOVSYNC))
    {
        AppendMenuA(menu, MF_STRING, ID_VSYNC, "&VSync\tF4");
        AppendMenuA(menu, MF_SEPARATOR, 0, NULL);
    }
    if (!(flags & (PREF_FORCE_ZBUFFER | PREF_FIXED_ZBUFFER)))
    {
        any = TRUE;
        AppendMenuA(menu, MF_STRING, ID_ZBUFFER, "&Z Buffer\tF5");
        if (device->zFormatCount > 1)
        {
            for (int f = 0; f < device->zFormatCount; f++)
            {
                const DDPIXELFORMAT* format = &device->zFormats[f];
                if ((format->dwFlags & DDPF_STENCILBUFFER) && !(flags & PREF_STENCIL))
                    continue;
                char text[64];
                ZFormatText(format, text, sizeof(text));
                AppendMenuA(menu, MF_STRING, (UINT_PTR)(ID_ZFORMAT_FIRST + f), text);
            }
        }
    }
    if (!(flags & (PREF_FORCE_SINGLE_BUFFER | PREF_FORCE_DOUBLE_BUFFER | PREF_FORCE_TRIPLE_BUFFER)))
    {
        any = TRUE;
        AppendMenuA(menu, MF_SEPARATOR, 0, NULL);
        if (!(flags & PREF_NO_SINGLE_BUFFER))
            AppendMenuA(menu, MF_STRING, ID_SINGLE_BUFFER, "&Single Buffer");
        AppendMenuA(menu, MF_STRING, ID_DOUBLE_BUFFER, "&Double Buffer");
        if (!(flags & PREF_NO_TRIPLE_BUFFER))
            AppendMenuA(menu, MF_STRING, ID_TRIPLE_BUFFER, "&Triple Buffer");
    }
    if (!(flags & (PREF_FORCE_CLEAR | PREF_FORCE_NO_CLEAR)))
    {
        any = TRUE;
        AppendMenuA(menu, MF_SEPARATOR, 0, NULL);
        AppendMenuA(menu, MF_STRING, ID_CLEAR, "&Clear\tF6");
    }
    return any;
}

static void BuildModesMenu(void)
{
    HMENU menu = Shell.ModesMenu;
    if (!menu)
        return;
    if (!(Shell.PreferenceFlags & PREF_FULL_SCREEN_ONLY))
    {
        AppendMenuA(menu, MF_STRING, ID_FULL_SCREEN, "&Full Screen\tAlt+Enter");
        AppendMenuA(menu, MF_SEPARATOR, 0, NULL);
    }
    int driver = Shell.CurrentDriver;
    if (driver < 0 || driver >= DriverCount)
        return;
    for (int i = 0; i < ModeCount[driver]; i++)
    {
        const DisplayMode* mode = &Modes[driver][i];
        if ((Shell.PreferenceFlags & PREF_MODES_UP_TO_1024) && mode->width > 1024)
            continue;
        char text[64];
        snprintf(text, sizeof(text), "%ux%ux%u", (unsigned)mode->width, (unsigned)mode->height,
                 (unsigned)mode->bitsPerPixel);
        AppendMenuA(menu, MF_STRING, (UINT_PTR)(ID_MODE_FIRST + i), text);
    }
}

int D3DFEBuildMenus(void)
{
    if (Shell.PreferenceFlags & PREF_NO_MENUS)
        return 1;

    if (Shell.MenuBar)
    {
        D3DFEDetachApplicationMenus();
        DestroyMenu(Shell.MenuBar);
        Shell.MenuBar = NULL;
    }
    Shell.FileMenu = Shell.DevicesMenu = Shell.BufferingMenu = Shell.ModesMenu = NULL;

    Shell.MenuBar = CreateMenu();
    if (!Shell.MenuBar)
        ShellDebug("Trevalon *WARNING* : Failed to create main menu in BuildMenus().\n");

    Shell.FileMenu =
        CreatePopup("Trevalon *WARNING* : Failed to create System menu in BuildMenus().\n");
    BuildFileMenu();
    if (Shell.MenuBar && Shell.FileMenu)
        AppendMenuA(Shell.MenuBar, MF_POPUP, (UINT_PTR)Shell.FileMenu, "&File");

    Shell.DevicesMenu =
        CreatePopup("Trevalon *WARNING* : Failed to create Devices menu in D3DFEBuildMenus().\n");
    BuildDevicesMenu();
    if (Shell.MenuBar && Shell.DevicesMenu)
        AppendMenuA(Shell.MenuBar, MF_POPUP, (UINT_PTR)Shell.DevicesMenu, "&Devices");

    Shell.BufferingMenu =
        CreatePopup("Trevalon *WARNING* : Failed to create Buffering menu in D3DFEBuildMenus().\n");
    if (Shell.BufferingMenu)
    {
        if (BuildBufferingMenu())
        {
            if (Shell.MenuBar)
                AppendMenuA(Shell.MenuBar, MF_POPUP, (UINT_PTR)Shell.BufferingMenu, "&Buffering");
        }
        else
        {
            DestroyMenu(Shell.BufferingMenu);
            Shell.BufferingMenu = NULL;
        }
    }

    Shell.ModesMenu =
        CreatePopup("Trevalon *WARNING* : Failed to create Modes menu in D3DFEBuildMenus().\n");
    BuildModesMenu();
    if (Shell.MenuBar && Shell.ModesMenu)
        AppendMenuA(Shell.MenuBar, MF_POPUP, (UINT_PTR)Shell.ModesMenu, "&Modes");

    if (Shell.MenuBar && Shell.ApplicationMenu)
    {
        int count = GetMenuItemCount(Shell.ApplicationMenu);
        for (int i = 0; i < count; i++)
        {
            char text[101];
            MenuText(Shell.ApplicationMenu, i, text, sizeof(text));
            HMENU popup = GetSubMenu(Shell.ApplicationMenu, i);
            if (popup && !IsFileText(text))
                AppendMenuA(Shell.MenuBar, MF_POPUP, (UINT_PTR)popup, text);
        }
    }

    Shell.IgnoreSize = TRUE;
    SetMenu(Shell.Window, Shell.MenuBar);
    DrawMenuBar(Shell.Window);
    Shell.IgnoreSize = FALSE;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Check marks and greying
// ---------------------------------------------------------------------------------------------
static void Check(HMENU menu, UINT id, BOOL on)
{
    if (menu)
        CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

static void Enable(HMENU menu, UINT id, BOOL on)
{
    if (menu)
        EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
}

static BOOL IncludedFormat(const DDPIXELFORMAT* format)
{
    return !(format->dwFlags & DDPF_STENCILBUFFER) || (Shell.PreferenceFlags & PREF_STENCIL);
}

// The buffering menu: vertical sync, Z-buffer and its formats, the buffer count (full screen
// only), clearing.
static void RefreshBufferingMenu(HMENU buffering, const DeviceInfo* device)
{
    Check(buffering, ID_VSYNC, Shell.VSyncEnabled);
    Enable(buffering, ID_ZBUFFER, TRUE);
    Check(buffering, ID_ZBUFFER, Shell.ZBufferEnabled);
    for (int f = 0; f < device->zFormatCount; f++)
    {
        Check(buffering, ID_ZFORMAT_FIRST + f, Shell.ZBufferEnabled && f == Shell.CurrentZFormat);
        Enable(buffering, ID_ZFORMAT_FIRST + f, Shell.ZBufferEnabled);
    }
    for (int b = 1; b <= 3; b++)
        Check(buffering, ID_BUFFERING_BASE + b, FALSE);
    if (Shell.FullScreen)
    {
        for (int b = 1; b <= 3; b++)
            Enable(buffering, ID_BUFFERING_BASE + b, TRUE);
        if (Shell.BufferingMode >= 1 && Shell.BufferingMode <= 3)
            Check(buffering, ID_BUFFERING_BASE + Shell.BufferingMode, TRUE);
        else
            ShellDebug("Trevalon *WARNING* : Incorrect value for Buffering Mode\n");
    }
    else
        for (int b = 1; b <= 3; b++)
            Enable(buffering, ID_BUFFERING_BASE + b, FALSE);
    Check(buffering, ID_CLEAR, Shell.ClearEnabled);
}

// The modes menu: the current mode in full screen; modes the device cannot render to greyed.
static void RefreshModesMenu(int d, const DeviceInfo* device)
{
    HMENU modes = Shell.ModesMenu;
    for (int i = 0; i < ModeCount[d]; i++)
        Check(modes, ID_MODE_FIRST + i, FALSE);
    Check(modes, ID_FULL_SCREEN, Shell.FullScreen);
    if (Shell.FullScreen)
        Check(modes, ID_MODE_FIRST + Shell.CurrentMode, TRUE);
    for (int i = 0; i < ModeCount[d]; i++)
        Enable(modes, ID_MODE_FIRST + i,
               (DepthToDDBD(Modes[d][i].bitsPerPixel) & device->desc.dwDeviceRenderBitDepth) != 0);
}

// Buffering that does not fit in the video memory left, greyed: a Z-buffer or its formats,
// double and triple buffering. The frame is W x H x D bits, N buffers, in M bytes at most.
static void GreyBuffersOverMemory(HMENU buffering, const DriverInfo* driver,
                                  const DeviceInfo* device, DWORD W, DWORD H, DWORD D, DWORD N,
                                  DWORD M, DWORD currentZBits)
{
    BOOL shared = driver->sharedVideoMemory == 1;
    DWORD frames = N * D * H * W / 8;
    if (!Shell.ZBufferEnabled)
    {
        DWORD zsize =
            (device->zFormatCount ? device->zFormats[0].dwZBufferBitDepth : 0) * H * W / 8;
        if ((shared && zsize + frames > M) || (!shared && zsize > driver->freeZBufferMemory))
            Enable(buffering, ID_ZBUFFER, FALSE);
    }
    else
    {
        for (int f = 0; f < device->zFormatCount; f++)
        {
            if (!IncludedFormat(&device->zFormats[f]))
                continue;
            DWORD zsize = device->zFormats[f].dwZBufferBitDepth * H * W / 8;
            if ((shared && zsize + frames > M) || (!shared && zsize > driver->freeZBufferMemory))
                Enable(buffering, ID_ZFORMAT_FIRST + f, FALSE);
        }
    }
    if (Shell.FullScreen)
    {
        DWORD available = M;
        if (Shell.ZBufferEnabled && shared)
        {
            DWORD zsize = currentZBits * H * W / 8;
            available = zsize > available ? 0 : available - zsize;
        }
        if (2 * D * H * W / 8 > available)
            Enable(buffering, ID_DOUBLE_BUFFER, FALSE);
        if (3 * D * H * W / 8 > available)
            Enable(buffering, ID_TRIPLE_BUFFER, FALSE);
    }
}

// Modes whose N buffers (and Z-buffer) do not fit in the video memory, greyed.
static void GreyModesOverMemory(int d, const DriverInfo* driver, DWORD N, DWORD currentZBits)
{
    HMENU modes = Shell.ModesMenu;
    BOOL shared = driver->sharedVideoMemory == 1;
    for (int k = 0; k < ModeCount[d]; k++)
    {
        const DisplayMode* mode = &Modes[d][k];
        DWORD fk = mode->bitsPerPixel * mode->width * mode->height * N / 8;
        DWORD zk = currentZBits * mode->width * mode->height / 8;
        BOOL grey;
        if (Shell.ZBufferEnabled && shared)
            grey = zk + fk > driver->totalVideoMemory;
        else if (Shell.ZBufferEnabled)
            grey = fk > driver->totalVideoMemory || zk > driver->freeZBufferMemory;
        else
            grey = fk > driver->totalVideoMemory;
        if (grey)
            Enable(modes, ID_MODE_FIRST + k, FALSE);
    }
}

void RefreshMenuState(void)
{
    if (Shell.PreferenceFlags & PREF_NO_MENUS)
        return;
    int d = Shell.CurrentDriver;
    if (d < 0 || d >= DriverCount)
        return;
    const DriverInfo* driver = &Drivers[d];
    const DeviceInfo* device = ShellDevice(d, Shell.CurrentDevice);

    // Devices.
    for (int i = 0; i < MAX_DRIVERS; i++)
        Check(Shell.DevicesMenu, ID_DRIVER_FIRST + i, i == d);
    for (int i = 0; i < DeviceCount[d]; i++)
        Check(Shell.DevicesMenu, ID_DEVICE_FIRST + i, i == Shell.CurrentDevice);

    // Buffering.
    HMENU buffering = Shell.BufferingMenu;
    if (buffering)
        RefreshBufferingMenu(buffering, device);

    // Modes.
    RefreshModesMenu(d, device);

    // Video memory.
    if (!device->isHardware || (Shell.PreferenceFlags & PREF_NO_MEMORY_CHECK))
        return;
    DWORD W, H, D, N, M;
    if (Shell.FullScreen)
    {
        const DisplayMode* mode = ShellMode(d, Shell.CurrentMode);
        W = mode->width;
        H = mode->height;
        D = mode->bitsPerPixel;
        N = (DWORD)Shell.BufferingMode;
        M = driver->totalVideoMemory;
    }
    else
    {
        W = Shell.ClientWidth;
        H = Shell.ClientHeight;
        D = Shell.DesktopBitsPerPixel;
        N = 1;
        M = driver->freeFrameMemory;
    }
    DWORD currentZBits = ShellZBufferBits(d, Shell.CurrentDevice, Shell.CurrentZFormat);
    if (buffering)
        GreyBuffersOverMemory(buffering, driver, device, W, H, D, N, M, currentZBits);
    GreyModesOverMemory(d, driver, N, currentZBits);
}

// ---------------------------------------------------------------------------------------------
// Accelerators: the application's first, then the shell's seven.
// ---------------------------------------------------------------------------------------------
void D3DFEBuildAccelerators(void)
{
    ACCEL* table = Shell.AcceleratorEntries;
    int n = 0;
    if (Shell.ApplicationAccelerators)
        n = CopyAcceleratorTableA(Shell.ApplicationAccelerators, NULL, 0);
    if (n < 0)
        n = 0;
    if (n + SHELL_ACCELERATORS > MAX_ACCELERATORS)
    {
        ShellDebug("Trevalon *WARNING* : Number of accelerators is too high : disabling user "
                   "accelerators\n");
        n = 0;
    }
    else if (n > 0)
        n = CopyAcceleratorTableA(Shell.ApplicationAccelerators, table, n);

    static const ACCEL shellKeys[SHELL_ACCELERATORS] = {
        {FALT | FVIRTKEY, VK_RETURN, ID_FULL_SCREEN},
        {FVIRTKEY, VK_ESCAPE, ID_EXIT},
        {FVIRTKEY, VK_TAB, ID_INFORMATION},
        {FVIRTKEY, VK_F4, ID_VSYNC},
        {FVIRTKEY, VK_F5, ID_ZBUFFER},
        {FVIRTKEY, VK_F6, ID_CLEAR},
        {FVIRTKEY, VK_F12, ID_SCREEN_CAPTURE},
    };
    for (int i = 0; i < SHELL_ACCELERATORS; i++)
        table[n + i] = shellKeys[i];

    Shell.Accelerators = CreateAcceleratorTableA(table, n + SHELL_ACCELERATORS);
}
