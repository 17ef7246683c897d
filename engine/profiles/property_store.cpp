/*
 * Saves and restores a list of id/value pairs as one listener block, matching by id rather than by
 * position.
 */
#include "engine/profiles/property_store.h"

#include "engine/core/stream.h"
#include "engine/profiles/profile_manager.h"

cPropertyStore::cPropertyStore()
{
    // Registered as shared, not per profile, with version 0; Load ignores the version it is given.
    GetProfileManager()->RegisterListener(kListenerKind, this, true, false, 0);
}

cPropertyStore::~cPropertyStore() = default;

void cPropertyStore::Save(const std::wstring&, cMemoryStream& block)
{
    WriteUInt32Swapped(block, static_cast<uint32_t>(m_entries.size()));
    for (const cEntry& entry : m_entries) {
        WriteUInt32Swapped(block, static_cast<uint32_t>(entry.m_id));
        WriteUInt32Swapped(block, static_cast<uint32_t>(entry.m_value));
    }
}

void cPropertyStore::Load(const std::wstring&, cMemoryStream& block, int32_t)
{
    uint32_t count = 0;
    if (!cStream::ReadUInt32(block, count))
        return;
    // Each pair takes 8 bytes, so a count of 3 with 16 bytes left reads two pairs and stops.
    for (uint32_t i = 0; i < count && block.BytesLeft() >= 8; ++i) {
        int32_t id = 0;
        int32_t value = 0;
        cStream::ReadInt32(block, id);
        cStream::ReadInt32(block, value);
        // Entries whose id isn't stored keep their value; if an id is stored twice, the later
        // value wins.
        for (cEntry& entry : m_entries) {
            if (entry.m_id == id) {
                entry.m_value = value;
                break;
            }
        }
    }
}
