/*
 * Owns the running searches and passes clicks, hints and frame updates to them. OnFind brings the
 * controls into line with the profile's records and opens the search of the given location.
 * OnObjectClicked has TryFind ask the controls in list order, and the one that takes the click
 * reports back through SetFoundByLastClick. UpdateControls steps the controls, deletes finished
 * ones and clears away found effects that have stopped playing; the effects are referenced here,
 * not owned.
 */
#include "game/search/ispy_manager.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/objects/cheat_manager.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_manager.h"
#include "engine/render/scene_resource.h"
#include "engine/sound/sound_player.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/search/ispy_control.h"
#include "game/search/ispy_text_list.h"

namespace {

constexpr uint32_t kKeyF3 = 0x3D;
constexpr float kAppearTime = 0.7f;
constexpr float kEffectDepth = -850.0f;
// Each effect still listed moves the next one 10 nearer: with two in m_effects the third lies at
// -850 - 10 * 2 = -870, so effects made in a row do not share a depth.
constexpr float kEffectStep = 10.0f;
const char kEffectClip[] = "ispy";

// Returns an owning pointer, which OnFind puts straight into a unique_ptr.
cIspyControl* MakeTextList(const std::string& name, cIspyManager* manager)
{
    return new cIspyTextList(name, manager);
}

float Depth(cGameObject* object)
{
    return object->GetTransform().m_worldMatrix.m[14];
}

}  // namespace

cIspyManager::cIspyManager(cInGamePanel* owner) : m_owner(owner)
{
    // The key must equal the GetTypeName of the control it makes. OnFind creates by the record's
    // kind but looks up by type name, so a mismatch would add another control on every call.
    m_creators.Register("text", &MakeTextList);
    for (cResourceHandle& sound : m_findSounds)
        sound.AssignSound("i_spy_find");
    m_foundModel.AssignScene("ispy_item_found");
}

cIspyManager::~cIspyManager() = default;

cIspyControl* cIspyManager::FindControl(const std::string& name, const std::string& type) const
{
    for (const std::unique_ptr<cIspyControl>& control : m_controls)
        if (control->GetName() == name && type == control->GetTypeName())
            return control.get();
    return nullptr;
}

std::vector<cGameObject*> cIspyManager::GetEffects() const
{
    std::vector<cGameObject*> effects;
    for (const cObjectRef<cGameObject>& effect : m_effects)
        if (cGameObject* object = effect.Get())
            effects.push_back(object);
    return effects;
}

// ---- the profile's searches ---------------------------------------------------------------------

void cIspyManager::OnFind(cLocationForm* location, bool animated)
{
    if (location == nullptr)
        return;
    cGameProfile* profile = GetCurrentGameProfile();
    // Drops the controls whose name has no record any more; without a profile that is all of them.
    // After an erase the next control sits at index i, so i stays.
    for (size_t i = 0; i < m_controls.size();) {
        cIspyControl& control = *m_controls[i];
        if (profile != nullptr && profile->FindIspyRecord(control.GetName()) != nullptr) {
            ++i;
            continue;
        }
        control.Forget();
        control.Close();
        m_controls.erase(m_controls.begin() + static_cast<std::ptrdiff_t>(i));
    }

    if (const IspyRecord* record = profile != nullptr ? profile->FindIspyRecord(location->GetName()) : nullptr) {
        cIspyControl* control = FindControl(record->name, record->kind);
        if (control == nullptr) {
            if (const tControlCreator* creator = m_creators.Get(record->kind)) {
                m_controls.emplace_back((*creator)(record->name, this));
                control = m_controls.back().get();
            } else {
                ENGINE_LOG(LOG_WARNING, "Ispy \"%s\": no search of the type \"%s\"; it shows nothing",
                           record->name.c_str(), record->kind.c_str());
            }
        }
        if (control != nullptr) {
            // An existing control comes through here as well and is opened again, with 0.7 seconds
            // when animated and 0 otherwise.
            control->SetAppearTime(animated ? kAppearTime : 0.0f);
            control->Open();
        }
    }

    const std::vector<IspyItemQuery>& descriptions = location->GetIspyItems();
    for (const std::unique_ptr<cIspyControl>& control : m_controls) {
        // Only the location's own search learns these names. Given to another search, they would
        // make its entries count as undescribed, and it could complete too early.
        if (control->GetName() == location->GetName())
            control->SetDescribedNames(descriptions);
        control->LayoutText(descriptions);
    }
}

// False when no control has the name, so a search that is not running never counts as complete.
bool cIspyManager::IsComplete(const std::string& name, bool wait) const
{
    return std::any_of(m_controls.begin(), m_controls.end(), [&](const std::unique_ptr<cIspyControl>& control) {
        return control->GetName() == name && control->IsComplete(wait);
    });
}

bool cIspyManager::IsSearchComplete(cLocationForm* location) const
{
    return location != nullptr && IsComplete(location->GetName(), true);
}

void cIspyManager::CloseSearch(cLocationForm* location)
{
    // By name, not through the record: a new game or a load may have dropped the record while
    // the control still stands over the location.
    if (location != nullptr) {
        auto it = std::find_if(m_controls.begin(), m_controls.end(), [location](const std::unique_ptr<cIspyControl>& control) {
            return control->GetName() == location->GetName();
        });
        // Erased at once, without the wait for the closing animation that IsFinished imposes in
        // UpdateControls.
        if (it != m_controls.end()) {
            (*it)->Close();
            m_controls.erase(it);
        }
    }
    ClearEffects();
}

void cIspyManager::RefreshControls()
{
    for (const std::unique_ptr<cIspyControl>& control : m_controls)
        control->FinishFlights();
}

