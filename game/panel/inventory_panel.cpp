/*
 * Keeps the strip of item slots in step with the item counts in the player's profile, and handles
 * selecting, combining and scrolling. The profile holds the counts and the slots only show them,
 * so adding, removing and combining change the profile as well as the slot. m_occupied lists the
 * slots in use in row order, and m_scrollPosition says how many of them have been scrolled past.
 * In each pass HandleMouse has to come first, as it clears the hover and lock flags; the slot
 * events then set them, and Update reads them and finishes scrolls and effects.
 */
#include "game/panel/inventory_panel.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "engine/core/input_manager.h"
#include "engine/core/log.h"
#include "engine/objects/cheat_manager.h"
#include "engine/objects/object_manager.h"
#include "engine/resources/text_manager.h"
#include "engine/sound/sound_player.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/inventory_query.h"
#include "game/core/location_form.h"
#include "game/core/object_animation.h"
#include "game/core/scene_helpers.h"
#include "game/core/screen_manager.h"
#include "game/core/selection_highlighter.h"
#include "game/panel/cursor_manager.h"
#include "game/panel/panel_services.h"
#include "game/panel/inventory_slot.h"

namespace {

constexpr const char* kCombine = "combine";

// A missing profile and an item that is not held both give 0, so callers need no separate test for
// the profile.
int32_t HeldCount(const std::string& name)
{
    const cGameProfile* profile = GetCurrentGameProfile();
    if (profile == nullptr)
        return 0;
    for (const InventoryEntry& entry : profile->m_inventory)
        if (entry.name == name)
            return entry.count;
    return 0;
}

void ChangeProfileCount(const std::string& name, int32_t amount)
{
    if (cGameProfile* profile = GetCurrentGameProfile())
        profile->ChangeInventoryCount(name, amount);
}

cLocationForm* OpenLocation()
{
    GameMainForm* game = GetGameMainForm();
    return game != nullptr ? game->GetLocation() : nullptr;
}

void ClearHighlighter()
{
    if (cLocationForm* location = OpenLocation())
        if (cSelectionHighlighter* highlighter = location->GetHighlighter())
            highlighter->ClearSelection();
}

bool IsLogicFrozen()
{
    return cScreenManager::IsCreated() && GetScreenManager()->IsGameLogicFrozen();
}

// A dialogue of several lines holds the strip's clicks; a one-line remark does not.
bool IsDialogueRunning()
{
    GameMainForm* game = GetGameMainForm();
    cInGameDialog* dialog = game != nullptr ? game->GetDialogManager() : nullptr;
    return dialog != nullptr && dialog->IsActive() && !dialog->IsSingleLine();
}

bool IsJournalOpen()
{
    GameMainForm* game = GetGameMainForm();
    cInGameDiary* diary = game != nullptr ? game->GetDiary() : nullptr;
    return diary != nullptr && diary->GetForm() != nullptr && diary->GetForm()->IsOpen();
}

bool IsHitByPointer(cGameObject* object)
{
    return object != nullptr && object->GetTransform().m_collisionShape.HitTest(object->GetPointerRay());
}

// Works on a copy of the local bounds, so the object's own box stays as it is. The const_cast is
// there only to reach the transform for reading.
cBoundingBox WorldBounds(const cGameObject* object)
{
    cBoundingBox box = const_cast<cGameObject*>(object)->GetTransform().m_localBounds;
    return box.Transform(CurrentWorldMatrix(object));
}

// Builds a new picture at each call because the cursor takes it over as a unique_ptr; one picture
// cannot be shared between two calls.
std::unique_ptr<cModelInstanceHolder> ItemPicture(const std::string& name)
{
    return std::make_unique<cModelInstanceHolder>("inventory." + name);
}

}  // namespace

bool IsValidItemName(const std::string& name)
{
    // The name becomes the last part of a dotted model name, "key" giving "inventory.key", so a
    // dot inside it would address something other than a single item.
    if (name.empty() || name.find('.') != std::string::npos)
        return false;
    const cModelInstance model("inventory." + name);
    return model.GetMeshNode() != nullptr;
}

// ---- construction -----------------------------------------------------------------------------

