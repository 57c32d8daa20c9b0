// Memory for whole pictures: large pages where the system has them (common/large_pages.h).
#include "glimtex.h"

#include "large_pages.h"

void* GlimtexPictureAlloc(size_t size)
{
    return LargePageAlloc(size);
}
