/*
 * Manages what is shown at the pointer: the engine cursor, a carried item, attached objects, a
 * tooltip and the click penalty. OnInput stores the pointer's place, which Draw uses for the item
 * and Update for the hot cursor. Timed cursors and the penalty share one timer and one kept name;
 * while that name is set, ordinary cursor changes go into it and are shown once the override ends.
 * Update counts the timer down, and EndClickPenalty restores the cursor.
 */
#include "game/panel/cursor_manager.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/win32_application.h"
#include "engine/objects/cursor_set.h"
#include "engine/objects/object_manager.h"
#include "engine/render/graphics.h"
#include "engine/render/scene_resource.h"
#include "engine/sound/sound_player.h"
#include "game/core/game_main_form.h"
#include "game/core/object_animation.h"
#include "game/core/platform_config.h"
#include "game/panel/panel_services.h"

namespace {

constexpr const char* kHotAnimation = "cursor_animation";
// In front of the whole scene.
constexpr float kHotCursorZ = -1700.0f;
// After the panel's other parts.
constexpr int32_t kCursorSort = 10000;

// The engine cursor's name to come back to; a kept name must not be empty, or the override
// would never end.
std::string ShownName()
{
    const std::string& name = GetCursorSet()->GetCurrentName();
    return name.empty() ? "cursor" : name;
}

// A missing game form, diary or diary form reads as a closed journal.
bool IsJournalOpen()
{
    GameMainForm* game = GetGameMainForm();
    cInGameDiary* diary = game != nullptr ? game->GetDiary() : nullptr;
    return diary != nullptr && diary->GetForm() != nullptr && diary->GetForm()->IsOpen();
}

// The pointer's place on the screen, clamped to it.
cVector3 PointerOnScreen()
{
    const cVector3 pointer = GetObjectManager()->GetPointerRay().m_origin;
    const cViewRect view = GetPlatformConfig()->GetViewRect();
    return {std::clamp(pointer.x, 0.0f, static_cast<float>(view.width)),
            std::clamp(pointer.y, 0.0f, static_cast<float>(view.height)), 0.0f};
}

}  // namespace

cCursorManager::cCursorManager(cGameObject* panel)
    : cGameObject("cursor_manager", panel)
    , m_panel(panel)
{
    SetDrawFlag(kDrawForce, true);
    m_penaltySound.AssignSound("click_penalty");
    cResourceHandle cursors;
    cursors.AssignScene("cursors");
    auto* scene = dynamic_cast<cSceneResource*>(cursors.Get());
    const cSceneNode* root = scene != nullptr ? scene->GetRootNode() : nullptr;
    const cSceneNode* node = root != nullptr ? scene->FindNode("hot_animation", root) : nullptr;
    // Every failure here leaves m_hotCursor empty, and the penalty then runs with the engine
    // cursor alone.
    if (scene == nullptr || root == nullptr) {
        ENGINE_LOG(LOG_ERROR, "CursorManager: cursors model not found!");
        return;
    }
    if (node == nullptr) {
        ENGINE_LOG(LOG_ERROR, "CursorManager: the cursors model has no hot_animation");
        return;
    }
    if (cGameObject* hot = CreateObjectFromNode(node, panel)) {
        // Stays hidden until ApplyClickPenalty shows it; its visibility also tells Update and
        // EndClickPenalty that a penalty is on screen.
        hot->SetVisible(false);
        m_hotCursor = hot;
    }
}

cCursorManager::~cCursorManager() = default;

// Moves the attached objects with the pointer and returns false, so it does not claim the input.
// ApplyClickPenalty calls it too, to refresh the stored place.
bool cCursorManager::OnInput()
{
    const cVector3 pointer = PointerOnScreen();
    m_cursorX = pointer.x;
    m_cursorY = pointer.y;
    for (const cObjectRef<cGameObject>& reference : m_attached) {
        cGameObject* object = reference.Get();
        if (object == nullptr)
            continue;
        // Starts from the current world matrix, so that depth, rotation and scale survive and only
        // x and y follow the pointer.
        cMatrix world = object->GetTransform().m_worldMatrix;
        world.m[12] = m_cursorX;
        world.m[13] = m_cursorY;
        object->GetTransform().SetObjectWorldMatrix(world);
    }
    return false;
}

