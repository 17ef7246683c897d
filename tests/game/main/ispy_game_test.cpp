// The hidden-object search in the real game, played through the headless window: a close-up
// whose script starts a search of two items when it is first shown, the panel in its search mode,
// the items found by clicks through the location's hover pass and flown to their lines, the search
// finished after the last landing; and a location switch while an item flies.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/stream.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/scene_helpers.h"
#include "game/core/sub_location_list.h"
#include "game/panel/game_panel.h"
#include "game/search/ispy_manager.h"
#include "game/search/ispy_text_list.h"
#include "tests/game/main/game_main_test_support.h"
#include "tests/game/panel/square_models.h"

namespace {

// Drives a search from its script to its saved record through clicks alone. The fixture writes
// models, scripts and texts to the test's root and then starts the game, so each test begins in
// loc_a with the close-up still closed. A click on "door" opens loc_a_ispy, whose script hands two
// items to the panel; the tests then read the result from the panel's text list, the close-up's
// objects and the current profile. The record, the list and the location journal are all looked up
// by the name "loc_a_ispy". This helper sets an object's position in the last three numbers of its
// matrix, and its flag swaps the tooltip attribute for the search one.
std::string Placed(const std::string& name, float x, float y, bool ispy = false)
{
    return "<geometry name=\"" + name + "\" model=\"box\"" + (ispy ? " ispy=\"true\"" : " tooltip=\"true\"") +
           " local=\"1 0 0 0 1 0 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " -10\"/>";
}

// Wraps one phrase in its own section group, so two phrases of one section become two sibling
// groups with the same name; the tests expect texts from both. The arguments go into the markup
// unescaped, so a quote or an ampersand in them would break the file.
std::string Phrase(const std::string& section, const std::string& name, const std::string& text)
{
    return "<group name=\"" + section + "\"><phrase name=\"" + name + "\" text=\"" + text + "\"/></group>";
}

// Fixture that has the game running in loc_a before each test body. The close-up has to be opened
// by the test itself, because that first showing is what starts the search.
class IspyGameTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        // A skip in the base SetUp leaves just that function, so without this check the rest would
        // run on a fixture that was not prepared.
        if (IsSkipped())
            return;
        // "ring" and "coin" are phrases under the close-up's name; the first test expects their
        // texts, not the object names, on the panel's lines.
        WriteRoot("localization.en/strings.xml",
                  "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\">" +
                      Phrase("default", "game_title", "Probe Title") + Phrase("loc_a_ispy", "ring", "Ring") +
                      Phrase("loc_a_ispy", "coin", "Coin") + "</group></group></group></group></s>");
        // Two text lines, at x 300 and 600, one for each of the two items of the search.
        WriteRoot("data/gamepanel.rscene", "<m><object name=\"hide_panel_parent\"/><object name=\"inv_panel\"/>"
                                           "<object name=\"minigame_panel\"/><object name=\"ispy_panel\">"
                                           "<object name=\"ispy_text_1\" local=\"1 0 0 0 1 0 0 0 1 300 40 0\"/>"
                                           "<object name=\"ispy_text_2\" local=\"1 0 0 0 1 0 0 0 1 600 40 0\"/>"
                                           "</object></m>");
        // One 100 by 100 square serves as the model of every placed object, which is why Click can
        // aim 50 into it.
        WriteRoot("data/box.gscene", SquareModelBytes({{"dummy", 100, 100}}));
        WriteRoot("data/loc_a.rscene", "<m><object name=\"loc_a\">" + Placed("door", 100, 300) + Placed("exit", 800, 300) +
                                           "</object></m>");
        WriteRoot("data/loc_a.xml", "<r><s name=\"startup\"><click>"
                                    "<sublocation result=\"door\"><item name=\"loc_a_ispy\"/></sublocation>"
                                    "<location result=\"exit\"><item name=\"loc_b\"/></location></click></s></r>");
        // The search starts when the close-up is first shown.
        WriteRoot("data/loc_a_ispy.rscene", "<m><object name=\"loc_a_ispy\">" + Placed("ring", 250, 450, true) +
                                                Placed("coin", 650, 450, true) + Placed("leave", 450, 150) +
                                                "</object></m>");
        // The handler moves the script on to "searching", a state with no on_show of its own, so
        // showing the close-up again in that state does not add the items twice. The click on
        // "leave" is handled in that state alone.
        WriteRoot("data/loc_a_ispy.xml", "<r><s name=\"startup\"><event name=\"on_show\"><ispy><item name=\"enable\"/>"
                                         "<item name=\"add_item\" arg=\"ring\" arg2=\"coin\"/><state name=\"searching\"/>"
                                         "</ispy></event></s><s name=\"searching\"><click>"
                                         "<location result=\"leave\"><item name=\"loc_b\"/></location></click></s></r>");
        WriteRoot("data/loc_b.rscene", "<m><object name=\"loc_b\">" + Placed("back", 100, 300) + "</object></m>");
        WriteRoot("data/loc_b.xml", "<r><s name=\"startup\"><click><location result=\"back\"><item name=\"loc_a\"/>"
                                    "</location></click></s></r>");
        // Start comes after the last WriteRoot so that the game finds all its files. A failed
        // assertion here keeps the test body from running.
        ASSERT_TRUE(Start("-location loc_a"));
        ASSERT_TRUE(InLocation("loc_a"));
    }
    void TearDown() override
    {
        // The game is shut down before the base class cleans up. The pointer is null when the test
        // was skipped before a start.
        if (m_main)
            m_main->ShutDown();
        cGameMainTest::TearDown();
    }

    // The open close-up, or null when there is no location or none is open. It is asked for anew
    // on each call, since a location switch replaces the form behind it.
    static cLocationForm* CloseUp()
    {
        cLocationForm* location = GetGameMainForm()->GetLocation();
        return location != nullptr ? location->GetSubLocations()->GetOpen() : nullptr;
    }
    bool OpenCloseUp()
    {
        Click(GetGameMainForm()->GetLocation()->FindObject("door"));
        // Being open is not enough: the wait lasts until the form reaches its working state, after
        // the zoom.
        return Until([] { return CloseUp() != nullptr && CloseUp()->GetState() == cGameForm::kWorking; });
    }
    // Frames of 0.1 s until the condition holds; false after 60 s of game time. (A close-up of
    // a search zooms in for 1.5 s.)
    bool Until(const std::function<bool()>& done) { return FramesUntil(done, 0.1f, 600); }
    // A press and release at the world point (x, y).
    void ClickAt(float x, float y)
    {
        // The pointer moves before the press, so that the press falls on what lies under the new
        // position.
        MovePointerTo({x, y, 0.0f});
        Press(true);
        Press(false);
    }
    void Click(cGameObject* object)
    {
        // Aims at the middle of the square: the ring placed at (250, 450) is clicked at (300,
        // 500).
        const cVector3 at = CurrentWorldMatrix(object).GetTranslation();
        ClickAt(at.x + 50.0f, at.y + 50.0f);
    }
    // A cast to a reference throws std::bad_cast if the panel holds another kind of manager, so a
    // wrong setup fails loudly.
    static cIspyManager& Manager() { return dynamic_cast<cIspyManager&>(GetCurrentGamePanel()->GetIspyManager()); }
    // Null when no text control exists for the close-up, which the tests use as the sign that no
    // search is on the panel.
    static cIspyTextList* List() { return dynamic_cast<cIspyTextList*>(Manager().FindControl("loc_a_ispy", "text")); }
    static std::string Variable(const std::string& name) { return GetCurrentGameProfile()->FindVariable(name); }
};

}  // namespace

