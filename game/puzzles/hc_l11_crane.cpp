/*
 * Runs a crane whose hook is moved with four held buttons and dropped with a handle to catch a
 * box. Build collects the controls, the hook and the box limits on the first OnEnter. OnHover
 * turns pointer edges from UpdateControl into MoveHook, StopHook or TestCatch, while Update
 * follows the running clips and completes a win. The hook's place is a pair of clip progresses
 * from 0 to 1, and its state gates everything: a new move or miss starts from kIdle alone. A catch
 * sets m_winPending, which blocks further input until the box's clip has ended.
 */
#include "game/puzzles/hc_l11_crane.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/objects/game_object.h"
#include "engine/sound/sound_player.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/puzzle_support.h"

namespace {

constexpr float kEpsilon = 0.0001f;
const char* const kLightsClip = "lights_on";

// The four direction buttons in build order: clickable and light.
struct cButtonRow {
    const char* clickable;
    const char* light;
};
constexpr cButtonRow kButtons[] = {{"c_button_back", "light_buttons_down"},
                                   {"c_button_forward", "light_buttons_up"},
                                   {"c_button_left", "light_buttons_left"},
                                   {"c_button_right", "light_buttons_right"}};

// The first character of "val" selects the action. An empty value gives 0, which matches no case
// in OnHover, so such a control does nothing beyond its own visuals.
char ActionOf(cGameObject* clickable)
{
    const std::string value = GetPropertyValue(clickable->GetProperties(), "val");
    return value.empty() ? 0 : value[0];
}

void Show(cGameObject* object, bool visible)
{
    if (object != nullptr)
        object->SetVisible(visible);
}

}  // namespace

HcL11Crane::HcL11Crane(const std::string& name, cGameObject* parent) : HcBase(name, parent)
{
    m_pressSound.AssignSound("metal_door");
    m_winSound.AssignSound("wood_move");
}

void HcL11Crane::OnEnter()
{
    // Entering again must not build twice, as that would append each control a second time and set
    // the hook back to its start.
    if (!m_built)
        Build();
}

cGameObject* HcL11Crane::RequirePart(const std::string& name)
{
    cGameObject* part = FindLocationPart(*this, name);
    if (part == nullptr)
        ENGINE_LOG(LOG_ERROR, "l11_0_crane: the model has no \"%s\"", name.c_str());
    return part;
}

void HcL11Crane::Build()
{
    // Without "idle_anim" there are no lights to show, so all four direction buttons are left out
    // and the handle can still be built.
    if (cGameObject* idle = FindLocationPart(*this, "idle_anim")) {
        for (const cButtonRow& row : kButtons) {
            cGameObject* clickable = FindLocationPart(*this, row.clickable);
            if (clickable == nullptr)
                continue;
            CraneControl control;
            control.m_shown = idle->FindDescendant(row.light);
            control.m_clickable = clickable;
            control.m_clip = kLightsClip;
            control.m_action = ActionOf(clickable);
            m_controls.push_back(control);
        }
    }

    // Without any of its three parts the handle is left out (each missing one logged).
    cGameObject* handle = RequirePart("c_handle");
    cGameObject* up = RequirePart("handle_up");
    cGameObject* down = RequirePart("handle_down");
    if (handle != nullptr && up != nullptr && down != nullptr) {
        CraneControl control;
        control.m_shown = up;
        control.m_pressedShown = down;
        control.m_clickable = handle;
        control.m_action = ActionOf(handle);
        control.m_handle = true;
        // The raised handle is the resting look; UpdateControl swaps the two parts while the
        // handle is held.
        down->SetVisible(false);
        m_controls.push_back(control);
    }

    if (cGameObject* hook = RequirePart("hook_base")) {
        m_hook.m_hook = hook;
        // The start place is stored and shown together: both clips are frozen at the same progress
        // as m_x and m_y, on which TestCatch and the hints rely.
        m_hook.m_x = 0.5f;
        m_hook.m_y = 0.3f;
        FreezeObjectAnimation(hook, "hook_move_x", m_hook.m_x);
        FreezeObjectAnimation(hook, "hook_move_y", m_hook.m_y);
    }

    if (cGameObject* box = FindLocationPart(*this, "box")) {
        m_box = box;
        m_verMin = GetPropertyFloat(box, "ver_min");
        m_verMax = GetPropertyFloat(box, "ver_max");
        m_horMin = GetPropertyFloat(box, "hor_min");
        m_horMax = GetPropertyFloat(box, "hor_max");
        m_horC = GetPropertyFloat(box, "hor_c");
        m_horD = GetPropertyFloat(box, "hor_d");
        m_verC = GetPropertyFloat(box, "ver_c");
        m_verD = GetPropertyFloat(box, "ver_d");
        // Kept before any catch attempt, because TestCatch changes the box's depth and needs this
        // value to put it back.
        m_boxRestZ = GetWorldPosition(box).z;
    }
    m_built = true;
}

