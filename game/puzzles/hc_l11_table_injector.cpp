/*
 * A press toggles the button under the pointer, and the puzzle is solved when the set of pressed
 * buttons equals the set named by the code. OnEnter builds the buttons before restoring them,
 * Update keeps the code fresh until the solution, and OnHover does the toggling and the
 * comparison. An empty code switches off clicks, cursor and hint alike.
 */
#include "game/puzzles/hc_l11_table_injector.h"

#include <algorithm>

#include "engine/objects/game_object.h"
#include "game/core/location_form.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/puzzle_state.h"
#include "game/puzzles/puzzle_support.h"

namespace {

const char* const kCodeVariable = "l11_5_table_code";
const char* const kUnlockedVariable = "l11_5_table_unlocked";
constexpr float kHintStep = 0.8f;

void Show(cGameObject* object, bool visible)
{
    if (object != nullptr)
        object->SetVisible(visible);
}

}  // namespace

HcL11TableInjector::HcL11TableInjector(const std::string& name, cGameObject* parent) : HcBase(name, parent)
{
    m_sound.AssignSound("connect");
}

bool HcL11TableInjector::IsWanted(int32_t index) const
{
    // Index 0 stands for the character '1', so the code "135" wants indexes 0, 2 and 4. Order and
    // repeated digits make no difference.
    return m_code.find(static_cast<char>('1' + index)) != std::string::npos;
}

// Keeps the flag and the two pictures in step; changing m_pressed elsewhere would leave the wrong
// one showing.
void HcL11TableInjector::SetPressed(TableButton& button, bool pressed)
{
    button.m_pressed = pressed;
    Show(button.m_up.Get(), !pressed);
    Show(button.m_down.Get(), pressed);
}

void HcL11TableInjector::Update(float dt)
{
    if (!m_solved)
        m_code = GetVariable(kCodeVariable);
    HcBase::Update(dt);
}

void HcL11TableInjector::OnHover()
{
    if (m_solved || m_code.empty())
        return;
    // Tested only at a press: a code without a digit 1-6 is met before any button moves.
    if (!IsPrimaryButtonPressed())
        return;
    // At most one button toggles per press: where click areas overlap, the lower number wins.
    auto hit = std::find_if(m_buttons.begin(), m_buttons.end(),
                            [](const TableButton& button) { return IsObjectHit(button.m_clickable.Get()); });
    if (hit != m_buttons.end()) {
        PlaySoundOnce(m_sound);
        SetPressed(*hit, !hit->m_pressed);
    }
    // The match has to be exact. With the code "12", buttons 1, 2 and 3 down still fail, at index
    // 2.
    for (int32_t i = 0; i < static_cast<int32_t>(m_buttons.size()); ++i)
        if (m_buttons[i].m_pressed != IsWanted(i))
            return;
    GetVariable(kUnlockedVariable) = "true";
    m_solved = true;
}

void HcL11TableInjector::GetCursor(std::string& cursor)
{
    if (m_solved || m_code.empty())
        return;
    for (const TableButton& button : m_buttons)
        if (IsObjectHit(button.m_clickable.Get())) {
            cursor = "finger";
            return;
        }
}

bool HcL11TableInjector::HitTest()
{
    return IsObjectHit(m_area.Get());
}

bool HcL11TableInjector::IsHintAvailable()
{
    if (m_solved || m_code.empty())
        return false;
    // Only wrong buttons use up time: if 2 and 5 are wrong, their points come at 0 and 0.8 s.
    float delay = 0.0f;
    for (int32_t i = 0; i < static_cast<int32_t>(m_buttons.size()); ++i) {
        cGameObject* clickable = m_buttons[i].m_clickable.Get();
        if (clickable == nullptr || m_buttons[i].m_pressed == IsWanted(i))
            continue;
        AddHintPointAt(clickable, delay);
        delay += kHintStep;
    }
    return false;
}

void HcL11TableInjector::BuildButtons(cGameObject* root)
{
    // Later showings keep the existing buttons; building again would raise them all.
    if (!m_buttons.empty())
        return;
    m_area = FindPart(root, "c_buttons");
    m_buttons.resize(kButtons);
    for (int32_t i = 0; i < kButtons; ++i) {
        TableButton& button = m_buttons[i];
        const std::string digit = std::to_string(i + 1);
        button.m_up = FindPart(root, "button_" + digit);
        button.m_down = FindPart(root, "button_pressed_" + digit);
        button.m_clickable = FindPart(root, "c_button_" + digit);
        SetPressed(button, false);
    }
}

void HcL11TableInjector::OnEnter()
{
    // RestoreState comes second because LoadState walks m_buttons: with none built, the pressed
    // flags would be lost.
    BuildButtons(GetOwningLocation());
    RestoreState();
    m_code = GetVariable(kCodeVariable);
}

void HcL11TableInjector::SaveState(std::string& state)
{
    // Solved with buttons 1 and 3 down is written as "Up-p---".
    state += m_solved ? 'U' : '-';
    for (const TableButton& button : m_buttons)
        state += button.m_pressed ? 'p' : '-';
}

void HcL11TableInjector::LoadState(const std::string& state)
{
    m_solved = StateLetter(state) == 'U';
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        // The offset of 1 skips the solved letter at the front.
        const bool pressed = IsStateFlagAt(state, i + 1, 'p');
        if (pressed != m_buttons[i].m_pressed)
            SetPressed(m_buttons[i], pressed);
    }
}
