/*
 * Keeps progress keys, named counters and the keys already reported, and saves them as one block
 * through the profile listener interface. Loading replaces the progress keys and counters, then
 * feeds the keys back through OnProgress, which sends an event for those not yet in the reported
 * set. The lock is recursive because Load calls OnProgress while holding it.
 */
#include "engine/profiles/play_time_tracker.h"

#include "engine/core/stream.h"
#include "engine/profiles/profile_manager.h"
#include "engine/profiles/reporting_api.h"

namespace {

void WriteKeys(cStream& stream, const std::set<std::string>& keys)
{
    WriteUInt32Swapped(stream, static_cast<uint32_t>(keys.size()));
    for (const std::string& key : keys)
        cStream::WriteString(stream, key);
}

// Stops at the first string that does not fit.
void ReadKeys(cStream& stream, std::set<std::string>& keys)
{
    uint32_t count = 0;
    if (!cStream::ReadUInt32(stream, count))
        return;
    // A string takes at least its 4-byte length, so a count larger than the block can hold ends
    // the loop early.
    for (uint32_t i = 0; i < count && stream.BytesLeft() >= 4; ++i) {
        std::string key;
        if (!cStream::ReadString(stream, key))
            return;
        keys.insert(key);
    }
}

} // namespace

cPlayTimeTracker::cPlayTimeTracker()
{
    GetProfileManager()->RegisterListener(kListenerKind, this, true, false, kBlockVersion);
}

cPlayTimeTracker::~cPlayTimeTracker() = default;

int32_t cPlayTimeTracker::GetPlayTimeBucket(float seconds)
{
    // Whole minutes first: 5,399 seconds are 89 minutes and give bucket 2, 5,400 give 3; from
    // 9,000 seconds on it is 5.
    const int32_t bucket = static_cast<int32_t>(seconds / 60.0f) / 30;
    return bucket > 5 ? 5 : bucket;
}

void cPlayTimeTracker::OnProgress(const std::string& key, float value)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (value < 100.0f || m_reportedKeys.count(key) != 0)
        return;
    m_reportedKeys.insert(key);
    cReportEvent event(kProgressEvent);
    event.SetValue(GetPlayTimeBucket(GetReportingAPI()->GetPlayTime()), key);
}

void cPlayTimeTracker::Save(const std::wstring&, cMemoryStream& block)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    WriteKeys(block, m_progressKeys);
    WriteUInt32Swapped(block, static_cast<uint32_t>(m_counters.size()));
    for (const auto& [name, value] : m_counters) {
        cStream::WriteString(block, name);
        WriteUInt32Swapped(block, static_cast<uint32_t>(value));
    }
    WriteKeys(block, m_reportedKeys);
}

void cPlayTimeTracker::Load(const std::wstring&, cMemoryStream& block, int32_t blockVersion)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_progressKeys.clear();
    ReadKeys(block, m_progressKeys);
    m_counters.clear();
    uint32_t count = 0;
    if (cStream::ReadUInt32(block, count)) {
        // The smallest entry is 8 bytes: an empty name's length and a 4-byte value.
        for (uint32_t i = 0; i < count && block.BytesLeft() >= 8; ++i) {
            std::string name;
            int32_t value = 0;
            if (!cStream::ReadString(block, name) || !cStream::ReadInt32(block, value))
                break;
            m_counters[name] = value;
        }
    }
    // Version 0 blocks carry no reported keys; the set in memory then stays as it was.
    if (blockVersion > 0) {
        m_reportedKeys.clear();
        ReadKeys(block, m_reportedKeys);
    }
    // Must follow the reading of the reported keys, so that a key listed there is not sent again.
    for (const std::string& key : m_progressKeys)
        OnProgress(key, 100.0f);
    for (size_t i = 0; i < m_counters.size(); ++i)
        ReportEvent(kCounterEvent);
}

void cPlayTimeTracker::Reset(const std::wstring&)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_progressKeys.clear();
    m_counters.clear();
}
