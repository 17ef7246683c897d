/*
 * Runs a small state machine that turns a timed recharge into clips on one animated object. The
 * public calls set the state and start a clip; Update then watches for that clip to end and moves
 * the state on. The normal round is 0, 1, 2, 3, while 4 and 5 lead back to 0. The reload clip
 * doubles as the recharge clock: its stretched length is the recharge time, and its progress is
 * what gets saved and restored.
 */
#include "game/panel/game_panel_mascot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/math.h"
#include "game/core/game_main_form.h"
#include "game/core/neighbour_seams.h"
#include "game/core/object_animation.h"
#include "game/core/random_int.h"
#include "game/core/screen_manager.h"
#include "game/panel/game_panel.h"

namespace {

constexpr const char* kReload = "hint_reload";
constexpr const char* kReady = "hint_ready";
constexpr const char* kActivate = "hint_activate";
// The rewind runs the display back to empty within this many seconds.
constexpr float kRewindTime = 0.4f;

// Stops the clip at its last pose.
void ShowClipEnd(cGameObject* object, const char* name)
{
    PlayObjectAnimation(object, name);
    FinishObjectAnimation(object, name);
    PauseObjectAnimation(object, name);
}

}  // namespace

GamePanelMascot::GamePanelMascot(const std::string& name, cGameObject* parent, cGameObject* animated)
    : cGameObject(name, parent)
    , m_animated(animated)
{
    // The setter also stretches the clip, so it must run after m_animated is set in the
    // initialiser list.
    SetRechargeTime(6.0f);
    // Update picks from this list without testing for an empty one, so at least one name has to
    // stay in it.
    m_idleNames.push_back("hint_ready_loop");
}

void GamePanelMascot::SetRechargeTime(float seconds)
{
    m_rechargeTime = seconds;
    SetObjectAnimationDuration(m_animated.Get(), kReload, seconds);
}

bool GamePanelMascot::IsReady() const
{
    // Without a visible object there is no recharge to show, so nobody is made to wait for one.
    const cGameObject* animated = m_animated.Get();
    return animated == nullptr || !animated->IsVisible() || m_state == 2 || m_state == 3;
}

void GamePanelMascot::Activate()
{
    StopIdle();
    m_state = 4;
    PlayObjectAnimation(m_animated.Get(), kActivate);
}

void GamePanelMascot::SetReady()
{
    StopIdle();
    // A rewind may have turned the motions backwards and cut the clip to 0.4 s; both are put right
    // before the end poses are set.
    SetPlayDirection(true);
    cGameObject* animated = m_animated.Get();
    SetObjectAnimationDuration(animated, kReload, m_rechargeTime);
    ShowClipEnd(animated, kReload);
    ShowClipEnd(animated, kReady);
    m_state = 2;
}

void GamePanelMascot::Reset()
{
    StopIdle();
    PlayObjectAnimation(m_animated.Get(), kReload);
    PauseObjectAnimation(m_animated.Get(), kReload);
    m_state = 0;
}

void GamePanelMascot::RewindRecharge()
{
    cGameObject* animated = m_animated.Get();
    // The clip is shortened to 0.4 s and entered at the same relative place: half recharged gives
    // 0.4 * 0.5 = 0.2 s, so running back takes 0.2 s. With no recharge running, the display counts
    // as full and starts just short of the end.
    float at = 0.399f;
    if (IsObjectAnimationPlaying(animated, kReload))
        at = kRewindTime * GetObjectAnimationProgress(animated, kReload);
    SetObjectAnimationDuration(animated, kReload, kRewindTime);
    PlayObjectAnimation(animated, kReload);
    if (animated != nullptr) {
        animated->SetMotionTime(kReload, at);
        animated->SetAnimationTime(kReload, at);
    }
    SetPlayDirection(false);
    m_state = 5;
}

void GamePanelMascot::SaveState(std::string& out)
{
    switch (m_state) {
    case 1: {
        char text[64];
        std::snprintf(text, sizeof text, "f%f", GetObjectAnimationProgress(m_animated.Get(), kReload));
        out = text;
        break;
    }
    case 2:
        out = "r";
        break;
    case 3:
        out = "i";
        break;
    default:
        out = "e";
        break;
    }
    ENGINE_LOG_DEBUG("Mascot: Saving state: \"%s\"", out.c_str());
}

std::string GamePanelMascot::GetSavedState()
{
    std::string state;
    SaveState(state);
    return state;
}