// Sets the pressed and released flags for this call alone, while m_held lasts from a press on the
// control until its release. A press elsewhere leaves the control untouched.
void HcL11Crane::UpdateControl(CraneControl& control)
{
    control.m_pressedNow = false;
    control.m_releasedNow = false;
    if (IsPrimaryButtonPressed()) {
        if (control.m_held || !IsObjectHit(control.m_clickable.Get()))
            return;
        control.m_pressedNow = true;
        control.m_held = true;
        if (control.m_handle) {
            Show(control.m_pressedShown.Get(), true);
            Show(control.m_shown.Get(), false);
        } else {
            cGameObject* light = control.m_shown.Get();
            // A clip still running from the last release is just turned round, so a quick second
            // press continues from where the light stands instead of restarting it.
            if (!IsObjectAnimationPlaying(light, control.m_clip))
                PlayObjectAnimation(light, control.m_clip);
            SetObjectAnimationDirection(light, control.m_clip, false);
        }
    } else if (IsPrimaryButtonReleased()) {
        // The pointer's place is not tested: a held control is released wherever the button comes
        // up.
        if (control.m_held) {
            ReleaseControl(control);
            control.m_releasedNow = true;
        }
    } else if (control.m_held && !IsPrimaryButtonDown()) {
        // The button is up but no release was seen here, so the hold ends without setting
        // m_releasedNow.
        control.m_held = false;
    }
}

void HcL11Crane::ReleaseControl(CraneControl& control)
{
    if (control.m_handle) {
        Show(control.m_pressedShown.Get(), false);
        Show(control.m_shown.Get(), true);
    } else {
        cGameObject* light = control.m_shown.Get();
        if (IsObjectAnimationPlaying(light, control.m_clip))
            SetObjectAnimationDirection(light, control.m_clip, true);
        else
            PlayObjectAnimation(light, control.m_clip);
    }
    control.m_held = false;
}

void HcL11Crane::ReleaseAll()
{
    for (CraneControl& control : m_controls)
        if (control.m_held)
            ReleaseControl(control);
}

void HcL11Crane::OnHover()
{
    // While a win plays, presses and releases are both ignored; Update lets go of held controls
    // when it ends.
    if (m_done || m_winPending)
        return;
    for (CraneControl& control : m_controls) {
        UpdateControl(control);
        switch (control.m_action) {
        case 'b':
        case 'f':
        case 'l':
        case 'r':
        {
            const bool sideways = control.m_action == 'l' || control.m_action == 'r';
            // The sign is the way the progress runs: 'r' raises m_x and 'b' raises m_y, while 'l'
            // and 'f' lower them.
            const int32_t direction = control.m_action == 'b' || control.m_action == 'r' ? 1 : -1;
            if (control.m_pressedNow) {
                MoveHook(sideways, direction);
                PlaySoundOnce(m_pressSound);
            } else if (control.m_releasedNow) {
                // Has no effect on a miss or win clip, since StopHook acts on the two moving
                // states alone.
                StopHook();
            } else if (control.m_held && m_hook.m_state == HookMover::kIdle) {
                // A press that came while a miss played: the rest of the hold moves the hook.
                MoveHook(sideways, direction);
            }
            break;
        }
        case 'h':
            if (control.m_pressedNow) {
                PlaySoundOnce(m_pressSound);
                TestCatch();
            }
            break;
        default:
            break;
        }
    }
}

