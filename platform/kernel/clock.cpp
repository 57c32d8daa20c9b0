// Clocks: the real monotonic clock, or a virtual one that advances a fixed number of
// milliseconds per presented frame so that captures are reproducible.
#include <windows.h>
#include <platform_ext.h>
#include "kernel_internal.h"

#include <errno.h>
#include <string.h>
#include <time.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

static const LONGLONG kCounterFrequency = 1000000; // the performance counter counts microseconds

static BOOL s_ClockInitialised = FALSE;
static DWORD s_VirtualStep = 0;       // ms per presented frame; 0: real clock
static ULONGLONG s_VirtualMicros = 0; // virtual time since start

static ULONGLONG RealMicros(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (ULONGLONG)ts.tv_sec * 1000000ull + (ULONGLONG)ts.tv_nsec / 1000ull;
}

static const char* kClockExpected =
    "real, virtual:MS or virtual:MS@START (MS from 1 to 60000 per presented frame, START the "
    "tick count at start in ms, 0 to 4294967295)";

// "virtual:MS[@START]"; FALSE when the text is anything else.
static BOOL ParseVirtualClock(const char* text, DWORD* step, ULONGLONG* startMs)
{
    if (strncmp(text, "virtual:", 8) != 0)
        return FALSE;
    const char* p = text + 8;
    unsigned long long ms = 0, start = 1000;
    if (!PlatformParseDecimal(&p, 60000, &ms) || ms == 0)
        return FALSE;
    if (*p == '@')
    {
        p++;
        if (!PlatformParseDecimal(&p, 0xFFFFFFFFull, &start))
            return FALSE;
    }
    if (*p)
        return FALSE;
    *step = (DWORD)ms;
    *startMs = start;
    return TRUE;
}

static void InitialiseClock(void)
{
    if (s_ClockInitialised)
        return;
    s_ClockInitialised = TRUE;
    // A virtual run starts one second in by default, so that no caller sees a tick count of 0.
    ULONGLONG startMs = 1000;
    const char* setting = PlatformEnv("PLATFORM_CLOCK");
    if (setting && strcmp(setting, "real") != 0 &&
        !ParseVirtualClock(setting, &s_VirtualStep, &startMs))
        PlatformEnvRefused("PLATFORM_CLOCK", setting, kClockExpected, "the real clock");
    s_VirtualMicros = startMs * 1000ull;
}

BOOL PlatformClockIsVirtual(void)
{
    InitialiseClock();
    return s_VirtualStep != 0;
}

static ULONGLONG NowMicros(void)
{
    InitialiseClock();
    return s_VirtualStep ? s_VirtualMicros : RealMicros();
}

void PlatformClockFramePresented(void)
{
    if (PlatformClockIsVirtual())
        s_VirtualMicros += (ULONGLONG)s_VirtualStep * 1000ull;
}

void PlatformExtSetVirtualClock(DWORD msPerFrame)
{
    InitialiseClock();
    s_VirtualStep = msPerFrame;
    s_VirtualMicros = 1000000ull;
}

void PlatformExtAdvanceClock(DWORD ms)
{
    if (PlatformClockIsVirtual())
        s_VirtualMicros += (ULONGLONG)ms * 1000ull;
}

DWORD WINAPI GetTickCount(void)
{
    return (DWORD)(NowMicros() / 1000ull);
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    frequency->QuadPart = kCounterFrequency;
    return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return FALSE;
    count->QuadPart = (LONGLONG)NowMicros();
    return TRUE;
}

void WINAPI Sleep(DWORD ms)
{
    if (PlatformClockIsVirtual())
    {
        // Virtual time passes without waiting, so scripted runs stay fast and reproducible.
        s_VirtualMicros += (ULONGLONG)ms * 1000ull;
        return;
    }
    PlatformWaitReal(ms / 1000.0);
}

void PlatformWaitReal(double seconds)
{
    if (seconds <= 0)
        return;
#ifdef __EMSCRIPTEN__
    emscripten_sleep((unsigned)(seconds * 1000.0 + 0.5));
#else
    struct timespec ts;
    ts.tv_sec = (time_t)seconds;
    ts.tv_nsec = (long)((seconds - (double)ts.tv_sec) * 1e9);
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR)
    {
    }
#endif
}
