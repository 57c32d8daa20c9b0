// web_internal.h: what the parts of the browser backend say to one another. The driver
// (web_backend.cpp) shows the windows on the page's canvas; the input (web_input.cpp) turns the
// page's events into a queue the driver's pump empties; the page glue (web_page.cpp) is the
// little JavaScript the two need: drawing, waiting and offering files.
#pragma once

#include <windows.h>

#include <stdint.h>

// ---------------------------------------------------------------------------------------------
// Input: the page's events, queued as they arrive, taken in order by the pump
// ---------------------------------------------------------------------------------------------
enum WebEventKind
{
    WEB_KEY,        // a = virtual key, b = down
    WEB_MOUSE_DOWN, // a, b = canvas pixel
    WEB_MOUSE_UP,
    WEB_MOUSE_MOVE,
    WEB_FOCUS,      // a = gained
    WEB_VISIBILITY, // a = the page is shown
    WEB_RESIZE,     // the page's size changed: the desktop follows
};

typedef struct WebEvent
{
    int kind;
    int a, b;
} WebEvent;

// Listens to the canvas, the page and its window (once).
void WebInputStart(void);
// The next queued event; FALSE when there is none.
BOOL WebInputNext(WebEvent* event);
// The virtual key for a KeyboardEvent.code ("KeyA", "F1", "Escape"...); 0 for a key the
// program does not know (left to the browser).
UINT WebVirtualKey(const char* code);

// ---------------------------------------------------------------------------------------------
// The page
// ---------------------------------------------------------------------------------------------
// The size the desktop takes: the page's inner size, at least 640 x 480.
void WebPageSize(int* width, int* height);
// The canvas's size in pixels (the desktop's), and a canvas pixel for a point of the page
// relative to the canvas's top-left corner (the canvas may be shown scaled).
void WebPageSetCanvasSize(int width, int height);
void WebPageCanvasPoint(double cssX, double cssY, int* x, int* y);
// Puts a rectangle of an RGBA picture, width x height, on the canvas.
void WebPagePut(const uint8_t* rgba, int width, int height, int x, int y, int w, int h);
void WebPageSetTitle(const char* title);
// The page's icon: 32-bit ARGB, rows top-down (at most 256 x 256).
void WebPageSetIcon(const DWORD* argb, int width, int height);
void WebPageSetCursor(BOOL visible);
// The browser's full screen for the canvas, on or off (the browser may refuse).
void WebPageSetFullScreen(BOOL on);
// Gives the browser its turn: at most `ms` milliseconds (0: just a turn), less when an event
// arrives. Only the blocking loop of the program calls these (they unwind its stack).
void WebPageWait(int ms);
// Milliseconds since the browser last had its turn.
double WebPageSinceTurn(void);
// A frame was presented: the page counts it (and may hold it: see WebPageHeld).
void WebPageFramePresented(void);
// Whether the page holds the frame on the screen (for a screenshot): the program waits.
BOOL WebPageHeld(void);
// Wakes a WebPageWait early (an event arrived).
void WebPageWake(void);
// Offers the files the program writes under the capture names (*.bmp) as downloads; a page
// that asks for it holds the frame captured.
void WebPageOfferCaptures(void);
