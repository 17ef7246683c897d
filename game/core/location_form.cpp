/*
 * Runs one game location, either a top-level one or a sub-location opened over its parent.
 * Construction builds the scene objects and helpers from a scene resource, then LoadScenario binds
 * the saved record, registers the objects scripts may use, and starts or resumes the level. After
 * that, SelectState drives appearing, working, disappearing and done, while OnInput and Update
 * feed the logic, sounds, delays and camera. Sub-locations form a chain through m_subLocations and
 * m_parentLocation, and showing, hiding, saving and parking walk it. Fade timing is held in two
 * globals shared by the locations, which zooming changes and ResetZoom restores.
 */
#include "game/core/location_form.h"

#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/win32_application.h"
#include "engine/objects/cheat_manager.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_render_target.h"
#include "engine/objects/loading_thread.h"
#include "engine/objects/object_manager.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/text_manager.h"
#include "engine/sound/sound_player.h"
#include "game/core/character_set_list.h"
#include "game/core/closeup_frame.h"
#include "game/core/delay_manager.h"
#include "game/core/form_list.h"
#include "game/core/game_form_cache.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/ispy_effects_manager.h"
#include "game/core/light_object.h"
#include "game/core/location_graph.h"
#include "game/core/location_sounds.h"
#include "game/core/object_animation.h"
#include "game/core/scene_helpers.h"
#include "game/core/selection_highlighter.h"
#include "game/core/skip_button_form.h"
#include "game/core/sub_location_list.h"
#include "game/scenario/object_path.h"

// Length in seconds of a sub-location's fade, shared by the locations. SelectState copies it into
// m_fadeTime when a fade begins, and the fade updates divide by it, so changing it in mid-fade
// shifts the alpha of the running fade.
float g_subLocationFadeTime = 0.2f;
// Maps seconds since the fade-in began to a value that is divided by g_subLocationFadeTime to give
// alpha. The last value must therefore equal the fade time for the picture to end opaque: 0.2 /
// 0.2 = 1. Change the two globals together.
tFloatKeys g_subLocationFadeCurve = {{0.0f, 0.0f}, {0.2f, 0.2f}};

namespace {

const char kSkipFormName[] = "form_dialog_shadow";

void SetColour(cGameObject* object, float alpha)
{
    object->GetTransform().SetColor(1.0f, 1.0f, 1.0f, alpha);
}

// Null until there is a main form with a panel. The lookups below pass that null on, so their
// callers test the result before use.
cInGamePanel* Panel()
{
    GameMainForm* game = GetGameMainForm();
    return game != nullptr ? game->GetGamePanel() : nullptr;
}

cGameForm* PanelForm()
{
    cInGamePanel* panel = Panel();
    return panel != nullptr ? panel->GetForm() : nullptr;
}

cInGameIspy* IspyManager()
{
    cInGamePanel* panel = Panel();
    return panel != nullptr ? &panel->GetIspyManager() : nullptr;
}

cInGameCursor* CursorManager()
{
    cInGamePanel* panel = Panel();
    return panel != nullptr ? &panel->GetCursorManager() : nullptr;
}

cGameForm* DiaryForm()
{
    GameMainForm* game = GetGameMainForm();
    return game != nullptr && game->GetDiary() != nullptr ? game->GetDiary()->GetForm() : nullptr;
}

cGameForm* HelpForm()
{
    GameMainForm* game = GetGameMainForm();
    return game != nullptr && game->GetHelpManager() != nullptr ? game->GetHelpManager()->GetForm() : nullptr;
}

void ResetPanelSort()
{
    if (cGameForm* panel = PanelForm())
        panel->SetSortRecursive(0);
}

// The pointer ray hits the object's local bounding box.
bool IsCursorOverBounds(cGameObject* object)
{
    if (object == nullptr)
        return false;
    cRay ray = object->GetPointerRay();
    return object->GetTransform().m_localBounds.HitByRay(ray);
}

// A key's press edge, by its scan code.
bool IsKeyPressed(uint32_t scanCode)
{
    return IsKeyCodePressed(scanCode);
}

}  // namespace

// ---- construction -----------------------------------------------------------------------------

cLocationForm::cLocationForm(const std::string& name, cGameObject* parent) : cGameForm(name, parent)
{
    m_activeAreaStars = GetInGameCompanions().MakeActiveAreaStars(this);
    Build(name);
}

// Here the parent's list learns of the form before Build runs. The render target is made after
// Build because Build sets m_renderTarget to null. This constructor also loads the scenario
// itself, whereas the one for a top-level location leaves LoadScenario to its caller.
cLocationForm::cLocationForm(cLocationForm* parent, const std::string& name)
    : cGameForm(name, parent), m_parentLocation(parent)
{
    m_activeAreaStars = GetInGameCompanions().MakeActiveAreaStars(this);
    if (parent->m_subLocations != nullptr)
        parent->m_subLocations->Add(this);
    Build(name);

    // The target is a child of the parent location, beside this form, and stays hidden until a
    // fade moves the form under it. It sits at the nearest z of the scene's merged bounds, or at 0
    // when these are empty, and UpdateView keeps that z when it rewrites the matrix.
    auto* target = new cGameRenderTarget("rt", parent);
    target->SetSort(0);
    target->SetModel("");
    target->SetVisible(false);
    cBoundingBox bounds;
    if (m_sceneRoot != nullptr)
        MergeDescendantBounds(m_sceneRoot, bounds);
    const float z = bounds.IsEmpty() ? 0.0f : bounds.m_min.z;
    target->GetTransform().m_localMatrix.MakeTranslation({0.0f, 0.0f, z});
    target->GetTransform().m_worldDirty = true;
    m_renderTarget = target;
    LoadScenario();
}

