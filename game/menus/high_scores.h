#pragma once
// The installation's table of the ten best scores with their players' names, and a row of
// achievement flags that never stay set. One table for every player: it is the profile list's
// shared record, so it lives inside "profiles.data". Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/singletone_base.h"
#include "engine/profiles/profile.h"
#include "game/core/game_host.h"

class cStream;

// Highest score first; equal scores in the order they entered.
using tHighScoreTable = std::multimap<int32_t, std::wstring, std::greater<int32_t>>;

class cHighScores : public cSharedProfileData, public cHighScoreTable, public cSingleton<cHighScores> {
public:
    static constexpr uint32_t kAchievementCount = 18;
    static constexpr int32_t kDefaultRecordCount = 10;
    // The achievements' keys by index; nothing looks them up.
    static const char* const kAchievementKeys[kAchievementCount];

    // 18 unset flags and the ten default records: "%01".."%10", scored by the texts
    // "high_scores/record_value_01".."_10" (read as atoi reads, saturated to 32 bits).
    cHighScores();
    // Stops being the game core's high-score table when it still is.
    ~cHighScores() override;

    // A name equal to a listed one (case counts) replaces it only with a strictly higher score;
    // a new name must beat the lowest record, which then leaves. True when the table changed.
    bool AddScore(int32_t score, const std::wstring& name) override;
    // Records nothing: false for every index.
    bool UnlockAchievement(int32_t) override { return false; }

    // The records with every "%xx" name replaced by the text "high_scores/record_name_xx";
    // rebuilt by each call. The reference lives until the next call.
    const tHighScoreTable& GetDisplayTable();
    const tHighScoreTable& GetRecords() const { return m_records; }
    const std::vector<bool>& GetAchievements() const { return m_achievements; }

    // Flag count and flags, record count and records, a reserved 0. Counts and scores follow
    // the byte-swap switch; name units never do.
    void Save(cStream& stream);
    // A game value above 0 reads the reserved word; -1 (the old profile list) does not. Every
    // count and length is bounded by the bytes left: a block that does not fit is refused
    // (false, an error line naming the field) and the table stays as it was. The flags always
    // end as 18 unset ones. An empty stream reads nothing (true).
    bool Load(cStream& stream, int32_t gameValue);

    void SaveBody(cStream& stream) override { Save(stream); }
    bool LoadBody(cStream& stream, int32_t gameValue) override { return Load(stream, gameValue); }

private:
    std::vector<bool> m_achievements;
    tHighScoreTable m_displayTable;
    tHighScoreTable m_records;
};

inline cHighScores* GetHighScores() { return cHighScores::GetInstance(); }

// The text as the standard atoi reads it (leading blanks, a sign, digits up to the first other
// character; none gives 0), saturated to the 32-bit range instead of overflowing.
int32_t ReadScoreText(const std::string& text);
