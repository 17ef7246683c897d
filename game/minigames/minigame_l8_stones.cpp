/*
 * Runs a puzzle of three independent rings whose stones change places by turning about the ring's
 * centre. A stone keeps its index for good; where it stands is its home angle plus an offset, and
 * it is home when that offset is nearly zero. OnInput passes the pointer through the rings in
 * order, and a ring turns a press into a selection or a swap. The minigame owns the rotations and
 * fades of all rings, steps them in Update, and then lets each ring close its finished swap before
 * testing for the win.
 */
#include "game/minigames/minigame_l8_stones.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "game/core/pointer_support.h"

namespace {

constexpr float kFullTurn = 6.2831855f;
constexpr float kHalfTurn = 3.1415927f;
// Slack in radians for the rounding that repeated sums and differences of angles bring.
constexpr float kAtHome = 0.0001f;

}  // namespace

// ---- RingStone --------------------------------------------------------------------------------------

void RingStone::MoveTo(float angle)
{
    const float offset = angle - m_homeAngle;
    m_owner->RotateObject(m_object, m_offset, offset, MinigameL8Stones::kTurnTime);
    // The offset takes its final value before the turn has run, so GetAngle and IsHome already
    // describe the destination while the stone is still moving.
    m_offset = offset;
}

void RingStone::SetSelected(bool on)
{
    if (m_selected == on)
        return;
    m_selected = on;
    // A hovered stone is lit already; when the pointer leaves, the ring's OnInput fades the light
    // unless the stone is selected.
    if (!m_hovered)
        m_owner->SetFade(m_light, on);
}

bool RingStone::IsHome() const
{
    return std::fabs(m_offset) - kAtHome <= 0.0f;
}

// ---- StoneRing --------------------------------------------------------------------------------------

void StoneRing::Shuffle(const std::function<int()>& random)
{
    // Every ring, also one too small to scramble: a won board left them all finished.
    m_state = kIdle;
    const int32_t count = static_cast<int32_t>(m_stones.size());
    if (count < 2)
        return;
    const auto anyHome = [this] {
        for (const RingStone& stone : m_stones)
            if (stone.IsHome())
                return true;
        return false;
    };
    // A retry with another partner can leave the last partner at home, so one pass does not
    // always scramble every stone: passes run until none is home, within a bound on the draws.
    int32_t draws = 0;
    // The bound covers all passes together: a ring of 8 stones gets at most 512 draws, and a draw
    // of the stone itself counts as one.
    const int32_t maxDraws = kShuffleDrawsPerStone * count;
    for (int32_t pass = 0; pass < kShufflePasses && anyHome() && draws < maxDraws; ++pass)
        for (int32_t i = 0; i < count && draws < maxDraws; ++draws) {
            const int32_t c = static_cast<int32_t>(static_cast<uint32_t>(random()) % static_cast<uint32_t>(count));
            if (c == i)
                continue;
            Swap(i, c);
            // Ending the turn at once puts the stones in their new places and leaves no rotation
            // behind to play when the form opens.
            m_owner->FinishRotations();
            // Until neither of the two is left at home.
            if (!m_stones[static_cast<size_t>(i)].IsHome() && !m_stones[static_cast<size_t>(c)].IsHome())
                ++i;
        }
    if (anyHome()) {
        // The draws gave out: every stone one home place on, which leaves none at home.
        std::vector<float> homes;
        // The targets are home places, not present ones, so the result does not depend on how far
        // the swaps got. With two or more stones, each target differs from the stone's own home.
        for (const RingStone& stone : m_stones)
            homes.push_back(stone.m_homeAngle);
        for (int32_t k = 0; k < count; ++k)
            m_stones[static_cast<size_t>(k)].MoveTo(homes[static_cast<size_t>((k + 1) % count)]);
        m_owner->FinishRotations();
    }
    // Swap left the ring in kTurning; without this reset it would ignore the pointer until an
    // update.
    m_state = kIdle;
}

void StoneRing::Swap(int32_t i, int32_t j)
{
    const int32_t count = static_cast<int32_t>(m_stones.size());
    if (i < 0 || j < 0 || i >= count || j >= count || i == j)
        return;
    m_state = kTurning;
    RingStone& first = m_stones[static_cast<size_t>(i)];
    RingStone& second = m_stones[static_cast<size_t>(j)];
    // Both angles are read before either stone moves, because MoveTo changes what GetAngle
    // returns.
    const float firstAngle = first.GetAngle();
    const float secondAngle = second.GetAngle();
    first.MoveTo(secondAngle);
    second.MoveTo(firstAngle);
}

