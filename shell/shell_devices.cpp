// shell_devices.cpp - the inventory of DirectDraw drivers, display modes, Direct3D devices and
// Z-buffer formats, taken once at start-up, and the lookups over it.
#include "shell_state.h"

#include <string.h>

// Fills fixed-size global tables with the DirectDraw drivers and, per driver, their display modes,
// Direct3D devices and Z-buffer formats, then answers queries by index. D3DFEGetDirectDrawConfig
// runs the enumerations, whose callbacks append to the tables and take their target from two
// file-level indices rather than from the context pointer. Each mode and Z-format list is sorted
// once complete, so an index handed out by a lookup is a position in the sorted table and holds
// only until the inventory is taken again. The lookups accept out-of-range indices and answer with
// a blank record, 0, FALSE or -1.
DriverInfo Drivers[MAX_DRIVERS];
int DriverCount;
DisplayMode Modes[MAX_DRIVERS][MAX_MODES];
int ModeCount[MAX_DRIVERS];
// Index into Modes of the 640x480 16-bit mode, or 0 when the driver has no such mode. During the
// inventory it is -1 for a driver not yet processed.
int DefaultMode[MAX_DRIVERS];
DeviceInfo Devices[MAX_DRIVERS][MAX_DEVICES];
int DeviceCount[MAX_DRIVERS];

// The driver and device the enumeration routines are filling.
static int s_EnumDriver;
// Must be set before each EnumZBufferFormats call, since EnumZFormatCallback appends to the device
// it names.
static int s_EnumDevice;

// Truncates to size - 1 characters and always terminates: "abcdef" into 4 bytes gives "abc". The
// size must be at least 1, because size - 1 is unsigned and would wrap at 0.
static void CopyName(char* dst, size_t size, const char* src)
{
    if (!src)
        src = "";
    size_t n = strlen(src);
    if (n > size - 1)
        n = size - 1;
    memcpy(dst, src, n);
    dst[n] = 0;
}

// An all-zero GUID in a DriverInfo marks the primary driver, because EnumDriverCallback clears the
// record and copies a GUID only when it receives one.
static BOOL IsNullGuid(const GUID* guid)
{
    static const GUID zero = {};
    return memcmp(guid, &zero, sizeof(GUID)) == 0;
}

// ---------------------------------------------------------------------------------------------
// Small lookups
// ---------------------------------------------------------------------------------------------
int CountSetBits(DWORD dwMask)
{
    int count = 0;
    // Each step clears the lowest set bit, so the loop runs once per set bit: 0xB becomes 0xA,
    // then 0x8, then 0, giving 3.
    for (; dwMask; dwMask &= dwMask - 1)
        count++;
    return count;
}

// An unlisted depth such as 15 gives 0, which matches nothing when tested against a mask of DDBD
// flags.
DWORD DepthToDDBD(DWORD dwBPP)
{
    switch (dwBPP)
    {
        case 1:
            return DDBD_1;
        case 2:
            return DDBD_2;
        case 4:
            return DDBD_4;
        case 8:
            return DDBD_8;
        case 16:
            return DDBD_16;
        case 24:
            return DDBD_24;
        case 32:
            return DDBD_32;
        default:
            return 0;
    }
}

// Never returns NULL, so callers may read the result directly; a bad index yields a 0x0 mode. The
// driver range is tested first because it guards the ModeCount read.
const DisplayMode* ShellMode(int nDriver, int nMode)
{
    static const DisplayMode none = {0, 0, 0};
    if (nDriver < 0 || nDriver >= MAX_DRIVERS || nMode < 0 || nMode >= ModeCount[nDriver])
        return &none;
    return &Modes[nDriver][nMode];
}

// The blank record has a zFormatCount of 0, so a loop over the formats of a bad device simply does
// not run.
const DeviceInfo* ShellDevice(int nDriver, int nDevice)
{
    static const DeviceInfo none = {};
    if (nDriver < 0 || nDriver >= MAX_DRIVERS || nDevice < 0 || nDevice >= DeviceCount[nDriver])
        return &none;
    return &Devices[nDriver][nDevice];
}

