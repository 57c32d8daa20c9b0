// Fault injection: a test names a platform operation and the result its next call(s) give.
#include <windows.h>
#include <platform_ext.h>
#include "kernel_internal.h"

#include <map>
#include <string>
#include <vector>

namespace
{
struct Fault
{
    HRESULT result;
    int skip;  // calls that still succeed first
    int count; // calls that fail after that
};

std::map<std::string, std::vector<Fault>>& Faults()
{
    static std::map<std::string, std::vector<Fault>> faults;
    return faults;
}

std::map<std::string, int>& Counts()
{
    static std::map<std::string, int> counts;
    return counts;
}
} // namespace

void PlatformExtFailCall(const char* name, HRESULT result, int skip, int count)
{
    if (!name || count <= 0)
        return;
    Faults()[name].push_back(Fault{result, skip < 0 ? 0 : skip, count});
}

void PlatformExtFailNext(const char* name, HRESULT result)
{
    PlatformExtFailCall(name, result, 0, 1);
}

void PlatformExtClearFaults(void)
{
    Faults().clear();
    Counts().clear();
}

int PlatformExtCallCount(const char* name)
{
    auto it = Counts().find(name ? name : "");
    return it == Counts().end() ? 0 : it->second;
}

BOOL PlatformFault(const char* name, HRESULT* result)
{
    Counts()[name]++;
    auto it = Faults().find(name);
    if (it == Faults().end() || it->second.empty())
        return FALSE;
    Fault& f = it->second.front();
    if (f.skip > 0)
    {
        f.skip--;
        return FALSE;
    }
    if (result)
        *result = f.result;
    if (--f.count == 0)
        it->second.erase(it->second.begin());
    return TRUE;
}
