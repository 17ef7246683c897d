#pragma once
// Progress keys and counters of all players together (listener kind 1, block version 1, in
// the shared record), turned into events 11 and 12 when the record is loaded.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "engine/core/singletone_base.h"
#include "engine/profiles/profile_listener.h"

class cPlayTimeTracker : public cSingleton<cPlayTimeTracker>, public cProfileListener {
public:
    static constexpr int32_t kListenerKind = 1;
    static constexpr int32_t kBlockVersion = 1;
    static constexpr int32_t kProgressEvent = 11;
    static constexpr int32_t kCounterEvent = 12;

    cPlayTimeTracker();
    ~cPlayTimeTracker() override;

    // A value of 100 or more reports the key once (event 11, in the parameter of the
    // half-hour bucket of the total play time).
    void OnProgress(const std::string& key, float value);
    // The bucket for a play time: whole minutes / 30, at most 5.
    static int32_t GetPlayTimeBucket(float seconds);

    // The front-end windows' two calls, which leave the tracker alone in this game: the query
    // answers true for every argument (the options window asks with 2), the notification does
    // nothing (a front-end handler sends 3 and 3).
    bool IsEnabled(int32_t what) const
    {
        (void)what;
        return true;
    }
    void Notify(int32_t what, int32_t value)
    {
        (void)what;
        (void)value;
    }

    // Keys, counters, reported keys; each string u32 length and bytes, ascending.
    void Save(const std::wstring& recordName, cMemoryStream& block) override;
    // Reads what fits; then reports every unreported key and one event 12 per counter.
    void Load(const std::wstring& recordName, cMemoryStream& block, int32_t blockVersion) override;
    // Keeps the reported keys.
    void Reset(const std::wstring& recordName) override;

    std::set<std::string> m_progressKeys;
    std::map<std::string, int32_t> m_counters;
    std::recursive_mutex m_lock;
    std::set<std::string> m_reportedKeys;
};

inline cPlayTimeTracker* GetPlayTimeTracker() { return cPlayTimeTracker::GetInstance(); }
