// gdi_font.h: the platform's one bitmap font (printable ASCII), generated once from a free
// typeface. Cells are the full font height; coverage bytes, rows top-down.
#pragma once

typedef struct GdiGlyph
{
    int width;  // advance, in pixels (the cell's width)
    int offset; // first byte of the cell in kGdiFontBits
} GdiGlyph;

extern const int kGdiFontHeight;
extern const int kGdiFontAscent;
extern const GdiGlyph kGdiGlyphs[95]; // characters 32..126
extern const unsigned char kGdiFontBits[];
