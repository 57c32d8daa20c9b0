// Pictures from resources and BMP files, and the media search.
#include "texture_fixture.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Loads `name` into a fresh record at the requested size.
struct Loaded
{
    Bitmap bm;
    PALETTEENTRY pal[256];
    int nColors = -1;
    BOOL ok;

    Loaded(const char* name, LONG w = 0, LONG h = 0, bool withPalette = true)
    {
        memset(&bm, 0, sizeof(bm));
        bm.bmWidth = w;
        bm.bmHeight = h;
        bm.bmPlanes = 1;
        memset(pal, 0x55, sizeof(pal));
        ok =
            GetRGBBitmapFromBMP(name, &bm, withPalette ? pal : NULL, withPalette ? &nColors : NULL);
    }
    ~Loaded() { free(bm.bmBits); }
    // 0xRRGGBB of pixel x of the row `fromTop` rows below the top.
    unsigned At(int x, int fromTop) const
    {
        const BYTE* p =
            (const BYTE*)bm.bmBits + (size_t)(bm.bmHeight - 1 - fromTop) * bm.bmWidthBytes + x * 3;
        return (unsigned)p[2] << 16 | p[1] << 8 | p[0];
    }
};

class BitmapTest : public ::testing::Test
{
  protected:
    DebugCapture* dbg = NULL;
    char oldDir[1024] = "";
    void SetUp() override
    {
        PlatformExtReset();
        dbg = new DebugCapture();
        ASSERT_TRUE(getcwd(oldDir, sizeof(oldDir)));
        ASSERT_EQ(chdir(TestDirectory().c_str()), 0);
    }
    void TearDown() override
    {
        if (chdir(oldDir) != 0)
            ADD_FAILURE() << "chdir back";
        unsetenv("D3DPATH");
        PlatformExtSetRegistryFile(NULL);
        delete dbg;
    }
    std::string Log() const { return dbg->Text(); }
};

const std::vector<unsigned> kPalette16 = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

} // namespace

TEST_F(BitmapTest, TwentyFourBitsAtOwnSizeStayBottomUp)
{
    // 5 x 3, odd width: rows carry one padding byte.
    std::vector<unsigned> px;
    for (int i = 0; i < 15; i++)
        px.push_back(0x010203u * (unsigned)(i + 1));
    ASSERT_TRUE(WriteTestBmp("rgb5x3.bmp", 24, 5, 3, px, {}));
    Loaded l("rgb5x3.bmp");
    ASSERT_TRUE(l.ok) << Log();
    EXPECT_EQ(l.bm.bmWidth, 5);
    EXPECT_EQ(l.bm.bmHeight, 3);
    EXPECT_EQ(l.bm.bmWidthBytes, 16);
    EXPECT_EQ(l.bm.bmBitsPixel, 24);
    EXPECT_EQ(l.nColors, 0);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++)
            ASSERT_EQ(l.At(x, y), px[(size_t)y * 5 + x]) << x << "," << y;
    // The first row in memory is the bottom of the picture.
    const BYTE* first = (const BYTE*)l.bm.bmBits;
    EXPECT_EQ(first[2], (BYTE)(px[10] >> 16));
}

TEST_F(BitmapTest, PaletteFilesOfEveryKindGiveTheSamePixels)
{
    // 7 x 4 indices; the same picture as plain, RLE and top-down files of 4 and 8 bits.
    std::vector<unsigned> idx;
    for (int i = 0; i < 28; i++)
        idx.push_back((unsigned)((i * 5 + i / 7) % 16));
    struct Case
    {
        const char* file;
        int bits;
        bool topDown, rle;
    } cases[] = {{"p8.bmp", 8, false, false},   {"p8rle.bmp", 8, false, true},
                 {"p8td.bmp", 8, true, false},  {"p4.bmp", 4, false, false},
                 {"p4rle.bmp", 4, false, true}, {"p4td.bmp", 4, true, false}};
    for (const Case& c : cases)
    {
        EXPECT_TRUE(WriteTestBmp(c.file, c.bits, 7, 4, idx, kPalette16, c.topDown, c.rle));
        Loaded l(c.file);
        ASSERT_TRUE(l.ok) << c.file << ": " << Log();
        EXPECT_EQ(l.nColors, c.bits == 4 ? 16 : 256) << c.file;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 7; x++)
                ASSERT_EQ(l.At(x, y), kPalette16[idx[(size_t)y * 7 + x]])
                    << c.file << " " << x << "," << y;
        EXPECT_EQ(l.pal[9].peRed, 255);
        EXPECT_EQ(l.pal[9].peFlags, 0);
        if (c.bits == 8)
            EXPECT_EQ(l.pal[16].peRed | l.pal[200].peGreen | l.pal[255].peBlue, 0) << c.file;
        else
            EXPECT_EQ(l.pal[16].peRed, 0x55) << "only 16 entries written";
    }
}

