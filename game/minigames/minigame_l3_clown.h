#pragma once
// The clowns' grid ("minigame_l3_clown"): the "person" walks cell by cell from the start ('s')
// to the finish ('f') of a grid read from the "xml" resource of the minigame's name (root child
// "grid", each child's "val" a row; blanks count for nothing). Clowns ('1' to '4', their start
// direction the digit minus one) guard their cell and three neighbours on their side; after every
// move all turn a quarter, and a clown then guarding the person cuts it down ("kill",
// "l3_01_cut") and the board starts again. Reaching the finish wins (end clip "end", finish
// sound "ce_l3_3_minigame_finish") and unlocks achievement 14.
//
// A grid without a start cell or a model without "person" leaves the person nowhere: logged,
// and presses do nothing. A clown cell without its "clown_parent/clown_<c>_<r>" gets no clown
// (logged) and stays closed. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/math.h"
#include "game/core/key_animator.h"
#include "game/core/minigame_base.h"

class cMinigameDescription;

struct ClownGridCell {
    int32_t column = 0;
    int32_t row = 0;
    char kind = '0';
    // The cell's area in world space.
    cBoundingBox box;
    cVector3 GetCentre() const;
    // Floor and the finish; not walls, clowns or the start.
    bool CanEnter() const;
};

// The grid's cells in reading order from the description's "grid" rows; nothing (with an error
// line) without them.
std::vector<ClownGridCell> ReadClownGrid(const cMinigameDescription& description);
// Each cell's box: the anchor cell's centre at `anchorAt`, cells `size` wide and high, rows
// growing downward; both corners at z -100.
void LayoutClownGrid(std::vector<ClownGridCell>& cells, int32_t anchorColumn, int32_t anchorRow, const cVector3& anchorAt,
                     float width, float height);

struct ClownRecord {
    cObjectRef<cGameObject> clown;
    // 0..3; the side it guards.
    int32_t direction = 0;
    const ClownGridCell* cell = nullptr;

    // A quarter on: "state" and the clip "state_<direction + 1>", played or shown at its end.
    void Turn(bool animated);
    bool Covers(const ClownGridCell& other) const;
};

class MinigameL3Clown : public MinigameBase {
public:
    enum ePhase { kWaiting = 0, kMoving = 1, kTurning = 2, kCut = 3 };

    MinigameL3Clown(const std::string& name, cGameObject* parent);
    ~MinigameL3Clown() override;

    const char* GetType() const override { return "minigame_l3_clown"; }
    // Waiting: the select sign over a cell the person may step to; a press there moves it.
    bool OnInput() override;
    // The win once finished; otherwise the move, the clowns' turn and the cut.
    void Update(float dt) override;

    // The first cell whose box holds (x, y) strictly; null when none.
    const ClownGridCell* FindCellAt(float x, float y) const;
    const std::vector<ClownGridCell>& GetCells() const { return m_cells; }
    const std::vector<ClownRecord>& GetClowns() const { return m_clowns; }
    const ClownGridCell* GetCurrentCell() const { return m_current; }
    int32_t GetPhase() const { return m_phase; }

private:
    // The person at the start, the clowns made afresh, "possible_course" looping, waiting.
    void Reset();
    bool IsCovered(const ClownGridCell& cell) const;
    // A world point as a pure translation in the object's parent space, the object's own z kept.
    static cMatrix PlaceAt(cGameObject* object, const cVector3& world);

    bool m_finished = false;
    std::vector<ClownGridCell> m_cells;
    std::vector<ClownRecord> m_clowns;
    cKeyAnimator m_mover;
    cObjectRef<cGameObject> m_person;
    const ClownGridCell* m_start = nullptr;
    const ClownGridCell* m_finish = nullptr;
    cObjectRef<cGameObject> m_select;
    const ClownGridCell* m_current = nullptr;
    int32_t m_phase = kWaiting;
    cResourceHandle m_moveSound;
    cResourceHandle m_turnSound;
    cResourceHandle m_cutSound;
};
