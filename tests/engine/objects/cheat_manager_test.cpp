/*
 * Checks that pointer drags become slide gestures only while cheat mode is on, and that switching
 * the mode makes and removes its form, notice and debug output. A drag spans three input frames:
 * press, hold and release. The first test calls the manager's Update directly and reads the
 * gesture it returns; the second runs whole passes through the object manager and reads the form's
 * events. The fixture destroys the singleton after each test, so no mode carries over.
 */
#include "engine/objects/cheat_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/objects/game_text.h"
#include "engine/objects/message_boxes.h"
#include "engine/render/model_render_object.h"
#include "tests/engine/objects/control_test_support.h"

namespace {

class CheatManagerTest : public cControlTest {
protected:
    // The manager goes first, while the object manager that the base class destroys still exists.
    void TearDown() override
    {
        if (cCheatManager::IsCreated())
            SingletoneBase::Destroy(GetCheatManager());
        cControlTest::TearDown();
    }

    // Press at `from`, hold a frame, release at `to` (with Ctrl held throughout when asked);
    // the gesture of each of the three frames.
    std::vector<int32_t> Drag(cVector3 from, cVector3 to, bool ctrl = false)
    {
        std::vector<int32_t> gestures;
        auto frame = [&](bool down, const cVector3& at) {
            // NextInput copies the current state to the previous one, so the button written after
            // it gives a press edge in frame one, none in frame two and a release edge in frame
            // three.
            NextInput();
            SetButton(down);
            // Written in each frame because NextInput carries the old entry over; the 0 clears a
            // Ctrl left by an earlier drag.
            GetInputManager()->m_tables[cInputManager::SLOT_MODIFIERS].m_current[2] = ctrl ? 1 : 0;
            GetObjectManager()->SetPointerRay({at, {0.0f, 0.0f, 2.0f}});
            bool touched = false;
            gestures.push_back(GetCheatManager()->Update(touched));
            m_touched.push_back(touched);
        };
        frame(true, from);
        frame(true, {(from.x + to.x) / 2, (from.y + to.y) / 2, from.z});
        frame(false, to);
        return gestures;
    }
    // The gesture of a drag by (dx, dy), in the release frame.
    int32_t Gesture(float dx, float dy)
    {
        const std::vector<int32_t> gestures = Drag({200, 200, -1}, {200 + dx, 200 + dy, -1});
        EXPECT_EQ(gestures[0], 0);
        EXPECT_EQ(gestures[1], 0);
        return gestures[2];
    }

    std::vector<bool> m_touched;
};

} // namespace

TEST_F(CheatManagerTest, DragsBecomeGesturesOnlyInCheatMode)
{
    cCheatManager* cheats = GetCheatManager();
    EXPECT_EQ(Gesture(0, 300), 0) << "cheat mode is off";
    cheats->SetEnabled(true, false, false);
    struct cCase {
        float dx, dy;
        int32_t gesture;
    };
    // A drag of exactly 100 is too short, 100.5 is enough. At (80, 80) neither axis passes 100 but
    // the length is about 113, so the limit is not applied per axis, and equal axes count as
    // vertical.
    for (const cCase& c : {cCase{100, 0, 0}, cCase{100.5f, 0, 2}, cCase{-101, 0, 1}, cCase{0, 101, 3},
                           cCase{0, -101, 4}, cCase{80, 80, 3}})
        EXPECT_EQ(Gesture(c.dx, c.dy), c.gesture) << c.dx << ", " << c.dy;
    bool touched = true;
    NextInput();
    EXPECT_EQ(cheats->Update(touched), 0);
    EXPECT_FALSE(cheats->IsSlideRight()) << "the gesture lasts for the release frame only";
}

