#pragma once
// One hideable item of a hidden-object search: a scene object of a location whose "ispy" is
// "true", with its shadow copy ("<name>_sh") and inventory picture ("<name>_inv") among its
// siblings, its displayed name and its drag flag. The location builds one per such object; the
// search and the "ispy" command copy them by value. The objects are held weakly: a description
// whose location has gone reads null objects. Main thread only, except Build, which runs where
// the location is built.

#include <cstdint>
#include <string>

#include "engine/core/callback.h"

class cGameObject;
class cLocationForm;

struct IspyItemQuery {
    // Shadow and picture from the object's parent's direct children; the text of ("default",
    // location, object), or when that is empty of ("ce", location, object); "drag" "true".
    static IspyItemQuery Build(cGameObject* object, cLocationForm* location);

    // Journals (and so applies) alpha 1 and visible for the object and the shadow, alpha 0 and
    // hidden for the picture, each only where the location can name its path.
    void ShowForSearch() const;

    // Equal when they describe the same object.
    friend bool operator==(const IspyItemQuery& a, const IspyItemQuery& b) { return a.object == b.object; }

    cObjectRef<cGameObject> shadow;
    cObjectRef<cGameObject> object;
    cObjectRef<cGameObject> inventoryPicture;
    cObjectRef<cLocationForm> location;
    std::wstring text;
    bool drag = false;
};

// Journals alpha and visibility for the object in its location's record: "%f" of `alpha`, then
// "true" or "false". Nothing without the object, the location's record or a path to it.
void RecordItemShown(const IspyItemQuery& item, cGameObject* object, float alpha, bool visible);
