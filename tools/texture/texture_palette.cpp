// Palettes for 4- and 8-bit textures: the colour quantizer (the box with the largest error
// is split along its main axis where the two halves' squared errors are smallest) and the
// mapping of a picture onto a palette with error diffusion.
#include "texture_vector.h"

#include <stdlib.h>
#include <string.h>

namespace
{

#define QUANT_MAX_BOXES 256

struct QuantBox
{
    DWORD first, count;
    float error;
    int block; // which of the two record blocks holds the box's records (the sort alternates)
};

// Sorts records by their key along an axis (red x axis red + green x axis green + blue x axis
// blue, in single precision), ascending: the keys are made and turned into sortable integers,
// then counting passes (stable, linear) over the digits of their distance from the least key,
// as few passes of at most SORT_BITS bits as cover the keys' range, the digits as narrow as
// that allows (a narrower digit scatters into fewer places at once). The sorted records end up
// in rec or in tmp (at the same places): the one returned.
#define SORT_BITS 11
QuantRecord* SortByAxis(QuantRecord* rec, QuantRecord* tmp, DWORD n, float ar, float ag, float ab)
{
    DWORD lo, hi;
    const float axis[3] = {ar, ag, ab};
    TextureVector().sortKeys(rec, n, axis, &lo, &hi);
    if (hi == lo)
        return rec; // one key: already in order
    const int bits = 32 - __builtin_clz(hi - lo);
    const int passes = (bits + SORT_BITS - 1) / SORT_BITS;
    const int width = (bits + passes - 1) / passes;
    const DWORD mask = (1u << width) - 1;
    DWORD count[3][(1 << SORT_BITS) + 1];
    for (int p = 0; p < 3; p++)
        memset(count[p], 0, sizeof(DWORD) * (mask + 2));
    for (DWORD i = 0; i < n; i++)
    {
        const DWORD k = rec[i].order - lo; // digits past the last pass are 0, their counts unused
        count[0][(k & mask) + 1]++;
        count[1][((k >> width) & mask) + 1]++;
        count[2][((k >> 2 * width) & mask) + 1]++;
    }
    QuantRecord* from = rec;
    QuantRecord* to = tmp;
    for (int pass = 0; pass < passes; pass++)
    {
        DWORD* c = count[pass];
        bool single = false; // every key has the same digit here: nothing to move
        for (DWORD b = 1; b <= mask + 1 && !single; b++)
            single = c[b] == n;
        if (single)
            continue;
        for (DWORD b = 0; b <= mask; b++)
            c[b + 1] += c[b];
        const int s = pass * width;
        for (DWORD i = 0; i < n; i++)
            to[c[((from[i].order - lo) >> s) & mask]++] = from[i];
        QuantRecord* t = from;
        from = to;
        to = t;
    }
    return from;
}

// The sums of a run of records that the split needs: of the colours and of their products
// (exact integers).
struct BoxSums
{
    long long sr, sg, sb, srr, srg, srb, sgg, sgb, sbb;
};

BoxSums SumRecords(const QuantRecord* rec, DWORD n)
{
    // Nine separate sums stay in registers.
    long long sr = 0, sg = 0, sb = 0, srr = 0, srg = 0, srb = 0, sgg = 0, sgb = 0, sbb = 0;
    for (DWORD i = 0; i < n; i++)
    {
        const int r = rec[i].red, g = rec[i].green, b = rec[i].blue;
        sr += r;
        sg += g;
        sb += b;
        srr += r * r;
        srg += r * g;
        srb += r * b;
        sgg += g * g;
        sgb += g * b;
        sbb += b * b;
    }
    return {sr, sg, sb, srr, srg, srb, sgg, sgb, sbb};
}

BoxSums Difference(const BoxSums& a, const BoxSums& b)
{
    return {a.sr - b.sr,   a.sg - b.sg,   a.sb - b.sb,   a.srr - b.srr, a.srg - b.srg,
            a.srb - b.srb, a.sgg - b.sgg, a.sgb - b.sgb, a.sbb - b.sbb};
}

// Splits a box whose sums are `sums`; the two parts' sums go back in `sums` and `newSums`
// (one part summed, the other the difference, so each split walks only its smaller part).
void SplitBox(QuantRecord* const blocks[2], QuantBox* box, QuantBox* newBox, BoxSums* sums,
              BoxSums* newSums)
{
    QuantRecord* rec = blocks[box->block] + box->first;
    const DWORD n = box->count;

    // Means and covariances of the box's colours.
    const long long sr = sums->sr, sg = sums->sg, sb = sums->sb, srr = sums->srr,
                    srg = sums->srg, srb = sums->srb, sgg = sums->sgg, sgb = sums->sgb,
                    sbb = sums->sbb;
    const long long s[3] = {sr, sg, sb};
    const long long ss[3][3] = {{srr, srg, srb}, {0, sgg, sgb}, {0, 0, sbb}};
    float mean[3], cov[3][3];
    for (int a = 0; a < 3; a++)
        mean[a] = (float)s[a] / (float)n;
    for (int a = 0; a < 3; a++)
        for (int b = a; b < 3; b++)
            cov[a][b] = cov[b][a] = (float)ss[a][b] / (float)n - mean[a] * mean[b];

    int axis = 0;
    for (int a = 1; a < 3; a++)
        if (cov[a][a] > cov[axis][axis])
            axis = a;
    QuantRecord* sorted = SortByAxis(rec, blocks[1 - box->block] + box->first, n, cov[axis][0],
                                     cov[axis][1], cov[axis][2]);
    if (sorted != rec)
        box->block = 1 - box->block;
    rec = sorted;

    // Best split in one pass with running sums: SSE = sum of squares - (sum)^2 / count. The
    // box's totals are the exact integer sums above.
    const SplitTotals totals = {(double)sr, (double)sg, (double)sb, (double)(srr + sgg + sbb)};
    double bestLeft = 0, bestRight = 0;
    const DWORD bestF = TextureVector().bestSplit(rec, n, totals, &bestLeft, &bestRight);
    newBox->first = box->first + bestF;
    newBox->count = n - bestF;
    newBox->error = (float)bestRight;
    newBox->block = box->block;
    box->count = bestF;
    box->error = (float)bestLeft;
    const BoxSums whole = *sums;
    if (bestF <= n - bestF)
    {
        *sums = SumRecords(rec, bestF);
        *newSums = Difference(whole, *sums);
    }
    else
    {
        *newSums = SumRecords(rec + bestF, n - bestF);
        *sums = Difference(whole, *newSums);
    }
}

} // namespace

