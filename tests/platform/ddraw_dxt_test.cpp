// DXT codec: decoding of hand-made blocks, encode/decode round trips with error bounds, edge
// blocks of images whose sides are not multiples of 4.
#include <gtest/gtest.h>

#include <windows.h>
#include <ddraw.h>

#include "codec/dxt_codec.h"
#include "codec/dxt_colour.h"
#include "cpu_levels.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

namespace
{
// Each part must already be 0 to 255, since nothing is masked here and a larger value would spill
// into the channel above. The casts come before the shifts so that an alpha of 128 or more does
// not shift into the sign bit of an int.
DWORD Argb(int a, int r, int g, int b)
{
    return ((DWORD)a << 24) | ((DWORD)r << 16) | ((DWORD)g << 8) | (DWORD)b;
}

// Source rows are packed with no gap: 37 pixels of DXT1 take (37 + 3) / 4 = 10 blocks, a pitch of
// 80 bytes. The output starts as a marker value, so a pixel the decoder leaves unwritten shows up
// as a wrong colour instead of a plausible zero.
std::vector<DWORD> Decode(DWORD fourCC, const std::vector<BYTE>& blocks, DWORD w, DWORD h)
{
    std::vector<DWORD> out(w * h, 0xDEADBEEF);
    DxtDecodeImage(fourCC, blocks.data(), (LONG)(((w + 3) / 4) * DxtBlockBytes(fourCC)), w, h,
                   out.data(), (LONG)(w * 4));
    return out;
}

// Mirror of Decode with the same packed block pitch, so the result of one can go straight into the
// other. The FALSE keeps the source's alpha in use; BlocksOfOneOpacityKeepIt calls the encoder
// directly to pass TRUE.
std::vector<BYTE> Encode(DWORD fourCC, const std::vector<DWORD>& px, DWORD w, DWORD h)
{
    std::vector<BYTE> blocks(DxtLinearSize(fourCC, w, h), 0xCD);
    DxtEncodeImage(fourCC, px.data(), (LONG)(w * 4), w, h, FALSE, blocks.data(),
                   (LONG)(((w + 3) / 4) * DxtBlockBytes(fourCC)));
    return blocks;
}

// Colour block: two R5G6B5 ends and 16 two-bit indices (pixel 0 in the low bits).
void PutColourBlock(BYTE* b, WORD c0, WORD c1, DWORD indices)
{
    // Writes exactly 8 bytes, low byte first. In the 16-byte formats the alpha half comes first,
    // so callers pass the block's address plus 8.
    b[0] = (BYTE)c0;
    b[1] = (BYTE)(c0 >> 8);
    b[2] = (BYTE)c1;
    b[3] = (BYTE)(c1 >> 8);
    for (int i = 0; i < 4; i++)
        b[4 + i] = (BYTE)(indices >> (8 * i));
}

// Indices 0,1,2,3 repeated over the block.
const DWORD kRamp = 0xE4E4E4E4u;

// Peak signal-to-noise ratio in dB from the mean squared error over the channels, higher being
// closer. A mean squared error of about 6.5 gives 10 * log10(65025 / 6.5), or 40 dB. Both images
// need the same size and at least one pixel.
double Psnr(const std::vector<DWORD>& a, const std::vector<DWORD>& b, BOOL alpha)
{
    double se = 0;
    // Channels are counted from the low byte, so three of them are blue, green and red, and alpha
    // joins only as the fourth.
    int channels = alpha ? 4 : 3;
    for (size_t i = 0; i < a.size(); i++)
        for (int c = 0; c < channels; c++)
        {
            int d = (int)((a[i] >> (8 * c)) & 0xFF) - (int)((b[i] >> (8 * c)) & 0xFF);
            se += d * d;
        }
    double mse = se / (a.size() * channels);
    // Identical images would divide by zero, so they get a fixed 99 dB, which passes the minimum
    // bounds used below.
    return mse == 0 ? 99.0 : 10.0 * log10(255.0 * 255.0 / mse);
}

// Reports the worst pixel instead of a mean, because one badly wrong alpha would vanish in an
// average over a large image.
int MaxAlphaError(const std::vector<DWORD>& a, const std::vector<DWORD>& b)
{
    int worst = 0;
    for (size_t i = 0; i < a.size(); i++)
    {
        int d = abs((int)(a[i] >> 24) - (int)(b[i] >> 24));
        worst = d > worst ? d : worst;
    }
    return worst;
}

// A smooth picture: gentle gradients in every channel, alpha included.
std::vector<DWORD> SmoothImage(DWORD w, DWORD h)
{
    // Up to 64x64 no channel wraps: red peaks at 40 + 63 + 126 = 229 and blue falls to 200 - 189 =
    // 11. In the much wider one-row image of BlocksEncodedTogetherMatchBlocksEncodedAlone the mask
    // does wrap, for instance red at x = 216, which puts a sharp jump inside a block.
    std::vector<DWORD> px(w * h);
    for (DWORD y = 0; y < h; y++)
        for (DWORD x = 0; x < w; x++)
            px[y * w + x] = Argb((int)(40 + x + 2 * y) & 0xFF, (int)(30 + 2 * x) & 0xFF,
                                 (int)(200 - 3 * y) & 0xFF, (int)(90 + x + y) & 0xFF);
    return px;
}

// Opaque noise over gradients: blocks that no pair of ends fits well.
std::vector<DWORD> NoisyImage(DWORD w, DWORD h)
{
    // The fixed seed gives the same picture on each run, so the comparisons are repeatable.
    // Unsigned overflow in the generator is well defined and intended.
    std::vector<DWORD> px(w * h);
    uint32_t seed = 12345;
    for (DWORD y = 0; y < h; y++)
        for (DWORD x = 0; x < w; x++)
        {
            seed = seed * 1664525u + 1013904223u;
            // The noise comes from the upper bits of the seed, as the low bits of such a generator
            // repeat quickly. Red and green get 0 to 63 and blue 0 to 31. From x = 49 on, red can
            // pass 255 and wrap, adding harsher edges.
            int r = (int)(x * 4 + (seed >> 26)) & 0xFF;
            int g = (int)(y * 4 + ((seed >> 18) & 63)) & 0xFF;
            int b = (int)((x + y) * 2 + ((seed >> 10) & 31)) & 0xFF;
            px[y * w + x] = Argb(255, r, g, b);
        }
    return px;
}

// Squared distance over blue, green and red; alpha is ignored. The largest result is 3 * 255 * 255
// = 195075, well below the 1 << 30 that the search in BoundingBoxRoundTrip starts from.
int ColourError(DWORD p, DWORD q)
{
    int e = 0;
    for (int c = 0; c < 3; c++)
    {
        int d = (int)((p >> (8 * c)) & 0xFF) - (int)((q >> (8 * c)) & 0xFF);
        e += d * d;
    }
    return e;
}

// The simplest encoder there is: the ends of each block's bounding box, nearest entries.
std::vector<DWORD> BoundingBoxRoundTrip(const std::vector<DWORD>& src, DWORD w, DWORD h)
{
    // Both sides must be multiples of 4, because the loops divide them by 4 without rounding up
    // and would leave out a partial edge block.
    std::vector<BYTE> blocks(DxtLinearSize(FOURCC_DXT1, w, h));
    for (DWORD by = 0; by < h / 4; by++)
        for (DWORD bx = 0; bx < w / 4; bx++)
        {
            // Starting inverted makes the first pixel set both limits. Index 0 is red here, unlike
            // the low-byte-first order in ColourError.
            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            for (DWORD i = 0; i < 16; i++)
            {
                // Pixel i lies at row i / 4, column i % 4 of its block: with by = 1, bx = 2 and i
                // = 6 this reads row 5, column 10.
                DWORD p = src[(by * 4 + i / 4) * w + bx * 4 + i % 4];
                for (int c = 0; c < 3; c++)
                {
                    int v = (int)((p >> (16 - 8 * c)) & 0xFF);
                    lo[c] = v < lo[c] ? v : lo[c];
                    hi[c] = v > hi[c] ? v : hi[c];
                }
            }
            // Truncates to 5, 6 and 5 bits: (200, 100, 50) becomes 25, 25 and 6, packed as 0xCB26.
            // As no field of hi is below that of lo, c0 >= c1, and the block has four colours
            // unless the two are equal.
            WORD c0 = (WORD)(((hi[0] >> 3) << 11) | ((hi[1] >> 2) << 5) | (hi[2] >> 3));
            WORD c1 = (WORD)(((lo[0] >> 3) << 11) | ((lo[1] >> 2) << 5) | (lo[2] >> 3));
            // The four entries, decoded from blocks of one index each.
            DWORD entry[4];
            for (int k = 0; k < 4; k++)
            {
                // Multiplying 0x55555555 by k puts k in all sixteen index fields, for example
                // 0xAAAAAAAA for k = 2. Taking the entries from the decoder means the search below
                // measures against the very colours the final decode will produce.
                std::vector<BYTE> one(8);
                PutColourBlock(one.data(), c0, c1, 0x55555555u * (DWORD)k);
                entry[k] = Decode(FOURCC_DXT1, one, 4, 4)[0];
            }
            DWORD bits = 0;
            for (DWORD i = 0; i < 16; i++)
            {
                DWORD p = src[(by * 4 + i / 4) * w + bx * 4 + i % 4];
                // The strict comparison keeps the lowest index on a tie, so a block whose two ends
                // are equal settles on index 0.
                int best = 1 << 30, bi = 0;
                for (int k = 0; k < 4; k++)
                    if (ColourError(p, entry[k]) < best)
                        best = ColourError(p, entry[k]), bi = k;
                bits |= (DWORD)bi << (2 * i);
            }
            // Blocks are stored row by row, w / 4 to a row and 8 bytes each, which is the layout
            // Decode expects.
            PutColourBlock(&blocks[(by * (w / 4) + bx) * 8], c0, c1, bits);
        }
    return Decode(FOURCC_DXT1, blocks, w, h);
}
} // namespace

