// The SDL window among other X clients, on the bare X server and under a window manager
// (openbox, started by the test): a message box is transient for its owner and modal (a click
// on the owner leaves the box in front with the keyboard), the owner is active again when the
// box closes, and the keyboard reaches the window afterwards; without a window manager a click
// gives the window the keyboard back from another program. A maximise from the window manager
// stops at the program's own limit, and full screen is the window manager's full-screen state.
#include <gtest/gtest.h>

#include <windows.h>
#include <ddraw.h>
#include <platform_ext.h>

#include <X11/Xlib.h>

#include "case_name.h"
#include "gui_support.h"

#include <fstream>
#include <string>
#include <vector>

namespace
{
const char kTitle[] = "Glimmerine modal test";
std::vector<WPARAM> g_keys;
LONG g_maxClientWidth = 400, g_maxClientHeight = 300; // what this program accepts

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg)
    {
        case WM_KEYDOWN:
            g_keys.push_back(wp);
            return 0;
        case WM_PAINT:
            GuiPaintRed(hwnd);
            return 0;
        case WM_TIMER: // a box nobody answered in time ends (with its Cancel) instead of hanging
            KillTimer(hwnd, wp);
            PostQuitMessage(0);
            return 0;
        case WM_SIZING:
        {
            // The limit is kept as the program of this project keeps it: in WM_SIZING.
            RECT* r = (RECT*)lp;
            RECT frame = {0, 0, g_maxClientWidth, g_maxClientHeight};
            AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
            if (r->right - r->left > frame.right - frame.left)
                r->right = r->left + frame.right - frame.left;
            if (r->bottom - r->top > frame.bottom - frame.top)
                r->bottom = r->top + frame.bottom - frame.top;
            return TRUE;
        }
        default:
            return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

struct DesktopCase
{
    const char* name;
    bool windowManager;
};

class GuiModal : public ::testing::TestWithParam<DesktopCase>
{
  protected:
    HWND hwnd = NULL;
    std::string dir = std::string(GLIM_BINARY_DIR) + "/gui_modal";
    std::string wmPid;

    void SetUp() override
    {
        if (!getenv("DISPLAY") || !GuiHave("xdotool") || !GuiHave("import") || !GuiHave("xprop"))
            GTEST_SKIP() << "needs an X display, xdotool, xprop and ImageMagick's import";
        if (GetParam().windowManager && (!GuiHave("openbox") || !GuiHave("wmctrl")))
            GTEST_SKIP() << "needs openbox and wmctrl";
        Run("mkdir -p " + dir + " && rm -f " + dir + "/*");
        if (GetParam().windowManager)
            StartWindowManager();
        setenv("PLATFORM_BACKEND", "sdl", 1);
        PlatformExtReset();
        if (std::string(PlatformExtBackendName()) != "sdl")
            GTEST_SKIP() << "SDL could not open the display";
        g_keys.clear();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "GuiModal";
        ASSERT_NE(RegisterClassA(&wc), 0);
        hwnd = CreateWindowExA(0, "GuiModal", kTitle, WS_OVERLAPPEDWINDOW, 100, 100, 360, 280, NULL,
                               NULL, NULL, NULL);
        ASSERT_NE(hwnd, nullptr);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        UpdateWindow(hwnd);
        GuiPumpFor(800, nullptr);
    }

    void TearDown() override
    {
        PlatformExtReset();
        if (!wmPid.empty())
            Run("kill " + wmPid + "; while kill -0 " + wmPid + " 2>/dev/null; do sleep 0.1; done");
    }

    // openbox, ready once it names its check window on the root window.
    void StartWindowManager()
    {
        Run("openbox >/dev/null 2>&1 & echo $! > " + dir + "/wm.pid");
        std::ifstream(dir + "/wm.pid") >> wmPid;
        ASSERT_FALSE(wmPid.empty());
        Run("for i in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window && "
            "exit 0; sleep 0.1; done; exit 1");
    }

    static void Run(const std::string& command)
    {
        std::string cmd = "(" + command + ") >/dev/null 2>&1";
        ASSERT_EQ(system(cmd.c_str()), 0) << command;
    }

    static std::string Read(const std::string& path)
    {
        std::string text;
        std::getline(std::ifstream(path), text);
        return text;
    }

    static bool ActiveCaption(const GuiShot& shot, const RECT& r)
    {
        DWORD p = shot.Pixel((r.left + r.right) / 2, r.top + 12);
        return (p & 0xFF) > ((p >> 16) & 0xFF) + 0x40; // blue, not grey
    }

    std::string WindowId(const char* title)
    {
        return "$(xdotool search --name '^" + std::string(title) + "$' | head -1)";
    }
};
} // namespace

