/*
 * Runs a hidden-object search in which one press either takes a wanted object or starts dragging a
 * loose one. The constructor sorts the draggables by local depth, largest z first, and OnInput
 * walks that list backwards so that the front-most hit wins. Input merely records what is held and
 * at what offset; Update does the moving through Drag, and holds it back while a found goal is
 * still animating. The result is set once the goal list is empty and that animation has ended.
 */
#include "game/minigames/minigame_l1_ispy.h"

#include <algorithm>

#include "engine/core/property_set.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "engine/render/scene_resource.h"
#include "game/core/object_animation.h"
#include "game/core/pointer_support.h"
#include "game/core/scene_helpers.h"
#include "game/minigames/minigame_kit.h"

namespace {

// Depth is element 14 of the local matrix, its z translation. A reference whose object is gone
// reads as 0, so sorting still has a value to compare.
float LocalZ(const cObjectRef<cGameObject>& object)
{
    const cGameObject* o = object.Get();
    return o != nullptr ? const_cast<cGameObject*>(o)->GetTransform().m_localMatrix.m[14] : 0.0f;
}

// Changes the depth alone and leaves x and y as they are. The local matrix is written directly, so
// the world matrix must be marked stale by hand.
void SetLocalZ(cGameObject* object, float z)
{
    if (object == nullptr)
        return;
    object->GetTransform().m_localMatrix.m[14] = z;
    object->GetTransform().m_worldDirty = true;
}

void SortByDepthDescending(std::vector<cObjectRef<cGameObject>>& objects)
{
    // The sort has to be stable: an object that BringToFront has just put at the end must stay
    // behind its neighbours in the list even when their depths are equal.
    std::stable_sort(objects.begin(), objects.end(),
                     [](const cObjectRef<cGameObject>& a, const cObjectRef<cGameObject>& b) { return LocalZ(a) > LocalZ(b); });
}

}  // namespace

MinigameL1Ispy::MinigameL1Ispy(const std::string& name, cGameObject* parent) : MinigameBase(name, parent)
{
    m_clickSound.AssignSound("click");
    std::vector<cGameObject*> found;
    FindChildrenByProperty(this, found, "drag", "true");
    for (cGameObject* object : found) {
        m_draggables.emplace_back(object);
        // A goal stands in both lists, so the press loop finds it like any other draggable and
        // then looks it up among the goals.
        if (GetPropertyValue(object->GetProperties(), "goal") == "true")
            m_goals.emplace_back(object);
    }
    if (m_goals.empty())
        SetNothingToSolve("no draggable with \"goal\" \"true\"");
    m_box = FindDescendant("mg_game_box");
    SortByDepthDescending(m_draggables);
    cResourceHandle effect;
    effect.AssignSceneCString("ispy_item_found");
    // The effect is optional: if the scene or its root node is missing, m_foundEffect stays empty
    // and Found skips it.
    const auto* scene = dynamic_cast<const cSceneResource*>(effect.Get());
    if (const cSceneNode* root = scene != nullptr ? scene->GetRootNode() : nullptr)
        m_foundEffect = CreateObjectFromNode(root, this);
}

MinigameL1Ispy::~MinigameL1Ispy() = default;

void MinigameL1Ispy::Show()
{
    OnOpenZoom();
    // A drag left over from an earlier showing must not go on when the form opens again.
    m_dragged = nullptr;
    m_grabOffset = {};
    MinigameBase::Show();
}

void MinigameL1Ispy::OnOpenZoom()
{
    ZoomIntoLocation();
}

// Compares addresses without following them, so the stored raw pointers serve purely as
// identities.
bool MinigameL1Ispy::IsFound(const cGameObject* object) const
{
    return std::find(m_found.begin(), m_found.end(), object) != m_found.end();
}

bool MinigameL1Ispy::OnInput()
{
    if (IsJournalOpen()) {
        m_dragged = nullptr;
        return false;
    }
    if (IsPrimaryButtonPressed()) {
        m_dragged = nullptr;
        for (auto it = m_draggables.rbegin(); it != m_draggables.rend(); ++it) {
            cGameObject* object = it->Get();
            // Found goals are passed over here, so the press reaches whatever lies beneath them.
            if (object == nullptr || IsFound(object) || !IsObjectHit(object))
                continue;
            auto goal = std::find_if(m_goals.begin(), m_goals.end(),
                                     [object](const cObjectRef<cGameObject>& g) { return g.Get() == object; });
            // This reorders the very list the loop is walking, so the loop iterator must not be
            // used afterwards; the break below sees to that. The goal iterator stays valid because
            // it belongs to another list.
            BringToFront(object);
            if (goal != m_goals.end()) {
                Found(object);
                m_goals.erase(goal);
                PlaySoundUnlessPlaying(m_clickSound);
            } else {
                m_dragged = object;
                const cVector3 pointer = GetPointerIn(object->GetParent());
                const cMatrix& local = object->GetTransform().m_localMatrix;
                // Keeps the object from jumping to the pointer. With the object at x 120 and the
                // pointer at 100 the offset is 20, so a pointer at 150 later puts the object at
                // 170.
                m_grabOffset = {local.m[12] - pointer.x, local.m[13] - pointer.y, 0.0f};
                PlaySoundOnce(m_clickSound);
            }
            break;
        }
    }
    // Tested after the press, so a press and release seen in the same call leave nothing held.
    if (IsPrimaryButtonReleased())
        m_dragged = nullptr;
    return false;
}

