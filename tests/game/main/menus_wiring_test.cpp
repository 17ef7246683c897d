// What the start-up installs of the game menus: the high-score table as the game core's table and
// the profile list's shared record, the about box and the help question behind the lower layers'
// makers, and the menu's high-score window and credits.

#include <gtest/gtest.h>

#include <string>

#include "engine/frontend/game_main_menu.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/game_text.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/profile_manager.h"
#include "game/core/game_host.h"
#include "game/core/menu_extras.h"
#include "game/core/play_statistics.h"
#include "game/core/screen_forms.h"
#include "game/menus/about_form.h"
#include "game/menus/credits_form.h"
#include "game/menus/high_scores.h"
#include "game/menus/high_scores_form.h"
#include "game/menus/level_select_form.h"
#include "tests/game/main/game_main_test_support.h"

namespace {

// Each test runs the real start-up over a few small scene and string files that SetUp writes
// beforehand, then reaches the menus through the game's global accessors. The first test checks
// that one table object serves two roles and that the makers build the game's own forms, then
// shuts the game down and asks the same makers again. The second follows a score from the play
// statistics through the table into a newly built menu, and opens the menu's two windows by firing
// their buttons' events.
class MenusWiringTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for here
        // before files are written.
        if (IsSkipped())
            return;
        std::string values;
        // Ten default scores falling by 100: record_value_01 is 1000 and record_value_10 is 100.
        // The number in the name is padded to two digits.
        for (int n = 1; n <= 10; ++n) {
            const std::string nn = (n < 10 ? "0" : "") + std::to_string(n);
            values += "<phrase name=\"record_value_" + nn + "\" text=\"" + std::to_string(1100 - 100 * n) + "\"/>";
        }
        WriteRoot("localization.en/strings.xml",
                  "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\">"
                  "<group name=\"high_scores\">" + values + "</group></group></group></group></group></s>");
        WriteRoot("data/mainmenu.rscene", "<m><button name=\"high_score\"/><button name=\"credits\"/></m>");
        // Only the first row's score and player texts exist, which is enough for a score that
        // reaches the top.
        WriteRoot("data/high_scores.rscene", "<m><object name=\"back\"><text name=\"high_scores_1\"/>"
                                             "<text name=\"player_1\"/><button name=\"ok\"/></object></m>");
        WriteRoot("data/credits_scene.rscene", "<m><object name=\"roll\"/></m>");
    }
};

std::wstring Shown(cGameObject* object)
{
    auto* text = dynamic_cast<cGameText*>(object);
    return text != nullptr ? text->GetTextRenderObject().GetText() : L"<none>";
}

TEST_F(MenusWiringTest, TheTableAndTheMakersAreInstalledAndRemovedAtExit)
{
    ASSERT_TRUE(Start("-empty"));
    cHighScores* table = GetHighScores();
    // The casts pick the matching base of the one table object, so both lines compare identity and
    // not content.
    EXPECT_EQ(&GetHighScoreTable(), static_cast<cHighScoreTable*>(table));
    EXPECT_EQ(GetProfileManager()->GetSharedRecord(), static_cast<cSharedProfileData*>(table));
    EXPECT_EQ(table->GetRecords().begin()->first, 1000);  // the texts' defaults

    cGameForm* about = GetAboutFormCreator().CreateAboutForm();
    EXPECT_NE(dynamic_cast<AboutForm*>(about), nullptr);
    cGameObject* camera = GetObjectManager()->GetDefaultCamera();
    cGameForm* question = GetScreenForms().CreateLevelSelectForm("difficultyMenu", camera);
    ASSERT_NE(dynamic_cast<LevelSelectForm*>(question), nullptr);
    EXPECT_EQ(question->GetParent(), camera);
    Frame();

    m_main->ShutDown();
    // After the shutdown this maker gives no form at all, while the about maker below may still
    // give one, only not an AboutForm.
    EXPECT_EQ(GetScreenForms().CreateLevelSelectForm("difficultyMenu", camera), nullptr);
    cGameForm* plain = GetAboutFormCreator().CreateAboutForm();
    EXPECT_EQ(dynamic_cast<AboutForm*>(plain), nullptr);
}

TEST_F(MenusWiringTest, AMenuBuiltAfterAPlayedSessionListsItsScoreAndOpensTheCredits)
{
    ASSERT_TRUE(Start("-empty"));
    ASSERT_TRUE(GetProfileManager()->CreateProfile(L"Ann"));
    ASSERT_TRUE(GetProfileManager()->SelectProfile(L"Ann"));
    GetPlayStatistics()->Increment(cStatisticsRecord::kMorphsFound);
    GetPlayStatistics()->Increment(cStatisticsRecord::kMorphsFound);  // 2000
    // Submitted before the menu is built. 2000 beats the highest default, 1000, so it belongs in
    // the first row under the selected profile's name.
    GetPlayStatistics()->SubmitHighScore();

    cGameForm* menu = GetScreenForms().CreateMenuForm(1, "Main Menu");
    ASSERT_NE(dynamic_cast<cGameMainMenu*>(menu), nullptr);
    menu->SetParent(GetObjectManager()->GetDefaultCamera(), false);
    Frame();
    auto* scores = dynamic_cast<HighScoresForm*>(menu->FindChild("highscore_screen"));
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(Shown(scores->FindByPath("back/high_scores_1")), L"2000");
    EXPECT_EQ(Shown(scores->FindByPath("back/player_1")), L"Ann");
    EXPECT_EQ(scores->GetState(), cGameForm::kHidden);
    // No frame runs between the event and the check, so the window must start to appear inside
    // FireEvent itself.
    menu->FindChild("high_score")->FireEvent("on_click");
    EXPECT_EQ(scores->GetState(), cGameForm::kAppear);

    menu->FindChild("credits")->FireEvent("on_click");
    // The credits are looked up under the default camera, not under the menu that opened them.
    auto* credits = dynamic_cast<CreditsForm*>(GetObjectManager()->GetDefaultCamera()->FindChild("credits_scene"));
    ASSERT_NE(credits, nullptr);
    EXPECT_EQ(credits->GetState(), cGameForm::kAppear);
}

}  // namespace
