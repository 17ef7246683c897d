#pragma once
// What the game profile and the play statistics need of the game around them, filled by the
// game's start-up (edition flags, platform variant, screens, the in-game form) and by the menus
// (the high-score table). The defaults are a release build on variant 5 with no menu and no open
// location, and a high-score table that takes nothing.

#include <cstdint>
#include <string>

class cGameHost {
public:
    virtual ~cGameHost() = default;
    // The edition's beta-test flag; false by default.
    virtual bool IsBetaBuild() { return false; }
    // The platform variant of the configuration; 5 by default.
    virtual int32_t GetPlatformVariant() { return 5; }
    // `cScreenManager::UpdateMainMenuButtons`: the main menu, when it exists, updates its chapter
    // buttons. Nothing by default.
    virtual void UpdateMainMenuButtons(bool) {}
    // The in-game form exists and has a location open; false by default.
    virtual bool IsLocationOpen() { return false; }
};

// Never null: the installed host, or the default one.
cGameHost& GetGameHost();
// The host must outlive its use; null restores the default.
void SetGameHost(cGameHost* host);

// The high-score table (`cHighScores`); the default takes nothing.
class cHighScoreTable {
public:
    virtual ~cHighScoreTable() = default;
    virtual void AddScore(int32_t, const std::wstring&) {}
};

cHighScoreTable& GetHighScoreTable();
void SetHighScoreTable(cHighScoreTable* table);
