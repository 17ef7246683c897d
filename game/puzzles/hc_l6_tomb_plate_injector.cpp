/*
 * Runs a plate whose slots are filled with pieces from the inventory and sorted by moving pieces
 * between them. OnHover sends a press to PlaceItem, MoveCarried or PickUpFrom, depending on what
 * the player holds. A carried piece stays written in the slot that m_homeSlot names, with its
 * object hidden, so that slot is not free and a save keeps the piece; code that moves pieces has
 * to preserve this. Update starts the opening once every slot shows its right piece, and Unlock
 * then sets the variable.
 */
#include "game/puzzles/hc_l6_tomb_plate_injector.h"

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/objects/game_object.h"
#include "engine/sound/sound_player.h"
#include "game/core/location_form.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/puzzle_state.h"
#include "game/puzzles/puzzle_support.h"

namespace {

const char* const kUnlockedVariable = "l6_4_plate_unlocked";
const char* const kReadyVariable = "l6_4_plate_ready";
constexpr int32_t kSlots = 3;
// Made a little in front of where it then follows (kCarriedPieceZ).
constexpr float kPickUpZ = -1700.0f;
constexpr float kPlaceFade = 0.1f;
constexpr float kSecondHintDelay = 0.5f;

}  // namespace

cGameObject* TombPlateSlot::GetShown(const std::string& piece) const
{
    const auto it = m_shownFor.find(piece);
    return it != m_shownFor.end() ? it->second.Get() : nullptr;
}

bool TombPlateSlot::IsCorrect() const
{
    const cGameObject* shown = GetShown(m_current);
    // Being visible is part of being right: after a swap the home slot can already bear the name
    // of its right piece while that piece is still on the pointer. It counts only once it is put
    // down.
    return !m_correct.empty() && m_current == m_correct && shown != nullptr && shown->IsVisible();
}

HcL6TombPlateInjector::HcL6TombPlateInjector(const std::string& name, cGameObject* parent) : HcBase(name, parent)
{
    m_placeSound.AssignSound("glass_put");
    m_correctSound.AssignSound("show_score");
}

void HcL6TombPlateInjector::OnEnter()
{
    m_front = FindLocationPart(*this, "c_front");
    m_unlocked = GetVariable(kUnlockedVariable) == "true";
    // The slots come before the restore, since LoadState fills them by index.
    BuildSlots(GetOwningLocation());
    RestoreState();
}

void HcL6TombPlateInjector::BuildSlots(cGameObject* root)
{
    // A later visit keeps the slots and their pieces; building again would add every slot a second
    // time.
    if (!m_slots.empty())
        return;
    for (int32_t n = 1; n <= kSlots; ++n) {
        const std::string name = PatternName("mg_slot*", n);
        if (cGameObject* area = FindPart(root, name))
            BuildSlot(root, area);
        else
            ENGINE_LOG(LOG_ERROR, "Check the model! Area \"%s\" is missing.", name.c_str());
    }
}

void HcL6TombPlateInjector::BuildSlot(cGameObject* root, cGameObject* area)
{
    TombPlateSlot& slot = m_slots.emplace_back();
    slot.m_area = area;
    for (const std::string& name : SplitStateFields(GetPropertyValue(area->GetProperties(), "items"), ',')) {
        if (name.empty())
            continue;
        if (cGameObject* item = FindPart(root, name))
            item->SetVisible(false);
        else
            ENGINE_LOG(LOG_ERROR, "Check the model! Item \"%s\" is missing.", name.c_str());
    }
    // Entries are read from "accept0" up to the first empty one, and one without a comma is passed
    // over. "*ruby,ruby_big" lets the slot take the piece "ruby", shown by the object "ruby_big",
    // and the star makes it the right piece. If several are starred, the last one counts.
    for (int32_t digit = 0; digit <= 9; ++digit) {
        const std::string entry = GetPropertyValue(area->GetProperties(), PatternName("accept*", digit));
        if (entry.empty())
            break;
        const size_t comma = entry.find(',');
        if (comma == std::string::npos)
            continue;
        std::string piece = entry.substr(0, comma);
        const std::string objectName = entry.substr(comma + 1);
        if (!piece.empty() && piece[0] == '*') {
            piece.erase(0, 1);
            slot.m_correct = piece;
        }
        if (cGameObject* object = FindPart(root, objectName)) {
            object->SetVisible(false);
            slot.m_shownFor[piece] = object;
        } else {
            ENGINE_LOG(LOG_ERROR, "Check the model! Acceptable \"%s\" is missing.", objectName.c_str());
        }
    }
}

int32_t HcL6TombPlateInjector::HitSlot() const
{
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (IsObjectHit(m_slots[i].m_area.Get()))
            return static_cast<int32_t>(i);
    return -1;
}

int32_t HcL6TombPlateInjector::FindHome(const std::string& piece) const
{
    // Only a slot that takes the piece can keep it while it is carried.
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].IsFree() && m_slots[i].Accepts(piece))
            return static_cast<int32_t>(i);
    return -1;
}

