/*
 * Connects a particle render object to the scene's properties and draw collection, and registers
 * the type and its resource type. The emitter comes in through a bound property, while the
 * ancestor mode is read once at load.
 */
#include "engine/objects/magic_emitter.h"

#include <cstdlib>

#include "engine/objects/object_manager.h"
#include "engine/particles/magic_emitter_resource.h"
#include "engine/particles/magic_lock.h"

cMagicEmitter::cMagicEmitter(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
    SetRenderObject(&m_render);
    BindStringProperty("emitter", [this](const std::string& value) { m_render.SetEmitter(value); });
    // The property is accepted and its value dropped.
    BindStringProperty("shader", [](const std::string&) {});
}

cMagicEmitter::~cMagicEmitter()
{
    // The render object goes before the base's teardown runs "on_delete".
    m_renderObject = nullptr;
}

const char* cMagicEmitter::GetType() const
{
    return "magic_emitter";
}

void cMagicEmitter::OnLoaded()
{
    cGameObject::OnLoaded();
    const std::string ancestors = GetPropertyValue(m_properties, "sim_over_parent");
    // Text that does not start with a number gives mode 0; an empty value leaves the mode as it
    // was.
    if (!ancestors.empty())
        m_render.SetAncestorMode(std::atoi(ancestors.c_str()));
}

void cMagicEmitter::CollectDrawItems(std::vector<cRenderItem>& items, cCamera*& camera)
{
    // Once another render object is in place, or none, the emitter's playing state no longer
    // matters and the base decides.
    if (m_renderObject != &m_render) {
        cGameObject::CollectDrawItems(items, camera);
        return;
    }
    CollectDrawItemsAs(items, camera, m_render.IsPlaying());
}

void RegisterMagicTypes()
{
    cObjectManager* manager = GetObjectManager();
    manager->RegisterType("magic_emitter", &CreateObjectOfType<cMagicEmitter>);
    RegisterPtcResourceType();
    SingletoneBase::OrderBefore(GetMagicLock(), manager);
}