int ColourQuantizer(const Bitmap* colour, int nColors, PALETTEENTRY* palette)
{
    if (!colour || !palette || nColors < 1)
    {
        TextureDebug("ColourQuantizer : Bad parameters\n");
        return 0;
    }
    if (colour->bmWidth <= 0 || colour->bmHeight <= 0 || !colour->bmBits)
    {
        TextureDebug("ColourQuantizer : Source Bitmap not set up correctly\n");
        return 0;
    }
    if (nColors > QUANT_MAX_BOXES)
        nColors = QUANT_MAX_BOXES;

    const DWORD n = (DWORD)colour->bmWidth * (DWORD)colour->bmHeight;
    QuantRecord* records = (QuantRecord*)malloc(sizeof(QuantRecord) * (size_t)n * 2);
    if (!records)
    {
        TextureDebug("ColourQuantizer : Not enough memory\n");
        return 0;
    }
    QuantRecord* const blocks[2] = {records, records + n};

    DWORD i = 0;
    for (LONG y = 0; y < colour->bmHeight; y++)
    {
        const BYTE* p = (const BYTE*)colour->bmBits + (size_t)y * colour->bmWidthBytes;
        for (LONG x = 0; x < colour->bmWidth; x++, p += 3, i++)
        {
            records[i].blue = p[0];
            records[i].green = p[1];
            records[i].red = p[2];
            records[i].spare = 0;
            records[i].key = 0;
        }
    }

    QuantBox boxes[QUANT_MAX_BOXES];
    BoxSums sums[QUANT_MAX_BOXES];
    boxes[0].first = 0;
    boxes[0].count = n;
    boxes[0].error = 1.0f;
    boxes[0].block = 0;
    sums[0] = SumRecords(records, n);
    int count = 1;
    while (count < nColors)
    {
        int pick = 0;
        for (int b = 1; b < count; b++)
            if (boxes[b].error > boxes[pick].error)
                pick = b;
        if (boxes[pick].error == 0.0f)
            break;
        SplitBox(blocks, &boxes[pick], &boxes[count], &sums[pick], &sums[count]);
        count++;
    }

    for (int b = 0; b < count; b++)
    {
        if (boxes[b].count == 0)
        {
            palette[b].peRed = palette[b].peGreen = palette[b].peBlue = 0;
            continue;
        }
        // The box's sums are exact, as a sum of its records in double would be.
        const double r = (double)sums[b].sr, g = (double)sums[b].sg, bl = (double)sums[b].sb;
        palette[b].peRed = (BYTE)(int)(r / boxes[b].count + 0.5);
        palette[b].peGreen = (BYTE)(int)(g / boxes[b].count + 0.5);
        palette[b].peBlue = (BYTE)(int)(bl / boxes[b].count + 0.5);
    }
    free(records);
    return count;
}