// A bad driver or device also ends in 0 here, through the blank record's empty format list.
DWORD ShellZBufferBits(int nDriver, int nDevice, int nZFormat)
{
    const DeviceInfo* device = ShellDevice(nDriver, nDevice);
    if (nZFormat < 0 || nZFormat >= device->zFormatCount)
        return 0;
    return device->zFormats[nZFormat].dwZBufferBitDepth;
}

// Returns the position of the device with this GUID, or -1. While PREF_NO_TNL_DEVICE is set, the
// T&L device is reported as absent even if it was enumerated, which makes BestDevice move on to
// the plain HAL.
int FindDeviceIndex(int nDriver, const GUID* pGuid)
{
    if (!pGuid || nDriver < 0 || nDriver >= MAX_DRIVERS)
        return -1;
    if ((Shell.PreferenceFlags & PREF_NO_TNL_DEVICE) &&
        IsEqualGUID(*pGuid, IID_IDirect3DTnLHalDevice))
        return -1;
    for (int i = 0; i < DeviceCount[nDriver]; i++)
    {
        if (IsEqualGUID(Devices[nDriver][i].desc.deviceGUID, *pGuid))
        {
            // Only logged; the capability has no effect on the index returned.
            if (Devices[nDriver][i].desc.dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                ShellDebug("Trevalon : 3D Device has T&L capabilities\n");
            return i;
        }
    }
    return -1;
}

// Prefers T&L, then HAL, then whatever was enumerated first. With RGB, HAL and T&L at 0, 1 and 2
// it returns 2, or 1 when PREF_NO_TNL_DEVICE is set. It never returns -1.
int BestDevice(int nDriver)
{
    int device = FindDeviceIndex(nDriver, &IID_IDirect3DTnLHalDevice);
    if (device < 0)
        device = FindDeviceIndex(nDriver, &IID_IDirect3DHALDevice);
    if (device < 0)
        device = 0;
    return device;
}

BOOL CanRenderWindowed(int nDriver)
{
    // The range test also covers the -1 that CurrentDriver holds before a driver is chosen.
    return nDriver >= 0 && nDriver < DriverCount && Drivers[nDriver].canRenderWindowed;
}

// Takes the first match in a list sorted by ascending depth, so the shallowest suitable format
// wins. For depth/stencil pairs 16/0, 24/0 and 32/8, a stencil request gives index 2 and a request
// without stencil gives 0.
int ChooseZBufferFormat(int nDriver, int nDevice, int bWantStencil)
{
    const DeviceInfo* device = ShellDevice(nDriver, nDevice);
    for (int i = 0; i < device->zFormatCount; i++)
    {
        BOOL stencil = (device->zFormats[i].dwFlags & DDPF_STENCILBUFFER) != 0;
        if (bWantStencil ? stencil : !stencil)
            return i;
    }
    // Also reached when nothing matches or the list is empty, so a result of 0 does not prove that
    // the format has the wanted stencil property.
    return 0;
}

// Requires an exact match of all three values; no nearest mode is sought, and the caller must
// handle -1.
int FindDisplayMode(int nDriver, DWORD dwWidth, DWORD dwHeight, DWORD dwBPP)
{
    if (nDriver < 0 || nDriver >= MAX_DRIVERS)
        return -1;
    for (int i = 0; i < ModeCount[nDriver]; i++)
    {
        const DisplayMode* mode = &Modes[nDriver][i];
        if (mode->width == dwWidth && mode->height == dwHeight && mode->bitsPerPixel == dwBPP)
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Video memory
// ---------------------------------------------------------------------------------------------
DWORD D3DFEFreeVideoMemoryInfo(LPDIRECTDRAW7 lpDD7, DWORD dwCaps)
{
    // With the check disabled the driver is not asked, and a fixed 268,435,456 bytes is reported.
    if (Shell.PreferenceFlags & PREF_NO_MEMORY_CHECK)
        return 0x10000000;
    DDSCAPS2 caps;
    memset(&caps, 0, sizeof(caps));
    caps.dwCaps = dwCaps;
    DWORD free = 0;
    if (FAILED(lpDD7->GetAvailableVidMem(&caps, NULL, &free)))
    {
        ShellDebug(
            "Trevalon *WARNING* : GetAvailableVidMem() failed in D3DFEFreeVideoMemoryInfo()\n");
        // Callers see a failed query as 0 bytes and use that as the signal to try another kind of
        // surface.
        return 0;
    }
    return free;
}

// Same query as the free-memory one, but it asks for the total and passes NULL for the free
// figure.
DWORD D3DFETotalVideoMemoryInfo(LPDIRECTDRAW7 lpDD7, DWORD dwCaps)
{
    if (Shell.PreferenceFlags & PREF_NO_MEMORY_CHECK)
        return 0x10000000;
    DDSCAPS2 caps;
    memset(&caps, 0, sizeof(caps));
    caps.dwCaps = dwCaps;
    DWORD total = 0;
    if (FAILED(lpDD7->GetAvailableVidMem(&caps, &total, NULL)))
    {
        ShellDebug(
            "Trevalon *WARNING* : GetAvailableVidMem() failed in D3DFETotalVideoMemoryInfo()\n");
        return 0;
    }
    return total;
}

// Fills the memory fields of one driver. The index is not checked, so it must name a valid slot in
// Drivers.
void MeasureFreeVideoMemory(LPDIRECTDRAW7 lpDD7, int nDriver)
{
    DriverInfo* driver = &Drivers[nDriver];
    driver->freeFrameMemory = D3DFEFreeVideoMemoryInfo(lpDD7, DDSCAPS_PRIMARYSURFACE);
    if (driver->freeFrameMemory == 0)
        driver->freeFrameMemory = D3DFEFreeVideoMemoryInfo(lpDD7, DDSCAPS_OFFSCREENPLAIN);
    driver->freeZBufferMemory = D3DFEFreeVideoMemoryInfo(lpDD7, DDSCAPS_ZBUFFER);
    // Without a separate Z-buffer figure, Z-buffers are taken to come from the frame memory, and
    // the equality test below then reports shared memory.
    if (driver->freeZBufferMemory == 0)
        driver->freeZBufferMemory = driver->freeFrameMemory;
    // Holds back 32 KB. The strict comparison keeps the unsigned value from wrapping or reaching
    // 0: 32769 becomes 1, while 32768 stays as it is.
    if (driver->freeFrameMemory > 32768)
        driver->freeFrameMemory -= 32768;
    if (driver->freeZBufferMemory > 32768)
        driver->freeZBufferMemory -= 32768;
    // Sharing is inferred from equal figures: 8,000,000 free for both leaves 7,967,232 each and
    // sets the flag.
    driver->sharedVideoMemory = driver->freeZBufferMemory == driver->freeFrameMemory ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Enumeration routines
// ---------------------------------------------------------------------------------------------
static BOOL WINAPI EnumDriverCallback(GUID* lpGUID, LPSTR lpDriverDescription, LPSTR lpDriverName,
                                      LPVOID lpContext, HMONITOR hMonitor)
{
    (void)lpContext;
    (void)hMonitor;
    // Cancelling ends the enumeration but keeps the drivers already stored.
    if (DriverCount >= MAX_DRIVERS)
    {
        ShellDebug("Trevalon *WARNING* : Reached maximum number of DirectDraw drivers.\n\n");
        return DDENUMRET_CANCEL;
    }

    // A temporary object, needed only to read the capabilities. A driver that cannot be created or
    // queried is passed over, and the enumeration goes on.
    LPDIRECTDRAW7 dd = NULL;
    if (FAILED(DirectDrawCreateEx(lpGUID, (LPVOID*)&dd, IID_IDirectDraw7, NULL)))
        return DDENUMRET_OK;

    DDCAPS hal, hel;
    memset(&hal, 0, sizeof(hal));
    memset(&hel, 0, sizeof(hel));
    // DirectDraw requires dwSize to be filled in before GetCaps.
    hal.dwSize = sizeof(DDCAPS);
    hel.dwSize = sizeof(DDCAPS);
    if (FAILED(dd->GetCaps(&hal, &hel)))
    {
        dd->Release();
        return DDENUMRET_OK;
    }

    // The slot is filled first and counted last, so the skipped drivers above leave no gaps in the
    // table.
    DriverInfo* driver = &Drivers[DriverCount];
    memset(driver, 0, sizeof(*driver));
    if (lpGUID)
        driver->guid = *lpGUID;
    CopyName(driver->name, sizeof(driver->name), lpDriverName);
    CopyName(driver->description, sizeof(driver->description), lpDriverDescription);
    driver->halCaps = hal;
    // Only the driver enumerated without a GUID can qualify; a secondary one gets 0 whatever its
    // capability bits say.
    driver->canRenderWindowed =
        (lpGUID == NULL && (hal.dwCaps2 & DDCAPS2_CANRENDERWINDOWED)) ? 1 : 0;
    DriverCount++;
    dd->Release();
    return DDENUMRET_OK;
}

static HRESULT WINAPI EnumModeCallback(LPDDSURFACEDESC2 lpDesc, LPVOID lpContext)
{
    (void)lpContext;
    int d = s_EnumDriver;
    if (ModeCount[d] >= MAX_MODES)
    {
        ShellDebug("Trevalon *WARNING* : Reached maximum number of display modes.\n\n");
        return DDENUMRET_CANCEL;
    }
    // Modes below 16 bits per pixel are left out, so a driver offering only those ends with an
    // empty list and fails the inventory.
    if (lpDesc->ddpfPixelFormat.dwRGBBitCount < 16)
        return DDENUMRET_OK;
    DisplayMode* mode = &Modes[d][ModeCount[d]++];
    mode->width = lpDesc->dwWidth;
    mode->height = lpDesc->dwHeight;
    mode->bitsPerPixel = lpDesc->ddpfPixelFormat.dwRGBBitCount;
    return DDENUMRET_OK;
}

static HRESULT WINAPI EnumDeviceCallback(LPSTR lpDeviceDescription, LPSTR lpDeviceName,
                                         LPD3DDEVICEDESC7 lpDesc, LPVOID lpContext)
{
    (void)lpContext;
    int d = s_EnumDriver;
    if (DeviceCount[d] >= MAX_DEVICES)
    {
        ShellDebug("Trevalon *WARNING* : Reached maximum number of D3D drivers.\n\n");
        return D3DENUMRET_CANCEL;
    }
    // The null device draws nothing, so it is never offered.
    if (IsEqualGUID(lpDesc->deviceGUID, IID_IDirect3DNullDevice))
        return D3DENUMRET_OK;

    DeviceInfo* device = &Devices[d][DeviceCount[d]];
    memset(device, 0, sizeof(*device));
    CopyName(device->description, sizeof(device->description), lpDeviceDescription);
    CopyName(device->name, sizeof(device->name), lpDeviceName);
    // Stored by value, so the table does not depend on the runtime's pointer after the callback
    // returns.
    device->desc = *lpDesc;
    device->isHardware = (IsEqualGUID(lpDesc->deviceGUID, IID_IDirect3DHALDevice) ||
                          IsEqualGUID(lpDesc->deviceGUID, IID_IDirect3DTnLHalDevice))
                             ? 1
                             : 0;
    if (IsEqualGUID(lpDesc->deviceGUID, IID_IDirect3DTnLHalDevice))
    {
        // "T&L" would make the menu take '&' as a mnemonic marker.
        char* amp = strchr(device->name, '&');
        // Changes our copy of the name only: "T&L" becomes "TnL", while the description keeps its
        // '&'.
        if (amp)
            *amp = 'n';
    }
    DeviceCount[d]++;
    return D3DENUMRET_OK;
}

static HRESULT WINAPI EnumZFormatCallback(LPDDPIXELFORMAT lpFormat, LPVOID lpContext)
{
    (void)lpContext;
    DeviceInfo* device = &Devices[s_EnumDriver][s_EnumDevice];
    if (device->zFormatCount >= MAX_ZFORMATS)
    {
        ShellDebug("Trevalon *WARNING* : Reached maximum number of ZBuffer formats.\n\n");
        return D3DENUMRET_CANCEL;
    }
    if (!lpFormat)
        return D3DENUMRET_CANCEL;
    // Other formats are skipped without ending the enumeration.
    if (lpFormat->dwFlags & DDPF_ZBUFFER)
        device->zFormats[device->zFormatCount++] = *lpFormat;
    return D3DENUMRET_OK;
}

// ---------------------------------------------------------------------------------------------
// Sorting: stable exchange sorts; an entry moves ahead only when its key is strictly better.
// ---------------------------------------------------------------------------------------------
static DWORD ModeKey(const DisplayMode* mode)
{
    // Depth dominates and size breaks ties: 640x480 gives 17120 at 16 bits and 33120 at 32 bits,
    // while 1600x1200 at 16 bits gives only 18800.
    return mode->bitsPerPixel * 1000 + mode->width + mode->height;
}

// Puts the largest key first. Equal keys are never exchanged, which is also what lets the loop
// end.
static void SortModes(int d)
{
    BOOL exchanged = TRUE;
    while (exchanged)
    {
        exchanged = FALSE;
        for (int i = 1; i < ModeCount[d]; i++)
        {
            if (ModeKey(&Modes[d][i]) > ModeKey(&Modes[d][i - 1]))
            {
                DisplayMode swap = Modes[d][i];
                Modes[d][i] = Modes[d][i - 1];
                Modes[d][i - 1] = swap;
                exchanged = TRUE;
            }
        }
    }
}

static DWORD ZFormatKey(const DDPIXELFORMAT* format)
{
    // Sorts by depth, then stencil: 16/0 gives 1600 and 32/8 gives 3208.
    return format->dwZBufferBitDepth * 100 + format->dwStencilBitDepth;
}

// Ascending, unlike the modes; ChooseZBufferFormat relies on this to find the shallowest format
// first.
static void SortZFormats(DeviceInfo* device)
{
    BOOL exchanged = TRUE;
    while (exchanged)
    {
        exchanged = FALSE;
        for (int i = 1; i < device->zFormatCount; i++)
        {
            if (ZFormatKey(&device->zFormats[i]) < ZFormatKey(&device->zFormats[i - 1]))
            {
                DDPIXELFORMAT swap = device->zFormats[i];
                device->zFormats[i] = device->zFormats[i - 1];
                device->zFormats[i - 1] = swap;
                exchanged = TRUE;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The inventory
// ---------------------------------------------------------------------------------------------
int D3DFEGetDirectDrawConfig(void)
{
    // The callback appends at DriverCount, so both the table and the count are reset before
    // enumerating.
    memset(Drivers, 0, sizeof(Drivers));
    DriverCount = 0;
    if (FAILED(DirectDrawEnumerateExA(EnumDriverCallback, NULL,
                                      DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES)))
    {
        ShellDebug("Trevalon *ERROR* : DirectDrawEnumerateEx() failed.\n");
        return 0;
    }

    memset(Modes, 0, sizeof(Modes));
    memset(Devices, 0, sizeof(Devices));
    for (int d = 0; d < MAX_DRIVERS; d++)
    {
        ModeCount[d] = 0;
        DeviceCount[d] = 0;
        DefaultMode[d] = d < DriverCount ? -1 : 0;
    }

    for (int d = 0; d < DriverCount && d < MAX_DRIVERS; d++)
    {
        DriverInfo* driver = &Drivers[d];
        s_EnumDriver = d;

        // The primary driver is enumerated without a GUID and is created without one.
        LPDIRECTDRAW7 dd = NULL;
        GUID* guid = IsNullGuid(&driver->guid) ? NULL : &driver->guid;
        // From here on, a failure on one driver abandons the whole inventory, not just that
        // driver.
        if (FAILED(DirectDrawCreateEx(guid, (LPVOID*)&dd, IID_IDirectDraw7, NULL)))
        {
            D3DFEShowCursor(TRUE);
            ShellDebug("Trevalon *ERROR* : DirectDrawCreateEx() failed.\n");
            MessageBoxA(Shell.Window, "DirectX 7.0 is not installed\nExiting program",
                        Shell.Caption, MB_ICONERROR);
            return 0;
        }

        MeasureFreeVideoMemory(dd, d);

        if (FAILED(dd->EnumDisplayModes(0, NULL, NULL, EnumModeCallback)))
        {
            ShellDebug("Trevalon *ERROR* : EnumDisplayModes() failed.\n");
            dd->Release();
            return 0;
        }
        if (ModeCount[d] == 0)
        {
            ShellDebug(
                "Trevalon *ERROR* : No display modes were found for that DirectDraw device\n");
            dd->Release();
            return 0;
        }
        // Must come before FindDisplayMode, because DefaultMode stores a position in the sorted
        // list.
        SortModes(d);

        driver->totalVideoMemory = D3DFETotalVideoMemoryInfo(dd, DDSCAPS_PRIMARYSURFACE);
        if (driver->totalVideoMemory == 0)
            driver->totalVideoMemory = D3DFETotalVideoMemoryInfo(dd, DDSCAPS_OFFSCREENPLAIN);
        // The visible desktop already occupies memory on the primary driver, so its bytes are
        // added back: 1024x768 at 32 bits adds 3,145,728. The screen fields must be set before the
        // inventory runs.
        if (d == 0)
            driver->totalVideoMemory +=
                Shell.ScreenWidth * Shell.ScreenHeight * Shell.DesktopBitsPerPixel / 8;

        DefaultMode[d] = FindDisplayMode(d, 640, 480, 16);
        if (DefaultMode[d] < 0)
            DefaultMode[d] = 0;

        LPDIRECT3D7 d3d = NULL;
        // The Direct3D interface holds its own reference, so later exits release both objects, d3d
        // first.
        if (FAILED(dd->QueryInterface(IID_IDirect3D7, (LPVOID*)&d3d)))
        {
            ShellDebug("Trevalon *ERROR* : QueryInterface() failed (for IDirect3D7).\n");
            dd->Release();
            return 0;
        }

        if (FAILED(d3d->EnumDevices(EnumDeviceCallback, NULL)))
        {
            ShellDebug("Trevalon *ERROR* : EnumDevices() failed.\n");
            d3d->Release();
            dd->Release();
            return 0;
        }
        if (DeviceCount[d] == 0)
        {
            ShellDebug("Trevalon *ERROR* : No Direct3D driver was found\n");
            d3d->Release();
            dd->Release();
            return 0;
        }

        for (int i = 0; i < DeviceCount[d]; i++)
        {
            DeviceInfo* device = &Devices[d][i];
            s_EnumDevice = i;
            // EnumZFormatCallback appends at this count, so it starts from 0 for each device.
            device->zFormatCount = 0;
            if (FAILED(d3d->EnumZBufferFormats(device->desc.deviceGUID, EnumZFormatCallback, NULL)))
            {
                ShellDebug("Trevalon *ERROR* : No ZBuffer format was found\n");
                d3d->Release();
                dd->Release();
                return 0;
            }
            SortZFormats(device);
        }

        d3d->Release();
        dd->Release();
    }
    return 1;
}
