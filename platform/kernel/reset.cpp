// PlatformExtReset: every part of the layer back to a fresh process's state, for tests.
#include <windows.h>
#include <platform_ext.h>
#include "kernel_internal.h"

void PlatformExtReset(void)
{
    // Objects first (they may still refer to windows), then windows, then the screen.
    if (PlatformD3DReset)
        PlatformD3DReset();
    if (PlatformDDrawReset)
        PlatformDDrawReset();
    if (PlatformUserReset)
        PlatformUserReset();
    if (PlatformGdiReset)
        PlatformGdiReset();
    if (PlatformBackendReset)
        PlatformBackendReset();
    PlatformExtClearFaults();
    PlatformKernelResetDebug();
    PlatformKernelResetRegistry();
}
