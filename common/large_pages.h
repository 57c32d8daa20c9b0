// large_pages.h - memory for whole pictures, asked for in large pages where the system has them.
//
// A picture of several megabytes is first touched page by page as it is filled, and each first
// touch of a small page is a fault the system answers on its own; a block that begins on a
// large page (2 MB) and is marked for large pages is mapped 2 MB at a time instead. Elsewhere
// (Windows, the web build) it is plain malloc. Either way the block is freed with free().
// Header-only, needing nothing but the C library, so every system module may include it.
#ifndef LARGE_PAGES_H
#define LARGE_PAGES_H

#include <stdlib.h>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

inline void* LargePageAlloc(size_t bytes)
{
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    const size_t largePage = (size_t)2 << 20;
    if (bytes >= largePage)
    {
        // All but the last part of the block lies in whole large pages.
        void* p = NULL;
        if (posix_memalign(&p, largePage, bytes) != 0)
            return NULL;
        madvise(p, bytes & ~(largePage - 1), MADV_HUGEPAGE); // only advice: no error matters
        return p;
    }
#endif
    return malloc(bytes);
}

#endif