TEST_F(IspyGameTest, OpeningTheCloseUpStartsItsSearchAndClicksFindBothItemsUntilItEnds)
{
    EXPECT_EQ(GetCurrentGameProfile()->FindIspyRecord("loc_a_ispy"), nullptr);
    ASSERT_TRUE(OpenCloseUp());
    // The list is awaited separately, since a working close-up does not by itself prove that the
    // panel has built its lines.
    ASSERT_TRUE(Until([] { return List() != nullptr; }));
    EXPECT_EQ(Variable("loc_a_ispy.ispy_started"), "true");
    EXPECT_EQ(GetCurrentGamePanel()->GetMode(), cGamePanel::kModeSearch);
    EXPECT_EQ(GetPropertyValue(GetCurrentGamePanel()->FindDescendant("ispy_text_1")->GetProperties(), "text"), "Coin");
    EXPECT_EQ(GetPropertyValue(GetCurrentGamePanel()->FindDescendant("ispy_text_2")->GetProperties(), "text"), "Ring");

    cLocationForm* closeUp = CloseUp();
    cGameLogic* logic = closeUp->GetLogic();
    for (const char* name : {"ring", "coin"}) {
        // Clicks on nothing count as misses; a find clears them (then counts itself). Misses
        // older than 2 s of the game's clock drop out when the next comes: the find's count
        // before the coin's first miss.
        for (int i = 0; i < 21; ++i)
            Frame(0.1f);
        // This point and the next lie outside the squares of the close-up: the ring covers x 250
        // to 350, the coin 650 to 750 and "leave" 450 to 550. The 21 frames before it make 2.1 s,
        // just past the 2 s limit, so the count is 1 in the coin's pass too.
        ClickAt(950.0f, 700.0f);
        EXPECT_EQ(logic->GetMissClickCount(), 1u) << name;
        ClickAt(950.0f, 650.0f);
        EXPECT_EQ(logic->GetMissClickCount(), 2u) << name;
        Click(closeUp->FindObject(name));
        EXPECT_EQ(logic->GetMissClickCount(), 1u) << name;
        // The record is looked up in each pass. It has to exist even after the second find,
        // because the search ends with the last landing and not with the last click.
        IspyRecord* record = GetCurrentGameProfile()->FindIspyRecord("loc_a_ispy");
        ASSERT_NE(record, nullptr) << name;
        EXPECT_TRUE(record->items[name].IsFound()) << name;
    }
    // The record's disappearance marks the end of the search; the checks below rely on it having
    // happened.
    ASSERT_TRUE(Until([] { return GetCurrentGameProfile()->FindIspyRecord("loc_a_ispy") == nullptr; }));
    EXPECT_EQ(m_log.Count("Ispy \"loc_a_ispy\" finished"), 1u);
    EXPECT_EQ(Variable("loc_a_ispy.ispy_started"), "false");
    EXPECT_EQ(GetCurrentGamePanel()->GetMode(), cGamePanel::kModeInventory);
    EXPECT_EQ(List(), nullptr);
    for (const char* name : {"ring", "coin"})
        EXPECT_FALSE(closeUp->FindObject(name)->IsVisible()) << name;
}