void HcL6TombPlateInjector::OnHover()
{
    if (m_opening || m_unlocked)
        return;
    if (IsPrimaryButtonPressed()) {
        // A copy: removing the item from the inventory may change the held name.
        const std::string item = GetHeldItemName();
        const int32_t slot = HitSlot();
        // An inventory item goes before a carried piece. Both can be in hand at once, and
        // PlaceItem handles that case.
        if (!item.empty())
            PlaceItem(slot, item);
        else if (m_carried.IsCarrying())
            MoveCarried(slot);
        else
            PickUpFrom(slot);
    }
    if (IsSecondaryButtonPressed())
        ReturnCarried();
}

void HcL6TombPlateInjector::PlaceItem(int32_t index, const std::string& item)
{
    if (index < 0)
        return;
    TombPlateSlot& slot = m_slots[index];
    // A right piece is locked in its slot. A refused item stays in the inventory, since it is
    // removed only further down.
    if (!slot.Accepts(item) || slot.IsCorrect())
        return;
    if (!slot.IsFree()) {
        // The slot's piece needs a free slot that takes it before it can go onto the pointer. If
        // slot 0 holds "a" and the free slot 2 accepts it, the new item ends up in slot 0, "a" is
        // carried, and slot 2 bears the name "a" with its object hidden.
        const int32_t home = FindHome(slot.m_current);
        if (home < 0)
            return;
        // A piece already on the pointer goes home first, or picking the slot's piece up would
        // delete it while its home keeps its name, hidden.
        if (m_carried.IsCarrying()) {
            // The home found above stays free through this, as the returning piece goes to a slot
            // that already bears its name. The return can make this slot right, though, hence the
            // second test.
            ReturnCarried();
            if (slot.IsCorrect())
                return;
        }
        // A copy, because Clear empties m_current before Place needs the name.
        const std::string piece = slot.m_current;
        PickUp(piece, home);
        Clear(slot);
        Place(m_slots[home], piece);
        Hide(m_slots[home]);
    }
    RemoveInventoryItem(item, 1);
    Place(slot, item);
    PlayPlaceSounds(slot.IsCorrect());
    // Ready means that no slot is free, whether the pieces are right or not. The home of a carried
    // piece counts as filled.
    for (const TombPlateSlot& other : m_slots)
        if (other.IsFree())
            return;
    GetVariable(kReadyVariable) = "true";
}

void HcL6TombPlateInjector::MoveCarried(int32_t index)
{
    if (index < 0 || m_homeSlot < 0 || m_homeSlot >= static_cast<int32_t>(m_slots.size()))
        return;
    TombPlateSlot& slot = m_slots[index];
    TombPlateSlot& home = m_slots[m_homeSlot];
    const std::string carried = m_carried.GetName();
    if (!slot.Accepts(carried) || slot.IsCorrect())
        return;
    // A swap sends the slot's piece to the carried one's home, which must be able to keep it.
    if (index != m_homeSlot && !slot.IsFree() && !home.Accepts(slot.m_current))
        return;
    // Clearing home first lets a piece go back where it came from: when slot and home are the
    // same, the slot is now free, and the piece is dropped and placed again. If "a" from slot 0 is
    // swapped with "b" in slot 1, slot 1 shows "a", "b" is carried, and slot 0 bears "b" hidden.
    Clear(home);
    if (!slot.IsFree()) {
        const std::string piece = slot.m_current;
        PickUp(piece, m_homeSlot);
        Clear(slot);
        Place(home, piece);
        Hide(home);
    } else {
        m_carried.Drop();
    }
    Place(slot, carried);
    PlayPlaceSounds(slot.IsCorrect());
}

void HcL6TombPlateInjector::PickUpFrom(int32_t index)
{
    if (index < 0 || m_slots[index].IsCorrect() || m_slots[index].IsFree()) {
        HeroineSay("crystals");
        return;
    }
    TombPlateSlot& slot = m_slots[index];
    // Hidden but not cleared: the name holds the place until ReturnCarried shows the piece again
    // or MoveCarried clears it.
    Hide(slot);
    PickUp(slot.m_current, index);
}

void HcL6TombPlateInjector::PickUp(const std::string& piece, int32_t home)
{
    m_carried.PickUp(piece, m_location, kPickUpZ);
    m_homeSlot = home;
    PlaySoundOnce(m_placeSound);
}

void HcL6TombPlateInjector::ReturnCarried()
{
    if (!m_carried.IsCarrying())
        return;
    // Copied before Drop, because the name is still needed to put the piece back.
    const std::string piece = m_carried.GetName();
    m_carried.Drop();
    if (m_homeSlot < 0 || m_homeSlot >= static_cast<int32_t>(m_slots.size()))
        return;
    TombPlateSlot& home = m_slots[m_homeSlot];
    Place(home, piece);
    PlayPlaceSounds(home.IsCorrect());
}