// Stops at the first control that could point the hint somewhere, so an earlier control takes
// precedence.
bool cIspyManager::ShowHint()
{
    return std::any_of(m_controls.begin(), m_controls.end(),
                       [](const std::unique_ptr<cIspyControl>& control) { return control->ShowHint(); });
}

// ---- clicks -------------------------------------------------------------------------------------

bool cIspyManager::OnObjectClicked(cGameObject* picked, bool press)
{
    // Cleared before any return, so that a find from an earlier click is not reported again.
    m_foundByLastClick = false;
    if (m_controls.empty())
        return false;
    // IsCreated is asked first, so the manager is fetched only when it exists. A click used for a
    // cheat returns false and reaches no control's OnClick.
    if (cCheatManager::IsCreated() && GetCheatManager()->IsEnabled()) {
        cCheatManager* cheats = GetCheatManager();
        if (IsKeyCodePressed(kKeyF3) || cheats->IsSlideRight()) {
            for (const std::unique_ptr<cIspyControl>& control : m_controls)
                control->SetAllFound();
            return false;
        }
        if (cheats->IsSlideLeft()) {
            for (const std::unique_ptr<cIspyControl>& control : m_controls)
                control->ToggleShowItems();
            return false;
        }
    }
    for (const std::unique_ptr<cIspyControl>& control : m_controls)
        control->OnClick();
    // OnClick above runs for press and release alike, but finding needs a press with no inventory
    // item selected; without an owner there is no inventory to check.
    if (press && (m_owner == nullptr || m_owner->GetInventory().GetSelectedItemName().empty()))
        TryFind(picked);
    return m_foundByLastClick;
}

// The first control to take the click decides; later ones are not asked even if the item is then
// refused for its depth. With the picked object at -1000 an item at -900 lies behind it and is
// refused, while one at -1000 or -1100 is found.
void cIspyManager::TryFind(cGameObject* picked)
{
    IspyItemQuery query;
    cIspyControl* finder = nullptr;
    for (const std::unique_ptr<cIspyControl>& control : m_controls) {
        if (control->TakeClick(query)) {
            finder = control.get();
            break;
        }
    }
    GameMainForm* game = GetGameMainForm();
    // While the help is busy no item can be found; TakeClick has changed nothing but the local
    // query by then.
    if (cInGameHelp* help = game != nullptr ? game->GetHelpManager() : nullptr; help != nullptr && help->IsBusy())
        return;
    cGameObject* object = query.object.Get();
    if (finder == nullptr || object == nullptr)
        return;
    // The item must lie at the picked object's depth or in front of it.
    if (picked != nullptr && Depth(picked) < Depth(object))
        return;
    finder->Found(query);
    ShowFoundEffect(query.location.Get(), object->GetTransform().m_worldMatrix.GetTranslation());
}

// The remainder picks index 0, 1 or 2, so m_findSounds needs at least three handles. An empty
// handle plays nothing.
void cIspyManager::PlayFindSound()
{
    const cResourceHandle& sound = m_findSounds[Rand() % 3];
    if (sound)
        GetSoundPlayer()->PlaySound(sound, false, 0.0f, 1.0f);
}

// ---- found effects ------------------------------------------------------------------------------

void cIspyManager::ShowFoundEffect(cGameObject* parent, const cVector3& position)
{
    // The cast gives null for a missing model or one that is not a scene, and then the item is
    // found without an effect.
    const auto* model = dynamic_cast<const cSceneResource*>(m_foundModel.Get());
    const cSceneNode* root = model != nullptr ? model->GetRootNode() : nullptr;
    if (root == nullptr || parent == nullptr)
        return;
    cGameObject* effect = CreateObjectFromNode(root, nullptr);
    if (effect == nullptr)
        return;
    // Queued unattached: the local matrix that gives the world matrix under the parent.
    const float z = kEffectDepth - kEffectStep * static_cast<float>(m_effects.size());
    cMatrix world;
    world.MakeScaleTranslation({position.x, position.y, z}, {1.0f, 1.0f, 0.1f});
    cTransformNode& node = effect->GetTransform();
    // Matrices multiply from the left here: local * parent world = world, so the local one is
    // world times the parent's inverse. The parent then cancels out and the effect stands at the
    // item's position.
    node.m_localMatrix = world * parent->GetTransform().GetInverseWorldMatrix();
    node.m_worldDirty = true;
    // Started before the effect is listed, because UpdateControls deletes a listed effect that
    // plays neither an animation nor a motion.
    effect->PlayAnimation(kEffectClip);
    effect->PlayMotion(kEffectClip);
    GetObjectManager()->AttachLater(effect, parent, tEventHandler());
    m_effects.emplace_back(effect);
}

// Cuts the effects short even if they are still playing; references whose object is already gone
// are just dropped.
void cIspyManager::ClearEffects()
{
    for (const cObjectRef<cGameObject>& effect : m_effects)
        if (cGameObject* object = effect.Get())
            object->ScheduleDelete();
    m_effects.clear();
}

void cIspyManager::UpdateControls(float dt)
{
    // A true result unlists the effect: either its object is already gone, or both animation and
    // motion have ended and it is scheduled for deletion here.
    std::erase_if(m_effects, [](const cObjectRef<cGameObject>& effect) {
        cGameObject* object = effect.Get();
        if (object == nullptr)
            return true;
        if (object->IsAnyAnimationPlaying() || object->IsAnyMotionPlaying())
            return false;
        object->ScheduleDelete();
        return true;
    });
    // Each control is updated before it is asked whether it is finished, and i advances only when
    // nothing was erased, so no control is skipped.
    for (size_t i = 0; i < m_controls.size();) {
        m_controls[i]->Update(dt);
        if (m_controls[i]->IsFinished())
            m_controls.erase(m_controls.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}
