/*
 * Runs a tiling puzzle: pieces come out of their launchers, are carried with the pointer, turned
 * in sixths of a circle and laid on a field, where their corners must meet grid points without
 * overlapping the pieces already there. OnInput chooses between Take, LayHeld, PutBack and a turn,
 * while Update keeps the held piece under the pointer. They share m_held, a pointer into
 * m_fragments, so that vector must not grow after the constructor. A visible piece is one held or
 * laid, and the win is tested after each successful lay.
 */
#include "game/minigames/minigame_l4_fragments.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "engine/render/collision_shape.h"
#include "game/core/object_animation.h"
#include "game/core/pointer_support.h"
#include "game/core/scene_helpers.h"
#include "game/minigames/minigame_kit.h"

namespace {

constexpr float kFullTurn = 6.2831855f;
// A sixth of a full turn, 60 degrees, in radians.
constexpr float kStep = 1.0471976f;
constexpr float kHeldZ = -1700.0f;
constexpr float kPlacedZ = -600.0f;
constexpr float kPlacedGrey = 0.9f;
constexpr float kFitDistance = 10.0f;
constexpr float kAngleTolerance = 0.0001f;
constexpr int kSeries = 10;

// Halves away from zero.
float RoundHalfAway(float value)
{
    return std::round(value);
}

float Distance3(const cVector3& a, const cVector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The nearest grid point by 3-dimensional distance; null without grid points.
const cVector3* Nearest(const cVector3& point, const std::vector<cVector3>& grid)
{
    const cVector3* best = nullptr;
    float bestDistance = 0.0f;
    for (const cVector3& candidate : grid) {
        const float d = Distance3(point, candidate);
        if (best == nullptr || d < bestDistance) {
            best = &candidate;
            bestDistance = d;
        }
    }
    return best;
}

// The side value of p against the edge from `from` to `to`.
float Side(const cVector3& from, const cVector3& to, const cVector3& p)
{
    // Zero on the edge's line, otherwise signed by side, with a size of edge length times
    // distance: for the edge from (0, 0) to (10, 0), the point (3, 2) gives -10 * 2 = -20.
    return (from.x - to.x) * p.y + (to.y - from.y) * p.x + to.x * from.y - from.x * to.y;
}

int Class(float value)
{
    return value < -0.1f ? -1 : value > 0.1f ? 1 : 0;
}

// For convex outlines in either winding: the point must lie on the same side of every edge. A
// point on an edge gets class 0 there and differs from the rest, so corners that merely touch are
// not inside. An empty outline holds every point.
bool Inside(const cVector3& p, const std::vector<cVector3>& outline)
{
    if (outline.empty())
        return true;
    int first = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        const int c = Class(Side(outline[i], outline[(i + 1) % outline.size()], p));
        if (i == 0)
            first = c;
        else if (c != first)
            return false;
    }
    return true;
}

bool StrictlyBetween(const cVector3& p, const cVector3& a, const cVector3& b)
{
    const bool inX = p.x > std::min(a.x, b.x) && p.x < std::max(a.x, b.x);
    const bool inY = p.y > std::min(a.y, b.y) && p.y < std::max(a.y, b.y);
    return inX || inY;
}

bool EdgesMeet(const cVector3& a1, const cVector3& a2, const cVector3& b1, const cVector3& b2)
{
    const float s1 = Side(a1, a2, b1), s2 = Side(a1, a2, b2);
    const float s3 = Side(b1, b2, a1), s4 = Side(b1, b2, a2);
    auto cut = [](float v) { return std::fabs(v) < 0.02f ? 0.0f : v; };
    // A true crossing: each edge's ends lie on opposite sides of the other. Values under 0.02
    // become 0, so an end that merely touches makes the product 0 and does not count.
    if (cut(s1) * cut(s2) < 0.0f && cut(s3) * cut(s4) < 0.0f)
        return true;
    // Edges on one line. Neighbours that share a whole edge pass, because their coinciding ends
    // are not strictly between each other.
    if (std::fabs(s1) < 0.1f && std::fabs(s2) < 0.1f)
        return StrictlyBetween(b1, a1, a2) || StrictlyBetween(b2, a1, a2) || StrictlyBetween(a1, b1, b2);
    return false;
}

bool SameCorner(const cVector3& a, const cVector3& b)
{
    // Exact comparison works on snapped corners, which are rounded copies of grid points with z 0.
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

}  // namespace

void SnapToGrid(std::vector<cVector3>& points, const std::vector<cVector3>& grid)
{
    for (cVector3& point : points)
        if (const cVector3* nearest = Nearest(point, grid))
            point = {RoundHalfAway(nearest->x), RoundHalfAway(nearest->y), 0.0f};
}

bool FragmentOutlinesOverlap(const std::vector<cVector3>& a, const std::vector<cVector3>& b)
{
    int shared = 0;
    for (const cVector3& corner : a) {
        for (const cVector3& other : b) {
            if (SameCorner(corner, other)) {
                ++shared;
                break;
            }
        }
    }
    // Two identical outlines have their corners on each other's edges, so the tests below would
    // let them pass; counting shared corners catches them. Neighbours along one edge share only
    // two.
    if (shared >= 3)
        return true;
    for (const cVector3& corner : a)
        if (Inside(corner, b))
            return true;
    for (const cVector3& corner : b)
        if (Inside(corner, a))
            return true;
    // Catches outlines that cross with no corner of either inside the other, as two triangles
    // forming a star do.
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            if (EdgesMeet(a[i], a[(i + 1) % a.size()], b[j], b[(j + 1) % b.size()]))
                return true;
    return false;
}

MinigameL4Fragments::MinigameL4Fragments(const std::string& name, cGameObject* parent) : MinigameBase(name, parent)
{
    SetEndClip("end");
    m_takeSound.AssignSound("insert_metal");
    m_putSound.AssignSound("metal_put");
    bool launchers = true;
    for (int digit = 0; digit < kSeries; ++digit) {
        cGameObject* object = FindDescendant("fragment_" + std::to_string(digit));
        if (object == nullptr)
            break;
        FragmentPiece piece;
        piece.object = object;
        object->GetProperties().m_visible = false;
        // The vertices must be numbered around the outline, since the overlap tests join each to
        // the next and the last to the first.
        for (int v = 0;; ++v) {
            cGameObject* vertex = object->FindChild("vx" + std::to_string(v));
            if (vertex == nullptr)
                break;
            piece.vertices.emplace_back(vertex);
        }
        // The launchers' series ends at its first missing digit too.
        cGameObject* launcher = launchers ? FindDescendant("fragment_launcher_" + std::to_string(digit)) : nullptr;
        launchers = launcher != nullptr;
        piece.launcher = launcher;
        m_fragments.push_back(piece);
    }
    if (m_fragments.empty())
        SetNothingToSolve("no \"fragment_0\"");
    m_field = FindDescendant("game_field");
    for (int digit = 0; digit < kSeries; ++digit) {
        cGameObject* grid = FindDescendant("grid_" + std::to_string(digit));
        if (grid == nullptr)
            break;
        std::vector<const cVector3*> polygon;
        if (!grid->GetTransform().m_collisionShape.GetPolygon(polygon))
            continue;
        const cMatrix world = CurrentWorldMatrix(grid);
        for (const cVector3* point : polygon) {
            cVector3 at;
            TransformCoord(at, *point, world);
            bool known = false;
            // Points are the same when their rounded x and y agree, as 99.6 and 100.3 do at 100.
            // The first one found is kept, unrounded.
            for (const cVector3& seen : m_gridPoints)
                known = known || (RoundHalfAway(seen.x) == RoundHalfAway(at.x) && RoundHalfAway(seen.y) == RoundHalfAway(at.y));
            if (!known)
                m_gridPoints.push_back(at);
        }
    }
}

MinigameL4Fragments::~MinigameL4Fragments() = default;

void MinigameL4Fragments::Show()
{
    m_solved = false;
    MinigameBase::Show();
}

std::vector<cVector3> MinigameL4Fragments::Outline(const FragmentPiece& piece) const
{
    std::vector<cVector3> outline;
    for (const cObjectRef<cGameObject>& vertex : piece.vertices)
        if (cGameObject* v = vertex.Get())
            outline.push_back(GetWorldPosition(v));
    // Snapping removes the small offset a fitted piece may still have, so corners at the same grid
    // point come out exactly equal.
    SnapToGrid(outline, m_gridPoints);
    return outline;
}

void MinigameL4Fragments::PutBack()
{
    if (m_held == nullptr)
        return;
    if (cGameObject* object = m_held->object.Get())
        object->GetProperties().m_visible = false;
    if (cGameObject* launcher = m_held->launcher.Get())
        launcher->GetProperties().m_visible = true;
    PlaySoundOnce(m_putSound);
    m_held = nullptr;
    m_drag.Cancel();
}

// Moves the piece so that the vertex farthest from its nearest grid point lands on that point,
// then asks whether every vertex is near some grid point. If two vertices lie 4 and 6 units left
// of theirs, the shift is 6 to the right, leaving 2 and 0, and both fit. After a refusal the shift
// remains, but the piece is still held and FollowPointer places it again.
bool MinigameL4Fragments::Fit(FragmentPiece& piece)
{
    cGameObject* object = piece.object.Get();
    if (object == nullptr || m_gridPoints.empty())
        return false;
    object->UpdateEffectiveFlags(true, false);
    float farthest = -1.0f;
    cVector3 offset;
    for (const cObjectRef<cGameObject>& vertex : piece.vertices) {
        const cVector3 at = GetWorldPosition(vertex.Get());
        const cVector3* nearest = Nearest(at, m_gridPoints);
        const float d = Distance3(at, *nearest);
        if (d > farthest) {
            farthest = d;
            offset = {nearest->x - at.x, nearest->y - at.y, 0.0f};
        }
    }
    cMatrix shift;
    shift.MakeTranslation(offset);
    // The offset is measured in world space but added in the parent's space, so the two must agree
    // in rotation and scale.
    object->GetTransform().m_localMatrix = object->GetTransform().m_localMatrix * shift;
    object->GetTransform().m_worldDirty = true;
    object->UpdateEffectiveFlags(true, false);
    for (const cObjectRef<cGameObject>& vertex : piece.vertices) {
        const cVector3 at = GetWorldPosition(vertex.Get());
        bool near = false;
        for (const cVector3& point : m_gridPoints) {
            // Depth is left out: the piece is still at its carrying depth, which would otherwise
            // count against the 10 units.
            const float dx = point.x - at.x, dy = point.y - at.y;
            near = near || std::sqrt(dx * dx + dy * dy) < kFitDistance;
        }
        if (!near)
            return false;
    }
    return true;
}

bool MinigameL4Fragments::IsWinReached() const
{
    if (m_held != nullptr)
        return false;
    for (const FragmentPiece& piece : m_fragments) {
        cGameObject* object = piece.object.Get();
        if (object == nullptr || !object->GetProperties().m_visible)
            return false;
        // Upright is 0 or a full turn, since the wrap in OnInput can leave either, and adding
        // steps brings small rounding errors. A piece starting at 60 degrees needs one step back;
        // a start that is not a multiple of 60 can't be brought upright.
        if (std::fabs(piece.angle) > kAngleTolerance && std::fabs(piece.angle - kFullTurn) > kAngleTolerance)
            return false;
    }
    return true;
}

// The offset leads from the pointer to the piece's origin: a laid piece keeps the spot it was
// gripped by, one from a launcher has its origin at the pointer.
void MinigameL4Fragments::Take(FragmentPiece& piece, const cVector3& offset)
{
    m_held = &piece;
    m_grabOffset = offset;
    m_drag.Begin();
    if (cGameObject* object = piece.object.Get()) {
        object->GetProperties().m_visible = true;
        float* colour = object->GetTransform().m_color;
        colour[0] = colour[1] = colour[2] = colour[3] = 1.0f;
        object->GetTransform().m_colorDirty = true;
    }
    PlaySoundOnce(m_takeSound);
}

void MinigameL4Fragments::FollowPointer()
{
    cGameObject* object = m_held != nullptr ? m_held->object.Get() : nullptr;
    if (object == nullptr)
        return;
    const cVector3 pointer = GetPointerPosition();
    cMatrix world;
    world.MakeRotationZ(m_held->angle);
    world.m[12] = pointer.x + m_grabOffset.x;
    world.m[13] = pointer.y + m_grabOffset.y;
    world.m[14] = kHeldZ;
    object->GetTransform().SetObjectWorldMatrix(world);
}

// Needs a held piece. A refusal at any step returns with m_held still set, so the player goes on
// carrying it.
void MinigameL4Fragments::LayHeld()
{
    FragmentPiece& piece = *m_held;
    if (!Fit(piece))
        return;
    cGameObject* object = piece.object.Get();
    cMatrix world = object->GetTransform().m_worldMatrix;
    world.m[14] = kPlacedZ;
    object->GetTransform().SetObjectWorldMatrix(world);
    object->UpdateEffectiveFlags(true, false);
    const std::vector<cVector3> outline = Outline(piece);
    for (const FragmentPiece& other : m_fragments) {
        cGameObject* otherObject = other.object.Get();
        if (&other == &piece || otherObject == nullptr || !otherObject->GetProperties().m_visible)
            continue;
        if (FragmentOutlinesOverlap(outline, Outline(other)))
            return;
    }
    object->GetTransform().m_localMatrix.m[14] = kPlacedZ;
    object->GetTransform().m_worldDirty = true;
    float* colour = object->GetTransform().m_color;
    colour[0] = colour[1] = colour[2] = kPlacedGrey;
    colour[3] = 1.0f;
    object->GetTransform().m_colorDirty = true;
    // Cleared before the win test, which fails while a piece is held.
    m_held = nullptr;
    PlaySoundOnce(m_putSound);
    if (IsWinReached()) {
        PlayObjectAnimation(this, "end");
        Win();
        m_solved = true;
    }
}

bool MinigameL4Fragments::OnInput()
{
    if (m_solved)
        return false;
    if (IsJournalOpen()) {
        PutBack();
        return false;
    }
    // The input pass comes before the update that brings the held tile under the pointer: a
    // press or a release is judged where the pointer is now.
    const bool pressed = IsPrimaryButtonPressed();
    const bool released = IsPrimaryButtonReleased();
    if (m_held != nullptr && (pressed || released))
        FollowPointer();
    if (pressed && m_held != nullptr) {
        // Ends the drag begun by Take, so that if the lay is refused the release of this press
        // does not try again.
        m_drag.Cancel();
        RequestGameCursor("hand");
        if (!IsObjectHit(m_field.Get())) {
            PutBack();
            return false;
        }
        LayHeld();
        return false;
    }
    if (released && m_held != nullptr && m_drag.IsCarrying()) {
        // Taken by this press and carried off: let go over the field, the tile is laid as a click
        // lays it; a click's release, or one off the field, leaves it held.
        RequestGameCursor("hand");
        if (m_drag.EndsDrag() && IsObjectHit(m_field.Get()))
            LayHeld();
        return false;
    }
    if (pressed) {
        for (FragmentPiece& piece : m_fragments) {
            cGameObject* object = piece.object.Get();
            if (object == nullptr || !object->GetProperties().m_visible || !IsObjectHit(object))
                continue;
            RequestGameCursor("hand");
            const cVector3 at = GetWorldPosition(object);
            const cVector3 pointer = GetPointerPosition();
            Take(piece, {at.x - pointer.x, at.y - pointer.y, 0.0f});
            return false;
        }
        // Launchers in digit order.
        for (FragmentPiece& piece : m_fragments) {
            cGameObject* launcher = piece.launcher.Get();
            if (launcher == nullptr || !launcher->GetProperties().m_visible || !IsObjectHit(launcher))
                continue;
            launcher->GetProperties().m_visible = false;
            piece.angle = GetPropertyFloat(launcher, "a") * 3.1415927f / 180.0f;
            Take(piece, {});
            return false;
        }
        return false;
    }
    if (m_held != nullptr) {
        RequestGameCursor("hand");
        const int32_t wheel = GetWheelStep();
        const int32_t direction = IsSecondaryButtonPressed() ? -1 : wheel;
        if (direction != 0) {
            // With the grip dropped, the piece's origin moves to the pointer and the turn is about
            // that point.
            m_grabOffset = {};
            float angle = m_held->angle + static_cast<float>(direction) * kStep;
            // Keeps the angle between 0 and a full turn: one step back from 0 gives -1.047, which
            // becomes 5.236. One correction is enough for up to six steps at once.
            if (angle > kFullTurn)
                angle -= kFullTurn;
            else if (angle < 0.0f)
                angle += kFullTurn;
            m_held->angle = angle;
        }
        return false;
    }
    for (const FragmentPiece& piece : m_fragments) {
        if (IsObjectHit(piece.object.Get()) || IsObjectHit(piece.launcher.Get())) {
            RequestGameCursor("hand");
            break;
        }
    }
    return false;
}

void MinigameL4Fragments::Update(float dt)
{
    FollowPointer();
    if (m_solved || IsObjectAnimationPlaying(this, "end")) {
        // The clip runs on until the timer is used up: with 0.02 left and frames of 0.016 it goes
        // to 0.004, then to -0.012, and the third frame pauses the clip.
        if (m_endTimer <= 0.0f)
            PauseObjectAnimation(this, "end");
        else
            m_endTimer -= dt;
    }
    MinigameBase::Update(dt);
}
