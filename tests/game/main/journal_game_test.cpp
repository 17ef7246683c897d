// The journal and the tutorial help in the real game: the companions build the real forms, the
// journal opens on request with its help on the map tab, a headless press on the tab both
// dismisses the help and shows the map, the game's help lets the press on its target act in the
// location (a close-up's too), and the map keeps what scripts did to it across a new game screen.

#include <gtest/gtest.h>

#include <string>

#include "game/core/activatable_object.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/scene_helpers.h"
#include "game/core/screen_manager.h"
#include "game/core/sub_location_list.h"
#include "game/journal/diary_form.h"
#include "game/journal/help_manager.h"
#include "game/journal/level_map.h"
#include "game/journal/paged_text.h"
#include "tests/game/main/game_main_test_support.h"
#include "tests/game/panel/square_models.h"

namespace {

// Covers how a help window shares a press with whatever it points at, in the journal, a location
// and a close-up. The fixture writes small models and scripts but leaves the start to each test,
// which can then set profile values before the journal opens. Clicks go through the headless
// pointer, and their effects are read from the profile's variables, the help managers' busy state
// and the visibility of objects. Two help managers take part: the diary's own and the main form's.
// The string helpers here build the markup, beginning with the position attribute, which carries
// its own leading space.
std::string At(float x, float y)
{
    return " local=\"1 0 0 0 1 0 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " 0\"";
}

// The extra text goes straight after the model attribute, so it must bring its own leading space,
// as the tooltip text in Placed does.
std::string Square(const std::string& name, float x, float y, const char* extra = "")
{
    return "<geometry name=\"" + name + "\" model=\"box.dummy\"" + extra + At(x, y) + "/>";
}

std::string Placed(const std::string& name, float x, float y)
{
    return Square(name, x, y, " tooltip=\"true\"");
}

// Fixture that writes the files without starting the game, so a test calls Start first and reaches
// for the diary or the help managers afterwards.
class JournalGameTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        if (IsSkipped())
            return;
        WriteRoot("data/box.gscene", SquareModelBytes({{"dummy", 100, 100}}));
        WriteRoot("data/diary.rscene", "<m>" + Square("close", 850, 50) + Square("journal", 100, 600) +
                                           Square("map", 600, 600) + Square("goal", 750, 600) + "</m>");
        WriteRoot("data/journal.rscene", "<m>" + Square("prev", 100, 450) + Square("next", 750, 450) +
                                             "<object name=\"page_left\"" + At(200, 200) + "/><object name=\"page_right\"" +
                                             At(500, 200) + "/><object name=\"scroll\"><text name=\"page\"/></object></m>");
        WriteRoot("data/goals.rscene", "<m><text name=\"text_left\"/></m>");
        // The two pages are named after the entries that the first test puts into the profile,
        // "e1" and "e2".
        WriteRoot("data/e1.rscene", "<m><object name=\"picture_1\"/></m>");
        WriteRoot("data/e2.rscene", "<m><object name=\"picture_2\"/></m>");
        WriteRoot("data/locations_map.rscene", "<m><object name=\"background\"/><object name=\"fill_3_2\"/>" +
                                                   Square("pin_b", 300, 300) + "</m>");
        // Ties the map object to a pin of the same name, which the location's script shows as
        // "locations_map.pin_b".
        WriteRoot("data/locations_map.xml", "<locations_map><pin object=\"pin_b\" text_id=\"pin_b\"/></locations_map>");
        std::string arrows = "<m>";
        // Each arrow gets a help window, a text and a skip button of its own; the tests use "d"
        // and "dr".
        for (const char* arrow : {"arrow_d", "arrow_lt", "arrow_rt", "arrow_dr"})
            arrows += std::string("<object name=\"") + arrow +
                      "\"><object name=\"help_window\"><text name=\"text_help\"/></object>" + Square("skiptutor", 900, 700) +
                      "</object>";
        WriteRoot("data/arrow_help.rscene", arrows + "</m>");
        WriteRoot("data/location_3_2.rscene",
                  "<m><object name=\"location_3_2\">" + Placed("box", 300, 400) + Placed("desk", 700, 400) + "</object></m>");
        // One click on the box has two effects, the map pin and the variable, so the test can see
        // the same press reach both the map and the profile. The desk opens the close-up.
        WriteRoot("data/location_3_2.xml",
                  "<r><s name=\"startup\"><click><show result=\"box\"><item name=\"locations_map.pin_b\"/>"
                  "<set_variables><item name=\"location_3_2.opened\" arg=\"true\"/></set_variables></show>"
                  "<sublocation result=\"desk\"><item name=\"desk_cu\"/></sublocation></click></s></r>");
        WriteRoot("data/desk_cu.rscene", "<m><object name=\"desk_cu\">" + Placed("lamp", 400, 300) + "</object></m>");
        WriteRoot("data/desk_cu.xml", "<r><s name=\"startup\"><click><set_variables result=\"lamp\">"
                                      "<item name=\"desk_cu.lit\" arg=\"true\"/></set_variables></click></s></r>");
    }
    void TearDown() override
    {
        if (m_main)
            m_main->ShutDown();
        cGameMainTest::TearDown();
    }

    // Null if the main form has no diary or one of another type, which the first test checks
    // before it goes on.
    static cDiaryForm* Diary() { return dynamic_cast<cDiaryForm*>(GetGameMainForm()->GetDiary()); }
    static cHelpManager* Help() { return dynamic_cast<cHelpManager*>(GetGameMainForm()->GetHelpManager()); }
    // Returns a reference into the profile, so a test can assign through it as well as read.
    static std::string& Variable(const std::string& name) { return GetCurrentGameProfile()->GetVariable(name); }
    // The pointer 40 into the object's square; frames past the help's click delay.
    void PointInto(cGameObject* object)
    {
        ASSERT_NE(object, nullptr);
        // For the desk at (700, 400) the pointer goes to (740, 440), inside its 100 by 100 square.
        // The 20 frames that follow matter because a press made before the help's delay has run
        // out would not count.
        cVector3 at = CurrentWorldMatrix(object).GetTranslation();
        MovePointerTo({at.x + 40.0f, at.y + 40.0f, 0.0f});
        for (int i = 0; i < 20; ++i)
            Frame();
    }
    void Click(cGameObject* object)
    {
        // A null object ends PointInto but not this method: the press would then land wherever the
        // pointer was last.
        PointInto(object);
        Press(true);
        Press(false);
    }
    // Opens the journal the way the panel's book asks for it.
    void OpenJournal()
    {
        // The request is a flag that a later frame picks up, hence one frame here and then a wait
        // until the form is working.
        Diary()->SetShowRequested(true);
        Frame();
        ASSERT_TRUE(FramesUntil([] { return Diary()->GetState() == cGameForm::kWorking; }));
    }
};

}  // namespace

