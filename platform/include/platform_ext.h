// platform_ext.h: the Linux platform layer's own extensions, for tests, benchmarks and the
// platform's main() only. System code never includes this file.
#pragma once

#include <windows.h>

// ---------------------------------------------------------------------------------------------
// Debug output (kernel)
// OutputDebugStringA writes to the file named by PLATFORM_DEBUG_LOG (standard error for "-"),
// and nowhere when it is unset, as on Windows without a debugger.
// While capture is on, every line is also kept in memory for tests to read.
// ---------------------------------------------------------------------------------------------
void PlatformExtCaptureDebug(BOOL on);
const char* PlatformExtDebugText(void); // everything captured since the last clear
void PlatformExtClearDebug(void);
void PlatformExtQuietDebug(BOOL quiet); // TRUE: do not echo to stderr/log while capturing

// ---------------------------------------------------------------------------------------------
// Fault injection (kernel): make the next call of a named platform operation fail with a
// chosen result. Names are "Interface::Method" for COM methods ("IDirectDraw7::CreateSurface",
// "IDirect3DDevice7::BeginScene") and the plain function name otherwise ("CreateWindowExA",
// "DirectDrawCreateEx", "RegOpenKeyExA"). `skip` calls succeed first; then `count` calls fail.
// ---------------------------------------------------------------------------------------------
void PlatformExtFailNext(const char* name, HRESULT result);
void PlatformExtFailCall(const char* name, HRESULT result, int skip, int count);
void PlatformExtClearFaults(void);
int PlatformExtCallCount(const char* name); // calls of an operation since the last clear

// ---------------------------------------------------------------------------------------------
// Time (kernel)
// PLATFORM_CLOCK=virtual:MS: GetTickCount and the performance counter advance MS milliseconds
// per presented frame (and by what Sleep asks for); otherwise they read the real clock.
// ---------------------------------------------------------------------------------------------
void PlatformExtSetVirtualClock(DWORD msPerFrame); // 0 switches back to the real clock
void PlatformExtAdvanceClock(DWORD ms);            // virtual clock only

// ---------------------------------------------------------------------------------------------
// Registry (kernel): the REGEDIT4 file read by RegOpenKeyExA / RegQueryValueExA.
// PLATFORM_REGISTRY=path, else $XDG_CONFIG_HOME (or ~/.config)/glimmerine/registry.reg.
// ---------------------------------------------------------------------------------------------
void PlatformExtSetRegistryFile(const char* path); // NULL returns to the default; re-read lazily

// ---------------------------------------------------------------------------------------------
// Backends and the screen (user/backend)
// PLATFORM_BACKEND=sdl|headless; PLATFORM_SCREEN=WxHxBPP for the headless screen.
// ---------------------------------------------------------------------------------------------
const char* PlatformExtBackendName(void); // "sdl" or "headless"
// The desktop as the user sees it (windows composed, or the full-screen mode scaled),
// copied as 32-bit X8R8G8B8 rows. Returns FALSE when there is no screen yet.
BOOL PlatformExtReadScreen(DWORD* pixels, LONG pitchBytes, DWORD width, DWORD height);
void PlatformExtScreenSize(DWORD* width, DWORD* height, DWORD* bpp);

// Scripted input (headless and SDL alike): queued as if the user had typed or clicked.
void PlatformExtPressKey(UINT vk, BOOL alt);     // key down + up
void PlatformExtPostCommand(HWND hwnd, UINT id); // as choosing a menu item
// Answers for message boxes, first in first out; when none is queued MessageBoxA answers
// IDOK (IDCANCEL for MB_OKCANCEL questions is never assumed). Every box shown is recorded.
void PlatformExtQueueMessageBoxAnswer(int answer);
int PlatformExtMessageBoxCount(void);
const char* PlatformExtLastMessageBoxText(void);
const char* PlatformExtLastMessageBoxCaption(void);
UINT PlatformExtLastMessageBoxType(void);

// ---------------------------------------------------------------------------------------------
// DirectDraw (ddraw): video-memory budget and the secondary driver.
// PLATFORM_VIDMEM=local[,agp] in MiB (default 32,64); PLATFORM_SECONDARY=1.
// ---------------------------------------------------------------------------------------------
void PlatformExtSetVideoMemory(DWORD bytes); // local video memory of each driver
void PlatformExtSetAgpMemory(DWORD bytes);   // non-local (AGP) memory of each driver
void PlatformExtSetSecondaryDriver(BOOL on);

// ---------------------------------------------------------------------------------------------
// Live objects: how many the layer holds now, by kind: "windows", "menus", "timers",
// "GDI objects", "DCs", "DirectDraw objects", "surfaces", "textures" (the surfaces made with
// DDSCAPS_TEXTURE). -1 for a name the layer does not count. The script event `counts` writes
// them all to the debug output.
// ---------------------------------------------------------------------------------------------
long PlatformExtObjectCount(const char* name);

// ---------------------------------------------------------------------------------------------
// Whole-layer reset between tests: windows, menus, timers, DirectDraw state, faults, captured
// debug text and queued answers go back to a fresh process's state.
// ---------------------------------------------------------------------------------------------
void PlatformExtReset(void);