cInventoryPanel::cInventoryPanel(cGameObject* panel, cCursorManager* cursor)
    : m_panel(panel)
    , m_cursor(cursor)
{
    m_cutFrame = panel->FindDescendant("cut_frame");
    // The arrows stay null on a panel without "inv_panel"; the scrolling code tests them for null
    // wherever it uses them.
    if (panel->FindDescendant("inv_panel") != nullptr) {
        m_left = panel->FindDescendant("left");
        m_right = panel->FindDescendant("right");
        if (cGameObject* left = m_left.Get())
            left->SetEventHandler("on_click", MakeCallback(this, &cInventoryPanel::OnLeftClick));
        if (cGameObject* right = m_right.Get())
            right->SetEventHandler("on_click", MakeCallback(this, &cInventoryPanel::OnRightClick));
    }
    // The slots only show through the cut frame: without one the strip stays empty.
    cGameObject* slotsParent = panel->FindDescendant("slots_parent");
    std::vector<cGameObject*> numbered;
    if (slotsParent != nullptr && m_cutFrame.Get() != nullptr)
        slotsParent->CollectNumberedChildren(numbered, "inventory_", 0);
    std::vector<cGameObject*> slots;
    for (cGameObject* object : numbered) {
        if (auto* slot = dynamic_cast<cInventorySlot*>(object))
            slots.push_back(slot);
        else
            ENGINE_LOG(LOG_WARNING, "cInventoryPanel: \"%s\" is no inventory slot", object->GetName().c_str());
    }
    m_slotList.SetSlots(slots);
    m_slotList.SetCountChangedCallback(MakeCallback(this, &cInventoryPanel::OnCountChanged));
    m_slotList.SetSettledCallback(MakeCallback(this, &cInventoryPanel::OnSettled));
    m_slotList.SetRemovedCallback(MakeCallback(this, &cInventoryPanel::OnSlotRemoved));
    // m_allSlots is still empty at this point, so Clear resets the selection, the slot list and
    // the cursor's item but does not touch the slots one by one.
    Clear();
    for (cGameObject* object : slots) {
        // The dynamic_cast above let nothing but cInventorySlot into this vector, so the
        // static_cast holds here and in the handlers these slots call.
        auto* slot = static_cast<cInventorySlot*>(object);
        m_allSlots.push_back(slot);
        slot->SetCutFrame(m_cutFrame.Get());
        slot->SetEventHandler("click", MakeCallback(this, &cInventoryPanel::OnSlotClick));
        slot->SetEventHandler("select", MakeCallback(this, &cInventoryPanel::OnSlotHover));
        slot->SetEventHandler("drop", MakeCallback(this, &cInventoryPanel::OnSlotDrop));
        slot->SetEventHandler("check_visible", MakeCallback(this, &cInventoryPanel::OnSlotCheckVisible));
    }
    // One effect object serves every combination: it waits hidden, Combine moves it below the
    // target slot and shows it, and Update hides it again.
    auto* combine = new cGameObject(kCombine, panel);
    LoadSceneModel(combine, "item_combine_sfx");
    combine->SetVisible(false);
    m_combine = combine;
    m_combineSound.AssignSound(kCombine);
    m_refreshPending = false;
}

cInventoryPanel::~cInventoryPanel()
{
    EndLife();
}

// ---- adding and removing ----------------------------------------------------------------------

