#pragma once
// The sliding tiles ("l9_3_minigame"): rectangular tiles on a grid of cells below the model's
// "field", laid out by the logic file "l9_3_minigame_logic". A tile pressed and moved more than
// 3 units drags along the axis it first moved on, as far as the free cells allow, and snaps on
// release to the cell under its centre. The game is won in a release frame once every tile with
// a target lies on it. A tile lying on its target plays its in-place clip (its name less a
// leading "tile_") from the field's grandparent, switched to "<name>_off" while it is pressed.
// Tiles keep their cells across starts. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "game/core/minigame_base.h"

class cGameObject;
class cMinigameDescription;
class cSceneResource;
class cXmlNode;
class TileField;

class SlidingTile {
public:
    // "pos", "size", "model" and "targetpos" of the <tile> element; the object made from the
    // model's node (without the scene: none). False when the tile is refused (a size outside
    // 0..64), with an error line.
    bool Load(const cMinigameDescription& description, const cXmlNode& node, TileField& grid,
              const cSceneResource* scene);
    // One frame of the tile's input; true when it took a press.
    bool OnInput();
    // No target, or its cell is the target.
    bool IsInPlace() const;

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_targetX = 0;
    int32_t m_targetY = 0;
    int32_t m_dragX = 0;
    int32_t m_dragY = 0;
    bool m_hasModel = false;
    bool m_hasTarget = false;
    cVector3 m_dragMinimum;
    cVector3 m_dragMaximum;
    cObjectRef<cGameObject> m_object;
    cObjectRef<cGameObject> m_animationRoot;
    TileField* m_grid = nullptr;
    // 0 idle, 1 pressed, 2 dragging, 3 dropped (snapped the next frame).
    int32_t m_inputState = 0;
    cVector3 m_pressPoint;

private:
    // The drag's limits along the axis chosen by the pointer's move `d` (tile space).
    void StartDrag(const cVector3& d);
    // The in-place clip off (while pressed) or on.
    void SwitchInPlace(bool on);
};

class TileField {
public:
    // Width, height and the tiles of <gamefield>; the cell size from the field object's bounds,
    // then the tiles placed.
    void Load(const cMinigameDescription& description, const cXmlNode& node, const cSceneResource* scene);
    // The tile objects moved onto their cells, z kept.
    void PlaceTiles();
    // Cell (x, y) (from 1) in the field object's space; false, `out` untouched, outside the grid.
    bool CellPosition(int32_t x, int32_t y, cVector3& out) const;
    // The cell under the point of the field's space; (0, 0) outside the grid.
    void CellOf(float px, float py, int32_t& x, int32_t& y) const;
    // Outside the grid, or covered by a tile with a size (model-less tiles included).
    bool IsBlocked(int32_t x, int32_t y) const;
    // Every tile in place, and at least one of them has a target.
    bool IsSolved() const;

    int32_t m_width = 8;
    int32_t m_height = 8;
    cObjectRef<cGameObject> m_fieldObject;
    float m_cellWidth = 30.0f;
    float m_cellHeight = 30.0f;
    std::vector<std::unique_ptr<SlidingTile>> m_tiles;
};

class MinigameL9Tiles : public MinigameBase {
public:
    MinigameL9Tiles(const std::string& name, cGameObject* parent);
    ~MinigameL9Tiles() override;

    // The tiles' input and the win test on release; nothing while the journal is open or won.
    // Never takes the input.
    bool OnInput() override;

    const TileField& GetField() const { return m_field; }

private:
    void LoadLogic();

    TileField m_field;
};
