/*
 * Passes "emitter" and "shader" on to the member render object each time they are set, and
 * "sim_over_parent" once, after loading.
 */
#include "engine/objects/game_emitter.h"

#include "engine/core/property_name_registry.h"
#include "engine/core/property_set.h"

cGameEmitter::cGameEmitter(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
    SetRenderObject(&m_emitter);
    BindStringProperty("emitter", [this](const std::string& value) { m_emitter.SetEmitter(value); });
    BindStringProperty("shader", [this](const std::string& value) { m_emitter.SetShader(value); });
}

cGameEmitter::~cGameEmitter()
{
    // The member dies before the base destructor runs, so the base must not find it here.
    m_renderObject = nullptr;
}

void cGameEmitter::OnLoaded()
{
    // Unbound, so the description's value stays as plain text; read once, here.
    const int32_t id = GetPropertyId("sim_over_parent");
    // With no entry, SetFollowAncestor is not called.
    if (!m_properties.HasEntry(id))
        return;
    std::string text;
    m_properties.Get(id, text);
    m_emitter.SetFollowAncestor(PropertyTextToInt(text));
}

const char* cGameEmitter::GetType() const
{
    return "emitter";
}
