/*
 * Lets the player carry weights onto two pans and turns the pan sums into a position in the beam's
 * clip. OnInput leads to PickUp, PutDown and GoHome, which change a weight's pan, lay the pans out
 * again and call MoveBeam. MoveBeam sets a target time and the state kMoving; Update then steps
 * the clip there by hand, returns to kIdle and tests for the win. m_held and m_pressed are indices
 * into m_weights, so its order must not change after construction.
 */
#include "game/minigames/minigame_l5_scales.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_manager.h"
#include "engine/sound/sound_player.h"
#include "game/core/object_animation.h"
#include "game/core/pointer_support.h"
#include "game/minigames/minigame_kit.h"

namespace {

const char* const kBeamClip = "move";
constexpr float kMaxAngle = 20.0f;
// A carried weight rides this deep, in front of the scales.
constexpr float kCarryDepth = -1600.0f;
constexpr float kArrived = 0.0001f;
// Shorter runs of the beam end without the stop sound.
constexpr float kStopSoundAfter = 0.1f;
constexpr float kEndingLimit = 4.0f;

// A null object takes no room, so LayOut and the fit test in PutDown can add up widths without
// checking.
float Width(cGameObject* object)
{
    if (object == nullptr)
        return 0.0f;
    const cBoundingBox& box = object->GetTransform().m_localBounds;
    return box.m_max.x - box.m_min.x;
}

float Height(cGameObject* object)
{
    if (object == nullptr)
        return 0.0f;
    const cBoundingBox& box = object->GetTransform().m_localBounds;
    return box.m_max.y - box.m_min.y;
}

// Replaces the whole local matrix, so a scale or rotation left on the object goes along with its
// old position. Elements 12 to 14 hold the translation.
void SetLocalTranslation(cGameObject* object, float x, float y, float z)
{
    if (object == nullptr)
        return;
    cTransformNode& node = object->GetTransform();
    node.m_localMatrix = cMatrix();
    node.m_localMatrix.m[12] = x;
    node.m_localMatrix.m[13] = y;
    node.m_localMatrix.m[14] = z;
    node.m_worldDirty = true;
    node.m_boundsDirty = true;
}

void SetScale(cGameObject* object, float xy)
{
    if (object == nullptr)
        return;
    cTransformNode& node = object->GetTransform();
    node.m_localMatrix.m[0] = xy;
    node.m_localMatrix.m[5] = xy;
    node.m_localMatrix.m[10] = 1.0f;
    node.m_worldDirty = true;
    node.m_boundsDirty = true;
}

void MoveUnder(cGameObject* object, cGameObject* parent)
{
    if (object != nullptr && parent != nullptr && object->GetParent() != parent)
        GetObjectManager()->AttachLater(object, parent, tEventHandler());
}

}  // namespace

MinigameL5Scales::MinigameL5Scales(const std::string& name, cGameObject* parent)
    : MinigameBase(name, parent)
{
    m_moveSound.AssignSoundString("scales_move");
    m_stopSound.AssignSoundString("scales_stop");
    m_pressSound.AssignSoundString("insert_metal");
    m_putSound.AssignSoundString("metal_put");
    SetEndClip("end");
    m_finishSound.AssignSoundString("scales_win");
    for (const std::unique_ptr<cGameObject>& child : GetChildren()) {
        if (child->GetName().rfind("weight_", 0) != 0)
            continue;
        ScaleWeight weight;
        weight.weight = GetPropertyInt(child.get(), "weight");
        if (weight.weight < 0) {
            // A negative sum could make a pan's R + 1 zero and the beam's target NaN.
            ENGINE_LOG(LOG_ERROR, "%s: %s has the weight %d; read as 0", GetName().c_str(), child->GetName().c_str(),
                       weight.weight);
            weight.weight = 0;
        }
        // The home is in the form's space and is read before any weight moves; Show and GoHome put
        // the weights back there.
        const cMatrix& local = child->GetTransform().m_localMatrix;
        weight.homeX = local.m[12];
        weight.homeY = local.m[13];
        weight.homeZ = local.m[14];
        weight.object = child.get();
        m_weights.push_back(weight);
    }
    if (m_weights.empty())
        SetNothingToSolve("no \"weight_\" child");
    if (cGameObject* pan = FindDescendant("scales_l"))
        m_leftPlacement = pan->FindChild("placement");
    if (cGameObject* pan = FindDescendant("scales_r"))
        m_rightPlacement = pan->FindChild("placement");
    // The clip may exist as a motion, a model animation or both; the longer one sets the scale for
    // the target times.
    m_beamLength = std::max(GetMotionLength(kBeamClip), GetAnimationLength(kBeamClip));
}

