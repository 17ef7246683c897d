/*
 * Turns presses on a drawn keyboard into progress through a fixed sequence of notes. OnLoaded
 * fills the key records and OnEnter adds the parts found below the location. OnHover leaves the
 * key under the pointer in m_hoveredKey; Update uses it for pictures, sound and melody and then
 * clears it, so a press counts only if OnHover ran before Update. m_progress is the index of the
 * next expected note, and both playing the last note and skipping end in UpdateMelody, which sets
 * the variable.
 */
#include "game/puzzles/hc_l7_piano.h"

#include "engine/core/property_set.h"
#include "engine/objects/game_object.h"
#include "engine/sound/sound_player.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/puzzle_support.h"

namespace {

const char* const kFinishedVariable = "piano_finished";
constexpr float kMusicFade = 1.0f;

void Show(cGameObject* object, bool visible)
{
    if (object != nullptr)
        object->SetVisible(visible);
}

}  // namespace

HcL7Piano::HcL7Piano(const std::string& name, cGameObject* parent) : HcBase(name, parent) {}

void HcL7Piano::OnLoaded()
{
    m_keys.clear();
    // The click areas stay empty here; OnEnter looks them up below the location.
    m_keys.resize(kKeys);
    for (int32_t n = 1; n <= kKeys; ++n) {
        PianoKey& key = m_keys[n - 1];
        const std::string name = "key" + std::to_string(n);
        key.m_plain = FindChild(name);
        key.m_hover = FindChild(name + "_n");
        key.m_pressed = FindChild(name + "_p");
        key.m_sound.AssignSoundString("piano_button_" + std::to_string(n));
    }
}

void HcL7Piano::OnEnter()
{
    // An empty melody doubles as the mark that the lookup is still to be done, so visits after a
    // successful one keep the parts already found.
    if (m_melody.empty()) {
        for (size_t i = 0; i < m_keys.size(); ++i)
            m_keys[i].m_clickArea = FindLocationPart(*this, "click_" + std::to_string(i + 1));
        // The first missing number ends the melody, so the numbering must have no gaps. The zero
        // is a fixed part of the name: note 10 is looked up as "note_parent_010".
        for (int32_t n = 1;; ++n) {
            cGameObject* note = FindLocationPart(*this, "note_parent_0" + std::to_string(n));
            if (note == nullptr)
                break;
            m_melody.push_back(note);
        }
        m_keyboard = FindLocationPart(*this, "c_keyboard");
    }
    m_musicStopped = false;
    // Counting a finished piano as already shown keeps the button hidden for the whole visit.
    m_skipShown = IsFinished();
    m_skip = FindLocationPart(*this, "skip");
    if (cGameObject* skip = m_skip.Get()) {
        skip->SetEventHandler("on_click", MakeCallback(this, &HcL7Piano::OnSkipClick));
        skip->SetEnabled(false);
        skip->SetVisible(false);
    }
    m_skipAllowed = false;
}

void HcL7Piano::OnSkipClick(cGameObject*)
{
    // Only moves the position past the last note; UpdateMelody finds it there and finishes as
    // after a played melody.
    if (m_skipAllowed)
        m_progress = static_cast<int32_t>(m_melody.size());
}

int32_t HcL7Piano::NoteKey(cGameObject* note)
{
    const int32_t id = GetPropertyInt(note, "id");
    return id >= 1 && id <= kKeys ? id - 1 : -1;
}

void HcL7Piano::Update(float dt)
{
    HcBase::Update(dt);
    UpdateMusicAndSkip();
    UpdateKeys();
    UpdateMelody();
    // Without this, a frame in which OnHover is not called would still show and play the last key.
    m_hoveredKey = -1;
}

