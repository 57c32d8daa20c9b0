// dxt_codec.h: DXT1-DXT5 block compression, shared by DirectDraw (a Blt from a 32-bit
// surface fills a DXT surface; Lock of a DXT surface gives the blocks) and the rasteriser
// (which samples DXT textures).
#pragma once

#include <windows.h>

// fourCC is FOURCC_DXT1 ... FOURCC_DXT5. Pixels are 32-bit A8R8G8B8, rows top-down; an
// `opaque` source's top bytes are not alpha (X8R8G8B8): every pixel is encoded as opaque.
// Block rows hold (width + 3) / 4 blocks of 8 (DXT1) or 16 bytes.
DWORD DxtBlockBytes(DWORD fourCC);
DWORD DxtLinearSize(DWORD fourCC, DWORD width, DWORD height);
void DxtEncodeImage(DWORD fourCC, const DWORD* argb, LONG srcPitchBytes, DWORD width, DWORD height,
                    BOOL opaque, BYTE* blocks, LONG blockRowPitchBytes);
void DxtDecodeImage(DWORD fourCC, const BYTE* blocks, LONG blockRowPitchBytes, DWORD width,
                    DWORD height, DWORD* argb, LONG dstPitchBytes);
