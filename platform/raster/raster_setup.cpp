// raster_setup.cpp: from primitives to spans. Triangles are walked row by row with the
// top-left fill rule; points and lines become one-pixel spans. Pixels are sampled at their
// integer coordinates: pixel (x, y) covers the square from (x - 0.5, y - 0.5) to
// (x + 0.5, y + 0.5), and its attributes are the values at (x, y).
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <utility>
#include "raster_internal.h"

namespace
{

// Attributes go four at a time (RA_PADDED is a multiple of four).
typedef double Double4 __attribute__((vector_size(32)));
typedef float Float4 __attribute__((vector_size(16)));
constexpr int kQuads = RA_PADDED / 4;

// A vertex ready for set-up: position snapped to 1/16 pixel, attributes as floats.
struct SetupVertex
{
    double x, y;
    int64_t xi, yi;     // the same in 1/16 pixel
    float a[RA_PADDED]; // the last one unused, zero
    D3DCOLOR diffuse, specular;
};

// Rounds to the nearest integer, halves to even (as nearbyint in the default mode), for
// |x| < 2^51: adding and taking away 1.5 * 2^52 leaves no fraction bits.
inline int64_t RoundToInt(double x)
{
    const double magic = 6755399441055744.0;
    return (int64_t)((x + magic) - magic);
}

bool Prepare(const D3DTLVERTEX* v, SetupVertex* out)
{
    if (!isfinite(v->sx) || !isfinite(v->sy) || !isfinite(v->sz) || !isfinite(v->rhw) ||
        !(v->rhw > 0.0f) || !isfinite(v->tu) || !isfinite(v->tv))
        return false;
    // Far outside any target: treated like a non-finite vertex rather than risking overflow.
    if (fabsf(v->sx) > 1.0e7f || fabsf(v->sy) > 1.0e7f)
        return false;
    out->xi = RoundToInt((double)v->sx * 16.0);
    out->yi = RoundToInt((double)v->sy * 16.0);
    out->x = (double)out->xi / 16.0;
    out->y = (double)out->yi / 16.0;
    float q = v->rhw;
    out->a[RA_Z] = v->sz;
    out->a[RA_Q] = q;
    out->a[RA_UQ] = v->tu * q;
    out->a[RA_VQ] = v->tv * q;
    out->a[RA_R] = (float)RGBA_GETRED(v->color);
    out->a[RA_G] = (float)RGBA_GETGREEN(v->color);
    out->a[RA_B] = (float)RGBA_GETBLUE(v->color);
    out->a[RA_A] = (float)RGBA_GETALPHA(v->color);
    out->a[RA_SR] = (float)RGBA_GETRED(v->specular);
    out->a[RA_SG] = (float)RGBA_GETGREEN(v->specular);
    out->a[RA_SB] = (float)RGBA_GETBLUE(v->specular);
    out->a[RA_COUNT] = 0.0f;
    out->diffuse = v->color;
    out->specular = v->specular;
    return true;
}

// floor(a / b) for b > 0: a double estimate (integer division is slow), truncated, made
// exact.
inline int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = (int64_t)((double)a / (double)b);
    int64_t r = a - q * b;
    while (r < 0)
    {
        q--;
        r += b;
    }
    while (r >= b)
    {
        q++;
        r -= b;
    }
    return q;
}

// An edge walked down the rows, in exact integer arithmetic on the 1/16-pixel positions:
// First() is the first pixel whose sample point lies at or right of the edge on the current
// row, that is ceil(x) for the edge's x at the row's y. The edge is always walked from its
// upper end, so two triangles sharing it find the same pixels.
struct EdgeWalk
{
    int64_t q, r, dq, dr, d;

    void Init(const SetupVertex& a, const SetupVertex& b, int y) // a above b
    {
        int64_t dx = b.xi - a.xi, dy = b.yi - a.yi;
        d = 16 * dy;
        int64_t yc = 16 * (int64_t)y;
        int64_t num = a.xi * dy + (yc - a.yi) * dx;
        q = FloorDiv(num, d);
        r = num - q * d;
        int64_t step = 16 * dx;
        dq = FloorDiv(step, d);
        dr = step - dq * d;
    }
    int First() const { return (int)(q + (r > 0)); }
    // Without a branch: whether the remainder carries follows the edge's slope from row to
    // row, which a prediction gets wrong about as often as right.
    void Step()
    {
        q += dq;
        r += dr;
        const int64_t carry = -(int64_t)(r >= d);
        r -= d & carry;
        q -= carry;
    }
};