void cLocationForm::Build(const std::string& name)
{
    SetPropertyText(GetProperties(), "ignore", "true");

    m_fullscreen = false;
    // An invisible holder for parked objects: ParkChildren moves the form's children under it to
    // take them off the screen without destroying them.
    m_hidden = new cGameObject("hidden", this);
    m_hidden->SetVisible(false);

    const cBoundingBox screen({0.0f, 0.0f, 0.0f}, {1024.0f, 768.0f, 1.0f});
    m_camera.SetSceneBounds(screen);
    m_camera.SetReferenceBox(screen, kIdentityMatrix);
    m_leavingToRoot = false;
    m_closeInstantly = false;
    m_renderTarget = nullptr;
    m_exitToRoot = false;

    cResourceHandle sceneHandle;
    sceneHandle.AssignScene(name);
    auto* scene = dynamic_cast<cSceneResource*>(sceneHandle.Get());
    if (scene == nullptr)
        ENGINE_LOG(3, "missing location scene: %s", name.c_str());

    // The node is looked up by the doubled name first, so a location "attic" asks for
    // "attic/attic". If there is none, the first child of the scene's root is used. With neither,
    // m_logic and most other helpers are not created, which is why so many methods here test them
    // for null.
    const cSceneNode* node = scene != nullptr ? scene->FindNode(name + "/" + name, nullptr) : nullptr;
    if (node == nullptr && scene != nullptr) {
        const cSceneNode* root = scene->GetRootNode();
        if (root != nullptr && root->GetChildCount() > 0)
            node = &root->GetChild(0);
    }
    if (node != nullptr) {
        m_subLocations = std::make_unique<cSubLocationList>(this);
        m_characterSets = std::make_unique<cCharacterSetList>(this);
        m_logic = std::make_unique<cGameLogic>(this);

        m_sceneRoot = CreateObjectFromNode(node, this);
        if (m_sceneRoot != nullptr) {
            cMatrix& local = m_sceneRoot->GetTransform().m_localMatrix;
            local.MakeIdentity();
            // Element 10 is the z scale, so the scene's depth is pressed to a tenth: an object at
            // z 50 inside the scene lies at 5 in the location. Width and height keep their size.
            local.m[10] = 0.1f;
            m_sceneRoot->GetTransform().m_worldDirty = true;
        }

        // The skip form is shared through the main form's list. The first location to find it
        // missing creates it and keeps it in m_skipForm, while later ones find it listed and
        // create nothing, so code using m_skipForm has to allow for null.
        GameMainForm* game = GetGameMainFormForBuild();
        cFormList* forms = game != nullptr ? game->GetFormList() : nullptr;
        if (forms != nullptr && forms->Find(kSkipFormName) == nullptr) {
            cResourceHandle skipScene;
            skipScene.AssignScene(kSkipFormName);
            auto* skip = dynamic_cast<cSceneResource*>(skipScene.Get());
            const cSceneNode* skipRoot = skip != nullptr ? skip->GetRootNode() : nullptr;
            if (skipRoot != nullptr && skipRoot->GetChildCount() > 0) {
                m_skipForm = new cSkipButtonForm(kSkipFormName, this);
                m_skipForm->LoadFromNode(skipRoot->GetChild(0));
                forms->Add(m_skipForm);
            }
        }

        SetClickEnabledTree(this, false);
        SetEnabled(true);

        m_delayManager = std::make_unique<cDelayManager>(this);
        m_sounds = std::make_unique<cLocationSounds>(this);
        // Lists the names of the enclosing locations from the nearest outwards. For "c" opened
        // from "b", itself opened from "a", the graph receives {"b", "a"}; a top-level location
        // passes an empty list.
        std::vector<std::string> openers;
        for (const cLocationForm* up = m_parentLocation; up != nullptr; up = up->m_parentLocation)
            openers.push_back(up->GetName());
        m_graph = std::make_unique<cLocationGraph>(GetName(), std::move(openers));

        if (m_sceneRoot != nullptr) {
            std::vector<cGameObject*> ispy;
            FindChildrenByProperty(m_sceneRoot, ispy, "ispy", "true");
            for (cGameObject* object : ispy)
                m_ispyItems.push_back(IspyItemQuery::Build(object, this));
        }

        m_highlighter = std::make_unique<cSelectionHighlighter>(this);
        if (m_sceneRoot != nullptr)
            m_highlighter->Collect(m_sceneRoot);
    } else if (scene != nullptr) {
        ENGINE_LOG(2, "location scene %s has no node: the location has no scene or logic", name.c_str());
    }

    // Made outside the branch above, so the effects manager exists even for a location without a
    // scene node, and Show and SelectState use it without a null test.
    m_ispyEffects = new cIspyEffectsManager(this);
    m_frameStarted = false;
    m_zeroNextDt = false;
    // Besides the camera, this puts the shared fade globals back to 0.2 seconds, so building a
    // location ends any longer zoom timing. Show asks for the zoom after construction for that
    // reason.
    ResetZoom();
    SetSortRecursive(0);
    if (cWin32Application* application = GetApplication())
        application->ResetFrameTimer();
}

cLocationForm::~cLocationForm()
{
    // The record is the current player's: a player deleted or loaded since took it along.
    m_profile = BoundRecord();
    // A top-level location saves its sub-locations along with itself through SaveState, so a
    // sub-location does not save on its own here. The flag keeps a location that was already saved
    // by SaveBeforeDelete from being saved twice.
    if (m_parentLocation == nullptr && !m_savedBeforeDelete)
        SaveBeforeDelete();
    // The cursor must not keep objects that die with the location.
    if (cInGameCursor* cursor = CursorManager())
        cursor->RemoveAttachedBelow(this);
    // Unless a newer form of this location has bound the record to itself.
    if (m_profile != nullptr && m_profile->GetRoot() == m_sceneRoot)
        m_profile->Unbind();
    // The helpers were built with a pointer to this form, so they are released here, before the
    // base destructor runs and while the form is still whole. The logic goes before the sounds and
    // the delay manager.
    m_highlighter.reset();
    m_ispyItems.clear();
    m_scriptables.clear();
    m_activeAreaStars.reset();
    m_closeUpFrame.reset();
    m_subLocations.reset();
    m_characterSets.reset();
    m_logic.reset();
    m_graph.reset();
    m_sounds.reset();
    m_delayManager.reset();
}

// ---- scenario ---------------------------------------------------------------------------------

bool cLocationForm::LoadScenario()
{
    // Binds the record, registers scriptable objects, loads the scenario and starts it, in that
    // order. The record comes first because AddScriptable writes aliases into it, and the objects
    // come before the logic loads because AddScriptable also hands them to the logic. Returns
    // false if there is no logic or its scenario fails to load.
    if (m_logic == nullptr) {
        ENGINE_LOG(2, "location %s has no scene node: no scenario to load", GetName().c_str());
        return false;
    }
    m_profile = nullptr;
    // With no current player m_profile stays null, and the level then starts afresh without a
    // saved state.
    if (cGameProfile* profile = GetCurrentGameProfile()) {
        m_profile = &profile->GetLocationProfile(GetName());
        m_profile->SetLocation(this, m_sceneRoot);
        if (m_parentLocation != nullptr)
            m_profile->m_parentLocation = m_parentLocation->GetName();
    }
    m_closeUpFrame = std::make_unique<cCloseUpFrame>(this);

    // An empty path means the scene root, so its direct children become scriptable whatever their
    // properties say. The walk that follows adds deeper objects whose "scriptable" property is
    // "true".
    AddParentItem("");
    if (m_sceneRoot != nullptr)
        CollectScriptables(m_sceneRoot);

    if (!m_logic->LoadScenario())
        return false;
    StartScenario();
    // StartScenario may already have run Update(0), which sets these flags. Clearing them lets the
    // first real frame count as the first one in Update.
    m_frameStarted = false;
    m_zeroNextDt = false;
    return true;
}

