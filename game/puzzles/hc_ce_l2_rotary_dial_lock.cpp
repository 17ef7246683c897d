/*
 * Runs a dial lock: a hole is dragged towards the stop, the dial runs back, and the digit that
 * reached the stop fills the next of four numbers, while 0 empties them. OnInput goes from kIdle
 * to kTurning on a press, and LetGo starts kRunningBack on release; Update then leads on to kIdle,
 * to kOpen, or through kClearing after a wrong code. Angles are measured around m_center from the
 * direction of the stop, and turning the dial makes a hole's angle smaller. A failed SetUp leaves
 * m_broken set, which turns input, hint and these steps off.
 */
#include "game/puzzles/hc_ce_l2_rotary_dial_lock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/core/log.h"
#include "engine/objects/game_object.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/puzzle_support.h"

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kHalfPi = 0.5f * std::numbers::pi_v<float>;
// Past this a hole has gone round past the stop: 2 pi less about 0.157.
constexpr float kNearlyFullTurn = 6.126105994777333f;
// One ninth, so the digits 0 to 9 spread over the whole progress of "number_anim": 4 stops at
// about 0.444.
constexpr float kDigitStep = 0.11111111f;

}  // namespace

HcCeL2RotaryDialLock::HcCeL2RotaryDialLock(const std::string& name, cGameObject* parent) : HcBase(name, parent)
{
    m_releaseSound.AssignSound("insert_key");
}

// The dot product gives an angle from 0 to pi, and the sign of the cross product tells on which
// side it lies. With the stop at (1, 0), the point (0, 1) gives pi / 2 and (0, -1) gives 3 pi / 2.
// A zero length or a number that is not finite returns false and leaves `angle` untouched.
bool HcCeL2RotaryDialLock::AngleFromStop(const cVector3& s, const cVector3& v, float& angle)
{
    const float lengthV = std::sqrt(v.x * v.x + v.y * v.y);
    const float lengthS = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    const float product = lengthV * lengthS;
    if (!(product > 0.0f) || !std::isfinite(product))
        return false;
    // Rounding may take the cosine a hair past 1.
    float theta = std::acos(std::clamp((s.x * v.x + s.y * v.y) / product, -1.0f, 1.0f));
    if (s.x * v.y - s.y * v.x < 0.0f)
        theta = kTwoPi - theta;
    // A hair below the stop on the far side rounds to a whole turn, which is the stop itself.
    angle = theta < kTwoPi ? theta : 0.0f;
    return true;
}

// The angle is first brought into 0 to 2 pi, since a pointer angle less the grab offset can fall
// outside: -0.1 becomes about 6.18, quadrant 4. A border belongs to the lower quadrant, so exactly
// pi / 2 is 1.
int32_t HcCeL2RotaryDialLock::Quadrant(float angle)
{
    while (angle < 0.0f)
        angle += kTwoPi;
    while (angle > kTwoPi)
        angle -= kTwoPi;
    if (angle <= kHalfPi)
        return 1;
    if (angle <= 2.0f * kHalfPi)
        return 2;
    if (angle <= 3.0f * kHalfPi)
        return 3;
    return 4;
}

bool HcCeL2RotaryDialLock::AngleOf(const cVector3& world, float& angle) const
{
    return AngleFromStop(m_stop, world - m_center, angle);
}

void HcCeL2RotaryDialLock::OnLoaded()
{
    SetUp();
    if (m_broken) {
        ENGINE_LOG(LOG_ERROR, "hc_lx_rotary_dial_controller: bad structure");
        // SetUp can stop midway with part of the holes or numbers stored; no half-built list is
        // kept.
        m_holes.clear();
        m_numbers.clear();
    }
}

