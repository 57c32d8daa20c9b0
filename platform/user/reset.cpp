// reset.cpp: the window manager back to a fresh process's state (PlatformExtReset).
#include <windows.h>

#include "kernel/kernel_internal.h"
#include "user/user_local.h"

void PlatformUserWindowReset(void);

void PlatformUserReset(void)
{
    PlatformUserWindowReset();
    UserMenuReset();
    UserAccelReset();
    UserResourceReset();
    UserMessageBoxReset();
    UserQueueReset();
    UserTimerReset();
    UserCursorReset();
    UserKeysReset();
}
