// The pause menu in the real game: the panel's form, Escape and "close" only once it works, the
// options window after the menu has gone, the strategy guide over the game, the way back to the
// main menu, the standard edition without the guide, and the guide's thumbnails opening their
// pictures in the slide show's viewer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/property_set.h"
#include "engine/frontend/game_options.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "engine/render/material.h"
#include "engine/render/model_instance.h"
#include "engine/render/render_object.h"
#include "game/core/game_main_form.h"
#include "game/core/menu_extras.h"
#include "game/core/platform_config.h"
#include "game/core/scene_helpers.h"
#include "game/core/screen_manager.h"
#include "game/menus/in_game_options_form.h"
#include "game/menus/picture_viewer_form.h"
#include "game/menus/slide_show_object.h"
#include "game/menus/strategy_guide_form.h"
#include "game/panel/game_panel.h"
#include "platform/window/key_codes.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/game/main/game_main_test_support.h"
#include "tests/game/panel/square_models.h"
#include "tests/support/image_builders.h"

namespace {

// A button of the model "box" (100 x 100) at (x, y).
std::string Button(const std::string& name, float x, float y)
{
    // `local` holds twelve numbers, a 3 x 3 identity and then the position. Button("close", 300,
    // 100) ends in "300.000000 100.000000 0".
    return "<button name=\"" + name + "\" model=\"box\" local=\"1 0 0 0 1 0 0 0 1 " + std::to_string(x) + " " +
           std::to_string(y) + " 0\"/>";
}

// SetUp leaves the game unstarted, so a test can overwrite the guide's models before Start, as the
// thumbnail test does.
class PauseMenuGameTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        if (IsSkipped())
            return;
        // Click presses 40 in from an object's origin, so the squares have to be larger than that.
        WriteRoot("data/box.gscene", SquareModelBytes({{"dummy", 100, 100}}));
        WriteRoot("data/slot.gscene", SquareModelBytes({{"dummy", 80, 80}}));
        WriteRoot("data/frame.gscene", SquareModelBytes({{"dummy", 690, 120}}));
        cTrackKeys move{"move", {0, 1}, {}, {}, {}, {}};
        // Two equal keys: the motion takes its time but moves nothing, so the buttons can be
        // clicked at their written positions while the menu appears.
        move.translations = {{0, 0, 0}, {0, 0, 0}};
        // This track is what "anim.move" in the menu model refers to; without it the appear and
        // disappear motions would have nothing to play.
        WriteRoot("data/anim.gscene", MotionTrackBytes({move}));
        WriteRoot("data/gamepanel.rscene", StripPanelModel());
        // The menu appears and disappears in 0.5 s.
        WriteRoot("data/in_game_options.rscene",
                  "<m><object name=\"window_options\" motion=\"anim.move\">"
                  "<add_motion name=\"appear\" first=\"0\" last=\"1\" length=\"0.5\"/>"
                  "<add_motion name=\"disappear\" first=\"0\" last=\"1\" length=\"0.5\"/>" +
                      Button("to_main_menu", 100, 100) + Button("close", 300, 100) + Button("options", 500, 100) +
                      "</object>" + Button("strategy_guide", 700, 100) + "</m>");
        // "close" sits under "window_options" while the other buttons are at the top level; the
        // test reaches it by that path.
        WriteRoot("data/options.rscene", "<m><object name=\"window_options\">" + Button("close", 100, 300) +
                                             "</object>" + Button("support", 300, 300) + Button("tell_a_friend", 500, 300) +
                                             Button("more_games", 700, 300) + Button("about", 100, 500) + "</m>");
        WriteRoot("data/extracontent_strategy.rscene", "<m>" + Button("close", 100, 500) + Button("next", 300, 500) + "</m>");
        WriteRoot("data/hall.rscene", "<m><object name=\"hall\"/></m>");
        // An empty script: the hall waits for nothing, so clicks act on the menus alone.
        WriteRoot("data/hall.xml", "<r><s name=\"startup\"/></r>");
    }
    void TearDown() override
    {
        // Null when SetUp was skipped or the game was never started, and TearDown runs even then.
        if (m_main)
            m_main->ShutDown();
        cGameMainTest::TearDown();
    }

    static cGamePanel* Panel() { return GetCurrentGamePanel(); }
    static InGameOptionsForm* Menu()
    {
        // Null when there is no panel, no options form or a form of another type. A new game
        // screen builds a new menu, so call this again after a change of screen.
        cPanelOptionsForm* options = Panel() != nullptr ? Panel()->GetOptionsForm() : nullptr;
        return options != nullptr ? dynamic_cast<InGameOptionsForm*>(options->GetForm()) : nullptr;
    }
    // What the panel's menu button does: the menu last among its siblings, shown at depth -1600.
    void OpenMenu()
    {
        InGameOptionsForm* menu = Menu();
        // A fatal assertion ends only this helper, not the test that called it; the test runs on
        // with the failure recorded.
        ASSERT_NE(menu, nullptr);
        menu->MoveInParent(true);
        menu->Show();
        menu->GetTransform().m_localMatrix.MakeTranslation({0.0f, 0.0f, -1600.0f});
        // The matrix was written directly, so the world matrix has to be marked stale or the new
        // depth would not reach it.
        menu->GetTransform().m_worldDirty = true;
        Frame();
    }
    void UntilWorking(cGameForm* form)
    {
        // The form must outlive the wait, as the lambda keeps a plain pointer to it.
        ASSERT_TRUE(FramesUntil([form] { return form->GetState() == cGameForm::kWorking; }));
    }
    void Click(cGameObject* object)
    {
        ASSERT_NE(object, nullptr);
        // Taken from the current world matrix because the menu hangs under the camera, where the
        // local position alone would not give the place on screen.
        cVector3 at = CurrentWorldMatrix(object).GetTranslation();
        MovePointerTo({at.x + 40.0f, at.y + 40.0f, 0.0f});
        Press(true);
        Press(false);
        // The window's reader hands the button on within a few frames.
        for (int i = 0; i < 5; ++i)
            Frame();
    }
    void Escape()
    {
        m_window->InjectKey(KEY_ESCAPE, true);
        Frame();
        // Sampled between press and release. The strip's hover belongs to the pass that handles
        // the key, and the release below runs another frame, after which it would be too late to
        // ask.
        m_held = Panel()->GetInventory().IsHovered();
        m_window->InjectKey(KEY_ESCAPE, false);
        Frame();
    }
    // The slot belongs to the pause menu, so there must be a menu. Null means that no options
    // window is open.
    static cGameForm* OptionsWindow() { return Menu()->GetOptionsSlot().GetForm(); }
    static StrategyGuideForm* Guide()
    {
        // Null while the slot is empty, so callers can poll this before the guide has been made.
        return dynamic_cast<StrategyGuideForm*>(GetScreenManager()->GetSlot(cScreenManager::kStrategyGuide).GetForm());
    }
    // The guide opened from the pause menu, working.
    void OpenGuide()
    {
        OpenMenu();
        UntilWorking(Menu());
        Click(Menu()->FindDescendant("strategy_guide"));
        // The slot is filled before the guide has finished appearing, so the wait covers both the
        // form and its state.
        ASSERT_TRUE(FramesUntil([] { return Guide() != nullptr && Guide()->GetState() == cGameForm::kWorking; }));
    }
    static std::string StageTexture(cGameObject* object)
    {
        cRenderObject* render = object != nullptr ? object->GetRenderObject() : nullptr;
        cModelInstanceHolder* mesh = render != nullptr ? render->GetMesh() : nullptr;
        // Texture of the first part, stage 0. When a step on the way is missing the result is "?",
        // which matches no expected name, so the comparison fails with a readable value instead of
        // crashing.
        return mesh != nullptr && !mesh->GetParts().empty() ? mesh->GetParts().front().GetStageTextureName(0) : "?";
    }

    // Set by Escape: whether the strip counted as hovered while the key was down.
    bool m_held = false;
};

