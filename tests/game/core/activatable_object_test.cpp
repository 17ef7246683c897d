// The tab control: three tab buttons over their pages, switched by presses through the input
// pass and by SelectTab, with the switch sound, the buttons' clips and the page states.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_form.h"
#include "game/core/activatable_object.h"
#include "game/core/fading_form.h"
#include "game/core/object_animation.h"
#include "tests/engine/objects/control_test_support.h"

namespace {

// Notes "<page> <state>" for every state a page enters.
struct cPageStates {
    std::vector<std::string> lines;
    // The static_cast holds because this callback is set just on the pages AddTab makes. The state
    // is written as its number, and the tests read 0 as hidden, 1 as appearing, 2 as working and 3
    // as disappearing, so "page0 1" means page0 began to appear.
    void On(cGameObject* page)
    {
        lines.push_back(page->GetName() + " " + std::to_string(static_cast<cGameForm*>(page)->GetState()));
    }
    // Empties the list while returning it, so an expectation sees just the states entered since
    // the previous Take.
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

// Collects the indices the control's change callback reports, in order. An empty list proves that
// nobody was told.
struct cChanges {
    std::vector<int32_t> indices;
    void On(int32_t index) { indices.push_back(index); }
};

// Tab buttons: unit squares at x = 0, 2, 4 (and 6 for a fourth), whose clips leave them in place.
constexpr const char* kTabScene = R"(<m><object name="tabs">
  <geometry name="tab0" model="quad" motion="tabs.glow" local="1 0 0 0 1 0 0 0 1 0 0 0">
    <add_motion name="activate" first="0" last="1" length="1"/><add_motion name="deactivate" first="0" last="1" length="1"/></geometry>
  <geometry name="tab1" model="quad" motion="tabs.glow" local="1 0 0 0 1 0 0 0 1 2 0 0">
    <add_motion name="activate" first="0" last="1" length="1"/><add_motion name="deactivate" first="0" last="1" length="1"/></geometry>
  <geometry name="tab2" model="quad" motion="tabs.glow" local="1 0 0 0 1 0 0 0 1 4 0 0">
    <add_motion name="activate" first="0" last="1" length="1"/><add_motion name="deactivate" first="0" last="1" length="1"/></geometry>
  <geometry name="tab3" model="quad" local="1 0 0 0 1 0 0 0 1 6 0 0"/>
</object></m>)";

// Builds three tabs on real buttons of a scene and drives them either through SelectTab or through
// simulated pointer frames. Pages write their states to m_states and the control writes its
// changes to m_changes, so a test can check the order of events as well as the final state.
class TabControlTest : public cControlTest {
protected:
    void SetUp() override
    {
        cControlTest::SetUp();
        // A skip raised in the base SetUp returns from the base alone, so it has to be asked for
        // again here before anything is built on the missing stage.
        if (IsSkipped())
            return;
        // Colour keys only: the clips run without moving the buttons.
        const cQuaternion white{1.0f, 1.0f, 1.0f, 1.0f};
        // The motion file "tabs" holds one track, "glow", with keys at 0 and 1; the scene's
        // buttons name it as "tabs.glow". It must exist before BuildScene runs.
        AddScene("tabs", MotionTrackBytes({cTrackKeys{"glow", {0, 1}, {}, {}, {}, {white, white}}}));
        AddSound("paper");
        m_form = BuildScene(kTabScene, Root());
        m_control = new ActivatableObject("control", m_form);
        m_control->SetSwitchSound("paper");
        m_control->SetChangeCallback(MakeCallback(&m_changes, &cChanges::On));
        // The scene has a fourth button, tab3, that is left out here so that a test can add it
        // later and see which index it gets. It has no motion.
        for (int i = 0; i < 3; ++i)
            AddTab(m_form->FindChild("tab" + std::to_string(i)), "page" + std::to_string(i));
        Pass();  // world matrices for the hit tests
    }
    cFadingForm* AddTab(cGameObject* button, const std::string& pageName)
    {
        auto* page = new cFadingForm(pageName, m_form);
        // Walks the state numbers from kHidden to kDone, so each one in that range reports. The
        // callbacks are set before the control gets the page, so nothing the control does to it
        // goes unnoted.
        for (int32_t state = cGameForm::kHidden; state <= cGameForm::kDone; ++state)
            page->SetStateCallback(state, MakeCallback(&m_states, &cPageStates::On));
        m_control->AddTab(button, page);
        return page;
    }
    cGameForm* Page(int32_t index) const { return m_control->GetTabPage(index); }
    cGameObject* Button(int32_t index) const { return m_control->GetTabButton(index); }
    // A press and a release over the tab button at x = 2 * index.
    void Press(int32_t index) { PressAt(2.0f * static_cast<float>(index) + 0.5f); }
    void PressAt(float x)
    {
        // The first frame brings the pointer over the spot with the button up, so the second is a
        // fresh press there and not a drag from elsewhere. A y of 0.5 is the middle of the unit
        // squares, and index 2 gives x = 4.5, inside the square from 4 to 5.
        Frame(false, x, 0.5f);
        Frame(true, x, 0.5f);
        Frame(false, x, 0.5f);
    }
    static bool AtEnd(cGameObject* button, const std::string& clip)
    {
        // The length test keeps a clip of length zero from passing as finished, since its time of
        // 0 would equal its length.
        return button->GetMotionTime(clip) == button->GetMotionLength(clip) && button->GetMotionLength(clip) > 0.0f;
    }

