// testapp.h - a small application for the shell: it clears, draws three triangles and records
// every call the shell makes into it. Tests steer it through TestApp before running WinMain.
#ifndef TESTAPP_H
#define TESTAPP_H

#include "shell.h"

#define TESTAPP_MAX_EVENTS 512
#define TESTAPP_MAX_COMMANDS 64

// Menu and accelerator identifiers of testapp.rc.
#define IDM_TEST_ABOUT 40101
#define IDM_TEST_OPTION 40102
#define IDM_TEST_LEVEL 40103

enum TestAppEventKind
{
    TESTAPP_SETUP,
    TESTAPP_CLOSE,
    TESTAPP_INITVIEW,
    TESTAPP_FREEVIEW,
};

struct TestAppEvent
{
    TestAppEventKind kind;
    DWORD width, height; // InitView
    int framesBefore;    // RenderScene calls made before this event
};

struct TestAppConfig
{
    const char* title;    // NULL: "Shell Test"
    DWORD flags;          // preference flags of the title call
    BOOL loadResources;   // menu "MENU", accelerators "ACCEL" and icon "ICO_ZUV"
    HMENU menu;           // used when not NULL (instead of the resource)
    HACCEL accelerators;  // used when not NULL (instead of the resource)
    void (*setup)(void);  // called from SetupApplication after the title call
    int failInitViewAt;   // 1-based InitView call that returns FALSE; 0 never
    int failRenderAt;     // 1-based RenderScene call that returns FALSE; 0 never
    void (*frame)(int n); // called at the end of every RenderScene with its 1-based number
    BOOL draw;            // draw the triangles (default TRUE)
};

struct TestAppLog
{
    TestAppEvent events[TESTAPP_MAX_EVENTS];
    int eventCount;
    int renderCalls;
    int messages;
    UINT commands[TESTAPP_MAX_COMMANDS]; // WM_COMMAND identifiers seen, in order
    int commandCount;
    char setupCommandLine[512];
    HINSTANCE setupInstance;
    HWND setupWindow;
    BOOL sceneFailed; // a BeginScene, DrawPrimitive or EndScene failed
};

extern TestAppConfig TestApp;
extern TestAppLog TestAppCalls;

// Default configuration and an empty log.
void TestAppReset(void);

// Number of logged events of a kind.
int TestAppCount(TestAppEventKind kind);

#endif
