/*
 * Lays out a square board of named chips, turns a 3 x 3 block of it on a press and wins when the
 * quarters are sorted. Show builds m_grid, the row-by-row table of chips that the other methods
 * look up through GetChip. OnInput starts a turn, Update moves the block's chips with the rotator,
 * and once the clip has stopped it reorders m_grid to match where the chips now stand. While
 * m_rotating is set, presses start nothing and the win is not tested.
 */
#include "game/minigames/minigame_l4_chips.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "engine/render/scene_resource.h"
#include "game/core/object_animation.h"
#include "game/core/pointer_support.h"
#include "game/minigames/minigame_kit.h"

namespace {

// Character i belongs to column i % 6 and row i / 6, so index 8 is column 2 of row 1. Each digit
// is both the template's suffix and the name the chip gets, which IsSolved compares.
constexpr const char* kLayout = "333444321144343344143222113222111122";
constexpr const char* kBonusLayout = "222444213344244244332211321111333311";
constexpr int32_t kBlockCells = 9;

// The ring around a centre as (column, row) offsets: each place takes the chip of the next one.
constexpr int32_t kRing[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};

// The kind each quarter must hold: top left, top right, bottom left, bottom right.
char GoalKind(int32_t column, int32_t row)
{
    // Rows count downward, so (4, 2) is top right and wants '4', while (2, 3) is bottom left and
    // wants '1'.
    if (row < 3)
        return column < 3 ? '3' : '4';
    return column < 3 ? '1' : '2';
}

cVector3 LocalPosition(cGameObject* object)
{
    return object != nullptr ? object->GetTransform().m_localMatrix.GetTranslation() : cVector3{};
}

}  // namespace

MinigameL4Chips::MinigameL4Chips(const std::string& name, cGameObject* parent)
    : MinigameBase(name, parent)
{
    m_turnSound.AssignSoundString("insert_metal");
}

MinigameL4Chips::~MinigameL4Chips() = default;

const char* MinigameL4Chips::GetLayout() const
{
    return kLayout;
}

const char* MinigameCeL2Chips::GetLayout() const
{
    return kBonusLayout;
}

cGameObject* MinigameL4Chips::GetChip(int32_t column, int32_t row) const
{
    const int32_t index = GridIndex(column, row, m_width, m_width);
    return index >= 0 && static_cast<size_t>(index) < m_grid.size() ? m_grid[static_cast<size_t>(index)].Get() : nullptr;
}

std::string MinigameL4Chips::GetRow(int32_t row) const
{
    std::string names;
    for (int32_t column = 0; column < m_width; ++column) {
        const cGameObject* chip = GetChip(column, row);
        names += chip != nullptr ? chip->GetName() : "?";
    }
    return names;
}

void MinigameL4Chips::Show()
{
    SetUpBoard();
    MinigameBase::Show();
}

void MinigameL4Chips::SetUpBoard()
{
    // A start may come while a turn runs (the form was skipped in mid-turn): the new board must
    // not be permuted by the old turn's end, nor keep the old chips.
    m_rotating = false;
    m_centreColumn = m_centreRow = -1;
    for (const cObjectRef<cGameObject>& chip : m_grid)
        if (cGameObject* old = chip.Get())
            old->ScheduleDelete();
    m_grid.clear();
    m_width = kWidth;

    cResourceHandle model;
    model.AssignScene(GetName());
    const auto* scene = dynamic_cast<const cSceneResource*>(model.Get());
    const cSceneNode* root = scene != nullptr ? scene->GetRootNode() : nullptr;
    if (root == nullptr) {
        ENGINE_LOG(LOG_ERROR, "%s: no scene \"%s\": no chips", GetType(), GetName().c_str());
    } else {
        const char* layout = GetLayout();
        const size_t length = layout != nullptr ? std::strlen(layout) : 0;
        // All 36 slots exist before a chip is made: one that can't be made leaves its slot null,
        // and those after it keep their places.
        m_grid.resize(kCells);
        std::string missing;
        for (size_t i = 0; i < static_cast<size_t>(kCells) && i < length; ++i) {
            const std::string kind(1, layout[i]);
            // The template comes from the scene resource, not from the object tree, so later
            // starts still find it after the "chips" objects have been deleted.
            const cSceneNode* node = scene->FindNode("chips/chip_" + kind, root);
            if (node == nullptr) {
                if (missing.find(kind) == std::string::npos) {
                    missing += kind;
                    ENGINE_LOG(LOG_ERROR, "%s: no chip template \"chips/chip_%s\"", GetType(), kind.c_str());
                }
                continue;
            }
            m_grid[i] = CreateNamedObjectFromNode(node, kind, this);
        }
    }

    cGameObject* start = FindDescendant("start");
    cGameObject* end = FindDescendant("end");
    const cVector3 from = LocalPosition(start);
    const cVector3 to = end != nullptr ? LocalPosition(end) : cVector3{};
    const float last = static_cast<float>(m_width - 1);
    for (int32_t row = 0; row < m_width; ++row) {
        for (int32_t column = 0; column < m_width; ++column) {
            cGameObject* chip = GetChip(column, row);
            if (chip == nullptr)
                continue;
            cMatrix& local = chip->GetTransform().m_localMatrix;
            // Even spacing between the two markers: with start at x 0 and end at x 500, column 2
            // lands at 2 / 5 * 500 = 200. The depth is that of start.
            local.MakeTranslation({from.x + static_cast<float>(column) / last * (to.x - from.x),
                                   from.y + static_cast<float>(row) / last * (to.y - from.y), from.z});
            chip->GetTransform().m_worldDirty = true;
        }
    }

    m_rotator = FindChild("anim");
    m_rotatorCells.clear();
    if (cGameObject* rotator = m_rotator.Get()) {
        std::vector<cGameObject*> cells;
        // Numbering starts at 1, so m_rotatorCells[0] is "obj_1" and the block's centre is index
        // 4; RideRotator walks the chips in this same order.
        rotator->CollectNumberedChildren(cells, "obj_", 1);
        for (cGameObject* cell : cells)
            m_rotatorCells.emplace_back(cell);
        if (cells.size() < static_cast<size_t>(kBlockCells))
            ENGINE_LOG(LOG_ERROR, "%s: \"anim\" has %zu of its nine cells: no turns", GetType(), cells.size());
    } else {
        ENGINE_LOG(LOG_ERROR, "%s: no \"anim\": no turns", GetType());
    }

    if (cGameObject* templates = FindChild("chips"))
        templates->ScheduleDelete();
    SetEndClip("end");
    m_finishSound.AssignSoundString("financial_operation");
}