MinigameL5Scales::~MinigameL5Scales() = default;

// The 1 added to each sum keeps an empty pan from causing a division by zero. c / (c + 1) is the
// left pan's share, so equal sums give 0.5 and angle 0, and a heavier right pan gives a positive
// angle. For (1, 2), c is 2/3, the share 0.4, v about 0.167 and the angle about 9.5 degrees.
float MinigameL5Scales::BeamAngle(int32_t left, int32_t right)
{
    // Floats throughout: integer division would tilt (1, 2) to the stop.
    const float c = (static_cast<float>(left) + 1.0f) / (static_cast<float>(right) + 1.0f);
    const float v = (0.5f - c / (c + 1.0f)) * 1.6666666f;
    return std::clamp(std::atan(v) * 57.29578f, -kMaxAngle, kMaxAngle);
}

// Maps -20..20 degrees linearly onto the clip: with a length of 4, angle 0 gives 2 and 9.5 gives
// 2.95. The inner max keeps the upper bound from falling below the lower one, which std::clamp
// does not allow.
float MinigameL5Scales::BeamTime(float angle, float length)
{
    return std::clamp((angle + kMaxAngle) * length / (2.0f * kMaxAngle), 0.0f, std::max(length, 0.0f));
}

float MinigameL5Scales::GetBeamTime() const
{
    return std::max(GetMotionTime(kBeamClip), GetAnimationTime(kBeamClip));
}

void MinigameL5Scales::SetBeamTime(float seconds)
{
    SetMotionTime(kBeamClip, seconds);
    SetAnimationTime(kBeamClip, seconds);
}

int32_t MinigameL5Scales::PanSum(int32_t pan) const
{
    int32_t sum = 0;
    for (const ScaleWeight& weight : m_weights)
        if (weight.pan == pan)
            sum += weight.weight;
    return sum;
}

cGameObject* MinigameL5Scales::Placement(int32_t pan) const
{
    return pan == 1 ? m_leftPlacement.Get() : (pan == 2 ? m_rightPlacement.Get() : nullptr);
}

// The local box is only shifted by the world position, so the placement's scale and rotation play
// no part. There is no upper limit: a pointer at any height above the placement's top counts. The
// left pan wins where both match.
int32_t MinigameL5Scales::PanUnderPointer() const
{
    const cVector3 pointer = GetPointerPosition();
    for (int32_t pan = 1; pan <= 2; ++pan) {
        cGameObject* placement = Placement(pan);
        if (placement == nullptr)
            continue;
        const cBoundingBox& box = placement->GetTransform().m_localBounds;
        const cVector3 at = GetWorldPosition(placement);
        if (pointer.x >= box.m_min.x + at.x && pointer.x <= box.m_max.x + at.x && pointer.y >= box.m_max.y + at.y)
            return pan;
    }
    return 0;
}

void MinigameL5Scales::LayOut(int32_t pan)
{
    if (pan == 0)
        return;
    float total = 0.0f;
    for (const ScaleWeight& weight : m_weights)
        if (weight.pan == pan)
            total += Width(weight.object.Get());
    // The row is centred on the placement: widths 40 and 60 start at -50 and get their centres at
    // -30 and 20. Weights stand in m_weights order, not in the order they were put down.
    float edge = -total / 2.0f;
    for (const ScaleWeight& weight : m_weights) {
        if (weight.pan != pan)
            continue;
        const float width = Width(weight.object.Get());
        SetLocalTranslation(weight.object.Get(), edge + width / 2.0f, 0.0f, 0.0f);
        edge += width;
    }
}