// Without a record the level simply starts. With one, the order matters: the logic resumes first,
// then the recorded object state is replayed onto the scene, then the sub-location that was open
// is created and marked open. A false result from ResumeOrStartLevel skips the replay and the
// rest.
void cLocationForm::StartScenario()
{
    if (m_profile == nullptr) {
        m_logic->StartLevel();
        return;
    }
    if (!m_logic->ResumeOrStartLevel())
        return;
    m_profile->Replay(m_sceneRoot);
    if (GameMainForm* game = GetGameMainFormForBuild())
        if (cGameFormCache* cache = game->GetFormCache())
            cache->HideMinigameForms();
    if (!m_profile->m_subLocation.empty())
        if (cLocationForm* open = m_subLocations->GetOrCreate(m_profile->m_subLocation))
            m_subLocations->SetOpen(open);
    GetObjectManager()->RefreshFlags(this);
    // A step of zero seconds brings the view and helpers in line with the replayed state without
    // letting game time pass.
    Update(0.0f);
}

void cLocationForm::CollectScriptables(cGameObject* object)
{
    for (const auto& child : object->GetChildren()) {
        if (GetPropertyValue(child->GetProperties(), "scriptable") == "true")
            AddScriptable(child.get());
        CollectScriptables(child.get());
    }
}

void cLocationForm::AddParentItem(const std::string& path)
{
    cGameObject* object = path.empty() ? m_sceneRoot : FindObject(path);
    if (object == nullptr) {
        ENGINE_LOG(0, "AddParentItem:: Object %s wasn't found", path.c_str());
        return;
    }
    // Registering may not change the children, but a copy costs little and is safe.
    std::vector<cGameObject*> children;
    for (const auto& child : object->GetChildren())
        children.push_back(child.get());
    for (cGameObject* child : children)
        AddScriptable(child);
}

// Makes an object reachable for scripts: it is marked, listed, given to the logic and, when a
// record is bound, entered there by name with its path from the scene root. Aliases are keyed by
// the bare name, so of two objects with the same name the one registered later replaces the
// earlier alias.
void cLocationForm::AddScriptable(cGameObject* object)
{
    SetPropertyText(object->GetProperties(), "scriptable", "true");
    // Registered once: the scene root's children are marked before the marked ones are collected.
    if (std::find(m_scriptables.begin(), m_scriptables.end(), object) != m_scriptables.end())
        return;
    m_scriptables.push_back(object);
    if (m_logic != nullptr)
        m_logic->AddParentItem(object);
    if (m_profile == nullptr)
        return;
    std::string path;
    if (!GetPath(object, path)) {
        ENGINE_LOG(0, "ENGINE_VERIFY FAILED: GetPath(obj, fullname)");
        path.clear();
    }
    m_profile->m_aliases[object->GetName()] = path;
}

// ---- paths ------------------------------------------------------------------------------------

cGameObject* cLocationForm::FindObject(const std::string& path)
{
    // The full resolver handles paths that name other forms. FindScriptable takes over when it
    // found no form but the path's owner is this location.
    cObjectPath resolved;
    resolved.Resolve(GetName(), path);
    // A location outside the current tree (being built, or not current) still finds its own.
    if (resolved.m_form == nullptr && resolved.m_owner == GetName())
        return FindScriptable(resolved.m_path);
    return resolved.m_object;
}

bool cLocationForm::GetPath(const cGameObject* object, std::string& path) const
{
    path.clear();
    if (m_sceneRoot == nullptr || object == nullptr)
        return false;
    return GetObjectPath(m_sceneRoot, object, path);
}

cGameObject* cLocationForm::FindChildByPath(cGameObject* root, const std::string& path) const
{
    return FindObjectByDottedPath(path, root);
}

cGameObject* cLocationForm::FindScriptable(const std::string& path)
{
    // The part before the first dot picks a scriptable object by name and the rest is searched
    // below it: "box.lid" finds "box", then "lid" under it. "box" and "box." both return the
    // object itself. The first live match decides, so if "lid" is not below it, a second "box" is
    // not tried. When no scriptable has that first name, the whole path is searched from the scene
    // root.
    const size_t dot = path.find('.');
    const std::string first = path.substr(0, dot);
    for (const cObjectRef<cGameObject>& ref : m_scriptables) {
        cGameObject* object = ref.Get();
        if (object == nullptr || object->GetName() != first)
            continue;
        if (dot == std::string::npos || dot + 1 == path.size())
            return object;
        return FindChildByPath(object, path.substr(dot + 1));
    }
    return m_sceneRoot != nullptr ? FindChildByPath(m_sceneRoot, path) : nullptr;
}

// Appends to out without clearing it. A dotted name is a path and adds at most one object, while a
// plain name adds the registered objects that bear it, so several may come back. Unregistered
// objects are not found by a plain name.
void cLocationForm::FindObjectsByName(const std::string& name, std::vector<cGameObject*>& out)
{
    if (name.find('.') != std::string::npos) {
        if (cGameObject* object = FindObject(name))
            out.push_back(object);
        return;
    }
    for (const cObjectRef<cGameObject>& ref : m_scriptables)
        if (cGameObject* object = ref.Get(); object != nullptr && object->GetName() == name)
            out.push_back(object);
}

std::vector<cGameObject*> cLocationForm::GetScriptables() const
{
    // The references can outlive their objects, so those that no longer resolve are left out and
    // the result may be shorter than the list.
    std::vector<cGameObject*> live;
    for (const cObjectRef<cGameObject>& ref : m_scriptables)
        if (cGameObject* object = ref.Get())
            live.push_back(object);
    return live;
}