bool CellCache::Init()
{
    offset = (DWORD*)calloc(MAP_CELLS, sizeof(DWORD));
    size = 65536;
    words = (DWORD*)malloc(size * sizeof(DWORD));
    used = 1;
    return offset && words;
}

void CellCache::Free()
{
    free(offset);
    free(words);
    offset = words = NULL;
}

DWORD* CellCache::Reserve(size_t n)
{
    if (used + n > size)
    {
        size_t bigger = size * 2 > used + n ? size * 2 : used + n;
        DWORD* w = (DWORD*)realloc(words, bigger * sizeof(DWORD));
        if (!w)
            return NULL;
        words = w;
        size = bigger;
    }
    return words + used;
}

DWORD BuildCell(CellCache* cache, const CellPalette* pal, const int value[3])
{
    const int low[3] = {value[0] & ~7, value[1] & ~7, value[2] & ~7};
    // Room for whole vectors of the padded palette past the candidates.
    DWORD* w = cache->Reserve(1 + (size_t)pal->padded);
    if (!w)
        return 0;
    const DWORD count = TextureVector().cellCandidates(pal, low, w + 1);
    // Copies of the first candidate fill the last group of eight (a cell always has one:
    // the entry that bounds it is nearer to all of it than to its farthest corner).
    const DWORD filled = (count + CELL_GROUP - 1) & ~(DWORD)(CELL_GROUP - 1);
    for (DWORD k = count; k < filled; k++)
        w[1 + k] = w[1];
    w[0] = count;
    const DWORD at = (DWORD)cache->used;
    cache->used += 1 + filled;
    return at;
}

// Rows are mapped two at a time, the second one pixel behind the first: a pixel needs only
// the errors of the pixels above it and above-left, so the two rows' chains of pixels are
// independent and run side by side.
BOOL MapBitmapToPalette(const Bitmap* colour, const PALETTEENTRY* palette, int nColors,
                        BYTE* indices)
{
    if (!colour || !colour->bmBits || !palette || !indices || nColors < 1)
    {
        TextureDebug("MapBitmapToPalette : Bad parameters\n");
        return FALSE;
    }
    if (nColors > 256)
        nColors = 256;
    const LONG w = colour->bmWidth, h = colour->bmHeight;

    CellPalette cells;
    FillCellPalette(&cells, palette, nColors);

    // Three error rows of width + 1 entries (red, green, blue), used in turn: the one the
    // first row of a pair reads, the one it leaves for the second, and the second's.
    int(*rows)[3] = (int(*)[3])calloc((size_t)(w + 1) * 3, sizeof(int[3]));
    CellCache cache;
    if (!rows || !cache.Init())
    {
        free(rows);
        cache.Free();
        TextureDebug("MapBitmapToPalette : Not enough memory\n");
        return FALSE;
    }
    int(*above)[3] = rows;
    int(*middle)[3] = rows + (w + 1);
    int(*below)[3] = rows + 2 * (w + 1);
    bool ok = true;
    for (LONG y = 0; y < h && ok; y += 2)
    {
        MapRow first = {(const BYTE*)colour->bmBits + (size_t)y * colour->bmWidthBytes,
                        indices + (size_t)y * w, above, middle};
        if (y + 1 == h)
        {
            ok = TextureVector().mapRows(&first, NULL, w, &cache, &cells);
            break;
        }
        MapRow second = {(const BYTE*)colour->bmBits + (size_t)(y + 1) * colour->bmWidthBytes,
                         indices + (size_t)(y + 1) * w, middle, below};
        ok = TextureVector().mapRows(&first, &second, w, &cache, &cells);
        int(*t)[3] = above;
        above = below;
        below = t;
    }

    cache.Free();
    free(rows);
    if (!ok)
        TextureDebug("MapBitmapToPalette : Not enough memory\n");
    return ok ? TRUE : FALSE;
}