// The first row at or below a 1/16-pixel y: ceil(yi / 16).
inline int FirstRow(int64_t yi)
{
    return (int)-((-yi) >> 4); // the shift of a signed value floors
}

struct Rasteriser
{
    const RasterTarget* target;
    const RasterState* state;
    RasterPipeline pipe;
    float step[RA_PADDED], stepY[RA_PADDED]; // of the current primitive, per pixel and row
    // With a batch kernel, spans of the draw shaded the same way queue up in `batch`;
    // otherwise each runs at once in `span`.
    RasterSpan span;
    RasterBatch batch;
    int batchPrim; // the current primitive's slot in the batch, or -1 before its first span
    int primFirstSpan; // the batch's first span of the current primitive (with batchPrim)
    // Quads of attributes the current primitive's shading reads, from the first: position
    // and texture; Gouraud colours; specular colours. The others are left zero in a span's
    // start values (and stale in a batch's), and cost nothing a row.
    int quads;
    int clipX0, clipY0, clipX1, clipY1; // viewport, exclusive right and bottom
    int rowFirst, rowEnd; // only the rows of [rowFirst, rowEnd) are drawn (inside the viewport)
    bool someRows;        // fewer rows than the viewport's

    void Init(const RasterTarget* t, const RasterState* s, int first, int end)
    {
        target = t;
        state = s;
        rowFirst = first;
        rowEnd = end;
        batch.count = batch.lanes = batch.prims = 0;
        batchPrim = -1;
        quads = kQuads;
        clipX0 = s->viewX < 0 ? 0 : s->viewX;
        clipY0 = s->viewY < 0 ? 0 : s->viewY;
        clipX1 = s->viewX + s->viewWidth;
        clipY1 = s->viewY + s->viewHeight;
        if (clipX1 > t->width)
            clipX1 = t->width;
        if (clipY1 > t->height)
            clipY1 = t->height;
        if (rowFirst < clipY0)
            rowFirst = clipY0;
        if (rowEnd > clipY1)
            rowEnd = clipY1;
        someRows = rowFirst > clipY0 || rowEnd < clipY1;
    }

    // Whether row y is this thread's and inside the viewport.
    bool OwnsRow(int y) const { return y >= rowFirst && y < rowEnd; }

    // Runs pixels [x0, x1) of row y (one of this thread's), in chunks, from attribute values
    // at pixel x0 and the steps in `step` and `stepY`.
    void Span(int y, int x0, int x1, const Float4* start)
    {
        if (pipe.fusedBatch)
        {
            Queue(y, x0, x1, start);
            return;
        }
        const int cb = RasterColorBytes(target->colorFormat);
        const int db = RasterDepthBytes(target->depthFormat);
        RasterSpan& s = span;
        memcpy(s.step, step, sizeof(step));
        memcpy(s.stepY, stepY, sizeof(stepY));
        for (int x = x0; x < x1; x += RASTER_CHUNK)
        {
            int n = x1 - x < RASTER_CHUNK ? x1 - x : RASTER_CHUNK;
            Float4 at[kQuads];
            StartAt(at, start, x - x0);
            memcpy(s.start, at, sizeof(at));
            s.x = x;
            s.y = y;
            s.n = n;
            s.colorRow = target->color + (size_t)y * target->colorPitch + (size_t)x * cb;
            s.depthRow = target->depth
                             ? target->depth + (size_t)y * target->depthPitch + (size_t)x * db
                             : nullptr;
            RasterRunSpan(&pipe, &s);
        }
    }

    // Values `off` pixels right of `start`.
    void StartAt(Float4* out, const Float4* start, int off) const
    {
        for (int i = 0; i < kQuads; i++)
        {
            if (i >= quads)
                out[i] = Float4{};
            else if (off == 0)
                out[i] = start[i];
            else
            {
                Float4 d;
                memcpy(&d, step + 4 * i, sizeof(d));
                out[i] = start[i] + d * (float)off;
            }
        }
    }

