/*
 * Lets figures be placed on the door's positions and opens it once the filled positions match the
 * highlighted ones. OnInput sorts each press: an inventory item goes through Place, a figure
 * outside the solution is picked up, and a carried one is moved to another slot or put back. A
 * successful placement runs TestSolution, which starts the opening clip; Update waits for that
 * clip to end and then calls Open. The occupied flags feed the visuals, the solution test and the
 * saved string alike, so they must be changed in step with Switch.
 */
#include "game/puzzles/hc_ce_l3_death_door.h"

#include "engine/core/property_set.h"
#include "engine/objects/game_object.h"
#include "game/core/game_main_form.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/puzzle_support.h"

namespace {

constexpr int kSlots = 3;
constexpr int kPositions = 3;

}  // namespace

HcCeL3DeathDoor::HcCeL3DeathDoor(const std::string& name, cGameObject* parent) : HcBase(name, parent) {}

void HcCeL3DeathDoor::OnLoaded()
{
    // Starts from empty slots, so a repeated load does not append to old positions. A missing part
    // is skipped below, so a slot can hold fewer than three entries and an entry's index need not
    // equal p.
    m_slots.assign(kSlots, {});
    for (int s = 0; s < kSlots; ++s)
        for (int p = 0; p < kPositions; ++p) {
            // The suffix is the slot digit followed by the position digit, so s = 1 and p = 2 give
            // "12".
            cGameObject* object = FindPart(this, PatternName("slot*", std::to_string(s) + std::to_string(p)));
            if (object == nullptr)
                continue;
            DeathDoorPosition position;
            position.m_position = object;
            position.m_figure = object->FindDescendant("figure");
            position.m_highlight = object->FindDescendant("hilight");
            // The name depends on p alone, not on the slot: the same column takes the same figure
            // in each slot, which is what lets a figure move from one slot to another.
            position.m_name = GetPropertyValue(GetProperties(), PatternName("slot_*", p));
            // Shown empty: switched off as an occupied one, then free.
            position.m_occupied = true;
            Switch(position, false);
            position.m_occupied = false;
            m_slots[s].push_back(position);
        }
}

// Does nothing for a position not marked occupied. Callers therefore set m_occupied before
// switching on, and clear it after switching off; in the other order the figure would keep its old
// visibility.
void HcCeL3DeathDoor::Switch(DeathDoorPosition& position, bool on)
{
    if (!position.m_occupied)
        return;
    if (position.m_figure != nullptr)
        position.m_figure->SetVisible(on);
    if (position.m_highlight == nullptr)
        return;
    position.m_highlight->SetVisible(on);
    // The data's clip is "lite_on" both ways; what it stops is named "light_on".
    PlayObjectAnimation(position.m_position, "lite_on");
    if (!on)
        PauseObjectAnimation(position.m_position, "light_on");
}

bool HcCeL3DeathDoor::OnInput()
{
    if (m_state != kPlaying || !IsPrimaryButtonPressed())
        return false;
    const std::string item = GetHeldItemName();
    int32_t hitSlot = -1;
    DeathDoorPosition* hit = nullptr;
    // The outer condition also tests hit, because the break leaves just the inner loop.
    for (size_t s = 0; s < m_slots.size() && hit == nullptr; ++s)
        for (DeathDoorPosition& position : m_slots[s])
            if (IsObjectHit(position.m_position)) {
                hitSlot = static_cast<int32_t>(s);
                hit = &position;
                break;
            }

    if (hit == nullptr) {
        // A press beside all positions sends a carried figure back to where it came from.
        if (m_carried.IsCarrying())
            PutBack();
    } else if (!item.empty()) {
        // The slot matters, not the exact position pressed: Place looks for the free position with
        // the item's name. If there is none, the item stays in the inventory.
        if (Place(m_slots[hitSlot], item)) {
            // The item is queued here and removed by TakePendingFigures, which runs at the start
            // of the next Update or in OnLeave.
            m_pendingRemovals.push_back(item);
            if (m_startPending) {
                GetVariable("l3_2_door_start") = "true";
                m_startPending = false;
            }
            TestSolution();
        }
    } else if (!m_carried.IsCarrying()) {
        // A highlight marks a position of the solution, so a figure standing correctly cannot be
        // picked up again. The source stays marked occupied while its figure is carried; just the
        // visuals go off.
        if (hit->m_occupied && hit->m_highlight == nullptr) {
            Switch(*hit, false);
            m_sourceSlot = hitSlot;
            m_carried.PickUp(hit->m_name, GetGameMainForm(), kCarriedPieceZ);
        }
    } else if (hitSlot == m_sourceSlot) {
        PutBack();
    } else if (Place(m_slots[hitSlot], m_carried.GetName())) {
        // The source is freed after Place has succeeded; a refused figure stays on the pointer.
        // The name is needed for this search, so the drop comes last, and TestSolution then sees
        // the final occupancy of both slots.
        for (DeathDoorPosition& position : m_slots[m_sourceSlot])
            if (position.m_name == m_carried.GetName()) {
                Switch(position, false);
                position.m_occupied = false;
                break;
            }
        m_carried.Drop();
        TestSolution();
    }
    return false;
}

void HcCeL3DeathDoor::PutBack()
{
    // The source slot is -1 until something has been picked up, hence the range check.
    if (m_sourceSlot >= 0 && m_sourceSlot < static_cast<int32_t>(m_slots.size()))
        for (DeathDoorPosition& position : m_slots[m_sourceSlot])
            if (position.m_name == m_carried.GetName()) {
                position.m_occupied = true;
                Switch(position, true);
                break;
            }
    m_carried.Drop();
}