TEST_F(JournalGameTest, TheJournalsHelpPointsAtTheMapAndThePressOnItShowsTheMap)
{
    ASSERT_TRUE(Start("-location location_3_2"));
    ASSERT_TRUE(InLocation("location_3_2"));
    ASSERT_NE(Diary(), nullptr);
    ASSERT_NE(Help(), nullptr);
    // The entries and the map variable are set before the journal opens, since its help on the map
    // tab depends on the map being enabled.
    GetCurrentGameProfile()->m_diaryEntries = {"e1", "e2"};
    Variable("global.map_enabled") = "true";
    // Runs a single frame instead of using OpenJournal, because the form and its help are expected
    // to be up in the very frame that handles the request.
    Diary()->SetShowRequested(true);
    Frame();
    EXPECT_TRUE(Diary()->IsOpen());
    EXPECT_EQ(Diary()->GetJournalPage()->GetCurrentSpread(), 0);
    cHelpManager* help = Diary()->GetHelp();
    cGameObject* map = Diary()->GetMapButton();
    ASSERT_TRUE(help->IsBusy());
    EXPECT_TRUE(help->GetArrow("dr")->IsVisible());
    EXPECT_EQ(help->GetTarget(), map);
    // The pulse shows in the tab's alpha: it has to dip below 0.9 here and be back at exactly 1
    // once the help is gone.
    ASSERT_TRUE(FramesUntil([map] { return map->GetTransform().m_color[3] < 0.9f; })) << "the map tab pulses";

    Click(map);
    EXPECT_FALSE(help->IsBusy());
    // The profile remembers this help under "14"; the other test sets the same key by hand to keep
    // the help from appearing.
    EXPECT_TRUE(GetCurrentGameProfile()->m_shownHelp["14"]);
    EXPECT_EQ(Diary()->GetTabControl()->GetCurrent(), cDiaryForm::kTabMap);
    EXPECT_TRUE(Diary()->GetMapPage()->IsOpen());
    EXPECT_FLOAT_EQ(map->GetTransform().m_color[3], 1.0f);
}

