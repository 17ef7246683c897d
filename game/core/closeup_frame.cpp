/*
 * Turns pointer, button and key state into the closing of a close-up location. The constructor
 * looks up the close button and the background, HandleInput notes that the mouse button is up, and
 * Update decides whether to hide the location. Closing by the button takes two events kept in
 * members, the press seen on the button and the "on_click" after it, while a click outside the
 * background or the cheat key asks for it at once. HandleInput has to run before Update in a
 * frame, since Update drops the press that HandleInput marked as over.
 */
#include "game/core/closeup_frame.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/input_manager.h"
#include "engine/objects/cheat_manager.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_manager.h"
#include "engine/render/graphics.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/neighbour_seams.h"
#include "game/core/sub_location_list.h"
#include "platform/window/key_codes.h"

namespace {

bool IsKeyPressedNow(int key)
{
    const cInputDeviceTable& keys = GetInputManager()->m_tables[cInputManager::SLOT_KEYBOARD];
    return keys.m_current[key] != 0 && keys.m_previous[key] == 0;
}

// False for null, so a missing close button is never hit and needs no check at the calls.
bool RayHitsShape(cGameObject* object)
{
    return object != nullptr && object->GetTransform().m_collisionShape.HitTest(object->GetPointerRay());
}

} // namespace

cCloseUpFrame::cCloseUpFrame(cLocationForm* location) : m_location(location)
{
    // The scene's objects lie below the scene root, so "frame" and the marked backgrounds are
    // looked for there too when the form itself has none.
    cGameObject* root = location->GetSceneRoot();
    cGameObject* frame = location->FindChild("frame");
    if (frame == nullptr && root != nullptr)
        frame = root->FindChild("frame");
    if (frame != nullptr) {
        m_closeButton = frame->FindDescendant("close");
        if (cGameObject* close = m_closeButton.Get())
            close->SetEventHandler("on_click", MakeCallback(this, &cCloseUpFrame::OnCloseClicked));
    }
    cGameObject* background = location->FindObject("background");
    if (background == nullptr)
        background = location->FindChildByProperty("background", "true");
    if (background == nullptr && root != nullptr)
        background = root->FindChildByProperty("background", "true");
    // The frame is made before the scene's objects are registered as scriptable; the scene
    // root's children are the ones registered first.
    std::vector<cGameObject*> owners = location->GetScriptables();
    if (owners.empty() && root != nullptr)
        for (const std::unique_ptr<cGameObject>& child : root->GetChildren())
            owners.push_back(child.get());
    // Last resort after the name, the form's children and the scene root's children: one level
    // below each owner, stopping at the first match.
    for (size_t i = 0; background == nullptr && i < owners.size(); ++i)
        background = owners[i]->FindChildByProperty("background", "true");
    m_background = background;
}

cCloseUpFrame::~cCloseUpFrame()
{
    // The button outlives the frame inside the location's teardown.
    if (cGameObject* close = m_closeButton.Get())
        close->SetEventHandler("on_click", tEventHandler());
}

void cCloseUpFrame::Reset()
{
    m_armed = false;
}

bool cCloseUpFrame::HandleInput()
{
    // Dropped after this frame's update: the location's input runs before the button fires its
    // "on_click" on the release, and that update needs both.
    if (!IsPrimaryButtonDown())
        m_dropPressAfterUpdate = true;
    return false;
}

bool cCloseUpFrame::Update(float)
{
    // The first update after Reset skips the checks and arms the frame for the next one. A
    // location without a parent never gets past this test, and a busy help holds closing back.
    bool result = false;
    m_pointerInside = true;
    GameMainForm* main = GetGameMainForm();
    cInGameHelp* help = main != nullptr ? main->GetHelpManager() : nullptr;
    if (m_armed && m_location->GetParentLocation() != nullptr && (help == nullptr || !help->IsBusy()))
        result = UpdateArmed(main);
    m_armed = true;
    // Cleared even when the checks were skipped, so a click made during a help does not close the
    // location later.
    m_closeClicked = false;
    if (m_dropPressAfterUpdate)
        m_pressedOnClose = m_dropPressAfterUpdate = false;
    return result;
}

bool cCloseUpFrame::UpdateArmed(GameMainForm* main)
{
    cGameLogic* logic = m_location->GetLogic();
    cGameObject* close = m_closeButton.Get();
    cGameObject* background = m_background.Get();
    if (close != nullptr) {
        const cSubLocationList* subLocations = m_location->GetSubLocations();
        const bool enabled = subLocations == nullptr || subLocations->GetOpen() == nullptr;
        // Set only on a change, not on every frame.
        if (close->IsEnabled() != enabled)
            close->SetEnabled(enabled);
    }
    const bool clicked = logic != nullptr && logic->IsClickedThisFrame();
    if (clicked && RayHitsShape(close)) {
        // A press counts for the button when the logic clicked nothing or just the background; any
        // other path means another object took the click.
        const std::string& path = logic->GetClickedPath();
        if (path.empty() || path == "background")
            m_pressedOnClose = true;
    }

    cObjectManager* manager = GetObjectManager();
    // The manager's ray is shared, so it is put back below, and no return may come in between.
    // With a width of 1024, an x of 1100 is tested as 1022 and an x of -5 as 2, so a pointer past
    // the edge is judged by the picture at the edge.
    const cRay saved = manager->GetPointerRay();
    cRay clamped = saved;
    const cGpuViewport& viewport = GetGraphics()->GetAppliedViewport();
    const float width = static_cast<float>(viewport.Width), height = static_cast<float>(viewport.Height);
    clamped.m_origin.x = std::max(2.0f, std::min(clamped.m_origin.x, width - 2.0f));
    clamped.m_origin.y = std::max(2.0f, std::min(clamped.m_origin.y, height - 2.0f));
    manager->SetPointerRay(clamped);

    bool closeRequested = false;
    if (background != nullptr) {
        // A clickable background shows up in the logic's hovered path, so an empty path means the
        // pointer is outside; one that takes no clicks is tested by its shape.
        const bool outside = IsClickEnabled(background) ? logic == nullptr || logic->GetHoveredPath().empty()
                                                        : !RayHitsShape(background);
        if (outside) {
            m_pointerInside = false;
            closeRequested = clicked;
        }
    }
    if (cCheatManager::IsCreated() && GetCheatManager()->IsEnabled() && IsKeyPressedNow(KEY_F5))
        closeRequested = true;
    manager->SetPointerRay(saved);
    // Tested with the restored ray: the press and the release must both be on the button, so
    // dragging off it cancels the close.
    const bool closePressed = m_closeClicked && m_pressedOnClose && RayHitsShape(close);

    if (!closePressed && !closeRequested)
        return false;
    // A request refused here or by the modal panel is not kept; the player has to click again.
    cInGameDialog* dialog = main != nullptr ? main->GetDialogManager() : nullptr;
    if (dialog != nullptr && dialog->IsActive() && !dialog->IsSingleLine())
        return false;
    cInGamePanel* panel = main != nullptr ? main->GetGamePanel() : nullptr;
    if (panel != nullptr && panel->IsModalOpen())
        return false;
    // The request still counts as acted on when the pointer is over the panel or the location is
    // not in its working state, but nothing is hidden then.
    if ((panel == nullptr || !panel->IsMouseOverPanel()) && m_location->GetState() == cGameForm::kWorking)
        m_location->Hide();
    return true;
}

void cCloseUpFrame::OnCloseClicked(cGameObject*)
{
    m_closeClicked = true;
}