TEST_F(BitmapTest, ShortColourTableReportsTwoHundredFiftySixColours)
{
    std::vector<unsigned> pal20(kPalette16.begin(), kPalette16.end());
    pal20.insert(pal20.end(), {0x111111, 0x222222, 0x333333, 0x444444});
    std::vector<unsigned> idx = {19, 0, 9, 18};
    ASSERT_TRUE(WriteTestBmp("p20.bmp", 8, 2, 2, idx, pal20));
    Loaded l("p20.bmp");
    ASSERT_TRUE(l.ok) << Log();
    EXPECT_EQ(l.nColors, 256);
    EXPECT_EQ(l.pal[19].peRed, 0x44);
    for (int i = 20; i < 256; i++)
        ASSERT_TRUE(l.pal[i].peRed == 0 && l.pal[i].peGreen == 0 && l.pal[i].peBlue == 0) << i;
    EXPECT_EQ(l.At(0, 0), 0x444444u);
    EXPECT_EQ(l.At(1, 1), 0x333333u);
}

TEST_F(BitmapTest, RequestedSizes)
{
    std::vector<unsigned> px(32 * 32, 0x204060);
    ASSERT_TRUE(WriteTestBmp("sq32.bmp", 24, 32, 32, px, {}));
    {
        Loaded l("sq32.bmp", 0, 64);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.bm.bmWidth, 32);
        EXPECT_EQ(l.bm.bmHeight, 64);
        EXPECT_EQ(l.At(31, 63), 0x204060u);
    }
    {
        Loaded l("sq32.bmp", 8, 4);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.At(7, 3), 0x204060u);
    }
    // A palette picture scaled as well.
    std::vector<unsigned> idx(16, 9);
    ASSERT_TRUE(WriteTestBmp("p4x4.bmp", 8, 4, 4, idx, kPalette16));
    {
        Loaded l("p4x4.bmp", 16, 2);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.At(15, 1), 0xFF0000u);
    }
    // A 48-wide picture at its own size passes; a requested 48 does not, before any load.
    std::vector<unsigned> wide(48 * 2, 0x010101);
    ASSERT_TRUE(WriteTestBmp("w48.bmp", 24, 48, 2, wide, {}));
    {
        Loaded l("w48.bmp");
        EXPECT_TRUE(l.ok);
    }
    dbg->Clear();
    const int loads = PlatformExtCallCount("LoadImageA");
    {
        Loaded l("w48.bmp", 48, 0);
        EXPECT_FALSE(l.ok);
        EXPECT_EQ(l.bm.bmBits, nullptr);
    }
    {
        Loaded l("w48.bmp", 0, 3);
        EXPECT_FALSE(l.ok);
    }
    EXPECT_EQ(PlatformExtCallCount("LoadImageA"), loads);
    EXPECT_EQ(Log(), "GetRGBBitmapFromBMP : Texture dimensions must be a power of two\n"
                     "GetRGBBitmapFromBMP : Texture dimensions must be a power of two\n");
}