void cInventoryPanel::AddItem(const cInventoryItemDesc& desc)
{
    cInventoryItemDesc added = desc;
    // Read before the profile changes, since both the refusal below and the limit for negative
    // counts need the old number.
    const int32_t held = HeldCount(desc.m_name);
    if (desc.m_name.empty() || desc.m_count == 0 || (desc.m_count < 0 && held <= 0)) {
        // Nothing to count: a slot would show an item the profile lacks.
        ENGINE_LOG(LOG_WARNING, "Inventory: item \"%s\" with the count %d is not added", desc.m_name.c_str(),
                   desc.m_count);
        return;
    }
    // A negative count takes away no more than is held: with 2 held, -5 becomes -2, so the profile
    // and the slot change by the same amount.
    if (added.m_count < 0)
        added.m_count = std::max(added.m_count, -held);
    // The profile is changed before a slot is looked for, so the item counts as held even when no
    // free slot is left to show it.
    ChangeProfileCount(added.m_name, added.m_count);
    if (added.m_fly)
        if (cPanelServices* panel = FindPanelServices(m_panel))
            panel->PlayPanelEffect("fly_effect", added.m_start.GetTranslation());
    if (cInventorySlot* slot = FindSlot(added.m_name)) {
        slot->AddCount(added);
        return;
    }
    if (added.m_count > 0) {
        // The slot joins m_occupied and has its visibility worked out before the count is added,
        // because a flight aims by whether the slot shows in the frame.
        if (auto* slot = static_cast<cInventorySlot*>(m_slotList.Take(""))) {
            m_occupied.push_back(slot);
            GetObjectManager()->RefreshFlags(slot);
            CheckVisible(slot);
            slot->SetItem(added.m_name);
            slot->AddCount(added);
        }
    }
    ReleaseSelectedItem();
    UpdateArrows();
}

void cInventoryPanel::RemoveItem(const std::string& name, int32_t count)
{
    // Asking for more than is held takes what there is: with 3 held, a count of 5 removes 3. Zero,
    // negative counts and items not held end here.
    const int32_t taken = std::min(count, HeldCount(name));
    if (taken <= 0)
        return;
    ChangeProfileCount(name, -taken);
    if (cInventorySlot* slot = FindSlot(name)) {
        slot->ChangeCount(kIdentityMatrix, false, -taken);
        // The selection is not let go here; the next HandleMouse does it through
        // ReleaseSelectedItem.
        m_refreshPending = true;
    }
}

// ---- combining --------------------------------------------------------------------------------

void cInventoryPanel::Combine(const std::vector<std::pair<std::string, std::string>>& items)
{
    if (items.empty())
        return;
    m_combineResult = items.front().second;
    m_combineTarget.Reset();
    cInventorySlot* target = nullptr;
    float minX = 1024.0f;
    std::vector<cInventorySlot*> ingredients;
    for (cInventorySlot* slot : Live(m_occupied)) {
        const auto match = std::find_if(items.begin(), items.end(),
                                        [slot](const auto& item) { return item.second == slot->GetItemName(); });
        if (match == items.end())
            continue;
        // The slot's whole count leaves the profile at once, while the slot itself stays in the
        // row until the movement has finished.
        ChangeProfileCount(slot->GetItemName(), -slot->GetCount());
        ingredients.push_back(slot);
        const float x = CurrentWorldMatrix(slot).m[12];
        // The target is the visible ingredient furthest to the left, so that the others gather at
        // a place the player can see. Element 12 of the world matrix is the x position. If none is
        // visible, the first ingredient found is used instead.
        if (slot->IsVisibleInFrame() && x < minX) {
            target = slot;
            minX = x;
        }
    }
    // Leaving here also keeps the result out of the profile: nothing was used up, so nothing is
    // given.
    if (ingredients.empty())
        return;
    if (target == nullptr)
        target = ingredients.front();
    m_combineTarget = target;
    // A single ingredient has nothing to wait for and turns at once. With several, the others are
    // sent after the target, and OnSettled turns it once the slot list reports that the row is at
    // rest.
    if (ingredients.size() == 1) {
        FinishCombine(target);
    } else {
        if (cGameObject* effect = m_combine.Get()) {
            effect->SetVisible(true);
            effect->SetParent(target, false);
            PlayObjectAnimation(effect, kCombine);
        }
        GetSoundPlayer()->PlaySound(m_combineSound, false, 0.0f, 1.0f);
        for (cInventorySlot* slot : ingredients)
            if (slot != target)
                m_slotList.Follow(slot, target);
    }
    if (!m_combineResult.empty()) {
        const size_t hash = m_combineResult.find('#');
        // The number after "#" says how many are given: "gear#2" books two of "gear", and plain
        // "gear" books one. The profile gets them now, even if the slot turns later.
        const int32_t count = hash == std::string::npos ? 1 : std::atoi(m_combineResult.c_str() + hash + 1);
        ChangeProfileCount(m_combineResult.substr(0, hash), count);
    }
    m_refreshPending = true;
}

