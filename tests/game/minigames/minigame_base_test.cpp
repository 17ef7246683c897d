// The minigame base on the stage, through the chips opened by the real "game" command: the start
// with its fade and panel calls, the solved and skipped endings, the close once the ending
// allows, full screen, a locked minigame, the view over a zoomed location and the reopening after
// the location was left; and the base alone, without a game or a profile.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/xml.h"
#include "engine/objects/game_camera.h"
#include "engine/profiles/profile_manager.h"
#include "engine/resources/text_manager.h"
#include "game/core/float_keys.h"
#include "game/core/minigame_base.h"
#include "game/core/object_animation.h"
#include "tests/engine/render/matrix_test_support.h"
#include "tests/game/minigames/chips_stage.h"
#include "tests/support/log_capture.h"

namespace {

using MinigameBaseTest = cChipsStageTest;

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST_F(MinigameBaseTest, TheBoxOpensTheChipsWhichCloseSolvedOnceTheirEndingAllowsAndTheScriptGoesOnWithWin)
{
    ASSERT_NE(OpenHall("<item name=\"l4_0_minigame\"/>"), nullptr);
    Journal().Take();
    ClickBox(0.05f);
    MinigameL4Chips* chips = dynamic_cast<MinigameL4Chips*>(m_game->GetFormCache()->GetMinigame("l4_0_minigame"));
    ASSERT_NE(chips, nullptr);
    m_chips = chips;
    chips->SetHideSound("shut");

    // One form, cached under the location; the board laid out; the panel in minigame mode; the
    // location's logic resting.
    EXPECT_EQ(chips->GetParent(), m_hall);
    EXPECT_EQ(m_game->GetFormCache()->GetMinigame("l4_0_minigame"), chips);
    int forms = 0;
    for (const auto& child : m_hall->GetChildren())
        forms += dynamic_cast<MinigameBase*>(child.get()) != nullptr ? 1 : 0;
    EXPECT_EQ(forms, 1);
    EXPECT_EQ(chips->GetRow(0), "333444");
    EXPECT_EQ(chips->GetRow(5), "111122");
    EXPECT_EQ(Journal().Take(), (std::vector<std::string>{"mode 1 0.5 0", "caption ce\\minigames\\l4_0_minigame", "rewind",
                                                          "diary hidden"}));
    EXPECT_EQ(g_currentMinigame, chips);
    EXPECT_FALSE(chips->IsClosed());

    // The fade in follows the location's curve (linear over 0.2 s after a reset): half way at 0.1 s.
    EXPECT_EQ(chips->GetState(), cGameForm::kAppear);
    while (chips->GetFadeRemaining() > 0.1f + 1e-4f)
        Frame(0.05f);
    EXPECT_NEAR(chips->GetFadeRemaining(), 0.1f, 1e-4f);
    EXPECT_NEAR(chips->GetTint()[3], 0.5f, 1e-4f);
    ASSERT_TRUE(FramesUntil([chips] { return chips->GetState() == cGameForm::kWorking; }));
    EXPECT_EQ(chips->GetTint()[3], 1.0f);

    // Five turns solve it; each plays "insert_metal".
    Panel().m_endEffectPlaying = true;
    Panel().m_endEffectProgress = 0.1f;
    const int32_t won = MinigamesWon();
    Solve();
    Frame();
    EXPECT_EQ(Plays("insert_metal"), 5u);
    EXPECT_TRUE(chips->IsWon());
    EXPECT_EQ(MinigamesWon(), won + 1);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"22 l4_0_minigame"}));
    EXPECT_EQ(Journal().Take(), (std::vector<std::string>{"end effect"}));
    EXPECT_TRUE(IsObjectAnimationPlaying(chips, "end"));
    EXPECT_EQ(Plays("financial_operation"), 1u);

    // "end" over, the effect short of 30 %: still open; at 30 % it closes, once.
    Run(0.6f);
    EXPECT_FALSE(IsObjectAnimationPlaying(chips, "end"));
    EXPECT_EQ(chips->GetState(), cGameForm::kWorking);
    EXPECT_EQ(Variable("hall.won"), "");
    Panel().m_endEffectProgress = 0.3f;
    Frame(0.05f);
    EXPECT_EQ(chips->GetState(), cGameForm::kDisappear);
    EXPECT_TRUE(chips->IsClosed());
    EXPECT_EQ(g_currentMinigame, nullptr);
    EXPECT_NEAR(chips->GetTint()[3], 0.75f, 1e-4f);
    Frame(0.05f);
    EXPECT_NEAR(chips->GetTint()[3], 0.5f, 1e-4f);
    Run(0.3f);
    EXPECT_EQ(Plays("shut"), 1u);
    EXPECT_EQ(Journal().Take(), (std::vector<std::string>{"mode 0 0.5 0", "diary shown"}));
    EXPECT_EQ(Variable("hall.won"), "win");
    EXPECT_FALSE(chips->IsVisible());
    EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(MinigameBaseTest, TheCaptionIsTheMainChaptersKeyWhenItHasAText)
{
    cXmlDocument texts;
    // Chapter "default", section "minigames", the minigame's phrase.
    const std::string xml = "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\">"
                            "<group name=\"minigames\"><phrase name=\"l4_0_minigame\" text=\"Chips\"/></group></group>"
                            "</group></group></group></s>";
    std::unique_ptr<cXmlNode> root = Xml::Parse(xml.data(), xml.size());
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(GetTextManager()->LoadDocument(*root, "pc"));
    ASSERT_NE(OpenChips(), nullptr);
    EXPECT_EQ(m_chips->GetTextKey(), "minigames\\l4_0_minigame");
    EXPECT_TRUE(Contains(Journal().Take(), "caption minigames\\l4_0_minigame"));
}