TEST_P(GuiModal, MessageBoxIsTransientModalAndGivesTheKeyboardBack)
{
    // While the box is up: its owner as X sees it, a click on the owner (away from the box),
    // then Return, which must reach the box.
    Run("(sleep 1.5; box=" + WindowId("Modal box") + "; owner=" + WindowId(kTitle) +
        "; xprop -id $box WM_TRANSIENT_FOR > " + dir + "/transient; printf '%d\\n' $owner > " +
        dir + "/owner; xdotool mousemove 120 370 click 1; sleep 0.7; import -window root bmp3:" +
        dir + "/during.bmp; xdotool key Return) &");
    RECT owner0;
    GetWindowRect(hwnd, &owner0);
    SetTimer(hwnd, 1, 20000, NULL);
    EXPECT_EQ(MessageBoxA(hwnd, "Click my owner, then press Return", "Modal box", MB_OKCANCEL),
              IDOK)
        << "Return did not reach the box";
    KillTimer(hwnd, 1);
    MSG quit;
    PeekMessageA(&quit, NULL, WM_QUIT, WM_QUIT, PM_REMOVE);
    std::string transient = Read(dir + "/transient");
    char owner[32];
    snprintf(owner, sizeof owner, "0x%lx", strtoul(Read(dir + "/owner").c_str(), NULL, 10));
    EXPECT_NE(transient.find(owner), std::string::npos) << transient << " owner " << owner;
    // After the click on its owner the box, centred on it, is still in front.
    GuiShot during;
    ASSERT_TRUE(during.Read(dir + "/during.bmp"));
    EXPECT_NE(during.Pixel((owner0.left + owner0.right) / 2, (owner0.top + owner0.bottom) / 2),
              0xFF0000u);
    EXPECT_EQ(during.Pixel(120, 370), 0xFF0000u); // where the click went: the owner

    // The owner is active again, and the keyboard reaches it.
    GuiPumpFor(800, nullptr);
    EXPECT_EQ(GetActiveWindow(), hwnd);
    GuiShot shot;
    RECT r;
    GetWindowRect(hwnd, &r);
    ASSERT_TRUE(GuiScreenshot(dir + "/after.bmp", &shot));
    EXPECT_TRUE(ActiveCaption(shot, r))
        << std::hex << shot.Pixel((r.left + r.right) / 2, r.top + 12);
    Run("xdotool key a");
    GuiPumpFor(2000, [] { return !g_keys.empty(); });
    ASSERT_FALSE(g_keys.empty()) << "the keyboard is lost after the box";
    EXPECT_EQ(g_keys[0], (WPARAM)'A');
}

TEST_P(GuiModal, AClickTakesTheKeyboardBackFromAnotherProgram)
{
    if (GetParam().windowManager)
        GTEST_SKIP() << "a window manager gives the focus on a click itself";
    // Another program takes the keyboard.
    Display* display = XOpenDisplay(NULL);
    ASSERT_NE(display, nullptr);
    Window other =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 700, 100, 200, 200, 0, 0, 0);
    XMapWindow(display, other);
    XSync(display, False);
    Run("sleep 0.3");
    XSetInputFocus(display, other, RevertToNone, CurrentTime);
    XSync(display, False);
    GuiPumpFor(500, nullptr);
    Run("xdotool key b");
    GuiPumpFor(500, nullptr);
    EXPECT_TRUE(g_keys.empty()) << "the other program had the keyboard";
    // A click on the window, then a key.
    RECT r;
    GetWindowRect(hwnd, &r);
    Run("(xdotool mousemove " + std::to_string(r.left + 150) + " " + std::to_string(r.top + 150) +
        " click 1; sleep 0.5; xdotool key c) &");
    GuiPumpFor(2000, [] { return !g_keys.empty(); });
    ASSERT_FALSE(g_keys.empty()) << "the click did not give the window the keyboard";
    EXPECT_EQ(g_keys.back(), (WPARAM)'C');
    XDestroyWindow(display, other);
    XCloseDisplay(display);
}

