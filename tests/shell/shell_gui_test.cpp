// shell_testapp for real: the SDL window under an X server, driven from outside with xdotool
// (keys and a menu click), watched through its debug log, screenshots and capture files.
#include <gtest/gtest.h>

#include <stdint.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
bool Have(const char* tool)
{
    std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

class Program
{
  public:
    ~Program()
    {
        if (pid_ > 0)
        {
            kill(pid_, SIGKILL);
            waitpid(pid_, NULL, 0);
        }
    }

    bool Start(const std::string& dir)
    {
        dir_ = dir;
        log_ = dir + "debug.log";
        pid_ = fork();
        if (pid_ == 0)
        {
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            setenv("PLATFORM_BACKEND", "sdl", 1);
            setenv("PLATFORM_DEBUG_LOG", log_.c_str(), 1);
            setenv("PLATFORM_VSYNC", "0", 1);
            execl(SHELL_TESTAPP_PATH, SHELL_TESTAPP_PATH, (char*)NULL);
            _exit(127);
        }
        return pid_ > 0;
    }

    std::string Log() const { return ReadFile(log_); }

    // Waits until the log holds `count` occurrences of `what`.
    bool WaitFor(const std::string& what, int count = 1, int ms = 10000) const
    {
        for (int waited = 0; waited < ms; waited += 50)
        {
            if (Count(Log(), what) >= count)
                return true;
            usleep(50 * 1000);
        }
        return false;
    }

    // Waits for the end of the process; returns its exit status or -1.
    int Wait(int ms = 10000)
    {
        for (int waited = 0; waited < ms; waited += 50)
        {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_)
            {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(50 * 1000);
        }
        return -1;
    }

    void Key(const char* key) const
    {
        std::string cmd = "xdotool search --name '^Shell Test$' windowfocus --sync key " +
                          std::string(key) + " >/dev/null 2>&1";
        if (system(cmd.c_str()) != 0)
            fprintf(stderr, "xdotool key %s failed\n", key);
    }

  private:
    pid_t pid_ = -1;
    std::string dir_, log_;
};

struct Shot
{
    int width = 0, height = 0;
    std::vector<unsigned char> bmp;
    uint32_t Pixel(int x, int y) const
    {
        size_t off = bmp[10] | (bmp[11] << 8) | (bmp[12] << 16);
        size_t pitch = ((size_t)width * 3 + 3) & ~(size_t)3;
        const unsigned char* p =
            bmp.data() + off + pitch * (size_t)(height - 1 - y) + (size_t)x * 3;
        return ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
    }
};

Shot Screenshot(const std::string& path)
{
    Shot shot;
    std::string cmd = "import -window root bmp3:" + path + " >/dev/null 2>&1";
    if (system(cmd.c_str()) != 0)
        return shot;
    std::string data = ReadFile(path);
    shot.bmp.assign(data.begin(), data.end());
    if (shot.bmp.size() > 54)
    {
        shot.width = (int)(shot.bmp[18] | (shot.bmp[19] << 8));
        shot.height = (int)(shot.bmp[22] | (shot.bmp[23] << 8));
    }
    return shot;
}

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// A capture file: a 24-bit BMP of the 640x480 client area.
void ExpectCapture(const std::string& path)
{
    std::string data = ReadFile(path);
    ASSERT_EQ(54u + 640 * 3 * 480, data.size()) << path;
    const unsigned char* b = (const unsigned char*)data.data();
    EXPECT_EQ('B', b[0]);
    EXPECT_EQ('M', b[1]);
    EXPECT_EQ(640, b[18] | (b[19] << 8));
    EXPECT_EQ(480, b[22] | (b[23] << 8));
    EXPECT_EQ(24, b[28]);
}
} // namespace