// Judges the hook's place against the box and starts the matching clips. The box's depth is set
// relative to the hook first, so it suits the clip about to play. With a missing or hidden box
// nothing happens.
void HcL11Crane::TestCatch()
{
    cGameObject* box = m_box.Get();
    cGameObject* hook = m_hook.m_hook.Get();
    if (box == nullptr || hook == nullptr || !box->IsVisibleInTree())
        return;
    const float x = m_hook.m_x;
    const float y = m_hook.m_y;
    const float hookZ = GetWorldPosition(hook).z;
    cMatrix world = box->GetTransform().m_worldMatrix;
    world.m[14] = hookZ + 0.2f;
    bool shortMiss = false;
    bool caught = false;
    // Outside the horizontal range the miss is long. Inside it, y below m_verMin is also a long
    // miss but with the box at the other depth; y from m_verMin up to, but not including, m_verMax
    // is a short miss or a catch.
    if (m_horMin <= x && x <= m_horMax) {
        if (y < m_verMin) {
            world.m[14] = hookZ - 0.3f;
        } else if (y < m_verMax) {
            shortMiss = true;
            // A catch needs both distances from the centre within their tolerances. With m_horC
            // 0.6 and m_horD 0.05, for instance, x = 0.57 gives 0.03 - 0.05 = -0.02 and passes,
            // while x = 0.7 gives 0.05 and fails.
            caught = std::fabs(x - m_horC) - m_horD < kEpsilon && std::fabs(y - m_verC) - m_verD < kEpsilon;
        }
    }
    box->GetTransform().SetObjectWorldMatrix(world);
    ENGINE_LOG_DEBUG("Hook at: %f, %f", x, y);
    if (!caught) {
        // A handle pulled while the hook is moving or already playing a miss starts no new clip.
        if (m_hook.m_state == HookMover::kIdle) {
            m_hook.m_state = shortMiss ? HookMover::kShortMiss : HookMover::kLongMiss;
            PlayObjectAnimation(hook, shortMiss ? "hook_fail_short" : "hook_fail_long");
        }
        return;
    }
    if (m_hook.m_state == HookMover::kIdle) {
        m_hook.m_state = HookMover::kWin;
        PlayObjectAnimation(hook, "hook_win");
    }
    // The catch plays with the box at its own depth, so the shift made above is undone before its
    // clip starts.
    cMatrix rest = box->GetTransform().m_worldMatrix;
    rest.m[14] = m_boxRestZ;
    box->GetTransform().SetObjectWorldMatrix(rest);
    PlayObjectAnimation(box, "hook_win");
    m_winPending = true;
}

// Besides answering, this ends a hold when the pointer leaves the controls: lights and handle go
// back and the hook stops. The flag makes that happen once per departure, not on each call.
bool HcL11Crane::HitTest()
{
    for (const CraneControl& control : m_controls)
        if (IsObjectHit(control.m_clickable.Get())) {
            m_hoveringControls = true;
            return true;
        }
    if (m_hoveringControls) {
        ReleaseAll();
        StopHook();
        m_hoveringControls = false;
    }
    return false;
}

void HcL11Crane::GetCursor(std::string& cursor)
{
    for (const CraneControl& control : m_controls)
        if (IsObjectHit(control.m_clickable.Get())) {
            cursor = control.m_action == 'h' ? "hand" : "finger";
            return;
        }
}

// Points at the buttons that bring the hook to the catch, then at the handle, using the same
// tolerances as TestCatch.
bool HcL11Crane::IsHintAvailable()
{
    if (m_done || m_winPending || !m_hook.m_hook)
        return false;
    std::string letters;
    const float dx = m_hook.m_x - m_horC;
    // With m_x 0.5, m_horC 0.7 and m_horD 0.05, dx is -0.2 and 0.15 lies outside the tolerance, so
    // 'r' is added to raise m_x. An axis already within tolerance adds no letter.
    if (std::fabs(dx) - m_horD >= kEpsilon)
        letters += dx < 0.0f ? 'r' : 'l';
    const float dy = m_hook.m_y - m_verC;
    if (std::fabs(dy) - m_verD >= kEpsilon)
        letters += dy < 0.0f ? 'b' : 'f';
    letters += 'h';
    // The points follow one another: with one control per letter, "rbh" gives delays of 0, 0.9 and
    // 1.8. A letter with no control uses up no time.
    float delay = 0.0f;
    for (char letter : letters)
        for (const CraneControl& control : m_controls)
            if (control.m_action == letter) {
                AddHintPointAt(control.m_clickable.Get(), delay);
                delay += 0.9f;
            }
    return true;
}

void HcL11Crane::Update(float dt)
{
    UpdateHook();
    if (m_winPending) {
        // The box's sound waits until the press sound has finished, and the flag keeps it from
        // starting again on later frames.
        if (!m_woodSoundStarted && !GetSoundPlayer()->IsSoundPlaying(m_pressSound)) {
            PlaySoundOnce(m_winSound);
            m_woodSoundStarted = true;
        }
        // The box's clip, not the hook's, decides when the puzzle is done.
        if (!IsObjectAnimationPlaying(m_box.Get(), "hook_win")) {
            m_done = true;
            m_winPending = false;
            GetVariable("l11_crane_done") = "true";
            // OnHover ignores releases during the win, so a handle still held is put back here.
            ReleaseAll();
        }
    }
    HcBase::Update(dt);
}

