// Memory for whole pictures. A picture of several megabytes is first touched page by page as it
// is decoded, and each first touch of a small page is a fault the system answers on its own;
// asked for large pages, the system maps the block 2 MB at a time instead.
#include "glimtex.h"

#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>

#define LARGE_PAGE ((size_t)2 << 20)

void* GlimtexPictureAlloc(size_t size)
{
    void* p = malloc(size);
    if (p && size >= 2 * LARGE_PAGE)
    {
        // The large pages that lie wholly inside the block; the block stays malloc's.
        const uintptr_t first = ((uintptr_t)p + LARGE_PAGE - 1) & ~(uintptr_t)(LARGE_PAGE - 1);
        const uintptr_t end = ((uintptr_t)p + size) & ~(uintptr_t)(LARGE_PAGE - 1);
        if (end > first)
            madvise((void*)first, end - first, MADV_HUGEPAGE); // only advice: no error matters
    }
    return p;
}
