/*
 * Tests the hint object of the game panel on a strip panel written in code, with a button and a
 * mascot added to it. A test opens the panel, sets profile, cheat or strip state, calls the hint
 * directly or moves the pointer, then steps time and reads the result from the button, the strip,
 * the arrow, the search effect or the recorded sounds. The mascot decides whether the button is
 * enabled. Pending actions need updates to run their course, so checks on arrow and effect come
 * after steps.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/property_set.h"
#include "engine/objects/cheat_manager.h"
#include "engine/sound/sound_player.h"
#include "game/core/game_profile.h"
#include "game/core/minigame_registry.h"
#include "game/panel/game_hint.h"
#include "game/panel/game_panel.h"
#include "platform/window/key_codes.h"
#include "tests/game/panel/panel_test_support.h"

namespace {

// The strip panel with the button "hint" (its "text", a plain object that keeps the key) and "bird" on "inv_panel",
// whose "hint_reload" is stretched to the recharge and "hint_activate" lasts 1 s.
std::string HintPanel()
{
    std::string xml = StripPanel();
    const std::string bird = "<object name=\"bird\" motion=\"strip.scroll\">"
                             "<add_motion name=\"hint_reload\" first=\"0\" last=\"1\" length=\"1\"/>"
                             "<add_motion name=\"hint_activate\" first=\"1\" last=\"2\" length=\"1\"/></object>";
    // The bird goes in ahead of "cut_frame". If StripPanel() lost that object, find would return
    // npos and insert would throw, so a changed model shows up at once.
    xml.insert(xml.find("<object name=\"cut_frame\">"), bird);
    // The last "</m>", 4 characters long, closes the model. It is swapped for the button followed
    // by a new "</m>", which makes "hint" a top-level object.
    xml.replace(xml.rfind("</m>"), 4, "<object name=\"hint\"><object name=\"text\"/></object></m>");
    return xml;
}

class GameHintTest : public cPanelTest {
protected:
    void SetUp() override
    {
        cPanelTest::SetUp();
        if (IsSkipped())
            return;
        AddSound("hint");
        // The scene of the search effect, which must exist before a test opens the panel. Its
        // motion "hint" is the one the pointing tests look for.
        AddXmlScene("ispy_hint_effect", "<m><object name=\"fx\" motion=\"strip.scroll\">"
                                        "<add_motion name=\"hint\" first=\"0\" last=\"1\" length=\"1\"/></object></m>");
    }
    void TearDown() override
    {
        // The cheat flags are reached through a global getter, so a test that sets them would
        // otherwise change the recharge time and the H key for the next one.
        GetCheatManager()->SetEnabled(false, false, false);
        cPanelTest::TearDown();
    }
    cGameHint& Hint() { return m_panel->GetHint(); }
    cGameObject* Button() { return m_panel->FindDescendant("hint"); }
    // Reads the text key kept on the button's child, not a translated string, so the result does
    // not depend on a language.
    std::string Caption() { return GetPropertyValue(Button()->FindByPath("text")->GetProperties(), "text_id"); }
};

TEST_F(GameHintTest, TheRechargeFollowsTheProfileAndCheatModeAndTheButtonTheMascot)
{
    ASSERT_NE(OpenPanel(HintPanel()), nullptr);
    GamePanelMascot* mascot = m_panel->GetMascot();
    EXPECT_EQ(mascot->GetRechargeTime(), 60.0f);
    EXPECT_TRUE(mascot->IsReady()) << "ready at construction";
    Step(0.1f);
    EXPECT_TRUE(Button()->IsEnabled());
    EXPECT_EQ(Caption(), "hint");

    GetCurrentGameProfile()->m_helpDeclined = true;
    Hint().SetRechargeTime();
    EXPECT_EQ(mascot->GetRechargeTime(), 120.0f);
    // The profile still has the help declined here, so 5 s instead of 120 s shows that cheat mode
    // goes before the profile.
    GetCheatManager()->SetEnabled(true, false, false);
    Hint().SetRechargeTime();
    EXPECT_EQ(mascot->GetRechargeTime(), 5.0f);

    // Activating uses up the readiness, which gives the H key something to restore below.
    mascot->Activate();
    Step(0.1f);
    EXPECT_FALSE(Button()->IsEnabled()) << "exactly while ready";
    // H in cheat mode makes it ready; without cheat mode nothing.
    GetCheatManager()->SetEnabled(false, false, false);
    Tap(KEY_H);
    EXPECT_FALSE(mascot->IsReady());
    GetCheatManager()->SetEnabled(true, false, false);
    Tap(KEY_H);
    EXPECT_TRUE(mascot->IsReady());
    EXPECT_TRUE(Button()->IsEnabled());

    auto* minigame = new MinigameBase("mg", Root());
    g_currentMinigame = minigame;
    // A step of no time is enough: the caption follows g_currentMinigame in the update and waits
    // for no clip.
    Step(0.0f);
    EXPECT_EQ(Caption(), "skip_movie");
    // Clearing the global checks the way back to "hint" and also keeps the pointer out of later
    // tests.
    g_currentMinigame = nullptr;
    Step(0.0f);
    EXPECT_EQ(Caption(), "hint");
}

TEST_F(GameHintTest, ThePointerOverTheButtonKeepsTheStripHoveredThroughItsPass)
{
    ASSERT_NE(OpenPanel(HintPanel()), nullptr);
    SetSquare(Button(), 900.0f, 100.0f, 50.0f);
    PointAt(925.0f, 125.0f);
    Step(0.0f);
    EXPECT_TRUE(Strip().IsHovered());
    PointAt(5.0f, 500.0f);
    Step(0.0f);
    EXPECT_FALSE(Strip().IsHovered());
}

TEST_F(GameHintTest, PointingPlacesTheSearchEffectAndShowsItOnTheSecondUpdate)
{
    ASSERT_NE(OpenPanel(HintPanel()), nullptr);
    cGameObject* effect = Hint().GetIspyEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetParent(), m_panel);
    EXPECT_FALSE(effect->IsEnabled());
    m_sounds.Clear();
    Hint().PointAt(3, {1.0f, 2.0f, 3.0f}, "");
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "hint"), 0u) << "kind 3 does nothing";

    // The sounds were cleared before the kind 3 call, so the one "hint" counted below comes from
    // this call.
    Hint().PointAt(2, {100.0f, 200.0f, -30.0f}, "");
    EXPECT_EQ(Hint().GetPendingAction(), 2);
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "hint"), 1u);
    // The x and y come from the point, the depth does not: (100, 200, -30) ends at (100, 200,
    // -800). The z axis is scaled to 0.1 while x and y keep 1.
    const cMatrix& world = effect->GetTransform().m_worldMatrix;
    EXPECT_NEAR(world.m[0], 1.0f, 1e-4f);
    EXPECT_NEAR(world.m[5], 1.0f, 1e-4f);
    EXPECT_NEAR(world.m[10], 0.1f, 1e-4f);
    EXPECT_NEAR(world.m[12], 100.0f, 1e-3f);
    EXPECT_NEAR(world.m[13], 200.0f, 1e-3f);
    EXPECT_NEAR(world.m[14], -800.0f, 1e-3f);
    EXPECT_EQ(effect->GetSort(), 0);
    Step(0.1f);
    EXPECT_FALSE(effect->IsMotionPlaying("hint"));
    Step(0.1f);
    EXPECT_TRUE(effect->IsVisible());
    EXPECT_TRUE(effect->IsMotionPlaying("hint")) << "on the second update after";
}

// A search's item held in the strip: the strip scrolls back when its slot is out of view, and the
// slot, not the effect, is what is pointed at.
TEST_F(GameHintTest, PointingAtAnItemOutOfViewScrollsTheStripBack)
{
    ASSERT_NE(OpenPanel(HintPanel()), nullptr);
    for (const char* item : {"a", "b", "c", "d", "e", "f", "g", "h", "key"})
        Add(item);
    Step();
    ASSERT_EQ(Strip().GetScrollPosition(), 0);
    Hint().PointAt(2, {100.0f, 200.0f, -30.0f}, "a");
    EXPECT_EQ(Strip().GetScrollPosition(), 0) << "in view";
    // "key" is the ninth item, index 8, and lies just out of view at position 0, so one scroll
    // step is enough to bring it in.
    Hint().PointAt(2, {100.0f, 200.0f, -30.0f}, "key");
    EXPECT_EQ(Strip().GetScrollPosition(), 1);
    // Two updates, the number after which the effect plays when a free point is given, so the
    // check would catch it starting here.
    Step(0.1f);
    Step(0.1f);
    EXPECT_FALSE(Hint().GetIspyEffect()->IsVisible() && Hint().GetIspyEffect()->IsMotionPlaying("hint"));
}

TEST_F(GameHintTest, ANeededItemInTheStripGetsTheArrowWhichSelectingItHides)
{
    ASSERT_NE(OpenPanel(HintPanel()), nullptr);
    for (const char* item : {"a", "b", "c", "d", "e", "f", "g", "h", "key"})
        Add(item);
    Step();
    // In a target of kind 10 the item to use is in m_second: "key" becomes the hinted item, while
    // "door" is where it is needed.
    cHintTarget target;
    target.m_kind = 10;
    target.m_name = "door";
    target.m_second = "key";
    m_sounds.Clear();
    Hint().ApplyResult(target);
    EXPECT_EQ(Hint().GetPendingAction(), 4);
    EXPECT_EQ(Strip().GetHintedItem(), "key");
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "hint"), 1u);
    cGameObject* arrow = m_panel->FindDescendant("hint_arrow");
    // The action runs over several updates. The arrow is in place once the pending action is back
    // to 0.
    ASSERT_TRUE(StepUntil([this] { return Hint().GetPendingAction() == 0; }, 0.1f));
    EXPECT_TRUE(arrow->IsVisible());
    EXPECT_TRUE(arrow->IsMotionPlaying("arrow"));
    // The arrow takes the slot's x and y but not its rotation. Its depth is left unchecked.
    const cVector3 slot = Strip().FindSlot("key")->GetTransform().m_worldMatrix.GetTranslation();
    const cMatrix& world = arrow->GetTransform().m_worldMatrix;
    EXPECT_NEAR(world.m[0], 1.0f, 1e-4f) << "identity rotation";
    EXPECT_NEAR(world.m[1], 0.0f, 1e-4f);
    EXPECT_NEAR(world.m[12], slot.x, 1e-3f);
    EXPECT_NEAR(world.m[13], slot.y, 1e-3f);

    Hint().SetHintItem("a");
    EXPECT_FALSE(arrow->IsMotionPlaying("hide_arrow")) << "another item: nothing";
    Hint().SetHintItem("key");
    EXPECT_TRUE(arrow->IsMotionPlaying("hide_arrow"));
}

// A switch of location must not bring back the old hint's arrow or its points.
TEST_F(GameHintTest, ResetForgetsThePendingActionAndTheHintPoints)
{
    ASSERT_NE(OpenPanel(HintPanel()), nullptr);
    Add("key");
    Step();
    cHintTarget target;
    target.m_kind = 10;
    target.m_name = "door";
    target.m_second = "key";
    Hint().ApplyResult(target);
    Hint().AddHintPoint({1.0f, 2.0f, 3.0f}, 0.5f);
    Hint().AddHintPointForObject("door", "gamehint_effect_all", 0.5f, "");
    Hint().Reset();
    EXPECT_EQ(Hint().GetPendingAction(), 0);
    EXPECT_EQ(Hint().GetHintPointCount(), 0u);
    // 20 steps of 0.1 s make 2 s, time enough for an action that survived the reset to bring up
    // the arrow.
    for (int i = 0; i < 20; ++i)
        Step(0.1f);
    EXPECT_FALSE(m_panel->FindDescendant("hint_arrow")->IsMotionPlaying("arrow"));
}

}  // namespace