    // True when pixels [x, x + n) of row y would share a sixteen-pixel group with a queued
    // span covering one of them. Only the last spans can reach the group of the next lane,
    // and only those of earlier primitives can cover a pixel of the current one's (its rows
    // and a row's chunks do not overlap).
    bool Conflicts(int y, int x, int n) const
    {
        const int group = batch.lanes >> 4;
        for (int s = (batchPrim < 0 ? batch.count : primFirstSpan) - 1; s >= 0; s--)
        {
            if ((batch.first[s] + batch.n[s] - 1) >> 4 < group)
                break;
            if (batch.y[s] == y && x < batch.x[s] + batch.n[s] && batch.x[s] < x + n)
                return true;
        }
        return false;
    }

    void Queue(int y, int x0, int x1, const Float4* start)
    {
        for (int x = x0; x < x1; x += RASTER_CHUNK)
        {
            int n = x1 - x < RASTER_CHUNK ? x1 - x : RASTER_CHUNK;
            if (batch.count && Conflicts(y, x, n))
                Flush();
            if (batchPrim < 0)
            {
                batchPrim = batch.prims++;
                primFirstSpan = batch.count;
                for (int k = 0; k < RA_PADDED; k++)
                {
                    batch.step[k][batchPrim] = step[k];
                    batch.stepY[k][batchPrim] = stepY[k];
                }
            }
            const int s = batch.count++;
            batch.x[s] = x;
            batch.y[s] = y;
            batch.n[s] = n;
            batch.first[s] = batch.lanes;
            batch.prim[s] = batchPrim;
            batch.lanes += n;
            // The values of StartAt, each quad stored from its register.
            const float off = (float)(x - x0);
            for (int i = 0; i < kQuads && i < quads; i++)
            {
                Float4 d;
                memcpy(&d, step + 4 * i, sizeof(d));
                const Float4 v = x == x0 ? start[i] : start[i] + d * off;
                batch.start[4 * i][s] = v[0];
                batch.start[4 * i + 1][s] = v[1];
                batch.start[4 * i + 2][s] = v[2];
                batch.start[4 * i + 3][s] = v[3];
            }
            if (batch.count == RASTER_BATCH)
                Flush();
        }
    }

    // Runs the queued spans: when the batch is full, at the end of the draw, before the
    // shading state changes and before a span that would share a group and a pixel with one.
    void Flush()
    {
        if (batch.count)
        {
            pipe.fusedBatch(&pipe, &batch);
            batch.count = batch.lanes = batch.prims = 0;
            batchPrim = -1;
        }
    }

    void Pixel(int x, int y, const float* a)
    {
        if (x < clipX0 || x >= clipX1 || !OwnsRow(y))
            return;
        memset(step, 0, sizeof(step));
        memset(stepY, 0, sizeof(stepY));
        batchPrim = -1;
        quads = kQuads;
        Float4 start[kQuads];
        memcpy(start, a, sizeof(start));
        Span(y, x, x + 1, start);
        Flush();
    }

    // Flat colours from one vertex: shading fills them without interpolating, and a white
    // one under a modulating stage leaves the texture as it is.
    void SetFlat(const SetupVertex& v)
    {
        if (pipe.whiteIsCopy && v.diffuse == 0xffffffffu)
            SetShading(state->specular ? pipe.shadeFlat : nullptr, RasterCombineCopy, v.diffuse,
                       v.specular & 0x00ffffffu);
        else
            SetShading(pipe.shadeFlat, pipe.combineBase, v.diffuse, v.specular & 0x00ffffffu);
    }

    // Queued spans run with the shading they were made for.
    void SetShading(RasterStageFn shade, RasterStageFn combine, uint32_t diffuse,
                    uint32_t specular)
    {
        if (batch.count && (pipe.shade != shade || pipe.combine != combine ||
                        pipe.flatDiffuse != diffuse || pipe.flatSpecular != specular))
            Flush();
        pipe.shade = shade;
        pipe.combine = combine;
        pipe.flatDiffuse = diffuse;
        pipe.flatSpecular = specular;
    }

