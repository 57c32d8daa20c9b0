// web_input.cpp: the page's events (keys and the mouse on the canvas, its focus, the tab shown
// or hidden, the page resized) queued for the driver's pump, which runs in the program's own
// loop. A key the program knows is kept from the browser while the canvas has the focus: F5
// must not reload the page, Tab must not leave the canvas, Alt must not open the browser's menu.
#include "backend/web/web_internal.h"

#include <emscripten/html5.h>

#include <string.h>

#include <deque>

namespace
{
std::deque<WebEvent> s_queue;

void Queue(int kind, int a, int b)
{
    if (s_queue.size() >= 4096)
        s_queue.pop_front(); // a program that stopped listening loses its oldest input
    s_queue.push_back(WebEvent{kind, a, b});
    WebPageWake();
}

struct KeyName
{
    const char* code;
    UINT vk;
};

// The keys as the SDL backend knows them, by their place on the keyboard.
const KeyName kKeys[] = {
    {"Escape", VK_ESCAPE},        {"Enter", VK_RETURN},
    {"NumpadEnter", VK_RETURN},   {"Tab", VK_TAB},
    {"Space", VK_SPACE},          {"Backspace", VK_BACK},
    {"ArrowLeft", VK_LEFT},       {"ArrowRight", VK_RIGHT},
    {"ArrowUp", VK_UP},           {"ArrowDown", VK_DOWN},
    {"Home", VK_HOME},            {"End", VK_END},
    {"PageUp", VK_PRIOR},         {"PageDown", VK_NEXT},
    {"Insert", VK_INSERT},        {"Delete", VK_DELETE},
    {"Pause", VK_PAUSE},          {"AltLeft", VK_MENU},
    {"AltRight", VK_MENU},        {"ControlLeft", VK_CONTROL},
    {"ControlRight", VK_CONTROL}, {"ShiftLeft", VK_SHIFT},
    {"ShiftRight", VK_SHIFT},     {"NumpadMultiply", VK_MULTIPLY},
    {"NumpadAdd", VK_ADD},        {"NumpadSubtract", VK_SUBTRACT},
    {"NumpadDecimal", VK_DECIMAL}, {"NumpadDivide", VK_DIVIDE},
};

// "F1" to "F12": the number after the F, 0 for anything else.
int FunctionKey(const char* code)
{
    if (code[0] != 'F' || code[1] < '1' || code[1] > '9')
        return 0;
    int n = code[1] - '0';
    if (code[2] >= '0' && code[2] <= '9' && code[3] == '\0')
        n = n * 10 + (code[2] - '0');
    else if (code[2] != '\0')
        return 0;
    return n <= 12 ? n : 0;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void*)
{
    UINT vk = WebVirtualKey(e->code);
    if (!vk)
        return EM_FALSE; // the browser's
    Queue(WEB_KEY, (int)vk, type == EMSCRIPTEN_EVENT_KEYDOWN);
    return EM_TRUE;
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void*)
{
    if (type != EMSCRIPTEN_EVENT_MOUSEMOVE && e->button != 0)
        return EM_FALSE; // the left button only
    int x, y;
    WebPageCanvasPoint(e->targetX, e->targetY, &x, &y);
    int kind = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? WEB_MOUSE_DOWN
               : type == EMSCRIPTEN_EVENT_MOUSEUP ? WEB_MOUSE_UP
                                                  : WEB_MOUSE_MOVE;
    // Coalesced: one move stands for all that came since the last was taken.
    if (kind == WEB_MOUSE_MOVE && !s_queue.empty() && s_queue.back().kind == WEB_MOUSE_MOVE)
        s_queue.pop_back();
    Queue(kind, x, y);
    return EM_TRUE;
}

EM_BOOL OnFocus(int type, const EmscriptenFocusEvent*, void*)
{
    Queue(WEB_FOCUS, type == EMSCRIPTEN_EVENT_FOCUS, 0);
    return EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*)
{
    Queue(WEB_VISIBILITY, !e->hidden, 0);
    return EM_FALSE;
}

EM_BOOL OnResize(int, const EmscriptenUiEvent*, void*)
{
    Queue(WEB_RESIZE, 0, 0);
    return EM_FALSE;
}
} // namespace

UINT WebVirtualKey(const char* code)
{
    if (!code)
        return 0;
    if (strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == '\0')
        return (UINT)code[3];
    if (strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9' && code[6] == '\0')
        return (UINT)code[5];
    if (strncmp(code, "Numpad", 6) == 0 && code[6] >= '0' && code[6] <= '9' && code[7] == '\0')
        return VK_NUMPAD0 + (UINT)(code[6] - '0');
    if (int f = FunctionKey(code))
        return VK_F1 + (UINT)(f - 1);
    for (const KeyName& k : kKeys)
        if (strcmp(code, k.code) == 0)
            return k.vk;
    return 0;
}

void WebInputStart(void)
{
    static BOOL started;
    if (started)
        return;
    started = TRUE;
    const char* canvas = "#canvas";
    emscripten_set_keydown_callback(canvas, NULL, EM_TRUE, OnKey);
    emscripten_set_keyup_callback(canvas, NULL, EM_TRUE, OnKey);
    emscripten_set_mousedown_callback(canvas, NULL, EM_TRUE, OnMouse);
    emscripten_set_mouseup_callback(canvas, NULL, EM_TRUE, OnMouse);
    emscripten_set_mousemove_callback(canvas, NULL, EM_TRUE, OnMouse);
    emscripten_set_focus_callback(canvas, NULL, EM_TRUE, OnFocus);
    emscripten_set_blur_callback(canvas, NULL, EM_TRUE, OnFocus);
    emscripten_set_visibilitychange_callback(NULL, EM_TRUE, OnVisibility);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, NULL, EM_TRUE, OnResize);
}

BOOL WebInputNext(WebEvent* event)
{
    if (s_queue.empty())
        return FALSE;
    *event = s_queue.front();
    s_queue.pop_front();
    return TRUE;
}
