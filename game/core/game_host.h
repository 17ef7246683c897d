#pragma once
// What the game profile and the play statistics need of the game around them. The default host
// answers from the game core itself (edition flags, platform configuration, screens, the in-game
// form); tests install doubles. The menus fill the high-score table, which by default takes
// nothing.

#include <cstdint>
#include <string>

class cGameHost {
public:
    virtual ~cGameHost() = default;
    // The edition's beta-test flag.
    virtual bool IsBetaBuild();
    // The platform configuration's variant.
    virtual int32_t GetPlatformVariant();
    // `cScreenManager::UpdateMainMenuButtons`: the main menu, when it exists, updates its chapter
    // buttons. Nothing before the screens exist.
    virtual void UpdateMainMenuButtons(bool on);
    // The in-game form exists and has a location open.
    virtual bool IsLocationOpen();
};

// Never null: the installed host, or the default one.
cGameHost& GetGameHost();
// The host must outlive its use; null restores the default.
void SetGameHost(cGameHost* host);

// The high-score table (`cHighScores`); the default takes nothing.
class cHighScoreTable {
public:
    virtual ~cHighScoreTable() = default;
    // Enters the player's score; true when the table changed.
    virtual bool AddScore(int32_t, const std::wstring&) { return false; }
    // Unlocks the achievement of that number; true when it was newly unlocked.
    virtual bool UnlockAchievement(int32_t) { return false; }
};

cHighScoreTable& GetHighScoreTable();
void SetHighScoreTable(cHighScoreTable* table);