// The order of the ends selects the mode: 0xF800 is greater than 0x001F as a number. Entry 2 is
// two thirds of the first end and one third of the second, so red is 2 * 255 / 3 = 170 and blue is
// 85; entry 3 is the reverse.
TEST(DxtDecode, FourColourBlockInterpolatesThirds)
{
    std::vector<BYTE> block(8);
    PutColourBlock(block.data(), 0xF800, 0x001F, kRamp); // red > blue: four colours
    std::vector<DWORD> px = Decode(FOURCC_DXT1, block, 4, 4);
    EXPECT_EQ(px[0], Argb(255, 255, 0, 0));
    EXPECT_EQ(px[1], Argb(255, 0, 0, 255));
    EXPECT_EQ(px[2], Argb(255, 170, 0, 85));
    EXPECT_EQ(px[3], Argb(255, 85, 0, 170));
}

// Swapping the ends of the previous test switches the mode. Entry 2 is then the average, 255 / 2
// truncated to 127, and entry 3 has zero colour as well as zero alpha, so the whole pixel compares
// equal to 0.
TEST(DxtDecode, ThreeColourBlockHasHalfwayAndTransparentBlack)
{
    std::vector<BYTE> block(8);
    PutColourBlock(block.data(), 0x001F, 0xF800, kRamp); // c0 <= c1: three colours
    std::vector<DWORD> px = Decode(FOURCC_DXT1, block, 4, 4);
    EXPECT_EQ(px[0], Argb(255, 0, 0, 255));
    EXPECT_EQ(px[1], Argb(255, 255, 0, 0));
    EXPECT_EQ(px[2], Argb(255, 127, 0, 127));
    EXPECT_EQ(px[3], 0u);
}

