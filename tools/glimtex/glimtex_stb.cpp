// stb_image's decoders (Debian's libstb-dev), the three formats glimtex takes from it.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
// Its pictures in memory that asks for large pages (common/large_pages.h); freed with free().
#include "large_pages.h"
#define STBI_MALLOC(size) LargePageAlloc(size)
#define STBI_REALLOC(p, size) realloc(p, size)
#define STBI_FREE(p) free(p)
#include <stb/stb_image.h>
