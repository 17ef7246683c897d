/*
 * Levers turn number wheels, and the lock opens once the resting wheels show the code. Update
 * first waits for a code, then tests the wheels each frame, and then plays the "finish" clip,
 * whose end calls Finish to set the unlocked variable. OnHover passes presses to TryClick while
 * the lock is neither done nor finishing. A lock opened earlier is put straight into its final
 * pose by OnLoaded.
 */
#include "game/puzzles/hc_l4_combination_lock.h"

#include "engine/objects/game_object.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/puzzle_code.h"
#include "game/puzzles/puzzle_support.h"

namespace {

const char* const kCodeVariable = "l4_2_lock_code";
const char* const kUnlockedVariable = "l4_2_unlocked";

std::string GoClip(int32_t digit)
{
    return PatternName("go_*", digit);
}

}  // namespace

HcL4CombinationLock::HcL4CombinationLock(const std::string& name, cGameObject* parent) : HcBase(name, parent)
{
    m_wheelSound.AssignSound("metal_put");
}

void HcL4CombinationLock::OnLoaded()
{
    m_wheels.assign(kWheels, {});
    for (int32_t i = 0; i < kWheels; ++i) {
        CombinationWheel& wheel = m_wheels[i];
        wheel.m_lever = FindPart(this, PatternName("line0*", i + 1));
        wheel.m_numbers = FindPart(this, PatternName("numbers0*", i + 1));
        wheel.m_hintTarget = FindPart(this, PatternName("hint0*", i + 1));
    }
    m_done = GetVariable(kUnlockedVariable) == "true";
    if (m_done) {
        m_code = GetVariable(kCodeVariable);
        // Without a code the wheels keep their positions, but the lock is still finished.
        if (!m_code.empty())
            ShowCode(false);
        Finish();
        m_codeRead = true;
    }
    PlayObjectAnimation(this, "main");
}

// Puts the wheels on the code's digits without a lever pull. A place with no digit leaves its
// wheel as it stands, though it is enabled or disabled with the others.
void HcL4CombinationLock::ShowCode(bool enabled)
{
    for (size_t i = 0; i < m_wheels.size(); ++i) {
        CombinationWheel& wheel = m_wheels[i];
        const int32_t digit = CodeDigitAt(m_code, i);
        if (digit >= 0)
            wheel.m_wheel.Show(wheel.m_numbers.Get(), digit, GoClip(digit));
        wheel.m_enabled = enabled;
    }
}

bool HcL4CombinationLock::TryClick(CombinationWheel& wheel)
{
    cGameObject* lever = wheel.m_lever.Get();
    cGameObject* numbers = wheel.m_numbers.Get();
    // A wheel that is still turning refuses the pull, so clicks during a turn are dropped, not
    // queued.
    if (lever == nullptr || numbers == nullptr || !wheel.m_enabled || wheel.m_wheel.IsBusy())
        return false;
    if (!IsPrimaryButtonPressed() || !IsCursorOverBounds(lever))
        return false;
    // Step gives the digit that picks the clip: 7 plays "go_7".
    wheel.m_wheel.Play(numbers, GoClip(wheel.m_wheel.Step()));
    PlayObjectAnimation(lever, "pull");
    PlayPuzzleSound("insert_metal");
    return true;
}

void HcL4CombinationLock::OnHover()
{
    if (m_finishing || m_done || m_code.empty())
        return;
    for (CombinationWheel& wheel : m_wheels)
        if (TryClick(wheel))
            PlaySoundOnce(m_wheelSound);
}

// Wheels past the end of the code may stand anywhere: "37" tests only the first two. An empty code
// would therefore pass as soon as the wheels rest, which is why Update calls this only after
// reading one that is not empty.
bool HcL4CombinationLock::IsOpen() const
{
    for (size_t i = 0; i < m_wheels.size(); ++i) {
        const cPositionWheel& wheel = m_wheels[i].m_wheel;
        if (wheel.IsBusy())
            return false;
        if (i < m_code.size() && wheel.GetPosition() != CodeDigitAt(m_code, i))
            return false;
    }
    return true;
}

void HcL4CombinationLock::Update(float dt)
{
    if (!m_done) {
        // One of the three a frame: the wheels are tested only once the code has been read.
        if (!m_codeRead) {
            // Read again each frame until it holds something; until then the wheels stay disabled.
            m_code = GetVariable(kCodeVariable);
            if (!m_code.empty()) {
                m_codeRead = true;
                for (CombinationWheel& wheel : m_wheels)
                    wheel.m_enabled = true;
            }
        } else if (m_finishing) {
            if (!IsObjectAnimationPlaying(this, "finish"))
                Finish();
        } else {
            // The busy flags are refreshed before the test, because IsOpen refuses while any wheel
            // is busy.
            for (CombinationWheel& wheel : m_wheels)
                wheel.m_wheel.UpdateBusy();
            if (IsOpen()) {
                // Disables the wheels, so that no lever can disturb the code during the closing
                // clip.
                ShowCode(false);
                PlayObjectAnimation(this, "finish");
                m_finishing = true;
            }
        }
    }
    HcBase::Update(dt);
}

// Shared by a lock loaded as open, the end of the clip and an early leave. The variable is set
// here and not when the code is matched, so the rest of the game sees the lock open only after the
// clip.
void HcL4CombinationLock::Finish()
{
    JumpObjectAnimationToEnd(this, "finish");
    GetVariable(kUnlockedVariable) = "true";
    m_done = true;
    m_finishing = false;
}

void HcL4CombinationLock::GetCursor(std::string& cursor)
{
    if (!m_done && !m_finishing && !m_code.empty())
        cursor = "hand";
}

bool HcL4CombinationLock::HitTest()
{
    for (const CombinationWheel& wheel : m_wheels)
        if (IsCursorOverBounds(wheel.m_lever.Get()))
            return true;
    return false;
}

bool HcL4CombinationLock::IsHintAvailable()
{
    if (m_finishing || m_done || m_code.empty())
        return false;
    for (size_t i = 0; i < m_wheels.size() && i < m_code.size(); ++i) {
        const CombinationWheel& wheel = m_wheels[i];
        // Only the first wrong wheel gets the hint, so the player is led from one wheel to the
        // next.
        if (wheel.m_wheel.GetPosition() == CodeDigitAt(m_code, i))
            continue;
        // A wheel without a hint target leaves the hint to the rest of the scene.
        cGameObject* target = wheel.m_hintTarget.Get();
        if (target == nullptr)
            return false;
        PointHintAtObject(target);
        return true;
    }
    return false;
}

void HcL4CombinationLock::OnLeave()
{
    // Leaving in mid-clip completes the opening at once, so a solved lock does not depend on the
    // clip being watched to its end.
    if (m_finishing)
        Finish();
}
