// scene_app.cpp - the demo's start and end, its pages and its menu commands.
//
// The shell gives the application its instance handle once at start-up; the icon, menu and
// accelerator table come from the program's own resources and go to the shell together
// with the window title and the preferences. After that the application only hears of the
// user through HandleUserMessage: the Options menu (or F1, F2, F3) moves between the four
// pages and hides or shows their text.
#include "scene_app.h"

#include "resource.h"
#include "shell.h"

// What the demo asks of the shell: a Z-buffer, triple buffering where the device allows it,
// and the viewport cleared before every frame.
#define SCENE_PREFERENCES (PREF_ZBUFFER | PREF_TRIPLE_BUFFER | PREF_CLEAR)

SceneState Scene = {
    0,                                   // CurrentPage: the title page
    1,                                   // ShowText
    {14.64708f, -8.791641f, -13.67533f}, // BaseEye
    {0.0f, 0.0f, 0.0f},                  // BaseLookAt
    {0.0f, 0.0f, 0.0f},                  // Eye (set by SetupApplication)
    {0.0f, 0.0f, 0.0f},                  // LookAt
    0,
    0,
    {NULL, NULL, NULL, NULL, NULL},
    NULL,
    NULL,
    NULL,
    {0, 0, 0, 0},
    {},
};

static const char* const PageTitles[SCENE_PAGE_COUNT] = {
    "GLIMMERINE Chrome Wrapping",
    "GLIMMERINE Chrome Wrapping (1 of 3)",
    "GLIMMERINE Chrome Wrapping (2 of 3)",
    "GLIMMERINE Chrome Wrapping (3 of 3)",
};

static const char* const PageBodies[SCENE_PAGE_COUNT] = {
    NULL,
    "This shows environment mapping.",
    "Here, specular highlights have been added.",
    "Now 'glimmerines' have been added.\n\nEach vertex of the model is checked for a large "
    "specular value, and a 'twinkle' polygon is additively rendered, with size and intensity "
    "relative to the vertex specular brightness.",
};

BOOL ScenePageHasSpecular(int page)
{
    return page != 1;
}

BOOL ScenePageHasTwinkles(int page)
{
    return page == 0 || page == 3;
}

const char* ScenePageTitle(int page)
{
    return page >= 0 && page < SCENE_PAGE_COUNT ? PageTitles[page] : NULL;
}

const char* ScenePageBody(int page)
{
    return page >= 0 && page < SCENE_PAGE_COUNT ? PageBodies[page] : NULL;
}

BOOL SetupApplication(HINSTANCE hInstance, HWND hWnd, LPSTR pszCommandLine)
{
    (void)hWnd;
    (void)pszCommandLine;
    HICON hIcon = LoadIconA(hInstance, "ICO_ZUV");
    HACCEL hAccel = LoadAcceleratorsA(hInstance, "ACCEL");
    HMENU hMenu = LoadMenuA(hInstance, "MENU");
    ShellSetPreferences(SCENE_TITLE, hMenu, hAccel, hIcon, SCENE_PREFERENCES);
    Scene.Eye = Scene.BaseEye;
    Scene.LookAt = Scene.BaseLookAt;
    return TRUE;
}

void CloseApplication(void) {}

BOOL HandleUserMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    (void)hWnd;
    (void)lParam;
    if (uMsg != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wParam))
    {
        case IDM_TOGGLE_HELP:
            Scene.ShowText = 1 - Scene.ShowText;
            return TRUE;
        case IDM_NEXT_PAGE:
            if (++Scene.CurrentPage > SCENE_PAGE_COUNT - 1)
                Scene.CurrentPage = 0;
            return TRUE;
        case IDM_PREVIOUS_PAGE:
            if (--Scene.CurrentPage < 0)
                Scene.CurrentPage = SCENE_PAGE_COUNT - 1;
            return TRUE;
        default:
            return FALSE;
    }
}
