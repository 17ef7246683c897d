#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_check_box.h"
#include "engine/objects/game_focus_group.h"
#include "engine/objects/game_menu_item.h"
#include "engine/objects/game_radio.h"
#include "tests/engine/objects/control_test_support.h"

namespace {

constexpr float kOff = 50.0f;

using tOffset = std::pair<float, float>;

class ChoiceTest : public cControlTest {
protected:
    // A control of type T on the unit square placed at (x, 0), watched for "on_click".
    template <class T>
    T* Make(const std::string& name, float x = 0.0f, cGameObject* parent = nullptr)
    {
        auto* control = new T(name, parent != nullptr ? parent : Root());
        control->SetModel("quad");
        control->GetTransform().m_localMatrix.MakeTranslation({x, 0.0f, 0.0f});
        control->GetTransform().m_worldDirty = true;
        m_events.Watch(control, {"on_click"});
        return control;
    }
    // Press over (x, 0.5), then release at (releaseX, 0.5).
    void Click(float x, float releaseX)
    {
        Frame(false, x, 0.5f);
        Frame(true, x, 0.5f);
        Frame(true, releaseX, 0.5f);
        Frame(false, releaseX, 0.5f);
    }
};

TEST_F(ChoiceTest, CheckBoxAndRadioLooksAreTheEightCells)
{
    // checked, enabled, armed, hovered -> offset; the first matching row of each half wins.
    struct cCase {
        bool checked, enabled, armed, hovered;
        tOffset offset;
    };
    const cCase cases[] = {
        {false, true, false, false, {0.0f, 0.0f}},   {false, true, false, true, {0.25f, 0.0f}},
        {false, true, true, true, {0.5f, 0.0f}},     {true, true, false, false, {0.75f, 0.0f}},
        {true, true, false, true, {0.0f, 0.5f}},     {true, true, true, true, {0.25f, 0.5f}},
        {false, false, false, false, {0.5f, 0.5f}},  {true, false, false, false, {0.75f, 0.5f}},
        {false, false, true, true, {0.5f, 0.5f}},
    };
    auto* box = Make<cGameCheckBox>("box");
    EXPECT_STREQ(box->GetType(), "checkbox");
    for (const cCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.checked << c.enabled << c.armed << c.hovered);
        box->SetEnabled(true);
        SetPropertyValue(box->GetProperties(), "checked", c.checked ? "true" : "false");
        Frame(false, c.hovered ? 0.5f : kOff, 0.5f);
        if (c.armed)
            Frame(true, 0.5f, 0.5f);
        EXPECT_EQ(box->IsArmed(), c.armed);
        EXPECT_EQ(box->IsHovered(), c.hovered);
        box->SetEnabled(c.enabled);
        EXPECT_EQ(Offset(box->GetModelRenderObject()), c.offset);
        box->SetEnabled(true);
        Frame(false, kOff, 0.5f);
    }
    // A radio shares the look; a checked one does not arm.
    auto* radio = Make<cGameRadio>("radio", 2.0f);
    SetPropertyValue(radio->GetProperties(), "radio", "true");
    Frame(false, 2.5f, 0.5f);
    Frame(true, 2.5f, 0.5f);
    EXPECT_FALSE(radio->IsArmed());
    EXPECT_EQ(Offset(radio->GetModelRenderObject()), tOffset(0.0f, 0.5f));
}

TEST_F(ChoiceTest, ACheckBoxTogglesOnAClickOverIt)
{
    auto* box = Make<cGameCheckBox>("box");
    Click(0.5f, 0.5f);
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ(GetPropertyValue(box->GetProperties(), "checked"), "true");
    EXPECT_EQ(m_events.Take(), (std::vector<std::string>{"on_click box"}));

    // Set to what it is: nothing. Changed: one "on_click".
    SetPropertyValue(box->GetProperties(), "checked", "true");
    EXPECT_TRUE(m_events.Take().empty());
    SetPropertyValue(box->GetProperties(), "checked", "false");
    EXPECT_EQ(m_events.Take(), (std::vector<std::string>{"on_click box"}));

    // Pressed, left with the button held, released outside: no toggle.
    Click(0.5f, kOff);
    EXPECT_FALSE(box->IsChecked());
    EXPECT_TRUE(m_events.Take().empty());

    // A release it never saw (disabled meanwhile) leaves it unarmed: a later press elsewhere
    // released over it does not toggle.
    Frame(false, 0.5f, 0.5f);
    Frame(true, 0.5f, 0.5f);
    EXPECT_TRUE(box->IsArmed());
    box->SetEnabled(false);
    Frame(false, 0.5f, 0.5f);
    box->SetEnabled(true);
    Frame(true, kOff, 0.5f);
    Frame(true, 0.5f, 0.5f);
    Frame(false, 0.5f, 0.5f);
    EXPECT_FALSE(box->IsChecked());
    EXPECT_TRUE(m_events.Take().empty());
}

