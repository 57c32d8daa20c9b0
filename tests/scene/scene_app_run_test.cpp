// The whole program, run headless through the real shell: AUTOKILL ends it with 555, the
// keys and the Options menu step through the pages, captures show the frame.
#include <gtest/gtest.h>

#include "case_name.h"
#include "platform_ext.h"
#include "scene_app.h"
#include "shell.h"
#include "shell_state.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// A 24-bit BMP as written by the capture: width, height and bottom-up rows.
struct Capture
{
    int width = 0, height = 0, bits = 0;
    std::vector<unsigned char> data;
    size_t offset = 0, pitch = 0;

    bool Load(const std::string& path)
    {
        FILE* f = fopen(path.c_str(), "rb");
        if (!f)
            return false;
        data.clear();
        int c;
        while ((c = fgetc(f)) != EOF)
            data.push_back((unsigned char)c);
        fclose(f);
        if (data.size() < 54 || data[0] != 'B' || data[1] != 'M')
            return false;
        auto read32 = [&](size_t at)
        { return (int)(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24); };
        offset = (size_t)read32(10);
        width = read32(18);
        height = read32(22);
        bits = data[28] | data[29] << 8;
        pitch = ((size_t)width * 3 + 3) & ~(size_t)3;
        return bits == 24 && offset + pitch * height <= data.size();
    }

    // 0x00RRGGBB of the pixel at (x, y), y from the top.
    unsigned Pixel(int x, int y) const
    {
        const unsigned char* p = &data[offset + pitch * (height - 1 - y) + (size_t)x * 3];
        return p[2] << 16 | p[1] << 8 | p[0];
    }
};

// The program from a fresh start, with a temporary directory for its input script and its
// captures; the destructor puts the platform back and removes the directory.
class SceneRun
{
  public:
    std::string dir; // empty if it could not be made

    SceneRun()
    {
        PlatformExtReset();
        PlatformExtCaptureDebug(TRUE);
        PlatformExtQuietDebug(TRUE);
        PlatformExtSetVirtualClock(16);
        // The shell keeps some fields for the life of the process; each run starts afresh,
        // and so does the scene.
        D3DFEInitialiseVariables();
        Shell.FrameCount = 0;
        Scene.CurrentPage = 0;
        Scene.ShowText = 1;
        char path[] = "/tmp/scene_runXXXXXX";
        if (mkdtemp(path))
            dir = path;
        else
            ADD_FAILURE() << "could not make a directory from " << path;
    }

    ~SceneRun()
    {
        unsetenv("PLATFORM_SCRIPT");
        PlatformExtReset();
        if (dir.empty())
            return;
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << dir;
    }

    SceneRun(const SceneRun&) = delete;
    SceneRun& operator=(const SceneRun&) = delete;

    // Runs the program for `frames` frames, capturing frame `capture`, with the scripted
    // input (one event a line) and further command-line options; returns the exit code.
    int Run(int frames, int capture, const char* script, const char* options = "")
    {
        std::string scriptPath = dir + "/input.txt";
        FILE* f = fopen(scriptPath.c_str(), "w");
        EXPECT_NE(nullptr, f);
        if (f)
        {
            fputs(script, f);
            fclose(f);
        }
        setenv("PLATFORM_SCRIPT", scriptPath.c_str(), 1);
        char line[512];
        snprintf(line, sizeof(line), "AUTOKILL_TIME=%d CAPTURE=%d CAPTURE_DIR=%s %s", frames,
                 capture, dir.c_str(), options);
        return WinMain(GetModuleHandleA(NULL), NULL, line, SW_SHOWNORMAL);
    }
};

// One run of the program per test.
class SceneRunTest : public ::testing::Test
{
  protected:
    std::string dir;

    void SetUp() override
    {
        run_.emplace();
        dir = run_->dir;
        ASSERT_FALSE(dir.empty());
    }

    void TearDown() override { run_.reset(); }

    int Run(int frames, int capture, const char* script, const char* options = "")
    {
        return run_->Run(frames, capture, script, options);
    }

  private:
    std::optional<SceneRun> run_;
};