bool StoneRing::IsNeighbour(int32_t i, int32_t j) const
{
    const int32_t count = static_cast<int32_t>(m_stones.size());
    if (i == j || i < 0 || j < 0 || i >= count || j >= count)
        return false;
    const float step = kFullTurn / static_cast<float>(count);
    float a = m_stones[static_cast<size_t>(i)].GetAngle();
    float b = m_stones[static_cast<size_t>(j)].GetAngle();
    // This test comes first because the shift below can pull apart a pair on either side of half a
    // turn.
    if (std::fabs(a - b) - step < kAtHome)
        return true;
    // Across the wrap: the places past half a turn counted from below zero.
    if (a > kHalfTurn)
        a -= kFullTurn;
    // With 8 stones the step is 0.785. Places at 0 and 5.498 fail the first test, but 5.498
    // becomes -0.785 and the gap is then one step.
    if (b > kHalfTurn)
        b -= kFullTurn;
    return std::fabs(a - b) - step < kAtHome;
}

bool StoneRing::IsSolved() const
{
    // A finished ring answers false, so the win is not announced again on later updates. A ring
    // without stones passes as solved while idle.
    if (m_state == kTurning || m_state == kFinished)
        return false;
    for (const RingStone& stone : m_stones)
        if (!stone.IsHome())
            return false;
    return true;
}

void StoneRing::Update()
{
    if (m_state == kFinished)
        return;
    // One stone still turning holds the whole ring back.
    for (const RingStone& stone : m_stones)
        if (m_owner->IsRotating(stone.m_object))
            return;
    if (m_state == kTurning) {
        ClearSelection();
        m_state = kIdle;
    }
}

void StoneRing::ClearSelection()
{
    // The index can be -1 here: a pick on another ring during the turn has run DeselectAll.
    if (m_selected >= 0 && m_selected < static_cast<int32_t>(m_stones.size()))
        m_stones[static_cast<size_t>(m_selected)].SetSelected(false);
    m_selected = -1;
}

void StoneRing::OnInput(bool& pointerUsed)
{
    if (m_state != kIdle && m_state != kSelecting)
        return;
    int32_t hovered = -1;
    // The loop goes on after a hit so that a stone hovered before loses its hover. A pointer taken
    // by an earlier ring has the same effect on this one.
    for (size_t k = 0; k < m_stones.size(); ++k) {
        RingStone& stone = m_stones[k];
        if (!pointerUsed && IsObjectHit(stone.m_object)) {
            if (!stone.m_hovered) {
                stone.m_hovered = true;
                if (!stone.m_selected)
                    m_owner->SetFade(stone.m_light, true);
            }
            pointerUsed = true;
            hovered = static_cast<int32_t>(k);
            RequestGameCursor("finger");
        } else if (stone.m_hovered) {
            stone.m_hovered = false;
            if (!stone.m_selected)
                m_owner->SetFade(stone.m_light, false);
        }
    }
    if (hovered < 0 || !IsPrimaryButtonPressed())
        return;
    RingStone& stone = m_stones[static_cast<size_t>(hovered)];
    if (m_state == kSelecting && hovered == m_selected) {
        PlaySoundOnce(m_selectSound);
        stone.SetSelected(false);
        m_selected = -1;
        return;
    }
    // The state can be kSelecting with nothing selected, after a stone was deselected or another
    // ring was picked; the press then counts as a first pick.
    if (m_state == kSelecting && m_selected >= 0 && IsNeighbour(m_selected, hovered)) {
        // The selected stone stays selected and lit while it turns.
        Swap(m_selected, hovered);
        PlaySoundOnce(m_swapSound);
        return;
    }
    // A first pick, or a stone not beside the selected one: the selection moves to it.
    PlaySoundOnce(m_selectSound);
    // This must come before the new index is stored, as it resets m_selected in every ring, this
    // one included.
    m_owner->DeselectAll();
    m_selected = hovered;
    stone.SetSelected(true);
    m_state = kSelecting;
}

// ---- MinigameL8Stones -------------------------------------------------------------------------------