bool cLocationForm::FindIspyItem(const std::string& objectName, IspyItemQuery& out) const
{
    for (const IspyItemQuery& item : m_ispyItems) {
        if (item.object.Get() != nullptr && item.object->GetName() == objectName) {
            out = item;
            return true;
        }
    }
    return false;
}

std::wstring cLocationForm::GetObjectText(const std::string& objectName) const
{
    return GetTextManager()->FindPhrase("default", GetName(), objectName);
}

cScriptLocation* cLocationForm::FindTreeForm(const std::string& name)
{
    if (name == GetName())
        return this;
    return m_subLocations != nullptr ? m_subLocations->Find(name) : nullptr;
}

cScenarioManager* cLocationForm::GetScenarioManager()
{
    return m_logic != nullptr ? &m_logic->GetScenarioManager() : nullptr;
}

std::unique_ptr<cScriptDelayManager> cLocationForm::MakeDelayManager()
{
    // The caller owns the result. It is separate from m_delayManager, which serves the form's own
    // fades.
    return std::make_unique<cDelayManager>(this);
}

// ---- cursor and inventory ---------------------------------------------------------------------

void cLocationForm::AddInventoryItem(cInventoryItemDesc desc)
{
    // The item starts its flight from the centre of the object clicked last: bounds from x 10 to
    // 30 give a local centre of 20, which the object's world matrix then places in the scene. With
    // no clicked object the start stays the identity and m_fly stays false.
    desc.m_start = kIdentityMatrix;
    desc.m_fly = false;
    if (cGameObject* clicked = m_logic != nullptr ? m_logic->GetLastClickedObject() : nullptr) {
        cTransformNode& node = clicked->GetTransform();
        const cBoundingBox& box = node.m_localBounds;
        cMatrix centre;
        centre.MakeTranslation({(box.m_min.x + box.m_max.x) * 0.5f, (box.m_min.y + box.m_max.y) * 0.5f,
                                (box.m_min.z + box.m_max.z) * 0.5f});
        desc.m_start = centre * node.m_worldMatrix;
        desc.m_fly = true;
    }
    if (cInGamePanel* panel = Panel())
        panel->GetInventory().AddItem(desc);
}

namespace {

// The object's name prefixed by its ancestors' below the current location, joined with ".".
std::string CursorPath(cGameObject* object)
{
    // The climb stops at the game's current location, not at the form that was asked, so an object
    // in a sub-location carries that sub-location's name too: "key" under "scene" in "closet"
    // becomes "closet.scene.key". Without a current location it climbs to the top of the tree.
    GameMainForm* game = GetGameMainForm();
    cGameObject* stop = game != nullptr ? game->GetLocation() : nullptr;
    std::string path = object->GetName();
    for (cGameObject* up = object->GetParent(); up != nullptr && up != stop; up = up->GetParent())
        path = up->GetName() + "." + path;
    return path;
}

}  // namespace

// Adds the object's cursor path to the profile's list (unless listed) or removes it, and
// attaches or drops the object; nothing for a path that finds no object.
void cLocationForm::SetCarried(const std::string& path, bool carried)
{
    cGameObject* object = FindObject(path);
    if (object == nullptr)
        return;
    const std::string cursorPath = CursorPath(object);
    if (cGameProfile* profile = GetCurrentGameProfile()) {
        auto& list = profile->m_panelAttachments.paths;
        const bool listed = std::find(list.begin(), list.end(), cursorPath) != list.end();
        if (carried && !listed)
            list.push_back(cursorPath);
        else if (!carried)
            list.erase(std::remove(list.begin(), list.end(), cursorPath), list.end());
    }
    cInGameCursor* cursor = CursorManager();
    if (cursor == nullptr)
        return;
    if (carried)
        cursor->AttachObject(object, object->GetTransform().m_worldMatrix);
    else
        cursor->RemoveAttached(object);
}

void cLocationForm::AttachToCursor(const std::string& path)
{
    SetCarried(path, true);
}

void cLocationForm::DetachFromCursor(const std::string& path)
{
    if (!path.empty())
        SetCarried(path, false);
}

// ---- queries ----------------------------------------------------------------------------------

bool cLocationForm::IsInputActive() const
{
    // True when this pass's input reached the form, the form is working and no sub-location lies
    // over it. m_inputSeen is cleared by OnInputBegin and set by OnInput before the tests for
    // blocked input, so input that is blocked further on still counts as seen.
    return m_inputSeen && m_state == kWorking && (m_subLocations == nullptr || m_subLocations->GetOpen() == nullptr);
}

bool cLocationForm::ScriptsMustWait() const
{
    if (m_subLocations != nullptr && m_subLocations->GetOpen() != nullptr)
        return true;
    GameMainForm* game = GetGameMainForm();
    return game != nullptr && game->IsLocationInputBlocked();
}

bool cLocationForm::IsTopModal(const cGameObject* object) const
{
    // With no modal object open, the answer is true for whatever object is asked about.
    cGameObject* top = GetObjectManager()->GetModalTop();
    return top == nullptr || top == object;
}

double cLocationForm::GetElapsedTime()
{
    return m_profile != nullptr ? m_profile->m_elapsed : 0.0;
}

void cLocationForm::StartFade(cGameObject* object, bool fadeIn, int flag, float duration)
{
    if (m_delayManager != nullptr)
        m_delayManager->StartFade(object, fadeIn, flag != 0, duration);
}

void cLocationForm::CancelFade(cGameObject* object)
{
    if (m_delayManager != nullptr)
        m_delayManager->CancelFade(object);
}

bool cLocationForm::IsClickedThisFrame() const
{
    return m_logic != nullptr && m_logic->IsClickedThisFrame();
}

const std::string& cLocationForm::GetClickedPath() const
{
    return m_logic != nullptr ? m_logic->GetClickedPath() : cScriptLocation::GetClickedPath();
}

bool cLocationForm::IsLensShown() const
{
    return m_logic != nullptr && m_logic->IsLensShown();
}

void cLocationForm::SetClickUsed()
{
    if (m_logic != nullptr)
        m_logic->SetClickUsed(true);
}

void cLocationForm::AddEventWaiter(cEventCmd* command)
{
    if (m_logic != nullptr)
        m_logic->AddEventWaiter(command);
}

void cLocationForm::RemoveEventWaiter(cEventCmd* command)
{
    if (m_logic != nullptr)
        m_logic->RemoveEventWaiter(command);
}

void cLocationForm::RaiseEvent(const std::string& name)
{
    if (m_logic != nullptr)
        m_logic->RaiseEvent(name);
}

