// Screen capture: the BMP file written from real surfaces of each depth.
#include "shell_fixture.h"

#include "case_name.h"

#include <fcntl.h>
#include <sys/mount.h>

#include <fstream>
#include <iterator>
#include <vector>

// The test program is linked with fclose wrapped (see CMakeLists.txt): a test can make the next
// close of a file open for writing fail, after the file was really closed, as a delayed write
// error of a network file system would.
static bool g_failNextWriteClose;
// The linker's wrap option sends calls of fclose to __wrap_fclose and binds __real_fclose to the C
// library's own function.
extern "C" int __real_fclose(FILE* file);
extern "C" int __wrap_fclose(FILE* file)
{
    // The access mode has to be read before the close, since the descriptor is gone afterwards. A
    // file open only for reading never uses up the armed failure, and a null file is not asked for
    // its descriptor.
    bool writing = file && (fcntl(fileno(file), F_GETFL) & O_ACCMODE) != O_RDONLY;
    int result = __real_fclose(file);
    if (writing && g_failNextWriteClose)
    {
        // One arming fails one close. The file is already closed here, so only the reported result
        // differs from a normal close.
        g_failNextWriteClose = false;
        return EOF;
    }
    return result;
}

// Each test calls MakeSurface to stand a small system-memory surface in for the shell's back
// buffer, runs D3DFEScreenCapture on it without starting the shell, then reads the file back from
// dir_ and compares it with the fill function.
class CaptureTest : public ShellRunTest
{
  protected:
    void SetUp() override
    {
        ShellRunTest::SetUp();
        ASSERT_EQ(DD_OK, DirectDrawCreateEx(NULL, (LPVOID*)&dd_, IID_IDirectDraw7, NULL));
        ASSERT_EQ(DD_OK, dd_->SetCooperativeLevel(NULL, DDSCL_NORMAL));
        dir_ = TempDirectory();
    }

    void TearDown() override
    {
        // The pointers are still null if SetUp or MakeSurface stopped early. The surface goes
        // before the DirectDraw object that created it.
        if (surface_)
            surface_->Release();
        if (dd_)
            dd_->Release();
        // MakeSurface stores the pointer here without taking a reference, so after the release it
        // would dangle; it is cleared before the base class tears down.
        Shell.BackBuffer = NULL;
        ShellRunTest::TearDown();
    }