TEST_F(BitmapTest, FailureLines)
{
    std::vector<unsigned> px(4096 * 1, 0);
    ASSERT_TRUE(WriteTestBmp("w4096.bmp", 24, 4096, 1, px, {}));
    std::vector<unsigned> small(4, 1);
    ASSERT_TRUE(WriteTestBmp("d16.bmp", 16, 2, 2, small, {}));
    ASSERT_TRUE(WriteTestBmp("d32.bmp", 32, 2, 2, small, {}));
    ASSERT_TRUE(WriteTestBmp("p4ok.bmp", 4, 2, 2, small, kPalette16));
    struct Case
    {
        const char* name;
        const char* fault;
        const char* line;
    } cases[] = {
        {"w4096.bmp", NULL, "GetRGBBitmapFromBMP : Requested size is too large (4096 * 1)\n"},
        {"d16.bmp", NULL, "GetRGBBitmapFromBMP : 16 bpp bitmaps not supported\n"},
        {"d32.bmp", NULL, "GetRGBBitmapFromBMP : 32 bpp bitmaps not supported\n"},
        {"nowhere.bmp", NULL, "GetRGBBitmapFromBMP : File nowhere.bmp not found\n"},
        {"p4ok.bmp", "CreateCompatibleDC",
         "PaletteFromBitmap : CreateCompatibleDC() failed\nGetRGBBitmapFromBMP : "
         "PaletteFromBitmap() failed\n"},
        {"p4ok.bmp", "SelectObject",
         "PaletteFromBitmap : SelectObject() failed\nGetRGBBitmapFromBMP : PaletteFromBitmap() "
         "failed\n"},
    };
    for (const Case& c : cases)
    {
        dbg->Clear();
        if (c.fault)
            PlatformExtFailNext(c.fault, E_FAIL);
        Loaded l(c.name);
        EXPECT_FALSE(l.ok) << c.name;
        EXPECT_EQ(l.bm.bmBits, nullptr) << c.name;
        EXPECT_NE(Log().find(c.line), std::string::npos) << c.name << ": " << Log();
        PlatformExtClearFaults();
    }
    dbg->Clear();
    Bitmap bm;
    memset(&bm, 0, sizeof(bm));
    PALETTEENTRY pal[256];
    EXPECT_FALSE(GetRGBBitmapFromBMP(NULL, &bm, NULL, NULL));
    EXPECT_FALSE(GetRGBBitmapFromBMP("x", NULL, NULL, NULL));
    EXPECT_FALSE(GetRGBBitmapFromBMP("x", &bm, pal, NULL));
    EXPECT_EQ(Log(), "GetRGBBitmapFromBMP : Bad parameters\nGetRGBBitmapFromBMP : Bad parameters\n"
                     "GetRGBBitmapFromBMP : Bad parameters\n");
}

