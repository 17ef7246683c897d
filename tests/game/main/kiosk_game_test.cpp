// The ticket kiosk in the real game: "hc_l2_kiosk" in a location model written here builds the
// puzzle through the game's type table; the headless window's clicks step the carousel and buy
// the ticket, the script reacts to the global variable, and the state survives another location.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/scene_helpers.h"
#include "game/core/screen_manager.h"
#include "game/puzzles/hc_l2_kiosk.h"
#include "game/scenario/scenario_script.h"
#include "tests/game/main/game_main_test_support.h"
#include "tests/game/puzzles/puzzle_models.h"

namespace {

// Above the panel's strip at the bottom of the screen.
const std::vector<cHitRect> kRects = {{"left", 100, 400, 200, 500},
                                      {"right", 300, 400, 400, 500},
                                      {"red", 500, 400, 600, 500},
                                      {"green", 700, 400, 800, 500}};

// The startup state compares the global variable that the kiosk sets and moves to "bought" once it
// is true. "bought" is empty and serves as a state the test can look for.
const char* const kL2Script =
    "<r><s name=\"startup\"><compare_variable><item name=\"#global.ticket_kiosk_done == true\"/>"
    "<state name=\"bought\" result=\"true\"/></compare_variable></s><s name=\"bought\"/></r>";

// A kiosk with three stations, of which the third is the goal. Each button takes its clickable
// area from a rectangle in the hits file, so the names after "hits." must match those in kRects.
std::string KioskModel()
{
    return "<m><object name=\"l2\"><hc_l2_kiosk name=\"kiosk\" click_enable=\"true\" tooltip=\"true\">"
           "<object name=\"station1\"/><object name=\"station2\"/><object name=\"station3\" goal=\"true\"/>"
           "<button name=\"left\" collision=\"hits.left\"/><button name=\"right\" collision=\"hits.right\"/>"
           "<button name=\"red_button\" collision=\"hits.red\"/><button name=\"green_button\" collision=\"hits.green\"/>"
           "<object name=\"text_up\"/><object name=\"rect\" motion=\"clips.still\">" + Clip("left", 0.5f) +
           Clip("right", 0.5f) + "<object name=\"name_current\"/><object name=\"name_left\"/>"
           "<object name=\"name_right\"/></object></hc_l2_kiosk></object></m>";
}

// Fixture that writes two locations: l2 with the kiosk and l3 empty, a place to go to so that l2
// is left and entered again.
class KioskGameTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        if (IsSkipped())
            return;
        WriteRoot("data/hits.gscene", HitRectBytes(kRects));
        WriteRoot("data/clips.gscene", ClipTrackBytes());
        WriteRoot("data/l2.rscene", KioskModel());
        WriteRoot("data/l2.xml", kL2Script);
        WriteRoot("data/l3.rscene", "<m><object name=\"l3\"/></m>");
        WriteRoot("data/l3.xml", "<r><s name=\"startup\"/></r>");
    }
    void TearDown() override
    {
        if (m_main)
            m_main->ShutDown();
        cGameMainTest::TearDown();
    }

    static cLocationForm* Location() { return GetGameMainForm()->GetLocation(); }
    // Picks the kiosk out of the location's puzzles by type and returns null if there is none. It
    // is looked up on each use, because a change of location builds a new one.
    static HcL2Kiosk* Kiosk()
    {
        for (HcBase* puzzle : Location()->GetLogic()->GetPuzzles())
            if (auto* kiosk = dynamic_cast<HcL2Kiosk*>(puzzle))
                return kiosk;
        return nullptr;
    }
    // A press and a release in the middle of the part's rectangle; the window's reader thread
    // hands them on within a few frames.
    void Click(const std::string& part, const std::string& rect)
    {
        cGameObject* object = Kiosk()->FindDescendant(part);
        ASSERT_NE(object, nullptr) << part;
        for (const cHitRect& r : kRects)
            if (r.name == rect) {
                cVector3 world;
                // The middle of the rectangle is taken in the part's own space and then moved to
                // the world: "red", from (500, 400) to (600, 500), gives (550, 450) before the
                // transform.
                TransformCoord(world, {(r.left + r.right) / 2, (r.bottom + r.top) / 2, 0.0f}, CurrentWorldMatrix(object));
                MovePointerTo(world);
            }
        Press(true);
        m_window->InjectMouseButton(MOUSE_BUTTON_LEFT, false);
        for (int i = 0; i < 10; ++i)
            Frame();
    }
    // Returns a reference to a string held elsewhere, so compare it at once and do not keep it
    // across a change of location.
    static const std::string& ScriptState()
    {
        return Location()->GetLogic()->GetScenarioManager().GetScript()->GetStateName();
    }
};

}  // namespace

