#pragma once
// "l6_4_plate_injector": three slot areas of a tomb front ("mg_slot1".."mg_slot3" below the
// location; "c_front" takes the pointer) that take pieces from the inventory. Each area lists the
// pieces it accepts ("accept0".."accept9": piece, ",", the object that shows it; a "*" before the
// piece marks the slot's own). A placed piece can be picked up again and carried on the pointer
// (its home slot keeps its name, hidden), dropped or swapped into another slot, or sent home with
// the right button. Every slot showing its own piece plays "open", then sets
// "l6_4_plate_unlocked"; the inventory's last piece filling the slots sets "l6_4_plate_ready".
// The state string holds the slots' pieces joined by "|". Clicks are read in OnHover.
// Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/hc_base.h"
#include "game/puzzles/carried_piece.h"

struct TombPlateSlot {
    cObjectRef<cGameObject> m_area;
    // The object that shows a piece while the slot holds it; a piece without one is not accepted.
    std::map<std::string, cObjectRef<cGameObject>> m_shownFor;
    std::string m_current;
    // Empty when no accept entry is starred: such a slot is never correct.
    std::string m_correct;

    bool Accepts(const std::string& piece) const { return m_shownFor.count(piece) != 0; }
    bool IsFree() const { return m_current.empty(); }
    cGameObject* GetShown(const std::string& piece) const;
    // Holds its own piece and shows it.
    bool IsCorrect() const;
};

class HcL6TombPlateInjector : public HcBase {
public:
    // Acquires "glass_put" and "show_score" (the carried piece the scene "inventory").
    HcL6TombPlateInjector(const std::string& name, cGameObject* parent);

    const char* GetType() const override { return "l6_4_plate_injector"; }
    // The carried piece follows the pointer; the end of "open" unlocks; all correct opens.
    void Update(float dt) override;
    void OnHover() override;
    void GetCursor(std::string& cursor) override;
    bool HitTest() override;
    bool IsHintAvailable() override;
    // Sends the carried piece home; an "open" still running unlocks at once.
    void OnLeave() override;
    // Builds the slots on the first showing, then restores them.
    void OnEnter() override;
    void SaveState(std::string& state) override;
    void LoadState(const std::string& state) override;

    // The three slots from their areas and pieces below `root` (the owning location in OnEnter),
    // each empty, a missing area logged; nothing when they are built already.
    void BuildSlots(cGameObject* root);

    const std::vector<TombPlateSlot>& GetSlots() const { return m_slots; }
    const std::string& GetCarriedName() const { return m_carried.GetName(); }
    cGameObject* GetCarriedObject() const { return m_carried.GetObject(); }
    int32_t GetHomeSlot() const { return m_homeSlot; }
    bool IsUnlocked() const { return m_unlocked; }
    bool IsOpening() const { return m_opening; }

private:
    void BuildSlot(cGameObject* root, cGameObject* area);
    // The first slot whose area the pointer hits; -1 for none.
    int32_t HitSlot() const;
    // The first free slot that takes the piece; -1 for none.
    int32_t FindHome(const std::string& piece) const;
    void PlaceItem(int32_t slot, const std::string& item);
    void MoveCarried(int32_t slot);
    void PickUpFrom(int32_t slot);
    void PickUp(const std::string& piece, int32_t home);
    void ReturnCarried();
    void Unlock();
    // Shows the piece in the slot (fading in); nothing when the slot holds another or takes none.
    void Place(TombPlateSlot& slot, const std::string& piece);
    // Hides the slot's piece at once, keeping its name.
    void Hide(TombPlateSlot& slot);
    void Clear(TombPlateSlot& slot);
    void PlayPlaceSounds(bool correct);

    std::vector<TombPlateSlot> m_slots;
    cCarriedPiece m_carried;
    int32_t m_homeSlot = 0;
    cObjectRef<cGameObject> m_front;
    bool m_unlocked = false;
    bool m_opening = false;
    cResourceHandle m_placeSound;
    cResourceHandle m_correctSound;
};
