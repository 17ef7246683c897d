// Puzzles and navigation arrows of a location: a puzzle joins the logic of the nearest location
// form above it and leaves it when it goes, keeps its state among the location's variables, and
// arrows appear, work, disappear and go under their targets as the wanted set changes.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/object_manager.h"
#include "game/core/game_logic.h"
#include "game/core/game_profile.h"
#include "game/core/hc_base.h"
#include "game/core/location_form.h"
#include "game/core/minigame_registry.h"
#include "game/core/object_animation.h"
#include "game/core/scene_helpers.h"
#include "game/core/sub_location_list.h"
#include "tests/game/core/location_test_support.h"

namespace {

// Notes its calls; hands out `m_state` when asked to save.
class cTestPuzzle : public HcBase {
public:
    cTestPuzzle(const std::string& name, cGameObject* parent, std::vector<std::string>* calls = nullptr)
        : HcBase(name, parent), m_calls(calls)
    {
    }
    const char* GetType() const override { return "test_puzzle"; }
    bool IsHintAvailable() override { return m_hint; }
    void OnEnter() override { Note("enter"); }
    void OnLeave() override { Note("leave"); }
    void SaveState(std::string& state) override
    {
        Note("save");
        state = m_state;
    }
    void LoadState(const std::string& state) override { m_loaded.push_back(state); }

    std::string m_state;
    std::vector<std::string> m_loaded;
    bool m_hint = false;

private:
    void Note(const char* call)
    {
        if (m_calls != nullptr)
            m_calls->push_back(GetName() + " " + call);
    }
    std::vector<std::string>* m_calls;
};

std::vector<HcBase*> Registered(cLocationForm* location)
{
    return std::vector<HcBase*>(location->GetLogic()->GetPuzzles().begin(), location->GetLogic()->GetPuzzles().end());
}

// Locations made here without the game screen, under the scene's root.
class PuzzleArrowsTest : public cLocationTest {
protected:
    void SetUp() override
    {
        cLocationTest::SetUp();
        if (IsSkipped())
            return;
        WriteScene("hall", LocationScene("hall", "<object name=\"door\"/><object name=\"shelf\"><object name=\"box\"/></object>"));
        WriteScene("cabinet", LocationScene("cabinet", "<object name=\"drawer\"/>"));
        // Each arrow's three clips last one second and leave the arrow where it was put.
        cTrackKeys hold{"hold", {0, 1, 2, 3}, {}, {}, {}, {}};
        m_still = std::make_unique<cGSceneResource>("still", MemoryLocation(MotionTrackBytes({hold})));
        m_still->Register();
        WriteScene("arrow", "<m><object name=\"blue\" motion=\"still.hold\">"
                            "<add_motion name=\"appear_arrow\" first=\"0\" last=\"3\" length=\"1\"/>"
                            "<add_motion name=\"arrow_working\" first=\"0\" last=\"3\" length=\"1\" loop=\"true\"/>"
                            "<add_motion name=\"disappear_arrow\" first=\"0\" last=\"3\" length=\"1\"/>"
                            "</object></m>");
    }

    void TearDown() override
    {
        // Locations a failed check left behind go while their profile still exists.
        if (!IsSkipped())
            for (cLocationForm* location : m_locations)
                if (GetObjectManager()->GetRoot()->IsChild(location))
                    delete location;
        if (m_still)
            m_still->Unregister();
        cLocationTest::TearDown();
    }

    // A visible top-level location with its scenario bound to the profile.
    cLocationForm* Location(const std::string& name)
    {
        auto* location = new cLocationForm(name, GetObjectManager()->GetRoot());
        location->LoadScenario();
        location->SetVisible(true);
        m_locations.push_back(location);
        return location;
    }
    // The scene alone: there is no game screen here.
    void Frames(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 0.1f)
            GetObjectManager()->Update(0.1f);
    }

    std::unique_ptr<cGSceneResource> m_still;
    std::vector<cLocationForm*> m_locations;
};

TEST_F(PuzzleArrowsTest, APuzzleJoinsTheNearestLocationAndLeavesItWhenDeleted)
{
    cLocationForm* hall = Location("hall");
    ASSERT_NE(hall->GetLogic(), nullptr);
    cGameObject* shelf = hall->FindObject("shelf");
    ASSERT_NE(shelf, nullptr);
    auto* first = new cTestPuzzle("first", shelf);
    auto* second = new cTestPuzzle("second", hall->FindObject("door"));
    auto* third = new cTestPuzzle("third", shelf);
    EXPECT_EQ(first->GetOwningLocation(), hall);
    EXPECT_EQ(Registered(hall), (std::vector<HcBase*>{first, second, third}));  // registration order

    // A close-up's puzzle belongs to the close-up's own logic.
    auto* cabinet = new cLocationForm(hall, "cabinet");
    ASSERT_NE(cabinet->GetLogic(), nullptr);
    auto* inner = new cTestPuzzle("inner", cabinet->FindObject("drawer"));
    EXPECT_EQ(inner->GetOwningLocation(), cabinet);
    EXPECT_EQ(Registered(cabinet), (std::vector<HcBase*>{inner}));
    EXPECT_EQ(Registered(hall).size(), 3u);

    delete second;  // before its location: no dead entry is left
    EXPECT_EQ(Registered(hall), (std::vector<HcBase*>{first, third}));
    // The logic goes before the scene objects; the puzzles deleted after it must not reach it.
    delete hall;

    auto* outside = new cTestPuzzle("outside", GetObjectManager()->GetRoot());
    EXPECT_EQ(outside->GetOwningLocation(), nullptr);
}