void HcL6TombPlateInjector::Place(TombPlateSlot& slot, const std::string& piece)
{
    // A slot that already bears this name is let through, which is how ReturnCarried shows a
    // hidden piece again. Another name blocks the call, so callers clear an occupied slot first.
    if (piece.empty() || (!slot.IsFree() && slot.m_current != piece))
        return;
    cGameObject* shown = slot.GetShown(piece);
    if (shown == nullptr)
        return;
    // Visible at once and not at the end of the fade, because callers ask IsCorrect right after
    // placing.
    shown->SetVisible(true);
    StartPuzzleFade(*this, shown, true, kPlaceFade);
    slot.m_current = piece;
}

void HcL6TombPlateInjector::Hide(TombPlateSlot& slot)
{
    ShowPartAtOnce(*this, slot.GetShown(slot.m_current), false);
}

void HcL6TombPlateInjector::Clear(TombPlateSlot& slot)
{
    // Hide finds the object through m_current, so it has to run before the name is cleared.
    Hide(slot);
    slot.m_current.clear();
}

void HcL6TombPlateInjector::PlayPlaceSounds(bool correct)
{
    cSoundPlayer* player = GetSoundPlayer();
    // In a swap PickUp has just started this sound, and the check keeps it from being started
    // twice.
    if (!player->IsSoundPlaying(m_placeSound))
        PlaySoundOnce(m_placeSound);
    if (correct && !player->IsSoundPlaying(m_correctSound))
        PlaySoundOnce(m_correctSound);
}

void HcL6TombPlateInjector::Unlock()
{
    m_opening = false;
    m_unlocked = true;
    GetVariable(kUnlockedVariable) = "true";
}

void HcL6TombPlateInjector::Update(float dt)
{
    if (!m_slots.empty()) {
        if (m_carried.IsCarrying())
            m_carried.Follow(kCarriedPieceZ);
        if (m_opening) {
            if (!IsObjectAnimationPlaying(m_location, "open"))
                Unlock();
        } else if (!m_unlocked) {
            // A restored plate with every piece right but the flag not yet set begins its opening
            // here too.
            bool correct = true;
            for (const TombPlateSlot& slot : m_slots)
                correct = correct && slot.IsCorrect();
            if (correct) {
                ReturnCarried();
                m_opening = true;
                PlayObjectAnimation(this, "open");
            }
        }
    }
    HcBase::Update(dt);
}

void HcL6TombPlateInjector::GetCursor(std::string& cursor)
{
    if (m_opening || m_unlocked)
        return;
    const int32_t index = HitSlot();
    if (index < 0)
        return;
    const TombPlateSlot& slot = m_slots[index];
    if (slot.IsCorrect())
        return;
    // A free slot gives "finger" even with empty hands; "hand" is left for a wrong piece that can
    // be lifted. Over a right piece the cursor stays as it came in.
    if (!GetHeldItemName().empty() || m_carried.IsCarrying() || slot.IsFree())
        cursor = "finger";
    else
        cursor = "hand";
}

bool HcL6TombPlateInjector::HitTest()
{
    return IsObjectHit(m_front.Get());
}

bool HcL6TombPlateInjector::IsHintAvailable()
{
    if (m_opening || m_unlocked)
        return false;
    if (m_carried.IsCarrying()) {
        for (const TombPlateSlot& slot : m_slots)
            if (slot.m_correct == m_carried.GetName()) {
                AddHintPointAt(slot.m_area.Get(), 0.0f);
                return true;
            }
        return false;
    }
    for (const TombPlateSlot& slot : m_slots) {
        // Free slots give no hint, so a plate that only lacks pieces returns false. The first
        // wrong piece that is right in some slot gets two points, one where it lies and, 0.5
        // later, one where it belongs.
        if (slot.IsFree() || slot.IsCorrect())
            continue;
        for (const TombPlateSlot& target : m_slots)
            if (target.m_correct == slot.m_current) {
                AddHintPointAt(slot.m_area.Get(), 0.0f);
                AddHintPointAt(target.m_area.Get(), kSecondHintDelay);
                return true;
            }
    }
    return false;
}

void HcL6TombPlateInjector::OnLeave()
{
    ReturnCarried();
    // Leaving cuts the opening short, so the flag does not depend on further updates.
    if (m_opening)
        Unlock();
}

void HcL6TombPlateInjector::SaveState(std::string& state)
{
    for (size_t i = 0; i < m_slots.size(); ++i) {
        // A free slot leaves an empty field, so the others keep their index: "a" in the first slot
        // and "b" in the third give "a||b".
        if (i > 0)
            state += '|';
        state += m_slots[i].m_current;
    }
}

void HcL6TombPlateInjector::LoadState(const std::string& state)
{
    const std::vector<std::string> fields = SplitStateFields(state, '|');
    // Fields beyond the last slot are ignored, slots without a field stay as they are, and Place
    // skips an empty field or a piece the slot has no object for.
    for (size_t i = 0; i < fields.size() && i < m_slots.size(); ++i)
        Place(m_slots[i], fields[i]);
}