void cLocationForm::ResetEvent(const std::string& name)
{
    if (m_logic != nullptr)
        m_logic->ResetEvent(name);
}

void cLocationForm::SetIdlePeriod(float seconds)
{
    if (m_logic != nullptr)
        m_logic->SetIdlePeriod(seconds);
}

void cLocationForm::AddIdleAnimation(const std::string& name, float weight)
{
    if (m_logic != nullptr)
        m_logic->AddIdleAnimation(name, weight);
}

std::string cLocationForm::GetOpenSubLocationName() const
{
    // A sub-location that is already fading out counts as closed, as does an open one once
    // m_leavingToRoot is set; both give an empty name.
    cLocationForm* open = m_subLocations != nullptr ? m_subLocations->GetOpen() : nullptr;
    if (open == nullptr || m_leavingToRoot || open->GetState() == kDisappear)
        return std::string();
    return open->GetName();
}

bool cLocationForm::GetEntryObjectName(std::string& name) const
{
    // Entry objects belong to the way-finding graph, which the location does not hold yet.
    name.clear();
    return false;
}

// ---- saved state ------------------------------------------------------------------------------

LocationFormProfile* cLocationForm::BoundRecord() const
{
    // Gives the bound record if the current player still holds it, otherwise null. m_profile is
    // compared by address and not read through, since its record may be gone. Use the result in
    // place of m_profile after a player may have changed.
    cGameProfile* profile = GetCurrentGameProfile();
    if (profile == nullptr || m_profile == nullptr)
        return nullptr;
    // Looked up by name, as the map does: the pointer may be a freed record.
    LocationFormProfile* record = profile->FindLocationProfile(GetName());
    return record == m_profile ? record : nullptr;
}

// Closing forms are brought to their end before the state is written, so that nothing is saved
// halfway through a fade. The flag is set first and holds even when SaveState returns false, so
// the destructor does not try again.
bool cLocationForm::SaveBeforeDelete()
{
    m_savedBeforeDelete = true;
    if (m_subLocations != nullptr)
        m_subLocations->HideDisappearing();
    if (GameMainForm* game = GetGameMainForm())
        if (cFormList* forms = game->GetFormList())
            forms->FinishClosing();
    return SaveState();
}

// Parked children go back under the form first, so the state is taken from the normal object tree.
// The lone early return comes before DetachAll, which keeps the detach and attach calls paired.
bool cLocationForm::SaveState()
{
    ParkChildren(false, {});
    cGameProfile* profile = GetCurrentGameProfile();
    m_profile = BoundRecord();
    if (profile == nullptr || m_profile == nullptr)
        return false;
    profile->StoreLocationEntry(*this);
    // The sub-locations are taken out while this location's threads and emitters are saved, then
    // put back and saved as locations of their own.
    if (m_subLocations != nullptr)
        m_subLocations->DetachAll();
    if (m_logic != nullptr)
        profile->SaveThreadState(GetName(), m_logic->GetScenarioManager());
    m_profile->SaveEmitterStates();
    if (m_subLocations != nullptr) {
        m_subLocations->AttachAll();
        m_subLocations->SaveAll();
    }
    if (m_parentLocation == nullptr)
        if (cInGamePanel* panel = Panel())
            panel->SaveHintState();
    return true;
}

// ---- showing and hiding -----------------------------------------------------------------------

void cLocationForm::Show()
{
    // Sets up the surroundings before the base Show and the location's own helpers after it. A
    // sub-location with "ispy" in its name asks its parent to zoom, since the click that opened it
    // was recorded by the parent's logic. That comes before the base Show, so a fade begun from
    // there on reads the longer time.
    PlayAnimation("start");
    PlayMotion("start");
    if (m_parentLocation != nullptr && GetName().find("ispy") != std::string::npos)
        m_parentLocation->BeginZoomTransition();
    if (GetName() == "dollhouse") {
        cGameForm* diary = DiaryForm();
        cGameProfile* profile = GetCurrentGameProfile();
        const bool wasOpen = diary != nullptr && diary->IsOpen();
        if (wasOpen)
            diary->Hide();
        // Remembers as "1" or "0" in the player's variables whether the diary was open, so that
        // Hide can bring it back when this location is left.
        if (profile != nullptr)
            profile->GetVariable("dollhouse.__diary_was_visible").assign(1, wasOpen ? '1' : '0');
    }
    if (cInGameIspy* ispy = IspyManager())
        ispy->OnFind(this, false);
    if (m_parentLocation == nullptr) {
        if (cGameForm* panel = PanelForm())
            panel->SetEnabled(true);
        GameMainForm* game = GetGameMainForm();
        if (cGameForm* dialog = game != nullptr && game->GetDialogManager() != nullptr
                                    ? game->GetDialogManager()->GetForm()
                                    : nullptr) {
            dialog->MoveInParent(false);
            cMatrix world = dialog->GetTransform().m_worldMatrix;
            // Element 14 is the z position. The dialog is placed at this depth in world space,
            // after it has been moved within its parent, whatever its parents' transforms are.
            world.m[14] = -1050.0f;
            dialog->GetTransform().SetObjectWorldMatrix(world);
            dialog->Show();
        }
        if (cGameForm* help = HelpForm())
            help->Show();
    }
    cGameForm::Show();

    if (m_sounds != nullptr)
        m_sounds->Restore();
    if (m_closeUpFrame != nullptr)
        m_closeUpFrame->Reset();
    cResourceHandle splash;
    splash.AssignSound("splash_screen_sounds");
    GetSoundPlayer()->StopSound(splash, 0.5f);

    // The parent's close button is switched off before this form's own is looked up and enabled,
    // so the pair do not take clicks together. The button may sit at either of two depths in the
    // frame, so both paths are tried; with neither, m_closeButton stays null and Update skips it.
    m_closeButton = nullptr;
    if (m_parentLocation != nullptr)
        SetCloseButtonOfParent(false);
    m_closeButton = FindObject("frame.close");
    if (m_closeButton == nullptr)
        m_closeButton = FindObject("frame.frame.close");
    if (m_closeButton != nullptr)
        m_closeButton->SetEnabled(true);

    if (m_logic != nullptr)
        m_logic->OnShow();
    // A sub-location restored as open is shown along with its parent and put straight into the
    // working state, without a fade. Its own Show does the same for one open inside it, so a whole
    // chain comes back.
    if (cLocationForm* open = m_subLocations != nullptr ? m_subLocations->GetOpen() : nullptr) {
        open->Show();
        if (open->GetState() != kDisappear)
            open->SelectState(kWorking);
    }
    m_ispyEffects->Reset();
    if (m_sceneRoot != nullptr)
        m_ispyEffects->Collect(m_sceneRoot);
    if (m_logic != nullptr)
        m_logic->OnLocationEnter(this);
}