    void Point(const SetupVertex& v)
    {
        SetFlat(v);
        // A one-pixel square centred on the vertex, under the same fill rule: the pixel whose
        // sample point lies in [x - 0.5, x + 0.5) on both axes.
        Pixel((int)ceil(v.x - 0.5), (int)ceil(v.y - 0.5), v.a);
    }

    // A line stepped along its major axis; a pixel per column (or row) whose sample point
    // lies in [start, end), on the row (or column) nearest the line there, plus the end pixel
    // when the last-pixel state asks for it.
    void Line(const SetupVertex& a, const SetupVertex& b, bool last)
    {
        SetFlat(a);
        if (!pipe.flat)
            SetShading(pipe.shadeGouraud, pipe.combineBase, pipe.flatDiffuse, pipe.flatSpecular);
        double dx = b.x - a.x, dy = b.y - a.y;
        bool xMajor = fabs(dx) >= fabs(dy);
        double len = xMajor ? dx : dy;
        if (len == 0.0)
            return;
        double s0 = xMajor ? a.x : a.y, s1 = xMajor ? b.x : b.y;
        int step = len > 0 ? 1 : -1;
        int i0, i1; // first pixel, one past the last
        if (step > 0)
        {
            i0 = (int)ceil(s0);
            i1 = (int)ceil(s1);
        }
        else
        {
            i0 = (int)floor(s0);
            i1 = (int)floor(s1);
        }
        if (last)
            i1 += step;
        float attr[RA_PADDED] = {};
        for (int i = i0; i != i1; i += step)
        {
            double t = ((double)i - s0) / len;
            if (t < 0.0)
                t = 0.0;
            if (t > 1.0)
                t = 1.0;
            double minor = xMajor ? a.y + dy * t : a.x + dx * t;
            int m = (int)floor(minor + 0.5);
            for (int k = 0; k < RA_COUNT; k++)
                attr[k] = (float)(a.a[k] + (b.a[k] - a.a[k]) * t);
            if (xMajor)
                Pixel(i, m, attr);
            else
                Pixel(m, i, attr);
        }
    }

    // Whether the triangle is drawn at all (not degenerate, not culled), and its fill modes
    // that draw it as points or lines; false when nothing is left to fill.
    inline __attribute__((always_inline)) bool Fills(const SetupVertex& v0, const SetupVertex& v1,
                                                     const SetupVertex& v2, double area)
    {
        if (area == 0.0)
            return false;
        // Screen y grows downwards: a positive area is clockwise as seen.
        if (state->cullMode == D3DCULL_CCW && area < 0.0)
            return false;
        if (state->cullMode == D3DCULL_CW && area > 0.0)
            return false;
        if (state->fillMode == D3DFILL_POINT)
        {
            Point(v0);
            Point(v1);
            Point(v2);
            return false;
        }
        if (state->fillMode == D3DFILL_WIREFRAME)
        {
            Line(v0, v1, false);
            Line(v1, v2, false);
            Line(v2, v0, false);
            return false;
        }
        // No row of this thread's inside the viewport: nothing to set up. (The same rows as the
        // walk below.)
        if (someRows)
        {
            int64_t top = v0.yi < v1.yi ? v0.yi : v1.yi, bottom = v0.yi > v1.yi ? v0.yi : v1.yi;
            top = v2.yi < top ? v2.yi : top;
            bottom = v2.yi > bottom ? v2.yi : bottom;
            if (FirstRow(bottom) <= rowFirst || FirstRow(top) >= rowEnd)
                return false;
        }
        return true;
    }

    // Colours the same at all three vertices interpolate to themselves: shaded as flat.
    inline __attribute__((always_inline)) void ShadeTriangle(const SetupVertex& v0,
                                                             const SetupVertex& v1,
                                                             const SetupVertex& v2,
                                                             const SetupVertex& flat)
    {
        bool uniform =
            v0.diffuse == v1.diffuse && v1.diffuse == v2.diffuse &&
            (!state->specular ||
             (((v0.specular ^ v1.specular) | (v1.specular ^ v2.specular)) & 0x00ffffffu) == 0);
        if (pipe.flat || uniform)
        {
            SetFlat(pipe.flat ? flat : v0);
            quads = 1;
        }
        else
        {
            SetShading(pipe.shadeGouraud, pipe.combineBase, pipe.flatDiffuse, pipe.flatSpecular);
            quads = state->specular ? 3 : 2;
        }
    }