    // An off-screen surface of the format, filled by fill(x, y) through a lock, installed as
    // the shell's back buffer.
    void MakeSurface(DWORD width, DWORD height, DWORD bits, DWORD r, DWORD g, DWORD b,
                     DWORD (*fill)(DWORD x, DWORD y))
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = width;
        desc.dwHeight = height;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        // An 8-bit format is marked as palette-indexed and its masks are passed as 0; the deeper
        // formats are described by their masks alone.
        desc.ddpfPixelFormat.dwFlags = bits == 8 ? DDPF_PALETTEINDEXED8 | DDPF_RGB : DDPF_RGB;
        desc.ddpfPixelFormat.dwRGBBitCount = bits;
        desc.ddpfPixelFormat.dwRBitMask = r;
        desc.ddpfPixelFormat.dwGBitMask = g;
        desc.ddpfPixelFormat.dwBBitMask = b;
        ASSERT_EQ(DD_OK, dd_->CreateSurface(&desc, &surface_, NULL));
        DDSURFACEDESC2 lock = {};
        lock.dwSize = sizeof(lock);
        ASSERT_EQ(DD_OK, surface_->Lock(NULL, &lock, DDLOCK_WAIT, NULL));
        pitch_ = lock.lPitch;
        for (DWORD y = 0; y < height; y++)
        {
            // Rows lie lPitch bytes apart, which may be more than width times the pixel size, so
            // the row start is computed from the pitch and not by running on from the row before.
            BYTE* row = (BYTE*)lock.lpSurface + y * lock.lPitch;
            for (DWORD x = 0; x < width; x++)
            {
                // The pixel is stored low byte first, in as many bytes as the depth has: a 16-bit
                // 0xF81F becomes 1F F8, and at 24 bits the top byte of the value is dropped.
                DWORD p = fill(x, y);
                for (DWORD k = 0; k < bits / 8; k++)
                    row[x * (bits / 8) + k] = (BYTE)(p >> (8 * k));
            }
        }
        surface_->Unlock(NULL);
        // Back buffer, mode 2 and windowed together make the capture read this surface;
        // SingleBufferedFullScreenReadsThePrimary changes all three to reach the other source.
        Shell.BackBuffer = surface_;
        Shell.BufferingMode = 2;
        Shell.FullScreen = FALSE;
    }

    // A file that cannot be opened gives an empty vector, so callers check the size before they
    // index into it.
    std::vector<unsigned char> Read(const std::string& name)
    {
        std::ifstream file(dir_ + name, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(file),
                                          std::istreambuf_iterator<char>());
    }

    // Reads a little-endian value without a bounds check: at + 3 must lie inside the vector. The
    // cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int.
    static DWORD U32(const std::vector<unsigned char>& f, size_t at)
    {
        return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | ((DWORD)f[at + 3] << 24);
    }
    static unsigned U16(const std::vector<unsigned char>& f, size_t at)
    {
        return f[at] | (f[at + 1] << 8);
    }

    // Checks a 24-bit BMP without a palette: 14 bytes of file header and 40 of info header put the
    // pixels at 54. For 13 by 5 pixels a row takes 40 bytes, the image 200 and the file 254.
    void ExpectHeaders(const std::vector<unsigned char>& f, DWORD width, DWORD height)
    {
        // Rows are padded to a multiple of 4 bytes. Since 3w + w = 4w, the padding of a row is w %
        // 4: 10 pixels give 30 + 2 = 32 bytes, 7 give 21 + 3 = 24.
        DWORD row = width * 3 + width % 4;
        // A wrong size ends the helper here, before the reads below could run past the end of a
        // short file.
        ASSERT_EQ(54 + row * height, f.size());
        // The letters B and M, read low byte first.
        EXPECT_EQ(0x4D42u, U16(f, 0));
        EXPECT_EQ(54 + row * height, U32(f, 2));
        EXPECT_EQ(0u, U32(f, 6));
        EXPECT_EQ(54u, U32(f, 10));
        EXPECT_EQ(40u, U32(f, 14));
        EXPECT_EQ(width, U32(f, 18));
        EXPECT_EQ(height, U32(f, 22));
        EXPECT_EQ(1u, U16(f, 26));
        EXPECT_EQ(24u, U16(f, 28));
        EXPECT_EQ(0u, U32(f, 30));
        EXPECT_EQ(row * height, U32(f, 34));
        // The last four header fields, the two resolutions and the two colour counts, are all
        // written as 0.
        for (size_t at = 38; at < 54; at += 4)
            EXPECT_EQ(0u, U32(f, at));
    }

    // Blue, green, red of pixel (x, y) of the surface as the file holds it.
    static const unsigned char* Pixel(const std::vector<unsigned char>& f, DWORD width,
                                      DWORD height, DWORD x, DWORD y)
    {
        // The file starts with the bottom row, so y is counted from the end: in a 13 by 5 picture
        // pixel (2, 1) lies at 54 + 3 * 40 + 6 = 180. The pointer is good only as long as the
        // vector is.
        DWORD row = width * 3 + width % 4;
        return &f[54 + (height - 1 - y) * row + x * 3];
    }

    LPDIRECTDRAW7 dd_ = nullptr;
    // Owned by the fixture and released once in TearDown, so a test makes one surface at most,
    // even when it moves the pointer from Shell.BackBuffer to Shell.Primary.
    LPDIRECTDRAWSURFACE7 surface_ = nullptr;
    LONG pitch_ = 0;
    // Used as a plain prefix of file names, so it has to end with a slash.
    std::string dir_;
};

