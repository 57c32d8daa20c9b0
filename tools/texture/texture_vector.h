/*
 * texture_vector.h - the toolkit's hot loops that have vector versions, and the choice among
 * them. Each routine has a plain version and, where the processor has the instructions, AVX2
 * and AVX-512 versions chosen at run time; every version gives exactly the plain one's
 * results (same operations in the same order, no fused multiply-add).
 */
#ifndef TEXTURE_VECTOR_H
#define TEXTURE_VECTOR_H

#include "texture_local.h"

#include <string.h>

/* One pixel of the colour quantizer: its colour and its current sort key. */
struct QuantRecord
{
    BYTE red, green, blue, spare;
    union
    {
        float key;
        DWORD order; /* the key as an unsigned number that sorts the same way */
    };
};

/* A float as an unsigned number that sorts in the same order. */
inline DWORD SortableKey(float f)
{
    DWORD u;
    memcpy(&u, &f, 4);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

/* Makes the sort keys of n records along an axis: red x axis[0] + green x axis[1] + blue x
 * axis[2] in single precision, as sortable numbers, into their `order`. Their least and
 * greatest go to lo and hi. */
typedef void (*SortKeysFn)(QuantRecord* rec, DWORD n, const float axis[3], DWORD* lo, DWORD* hi);

/* A palette of up to 256 entries by columns, padded to a multiple of 16 entries with
 * entries so far away that they are never a candidate nor the bound of a cell. */
#define CELL_PALETTE_SIZE 256
struct CellPalette
{
    alignas(64) int red[CELL_PALETTE_SIZE];
    alignas(64) int green[CELL_PALETTE_SIZE];
    alignas(64) int blue[CELL_PALETTE_SIZE];
    alignas(64) DWORD word[CELL_PALETTE_SIZE]; /* index | red << 8 | green << 16 | blue << 24 */
    int count;                                  /* real entries */
    int padded;                                 /* count rounded up to a multiple of 16 */
};
void FillCellPalette(CellPalette* p, const PALETTEENTRY* palette, int n);

/* The palette entries that can be the nearest of some colour of the 8 x 8 x 8 cell whose
 * lowest corner is low[] (red, green, blue): those whose squared distance to the cell is
 * below the smallest squared distance of any entry to the cell's farthest corner. Their
 * words go to out (room for the palette's count) in palette order; returns how many. */
typedef DWORD (*CellCandidatesFn)(const CellPalette* p, const int low[3], DWORD* out);

/* The palette mapping's colour cells of 8 x 8 x 8 values (a cell number has 5 bits of each
 * channel) and their candidates, built as pixels reach them, in one growing block: per cell
 * its count, then the words of its candidates in palette order, then copies of the first
 * candidate up to a whole group of CELL_GROUP words, so that a search may read whole groups.
 * A cell's offset into the block is found directly from its number; 0 means not built yet
 * (the block starts with one unused word). */
#define MAP_CELLS 32768
#define CELL_GROUP 8
struct CellCache
{
    DWORD* offset = NULL; /* MAP_CELLS entries */
    DWORD* words = NULL;
    size_t used = 0, size = 0;

    bool Init();
    void Free();
    /* Room for `n` more words; NULL when the block cannot grow. */
    DWORD* Reserve(size_t n);
};
/* Builds the cell containing `value` (red, green, blue). Returns its offset, 0 without
 * memory. */
DWORD BuildCell(CellCache* cache, const CellPalette* pal, const int value[3]);

/* One row of the palette mapping: its 24-bit pixels, its indices, the error row it reads
 * (left by the row above) and the one it leaves for the row below; each has width + 1
 * entries of red, green and blue errors. */
struct MapRow
{
    const BYTE* src;
    BYTE* out;
    int (*above)[3];
    int (*below)[3];
};
/* Maps a row (second NULL) or two rows side by side, the second reading what the first
 * leaves: each pixel takes the nearest candidate of its cell (the first in palette order on
 * ties) for its colour plus the errors that reached it, and shares out its own error. False
 * without memory for a cell. */
typedef bool (*MapRowsFn)(MapRow* first, MapRow* second, LONG width, CellCache* cache,
                          const CellPalette* cells);

/* Sums of the records of a box before a split: red, green, blue and the squares of all three. */
struct SplitTotals
{
    double red, green, blue, squares;
};
/* The split of n records sorted by key (the first f of them on the left, f = 1 .. n - 1)
 * whose two squared errors add up to the least, the first on ties; the errors go to left
 * and right. n (with errors 0) when n < 2. */
typedef DWORD (*BestSplitFn)(const QuantRecord* rec, DWORD n, const SplitTotals& totals,
                             double* left, double* right);

struct TextureKernels
{
    CellCandidatesFn cellCandidates;
    SortKeysFn sortKeys;
    BestSplitFn bestSplit;
    MapRowsFn mapRows;
};

/* The kernels of the current level. */
const TextureKernels& TextureVector(void);
/* The kernels are plain up to CPU_SSE2, then AVX2 and AVX-512, each only as far as the
 * processor goes (tests use it to run every level); the default is the highest. Returns the
 * level actually in use. */
CpuLevel TextureSetSimdLevel(CpuLevel level);
CpuLevel TextureSimdLevel(void);

#endif /* TEXTURE_VECTOR_H */
