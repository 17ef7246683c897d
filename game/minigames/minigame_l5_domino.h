#pragma once
// The domino rows ("l5_4_minigame"; the bonus chapter's "ce_l2_1_minigame" on its own model):
// boxes "box_<row>_<column>" in four rows, to be filled with the form's tiles "domino_0",
// "domino_1", ... so that touching ends show the same glyph (properties "top_glyph" and
// "bottom_glyph"; 0 binds nothing). A tile is picked up with a press, turned in quarter turns by
// the wheel or the right button, and dropped into a box by the next press, or by the release of
// the press that took it after a drag: rows 0 and 2 take tiles lying across, rows 1 and 3 tiles
// standing. Placed tiles that fit show white, the others grey. Won in a drop frame once every box
// holds a fitting tile (end clip "end"). Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/math.h"
#include "engine/resources/resource.h"
#include "game/core/minigame_base.h"
#include "game/minigames/minigame_kit.h"

class cGameObject;

struct DominoTile {
    int32_t bottom = 0;
    int32_t top = 0;
    // Quarter turns, 0..3; odd turns stand upright.
    int32_t turn = 0;
    cObjectRef<cGameObject> object;
    // Where the tile lies on the board when it is home: its local matrix, which holds while the
    // form follows the room's camera and is right from the first frame (a world matrix read then
    // may not have been computed yet).
    cMatrix home;
    bool placed = false;
    bool homeSet = false;

    // The ends as the turn shows them: top and bottom, exchanged for turns 2 and 3.
    int32_t GetStartEnd() const { return turn < 2 ? top : bottom; }
    int32_t GetFinishEnd() const { return turn < 2 ? bottom : top; }
};

struct DominoSlot {
    int32_t finishGlyph = 0;
    int32_t startGlyph = 0;
    cObjectRef<cGameObject> box;
    DominoTile* tile = nullptr;
};

struct DominoRow {
    std::vector<DominoSlot> slots;
    // 0: tiles lying across, 1: standing.
    int32_t orientation = 0;
};

class MinigameL5Domino : public MinigameBase {
public:
    MinigameL5Domino(const std::string& name, cGameObject* parent);
    ~MinigameL5Domino() override;

    // Picks, drops (on a press, or on the release that ends a drag), swaps and turns; never takes
    // the input.
    bool OnInput() override;
    // The held tile follows the pointer; the base's update; the homes after a start.
    void Update(float dt) override;
    // The homes are taken again at the next update; then the base start.
    void Show() override;

    // The tile fits its row's neighbours and ends at (row, column).
    bool Fits(const DominoTile& tile, size_t row, size_t column) const;
    // Every box filled with a fitting tile.
    bool IsSolved() const;

    const std::array<DominoRow, 4>& GetRows() const { return m_rows; }
    const std::vector<std::unique_ptr<DominoTile>>& GetTiles() const { return m_tiles; }
    const DominoTile* GetHeld() const { return m_held; }

private:
    void GoHome(DominoTile& tile);
    void PickUp(DominoTile& tile);
    // False when refused (the row wants the other orientation).
    bool Drop(size_t row, size_t column);
    // The held tile dropped where the pointer is: into the slot of `over`, a placed tile under the
    // pointer, else into the first box under the pointer that takes it; `boxHit` is set when a box
    // lay there, refused or not. True when it was dropped.
    bool DropAtPointer(const DominoTile* over, bool& boxHit);
    // The held tile home, with its sound; nothing held then.
    void SendHeldHome();
    void Turn(int32_t step);
    // The tile leaves the slot it lies in, if any.
    void LeaveSlot(const DominoTile& tile);
    void Recolour();
    DominoTile* FindTileAt();

    std::array<DominoRow, 4> m_rows;
    std::vector<std::unique_ptr<DominoTile>> m_tiles;
    DominoTile* m_held = nullptr;
    // The press that took the held tile, while it lasts.
    cPressDrag m_drag;
    bool m_homesTaken = false;
    cResourceHandle m_takeSound;
    cResourceHandle m_dropSound;
};

// The bonus chapter's domino: the same game on its own model.
class MinigameCeL2Domino : public MinigameL5Domino {
public:
    MinigameCeL2Domino(const std::string& name, cGameObject* parent) : MinigameL5Domino(name, parent) {}
    const char* GetType() const override { return "ce_l2_1_minigame"; }
};
