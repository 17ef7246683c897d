/*
 * Runs a combination lock whose dials each show one picture out of four, the wheel position of a
 * dial deciding which. OnEnter builds the dials and then hides or restores their pictures, OnHover
 * turns a dial, and Update compares the values of the shown pictures with the code once all fades
 * have ended. The wheel and the visible picture must change together, because GetShown, and
 * through it clicks, values and hints, trusts the wheel alone.
 */
#include "game/puzzles/hc_l9_safe_injector.h"

#include "engine/core/property_set.h"
#include "engine/objects/game_object.h"
#include "game/core/location_form.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/puzzle_state.h"
#include "game/puzzles/puzzle_support.h"

namespace {

constexpr int32_t kDialCount = 3;
constexpr float kTurnTime = 0.2f;

}  // namespace

cGameObject* SafeDial::GetShown() const
{
    // The range check turns kNothing (100) into null instead of reading past the four entries.
    const int32_t shown = m_wheel.GetPosition();
    return shown >= 0 && shown < kPositionCount ? m_positions[shown].Get() : nullptr;
}

char SafeDial::GetValue() const
{
    cGameObject* shown = GetShown();
    if (shown == nullptr)
        return '\0';
    const std::string value = GetPropertyValue(shown->GetProperties(), "val");
    return value.empty() ? '\0' : value[0];
}

HcL9SafeInjector::HcL9SafeInjector(const std::string& name, cGameObject* parent) : HcBase(name, parent)
{
    m_turnSound.AssignSound("insert_key");
}

void HcL9SafeInjector::BuildDials(cGameObject* root)
{
    if (!m_dials.empty())
        return;
    m_dials.resize(kDialCount);
    for (int32_t d = 0; d < kDialCount; ++d)
        for (int32_t p = 0; p < SafeDial::kPositionCount; ++p) {
            // The inner call fills in the dial and the outer one the picture, both counted from 1:
            // d = 0 and p = 2 give "qa1_3".
            cGameObject* picture = FindPart(root, PatternName(PatternName("qa*_*", d + 1), p + 1));
            if (picture != nullptr)
                picture->SetVisible(false);
            m_dials[d].m_positions[p] = picture;
        }
}

void HcL9SafeInjector::OnEnter()
{
    m_back = FindLocationPart(*this, "back");
    // The dials must exist before RestoreState, since LoadState walks m_dials and would restore
    // nothing into an empty list.
    BuildDials(GetOwningLocation());
    m_unlocked = GetVariable("l9_3_safe_unlocked") == "true";
    if (m_unlocked) {
        for (const SafeDial& dial : m_dials)
            for (const cObjectRef<cGameObject>& picture : dial.m_positions)
                ShowPartAtOnce(*this, picture.Get(), false);
    } else {
        RestoreState();
    }
}

void HcL9SafeInjector::OnLeave()
{
    StoreState();
}

void HcL9SafeInjector::OnHover()
{
    if (!IsLocked() || !IsPrimaryButtonPressed())
        return;
    for (SafeDial& dial : m_dials) {
        cGameObject* shown = dial.GetShown();
        // A dial in mid-fade is passed over, so a quick second click cannot turn it again before
        // its new picture has settled.
        if (shown == nullptr || !IsCursorOverBounds(shown) || IsPuzzleFading(*this, shown))
            continue;
        PlaySoundOnce(m_turnSound);
        StartPuzzleFade(*this, shown, false, kTurnTime);
        // The step must stand between the two fades: GetShown follows the wheel, so the old
        // picture is fetched before it and the new one after it.
        dial.m_wheel.Step();
        StartPuzzleFade(*this, dial.GetShown(), true, kTurnTime);
        // One press turns one dial, even where the pictures of two dials overlap.
        return;
    }
}

void HcL9SafeInjector::Update(float dt)
{
    if (!m_code.IsKnown()) {
        m_code.Poll(*this);
    } else if (!m_unlocked && !m_dials.empty()) {
        // No dials before the first OnEnter builds them: nothing to compare yet.
        bool fading = false;
        for (const SafeDial& dial : m_dials)
            fading = fading || IsPuzzleFading(*this, dial.GetShown());
        if (!fading) {
            const std::string& code = m_code.Get();
            bool solved = true;
            for (size_t i = 0; i < m_dials.size(); ++i) {
                const char value = m_dials[i].GetValue();
                // A code shorter than the number of dials never matches, while characters beyond
                // the last dial are ignored. A dial without a value counts as wrong.
                solved = solved && i < code.size() && value != '\0' && value == code[i];
            }
            if (solved) {
                GetVariable("l9_3_safe_unlocked") = "true";
                m_unlocked = true;
            }
        }
    }
    HcBase::Update(dt);
}

void HcL9SafeInjector::GetCursor(std::string& cursor)
{
    if (!IsLocked())
        return;
    // A fading dial still gives the finger, although OnHover will not turn it yet.
    for (const SafeDial& dial : m_dials)
        if (IsCursorOverBounds(dial.GetShown())) {
            cursor = "finger";
            return;
        }
}

bool HcL9SafeInjector::HitTest()
{
    return IsCursorOverBounds(m_back.Get());
}

bool HcL9SafeInjector::IsHintAvailable()
{
    if (!IsLocked())
        return false;
    const std::string& code = m_code.Get();
    for (size_t i = 0; i < m_dials.size() && i < code.size(); ++i) {
        const char value = m_dials[i].GetValue();
        // Dials that already match are skipped: with code "312" and dials reading 3, 4, 2 the
        // arrow points at the second.
        if (value != '\0' && value == code[i])
            continue;
        PointHintAt(GetWorldPosition(m_dials[i].GetShown()));
        return true;
    }
    return false;
}

void HcL9SafeInjector::SaveState(std::string& state)
{
    for (const SafeDial& dial : m_dials)
        state += static_cast<char>('0' + dial.m_wheel.GetPosition());
}

void HcL9SafeInjector::LoadState(const std::string& state)
{
    for (size_t i = 0; i < m_dials.size(); ++i) {
        SafeDial& dial = m_dials[i];
        // Unsigned: the byte 148 of a dial showing nothing reads as 100, not below zero.
        const int32_t value = StateByteAt(state, i, '0') - '0';
        // Byte '2' gives 2 and is accepted; byte '7' gives 7, which is neither a picture index nor
        // kNothing, so the dial stays as it was.
        if (value != SafeDial::kNothing && (value < 0 || value >= SafeDial::kPositionCount))
            continue;
        if (value == dial.m_wheel.GetPosition())
            continue;
        // A dial showing nothing has no old picture to hide.
        ShowPartAtOnce(*this, dial.GetShown(), false);
        // The old picture has to be hidden before this line, because afterwards GetShown no longer
        // finds it.
        dial.m_wheel.SetPosition(value);
        ShowPartAtOnce(*this, dial.GetShown(), true);
    }
}