// The three colours differ, so swapped channels show up: pixel (2, 1) is 0xAB03030E. The top byte
// belongs to no mask and must not reach the file. At 13 by 5 no product outgrows its byte.
static DWORD Fill32(DWORD x, DWORD y)
{
    return (x * 7) | ((y * 3) << 8) | ((x + y) << 16) | 0xAB000000;
}
static DWORD Fill24(DWORD x, DWORD y)
{
    return (x * 5) | ((y * 9) << 8) | ((x ^ y) << 16);
}
// The remainders hold each channel inside its 5, 6 or 5 bits, so none spills into its neighbour.
static DWORD Fill565(DWORD x, DWORD y)
{
    return ((x % 32) << 11) | ((y % 64) << 5) | ((x + y) % 32);
}
// Bit 15 is set although no mask covers it, and blue is always full. Pixel (3, 1) is 0x8C3F.
static DWORD Fill1555(DWORD x, DWORD y)
{
    return ((x % 32) << 10) | ((y % 32) << 5) | 31 | 0x8000;
}

// A result of 1 means the picture was stored and 0 that it was not. The directory starts empty, so
// the first name, Screen00, is taken.
TEST_F(CaptureTest, ThirtyTwoBitSurfaceGivesBlueGreenRedBottomRowFirst)
{
    MakeSurface(13, 5, 32, 0xFF0000, 0xFF00, 0xFF, Fill32);
    EXPECT_EQ(1, D3DFEScreenCapture(dir_.c_str()));
    std::vector<unsigned char> f = Read("Screen00.bmp");
    ExpectHeaders(f, 13, 5);
    for (DWORD y = 0; y < 5; y++)
        for (DWORD x = 0; x < 13; x++)
        {
            const unsigned char* p = Pixel(f, 13, 5, x, y);
            DWORD v = Fill32(x, y);
            EXPECT_EQ((v & 0xFF), p[0]);
            EXPECT_EQ((v >> 8) & 0xFF, p[1]);
            EXPECT_EQ((v >> 16) & 0xFF, p[2]);
        }
    // The padding of each row is zero: 13 mod 4 = 1 byte.
    for (DWORD y = 0; y < 5; y++)
        EXPECT_EQ(0, f[54 + y * 40 + 39]);
    EXPECT_FALSE(Shell.Paused);
    EXPECT_TRUE(DebugHas("Trevalon : Saving " + dir_ +
                         "Screen00.bmp\nTrevalon : Screen capture successful\n"));
}

// Ten pixels are 30 bytes, which the file pads to 32 while the surface uses whatever pitch the
// lock reported; copying rows by the wrong stride would shift each row after the first.
TEST_F(CaptureTest, TwentyFourBitRowsIgnoreThePitch)
{
    MakeSurface(10, 4, 24, 0xFF0000, 0xFF00, 0xFF, Fill24);
    EXPECT_EQ(1, D3DFEScreenCapture(dir_.c_str()));
    std::vector<unsigned char> f = Read("Screen00.bmp");
    ExpectHeaders(f, 10, 4);
    for (DWORD y = 0; y < 4; y++)
        for (DWORD x = 0; x < 10; x++)
        {
            const unsigned char* p = Pixel(f, 10, 4, x, y);
            DWORD v = Fill24(x, y);
            EXPECT_EQ(v & 0xFF, p[0]);
            EXPECT_EQ((v >> 8) & 0xFF, p[1]);
            EXPECT_EQ((v >> 16) & 0xFF, p[2]);
        }
}

TEST_F(CaptureTest, SixteenBitChannelsGoToTheTopBits)
{
    MakeSurface(7, 3, 16, 0xF800, 0x07E0, 0x001F, Fill565);
    EXPECT_EQ(1, D3DFEScreenCapture(dir_.c_str()));
    std::vector<unsigned char> f = Read("Screen00.bmp");
    ExpectHeaders(f, 7, 3);
    for (DWORD y = 0; y < 3; y++)
        for (DWORD x = 0; x < 7; x++)
        {
            const unsigned char* p = Pixel(f, 7, 3, x, y);
            DWORD v = Fill565(x, y);
            // Channels are shifted up and the low bits stay 0, so full intensity is 248 for 5 bits
            // and 252 for 6, not 255. Pixel (6, 2) has red 6, green 2, blue 8 and is stored as 64,
            // 8, 48.
            EXPECT_EQ((v & 0x1F) << 3, p[0]);
            EXPECT_EQ(((v >> 5) & 0x3F) << 2, p[1]);
            EXPECT_EQ(((v >> 11) & 0x1F) << 3, p[2]);
        }
}