TEST_F(SceneRunTest, AutokillEndsTheTitlePageRunWith555)
{
    EXPECT_EQ(555, Run(30, 20, ""));
    EXPECT_EQ(0, Scene.CurrentPage);
    Capture cap;
    ASSERT_TRUE(cap.Load(dir + "/Screen00.bmp"));
    EXPECT_EQ(640, cap.width);
    EXPECT_EQ(480, cap.height);
    // The background fills the frame to its corners; the title window is up in the left.
    for (int y : {0, cap.height - 1})
        for (int x : {0, cap.width - 1})
            EXPECT_NE(0u, cap.Pixel(x, y)) << x << "," << y;
    std::string log = PlatformExtDebugText();
    EXPECT_NE(std::string::npos, log.find("Loading TEX_FLARE (128*128)"));
    EXPECT_NE(std::string::npos, log.find("Loading TEX_ENV (256*256 M)"));
    EXPECT_NE(std::string::npos, log.find("Loading TEX_BACKGROUND (256*256)"));
}

struct PageKeysCase
{
    const char* name;
    const char* script;
    int page;
    DWORD showText;
};

class PageKeysTest : public SceneRunTest, public ::testing::WithParamInterface<PageKeysCase>
{
};

TEST_P(PageKeysTest, KeysStepThroughThePagesAndHideTheText)
{
    const PageKeysCase& c = GetParam();
    SCOPED_TRACE(c.script);
    EXPECT_EQ(555, Run(25, 0, c.script));
    EXPECT_EQ(c.page, Scene.CurrentPage);
    EXPECT_EQ(c.showText, Scene.ShowText);
}

const PageKeysCase kPageKeys[] = {
    {"F2TurnsThePage", "100 key F2\n", 1, 1},
    {"F2FourTimesComesBack", "100 key F2\n+50 key F2\n+50 key F2\n+50 key F2\n", 0, 1},
    {"F1TurnsBack", "100 key F1\n", 3, 1},
    {"F3HidesTheText", "100 key F3\n+50 key F2\n", 1, 0},
    {"OptionsMenu", "100 command 40004\n+50 command 40003\n", 1, 0},
};
INSTANTIATE_TEST_SUITE_P(SceneRun, PageKeysTest, ::testing::ValuesIn(kPageKeys), CaseName());

// While the program is paused or minimised no frame is drawn, so only the wait for messages
// can take the clock on to the rest of the script; the key at its end turns the page. In a
// window and in full screen with one, two and three buffers.
struct NamedText
{
    const char* name;
    const char* text;
};

const NamedText kPauseScripts[] = {
    {"Deactivated", "100 deactivate\n+500 activate\n+100 key F2\n"},
    {"Minimized", "100 minimize\n+500 restore\n+100 key F2\n"},
};

const NamedText kScreenOptions[] = {
    {"InAWindow", ""},
    {"SingleBuffered", "FULLSCREEN BUFFER=1"},
    {"DoubleBuffered", "FULLSCREEN BUFFER=2"},
    {"TripleBuffered", "FULLSCREEN BUFFER=3"},
};

class ScriptedPauseTest : public SceneRunTest,
                          public ::testing::WithParamInterface<std::tuple<NamedText, NamedText>>
{
};

TEST_P(ScriptedPauseTest, RunsToItsEnd)
{
    const NamedText& script = std::get<0>(GetParam());
    const NamedText& option = std::get<1>(GetParam());
    SCOPED_TRACE(testing::Message() << script.text << option.text);
    EXPECT_EQ(555, Run(60, 0, script.text, option.text));
    EXPECT_EQ(1, Scene.CurrentPage);
}

INSTANTIATE_TEST_SUITE_P(
    SceneRun, ScriptedPauseTest,
    ::testing::Combine(::testing::ValuesIn(kPauseScripts), ::testing::ValuesIn(kScreenOptions)),
    [](const ::testing::TestParamInfo<ScriptedPauseTest::ParamType>& info)
    { return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name; });

TEST_F(SceneRunTest, PageAndTextSurviveFullScreenAndBack)
{
    // Each switch releases and re-creates everything the scene made on the device.
    EXPECT_EQ(555,
              Run(60, 50,
                  "100 key F2\n+16 key F2\n+16 key F3\n+50 key RETURN+alt\n+200 key RETURN+alt\n"));
    EXPECT_EQ(2, Scene.CurrentPage);
    EXPECT_EQ(0u, Scene.ShowText);
    // Three device lifetimes (window, full screen, window), each with its own textures...
    std::string log = PlatformExtDebugText();
    int loads = 0;
    for (size_t at = log.find("Loading TEX_FLARE"); at != std::string::npos;
         at = log.find("Loading TEX_FLARE", at + 1))
        loads++;
    EXPECT_EQ(3, loads);
    // ...and at the end of the program nothing is left on the device.
    for (int i = 0; i < SCENE_OBJECT_SLOTS; i++)
        EXPECT_EQ(nullptr, Scene.VertexBuffers[i]);
    EXPECT_EQ(nullptr, Scene.EnvironmentTexture);
    Capture cap;
    ASSERT_TRUE(cap.Load(dir + "/Screen00.bmp"));
    EXPECT_EQ(640, cap.width);
    EXPECT_NE(0u, cap.Pixel(0, 0));
}

