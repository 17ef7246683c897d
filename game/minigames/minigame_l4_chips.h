#pragma once
// The rotating chips ("l4_0_minigame"): a 6 x 6 board of chips of four kinds laid out from a
// 36-character string at every start. A click on an inner chip turns the ring of eight chips
// around it one place along the rotator's "rotate" clip, which the chips ride; the board is solved
// when each 3 x 3 quarter holds only its own kind: "3" top left, "4" top right, "1" bottom left,
// "2" bottom right (row 0 is the top row, each row from column 0).
//
// Its model: the templates "chips/chip_1" to "chips/chip_4" (the group "chips" is deleted at the
// first start), "start" and "end" (the places of the first and the last cell), and "anim" with
// "obj_1" to "obj_9" (the nine places of a 3 x 3 block, row by row) and the clip "rotate". Sounds
// "insert_metal" (a turn) and "financial_operation" (the win); the end clip "end".
//
// A model without a template, without "anim" or with fewer than nine cells is logged when the
// board is laid out: a turn that would touch a missing chip or cell does nothing, and a board with
// a missing chip is never solved.
//
// MinigameCeL2Chips ("ce_l2_3_minigame") plays the same rules from its own layout and model.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/resources/resource.h"
#include "game/core/minigame_base.h"

class MinigameL4Chips : public MinigameBase {
public:
    static constexpr int32_t kWidth = 6;
    static constexpr int32_t kCells = kWidth * kWidth;

    MinigameL4Chips(const std::string& name, cGameObject* parent);
    ~MinigameL4Chips() override;

    // A press on an inner chip starts a turn, unless the minigame is won or a turn runs. Never
    // takes the input.
    bool OnInput() override;
    // The base's, then (unless won) the chips ride the rotator while a turn runs and the board is
    // permuted in the frame its clip has ended; otherwise the win test.
    void Update(float dt) override;
    // Lays the board out afresh (the old one deleted, no turn running), then the base's start.
    void Show() override;
    // The 36 kinds, row 0 first; a string kept for the program's life.
    virtual const char* GetLayout() const;

    // The chip at (column, row); null outside the board or where none was made.
    cGameObject* GetChip(int32_t column, int32_t row) const;
    // The chips' names of one row, column 0 first ("?" where a chip is missing).
    std::string GetRow(int32_t row) const;
    bool IsRotating() const { return m_rotating; }
    int32_t GetCentreColumn() const { return m_centreColumn; }
    int32_t GetCentreRow() const { return m_centreRow; }
    cGameObject* GetRotator() const { return m_rotator.Get(); }
    size_t GetRotatorCellCount() const { return m_rotatorCells.size(); }

private:
    void SetUpBoard();
    // All nine chips of the block around (column, row) and the nine rotator cells exist.
    bool CanTurnAt(int32_t column, int32_t row) const;
    void StartTurn(int32_t column, int32_t row);
    // The chips of the block follow the rotator cells.
    void RideRotator();
    // The ring around the centre moves one place (each place takes the chip of the next).
    void PermuteRing();
    bool IsSolved() const;

    int32_t m_width = kWidth;
    std::vector<cObjectRef<cGameObject>> m_grid;
    cObjectRef<cGameObject> m_rotator;
    std::vector<cObjectRef<cGameObject>> m_rotatorCells;
    bool m_rotating = false;
    int32_t m_centreColumn = -1;
    int32_t m_centreRow = -1;
    cResourceHandle m_turnSound;
};

class MinigameCeL2Chips : public MinigameL4Chips {
public:
    using MinigameL4Chips::MinigameL4Chips;

    const char* GetType() const override { return "ce_l2_3_minigame"; }
    const char* GetLayout() const override;
};