TEST_P(GuiModal, MaximiseStopsAtTheProgramsLimitAndLeavesNothingStale)
{
    if (!GetParam().windowManager)
        GTEST_SKIP() << "only a window manager maximises";
    Run("wmctrl -r '" + std::string(kTitle) + "' -b add,maximized_vert,maximized_horz");
    GuiPumpFor(1500, nullptr);
    RECT r;
    GetWindowRect(hwnd, &r);
    RECT frame = {0, 0, g_maxClientWidth, g_maxClientHeight};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    EXPECT_EQ(r.right - r.left, frame.right - frame.left);
    EXPECT_EQ(r.bottom - r.top, frame.bottom - frame.top);
    // The X window is the program's window, no larger.
    Run("eval $(xdotool search --name '^" + std::string(kTitle) +
        "$' getwindowgeometry --shell | grep -E '^(WIDTH|HEIGHT)='); echo $WIDTH $HEIGHT > " + dir +
        "/size");
    std::string size = Read(dir + "/size");
    EXPECT_EQ(size, std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top));
}

TEST_P(GuiModal, FullScreenIsTheWindowManagersAndLeavingItRestoresTheWindow)
{
    RECT before;
    GetWindowRect(hwnd, &before);
    IDirectDraw7* dd = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(NULL, (LPVOID*)&dd, IID_IDirectDraw7, NULL), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
    GuiPumpFor(1500, nullptr);
    // The X window covers the whole screen; a window manager knows it is full screen.
    std::string geometry = "eval $(xdotool search --name '^" + std::string(kTitle) +
                           "$' getwindowgeometry --shell); echo $X $Y $WIDTH $HEIGHT > " + dir +
                           "/geometry";
    Run(geometry);
    EXPECT_EQ(Read(dir + "/geometry"), "0 0 1280 1024");
    Run("xprop -id $(xdotool search --name '^" + std::string(kTitle) + "$' | head -1) " +
        "_NET_WM_STATE > " + dir + "/state");
    bool fullScreenState =
        Read(dir + "/state").find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
    EXPECT_EQ(fullScreenState, GetParam().windowManager) << Read(dir + "/state");

    // Back to the desktop, the window where the program puts it again.
    ASSERT_EQ(dd->RestoreDisplayMode(), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_NORMAL), DD_OK);
    dd->Release();
    SetWindowPos(hwnd, NULL, before.left, before.top, before.right - before.left,
                 before.bottom - before.top, SWP_NOZORDER);
    GuiPumpFor(1500, nullptr);
    Run(geometry);
    char expected[64];
    snprintf(expected, sizeof expected, "%ld %ld %ld %ld", (long)before.left, (long)before.top,
             (long)(before.right - before.left), (long)(before.bottom - before.top));
    EXPECT_EQ(Read(dir + "/geometry"), expected);
    Run("xprop -id $(xdotool search --name '^" + std::string(kTitle) + "$' | head -1) " +
        "_NET_WM_STATE > " + dir + "/state");
    EXPECT_EQ(Read(dir + "/state").find("_NET_WM_STATE_FULLSCREEN"), std::string::npos);
}

const DesktopCase kDesktops[] = {
    {"BareServer", false},
    {"Openbox", true},
};
INSTANTIATE_TEST_SUITE_P(Desktop, GuiModal, ::testing::ValuesIn(kDesktops), CaseName());