TEST_F(MinigameBaseTest, SkippingEndsWithWinAndEvent23CountsNothingAndClosesAtOnceWithoutAnEndEffect)
{
    ASSERT_NE(OpenChips(), nullptr);
    ASSERT_TRUE(FramesUntil([this] { return m_chips->GetState() == cGameForm::kWorking; }));
    const int32_t won = MinigamesWon();
    m_chips->Skip();
    EXPECT_EQ(m_chips->GetResult(), "win");
    EXPECT_EQ(Reports(), (std::vector<std::string>{"23 l4_0_minigame"}));
    EXPECT_EQ(MinigamesWon(), won);
    // No effect playing: it closes as soon as "end" is over.
    Run(0.5f);
    EXPECT_EQ(m_chips->GetState(), cGameForm::kWorking);
    Run(0.2f);
    EXPECT_NE(m_chips->GetState(), cGameForm::kWorking);
    ASSERT_TRUE(FramesUntil([this] { return Variable("hall.won") == "win"; }));
}

TEST_F(MinigameBaseTest, ASecondWinChangesNothingAndASkipAfterAWinReplaysTheEnding)
{
    ASSERT_NE(OpenChips(), nullptr);
    ASSERT_TRUE(FramesUntil([this] { return m_chips->GetState() == cGameForm::kWorking; }));
    Journal().Take();
    m_chips->Win();
    Run(0.3f);
    m_chips->Win();
    EXPECT_EQ(Reports(), (std::vector<std::string>{"22 l4_0_minigame"}));
    EXPECT_EQ(Journal().Take(), (std::vector<std::string>{"end effect"}));
    EXPECT_EQ(Plays("financial_operation"), 1u);
    EXPECT_NEAR(GetObjectAnimationProgress(m_chips, "end"), 0.6f, 0.01f);

    m_chips->Skip();
    EXPECT_EQ(Reports(), (std::vector<std::string>{"22 l4_0_minigame", "23 l4_0_minigame"}));
    EXPECT_EQ(Journal().Take(), (std::vector<std::string>{"end effect"}));
    EXPECT_EQ(Plays("financial_operation"), 2u);
    EXPECT_NEAR(GetObjectAnimationProgress(m_chips, "end"), 0.0f, 0.01f);
    EXPECT_EQ(MinigamesWon(), 1);
}

TEST_F(MinigameBaseTest, APhraseMakesTheHeroineSpeakAndLeavesTheFormDisabledOffTheModalStack)
{
    ASSERT_NE(OpenHall("<item name=\"l4_0_minigame\" arg=\"mg_locked\"/>"), nullptr);
    ClickBox();
    MinigameBase* form = m_game->GetFormCache()->GetMinigame("l4_0_minigame");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(HeroineLines(), (std::vector<std::string>{"start hall mg_locked"}));
    EXPECT_FALSE(form->IsEnabled());
    const std::vector<cGameObject*>& modal = GetObjectManager()->GetModalStack();
    EXPECT_EQ(std::find(modal.begin(), modal.end(), form), modal.end());
}