// Starts the hook along one axis from its stored place, unless another clip has it. Direction is 1
// or -1.
void HcL11Crane::MoveHook(bool sideways, int32_t direction)
{
    cGameObject* hook = m_hook.m_hook.Get();
    if (hook == nullptr || m_hook.m_state != HookMover::kIdle)
        return;
    m_hook.m_direction = direction;
    const float at = sideways ? m_hook.m_x : m_hook.m_y;
    // At the end of an axis there is no way left. OnHover calls this again for as long as the
    // button is held, so without the check the move would restart at the limit each time.
    if ((direction < 0 && at <= kEpsilon) || (direction > 0 && 1.0f - at <= kEpsilon))
        return;
    const char* clip = sideways ? "hook_move_x" : "hook_move_y";
    m_hook.m_state = sideways ? HookMover::kSideways : HookMover::kBackForth;
    PlayObjectAnimation(hook, clip);
    // The direction flag false runs the clip towards 0, so one clip serves both ways of an axis.
    if (direction < 0)
        SetObjectAnimationDirection(hook, clip, false);
    // The clip goes on from the stored progress; otherwise the hook would jump away from where it
    // last stopped.
    SetObjectAnimationProgress(hook, clip, at);
    if (sideways)
        PlayObjectAnimation(hook, direction < 0 ? "hook_move_left_start" : "hook_move_right_start");
}

void HcL11Crane::StopHook()
{
    cGameObject* hook = m_hook.m_hook.Get();
    if (hook == nullptr)
        return;
    if (m_hook.m_state == HookMover::kSideways) {
        // The place is read from the running clip before it is paused. If the clip has already
        // ended, m_x keeps the limit that UpdateHook has just stored.
        if (IsObjectAnimationPlaying(hook, "hook_move_x")) {
            m_hook.m_x = GetObjectAnimationProgress(hook, "hook_move_x");
            PauseObjectAnimation(hook, "hook_move_x");
        }
        const std::string prefix = m_hook.m_direction > 0 ? "hook_move_right_" : "hook_move_left_";
        // After a short tap the start clip is still playing and is run back; otherwise the
        // separate stop clip plays.
        if (IsObjectAnimationPlaying(hook, prefix + "start"))
            SetObjectAnimationDirection(hook, prefix + "start", false);
        else
            PlayObjectAnimation(hook, prefix + "stop");
        m_hook.m_state = HookMover::kIdle;
    } else if (m_hook.m_state == HookMover::kBackForth) {
        // This axis has no start or stop clips, so storing the place and pausing is enough.
        if (IsObjectAnimationPlaying(hook, "hook_move_y")) {
            m_hook.m_y = GetObjectAnimationProgress(hook, "hook_move_y");
            PauseObjectAnimation(hook, "hook_move_y");
        }
        m_hook.m_state = HookMover::kIdle;
    }
}

void HcL11Crane::UpdateHook()
{
    cGameObject* hook = m_hook.m_hook.Get();
    if (hook == nullptr)
        return;
    switch (m_hook.m_state) {
    case HookMover::kSideways:
        // A move clip that no longer plays has run to its end, so the hook is at 1 or 0 according
        // to its direction. The value is stored before StopHook, which returns the state to kIdle.
        if (!IsObjectAnimationPlaying(hook, "hook_move_x")) {
            m_hook.m_x = m_hook.m_direction > 0 ? 1.0f : 0.0f;
            StopHook();
        }
        break;
    case HookMover::kBackForth:
        if (!IsObjectAnimationPlaying(hook, "hook_move_y")) {
            m_hook.m_y = m_hook.m_direction > 0 ? 1.0f : 0.0f;
            StopHook();
        }
        break;
    case HookMover::kLongMiss:
    case HookMover::kShortMiss:
    case HookMover::kWin: {
        const char* clip = m_hook.m_state == HookMover::kLongMiss    ? "hook_fail_long"
                           : m_hook.m_state == HookMover::kShortMiss ? "hook_fail_short"
                                                                     : "hook_win";
        // Back in kIdle, the hook accepts moves and catch attempts again; after a win m_winPending
        // and m_done still block them in OnHover.
        if (!IsObjectAnimationPlaying(hook, clip))
            m_hook.m_state = HookMover::kIdle;
        break;
    }
    default:
        break;
    }
}