TEST_F(JournalGameTest, TheGamesHelpLetsThePressOnItsTargetActInTheLocationAndTheMapKeepsIt)
{
    ASSERT_TRUE(Start("-location location_3_2"));
    ASSERT_TRUE(InLocation("location_3_2"));
    cLocationForm* location = GetGameMainForm()->GetLocation();
    cGameObject* box = location->FindObject("box");
    cGameObject* pin = Diary()->GetMapPage()->FindChild("pin_b");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(pin, nullptr);
    // The pin starts hidden, so its later visibility can be put down to the script's reaction to
    // the box.
    EXPECT_FALSE(pin->IsVisible());

    Help()->ShowHelp("d", "3", nullptr, box, false);
    ASSERT_TRUE(Help()->IsBusy());
    // The desk would normally open its close-up. With help pointing at the box, the click must
    // neither dismiss the help nor reach the desk.
    Click(location->FindObject("desk"));
    EXPECT_TRUE(Help()->IsBusy()) << "a press beside the target does nothing";
    EXPECT_EQ(location->GetSubLocations()->GetOpen(), nullptr);
    // Pointing and pressing are done separately instead of through Click, so that the checks run
    // between press and release and prove that the press alone acts.
    PointInto(box);
    Press(true);
    EXPECT_FALSE(Help()->IsBusy());
    EXPECT_EQ(Variable("location_3_2.opened"), "true") << "the press acts in the frame it dismisses";
    EXPECT_TRUE(pin->IsVisible());
    Press(false);

    // In a close-up.
    Click(location->FindObject("desk"));
    // The lamp is looked up after this wait, once the close-up is open and working.
    ASSERT_TRUE(FramesUntil([location] {
        cLocationForm* open = location->GetSubLocations()->GetOpen();
        return open != nullptr && open->GetState() == cGameForm::kWorking;
    }));
    cGameObject* lamp = location->GetSubLocations()->GetOpen()->FindObject("lamp");
    Help()->ShowHelp("d", "4", nullptr, lamp, false);
    PointInto(lamp);
    Press(true);
    EXPECT_FALSE(Help()->IsBusy());
    EXPECT_EQ(Variable("desk_cu.lit"), "true");
    Press(false);

    // A new game screen: the map replays its record; the journal's help was never shown, and
    // the map being off, it is not now.
    const size_t loads = m_log.Count("Map: Loading state from \"locations_map\"");
    GetScreenManager()->ShowMainMenu();
    // Waits for the switch to end as well as for the menu to be current, so the next start does
    // not fall into a running transition.
    ASSERT_TRUE(FramesUntil([] {
        return GetScreenManager()->GetCurrentScreen() == cScreenManager::kMainMenu && !GetScreenManager()->IsSwitching();
    }));
    GetScreenManager()->StartGame("location_3_2");
    ASSERT_TRUE(InLocation("location_3_2"));
    EXPECT_EQ(m_log.Count("Map: Loading state from \"locations_map\""), loads + 1);
    // The pin is fetched again, since the earlier pointer came from the previous screen's map.
    EXPECT_TRUE(Diary()->GetMapPage()->FindChild("pin_b")->IsVisible());
    // With the map now enabled, the help would be due, so the shown mark is the one thing that can
    // hold it back.
    GetCurrentGameProfile()->m_shownHelp["14"] = true;
    Variable("global.map_enabled") = "true";
    OpenJournal();
    EXPECT_FALSE(Diary()->GetHelp()->IsBusy()) << "shown once per profile";
}
