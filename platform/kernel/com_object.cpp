// The list of the layer's live COM objects (com_object.h).
#include "com_object.h"

#include <mutex>
#include <unordered_map>

namespace
{
struct Registry
{
    std::mutex lock;
    std::unordered_map<const void*, const void*> kinds; // interface pointer -> its interface
};

// Never destroyed: an object released while the process exits still finds it.
Registry& TheRegistry(void)
{
    static Registry* registry = new Registry();
    return *registry;
}
} // namespace

void ComRegistryAdd(const void* pointer, const void* kind)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.kinds[pointer] = kind;
}

void ComRegistryRemove(const void* pointer)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.kinds.erase(pointer);
}

bool ComRegistryHolds(const void* pointer, const void* kind)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto found = r.kinds.find(pointer);
    return found != r.kinds.end() && found->second == kind;
}
