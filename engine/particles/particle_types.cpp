#include "engine/particles/particle_types.h"

#include "engine/particles/emitter_resource.h"
#include "engine/particles/particle_resource.h"
#include "engine/particles/particle_track.h"
#include "engine/render/graphics.h"
#include "engine/resources/resource_manager.h"

void RegisterParticleTypes()
{
    cResourceManager* manager = GetResourceManager();
    if (manager == nullptr)
        return;
    manager->RegisterType("particle", &cParticleResource::Create);
    manager->RegisterAlias("psys", "particle");
    manager->RegisterType("emitter", &cEmitterResource::Create);
    manager->RegisterAlias("emitter", "emitter");
    // Made here, on the main thread at start-up: its table draws from the engine's generator,
    // and emitter files may first be read on a loader thread.
    GetParticleTrackFactory();
}

void InstallParticleTypes()
{
    SetGraphicsTypeRegistrar(&RegisterParticleTypes);
}

void ResetParticleVertices(cParticleVertex vertices[4])
{
    static const float kTexCoords[4][2] = {{1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}};
    for (int k = 0; k < 4; ++k) {
        vertices[k].color = 0xFFFFFFFFu;
        vertices[k].u = kTexCoords[k][0];
        vertices[k].v = kTexCoords[k][1];
    }
}