TEST_F(CaptureTest, FiveFiveFiveLayoutDropsTheTopBit)
{
    MakeSurface(4, 2, 16, 0x7C00, 0x03E0, 0x001F, Fill1555);
    EXPECT_EQ(1, D3DFEScreenCapture(dir_.c_str()));
    std::vector<unsigned char> f = Read("Screen00.bmp");
    ExpectHeaders(f, 4, 2);
    // Read as 5-6-5, the same 0x8C3F would give red 17 << 3 = 136 instead of 24, so this pixel
    // tells the two 16-bit layouts apart.
    const unsigned char* p = Pixel(f, 4, 2, 3, 1);
    EXPECT_EQ(248, p[0]); // a 5-bit 31 becomes 248
    EXPECT_EQ(1 << 3, p[1]);
    EXPECT_EQ(3 << 3, p[2]);
}

TEST_F(CaptureTest, EightBitSurfacesAreRefused)
{
    // The lambda captures nothing, so it converts to the plain function pointer; the return type
    // is spelled out because the literal 1 would make it int.
    MakeSurface(8, 8, 8, 0, 0, 0, [](DWORD, DWORD) -> DWORD { return 1; });
    EXPECT_EQ(0, D3DFEScreenCapture(dir_.c_str()));
    EXPECT_TRUE(
        DebugHas("Trevalon *WARNING* : Don't support screen capture for 8-bit surfaces.\n"));
    EXPECT_FALSE(FileExists(dir_ + "Screen00.bmp"));
    EXPECT_FALSE(Shell.Paused);
}

TEST_F(CaptureTest, NamesFillTheFirstGapAndOverwriteScreen00AfterNinetyNine)
{
    MakeSurface(4, 4, 32, 0xFF0000, 0xFF00, 0xFF, Fill32);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(1, D3DFEScreenCapture(dir_.c_str()));
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(FileExists(dir_ + "Screen0" + std::to_string(i) + ".bmp"));
    remove((dir_ + "Screen02.bmp").c_str());
    // The earlier captures already logged a line for Screen02.bmp; without clearing, the check
    // below could match that one.
    PlatformExtClearDebug();
    EXPECT_EQ(1, D3DFEScreenCapture(dir_.c_str()));
    EXPECT_TRUE(DebugHas("Saving " + dir_ + "Screen02.bmp\n"));

    // Fills 05 to 98. With 00 to 04 in place, each name the capture tries is then taken; Screen99
    // is not among them, as the check below confirms.
    for (int i = 5; i < 99; i++)
    {
        char name[32];
        snprintf(name, sizeof(name), "Screen%02d.bmp", i);
        std::ofstream(dir_ + name) << "x";
    }
    PlatformExtClearDebug();
    std::ofstream(dir_ + "Screen00.bmp") << "old";
    EXPECT_EQ(1, D3DFEScreenCapture(dir_.c_str()));
    EXPECT_TRUE(DebugHas("Trevalon *WARNING* : Overwriting Screen00.bmp\nTrevalon : Saving " +
                         dir_ + "Screen00.bmp\n"));
    EXPECT_FALSE(FileExists(dir_ + "Screen99.bmp"));
    ExpectHeaders(Read("Screen00.bmp"), 4, 4);
    // The picture is first written under the .part name, which must be gone once the capture has
    // succeeded.
    EXPECT_FALSE(FileExists(dir_ + "Screen00.bmp.part"));
}

// Screen00 to Screen98 exist (Screen00 holding an older picture), or none does.
static void TakeEveryName(const std::string& dir)
{
    std::ofstream(dir + "Screen00.bmp") << "old";
    for (int i = 1; i < 99; i++)
    {
        char name[32];
        snprintf(name, sizeof(name), "Screen%02d.bmp", i);
        // The temporary stream is destroyed at the end of the statement, so each file is complete
        // and closed before a capture looks for a free name.
        std::ofstream(dir + name) << "x";
    }
}

struct CloseFailureCase
{
    const char* name;
    // Chooses between a new name, where a failure must leave no file, and overwriting Screen00,
    // where it must leave the old one.
    bool everyNameTaken;
};

