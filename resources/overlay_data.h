// Constant data of the text overlay: the font image with its glyph tables, and the panel
// texture records. Both are generated (resources/generate/) and compiled into the overlay.
#ifndef OVERLAY_DATA_H
#define OVERLAY_DATA_H

// 256 x 256 bytes, texture row 0 first; the high nibble is the alpha of a white texel.
// Glyphs are stored upside down: a glyph's top edge is at its larger V.
extern const unsigned char Print3DFontImage[256 * 256];

// Glyph tables indexed by character code, in texture coordinates. Large font: left edge U,
// reference line V, width W; small font: Us, Vs, Ws. Codes without a glyph hold 0.
extern const float Print3DFontU[256];
extern const float Print3DFontV[256];
extern const float Print3DFontW[256];
extern const float Print3DFontUs[256];
extern const float Print3DFontVs[256];
extern const float Print3DFontWs[256];

// Panel texture records: "ZUVT", size of the rest (520), format word, width 16, height 16,
// then 16 x 16 texels of ARGB 4444 (little-endian, rows top first, alpha nibble inverted).
// Order: framed translucent, plain translucent, framed opaque, plain opaque.
#define PRINT3D_PANEL_RECORD_SIZE 528
extern const unsigned char Print3DPanelRecords[4][PRINT3D_PANEL_RECORD_SIZE];

#endif
