/*
 * Runs a board of sliding tiles from loading to the win. The constructor finds the field object
 * and reads the logic file, and TileField::Load turns that into a grid, a cell size and tiles.
 * Each input pass steps the tiles' small state machines, which ask the shared grid how far a drag
 * may go and which cell a drop falls in. The cells stored in the tiles are the one truth for
 * blocking and winning; the objects' matrices only follow them. The field object must be set
 * before the logic is loaded.
 */
#include "game/minigames/minigame_l9_tiles.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "engine/render/scene_resource.h"
#include "game/core/object_animation.h"
#include "game/core/pointer_support.h"
#include "game/minigames/minigame_kit.h"

namespace {

// The largest grid, and the cells a position or size may name: a file cannot make the drag
// search walk far, nor x + width overflow.
constexpr int32_t kMaxCells = 64;
// The pointer moves this far (tile space) before a press becomes a drag.
constexpr float kDragStart = 3.0f;

// std::clamp is undefined when its lower bound exceeds its upper one, so the limits are sorted
// first and may come in either order.
float ClampBetween(float value, float a, float b)
{
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

}  // namespace

// ---- SlidingTile ------------------------------------------------------------------------------------

bool SlidingTile::Load(const cMinigameDescription& description, const cXmlNode& node, TileField& grid,
                       const cSceneResource* scene)
{
    // A plain pointer into the owner's TileField: the field must neither move nor die before its
    // tiles. It holds the tiles itself, so they go with it.
    m_grid = &grid;
    // A position out of range reads as 0 (an error line); a size out of range refuses the tile.
    description.GetIntPair(node, "pos", ',', m_x, m_y, 0, kMaxCells);
    const std::string size = description.GetText(node, "size");
    if (!size.empty()) {
        int32_t width = 0, height = 0;
        const bool split = SplitIntPair(size, 'x', width, height);
        if (split && (width < 0 || width > kMaxCells || height < 0 || height > kMaxCells)) {
            description.Error(&node, "<tile> size=\"%s\" lies outside 0..%d: tile skipped", size.c_str(), kMaxCells);
            return false;
        }
        // Only a text containing an "x" is refused as malformed. Any other text goes on with the
        // numbers as SplitIntPair left them.
        if (!split && size.find('x') != std::string::npos) {
            description.Error(&node, "<tile> size=\"%s\" is not two numbers: tile skipped", size.c_str());
            return false;
        }
        m_width = width;
        m_height = height;
    }
    const std::string model = description.GetText(node, "model");
    const std::string target = description.GetText(node, "targetpos");
    m_hasModel = !model.empty();
    m_hasTarget = !target.empty();
    if (m_hasTarget)
        description.GetIntPair(node, "targetpos", ',', m_targetX, m_targetY, 0, kMaxCells);

    // The object is made below the field, so its local matrix is a position in the field's space,
    // while the clips are looked up two levels above the field.
    cGameObject* field = grid.m_fieldObject.Get();
    cGameObject* holder = field != nullptr ? field->GetParent() : nullptr;
    m_animationRoot = holder != nullptr ? holder->GetParent() : nullptr;
    // A tile that gets no object is still kept: it takes no input, but it blocks its cells and
    // counts in IsSolved.
    if (m_hasModel) {
        if (scene == nullptr || field == nullptr) {
            m_hasModel = false;
        } else {
            const cSceneNode* root = scene->GetRootNode();
            const cSceneNode* found = root != nullptr ? scene->FindNode(model, root) : nullptr;
            m_object = CreateObjectFromNode(found, field);
            m_hasModel = m_object.Get() != nullptr;
        }
    }
    return true;
}

// A tile without a target counts as in place so that it cannot hold back the win. Callers that
// switch the clip therefore test m_hasTarget as well.
bool SlidingTile::IsInPlace() const
{
    return !m_hasTarget || (m_x == m_targetX && m_y == m_targetY);
}

// Both clip names come from the object's name: "tile_a" gives "a" and "a_off", and a name without
// the prefix is used whole. The two calls pass the same pair in opposite order. Nothing happens
// without a root or an object.
void SlidingTile::SwitchInPlace(bool on)
{
    cGameObject* root = m_animationRoot.Get();
    cGameObject* object = m_object.Get();
    if (root == nullptr || object == nullptr)
        return;
    std::string name = object->GetName();
    if (name.compare(0, 5, "tile_") == 0)
        name.erase(0, 5);
    if (on)
        SwitchObjectAnimation(root, name, name + "_off", false);
    else
        SwitchObjectAnimation(root, name + "_off", name, false);
}

// Finds the first and last cell the tile can reach on one axis and turns them into limits for the
// pointer, which OnInput then clamps against in every dragging frame. The tile keeps its starting
// cell during the drag, so the limits are worked out only once.
void SlidingTile::StartDrag(const cVector3& d)
{
    const TileField& grid = *m_grid;
    const cVector3 pointer = GetPointerIn(m_object.Get());
    cVector3 low, high;
    // The longer component picks the axis; a tie goes to the vertical one.
    if (std::fabs(d.y) < std::fabs(d.x)) {
        m_dragX = d.x > 0.0f ? 1 : -1;
        m_dragY = 0;
        int32_t lowest = 0, highest = grid.m_width;
        // Each row the tile covers is walked both ways, and the tightest result counts. The walks
        // start just outside the tile, since IsBlocked would report its own cells, and end at the
        // grid's edge at the latest. With x 3, width 2 and column 7 taken, right stops at 7 and
        // highest is 7 - 2 = 5; with columns 1 and 2 free, left stops at 0 and lowest is 1.
        for (int32_t r = m_y; r < m_y + m_height; ++r) {
            int32_t right = m_x + m_width;
            while (!grid.IsBlocked(right, r))
                ++right;
            int32_t left = m_x - 1;
            while (!grid.IsBlocked(left, r))
                --left;
            lowest = std::max(lowest, left + 1);
            highest = std::min(highest, right - m_width);
        }
        grid.CellPosition(lowest, m_y, low);
        grid.CellPosition(highest, m_y, high);
    } else {
        m_dragX = 0;
        m_dragY = d.y > 0.0f ? 1 : -1;
        int32_t lowest = 0, highest = grid.m_height;
        // The same search by columns, with y and height in place of x and width.
        for (int32_t c = m_x; c < m_x + m_width; ++c) {
            int32_t bottom = m_y + m_height;
            while (!grid.IsBlocked(c, bottom))
                ++bottom;
            int32_t top = m_y - 1;
            while (!grid.IsBlocked(c, top))
                --top;
            lowest = std::max(lowest, top + 1);
            highest = std::min(highest, bottom - m_height);
        }
        grid.CellPosition(m_x, lowest, low);
        grid.CellPosition(m_x, highest, high);
    }
    // The limits are pointer positions in the field's space: the reachable cell plus the spot
    // where the tile is held. Held 10 units from its origin, with 30 unit cells and columns 1 to 5
    // free, x runs from 0 + 10 to 120 + 10.
    m_dragMinimum = {pointer.x + low.x, pointer.y + low.y, pointer.z + low.z};
    m_dragMaximum = {pointer.x + high.x, pointer.y + high.y, pointer.z + high.z};
}

// Moves one step through the input states per call. Only a fresh press returns true, which makes
// the caller skip the remaining tiles for that pass.
bool SlidingTile::OnInput()
{
    cGameObject* object = m_object.Get();
    if (!m_hasModel || object == nullptr || m_grid == nullptr)
        return false;
    const bool held = !IsPrimaryButtonReleased();
    cMatrix& local = object->GetTransform().m_localMatrix;
    switch (m_inputState) {
    case 0:
        if (IsPrimaryButtonPressed() && IsCursorOverBounds(object)) {
            m_pressPoint = GetPointerIn(object);
            m_dragX = m_dragY = 0;
            m_inputState = 1;
            if (m_hasTarget && IsInPlace())
                SwitchInPlace(false);
            return true;
        }
        return false;
    case 1:
        if (held) {
            const cVector3 at = GetPointerIn(object);
            const cVector3 d = {at.x - m_pressPoint.x, at.y - m_pressPoint.y, at.z - m_pressPoint.z};
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // A move of (2, 2) is 2.83 long and stays a press; (3, 2) is 3.61 long and starts the
            // drag.
            if (length - kDragStart > 0.0001f) {
                StartDrag(d);
                m_inputState = 2;
                // Read again because the press point so far dates from before the move. It must
                // match the pointer StartDrag added to the limits, or subtracting it below would
                // shift the tile.
                m_pressPoint = GetPointerIn(object);
            }
        } else {
            // Released without a drag: the cell has not changed, so only the clip switched off by
            // the press has to come back.
            m_inputState = 0;
            if (m_hasTarget && IsInPlace())
                SwitchInPlace(true);
        }
        return false;
    case 2:
        if (held) {
            const cVector3 p = GetPointerIn(m_grid->m_fieldObject.Get());
            // Rebuilt as a pure translation from the current position, so that only the dragged
            // axis changes and z keeps the tile's depth.
            cMatrix moved;
            moved.MakeTranslation({local.m[12], local.m[13], local.m[14]});
            if (m_dragX != 0)
                moved.m[12] = ClampBetween(p.x, m_dragMinimum.x, m_dragMaximum.x) - m_pressPoint.x;
            else
                moved.m[13] = ClampBetween(p.y, m_dragMinimum.y, m_dragMaximum.y) - m_pressPoint.y;
            local = moved;
        } else {
            // Half a cell is added so that the tile's origin goes to the nearest cell. With 30
            // unit cells, x 70 gives 85 / 30 = 2.83 and column 3, while x 80 gives 95 / 30 = 3.17
            // and column 4. The new cell counts for blocking and winning at once, before the
            // object has snapped.
            m_grid->CellOf(local.m[12] + m_grid->m_cellWidth * 0.5f, local.m[13] + m_grid->m_cellHeight * 0.5f, m_x, m_y);
            m_inputState = 3;
        }
        object->GetTransform().m_worldDirty = true;
        return false;
    case 3: {
        cVector3 at;
        // A cell outside the grid gives no position, and the object then stays where it was
        // dropped.
        if (m_grid->CellPosition(m_x, m_y, at)) {
            local.m[12] = at.x;
            local.m[13] = at.y;
            object->GetTransform().m_worldDirty = true;
        }
        if (m_hasTarget && IsInPlace())
            SwitchInPlace(true);
        m_inputState = 0;
        return false;
    }
    default:
        m_inputState = 0;
        return false;
    }
}

// ---- TileField --------------------------------------------------------------------------------------

void TileField::Load(const cMinigameDescription& description, const cXmlNode& node, const cSceneResource* scene)
{
    // 0 would divide the cell size; a large grid would make every drag search long.
    m_width = description.GetInt(node, "width", 8, 1, kMaxCells);
    m_height = description.GetInt(node, "height", 8, 1, kMaxCells);
    cGameObject* field = m_fieldObject.Get();
    // m_tiles stays empty on this path, and IsSolved is false for an empty field.
    if (field == nullptr || field->GetParent() == nullptr) {
        description.Error(&node, "no model object \"field\" with a parent: no tiles");
        return;
    }
    for (const cXmlNode* child = node.m_firstChild; child != nullptr; child = child->m_next) {
        if (child->m_name != "tile")
            continue;
        auto tile = std::make_unique<SlidingTile>();
        if (!tile->Load(description, *child, *this, scene))
            continue;
        if (cGameObject* object = tile->m_object.Get()) {
            // Every accepted tile gets its own depth, -10, -20, -30 and so on, taken from the
            // count before it is added. PlaceTiles keeps this z.
            object->GetTransform().m_localMatrix.m[14] = -10.0f - 10.0f * static_cast<float>(m_tiles.size());
            object->GetTransform().m_worldDirty = true;
        }
        m_tiles.push_back(std::move(tile));
    }
    const cBoundingBox& bounds = field->GetTransform().m_localBounds;
    // A field 240 units wide with 8 columns gives cells 30 units wide.
    const float width = (bounds.m_max.x - bounds.m_min.x) / static_cast<float>(m_width);
    const float height = (bounds.m_max.y - bounds.m_min.y) / static_cast<float>(m_height);
    if (width > 0.0f && height > 0.0f) {
        m_cellWidth = width;
        m_cellHeight = height;
    } else {
        // CellOf divides by the cell size.
        description.Error(&node, "the model object \"field\" has no extent: cells stay %g x %g",
                          static_cast<double>(m_cellWidth), static_cast<double>(m_cellHeight));
    }
    // Comes last because the positions are multiples of the cell size set just above.
    PlaceTiles();
}

void TileField::PlaceTiles()
{
    for (const std::unique_ptr<SlidingTile>& tile : m_tiles) {
        cGameObject* object = tile->m_object.Get();
        if (object == nullptr)
            continue;
        cVector3 at;
        // Load lets a position of 0 through, yet cells count from 1, so a tile may have no cell to
        // stand on.
        if (!CellPosition(tile->m_x, tile->m_y, at))
            at = {};
        cMatrix& local = object->GetTransform().m_localMatrix;
        const float z = local.m[14];
        local.MakeTranslation({at.x, at.y, z});
        object->GetTransform().m_worldDirty = true;
    }
}

// With 30 x 30 cells, cell (3, 2) lies at (60, 30), its corner with the lowest coordinates.
bool TileField::CellPosition(int32_t x, int32_t y, cVector3& out) const
{
    if (x < 1 || x > m_width || y < 1 || y > m_height)
        return false;
    out = {static_cast<float>(x - 1) * m_cellWidth, static_cast<float>(y - 1) * m_cellHeight, 0.0f};
    return true;
}

void TileField::CellOf(float px, float py, int32_t& x, int32_t& y) const
{
    // Set before the range test, so that a point outside leaves (0, 0), which CellPosition
    // refuses.
    x = y = 0;
    const float column = px / m_cellWidth;
    const float row = py / m_cellHeight;
    // Compared as floats first: a point far outside cannot overflow the integer conversion.
    if (!(column >= 0.0f && column < static_cast<float>(m_width) && row >= 0.0f && row < static_cast<float>(m_height)))
        return;
    // Neither value is negative here, so the conversion rounds down: 2.83 becomes 2 and then
    // column 3, counted from 1.
    x = static_cast<int32_t>(column) + 1;
    y = static_cast<int32_t>(row) + 1;
}

// The far edge is exclusive: a tile at x 3 with width 2 covers columns 3 and 4, not 5. The asking
// tile is not left out, so a search has to start beside it.
bool TileField::IsBlocked(int32_t x, int32_t y) const
{
    if (x < 1 || x > m_width || y < 1 || y > m_height)
        return true;
    for (const std::unique_ptr<SlidingTile>& tile : m_tiles)
        if (tile->m_width != 0 && tile->m_height != 0 && tile->m_x <= x && x < tile->m_x + tile->m_width &&
            tile->m_y <= y && y < tile->m_y + tile->m_height)
            return true;
    return false;
}

bool TileField::IsSolved() const
{
    // A field without a target (a damaged or empty logic file) is never solved: the first
    // release would win it.
    const bool anyTarget =
        std::any_of(m_tiles.begin(), m_tiles.end(), [](const auto& tile) { return tile->m_hasTarget; });
    return anyTarget &&
           std::all_of(m_tiles.begin(), m_tiles.end(), [](const auto& tile) { return tile->IsInPlace(); });
}

// ---- MinigameL9Tiles --------------------------------------------------------------------------------

MinigameL9Tiles::MinigameL9Tiles(const std::string& name, cGameObject* parent)
    : MinigameBase(name, parent)
{
    // Load reads this reference for the cell size and as the parent of the tile objects, so it has
    // to be set before LoadLogic.
    m_field.m_fieldObject = FindDescendant("field");
    LoadLogic();
    m_finishSound.AssignSoundString("l9_3_minigame_finish");
}

MinigameL9Tiles::~MinigameL9Tiles() = default;

void MinigameL9Tiles::LoadLogic()
{
    cMinigameDescription description;
    // A missing file or gamefield element leaves the field without tiles, and such a field cannot
    // be won.
    if (!description.Open("l9_3_minigame_logic", "minigame", "l9_3_minigame"))
        return;
    const cXmlNode* gamefield = description.FindChild("gamefield", false);
    if (gamefield == nullptr)
        return;
    // The handle is needed only during Load, as the tiles keep the objects made from the scene and
    // not the scene itself. If the cast fails, Load gets null and makes tiles without objects.
    cResourceHandle model;
    model.AssignScene("l9_3_minigame");
    m_field.Load(description, *gamefield, dynamic_cast<const cSceneResource*>(model.Get()));
}

bool MinigameL9Tiles::OnInput()
{
    if (IsJournalOpen() || IsWon())
        return false;
    // Stopping at the first tile that takes a press keeps two tiles under the pointer from being
    // picked up together.
    for (const std::unique_ptr<SlidingTile>& tile : m_field.m_tiles)
        if (tile->OnInput())
            break;
    // Tested after the tiles have run, so a drop handled in this pass already counts with its new
    // cell.
    if (IsPrimaryButtonReleased() && m_field.IsSolved())
        Win();
    return false;
}