// The base fixture is already a test class, so the parameter comes in through WithParamInterface
// instead of TestWithParam.
class CaptureCloseTest : public CaptureTest, public ::testing::WithParamInterface<CloseFailureCase>
{
};

// A close that fails may have lost data: the file is deleted, the capture fails, and an older
// picture of the name stays as it was.
TEST_P(CaptureCloseTest, FailedCloseKeepsNoFileAndLosesNothing)
{
    MakeSurface(8, 8, 32, 0xFF0000, 0xFF00, 0xFF, Fill32);
    if (GetParam().everyNameTaken)
        TakeEveryName(dir_);
    // Armed only after the directory has been filled, directly before the capture, so that the
    // close of the picture is the one that fails.
    g_failNextWriteClose = true;
    EXPECT_EQ(0, D3DFEScreenCapture(dir_.c_str()));
    // Disarmed even if the capture never closed a file for writing; otherwise the failure would
    // carry over into a later test.
    g_failNextWriteClose = false;
    EXPECT_TRUE(DebugHas("Trevalon *WARNING* : Error in closing " + dir_ + "Screen00.bmp.\n"))
        << DebugText();
    EXPECT_FALSE(DebugHas("Trevalon : Screen capture successful\n"));
    EXPECT_FALSE(FileExists(dir_ + "Screen00.bmp.part"));
    std::vector<unsigned char> old = {'o', 'l', 'd'};
    if (GetParam().everyNameTaken)
        EXPECT_EQ(old, Read("Screen00.bmp"));
    else
        EXPECT_FALSE(FileExists(dir_ + "Screen00.bmp"));
    EXPECT_FALSE(Shell.Paused);
}

const CloseFailureCase kCloseFailures[] = {
    {"FreeName", false},
    {"EveryNameTaken", true},
};
INSTANTIATE_TEST_SUITE_P(Capture, CaptureCloseTest, ::testing::ValuesIn(kCloseFailures),
                         CaseName());

TEST_F(CaptureTest, MissingDirectoryFailsWithItsWarning)
{
    MakeSurface(4, 4, 32, 0xFF0000, 0xFF00, 0xFF, Fill32);
    std::string missing = dir_ + "missing/";
    EXPECT_EQ(0, D3DFEScreenCapture(missing.c_str()));
    EXPECT_TRUE(DebugHas("Trevalon *WARNING* : Unable to write " + missing + "Screen00.bmp.\n"));
    EXPECT_FALSE(Shell.Paused);
}

TEST_F(CaptureTest, FailedWriteDeletesThePartialFileAndKeepsTheOldPicture)
{
    // Screen00 to Screen98 exist, so Screen00 is overwritten; the new picture, written beside
    // it, leads to a full device.
    MakeSurface(64, 64, 32, 0xFF0000, 0xFF00, 0xFF, Fill32);
    TakeEveryName(dir_);
    // Opening the .part name follows the link, and /dev/full accepts the open but fails writes
    // with "no space left", so the error arises in writing and not in opening.
    ASSERT_EQ(0, symlink("/dev/full", (dir_ + "Screen00.bmp.part").c_str()));
    EXPECT_EQ(0, D3DFEScreenCapture(dir_.c_str()));
    EXPECT_TRUE(DebugHas("Trevalon *WARNING* : Error in writing " + dir_ + "Screen00.bmp.\n"))
        << DebugText();
    struct stat st;
    // lstat looks at the link itself; stat would follow it to the device. The next check makes
    // sure the deletion removed the link and not its target.
    EXPECT_NE(0, lstat((dir_ + "Screen00.bmp.part").c_str(), &st)); // the link is gone
    EXPECT_EQ(0, stat("/dev/full", &st));
    std::vector<unsigned char> old = {'o', 'l', 'd'};
    EXPECT_EQ(old, Read("Screen00.bmp"));
    EXPECT_FALSE(Shell.Paused);
}

TEST_F(CaptureTest, LockFailureWritesNothing)
{
    MakeSurface(4, 4, 32, 0xFF0000, 0xFF00, 0xFF, Fill32);
    // Set after MakeSurface, which locks the surface itself and would otherwise take the failure.
    PlatformExtFailNext("IDirectDrawSurface7::Lock", DDERR_SURFACEBUSY);
    EXPECT_EQ(0, D3DFEScreenCapture(dir_.c_str()));
    EXPECT_TRUE(DebugHas("Trevalon *WARNING* : Lock() failed in D3DFEScreenCapture().\n"));
    EXPECT_FALSE(FileExists(dir_ + "Screen00.bmp"));
}