void cInventoryPanel::FinishCombine(cInventorySlot* target)
{
    if (!m_combineResult.empty()) {
        // The whole text goes to the slot, with any "#n" still in it. Only the slot changes here;
        // Combine books the result in the profile.
        target->SetItemFromRecipe(m_combineResult);
        return;
    }
    // No result: the target goes as the others did rather than show an empty item.
    m_slotList.Remove(target, "");
    TakeOut(target);
}

void cInventoryPanel::OnSettled(int)
{
    // The target may have gone meanwhile (its panel rebuilt): nothing to turn then.
    if (cInventorySlot* target = m_combineTarget.Get())
        FinishCombine(target);
    m_combineTarget.Reset();
    // The row may be shorter now, which can switch the arrows off or make the strip scroll back.
    UpdateArrows();
}

// ---- slot events ------------------------------------------------------------------------------

std::vector<cInventorySlot*> cInventoryPanel::Live(const std::vector<cObjectRef<cInventorySlot>>& slots)
{
    // Keeps the row order and leaves out slots that no longer exist. The result is a snapshot of
    // plain pointers for use within the calling method, so changing m_occupied meanwhile does not
    // disturb a loop over it.
    std::vector<cInventorySlot*> live;
    for (const cObjectRef<cInventorySlot>& slot : slots)
        if (cInventorySlot* object = slot.Get())
            live.push_back(object);
    return live;
}

bool cInventoryPanel::IsOccupied(const cInventorySlot* slot) const
{
    return std::find(m_occupied.begin(), m_occupied.end(), slot) != m_occupied.end();
}

void cInventoryPanel::TakeOut(cInventorySlot* slot)
{
    // References to slots that are gone are swept out in the same pass.
    std::erase_if(m_occupied, [slot](const cObjectRef<cInventorySlot>& o) { return o == slot || !o; });
    // Only the slot's mark and the reference to it are dropped. The selected name and the picture
    // on the cursor stay, and clearing those is up to ReleaseSelectedItem.
    if (m_selectedSlot == slot) {
        slot->SetSelected(false);
        m_selectedSlot = nullptr;
    }
}

void cInventoryPanel::OnSlotDrop(cGameObject* sender)
{
    auto* slot = static_cast<cInventorySlot*>(sender);
    // A slot already taken out is no longer occupied, so a repeated drop does not remove it twice.
    if (IsOccupied(slot)) {
        ReleaseSelectedItem();
        m_slotList.Remove(slot, "");
        TakeOut(slot);
    }
    UpdateArrows();
}

void cInventoryPanel::OnSlotRemoved(cGameObject* sender)
{
    auto* slot = static_cast<cInventorySlot*>(sender);
    // The sender is only compared by address until it is found among the strip's own slots;
    // anything else is left untouched, though the selection is released either way.
    if (std::find(m_allSlots.begin(), m_allSlots.end(), slot) != m_allSlots.end()) {
        slot->SetItem("");
        slot->ClearItem();
        TakeOut(slot);
    }
    ReleaseSelectedItem();
    UpdateArrows();
}

void cInventoryPanel::OnSlotClick(cGameObject* sender)
{
    if (IsDialogueRunning() || IsLogicFrozen())
        return;
    m_hovered = true;
    auto* slot = static_cast<cInventorySlot*>(sender);
    if (!IsOccupied(slot))
        return;
    // From here until the next HandleMouse, ReleaseSelectedItem does nothing, so whatever else
    // handles the same click cannot drop the item just picked up.
    m_holdLock = true;
    ClearHighlighter();
    const uint8_t* modifiers = GetInputManager()->m_tables[cInputManager::SLOT_MODIFIERS].m_current;
    // With cheats on and both modifier flags set, a click takes one piece of the item away instead
    // of selecting it.
    if (GetCheatManager()->IsEnabled() && modifiers[1] != 0 && modifiers[2] != 0)
        RemoveItem(slot->GetItemName(), 1);
    else
        SelectSlot(slot);
}

void cInventoryPanel::OnSlotHover(cGameObject* sender)
{
    if (IsLogicFrozen())
        return;
    m_hovered = true;
    auto* slot = static_cast<cInventorySlot*>(sender);
    if (IsOccupied(slot)) {
        SetTooltip(GetTextManager()->FindPhrase("default", "inventory", slot->GetItemName()));
        // Remembers that the tooltip on show is the strip's own, so that Update removes this one
        // and leaves tooltips set by others alone.
        m_tooltipShown = true;
    }
}