void MinigameL5Scales::MoveBeam()
{
    const float target = BeamTime(BeamAngle(PanSum(1), PanSum(2)), m_beamLength);
    // Read before the clip is started and written back afterwards, so that the beam goes on from
    // where it stands, even when a new target comes in mid-run.
    const float now = GetBeamTime();
    PlayObjectAnimation(this, kBeamClip);
    SetBeamTime(now);
    m_forward = now <= target;
    m_moveTimer = 0.0f;
    m_state = kMoving;
    m_target = target;
}

void MinigameL5Scales::PickUp(int32_t index)
{
    ScaleWeight& weight = m_weights[static_cast<size_t>(index)];
    m_held = index;
    SetScale(weight.object.Get(), 1.0f);
    MoveUnder(weight.object.Get(), this);
    // LayOut and MoveBeam read the pan fields, so the weight has to leave its pan first; the
    // others then close the gap and the beam follows the new sum.
    const int32_t former = weight.pan;
    weight.pan = 0;
    LayOut(former);
    MoveBeam();
}

// A weight that does not fit stays in hand, since every change comes after the width test. With
// 150 of a placement's 200 used, a width of 60 is refused and one of 50 still fits.
void MinigameL5Scales::PutDown(int32_t index, int32_t pan)
{
    ScaleWeight& weight = m_weights[static_cast<size_t>(index)];
    cGameObject* placement = Placement(pan);
    float used = 0.0f;
    for (const ScaleWeight& other : m_weights)
        if (other.pan == pan && &other != &weight)
            used += Width(other.object.Get());
    if (placement == nullptr || Width(placement) < Width(weight.object.Get()) + used)
        return;
    MoveUnder(weight.object.Get(), placement);
    SetLocalTranslation(weight.object.Get(), 0.0f, 0.0f, 0.0f);
    const int32_t former = weight.pan;
    weight.pan = pan;
    if (former != 0 && former != pan)
        LayOut(former);
    LayOut(pan);
    MoveBeam();
    PlaySoundOnce(m_putSound);
    m_held = -1;
}

// Does nothing with empty hands, so the journal branch of OnInput can call it on each pass.
void MinigameL5Scales::GoHome()
{
    if (m_held < 0)
        return;
    ScaleWeight& weight = m_weights[static_cast<size_t>(m_held)];
    MoveUnder(weight.object.Get(), this);
    SetLocalTranslation(weight.object.Get(), weight.homeX, weight.homeY, weight.homeZ);
    const int32_t former = weight.pan;
    weight.pan = 0;
    LayOut(former);
    MoveBeam();
    m_held = -1;
    PlaySoundOnce(m_putSound);
}

void MinigameL5Scales::Show()
{
    m_state = kIdle;
    PlayObjectAnimation(this, kBeamClip);
    SetBeamTime(m_beamLength / 2.0f);
    PauseObjectAnimation(this, kBeamClip);
    for (ScaleWeight& weight : m_weights) {
        weight.pan = 0;
        MoveUnder(weight.object.Get(), this);
        SetLocalTranslation(weight.object.Get(), weight.homeX, weight.homeY, weight.homeZ);
    }
    m_held = -1;
    m_pressed = -1;
    MinigameBase::Show();
}

