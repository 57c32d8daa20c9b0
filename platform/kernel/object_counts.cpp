// object_counts.cpp: how many of each kind of object the layer holds right now (windows, GDI
// objects, surfaces, ...), for long runs that must show nothing piles up. Each part registers
// a counter of its own tables when its file is linked; the counts are read on demand, so
// keeping them costs nothing while nobody asks.
#include "kernel/kernel_internal.h"

#include <platform_ext.h>

#include <string.h>

#include <string>
#include <vector>

namespace
{
struct Counter
{
    const char* name;
    long (*count)(void);
};

std::vector<Counter>& Counters()
{
    static std::vector<Counter> counters;
    return counters;
}
} // namespace

bool KernelRegisterObjectCount(const char* name, long (*count)(void))
{
    for (const Counter& c : Counters())
        if (strcmp(c.name, name) == 0)
            return false;
    Counters().push_back({name, count});
    return true;
}

std::string KernelObjectCountsText(void)
{
    std::string text;
    for (const Counter& c : Counters())
    {
        if (!text.empty())
            text += ", ";
        text += c.name;
        text += ' ';
        text += std::to_string(c.count());
    }
    return text;
}

long PlatformExtObjectCount(const char* name)
{
    if (!name)
        return -1;
    for (const Counter& c : Counters())
        if (strcmp(c.name, name) == 0)
            return c.count();
    return -1;
}