void GamePanelMascot::LoadState(const std::string& state)
{
    ENGINE_LOG_DEBUG("Mascot: Loading state from \"%s\"", state.c_str());
    if (state.empty()) {
        SetReady();
        return;
    }
    const char first = state[0];
    if (first == 'f' && state.size() > 1) {
        Reset();
        m_state = 1;
        // The string comes from a saved file: a progress outside 0..1 would seek past the clip.
        const char* rest = state.c_str() + 1;
        char* end = nullptr;
        double fraction = std::strtod(rest, &end);
        // Clamping would let a NaN through, as it compares false with both limits, so it is caught
        // first, along with text that holds no number: "fx" gives 0, while "f7" is clamped to 1.
        if (end == rest || std::isnan(fraction))
            fraction = 0.0;
        fraction = std::clamp(fraction, 0.0, 1.0);
        // Reset left the clip paused, so it is played again before the seek for the recharge to
        // run on from there.
        PlayObjectAnimation(m_animated.Get(), kReload);
        SetObjectAnimationProgress(m_animated.Get(), kReload, static_cast<float>(fraction));
        return;
    }
    // The two ready codes load alike, as state 2 with both clips at their ends.
    if (first == 'i' || first == 'r') {
        SetReady();
        return;
    }
    // "e", a lone "f" and anything unknown: a full recharge.
    m_state = 0;
    Reset();
}

void GamePanelMascot::Update(float dt)
{
    cGameObject* animated = m_animated.Get();
    if (m_active) {
        switch (m_state) {
        case 0:
            m_state = 1;
            PlayObjectAnimation(animated, kReload);
            break;
        case 1: {
            const bool pausedNow = IsPausedNow();
            if (!m_paused && pausedNow) {
                PauseObjectAnimation(animated, kReload);
                m_paused = true;
            } else if (m_paused && !pausedNow) {
                ResumeObjectAnimation(animated, kReload);
                m_paused = false;
            }
            // A paused clip could look finished, so its end is tested only outside a pause.
            if (!m_paused && !IsObjectAnimationPlaying(animated, kReload)) {
                m_state = 2;
                PlayObjectAnimation(animated, kReady);
            }
            break;
        }
        case 2:
            if (!IsObjectAnimationPlaying(animated, kReady))
                m_state = 3;
            break;
        case 3:
            // While a clip name is set, this waits for the clip's end and then draws the next
            // wait, 20 s plus or minus 10; with no name it counts down and starts a clip. The
            // countdown begins at 0, so the first idle clip starts at once.
            if (!m_idleName.empty()) {
                if (!IsObjectAnimationPlaying(animated, m_idleName)) {
                    m_idleName.clear();
                    m_idleCountdown = m_idleBase + RandomFloat(-m_idleSpread, m_idleSpread);
                }
            } else if (m_idleCountdown <= 0.0001f) {
                m_idleName = m_idleNames[RandomInt(0, static_cast<uint32_t>(m_idleNames.size()))];
                m_idleCountdown = 0.0f;
                PlayObjectAnimation(animated, m_idleName);
            } else {
                m_idleCountdown -= dt;
            }
            break;
        case 4:
            if (!IsObjectAnimationPlaying(animated, kActivate))
                m_state = 0;
            break;
        case 5:
            if (!IsObjectAnimationPlaying(animated, kReload)) {
                SetPlayDirection(true);
                // The rewind's short duration must not carry over into the recharge that state 0
                // starts next.
                SetObjectAnimationDuration(animated, kReload, m_rechargeTime);
                m_state = 0;
            }
            break;
        default:
            break;
        }
    }
    cGameObject::Update(dt);
}

bool GamePanelMascot::IsPausedNow()
{
    if (GameMainForm* main = GetGameMainForm()) {
        cInGameDiary* diary = main->GetDiary();
        cGameForm* journal = diary != nullptr ? diary->GetForm() : nullptr;
        if (journal != nullptr && journal->IsOpen())
            return true;
    }
    if (cScreenManager* screens = GetScreenManager(); screens != nullptr && screens->IsStrategyGuideOpen())
        return true;
    const cGamePanel* panel = GetCurrentGamePanel();
    return panel != nullptr && panel->IsModalOpen();
}

void GamePanelMascot::StopIdle()
{
    if (m_idleName.empty())
        return;
    if (cGameObject* animated = m_animated.Get()) {
        animated->StopNamedMotion(m_idleName);
        animated->StopNamedAnimation(m_idleName);
    }
    m_idleName.clear();
}

void GamePanelMascot::SetPlayDirection(bool forward)
{
    // The model animations have no backward play here: only the motions turn.
    if (cGameObject* animated = m_animated.Get())
        animated->SetMotionRunning(forward);
}