// Called for sub-locations: Show switches the parent's button off and Hide switches it on again.
// It tries the same two frame depths as Show does for the form's own button.
void cLocationForm::SetCloseButtonOfParent(bool enabled)
{
    cGameObject* close = FindObject("parent.frame.close");
    if (close == nullptr)
        close = FindObject("parent.frame.frame.close");
    if (close != nullptr)
        close->SetEnabled(enabled);
}

// Does nothing unless the location's search is complete, so Hide can call it for each location on
// the open chain. The player's record is marked before the manager reacts to the end of the
// search.
void cLocationForm::FinishIspySearch(cLocationForm* location)
{
    cInGameIspy* ispy = IspyManager();
    if (ispy == nullptr)
        return;
    if (ispy->IsSearchComplete(location)) {
        if (cGameProfile* profile = GetCurrentGameProfile())
            profile->IspyFinished(location->GetName());
        ispy->OnSearchComplete(location);
    }
}

// Starts leaving the location. The order is: the zoom, the diary and the panel, then the logic
// from the innermost open sub-location outwards, then the base Hide, and last the searches, fades
// and buttons.
void cLocationForm::Hide()
{
    if (m_highlighter != nullptr)
        m_highlighter->ClearSelection();
    // Restores the 0.2 second fade before the form can enter kDisappear, so a sub-location opened
    // with the 1.5 second zoom still closes quickly. This runs even for a repeated call, which the
    // next test then ends.
    if (m_parentLocation != nullptr)
        m_parentLocation->ResetZoom();
    if (m_state == kDisappear)
        return;

    cGameProfile* profile = GetCurrentGameProfile();
    if (GetName() == "dollhouse") {
        if (profile != nullptr) {
            std::string& wasVisible = profile->GetVariable("dollhouse.__diary_was_visible");
            if (wasVisible == "1") {
                if (cGameForm* diary = DiaryForm())
                    diary->Show();
                // Cleared once used, so hiding again does not reopen the diary.
                wasVisible.assign(1, '0');
            }
        }
    } else if (cGameForm* diary = DiaryForm(); diary != nullptr && diary->IsOpen()) {
        // The diary skips its own closing fade and goes straight to done. The record notes that it
        // was open.
        diary->Hide();
        diary->SelectState(kDone);
        if (profile != nullptr)
            profile->m_diaryOpen = true;
    }

    if (cInGamePanel* panel = Panel()) {
        panel->GetCursorManager().EndClickPenalty();
        panel->GetHint().Reset();
    }
    // A close-up still open as its location goes (a quit, a switch) is left with it, innermost
    // first: its puzzles keep their state as when it closes.
    std::vector<cLocationForm*> open;
    // Collects the open chain from outside in; the loop below walks it backwards. The last test
    // ends the loop should a location's list name that same location as open.
    for (cLocationForm* sub = this; sub->m_subLocations != nullptr && sub->m_subLocations->GetOpen() != nullptr &&
                                    sub->m_subLocations->GetOpen() != sub;)
        open.push_back(sub = sub->m_subLocations->GetOpen());
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if ((*it)->m_logic != nullptr)
            (*it)->m_logic->OnLocationLeave(*it);
    if (m_logic != nullptr)
        m_logic->OnLocationLeave(this);
    cGameForm::Hide();

    for (cLocationForm* location = this; location != nullptr;
         location = location->m_subLocations != nullptr ? location->m_subLocations->GetOpen() : nullptr) {
        FinishIspySearch(location);
        if (cInGameIspy* ispy = IspyManager())
            ispy->CloseSearch(location);
        // Running fades are brought to their end down the open chain, so no object is left half
        // transparent when the location is next shown.
        if (location->m_delayManager != nullptr)
            location->m_delayManager->FinishAll();
    }

    if (m_logic != nullptr)
        m_logic->ClearSelection();
    if (m_sounds != nullptr)
        m_sounds->Leave();

    // Leaving straight to the root closes the open sub-location at each level above, not just this
    // one.
    if (m_parentLocation != nullptr && m_renderTarget != nullptr && m_exitToRoot)
        for (cLocationForm* up = m_parentLocation; up != nullptr; up = up->m_parentLocation)
            if (up->m_subLocations != nullptr)
                up->m_subLocations->Close(false);

    if (m_parentLocation != nullptr)
        SetCloseButtonOfParent(true);

    if (cGameForm* help = HelpForm()) {
        // For a sub-location the help form is hidden and shown again, as the parent stays on
        // screen; for a top-level location it stays hidden.
        help->Hide();
        if (m_parentLocation != nullptr)
            help->Show();
    }
}

// ---- states -----------------------------------------------------------------------------------

void cLocationForm::MoveUnderRenderTarget(bool under)
{
    // While a sub-location fades, the form hangs under its render target, so one colour on the
    // target's quad fades the whole picture. Afterwards the form goes back beside the target and
    // the target is hidden. Top-level locations have no target and return at once.
    if (m_renderTarget == nullptr)
        return;
    if (under) {
        SetParent(m_renderTarget, true);
        SetPropertyText(m_renderTarget->GetProperties(), "force", "true");
        m_renderTarget->SetVisible(true);
    } else {
        SetParent(m_renderTarget->GetParent(), true);
        SetPropertyText(m_renderTarget->GetProperties(), "force", "false");
        m_renderTarget->SetVisible(false);
    }
    ResetPanelSort();
}

