/*
 * Sets up and runs a puzzle of laying dominoes into rows of boxes. The constructor builds tiles
 * and rows from numbered objects; OnInput then moves a tile between home, held and placed through
 * PickUp, Drop and SendHeldHome, while Update keeps the held one at the pointer. m_held and the
 * slots' tile pointers point into m_tiles, which owns the tiles through unique_ptr, so their
 * addresses stay put. Fits judges one tile against its neighbours, and both Recolour and IsSolved
 * build on it.
 */
#include "game/minigames/minigame_l5_domino.h"

#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "game/core/pointer_support.h"
#include "game/minigames/minigame_kit.h"

namespace {

// Upper limit of the search for boxes in a row; a shorter row ends at its first missing box.
constexpr int32_t kColumns = 9;
// A carried tile rides this deep, in front of the board.
constexpr float kCarryDepth = -1600.0f;
constexpr float kGrey = 0.8f;
// Turn 0..3 as an angle about the view axis.
constexpr float kTurnAngles[4] = {0.0f, 4.712389f, 3.1415927f, 1.5707964f};

void SetTileColour(cGameObject* object, float level)
{
    if (object == nullptr)
        return;
    object->GetTransform().SetColor(level, level, level, 1.0f);
}

// The turn's rotation about z, then a translation to `at`.
cMatrix TurnedAt(int32_t turn, const cVector3& at)
{
    cMatrix matrix;
    // The mask keeps the index inside the table of four: 5 reads entry 1, and -1 reads entry 3.
    matrix.MakeRotationZ(kTurnAngles[turn & 3]);
    matrix.m[12] = at.x;
    matrix.m[13] = at.y;
    matrix.m[14] = at.z;
    return matrix;
}

// The object's world matrix, at once: a turn and the carry in one frame read it before the
// update pass has recomputed it.
void PlaceInWorld(cGameObject* object, const cMatrix& world)
{
    if (object == nullptr)
        return;
    cTransformNode& node = object->GetTransform();
    node.SetObjectWorldMatrix(world);
    node.m_worldMatrix = world;
}

}  // namespace

MinigameL5Domino::MinigameL5Domino(const std::string& name, cGameObject* parent)
    : MinigameBase(name, parent)
{
    // Numbers must run without a gap: if "domino_3" is missing, "domino_4" is never looked up.
    for (int32_t n = 0;; ++n) {
        cGameObject* object = FindChild("domino_" + std::to_string(n));
        if (object == nullptr)
            break;
        auto tile = std::make_unique<DominoTile>();
        tile->object = object;
        tile->top = GetPropertyInt(object, "top_glyph");
        tile->bottom = GetPropertyInt(object, "bottom_glyph");
        SetTileColour(object, kGrey);
        m_tiles.push_back(std::move(tile));
    }
    for (size_t r = 0; r < m_rows.size(); ++r) {
        DominoRow& row = m_rows[r];
        row.orientation = static_cast<int32_t>(r % 2);
        for (int32_t c = 0; c < kColumns; ++c) {
            cGameObject* box = FindDescendant("box_" + std::to_string(r) + "_" + std::to_string(c));
            // Stopping at the first missing box keeps a slot's index equal to its column number.
            if (box == nullptr)
                break;
            DominoSlot slot;
            slot.box = box;
            // Fits reads the start glyph of a row's first box and the finish glyph of its last;
            // those of the boxes between play no part.
            slot.startGlyph = GetPropertyInt(box, "top_glyph");
            slot.finishGlyph = GetPropertyInt(box, "bottom_glyph");
            row.slots.push_back(slot);
        }
    }
    bool boxes = false;
    for (const DominoRow& row : m_rows)
        boxes = boxes || !row.slots.empty();
    if (m_tiles.empty() || !boxes)
        SetNothingToSolve(m_tiles.empty() ? "no \"domino_0\"" : "no \"box_<row>_0\" in any row");
    SetEndClip("end");
    m_takeSound.AssignSoundString("wood_take");
    m_dropSound.AssignSoundString("take_wood");
}

MinigameL5Domino::~MinigameL5Domino() = default;

void MinigameL5Domino::Show()
{
    m_homesTaken = false;
    MinigameBase::Show();
}