MinigameL8Stones::MinigameL8Stones(const std::string& name, cGameObject* parent)
    : MinigameBase(name, parent)
{
    for (int32_t r = 0; r < kRings; ++r) {
        StoneRing ring;
        ring.m_owner = this;
        ring.m_selectSound.AssignSoundString("metal_put");
        ring.m_swapSound.AssignSoundString("stone_take");
        // The first missing letter ends the ring, so stones named after a gap are not picked up.
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            const std::string stoneName = "c" + std::to_string(r) + "f" + letter;
            cGameObject* object = FindDescendant(stoneName);
            if (object == nullptr)
                break;
            RingStone stone;
            stone.m_owner = this;
            stone.m_object = object;
            stone.m_light = object->FindDescendant("light");
            if (stone.m_light == nullptr)
                ENGINE_LOG(LOG_ERROR, "%s: stone \"%s\" has no \"light\"", GetName().c_str(), stoneName.c_str());
            // Alpha 0 keeps the light unseen until a hover or a selection fades it in.
            SetObjectColour(stone.m_light, 1.0f, 1.0f, 1.0f, 0.0f);
            ring.m_stones.push_back(stone);
        }
        if (ring.m_stones.empty())
            ENGINE_LOG(LOG_ERROR, "%s: ring %d has no stones (no \"c%df%c\")", GetName().c_str(), r, r, 'a');
        // Built from the last stone backwards, as single-precision sums.
        const float step = kFullTurn / static_cast<float>(std::max<size_t>(ring.m_stones.size(), 1));
        float angle = 0.0f;
        // With four stones, index 3 gets angle 0, index 2 gets 1.571, index 1 gets 3.142 and index
        // 0 gets 4.712.
        for (size_t k = ring.m_stones.size(); k-- > 0;) {
            ring.m_stones[k].m_homeAngle = angle;
            angle += step;
        }
        // The ring may move in memory here; its stones point to the minigame and not to the ring,
        // so their owner pointers stay valid.
        m_rings.push_back(std::move(ring));
    }
    // A ring of one stone is solved from the start.
    if (std::none_of(m_rings.begin(), m_rings.end(), [](const StoneRing& ring) { return ring.m_stones.size() > 1; }))
        SetNothingToSolve("no ring of two stones or more");
    m_finishSound.AssignSoundString("l8_1_minigame_finish");
}

MinigameL8Stones::~MinigameL8Stones() = default;

void MinigameL8Stones::Show()
{
    if (IsClosed()) {
        // A selection left by a skip would stay lit over the new scramble.
        DeselectAll();
        for (StoneRing& ring : m_rings)
            ring.Shuffle([] { return Rand(); });
    }
    MinigameBase::Show();
}

void MinigameL8Stones::RotateObject(cGameObject* object, float from, float to, float duration)
{
    if (object == nullptr)
        return;
    // Reusing the object's rotation keeps two of them from driving the same stone at once.
    for (cRotationTween& rotation : m_rotations) {
        if (rotation.target != object)
            continue;
        rotation.SetAngles(from, to);
        rotation.SetDuration(duration);
        rotation.Start();
        return;
    }
    m_rotations.emplace_back();
    cRotationTween& rotation = m_rotations.back();
    rotation.SetTarget(object);
    rotation.SetAngles(from, to);
    rotation.SetDuration(duration);
    rotation.Start();
}

bool MinigameL8Stones::IsRotating(const cGameObject* object) const
{
    if (object == nullptr)
        return false;
    for (const cRotationTween& rotation : m_rotations)
        if (rotation.target == object && rotation.playing)
            return true;
    return false;
}

void MinigameL8Stones::FinishRotations()
{
    // This reaches the rotations of all rings, not just those of the ring being shuffled.
    for (cRotationTween& rotation : m_rotations)
        rotation.FinishNow();
    m_rotations.clear();
}

void MinigameL8Stones::DeselectAll()
{
    for (StoneRing& ring : m_rings) {
        ring.m_selected = -1;
        for (RingStone& stone : ring.m_stones)
            stone.SetSelected(false);
    }
}

bool MinigameL8Stones::OnInput()
{
    bool pointerUsed = false;
    for (StoneRing& ring : m_rings)
        ring.OnInput(pointerUsed);
    return MinigameBase::OnInput();
}

void MinigameL8Stones::Update(float dt)
{
    m_fades.Step(dt);
    // Rotations are stepped and the ended ones dropped before the rings look, so a swap can close
    // in the same update in which its turn ends.
    for (size_t i = 0; i < m_rotations.size();) {
        m_rotations[i].Update(dt);
        if (m_rotations[i].playing)
            ++i;
        else
            m_rotations.erase(m_rotations.begin() + static_cast<std::ptrdiff_t>(i));
    }
    bool solved = true;
    for (StoneRing& ring : m_rings) {
        ring.Update();
        solved = solved && ring.IsSolved();
    }
    if (solved) {
        for (StoneRing& ring : m_rings) {
            // A stone can be selected on one ring while the last swap on another is still turning;
            // its light would otherwise stay on after the win.
            if (ring.m_state == StoneRing::kSelecting)
                ring.ClearSelection();
            // kFinished shuts out input and further wins until Shuffle sets the ring idle again.
            ring.m_state = StoneRing::kFinished;
        }
        Win();
    }
    MinigameBase::Update(dt);
}