TEST_F(CaptureTest, SingleBufferedFullScreenReadsThePrimary)
{
    MakeSurface(6, 6, 32, 0xFF0000, 0xFF00, 0xFF, Fill32);
    // The surface changes places without a change of owner: TearDown still releases it through
    // surface_, so Shell.Primary is cleared by hand after the capture.
    Shell.Primary = Shell.BackBuffer;
    Shell.BackBuffer = NULL;
    Shell.BufferingMode = 1;
    Shell.FullScreen = TRUE;
    EXPECT_EQ(1, D3DFEScreenCapture(dir_.c_str()));
    Shell.Primary = NULL;
    ExpectHeaders(Read("Screen00.bmp"), 6, 6);
}

// ---------------------------------------------------------------------------------------------
// Captures during a run hold the frame just presented, in a window and in full screen with
// every buffering
// ---------------------------------------------------------------------------------------------
// Frame n (1-based render call) is cleared to a colour of its own that 5-6-5 keeps exactly.
static DWORD FrameColour(int n)
{
    // Steps of 24 have their low three bits clear, and 0x80 and 0x40 also survive 5-6-5 unchanged.
    // Frames 1 to 10 give reds from 24 to 240, all different; frame 5 is 0x788040. From frame 11
    // on the red wraps round.
    return ((DWORD)(n * 24 & 0xF8) << 16) | 0x008040;
}

static void ClearToFrameColour(int n)
{
    Shell.Device->Clear(0, NULL, D3DCLEAR_TARGET, FrameColour(n), 1.0f, 0);
    // Ten frames reach past the highest number captured in the table, 6, which is the seventh
    // frame.
    if (n == 10)
        PostShellCommand(ID_EXIT);
}

struct CaptureRunCase
{
    const char* name;
    const char* options;
    // The FrameCount at which to capture, counted from 0, whereas FrameColour counts from 1.
    int capture;
};

class CaptureRunTest : public ShellRunTest, public ::testing::WithParamInterface<CaptureRunCase>
{
};