// Selecting the present state again just refreshes the view, so entry actions such as starting the
// fade are not repeated.
void cLocationForm::SelectState(int32_t state)
{
    if (state == m_state) {
        UpdateView(0.0f);
        return;
    }
    // The request is used up by the next change of state: whatever was asked for becomes kDone,
    // which leaves out the fade.
    if (m_closeInstantly) {
        m_closeInstantly = false;
        state = kDone;
    }
    cGameForm::SelectState(state);
    const bool sub = m_parentLocation != nullptr && m_renderTarget != nullptr;
    switch (state) {
    case kAppear:
        if (sub) {
            MoveUnderRenderTarget(true);
            m_fadeTime = g_subLocationFadeTime;
            // With "skip_fade" the target starts opaque, and the zero time makes UpdateAppear pass
            // straight to the base form. Otherwise it starts at alpha 0 so that nothing flashes up
            // before the first step.
            if (GetPropertyValue(GetProperties(), "skip_fade") == "true")
                m_fadeTime = 0.0f;
            SetColour(m_renderTarget, m_fadeTime == 0.0f ? 1.0f : 0.0f);
            m_renderTarget->SetQuadColour();
        }
        break;
    case kDisappear:
        if (sub) {
            MoveUnderRenderTarget(true);
            m_fadeTime = g_subLocationFadeTime;
            SetColour(m_renderTarget, 1.0f);
            m_renderTarget->SetQuadColour();
            // A full-screen sub-location has the locations under it parked. They must return
            // before the fade begins, or there would be nothing to see behind the fading picture.
            if (m_fullscreen)
                ParkAncestors(false);
        } else {
            // Top-level locations do not fade here; this is a delay of one second that
            // UpdateDisappear counts down.
            m_fadeTime = 1.0f;
        }
        break;
    case kWorking:
        if (sub)
            MoveUnderRenderTarget(false);
        PlayAnimation("main");
        PlayObjectAnimationFlagged(this, "main", true);
        PlayAnimation("main_not_looped");
        m_ispyEffects->StartEmitters();
        m_deleteOnClose = false;
        if (m_fullscreen)
            ParkAncestors(true);
        break;
    case kDone:
        if (sub)
            MoveUnderRenderTarget(false);
        // Repeats the unparking for a form that reaches kDone without passing through kDisappear,
        // as m_closeInstantly makes it do. If nothing is parked the call changes nothing.
        if (m_fullscreen)
            ParkAncestors(false);
        if (m_activeAreaStars != nullptr)
            m_activeAreaStars->RemoveKind(1);
        break;
    default:
        break;
    }
    // UpdateView chooses between form and target by m_state, so it must run again after the
    // change; otherwise the view would sit on the wrong one until the next Update.
    UpdateView(0.0f);
}

bool cLocationForm::UpdateAppear(float dt)
{
    if (m_parentLocation == nullptr || m_renderTarget == nullptr || m_fadeTime <= 0.0f)
        return cGameForm::UpdateAppear(dt);
    m_fadeTime -= dt;
    float alpha = 1.0f;
    // With the zoom timing, the curve is still at 0 after 0.8 seconds, so alpha is 0 / 1.5 = 0,
    // and at 1.5 seconds it is 1.5 / 1.5 = 1. The clamp catches the last step, which runs past the
    // end, and the test avoids dividing by zero.
    if (g_subLocationFadeTime > 0.0f)
        alpha = std::clamp(
            EvaluateFloatKeys(g_subLocationFadeCurve, g_subLocationFadeTime - m_fadeTime) / g_subLocationFadeTime, 0.0f,
            1.0f);
    SetColour(m_renderTarget, alpha);
    m_renderTarget->SetQuadColour();
    // Landing on exactly 0 is not yet the end; the next call then takes the branch above to the
    // base form.
    return m_fadeTime < 0.0f;
}

bool cLocationForm::UpdateDisappear(float dt)
{
    if (m_parentLocation != nullptr && m_renderTarget != nullptr) {
        m_fadeTime -= dt;
        // Fading out is linear and does not use the curve: 0.05 seconds left of 0.2 gives alpha
        // 0.25.
        const float alpha =
            g_subLocationFadeTime > 0.0f ? std::clamp(m_fadeTime / g_subLocationFadeTime, 0.0f, 1.0f) : 0.0f;
        SetColour(m_renderTarget, alpha);
        m_renderTarget->SetQuadColour();
        if (m_fadeTime >= 0.0f)
            return false;
        return cGameForm::UpdateDisappear(dt);
    }
    GameMainForm* game = GetGameMainForm();
    // A playing "disappear" animation replaces the one-second wait: the timer is zeroed, so the
    // location ends on the first call after the animation stops. Without the animation the timer
    // runs down first.
    if (game != nullptr && game->IsAnimationPlaying("disappear")) {
        m_fadeTime = 0.0f;
        return false;
    }
    if (m_fadeTime > 0.0f) {
        m_fadeTime -= dt;
        return false;
    }
    return true;
}

// ---- input and update -------------------------------------------------------------------------

void cLocationForm::OnInputBegin()
{
    m_inputSeen = false;
}

// The form's pass over input. The early returns are ordered by what must still happen: a form that
// is not working, or a loading form still disappearing, leaves everything alone, while blocked
// input or an open movie comes after the click flag and the light have been reset.
bool cLocationForm::OnInput()
{
    if (m_state != kWorking)
        return false;
    if (cGameForm* loading = cLoadingThread::GetLoadingForm(); loading != nullptr && loading->GetState() == kDisappear)
        return false;
    m_inputSeen = true;

    if (GetCheatManager()->IsEnabled()) {
        if (IsKeyPressed(0x40))
            BeginZoomTransition();
        if (IsKeyPressed(0x41))
            ResetZoom();
        if (IsKeyPressed(0x32))
            if (cGameProfile* profile = GetCurrentGameProfile())
                profile->GetVariable("global.map_enabled") = "true";
    }

    GameMainForm* game = GetGameMainForm();
    if (m_logic != nullptr)
        m_logic->SetClickedThisFrame(false);
    // Every pass starts without a glowing light; the lights under the pointer take it again.
    // A help text showing leaves it alone.
    if (cInGameHelp* help = game != nullptr ? game->GetHelpManager() : nullptr; help == nullptr || !help->IsBusy())
        ClearCurrentLight();

    if (game != nullptr && game->IsInputBlocked())
        return false;
    if (game != nullptr && game->IsMovieFormOpen())
        return false;

    // The frame and the hover state are brought up to date before the base form handles the input,
    // which therefore sees what is under the pointer in this pass.
    if (m_closeUpFrame != nullptr)
        m_closeUpFrame->HandleInput();
    if (m_logic != nullptr)
        m_logic->UpdateHover();
    return cGameForm::OnInput();
}