TEST_F(MinigameBaseTest, FullScreenParksTheLocationsOtherChildrenFromWorkingToDisappearOnly)
{
    ASSERT_NE(OpenChips("<item name=\"fullscreen\"/>"), nullptr);
    cGameObject* scene = m_hall->GetSceneRoot();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(m_chips->GetOwnerLocation(), m_hall);
    EXPECT_EQ(m_chips->GetState(), cGameForm::kAppear);
    EXPECT_EQ(scene->GetParent(), m_hall);
    ASSERT_TRUE(FramesUntil([this] { return m_chips->GetState() == cGameForm::kWorking; }));
    EXPECT_EQ(scene->GetParent(), m_hall->GetHidden());
    EXPECT_EQ(m_chips->GetParent(), m_hall);
    m_chips->Skip();
    ASSERT_TRUE(FramesUntil([this] { return m_chips->GetState() == cGameForm::kDisappear; }));
    EXPECT_EQ(scene->GetParent(), m_hall);
    EXPECT_EQ(m_chips->GetOwnerLocation(), nullptr);
}

TEST_F(MinigameBaseTest, TheFormRidesTheLocationsViewOnceAndTheCloseResetsTheZoomAtOnce)
{
    ASSERT_NE(OpenChips(), nullptr);
    ASSERT_TRUE(FramesUntil([this] { return m_chips->GetState() == cGameForm::kWorking; }));
    cLocationCamera& camera = m_hall->GetCamera();
    const cVector3 home = camera.GetPosition();
    camera.SetView({300.0f, 200.0f, 0.0f}, 2.0f, false);
    Frame();
    Frame();
    ASSERT_EQ(camera.GetZoom(), 2.0f);
    ExpectMatrixNear(m_chips->GetTransform().m_localMatrix, m_chips->GetBaseMatrix());
    ExpectMatrixNear(m_chips->GetTransform().m_worldMatrix, m_chips->GetBaseMatrix() * m_hall->GetTransform().m_worldMatrix);

    g_subLocationFadeTime = 1.5f;
    m_chips->m_fadeTime = 1.5f;
    m_chips->Hide();
    EXPECT_EQ(camera.GetZoom(), 1.0f);
    EXPECT_EQ(camera.GetPosition().x, home.x);
    EXPECT_EQ(camera.GetPosition().y, home.y);
    EXPECT_EQ(g_subLocationFadeTime, 0.2f);
    EXPECT_EQ(m_chips->m_fadeTime, 0.2f);
}

