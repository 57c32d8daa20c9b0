/*
 * texture_vector.h - the toolkit's hot loops that have vector versions, and the choice among
 * them. Each routine has a plain version and, where the processor has the instructions, AVX2
 * and AVX-512 versions chosen at run time; every version gives exactly the plain one's
 * results (same operations in the same order, no fused multiply-add).
 */
#ifndef TEXTURE_VECTOR_H
#define TEXTURE_VECTOR_H

#include "texture_local.h"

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
    BestSplitFn bestSplit;
};

/* The kernels of the current level. */
const TextureKernels& TextureVector(void);
/* 0 plain, 1 AVX2, 2 AVX-512, each only as far as the processor goes (tests use it to run
 * every level); the default is the highest. Returns the level actually in use. */
int TextureSetSimdLevel(int level);
int TextureSimdLevel(void);
/* The highest level the processor runs: 0 (SSE2 only), 1 (AVX2) or 2 (AVX-512 F, BW, VL, DQ). */
int TextureSimdAvailable(void);

#endif /* TEXTURE_VECTOR_H */
