// The panel's buttons in the real game, pressed through the headless window: "menu" shows the
// in-game options, the exit button fires the hall's event "exit", the doll-house button takes the
// key's holder to the "dollhouse" (where it does nothing), and the journal book glows, opens the
// journal and closes after it.

#include <gtest/gtest.h>

#include <string>

#include "engine/render/motion_player.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/scene_helpers.h"
#include "game/core/sub_location_list.h"
#include "game/panel/game_panel.h"
#include "platform/window/key_codes.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/game/main/game_main_test_support.h"
#include "tests/game/panel/square_models.h"

namespace {

std::string Square(const std::string& type, const std::string& name, float x, float y, const char* extra = "")
{
    return "<" + type + " name=\"" + name + "\" model=\"box.dummy\"" + extra + " local=\"1 0 0 0 1 0 0 0 1 " +
           std::to_string(x) + " " + std::to_string(y) + " 0\"/>";
}

// The strip, then the book, the doll house, "menu" and the exit button in a row at y 600; the
// book's clips play on "cover".
std::string ButtonPanelModel()
{
    std::string xml = StripPanelModel();
    xml.erase(xml.rfind("</m>"));
    return xml + Square("geometry", "book_back", 300, 600) + Square("geometry", "smallbox", 450, 600, " click_enable=\"true\"") +
           Square("button", "menu", 600, 600) + "<object name=\"panel_menu\">" + Square("button", "exit", 750, 600) +
           "</object><object name=\"cover\" motion=\"anim.move\">"
           "<add_motion name=\"book_glow_start\" first=\"0\" last=\"1\" length=\"0.5\"/>"
           "<add_motion name=\"book_glow_stop\" first=\"1\" last=\"0\" length=\"0.5\"/>"
           "<add_motion name=\"book_open\" first=\"0\" last=\"2\" length=\"0.5\"/>"
           "<add_motion name=\"book_close\" first=\"2\" last=\"0\" length=\"0.5\"/></object></m>";
}

class PanelButtonsGameTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        if (IsSkipped())
            return;
        WriteRoot("data/gamepanel.rscene", ButtonPanelModel());
        WriteRoot("data/inventory.gscene", SquareModelBytes({{"key", 40, 20}}));
        WriteRoot("data/box.gscene", SquareModelBytes({{"dummy", 100, 100}}));
        WriteRoot("data/slot.gscene", SquareModelBytes({{"dummy", 80, 80}}));
        WriteRoot("data/frame.gscene", SquareModelBytes({{"dummy", 690, 120}}));
        cTrackKeys move{"move", {0, 1, 2}, {}, {}, {}, {}};
        for (int i = 0; i < 3; ++i)
            move.translations.push_back({0, 0, 0});
        WriteRoot("data/anim.gscene", MotionTrackBytes({move}));
        WriteRoot("data/diary.rscene", "<m>" + Square("geometry", "close", 850, 50) + "</m>");
        // The cabinet opens the close-up "hall_cu"; the event "exit" notes itself in each, and
        // closes the close-up in its own script.
        WriteRoot("data/hall.rscene", "<m><object name=\"hall\">" + BoxAt("cabinet", 300, 400) + "</object></m>");
        WriteRoot("data/hall.xml", "<r><s name=\"startup\"><click><sublocation result=\"cabinet\"><item name=\"hall_cu\"/>"
                                   "</sublocation></click><event name=\"exit\"><set_variables>"
                                   "<item name=\"hall.exited\" arg=\"true\"/></set_variables></event></s></r>");
        WriteRoot("data/hall_cu.rscene", "<m><object name=\"hall_cu\">" + BoxAt("background", 200, 300) + "</object></m>");
        WriteRoot("data/hall_cu.xml", "<r><s name=\"startup\"><event name=\"exit\"><set_variables>"
                                      "<item name=\"hall_cu.exited\" arg=\"true\"/><sublocation><item name=\"!\"/>"
                                      "</sublocation></set_variables></event></s></r>");
        WriteRoot("data/dollhouse.rscene", "<m><object name=\"dollhouse\"/></m>");
        WriteRoot("data/dollhouse.xml", "<r><s name=\"startup\"/></r>");
        ASSERT_TRUE(Start("-location hall -inv key"));
        ASSERT_TRUE(InLocation("hall"));
    }
    void TearDown() override
    {
        if (m_main)
            m_main->ShutDown();
        cGameMainTest::TearDown();
    }

    static cGamePanel* Panel() { return GetCurrentGamePanel(); }
    static std::string Variable(const std::string& name) { return GetCurrentGameProfile()->FindVariable(name); }
    // The pointer 50 into the panel object's square.
    void Hover(const std::string& path)
    {
        cGameObject* object = Panel()->FindByPath(path);
        ASSERT_NE(object, nullptr) << path;
        const cVector3 at = CurrentWorldMatrix(object).GetTranslation();
        MovePointerTo({at.x + 50.0f, at.y + 50.0f, 0.0f});
    }
    void Click(const std::string& path)
    {
        Hover(path);
        Press(true);
        Press(false);
        // The window's reader hands the release on within a few frames.
        for (int i = 0; i < 3; ++i)
            Frame();
    }
    static std::string Cover() { return Panel()->FindDescendant("cover")->GetMotionPlayer()->m_currentName; }
};

}  // namespace

