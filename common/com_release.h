// com_release.h - letting go of a COM interface that a variable may or may not hold.
//
// Shared by the shell, the tool library and the demo: it needs nothing but the SDK headers'
// COM interfaces, so every system module may include it.
#ifndef COM_RELEASE_H
#define COM_RELEASE_H

#include <stddef.h>

// Releases the interface `pointer` holds, if any, and clears it, so that a second call (or a
// later test of the variable) finds nothing to release.
template <class T> inline void ReleaseInterface(T*& pointer)
{
    if (pointer)
    {
        pointer->Release();
        pointer = NULL;
    }
}

#endif