TEST(ShellGui, KeysMenuAndCaptureOnTheRealWindow)
{
    if (!getenv("DISPLAY") || !Have("xdotool") || !Have("import"))
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick's import";

    char dirTemplate[] = "/tmp/shellguiXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dirTemplate));
    std::string dir = std::string(dirTemplate) + "/";
    Program program;
    ASSERT_TRUE(program.Start(dir));
    ASSERT_TRUE(program.WaitFor("Shell Test : client ")) << program.Log();
    ASSERT_TRUE(program.WaitFor("** Trevalon Initialising D3D **"));
    usleep(500 * 1000);

    int cx = 0, cy = 0, cw = 0, ch = 0;
    std::string log = program.Log();
    sscanf(log.c_str() + log.find("Shell Test : client "), "Shell Test : client %d %d %d %d", &cx,
           &cy, &cw, &ch);
    EXPECT_EQ(640, cw);
    EXPECT_EQ(480, ch);

    // The window: the cleared client area, a triangle, and a menu bar above the client area.
    Shot shot = Screenshot(dir + "window.bmp");
    ASSERT_GT(shot.width, cx + 640);
    EXPECT_TRUE(Near(0x969696, shot.Pixel(cx + 5, cy + 5), 8))
        << std::hex << shot.Pixel(cx + 5, cy + 5);
    EXPECT_TRUE(Near(0xFF0000, shot.Pixel(cx + 128, cy + 300), 8))
        << std::hex << shot.Pixel(cx + 128, cy + 300);
    EXPECT_FALSE(Near(0x969696, shot.Pixel(cx + 5, cy - 10), 8))
        << "no menu bar above the client area";

    // Tab: the information line.
    program.Key("Tab");
    EXPECT_TRUE(program.WaitFor(" fps\n")) << program.Log();
    EXPECT_NE(std::string::npos, program.Log().find("640x480x"));

    // F4 and F6 (twice: clearing stays on for the pictures below) toggle without re-creation;
    // F5 re-creates.
    program.Key("F4");
    program.Key("F6");
    program.Key("F6");
    program.Key("F5");
    EXPECT_TRUE(program.WaitFor("** Trevalon Initialising D3D **", 2));
    usleep(300 * 1000);
    EXPECT_EQ(2, Count(program.Log(), "** Trevalon Initialising D3D **"));

    // F12: a capture file.
    program.Key("F12");
    EXPECT_TRUE(program.WaitFor("Trevalon : Screen capture successful\n"));
    ExpectCapture(dir + "Screen00.bmp");

    // The menu: File, then its "Screen capture" item (About, Level, a separator, then it).
    char click[256];
    snprintf(click, sizeof(click), "xdotool mousemove %d %d click 1 >/dev/null 2>&1", cx + 15,
             cy - 10);
    EXPECT_EQ(0, system(click));
    usleep(400 * 1000);
    snprintf(click, sizeof(click), "xdotool mousemove %d %d click 1 >/dev/null 2>&1", cx + 30,
             cy + 1 + 3 + 18 + 18 + 8 + 9);
    EXPECT_EQ(0, system(click));
    EXPECT_TRUE(program.WaitFor("Trevalon : Screen capture successful\n", 2)) << program.Log();
    ExpectCapture(dir + "Screen01.bmp");

    // Alt+Enter: full screen, then back to the window.
    program.Key("alt+Return");
    EXPECT_TRUE(program.WaitFor("** Trevalon Initialising D3D **", 3));
    usleep(1000 * 1000);
    Shot full = Screenshot(dir + "full.bmp");
    ASSERT_GT(full.width, 0);
    // The mode is scaled to the screen with its aspect kept: look a tenth of the way down.
    EXPECT_TRUE(Near(0x969696, full.Pixel(full.width / 2, full.height / 10), 12))
        << std::hex << full.Pixel(full.width / 2, full.height / 10);
    program.Key("alt+Return");
    EXPECT_TRUE(program.WaitFor("** Trevalon Initialising D3D **", 4));

    // Escape: the end, with exit code 0.
    program.Key("Escape");
    EXPECT_EQ(0, program.Wait());
    EXPECT_NE(std::string::npos, program.Log().find("Trevalon : End of program\n"));
}
