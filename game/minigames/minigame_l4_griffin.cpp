/*
 * Sets up and runs a ring puzzle in which neighbouring pairs light up. The constructor stamps pair
 * ids on the segments and shuffles them, OnInput turns two presses into a Swap, and Update plays
 * the swap out, lights pairs and declares the win. An index into m_slots is a ring place, so Swap
 * exchanges entries at once while the segments are still travelling. m_busy holds back input and
 * the pair scan until both movers stop. The lit state lives in each segment's "solved" property,
 * not in the class.
 */
#include "game/minigames/minigame_l4_griffin.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "engine/core/math.h"
#include "engine/core/property_set.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "game/core/object_animation.h"
#include "game/core/pointer_support.h"
#include "game/minigames/minigame_kit.h"

namespace {

constexpr float kFirstLift = 100.0f;
constexpr float kSecondLift = 200.0f;

}  // namespace

MinigameL4Griffin::MinigameL4Griffin(const std::string& name, cGameObject* parent) : MinigameBase(name, parent)
{
    m_clickSound.AssignSound("click");
    std::vector<cGameObject*> segments;
    CollectNumberedDescendants(segments, "segment", 1);
    for (cGameObject* segment : segments)
        m_slots.emplace_back(segment);
    // The ids skip a number after each pair, so a step of exactly 1 means two halves of one pair:
    // four segments get 0, 1, 3, 4, and 3 after 1 is a step of 2. The last segment of an odd count
    // gets no id here.
    for (size_t k = 0; k < segments.size() / 2; ++k) {
        SetPropertyValue(segments[2 * k]->GetProperties(), "id", std::to_string(3 * k));
        SetPropertyValue(segments[2 * k + 1]->GetProperties(), "id", std::to_string(3 * k + 1));
    }
    // A ring of one pair is always in order, of three segments never.
    if (m_slots.size() < 4)
        SetNothingToSolve("fewer than two pairs of \"segment\" (" + std::to_string(m_slots.size()) + ")");
    Shuffle();
    // A ring shuffled into order would win with no click (with two segments every order is one).
    for (int32_t again = 0; again < kReshuffles && m_slots.size() > 2 && IsRingInOrder(); ++again)
        Shuffle();
    SetEndClip("end");
    m_finishSound.AssignSound("l4_1_minigame_masks_finish");
}

MinigameL4Griffin::~MinigameL4Griffin() = default;

void MinigameL4Griffin::Shuffle()
{
    const size_t n = m_slots.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t j = static_cast<size_t>(Rand()) % n;
        cGameObject* a = m_slots[i].Get();
        cGameObject* b = m_slots[j].Get();
        std::swap(a->GetTransform().m_localMatrix, b->GetTransform().m_localMatrix);
        a->GetTransform().m_worldDirty = true;
        b->GetTransform().m_worldDirty = true;
        // The entries follow the matrices, so m_slots[i] remains the segment standing at place i.
        // Without this, the ring order would no longer match the picture.
        std::swap(m_slots[i], m_slots[j]);
    }
}

bool MinigameL4Griffin::IsRingInOrder() const
{
    // The pair scan of Update on a ring where nothing is lit yet.
    const int32_t count = static_cast<int32_t>(m_slots.size());
    std::vector<bool> lit(m_slots.size(), false);
    // The scan wraps round the ring: with ids 1, 3, 4, 0, places 1 and 2 light first, then place 3
    // with place 0, and the ring counts as in order.
    for (int32_t s = 0; s < count;) {
        const int32_t h = RingIndex(s, 1, count);
        if (IdAt(h) - IdAt(s) == 1 && !lit[static_cast<size_t>(s)]) {
            lit[static_cast<size_t>(s)] = lit[static_cast<size_t>(h)] = true;
            s += 2;
        } else {
            ++s;
        }
    }
    return std::all_of(lit.begin(), lit.end(), [](bool on) { return on; });
}

int32_t MinigameL4Griffin::IdAt(int32_t place) const
{
    return GetPropertyInt(m_slots[static_cast<size_t>(place)].Get(), "id");
}

bool MinigameL4Griffin::IsSolvedAt(int32_t place) const
{
    cGameObject* segment = m_slots[static_cast<size_t>(place)].Get();
    return segment != nullptr && GetPropertyValue(segment->GetProperties(), "solved") == "true";
}

