/*
 * Runs a form's life as a small state machine. Show and Hide force a state from outside, while
 * Update tests the current state each frame and steps on when it has ended. Both ways lead through
 * SelectState, which sets the visibility, starts the state's clips and notifies the listeners.
 * What it finds playing is kept in m_hasStateAnimation, on which the three tests of the later
 * frames depend.
 */
#include "engine/objects/game_form.h"

#include "engine/core/log.h"
#include "engine/objects/control_support.h"
#include "engine/sound/sound_player.h"

namespace {

const char* const kStateNames[cGameForm::kStateCount] = {"", "appear", "working", "disappear", ""};

} // namespace

cGameForm::cGameForm(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
    SetVisible(false);
}

cGameForm::~cGameForm()
{
    ReleaseResourceHandle(&m_music);
    ReleaseResourceHandle(&m_hideSound);
    ReleaseResourceHandle(&m_showSound);
}

void cGameForm::Show()
{
    PlaySoundOnce(m_showSound);
    if (m_music) {
        cSoundPlayer* player = GetSoundPlayer();
        player->PlayMusic(m_music, player->GetMusicFadeTime(), 1.0f);
    }
    SelectState(kAppear);
}

void cGameForm::Hide()
{
    PlaySoundOnce(m_hideSound);
    SelectState(kDisappear);
}

void cGameForm::SelectState(int32_t state)
{
    // Only 0..4 index the callbacks.
    if (state < kHidden || state > kDone) {
        ENGINE_LOG(LOG_INFO, "cGameForm::SelectState : unknown state %i received", state);
        return;
    }
    m_state = state;
    switch (state) {
    case kHidden:
        SetVisible(false);
        break;
    case kAppear:
    case kWorking:
    case kDisappear: {
        const std::string name = kStateNames[state];
        SetVisible(true);
        PlayAnimation(name);
        PlayMotion(name);
        // Asked right after the start, so a subtree without a clip of this name gives false:
        // "appear" and "disappear" then end at their next test, while "working" lasts until Hide.
        m_hasStateAnimation =
            !(state == kWorking && m_stayWorking) && (IsAnimationPlaying(name) || IsMotionPlaying(name));
        break;
    }
    case kDone:
        SetVisible(false);
        // This only marks the form, so OnClosed, OnStateSelected and the callback below still run
        // on a live object.
        if (m_deleteOnClose)
            ScheduleDelete();
        OnClosed();
        break;
    }
    OnStateSelected(state);
    m_stateCallbacks[state].Invoke(this);
}

bool cGameForm::UpdateAppear(float)
{
    return !m_hasStateAnimation || (!IsAnimationPlaying("appear") && !IsMotionPlaying("appear"));
}

bool cGameForm::UpdateWorking(float)
{
    // Waits for clips of other names too, not just "working".
    return m_hasStateAnimation && !IsAnyAnimationPlaying() && !IsAnyMotionPlaying();
}

bool cGameForm::UpdateDisappear(float)
{
    return !m_hasStateAnimation || (!IsAnimationPlaying("disappear") && !IsMotionPlaying("disappear"));
}

void cGameForm::OnClosed() {}

void cGameForm::OnStateSelected(int32_t) {}

void cGameForm::SetStateCallback(int32_t state, const tEventHandler& callback)
{
    if (state >= kHidden && state <= kDone)
        m_stateCallbacks[state] = callback;
}

void cGameForm::Update(float dt)
{
    cGameObject::Update(dt);
    // The state is read once per call, so a form without clips takes one frame for each of the
    // steps 3 to 4 and 4 to 0.
    switch (m_state) {
    case kAppear:
        if (UpdateAppear(dt))
            SelectState(kWorking);
        break;
    case kWorking:
        if (UpdateWorking(dt))
            SelectState(kDisappear);
        break;
    case kDisappear:
        if (UpdateDisappear(dt))
            SelectState(kDone);
        break;
    case kDone:
        SelectState(kHidden);
        break;
    default:
        break;
    }
}

cModalForm::cModalForm(const std::string& name, cGameObject* parent)
    : cGameForm(name, parent)
{
}

cModalForm::~cModalForm() = default;

void cModalForm::Show()
{
    cGameForm::Show();
    SetModal(true);
}

void cModalForm::Hide()
{
    cGameForm::Hide();
    SetModal(false);
}