    // Plane equations: a(x, y) = a0 + dadx (x - x0) + dady (y - y0), for every attribute
    // (four at a time; those the pipeline does not use cost little); the steps per pixel and
    // row go to `step` and `stepY` as floats.
    struct Planes
    {
        Double4 a0[kQuads], dadx[kQuads], dady[kQuads];
    };
    inline __attribute__((always_inline)) void SetupPlanes(const SetupVertex& v0,
                                                           const SetupVertex& v1,
                                                           const SetupVertex& v2, double area,
                                                           Planes* pl)
    {
        const double ex1 = v1.x - v0.x, ey1 = v1.y - v0.y, ex2 = v2.x - v0.x, ey2 = v2.y - v0.y;
        const double inv = 1.0 / area;
        for (int i = 0; i < kQuads; i++)
        {
            Float4 f0, f1, f2;
            memcpy(&f0, v0.a + 4 * i, sizeof(f0));
            memcpy(&f1, v1.a + 4 * i, sizeof(f1));
            memcpy(&f2, v2.a + 4 * i, sizeof(f2));
            pl->a0[i] = __builtin_convertvector(f0, Double4);
            Double4 d1 = __builtin_convertvector(f1, Double4) - pl->a0[i];
            Double4 d2 = __builtin_convertvector(f2, Double4) - pl->a0[i];
            pl->dadx[i] = (d1 * ey2 - d2 * ey1) * inv;
            pl->dady[i] = (d2 * ex1 - d1 * ex2) * inv;
            Float4 sx = __builtin_convertvector(pl->dadx[i], Float4);
            Float4 sy = __builtin_convertvector(pl->dady[i], Float4);
            memcpy(step + 4 * i, &sx, sizeof(sx));
            memcpy(stepY + 4 * i, &sy, sizeof(sy));
        }
    }

    // The rows of a triangle from its first in this thread's rows: its long edge (top to
    // bottom) and its short edges (top to middle, then middle to bottom). The attributes at a
    // row's first pixel come from the planes at that row directly, so a row's values do not
    // depend on where the walk began: any split of the rows gives the same pixels, and
    // starting low in a tall triangle costs no more than starting at its top.
    struct Walk
    {
        const SetupVertex *t, *m, *b; // sorted by y
        bool midLeft;                 // the middle vertex left of the long edge
        bool upper;                   // on the short edge from the top
        int yStart, yMid, yEnd;
        EdgeWalk longEdge, shortEdge;
    };

    // The vertices by y, the rows to walk (false: none) and the edges at the first.
    inline __attribute__((always_inline)) bool StartWalk(const SetupVertex& v0,
                                                         const SetupVertex& v1,
                                                         const SetupVertex& v2,
                                                         Walk* w)
    {
        const SetupVertex* t = &v0;
        const SetupVertex* m = &v1;
        const SetupVertex* b = &v2;
        if (m->y < t->y)
            std::swap(t, m);
        if (b->y < m->y)
            std::swap(m, b);
        if (m->y < t->y)
            std::swap(t, m);
        // Which side the middle vertex lies on: left when the long edge passes right of it.
        int64_t cross = (b->xi - t->xi) * (m->yi - t->yi) - (m->xi - t->xi) * (b->yi - t->yi);
        w->midLeft = cross > 0;
        w->t = t;
        w->m = m;
        w->b = b;
        w->yStart = FirstRow(t->yi);
        w->yMid = FirstRow(m->yi);
        w->yEnd = FirstRow(b->yi);
        // Far outside the target: clamp before the int conversions above could matter.
        if (w->yStart < clipY0)
            w->yStart = clipY0;
        if (w->yEnd > clipY1)
            w->yEnd = clipY1;
        // Only this thread's rows are walked; the edges are exact at any row.
        if (w->yStart < rowFirst)
            w->yStart = rowFirst;
        if (w->yEnd > rowEnd)
            w->yEnd = rowEnd;
        if (w->yStart >= w->yEnd)
            return false;
        w->longEdge.Init(*t, *b, w->yStart);
        w->upper = w->yStart < w->yMid;
        if (w->upper)
            w->shortEdge.Init(*t, *m, w->yStart);
        else
            w->shortEdge.Init(*m, *b, w->yStart);
        return true;
    }

