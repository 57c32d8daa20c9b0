// The frame path allocates nothing: every allocation of the process is counted while a few
// hundred frames run in each presentation mode.
#include "shell_fixture.h"

#include <new>
#include <stdlib.h>

static volatile bool s_Counting;
static volatile long s_Allocations;

void* operator new(size_t size)
{
    if (s_Counting)
        s_Allocations = s_Allocations + 1;
    void* p = malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

#if !defined(__SANITIZE_ADDRESS__)
// malloc, calloc and realloc through the C library's own entry points.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* malloc(size_t size)
{
    if (s_Counting)
        s_Allocations = s_Allocations + 1;
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t n, size_t size)
{
    if (s_Counting)
        s_Allocations = s_Allocations + 1;
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t size)
{
    if (s_Counting)
        s_Allocations = s_Allocations + 1;
    return __libc_realloc(p, size);
}
#endif

// Counting covers frames 51 to 350: everything between the start of one RenderScene and the
// start of a later one, so the shell's whole frame (clear, present, counters, message loop).
static void CountFrames(int n)
{
    if (n == 51)
    {
        s_Allocations = 0;
        s_Counting = true;
    }
    if (n == 351)
    {
        s_Counting = false;
        PostShellCommand(ID_EXIT);
    }
}

using AllocationTest = ShellRunTest;

TEST_F(AllocationTest, FramesAllocateNothing)
{
    const char* modes[] = {"", "-FULLSCREEN -BUFFER=1", "-FULLSCREEN -BUFFER=2", "-FULLSCREEN -BUFFER=3"};
    for (const char* mode : modes)
    {
        SetUp();
        TestApp.frame = CountFrames;
        TestApp.flags = PREF_ZBUFFER | PREF_CLEAR | PREF_NO_TIMER | PREF_NO_VSYNC;
        s_Allocations = -1;
        EXPECT_EQ(0, Run(mode));
        EXPECT_EQ(351, TestAppCalls.renderCalls) << mode;
        EXPECT_EQ(0, s_Allocations) << mode;
    }
}