void HcCeL2RotaryDialLock::SetUp()
{
    m_disk = FindPart(this, "disk");
    cGameObject* center = FindPart(this, "point_center");
    cGameObject* stop = FindPart(this, "point_fingerstop");
    if (m_disk == nullptr || center == nullptr || stop == nullptr) {
        m_broken = true;
        return;
    }
    m_center = GetWorldPosition(center);
    m_stop = GetWorldPosition(stop) - m_center;
    // AngleFromStop counts z in the stop's length but not in the dot product, so a depth left here
    // would skew the angles.
    m_stop.z = 0.0f;
    for (char digit = '0'; digit <= '9'; ++digit) {
        const std::string fill(1, digit);
        DialHole hole;
        hole.m_hole = FindPart(m_disk, PatternName("hole*", fill));
        hole.m_point = FindPart(m_disk, PatternName("point*", fill));
        hole.m_light = FindPart(m_disk, PatternName("light*", fill));
        hole.m_digit = digit;
        if (hole.m_light != nullptr)
            hole.m_light->SetVisible(false);
        if (hole.m_hole == nullptr || hole.m_point == nullptr) {
            m_broken = true;
            return;
        }
        // A point the stop cannot measure gives no angle: such a hole never turns or counts.
        hole.m_restAngle = std::numeric_limits<float>::quiet_NaN();
        // The result needs no test: on failure the NaN set above stays.
        AngleOf(GetWorldPosition(hole.m_point), hole.m_restAngle);
        m_holes.push_back(hole);
    }
    // Each hole sits at the index of its digit. Hole 1's angle sets how near the stop a hole must
    // come in LetGo; hole 0's is the longest turn and stands for the whole rotate animation. A NaN
    // for hole 0 fails the test below as well.
    m_angleOfOne = m_holes[1].m_restAngle;
    m_fullTurn = m_holes[0].m_restAngle;
    // The stop at the centre measures nothing, and every turn divides by the full one.
    if (!(m_stop.x != 0.0f || m_stop.y != 0.0f) || !(m_fullTurn > 0.0f)) {
        m_broken = true;
        return;
    }
    for (int32_t k = 0; k < 4; ++k) {
        cGameObject* number = FindPart(this, PatternName("number*", k));
        if (number == nullptr) {
            m_broken = true;
            return;
        }
        // '0' also marks a number as still empty, which is why 0 cannot be part of an entered
        // code.
        m_numbers.push_back({number, '0'});
    }
}

bool HcCeL2RotaryDialLock::OnInput()
{
    if (m_broken || !m_code.IsKnown())
        return false;
    // Stays empty in the other states: a dial that is running back, clearing or open takes no
    // press.
    std::string cursor;
    if (m_state == kIdle) {
        for (size_t i = 0; i < m_holes.size(); ++i) {
            DialHole& hole = m_holes[i];
            if (!IsObjectHit(hole.m_hole))
                continue;
            cursor = "finger";
            if (IsPrimaryButtonPressed()) {
                float pointerAngle = 0.0f;
                float holeAngle = 0.0f;
                if (AngleOf(GetPointerPosition(), pointerAngle) && AngleOf(GetWorldPosition(hole.m_point), holeAngle)) {
                    if (hole.m_light != nullptr)
                        hole.m_light->SetVisible(true);
                    // Keeps the hole from jumping to the pointer. Grabbed at 1.6 with the hole at
                    // 1.5, the offset is 0.1; a pointer at 1.2 then puts the hole at 1.1, a
                    // rotation of 0.4.
                    m_grabOffset = pointerAngle - holeAngle;
                    // The disk is at rest here; a turn left from the last dial must not be run back.
                    m_rotation = 0.0f;
                    m_selectedHole = static_cast<int32_t>(i);
                    m_state = kTurning;
                    m_lastQuadrant = Quadrant(holeAngle);
                }
            }
            break;
        }
    } else if (m_state == kTurning) {
        if (m_selectedHole < 0 || m_selectedHole >= static_cast<int32_t>(m_holes.size())) {
            m_state = kIdle;
        } else {
            cursor = "finger";
            if (IsPrimaryButtonReleased()) {
                LetGo();
            } else if (float pointer = 0.0f; AngleOf(GetPointerPosition(), pointer)) {
                const float a = pointer - m_grabOffset;
                const float h = m_holes[m_selectedHole].m_restAngle;
                const int32_t q = Quadrant(a);
                // A move within the same or a neighbouring quadrant is followed; a wider jump is
                // ignored, except from 1 to 4, which means the hole was pulled through the stop,
                // as from 0.1 to -0.1. m_lastQuadrant stays 1 then, so the dial moves again only
                // once the pointer is back in quadrant 1 or 2.
                if (std::abs(q - m_lastQuadrant) < 2) {
                    m_lastQuadrant = q;
                    if (h >= a)
                        SetRotation(h - a);
                } else if (q == 4 && m_lastQuadrant == 1) {
                    SetRotation(h);  // the hole has passed the stop: it stays there
                }
            }
        }
    }
    RequestGameCursor(cursor);
    return false;
}