TEST_F(PanelButtonsGameTest, MenuAndExitButtonsShowTheOptionsAndFireTheHallsExit)
{
    Click("panel_menu/exit");
    EXPECT_TRUE(FramesUntil([] { return Variable("hall.exited") == "true"; }));

    cGameForm* options = Panel()->GetOptionsForm()->GetForm();
    ASSERT_EQ(options->GetName(), "In Game Options Menu");
    ASSERT_FALSE(options->IsVisible());
    Click("menu");
    EXPECT_TRUE(options->IsVisible());
    EXPECT_EQ(options->GetParent()->GetChildren().back().get(), options);

    // Escape, once the game shows its panel.
    options->SetVisible(false);
    GetGameMainForm()->SetPanelVisible(true, true);
    Frame();
    m_window->InjectKey(KEY_ESCAPE, true);
    for (int i = 0; i < 3; ++i)
        Frame();
    m_window->InjectKey(KEY_ESCAPE, false);
    Frame();
    EXPECT_TRUE(options->IsVisible());
}

// The hall's scripts wait while its close-up is open: the close-up's own event closes it, and the
// hall's is not left fired for later.
TEST_F(PanelButtonsGameTest, TheExitButtonFiresTheOpenCloseUpsEventAndNotTheHalls)
{
    MovePointerTo({350.0f, 450.0f, 0.0f});
    Press(true);
    Press(false);
    ASSERT_TRUE(FramesUntil([] {
        cLocationForm* hall = CurrentLocation();
        cSubLocationList* list = hall != nullptr ? hall->GetSubLocations() : nullptr;
        return list != nullptr && list->GetOpen() != nullptr && list->GetOpen()->GetState() == cGameForm::kWorking;
    }));
    Click("panel_menu/exit");
    EXPECT_TRUE(FramesUntil([] { return Variable("hall_cu.exited") == "true"; }));
    EXPECT_TRUE(FramesUntil([] { return CurrentLocation()->GetSubLocations()->GetOpen() == nullptr; }));
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(Variable("hall.exited"), "");
}

TEST_F(PanelButtonsGameTest, TheDollhouseButtonTakesTheKeysHolderThereAndDoesNothingThere)
{
    // The key taken from its slot.
    MovePointerTo({140.0f, 60.0f, 0.0f});
    Press(true);
    Press(false);
    ASSERT_EQ(Panel()->GetInventory().GetSelectedItemName(), "key");

    Click("smallbox");
    ASSERT_TRUE(InLocation("dollhouse"));
    EXPECT_EQ(Variable("global.location"), "hall");
    EXPECT_EQ(Variable("global.dollhouse"), "key");

    Click("smallbox");
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_TRUE(IsWorkingAt("dollhouse"));
    EXPECT_EQ(GetGameMainForm()->GetPendingLocation(), "");
}

TEST_F(PanelButtonsGameTest, TheBookGlowsOpensTheJournalAndClosesAfterIt)
{
    cGameForm* journal = GetGameMainForm()->GetDiary()->GetForm();
    Hover("book_back");
    EXPECT_EQ(Cover(), "book_glow_start");
    Press(true);
    Press(false);
    EXPECT_EQ(Cover(), "book_open");
    ASSERT_TRUE(FramesUntil([journal] { return journal->GetState() == cGameForm::kWorking; }));

    journal->Hide();
    ASSERT_TRUE(FramesUntil([journal] { return journal->GetState() != cGameForm::kWorking &&
                                               journal->GetState() != cGameForm::kAppear; }));
    Frame();
    EXPECT_EQ(Cover(), "book_close");
    EXPECT_FALSE(Panel()->IsBookOpen());
}
