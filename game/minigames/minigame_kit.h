#pragma once
// What the minigames share beyond game/core/pointer_support.h (hits, clips, the pointer's world
// position, number properties, the cursor request) and engine/objects/control_support.h (the
// mouse edges): the wheel's step, the pointer in an object's space, carrying an object on the
// pointer, a drag told from a click, keeping a box inside another, an object's own matrix and
// colour, busy objects, clips and sounds started unless they run, the journal, ring and grid
// arithmetic, the turn of one object about its z axis, the move of one along an arc, a
// minigame's own fades, and the reader of the minigames' XML descriptions. Null objects are
// taken: nothing happens, or false, 0 or the origin. Main thread only.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/resources/resource.h"
#include "game/core/delay_manager.h"
#include "game/core/key_animator.h"

class cGameObject;
class cXmlNode;

// ---- Input ----------------------------------------------------------------------------------------

// The mouse wheel's step in this frame: 1 for a delta above 0.0001, -1 for one below -0.0001,
// else 0.
int32_t GetWheelStep();

// ---- The pointer and carried objects --------------------------------------------------------------

// The pointer position (the pointer ray's origin) in the object's local space; the world
// position without an object.
cVector3 GetPointerIn(cGameObject* space);
// The object's world position minus the pointer's, z 0: where on it the pointer took it.
cVector3 GetGrabOffset(cGameObject* object);
// The object's world matrix keeps its rotation and scale and moves to the pointer plus `offset`
// in x and y, at world depth `z`.
void CarryAtPointer(cGameObject* object, const cVector3& offset, float z);
// A piece taken up by a press and carried while that press lasts. Its release ends a drag when the
// pointer has come 10 world units or more from where the press was; nearer, it ends a click, which
// leaves the piece held for the next press to lay.
class cPressDrag {
public:
    // At the press that took the piece: the pointer where it is now.
    void Begin();
    // The piece is no longer carried by its press (laid, sent back, or another press came).
    void Cancel() { m_carrying = false; }
    bool IsCarrying() const { return m_carrying; }
    // At the release: true when the press carried the piece that far; the carry ends either way.
    bool EndsDrag();

private:
    cVector3 m_pressAt;
    bool m_carrying = false;
};
// The object manager's pointer ray moved to the world point's x and y, brought into the
// object's space, hits its collision shape: whether the point lies over the object as the
// pointer would.
bool IsPointOverObject(cGameObject* object, const cVector3& point);
// The x and y shift that moves `bounds` inside `box`: below a minimum edge it moves up to it,
// then past a maximum edge back to it, so that bounds larger than the box end at its maximum
// edges. z is 0.
cVector3 GetBoxCorrection(const cBoundingBox& bounds, const cBoundingBox& box);

// ---- An object's own matrix and colour ------------------------------------------------------------

// The local matrix replaced, world matrix and bounds marked for recomputing.
void SetLocalMatrix(cGameObject* object, const cMatrix& matrix);
// The own colour replaced (each 0..1), the world colour marked for recomputing.
void SetObjectColour(cGameObject* object, float r, float g, float b, float a);

// ---- Clips, sounds and the game around --------------------------------------------------------------

// Some motion or model animation plays on the object or a visible descendant.
bool IsObjectBusy(const cGameObject* object);
// Plays the clip (motion and model animation) unless it plays already; true when it started it.
bool PlayObjectAnimationUnlessPlaying(cGameObject* object, const std::string& clip);
// The sound once (no loop, no fade-in, volume 1) unless a channel plays it already.
void PlaySoundUnlessPlaying(const cResourceHandle& sound);
// The game's journal is appearing, working or disappearing; false outside the game.
bool IsJournalOpen();

// ---- Rings and grids ----------------------------------------------------------------------------------

// `index` + `step` on a ring of `count` places, in 0..count-1; 0 for a count below 1.
int32_t RingIndex(int32_t index, int32_t step, int32_t count);
// The steps from `from` to `to` the shorter way round a ring of `count` places, signed (forward
// positive); half-way round goes forward. 0 for a count below 1.
int32_t RingShorterSteps(int32_t from, int32_t to, int32_t count);
// The signed steps of a piece's path from place `from` to `to` on a ring of `count`: the plain
// difference, unless more than half the ring (its integer half) lies that way; then the other
// way round. Unlike RingShorterSteps, exactly half-way keeps the plain difference's way. 0 for a
// count below 1.
int32_t RingPathSteps(int32_t from, int32_t to, int32_t count);
// The animator's keys (cleared first, matrices written, colour opaque white) for that path:
// `places[p]` of each place p passed, from `from` through `to`, lifted `lift` towards the viewer
// (z reduced), one step apart; then `places[to]` unlifted one step later. A step lasts
// 0.12 - 0.01 n seconds for n steps, at least 0.03. Places outside `places` leave the keys empty.
// Not started.
void SetRingPathKeys(cKeyAnimator& animator, const std::vector<cMatrix>& places, int32_t from, int32_t to, float lift);
// The turn from angle `from` to `to` (radians) the shorter way round, in (-pi, pi].
float ShorterAngle(float from, float to);
// The entry of (column, row) in a grid stored row by row; -1 outside width x height.
int32_t GridIndex(int32_t column, int32_t row, int32_t width, int32_t height);

