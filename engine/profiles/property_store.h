#pragma once
// Numbered values kept in the shared record (listener kind 4). Nothing registers an entry
// in this game, so its block is the count 0.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/singletone_base.h"
#include "engine/profiles/profile_listener.h"

class cPropertyStore : public cSingleton<cPropertyStore>, public cProfileListener {
public:
    struct cEntry {
        int32_t m_id = 0;
        uint8_t m_flag = 0;
        int32_t m_value = 0;
        std::string m_name;
    };

    static constexpr int32_t kListenerKind = 4;

    cPropertyStore();
    ~cPropertyStore() override;

    // u32 count, then u32 id and u32 value per entry.
    void Save(const std::wstring& recordName, cMemoryStream& block) override;
    // The first entry with a stored id takes its value; pairs without an entry are dropped.
    void Load(const std::wstring& recordName, cMemoryStream& block, int32_t blockVersion) override;
    void Reset(const std::wstring&) override {}

    std::vector<cEntry> m_entries;
};

inline cPropertyStore* GetPropertyStore() { return cPropertyStore::GetInstance(); }
