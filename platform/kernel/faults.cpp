// Fault injection: a test names a platform operation and the result its next call(s) give.
#include <windows.h>
#include <platform_ext.h>
#include "kernel_internal.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace
{
struct Fault
{
    HRESULT result;
    int skip;  // calls that still succeed first
    int count; // calls that fail after that
};

std::map<std::string, std::vector<Fault>, std::less<>>& Faults()
{
    // Transparent comparison: looking a name up allocates nothing, so the frame path stays
    // free of heap traffic.
    static std::map<std::string, std::vector<Fault>, std::less<>> faults;
    return faults;
}

std::map<std::string, int, std::less<>>& Counts()
{
    static std::map<std::string, int, std::less<>> counts;
    return counts;
}
} // namespace

void PlatformExtFailCall(const char* name, HRESULT result, int skip, int count)
{
    if (!name || count <= 0)
        return;
    auto it = Faults().find(std::string_view(name));
    if (it == Faults().end())
        it = Faults().emplace(std::string(name), std::vector<Fault>()).first;
    it->second.push_back(Fault{result, skip < 0 ? 0 : skip, count});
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
    auto it = Counts().find(std::string_view(name ? name : ""));
    return it == Counts().end() ? 0 : it->second;
}

BOOL PlatformFault(const char* name, HRESULT* result)
{
    std::string_view key(name);
    auto counted = Counts().find(key);
    if (counted != Counts().end())
        counted->second++;
    else
        Counts().emplace(std::string(key), 1); // once per operation name
    auto it = Faults().find(key);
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
