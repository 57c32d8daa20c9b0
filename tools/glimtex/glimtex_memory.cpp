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
    if (size < LARGE_PAGE)
        return malloc(size);
    // Begun on a large page, so that all but the last part of one lies in whole large pages
    // (memory from posix_memalign is freed with free() like any other).
    void* p = NULL;
    if (posix_memalign(&p, LARGE_PAGE, size) != 0)
        return NULL;
    const size_t whole = size & ~(LARGE_PAGE - 1);
    madvise(p, whole, MADV_HUGEPAGE); // only advice: no error matters
    return p;
}
