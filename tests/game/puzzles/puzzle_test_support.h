#pragma once
// The scene puzzles' stage: the location tests' stage (game form, real location forms and their
// logic, scenes and scripts made in code, loopback sound with every call recorded) with the
// recording panel (tests/support/recording_panel.h: held item, removals, hint points with their
// delays, the hint arrow; cursors through the location stage's cursor) and a dialogue that records
// its stops, all in one journal so their order shows. Collision rectangles come from a "hits"
// gscene and clips from a "clips" gscene (puzzle_models.h); the pointer and the mouse button are
// set frame by frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/input_manager.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "engine/render/gscene.h"
#include "game/core/game_logic.h"
#include "game/core/hc_base.h"
#include "game/core/location_form.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/game/core/location_test_support.h"
#include "tests/game/puzzles/puzzle_models.h"
#include "tests/support/recording_panel.h"

// The puzzles' names for the shared recording panel's parts.
using cPuzzleJournal = cPanelJournal;
using cPuzzlePanel = cRecordingPanel;
using cPuzzleHint = cRecordingHint;

class cPuzzleDialog : public cTestDialog {
public:
    cPuzzleDialog(cGameObject* parent, cPuzzleJournal& journal) : cTestDialog(parent), m_journal(journal) {}
    void Stop() override { m_journal.Note("stop"); }
    cPuzzleJournal& m_journal;
};

class cPuzzleCompanions : public cRecordingCompanions {
public:
    cInGamePanel* MakeGamePanel(cGameObject* parent) override
    {
        m_puzzlePanel = new cPuzzlePanel(parent, m_cursor, m_journal);
        return m_puzzlePanel;
    }
    cInGameDialog* MakeDialogManager(cGameObject* parent) override
    {
        m_puzzleDialog = new cPuzzleDialog(parent, m_journal);
        m_dialog = m_puzzleDialog;
        return m_puzzleDialog;
    }
    cPuzzleJournal m_journal;
    cPuzzlePanel* m_puzzlePanel = nullptr;
    cPuzzleDialog* m_puzzleDialog = nullptr;
};

// A game whose location holds the puzzle under test. Each test writes the location's scene (with
// the puzzle type it registers) and opens it; frames run the game's order.
class cPuzzleTest : public cLocationTest, protected cStageGScenes {
protected:
    void SetUp() override
    {
        cLocationTest::SetUp();
        if (IsSkipped())
            return;
        SetInGameCompanions(&m_puzzleCompanions);
        GetObjectManager()->GetDefaultCamera()->SetSetsPointerRay(false);
        UseClips();
        Point(-5000.0f, -5000.0f);
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            ReleaseButtons();
            UnregisterGScenes();
        }
        cLocationTest::TearDown();
    }

    // The puzzle type under test under its keyword, with the test's rectangles and counted sounds.
    template <class tPuzzle>
    void StagePuzzle(const char* keyword, const std::vector<cHitRect>& rects, const std::vector<std::string>& sounds)
    {
        UseHits(rects);
        UseSounds(sounds);
        GetObjectManager()->RegisterType(keyword, &CreateObjectOfType<tPuzzle>);
    }
    // The game at the location, working, past the cursor delay of its show.
    cLocationForm* OpenLocation(const std::string& name, const std::string& children,
                                const std::string& script = "<r><s name=\"startup\"/></r>")
    {
        WriteScene(name, LocationScene(name, children));
        AddScript(name, script);
        return ShowGameAt(name);
    }
    // The location left (its puzzles store their states), the game deleted and opened again at
    // the same location, whose puzzles are built anew from the same scene.
    cLocationForm* ReopenLocation(const std::string& name)
    {
        if (m_game != nullptr && m_game->GetLocation() != nullptr)
            m_game->GetLocation()->Hide();
        delete m_game;
        m_game = nullptr;
        return ShowGameAt(name);
    }
    cLocationForm* ShowGameAt(const std::string& name)
    {
        GameMainForm* game = OpenGame(name);
        EXPECT_TRUE(FramesUntil([&] {
            return !game->IsBusy() && game->GetLocation() != nullptr && game->GetLocation()->GetState() == cGameForm::kWorking;
        }));
        for (int i = 0; i < 6; ++i)
            Frame();
        return game->GetLocation();
    }
    template <class tPuzzle>
    tPuzzle* FindPuzzle(cLocationForm* location, const std::string& name)
    {
        return location != nullptr ? dynamic_cast<tPuzzle*>(location->FindDescendant(name)) : nullptr;
    }
    // The open location left (its puzzles store their states, its variables stay set) and built
    // anew: the puzzle of that name in it, whose own state string must be the one stored (the
    // rebuilt location updates its puzzles once before they are entered and restore).
    template <class tPuzzle>
    tPuzzle* Rebuild(const std::string& name)
    {
        cLocationForm* location = m_game != nullptr ? m_game->GetLocation() : nullptr;
        tPuzzle* old = FindPuzzle<tPuzzle>(location, name);
        EXPECT_NE(old, nullptr) << name;
        if (old == nullptr)
            return nullptr;
        const std::string locationName = location->GetName();
        const std::string variable = locationName + ".__" + old->GetType() + "_state";
        location->Hide();
        const std::string stored = Variable(variable);
        tPuzzle* rebuilt = FindPuzzle<tPuzzle>(ReopenLocation(locationName), name);
        EXPECT_NE(rebuilt, nullptr) << name;
        if (rebuilt != nullptr) {
            std::string state;
            rebuilt->SaveState(state);
            EXPECT_EQ(state, stored) << variable;
        }
        return rebuilt;
    }


    cPuzzlePanel& Panel() { return *m_puzzleCompanions.m_puzzlePanel; }
    cPuzzleJournal& Journal() { return m_puzzleCompanions.m_journal; }
    std::vector<std::string>& Cursors() { return m_puzzleCompanions.m_cursor.m_cursors; }
    // The dialogue lines started and asked for.
    std::vector<std::string>& DialogLines() { return m_puzzleCompanions.m_puzzleDialog->m_lines; }
    size_t Plays(const std::string& sound) const { return m_sounds.Count(cSoundCall::kPlaySound, sound); }

    cPuzzleCompanions m_puzzleCompanions;
};
