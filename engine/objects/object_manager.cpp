#include "engine/objects/object_manager.h"

#include <algorithm>
#include <list>

#include "engine/core/property_name_registry.h"
#include "engine/objects/game_anim_button.h"
#include "engine/objects/game_api_button.h"
#include "engine/objects/game_button.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/game_check_box.h"
#include "engine/objects/game_clear_z.h"
#include "engine/objects/game_clip_rect.h"
#include "engine/objects/game_edit_box.h"
#include "engine/objects/game_emitter.h"
#include "engine/objects/game_flash.h"
#include "engine/objects/game_focus_group.h"
#include "engine/objects/game_geometry.h"
#include "engine/objects/game_menu_item.h"
#include "engine/objects/game_particle_system.h"
#include "engine/objects/game_radio.h"
#include "engine/objects/game_render_target.h"
#include "engine/objects/game_scene_light.h"
#include "engine/objects/game_screen_camera.h"
#include "engine/objects/game_slider.h"
#include "engine/objects/game_sound_control.h"
#include "engine/objects/game_subscene.h"
#include "engine/objects/game_target_object.h"
#include "engine/objects/game_text.h"
#include "engine/objects/game_text_button.h"
#include "engine/objects/game_water2d.h"
#include "engine/render/graphics.h"
#include "engine/render/scene_resource.h"
#include "engine/render/shader_resource.h"
#include "engine/resources/resource_manager.h"

namespace {

// The load switch of each thread.
thread_local bool t_immediateBinding = true;

// The slot of the calling thread's open cAttachSlotScope, and the manager it belongs to.
thread_local std::vector<cAttachRequest>* t_attachSlot = nullptr;
thread_local cObjectManager* t_attachSlotOwner = nullptr;

// The slot of a type whose library has not filled it yet.
cGameObject* CreateNothing(const std::string&, cGameObject*)
{
    return nullptr;
}

}  // namespace

cImmediateBindingScope::cImmediateBindingScope(bool on)
    : m_previous(t_immediateBinding)
{
    t_immediateBinding = on;
}

cImmediateBindingScope::~cImmediateBindingScope()
{
    t_immediateBinding = m_previous;
}

bool cObjectManager::IsImmediateBinding()
{
    return t_immediateBinding;
}

cObjectManager::cObjectManager()
    : m_root(std::make_unique<cGameObject>("root", nullptr))
{
    // The built-in names hold ids 0-11 from the registry's creation on; making it here is what
    // gives them those ids before any other name could be interned.
    GetPropertyNameRegistry();

    // The catalogue, in its fixed order; the slots of types built by later libraries make no
    // object until those libraries fill them.
    const ObjectTypeCreator none = &CreateNothing;
    RegisterType("object", &CreateObjectOfType<cGameObject>);
    RegisterType("geometry", &CreateObjectOfType<cGameGeometry>);
    RegisterType("camera", &CreateObjectOfType<cGameCamera>);
    RegisterType("camera_ex", &CreateObjectOfType<cGameCameraEx>);
    RegisterType("camera_screen", &CreateObjectOfType<cGameScreenCamera>);
    for (const char* keyword : {"button", "api_button", "anim_button", "text", "flash", "slider", "checkbox"})
        RegisterType(keyword, none);
    RegisterType("render_target", &CreateObjectOfType<cGameRenderTarget>);
    RegisterType("psystem", &CreateObjectOfType<cGameParticleSystem>);
    for (const char* keyword : {"editbox", "button_text", "menu_item"})
        RegisterType(keyword, none);
    RegisterType("emitter", &CreateObjectOfType<cGameEmitter>);
    RegisterType("clip_rect", &CreateObjectOfType<cGameClipRect>);
    RegisterType("sound_control", &CreateObjectOfType<cGameSoundControl>);
    RegisterType("target_object", &CreateObjectOfType<cGameTargetObject>);
    RegisterType("clear_z", &CreateObjectOfType<cGameClearZ>);
    if (IsShaderPipelineOn()) {
        RegisterType("posteffect", none);
        RegisterType("motionblur", none);
    }
    RegisterType("radio", none);
    RegisterType("scene_light", &CreateObjectOfType<cGameSceneLight>);
    RegisterType("water2d", &CreateObjectOfType<cGameWater2d>);
    RegisterType("focus_group", none);
    RegisterType("subscene", &CreateObjectOfType<cGameSubscene>);

    // The controls.
    SetTypeCreator("button", &CreateObjectOfType<cGameButton>);
    SetTypeCreator("api_button", &CreateObjectOfType<cGameApiButton>);
    SetTypeCreator("anim_button", &CreateObjectOfType<cGameAnimButton>);
    SetTypeCreator("text", &CreateObjectOfType<cGameText>);
    SetTypeCreator("flash", &CreateObjectOfType<cGameFlash>);
    SetTypeCreator("slider", &CreateObjectOfType<cGameSlider>);
    SetTypeCreator("checkbox", &CreateObjectOfType<cGameCheckBox>);
    SetTypeCreator("button_text", &CreateObjectOfType<cGameTextButton>);
    SetTypeCreator("menu_item", &CreateObjectOfType<cGameMenuItem>);
    SetTypeCreator("radio", &CreateObjectOfType<cGameRadio>);
    SetTypeCreator("focus_group", &CreateObjectOfType<cGameFocusGroup>);
    SetTypeCreator("editbox", &CreateObjectOfType<cGameEditBox>);

    // Created before the scene so that they are destroyed after it: objects release device and
    // resource references as they go.
    GetGraphics();
    if (cResourceManager* resources = GetResourceManager()) {
        resources->RegisterType("scene_resource", &cSceneResource::Create);
        resources->RegisterAlias("rscene", "scene_resource");
    }

    m_defaultCamera = new cGameCamera("camera", m_root.get());
    SetObjectManagerHost(this);

    // The services made above registered after this one, so they would go first at exit: the
    // scene goes before all of them.
    const std::list<SingletoneBase*> entries = SingletoneBase::Entries();
    if (!entries.empty() && entries.front() != this)
        SingletoneBase::OrderBefore(entries.front(), this);
}