    cGameObject* m_form = nullptr;
    ActivatableObject* m_control = nullptr;
    // The callbacks made in SetUp and AddTab hold the addresses of these two recorders, so the
    // recorders must outlive the control and the pages.
    cPageStates m_states;
    cChanges m_changes;
};

TEST_F(TabControlTest, TheFirstPageWorksAtOnceAndAPressSwitchesToAnotherTab)
{
    EXPECT_STREQ(m_control->GetType(), "geometry");
    // -1 stands for no current tab, which is the state after tabs are added but none is selected.
    EXPECT_EQ(m_control->GetCurrent(), -1);
    // With false as the second argument the page does not fade: it passes through appearing to
    // working inside this one call, and the button's clip jumps to its end.
    m_control->SelectTab(0, false);
    EXPECT_EQ(m_control->GetCurrent(), 0);
    EXPECT_EQ(Page(0)->GetState(), cGameForm::kWorking);
    EXPECT_TRUE(AtEnd(Button(0), "activate"));
    // Only the activation ran.
    EXPECT_EQ(m_states.Take(), (std::vector<std::string>{"page0 1", "page0 2"}));
    EXPECT_TRUE(m_changes.indices.empty()) << "SelectTab tells nobody";

    m_sounds.Clear();
    Press(2);
    EXPECT_EQ(m_control->GetCurrent(), 2);
    EXPECT_EQ(m_sounds.Lines(), std::vector<std::string>{"PlaySound paper loop 0 time 0 volume 1"});
    EXPECT_EQ(m_changes.indices, std::vector<int32_t>{2});
    EXPECT_EQ(Page(0)->GetState(), cGameForm::kDisappear);
    EXPECT_EQ(Page(2)->GetState(), cGameForm::kAppear);
    EXPECT_TRUE(Button(0)->IsMotionPlaying("deactivate"));
    EXPECT_TRUE(Button(2)->IsMotionPlaying("activate"));
    // The order matters as well: the old page starts to leave before the new one starts to appear.
    EXPECT_EQ(m_states.Take(), (std::vector<std::string>{"page0 3", "page2 1"}));
    // Half a second in steps of 0.1 s is enough for both fades. The page that left by fading ends
    // in kDone, while one deactivated without animation ends in kHidden.
    for (int i = 0; i < 5; ++i)
        Pass(0.1f);
    EXPECT_EQ(Page(0)->GetState(), cGameForm::kDone);
    EXPECT_EQ(Page(2)->GetState(), cGameForm::kWorking);
}

TEST_F(TabControlTest, APressOnTheActiveTabADisabledOrHiddenButtonOrBetweenButtonsChangesNothing)
{
    m_control->SelectTab(0, false);
    Button(1)->SetEnabled(false);
    Button(2)->SetVisible(false);
    // Drops the states and sounds of the setup, so the checks after the loop concern the presses
    // alone.
    m_states.Take();
    m_sounds.Clear();
    // In order: the active tab, the disabled button, the hidden button, the gaps from 1 to 2 and
    // from 3 to 4, and a point beyond the last square, which ends at 7.
    for (float x : {0.5f, 2.5f, 4.5f, 1.5f, 3.5f, 9.0f}) {
        SCOPED_TRACE(x);
        PressAt(x);
        EXPECT_EQ(m_control->GetCurrent(), 0);
    }
    EXPECT_TRUE(m_sounds.Lines().empty());
    EXPECT_TRUE(m_changes.indices.empty());
    EXPECT_TRUE(m_states.Take().empty());
    EXPECT_EQ(Page(0)->GetState(), cGameForm::kWorking);
}

TEST_F(TabControlTest, ATabWithoutButtonOrPageDoesNotExistSoTheNextTakesItsIndex)
{
    m_control->AddTab(nullptr, new cFadingForm("lost_page", m_form));
    m_control->AddTab(Button(0), nullptr);
    cFadingForm* fourth = AddTab(m_form->FindChild("tab3"), "page3");
    // Three tabs from SetUp plus this one make 4. Had either incomplete call taken a slot, the
    // count would be higher and page3 would not sit at index 3.
    EXPECT_EQ(m_control->GetTabCount(), 4);
    EXPECT_EQ(Page(3), fourth);
    Pass();
    m_control->SelectTab(0, false);
    Press(3);
    EXPECT_EQ(m_control->GetCurrent(), 3);
    EXPECT_EQ(m_changes.indices, std::vector<int32_t>{3});
    // A press switches with animation, so the new page is still appearing right after it.
    EXPECT_EQ(fourth->GetState(), cGameForm::kAppear);
}

TEST_F(TabControlTest, SelectTabRunsThroughBothStepsAndLeavesIndicesOutsideTheTabsAlone)
{
    m_control->SelectTab(1, false);
    m_states.Take();
    // The same index: deactivated, then activated again.
    m_control->SelectTab(1, false);
    // All four states come from a single call, which shows that selecting the current tab again is
    // not skipped as a press on it is.
    EXPECT_EQ(m_states.Take(), (std::vector<std::string>{"page1 3", "page1 0", "page1 1", "page1 2"}));
    EXPECT_EQ(Page(1)->GetState(), cGameForm::kWorking);

    // Unanimated, a deactivated page is hidden at once and its button's clip at its end.
    m_control->SelectTab(2, false);
    EXPECT_EQ(Page(1)->GetState(), cGameForm::kHidden);
    EXPECT_FALSE(Page(1)->IsVisible());
    EXPECT_TRUE(AtEnd(Button(1), "deactivate"));
    EXPECT_EQ(Page(2)->GetState(), cGameForm::kWorking);
    m_states.Take();

    // Outside the tabs: nothing at all.
    for (int32_t index : {3, 4, -2}) {
        // Valid indices are 0 to 2, so 3 is the first one past the end. -2 lies below the -1 that
        // means no tab, and must not be taken for it.
        SCOPED_TRACE(index);
        m_control->SelectTab(index, true);
        m_control->SetTabActive(index, false, false);
        m_control->SetTabActive(index, true, true);
        EXPECT_EQ(m_control->GetCurrent(), 2);
        EXPECT_TRUE(m_states.Take().empty());
    }
    EXPECT_EQ(Page(2)->GetState(), cGameForm::kWorking);

    // -1 only deactivates.
    m_control->SelectTab(-1, true);
    EXPECT_EQ(m_control->GetCurrent(), -1);
    // Animated, the page has just begun to disappear when the call returns, so state 3 stands
    // alone; the unanimated call above also reached 0 at once.
    EXPECT_EQ(m_states.Take(), std::vector<std::string>{"page2 3"});
}

}  // namespace