bool MinigameL5Domino::Fits(const DominoTile& tile, size_t row, size_t column) const
{
    const std::vector<DominoSlot>& slots = m_rows.at(row).slots;
    if (column >= slots.size())
        return false;
    const DominoTile* before = column > 0 ? slots[column - 1].tile : nullptr;
    const DominoTile* after = column + 1 < slots.size() ? slots[column + 1].tile : nullptr;
    // A demand of 0 accepts any glyph; it comes from an empty neighbour or an end box without a
    // glyph. In the middle of three boxes, with a tile ending in 5 on the left and nothing on the
    // right, a tile must start with 5 and may end in anything. A 0 on the tile itself still fails
    // against a demanded 5.
    const int32_t start = column == 0 ? slots.front().startGlyph : (before != nullptr ? before->GetFinishEnd() : 0);
    const int32_t finish =
        column + 1 == slots.size() ? slots.back().finishGlyph : (after != nullptr ? after->GetStartEnd() : 0);
    return !(start != 0 && start != tile.GetStartEnd()) && !(finish != 0 && finish != tile.GetFinishEnd());
}

bool MinigameL5Domino::IsSolved() const
{
    for (size_t r = 0; r < m_rows.size(); ++r)
        for (size_t c = 0; c < m_rows[r].slots.size(); ++c) {
            // A row without boxes adds no condition here; the constructor asks for boxes in at
            // least one row.
            const DominoTile* tile = m_rows[r].slots[c].tile;
            if (tile == nullptr || !Fits(*tile, r, c))
                return false;
        }
    return true;
}

void MinigameL5Domino::Recolour()
{
    // Laying or lifting one tile can change whether its neighbours fit, so all tiles are judged
    // again, not just the one moved.
    for (const std::unique_ptr<DominoTile>& tile : m_tiles) {
        bool fits = false;
        for (size_t r = 0; r < m_rows.size() && !fits; ++r)
            for (size_t c = 0; c < m_rows[r].slots.size() && !fits; ++c)
                fits = tile->placed && m_rows[r].slots[c].tile == tile.get() && Fits(*tile, r, c);
        SetTileColour(tile->object.Get(), fits ? 1.0f : kGrey);
    }
}

void MinigameL5Domino::LeaveSlot(const DominoTile& tile)
{
    // A tile does not know its slot, so all rows are searched; for a tile that lies in none this
    // changes nothing.
    for (DominoRow& row : m_rows)
        for (DominoSlot& slot : row.slots)
            if (slot.tile == &tile)
                slot.tile = nullptr;
}

void MinigameL5Domino::GoHome(DominoTile& tile)
{
    // The slot is emptied before Recolour, so the former neighbours are judged without this tile.
    // The turn is reset along with the matrix because the tile's end glyphs are read from it.
    LeaveSlot(tile);
    tile.turn = 0;
    tile.placed = false;
    SetLocalMatrix(tile.object.Get(), tile.home);
    Recolour();
}

void MinigameL5Domino::PickUp(DominoTile& tile)
{
    // Only one tile is held at a time: taking another sends the first one home.
    if (m_held != nullptr && m_held != &tile)
        GoHome(*m_held);
    LeaveSlot(tile);
    m_held = &tile;
    tile.placed = false;
    // Normally Update has already recorded the home. A tile taken before that records it here,
    // before the carry moves it.
    if (!tile.homeSet) {
        if (cGameObject* object = tile.object.Get())
            tile.home = object->GetTransform().m_localMatrix;
        tile.homeSet = true;
    }
    PlaySoundOnce(m_takeSound);
    Recolour();
}

bool MinigameL5Domino::Drop(size_t row, size_t column)
{
    DominoTile* held = m_held;
    DominoSlot& slot = m_rows[row].slots[column];
    // The remainder is compared with 0 because the difference can be negative: row 1 with turn 3
    // gives -2 % 2 = 0 and is accepted, row 0 with turn 1 gives -1 and is refused. Glyphs are not
    // checked, so a tile that does not match can be laid and stays grey.
    if (held == nullptr || (m_rows[row].orientation - held->turn) % 2 != 0)
        return false;
    // The carry ends here; a tile already in the box is the one held now.
    m_held = nullptr;
    // With m_held already cleared, PickUp does not send the dropped tile home. It also empties
    // this slot through LeaveSlot, so the new tile may be entered only afterwards.
    if (slot.tile != nullptr)
        PickUp(*slot.tile);
    slot.tile = held;
    PlaceInWorld(held->object.Get(), TurnedAt(held->turn, GetWorldPosition(slot.box.Get())));
    held->placed = true;
    PlaySoundOnce(m_dropSound);
    Recolour();
    return true;
}

void MinigameL5Domino::Turn(int32_t step)
{
    if (m_held == nullptr || step == 0)
        return;
    // From 0 by -1 to 3, not -1.
    m_held->turn = RingIndex(m_held->turn, step, 4);
    cGameObject* object = m_held->object.Get();
    PlaceInWorld(object, TurnedAt(m_held->turn, GetWorldPosition(object)));
}