TEST_F(ChoiceTest, CheckingARadioUnchecksItsCheckedSibling)
{
    auto* a = Make<cGameRadio>("a", 0.0f);
    auto* b = Make<cGameRadio>("b", 2.0f);
    auto* c = Make<cGameRadio>("c", 4.0f);
    auto* other = new cGameObject("other", Root());
    EXPECT_STREQ(a->GetType(), "radio");
    SetPropertyValue(a->GetProperties(), "checked", "true");
    m_events.Take();

    Click(2.5f, 2.5f);
    EXPECT_EQ(m_events.Take(), (std::vector<std::string>{"on_click a", "on_click b"}));
    EXPECT_FALSE(a->IsChecked());
    EXPECT_TRUE(b->IsChecked());
    EXPECT_FALSE(c->IsChecked());
    EXPECT_EQ(GetPropertyValue(other->GetProperties(), "radio"), "false");  // merely stored

    // Clicking the checked one does nothing.
    Click(2.5f, 2.5f);
    EXPECT_TRUE(b->IsChecked());
    EXPECT_TRUE(m_events.Take().empty());

    // A radio without a parent changes alone.
    cGameRadio lone("lone", nullptr);
    lone.SetChecked(true);
    EXPECT_TRUE(lone.IsChecked());
    EXPECT_TRUE(b->IsChecked());
}

// ---- menu items -------------------------------------------------------------------------------

TEST_F(ChoiceTest, SelectingAMenuItemHidesTheOthersSelections)
{
    std::vector<cGameMenuItem*> items;
    for (int i = 0; i < 3; ++i) {
        auto* item = Make<cGameMenuItem>("item" + std::to_string(i), 2.0f * i);
        new cGameObject("selection", item);
        item->OnLoaded();
        items.push_back(item);
    }
    EXPECT_STREQ(items[0]->GetType(), "menu_item");
    // "play" has no child "selection": its sibling "play_selection" is the one.
    auto* playSelection = new cGameObject("play_selection", Root());
    auto* play = Make<cGameMenuItem>("play", 6.0f);
    play->OnLoaded();
    EXPECT_EQ(play->GetSelectionObject(), playSelection);
    EXPECT_FALSE(playSelection->IsVisible());

    const auto shown = [&] {
        std::vector<bool> visible;
        for (cGameMenuItem* item : items)
            visible.push_back(item->GetSelectionObject()->IsVisible());
        visible.push_back(playSelection->IsVisible());
        return visible;
    };
    SetPropertyValue(items[0]->GetProperties(), "checked", "true");
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, false}));
    EXPECT_TRUE(m_events.Take().empty());  // no "on_click"

    // A release over an item selects it, whatever the press.
    Frame(true, kOff, 0.5f);
    Frame(true, 2.5f, 0.5f);
    Frame(false, 2.5f, 0.5f);
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(GetPropertyValue(items[0]->GetProperties(), "menu_select"), "false");
    EXPECT_EQ(m_events.Take(), (std::vector<std::string>{"on_click item1"}));
    Frame(false, 6.5f, 0.5f);
    Frame(true, 6.5f, 0.5f);
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false, false}));  // a press shows nothing
    Frame(false, 6.5f, 0.5f);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, true}));

    // A deleted selection object leaves the item without one; a top-level item changes alone.
    delete playSelection;
    EXPECT_EQ(play->GetSelectionObject(), nullptr);
    SetPropertyValue(play->GetProperties(), "menu_select", "false");
    cGameMenuItem lone("lone", nullptr);
    lone.OnLoaded();
    lone.SetSelected(true);
    EXPECT_TRUE(lone.IsSelected());
    EXPECT_FALSE(items[1]->IsSelected() || play->IsSelected());

    // Outlines as the clickable base's.
    GetObjectManager()->SetShowOutlines(true);
    Pass();
    EXPECT_EQ(items[0]->GetDrawMode(), 2);
    GetObjectManager()->SetShowOutlines(false);
    Pass();
    EXPECT_EQ(items[0]->GetDrawMode(), 0);
}

// ---- focus groups -----------------------------------------------------------------------------

// Children note the looks started on them ("<look> <name>") and "on_click" ("click <name>").
class FocusGroupTest : public ChoiceTest {
protected:
    cGameFocusGroup* MakeGroup(int children)
    {
        auto* group = new cGameFocusGroup("group", Root());
        EXPECT_STREQ(group->GetType(), "focus_group");
        for (int i = 0; i < children; ++i)
            new cGameObject("child" + std::to_string(i), group);
        group->SetEventHandler("on_set_focus", MakeCallback(this, &FocusGroupTest::OnSetFocus));
        return group;
    }
    void OnSetFocus(cGameObject* child) { m_focusLines.push_back("focus " + child->GetName()); }
    static std::string FocusName(cGameFocusGroup* group)
    {
        return group->GetFocused() != nullptr ? group->GetFocused()->GetName() : "none";
    }

    std::vector<std::string> m_focusLines;
};