TEST_F(PauseMenuGameTest, TheMenuClosesOnlyOnceItWorksAndOpensTheOptionsWindowAfterItHasGone)
{
    ASSERT_TRUE(Start("-location hall"));
    ASSERT_TRUE(InLocation("hall"));
    // One menu object serves the whole test; it is hidden and shown again, not rebuilt.
    InGameOptionsForm* menu = Menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetName(), "In Game Options Menu");
    EXPECT_EQ(menu->GetParent(), GetObjectManager()->GetDefaultCamera());
    EXPECT_FALSE(Panel()->IsOptionsMenuVisible());

    OpenMenu();
    EXPECT_EQ(menu->GetState(), cGameForm::kAppear);
    EXPECT_TRUE(Panel()->IsOptionsMenuVisible());
    // Element 14 is the z of the translation; it must have survived the frame that OpenMenu runs.
    EXPECT_FLOAT_EQ(menu->GetTransform().m_localMatrix.m[14], -1600.0f);
    EXPECT_EQ(GetObjectManager()->GetModalTop(), menu);
    // Escape runs two frames and Click five, and the 0.5 s appear has to outlast them for the
    // check below to mean anything.
    Escape();
    Click(menu->GetCloseButton());
    EXPECT_EQ(menu->GetState(), cGameForm::kAppear) << "neither acts while the menu appears";

    UntilWorking(menu);
    // Clear of the menu's buttons, which lie between y 100 and 200.
    MovePointerTo({500.0f, 500.0f, 0.0f});
    Escape();
    EXPECT_TRUE(m_held) << "the strip keeps its tooltip that pass";
    EXPECT_EQ(menu->GetState(), cGameForm::kDisappear);
    ASSERT_TRUE(FramesUntil([menu] { return !menu->IsVisible(); }));
    // Leaving by Escape must not open the options window, though the menu disappears just as it
    // does for "options".
    EXPECT_EQ(OptionsWindow(), nullptr);
    EXPECT_FALSE(Panel()->IsOptionsMenuVisible());

    // "close" works as Escape does.
    OpenMenu();
    UntilWorking(menu);
    Click(menu->GetCloseButton());
    EXPECT_EQ(menu->GetState(), cGameForm::kDisappear);
    ASSERT_TRUE(FramesUntil([menu] { return !menu->IsVisible(); }));

    // "options": the window only once the menu's disappear has ended, a new one each time.
    cObjectRef<cGameForm> first;
    // Two rounds, because the second can show that the first window was deleted and not reused.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        OpenMenu();
        UntilWorking(menu);
        Click(menu->GetOptionsButton());
        EXPECT_EQ(menu->GetState(), cGameForm::kDisappear);
        // Click has already run five frames, so this looks into the middle of the disappear
        // motion.
        EXPECT_EQ(OptionsWindow(), nullptr);
        ASSERT_TRUE(FramesUntil([] { return OptionsWindow() != nullptr; }));
        EXPECT_FALSE(menu->IsVisible());
        cGameForm* window = OptionsWindow();
        EXPECT_NE(dynamic_cast<cGameOptions*>(window), nullptr);
        // Asks the reference instead of comparing addresses, since a new window might be given the
        // old one's memory. In the first round the reference is still empty and would prove
        // nothing.
        if (opening == 1) {
            EXPECT_EQ(first.Get(), nullptr) << "the first window was deleted";
        }
        first = window;
        Frame();
        EXPECT_EQ(window->GetParent(), GetObjectManager()->GetDefaultCamera());
        EXPECT_TRUE(window->IsVisible());
        // The menu itself is hidden by now, so the answer can only come from the window.
        EXPECT_TRUE(Panel()->IsOptionsMenuVisible()) << "its window counts";
        EXPECT_EQ(GetMenuExtrasHandler()->GetMenuForm(), window);
        UntilWorking(window);
        Click(window->FindByPath("window_options/close"));
        // `window` is not to be used after this wait: the slot has let it go.
        ASSERT_TRUE(FramesUntil([] { return OptionsWindow() == nullptr; }));
        EXPECT_FALSE(Panel()->IsOptionsMenuVisible());
    }
}