TEST_F(MinigameBaseTest, LeavingTheLocationFreesItsLogicAndComingBackReopensTheFormWorkingWithoutAnAppear)
{
    WriteScene("yard", LocationScene("yard", "<object name=\"gate\" tooltip=\"true\"/>"));
    AddScript("yard", "<r><s name=\"startup\"/></r>");
    ASSERT_NE(OpenChips(), nullptr);
    ASSERT_TRUE(FramesUntil([this] { return m_chips->GetState() == cGameForm::kWorking; }));
    ASSERT_TRUE(m_game->RequestLocation("yard", ""));
    ASSERT_TRUE(FramesUntil([this] {
        return !m_game->IsBusy() && m_game->GetLocation() != nullptr && m_game->GetLocation()->GetName() == "yard";
    }));
    EXPECT_EQ(g_currentMinigame, nullptr);

    ASSERT_TRUE(m_game->RequestLocation("hall", ""));
    ASSERT_TRUE(FramesUntil([this] { return m_game->GetFormCache()->IsMinigameActive(); }));
    auto* again = dynamic_cast<MinigameL4Chips*>(m_game->GetFormCache()->GetMinigame("l4_0_minigame"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetState(), cGameForm::kWorking);
    EXPECT_EQ(again->GetTint()[3], 1.0f);
    EXPECT_EQ(g_currentMinigame, again);
    EXPECT_EQ(again->GetRow(0), "333444");
}

TEST_F(MinigameBaseTest, ANonPositiveFadeTimeShowsTheFormOpaqueAtOnce)
{
    ASSERT_NE(OpenChips(), nullptr);
    m_chips->Skip();
    ASSERT_TRUE(FramesUntil([this] { return !m_chips->IsVisible(); }));
    for (float fade : {0.0f, -1.0f}) {
        m_chips->m_fadeTime = fade;
        m_chips->Show();
        Frame();
        EXPECT_EQ(m_chips->GetTint()[3], 1.0f) << fade;
        EXPECT_FALSE(std::isnan(m_chips->GetTransform().m_color[3]));
        m_chips->Skip();
        ASSERT_TRUE(FramesUntil([this] { return !m_chips->IsVisible(); }));
    }
}

// ---- the base alone ------------------------------------------------------------------------------

class MinigameAloneTest : public cMinigameStageTest {
protected:
    // Every minigame of the registry in turn, the first through the hall's "game" command and the
    // others started from the same cache: `check` on the started form, then neither clicks nor
    // two seconds of frames win it, and the skip closes it.
    void PlayEveryMinigameToItsSkip(const std::function<void(const std::string& name, MinigameBase& form)>& check)
    {
        size_t count = 0;
        const cMinigameRow* rows = GetMinigameRows(count);
        ASSERT_GT(count, 0u);
        ASSERT_NE(Open<MinigameBase>(rows[0].name), nullptr);
        for (size_t i = 0; i < count; ++i) {
            const std::string name = rows[i].name;
            SCOPED_TRACE(name);
            MinigameBase* form = m_game->GetFormCache()->GetMinigame(name);
            ASSERT_NE(form, nullptr);
            if (i > 0)
                form->Show();
            check(name, *form);
            for (int click = 0; click < 3; ++click)
                ClickAt(500.0f, 380.0f);
            Run(2.0f);
            EXPECT_FALSE(form->IsWon());
            EXPECT_FALSE(form->IsClosed());
            form->Skip();
            EXPECT_TRUE(FramesUntil([form] { return form->IsClosed(); }));
        }
        EXPECT_EQ(Variable("hall.won"), "win");
        // Skipped, not solved: none reports event 22.
        for (const std::string& line : Reports())
            EXPECT_NE(line.rfind("22 ", 0), 0u) << line;
    }
};

TEST_F(MinigameAloneTest, WithoutAGameTheFormFadesLinearlyCallsNoPanelAndStaysOpenWhenWon)
{
    WriteModel("loose", "<object name=\"fx\" motion=\"clips.still\">" + Clip("end", 0.2f) + "</object>");
    auto* form = new MinigameBase("loose", GetObjectManager()->GetDefaultCamera());
    form->SetEndClip("end");
    form->Show();
    EXPECT_EQ(g_currentMinigame, form);
    GetObjectManager()->Update(0.1f);
    EXPECT_NEAR(form->GetTint()[3], 0.5f, 1e-4f);
    form->Win();
    EXPECT_EQ(Reports(), (std::vector<std::string>{"22 loose"}));
    for (int i = 0; i < 10; ++i)
        GetObjectManager()->Update(0.1f);
    EXPECT_EQ(form->GetState(), cGameForm::kWorking);
    EXPECT_TRUE(Journal().lines.empty());

    // Without a profile nothing is counted; the event still goes out.
    GetProfileManager()->SetCurrentProfile(nullptr, false);
    const int32_t before = MinigamesWon();
    form->SetResult("");
    form->Win();
    EXPECT_EQ(MinigamesWon(), before);
    EXPECT_EQ(Reports().size(), 2u);
    delete form;
    EXPECT_EQ(g_currentMinigame, nullptr);
}

TEST_F(MinigameAloneTest, EveryMinigameWhoseSceneIsMissingIsLoggedAndEndsOnlyBySkipping)
{
    // No scene of its name: with no pieces most win tests would hold at once.
    cLogCapture log;
    PlayEveryMinigameToItsSkip([&log](const std::string& name, MinigameBase& form) {
        EXPECT_TRUE(form.IsSceneMissing());
        EXPECT_TRUE(log.Contains("minigame " + name + ": no scene \"" + name + "\"; it can only be skipped"));
    });
}

// Each minigame's scene there but without its pieces, rings, rows, wings, cards or coins, or
// (the search in a box, the domino) with its pieces but not their goals: most win tests hold for
// none, so each refuses the win with an error line saying why, and only the skip ends it.
TEST_F(MinigameAloneTest, EveryMinigameWhoseSceneLostItsPiecesIsLoggedAndEndsOnlyBySkipping)
{
    // The scenes that keep their pieces; the others hold only a frame.
    const std::map<std::string, std::string> models = {
        {"l1_1_minigame", "<object name=\"lid\" drag=\"true\"/>"},
        {"ce_l1_4_minigame", "<object name=\"lid\" drag=\"true\"/><object name=\"mg_game_box\"/>"},
        {"l5_4_minigame", "<object name=\"domino_0\" top_glyph=\"1\" bottom_glyph=\"2\"/>"
                          "<object name=\"domino_1\" top_glyph=\"2\" bottom_glyph=\"3\"/>"},
    };
    const std::map<std::string, std::string> errors = {
        {"ce_l1_2_paint", "minigame ce_l1_2_paint: no \"pic_1\": nothing to solve; it can only be skipped"},
        {"l1_1_minigame", "minigame l1_1_minigame: no draggable with \"goal\" \"true\": nothing to solve"},
        {"ce_l1_4_minigame", "minigame ce_l1_4_minigame: no draggable with \"goal\" \"true\": nothing to solve"},
        {"l2_2_minigame", "L2 FlyShip Minigame: Bad model!"},
        {"l2_3_minigame", "minigame l2_3_minigame: no pair of \"card_\" children: nothing to solve"},
        {"ce_l2_5_minigame", "minigame ce_l2_5_minigame: no pair of \"card_\" children: nothing to solve"},
        {"minigame_l3_clown", "minigame minigame_l3_clown: no finish cell 'f': nothing to solve"},
        // The chips' lines name the type, which the main chapter's chips leave the base's.
        {"l4_0_minigame", "object: no chip template \"chips/chip_3\""},
        {"ce_l2_3_minigame", "ce_l2_3_minigame: no chip template \"chips/chip_2\""},
        {"l4_1_minigame", "minigame l4_1_minigame: no \"fragment_0\": nothing to solve"},
        {"l4_1_mg_griffin", "minigame l4_1_mg_griffin: fewer than two pairs of \"segment\" (0): nothing to solve"},
        {"l5_4_minigame", "minigame l5_4_minigame: no \"box_<row>_0\" in any row: nothing to solve"},
        {"ce_l2_1_minigame", "minigame ce_l2_1_minigame: no \"domino_0\": nothing to solve"},
        {"l5_3_minigame", "minigame l5_3_minigame: no \"obj_1\" on any \"back_\": nothing to solve"},
        {"l5_2_minigame", "minigame l5_2_minigame: no \"weight_\" child: nothing to solve"},
        {"l6_1_minigame", "minigame l6_1_minigame: no dial (\"sword1\" with \"disk1\", ...): nothing to solve"},
        {"l7_3_minigame", "minigame l7_3_minigame: no \"coin01\" .. \"coin08\": nothing to solve"},
        {"l8_1_minigame", "minigame l8_1_minigame: no ring of two stones or more: nothing to solve"},
        {"l9_3_minigame", "minigame description \"l9_3_minigame_logic\": no description"},
    };
    size_t count = 0;
    const cMinigameRow* rows = GetMinigameRows(count);
    for (size_t i = 0; i < count; ++i) {
        const auto model = models.find(rows[i].name);
        WriteModel(rows[i].name, model != models.end() ? model->second : "<object name=\"frame\"/>");
    }
    cLogCapture log;
    PlayEveryMinigameToItsSkip([&log, &errors](const std::string& name, MinigameBase& form) {
        EXPECT_FALSE(form.IsSceneMissing());
        const auto error = errors.find(name);
        ASSERT_NE(error, errors.end()) << "a minigame the table does not know";
        EXPECT_EQ(log.Count(error->second), 1u);
    });
}

TEST_F(MinigameBaseTest, AfterTheMinigameTheScriptTakesClicksAgain)
{
    AddScript("hall", "<r><s name=\"startup\"><click>"
                      "<set_variables result=\"door\"><item name=\"hall.door\" arg=\"opened\"/></set_variables>"
                      "<game result=\"box\"><item name=\"l4_0_minigame\"/>"
                      "<set_variables result=\"win\"><item name=\"hall.won\" arg=\"win\"/><show><item name=\"box_open\"/>"
                      "<hide><item name=\"box\"/></hide></show></set_variables>"
                      "</game></click></s></r>");
    WriteScene("hall", LocationScene("hall", "<object name=\"box\" tooltip=\"true\"/><object name=\"door\" tooltip=\"true\"/>"
                                             "<object name=\"box_open\"/>"));
    GameMainForm* game = OpenGame("hall");
    ASSERT_TRUE(FramesUntil([game] { return game->GetLocation() != nullptr && game->GetLocation()->GetState() == cGameForm::kWorking; }));
    m_hall = game->GetLocation();
    Run(0.3f);
    ClickBox();
    m_chips = dynamic_cast<MinigameL4Chips*>(m_game->GetFormCache()->GetMinigame("l4_0_minigame"));
    ASSERT_NE(m_chips, nullptr);
    m_chips->Skip();
    ASSERT_TRUE(FramesUntil([this] { return Variable("hall.won") == "win"; }));
    Run(0.5f);
    cLocationForm* hall = m_hall;
    Frame(0.1f, [hall] {
        hall->GetLogic()->SetClickedThisFrame(true);
        hall->GetLogic()->SetClickedPath("door");
    });
    Run(0.3f);
    EXPECT_EQ(Variable("hall.door"), "opened");
}
