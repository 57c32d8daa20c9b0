// glimtex's command line as a user meets it: usage errors, refused files named with their
// reasons while the others convert, outputs replaced only by whole files, sizes, info.
#include <gtest/gtest.h>

#include <dirent.h>
#include <string.h>

#include "glimtex_tool.h"

namespace
{

std::string Glimtex(const std::string& args)
{
    return GlimtexPath() + " " + args;
}

std::vector<std::string> Files(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    for (dirent* e; d && (e = readdir(d));)
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    if (d)
        closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

size_t Lines(const std::string& s)
{
    return (size_t)std::count(s.begin(), s.end(), '\n');
}

TEST(GlimtexCli, UsageErrorsExitWithTwoAndSayWhy)
{
    const std::string dir = FreshDir("usage");
    const std::string in = Quote(dir + "/in.png");
    ASSERT_TRUE(SavePng(dir + "/in.png", TestPicture(8, 8, false)));
    const struct
    {
        std::string args, says;
    } cases[] = {{"", "no input picture"},
                 {in, "no output folder"},
                 {"--format dxt9 " + in + " -o " + Quote(dir), "unknown format 'dxt9'"},
                 {"--mips linear " + in + " -o " + Quote(dir), "not 'linear'"},
                 {"--format", "--format needs one of"},
                 {"--frobnicate " + in + " -o " + Quote(dir), "unknown option '--frobnicate'"},
                 {in + " -o", "-o needs a folder"},
                 {"info", "info needs a DDS file"}};
    for (const auto& c : cases)
    {
        RunResult r = RunCommand(Glimtex(c.args));
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    }
    EXPECT_EQ(Files(dir), std::vector<std::string>{"in.png"}) << "a usage error wrote a file";
}

TEST(GlimtexCli, HelpAndVersion)
{
    RunResult help = RunCommand(Glimtex("--help"));
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Usage: glimtex [--format F]"), std::string::npos);
    EXPECT_NE(help.output.find("dxt1 dxt3 dxt5 565 555 1555 4444 888 8888 p8 bmp"),
              std::string::npos);
    RunResult version = RunCommand(Glimtex("--version"));
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("glimtex ", 0), 0u) << version.output;
}

// Each refused file gets one line naming it and its reason; the good ones still convert,
// and an old output of a refused file is left as it was, with no partial file beside it.
TEST(GlimtexCli, RefusedFilesAreNamedAndTheRestConvert)
{
    const std::string dir = FreshDir("refused");
    ASSERT_TRUE(SavePng(dir + "/good.png", TestPicture(16, 16, false)));
    ASSERT_TRUE(WriteBytes(dir + "/text.png", {'h', 'e', 'l', 'l', 'o'}));
    std::vector<uint8_t> bmp = {'B', 'M'}; // a BMP header cut short
    bmp.resize(30, 0);
    ASSERT_TRUE(WriteBytes(dir + "/short.bmp", bmp));
    ASSERT_TRUE(SavePng(dir + "/wide.png", TestPicture(4096, 4, false)));
    RunCommand("mkdir -p " + Quote(dir + "/out"));
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    ASSERT_TRUE(WriteBytes(dir + "/out/text.dds", old));

    RunResult r = RunCommand("cd " + Quote(dir) +
                             " && " + Glimtex("good.png missing.png text.png short.bmp wide.png -o out"));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(Lines(r.output), 4u) << r.output;
    EXPECT_NE(r.output.find("glimtex: missing.png: cannot open"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("glimtex: text.png: not a picture glimtex reads"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("glimtex: short.bmp: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("glimtex: wide.png: D3DTTextureReadBitmap : Requested size is too "
                            "large (4096 * 4)"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(Files(dir + "/out"), (std::vector<std::string>{"good.dds", "text.dds"}));
    EXPECT_EQ(ReadBytes(dir + "/out/text.dds"), old);
    EXPECT_EQ(RunCommand(Glimtex("info " + Quote(dir + "/out/good.dds"))).status, 0);
}

TEST(GlimtexCli, AnExistingOutputIsReplacedWhole)
{
    const std::string dir = FreshDir("replace");
    ASSERT_TRUE(SavePng(dir + "/a.png", TestPicture(32, 32, false)));
    RunCommand("mkdir -p " + Quote(dir + "/out"));
    ASSERT_TRUE(WriteBytes(dir + "/out/a.dds", std::vector<uint8_t>(100000, 7)));
    RunResult r = RunCommand(Glimtex("--format 565 --mips none " + Quote(dir + "/a.png") + " -o " +
                                     Quote(dir + "/out")));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ReadBytes(dir + "/out/a.dds").size(), 128u + 32 * 32 * 2);
    EXPECT_EQ(Files(dir + "/out"), std::vector<std::string>{"a.dds"});
}

TEST(GlimtexCli, TwoInputsOfOneNameDoNotOverwriteEachOther)
{
    const std::string dir = FreshDir("samename");
    RunCommand("mkdir -p " + Quote(dir + "/x") + " " + Quote(dir + "/y"));
    ASSERT_TRUE(SavePng(dir + "/x/p.png", TestPicture(8, 8, false)));
    ASSERT_TRUE(SavePng(dir + "/y/p.png", TestPicture(16, 16, false)));
    RunResult r = RunCommand("cd " + Quote(dir) + " && " + Glimtex("x/p.png y/p.png -o out"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("glimtex: y/p.png: out/p.dds is the output of an earlier input"),
              std::string::npos)
        << r.output;
    EXPECT_NE(RunCommand(Glimtex("info " + Quote(dir + "/out/p.dds"))).output.find("Width: 8\n"),
              std::string::npos);
}

TEST(GlimtexCli, Pow2ScalesEachSideToTheNearestPowerOfTwo)
{
    const std::string dir = FreshDir("pow2");
    const struct
    {
        int w, h;
        const char* size;
    } cases[] = {{100, 60, "Width: 128\nHeight: 64\n"},
                 {3000, 5, "Width: 2048\nHeight: 4\n"},
                 {1, 1, "Width: 1\nHeight: 1\n"}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(SavePng(dir + "/p.png", TestPicture(c.w, c.h, false)));
        RunResult r = RunCommand(Glimtex("--pow2 " + Quote(dir + "/p.png") + " -o " + Quote(dir)));
        ASSERT_EQ(r.status, 0) << r.output;
        RunResult info = RunCommand(Glimtex("info " + Quote(dir + "/p.dds")));
        EXPECT_NE(info.output.find(c.size), std::string::npos) << c.w << "x" << c.h << "\n"
                                                               << info.output;
    }
}

// A BMP through the toolkit's reader comes out as it went in (24-bit), and the format bmp
// writes a picture ImageMagick reads back the same.
TEST(GlimtexCli, BmpInAndOut)
{
    const std::string dir = FreshDir("bmp");
    ASSERT_TRUE(SavePng(dir + "/p.png", TestPicture(20, 12, false)));
    ASSERT_EQ(RunCommand("convert " + Quote(dir + "/p.png") + " -type TrueColor BMP3:" +
                         Quote(dir + "/q.bmp"))
                  .status,
              0);
    RunResult r = RunCommand(Glimtex("--format bmp " + Quote(dir + "/q.bmp") + " -o " +
                                     Quote(dir + "/out")));
    ASSERT_EQ(r.status, 0) << r.output;
    Rgba in, out;
    ASSERT_TRUE(LoadPicture(dir + "/p.png", &in));
    ASSERT_EQ(RunCommand("convert " + Quote(dir + "/out/q.bmp") + " " + Quote(dir + "/back.png"))
                  .status,
              0);
    ASSERT_TRUE(LoadPicture(dir + "/back.png", &out));
    EXPECT_EQ(ColourPsnr(out, in), 99);
}

// An uncompressed 24-bit TGA file of a picture, stored top row first or bottom row first.
std::vector<uint8_t> Tga24(const Rgba& p, bool topFirst)
{
    std::vector<uint8_t> b(18, 0);
    b[2] = 2; // uncompressed true colour
    b[12] = (uint8_t)p.width;
    b[13] = (uint8_t)(p.width >> 8);
    b[14] = (uint8_t)p.height;
    b[15] = (uint8_t)(p.height >> 8);
    b[16] = 24;
    b[17] = topFirst ? 0x20 : 0;
    for (int row = 0; row < p.height; row++)
    {
        const int y = topFirst ? row : p.height - 1 - row;
        for (int x = 0; x < p.width; x++)
        {
            const uint8_t* c = p.at(x, y);
            b.insert(b.end(), {c[2], c[1], c[0]});
        }
    }
    return b;
}

// TGA pictures of both row orders, of widths whose rows need padding in the toolkit's records
// and widths that do not, and of odd and even heights, come out pixel for pixel as they are.
TEST(GlimtexCli, TgaInputsKeepEveryPixel)
{
    const std::string dir = FreshDir("tga");
    const struct
    {
        int w, h;
        bool topFirst;
    } cases[] = {{8, 5, true}, {8, 5, false}, {12, 6, true}, {6, 7, false}, {4, 1, true}};
    for (const auto& c : cases)
    {
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) +
                                 (c.topFirst ? " top first" : " bottom first");
        const Rgba in = TestPicture(c.w, c.h, false);
        ASSERT_TRUE(WriteBytes(dir + "/t.tga", Tga24(in, c.topFirst)));
        RunResult r = RunCommand(Glimtex("--format bmp --mips none " + Quote(dir + "/t.tga") +
                                         " -o " + Quote(dir + "/out")));
        ASSERT_EQ(r.status, 0) << what << "\n" << r.output;
        ASSERT_EQ(RunCommand("convert " + Quote(dir + "/out/t.bmp") + " " + Quote(dir + "/back.png"))
                      .status,
                  0);
        Rgba out;
        ASSERT_TRUE(LoadPicture(dir + "/back.png", &out)) << what;
        ASSERT_EQ(out.width, c.w) << what;
        ASSERT_EQ(out.height, c.h) << what;
        EXPECT_EQ(ColourPsnr(out, in), 99) << what;
    }
}

// A TGA file that ends early is refused, not read as a whole picture with black rows: cut in
// the middle or by its last byte, uncompressed and run-length encoded.
TEST(GlimtexCli, CutTgaFilesAreRefused)
{
    const std::string dir = FreshDir("cut");
    ASSERT_TRUE(WriteBytes(dir + "/plain.tga", Tga24(TestPicture(12, 6, false), true)));
    ASSERT_TRUE(SavePng(dir + "/p.png", TestPicture(40, 30, true)));
    ASSERT_EQ(RunCommand("convert " + Quote(dir + "/p.png") + " -compress RLE " +
                         Quote(dir + "/rle.tga"))
                  .status,
              0);
    const struct
    {
        std::string whole;
        size_t keep; // bytes kept of the whole file; 0: one less than all
    } cases[] = {{"plain", 100}, {"plain", 0}, {"rle", 200}, {"rle", 0}};
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> whole = ReadBytes(dir + "/" + c.whole + ".tga");
        ASSERT_GT(whole.size(), c.keep);
        const std::vector<uint8_t> cut(whole.begin(),
                                       whole.begin() + (c.keep ? c.keep : whole.size() - 1));
        const std::string name = c.whole + "_" + std::to_string(cut.size());
        ASSERT_TRUE(WriteBytes(dir + "/" + name + ".tga", cut));
        RunResult r = RunCommand(Glimtex(Quote(dir + "/" + name + ".tga") + " -o " +
                                         Quote(dir + "/out")));
        EXPECT_EQ(r.status, 1) << name << "\n" << r.output;
        EXPECT_NE(r.output.find("the file ends before its picture does"), std::string::npos)
            << name << "\n" << r.output;
    }
    EXPECT_EQ(Files(dir + "/out"), std::vector<std::string>{});
    RunResult r = RunCommand(Glimtex(Quote(dir + "/plain.tga") + " " + Quote(dir + "/rle.tga") +
                                     " -o " + Quote(dir + "/out")));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Files(dir + "/out"), (std::vector<std::string>{"plain.dds", "rle.dds"}));
}

TEST(GlimtexCli, InfoRefusesWhatIsNoWholeDdsFile)
{
    const std::string dir = FreshDir("info");
    ASSERT_TRUE(SavePng(dir + "/p.png", TestPicture(32, 32, false)));
    ASSERT_EQ(RunCommand(Glimtex(Quote(dir + "/p.png") + " -o " + Quote(dir))).status, 0);
    std::vector<uint8_t> dds = ReadBytes(dir + "/p.dds");
    dds.resize(dds.size() - 1);
    ASSERT_TRUE(WriteBytes(dir + "/cut.dds", dds));
    const struct
    {
        std::string file, says;
    } cases[] = {{"cut.dds", "truncated"}, {"p.png", "not a DDS file"}, {"none.dds", "cannot open"}};
    for (const auto& c : cases)
    {
        RunResult r = RunCommand(Glimtex("info " + Quote(dir + "/" + c.file)));
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

} // namespace

namespace
{

// On a terminal (a pseudo-terminal made by script(1)) the bar is drawn on standard error and
// cleared at the end; into a pipe only the messages go (the test above counts its lines).
TEST(GlimtexCli, ProgressBarOnlyOnATerminal)
{
    const std::string dir = FreshDir("progress");
    ASSERT_TRUE(SavePng(dir + "/a.png", TestPicture(64, 64, false)));
    ASSERT_TRUE(SavePng(dir + "/b.png", TestPicture(64, 64, false)));
    const std::string command = Glimtex(Quote(dir + "/a.png") + " " + Quote(dir + "/b.png") +
                                        " -o " + Quote(dir + "/out"));
    RunResult tty = RunCommand("script -qec " + Quote(command) + " /dev/null");
    EXPECT_EQ(tty.status, 0) << tty.output;
    EXPECT_NE(tty.output.find("] 100% "), std::string::npos) << tty.output;
    EXPECT_NE(tty.output.find("\r\033[K"), std::string::npos) << "the bar is not cleared";
    RunResult pipe = RunCommand(command);
    EXPECT_EQ(pipe.status, 0);
    EXPECT_EQ(pipe.output, "");
}

} // namespace

namespace
{

// Fourier mipmaps where the toolkit has none (a rectangle, a palette) are box-filtered, and
// the user is told; a square DXT texture gets them through its 32-bit reduction, silently.
TEST(GlimtexCli, FourierFallbacksAreNoted)
{
    const std::string dir = FreshDir("fourier");
    ASSERT_TRUE(SavePng(dir + "/wide.png", TestPicture(64, 32, false)));
    ASSERT_TRUE(SavePng(dir + "/square.png", TestPicture(32, 32, false)));
    const struct
    {
        const char* format;
        const char* picture;
        bool noted;
        const char* levels;
    } cases[] = {{"8888", "wide", true, "Mipmap count: 6\n"},
                 {"p8", "square", true, "Mipmap count: 6\n"},
                 {"dxt5", "square", false, "Mipmap count: 6\n"},
                 {"888", "square", false, "Mipmap count: 6\n"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.format) + " " + c.picture);
        RunResult r = RunCommand(Glimtex(std::string("--mips fourier --format ") + c.format + " " +
                                         Quote(dir + "/" + c.picture + ".png") + " -o " +
                                         Quote(dir)));
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("note: Fourier mipmaps need") != std::string::npos, c.noted)
            << r.output;
        RunResult info = RunCommand(Glimtex("info " + Quote(dir + "/" + c.picture + ".dds")));
        EXPECT_NE(info.output.find(c.levels), std::string::npos) << info.output;
    }
}

} // namespace

namespace
{

// A DDS header of w x h with the given pixel-format flags, FOURCC and bit count, then `data`.
std::vector<uint8_t> Dds(uint32_t w, uint32_t h, uint32_t pfFlags, const char* fourCC,
                         uint32_t bits, size_t data)
{
    std::vector<uint8_t> b(128 + data, 0);
    memcpy(b.data(), "DDS ", 4);
    PutLe32(&b, 4, 124);
    PutLe32(&b, 8, 0x1007);
    PutLe32(&b, 12, h);
    PutLe32(&b, 16, w);
    PutLe32(&b, 28, 1);
    PutLe32(&b, 76, 32);
    PutLe32(&b, 80, pfFlags);
    memcpy(&b[84], fourCC, 4);
    PutLe32(&b, 88, bits);
    PutLe32(&b, 92, 0xFF0000);
    PutLe32(&b, 96, 0xFF00);
    PutLe32(&b, 100, 0xFF);
    PutLe32(&b, 108, 0x1000);
    return b;
}

// DDS files as inputs: whole ones of odd sizes convert, the rest are refused with a reason.
TEST(GlimtexCli, DdsInputs)
{
    const std::string dir = FreshDir("ddsin");
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int status;
        const char* says;
    } cases[] = {
        {"dxt5_5x3", Dds(5, 3, 4, "DXT5", 0, 32), 0, ""},
        {"dxt1_1x1", Dds(1, 1, 4, "DXT1", 0, 8), 0, ""},
        {"rgb24", Dds(3, 2, 0x40, "\0\0\0\0", 24, 18), 0, ""},
        {"cut", Dds(16, 16, 4, "DXT1", 0, 100), 1, "the file ends before its first level does"},
        {"ati1", Dds(4, 4, 4, "ATI1", 0, 8), 1, "a DDS format glimtex does not read"},
        {"bits7", Dds(3, 2, 0x40, "\0\0\0\0", 7, 24), 1, "a DDS format glimtex does not read"},
        {"noheader", std::vector<uint8_t>{'D', 'D', 'S', ' ', 1, 2, 3}, 1, "not a DDS file"},
        {"nosize", Dds(0, 4, 4, "DXT1", 0, 8), 1, "the header gives no usable size"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string in = dir + "/" + c.name + ".dds";
        ASSERT_TRUE(WriteBytes(in, c.bytes));
        RunResult r = RunCommand(Glimtex("--format 8888 " + Quote(in) + " -o " + Quote(dir + "/out")));
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

} // namespace