    // Row y reached: the short edge turns at the middle vertex.
    static inline __attribute__((always_inline)) void EnterRow(Walk* w, int y)
    {
        if (w->upper && y >= w->yMid)
        {
            w->upper = false;
            w->shortEdge.Init(*w->m, *w->b, y);
        }
    }
    static inline __attribute__((always_inline)) void NextRow(Walk* w)
    {
        w->longEdge.Step();
        w->shortEdge.Step();
    }

    // The span of row y between the edges, inside the viewport.
    inline __attribute__((always_inline)) void FillRow(const Walk& w, const Planes& pl, int y,
                                                       const SetupVertex& v0)
    {
        int xs = w.shortEdge.First(), xg = w.longEdge.First();
        int x0 = w.midLeft ? xs : xg, x1 = w.midLeft ? xg : xs;
        if (x0 < clipX0)
            x0 = clipX0;
        if (x1 > clipX1)
            x1 = clipX1;
        if (x0 < x1)
        {
            const double px = x0 - v0.x, py = y - v0.y;
            Float4 start[kQuads] = {};
            for (int i = 0; i < quads; i++)
                start[i] = __builtin_convertvector(
                    pl.a0[i] + pl.dady[i] * py + pl.dadx[i] * px, Float4);
            Span(y, x0, x1, start);
        }
    }

    // Compiled twice: with AVX2 where the processor has it (the plane and row arithmetic
    // vectorises; no multiply-add contraction, so the values are the same) and without.
    RASTER_AVX2_CLONES void
    Triangle(const SetupVertex& v0, const SetupVertex& v1, const SetupVertex& v2,
             const SetupVertex& flat)
    {
        const double area = (v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y);
        if (!Fills(v0, v1, v2, area))
            return;
        ShadeTriangle(v0, v1, v2, flat);
        Planes pl;
        SetupPlanes(v0, v1, v2, area, &pl);
        batchPrim = -1;
        Walk w;
        if (!StartWalk(v0, v1, v2, &w))
            return;
        for (int y = w.yStart; y < w.yEnd; y++)
        {
            EnterRow(&w, y);
            FillRow(w, pl, y, v0);
            NextRow(&w);
        }
    }
};

} // namespace

void RasterDefaultState(RasterState* s, int width, int height)
{
    memset(s, 0, sizeof(*s));
    s->viewWidth = width;
    s->viewHeight = height;
    s->cullMode = D3DCULL_CCW;
    s->shadeMode = D3DSHADE_GOURAUD;
    s->fillMode = D3DFILL_SOLID;
    s->lastPixel = TRUE;
    s->zEnable = FALSE;
    s->zWrite = TRUE;
    s->zFunc = D3DCMP_LESSEQUAL;
    s->alphaFunc = D3DCMP_ALWAYS;
    s->srcBlend = D3DBLEND_ONE;
    s->dstBlend = D3DBLEND_ZERO;
    s->textureFactor = 0xffffffffu;
    s->colorOp = D3DTOP_MODULATE;
    s->colorArg1 = D3DTA_TEXTURE;
    s->colorArg2 = D3DTA_CURRENT;
    s->alphaOp = D3DTOP_SELECTARG1;
    s->alphaArg1 = D3DTA_TEXTURE;
    s->alphaArg2 = D3DTA_CURRENT;
    s->magFilter = D3DTFG_POINT;
    s->minFilter = D3DTFN_POINT;
    s->mipFilter = D3DTFP_NONE;
    s->addressU = D3DTADDRESS_WRAP;
    s->addressV = D3DTADDRESS_WRAP;
}

