// testapp.cpp - the shell's test application.
#include "testapp.h"

#include <stdio.h>
#include <string.h>

TestAppConfig TestApp;
TestAppLog TestAppCalls;

static D3DTLVERTEX s_Triangles[9];
static DWORD s_Width, s_Height;

static struct Defaults
{
    Defaults() { TestAppReset(); }
} s_Defaults;

void TestAppReset(void)
{
    memset(&TestApp, 0, sizeof(TestApp));
    TestApp.draw = TRUE;
    TestApp.loadResources = TRUE;
    TestApp.flags = PREF_ZBUFFER | PREF_CLEAR;
    memset(&TestAppCalls, 0, sizeof(TestAppCalls));
}

int TestAppCount(TestAppEventKind kind)
{
    int n = 0;
    for (int i = 0; i < TestAppCalls.eventCount; i++)
        if (TestAppCalls.events[i].kind == kind)
            n++;
    return n;
}

static void Record(TestAppEventKind kind, DWORD width, DWORD height)
{
    if (TestAppCalls.eventCount >= TESTAPP_MAX_EVENTS)
        return;
    TestAppEvent* event = &TestAppCalls.events[TestAppCalls.eventCount++];
    event->kind = kind;
    event->width = width;
    event->height = height;
    event->framesBefore = TestAppCalls.renderCalls;
}

BOOL SetupApplication(HINSTANCE hInstance, HWND hWnd, LPSTR pszCommandLine)
{
    Record(TESTAPP_SETUP, 0, 0);
    TestAppCalls.setupInstance = hInstance;
    TestAppCalls.setupWindow = hWnd;
    strncpy(TestAppCalls.setupCommandLine, pszCommandLine ? pszCommandLine : "",
            sizeof(TestAppCalls.setupCommandLine) - 1);

    HMENU menu = TestApp.menu;
    HACCEL accelerators = TestApp.accelerators;
    HICON icon = NULL;
    if (TestApp.loadResources)
    {
        if (!menu)
            menu = LoadMenuA(hInstance, "MENU");
        if (!accelerators)
            accelerators = LoadAcceleratorsA(hInstance, "ACCEL");
        icon = LoadIconA(hInstance, "ICO_ZUV");
    }
    ShellSetPreferences(TestApp.title ? TestApp.title : "Shell Test", menu, accelerators, icon,
                        TestApp.flags);
    if (TestApp.setup)
        TestApp.setup();
    return TRUE;
}

void CloseApplication(void)
{
    Record(TESTAPP_CLOSE, 0, 0);
}

static void Vertex(D3DTLVERTEX* v, float x, float y, D3DCOLOR colour)
{
    memset(v, 0, sizeof(*v));
    v->sx = x * (float)s_Width;
    v->sy = y * (float)s_Height;
    v->sz = 0.5f;
    v->rhw = 1.0f;
    v->color = colour;
    v->specular = 0xFF000000;
}

BOOL InitView(LPDIRECTDRAW7 lpDD7, LPDIRECT3D7 lpD3D7, LPDIRECT3DDEVICE7 lpDev7, DWORD dwWidth,
              DWORD dwHeight)
{
    (void)lpDD7;
    (void)lpD3D7;
    (void)lpDev7;
    Record(TESTAPP_INITVIEW, dwWidth, dwHeight);
    if (TestApp.failInitViewAt && TestAppCount(TESTAPP_INITVIEW) == TestApp.failInitViewAt)
        return FALSE;

    s_Width = dwWidth;
    s_Height = dwHeight;

    // Where the client area is on the screen, for tests that drive the program from outside.
    HWND window = TestAppCalls.setupWindow;
    RECT client;
    POINT origin = {0, 0};
    if (window && GetClientRect(window, &client) && ClientToScreen(window, &origin))
    {
        char line[96];
        snprintf(line, sizeof(line), "Shell Test : client %d %d %d %d\n", (int)origin.x,
                 (int)origin.y, (int)client.right, (int)client.bottom);
        OutputDebugStringA(line);
    }
    // A red, a green and a blue triangle, clockwise on the screen.
    Vertex(&s_Triangles[0], 0.10f, 0.80f, 0xFFFF0000);
    Vertex(&s_Triangles[1], 0.20f, 0.20f, 0xFFFF0000);
    Vertex(&s_Triangles[2], 0.30f, 0.80f, 0xFFFF0000);
    Vertex(&s_Triangles[3], 0.40f, 0.80f, 0xFF00FF00);
    Vertex(&s_Triangles[4], 0.50f, 0.20f, 0xFF00FF00);
    Vertex(&s_Triangles[5], 0.60f, 0.80f, 0xFF00FF00);
    Vertex(&s_Triangles[6], 0.70f, 0.80f, 0xFF0000FF);
    Vertex(&s_Triangles[7], 0.80f, 0.20f, 0xFF0000FF);
    Vertex(&s_Triangles[8], 0.90f, 0.80f, 0xFF0000FF);
    return TRUE;
}

void FreeView(void)
{
    Record(TESTAPP_FREEVIEW, 0, 0);
}

BOOL RenderScene(LPDIRECT3DDEVICE7 lpDev7)
{
    int n = ++TestAppCalls.renderCalls;
    if (TestApp.failRenderAt && n == TestApp.failRenderAt)
        return FALSE;
    if (TestApp.draw)
    {
        if (SUCCEEDED(lpDev7->BeginScene()))
        {
            lpDev7->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
            if (FAILED(
                    lpDev7->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, s_Triangles, 9, 0)))
                TestAppCalls.sceneFailed = TRUE;
            if (FAILED(lpDev7->EndScene()))
                TestAppCalls.sceneFailed = TRUE;
        }
        else
            TestAppCalls.sceneFailed = TRUE;
    }
    // Last: the hook may make the shell re-create the device this call was given.
    if (TestApp.frame)
        TestApp.frame(n);
    return TRUE;
}

BOOL HandleUserMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    (void)hWnd;
    (void)lParam;
    TestAppCalls.messages++;
    if (uMsg == WM_COMMAND && TestAppCalls.commandCount < TESTAPP_MAX_COMMANDS)
        TestAppCalls.commands[TestAppCalls.commandCount++] = LOWORD(wParam);
    return TRUE;
}