TEST_F(FocusGroupTest, ListModeWalksTheFocusableChildren)
{
    auto* group = MakeGroup(3);
    SetPropertyValue(group->GetChildren()[2]->GetProperties(), "not_focused", "true");
    SetPropertyValue(group->GetProperties(), "focus", "child1");
    group->OnLoaded();
    EXPECT_EQ(FocusName(group), "child1");
    EXPECT_EQ(m_focusLines, (std::vector<std::string>{"focus child1", "focus child1"}));

    // "loop" false: next stays; true: next wraps to the first.
    Tap(205);
    EXPECT_EQ(FocusName(group), "child1");
    SetPropertyValue(group->GetProperties(), "loop", "true");
    Tap(205);
    EXPECT_EQ(FocusName(group), "child0");
    Tap(203);
    EXPECT_EQ(FocusName(group), "child1");

    // "vertical": up and down move, left and right do nothing.
    SetPropertyValue(group->GetProperties(), "vertical", "true");
    Tap(205);
    Tap(203);
    EXPECT_EQ(FocusName(group), "child1");
    Tap(200);
    EXPECT_EQ(FocusName(group), "child0");
    Tap(208);
    EXPECT_EQ(FocusName(group), "child1");

    // Mouse movement moves as the keys do, only once the repeat time has run out.
    NextInput();
    SetMovement(0.0f, -3.0f);
    Pass(0.6f);
    EXPECT_EQ(FocusName(group), "child1");  // the last tap's move still holds the timer
    NextInput();
    SetMovement(0.0f, -3.0f);
    Pass(0.1f);
    EXPECT_EQ(FocusName(group), "child0");
    NextInput();
    SetMovement(0.0f, 3.0f);
    Pass(0.1f);
    EXPECT_EQ(FocusName(group), "child0");  // 0.5 s not over yet
}

TEST_F(FocusGroupTest, KeyCodesReadTheirTables)
{
    auto* group = MakeGroup(2);
    group->OnLoaded();
    SetPropertyValue(group->GetProperties(), "focus", "child0");
    // Enter (derived slot entry 0) pushes; the primary mouse button as a key code too.
    m_events.Watch(group->GetChildren()[0].get(), {"on_click"});
    Tap(kKeyEnter);
    EXPECT_EQ(m_events.Take(), (std::vector<std::string>{"on_click child0"}));
    EXPECT_TRUE(IsKeyCodePressed(kKeyNone) == false);
    NextInput();
    SetKey(0x200, true);
    EXPECT_TRUE(IsKeyCodePressed(0x200));
    EXPECT_FALSE(IsKeyCodePressed(0x300));  // no such table
    NextInput();
    EXPECT_FALSE(IsKeyCodePressed(0x200));  // held is no press edge
}

TEST_F(FocusGroupTest, APushWhoseClickDisablesTheChildDropsTheFocus)
{
    auto* group = MakeGroup(2);
    SetPropertyValue(group->GetProperties(), "focus", "child0");
    group->OnLoaded();
    cGameObject* child = group->GetFocused();
    ASSERT_NE(child, nullptr);
    struct cDisabler {
        void On(cGameObject* sender) { sender->SetEnabled(false); }
    } disabler;
    child->SetEventHandler("on_click", MakeCallback(&disabler, &cDisabler::On));
    Tap(kKeyEnter);
    EXPECT_EQ(group->GetFocused(), nullptr);

    // A focused child that a script deletes leaves no dangling focus.
    SetPropertyValue(group->GetProperties(), "focus", "child1");
    EXPECT_EQ(FocusName(group), "child1");
    delete group->GetFocused();
    EXPECT_EQ(group->GetFocused(), nullptr);
    Tap(kKeyEnter);
}

TEST_F(FocusGroupTest, FreeControlTakesTheNearestChildInTheDirection)
{
    // "origin"; to its right candidates at weighted distances 60 and then 59; one below, 10 off
    // across the move, whose across part counts twice.
    auto* group = MakeGroup(0);
    const auto place = [&](const std::string& name, float x, float y) {
        auto* child = new cGameObject(name, group);
        cTransformNode& transform = child->GetTransform();
        transform.m_localBounds = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
        transform.m_localMatrix.MakeTranslation({x, y, 0.0f});
        transform.m_worldDirty = true;
        return child;
    };
    place("origin", 0.0f, 0.0f);
    place("far right", 60.0f, 0.0f);
    place("below", 10.0f, -40.0f);
    SetPropertyValue(group->GetProperties(), "free_control", "true");
    SetPropertyValue(group->GetProperties(), "focus", "origin");
    Pass();
    Tap(205);
    EXPECT_EQ(FocusName(group), "origin");  // 60 is never below the default 60
    place("near right", 59.0f, 0.0f);
    Pass();
    Tap(205);
    EXPECT_EQ(FocusName(group), "near right");
    Tap(203);
    EXPECT_EQ(FocusName(group), "origin");
    // World y grows upward: dy = 40 > 0 puts it below, at sqrt(40^2 + (2 x 10)^2), about 44.7.
    EXPECT_TRUE(group->FocusByGeometry(2));
    EXPECT_EQ(FocusName(group), "below");
    EXPECT_FALSE(group->FocusByGeometry(2));  // nothing further down
    SetPropertyValue(group->GetProperties(), "max_dist", "10");
    EXPECT_FALSE(group->FocusByGeometry(1));
}

}  // namespace
