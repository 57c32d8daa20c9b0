// no_window.cpp: the window driver of a program that never opens a window (glimtex). Linked
// into such a program in place of the SDL driver, it keeps SDL, X11 and the libraries they
// load out of the process: the choice of driver then always ends at the headless screen.
#include <windows.h>

#include "backend/backend_internal.h"

const BackendDriver* BackendSdlDriver(void)
{
    return NULL;
}
