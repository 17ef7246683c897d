/*
 * Runs a panel of push buttons whose state lives only in the visibility of their pictures: SetDown
 * writes it, and IsDown, IsRight and TakesPointer read it back. OnEnter builds the buttons, then
 * OnInput presses and releases them and starts the lamp's fade when the combination is right.
 * Update waits for that fade to end before Unlock writes the script variable, and OnLeave cuts the
 * wait short. IsPlaying gates presses, cursor and hints, so they all stop as soon as the lamp
 * starts to light.
 */
#include "game/puzzles/hc_l9_buttons_injector.h"

#include "engine/objects/game_object.h"
#include "game/core/location_form.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/puzzle_support.h"

namespace {

constexpr int32_t kButtonCount = 6;
constexpr float kHintStep = 0.5f;

bool IsShown(const cObjectRef<cGameObject>& picture)
{
    return picture.Get() != nullptr && picture->IsVisible();
}

void Show(const cObjectRef<cGameObject>& picture, bool visible)
{
    if (cGameObject* object = picture.Get())
        object->SetVisible(visible);
}

bool IsShownUnderPointer(const cObjectRef<cGameObject>& picture)
{
    return IsShown(picture) && IsCursorOverBounds(picture.Get());
}

}  // namespace

bool ButtonsInjectorButton::IsDown() const
{
    // A hidden up picture counts as down, so a button without a down picture still registers its
    // press. A button with neither picture is never down.
    return IsShown(m_down) || (m_up.Get() != nullptr && !m_up->IsVisible());
}

bool ButtonsInjectorButton::IsRight() const
{
    // Both sides must agree: an imprinted button has to be down and a plain one up, so a single
    // plain button held down spoils the solution.
    return IsDown() == HasImprint();
}

bool ButtonsInjectorButton::TakesPointer() const
{
    return IsShownUnderPointer(m_up) || IsShownUnderPointer(m_down);
}

void ButtonsInjectorButton::SetDown(bool down)
{
    Show(m_up, !down);
    Show(m_imprint, !down);
    Show(m_down, down);
    Show(m_imprintDown, down);
}

HcL9ButtonsInjector::HcL9ButtonsInjector(const std::string& name, cGameObject* parent) : HcBase(name, parent)
{
    m_clickSound.AssignSound("click");
}

void HcL9ButtonsInjector::BuildButtons(cGameObject* root)
{
    // OnEnter calls this on each visit; without the check a second call would append six more
    // entries.
    if (!m_buttons.empty())
        return;
    for (int32_t n = 1; n <= kButtonCount; ++n) {
        ButtonsInjectorButton& button = m_buttons.emplace_back();
        button.m_up = FindPart(root, PatternName("button*", n));
        button.m_down = FindPart(root, PatternName("pressed*", n));
        button.m_imprint = FindPart(root, PatternName("impresses_*", n));
        button.m_imprintDown = FindPart(root, PatternName("impresses_pressed*", n));
        button.SetDown(false);
    }
}

void HcL9ButtonsInjector::OnEnter()
{
    m_unlocked = GetVariable("l9_2_buttons_unlocked") == "true";
    m_enabled = GetVariable("l9_2_buttons_enabled") == "true";
    m_lighting = false;
    BuildButtons(GetOwningLocation());
    m_held = -1;
    m_lamp = FindLocationPart(*this, "lamp_lit");
    m_background = FindLocationPart(*this, "background");

    if (m_unlocked) {
        Show(m_lamp, true);
        // Button positions are not stored, so the solved panel is rebuilt from the imprints alone.
        for (ButtonsInjectorButton& button : m_buttons)
            button.SetDown(button.HasImprint());
    } else {
        Show(m_lamp, false);
    }
    // HasImprint tests that the picture exists, not that it is shown, so hiding the imprints here
    // leaves the solution unchanged.
    if (!m_enabled)
        for (ButtonsInjectorButton& button : m_buttons) {
            Show(button.m_imprint, false);
            Show(button.m_imprintDown, false);
        }
}