// Runs the program from a fresh start for 25 frames with the scripted input and loads the
// capture of frame 20.
static bool CaptureFrame20(const char* script, Capture* capture)
{
    SceneRun run;
    run.Run(25, 20, script);
    return capture->Load(run.dir + "/Screen00.bmp");
}

TEST(ScenePagesTest, PagesDifferOnScreen)
{
    // Page 1 against page 2: the text and the highlights differ; with the text hidden and the
    // same frame time, only the highlights do.
    Capture plain;
    ASSERT_TRUE(CaptureFrame20("50 key F2\n+16 key F3\n", &plain));
    Capture highlights;
    ASSERT_TRUE(CaptureFrame20("50 key F2\n+16 key F3\n+16 key F2\n", &highlights));
    ASSERT_EQ(plain.data.size(), highlights.data.size());
    int brighter = 0, darker = 0;
    for (int y = 0; y < plain.height; y++)
        for (int x = 0; x < plain.width; x++)
        {
            unsigned a = plain.Pixel(x, y), b = highlights.Pixel(x, y);
            int sa = (a >> 16) + ((a >> 8) & 255) + (a & 255),
                sb = (b >> 16) + ((b >> 8) & 255) + (b & 255);
            brighter += sb > sa;
            darker += sb < sa;
        }
    EXPECT_GT(brighter, 20); // highlights only ever add light
    EXPECT_EQ(0, darker);
}

// The title page as the demo shows it (frame 90 on the virtual clock): background, chrome,
// highlights, twinkles and the title window together. The frame is written next to the test
// for looking at; GLIM_UPDATE_GOLDEN=1 replaces the reference.
TEST_F(SceneRunTest, TitlePageMatchesItsReviewedFrame)
{
    EXPECT_EQ(555, Run(95, 90, ""));
    const std::string frame = dir + "/Screen00.bmp";
    const std::string golden =
        std::string(GLIM_SOURCE_DIR) + "/tests/scene/golden/title_page_640x480.bmp";
    const std::string copy = std::string(GLIM_BINARY_DIR) + "/tests/scene/title_page_640x480.bmp";
    std::string cmd = "cp '" + frame + "' '" + copy + "'";
    EXPECT_EQ(0, system(cmd.c_str()));
    if (getenv("GLIM_UPDATE_GOLDEN"))
    {
        cmd = "cp '" + frame + "' '" + golden + "'";
        ASSERT_EQ(0, system(cmd.c_str()));
    }
    Capture got, want;
    ASSERT_TRUE(got.Load(frame));
    ASSERT_TRUE(want.Load(golden)) << golden;
    ASSERT_EQ(want.width, got.width);
    ASSERT_EQ(want.height, got.height);
    // Small differences in filtering or rounding are tolerated; a missing stage, a moved
    // model or a wrong texture is not.
    long differing = 0;
    double sum = 0;
    for (int y = 0; y < got.height; y++)
        for (int x = 0; x < got.width; x++)
        {
            unsigned a = got.Pixel(x, y), b = want.Pixel(x, y);
            int worst = 0;
            for (int shift = 0; shift < 24; shift += 8)
            {
                int d = abs((int)((a >> shift) & 255) - (int)((b >> shift) & 255));
                sum += d;
                worst = d > worst ? d : worst;
            }
            differing += worst > 24;
        }
    const long pixels = (long)got.width * got.height;
    EXPECT_LT(differing, pixels / 100) << "pixels off by more than 24 in a channel";
    EXPECT_LT(sum / (3.0 * pixels), 2.0) << "mean difference per channel";
}

TEST_F(SceneRunTest, ResizedWindowGetsAFullBackground)
{
    EXPECT_EQ(555, Run(40, 35, "100 resize 500 400\n"));
    Capture cap;
    ASSERT_TRUE(cap.Load(dir + "/Screen00.bmp"));
    EXPECT_LT(cap.width, 640);
    EXPECT_LT(cap.height, 480);
    for (int y : {0, cap.height - 1})
        for (int x : {0, cap.width - 1})
            EXPECT_NE(0u, cap.Pixel(x, y)) << x << "," << y;
}

} // namespace
