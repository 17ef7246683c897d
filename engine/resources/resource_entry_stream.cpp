/*
 * Reads a pack entry under the manager's lock, so that another entry's seek on the shared stream
 * cannot slip in between this one's seek and its read.
 */
#include "engine/resources/resource_entry_stream.h"

#include <mutex>

#include "engine/resources/resource_manager.h"

cResourceEntryStream::cResourceEntryStream(cStream* packStream, uint32_t startOffset, uint32_t size)
    : cSubStream(packStream, startOffset, size)
{
}

uint32_t cResourceEntryStream::Read(void* buffer, uint32_t n)
{
    cResourceManager* manager = cResourceManager::GetInstance();
    if (manager == nullptr)
        return cSubStream::Read(buffer, n);
    std::lock_guard<std::recursive_mutex> lock(manager->GetLock());
    return cSubStream::Read(buffer, n);
}