bool HcL9ButtonsInjector::OnInput()
{
    if (IsPlaying()) {
        if (IsPrimaryButtonPressed()) {
            for (size_t i = 0; i < m_buttons.size(); ++i) {
                ButtonsInjectorButton& button = m_buttons[i];
                if (!button.TakesPointer())
                    continue;
                // Each pressed button is first recorded as a wrong one; an imprinted button clears
                // the record below, so the release branch leaves it down.
                m_held = static_cast<int32_t>(i);
                button.SetDown(true);
                PlaySoundOnce(m_clickSound);
                if (!button.HasImprint())
                    continue;
                m_held = -1;
                // A plain button going down can never complete the solution, so this test is
                // reached only after an imprinted one is pressed.
                bool solved = true;
                for (const ButtonsInjectorButton& other : m_buttons)
                    solved = solved && other.IsRight();
                if (solved) {
                    // Without a lamp the next update finds no fade and unlocks.
                    if (cGameObject* lamp = m_lamp.Get()) {
                        lamp->SetVisible(true);
                        StartPuzzleFade(*this, lamp, true, -1.0f);
                    }
                    // From here IsPlaying is false, so further presses are ignored until Unlock
                    // has run.
                    m_lighting = true;
                }
            }
        }
        if (IsPrimaryButtonReleased() && m_held >= 0) {
            ButtonsInjectorButton& held = m_buttons[m_held];
            // Dragging the pointer off before letting go raises only the held button and keeps the
            // progress; letting go on it raises the imprinted ones too.
            if (held.TakesPointer())
                for (ButtonsInjectorButton& button : m_buttons)
                    button.SetDown(false);
            else
                held.SetDown(false);
            m_held = -1;
        }
    }
    return HcBase::OnInput();
}

void HcL9ButtonsInjector::Unlock()
{
    GetVariable("l9_2_buttons_unlocked") = "true";
    m_unlocked = true;
    m_lighting = false;
}

void HcL9ButtonsInjector::Update(float dt)
{
    if (!m_unlocked) {
        if (!m_enabled)
            m_enabled = GetVariable("l9_2_buttons_enabled") == "true";
        if (m_lighting && !IsPuzzleFading(*this, m_lamp.Get()))
            Unlock();
    }
    HcBase::Update(dt);
}

void HcL9ButtonsInjector::GetCursor(std::string& cursor)
{
    if (!IsPlaying())
        return;
    for (const ButtonsInjectorButton& button : m_buttons)
        if (button.TakesPointer()) {
            cursor = "finger";
            return;
        }
}

bool HcL9ButtonsInjector::HitTest()
{
    return IsObjectHit(m_background.Get());
}

bool HcL9ButtonsInjector::IsHintAvailable()
{
    if (!IsPlaying())
        return false;
    float delay = 0.0f;
    bool added = false;
    for (const ButtonsInjectorButton& button : m_buttons) {
        // This is the exact opposite of IsDown, written out: no down picture shows and the up
        // picture is either missing or visible.
        const bool up = !IsShown(button.m_down) && (button.m_up.Get() == nullptr || button.m_up->IsVisible());
        if (!button.HasImprint() || !up)
            continue;
        cGameObject* at = button.m_up.Get() != nullptr ? button.m_up.Get() : button.m_down.Get();
        AddHintPoint(GetWorldPosition(at), delay);
        // Only buttons that get a hint advance the delay: three of them are hinted at 0, 0.5 and
        // 1.0 s, wherever they stand in the row.
        delay += kHintStep;
        added = true;
    }
    return added;
}

void HcL9ButtonsInjector::OnLeave()
{
    // OnEnter clears m_lighting and the button positions are not saved, so a solution left in
    // mid-fade would be lost without this.
    if (m_lighting)
        Unlock();
}
