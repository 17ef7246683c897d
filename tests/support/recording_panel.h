#pragma once
// A game panel for the location stage (tests/game/core/location_test_support.h) that records what
// the scene puzzles and the minigames ask of it, in one journal with the dialogue's stops so that
// their order shows: the held item and its removals, hint points with their delays and the hint
// arrow, and the minigame's calls (mode switches, caption, end effect, mascot, diary and house).
// The end effect's answers are the test's to set.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "tests/game/core/location_test_support.h"

struct cPanelJournal {
    std::vector<std::string> lines;
    void Note(const std::string& line) { lines.push_back(line); }
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

struct cHintPoint {
    cVector3 position;
    float delay;
};

class cRecordingInventory : public cInGameInventory {
public:
    explicit cRecordingInventory(cPanelJournal& journal) : m_journal(journal) {}
    const std::string& GetSelectedItemName() const override { return m_held; }
    void HoldItem(const std::string& name) override { m_held = name; }
    void RemoveItem(const std::string& name, int32_t count) override
    {
        m_journal.Note("remove " + name + " " + std::to_string(count));
    }
    std::string m_held;
    cPanelJournal& m_journal;
};

class cRecordingHint : public cInGameHint {
public:
    explicit cRecordingHint(cPanelJournal& journal) : m_journal(journal) {}
    void AddHintPoint(const cVector3& position, float delay) override { m_points.push_back({position, delay}); }
    void AddHintPointForObject(const std::string& path, const std::string& prefix, float delay,
                               const std::string& suffix) override
    {
        m_journal.Note("hint " + prefix + path + suffix + " " + std::to_string(delay));
    }
    void PointAt(int32_t kind, const cVector3& position, const std::string& item) override
    {
        m_arrows.push_back(position);
        m_journal.Note("point " + std::to_string(kind) + " " + item);
    }
    std::vector<cHintPoint> m_points;
    std::vector<cVector3> m_arrows;
    cPanelJournal& m_journal;
};

class cRecordingPanel : public cTestPanel {
public:
    cRecordingPanel(cGameObject* parent, cRecordingCursor& cursor, cPanelJournal& journal)
        : cTestPanel(parent, cursor), m_inventory(journal), m_hint(journal), m_journal(journal)
    {
    }
    cInGameInventory& GetInventory() override { return m_inventory; }
    cInGameHint& GetHint() override { return m_hint; }

    // "mode <mode> <fade> <delay>", numbers as %g writes them.
    void SwitchMode(int mode, float fade, float delay) override
    {
        char line[64];
        std::snprintf(line, sizeof line, "mode %d %g %g", mode, static_cast<double>(fade), static_cast<double>(delay));
        m_journal.Note(line);
    }
    void PlayEndEffect() override { m_journal.Note("end effect"); }
    bool IsEndEffectPlaying() const override { return m_endEffectPlaying; }
    float GetEndEffectProgress() const override { return m_endEffectProgress; }
    void SetMinigameCaption(const std::string& key) override { m_journal.Note("caption " + key); }
    void RewindMascotRecharge() override { m_journal.Note("rewind"); }
    void ShowDiaryAndHouse(bool show) override { m_journal.Note(show ? "diary shown" : "diary hidden"); }

    cRecordingInventory m_inventory;
    cRecordingHint m_hint;
    cPanelJournal& m_journal;
    bool m_endEffectPlaying = false;
    float m_endEffectProgress = 0.0f;
};
