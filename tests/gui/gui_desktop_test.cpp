// The SDL window on a desktop without a window manager (the bare X server the GUI tests run
// on): minimising shows a captioned bar that a click restores, a resize from outside reaches
// the program and the drawn frame follows, a narrow window's menu bar wraps, and single-buffered
// full screen never shows a frame that was only cleared; the drawn message box answers keys
// and clicks; an X error for a window already gone does not end the program.
#include <gtest/gtest.h>

#include <windows.h>
#include <d3d.h>
#include <ddraw.h>
#include <platform_ext.h>

#include <X11/Xlib.h>

#include "gui_support.h"
#include "tl_vertex.h"

#include <string>
#include <vector>

namespace
{
const char kTitle[] = "Glimmerine desktop test";
std::vector<UINT> g_messages;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_SIZING || msg == WM_SIZE)
        g_messages.push_back(msg);
    if (msg == WM_PAINT)
    {
        GuiPaintRed(hwnd);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

class GuiDesktop : public ::testing::Test
{
  protected:
    HWND hwnd = NULL;
    std::string shotPath = std::string(GLIM_BINARY_DIR) + "/gui_desktop.bmp";

    void SetUp() override
    {
        if (!getenv("DISPLAY") || !GuiHave("xdotool") || !GuiHave("import"))
            GTEST_SKIP() << "needs an X display, xdotool and ImageMagick's import";
        setenv("PLATFORM_BACKEND", "sdl", 1);
        PlatformExtReset();
        if (std::string(PlatformExtBackendName()) != "sdl")
            GTEST_SKIP() << "SDL could not open the display";
        g_messages.clear();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "GuiDesktop";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }

    void TearDown() override { PlatformExtReset(); }

    void Open(DWORD style, int width, int height, HMENU menu)
    {
        hwnd = CreateWindowExA(0, "GuiDesktop", kTitle, style, 100, 100, width, height, NULL, menu,
                               NULL, NULL);
        ASSERT_NE(hwnd, nullptr);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        UpdateWindow(hwnd);
        GuiPumpFor(600, nullptr);
    }

    void Run(const std::string& command)
    {
        std::string cmd = "(" + command + ") >/dev/null 2>&1";
        ASSERT_EQ(system(cmd.c_str()), 0) << command;
    }
};
} // namespace

TEST_F(GuiDesktop, MinimisedWindowIsACaptionedBarThatAClickRestores)
{
    Open(WS_OVERLAPPEDWINDOW, 320, 240, NULL);
    SendMessageA(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    GuiPumpFor(600, nullptr);
    ASSERT_TRUE(IsIconic(hwnd));
    GuiShot shot;
    ASSERT_TRUE(GuiScreenshot(shotPath, &shot));
    // The bar at the bottom-left corner: an inactive caption, grey from 0x808080 to 0xC0C0C0.
    int captionY = shot.height - 12; // the bar is a caption (19) in its frame, 25 high
    DWORD caption = shot.Pixel(80, captionY);
    EXPECT_TRUE((caption >> 16) == (caption & 0xFF) && (caption & 0xFF) >= 0x80 &&
                (caption & 0xFF) <= 0xC0)
        << std::hex << caption;
    EXPECT_NE(shot.Pixel(100 + 160, 100 + 120), 0xFF0000u) << "the window is still shown";

    g_messages.clear();
    Run("xdotool mousemove 80 " + std::to_string(captionY) + " click 1");
    GuiPumpFor(3000, [] { return !g_messages.empty() && g_messages.back() == WM_SIZE; });
    EXPECT_FALSE(IsIconic(hwnd));
    GuiPumpFor(300, nullptr);
    ASSERT_TRUE(GuiScreenshot(shotPath, &shot));
    EXPECT_EQ(shot.Pixel(100 + 160, 100 + 120), 0xFF0000u) << "the window is not shown again";
}

TEST_F(GuiDesktop, ResizeFromOutsideReachesTheProgramAndTheFrameFollows)
{
    Open(WS_OVERLAPPEDWINDOW, 320, 240, NULL);
    g_messages.clear();
    std::string id = "$(xdotool search --name '^" + std::string(kTitle) + "$' | head -1)";
    Run("xdotool windowsize " + id + " 500 400");
    GuiPumpFor(3000, [] { return !g_messages.empty() && g_messages.back() == WM_SIZE; });
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.right - r.left, 500);
    EXPECT_EQ(r.bottom - r.top, 400);
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(g_messages.front(), (UINT)WM_SIZING);
    GuiPumpFor(300, nullptr);
    GuiShot shot;
    ASSERT_TRUE(GuiScreenshot(shotPath, &shot));
    int f = GetSystemMetrics(SM_CXFRAME);
    EXPECT_EQ(shot.Pixel(r.right - f - 3, r.bottom - f - 3), 0xFF0000u);   // client to the corner
    EXPECT_EQ(shot.Pixel(r.right - 2, (r.top + r.bottom) / 2), 0x808080u); // the frame's shadow

    // Smaller than the smallest track size: the window stops there.
    Run("xdotool windowsize " + id + " 40 20");
    GuiPumpFor(1500, nullptr);
    GetWindowRect(hwnd, &r);
    EXPECT_GE(r.right - r.left, GetSystemMetrics(SM_CXMINTRACK));
    EXPECT_GE(r.bottom - r.top, GetSystemMetrics(SM_CYMINTRACK));
}