bool MinigameL4Chips::CanTurnAt(int32_t column, int32_t row) const
{
    if (m_rotator.Get() == nullptr || m_rotatorCells.size() < static_cast<size_t>(kBlockCells))
        return false;
    // Centres on the border fail here, since part of their block lies outside the board and
    // GetChip gives null for it.
    for (int32_t r = row - 1; r <= row + 1; ++r)
        for (int32_t c = column - 1; c <= column + 1; ++c)
            if (GetChip(c, r) == nullptr)
                return false;
    for (size_t j = 0; j < static_cast<size_t>(kBlockCells); ++j)
        if (m_rotatorCells[j].Get() == nullptr)
            return false;
    return true;
}

bool MinigameL4Chips::OnInput()
{
    if (!IsWon() && !m_rotating && IsPrimaryButtonPressed()) {
        for (int32_t column = 1; column < m_width - 1; ++column) {
            for (int32_t row = 1; row < m_width - 1; ++row) {
                if (!IsObjectHit(GetChip(column, row)))
                    continue;
                if (CanTurnAt(column, row))
                    StartTurn(column, row);
                // The first chip hit ends the search even if its block can't turn, so one press
                // starts at most one turn.
                return MinigameBase::OnInput();
            }
        }
    }
    return MinigameBase::OnInput();
}

void MinigameL4Chips::StartTurn(int32_t column, int32_t row)
{
    PlaySoundOnce(m_turnSound);
    cGameObject* rotator = m_rotator.Get();
    // The rotator is moved onto the centre chip first, because RideRotator computes the chips'
    // places from its matrix. CanTurnAt must have passed: neither pointer is tested here.
    rotator->GetTransform().m_localMatrix = GetChip(column, row)->GetTransform().m_localMatrix;
    rotator->GetTransform().m_worldDirty = true;
    PlayObjectAnimation(rotator, "rotate");
    m_centreColumn = column;
    m_centreRow = row;
    m_rotating = true;
}

void MinigameL4Chips::RideRotator()
{
    cGameObject* rotator = m_rotator.Get();
    if (!CanTurnAt(m_centreColumn, m_centreRow))
        return;
    const cMatrix& place = rotator->GetTransform().m_localMatrix;
    size_t j = 0;
    for (int32_t r = m_centreRow - 1; r <= m_centreRow + 1; ++r) {
        for (int32_t c = m_centreColumn - 1; c <= m_centreColumn + 1; ++c, ++j) {
            cGameObject* chip = GetChip(c, r);
            // The cell's place within the rotator is applied first, then the rotator's place on
            // the board. What the last ride writes stays: no step after the turn lays the chips
            // out again.
            chip->GetTransform().m_localMatrix = m_rotatorCells[j]->GetTransform().m_localMatrix * place;
            chip->GetTransform().m_worldDirty = true;
        }
    }
}

// Needs an inner centre, since the indices are not checked. With row 0 on top the chips go round
// clockwise: the bottom left one moves up to the left, the left one to the top left. The centre
// stays.
void MinigameL4Chips::PermuteRing()
{
    auto at = [this](int k) -> cObjectRef<cGameObject>& {
        const int32_t index = GridIndex(m_centreColumn + kRing[k][0], m_centreRow + kRing[k][1], m_width, m_width);
        return m_grid[static_cast<size_t>(index)];
    };
    // A copy, not a reference: place 0 is overwritten in the first step and its chip is needed for
    // place 7.
    const cObjectRef<cGameObject> first = at(0);
    for (int k = 0; k < 7; ++k)
        at(k) = at(k + 1);
    at(7) = first;
}

bool MinigameL4Chips::IsSolved() const
{
    if (m_grid.size() != static_cast<size_t>(kCells))
        return false;
    for (int32_t row = 0; row < m_width; ++row) {
        for (int32_t column = 0; column < m_width; ++column) {
            const cGameObject* chip = GetChip(column, row);
            if (chip == nullptr || chip->GetName() != std::string(1, GoalKind(column, row)))
                return false;
        }
    }
    return true;
}

void MinigameL4Chips::Update(float dt)
{
    MinigameBase::Update(dt);
    if (IsWon())
        return;
    if (m_rotating) {
        RideRotator();
        // Tested after the ride, so the clip's latest pose reaches the chips before the table
        // changes. PermuteRing moves references only and leaves the chips' matrices alone.
        if (!IsObjectAnimationPlaying(m_rotator.Get(), "rotate")) {
            if (CanTurnAt(m_centreColumn, m_centreRow))
                PermuteRing();
            m_rotating = false;
        }
        return;
    }
    if (IsSolved())
        Win();
}