bool MinigameL5Scales::OnInput()
{
    if (IsJournalOpen()) {
        GoHome();
        return false;
    }
    // From the win on the weights no longer react; a pick-up now would put the state back to
    // kMoving through MoveBeam.
    if (m_state == kEnding || m_state == kEnded)
        return MinigameBase::OnInput();
    const int32_t pan = PanUnderPointer();
    const bool pressed = IsPrimaryButtonPressed();
    const bool released = IsPrimaryButtonReleased();
    for (int32_t index = 0; index < static_cast<int32_t>(m_weights.size()); ++index) {
        cGameObject* object = m_weights[static_cast<size_t>(index)].object.Get();
        const bool hit = IsCursorOverBounds(object);
        if (pressed) {
            // A press only marks and enlarges a weight; PickUp waits for the release over the same
            // one. While a weight is carried no other can be marked, so the release of the next
            // click puts the carried one down or sends it home.
            if (hit && m_held < 0) {
                m_pressed = index;
                SetScale(object, 1.1f);
                PlaySoundOnce(m_pressSound);
            } else if (index != m_held) {
                SetScale(object, 1.0f);
            }
        } else if (released) {
            if (hit && index == m_pressed && index != m_held) {
                m_pressed = -1;
                PickUp(index);
            } else if (index == m_held) {
                if (pan == 0)
                    GoHome();
                else
                    PutDown(index, pan);
            } else if (index == m_pressed) {
                m_pressed = -1;
                SetScale(object, 1.0f);
            }
        } else if (IsSecondaryButtonPressed() && m_held >= 0) {
            GoHome();
        }
    }
    return MinigameBase::OnInput();
}

void MinigameL5Scales::Update(float dt)
{
    if (m_moveTimer >= 0.0f)
        m_moveTimer += dt;
    if (IsObjectAnimationPlaying(this, "end") && m_state != kEnded)
        m_state = kEnding;
    if (m_state == kMoving) {
        const float t = GetBeamTime();
        // A step can pass the target by part of a frame, so each direction tests for reached or
        // passed, and the time is then set to the exact target.
        if ((m_forward && t >= m_target - kArrived) || (!m_forward && t <= m_target + kArrived)) {
            GetSoundPlayer()->StopSound(m_moveSound, 0.0f);
            m_state = kIdle;
            SetBeamTime(m_target);
            PauseObjectAnimation(this, kBeamClip);
            // After a shorter run the timer counts on without effect until MoveBeam sets it to 0
            // again.
            if (m_moveTimer > kStopSoundAfter) {
                PlaySoundOnce(m_stopSound);
                m_moveTimer = -1.0f;
            }
        } else {
            // The clip stays paused between frames and its time is moved by hand, which also lets
            // it run backward.
            PlayObjectAnimation(this, kBeamClip);
            SetBeamTime(m_forward ? t + dt : t - dt);
            PauseObjectAnimation(this, kBeamClip);
            PlaySoundUnlessPlaying(m_moveSound);
        }
    } else if (m_state == kIdle) {
        bool allOnPans = true;
        for (const ScaleWeight& weight : m_weights)
            allOnPans = allOnPans && weight.pan != 0;
        // The target must be the clip's middle: with a length of 4 it has to be 2. The integer
        // sums are compared too, since large, nearly equal ones give almost the same target.
        if (std::fabs(2.0f * m_target - m_beamLength) < kArrived && PanSum(1) == PanSum(2) && allOnPans) {
            m_state = kEnding;
            Win();
        }
    } else if (m_state == kEnding) {
        if (!IsObjectAnimationPlaying(this, "end") || GetMotionTime("end") > kEndingLimit ||
            GetAnimationTime("end") > kEndingLimit) {
            m_state = kEnded;
            PauseObjectAnimation(this, "end");
        }
    }
    // The matrix starts as identity, so a carried weight keeps no tilt from its pan. Its origin
    // goes half its height below the pointer: pointer y 300 and height 100 give 250.
    if (m_held >= 0) {
        cGameObject* object = m_weights[static_cast<size_t>(m_held)].object.Get();
        if (object != nullptr) {
            const cVector3 pointer = GetPointerPosition();
            cMatrix world;
            world.m[12] = pointer.x;
            world.m[13] = pointer.y - Height(object) / 2.0f;
            world.m[14] = kCarryDepth;
            cTransformNode& node = object->GetTransform();
            node.SetObjectWorldMatrix(world);
            node.m_worldMatrix = world;
        }
    }
    MinigameBase::Update(dt);
}