TEST_F(BitmapTest, RefusedFileIsNotReportedMissing)
{
    // A BMP whose colour table runs past the end of the file: the loader names the fault,
    // and the picture is not also called missing.
    std::vector<unsigned> px(4, 1);
    ASSERT_TRUE(WriteTestBmp("cut.bmp", 8, 2, 2, px, kPalette16));
    FILE* f = fopen("cut.bmp", "r+b");
    ASSERT_NE(f, nullptr);
    const BYTE used[4] = {0, 1, 0, 0}; // 256 colours, but only 16 are stored
    fseek(f, 46, SEEK_SET);
    fwrite(used, 1, 4, f);
    fclose(f);
    Loaded l("cut.bmp");
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(Log().rfind("LoadImageA : ", 0), 0u) << Log();
    EXPECT_NE(Log().find("colour table past the end of the file\n"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("not found"), std::string::npos) << Log();
    remove("cut.bmp");
}

TEST_F(BitmapTest, ResourceComesBeforeAFileOfTheSameName)
{
    // The program's resource TEX_RESOURCE is red; a file of that name here is blue.
    std::vector<unsigned> blue(4, 0x0000FF);
    ASSERT_TRUE(WriteTestBmp("TEX_RESOURCE", 24, 2, 2, blue, {}));
    Loaded l("TEX_RESOURCE");
    ASSERT_TRUE(l.ok) << Log();
    EXPECT_EQ(l.At(0, 0), 0xFF0000u);
    remove("TEX_RESOURCE");
}

TEST(CopyPALBitmapToRGBBitmap, OddFourBitRowsLeaveThePaddingAlone)
{
    PALETTEENTRY pal[16];
    for (int i = 0; i < 16; i++)
        pal[i] = {(BYTE)(i * 10), (BYTE)i, (BYTE)(255 - i), 0};
    BYTE rows[1][4] = {{0x12, 0x34, 0x5F, 0}}; // five pixels 1 2 3 4 5; the last nibble is not one
    Bitmap src;
    memset(&src, 0, sizeof(src));
    src.bmWidth = 5;
    src.bmHeight = 1;
    src.bmWidthBytes = 4;
    src.bmBitsPixel = 4;
    src.bmBits = rows;
    TestBitmap dst(5, 1, 0xCC);
    EXPECT_TRUE(CopyPALBitmapToRGBBitmap(&src, pal, &dst));
    for (int x = 0; x < 5; x++)
    {
        EXPECT_EQ(dst.Pixel(x, 0)[2], (x + 1) * 10);
        EXPECT_EQ(dst.Pixel(x, 0)[0], 255 - (x + 1));
    }
    EXPECT_EQ(((BYTE*)dst.bm.bmBits)[15], 0xCC);
}

TEST_F(BitmapTest, MediaSearch)
{
    char path[MEDIA_PATH_SIZE];
    const std::string dir = TestDirectory();
    mkdir((dir + "/env").c_str(), 0755);
    mkdir((dir + "/sdk").c_str(), 0755);
    mkdir((dir + "/sdk/D3DIM").c_str(), 0755);
    mkdir((dir + "/sdk/D3DIM/Media").c_str(), 0755);
    mkdir((dir + "/sdk/MEDIA").c_str(), 0755);
    std::vector<unsigned> px(4, 0x00FF00);
    ASSERT_TRUE(WriteTestBmp(dir + "/env/inenv.bmp", 24, 2, 2, px, {}));
    ASSERT_TRUE(WriteTestBmp(dir + "/sdk/D3DIM/Media/insdk.bmp", 24, 2, 2, px, {}));
    ASSERT_TRUE(WriteTestBmp(dir + "/sdk/MEDIA/inmedia.bmp", 24, 2, 2, px, {}));
    const std::string reg = dir + "/sdk.reg";
    FILE* f = fopen(reg.c_str(), "w");
    ASSERT_TRUE(f);
    fprintf(f,
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\DirectX]\n"
            "\"DXSDK Samples Path\"=\"%s/sdk\"\n",
            dir.c_str());
    fclose(f);

    // Nothing set: only the current directory.
    PlatformExtSetRegistryFile((dir + "/none.reg").c_str());
    EXPECT_EQ(FindMediaFile("inenv.bmp", MEDIA_SUBFOLDER, path), MEDIA_NOT_FOUND);
    EXPECT_STREQ(path, "inenv.bmp");

    setenv("D3DPATH", (dir + "/env").c_str(), 1);
    EXPECT_EQ(FindMediaFile("inenv.bmp", MEDIA_SUBFOLDER, path), 0);
    EXPECT_EQ(std::string(path), dir + "/env/inenv.bmp");

    PlatformExtSetRegistryFile(reg.c_str());
    EXPECT_EQ(FindMediaFile("insdk.bmp", MEDIA_SUBFOLDER, path), 0);
    EXPECT_EQ(std::string(path), dir + "/sdk/D3DIM/Media/insdk.bmp");
    EXPECT_EQ(FindMediaFile("inmedia.bmp", MEDIA_SUBFOLDER, path), 0);
    EXPECT_EQ(std::string(path), dir + "/sdk/MEDIA/inmedia.bmp");
    EXPECT_EQ(FindMediaFile("absent.bmp", MEDIA_SUBFOLDER, path), MEDIA_NOT_FOUND);
    EXPECT_EQ(std::string(path), dir + "/sdk/MEDIA/absent.bmp");

    // Through the whole acquisition: the name is found in the SDK folder.
    Loaded l("inmedia.bmp");
    EXPECT_TRUE(l.ok) << Log();

    // A candidate too long for the path buffer is skipped, never written past it.
    std::string longName(300, 'n');
    memset(path, 0x7E, sizeof(path));
    EXPECT_EQ(FindMediaFile(longName.c_str(), MEDIA_SUBFOLDER, path), MEDIA_NOT_FOUND);
    EXPECT_EQ(path[0], 0x7E);
    std::string midName(MEDIA_PATH_SIZE - 10, 'm'); // fits alone, not behind a folder
    EXPECT_EQ(FindMediaFile(midName.c_str(), MEDIA_SUBFOLDER, path), MEDIA_NOT_FOUND);
    EXPECT_EQ(std::string(path), midName);
    dbg->Clear();
    Loaded tooLong(longName.c_str());
    EXPECT_FALSE(tooLong.ok);
    EXPECT_EQ(Log().size() < 300u, true) << "the not-found line is shortened";
}