// Advances the location by dt seconds. A form that is disappearing or done updates its view and
// base form but none of its time, sounds, scripts or logic.
void cLocationForm::Update(float dt)
{
    // The first update after loading keeps its dt and arms the flag; the second is forced to zero,
    // which swallows the time the first frame took. Steps of 0.016, 0.9 and 0.016 thus count as
    // 0.016, 0 and 0.016.
    if (m_zeroNextDt) {
        m_zeroNextDt = false;
        dt = 0.0f;
    }
    if (!m_frameStarted) {
        m_frameStarted = true;
        m_zeroNextDt = true;
    }

    if (m_state != kDisappear && m_state != kDone) {
        if (m_profile != nullptr)
            m_profile->AddElapsed(dt);
        if (m_sounds != nullptr)
            m_sounds->Update(dt);
        if (m_delayManager != nullptr)
            m_delayManager->Update(dt);
        if (m_logic != nullptr)
            m_logic->GetScenarioManager().StepDelayManagers(dt);
        if (m_closeUpFrame != nullptr)
            m_closeUpFrame->Update(dt);
        if (cInGameIspy* ispy = IspyManager(); ispy != nullptr && ispy->IsSearchComplete(this)) {
            FinishIspySearch(this);
            Hide();
        }
        // Freezing holds back the logic alone; the delays, sounds and sub-locations around it go
        // on.
        if (m_logic != nullptr && !m_logicFrozen)
            m_logic->Update(dt);
        if (m_activeAreaStars != nullptr)
            m_activeAreaStars->Update(dt);
        if (m_subLocations != nullptr)
            m_subLocations->Update(dt);
    }

    UpdateView(dt);
    cGameForm::Update(dt);

    // Input sets the click flag and the logic above has had its turn with it, so it is dropped
    // here to last one frame.
    if (m_logic != nullptr)
        m_logic->SetClickedThisFrame(false);

    cInGameCursor* cursor = CursorManager();
    if (cursor == nullptr)
        return;
    // The skip button is tested before the close button. It counts while its form is working and
    // the button itself is visible, enabled and not faded out; element 3 of the colour is alpha.
    cGameObject* skip = m_skipForm != nullptr ? m_skipForm->GetSkip() : nullptr;
    if (m_skipForm != nullptr && m_skipForm->GetState() == kWorking && skip != nullptr && skip->IsVisible() &&
        skip->GetTransform().m_color[3] > 0.0001f && skip->IsEnabled() && IsCursorOverBounds(skip)) {
        cursor->RequestCursor("finger");
    } else if (m_closeButton != nullptr && m_closeButton->IsEnabled() && IsCursorOverBounds(m_closeButton)) {
        cursor->RequestCursor("finger");
    }
}

// ---- view and zoom ----------------------------------------------------------------------------

void cLocationForm::UpdateView(float dt)
{
    m_camera.Update(dt);
    m_viewMatrix = m_camera.GetViewMatrix();
    // A sub-location hangs under its parent, whose own transform already holds the parent's camera
    // view. The inverse takes that out again, so a parent zoomed to 2 does not double the
    // sub-location as well.
    if (m_parentLocation != nullptr)
        m_viewMatrix = m_parentLocation->m_camera.GetInverseView() * m_camera.GetViewMatrix();
    const bool throughTarget =
        m_parentLocation != nullptr && m_renderTarget != nullptr && (m_state == kAppear || m_state == kDisappear);
    // During a fade the form is a child of the target, so the view goes to the target and the form
    // gets the identity; setting both would apply the view twice. The target's own z is kept,
    // since copying the view would overwrite the depth chosen at construction.
    if (throughTarget) {
        cMatrix& target = m_renderTarget->GetTransform().m_localMatrix;
        const float z = target.m[14];
        target = m_viewMatrix;
        target.m[14] = z;
        m_renderTarget->GetTransform().m_worldDirty = true;
        m_transform.m_localMatrix.MakeIdentity();
    } else {
        m_transform.m_localMatrix = m_viewMatrix;
    }
    m_transform.m_worldDirty = true;
}

void cLocationForm::BeginZoomTransition()
{
    cGameObject* clicked = m_logic != nullptr ? m_logic->GetLastClickedObject() : nullptr;
    if (clicked == nullptr)
        return;
    g_subLocationFadeTime = 1.5f;
    const cVector3 at = clicked->GetTransform().m_worldMatrix.GetTranslation();
    m_camera.AnimateTo({at.x, at.y, 0.0f}, {{0.0f, 1.0f}, {0.5f, 1.7f}, {0.9f, 1.9f}, {1.5f, 2.0f}});
    g_subLocationFadeCurve = {{0.0f, 0.0f}, {0.8f, 0.0f}, {1.5f, 1.5f}};
}

void cLocationForm::ResetZoom()
{
    m_camera.SetView({0.0f, 0.0f, 0.0f}, 1.0f, false);
    g_subLocationFadeTime = 0.2f;
    g_subLocationFadeCurve = {{0.0f, 0.0f}, {0.2f, 0.2f}};
}

// ---- parking ----------------------------------------------------------------------------------

void cLocationForm::ParkChildren(bool park, const std::set<cGameObject*>& keep)
{
    // Moves the form's children under the invisible holder, or back. The keep set matters when
    // parking; unparking brings back whatever the holder has.
    if (m_hidden == nullptr)
        return;
    if (!park) {
        // SetParent takes the child out of the holder's list, so the loop ends when the list is
        // empty; an iterator over that list would not survive the change.
        while (!m_hidden->GetChildren().empty())
            m_hidden->GetChildren().back()->SetParent(this, false);
        return;
    }
    // Sub-locations are detached while the list is made so that they are not parked with the rest;
    // the open one must stay visible. The children are gathered first and moved afterwards,
    // because moving them alters m_children.
    if (m_subLocations != nullptr)
        m_subLocations->DetachAll();
    std::vector<cGameObject*> moving;
    for (const auto& child : m_children)
        if (child.get() != m_hidden && keep.count(child.get()) == 0)
            moving.push_back(child.get());
    if (m_subLocations != nullptr)
        m_subLocations->AttachAll();
    for (cGameObject* child : moving)
        child->SetParent(m_hidden, false);
}

// Walks from the current location down the open chain and stops before this form. With "a" holding
// "b" and "b" holding a full-screen "c", calling it on "c" parks or restores the children of "a"
// and "b" but leaves "c" as it is.
void cLocationForm::ParkAncestors(bool park)
{
    GameMainForm* game = GetGameMainForm();
    for (cLocationForm* location = game != nullptr ? game->GetLocation() : nullptr;
         location != nullptr && location != this;
         location = location->m_subLocations != nullptr ? location->m_subLocations->GetOpen() : nullptr)
        location->ParkChildren(park, {});
}
