/*
 * Lets the player ring bells in the order of a code and unlocks once the right order has been rung
 * out. OnHover starts a bell's clip and sound, adds its digit to m_entered and sets m_solved on a
 * match. Update notices when clips end and sets the variable only after the last one, so the two
 * share m_playing and m_solved. The state keeps just m_solved, not the digits entered.
 */
#include "game/puzzles/hc_l9_bell_injector.h"

#include "engine/objects/game_object.h"
#include "game/core/location_form.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/puzzle_state.h"
#include "game/puzzles/puzzle_support.h"

namespace {

const char* const kBellNames[] = {"small", "large"};

}  // namespace

HcL9BellInjector::HcL9BellInjector(const std::string& name, cGameObject* parent) : HcBase(name, parent) {}

void HcL9BellInjector::BuildBells(cGameObject* root)
{
    if (!m_bells.empty())
        return;
    cGameObject* animation = FindPart(root, "bell_anim");
    // The sound follows the bell's name; its digit in the code follows its place in the list.
    char digit = '1';
    for (const char* name : kBellNames) {
        cGameObject* area = FindPart(root, std::string("c_play_") + name);
        if (area != nullptr) {
            BellRecord& bell = m_bells.emplace_back();
            bell.m_clickArea = area;
            // Both bells share one animated object and differ only in the clip they play on it.
            bell.m_animation = animation;
            bell.m_touchClip = std::string("touch_") + name;
            bell.m_sound.AssignSoundString(std::string("bell_") + digit);
        }
        // Advances for a missing bell too: without "c_play_small" the large bell still sounds
        // "bell_2", but it sits at index 0 and enters '1'.
        ++digit;
    }
}

void HcL9BellInjector::OnEnter()
{
    BuildBells(GetOwningLocation());
    // Polled first because the unlocked flag below is accepted only with a known code.
    m_code.Poll(*this);
    m_unlocked = GetVariable("l9_1_bell_unlocked") == "true" && m_code.IsKnown();
    RestoreState();
    ForgetPresses();
}

void HcL9BellInjector::OnHover()
{
    if (IsIdle() || !IsPrimaryButtonPressed())
        return;
    const std::string& code = m_code.Get();
    for (size_t i = 0; i < m_bells.size(); ++i) {
        BellRecord& bell = m_bells[i];
        // A bell still ringing ignores the press and adds no digit. The loop does not stop at a
        // hit, so overlapping areas can each ring.
        if (bell.m_playing || !IsObjectHit(bell.m_clickArea.Get()))
            continue;
        PlayObjectAnimation(bell.m_animation.Get(), bell.m_touchClip);
        bell.m_playing = true;
        PlaySoundOnce(bell.m_sound);
        PushCodePress(m_entered, static_cast<char>('1' + i), code.size());
        if (m_entered == code)
            m_solved = true;
    }
}

void HcL9BellInjector::Update(float dt)
{
    // The code may still be unknown on entry, so polling goes on each frame until it is found.
    if (!m_unlocked && !m_code.IsKnown() && m_code.Poll(*this))
        ForgetPresses();
    bool ringing = false;
    for (BellRecord& bell : m_bells) {
        if (bell.m_playing && !IsObjectAnimationPlaying(bell.m_animation.Get(), bell.m_touchClip))
            bell.m_playing = false;
        ringing = ringing || bell.m_playing;
    }
    // Also completes a solution restored from the state: with m_solved loaded and no bell ringing,
    // the next update unlocks.
    if (!m_unlocked && m_solved && !ringing) {
        m_unlocked = true;
        GetVariable("l9_1_bell_unlocked") = "true";
    }
    HcBase::Update(dt);
}

void HcL9BellInjector::GetCursor(std::string& cursor)
{
    if (HitTest())
        cursor = "hand";
}

bool HcL9BellInjector::HitTest()
{
    if (IsIdle())
        return false;
    for (const BellRecord& bell : m_bells)
        if (IsObjectHit(bell.m_clickArea.Get()))
            return true;
    return false;
}

bool HcL9BellInjector::IsHintAvailable()
{
    if (IsIdle())
        return false;
    const size_t next = CodeOverlap(m_entered, m_code.Get());
    const int digit = m_code.DigitAt(next);
    // Digits count from 1 and index the list from 0, so with two bells 1 and 2 are usable and a 3
    // gives no hint.
    if (digit < 1 || digit > static_cast<int>(m_bells.size()))
        return false;
    cGameObject* area = m_bells[digit - 1].m_clickArea.Get();
    if (area == nullptr)
        return false;
    AddHintPointAt(area, 0.0f);
    return true;
}

void HcL9BellInjector::SaveState(std::string& state)
{
    state += m_solved ? "V" : "-";
}

void HcL9BellInjector::LoadState(const std::string& state)
{
    // Any letter other than 'V' counts as unsolved.
    m_solved = StateLetter(state) == 'V';
}
