#pragma once
// Small scene-tree walks and math shared by the game's forms, puzzles and minigames, and the
// keeper of effect objects made ahead of time. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/objects/game_object.h"  // LoadSceneModel, which the game's forms use with these

class cGameObject;
class cResourceHandle;

// The names of the objects between `root` (exclusive) and `object` (inclusive) joined by "."; the
// root itself gives "". False (path empty) when `root` is not an ancestor of `object`.
bool GetObjectPath(const cGameObject* root, const cGameObject* object, std::string& path);

// "click_enable" on the object and its whole subtree, in list order.
void SetClickEnabledTree(cGameObject* object, bool enabled);
// Grows `box` by the world bounds of every descendant with a render object and non-empty bounds;
// a subtree flagged for deletion is skipped whole. The object itself is not included.
void MergeDescendantBounds(cGameObject* object, cBoundingBox& box);
// Appends every descendant whose property reads exactly `value`, each before its own descendants.
void FindChildrenByProperty(cGameObject* object, std::vector<cGameObject*>& out, const std::string& property,
                            const std::string& value);
// Deletes every non-null object in order (detached ones or children alike), then empties the list.
void DeleteObjects(std::vector<cGameObject*>& objects);

// The object's world matrix from the local matrices up the tree, whatever the last update pass
// has recomputed of it so far.
cMatrix CurrentWorldMatrix(const cGameObject* object);

// Rotation angles in radians of m[row][column] (translation in the fourth row). Near the poles
// (|cos x| at most 0.005) y is 0 and z takes the whole turn about the remaining axis.
void MatrixToEuler(const cMatrix& matrix, float& x, float& y, float& z);

// Hidden "emitter" objects made from emitter resources ahead of time, owned until destruction.
class cEmitterHolder {
public:
    virtual ~cEmitterHolder();
    // A new invisible, parentless "emitter" object named "emitter" showing the handle's resource;
    // nothing for an empty handle.
    void AddEmitter(const cResourceHandle& emitter);
    const std::vector<cGameObject*>& GetEmitters() const { return m_emitters; }

protected:
    std::vector<cGameObject*> m_emitters;
};
