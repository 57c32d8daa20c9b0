// raster_write.cpp: the last stage of the plain pipeline: blending with the colour buffer,
// dithering and writing in every colour format, and its choice for a draw.
#include "raster_stage.h"

// 4x4 ordered dither thresholds, 0..15.
static const uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Returns pixel i as a packed colour with red, green and blue at bits 16, 8 and 0. Alpha comes
// back as 255 in each format, so blend factors that depend on target alpha see a fully opaque
// target.
template <int FMT> static inline uint32_t ColorRead(const BYTE* p, int i)
{
    switch (FMT)
    {
        case RASTER_COLOR_RGB565:
        {
            // Repeating the top bits below widens the full range evenly: 31 becomes 248 | 7 = 255
            // and 0 stays 0, where a plain shift would stop at 248.
            uint32_t c = ((const uint16_t*)p)[i];
            uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
            return Pack(255, (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
        }
        case RASTER_COLOR_RGB555:
        {
            uint32_t c = ((const uint16_t*)p)[i];
            uint32_t r = (c >> 10) & 31, g = (c >> 5) & 31, b = c & 31;
            return Pack(255, (r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
        }
        // Bytes lie in memory as blue, green, red, the same order ColorWrite stores them in.
        case RASTER_COLOR_RGB888:
            return Pack(255, p[i * 3 + 2], p[i * 3 + 1], p[i * 3]);
        default:
            return ((const uint32_t*)p)[i] | 0xff000000u;
    }
}

// Ordered dither of one channel of `bits` bits (5 or 6), threshold d in 0..15. The values the
// target holds exactly are those ColorRead widens to, k << (8 - bits) with its top bits
// repeated below; taking the repeated bits away first leaves k in the top bits and, below
// them, only the part the target cannot hold, so a colour read back from the target is
// written back unchanged and the threshold spreads only the rest.
template <int BITS> static inline uint32_t DitherChannel(uint32_t v, int d)
{
    // With 5 bits, v = 100 becomes 97; thresholds 14 and 15 add 7 and reach 104, which gives level
    // 13, while the other fourteen give 12. The sum can't leave the byte: 255 becomes 248, and the
    // largest addition is 7.
    v -= v >> BITS;
    return v + ((uint32_t)d >> (BITS - 4));
}

// Packs the low 24 bits of c into the target format; the alpha of c is dropped. The threshold d
// matters only for the 16-bit formats, and only when DITHER is set.
template <int FMT, bool DITHER> static inline void ColorWrite(BYTE* p, int i, uint32_t c, int d)
{
    uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    switch (FMT)
    {
        case RASTER_COLOR_RGB565:
            if (DITHER)
            {
                r = DitherChannel<5>(r, d);
                g = DitherChannel<6>(g, d);
                b = DitherChannel<5>(b, d);
            }
            ((uint16_t*)p)[i] = (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            break;
        case RASTER_COLOR_RGB555:
            if (DITHER)
            {
                r = DitherChannel<5>(r, d);
                g = DitherChannel<5>(g, d);
                b = DitherChannel<5>(b, d);
            }
            ((uint16_t*)p)[i] = (uint16_t)(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
            break;
        case RASTER_COLOR_RGB888:
            p[i * 3] = (BYTE)b;
            p[i * 3 + 1] = (BYTE)g;
            p[i * 3 + 2] = (BYTE)r;
            break;
        // The top byte is stored as zero; ColorRead puts 255 there again when the pixel is read
        // back.
        default:
            ((uint32_t*)p)[i] = c & 0x00ffffffu;
            break;
    }
}

// One factor array for all pixels of the span, per channel.
static void BlendFactor(D3DBLEND f, int n, const uint32_t* src, const uint32_t* dst, uint32_t* out)
{
    // Each factor is packed like a colour, one byte per channel with 255 standing for one, so
    // Write can multiply channel by channel without knowing which mode was chosen.
    switch (f)
    {
        case D3DBLEND_ZERO:
            for (int i = 0; i < n; i++)
                out[i] = 0;
            break;
        case D3DBLEND_ONE:
            for (int i = 0; i < n; i++)
                out[i] = 0xffffffffu;
            break;
        case D3DBLEND_SRCCOLOR:
            memcpy(out, src, n * sizeof(uint32_t));
            break;
        case D3DBLEND_INVSRCCOLOR:
            // Inverting the bits gives 255 - x in each channel at once, with no borrow between
            // channels.
            for (int i = 0; i < n; i++)
                out[i] = ~src[i];
            break;
        case D3DBLEND_SRCALPHA:
            for (int i = 0; i < n; i++)
                out[i] = (src[i] >> 24) * 0x01010101u;
            break;
        case D3DBLEND_INVSRCALPHA:
            for (int i = 0; i < n; i++)
                out[i] = (255 - (src[i] >> 24)) * 0x01010101u;
            break;
        case D3DBLEND_DESTALPHA:
            for (int i = 0; i < n; i++)
                out[i] = (dst[i] >> 24) * 0x01010101u;
            break;
        case D3DBLEND_INVDESTALPHA:
            for (int i = 0; i < n; i++)
                out[i] = (255 - (dst[i] >> 24)) * 0x01010101u;
            break;
        case D3DBLEND_DESTCOLOR:
            memcpy(out, dst, n * sizeof(uint32_t));
            break;
        case D3DBLEND_INVDESTCOLOR:
            for (int i = 0; i < n; i++)
                out[i] = ~dst[i];
            break;
        case D3DBLEND_SRCALPHASAT:
            for (int i = 0; i < n; i++)
            {
                // The colour factor is the smaller of source alpha and inverse target alpha, and
                // the alpha factor is one. As ColorRead reports a target alpha of 255, ad is 0
                // here and the source colour contributes nothing.
                uint32_t as = src[i] >> 24, ad = 255 - (dst[i] >> 24);
                out[i] = 0xff000000u | ((as < ad ? as : ad) * 0x010101u);
            }
            break;
        // A mode not listed above acts as a factor of one.
        default:
            for (int i = 0; i < n; i++)
                out[i] = 0xffffffffu;
            break;
    }
}

// Format, blend kind and dithering are template parameters, so their tests are constant within
// each instance and cost nothing per pixel.
template <int FMT, int BLEND, bool DITHER> static void Write(const RasterPipeline* p, RasterSpan* s)
{
    const int n = s->n;
    // Points at the span's first pixel, not at the start of the scanline: it is indexed by i
    // alone, while the dither column needs x0 + i to keep the pattern fixed to the target across
    // spans.
    BYTE* row = s->colorRow;
    const uint8_t* bayer = kBayer[s->y & 3];
    int x0 = s->x;
    if (BLEND == RASTER_BLEND_GENERIC)
    {
        // The whole span is read, dead pixels included, because BlendFactor works on all n
        // entries; the loop below skips the dead ones.
        for (int i = 0; i < n; i++)
            s->dst[i] = ColorRead<FMT>(row, i);
        D3DBLEND sb = p->state->srcBlend, db = p->state->dstBlend;
        // These two modes name a pair of factors by themselves, so the state's dstBlend is
        // ignored.
        if (sb == D3DBLEND_BOTHSRCALPHA)
        {
            sb = D3DBLEND_SRCALPHA;
            db = D3DBLEND_INVSRCALPHA;
        }
        else if (sb == D3DBLEND_BOTHINVSRCALPHA)
        {
            sb = D3DBLEND_INVSRCALPHA;
            db = D3DBLEND_SRCALPHA;
        }
        BlendFactor(sb, n, s->color, s->dst, s->srcFactor);
        BlendFactor(db, n, s->color, s->dst, s->dstFactor);
    }
    long written = 0;
    for (int i = 0; i < n; i++)
    {
        // A pixel that is not live leaves the target untouched and isn't counted.
        if (!s->live[i])
            continue;
        uint32_t c = s->color[i];
        if (BLEND == RASTER_BLEND_ADD)
            c = AddRGB(c, ColorRead<FMT>(row, i));
        else if (BLEND == RASTER_BLEND_ALPHA)
        {
            // With a = 128, source 200 and target 100 give about 100 + 50 = 150. The sum is
            // clamped so it can't spill into the next channel when packed.
            uint32_t d = ColorRead<FMT>(row, i);
            uint32_t a = c >> 24;
            uint32_t r = Mul8((c >> 16) & 255, a) + Mul8((d >> 16) & 255, 255 - a);
            uint32_t g = Mul8((c >> 8) & 255, a) + Mul8((d >> 8) & 255, 255 - a);
            uint32_t b = Mul8(c & 255, a) + Mul8(d & 255, 255 - a);
            c = Pack(255, r > 255 ? 255 : r, g > 255 ? 255 : g, b > 255 ? 255 : b);
        }
        else if (BLEND == RASTER_BLEND_GENERIC)
        {
            uint32_t d = s->dst[i], fs = s->srcFactor[i], fd = s->dstFactor[i], out = 0;
            for (int ch = 0; ch < 32; ch += 8)
            {
                // The two factors may add up to more than one: with ONE and ONE, 200 and 100 make
                // 300, which is clamped to 255.
                uint32_t v = Mul8((c >> ch) & 255, (fs >> ch) & 255) +
                             Mul8((d >> ch) & 255, (fd >> ch) & 255);
                out |= (v > 255 ? 255 : v) << ch;
            }
            c = out;
        }
        ColorWrite<FMT, DITHER>(row, i, c, bayer[(x0 + i) & 3]);
        written++;
    }
    ((RasterPipeline*)p)->pixelsWritten += written;
}

// Turns the run-time blend kind into a matching instance of Write; any kind not listed gets the
// generic one, which handles all factor pairs.
template <int FMT, bool DITHER> static RasterStageFn PickWriteBlend(int blend)
{
    switch (blend)
    {
        case RASTER_BLEND_NONE:
            return Write<FMT, RASTER_BLEND_NONE, DITHER>;
        case RASTER_BLEND_ADD:
            return Write<FMT, RASTER_BLEND_ADD, DITHER>;
        case RASTER_BLEND_ALPHA:
            return Write<FMT, RASTER_BLEND_ALPHA, DITHER>;
        default:
            return Write<FMT, RASTER_BLEND_GENERIC, DITHER>;
    }
}

// The kind of blend the pair of factors makes.
static RasterBlendKind BlendKindOf(const RasterState* st)
{
    if (!st->alphaBlend)
        return RASTER_BLEND_NONE;
    // One and zero simply replace the target, so the pixel need not be read.
    if (st->srcBlend == D3DBLEND_ONE && st->dstBlend == D3DBLEND_ZERO)
        return RASTER_BLEND_NONE;
    if (st->srcBlend == D3DBLEND_ONE && st->dstBlend == D3DBLEND_ONE)
        return RASTER_BLEND_ADD;
    // BOTHSRCALPHA matches whatever dstBlend holds, since it implies the inverse factor for the
    // target.
    if ((st->srcBlend == D3DBLEND_SRCALPHA && st->dstBlend == D3DBLEND_INVSRCALPHA) ||
        st->srcBlend == D3DBLEND_BOTHSRCALPHA)
        return RASTER_BLEND_ALPHA;
    // BOTHINVSRCALPHA also ends here, and Write resolves it into its pair.
    return RASTER_BLEND_GENERIC;
}

// Sets blendKind and write together. The choice is made from st, but the generic Write takes its
// factors from p->state when it runs, so both must describe the same blending.
void RasterChooseWrite(RasterPipeline* p, const RasterTarget* target, const RasterState* st)
{
    const RasterBlendKind blend = BlendKindOf(st);
    p->blendKind = blend;
    const bool dither = st->dither != 0;
    switch (target->colorFormat)
    {
        case RASTER_COLOR_RGB565:
            p->write = dither ? PickWriteBlend<RASTER_COLOR_RGB565, true>(blend)
                              : PickWriteBlend<RASTER_COLOR_RGB565, false>(blend);
            break;
        case RASTER_COLOR_RGB555:
            p->write = dither ? PickWriteBlend<RASTER_COLOR_RGB555, true>(blend)
                              : PickWriteBlend<RASTER_COLOR_RGB555, false>(blend);
            break;
        // Eight bits per channel hold the colour exactly, so the dither setting is ignored here
        // and for the 32-bit format below.
        case RASTER_COLOR_RGB888:
            p->write = PickWriteBlend<RASTER_COLOR_RGB888, false>(blend);
            break;
        default:
            p->write = PickWriteBlend<RASTER_COLOR_XRGB8888, false>(blend);
            break;
    }
}
