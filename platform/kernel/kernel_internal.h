// kernel_internal.h: services of the kernel part that the other platform parts use.
#pragma once

#include <windows.h>

#include <string>

// Fault injection: TRUE when this call of `name` must fail; *result is the chosen failure.
// Every platform entry point that a test may want to fail calls this first. `name` is a
// string that lives and stays unchanged for the whole run (a literal): its address is kept.
BOOL PlatformFault(const char* name, HRESULT* result);

// Virtual clock: called once per presented frame (a flip or a blit to the primary, or a scene
// drawn straight into a single-buffered primary).
void PlatformClockFramePresented(void);
BOOL PlatformClockIsVirtual(void);
// Waits this long on the real clock, whatever clock the program reads (the web build gives the
// browser its turn meanwhile instead of holding its only thread).
void PlatformWaitReal(double seconds);

// An error of the platform itself (a bad PLATFORM_* value), one line: on the debug output and,
// unless that already is standard error, on standard error too.
void PlatformError(const char* line);

// Environment helpers: the variable's value, or NULL when unset or empty.
const char* PlatformEnv(const char* name);
// A PLATFORM_* value the layer cannot use: one line on standard error naming the variable, what
// it expects and what is used instead. Said once per value, however often the value is read.
void PlatformEnvRefused(const char* name, const char* value, const char* expected,
                        const char* instead);
// A 0/1 variable: unset gives `fallback`, and so does any other value, refused.
BOOL PlatformEnvFlag(const char* name, BOOL fallback);
// Reads the decimal digits at *text (at least one, no sign) into *value, moving *text past
// them. FALSE when there are none or the number exceeds `maximum`; never overflows.
BOOL PlatformParseDecimal(const char** text, unsigned long long maximum, unsigned long long* value);
// PLATFORM_VSYNC: FALSE when vertical-blank waits must return at once.
BOOL PlatformVSyncEnabled(void);

// Live-object counts: each part registers a counter of what its tables hold under a short
// name ("windows", "surfaces", ...), once, from a static initialiser of the file that owns the
// table. KernelObjectCountsText gives "name N, name N, ..." in registration order.
bool KernelRegisterObjectCount(const char* name, long (*count)(void));
std::string KernelObjectCountsText(void);

// Reset hooks: each part of the layer that keeps state defines its own (weak references, so
// a program that links only some parts still links).
void PlatformUserReset(void) __attribute__((weak));
void PlatformGdiReset(void) __attribute__((weak));
void PlatformBackendReset(void) __attribute__((weak));
void PlatformDDrawReset(void) __attribute__((weak));
void PlatformD3DReset(void) __attribute__((weak));
// The kernel's own parts, always linked: the captured debug output and the registry.
void PlatformKernelResetDebug(void);
void PlatformKernelResetRegistry(void);