namespace
{

// The vertices of a draw, by primitive index (through the index list when there is one).
struct Fetch
{
    const D3DTLVERTEX* vertices;
    DWORD vertexCount;
    const WORD* indices;

    bool operator()(DWORD i, SetupVertex* out) const
    {
        DWORD index = indices ? indices[i] : i;
        if (index >= vertexCount)
            return false;
        return Prepare(&vertices[index], out);
    }
};

// Each triangle reuses the two vertices before it; every second one is reversed so that all
// keep the winding of the first. The last three vertices take turns in three slots, without
// copies.
void DrawStrip(Rasteriser& r, const Fetch& fetch, DWORD count)
{
    SetupVertex a, b, c;
    SetupVertex* ring[3] = {&a, &b, &c};
    bool ok[3] = {count > 0 && fetch(0, &a), count > 1 && fetch(1, &b), false};
    for (DWORD i = 2; i < count; i++)
    {
        const int k = (int)(i % 3);
        ok[k] = fetch(i, ring[k]);
        const int k0 = (int)((i - 2) % 3), k1 = (int)((i - 1) % 3);
        if (ok[k0] && ok[k1] && ok[k])
        {
            if (i & 1)
                r.Triangle(*ring[k1], *ring[k0], *ring[k], *ring[k0]);
            else
                r.Triangle(*ring[k0], *ring[k1], *ring[k], *ring[k0]);
        }
    }
}

void DrawFan(Rasteriser& r, const Fetch& fetch, DWORD count)
{
    SetupVertex centre, b, c;
    bool okc = count > 0 && fetch(0, &centre), ok1 = count > 1 && fetch(1, &b);
    for (DWORD i = 2; i < count; i++)
    {
        bool ok2 = fetch(i, &c);
        if (okc && ok1 && ok2)
            r.Triangle(centre, b, c, b);
        b = c;
        ok1 = ok2;
    }
}

void DrawPrimitives(Rasteriser& r, const Fetch& fetch, D3DPRIMITIVETYPE type, DWORD count)
{
    const bool lastPixel = r.state->lastPixel != 0;
    SetupVertex a, b, c;
    switch (type)
    {
        case D3DPT_POINTLIST:
            for (DWORD i = 0; i < count; i++)
                if (fetch(i, &a))
                    r.Point(a);
            break;
        case D3DPT_LINELIST:
            for (DWORD i = 0; i + 1 < count; i += 2)
                if (fetch(i, &a) && fetch(i + 1, &b))
                    r.Line(a, b, lastPixel);
            break;
        case D3DPT_LINESTRIP:
            for (DWORD i = 0; i + 1 < count; i++)
                if (fetch(i, &a) && fetch(i + 1, &b))
                    r.Line(a, b, lastPixel && i + 2 == count);
            break;
        case D3DPT_TRIANGLELIST:
            for (DWORD i = 0; i + 2 < count; i += 3)
                if (fetch(i, &a) && fetch(i + 1, &b) && fetch(i + 2, &c))
                    r.Triangle(a, b, c, a);
            break;
        case D3DPT_TRIANGLESTRIP:
            DrawStrip(r, fetch, count);
            break;
        case D3DPT_TRIANGLEFAN:
            DrawFan(r, fetch, count);
            break;
        default:
            break;
    }
}

} // namespace

long RasterDrawRows(const RasterTarget* target, const RasterState* state, D3DPRIMITIVETYPE type,
                    const D3DTLVERTEX* vertices, DWORD vertexCount, const WORD* indices,
                    DWORD count, int rowFirst, int rowEnd)
{
    if (!target || !target->color || !state || !vertices || state->viewWidth <= 0 ||
        state->viewHeight <= 0)
        return 0;
    static thread_local Rasteriser r; // large span arrays: kept out of the stack
    r.Init(target, state, rowFirst, rowEnd);
    if (r.clipX0 >= r.clipX1 || r.rowFirst >= r.rowEnd)
        return 0;
    RasterBuildPipeline(&r.pipe, target, state);
    DrawPrimitives(r, Fetch{vertices, vertexCount, indices}, type, count);
    r.Flush();
    return r.pipe.pixelsWritten;
}
