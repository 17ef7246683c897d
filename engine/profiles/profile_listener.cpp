/*
 * Carries the blocks of registered listeners in and out of a record's payload, with one map for
 * the shared record and one for player records. SaveBlocks frames what each listener writes;
 * LoadBlocks hands each block to the listener of its kind, then resets those that got none. The
 * record name picks the map and is passed on to the listener.
 */
#include "engine/profiles/profile_listener.h"

#include <set>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/profiles/play_time_tracker.h"
#include "engine/profiles/property_store.h"
#include "engine/profiles/rating_manager.h"
#include "engine/profiles/reporting_api.h"

void cProfileListenerRegistry::Register(int32_t kind, cProfileListener* listener, bool shared, bool perProfile,
                                        int32_t version)
{
    const cEntry entry{listener, version};
    // One listener may enter both maps; it then tells the records apart by the name it is given.
    if (shared)
        m_shared.emplace(kind, entry);
    if (perProfile)
        m_perProfile.emplace(kind, entry);
}

cProfileListenerRegistry::tMap& cProfileListenerRegistry::SelectMap(const std::wstring& recordName)
{
    return recordName.empty() ? m_shared : m_perProfile;
}

void cProfileListenerRegistry::SaveBlocks(const std::wstring& recordName, cStream& stream)
{
    tMap& map = SelectMap(recordName);
    WriteUInt32Swapped(stream, static_cast<uint32_t>(map.size()));
    for (auto& [kind, entry] : map) {
        WriteUInt32Swapped(stream, static_cast<uint32_t>(kind));
        WriteUInt32Swapped(stream, static_cast<uint32_t>(entry.version));
        // The size precedes the body and is known only after Save, so the body is built in its own
        // stream.
        cMemoryStream block;
        entry.listener->Save(recordName, block);
        WriteUInt32Swapped(stream, block.GetSize());
        if (block.GetSize() > 0)
            stream.Write(block.GetBuffer(), block.GetSize());
    }
}

bool cProfileListenerRegistry::LoadBlocks(const std::wstring& recordName, cStream& stream, int32_t formatVersion)
{
    tMap& map = SelectMap(recordName);
    std::set<int32_t> loaded;
    bool whole = true;
    uint32_t count = 0;
    // Older formats leave the count at 0, so every listener of the map is reset.
    if (formatVersion >= 102)
        whole = cStream::ReadUInt32(stream, count);
    const uint32_t headerSize = formatVersion >= 103 ? 12 : 8;
    // Dividing avoids the overflow that count * headerSize could have. With 50 bytes left and
    // 12-byte headers, at most 4 blocks fit and a count of 5 is refused.
    if (whole && count > stream.BytesLeft() / headerSize) {
        ENGINE_LOG(2, "Profile block list claims %u blocks in %u bytes", count, stream.BytesLeft());
        whole = false;
    }
    for (uint32_t i = 0; whole && i < count; ++i) {
        uint32_t kind = 0;
        uint32_t version = 0;
        uint32_t size = 0;
        whole = cStream::ReadUInt32(stream, kind) && (formatVersion < 103 || cStream::ReadUInt32(stream, version)) &&
                cStream::ReadUInt32(stream, size);
        if (whole && size > stream.BytesLeft()) {
            ENGINE_LOG(2, "Profile block of kind %u claims %u bytes, %u left", kind, size, stream.BytesLeft());
            whole = false;
        }
        if (!whole)
            break;
        cMemoryStream block;
        block.SetSize(size);
        // The body is read before its kind is looked up, so an unknown block is consumed and the
        // next header lines up.
        if (size > 0 && stream.Read(block.GetBuffer(), size) != size) {
            whole = false;
            break;
        }
        block.Seek(0, 0);
        auto found = map.find(static_cast<int32_t>(kind));
        if (found == map.end())
            continue;
        found->second.listener->Load(recordName, block, static_cast<int32_t>(version));
        loaded.insert(found->first);
    }
    // Runs after a damaged list too: listeners already loaded keep their data, and the others do
    // not keep another record's state.
    for (auto& [kind, entry] : map)
        if (loaded.count(kind) == 0)
            entry.listener->Reset(recordName);
    return whole;
}

void cProfileListenerRegistry::ResetAll(const std::wstring& recordName)
{
    for (auto& [kind, entry] : SelectMap(recordName))
        entry.listener->Reset(recordName);
}

// Init calls this before reading the profile list, because a block whose kind is not registered by
// then is skipped.
void RegisterBuiltInListeners()
{
    GetRatingManager();
    GetReportingAPI();
    GetPropertyStore();
    GetPlayTimeTracker();
}