TEST_F(KioskGameTest, TheKioskSellsItsTicketInTheStartedGameAndKeepsItAcrossLocations)
{
    // The game starts in the empty location, so the kiosk is first built by the later start of l2.
    ASSERT_TRUE(Start("-location l3"));
    ASSERT_TRUE(InLocation("l3"));
    size_t withCreators = 0;
    for (const cGameTypeRow& row : GetGameTypeTable())
        withCreators += row.creator != nullptr ? 1 : 0;
    for (const char* keyword : {"hc_l2_kiosk", "hc_ce_l2_rotary_dial_controller", "hc_ce_l3_death_door", "l11_0_crane"}) {
        cObjectManager* objects = GetObjectManager();
        // The pointer owns the probe object and deletes it at the end of each pass, before the
        // next type is created.
        std::unique_ptr<cGameObject> object(objects->CreateByTypeIndex(objects->FindTypeIndex(keyword), "probe", nullptr));
        ASSERT_NE(object, nullptr) << keyword;
        EXPECT_STREQ(object->GetType(), keyword);
    }
    // A lower bound, matching the four keywords just created, so more types can be added to the
    // table without breaking the test.
    EXPECT_GE(withCreators, 4u);

    GetScreenManager()->ShowMainMenu();
    ASSERT_TRUE(FramesUntil([] {
        return GetScreenManager()->GetCurrentScreen() == cScreenManager::kMainMenu && !GetScreenManager()->IsSwitching();
    }));
    GetScreenManager()->StartGame("l2");
    ASSERT_TRUE(InLocation("l2"));
    ASSERT_NE(Kiosk(), nullptr);
    // The index counts from 0: the kiosk opens on station 2 with index 1, and one step right
    // reaches the goal, station 3, with index 2.
    EXPECT_EQ(Kiosk()->GetIndex(), 1);
    EXPECT_EQ(ScriptState(), "startup");

    Click("right", "right");
    // Waits for the strip's clip to end as well as for the new index, so that the purchase is not
    // clicked while the carousel still moves.
    ASSERT_TRUE(FramesUntil([] { return Kiosk()->GetIndex() == 2 && Kiosk()->GetStripClip().empty(); }));
    EXPECT_TRUE(Kiosk()->FindDescendant("green_button")->IsVisible());
    Click("green_button", "green");
    ASSERT_TRUE(FramesUntil([this] { return m_log.Contains("Ticket!"); }));
    EXPECT_EQ(GetCurrentGameProfile()->FindVariable("global.ticket_kiosk_done"), "true");
    // The script's state is polled rather than checked at once, as it has to notice the variable
    // first.
    ASSERT_TRUE(FramesUntil([] { return ScriptState() == "bought"; }));

    GetGameMainForm()->RequestLocation("l3", "");
    ASSERT_TRUE(InLocation("l3"));
    // The state is kept as text under the location's name: "ticket" for the purchase and 2 for the
    // station's index.
    EXPECT_EQ(GetCurrentGameProfile()->FindVariable("l2.__hc_l2_kiosk_state"), "ticket:2");

    GetGameMainForm()->RequestLocation("l2", "");
    ASSERT_TRUE(InLocation("l2"));
    ASSERT_NE(Kiosk(), nullptr);
    // The new kiosk must come back both bought and on the goal station, with the station it first
    // opened on hidden.
    EXPECT_TRUE(Kiosk()->IsBought());
    EXPECT_TRUE(Kiosk()->FindDescendant("station3")->IsVisible());
    EXPECT_FALSE(Kiosk()->FindDescendant("station2")->IsVisible());
    // A click on the green button after the return must not sell a second ticket, so the log still
    // holds one line.
    Click("green_button", "green");
    Click("red_button", "red");  // hidden on the goal station
    EXPECT_EQ(m_log.Count("Ticket!"), 1u);
}
