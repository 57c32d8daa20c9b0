// backend.h: what the rest of the platform layer may ask of the display backend (SDL window
// or headless in-memory screen). The window manager in user/ owns window records and desktop
// policy; the backend keeps, for every top-level window, an image of its client area, and
// shows what user/ composes.
//
// Pixels crossing this interface are always 32-bit X8R8G8B8, rows top-down.
#pragma once

#include <windows.h>

// The desktop: its size and colour depth (headless: PLATFORM_SCREEN, default 1024x768x32).
void BackendGetDesktop(DWORD* width, DWORD* height, DWORD* bitsPerPixel);

// The display as programs see it: the emulated mode user/ has set (full screen), otherwise
// the real desktop.
void BackendGetScreenMetrics(DWORD* width, DWORD* height, DWORD* bitsPerPixel);

// Client-area image of a window, sized to its client rectangle (resized by the window manager
// when the window changes size). DirectDraw blits to the primary surface and GDI painting both
// write here. Lock gives the first pixel and the pitch; Unlock names what changed (NULL: all)
// and lets the backend show it. Returns FALSE for an unknown, destroyed or zero-sized window.
BOOL BackendLockClient(HWND hwnd, DWORD** pixels, LONG* pitchBytes, DWORD* width, DWORD* height);
void BackendUnlockClient(HWND hwnd, const RECT* changed);

// The web build only: waits for the page's next frame (the browser's own vertical blank), the
// browser having its turn meanwhile.
void BackendWaitPageFrame(void);