// Puts the middle of the item's mesh at the pointer plus the offset. With the pointer at (400,
// 300), offset (30, -40), scale 0.8 and a mesh centre of (50, 50), the origin goes to (390, 220)
// and the centre to (430, 260). One scale component serves both axes because AttachItem sets all
// three alike.
cMatrix cCursorManager::GetItemWorldMatrix() const
{
    cVector3 centre{0.0f, 0.0f, 0.0f};
    if (const cGSceneMeshNode* node = m_item != nullptr ? m_item->GetMeshNode() : nullptr)
        centre = (node->boundsMin + node->boundsMax) * 0.5f;
    const cVector3 at{m_cursorX + m_itemOffset.x - centre.x * m_itemScale.x,
                      m_cursorY + m_itemOffset.y - centre.y * m_itemScale.x, 0.0f};
    cMatrix world;
    world.MakeScaleTranslation(at, m_itemScale);
    return world;
}

void cCursorManager::Draw()
{
    if (!m_mouseEnabled)
        return;
    if (m_item != nullptr && m_item->GetMeshNode() != nullptr) {
        cGraphics* graphics = GetGraphics();
        // The item is drawn without depth so that the scene cannot cover it; the former setting is
        // put back for whatever is drawn next.
        const bool depth = graphics->IsDepthOn();
        graphics->EnableDepth(false);
        graphics->SetWorldMatrix(GetItemWorldMatrix());
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        m_item->Draw(white);
        graphics->EnableDepth(depth);
    }
    // The pointer now, not the panel's last input pass: over the journal's map the panel takes
    // no input, and the pin's name stayed where the pointer had left the panel.
    if (!m_tooltip.IsEmpty())
        m_tooltip.SetPosition(PointerOnScreen());
}

void cCursorManager::Update(float dt)
{
    // The journal is the exception, because its map shows names through this tooltip.
    if (!GetObjectManager()->GetModalStack().empty() && !IsJournalOpen())
        SetTooltipText(std::wstring());
    cCursorSet* cursors = GetCursorSet();
    for (float& c : cursors->m_color)
        c = 1.0f;
    cursors->PlaceModel();

    // The timer goes on falling when nothing is timed, so EndClickPenalty is called in those
    // updates as well; an empty kept name tells it that there is nothing to restore.
    m_overrideTimer -= dt;
    if (m_overrideTimer < 0.0f)
        EndClickPenalty();
    if (cGameObject* hot = m_hotCursor.Get(); hot != nullptr && hot->IsVisible()) {
        cMatrix world;
        world.MakeTranslation({m_cursorX, m_cursorY, kHotCursorZ});
        hot->GetTransform().SetObjectWorldMatrix(world);
        // Second half of the penalty's end: once the interrupted animation has run out, the hot
        // cursor is hidden, and only then can EndClickPenalty bring the engine cursor back.
        if (m_interruptSent && !IsObjectAnimationPlaying(hot, kHotAnimation)) {
            m_interruptSent = false;
            hot->SetVisible(false);
            EndClickPenalty();
        }
    }
    SetSort(kCursorSort);
    // A request holds for one update, so whoever wants a special cursor has to ask again each
    // time; otherwise it falls back to "cursor".
    if (!m_requestedCursor.empty()) {
        SetCursor(m_requestedCursor);
        m_requestedCursor.clear();
    } else {
        SetCursor("cursor");
    }
    cGameObject::Update(dt);
}

void cCursorManager::SetTooltipText(const std::wstring& text)
{
    m_tooltipText = text;
    m_tooltip.SetText(text, nullptr);
}

// An object already attached is not added twice. It moves to the pointer with the next OnInput.
void cCursorManager::AttachObject(cGameObject* object, const cMatrix&)
{
    if (object == nullptr)
        return;
    for (const cObjectRef<cGameObject>& reference : m_attached)
        if (reference.Get() == object)
            return;
    m_attached.emplace_back(object);
}

// Null drops everything, the carried item included. A given object is taken off alone, and
// references to deleted objects are swept out with it.
void cCursorManager::RemoveAttached(cGameObject* object)
{
    if (object == nullptr) {
        m_item.reset();
        m_attached.clear();
        return;
    }
    std::erase_if(m_attached, [object](const cObjectRef<cGameObject>& reference) {
        return reference.Get() == object || reference.Get() == nullptr;
    });
}

void cCursorManager::RemoveAttachedBelow(cGameObject* root)
{
    std::erase_if(m_attached, [root](const cObjectRef<cGameObject>& reference) {
        cGameObject* object = reference.Get();
        // Deleted objects are tested first, since there is nothing left to ask about their place
        // in the tree.
        return object == nullptr || object->IsInSubtreeOf(root);
    });
}