// The ends are in the order that means three colours in DXT1, yet thirds are expected: entry 2 is
// two parts blue to one part red, (85, 0, 170), and entry 3 stays opaque.
TEST(DxtDecode, ColourHalfOfDxt3AlwaysUsesFourColours)
{
    std::vector<BYTE> block(16, 0xFF); // alpha nibbles all 15
    PutColourBlock(block.data() + 8, 0x001F, 0xF800, kRamp);
    std::vector<DWORD> px = Decode(FOURCC_DXT3, block, 4, 4);
    EXPECT_EQ(px[2], Argb(255, 85, 0, 170));
    EXPECT_EQ(px[3], Argb(255, 170, 0, 85));
}

TEST(DxtDecode, ExplicitAlphaNibblesLowFirst)
{
    std::vector<BYTE> block(16, 0);
    // Each byte holds two pixels, the earlier one in its low half: i = 3 gives 0x76 for pixels 6
    // and 7. A nibble widens to 8 bits as n * 17, so that 15 reaches 255.
    for (int i = 0; i < 8; i++)
        block[i] = (BYTE)((2 * i) | ((2 * i + 1) << 4)); // pixel p has alpha nibble p
    PutColourBlock(block.data() + 8, 0xFFFF, 0x0000, 0);
    for (DWORD fourCC : {FOURCC_DXT2, FOURCC_DXT3})
    {
        std::vector<DWORD> px = Decode(fourCC, block, 4, 4);
        for (int p = 0; p < 16; p++)
            EXPECT_EQ(px[p] >> 24, (DWORD)(p * 17)) << "pixel " << p;
    }
}