DominoTile* MinigameL5Domino::FindTileAt()
{
    // The held tile rides under the pointer and would otherwise be found itself. Where several
    // others overlap, the first in m_tiles wins.
    for (const std::unique_ptr<DominoTile>& tile : m_tiles)
        if (tile.get() != m_held && IsCursorOverBounds(tile->object.Get()))
            return tile.get();
    return nullptr;
}

void MinigameL5Domino::SendHeldHome()
{
    // Needs a held tile, which the callers check. m_held is cleared so that the next Update does
    // not carry the tile back to the pointer.
    DominoTile* held = m_held;
    m_held = nullptr;
    m_drag.Cancel();
    GoHome(*held);
    PlaySoundOnce(m_dropSound);
}

bool MinigameL5Domino::DropAtPointer(const DominoTile* over, bool& boxHit)
{
    if (over != nullptr) {
        for (size_t r = 0; r < m_rows.size(); ++r)
            for (size_t c = 0; c < m_rows[r].slots.size(); ++c)
                if (m_rows[r].slots[c].tile == over)
                    return Drop(r, c);
        return false;
    }
    // Into the first box under the pointer that takes it; refused boxes count as hit.
    for (size_t r = 0; r < m_rows.size(); ++r)
        for (size_t c = 0; c < m_rows[r].slots.size(); ++c)
            if (IsCursorOverBounds(m_rows[r].slots[c].box.Get())) {
                boxHit = true;
                // A refusal does not end the search, as another box under the pointer may want the
                // tile's orientation.
                if (Drop(r, c))
                    return true;
            }
    return false;
}

bool MinigameL5Domino::OnInput()
{
    if (IsJournalOpen()) {
        if (m_held != nullptr)
            SendHeldHome();
        return MinigameBase::OnInput();
    }
    bool dropped = false;
    bool boxHit = false;
    if (IsPrimaryButtonPressed()) {
        m_drag.Cancel();
        const DominoTile* before = m_held;
        if (m_held != nullptr) {
            DominoTile* other = FindTileAt();
            // Pressing a tile that is not placed changes the one in hand: PickUp sends the held
            // tile home and takes this one.
            if (other != nullptr && !other->placed) {
                PickUp(*other);
            } else {
                dropped = DropAtPointer(other, boxHit);
                // Only a press on neither tile nor box sends the held tile home; after a refusal
                // for its orientation it stays in hand and can be turned.
                if (other == nullptr && !boxHit)
                    SendHeldHome();
            }
        } else {
            for (const std::unique_ptr<DominoTile>& tile : m_tiles)
                if (IsCursorOverBounds(tile->object.Get()))
                    PickUp(*tile);
        }
        // Taken by this press (a swap's tile too): a drag may carry it to its box.
        if (m_held != nullptr && m_held != before)
            m_drag.Begin();
    } else if (IsPrimaryButtonReleased() && m_held != nullptr && m_drag.EndsDrag()) {
        // Let go over a box (or a tile laid in one) after a drag, the tile is dropped as a press
        // drops it; anywhere else it stays held, as after a click.
        DominoTile* other = FindTileAt();
        if (other == nullptr || other->placed)
            dropped = DropAtPointer(other, boxHit);
    }
    if (m_held != nullptr) {
        const int32_t wheel = GetWheelStep();
        // This runs after the drop, so a turn in the same frame goes to the tile taken up by a
        // swap. The right button outranks the wheel and steps by +1, as a negative wheel step
        // does; a positive one steps by -1.
        Turn(IsSecondaryButtonPressed() || wheel < 0 ? 1 : (wheel > 0 ? -1 : 0));
    }
    // A swap can win as well: the boxes alone decide, even while the replaced tile is still in
    // hand.
    if ((dropped || boxHit) && IsSolved())
        Win();
    return MinigameBase::OnInput();
}

void MinigameL5Domino::Update(float dt)
{
    if (m_held != nullptr)
        CarryAtPointer(m_held->object.Get(), {}, kCarryDepth);
    MinigameBase::Update(dt);
    // Read once after each Show, and after the base update; GoHome later restores these matrices.
    if (!m_homesTaken) {
        for (const std::unique_ptr<DominoTile>& tile : m_tiles) {
            if (cGameObject* object = tile->object.Get()) {
                tile->home = object->GetTransform().m_localMatrix;
                tile->homeSet = true;
            }
        }
        m_homesTaken = true;
    }
}