void MinigameL4Griffin::SetSolved(int32_t place, const char* value, const char* clip)
{
    cGameObject* segment = m_slots[static_cast<size_t>(place)].Get();
    if (segment == nullptr)
        return;
    SetPropertyValue(segment->GetProperties(), "solved", value);
    PlayObjectAnimation(segment, clip);
}

void MinigameL4Griffin::Unlink(int32_t place)
{
    if (!IsSolvedAt(place))
        return;
    const int32_t count = static_cast<int32_t>(m_slots.size());
    const int32_t before = RingIndex(place, -1, count);
    const int32_t after = RingIndex(place, 1, count);
    // The id step tells which neighbour is the partner. For id 4 between 3 and 6, 4 - 3 = 1 puts
    // out both halves, while 6 - 4 = 2 leaves the segment after it alone.
    if (IdAt(place) - IdAt(before) == 1) {
        SetSolved(place, "false", "hide_glow");
        SetSolved(before, "false", "hide_glow");
    }
    if (IdAt(after) - IdAt(place) == 1) {
        SetSolved(place, "false", "hide_glow");
        SetSolved(after, "false", "hide_glow");
    }
}

void MinigameL4Griffin::Swap(int32_t place, int32_t other)
{
    // Both calls must come before the entries are exchanged, because Unlink finds the partner
    // among the present neighbours. If the two segments are one pair, the first call puts out both
    // and the second returns early.
    Unlink(place);
    Unlink(other);
    std::vector<cMatrix> places;
    for (const cObjectRef<cGameObject>& slot : m_slots)
        places.push_back(slot.Get()->GetTransform().m_localMatrix);
    SetRingPathKeys(m_firstMover, places, place, other, kFirstLift);
    // Targets are read from m_slots in its old order, so each mover gets the segment that starts
    // at its path's first place.
    m_firstMover.target = m_slots[static_cast<size_t>(place)].Get();
    SetRingPathKeys(m_secondMover, places, other, place, kSecondLift);
    m_secondMover.target = m_slots[static_cast<size_t>(other)].Get();
    m_firstMover.playing = m_secondMover.playing = true;
    std::swap(m_slots[static_cast<size_t>(place)], m_slots[static_cast<size_t>(other)]);
    m_busy = true;
    // The selection is a place, not a segment, so it must not outlive the exchange.
    m_selected = -1;
}

bool MinigameL4Griffin::OnInput()
{
    if (m_busy || IsWon() || !IsPrimaryButtonPressed())
        return false;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        cGameObject* segment = m_slots[i].Get();
        const int32_t place = static_cast<int32_t>(i);
        if (place == m_selected || !IsObjectHit(segment))
            continue;
        PlayObjectAnimation(segment, "select");
        PlaySoundOnce(m_clickSound);
        if (m_selected < 0)
            m_selected = place;
        else
            Swap(place, m_selected);
        // One press acts on one segment. Without the break, a second segment under the pointer
        // could be selected right after a swap.
        break;
    }
    return false;
}

void MinigameL4Griffin::Update(float dt)
{
    MinigameBase::Update(dt);
    if (IsWon())
        return;
    m_firstMover.Update(dt);
    m_secondMover.Update(dt);
    if (m_busy) {
        if (m_firstMover.playing || m_secondMover.playing)
            return;
        m_busy = false;
        PlayObjectAnimation(m_firstMover.target, "deselect");
        PlayObjectAnimation(m_secondMover.target, "deselect");
    }
    const int32_t count = static_cast<int32_t>(m_slots.size());
    for (int32_t s = 0; s < count;) {
        const int32_t h = RingIndex(s, 1, count);
        // The lit test keeps "show_glow" from being started again in each frame for a pair that is
        // already lit.
        if (IdAt(h) - IdAt(s) == 1 && !IsSolvedAt(s)) {
            SetSolved(s, "true", "show_glow");
            SetSolved(h, "true", "show_glow");
            s += 2;
        } else {
            ++s;
        }
    }
    for (int32_t s = 0; s < count; ++s)
        if (!IsSolvedAt(s))
            return;
    Win();
}
