/*
 * Turns drags into swipe gestures while cheat mode is on, and switches the developer aids with it.
 * SetEnabled creates or drops the form; the form's Update runs the manager's tracker once and
 * fires events from what it returns. The tracker notes the start on the press, marks the drag as
 * touched while the button is held, and judges distance and direction on the release. The gesture
 * and touched flag stay readable until the next tracker run clears them.
 */
#include "engine/objects/cheat_manager.h"

#include <cmath>

#include "engine/core/input_manager.h"
#include "engine/core/log.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/game_text.h"
#include "engine/objects/message_boxes.h"
#include "engine/objects/object_manager.h"

namespace {

constexpr float kGestureDistance = 100.0f;

cVector3 PointerPosition() { return GetObjectManager()->m_pointerOrigin; }

} // namespace

cCheatForm::cCheatForm()
    : cGameObject("cheat_manager", nullptr)
    , m_onMultyTouch(GetEventEntry("on_multy_touch"))
    , m_onSlideLeft(GetEventEntry("on_slide_left"))
    , m_onSlideRight(GetEventEntry("on_slide_right"))
    , m_onSlideUp(GetEventEntry("on_slide_up"))
    , m_onSlideDown(GetEventEntry("on_slide_down"))
{
    cObjectManager* manager = GetObjectManager();
    manager->AttachLater(this, manager->GetDefaultCamera(), tEventHandler());
}

void cCheatForm::Update(float dt)
{
    cGameObject::Update(dt);
    bool touched = false;
    // The result is a local copy, so the slide event still fires when the touch handler switches
    // cheat mode off and thereby clears m_gesture.
    const int32_t gesture = GetCheatManager()->Update(touched);
    // A handler may switch cheat mode off, which only flags the form: it lives to the end.
    if (touched)
        m_onMultyTouch.Invoke(this);
    switch (gesture) {
    case cCheatManager::kLeft: m_onSlideLeft.Invoke(this); break;
    case cCheatManager::kRight: m_onSlideRight.Invoke(this); break;
    case cCheatManager::kUp: m_onSlideUp.Invoke(this); break;
    case cCheatManager::kDown: m_onSlideDown.Invoke(this); break;
    default: break;
    }
}

void cCheatManager::SetEnabled(bool enable, bool showMessage, bool withGestures)
{
    m_cheatMode = enable;
    SetTextFitWarnings(kTextFitDeveloper, enable);
    GetLog()->SetDebugOutput(enable);
    // Enabling without gestures also removes a form left from an earlier call.
    if (!withGestures || !enable) {
        if (cCheatForm* form = m_form.Get())
            form->ScheduleDelete();
        // Forgetting the flagged form at once lets a later enable build a new one, even if the old
        // one has not been deleted yet.
        m_form.Reset();
    } else if (m_form.Get() == nullptr) {
        // The constructor queues the form for attachment itself, so no attach call follows.
        m_form = new cCheatForm();
    }
    if (!m_cheatMode) {
        m_gesture = kNone;
        if (!m_tracking)
            m_touched = false;
        GetObjectManager()->SetShowOutlines(false);
    }
    if (showMessage)
        cMessageBoxService().ShowOkThen(L"Cheats", m_cheatMode ? L"Cheat mode enabled." : L"Cheat mode disabled.",
                                        tMessageBoxCallback());
}

int32_t cCheatManager::Update(bool& touched)
{
    touched = false;
    if (!m_cheatMode)
        return kNone;
    const bool released = IsPrimaryButtonReleased();
    // A gesture lasts for the release frame only. The touched flag outlives the release by the
    // same span, because the polls in IsSlideLeft and IsSlideRight need it beside the gesture.
    if (!released) {
        m_gesture = kNone;
        if (!m_tracking)
            m_touched = false;
    }
    if (IsPrimaryButtonPressed())
        m_gestureStart = PointerPosition();
    if (IsPrimaryButtonDown())
        BeginGesture();
    if (released) {
        const int32_t gesture = EndGesture();
        // Read whatever EndGesture answered: a touched press that moved too little still reports
        // touched, with gesture 0.
        touched = m_touched;
        m_tracking = false;
        return gesture;
    }
    return kNone;
}

void cCheatManager::BeginGesture()
{
    cInputManager* input = GetInputManager();
    const bool ctrl = input->m_tables[cInputManager::SLOT_MODIFIERS].m_current[2] != 0;
    if (input->m_positions[cInputManager::SLOT_MOUSE][2] == 0.0f && !ctrl)
        return;
    m_touched = true;
    // The first touched frame moves the start to the current pointer. Pressed at x = 0, with Ctrl
    // going down at 80 and the release at 150, the drag counts as 70 units and gives no gesture.
    if (!m_tracking) {
        m_gestureStart = PointerPosition();
        m_tracking = true;
    }
}

int32_t cCheatManager::EndGesture()
{
    m_gesture = kNone;
    const cVector3 end = PointerPosition();
    const float dx = end.x - m_gestureStart.x, dy = end.y - m_gestureStart.y, dz = end.z - m_gestureStart.z;
    // Exactly 100 units is still no gesture. A move of (90, 60) measures about 108 and passes, and
    // since 60 < 90 it becomes kRight; equal parts count as vertical.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) <= kGestureDistance)
        return kNone;
    if (std::fabs(dy) < std::fabs(dx))
        m_gesture = dx > 0.0f ? kRight : kLeft;
    else
        m_gesture = dy > 0.0f ? kUp : kDown;
    if (m_touched && m_gesture == kUp) {
        cObjectManager* manager = GetObjectManager();
        manager->SetShowOutlines(!manager->GetShowOutlines());
    }
    return m_gesture;
}
