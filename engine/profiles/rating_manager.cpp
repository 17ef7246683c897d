#include "engine/profiles/rating_manager.h"

#include "engine/core/stream.h"
#include "engine/profiles/profile_manager.h"

cRatingManager::cRatingManager()
{
    GetProfileManager()->RegisterListener(kListenerKind, this, false, true, kBlockVersion);
}

cRatingManager::~cRatingManager() = default;

void cRatingManager::Load(const std::wstring&, cMemoryStream& block, int32_t)
{
    int32_t level = 0;
    uint8_t flag = 0;
    if (cStream::ReadInt32(block, level)) {
        m_lastLevel = level;
        if (block.Read(&flag, 1) == 1) {
            m_rated = flag != 0;
            if (block.Read(&flag, 1) == 1)
                m_declined = flag != 0;
        }
    }
    m_showing = false;
    m_answerCallback.Release();
}

void cRatingManager::Save(const std::wstring&, cMemoryStream& block)
{
    WriteUInt32Swapped(block, static_cast<uint32_t>(m_lastLevel));
    const uint8_t flags[2] = {static_cast<uint8_t>(m_rated ? 1 : 0), static_cast<uint8_t>(m_declined ? 1 : 0)};
    block.Write(flags, 2);
}

void cRatingManager::Reset(const std::wstring&)
{
    m_lastLevel = -1;
    m_rated = false;
    m_declined = false;
    m_showing = false;
    m_answerCallback.Release();
}
