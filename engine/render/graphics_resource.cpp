#include "engine/render/graphics_resource.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct cDeviceLossList {
    std::recursive_mutex mutex;
    std::vector<cGraphicsResource*> entries;
};

// Never destroyed: listed objects may outlive static destruction.
cDeviceLossList& List()
{
    static cDeviceLossList* list = new cDeviceLossList();
    return *list;
}

// Calls one operation on every entry; the index walk survives entries that leave or join
// during the call (a leaving entry before the cursor moves it back by one).
template <class TCall>
void Walk(TCall call)
{
    cDeviceLossList& list = List();
    std::lock_guard<std::recursive_mutex> lock(list.mutex);
    for (size_t i = 0; i < list.entries.size(); ++i) {
        cGraphicsResource* object = list.entries[i];
        call(object);
        if (i < list.entries.size() && list.entries[i] != object) {
            auto it = std::find(list.entries.begin(), list.entries.end(), object);
            if (it == list.entries.end())
                --i;  // the object left: the next entry moved into its place
            else
                i = static_cast<size_t>(it - list.entries.begin());
        }
    }
}

} // namespace

cGraphicsResource::~cGraphicsResource()
{
    RemoveGraphicsResource(this);
}

bool AddGraphicsResource(cGraphicsResource* object)
{
    cDeviceLossList& list = List();
    std::lock_guard<std::recursive_mutex> lock(list.mutex);
    if (object == nullptr || std::find(list.entries.begin(), list.entries.end(), object) != list.entries.end())
        return false;
    list.entries.push_back(object);
    return true;
}

bool RemoveGraphicsResource(cGraphicsResource* object)
{
    cDeviceLossList& list = List();
    std::lock_guard<std::recursive_mutex> lock(list.mutex);
    auto it = std::find(list.entries.begin(), list.entries.end(), object);
    if (it == list.entries.end())
        return false;
    list.entries.erase(it);
    return true;
}

bool IsGraphicsResourceListed(const cGraphicsResource* object)
{
    cDeviceLossList& list = List();
    std::lock_guard<std::recursive_mutex> lock(list.mutex);
    return std::find(list.entries.begin(), list.entries.end(), object) != list.entries.end();
}

size_t GetGraphicsResourceCount()
{
    cDeviceLossList& list = List();
    std::lock_guard<std::recursive_mutex> lock(list.mutex);
    return list.entries.size();
}

void NotifyBeforeReset()
{
    Walk([](cGraphicsResource* object) { object->BeforeReset(); });
}

void NotifyAfterReset()
{
    Walk([](cGraphicsResource* object) { object->AfterReset(); });
}