std::vector<cGameObject*> cCursorManager::GetAttached() const
{
    std::vector<cGameObject*> attached;
    for (const cObjectRef<cGameObject>& reference : m_attached)
        if (cGameObject* object = reference.Get())
            attached.push_back(object);
    return attached;
}

// An empty name is ignored, and of several requests before an update the last one wins.
void cCursorManager::RequestCursor(const std::string& name)
{
    if (!name.empty())
        m_requestedCursor = name;
}

void cCursorManager::SetCursor(const std::string& name)
{
    // A kept name marks a running override. The new name replaces it, so the change shows when the
    // override ends instead of cutting it short.
    if (!m_keptName.empty()) {
        if (!name.empty())
            m_keptName = name;
        return;
    }
    GetCursorSet()->SetCursor(name);
}

// Shows a cursor for some seconds, after which Update ends it through EndClickPenalty. If that
// cursor is already shown, the timer is left as it is.
void cCursorManager::SetCursorTimed(const std::string& name, float seconds)
{
    cCursorSet* cursors = GetCursorSet();
    if (cursors->GetCurrentName() == name)
        return;
    // Kept only once, so that an override on top of another still returns to the ordinary cursor
    // and not to the first override.
    if (m_keptName.empty())
        m_keptName = ShownName();
    cursors->SetCursor(name);
    m_overrideTimer = seconds;
}

void cCursorManager::EnableMouse(bool enabled)
{
    // Remembered so that the end of a penalty does not show a cursor that was switched off
    // meanwhile.
    m_mouseEnabled = enabled;
    GetCursorSet()->Show(enabled);
}

void cCursorManager::ApplyClickPenalty()
{
    // Further clicks neither restart nor lengthen a running penalty. A timed cursor uses the same
    // timer, so it holds off a penalty as well.
    if (m_overrideTimer > 0.0f)
        return;
    GetSoundPlayer()->PlaySound(m_penaltySound, false, 0.0f, 1.0f);
    SetMouseSmoothing(0.1f);
    if (cPanelServices* panel = m_panel.Get() != nullptr ? FindPanelServices(m_panel.Get()) : nullptr)
        panel->PlayOneShotEffect("slowdown_effect");
    cCursorSet* cursors = GetCursorSet();
    // Timed and kept with or without the hot cursor, so that the penalty ends and restores the
    // mouse either way.
    m_overrideTimer = kPenaltyTime;
    if (m_keptName.empty())
        m_keptName = ShownName();
    if (cGameObject* hot = m_hotCursor.Get()) {
        // The hot cursor takes the engine cursor's place, so both are not seen at once.
        cursors->Show(false);
        hot->SetVisible(true);
        PlayObjectAnimation(hot, kHotAnimation);
        m_interruptSent = false;
        OnInput();
    }
}

// Ends in two calls when the hot cursor is visible: the first interrupts its animation, the
// second, made by Update after hiding it, restores the engine cursor. Without a visible hot cursor
// one call does it all. The kept name stays set in between, so the override holds until the end.
void cCursorManager::EndClickPenalty()
{
    if (!m_keptName.empty()) {
        m_overrideTimer = 0.0f;
        SetMouseSmoothing(1.0f);
        cGameObject* hot = m_hotCursor.Get();
        if (hot == nullptr || !hot->IsVisible()) {
            cCursorSet* cursors = GetCursorSet();
            cursors->Show(m_mouseEnabled);
            cursors->SetCursor(m_keptName);
            m_keptName.clear();
        } else if (!m_interruptSent) {
            PlayObjectAnimation(hot, "interrupt");
            PlayObjectAnimationFlagged(hot, kHotAnimation, false);
            // Keeps the updates in between from starting the interrupt over and over, and tells
            // Update to watch for the animation's end.
            m_interruptSent = true;
        }
    }
    GetSoundPlayer()->StopSound(m_penaltySound, 0.0f);
}

// Takes over the item and destroys the one carried before. With offsetLook the item hangs beside
// the pointer at 0.8 of its size; without it, it is centred on the pointer at full size.
void cCursorManager::AttachItem(std::unique_ptr<cModelInstanceHolder> item, bool offsetLook)
{
    m_item = std::move(item);
    m_itemOffset = offsetLook ? cVector3{30.0f, -40.0f, 0.0f} : cVector3{0.0f, 0.0f, 0.0f};
    const float scale = offsetLook ? 0.8f : 1.0f;
    m_itemScale = {scale, scale, scale};
}

// Drops only the carried item; the attached objects go on following the pointer.
void cCursorManager::DetachItem()
{
    m_item.reset();
}
