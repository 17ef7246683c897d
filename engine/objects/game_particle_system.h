#pragma once
// "psystem": one particle system of a "particle" resource in the scene, whose named effects play,
// loop and stop through the model-animation operations. It sorts at 100 unless the description
// sets "sort".

#include <string>

#include "engine/objects/game_object.h"
#include "engine/particles/particle_system_render_object.h"

class cGameParticleSystem : public cGameObject {
public:
    // The particle-system render object is the object's render object for its whole life. Binds
    // "particles" (an idle system of the named resource; none for an unknown name) and "mode"
    // (exactly "parent" emits over the parent's model; any other text does not).
    cGameParticleSystem(const std::string& name, cGameObject* parent);
    ~cGameParticleSystem() override;

    const char* GetType() const override;
    // In parent mode the system takes the new parent's model (or none): it never emits over a
    // model that is no longer its parent's, which may be gone.
    void OnParentChanged() override;

    cParticleSystemRenderObject& GetParticleSystemRenderObject() { return m_particles; }

private:
    cParticleSystemRenderObject m_particles;
};
