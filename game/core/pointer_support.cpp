/*
 * Gives scene code short calls that do the null checks and the chaining of steps for it. The clip
 * helpers combine the shared play, seek and pause routines, the place helpers read or write an
 * object's transform, and the rest pass requests on to a location's fade manager or to the game
 * form's companions. No state is kept between calls: the form, its panel and the pointer ray are
 * looked up anew when needed.
 */
#include "game/core/pointer_support.h"

#include <cstdlib>

#include "engine/core/property_set.h"
#include "engine/objects/cursor_set.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_manager.h"
#include "game/core/delay_manager.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/neighbour_seams.h"

namespace {

// Null both without a game form and with a form that has no panel, so callers need a single test.
cInGamePanel* Panel()
{
    GameMainForm* game = GetGameMainForm();
    return game != nullptr ? game->GetGamePanel() : nullptr;
}

}  // namespace

bool IsObjectHit(cGameObject* object)
{
    return object != nullptr && object->GetTransform().m_collisionShape.HitTest(object->GetPointerRay());
}

bool IsCursorOverBounds(cGameObject* object)
{
    return object != nullptr && object->GetTransform().m_localBounds.HitByRay(object->GetPointerRay());
}

void FreezeObjectAnimation(cGameObject* object, const std::string& name, float fraction)
{
    if (object == nullptr)
        return;
    // The order matters: the seek falls on a clip that has been started, and the pause comes last
    // so that the clip stays at that pose instead of running on from it.
    PlayObjectAnimation(object, name);
    SetObjectAnimationProgress(object, name, fraction);
    PauseObjectAnimation(object, name);
}

void JumpObjectAnimationToEnd(cGameObject* object, const std::string& name)
{
    if (object == nullptr)
        return;
    PlayObjectAnimation(object, name);
    FinishObjectAnimation(object, name);
    PauseObjectAnimation(object, name);
}

void SetObjectAnimationDirection(cGameObject* object, const std::string& name, bool forward)
{
    // This goes to the object's motion alone; the model animation of the same name gets no call
    // here.
    if (object != nullptr)
        object->SetNamedMotionRunning(name, forward);
}

cVector3 GetWorldPosition(cGameObject* object)
{
    return object != nullptr ? object->GetTransform().m_worldMatrix.GetTranslation() : cVector3{};
}

// Takes the matrix as a parameter so that a place can be worked out for a position the object does
// not have yet. A box from (0, 0) to (100, 40) in a world that only moves by (200, 300, -50) gives
// (250, 320, -50).
cVector3 GetHintPlace(cGameObject* object, const cMatrix& world)
{
    if (object == nullptr)
        return {};
    const cTransformNode& transform = object->GetTransform();
    const cBoundingBox box =
        transform.m_collisionShape.HasSource() ? transform.m_collisionShape.GetBounds() : transform.m_localBounds;
    cVector3 place = world.GetTranslation();
    // An empty box has no usable middle, so the object's own place stands in for it.
    if (box.IsEmpty())
        return place;
    const cVector3 middle{(box.m_min.x + box.m_max.x) * 0.5f, (box.m_min.y + box.m_max.y) * 0.5f, 0.0f};
    cVector3 at;
    world.TransformPoint(at, middle);
    // Only x and y are taken over: under a tilted matrix the middle's depth can differ from the
    // object's, and the object's is the one kept.
    place.x = at.x;
    place.y = at.y;
    return place;
}

cVector3 GetHintPlace(cGameObject* object)
{
    return object != nullptr ? GetHintPlace(object, object->GetTransform().m_worldMatrix) : cVector3{};
}

cVector3 GetPointerPosition()
{
    return GetObjectManager()->GetPointerRay().m_origin;
}

void PlaceAtPointer(cGameObject* object, float z)
{
    if (object == nullptr)
        return;
    const cVector3 pointer = GetPointerPosition();
    cMatrix world;
    world.MakeTranslation({pointer.x, pointer.y, z});
    object->GetTransform().SetObjectWorldMatrix(world);
}

std::string PatternName(const std::string& pattern, const std::string& fill)
{
    std::string name = pattern;
    const size_t star = name.find('*');
    if (star == std::string::npos)
        return name + fill;
    // Later stars stay as they are: "a*b*" with "3" gives "a3b*".
    return name.replace(star, 1, fill);
}

std::string PatternName(const std::string& pattern, int32_t number)
{
    return PatternName(pattern, std::to_string(number));
}

float GetPropertyFloat(cGameObject* object, const std::string& name)
{
    if (object == nullptr)
        return 0.0f;
    // Reading stops at the first character that does not fit, so "12.5px" gives 12.5. No error is
    // reported, so an unset property looks the same as one set to 0.
    return static_cast<float>(std::atof(GetPropertyValue(object->GetProperties(), name).c_str()));
}

int32_t GetPropertyInt(cGameObject* object, const std::string& name)
{
    if (object == nullptr)
        return 0;
    // A fraction is cut off, "3.9" giving 3. The number has to fit an int, as atoi leaves the
    // result undefined otherwise.
    return std::atoi(GetPropertyValue(object->GetProperties(), name).c_str());
}

void StartLocationFade(cLocationForm* location, cGameObject* object, bool fadeIn, float duration)
{
    cDelayManager* delays = location != nullptr ? location->GetDelayManager() : nullptr;
    if (delays != nullptr && object != nullptr)
        delays->StartFade(object, fadeIn, false, duration);
}

bool IsLocationFading(cLocationForm* location, const cGameObject* object)
{
    const cDelayManager* delays = location != nullptr ? location->GetDelayManager() : nullptr;
    return delays != nullptr && object != nullptr && delays->IsFading(object);
}

const std::string& GetHeldItemName()
{
    // Static because the function returns a reference, which must stay valid after the call.
    static const std::string none;
    cInGamePanel* panel = Panel();
    return panel != nullptr ? panel->GetInventory().GetSelectedItemName() : none;
}

void RemoveInventoryItem(const std::string& name, int32_t count)
{
    if (cInGamePanel* panel = Panel())
        panel->GetInventory().RemoveItem(name, count);
}

void AddHintPoint(const cVector3& position, float delay)
{
    if (cInGamePanel* panel = Panel())
        panel->GetHint().AddHintPoint(position, delay);
}

void PointHintAt(const cVector3& position)
{
    if (cInGamePanel* panel = Panel())
        panel->GetHint().PointAt(2, position, std::string());
}

void RequestGameCursor(const std::string& name)
{
    if (name.empty())
        return;
    // The choice hangs on the form and not on the panel: with a form but no panel the request is
    // dropped and the engine's cursor set is left alone.
    if (GetGameMainForm() == nullptr) {
        GetCursorSet()->SetCursor(name);
        return;
    }
    if (cInGamePanel* panel = Panel())
        panel->GetCursorManager().RequestCursor(name);
}

void StopDialogue()
{
    GameMainForm* game = GetGameMainForm();
    if (cInGameDialog* dialog = game != nullptr ? game->GetDialogManager() : nullptr)
        dialog->Stop();
}