// Passes the existing depths around rather than inventing new ones, so repeated clicks don't push
// objects out of their depth range. With depths 5, 4, 3, 2 and the second object chosen, the third
// gets 4, the fourth gets 3 and the chosen one gets 2.
void MinigameL1Ispy::BringToFront(cGameObject* object)
{
    auto it = std::find_if(m_draggables.begin(), m_draggables.end(),
                           [object](const cObjectRef<cGameObject>& d) { return d.Get() == object; });
    if (it == m_draggables.end() || m_draggables.empty())
        return;
    // Each one after the object takes its predecessor's depth; the object takes the front-most.
    const float front = LocalZ(m_draggables.back());
    float previous = LocalZ(*it);
    for (auto next = it + 1; next != m_draggables.end(); ++next) {
        const float own = LocalZ(*next);
        SetLocalZ(next->Get(), previous);
        previous = own;
    }
    SetLocalZ(object, front);
    // Copied first, because erasing invalidates the iterator.
    cObjectRef<cGameObject> moved = *it;
    m_draggables.erase(it);
    m_draggables.push_back(moved);
    SortByDepthDescending(m_draggables);
}

void MinigameL1Ispy::Found(cGameObject* object)
{
    m_found.push_back(object);
    cResourceHandle sound;
    sound.AssignSoundString(GetPropertyValue(object->GetProperties(), "sound"));
    PlaySoundOnce(sound);

    // A copy of the resting matrix, taken before the animator starts to write to the object; the
    // keys and the effect's place below both rely on it.
    const cMatrix m = object->GetTransform().m_localMatrix;
    cMatrix s = m;
    // Scales the x and y axes by 1.5 and flattens the z axis. The translation in elements 12 to 14
    // is untouched, so the object swells about its own origin.
    for (int i = 0; i < 4; ++i) {
        s.m[i] *= 1.5f;
        s.m[4 + i] *= 1.5f;
        s.m[8 + i] = 0.0f;
    }
    const cColor opaque{1.0f, 1.0f, 1.0f, 1.0f};
    const cColor clear{1.0f, 1.0f, 1.0f, 0.0f};
    m_goalAnimator.Clear();
    m_goalAnimator.target = object;
    m_goalAnimator.colourMode = 1;
    // Swells at 0.25 and 0.75 s with a return to rest after each, then grows once more while its
    // alpha falls to 0 at 1.25 s. Dragging and the win both wait for this to end.
    m_goalAnimator.keys = {{0.0f, m, opaque},  {0.25f, s, opaque}, {0.5f, m, opaque},
                           {0.75f, s, opaque}, {1.0f, m, opaque},  {1.25f, s, clear}};
    m_goalAnimator.playing = true;
    m_goalAnimator.Update(0.0f);

    if (cGameObject* effect = m_foundEffect.Get()) {
        effect->GetTransform().m_localMatrix.MakeTranslation({m.m[12], m.m[13], m.m[14]});
        effect->GetTransform().m_worldDirty = true;
        PlayObjectAnimation(effect, "ispy");
    }
}

void MinigameL1Ispy::Drag()
{
    cGameObject* object = m_dragged.Get();
    if (object == nullptr)
        return;
    cGameObject* parent = object->GetParent();
    const cVector3 pointer = GetPointerIn(parent);
    cTransformNode& transform = object->GetTransform();
    cMatrix moved;
    // Builds the wanted place from pointer and offset but keeps the object's own z, so the order
    // set by BringToFront survives the drag.
    moved.MakeTranslation({pointer.x + m_grabOffset.x, pointer.y + m_grabOffset.y, transform.m_localMatrix.m[14]});
    if (cGameObject* box = m_box.Get()) {
        cBoundingBox play = box->GetTransform().m_localBounds;
        // Takes the box's bounds from its local space to the world and then into the parent's
        // space, where the dragged matrix lives. If the parent's matrix can't be inverted, the
        // world-space bounds are used as they are.
        cMatrix toParent = CurrentWorldMatrix(box);
        if (parent != nullptr) {
            cMatrix parentInverse = CurrentWorldMatrix(parent);
            if (parentInverse.Invert())
                toParent = toParent * parentInverse;
        }
        play.Transform(toParent);
        // The object's bounds are measured at the wanted place, before it is moved there, so the
        // correction can be added to the matrix ahead of the single write below.
        cBoundingBox bounds = transform.m_localBounds;
        bounds.Transform(moved);
        const cVector3 shift = GetBoxCorrection(bounds, play);
        moved.m[12] += shift.x;
        moved.m[13] += shift.y;
    }
    transform.m_localMatrix = moved;
    transform.m_worldDirty = true;
}

void MinigameL1Ispy::Update(float dt)
{
    // Won directly, not through Win: a model without goals must not win it.
    if (m_goals.empty() && !m_goalAnimator.playing && CanBeWon())
        SetResult("win");
    // Stepped after the win test, so the win comes on the update following the one in which the
    // last animation ends.
    m_goalAnimator.Update(dt);
    if (!m_goalAnimator.playing)
        Drag();
    MinigameBase::Update(dt);
}