// With a0 > a1 the indices 2 to 7 step in sevenths, truncated: for 200 and 100, index 2 is (6 *
// 200 + 100) / 7 = 185. Otherwise indices 2 to 5 step in fifths, such as (4 * 0 + 255) / 5 = 51,
// and 6 and 7 are fixed at 0 and 255.
TEST(DxtDecode, InterpolatedAlphaEightAndSixValueBlocks)
{
    struct Case
    {
        BYTE a0, a1;
        int expected[8];
    } cases[] = {
        {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
        {200, 100, {200, 100, 185, 171, 157, 142, 128, 114}},
    };
    for (const Case& c : cases)
    {
        std::vector<BYTE> block(16, 0);
        block[0] = c.a0;
        block[1] = c.a1;
        // Pixels 0..7 take indices 0..7, the rest index 0.
        uint64_t bits = 0;
        // Sixteen 3-bit indices fill 48 bits, hence the 64-bit integer. Indices 0 to 7 in order
        // make 0xFAC688, stored low byte first as 88 C6 FA, and the three bytes for the other
        // pixels stay 0.
        for (int i = 0; i < 8; i++)
            bits |= (uint64_t)i << (3 * i);
        for (int i = 0; i < 6; i++)
            block[2 + i] = (BYTE)(bits >> (8 * i));
        PutColourBlock(block.data() + 8, 0xFFFF, 0x0000, 0);
        for (DWORD fourCC : {FOURCC_DXT4, FOURCC_DXT5})
        {
            std::vector<DWORD> px = Decode(fourCC, block, 4, 4);
            for (int i = 0; i < 8; i++)
                EXPECT_EQ((int)(px[i] >> 24), c.expected[i])
                    << "a0 " << (int)c.a0 << " index " << i;
        }
    }
}

// A width of 5 needs two blocks, and the second supplies just column 4. The output pitch is one
// pixel wider than the image, so column 5 keeps its marker only if the decoder clips the second
// block.
TEST(DxtDecode, PartialBlocksWriteOnlyInsideTheImage)
{
    std::vector<BYTE> blocks(2 * 8);
    PutColourBlock(blocks.data(), 0xF800, 0x001F, 0);
    PutColourBlock(blocks.data() + 8, 0xF800, 0x001F, 0x55555555u);
    std::vector<DWORD> out(6 * 3, 0x12345678u);
    DxtDecodeImage(FOURCC_DXT1, blocks.data(), 16, 5, 3, out.data(), 6 * 4); // pitch of 6 pixels
    for (int y = 0; y < 3; y++)
    {
        EXPECT_EQ(out[y * 6 + 0], Argb(255, 255, 0, 0));
        EXPECT_EQ(out[y * 6 + 4], Argb(255, 0, 0, 255));
        EXPECT_EQ(out[y * 6 + 5], 0x12345678u) << "beyond the width";
    }
}

// Sides round up to whole blocks: 1x1 still costs one full block, and 5x9 in DXT3 costs 2 * 3
// blocks of 16 bytes.
TEST(DxtEncode, SizesOfBlocksAndImages)
{
    EXPECT_EQ(DxtBlockBytes(FOURCC_DXT1), 8u);
    EXPECT_EQ(DxtBlockBytes(FOURCC_DXT5), 16u);
    EXPECT_EQ(DxtLinearSize(FOURCC_DXT1, 1, 1), 8u);
    EXPECT_EQ(DxtLinearSize(FOURCC_DXT1, 256, 256), 256u * 256 / 2);
    EXPECT_EQ(DxtLinearSize(FOURCC_DXT3, 5, 9), 2u * 3 * 16);
}

// The sizes cover images smaller than a block, images with partial blocks on the right and bottom,
// and one made of whole blocks. Colour and alpha are bounded separately, so a good colour score
// cannot hide an alpha error.
TEST(DxtEncode, RoundTripsStayWithinErrorBounds)
{
    struct Size
    {
        DWORD w, h;
    } sizes[] = {{1, 1}, {2, 2}, {3, 5}, {7, 6}, {37, 19}, {64, 64}};
    struct Bound
    {
        DWORD fourCC;
        double minPsnr;    // colour channels
        int maxAlphaError; // over every pixel
    } bounds[] = {
        {FOURCC_DXT1, 40.0, 0}, // opaque source: alpha stays 255
        {FOURCC_DXT3, 40.0, 8}, // 4-bit alpha: at most half a step of 17
        {FOURCC_DXT5, 40.0, 4},
    };
    for (const Bound& bound : bounds)
        for (const Size& size : sizes)
        {
            std::vector<DWORD> src = SmoothImage(size.w, size.h);
            // The smooth picture's alpha starts at 90, and DXT1 can only store a pixel as opaque
            // or as transparent black. Forcing alpha to 255 keeps the colour comparison meaningful
            // and allows an alpha bound of 0.
            if (bound.fourCC == FOURCC_DXT1)
                for (DWORD& p : src)
                    p |= 0xFF000000u;
            std::vector<DWORD> out =
                Decode(bound.fourCC, Encode(bound.fourCC, src, size.w, size.h), size.w, size.h);
            EXPECT_GE(Psnr(src, out, FALSE), bound.minPsnr)
                << "format " << bound.fourCC << " size " << size.w << "x" << size.h;
            EXPECT_LE(MaxAlphaError(src, out), bound.maxAlphaError)
                << "format " << bound.fourCC << " size " << size.w << "x" << size.h;
        }
}

// A margin of 0.5 dB means the bounding box encoder's mean squared error must be about 12% higher,
// so a mere tie fails. 64x64 suits BoundingBoxRoundTrip, which handles whole blocks only.
TEST(DxtEncode, BeatsTheBoundingBoxEncoderOnNoise)
{
    std::vector<DWORD> src = NoisyImage(64, 64);
    std::vector<DWORD> ours = Decode(FOURCC_DXT1, Encode(FOURCC_DXT1, src, 64, 64), 64, 64);
    std::vector<DWORD> naive = BoundingBoxRoundTrip(src, 64, 64);
    double a = Psnr(src, ours, FALSE), b = Psnr(src, naive, FALSE);
    EXPECT_GT(a, b + 0.5) << "ours " << a << " dB, bounding box " << b << " dB";
}

// Rounding to the nearest 5-bit end is not enough for a bound of 2. Red 12 lies between the levels
// 8 and 16, 4 away from both, but the third (8 + 2 * 16) / 3 = 13 is 1 away, so the encoder has to
// use the interpolated entries as well.
TEST(DxtEncode, SingleColourBlocksComeBackWithinOneStep)
{
    // Every grey level, and a few colours, as whole 4x4 blocks.
    for (int v = 0; v < 256; v += 3)
        for (DWORD fourCC : {FOURCC_DXT1, FOURCC_DXT5})
        {
            std::vector<DWORD> src(16, Argb(255, v, (v * 7) & 0xFF, 255 - v));
            std::vector<DWORD> out = Decode(fourCC, Encode(fourCC, src, 4, 4), 4, 4);
            for (int c = 0; c < 3; c++)
            {
                int a = (int)((src[0] >> (8 * c)) & 0xFF), b = (int)((out[0] >> (8 * c)) & 0xFF);
                EXPECT_LE(abs(a - b), 2) << "value " << v << " channel " << c;
            }
        }
}

// DXT5 can be exact because its alpha ends are full 8-bit values. DXT3 levels are 17 apart, so the
// nearest is at most 8 away.
TEST(DxtEncode, BlocksOfOneOpacityKeepIt)
{
    // Every opacity over noisy colours, edge blocks included (6 x 5): DXT5 keeps it exactly,
    // DXT3 to the nearest of its 16 steps; and an opaque X8R8G8B8 source whose top bytes are
    // anything comes back opaque.
    const struct
    {
        DWORD fourCC;
        int maxError;
    } formats[] = {{FOURCC_DXT3, 8}, {FOURCC_DXT5, 0}};
    for (const auto& f : formats)
    {
        std::vector<DWORD> src = NoisyImage(6, 5);
        for (int a = 0; a < 256; a++)
        {
            // Only the top byte is replaced, so the same noisy colours serve all 256 opacities.
            for (DWORD& p : src)
                p = (p & 0x00FFFFFFu) | ((DWORD)a << 24);
            for (DWORD p : Decode(f.fourCC, Encode(f.fourCC, src, 6, 5), 6, 5))
                ASSERT_LE(abs((int)(p >> 24) - a), f.maxError) << f.fourCC;
        }
        // Varied top bytes, which the TRUE passed below tells the encoder to disregard. If they
        // leaked through as alpha, the check for 255 would fail.
        for (size_t i = 0; i < src.size(); i++)
            src[i] = (src[i] & 0x00FFFFFFu) | (DWORD)((i * 37) & 0xFF) << 24;
        std::vector<BYTE> blocks(DxtLinearSize(f.fourCC, 6, 5));
        // The pitch is two blocks because 6 pixels round up to 8.
        DxtEncodeImage(f.fourCC, src.data(), 6 * 4, 6, 5, TRUE, blocks.data(),
                       2 * DxtBlockBytes(f.fourCC));
        for (DWORD p : Decode(f.fourCC, blocks, 6, 5))
            EXPECT_EQ(p >> 24, 255u) << f.fourCC;
    }
}

// A single transparent pixel needs index 3 of the c0 <= c1 mode, so the order of the ends is
// checked in the raw bytes before decoding. Opaque pixels of the same block must then avoid index
// 3, which the alpha checks confirm.
TEST(DxtEncode, Dxt1TransparentPixelsUseTheThreeColourBlock)
{
    std::vector<DWORD> src(16);
    for (int i = 0; i < 16; i++)
        src[i] = (i % 3 == 0) ? Argb(0, 10, 20, 30) : Argb(255, 200, 30 + i * 10, 60);
    std::vector<BYTE> block = Encode(FOURCC_DXT1, src, 4, 4);
    WORD c0 = (WORD)(block[0] | (block[1] << 8)), c1 = (WORD)(block[2] | (block[3] << 8));
    EXPECT_LE(c0, c1);
    std::vector<DWORD> out = Decode(FOURCC_DXT1, block, 4, 4);
    for (int i = 0; i < 16; i++)
    {
        if (i % 3 == 0)
        {
            EXPECT_EQ(out[i], 0u) << i;
        }
        else
        {
            EXPECT_EQ(out[i] >> 24, 255u) << i;
        }
    }
    // A wholly transparent block decodes as transparent everywhere.
    std::vector<DWORD> clear(16, Argb(10, 1, 2, 3));
    // The source alpha is 10, not 0: DXT1 has no partial opacity, so a nearly clear pixel becomes
    // fully transparent and its colour is lost.
    for (DWORD p : Decode(FOURCC_DXT1, Encode(FOURCC_DXT1, clear, 4, 4), 4, 4))
        EXPECT_EQ(p, 0u);
}

// Noise makes the encoder try many pairs of ends. If a block came out with c0 <= c1 and a pixel
// used index 3, that pixel would decode with alpha 0.
TEST(DxtEncode, OpaqueDxt1NeverDecodesTransparent)
{
    std::vector<DWORD> src = NoisyImage(32, 32);
    for (DWORD p : Decode(FOURCC_DXT1, Encode(FOURCC_DXT1, src, 32, 32), 32, 32))
        EXPECT_EQ(p >> 24, 255u);
}

// The encoder scales colour by alpha and the decoder does not divide it back: 200 * 128 / 255 is
// about 100, and likewise 50 and 25. The alpha tolerance of 9 allows for DXT2's 4 bits, where 128
// becomes 8 * 17 = 136.
TEST(DxtEncode, Dxt2AndDxt4StorePremultipliedColour)
{
    std::vector<DWORD> src(16, Argb(128, 200, 100, 50));
    for (DWORD fourCC : {FOURCC_DXT2, FOURCC_DXT4})
    {
        std::vector<DWORD> out = Decode(fourCC, Encode(fourCC, src, 4, 4), 4, 4);
        EXPECT_NEAR((int)((out[0] >> 16) & 0xFF), 100, 3);
        EXPECT_NEAR((int)((out[0] >> 8) & 0xFF), 50, 3);
        EXPECT_NEAR((int)(out[0] & 0xFF), 25, 3);
        EXPECT_NEAR((int)(out[0] >> 24), 128, 9);
    }
}

TEST(DxtEncode, EveryVectorPathGivesTheSameBlocks)
{
    // Noise, smooth gradients and, for DXT1, transparent pixels (the three-colour block), at a
    // size with partial edge blocks.
    const DWORD w = 37, h = 29;
    // 37x29 leaves a last block column one pixel wide and a last block row one pixel high.
    std::vector<DWORD> noisy = NoisyImage(w, h), smooth = SmoothImage(w, h);
    std::vector<DWORD> holes = noisy;
    for (size_t i = 0; i < holes.size(); i += 5)
        holes[i] &= 0x00FFFFFFu;
    struct Case
    {
        DWORD fourCC;
        const std::vector<DWORD>* src;
    } cases[] = {
        {FOURCC_DXT1, &noisy},  {FOURCC_DXT1, &smooth}, {FOURCC_DXT1, &holes},
        {FOURCC_DXT3, &smooth}, {FOURCC_DXT4, &noisy},  {FOURCC_DXT5, &holes},
    };
    for (const Case& c : cases)
    {
        // The level is a setting that outlives the call, and the inner loop changes it, so each
        // case must return to SSE2 before making its reference.
        DxtSetVectorLevel(CPU_SSE2);
        const std::vector<BYTE> reference = Encode(c.fourCC, *c.src, w, h);
        for (CpuLevel level : CpuLevelsHere({CPU_AVX2, CPU_AVX512}))
        {
            // The return value is the level really in force. Without this check, a fallback to a
            // lower level would compare that path with itself and pass.
            ASSERT_EQ(DxtSetVectorLevel(level), level);
            EXPECT_EQ(Encode(c.fourCC, *c.src, w, h), reference)
                << "format " << c.fourCC << " level " << CpuLevelName(level);
        }
    }
    // Puts the setting back to the highest level for later tests. The skip comes after the loop
    // and this reset, so both have already run when it is reached.
    DxtSetVectorLevel(CPU_AVX512);
    SKIP_IF_CPU_LACKS({CPU_AVX2, CPU_AVX512});
}

TEST(DxtEncode, BlocksEncodedTogetherMatchBlocksEncodedAlone)
{
    // Runs of blocks share vector lanes: mixed runs (noisy, smooth, nearly flat, with
    // transparent pixels, partly outside the image) of a length no lane count divides must give
    // each block what it gets alone, at every vector level.
    const int count = 37;
    // The block functions take 16 consecutive pixels per block, not rows of an image, so one row
    // of 16 * count pixels supplies the input directly.
    std::vector<DWORD> noisy = NoisyImage(16 * count, 1), smooth = SmoothImage(16 * count, 1);
    std::vector<DWORD> px(16 * count);
    std::vector<BOOL> inside(16 * count, TRUE);
    for (int k = 0; k < count; k++)
        for (int i = 0; i < 16; i++)
        {
            const int at = 16 * k + i;
            switch (k % 5)
            {
                case 0:
                    px[at] = noisy[at];
                    break;
                case 1:
                    px[at] = smooth[at] | 0xFF000000u;
                    break;
                case 2:
                    px[at] = noisy[at] & ((i % 3) ? 0xFFFFFFFFu : 0x00FFFFFFu);
                    break;
                case 3:
                    // Red varies by 1 and green by 2, so the ends nearly coincide.
                    px[at] = Argb(255, 100 + (i & 1), 50 + (i & 2), 25);
                    break;
                default:
                    px[at] = smooth[at];
                    break;
            }
            // Keeps only the left two columns of the block inside. The blocks hit are 6, 13, 20,
            // 27 and 34, whose k % 5 is 1, 3, 0, 2 and 4, so each of the five kinds also occurs
            // once as a partial block.
            if (k % 7 == 6)
                inside[at] = (i % 4) < 2;
        }
    struct Case
    {
        BOOL dxt1, premultiply;
        const BOOL* inside;
    } cases[] = {
        {TRUE, FALSE, NULL},
        {TRUE, FALSE, inside.data()},
        {FALSE, FALSE, inside.data()},
        {FALSE, TRUE, NULL},
    };
    for (const Case& c : cases)
        for (CpuLevel level : CpuLevelsHere({CPU_SSE2, CPU_AVX2, CPU_AVX512}))
        {
            ASSERT_EQ(DxtSetVectorLevel(level), level);
            std::vector<BYTE> together(8 * count), alone(8 * count);
            DxtEncodeColourBlocks(px.data(), c.inside, count, c.dxt1, c.premultiply,
                                  together.data(), 8);
            // The lone call gets its own 16 pixels and the matching 16 flags, or NULL when the run
            // has no mask; offsetting a null pointer would not give NULL in a usable way.
            for (int k = 0; k < count; k++)
                DxtEncodeColourBlock(&px[16 * k], c.inside ? c.inside + 16 * k : NULL, c.dxt1,
                                     c.premultiply, &alone[8 * k]);
            // Compares bytes, not decoded colours, so even a different choice of equally good ends
            // or indices counts as a failure.
            for (int k = 0; k < count; k++)
                EXPECT_EQ(0, memcmp(&together[8 * k], &alone[8 * k], 8))
                    << "block " << k << " level " << CpuLevelName(level) << " dxt1 " << c.dxt1;
        }
    DxtSetVectorLevel(CPU_AVX512);
    SKIP_IF_CPU_LACKS({CPU_SSE2, CPU_AVX2, CPU_AVX512});
}

TEST(DxtEncode, NearlyFlatBlocksComeBackClose)
{
    // Blocks whose channels spread over at most four values: every pixel comes back within a
    // few steps (the spread plus the rounding of the ends), and DXT1's transparent pixels stay
    // transparent.
    struct Case
    {
        DWORD fourCC;
        int r, g, b, spread;
        BOOL holes;
    } cases[] = {
        {FOURCC_DXT1, 100, 50, 20, 1, FALSE}, {FOURCC_DXT1, 3, 250, 128, 3, FALSE},
        {FOURCC_DXT1, 201, 77, 140, 2, TRUE}, {FOURCC_DXT1, 252, 0, 60, 3, TRUE},
        {FOURCC_DXT5, 100, 50, 20, 3, FALSE}, {FOURCC_DXT3, 17, 190, 33, 2, FALSE},
    };
    for (const Case& c : cases)
    {
        std::vector<DWORD> src(16);
        for (int i = 0; i < 16; i++)
        {
            // d runs over 0 to spread in a scattered order. Red rises with d while green falls, so
            // the colours do not follow the diagonal from all-low to all-high. For the base (3,
            // 250, 128) with spread 3, i = 6 gives d = 43 % 4 = 3 and the colour (6, 250, 129).
            int d = (i * 7 + i / 4) % (c.spread + 1);
            // The bases leave room for the spread, since Argb does not mask: 252 + 3 just reaches
            // 255.
            src[i] =
                Argb(c.holes && i % 5 == 0 ? 0 : 255, c.r + d, c.g + (c.spread - d), c.b + d / 2);
        }
        std::vector<DWORD> out = Decode(c.fourCC, Encode(c.fourCC, src, 4, 4), 4, 4);
        for (int i = 0; i < 16; i++)
        {
            // A transparent pixel decodes to 0 in all channels, so comparing its colour with the
            // source would be meaningless.
            if (c.holes && i % 5 == 0)
            {
                EXPECT_EQ(out[i], 0u) << "pixel " << i;
                continue;
            }
            for (int k = 0; k < 3; k++)
            {
                int a = (int)((src[i] >> (8 * k)) & 0xFF), b = (int)((out[i] >> (8 * k)) & 0xFF);
                EXPECT_LE(abs(a - b), c.spread + 2) << "format " << c.fourCC << " colour " << c.r
                                                    << " pixel " << i << " channel " << k;
            }
        }
    }
}