TEST_F(PauseMenuGameTest, TheGuideOpensOverTheGameAndToMainMenuLeavesWithTheGame)
{
    ASSERT_TRUE(Start("-location hall"));
    ASSERT_TRUE(InLocation("hall"));
    InGameOptionsForm* menu = Menu();
    ASSERT_NE(menu, nullptr);
    // The menu is still closed here, so IsVisible answers for the button itself and not for the
    // menu above it.
    ASSERT_TRUE(menu->FindDescendant("strategy_guide")->IsVisible());
    // The panel is shown first, so that its hiding under the guide and its return afterwards can
    // both be seen.
    GetGameMainForm()->SetPanelVisible(true, true);
    Frame();
    ASSERT_TRUE(GetGameMainForm()->IsPanelVisible());
    OpenMenu();
    UntilWorking(menu);
    Click(menu->FindDescendant("strategy_guide"));
    // Before the click an open menu hangs under the default camera; the guide button moves it.
    EXPECT_EQ(menu->GetParent(), Panel()) << "under the panel";
    EXPECT_EQ(menu->GetState(), cGameForm::kDisappear);
    auto guideOpen = [] {
        auto* guide = dynamic_cast<StrategyGuideForm*>(GetScreenManager()->GetSlot(cScreenManager::kStrategyGuide).GetForm());
        return guide != nullptr && guide->GetState() == cGameForm::kWorking;
    };
    ASSERT_TRUE(FramesUntil(guideOpen));
    // The guide is laid over the game without a change of screen, so the location goes on behind
    // it.
    EXPECT_EQ(GetScreenManager()->GetCurrentScreen(), cScreenManager::kGame);
    EXPECT_FALSE(GetGameMainForm()->IsPanelVisible());
    cGameForm* guide = GetScreenManager()->GetSlot(cScreenManager::kStrategyGuide).GetForm();
    Click(guide->FindDescendant("close"));
    // The guide is kept for the run: closed, not deleted.
    ASSERT_TRUE(FramesUntil([guide] { return !guide->IsOpen(); }));
    // Compares pointers: the slot still holds the same guide, ready for the next opening.
    EXPECT_EQ(GetScreenManager()->GetSlot(cScreenManager::kStrategyGuide).GetForm(), guide);
    EXPECT_TRUE(GetGameMainForm()->IsPanelVisible());
    EXPECT_TRUE(IsWorkingAt("hall"));

    // Back to the main menu: the menu goes with the game.
    OpenMenu();
    UntilWorking(menu);
    EXPECT_TRUE(Panel()->IsOptionsMenuVisible());
    // Taken before leaving because `menu` dangles once the game screen is gone; only the reference
    // may be asked afterwards.
    cObjectRef<cGameForm> held(menu);
    Click(menu->GetToMainMenuButton());
    ASSERT_TRUE(FramesUntil([] {
        // The new screen can be current while the switch is still under way, so the wait asks for
        // both.
        return GetScreenManager()->GetCurrentScreen() == cScreenManager::kMainMenu && !GetScreenManager()->IsSwitching();
    }));
    EXPECT_EQ(held.Get(), nullptr);
    EXPECT_EQ(GetCurrentGamePanel(), nullptr);
}

