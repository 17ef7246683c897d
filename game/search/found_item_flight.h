#pragma once
// A found item's way to its line in the search list: the item (or its shadow copy) pulses twice,
// then flies along a Bezier bend at about 600 units a second (easing in over the first 100 and
// slowing to a fifth over the last 200), turning by up to 30 degrees, shrinking to a tenth within
// 150 units of the line and fading out within 100, with a particle trail behind it. Past its
// strike time the line is struck out; at the end the item is put back at its place, hidden and
// journalled hidden. The flying object and the trail are held weakly. Main thread only.

#include <vector>

#include "engine/core/callback.h"
#include "engine/core/math.h"
#include "game/core/ispy_item_query.h"
#include "game/core/key_animator.h"
#include "game/search/spline.h"

class cGameObject;
class cIspyTextList;

struct cFoundItemFlight {
    // The plane the flight moves in.
    static constexpr float kDepth = -1530.0f;
    // Control points beyond this (or not finite) make no flight.
    static constexpr float kMaxCoordinate = 1e6f;
    static constexpr float kStruck = 1e20f;
    static constexpr const char* kTrail = "i_spy_trail";

    // The path from the flier's place to the line's: a Bezier bend a third of the distance out
    // to the side away from the screen's middle (x 512), with its table in units, and the angle
    // the flier turns by on the way (+30 degrees from the right half, -30 from the left). False
    // when a control point is not finite or beyond kMaxCoordinate.
    static bool MakePath(const cSplinePoint& from, const cSplinePoint& to, cSpline& path, float& turn);
    // The keys from `start` (the flying object's world matrix) to the line's world position:
    // five pulse keys over the first second, then 19 along the path; `strikeTime` is the 18th
    // path key's time. A path shorter than 0.001 units has no path keys and strikes at 1.0.
    // False, writing nothing, when a control point of the path is not finite or beyond
    // kMaxCoordinate.
    static bool BuildKeys(const cMatrix& start, float lineX, float lineY, std::vector<cTransformKey>& keys,
                          float& strikeTime);

    // The saved local matrices back on the shadow and the object, then both journalled alpha 0
    // and hidden, the object first.
    void RestoreItem();
    // The trail stops looping; false while it still plays. Then the item is restored and the
    // trail scheduled for deletion: true.
    bool Finish();
    // The trail, if any, stops looping and is scheduled for deletion.
    void EndTrail();

    cKeyAnimator animator;
    cIspyTextList* owner = nullptr;
    IspyItemQuery item;
    float strikeTime = 0.0f;
    cMatrix shadowMatrix;
    cMatrix objectMatrix;
    // What the animator moves; its target is refreshed from here before every step.
    cObjectRef<cGameObject> flier;
    cObjectRef<cGameObject> trail;
};
