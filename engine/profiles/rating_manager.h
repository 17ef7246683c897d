#pragma once
// The rating prompt's state and its per-profile record (listener kind 0): each player's
// file carries whether that player rated, declined, and the last level prompted. The
// window and the answer handling belong to the front-end.

#include <cstdint>

#include "engine/core/callback.h"
#include "engine/core/singletone_base.h"
#include "engine/profiles/profile_listener.h"

class cRatingManager : public cSingleton<cRatingManager>, public cProfileListener {
public:
    static constexpr int32_t kListenerKind = 0;
    static constexpr int32_t kBlockVersion = 0;

    // Registers as the per-profile record of kind 0.
    cRatingManager();
    ~cRatingManager() override;

    // i32 last level, u8 rated, u8 declined; fields the block lacks keep their values.
    // Also clears showing and drops the answer callback.
    void Load(const std::wstring& recordName, cMemoryStream& block, int32_t blockVersion) override;
    void Save(const std::wstring& recordName, cMemoryStream& block) override;
    // Last level -1, not rated, not declined, not showing, no callback.
    void Reset(const std::wstring& recordName) override;

    bool IsRated() const { return m_rated; }

    int32_t m_lastLevel = -1;
    bool m_rated = false;
    bool m_declined = false;
    bool m_showing = false;
    cCallbackHandle<int32_t> m_answerCallback;
    bool m_openLinkOnRate = false;
};

inline cRatingManager* GetRatingManager() { return cRatingManager::GetInstance(); }
