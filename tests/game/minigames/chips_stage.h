#pragma once
// The minigame stage with the rotating chips' board of minigame_models.h written as the model of
// "l4_0_minigame" (and of the variant's name on request), its sounds, and turns played by clicks.

#include <string>

#include "game/minigames/minigame_l4_chips.h"
#include "tests/game/minigames/minigame_models.h"
#include "tests/game/minigames/minigame_test_support.h"

class cChipsStageTest : public cMinigameStageTest {
protected:
    void SetUp() override
    {
        cMinigameStageTest::SetUp();
        if (IsSkipped())
            return;
        UseGScene("turn", ChipTurnBytes());
        UseHits(ChipHits());
        UseSounds({"insert_metal", "financial_operation", "shut"});
        WriteModel("l4_0_minigame", ChipsModel());
    }
    // The chips opened by the box; null when they did not open.
    MinigameL4Chips* OpenChips(const std::string& items = std::string(), float dt = 0.1f)
    {
        m_chips = Open<MinigameL4Chips>("l4_0_minigame", items, dt);
        return m_chips;
    }
    // A click on the chip's place on the board, wherever the chip there stands.
    void ClickCell(int column, int row, float dt = 0.1f) { Click(m_chips->GetChip(column, row), dt); }
    // A click on the chip, then frames until its turn is over.
    void Turn(int column, int row)
    {
        ClickCell(column, row);
        for (int i = 0; i < 20 && m_chips->IsRotating(); ++i)
            Frame();
        EXPECT_FALSE(m_chips->IsRotating());
    }
    // The turns that solve the layout of "l4_0_minigame".
    void Solve()
    {
        Turn(3, 4);
        for (int i = 0; i < 4; ++i)
            Turn(2, 2);
    }

    MinigameL4Chips* m_chips = nullptr;
};