void HcCeL2RotaryDialLock::LetGo()
{
    m_state = kRunningBack;
    PlayObjectAnimation(this, "rotate_backward");
    PlaySoundOnce(m_releaseSound);
    // The backward run begins where the forward turn ended: with a full turn of 5.0 and a rotation
    // of 2.0 it starts at 0.6.
    SetObjectAnimationProgress(this, "rotate_backward", std::clamp(1.0f - m_rotation / m_fullTurn, 0.0f, 1.0f));

    const DialHole* nearest = nullptr;
    float smallest = 0.0f;
    // The digit comes from where the holes stand, not from m_selectedHole: the one nearest the
    // stop on either side wins. An angle of 6.2, just past the stop, is folded to about 0.083 for
    // this.
    for (const DialHole& hole : m_holes) {
        float angle = 0.0f;
        if (AngleOf(GetWorldPosition(hole.m_point), angle)) {
            if (angle > kNearlyFullTurn)
                angle = kTwoPi - angle;
            if (nearest == nullptr || angle < smallest) {
                nearest = &hole;
                smallest = angle;
            }
        }
        if (hole.m_light != nullptr)
            hole.m_light->SetVisible(false);
    }
    // With hole 1 resting at 1.0, a hole has to be less than 0.5 from the stop. Otherwise the dial
    // just runs back and no digit is entered.
    if (nearest == nullptr || !(smallest < 0.5f * m_angleOfOne))
        return;
    if (nearest->m_digit == '0')
        ClearNumbers();
    else
        EnterDigit(nearest->m_digit);
}

void HcCeL2RotaryDialLock::SetRotation(float rotation)
{
    m_rotation = std::clamp(rotation, 0.0f, m_fullTurn);
    // The dial is posed rather than played: a rotation of 2.0 out of 5.0 holds the animation at
    // 0.4.
    FreezeObjectAnimation(this, "rotate_forward", m_rotation / m_fullTurn);
}

void HcCeL2RotaryDialLock::ClearNumbers()
{
    for (DialNumber& number : m_numbers) {
        number.m_digit = '0';
        PlayObjectAnimation(number.m_number, "number_anim");
        PauseObjectAnimation(number.m_number, "number_anim");
    }
    // Replaces kRunningBack when 0 was dialled, so Update waits for the dial before it takes input
    // again. After a wrong code the dial has already stopped, and the next Update goes to kIdle.
    m_state = kClearing;
}

void HcCeL2RotaryDialLock::EnterDigit(char digit)
{
    if (digit < '1' || digit > '9')
        return;
    // Only the first empty number takes the digit, so the code fills in list order;
    // UpdateRunningBack later stops the animation started here at the right digit.
    for (DialNumber& number : m_numbers)
        if (number.m_digit == '0') {
            number.m_digit = digit;
            PlayObjectAnimation(number.m_number, "number_anim");
            return;
        }
}

void HcCeL2RotaryDialLock::Update(float dt)
{
    // Runs up to the Update in which the code becomes known. Input is refused until then, so kOpen
    // cannot cut into a turn.
    if (!m_code.IsKnown()) {
        m_code.Poll(*this);
        if (GetVariable("lock_open") == "true")
            m_state = kOpen;
    }
    if (!m_broken) {
        if (m_state == kRunningBack)
            UpdateRunningBack();
        else if (m_state == kClearing && !IsObjectAnimationPlaying(this, "rotate_backward"))
            m_state = kIdle;
    }
    HcBase::Update(dt);
}

void HcCeL2RotaryDialLock::UpdateRunningBack()
{
    const bool running = IsObjectAnimationPlaying(this, "rotate_backward");
    std::string entered;
    bool rolling = false;
    for (DialNumber& number : m_numbers) {
        if (number.m_digit != '0')
            entered += number.m_digit;
        if (!IsObjectAnimationPlaying(number.m_number, "number_anim"))
            continue;
        const float target = static_cast<float>(number.m_digit - '0') * kDigitStep;
        // Once the animation reaches or passes its digit it is set back to the exact place, so a
        // long frame leaves no number between two digits.
        if (target <= GetObjectAnimationProgress(number.m_number, "number_anim")) {
            SetObjectAnimationProgress(number.m_number, "number_anim", target);
            PauseObjectAnimation(number.m_number, "number_anim");
        } else {
            rolling = true;
        }
    }
    // The code is judged only when both the dial and the numbers have stopped, so the last digit
    // is fully shown before the lock opens or clears.
    if (running || rolling)
        return;
    if (entered.size() < m_numbers.size()) {
        m_state = kIdle;
    } else if (entered == m_code.Get()) {
        m_state = kOpen;
        // The same variable that Update reads to start in kOpen.
        GetVariable("lock_open") = "true";
    } else {
        ClearNumbers();
    }
}

bool HcCeL2RotaryDialLock::IsHintAvailable()
{
    // An unknown code refuses the hint just as it refuses input.
    if (m_broken || !m_code.IsKnown() || m_state == kOpen || m_disk == nullptr)
        return false;
    PointHintAtObject(m_disk);
    return true;
}
