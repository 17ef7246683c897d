#pragma once
// "hc_ce_l3_death_door": a door with three slots of three figure positions each; each position
// takes one kind of figure. Figures come from the inventory (taken from it in the next update) or
// are picked up from positions outside the solution, carried on the pointer and put into another
// slot. When exactly the highlighted positions are filled the door plays "open_door", after which
// "l3_2_door_unlocked" is "true"; the first figure from the inventory sets "l3_2_door_start". The
// state string holds the nine positions' occupancy ('*' or '-'). Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "game/core/hc_base.h"
#include "game/puzzles/carried_piece.h"

struct DeathDoorPosition {
    cGameObject* m_position = nullptr;
    cGameObject* m_figure = nullptr;
    cGameObject* m_highlight = nullptr;
    std::string m_name;
    bool m_occupied = false;
};

class HcCeL3DeathDoor : public HcBase {
public:
    enum eState : int32_t { kPlaying = 0, kOpening = 1, kOpen = 2 };

    // Acquires the scene "inventory" for the carried figures.
    HcCeL3DeathDoor(const std::string& name, cGameObject* parent);

    void OnLoaded() override;
    // Placing, picking up and dropping figures on a press; never takes the input, fires no
    // "on_input".
    bool OnInput() override;
    const char* GetType() const override { return "hc_ce_l3_death_door"; }
    // Takes the figures placed in the last frame from the inventory, moves the carried figure and
    // finishes the opening.
    void Update(float dt) override;
    bool HitTest() override;
    bool IsHintAvailable() override;
    // Takes the pending figures from the inventory, puts a carried figure back and finishes an
    // opening, before the state is stored.
    void OnLeave() override;
    void OnEnter() override;
    void SaveState(std::string& state) override;
    void LoadState(const std::string& state) override;

    const std::vector<std::vector<DeathDoorPosition>>& GetSlots() const { return m_slots; }
    const std::string& GetCarriedName() const { return m_carried.GetName(); }
    cGameObject* GetCarriedObject() const { return m_carried.GetObject(); }
    int32_t GetSourceSlot() const { return m_sourceSlot; }
    int32_t GetState() const { return m_state; }
    bool IsStartPending() const { return m_startPending; }
    const std::vector<std::string>& GetPendingRemovals() const { return m_pendingRemovals; }

private:
    void Switch(DeathDoorPosition& position, bool on);
    void PutBack();
    bool Place(std::vector<DeathDoorPosition>& slot, const std::string& name);
    void TestSolution();
    void TakePendingFigures();
    void Open();

    std::vector<std::vector<DeathDoorPosition>> m_slots;
    cCarriedPiece m_carried;
    int32_t m_sourceSlot = -1;
    int32_t m_state = kPlaying;
    bool m_startPending = true;
    std::vector<std::string> m_pendingRemovals;
};
