// The hint button in the real game, pressed through the headless window in cheat mode (a 5 s
// recharge): hall's script waits for a click on "box", which takes the key and switches to an
// empty state. A press lights the box's middle while the mascot recharges, a second one over the running
// effect adds none, the recharge survives the main menu, and with nothing left the heroine says so.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/cheat_manager.h"
#include "engine/profiles/profile_manager.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/object_animation.h"
#include "game/core/play_statistics.h"
#include "game/core/scene_helpers.h"
#include "game/core/screen_manager.h"
#include "game/dialogue/dialog_manager.h"
#include "game/panel/game_panel.h"
#include "tests/game/main/game_main_test_support.h"

namespace {

// The strip with the mascot's "bird" on "inv_panel" (a 1 s "hint_reload" stretched to the
// recharge, "hint_ready" 0.2 s, "hint_activate" 0.5 s) and the button "hint" left of it.
std::string HintPanelModel()
{
    std::string xml = StripPanelModel();
    const std::string bird = "<object name=\"bird\" motion=\"anim.move\">"
                             "<add_motion name=\"hint_reload\" first=\"0\" last=\"1\" length=\"1\"/>"
                             "<add_motion name=\"hint_ready\" first=\"1\" last=\"2\" length=\"0.2\"/>"
                             "<add_motion name=\"hint_activate\" first=\"2\" last=\"3\" length=\"0.5\"/>"
                             "<add_motion name=\"hint_ready_loop\" first=\"0\" last=\"1\" length=\"0.5\"/></object>";
    const std::string inv = "<object name=\"inv_panel\">";
    xml.insert(xml.find(inv) + inv.size(), bird);
    xml.replace(xml.rfind("</m>"), 4, "<button name=\"hint\" model=\"box.dummy\" local=\"1 0 0 0 1 0 0 0 1 0 200 0\">"
                                      "<object name=\"text\"/></button></m>");
    return xml;
}

class HintGameTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        if (IsSkipped())
            return;
        WriteRoot("localization.en/strings.xml",
                  "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\"><group name=\"default\">"
                  "<phrase name=\"game_title\" text=\"Probe Title\"/></group></group><group name=\"ask\">"
                  "<group name=\"hint\"><phrase name=\"exitkp\" text=\"Nothing to do here.\"/></group></group>"
                  "</group></group></group></s>");
        WriteRoot("data/gamepanel.rscene", HintPanelModel());
        WriteStripModels();
        WriteRoot("data/gamehint_effect_all.rscene", "<m><object name=\"fx\" motion=\"anim.move\">"
                                                     "<add_motion name=\"hint\" first=\"0\" last=\"3\" length=\"10\"/>"
                                                     "</object></m>");
        WriteRoot("data/hall.rscene", "<m><object name=\"hall\">" + BoxAt("box", 300, 400) + "</object></m>");
        WriteRoot("data/hall.xml", "<r><s name=\"startup\"><click><addinventory result=\"box\"><item name=\"key\"/>"
                                   "<state name=\"empty\"/></addinventory></click></s><s name=\"empty\"/></r>");
    }
    void TearDown() override
    {
        if (m_main)
            m_main->ShutDown();
        cGameMainTest::TearDown();
    }

    static cGamePanel* Panel() { return GetCurrentGamePanel(); }
    static cGameObject* Button() { return Panel()->FindDescendant("hint"); }
    static std::vector<cGameObject*> Effects()
    {
        std::vector<cGameObject*> found;
        for (const auto& child : CurrentLocation()->GetChildren())
            if (child->GetName() == "gamehint_effect_all" && !child->IsPendingDelete())
                found.push_back(child.get());
        return found;
    }
    // A press and a release inside the object's 100-unit square.
    void Click(cGameObject* object)
    {
        const cVector3 at = CurrentWorldMatrix(object).GetTranslation();
        MovePointerTo({at.x + 50.0f, at.y + 50.0f, 0.0f});
        Press(true);
        Press(false);
    }
    static int32_t HintsCounted() { return GetPlayStatistics()->GetRecord().counters[4]; }
    // A press on "hint", until the press has been counted (the window hands the release on
    // within a few frames).
    bool PressHint()
    {
        const int32_t before = HintsCounted();
        Click(Button());
        return FramesUntil([before] { return HintsCounted() > before; });
    }
    bool ButtonEnabledAgain()
    {
        return FramesUntil([] { return Button()->IsEnabled(); }, 0.1f);
    }
};

}  // namespace

