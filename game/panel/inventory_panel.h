#pragma once
// The inventory strip of the game panel: one slot per distinct item in the order the items first
// arrived, seven visible at a time through the panel's "cut_frame", the arrows "left" and "right"
// that scroll the row (also while the pointer rests on them), the item picked from a slot riding
// on the cursor, flights of new items into their slots, and combining several items into one.
// The counts live in the current game profile: every change goes there first and is then shown
// on the strip. The game panel owns one and drives it (HandleMouse in its input step, Update in
// its update). Main thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/callback.h"
#include "engine/objects/game_object.h"
#include "engine/resources/resource.h"
#include "game/core/neighbour_seams.h"
#include "game/panel/animated_slot_list.h"
#include "game/panel/inventory_slot.h"

class cCursorManager;

// True when the model "inventory" loads and holds a node of that name.
bool IsValidItemName(const std::string& name);

class cInventoryPanel : public cInGameInventory, public cLiveObject {
public:
    // Seven slots show at a time.
    static constexpr int32_t kVisibleSlots = 7;

    // Builds the strip from the panel's model (see the .cpp); `cursor` shows the held item and
    // the tooltips. Without "slots_parent" or "cut_frame" the strip stays empty (items live in
    // the profile only); without "inv_panel" there are no arrows.
    cInventoryPanel(cGameObject* panel, cCursorManager* cursor);
    ~cInventoryPanel() override;

    // ---- cInGameInventory -----------------------------------------------------------------------
    // The profile first, then the strip: the first slot of the name takes the count (flying in
    // from the desc's start with its fly flag), else a free slot does; with none free the item
    // lives in the profile only. A count of 0, or a negative one for an item the profile does not
    // hold, is refused with a warning; a negative one lowers a held item by at most its count.
    void AddItem(const cInventoryItemDesc& desc) override;
    // Takes min(count, held) of the item from the profile and its slot (which drops at 0).
    void RemoveItem(const std::string& name, int32_t count) override;
    // Nothing while a slot click or a script holds the item this input pass.
    void ReleaseSelectedItem() override;
    // A scene object picked up: held by name, nothing on the cursor.
    void HoldItem(const std::string& name) override { HoldItem(name, false); }
    const std::string& GetSelectedItemName() const override { return m_selectedName; }
    // The pointer was over a slot (or the hint button) in this input pass.
    bool HandledClick() const override { return m_hovered; }

    // The values of the items name the ingredients, the first also the result ("name" or
    // "name#n"). Slots of two or more ingredients fly onto the leftmost visible one, which then
    // shows the result; a single one turns at once. Without an ingredient on the strip nothing
    // changes, in the profile either.
    void Combine(const std::vector<std::pair<std::string, std::string>>& items) override;
    // Null clears the selection and the cursor item.
    void SelectSlot(cInventorySlot* slot);
    // The slot of that name is selected when `onCursor` is set; otherwise the name is held and,
    // with `onCursor`, its picture rides on the cursor.
    void HoldItem(const std::string& name, bool onCursor);
    // The first occupied slot holding the name; null for none or an empty name.
    cInventorySlot* FindSlot(const std::string& name) const override;
    bool IsHovered() const { return m_hovered; }
    // A scroll motion runs or a hinted item waits to be shown.
    bool IsBusy() const { return m_scrollMotionRunning || !m_hintedItem.empty(); }
    bool IsItemFlying() const;
    // Scrolls one step per finished motion until the item's slot shows; a name no slot holds is
    // forgotten at the next Update.
    void SetHintedItem(const std::string& name);
    void ScrollLeft();
    void ScrollRight();
    // Opposite to the last scroll.
    void ScrollBack();
    void SetScrollLocked(bool locked) { m_scrollLocked = locked; }
    bool IsScrollLocked() const { return m_scrollLocked; }
    // Every showing of the panel: position 0, no selection, labels refreshed, arrows recomputed.
    void ResetScroll();
    void UpdateArrows();
    // Every slot empty and back in the pool; under the scene lock.
    void Clear();
    // Once per input pass: the refresh, the scroll that finished, the arrows under the pointer.
    void HandleMouse();
    void Update(float dt);
    // Sets the hovered flag for this input pass (the hint button's input step does).
    void SetHovered() override { m_hovered = true; }
    // The hold lock: a release asked for in this input pass is ignored.
    void SetHoldLock(bool locked) override { m_holdLock = locked; }

    int32_t GetScrollPosition() const { return m_scrollPosition; }
    const std::string& GetScrollMotion() const { return m_scrollMotion; }
    const std::string& GetHintedItem() const { return m_hintedItem; }
    // In strip order; the scene's slots alone (one it deleted is gone from the strip).
    std::vector<cInventorySlot*> GetOccupiedSlots() const { return Live(m_occupied); }
    std::vector<cInventorySlot*> GetAllSlots() const { return Live(m_allSlots); }
    cInventorySlot* GetSelectedSlot() const { return m_selectedSlot.Get(); }
    cGameObject* GetLeftArrow() const { return m_left.Get(); }
    cGameObject* GetRightArrow() const { return m_right.Get(); }
    cGameObject* GetCombineEffect() const { return m_combine.Get(); }
    const cAnimatedSlotList& GetSlotList() const { return m_slotList; }

private:
    void OnLeftClick(cGameObject* sender);
    void OnRightClick(cGameObject* sender);
    void OnSlotClick(cGameObject* sender);
    void OnSlotHover(cGameObject* sender);
    void OnSlotDrop(cGameObject* sender);
    void OnSlotCheckVisible(cGameObject* sender);
    void OnCountChanged(int);
    void OnSettled(int);
    void OnSlotRemoved(cGameObject* sender);
    // Stores whether the slot's bounds meet the cut frame's.
    void CheckVisible(cInventorySlot* slot);
    void CheckAllVisible();
    void ScrollTowardsHint();
    // The combine target takes the result, or leaves the strip for an empty one.
    void FinishCombine(cInventorySlot* target);
    bool IsOccupied(const cInventorySlot* slot) const;
    void TakeOut(cInventorySlot* slot);
    void SetTooltip(const std::wstring& text);
    bool IsScrollMotionPlaying() const;
    int32_t OccupiedCount() const { return static_cast<int32_t>(Live(m_occupied).size()); }
    static std::vector<cInventorySlot*> Live(const std::vector<cObjectRef<cInventorySlot>>& slots);

    int32_t m_scrollPosition = 0;
    std::string m_scrollMotion;
    cGameObject* m_panel;
    cCursorManager* m_cursor;
    cObjectRef<cGameObject> m_cutFrame;
    cObjectRef<cGameObject> m_left;
    cObjectRef<cGameObject> m_right;
    cObjectRef<cGameObject> m_combine;
    cAnimatedSlotList m_slotList;
    // The slots are the panel model's, held weakly: the strip forgets one the scene deletes.
    std::vector<cObjectRef<cInventorySlot>> m_occupied;
    std::vector<cObjectRef<cInventorySlot>> m_allSlots;
    cResourceHandle m_combineSound;
    cObjectRef<cInventorySlot> m_selectedSlot;
    std::string m_selectedName;
    // Held weakly: a target that went away is not turned into the result.
    cObjectRef<cInventorySlot> m_combineTarget;
    std::string m_combineResult;
    std::string m_hintedItem;
    bool m_refreshPending = false;
    bool m_lastScrollLeft = false;
    bool m_hovered = false;
    bool m_holdLock = false;
    bool m_scrollPending = false;
    bool m_scrollMotionRunning = false;
    bool m_scrollLocked = false;
    // The tooltip shows a slot's item.
    bool m_tooltipShown = false;
};