TEST_F(GuiDesktop, NarrowWindowWrapsItsMenuBar)
{
    HMENU bar = CreateMenu();
    const char* titles[] = {"&File", "&Buffering", "&Modes", "&Options", "&Help"};
    for (const char* t : titles)
        AppendMenuA(bar, MF_POPUP, (UINT_PTR)CreatePopupMenu(), t);
    Open(WS_OVERLAPPEDWINDOW, 180, 200, bar);
    RECT r;
    GetWindowRect(hwnd, &r);
    POINT client = {0, 0};
    ClientToScreen(hwnd, &client);
    int f = GetSystemMetrics(SM_CYFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
    int rows = (client.y - r.top - f - caption) / GetSystemMetrics(SM_CYMENU);
    EXPECT_GE(rows, 2);
    // Every row holds text: black pixels of the titles.
    GuiShot shot;
    ASSERT_TRUE(GuiScreenshot(shotPath, &shot));
    for (int row = 0; row < rows; row++)
    {
        int top = r.top + f + caption + row * GetSystemMetrics(SM_CYMENU);
        int ink = 0;
        for (int y = top; y < top + 18; y++)
            for (int x = r.left + f; x < r.right - f; x++)
                ink += shot.Pixel(x, y) == 0x000000u;
        EXPECT_GT(ink, 20) << "row " << row;
    }
}

TEST_F(GuiDesktop, MessageBoxIsAnsweredWithTheKeyboardAndTheMouse)
{
    Open(WS_OVERLAPPEDWINDOW, 320, 240, NULL);
    // A click on the second of the buttons centred at the bottom of the box: No.
    Run("(sleep 1; eval $(xdotool search --name '^Box test 2$' getwindowgeometry --shell); "
        "xdotool mousemove $((X + WIDTH / 2 + 40)) $((Y + HEIGHT - 27)) click 1) &");
    EXPECT_EQ(MessageBoxA(hwnd, "Mouse?", "Box test 2", MB_YESNO | MB_ICONQUESTION), IDNO);
    // Tab moves the focus from OK to Cancel, Enter takes it.
    Run("(sleep 1; xdotool search --name '^Box test$' windowfocus --sync key Tab Return) &");
    EXPECT_EQ(MessageBoxA(hwnd, "Keyboard?", "Box test", MB_OKCANCEL), IDCANCEL);
    EXPECT_TRUE(IsWindow(hwnd));
}

TEST_F(GuiDesktop, SingleBufferedFullScreenShowsNoClearedFrame)
{
    Open(WS_POPUP, 320, 240, NULL);
    IDirectDraw7* dd = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(NULL, (LPVOID*)&dd, IID_IDirectDraw7, NULL), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE;
    IDirectDrawSurface7* primary = nullptr;
    ASSERT_EQ(dd->CreateSurface(&desc, &primary, NULL), DD_OK);
    IDirect3D7* d3d = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, (LPVOID*)&d3d), DD_OK);
    IDirect3DDevice7* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, primary, &device), D3D_OK);
    D3DTLVERTEX quad[4] = {TLVertex(0, 0, 0xFFFF0000), TLVertex(640, 0, 0xFFFF0000),
                           TLVertex(0, 480, 0xFFFF0000), TLVertex(640, 480, 0xFFFF0000)};

    // Six screenshots while frames are drawn: each is cleared grey, then covered in red.
    std::string done = shotPath + ".done";
    remove(done.c_str());
    Run("(for i in 0 1 2 3 4 5; do sleep 0.2; import -window root bmp3:" + shotPath +
        ".$i; done; touch " + done + ") &");
    DWORD start = GetTickCount();
    FILE* finished = NULL;
    while (GetTickCount() - start < 30000 && !(finished = fopen(done.c_str(), "r")))
    {
        ASSERT_EQ(device->Clear(0, NULL, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, quad, 4, 0);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        GuiPumpFor(1, nullptr);
    }
    if (finished)
        fclose(finished);
    int sampled = 0;
    for (int i = 0; i < 6; i++)
    {
        GuiShot shot;
        if (!shot.Read(shotPath + "." + std::to_string(i)))
            continue;
        sampled++;
        EXPECT_EQ(shot.Pixel(shot.width / 2, shot.height / 2), 0xFF0000u) << "screenshot " << i;
    }
    EXPECT_EQ(sampled, 6);
    device->Release();
    d3d->Release();
    primary->Release();
    dd->Release();
}

TEST_F(GuiDesktop, AnXErrorForAWindowAlreadyGoneIsReportedAndTheProgramRunsOn)
{
    Open(WS_OVERLAPPEDWINDOW, 320, 240, NULL);
    PlatformExtCaptureDebug(TRUE);
    PlatformExtQuietDebug(TRUE);
    PlatformExtClearDebug();
    // A client message to a window that does not exist: the server answers BadWindow, which
    // Xlib's own handler would answer by ending the process.
    Display* display = XOpenDisplay(NULL);
    ASSERT_NE(display, nullptr);
    Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, gone);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = gone;
    event.xclient.format = 32;
    XSendEvent(display, gone, False, 0, &event);
    XSync(display, False);
    XCloseDisplay(display);
    EXPECT_NE(strstr(PlatformExtDebugText(), "X error 3 on request 25"), nullptr)
        << PlatformExtDebugText();
    EXPECT_TRUE(IsWindow(hwnd));
    MSG m;
    while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
}