cObjectManager::~cObjectManager()
{
    // Objects destroyed from here on must neither queue nor change the stack.
    m_destroying = true;
    {
        std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
        // Newest first; each deletion drops the requests naming the object (and deletes the
        // detached objects that were to go under it).
        for (;;) {
            cGameObject* object = nullptr;
            {
                std::lock_guard<std::mutex> queue(m_queueLock);
                if (m_attachQueue.empty())
                    break;
                object = m_attachQueue.back().object;
                m_attachQueue.pop_back();
            }
            delete object;
        }
    }
    m_defaultCamera = nullptr;
    m_root.reset();
    m_modalStack.clear();
    if (&GetObjectManagerHost() == this)
        SetObjectManagerHost(nullptr);
}

// ---- types ------------------------------------------------------------------------------------

int cObjectManager::RegisterType(const std::string& keyword, ObjectTypeCreator creator)
{
    return m_types.Register(keyword, creator);
}

bool cObjectManager::SetTypeCreator(const std::string& keyword, ObjectTypeCreator creator)
{
    return m_types.Replace(m_types.Find(keyword), creator);
}

cGameObject* cObjectManager::CreateByTypeIndex(int index, const std::string& name, cGameObject* parent) const
{
    const ObjectTypeCreator* creator = m_types.Get(index);
    return creator != nullptr && *creator != nullptr ? (*creator)(name, parent) : nullptr;
}

// ---- attach queue -----------------------------------------------------------------------------

