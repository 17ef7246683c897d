#pragma once
// The minigames' stage, shared by the tests of every minigame: the location stage with the
// recording panel (tests/support/recording_panel.h), a dialogue that records the heroine's lines,
// effects queues that record what is queued, the registry's real rows and the analytics events
// 22 and 23 recorded as "22 <name>". The location "hall" holds "box", whose click runs the real
// "game" command for the minigame under test with a child on "win" that sets "hall.won"; every
// test opens its minigame through it. Minigame models are scenes written in code; collision
// rectangles come from the "hits" gscene and timed clips from "clips" (puzzle_models.h); the
// pointer (world x and y) and the mouse buttons are set frame by frame.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/input_manager.h"
#include "engine/core/xml.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/reporting_api.h"
#include "engine/render/gscene.h"
#include "game/core/game_form_cache.h"
#include "game/core/game_logic.h"
#include "game/core/location_form.h"
#include "game/core/minigame_registry.h"
#include "game/core/play_statistics.h"
#include "game/core/pointer_support.h"
#include "game/minigames/minigame_list.h"
#include "tests/game/core/location_test_support.h"
#include "tests/game/puzzles/puzzle_models.h"
#include "tests/support/recording_panel.h"

// An effects queue that keeps what it is given.
class cRecordingQueue : public cActiveAreaStars {
public:
    void Add(const cAnimationQueueEntry& entry) override { m_entries.push_back(entry); }
    void Update(float) override { ++m_updates; }
    void Clear() override
    {
        ++m_clears;
        m_entries.clear();
    }
    std::vector<cAnimationQueueEntry> m_entries;
    int m_updates = 0;
    int m_clears = 0;
};

class cMinigameCompanions : public cRecordingCompanions {
public:
    cInGamePanel* MakeGamePanel(cGameObject* parent) override
    {
        m_recordingPanel = new cRecordingPanel(parent, m_cursor, m_journal);
        m_panel = m_recordingPanel;
        return m_recordingPanel;
    }
    // A minigame's queue (no location) records; a location's is the stage's.
    std::unique_ptr<cActiveAreaStars> MakeActiveAreaStars(cLocationForm* location) override
    {
        if (location != nullptr)
            return cRecordingCompanions::MakeActiveAreaStars(location);
        auto queue = std::make_unique<cRecordingQueue>();
        m_queues.push_back(queue.get());
        return queue;
    }
    cPanelJournal m_journal;
    cRecordingPanel* m_recordingPanel = nullptr;
    std::vector<cRecordingQueue*> m_queues;
};

// "<id> <value>" of the reported events.
class cReportLines : public cReportSink {
public:
    void OnEventLogged(const std::string& name, const std::vector<cEventValue>& values, bool) override
    {
        m_lines.push_back(values.empty() ? name : name + " " + values[0].m_value);
    }
    void OnEventEnded(const std::string&, const std::vector<cEventValue>&) override {}
    std::vector<std::string> m_lines;
};

class cMinigameStageTest : public cLocationTest, protected cStageGScenes {
protected:
    void SetUp() override
    {
        cLocationTest::SetUp();
        if (IsSkipped())
            return;
        SetInGameCompanions(&m_stage);
        GetObjectManager()->GetDefaultCamera()->SetSetsPointerRay(false);
        UseClips();
        RegisterMinigames(*GetMinigameFactory());
        const char* events = "<events><event id=\"22\" name=\"22\"><param name=\"minigame\" value_type=\"generic\"/></event>"
                             "<event id=\"23\" name=\"23\"><param name=\"minigame\" value_type=\"generic\"/></event></events>";
        std::unique_ptr<cXmlNode> root = Xml::Parse(events, std::strlen(events));
        ASSERT_NE(root, nullptr);
        GetReportingAPI()->ReadEvents(*root);
        GetReportingAPI()->SetSink(&m_reports);
        WriteScene("hall", LocationScene("hall", "<object name=\"box\" tooltip=\"true\"/>"));
        Point(-5000.0f, -5000.0f);
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            ReleaseButtons();
            GetReportingAPI()->SetSink(nullptr);
            UnregisterGScenes();
        }
        cLocationTest::TearDown();
    }

    // ---- the stage ------------------------------------------------------------------------------

    // The model of a minigame (or any scene): the root's children.
    void WriteModel(const std::string& name, const std::string& children) { WriteScene(name, "<m>" + children + "</m>"); }

    // The game at "hall", working; a click on "box" runs "game" with the items given (the
    // minigame's name first, then "fullscreen", "with_sound" as the test wants).
    cLocationForm* OpenHall(const std::string& items)
    {
        AddScript("hall", "<r><s name=\"startup\"><click><game result=\"box\">" + items +
                              "<set_variables result=\"win\"><item name=\"hall.won\" arg=\"win\"/></set_variables>"
                              "</game></click></s></r>");
        GameMainForm* game = OpenGame("hall");
        EXPECT_TRUE(FramesUntil([game] {
            return !game->IsBusy() && game->GetLocation() != nullptr && game->GetLocation()->GetState() == cGameForm::kWorking;
        }));
        m_hall = game->GetLocation();
        for (int i = 0; i < 3; ++i)
            Frame();
        return m_hall;
    }
    // The frame in which the player clicks "box", as the hover logic records a press on it.
    void ClickBox(float dt = 0.1f)
    {
        cLocationForm* hall = m_hall;
        Frame(dt, [hall] {
            cGameLogic* logic = hall->GetLogic();
            logic->SetClickedThisFrame(true);
            logic->SetClickedPath("box");
            logic->SetLastClickedObject(hall->FindObject("box"));
        });
    }
    // The hall with the minigame of that name, its box clicked: the cached form, cast.
    template <class tMinigame>
    tMinigame* Open(const std::string& name, const std::string& items = std::string(), float dt = 0.1f)
    {
        if (OpenHall("<item name=\"" + name + "\"/>" + items) == nullptr)
            return nullptr;
        ClickBox(dt);
        return dynamic_cast<tMinigame*>(m_game->GetFormCache()->GetMinigame(name));
    }

    // ---- input ----------------------------------------------------------------------------------

    static void PointAt(cGameObject* object)
    {
        const cVector3 at = GetWorldPosition(object);
        Point(at.x, at.y);
    }
    // The wheel's delta for the next frames.
    static void Wheel(float delta) { GetInputManager()->m_axes[cInputManager::SLOT_MOUSE][2] = delta; }
    void Click(cGameObject* object, float dt = 0.1f)
    {
        const cVector3 at = GetWorldPosition(object);
        ClickAt(at.x, at.y, dt);
    }

    // ---- what was recorded ----------------------------------------------------------------------

    cRecordingPanel& Panel() { return *m_stage.m_recordingPanel; }
    cPanelJournal& Journal() { return m_stage.m_journal; }
    std::vector<std::string>& Reports() { return m_reports.m_lines; }
    std::vector<std::string>& HeroineLines() { return m_stage.m_dialog->m_lines; }
    size_t Plays(const std::string& sound) const { return m_sounds.Count(cSoundCall::kPlaySound, sound); }
    static int32_t MinigamesWon() { return GetPlayStatistics()->GetRecord().counters[cStatisticsRecord::kMinigamesWon]; }

    cMinigameCompanions m_stage;
    cReportLines m_reports;
    cLocationForm* m_hall = nullptr;
};
