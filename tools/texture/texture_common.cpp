// Small services shared by the toolkit's files.
#include "texture_local.h"

#include <stdarg.h>
#include <stdio.h>

void TextureDebug(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    OutputDebugStringA(line);
}

// Hardware devices want their textures in video memory (or managed); the software
// devices texture straight from system memory.
BOOL IsHardwareDevice(const D3DDEVICEDESC7* desc)
{
    return IsEqualGUID(desc->deviceGUID, IID_IDirect3DTnLHalDevice) ||
           IsEqualGUID(desc->deviceGUID, IID_IDirect3DHALDevice);
}