void cObjectManager::AttachLater(cGameObject* object, cGameObject* newParent, const tEventHandler& completion)
{
    if (m_destroying) {
        // The queue would have owned it, and nothing will carry the request out.
        if (object != nullptr && object->GetParent() == nullptr)
            delete object;
        return;
    }
    cAttachRequest request;
    request.object = object;
    request.newParent = newParent;
    request.completion = completion;
    if (t_attachSlot != nullptr && t_attachSlotOwner == this) {
        // Nothing of the scene is touched: a main thread stopping this loader inside a pass
        // (holding the scene lock) must not wait for it.
        std::lock_guard<std::mutex> queue(m_queueLock);
        t_attachSlot->push_back(std::move(request));
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    std::lock_guard<std::mutex> queue(m_queueLock);
    m_attachQueue.push_back(std::move(request));
}

cObjectManager::tAttachSlot* cObjectManager::OpenSlot()
{
    std::lock_guard<std::mutex> queue(m_queueLock);
    return &m_slots.emplace_back();
}

void cObjectManager::CloseSlot(tAttachSlot* slot)
{
    std::lock_guard<std::mutex> queue(m_queueLock);
    for (cAttachRequest& request : *slot)
        m_attachQueue.push_back(std::move(request));
    m_slots.remove_if([slot](const tAttachSlot& open) { return &open == slot; });
}

cAttachSlotScope::cAttachSlotScope()
{
    if (t_attachSlot != nullptr)
        return;
    m_manager = GetObjectManager();
    t_attachSlot = m_manager->OpenSlot();
    t_attachSlotOwner = m_manager;
}

cAttachSlotScope::~cAttachSlotScope()
{
    if (m_manager == nullptr)
        return;
    std::vector<cAttachRequest>* slot = t_attachSlot;
    t_attachSlot = nullptr;
    t_attachSlotOwner = nullptr;
    m_manager->CloseSlot(slot);
}

void cObjectManager::DropRequests(std::vector<cAttachRequest>& requests, cGameObject* object, bool batch,
                                  std::vector<cGameObject*>& orphans)
{
    auto names = [object](const cAttachRequest& r) { return r.object == object || r.newParent == object; };
    for (cAttachRequest& request : requests) {
        if (!names(request))
            continue;
        if (request.object != nullptr && request.object != object && request.object->GetParent() == nullptr)
            orphans.push_back(request.object);
        if (batch) {
            // Update walks the batch by index: emptied entries stay in place and do nothing.
            request.object = nullptr;
            request.newParent = nullptr;
            request.completion.Release();
        }
    }
    if (!batch)
        requests.erase(std::remove_if(requests.begin(), requests.end(), names), requests.end());
}

void cObjectManager::CancelAttach(cGameObject* object)
{
    if (object == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    std::vector<cGameObject*> orphans;
    {
        std::lock_guard<std::mutex> queue(m_queueLock);
        DropRequests(m_attachQueue, object, false, orphans);
        for (tAttachSlot& slot : m_slots)
            DropRequests(slot, object, false, orphans);
    }
    DropRequests(m_attachBatch, object, true, orphans);
    // Only now: their destructors and "on_delete" handlers may queue and cancel again.
    for (cGameObject* orphan : orphans)
        delete orphan;
}

// ---- modal stack ------------------------------------------------------------------------------

void cObjectManager::SetModal(cGameObject* object, bool on)
{
    if (m_destroying || object == nullptr)
        return;
    m_modalStack.erase(std::remove(m_modalStack.begin(), m_modalStack.end(), object), m_modalStack.end());
    if (on)
        m_modalStack.push_back(object);
}

cGameObject* cObjectManager::GetModalTop() const
{
    const cGameObject* root = m_root.get();
    for (auto it = m_modalStack.rbegin(); it != m_modalStack.rend(); ++it) {
        // Own flags, not the in-tree ones: a form hidden during this frame must not hold the
        // input until the next update.
        const cGameObject* object = *it;
        while (object != nullptr && object != root && object->IsVisible())
            object = object->GetParent();
        if (object != nullptr && object == root && root->IsVisible())
            return *it;
    }
    return nullptr;
}

// ---- passes -----------------------------------------------------------------------------------

void cObjectManager::DispatchInput()
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    m_inputStopped = false;
    m_root->DispatchInput(GetModalTop() != nullptr);
}

void cObjectManager::Update(float dt)
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    {
        // All at once: what the requests queue while they are carried out waits for the next
        // update. The batch stays a member so that CancelAttach can empty its later entries.
        std::lock_guard<std::mutex> queue(m_queueLock);
        m_attachBatch.swap(m_attachQueue);
    }
    if (!m_attachBatch.empty()) {
        for (size_t i = 0; i < m_attachBatch.size(); ++i) {
            cAttachRequest request = std::move(m_attachBatch[i]);
            m_attachBatch[i].object = nullptr;
            m_attachBatch[i].newParent = nullptr;
            if (request.object != nullptr)
                request.object->SetParent(request.newParent, false);
            if (request.completion)
                request.completion.Invoke(request.object);
        }
        m_attachBatch.clear();
    }
    m_root->Update(dt);
    m_root->UpdateEffectiveFlags(false, false);
}

void cObjectManager::Render()
{
    m_renderList.Render(m_root.get());
}

void cObjectManager::RenderSubtree(cGameObject* object, std::vector<cRenderItem>& items, cCamera* camera)
{
    m_renderList.DrawTree(object, items, camera);
}

void cObjectManager::RefreshFlags(cGameObject* object)
{
    if (object != nullptr)
        object->UpdateEffectiveFlags(true, true);
}

void cObjectManager::SetPointerRay(const cRay& ray)
{
    m_pointerOrigin = ray.m_origin;
    m_pointerDirection = ray.m_direction;
}

// ---- scene lights -----------------------------------------------------------------------------

cSceneLight* cObjectManager::AddSceneLight()
{
    std::lock_guard<std::mutex> lock(m_lightLock);
    return &m_lights.emplace_back();
}

void cObjectManager::RemoveSceneLight(cSceneLight* light)
{
    std::lock_guard<std::mutex> lock(m_lightLock);
    m_lights.remove_if([light](const cSceneLight& record) { return &record == light; });
}

void cObjectManager::ResetSceneLights()
{
    std::lock_guard<std::mutex> lock(m_lightLock);
    for (cSceneLight& light : m_lights)
        light.m_enabled = false;
}

int cObjectManager::EnableSceneLights()
{
    std::lock_guard<std::mutex> lock(m_lightLock);
    // The lights gone dark first, so that one shown in this frame can take a freed index at once,
    // wherever it stands in the list.
    uint32_t used = 0;
    for (cSceneLight& light : m_lights) {
        if (light.m_index >= 0 && !light.m_enabled)
            light.Disable();
        else if (light.m_index >= 0)
            used |= 1u << light.m_index;
    }
    int on = 0;
    for (cSceneLight& light : m_lights)
        if (light.m_enabled && light.Enable(used))
            ++on;
    return on;
}