void cInventoryPanel::OnSlotCheckVisible(cGameObject* sender)
{
    CheckVisible(static_cast<cInventorySlot*>(sender));
}

void cInventoryPanel::OnCountChanged(int)
{
    CheckAllVisible();
}

void cInventoryPanel::CheckVisible(cInventorySlot* slot)
{
    cGameObject* frame = m_cutFrame.Get();
    if (frame == nullptr) {
        slot->SetVisibleInFrame(false);
        return;
    }
    const cBoundingBox a = WorldBounds(slot);
    const cBoundingBox b = WorldBounds(frame);
    // Two boxes overlap when they do so on both x and y; depth is ignored and touching edges
    // count. With a frame from 100 to 500, a slot from 480 to 540 is visible although partly cut
    // off, and one starting at 501 is not. An empty box is never visible.
    slot->SetVisibleInFrame(!a.IsEmpty() && !b.IsEmpty() && a.m_max.x >= b.m_min.x && a.m_min.x <= b.m_max.x &&
                            a.m_max.y >= b.m_min.y && a.m_min.y <= b.m_max.y);
}

void cInventoryPanel::CheckAllVisible()
{
    for (cInventorySlot* slot : Live(m_occupied))
        CheckVisible(slot);
}

// ---- selection --------------------------------------------------------------------------------

cInventorySlot* cInventoryPanel::FindSlot(const std::string& name) const
{
    // An empty name finds nothing, even if an occupied slot has no item at the moment.
    if (name.empty())
        return nullptr;
    for (cInventorySlot* slot : Live(m_occupied))
        if (slot->GetItemName() == name)
            return slot;
    return nullptr;
}

void cInventoryPanel::SetTooltip(const std::wstring& text)
{
    if (m_cursor != nullptr)
        m_cursor->SetTooltipText(text);
}

void cInventoryPanel::SelectSlot(cInventorySlot* slot)
{
    // Only a repeated choice of the same slot ends here. Null always goes through, because an item
    // held without a slot still has to come off the cursor and out of m_selectedName.
    if (slot != nullptr && m_selectedSlot == slot)
        return;
    if (cInventorySlot* previous = m_selectedSlot.Get())
        previous->SetSelected(false);
    m_selectedSlot = slot;
    if (slot != nullptr) {
        slot->SetSelected(true);
        m_selectedName = slot->GetItemName();
        if (m_cursor != nullptr)
            m_cursor->AttachItem(ItemPicture(m_selectedName), true);
        if (cPanelServices* panel = FindPanelServices(m_panel))
            panel->SetHintItem(m_selectedName);
        return;
    }
    if (m_cursor != nullptr)
        m_cursor->DetachItem();
    m_selectedName.clear();
    ClearHighlighter();
}

void cInventoryPanel::HoldItem(const std::string& name, bool onCursor)
{
    // The lock is lifted first, or the release in the next step would do nothing and the old item
    // would stay selected.
    m_holdLock = false;
    ReleaseSelectedItem();
    if (cInventorySlot* slot = FindSlot(name); slot != nullptr && onCursor) {
        SelectSlot(slot);
        return;
    }
    // Reached when no slot shows the item or it is not wanted on the cursor: the name alone then
    // counts as the selection, with no slot marked.
    m_selectedName = name;
    if (onCursor && m_cursor != nullptr)
        m_cursor->AttachItem(ItemPicture(name), true);
}

void cInventoryPanel::ReleaseSelectedItem()
{
    if (m_holdLock)
        return;
    SelectSlot(nullptr);
    if (cLocationForm* location = OpenLocation()) {
        ClearHighlighter();
        if (cGameLogic* logic = location->GetLogic())
            logic->SelectObject("");
    }
}

bool cInventoryPanel::IsItemFlying() const
{
    const std::vector<cInventorySlot*> occupied = Live(m_occupied);
    return std::any_of(occupied.begin(), occupied.end(), [](const cInventorySlot* slot) {
        return slot->IsItemFlying();
    });
}