void HcL7Piano::UpdateMusicAndSkip()
{
    cGameObject* skip = m_skip.Get();
    if (IsClickEnabled()) {
        // The flag is set only when something was playing, so music that starts later in the visit
        // is still stopped.
        if (!m_musicStopped && GetSoundPlayer()->IsAnyMusicPlaying()) {
            GetSoundPlayer()->StopMusic(kMusicFade);
            m_musicStopped = true;
        }
        if (!m_skipShown && !IsFinished()) {
            m_skipShown = true;
            Show(skip, true);
            PlayObjectAnimation(skip, "progress");
        }
    }
    // Only once it shows: hidden, it has no "progress" to wait for and would take clicks at once.
    if (skip != nullptr && skip->IsVisible() && !IsObjectAnimationPlaying(skip, "progress")) {
        skip->SetEnabled(true);
        m_skipAllowed = true;
    }
}

void HcL7Piano::UpdateKeys()
{
    const bool down = IsPrimaryButtonDown();
    for (int32_t i = 0; i < static_cast<int32_t>(m_keys.size()); ++i) {
        const PianoKey& key = m_keys[i];
        // Exactly one of the three pictures is visible per key: plain when not hovered, otherwise
        // hover or pressed depending on the button.
        const bool hovered = i == m_hoveredKey;
        Show(key.m_plain.Get(), !hovered);
        Show(key.m_hover.Get(), hovered && !down);
        Show(key.m_pressed.Get(), hovered && down);
    }
    if (m_hoveredKey >= 0 && IsPrimaryButtonPressed())
        PlaySoundOnce(m_keys[m_hoveredKey].m_sound);
}

void HcL7Piano::UpdateMelody()
{
    // The empty check also protects the back() call at the end.
    if (IsFinished() || m_melody.empty())
        return;
    const int32_t length = static_cast<int32_t>(m_melody.size());
    if (m_progress < length && m_hoveredKey >= 0 && IsPrimaryButtonPressed()) {
        cGameObject* note = m_melody[m_progress].Get();
        // A missing note or one with an invalid "id" (-1) matches no hovered key, so the press
        // counts as wrong.
        if (note != nullptr && NoteKey(note) == m_hoveredKey) {
            PlayObjectAnimation(note, "light_on");
            SetPropertyValue(note->GetProperties(), "selected", "true");
            ++m_progress;
        } else {
            // The wrong press is not tried as a new first note: with keys 5, 7, 9 expected,
            // pressing 5, 7, 5 leaves the progress at 0, not 1.
            m_progress = 0;
            for (const cObjectRef<cGameObject>& ref : m_melody) {
                cGameObject* lit = ref.Get();
                if (lit != nullptr && GetPropertyValue(lit->GetProperties(), "selected") == "true") {
                    PlayObjectAnimation(lit, "light_off");
                    SetPropertyValue(lit->GetProperties(), "selected", "false");
                }
            }
        }
    }
    if (m_progress < length)
        return;
    // The last note's animation has only just started in the frame of its press, so finishing
    // waits for a later update. Meanwhile m_progress equals the length and further presses cannot
    // reset the melody.
    if (!IsObjectAnimationPlaying(m_melody.back().Get(), "light_on")) {
        GetVariable(kFinishedVariable) = "1";
        Show(m_skip.Get(), false);
    }
}

void HcL7Piano::OnHover()
{
    m_hoveredKey = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(m_keys.size()); ++i)
        if (IsObjectHit(m_keys[i].m_clickArea.Get())) {
            m_hoveredKey = i;
            return;
        }
}

void HcL7Piano::GetCursor(std::string& cursor)
{
    if (!IsFinished())
        cursor = "finger";
}

bool HcL7Piano::HitTest()
{
    return IsObjectHit(m_keyboard.Get());
}

bool HcL7Piano::IsHintAvailable()
{
    // Between the last note or a skip and the end of "light_on" the position equals the length,
    // and there is no next note to point at.
    if (IsFinished() || m_progress < 0 || m_progress >= static_cast<int32_t>(m_melody.size()))
        return false;
    const int32_t key = NoteKey(m_melody[m_progress].Get());
    if (key < 0 || key >= static_cast<int32_t>(m_keys.size()))
        return false;
    cGameObject* area = m_keys[key].m_clickArea.Get();
    if (area == nullptr)
        return false;
    AddHintPointAt(area, 0.0f);
    return true;
}
