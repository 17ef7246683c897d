/*
 * Hands a member particle system to the base object as its render object, and passes two text
 * properties and changes of parent on to it.
 */
#include "engine/objects/game_particle_system.h"

cGameParticleSystem::cGameParticleSystem(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
    SetSort(100);
    SetRenderObject(&m_particles);
    BindStringProperty("particles", [this](const std::string& value) { m_particles.SetModel(value); });
    BindStringProperty("mode",
                       [this](const std::string& value) { m_particles.SetParentMode(value == "parent" ? 1 : 0); });
}

cGameParticleSystem::~cGameParticleSystem()
{
    // m_particles is destroyed before the base destructor runs, so the base must not keep its
    // address.
    m_renderObject = nullptr;
}

const char* cGameParticleSystem::GetType() const
{
    return "psystem";
}

void cGameParticleSystem::OnParentChanged()
{
    m_particles.BindParentShape();
}
