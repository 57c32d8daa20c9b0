// dxt_colour.h: the colour half of a DXT block (shared by DXT1 and the colour part of DXT2-DXT5).
#pragma once

#include <windows.h>
#include "cpu_level.h"

// Encodes the 8-byte colour block of 16 A8R8G8B8 pixels (rows of four). `inside` marks the
// pixels that lie inside the image; the others are ignored (NULL: all are inside). DXT1 (`dxt1`)
// leaves pixels with alpha below 128 transparent through the three-colour block; `premultiply`
// multiplies the colour by alpha first (DXT2, DXT4).
void DxtEncodeColourBlock(const DWORD px[16], const BOOL inside[16], BOOL dxt1, BOOL premultiply,
                          BYTE* out);

// The same for `count` blocks, 16 pixels each one after the other (`inside` likewise, or NULL),
// written `outStride` bytes apart: the blocks share vector lanes, so this is faster.
void DxtEncodeColourBlocks(const DWORD* px, const BOOL* inside, int count, BOOL dxt1,
                           BOOL premultiply, BYTE* out, int outStride);

// Widest vector instructions the colour encoder uses: SSE2 (its narrowest, also for
// CPU_PLAIN), AVX2 or AVX-512. Every level gives the same blocks; the highest the processor
// supports is chosen at start. Asking for more than the processor has gives its highest.
// Returns the level now in effect.
CpuLevel DxtSetVectorLevel(CpuLevel level);
