// The frame path allocates nothing: every allocation of the process is counted while a few
// hundred frames run in each presentation mode.
#include "shell_fixture.h"

#include "case_name.h"

#include <new>
#include <stdlib.h>

static volatile bool s_Counting;
static volatile long s_Allocations;

// The sanitizers bring their own allocator; the count is taken in the plain build only.
#if !defined(__SANITIZE_ADDRESS__)
void* operator new(size_t size)
{
    void* p = malloc(size ? size : 1); // counted there
    if (!p)
        throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    free(p);
}
void operator delete[](void* p) noexcept
{
    free(p);
}
void operator delete(void* p, size_t) noexcept
{
    free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    free(p);
}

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

// Counting covers 300 frames: from the end of the 51st RenderScene to the end of the 351st, so
// the shell's whole frame (message loop, clear, present, counters) lies inside.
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

struct AllocationCase
{
    const char* name;
    const char* commandLine;
};

class AllocationTest : public ShellRunTest, public ::testing::WithParamInterface<AllocationCase>
{
};

TEST_P(AllocationTest, FramesAllocateNothing)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the allocator is the sanitizer's";
#endif
    const char* mode = GetParam().commandLine;
    TestApp.frame = CountFrames;
    TestApp.flags = PREF_ZBUFFER | PREF_CLEAR | PREF_NO_TIMER | PREF_NO_VSYNC;
    s_Allocations = -1;
    EXPECT_EQ(0, Run(mode));
    EXPECT_EQ(351, TestAppCalls.renderCalls) << mode;
    EXPECT_EQ(0, s_Allocations) << mode;
}

const AllocationCase kAllocationModes[] = {
    {"Window", ""},
    {"SingleBuffer", "-FULLSCREEN -BUFFER=1"},
    {"DoubleBuffer", "-FULLSCREEN -BUFFER=2"},
    {"TripleBuffer", "-FULLSCREEN -BUFFER=3"},
};
INSTANTIATE_TEST_SUITE_P(Shell, AllocationTest, ::testing::ValuesIn(kAllocationModes), CaseName());
