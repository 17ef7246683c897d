#include "engine/render/graphics_resource.h"

#include <iterator>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using tEntries = std::list<cGraphicsResource*>;

// The entries in insertion order and an index into them, so that a scene of many thousand
// objects joins and leaves in constant time each.
struct cDeviceLossList {
    std::recursive_mutex mutex;
    tEntries entries;
    std::unordered_map<const cGraphicsResource*, tEntries::iterator> index;
    // The next entry of every walk under way; a leaving entry moves a walk past itself.
    std::vector<tEntries::iterator*> cursors;
};

// Never destroyed: listed objects may outlive static destruction.
cDeviceLossList& List()
{
    static cDeviceLossList* list = new cDeviceLossList();
    return *list;
}

// Calls one operation once on every entry, those joining during the walk too; an entry that
// leaves before its turn is not called, one that leaves and joins again is not called twice.
template <class TCall>
void Walk(TCall call)
{
    cDeviceLossList& list = List();
    std::lock_guard<std::recursive_mutex> lock(list.mutex);
    tEntries::iterator next = list.entries.begin();
    list.cursors.push_back(&next);
    struct cDone {
        cDeviceLossList& list;
        ~cDone() { list.cursors.pop_back(); }
    } done{list};
    std::unordered_set<const cGraphicsResource*> called;
    while (next != list.entries.end()) {
        cGraphicsResource* object = *next;
        ++next;
        if (called.insert(object).second)
            call(object);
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
    if (object == nullptr || list.index.count(object) != 0)
        return false;
    const auto it = list.entries.insert(list.entries.end(), object);
    list.index.emplace(object, it);
    // A walk that had reached the end goes on with the newcomer.
    for (tEntries::iterator* cursor : list.cursors)
        if (*cursor == list.entries.end())
            *cursor = it;
    return true;
}

bool RemoveGraphicsResource(cGraphicsResource* object)
{
    cDeviceLossList& list = List();
    std::lock_guard<std::recursive_mutex> lock(list.mutex);
    const auto found = list.index.find(object);
    if (found == list.index.end())
        return false;
    const tEntries::iterator it = found->second;
    for (tEntries::iterator* cursor : list.cursors)
        if (*cursor == it)
            ++*cursor;
    list.index.erase(found);
    list.entries.erase(it);
    return true;
}

bool IsGraphicsResourceListed(const cGraphicsResource* object)
{
    cDeviceLossList& list = List();
    std::lock_guard<std::recursive_mutex> lock(list.mutex);
    return list.index.count(object) != 0;
}

size_t GetGraphicsResourceCount()
{
    cDeviceLossList& list = List();
    std::lock_guard<std::recursive_mutex> lock(list.mutex);
    return list.index.size();
}

void NotifyBeforeReset()
{
    Walk([](cGraphicsResource* object) { object->BeforeReset(); });
}

void NotifyAfterReset()
{
    Walk([](cGraphicsResource* object) { object->AfterReset(); });
}
