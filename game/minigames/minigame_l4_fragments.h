#pragma once
// The fragment launcher ("l4_1_minigame"): fragments "fragment_0".. wait in their launchers
// "fragment_launcher_<digit>"; one taken follows the pointer (world depth -1700, turned in 60
// degree steps by the wheel or the right button) and a press on "game_field" snaps it onto the
// lattice of the grid objects' polygon points ("grid_0"..), unless it would not sit on grid
// points or would overlap a placed fragment; so does a release over the field that ends a drag
// from the press that took it. A press off the field sends it back to its launcher. Won once
// every fragment lies on the field unturned: "end", halted after 3 s.
//
// Without grid points no fit holds: the fragment stays held. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/math.h"
#include "engine/resources/resource.h"
#include "game/core/minigame_base.h"
#include "game/minigames/minigame_kit.h"

struct FragmentPiece {
    // Radians about the view axis, 0 .. 2 pi.
    float angle = 0.0f;
    cObjectRef<cGameObject> object;
    // "vx0", "vx1", ...: their world positions are the outline's corners.
    std::vector<cObjectRef<cGameObject>> vertices;
    cObjectRef<cGameObject> launcher;
};

// Each point takes the x and y of its nearest grid point (3-dimensional distance), rounded, and
// z 0; without grid points the points stay.
void SnapToGrid(std::vector<cVector3>& points, const std::vector<cVector3>& grid);
// Whether two snapped outlines overlap: three shared corners, a corner strictly inside the other,
// or crossing (or overlapping collinear) edges. A shared edge or corner alone is no overlap.
bool FragmentOutlinesOverlap(const std::vector<cVector3>& a, const std::vector<cVector3>& b);

class MinigameL4Fragments : public MinigameBase {
public:
    MinigameL4Fragments(const std::string& name, cGameObject* parent);
    ~MinigameL4Fragments() override;

    // Take, turn, drop and put back; nothing once solved. Never takes the input.
    bool OnInput() override;
    // The held fragment under the pointer, the end clip's halt, then the base's.
    void Update(float dt) override;
    // Not solved, then the base's start.
    void Show() override;

    const std::vector<FragmentPiece>& GetFragments() const { return m_fragments; }
    const std::vector<cVector3>& GetGridPoints() const { return m_gridPoints; }
    const FragmentPiece* GetHeld() const { return m_held; }
    bool IsSolved() const { return m_solved; }

private:
    void PutBack();
    // Snaps the held fragment onto the lattice; whether every corner now lies on a grid point.
    bool Fit(FragmentPiece& piece);
    std::vector<cVector3> Outline(const FragmentPiece& piece) const;
    bool IsWinReached() const;
    void Take(FragmentPiece& piece, const cVector3& offset);
    // The held fragment to the pointer plus the grab offset, turned by its angle, at the held depth.
    void FollowPointer();
    // The held fragment laid where it is, when it fits and overlaps nothing; else it stays held.
    void LayHeld();

    std::vector<cVector3> m_gridPoints;
    std::vector<FragmentPiece> m_fragments;
    FragmentPiece* m_held = nullptr;
    cObjectRef<cGameObject> m_field;
    cVector3 m_grabOffset;
    // The press that took the held fragment, while it lasts.
    cPressDrag m_drag;
    bool m_solved = false;
    float m_endTimer = 3.0f;
    cResourceHandle m_takeSound;
    cResourceHandle m_putSound;
};