TEST_F(PuzzleArrowsTest, TheStateVariableKeepsTheLastNonEmptyState)
{
    cLocationForm* hall = Location("hall");
    ASSERT_NE(hall->GetProfile(), nullptr);
    auto* puzzle = new cTestPuzzle("lock", hall->FindObject("door"));
    puzzle->RestoreState();
    EXPECT_EQ(puzzle->m_loaded, (std::vector<std::string>{""}));  // never stored: handed "" all the same

    puzzle->m_state = "3,1";
    puzzle->StoreState();
    EXPECT_EQ(hall->GetProfile()->GetVariable("__test_puzzle_state"), "3,1");
    EXPECT_EQ(GetCurrentGameProfile()->FindVariable("hall.__test_puzzle_state"), "3,1");
    puzzle->m_state = "";
    puzzle->StoreState();  // an empty state keeps the stored one
    puzzle->RestoreState();
    EXPECT_EQ(puzzle->m_loaded, (std::vector<std::string>{"", "3,1"}));

    // Outside a location nothing is kept, whatever is written to the shared empty string.
    cTestPuzzle loose("loose", nullptr);
    loose.GetVariable("x") = "written";
    loose.m_state = "5";
    loose.StoreState();
    loose.RestoreState();
    EXPECT_EQ(loose.m_loaded, (std::vector<std::string>{""}));
    EXPECT_EQ(loose.GetVariable("__test_puzzle_state"), "");
    delete hall;
}

TEST_F(PuzzleArrowsTest, PuzzlesOfTheLocationEnterThenLeaveAndStore)
{
    cLocationForm* hall = Location("hall");
    std::vector<std::string> calls;
    new cTestPuzzle("lock", hall->FindObject("door"), &calls);
    auto* dial = new cTestPuzzle("dial", hall->FindObject("shelf"), &calls);
    hall->Show();
    EXPECT_EQ(calls, (std::vector<std::string>{"lock enter", "dial enter"}));
    calls.clear();
    dial->m_state = "open";
    hall->Hide();
    EXPECT_EQ(calls, (std::vector<std::string>{"lock leave", "lock save", "dial leave", "dial save"}));
    EXPECT_EQ(hall->GetProfile()->GetVariable("__test_puzzle_state"), "open");
    delete hall;
}

TEST_F(PuzzleArrowsTest, ArrowsAppearWorkAndDisappearAsTheWantedSetChanges)
{
    cLocationForm* hall = Location("hall");
    cGameLogic* logic = hall->GetLogic();
    cGameObject* door = hall->FindObject("door");
    logic->SetArrows({{"door", "blue"}, {"nowhere", "blue"}, {"shelf", "missing"}});
    ASSERT_EQ(logic->GetArrows().size(), 1u);  // targets and arrows that do not resolve make none
    const cNavigationArrows::cArrowEntry& entry = logic->GetArrows().at("door");
    EXPECT_EQ(entry.m_arrowPath, "door.blue");
    EXPECT_EQ(entry.m_state, 0);
    cGameObject* arrow = door->FindChild("blue");
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->GetTransform().m_localMatrix.GetTranslation().z, -100.0f);
    EXPECT_TRUE(IsObjectAnimationPlaying(arrow, "appear_arrow"));

    // Unwanted while appearing: it comes in whole, turns working, and goes at a later call.
    logic->HideAll();
    EXPECT_EQ(logic->GetArrows().at("door").m_state, 0);
    Frames(1.2f);
    logic->HideAll();
    EXPECT_EQ(logic->GetArrows().at("door").m_state, 1);
    EXPECT_TRUE(IsObjectAnimationPlaying(arrow, "arrow_working"));
    logic->HideAll();
    EXPECT_EQ(logic->GetArrows().at("door").m_state, 2);
    EXPECT_TRUE(IsObjectAnimationPlaying(arrow, "disappear_arrow"));
    logic->HideAll();
    EXPECT_EQ(logic->GetArrows().at("door").m_state, 2);
    Frames(1.2f);
    logic->HideAll();
    EXPECT_TRUE(logic->GetArrows().empty());
    EXPECT_TRUE(arrow->IsPendingDelete());
    Frames(0.1f);
    EXPECT_EQ(door->FindChild("blue"), nullptr);

    // An arrow deleted by something else is dropped, and a later call brings a new one.
    logic->SetArrows({{"door", "blue"}});
    door->FindChild("blue")->ScheduleDelete();
    Frames(0.1f);
    logic->SetArrows({{"door", "blue"}});
    EXPECT_TRUE(logic->GetArrows().empty());
    logic->SetArrows({{"door", "blue"}});
    EXPECT_NE(door->FindChild("blue"), nullptr);

    // While a close-up or a minigame covers the location the logic's update sends them away.
    Frames(1.2f);
    cLocationForm* cabinet = hall->GetSubLocations()->GetOrCreate("cabinet");
    hall->GetSubLocations()->SetOpen(cabinet);
    logic->Update(0.0f);
    EXPECT_EQ(logic->GetArrows().at("door").m_state, 1);
    hall->GetSubLocations()->SetOpen(nullptr);
    logic->Update(0.0f);
    EXPECT_EQ(logic->GetArrows().at("door").m_state, 1);
    MinigameBase minigame("minigame", nullptr);
    g_currentMinigame = &minigame;
    logic->Update(0.0f);
    g_currentMinigame = nullptr;
    EXPECT_EQ(logic->GetArrows().at("door").m_state, 2);
    delete hall;
}

}  // namespace