TEST_F(IspyGameTest, AnItemFlyingWhenTheLocationSwitchesIsPutBackHidden)
{
    ASSERT_TRUE(OpenCloseUp());
    ASSERT_TRUE(Until([] { return List() != nullptr; }));
    cGameObject* ring = CloseUp()->FindObject("ring");
    // A copy by value, taken before the click, because the flight moves the object.
    const cMatrix place = ring->GetTransform().m_localMatrix;
    Click(ring);
    // Proves that the ring is still in the air when "leave" is clicked; had it landed, the test
    // would not cover an interrupted flight.
    ASSERT_EQ(List()->GetFlights().size(), 1u);
    Click(CloseUp()->FindObject("leave"));
    ASSERT_TRUE(InLocation("loc_b"));
    LocationFormProfile* journal = GetCurrentGameProfile()->FindLocationProfile("loc_a_ispy");
    ASSERT_NE(journal, nullptr);
    // The journal already holds the ring as hidden although its flight was cut short, while the
    // untouched coin stays visible.
    EXPECT_FALSE(journal->GetRecordedVisible("ring"));
    EXPECT_TRUE(journal->GetRecordedVisible("coin"));

    // Back: the close-up opens again with the ring at its place, hidden; the coin still to find.
    Click(GetGameMainForm()->GetLocation()->FindObject("back"));
    ASSERT_TRUE(InLocation("loc_a"));
    // No click on the door here: returning to loc_a has to reopen the close-up by itself.
    ASSERT_TRUE(Until([] { return CloseUp() != nullptr && CloseUp()->GetState() == cGameForm::kWorking; }));
    cGameObject* again = CloseUp()->FindObject("ring");
    EXPECT_FALSE(again->IsVisible());
    // All 16 elements are compared, so a position, turn or scale left over from the flight would
    // show up.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(again->GetTransform().m_localMatrix.m[i], place.m[i]) << i;
    EXPECT_TRUE(CloseUp()->FindObject("coin")->IsVisible());
    ASSERT_NE(List(), nullptr);
    // The rebuilt list holds just what is left to find, so the ring cannot be collected a second
    // time.
    ASSERT_EQ(List()->GetItems().size(), 1u);
    EXPECT_EQ(List()->GetItems()[0].object->GetName(), "coin");

    // The saved game keeps it so.
    cMemoryStream saved;
    GetCurrentGameProfile()->Save(saved);
    // Rewinds the stream; without it the load would begin where the save stopped writing.
    saved.Seek(0, 0);
    // A fresh profile, so what is checked below can come from the saved bytes alone.
    cGameProfile reloaded;
    ASSERT_TRUE(reloaded.Load(saved, 12));
    ASSERT_NE(reloaded.FindLocationProfile("loc_a_ispy"), nullptr);
    EXPECT_FALSE(reloaded.FindLocationProfile("loc_a_ispy")->GetRecordedVisible("ring"));
    ASSERT_NE(reloaded.FindIspyRecord("loc_a_ispy"), nullptr);
    EXPECT_TRUE(reloaded.FindIspyRecord("loc_a_ispy")->items["ring"].IsFound());
}
