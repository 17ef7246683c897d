/*
 * Plays a scene through the popup's states: entering the working state starts the clips,
 * UpdateWorking reports when both are over, and a close request clears the open flag, which Update
 * turns into Hide. m_inputSeen links input to time: OnInputBegin clears it, OnInput sets it and
 * Update reads it, so a frame's input has to come before its update.
 */
#include "game/core/scene_form.h"

#include "engine/objects/control_support.h"
#include "engine/objects/cursor_set.h"
#include "engine/objects/message_boxes.h"
#include "game/core/game_main_form.h"
#include "game/core/neighbour_seams.h"
#include "game/core/scene_helpers.h"
#include "platform/window/key_codes.h"

namespace {

constexpr const char* kMainClip = "main";
constexpr float kCloseDelay = 2.0f;
constexpr float kDepth = -1200.0f;

// The game's cursor manager while the game screen has a panel, else the engine's cursors
// (a scene form shown from the command line).
void RequestCursor(const std::string& name)
{
    GameMainForm* game = GetGameMainForm();
    if (cInGamePanel* panel = game != nullptr ? game->GetGamePanel() : nullptr)
        panel->GetCursorManager().RequestCursor(name);
    else
        GetCursorSet()->SetCursor(name);
}

}  // namespace

cSceneForm::cSceneForm(const std::string& name, cGameObject* parent)
    : cModalPopupForm(name, parent)
{
    LoadSceneModel(this, name);
}

cSceneForm::~cSceneForm() = default;

void cSceneForm::Show()
{
    RequestCursor("cursor");
    HideMessageBoxes();
    cModalPopupForm::Show();
    PlaceAtDepth(kDepth);
    m_closeDelay = kCloseDelay;
}

void cSceneForm::OnStateSelected(int32_t state)
{
    cModalPopupForm::OnStateSelected(state);
    // Both states do this, so a form that goes straight to done also leaves the modal stack.
    if (state == kDisappear || state == kDone) {
        RequestClose();
        SetModal(false);
    } else if (state == kWorking) {
        PlayAnimation(kMainClip);
        PlayMotion(kMainClip);
    }
}

void cSceneForm::OnInputBegin()
{
    cModalPopupForm::OnInputBegin();
    m_inputSeen = false;
}

bool cSceneForm::OnInput()
{
    m_inputSeen = true;
    if (m_closeDelay < 0.0f && m_state == kWorking && (IsKeyCodePressed(KEY_ESCAPE) || IsPrimaryButtonPressed()))
        RequestClose();
    return cModalPopupForm::OnInput();
}

void cSceneForm::Update(float dt)
{
    // The zeroed step also reaches the close delay below, so time spent covered by another form
    // does not count towards it.
    if ((m_state == kAppear || m_state == kWorking) && !m_inputSeen)
        dt = 0.0f;
    cModalPopupForm::Update(dt);
    // Runs in whatever state the form is, so time spent appearing uses up part of the delay.
    m_closeDelay -= dt;
    if (!m_open && m_state == kWorking)
        Hide();
}

bool cSceneForm::UpdateWorking(float)
{
    return !IsAnimationPlaying(kMainClip) && !IsMotionPlaying(kMainClip);
}