TEST_F(PauseMenuGameTest, TheStandardEditionHidesTheGuideButton)
{
    ASSERT_TRUE(Start("-location hall"));
    // The flags do not alter the menu already built, so the test goes to the main menu and starts
    // the game afresh.
    GetEditionFlags()->SetFlags(0);
    // A game screen built now makes a menu of the standard edition.
    GetScreenManager()->ShowMainMenu();
    ASSERT_TRUE(FramesUntil([] { return GetScreenManager()->GetCurrentScreen() == cScreenManager::kMainMenu && !GetScreenManager()->IsSwitching(); }));
    GetScreenManager()->StartGame("hall");
    ASSERT_TRUE(InLocation("hall"));
    // Fetched anew: this is the menu of the second game screen.
    ASSERT_NE(Menu(), nullptr);
    // The button still exists in the model and is merely hidden, so FindDescendant does return it.
    EXPECT_FALSE(Menu()->FindDescendant("strategy_guide")->IsVisible());
    // Shows that the edition takes away the guide button alone and leaves "options" in place.
    EXPECT_TRUE(Menu()->FindByPath("window_options/options")->IsVisible());
}

// The guide's strip is the extras' slide show: its thumbnails light under the pointer, and a click
// opens the viewer, modal over the guide, at that picture with the guide's texture, until its
// "close".
TEST_F(PauseMenuGameTest, TheGuidesThumbnailsLightAndOpenTheirPictureInTheViewer)
{
    // The prefix and a picture's id make the texture name: "pp_" and "x" give "pp_x", one of the
    // images written below.
    WriteRoot("data/strategy_guide.xml", "<guide picprefix=\"pp_\"><page id=\"1\"><picture id=\"x\"/><picture id=\"y\"/>"
                                         "</page></guide>");
    WriteRoot("data/extracontent_strategy.rscene",
              "<m>" + Button("close", 100, 600) + Button("next", 300, 600) +
                  "<object name=\"page_left\" local=\"1 0 0 0 1 0 0 0 1 100 200 0\"/></m>");
    WriteRoot("data/strategy_guide_page_text.rscene", "<m><object name=\"text\"/></m>");
    // "y" stands 200 to the right of "x" and the squares are 100 wide, so a press on one cannot
    // touch the other.
    WriteRoot("data/strategy_guide_page_picture_2_small.rscene",
              "<m><geometry name=\"x\" model=\"picture.frame\"/>"
              "<geometry name=\"y\" model=\"picture.frame\" local=\"1 0 0 0 1 0 0 0 1 200 0 0\"/></m>");
    // Listed in reverse on purpose of the check below: in file order "y" would be page 0, by name
    // it is page 1.
    WriteRoot("data/strategy_guide_page_picture_2_big.rscene",
              "<m><geometry name=\"y\" model=\"picture.frame\"/><geometry name=\"x\" model=\"picture.frame\"/></m>");
    WriteRoot("data/strategy_close.rscene", "<m>" + Button("close", 700, 600) + "<object name=\"page\"/></m>");
    WriteRoot("data/picture.gscene", SquareModelBytes({{"frame", 100, 100}}, "frame"));
    for (const char* name : {"frame", "pp_x", "pp_y"}) {
        // One pixel is enough, as the test compares texture names and never looks at the picture.
        const image_builders::tBytes png = image_builders::Png(1, 1, {0xFF00FF00u});
        WriteRoot(std::string("data/") + name + ".png", std::string(png.begin(), png.end()));
    }
    ASSERT_TRUE(Start("-location hall"));
    ASSERT_TRUE(InLocation("hall"));
    OpenGuide();
    Click(Guide()->FindDescendant("next"));
    ASSERT_EQ(Guide()->GetCurrentPage(), 2);
    cFadingForm* page = Guide()->GetShownPage();
    // The page is a fading form of its own, so the guide being ready does not mean that its page
    // is.
    UntilWorking(page);

    auto* show = dynamic_cast<SlideShowObject*>(page->FindByPath("page1/pictures"));
    ASSERT_NE(show, nullptr) << "the game's maker, not the plain strip";
    cGameObject* thumbnails = show->GetThumbnails();
    ASSERT_NE(thumbnails, nullptr);
    cGameObject* x = thumbnails->FindChild("x");
    cGameObject* y = thumbnails->FindChild("y");
    EXPECT_EQ(StageTexture(x), "pp_x");
    EXPECT_EQ(StageTexture(y), "pp_y");
    // The first colour component stands for the brightness: 1.0 when lit, 0.7 when not.
    auto shade = [](cGameObject* thumbnail) { return thumbnail->GetTransform().m_color[0]; };
    const cVector3 at = CurrentWorldMatrix(y).GetTranslation();
    MovePointerTo({at.x + 40.0f, at.y + 40.0f, 0.0f});
    EXPECT_FLOAT_EQ(shade(y), 1.0f);
    EXPECT_FLOAT_EQ(shade(x), 0.7f);

    PictureViewerForm* viewer = show->GetViewer();
    ASSERT_NE(viewer, nullptr);
    // The viewer exists before the first click, hidden, so the same pointer serves for the rest of
    // the test.
    EXPECT_FALSE(viewer->IsVisible());
    Click(y);
    EXPECT_TRUE(viewer->IsVisible());
    EXPECT_EQ(GetObjectManager()->GetModalTop(), viewer);
    // The pages come in name order; the thumbnail's index is the picture's.
    ASSERT_EQ(viewer->GetCurrent(), 1);
    EXPECT_EQ(viewer->GetPage(1)->GetName(), "y");
    // Component 3 is the alpha: the chosen picture is fully opaque.
    EXPECT_FLOAT_EQ(viewer->GetPage(1)->GetTransform().m_color[3], 1.0f);
    EXPECT_EQ(StageTexture(viewer->GetPage(1)), "pp_y");
    // The caption counts from one, so page index 1 reads "2".
    EXPECT_EQ(GetPropertyValue(viewer->GetLayout()->FindChild("page")->GetProperties(), "text"), "2");

    UntilWorking(viewer);
    // Looked up in the viewer's own layout, because the guide underneath has a "close" as well.
    Click(viewer->GetLayout()->FindChild("close"));
    ASSERT_TRUE(FramesUntil([viewer] { return !viewer->IsVisible(); }));
    EXPECT_EQ(GetObjectManager()->GetModalTop(), Guide());
    // The click on the viewer's "close" did not reach the guide: it is still open at the same
    // page.
    EXPECT_EQ(Guide()->GetCurrentPage(), 2);
}

}  // namespace