TEST_F(HintGameTest, ThePressLightsTheAwaitedObjectRechargesAndEndsWithTheHeroinesLine)
{
    GetCheatManager()->SetEnabled(true, false, false);
    ASSERT_TRUE(Start("-location hall"));
    ASSERT_TRUE(InLocation("hall"));
    ASSERT_EQ(Panel()->GetMascot()->GetRechargeTime(), 5.0f);
    ASSERT_TRUE(Button()->IsEnabled());

    ASSERT_TRUE(PressHint());
    std::vector<cGameObject*> effects = Effects();
    ASSERT_EQ(effects.size(), 1u);
    cObjectRef<cGameObject> effect(effects[0]);
    // On the middle of the box's square, not on the corner its place is.
    const cVector3 box = CurrentWorldMatrix(CurrentLocation()->FindObject("box")).GetTranslation();
    EXPECT_NEAR(CurrentWorldMatrix(effect.Get()).GetTranslation().x, box.x + 50.0f, 1e-3f);
    EXPECT_NEAR(CurrentWorldMatrix(effect.Get()).GetTranslation().y, box.y + 50.0f, 1e-3f);
    Frame();
    EXPECT_TRUE(IsObjectAnimationPlaying(effect.Get(), "hint"));
    EXPECT_TRUE(IsObjectAnimationPlaying(Panel()->FindDescendant("bird"), "hint_activate"));
    EXPECT_FALSE(Button()->IsEnabled());
    EXPECT_EQ(HintsCounted(), 1);

    // Ready again after the activation and the 5 s; the box's effect still runs: none added.
    ASSERT_TRUE(ButtonEnabledAgain());
    ASSERT_NE(effect.Get(), nullptr);
    ASSERT_TRUE(PressHint());
    EXPECT_EQ(Effects().size(), 1u);
    EXPECT_EQ(HintsCounted(), 2);
    ASSERT_TRUE(FramesUntil([&effect] { return effect.Get() == nullptr || effect->IsPendingDelete(); }, 0.1f));

    // The main menu and back while it recharges: the new panel's mascot goes on from there.
    ASSERT_FALSE(Button()->IsEnabled());
    GetScreenManager()->ShowMainMenu();
    ASSERT_TRUE(FramesUntil([] { return GetCurrentGamePanel() == nullptr && !GetScreenManager()->IsSwitching(); }));
    const std::string saved = GetCurrentGameProfile()->FindVariable("gpanel.__hint_state");
    ASSERT_EQ(saved.substr(0, 1), "f");
    GetScreenManager()->StartGame("hall");
    // The new panel may be built at the old one's address: wait for a panel at all.
    ASSERT_TRUE(FramesUntil([] { return Panel() != nullptr; }));
    ASSERT_TRUE(InLocation("hall"));
    EXPECT_EQ(Panel()->GetMascot()->GetState(), 1);
    EXPECT_GE(Panel()->FindDescendant("bird")->GetMotionProgress("hint_reload"), std::stof(saved.substr(1)));
    EXPECT_FALSE(Button()->IsEnabled());

    // Nothing left once the box is taken: the heroine says so.
    Click(CurrentLocation()->FindObject("box"));
    ASSERT_TRUE(FramesUntil([] { return Panel()->GetInventory().FindSlot("key") != nullptr; }));
    ASSERT_TRUE(ButtonEnabledAgain());
    ASSERT_TRUE(PressHint());
    auto* dialog = dynamic_cast<cDialogManager*>(GetGameMainForm()->GetDialogManager());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetCurrentName(), "exitkp");
    ASSERT_EQ(dialog->GetQueue().size(), 1u);
    EXPECT_EQ(dialog->GetQueue()[0].speaker, "heroine");
    EXPECT_EQ(dialog->GetQueue()[0].text, L"Nothing to do here.");
    EXPECT_EQ(HintsCounted(), 3);
}

// The game screen's loader builds the panel and its hint while the main thread switches players
// (a switch deletes the profile object): the hint takes the help choice the main thread read when
// it opened the game's slot, never the profile. Here the player who declined the help is current
// then, and the other one from right after the loader has started.
TEST_F(HintGameTest, TheHintBuiltOnTheLoaderTakesTheHelpChoiceReadOnTheMainThread)
{
    ASSERT_TRUE(Start("-location hall"));
    ASSERT_TRUE(InLocation("hall"));
    cProfileManager* profiles = GetProfileManager();
    ASSERT_NE(GetCurrentGameProfile(), nullptr);
    GetCurrentGameProfile()->m_helpDeclined = true;
    ASSERT_TRUE(profiles->CreateProfile(L"Bea"));
    cScreenManager* screens = GetScreenManager();
    screens->ShowMainMenu();
    ASSERT_TRUE(FramesUntil([screens] { return screens->IsMainMenuWorking(); }));

    // Queued while the switch runs, so that one of them follows the request that opens the slot
    // in the same update: that one selects the other player while the loader builds.
    struct cSwitcher {
        cScreenManager* screens;
        bool switched = false;
        void OnBatch(cGameObject*)
        {
            if (!switched && !screens->IsSwitching() && GetGameMainForm() == nullptr)
                switched = GetProfileManager()->SelectProfile(L"Bea");
        }
    } switcher{screens};
    screens->StartGame("hall");
    ASSERT_TRUE(FramesUntil([&] {
        if (screens->IsSwitching())
            GetObjectManager()->AttachLater(nullptr, nullptr, MakeCallback(&switcher, &cSwitcher::OnBatch));
        return IsWorkingAt("hall");
    }));
    ASSERT_TRUE(switcher.switched);
    EXPECT_FALSE(GetCurrentGameProfile()->m_helpDeclined);
    EXPECT_EQ(Panel()->GetMascot()->GetRechargeTime(), 120.0f);
}