TEST_F(CheatManagerTest, CtrlDragsAreTouchedAndToggleOutlines)
{
    cCheatManager* cheats = GetCheatManager();
    cheats->SetEnabled(true, false, true);
    Pass();
    cCheatForm* form = cheats->GetForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetParent(), GetObjectManager()->GetDefaultCamera());
    cEventLog events;
    events.Watch(form, {"on_multy_touch", "on_slide_left", "on_slide_right", "on_slide_up", "on_slide_down"});

    auto drag = [&](cVector3 to, bool ctrl) {
        for (int i = 0; i < 3; ++i) {
            NextInput();
            SetButton(i < 2);
            GetInputManager()->m_tables[cInputManager::SLOT_MODIFIERS].m_current[2] = ctrl ? 1 : 0;
            // The pointer stays at the start while the button is held and jumps in the release
            // frame, so the whole distance has to be measured there.
            GetObjectManager()->SetPointerRay({i < 2 ? cVector3{300, 300, -1} : to, {0, 0, 2}});
            Pass(0.01f);
        }
    };
    drag({300, 450, -1}, true);
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"on_multy_touch cheat_manager", "on_slide_up cheat_manager"}));
    EXPECT_TRUE(GetObjectManager()->GetShowOutlines());
    drag({150, 300, -1}, true);
    EXPECT_FALSE(cheats->IsSlideLeft()) << "a touched gesture is no slide";
    drag({150, 300, -1}, false);
    EXPECT_TRUE(cheats->IsSlideLeft());
    // The Ctrl drag gives two lines, the plain one only its slide.
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"on_multy_touch cheat_manager", "on_slide_left cheat_manager",
                                                       "on_slide_left cheat_manager"}));

    cheats->SetEnabled(false, false, false);
    EXPECT_FALSE(GetObjectManager()->GetShowOutlines());
    EXPECT_EQ(cheats->GetForm(), nullptr);
    // The manager lets go of the form at once, but the object is only marked for deletion and can
    // still be read here; the next pass takes it off the camera.
    EXPECT_TRUE(form->IsPendingDelete());
    Pass();
    EXPECT_EQ(GetObjectManager()->GetDefaultCamera()->FindChild("cheat_manager"), nullptr);
}

TEST_F(CheatManagerTest, SwitchingOnMakesOneFormAndAnnouncesItself)
{
    AddXmlScene("mb_ok", "<m><object name=\"window_profile_small\"><text name=\"text_title\"/>"
                         "<text name=\"text_window\"/></object></m>");
    CreateMessageBoxes();
    Pass();
    cCheatManager* cheats = GetCheatManager();
    cheats->SetEnabled(true, false, false);
    EXPECT_TRUE(cheats->IsEnabled());
    EXPECT_TRUE(GetLog()->IsDebugOutput()) << "the log's debug lines reach stderr too";
    EXPECT_EQ(cheats->GetForm(), nullptr);
    EXPECT_EQ(GetOkBox()->GetState(), cGameForm::kHidden);

    // The mode is already on, so these calls must reuse one form instead of adding a second under
    // the same name.
    cheats->SetEnabled(true, true, true);
    cheats->SetEnabled(true, false, true);
    Pass();
    std::vector<cGameObject*> forms;
    GetObjectManager()->GetDefaultCamera()->CollectChildren(forms, "cheat_manager");
    EXPECT_EQ(forms.size(), 1u);
    EXPECT_EQ(GetOkBox()->GetState(), cGameForm::kWorking) << "the notice is up";
    auto shown = [](const std::string& path) {
        auto* text = dynamic_cast<cGameText*>(GetOkBox()->FindByPath("window_profile_small/" + path));
        return text != nullptr ? text->GetTextRenderObject().GetText() : L"<none>";
    };
    EXPECT_EQ(shown("text_title"), L"Cheats");
    EXPECT_EQ(shown("text_window"), L"Cheat mode enabled.");

    // A Ctrl-drag in progress keeps its touch across switching off.
    NextInput();
    SetButton(true);
    GetInputManager()->m_tables[cInputManager::SLOT_MODIFIERS].m_current[2] = 1;
    Pass();
    cheats->SetEnabled(false, false, false);
    EXPECT_FALSE(cheats->IsEnabled());
    EXPECT_FALSE(GetLog()->IsDebugOutput());
    // Starts as true, so the false below shows that Update writes the flag even while the mode is
    // off.
    bool touched = true;
    EXPECT_EQ(cheats->Update(touched), 0);
    EXPECT_FALSE(touched);
}