// ---- One object turned about its local z ------------------------------------------------------------

// A key animator turning its target about its local z axis from one angle to another over a
// duration; the translation of the target's local matrix when it was bound is kept throughout.
// The owner advances it with Update once a frame; it has ended when it no longer plays.
class cRotationTween : public cKeyAnimator {
public:
    cRotationTween() = default;

    // Binds the object; its local matrix now gives the translation kept.
    void SetTarget(cGameObject* object);
    void SetAngles(float from, float to);
    void SetDuration(float seconds);
    // Two keys, the start angle at time 0 and the end angle at the duration (colour white), whole
    // local matrices written; plays and shows the first key at once.
    void Start();
    // Shows the last key and stops.
    void FinishNow();

    float GetStartAngle() const { return m_startAngle; }
    float GetEndAngle() const { return m_endAngle; }
    float GetDuration() const { return m_duration; }

private:
    float m_startAngle = 0.0f;
    float m_endAngle = 0.0f;
    float m_duration = 0.0f;
    cMatrix m_baseMatrix;
};

// ---- One object moved along an arc ------------------------------------------------------------------

// Moves its target from `start` to `end` about `centre` the shorter way round, the radius
// changing linearly with the angle, in keys every pi/32 of the turn, the last at the duration.
// The target's local matrix is a translation only while it runs (at the start's z). The owner
// advances it with Update once a frame; the move has ended when the animator no longer plays.
class cArcMover {
public:
    void SetTarget(cGameObject* object) { target = object; }
    void SetDuration(float seconds) { duration = seconds; }
    void SetEndpoints(const cVector3& from, const cVector3& to)
    {
        start = from;
        end = to;
    }
    // The keys, then plays and shows the first at once. A start or end at the centre (or points
    // that are not finite) make two keys, start to end.
    void Start();
    void Update(float dt) { animator.Update(dt); }
    bool IsPlaying() const { return animator.playing; }

    cKeyAnimator animator;
    cVector3 centre;
    cVector3 start;
    cVector3 end;
    cGameObject* target = nullptr;  // not owned
    float duration = 0.0f;
};

// ---- A minigame's own alpha fades ----------------------------------------------------------------------

// At most one fade per object. The owner steps it once a frame; a faded-out object stays visible
// with alpha 0.
class cFadeList {
public:
    // The same way as the object's running fade: nothing changes. The other way: that fade turns
    // round keeping the fraction reached, over `duration` x its remaining / its own duration.
    // Otherwise a new fade starts. A null object is ignored.
    void Set(cGameObject* object, bool fadeIn, float duration);
    // Every fade steps; finished ones leave the list.
    void Step(float dt);
    bool IsFading(const cGameObject* object) const;
    bool IsEmpty() const { return m_fades.empty(); }
    const std::vector<cObjectFade>& GetFades() const { return m_fades; }
    // Forgets every fade where it stands.
    void Clear() { m_fades.clear(); }

private:
    std::vector<cObjectFade> m_fades;
};

// ---- XML descriptions -------------------------------------------------------------------------------

// "a<separator>b": cut at the first separator, both parts trimmed and read as decimal integers
// (their leading digits, as atoi reads them). False, with both 0, when the separator is missing
// or a part's number does not fit 32 bits.
bool SplitIntPair(const std::string& text, char separator, int32_t& first, int32_t& second);

// A minigame's description (its grid, its logic) from the "xml" resource of a name, acquired for
// the description's life. Every refusal is one error line naming the resource and, where the
// file has them, the line; the reader then goes on with the fallback the caller gives.
class cMinigameDescription {
public:
    // The resource's document element, when the resource exists and the element is named
    // `rootName` (any name when empty) and, with a `type` given, its attribute "type" reads
    // exactly so. False, with an error line, otherwise; the description is then empty.
    bool Open(const std::string& resource, const std::string& rootName, const std::string& type = std::string());
    // Null while empty.
    const cXmlNode* GetRoot() const { return m_root; }
    const std::string& GetName() const { return m_name; }

    // The root's first child element of that name; null (with an error line when `required`)
    // when there is none or the description is empty.
    const cXmlNode* FindChild(const std::string& name, bool required) const;
    // The attribute's text; `fallback` when absent.
    std::string GetText(const cXmlNode& node, const char* attribute, const std::string& fallback = std::string()) const;
    // The attribute as a decimal integer in minimum..maximum; `fallback` when absent, and with an
    // error line when it is not a whole number or lies outside the range.
    int32_t GetInt(const cXmlNode& node, const char* attribute, int32_t fallback, int32_t minimum, int32_t maximum) const;
    // The attribute as a pair (SplitIntPair), each part in minimum..maximum. False, with both 0,
    // when it is absent or empty (no line) or refused (an error line).
    bool GetIntPair(const cXmlNode& node, const char* attribute, char separator, int32_t& first, int32_t& second,
                    int32_t minimum, int32_t maximum) const;
    // An error line: the resource's name, the node's line when known, then the text.
    void Error(const cXmlNode* node, const char* format, ...) const __attribute__((format(printf, 3, 4)));

private:
    cResourceHandle m_resource;
    const cXmlNode* m_root = nullptr;
    std::string m_name;
};