TEST_P(CaptureRunTest, CaptureHoldsTheFramePresentedAtItsNumber)
{
    const CaptureRunCase& c = GetParam();
    TestApp.draw = FALSE;
    TestApp.frame = ClearToFrameColour;
    std::string dir = TempDirectory();
    std::string line =
        std::string(c.options) + " -CAPTURE=" + std::to_string(c.capture) + " -CAPTURE_DIR=" + dir;
    SCOPED_TRACE(line);
    EXPECT_EQ(0, Run(line.c_str()));
    std::ifstream file(dir + "Screen00.bmp", std::ios::binary);
    std::vector<unsigned char> f((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
    // Guards the header and pixel reads below against a missing or empty file.
    ASSERT_GT(f.size(), 54u);
    // Only the low 16 bits of each size are read, enough for pictures under 65536 pixels a side.
    DWORD width = f[18] | (f[19] << 8), height = f[22] | (f[23] << 8);
    DWORD row = width * 3 + width % 4;
    // The frame is a single colour, so one pixel is enough and the bottom-up row order does not
    // matter.
    const unsigned char* centre = &f[54 + (height / 2) * row + (width / 2) * 3];
    DWORD got = ((DWORD)centre[2] << 16) | (centre[1] << 8) | centre[0];
    // FrameCount c.capture is the (c.capture + 1)-th frame rendered.
    EXPECT_EQ(FrameColour(c.capture + 1), got) << std::hex << got;
    // rmdir removes only an empty directory, so the picture goes first.
    remove((dir + "Screen00.bmp").c_str());
    rmdir(dir.c_str());
}

// Each buffering is captured at frame 0, before any earlier frame has been shown, and again later,
// when the other buffers hold older colours.
const CaptureRunCase kCaptureRuns[] = {
    {"WindowFrame0", "", 0},
    {"WindowFrame3", "", 3},
    {"SingleBufferFrame0", "-FULLSCREEN -BUFFER=1", 0},
    {"SingleBufferFrame4", "-FULLSCREEN -BUFFER=1", 4},
    {"DoubleBufferFrame0", "-FULLSCREEN -BUFFER=2", 0},
    {"DoubleBufferFrame5", "-FULLSCREEN -BUFFER=2", 5},
    {"TripleBufferFrame0", "-FULLSCREEN -BUFFER=3", 0},
    {"TripleBufferFrame1", "-FULLSCREEN -BUFFER=3", 1},
    {"TripleBufferFrame6", "-FULLSCREEN -BUFFER=3", 6},
};
INSTANTIATE_TEST_SUITE_P(Capture, CaptureRunTest, ::testing::ValuesIn(kCaptureRuns), CaseName());

// A capture that cannot be stored leaves no file behind, and the program runs on to its
// AUTOKILL limit.
enum CapturePlace
{
    FULL_DEVICE, // Screen00 to Screen98 exist, the new Screen00 is written to /dev/full
    READ_ONLY,   // a read-only file system
    SMALL_DISK   // a 16 KiB tmpfs, where the process may mount one
};

struct CaptureFailureCase
{
    const char* name;
    CapturePlace place;
    // The start of the expected message; the test adds the directory and the file name.
    const char* warning;
};

class CaptureFailureTest : public ShellRunTest,
                           public ::testing::WithParamInterface<CaptureFailureCase>
{
};

TEST_P(CaptureFailureTest, LeavesNothingAndTheRunGoesOn)
{
    const CaptureFailureCase& c = GetParam();
    // Files cannot be created in /proc, not even by root, so the open itself fails there, while
    // the other two places fail during the write.
    std::string dir = c.place == READ_ONLY ? std::string("/proc/") : TempDirectory();
    bool mounted = false;
    if (c.place == FULL_DEVICE)
    {
        TakeEveryName(dir);
        ASSERT_EQ(0, symlink("/dev/full", (dir + "Screen00.bmp.part").c_str()));
    }
    if (c.place == SMALL_DISK)
    {
        // Mounting needs privileges the test process may lack; that skips the case instead of
        // failing it.
        mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k") == 0;
        if (!mounted)
            GTEST_SKIP() << "no tmpfs may be mounted here: the full device stands for it";
    }
    // The final slash is cut off here, yet the warning below is expected with it, so the program
    // has to add the separator itself.
    std::string line = "-AUTOKILL -CAPTURE=2 -CAPTURE_DIR=" + dir.substr(0, dir.size() - 1);
    // A run ended by AUTOKILL returns 555, unlike the 0 of runs ended by ID_EXIT, so this also
    // shows that the failed capture did not end the program.
    EXPECT_EQ(555, Run(line.c_str())) << DebugText();
    EXPECT_GT(Shell.FrameCount, 3);
    EXPECT_TRUE(
        DebugHas("Trevalon *WARNING* : " + std::string(c.warning) + " " + dir + "Screen00.bmp.\n"))
        << DebugText();
    EXPECT_FALSE(DebugHas("Trevalon : Screen capture successful\n"));
    struct stat st;
    EXPECT_NE(0, lstat((dir + "Screen00.bmp.part").c_str(), &st));
    // With all names taken, Screen00 must still hold the 3 bytes of "old"; in the other two places
    // no file of that name may exist.
    if (c.place == FULL_DEVICE) // the older picture stays
    {
        ASSERT_EQ(0, stat((dir + "Screen00.bmp").c_str(), &st));
        EXPECT_EQ(3, st.st_size);
    }
    else
        EXPECT_NE(0, lstat((dir + "Screen00.bmp").c_str(), &st));
    if (mounted)
        umount2(dir.c_str(), MNT_DETACH);
}

const CaptureFailureCase kCaptureFailures[] = {
    {"FullDevice", FULL_DEVICE, "Error in writing"},
    {"ReadOnlyFolder", READ_ONLY, "Unable to write"},
    {"SmallDisk", SMALL_DISK, "Error in writing"},
};
INSTANTIATE_TEST_SUITE_P(Capture, CaptureFailureTest, ::testing::ValuesIn(kCaptureFailures),
                         CaseName());
