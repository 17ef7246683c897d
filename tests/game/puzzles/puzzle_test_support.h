#pragma once
// The scene puzzles' stage: the location tests' stage (game form, real location forms and their
// logic, scenes and scripts made in code, loopback sound with every call recorded) with a panel
// that records what the puzzles ask of it (held item, removals, hint points with their delays,
// the hint arrow, cursors) and a dialogue that records its stops, all in one journal so their
// order shows. Collision rectangles come from a "hits" gscene and clips from a "clips" gscene
// (puzzle_models.h); the pointer and the mouse button are set frame by frame.

#include <gtest/gtest.h>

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

// One journal for the panel's and the dialogue's calls, in their order.
struct cPuzzleJournal {
    std::vector<std::string> lines;
    void Note(const std::string& line) { lines.push_back(line); }
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

struct cHintPoint {
    cVector3 position;
    float delay;
};

class cPuzzleInventory : public cInGameInventory {
public:
    explicit cPuzzleInventory(cPuzzleJournal& journal) : m_journal(journal) {}
    const std::string& GetSelectedItemName() const override { return m_held; }
    void HoldItem(const std::string& name) override { m_held = name; }
    void RemoveItem(const std::string& name, int32_t count) override
    {
        m_journal.Note("remove " + name + " " + std::to_string(count));
    }
    std::string m_held;
    cPuzzleJournal& m_journal;
};

class cPuzzleHint : public cInGameHint {
public:
    explicit cPuzzleHint(cPuzzleJournal& journal) : m_journal(journal) {}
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
    cPuzzleJournal& m_journal;
};

class cPuzzlePanel : public cTestPanel {
public:
    cPuzzlePanel(cGameObject* parent, cRecordingCursor& cursor, cPuzzleJournal& journal)
        : cTestPanel(parent, cursor), m_inventory(journal), m_hint(journal)
    {
    }
    cInGameInventory& GetInventory() override { return m_inventory; }
    cInGameHint& GetHint() override { return m_hint; }
    cPuzzleInventory m_inventory;
    cPuzzleHint m_hint;
};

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
class cPuzzleTest : public cLocationTest {
protected:
    void SetUp() override
    {
        cLocationTest::SetUp();
        if (IsSkipped())
            return;
        SetInGameCompanions(&m_puzzleCompanions);
        GetObjectManager()->GetDefaultCamera()->SetSetsPointerRay(false);
        m_clips = std::make_unique<cGSceneResource>("clips", MemoryLocation(ClipTrackBytes()));
        m_clips->Register();
        Point(-5000.0f, -5000.0f);
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            ReleaseButtons();
            if (m_hits)
                m_hits->Unregister();
            if (m_clips)
                m_clips->Unregister();
        }
        cLocationTest::TearDown();
    }

    // The collision rectangles of this test, as "hits.<name>".
    void UseHits(const std::vector<cHitRect>& rects)
    {
        if (m_hits)
            m_hits->Unregister();
        m_hits = std::make_unique<cGSceneResource>("hits", MemoryLocation(HitRectBytes(rects)));
        m_hits->Register();
    }
    // Sounds the test counts, each a short silent WAV (one that is missing plays nothing).
    void UseSounds(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            m_soundResources.push_back(
                RegisterSoundBytes(name, sound_builder::Wav(sound_builder::cFmt(), std::string(4000, '\0'))));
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

    static void Point(float x, float y) { GetObjectManager()->SetPointerRay({{x, y, -10000.0f}, {0.0f, 0.0f, 20000.0f}}); }
    // The next frame's mouse table: the previous state kept, the primary button as given.
    static void Button(bool down, int button = 0)
    {
        cInputDeviceTable& table = GetInputManager()->m_tables[cInputManager::SLOT_MOUSE];
        table.Exchange();
        table.m_current[button] = down ? 0x80 : 0;
    }
    static void ReleaseButtons()
    {
        cInputDeviceTable& table = GetInputManager()->m_tables[cInputManager::SLOT_MOUSE];
        table.m_current[0] = table.m_previous[0] = 0;
        table.m_current[1] = table.m_previous[1] = 0;
    }
    // A press at the point in one frame and the release in the next.
    void ClickAt(float x, float y, float dt = 0.1f)
    {
        Point(x, y);
        Button(true);
        Frame(dt);
        Button(false);
        Frame(dt);
    }
    // Frames of `dt` covering `seconds`.
    void Run(float seconds, float dt = 0.1f)
    {
        for (float t = 0.0f; t < seconds - 0.0001f; t += dt)
            Frame(dt);
    }
    // Frames with the button held as it is.
    void Hold(int frames, float dt = 0.1f)
    {
        for (int i = 0; i < frames; ++i) {
            Button(GetInputManager()->m_tables[cInputManager::SLOT_MOUSE].m_current[0] != 0);
            Frame(dt);
        }
    }

    cPuzzlePanel& Panel() { return *m_puzzleCompanions.m_puzzlePanel; }
    cPuzzleJournal& Journal() { return m_puzzleCompanions.m_journal; }
    std::vector<std::string>& Cursors() { return m_puzzleCompanions.m_cursor.m_cursors; }
    // The dialogue lines started and asked for.
    std::vector<std::string>& DialogLines() { return m_puzzleCompanions.m_puzzleDialog->m_lines; }
    size_t Plays(const std::string& sound) const { return m_sounds.Count(cSoundCall::kPlaySound, sound); }

    cPuzzleCompanions m_puzzleCompanions;
    std::unique_ptr<cGSceneResource> m_hits;
    std::unique_ptr<cGSceneResource> m_clips;
};