// Fills the free position of the slot that bears this name and returns true; returns false,
// changing nothing, when the name does not belong here or its position is taken.
bool HcCeL3DeathDoor::Place(std::vector<DeathDoorPosition>& slot, const std::string& name)
{
    for (DeathDoorPosition& position : slot)
        if (position.m_name == name && !position.m_occupied) {
            position.m_occupied = true;
            Switch(position, true);
            PlayPuzzleSound(position.m_highlight != nullptr ? "stone-stroke" : "glass_put");
            return true;
        }
    return false;
}

void HcCeL3DeathDoor::TestSolution()
{
    // Each position must be filled exactly when it has a highlight, so a surplus figure blocks the
    // door just as a missing one does.
    for (const std::vector<DeathDoorPosition>& slot : m_slots)
        for (const DeathDoorPosition& position : slot)
            if (position.m_occupied != (position.m_highlight != nullptr))
                return;
    m_state = kOpening;
    PlayObjectAnimation(this, "open_door");
}

void HcCeL3DeathDoor::TakePendingFigures()
{
    if (m_pendingRemovals.empty())
        return;
    StopDialogue();
    for (const std::string& name : m_pendingRemovals)
        RemoveInventoryItem(name, 1);
    m_pendingRemovals.clear();
}

void HcCeL3DeathDoor::Open()
{
    // The figures are hidden but their occupied flags stay set.
    for (std::vector<DeathDoorPosition>& slot : m_slots)
        for (DeathDoorPosition& position : slot)
            Switch(position, false);
    m_state = kOpen;
    GetVariable("l3_2_door_unlocked") = "true";
}

void HcCeL3DeathDoor::Update(float dt)
{
    TakePendingFigures();
    if (m_carried.IsCarrying())
        m_carried.Follow(kCarriedPieceZ);
    // The test runs each frame, so the unlock variable is set after the clip has ended.
    if (m_state == kOpening && !IsObjectAnimationPlaying(this, "open_door"))
        Open();
    HcBase::Update(dt);
}

bool HcCeL3DeathDoor::HitTest()
{
    for (const std::vector<DeathDoorPosition>& slot : m_slots)
        for (const DeathDoorPosition& position : slot)
            if (IsObjectHit(position.m_position))
                return true;
    return false;
}

bool HcCeL3DeathDoor::IsHintAvailable()
{
    if (m_state != kPlaying)
        return false;
    // Looks for a wrong slot whose highlighted figure stands in another slot. If slot 0 wants the
    // figure of position 1 and it stands in slot 2, the arrow shows slot 2 first and slot 0 after
    // 0.8.
    for (size_t s = 0; s < m_slots.size(); ++s) {
        const std::vector<DeathDoorPosition>& slot = m_slots[s];
        bool wrong = false;
        const DeathDoorPosition* wanted = nullptr;
        for (const DeathDoorPosition& position : slot) {
            wrong = wrong || position.m_occupied != (position.m_highlight != nullptr);
            if (wanted == nullptr && position.m_highlight != nullptr)
                wanted = &position;
        }
        // Without a name the wanted figure cannot be matched to one in another slot.
        if (!wrong || wanted == nullptr || wanted->m_name.empty())
            continue;
        for (size_t other = 0; other < m_slots.size(); ++other) {
            if (other == s)
                continue;
            for (const DeathDoorPosition& position : m_slots[other])
                if (position.m_occupied && position.m_name == wanted->m_name) {
                    AddHintPointAt(position.m_position, 0.0f);
                    AddHintPointAt(wanted->m_position, 0.8f);
                    return true;
                }
        }
    }
    return false;
}

void HcCeL3DeathDoor::OnLeave()
{
    // Figures placed this frame leave the inventory now: the door's state keeps them.
    TakePendingFigures();
    // Must come before the state is saved, as a carried figure has no place of its own in the
    // string.
    if (m_carried.IsCarrying())
        PutBack();
    // Leaving during the clip completes the opening at once, so the unlock variable is not lost.
    if (m_state == kOpening)
        Open();
}

void HcCeL3DeathDoor::OnEnter()
{
    RestoreState();
}

void HcCeL3DeathDoor::SaveState(std::string& state)
{
    // Once the opening has begun nothing is added to the string.
    if (m_state != kPlaying)
        return;
    for (const std::vector<DeathDoorPosition>& slot : m_slots)
        for (const DeathDoorPosition& position : slot)
            state += position.m_occupied ? '*' : '-';
}

void HcCeL3DeathDoor::LoadState(const std::string& state)
{
    size_t at = 0;
    for (std::vector<DeathDoorPosition>& slot : m_slots)
        for (DeathDoorPosition& position : slot) {
            // A string that is too short leaves the remaining positions as they were; the index no
            // longer moves, so later slots stop here too.
            if (at >= state.size())
                break;
            if (state[at++] == '*') {
                position.m_occupied = true;
                Switch(position, true);
            } else {
                Switch(position, false);
                position.m_occupied = false;
            }
        }
    // Start is pending again just when all positions are empty: "---------" keeps it true, a
    // single '*' makes it false.
    m_startPending = true;
    for (const std::vector<DeathDoorPosition>& slot : m_slots)
        for (const DeathDoorPosition& position : slot)
            m_startPending = m_startPending && !position.m_occupied;
    m_state = kPlaying;
    m_sourceSlot = -1;
    m_carried.Drop();
}