// ---- scrolling --------------------------------------------------------------------------------

bool cInventoryPanel::IsScrollMotionPlaying() const
{
    return !m_scrollMotion.empty() && m_panel->IsMotionPlaying(m_scrollMotion);
}

void cInventoryPanel::UpdateArrows()
{
    cGameObject* left = m_left.Get();
    cGameObject* right = m_right.Get();
    // While a scroll motion plays, m_scrollPosition already holds the new value but the row has
    // not arrived; Update calls this again once it has.
    if (left == nullptr || right == nullptr || IsScrollMotionPlaying())
        return;
    // The left arrow works while more occupied slots remain from the scroll position on than the
    // frame has places. With two slots too many, it is on at positions 0 and 1 and goes off at 2,
    // where exactly kVisibleSlots remain.
    left->SetEnabled(OccupiedCount() - m_scrollPosition > kVisibleSlots);
    right->SetEnabled(m_scrollPosition > 0);
    // The row never shows an empty place at its end while it can scroll back.
    if (m_scrollPosition > 0 && OccupiedCount() - m_scrollPosition <= kVisibleSlots - 1)
        ScrollRight();
}

void cInventoryPanel::ScrollLeft()
{
    if (m_scrollLocked || IsScrollMotionPlaying())
        return;
    // The position is raised before the motion is named, so the step from 0 to 1 plays "left1". No
    // upper limit is tested here, so callers need to know that there is more of the row to show.
    ++m_scrollPosition;
    m_scrollMotionRunning = true;
    m_scrollMotion = "left" + std::to_string(m_scrollPosition);
    m_lastScrollLeft = true;
    m_scrollPending = true;
    m_panel->PlayMotion(m_scrollMotion);
    if (cGameObject* right = m_right.Get(); right != nullptr && m_scrollPosition > 0)
        right->SetEnabled(true);
}

void cInventoryPanel::ScrollRight()
{
    // The position never goes below the row's start.
    if (m_scrollLocked || IsScrollMotionPlaying() || m_scrollPosition <= 0)
        return;
    // Named before the position drops, so going from 1 back to 0 plays "right1", the counterpart
    // of the "left1" that led there.
    m_scrollMotion = "right" + std::to_string(m_scrollPosition);
    --m_scrollPosition;
    m_scrollMotionRunning = true;
    m_lastScrollLeft = false;
    m_scrollPending = true;
    m_panel->PlayMotion(m_scrollMotion);
    if (cGameObject* left = m_left.Get(); left != nullptr && OccupiedCount() - m_scrollPosition > kVisibleSlots)
        left->SetEnabled(true);
}

void cInventoryPanel::ScrollBack()
{
    // Undoes the last step. The scroll it starts becomes the last step itself, so a second call
    // goes forward again.
    if (m_lastScrollLeft)
        ScrollRight();
    else
        ScrollLeft();
}

void cInventoryPanel::SetHintedItem(const std::string& name)
{
    // The name is kept until its slot shows or turns out not to exist. Each Update tries again,
    // and since a scroll request is ignored while a motion plays, the row moves one step at a
    // time.
    m_hintedItem = name;
    ScrollTowardsHint();
}

void cInventoryPanel::ScrollTowardsHint()
{
    if (m_hintedItem.empty())
        return;
    const std::vector<cInventorySlot*> occupied = Live(m_occupied);
    const auto found = std::find_if(occupied.begin(), occupied.end(),
                                    [this](const cInventorySlot* slot) { return slot->GetItemName() == m_hintedItem; });
    if (found == occupied.end()) {
        // No slot shows it (profile only, or dropped meanwhile): nothing to scroll to, and the
        // hint must not wait for it.
        m_hintedItem.clear();
        return;
    }
    cInventorySlot* slot = *found;
    // The stored flag may date from before the last scroll, so it is worked out again before it is
    // relied on.
    CheckVisible(slot);
    if (slot->IsVisibleInFrame()) {
        m_hintedItem.clear();
        return;
    }
    // A place in the row below the scroll position has been scrolled past, so the row goes back;
    // otherwise it goes on. At position 3, the slot with index 1 makes it scroll right to position
    // 2 first.
    if (found - occupied.begin() < m_scrollPosition)
        ScrollRight();
    else
        ScrollLeft();
}

