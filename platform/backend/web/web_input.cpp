// web_input.cpp: the page's events (keys and the mouse on the canvas, its focus, the tab shown
// or hidden, the page resized) queued for the driver's pump, which runs in the program's own
// loop. A key the program knows is kept from the browser while the canvas has the focus: F5
// must not reload the page, Tab must not leave the canvas, Alt must not open the browser's menu.
#include "backend/web/web_internal.h"

#include <emscripten/html5.h>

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
