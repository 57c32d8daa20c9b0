// Every format and mipmap mode of glimtex read back by a second reader: nvdecompress and
// ImageMagick decode each level (sliced into a file of its own), nvddsinfo reads the header;
// the pixels are compared with the picture (and its box-filtered levels) within what the
// format keeps. And the other way: nvcompress's files read by glimtex.
#include <gtest/gtest.h>

#include <ctype.h>
#include <string.h>

#include "glimtex_tool.h"

namespace
{

struct FormatCase
{
    const char* name;
    bool alpha;          // the format keeps opacity
    uint32_t bits;       // bits per pixel of an uncompressed format, 0 for DXT
    uint32_t blockBytes; // DXT block size
    double colourDb;     // least PSNR of the colours against the picture
    double alphaDb;      // least PSNR of the opacity, for translucent pictures
    bool nvReads, imReads;
};

// ImageMagick 6 reads no X1R5G5B5 DDS file, and neither peer decodes palettised ones (the
// test decodes those itself from the palette and the indices).
const FormatCase kFormats[] = {
    {"dxt1", true, 0, 8, 30, 9, true, true},    {"dxt3", true, 0, 16, 30, 28, true, true},
    {"dxt5", true, 0, 16, 30, 30, true, true},  {"565", false, 16, 0, 33, 0, true, true},
    {"555", false, 16, 0, 32, 0, true, false},  {"1555", true, 16, 0, 32, 9, true, true},
    {"4444", true, 16, 0, 26, 26, true, true},  {"888", false, 24, 0, 50, 0, true, true},
    {"8888", true, 32, 0, 50, 50, true, true},  {"p8", false, 8, 0, 26, 0, false, false},
};
const char* const kMips[] = {"none", "box", "fourier"};
const int kSide = 64;

size_t LevelBytes(const FormatCase& f, int w, int h)
{
    return f.blockBytes ? (size_t)((w + 3) / 4) * ((h + 3) / 4) * f.blockBytes
                        : (size_t)w * h * f.bits / 8;
}

// Level `k` of a DDS file as a file of its own: the same header with the level's size.
std::vector<uint8_t> SliceLevel(const std::vector<uint8_t>& dds, const FormatCase& f, int k)
{
    const size_t head = 128 + (f.bits == 8 ? 1024 : 0);
    size_t offset = head;
    int w = (int)Le32(dds, 16), h = (int)Le32(dds, 12);
    for (int i = 0; i < k; i++, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
        offset += LevelBytes(f, w, h);
    std::vector<uint8_t> slice(dds.begin(), dds.begin() + head);
    const size_t n = LevelBytes(f, w, h);
    if (offset + n > dds.size())
        return std::vector<uint8_t>();
    slice.insert(slice.end(), dds.begin() + offset, dds.begin() + offset + n);
    PutLe32(&slice, 8, Le32(dds, 8) & ~0x20000u); // no DDSD_MIPMAPCOUNT
    PutLe32(&slice, 12, (uint32_t)h);
    PutLe32(&slice, 16, (uint32_t)w);
    PutLe32(&slice, 20, (uint32_t)(f.blockBytes ? n : (size_t)w * f.bits / 8));
    PutLe32(&slice, 28, 1);
    PutLe32(&slice, 108, 0x1000); // DDSCAPS_TEXTURE
    return slice;
}

// A palettised level decoded here: the 256 entries after the header, then one index a pixel.
Rgba DecodePalettised(const std::vector<uint8_t>& slice)
{
    Rgba p;
    p.width = (int)Le32(slice, 16);
    p.height = (int)Le32(slice, 12);
    p.px.resize((size_t)p.width * p.height * 4);
    for (size_t i = 0; i < (size_t)p.width * p.height && 1152 + i < slice.size(); i++)
    {
        const uint8_t* e = &slice[128 + 4 * slice[1152 + i]];
        memcpy(&p.px[4 * i], e, 3);
        p.px[4 * i + 3] = 255;
    }
    return p;
}

// The levels of a 32-bit file (B, G, R, A bytes), as the reference of the other formats.
std::vector<Rgba> Levels8888(const std::vector<uint8_t>& dds)
{
    std::vector<Rgba> levels;
    int w = (int)Le32(dds, 16), h = (int)Le32(dds, 12);
    size_t offset = 128;
    for (uint32_t k = 0; k < Le32(dds, 28); k++, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
    {
        Rgba p;
        p.width = w;
        p.height = h;
        p.px.resize((size_t)w * h * 4);
        for (size_t i = 0; i < p.px.size() && offset + i + 3 < dds.size(); i += 4)
        {
            const uint8_t* s = &dds[offset + i];
            p.px[i] = s[2];
            p.px[i + 1] = s[1];
            p.px[i + 2] = s[0];
            p.px[i + 3] = s[3];
        }
        offset += p.px.size();
        levels.push_back(p);
    }
    return levels;
}

// Converts `in` into outDir; the path of the output.
std::string Convert(const char* format, const char* mips, const std::string& in,
                    const std::string& outDir)
{
    RunResult r = RunCommand(GlimtexPath() + " --format " + format + " --mips " + mips + " " +
                             Quote(in) + " -o " + Quote(outDir));
    EXPECT_EQ(r.status, 0) << r.output;
    return outDir + "/in.dds";
}

// What nvcompress makes of the same level in the same DXT format: the PSNR of its colours
// and opacity, the bar our levels are held to (less a margin).
std::pair<double, double> PeerDxtPsnr(const std::string& dir, const char* format,
                                      const Rgba& level, bool translucent)
{
    const char* option = format[3] == '1' ? "-bc1" : format[3] == '3' ? "-bc2" : "-bc3";
    EXPECT_TRUE(SavePng(dir + "/ref.png", level));
    RunResult r = RunCommand("cd " + Quote(dir) + " && nvcompress -nomips " + option +
                             (translucent ? (format[3] == '1' ? "a" : " -alpha") : "") +
                             " ref.png ref.dds && nvdecompress ref.dds");
    Rgba theirs;
    EXPECT_TRUE(r.status == 0 && LoadPicture(dir + "/ref.tga", &theirs)) << r.output;
    return {ColourPsnr(theirs, level), AlphaPsnr(theirs, level)};
}

class GlimtexPeers : public ::testing::TestWithParam<std::tuple<int, int>>
{
  protected:
    const FormatCase& Format() const { return kFormats[std::get<0>(GetParam())]; }
    const char* Mips() const { return kMips[std::get<1>(GetParam())]; }

    // Every decode of level k against the reference level.
    void CheckLevel(const std::string& dir, const std::vector<uint8_t>& dds, int k,
                    const Rgba& reference, bool translucent)
    {
        const FormatCase& f = Format();
        SCOPED_TRACE("level " + std::to_string(k));
        const std::vector<uint8_t> slice = SliceLevel(dds, f, k);
        ASSERT_FALSE(slice.empty()) << "the file is shorter than its levels";
        const std::string path = dir + "/level.dds";
        ASSERT_TRUE(WriteBytes(path, slice));
        std::vector<std::pair<std::string, Rgba>> decodes;
        if (f.bits == 8)
            decodes.push_back({"test's own palette decode", DecodePalettised(slice)});
        if (f.nvReads)
        {
            RunResult r = RunCommand("cd " + Quote(dir) + " && nvdecompress level.dds");
            decodes.push_back({"nvdecompress", Rgba()});
            EXPECT_TRUE(r.status == 0 && LoadPicture(dir + "/level.tga", &decodes.back().second))
                << r.output;
        }
        if (f.imReads)
        {
            RunResult r = RunCommand("convert " + Quote(path) + " " + Quote(dir + "/level.png"));
            decodes.push_back({"ImageMagick", Rgba()});
            EXPECT_TRUE(r.status == 0 && LoadPicture(dir + "/level.png", &decodes.back().second))
                << r.output;
        }
        double colourDb = f.colourDb, alphaDb = f.alphaDb;
        if (f.blockBytes)
        {
            const std::pair<double, double> peer =
                PeerDxtPsnr(dir, f.name, reference, translucent);
            // nvcompress weighs colours by opacity, our encoder does not: a wider margin there.
            colourDb = std::min(colourDb, peer.first - (translucent ? 5 : 3));
            alphaDb = std::min(alphaDb, peer.second - 3);
        }
        // The palette is made for the top level; the smaller levels map into it.
        if (f.bits == 8 && k > 0)
            colourDb = 20;
        // A one-bit opacity of a level whose pixels average to half is a coin toss.
        if (alphaDb <= 9 && reference.width * reference.height <= 4)
            alphaDb = 5;
        for (const auto& d : decodes)
        {
            SCOPED_TRACE(d.first);
            EXPECT_GE(ColourPsnr(d.second, reference), colourDb);
            if (f.alpha && translucent)
            {
                EXPECT_GE(AlphaPsnr(d.second, reference), alphaDb);
            }
            else if (f.alpha)
            {
                EXPECT_EQ(AlphaPsnr(d.second, reference), 99) << "an opaque picture lost opacity";
            }
        }
    }
};

// The reference: the same picture and mipmap mode at 32 bits, read straight from the file.
// Its box levels are the box filter's exactly.
std::vector<Rgba> ReferenceLevels(const std::string& dir, const char* mips, bool translucent)
{
    const std::vector<uint8_t> dds =
        ReadBytes(Convert("8888", mips, dir + "/in.png", dir + "/ref8888"));
    std::vector<Rgba> levels = Levels8888(dds);
    Rgba expected = TestPicture(kSide, kSide, translucent);
    for (size_t k = 0; k < levels.size(); k++, expected = HalfLevel(expected, translucent))
    {
        SCOPED_TRACE("reference level " + std::to_string(k));
        // Fourier levels sample each block at its last pixel, so on ramps they sit above the
        // box average by up to half a block; only a sanity bound holds for them.
        EXPECT_GE(ColourPsnr(levels[k], expected), strcmp(mips, "fourier") ? 50 : 10);
    }
    return levels;
}

TEST_P(GlimtexPeers, RoundTripsThroughSecondReaders)
{
    const FormatCase& f = Format();
    const std::string dir = FreshDir(std::string("peers_") + f.name + "_" + Mips());
    const bool mips = strcmp(Mips(), "none") != 0;
    for (bool translucent : {false, true})
    {
        if (translucent && !f.alpha)
            continue;
        SCOPED_TRACE(translucent ? "translucent picture" : "opaque picture");
        ASSERT_TRUE(SavePng(dir + "/in.png", TestPicture(kSide, kSide, translucent)));
        // Fourier mipmaps need an RGB or DXT format: the palette gets box-filtered ones.
        const char* refMips = f.bits == 8 && mips ? "box" : Mips();
        const std::vector<Rgba> reference = ReferenceLevels(dir, refMips, translucent);
        const std::vector<uint8_t> dds = ReadBytes(Convert(f.name, Mips(), dir + "/in.png", dir));
        ASSERT_GE(dds.size(), 128u);

        const int levels = mips ? 7 : 1;
        ASSERT_EQ(reference.size(), (size_t)levels);
        RunResult info = RunCommand("nvddsinfo " + Quote(dir + "/in.dds"));
        EXPECT_NE(info.output.find("Width: 64\n"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Height: 64\n"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Mipmap count: " + std::to_string(levels) + "\n"),
                  std::string::npos)
            << info.output;
        const std::string format = f.blockBytes ? std::string("FourCC: '") + (char)toupper(f.name[0]) +
                                                      (char)toupper(f.name[1]) +
                                                      (char)toupper(f.name[2]) + f.name[3] + "'"
                                                : "Bit count: " + std::to_string(f.bits) + "\n";
        EXPECT_NE(info.output.find(format), std::string::npos) << info.output;
        // The header as the format defines it.
        EXPECT_EQ(Le32(dds, 28), (uint32_t)levels);
        EXPECT_EQ((Le32(dds, 8) & 0x20000u) != 0, mips) << "DDSD_MIPMAPCOUNT";
        EXPECT_EQ(Le32(dds, 108), mips ? 0x401008u : 0x1000u) << "caps";
        EXPECT_EQ(Le32(dds, 20), f.blockBytes ? LevelBytes(f, kSide, kSide) : kSide * f.bits / 8)
            << "pitch or linear size";
        for (int k = 0; k < levels; k++)
            CheckLevel(dir, dds, k, reference[k], translucent);
    }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<int, int>>& info)
{
    return std::string("f") + kFormats[std::get<0>(info.param)].name + "_" +
           kMips[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(AllFormats, GlimtexPeers,
                         ::testing::Combine(::testing::Range(0, (int)std::size(kFormats)),
                                            ::testing::Range(0, (int)std::size(kMips))),
                         CaseName);

// A picture whose sides are neither equal nor powers of two nor multiples of 4: as many
// box-filtered levels as the smaller side allows (40x24 down to 2x1), partial DXT blocks, and
// the peers read the chain with its sizes.
TEST(GlimtexPeersOddSizes, ShortChainsAndPartialBlocksAreRead)
{
    for (const char* format : {"dxt1", "565"})
    {
        SCOPED_TRACE(format);
        const std::string dir = FreshDir(std::string("odd_") + format);
        const Rgba picture = TestPicture(40, 24, false);
        ASSERT_TRUE(SavePng(dir + "/in.png", picture));
        Convert(format, "box", dir + "/in.png", dir);
        RunResult info = RunCommand("nvddsinfo " + Quote(dir + "/in.dds"));
        EXPECT_NE(info.output.find("Height: 24\nWidth: 40\n"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Mipmap count: 5\n"), std::string::npos) << info.output;
        RunResult im = RunCommand("identify " + Quote(dir + "/in.dds"));
        EXPECT_NE(im.output.find(" 40x24 "), std::string::npos) << im.output;
        RunResult r = RunCommand("cd " + Quote(dir) + " && nvdecompress in.dds");
        Rgba decoded;
        ASSERT_TRUE(r.status == 0 && LoadPicture(dir + "/in.tga", &decoded)) << r.output;
        EXPECT_GE(ColourPsnr(decoded, picture), 30);
    }
}

// nvcompress's files, described by glimtex info and decoded by glimtex (through our
// DirectDraw for DXT), agree with nvdecompress's decoding of the same files.
TEST(GlimtexReadsPeers, NvcompressFilesDecodeAsNvdecompressDecodesThem)
{
    const struct
    {
        const char* option;
        const char* format;
        bool translucent;
    } cases[] = {{"-bc1", "DXT1", false},
                 {"-bc2", "DXT3", true},
                 {"-bc3", "DXT5", true},
                 {"-rgb", "RGBA 32 bits", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.option);
        const std::string dir = FreshDir(std::string("nv") + c.option);
        ASSERT_TRUE(SavePng(dir + "/in.png", TestPicture(kSide, kSide, c.translucent)));
        RunResult r = RunCommand("cd " + Quote(dir) + " && nvcompress " + c.option +
                                 (c.translucent ? " -alpha" : "") + " in.png nv.dds");
        ASSERT_EQ(r.status, 0) << r.output;
        RunResult info = RunCommand(GlimtexPath() + " info " + Quote(dir + "/nv.dds"));
        EXPECT_EQ(info.status, 0) << info.output;
        EXPECT_NE(info.output.find("Width: 64\nHeight: 64\nFormat: " + std::string(c.format)),
                  std::string::npos)
            << info.output;
        EXPECT_NE(info.output.find("Mipmap count: 7\n"), std::string::npos) << info.output;

        r = RunCommand(GlimtexPath() + " --format 8888 --mips none " + Quote(dir + "/nv.dds") +
                       " -o " + Quote(dir + "/ours"));
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<uint8_t> ours = ReadBytes(dir + "/ours/nv.dds");
        ASSERT_EQ(ours.size(), 128u + kSide * kSide * 4);
        Rgba mine;
        mine.width = mine.height = kSide;
        mine.px.resize(ours.size() - 128);
        for (size_t i = 0; i < mine.px.size(); i += 4) // B, G, R, A bytes
        {
            mine.px[i] = ours[128 + i + 2];
            mine.px[i + 1] = ours[128 + i + 1];
            mine.px[i + 2] = ours[128 + i];
            mine.px[i + 3] = ours[128 + i + 3];
        }
        r = RunCommand("cd " + Quote(dir) + " && nvdecompress nv.dds");
        Rgba theirs;
        ASSERT_TRUE(r.status == 0 && LoadPicture(dir + "/nv.tga", &theirs)) << r.output;
        EXPECT_GE(ColourPsnr(mine, theirs), 40);
        EXPECT_GE(AlphaPsnr(mine, theirs), 40);
    }
}

} // namespace
