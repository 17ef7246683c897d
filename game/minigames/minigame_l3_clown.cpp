/*
 * Runs a turn-based walk across a grid guarded by turning clowns. The constructor reads the grid,
 * lays its cells out in world space around an anchor and calls Reset, which places the person and
 * builds the clowns. OnInput accepts a step to a neighbouring cell while the phase is waiting;
 * Update then plays the move, turns the clowns, and either returns to waiting or plays the cut and
 * resets. Start, finish, current cell and clown cells are pointers into the one cell list, so that
 * list must not be resized or replaced once they are taken.
 */
#include "game/minigames/minigame_l3_clown.h"

#include <cstdlib>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/core/xml.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "engine/render/scene_resource.h"
#include "game/core/game_host.h"
#include "game/core/object_animation.h"
#include "game/core/pointer_support.h"
#include "game/core/scene_helpers.h"
#include "game/minigames/minigame_kit.h"

namespace {

// Column and row offsets of the side each direction guards (rows grow downward).
constexpr int32_t kGuard[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
constexpr int32_t kAchievement = 14;
constexpr float kMoveSeconds = 0.2f;

// The digit also tells Reset how far to turn the clown at the start.
bool IsClownKind(char kind)
{
    return kind >= '1' && kind <= '4';
}

}  // namespace

// The z comes from the box's lower corner, which is enough because LayoutClownGrid makes the boxes
// flat.
cVector3 ClownGridCell::GetCentre() const
{
    return {(box.m_min.x + box.m_max.x) * 0.5f, (box.m_min.y + box.m_max.y) * 0.5f, box.m_min.z};
}

// Bars 'x', the clowns' own cells and the start, so the person can't step back onto 's'. Other
// characters, the finish 'f' among them, can be entered.
bool ClownGridCell::CanEnter() const
{
    return std::string_view("x1234s").find(kind) == std::string_view::npos;
}

// Spaces are separators and take no column: "s . 1" puts 's' in column 0, '.' in column 1 and '1'
// in column 2. Each child of the grid counts as a row, even one that yields no cells. Without a
// grid the list is empty.
std::vector<ClownGridCell> ReadClownGrid(const cMinigameDescription& description)
{
    std::vector<ClownGridCell> cells;
    const cXmlNode* grid = description.FindChild("grid", true);
    if (grid == nullptr)
        return cells;
    int32_t row = 0;
    for (const cXmlNode* line = grid->m_firstChild; line != nullptr; line = line->m_next, ++row) {
        const std::string text = description.GetText(*line, "val");
        int32_t column = 0;
        for (char kind : text) {
            if (kind == ' ')
                continue;
            ClownGridCell cell;
            cell.column = column++;
            cell.row = row;
            cell.kind = kind;
            cells.push_back(cell);
        }
    }
    return cells;
}

// Spreads the cells around the anchor cell, whose centre lies at anchorAt; x grows with the column
// and y falls as the row grows. With the anchor at column 2, row 1 placed at (300, 200) and cells
// of 50 by 50, column 4, row 0 is centred on (400, 250).
void LayoutClownGrid(std::vector<ClownGridCell>& cells, int32_t anchorColumn, int32_t anchorRow, const cVector3& anchorAt,
                     float width, float height)
{
    for (ClownGridCell& cell : cells) {
        const float x = anchorAt.x - static_cast<float>(anchorColumn) * width + static_cast<float>(cell.column) * width;
        const float y = anchorAt.y + static_cast<float>(anchorRow) * height - static_cast<float>(cell.row) * height;
        cell.box = cBoundingBox({x - width * 0.5f, y - height * 0.5f, -100.0f}, {x + width * 0.5f, y + height * 0.5f, -100.0f});
    }
}

void ClownRecord::Turn(bool animated)
{
    // Wraps from 3 to 0. The clip is numbered one higher than the direction, so that wrap plays
    // "state_1". The direction advances even if the object is gone, which keeps Covers in step
    // with the other clowns.
    direction = (direction + 1) % 4;
    cGameObject* object = clown.Get();
    if (object == nullptr)
        return;
    SetPropertyValue(object->GetProperties(), "state", std::to_string(direction));
    const std::string clip = "state_" + std::to_string(direction + 1);
    if (animated)
        PlayObjectAnimation(object, clip);
    else
        JumpObjectAnimationToEnd(object, clip);
}

// A clown guards its own cell and three neighbours: one sideways, one up or down, and the diagonal
// between them. In direction 0 at column 3, row 3 these are (2, 3), (3, 2) and (2, 2). The own
// cell is recognised by address, so callers must pass an element of the grid's list and not a
// copy.
bool ClownRecord::Covers(const ClownGridCell& other) const
{
    if (cell == nullptr)
        return false;
    if (&other == cell)
        return true;
    const int32_t dc = other.column - cell->column;
    const int32_t dr = other.row - cell->row;
    if (std::abs(dc) > 1 || std::abs(dr) > 1)
        return false;
    const int32_t gc = kGuard[direction][0], gr = kGuard[direction][1];
    return (dc == gc && dr == 0) || (dc == 0 && dr == gr) || (dc == gc && dr == gr);
}

MinigameL3Clown::MinigameL3Clown(const std::string& name, cGameObject* parent) : MinigameBase(name, parent)
{
    cMinigameDescription description;
    if (description.Open(name, std::string()))
        m_cells = ReadClownGrid(description);
    if (cGameObject* anchor = FindChild("anchor")) {
        const cMatrix world = CurrentWorldMatrix(anchor);
        cBoundingBox bounds = anchor->GetTransform().m_localBounds;
        // The anchor's bounds are taken to world space, since the cells are later compared with
        // the pointer there. Empty bounds give zero-sized cells, which FindCellAt can't hit.
        bounds.Transform(world);
        const float width = bounds.IsEmpty() ? 0.0f : bounds.m_max.x - bounds.m_min.x;
        const float height = bounds.IsEmpty() ? 0.0f : bounds.m_max.y - bounds.m_min.y;
        LayoutClownGrid(m_cells, GetPropertyInt(anchor, "x"), GetPropertyInt(anchor, "y"),
                        {world.m[12], world.m[13], world.m[14]}, width, height);
    } else if (!m_cells.empty()) {
        ENGINE_LOG(LOG_ERROR, "%s: no \"anchor\": the cells have no place", name.c_str());
    }
    // The first 's' and the first 'f' in reading order count; later ones are ignored here.
    for (const ClownGridCell& cell : m_cells) {
        if (m_start == nullptr && cell.kind == 's')
            m_start = &cell;
        if (m_finish == nullptr && cell.kind == 'f')
            m_finish = &cell;
    }
    if (m_finish == nullptr)
        SetNothingToSolve("no finish cell 'f'");
    m_select = FindChild("select");
    m_moveSound.AssignSound("l3_01_move");
    m_turnSound.AssignSound("l3_01_clown_turn");
    m_cutSound.AssignSound("l3_01_cut");
    // Has to follow the layout and the search for the start cell, because it places the person on
    // that cell's centre.
    Reset();
    SetEndClip("end");
    m_finishSound.AssignSound("ce_l3_3_minigame_finish");
}

MinigameL3Clown::~MinigameL3Clown() = default;

// Turns a world position into a local matrix for the object, which must not be null. The result is
// a pure translation that keeps the object's own local z, so its depth doesn't change. If the
// parent's matrix can't be inverted, the world position is used directly.
cMatrix MinigameL3Clown::PlaceAt(cGameObject* object, const cVector3& world)
{
    cVector3 local = world;
    if (cGameObject* parent = object->GetParent()) {
        cMatrix inverse = CurrentWorldMatrix(parent);
        if (inverse.Invert())
            TransformCoord(local, world, inverse);
    }
    cMatrix matrix;
    matrix.MakeTranslation({local.x, local.y, object->GetTransform().m_localMatrix.m[14]});
    return matrix;
}

// Serves both the first setup and the restart after a cut, so it discards the old clowns and
// builds new ones facing their starting way.
void MinigameL3Clown::Reset()
{
    m_person = FindChild("person");
    cGameObject* person = m_person.Get();
    // Stays null when there is no person or no start cell, and OnInput then accepts no step.
    m_current = nullptr;
    if (person != nullptr && m_start != nullptr) {
        person->GetTransform().m_localMatrix = PlaceAt(person, m_start->GetCentre());
        person->GetTransform().m_worldDirty = true;
        m_current = m_start;
    } else {
        ENGINE_LOG(LOG_ERROR, "%s: %s: the person has nowhere to stand", GetName().c_str(),
                   person == nullptr ? "no \"person\"" : "no start cell 's'");
    }
    PlayObjectAnimation(person, "reset");

    cResourceHandle model;
    model.AssignScene(GetName());
    const auto* scene = dynamic_cast<const cSceneResource*>(model.Get());
    const cSceneNode* root = scene != nullptr ? scene->GetRootNode() : nullptr;
    const cSceneNode* clownNode = root != nullptr ? scene->FindNode("clown", root) : nullptr;

    for (ClownRecord& record : m_clowns)
        if (cGameObject* clown = record.clown.Get())
            clown->ScheduleDelete();
    m_clowns.clear();
    for (const ClownGridCell& cell : m_cells) {
        if (!IsClownKind(cell.kind))
            continue;
        const std::string path = "clown_parent/clown_" + std::to_string(cell.column) + "_" + std::to_string(cell.row);
        cGameObject* holder = FindByPath(path);
        if (holder == nullptr || clownNode == nullptr) {
            ENGINE_LOG(LOG_ERROR, "%s: no %s: no clown at column %d, row %d", GetName().c_str(),
                       holder == nullptr ? ("\"" + path + "\"").c_str() : "clown template \"clown\"", cell.column, cell.row);
            continue;
        }
        cGameObject* clown = CreateObjectFromNode(clownNode, holder);
        if (clown == nullptr)
            continue;
        // An identity matrix puts the clown exactly at its holder's origin.
        clown->GetTransform().m_localMatrix = cMatrix();
        clown->GetTransform().m_worldDirty = true;
        ClownRecord record;
        record.clown = clown;
        record.cell = &cell;
        // Kind '1' makes no turn and kind '3' makes two. The turns jump to their end poses, so the
        // board appears already set.
        for (char turn = '1'; turn < cell.kind; ++turn)
            record.Turn(false);
        m_clowns.push_back(record);
    }
    PlayObjectAnimation(this, "possible_course");
    PlayObjectAnimationFlagged(this, "possible_course", true);
    m_phase = kWaiting;
}

// The comparisons are strict, so a point on the edge shared by two cells belongs to neither.
const ClownGridCell* MinigameL3Clown::FindCellAt(float x, float y) const
{
    for (const ClownGridCell& cell : m_cells)
        if (cell.box.m_min.x < x && x < cell.box.m_max.x && cell.box.m_min.y < y && y < cell.box.m_max.y)
            return &cell;
    return nullptr;
}

bool MinigameL3Clown::IsCovered(const ClownGridCell& cell) const
{
    for (const ClownRecord& record : m_clowns)
        if (record.Covers(cell))
            return true;
    return false;
}

bool MinigameL3Clown::OnInput()
{
    if (IsWon())
        return MinigameBase::OnInput();
    cGameObject* select = m_select.Get();
    // Hidden first and shown again below for a valid target, so the marker disappears as soon as
    // the pointer leaves or a move begins.
    if (select != nullptr)
        select->GetProperties().m_visible = false;
    if (m_phase == kWaiting && m_current != nullptr && m_person.Get() != nullptr) {
        const cVector3 pointer = GetPointerPosition();
        const ClownGridCell* target = FindCellAt(pointer.x, pointer.y);
        // Diagonal steps count: from column 2, row 2 the cell (3, 3) is in reach and (4, 2) is
        // not. Coverage is judged by the clowns' present directions, but they turn after the step,
        // so a cell that is free now may be guarded on arrival.
        const bool valid = target != nullptr && target != m_current && std::abs(target->column - m_current->column) <= 1 &&
                           std::abs(target->row - m_current->row) <= 1 && target->CanEnter() && !IsCovered(*target);
        if (valid) {
            if (select != nullptr) {
                select->GetProperties().m_visible = true;
                select->GetTransform().m_localMatrix = PlaceAt(select, target->GetCentre());
                select->GetTransform().m_worldDirty = true;
            }
            if (IsPrimaryButtonPressed()) {
                if (IsObjectAnimationPlaying(this, "possible_course"))
                    PlayObjectAnimationFlagged(this, "possible_course", false);
                cGameObject* person = m_person.Get();
                const cMatrix from = PlaceAt(person, m_current->GetCentre());
                const cMatrix to = PlaceAt(person, target->GetCentre());
                m_mover.Clear();
                m_mover.target = person;
                // The person is at the target after 0.001 s; the rest of the 0.2 s holds it there
                // and delays the clowns' turn.
                m_mover.keys = {{0.0f, from}, {0.001f, to}, {kMoveSeconds, to}};
                m_mover.playing = true;
                m_mover.Update(0.0f);
                // Changed after the starting matrix has been taken from the old cell. The phase
                // set next blocks further steps until the turn is resolved.
                m_current = target;
                m_phase = kMoving;
                PlaySoundOnce(m_moveSound);
            }
        }
    }
    return MinigameBase::OnInput();
}

void MinigameL3Clown::Update(float dt)
{
    if (!IsWon()) {
        // Looked at before the phases, so a person who has reached the finish wins on the next
        // update, even if a clown has just turned to cover that cell.
        if (m_finished) {
            Win();
            GetHighScoreTable().UnlockAchievement(kAchievement);
        } else {
            m_mover.Update(dt);
            switch (m_phase) {
            case kMoving:
                if (!m_mover.playing) {
                    // The null test matters because both pointers could be null, and they would
                    // then compare as equal.
                    m_finished = m_current != nullptr && m_current == m_finish;
                    for (ClownRecord& record : m_clowns)
                        record.Turn(true);
                    PlaySoundOnce(m_turnSound);
                    m_phase = kTurning;
                }
                break;
            case kTurning: {
                bool turning = false;
                // Coverage is judged after the last clown has come to rest, though the directions
                // themselves changed when the turn began.
                for (const ClownRecord& record : m_clowns)
                    turning = turning || IsObjectBusy(record.clown.Get());
                if (turning)
                    break;
                if (m_clowns.empty() || m_current == nullptr || !IsCovered(*m_current)) {
                    m_phase = kWaiting;
                } else {
                    m_phase = kCut;
                    PlayObjectAnimation(m_person.Get(), "kill");
                    PlaySoundOnce(m_cutSound);
                }
                break;
            }
            case kCut:
                // The board is rebuilt after the "kill" clip has ended, since Reset puts the
                // person back on the start cell at once.
                if (!IsObjectBusy(m_person.Get()))
                    Reset();
                break;
            default:
                break;
            }
        }
    }
    MinigameBase::Update(dt);
}
