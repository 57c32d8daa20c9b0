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

// Float keys as unsigned integers that sort in the same order.
inline DWORD SortableKey(float f)
{
    DWORD u;
    memcpy(&u, &f, 4);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

// Sorts records by their key along an axis (red x axis red + green x axis green + blue x axis
// blue, in single precision), ascending: the keys are made and turned into sortable integers,
// then three counting passes over 11, 11 and 10 bits (stable, linear) whose histograms are all
// taken in the same walk that made the keys. The sorted records end up in rec or in tmp (at
// the same places): the one returned.
#define SORT_BUCKETS 2048
QuantRecord* SortByAxis(QuantRecord* rec, QuantRecord* tmp, DWORD n, float ar, float ag,
                        float ab)
{
    static const int shift[3] = {0, 11, 22};
    DWORD count[3][SORT_BUCKETS + 1];
    memset(count, 0, sizeof(count));
    for (DWORD i = 0; i < n; i++)
    {
        const float key = rec[i].red * ar + rec[i].green * ag + rec[i].blue * ab;
        const DWORD k = SortableKey(key);
        rec[i].order = k;
        count[0][(k & 0x7FF) + 1]++;
        count[1][((k >> 11) & 0x7FF) + 1]++;
        count[2][(k >> 22) + 1]++;
    }
    QuantRecord* from = rec;
    QuantRecord* to = tmp;
    for (int pass = 0; pass < 3; pass++)
    {
        DWORD* c = count[pass];
        bool single = false; // every key has the same digit here: nothing to move
        for (int b = 1; b <= SORT_BUCKETS && !single; b++)
            single = c[b] == n;
        if (single)
            continue;
        for (int b = 0; b < SORT_BUCKETS; b++)
            c[b + 1] += c[b];
        const int s = shift[pass];
        for (DWORD i = 0; i < n; i++)
            to[c[(from[i].order >> s) & 0x7FF]++] = from[i];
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

namespace
{

// Colour cells of 8 x 8 x 8 values: a cell number has 5 bits of each channel.
#define MAP_CELLS 32768

// The candidates of the cells built so far, in one growing block: per cell its count, then
// per candidate its palette index and colour (red, green, blue), so that the search of a
// pixel reads one short contiguous run. A cell's offset into the block is found directly
// from its number; 0 means not built yet (the block starts with one unused word).
struct CellCache
{
    DWORD* offset = NULL; // MAP_CELLS entries
    DWORD* words = NULL;
    size_t used = 0, size = 0;

    bool Init()
    {
        offset = (DWORD*)calloc(MAP_CELLS, sizeof(DWORD));
        size = 65536;
        words = (DWORD*)malloc(size * sizeof(DWORD));
        used = 1;
        return offset && words;
    }
    void Free()
    {
        free(offset);
        free(words);
        offset = words = NULL;
    }
    // Room for `n` more words; NULL when the block cannot grow.
    DWORD* Reserve(size_t n)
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
};

// Builds the cell containing `value`: the palette entries that can be the nearest of some
// colour in the cell, in palette order. Returns its offset, 0 without memory.
DWORD BuildCell(CellCache* cache, const CellPalette* pal, const int value[3])
{
    const int low[3] = {value[0] & ~7, value[1] & ~7, value[2] & ~7};
    // Room for whole vectors of the padded palette past the candidates.
    DWORD* w = cache->Reserve(1 + (size_t)pal->padded);
    if (!w)
        return 0;
    const DWORD count = TextureVector().cellCandidates(pal, low, w + 1);
    w[0] = count;
    const DWORD at = (DWORD)cache->used;
    cache->used += 1 + count;
    return at;
}

} // namespace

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
    const int* pal[3] = {cells.red, cells.green, cells.blue};

    // Two error rows of width + 1 entries (red, green, blue), used in turn.
    int(*rows)[3] = (int(*)[3])calloc((size_t)(w + 1) * 2, sizeof(int[3]));
    CellCache cache;
    if (!rows || !cache.Init())
    {
        free(rows);
        cache.Free();
        TextureDebug("MapBitmapToPalette : Not enough memory\n");
        return FALSE;
    }
    int(*above)[3] = rows;
    int(*below)[3] = rows + (w + 1);
    BOOL ok = TRUE;

    for (LONG y = 0; y < h && ok; y++)
    {
        const BYTE* p = (const BYTE*)colour->bmBits + (size_t)y * colour->bmWidthBytes;
        BYTE* out = indices + (size_t)y * w;
        int right[3] = {0, 0, 0};
        int lastNumber = -1;
        DWORD lastAt = 0;
        below[0][0] = below[0][1] = below[0][2] = 0;
        for (LONG x = 0; x < w; x++, p += 3)
        {
            int v[3];
            const BYTE src[3] = {p[2], p[1], p[0]};
            for (int c = 0; c < 3; c++)
            {
                int t = src[c] + above[x][c] + right[c];
                v[c] = t < 0 ? 0 : (t > 255 ? 255 : t);
            }
            const int number = (v[0] >> 3) | (v[1] >> 3) << 5 | (v[2] >> 3) << 10;
            // Neighbouring pixels often share a cell: its candidates are then at hand.
            DWORD at = number == lastNumber ? lastAt : cache.offset[number];
            if (!at)
            {
                at = BuildCell(&cache, &cells, v);
                if (!at)
                {
                    TextureDebug("MapBitmapToPalette : Not enough memory\n");
                    ok = FALSE;
                    break;
                }
                cache.offset[number] = at;
            }
            lastNumber = number;
            lastAt = at;
            // The candidate nearest to the value, the first one on ties (a lone candidate is
            // the answer as it is).
            const DWORD* cand = cache.words + at;
            const DWORD count = cand[0];
            int best = (int)(cand[1] & 0xFF), bestD = 0x7FFFFFFF;
            for (DWORD k = 1; k <= count && count > 1; k++)
            {
                const DWORD e = cand[k];
                const int dr = v[0] - (int)((e >> 8) & 0xFF), dg = v[1] - (int)((e >> 16) & 0xFF);
                const int db = v[2] - (int)(e >> 24);
                const int d = dr * dr + dg * dg + db * db;
                if (d < bestD)
                {
                    bestD = d;
                    best = (int)(e & 0xFF);
                }
            }
            out[x] = (BYTE)best;
            for (int c = 0; c < 3; c++)
            {
                int e = v[c] - pal[c][best];
                e = e < -32 ? -32 : (e > 32 ? 32 : e);
                int d = e / 4, q = 3 * e / 8;
                right[c] = e - d - q;
                below[x][c] += q;
                below[x + 1][c] = d;
            }
        }
        int(*t)[3] = above;
        above = below;
        below = t;
    }

    cache.Free();
    free(rows);
    return ok;
}
