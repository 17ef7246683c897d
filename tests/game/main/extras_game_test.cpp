// The extras as the started game opens them: screen 3 is the extras form, built from the data on
// its loader with the track list's entries made by the game's "playlist_entry" type and the
// galleries' pages without their textures, and its "close" goes back to the main menu.

#include <gtest/gtest.h>

#include "engine/objects/object_manager.h"
#include "game/core/activatable_object.h"
#include "game/core/screen_manager.h"
#include "game/menus/extra_content_form.h"
#include "game/menus/picture_viewer_form.h"
#include "game/menus/playlist_entry_object.h"
#include "game/menus/slide_show_object.h"
#include "tests/game/main/game_main_test_support.h"

namespace {

class ExtrasGameTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        if (IsSkipped())
            return;
        WriteRoot("data/extracontent_diary.rscene",
                  "<m><object name=\"history\"/><object name=\"outtakes\"/><object name=\"wallpapers\"/>"
                  "<object name=\"music\"/><object name=\"conceptart\"/><object name=\"close\"/></m>");
        WriteRoot("data/extracontent_tracklist.rscene",
                  "<m><playlist_entry name=\"track_1\" track=\"tune\"><object name=\"play\"/><object name=\"stop\"/>"
                  "</playlist_entry></m>");
        WriteRoot("data/extracontent_conceptart_big.rscene", "<m><object name=\"sketch\"/></m>");
        ASSERT_TRUE(Start());
    }
    bool AtScreen(int32_t screen)
    {
        return FramesUntil([screen] {
            cScreenManager* screens = GetScreenManager();
            return screens->GetCurrentScreen() == screen && !screens->IsSwitching() &&
                   screens->GetSlot(screen).GetForm() != nullptr;
        });
    }
};

}  // namespace

TEST_F(ExtrasGameTest, ScreenThreeIsTheExtrasAndCloseReturnsToTheMenu)
{
    ASSERT_TRUE(AtScreen(cScreenManager::kMainMenu));
    GetScreenManager()->ShowExtraContent();
    ASSERT_TRUE(AtScreen(cScreenManager::kExtraContent));
    auto* extras = dynamic_cast<ExtraContentForm*>(GetScreenManager()->GetSlot(cScreenManager::kExtraContent).GetForm());
    ASSERT_NE(extras, nullptr);
    ActivatableObject* tabs = extras->GetTabControl();
    ASSERT_EQ(tabs->GetTabCount(), 5);
    EXPECT_EQ(tabs->GetCurrent(), 4);
    EXPECT_NE(dynamic_cast<PlaylistEntryObject*>(tabs->GetTabPage(3)->FindDescendant("track_1")), nullptr);
    auto* conceptArt = dynamic_cast<SlideShowObject*>(tabs->GetTabPage(4)->FindChild("gallery"));
    ASSERT_NE(conceptArt, nullptr);
    ASSERT_EQ(conceptArt->GetViewer()->GetPageCount(), 1);
    EXPECT_TRUE(GetObjectManager()->IsImmediateBinding()) << "the loader's switch is its own";

    ASSERT_TRUE(FramesUntil([extras] { return extras->GetState() == cGameForm::kWorking; }));
    tabs->SelectTab(3, false);
    extras->FindChild("close")->FireEvent("on_click");
    EXPECT_TRUE(AtScreen(cScreenManager::kMainMenu));

    // Opened again: the same form, at the section it was left in.
    GetScreenManager()->ShowExtraContent();
    ASSERT_TRUE(AtScreen(cScreenManager::kExtraContent));
    EXPECT_EQ(GetScreenManager()->GetSlot(cScreenManager::kExtraContent).GetForm(), extras);
    EXPECT_EQ(tabs->GetCurrent(), 3);
}