void cInventoryPanel::ResetScroll()
{
    m_scrollPosition = 0;
    SelectSlot(nullptr);
    for (cInventorySlot* slot : Live(m_occupied))
        slot->RefreshLabel();
    // These are starting values: UpdateArrows at the end sets the real ones, unless it returns
    // early because an arrow is missing or a scroll motion is still playing.
    if (cGameObject* left = m_left.Get())
        left->SetEnabled(true);
    if (cGameObject* right = m_right.Get())
        right->SetEnabled(false);
    GetObjectManager()->RefreshFlags(m_panel);
    CheckAllVisible();
    m_lastScrollLeft = false;
    m_scrollPending = false;
    UpdateArrows();
}

void cInventoryPanel::Clear()
{
    // Held to the end of the method, so the scene does not change under it while the slots are
    // emptied.
    std::lock_guard lock(GetObjectManager()->GetSceneLock());
    SelectSlot(nullptr);
    // Only the display is emptied: the counts in the profile and the scroll position stay as they
    // are.
    m_slotList.Clear();
    m_occupied.clear();
    for (cInventorySlot* slot : Live(m_allSlots)) {
        slot->SetItem("");
        slot->ClearItem();
    }
    UpdateArrows();
}

void cInventoryPanel::OnLeftClick(cGameObject*)
{
    ScrollLeft();
}

void cInventoryPanel::OnRightClick(cGameObject*)
{
    ScrollRight();
}

// ---- per frame --------------------------------------------------------------------------------

void cInventoryPanel::HandleMouse()
{
    // This runs before m_holdLock is cleared, so a slot clicked since the last pass keeps its
    // selection; the request is used up either way.
    if (m_refreshPending) {
        ReleaseSelectedItem();
        m_refreshPending = false;
    }
    m_hovered = false;
    m_holdLock = false;
    if (m_scrollPending) {
        // While the whole panel slides up or down the arrows stay off, and m_scrollPending stays
        // set so that they are worked out again after the slide.
        if (m_panel->IsMotionPlaying("up") || m_panel->IsMotionPlaying("down")) {
            if (cGameObject* left = m_left.Get())
                left->SetEnabled(false);
            if (cGameObject* right = m_right.Get())
                right->SetEnabled(false);
            CheckAllVisible();
        } else {
            CheckAllVisible();
            UpdateArrows();
            m_scrollPending = false;
        }
    }
    // Resting on an arrow scrolls too, one step per motion.
    if (cGameObject* left = m_left.Get(); left != nullptr && left->IsEnabled() && IsHitByPointer(left))
        ScrollLeft();
    if (cGameObject* right = m_right.Get(); right != nullptr && right->IsEnabled() && IsHitByPointer(right))
        ScrollRight();
}

void cInventoryPanel::Update(float dt)
{
    // Only the strip's own tooltip: the scene's hovered object sets its own in the input pass.
    if (!m_hovered && m_tooltipShown && !IsJournalOpen()) {
        SetTooltip(std::wstring());
        m_tooltipShown = false;
    }
    // Comes before the motion is tested below, so a further step towards the hinted item counts as
    // the row still moving.
    ScrollTowardsHint();
    // The flag holds what the last pass saw. Set, with no motion playing now, it means the scroll
    // ended in between, so the work below is done once per scroll.
    const bool playing = IsScrollMotionPlaying();
    if (m_scrollMotionRunning && !playing) {
        // The row has come to rest: which slots show is known only now (flights and combining
        // aim by it).
        CheckAllVisible();
        UpdateArrows();
    }
    // Asked again instead of reusing the value above, because UpdateArrows may just have started
    // another scroll.
    m_scrollMotionRunning = IsScrollMotionPlaying();
    // The effect has both an animation and a motion of the same name, and it is hidden only after
    // the two have ended.
    if (cGameObject* effect = m_combine.Get(); effect != nullptr && effect->IsVisible() &&
                                               !effect->IsAnimationPlaying(kCombine) && !effect->IsMotionPlaying(kCombine))
        effect->SetVisible(false);
    m_slotList.Update(dt);
}
