// Engine "psys" particle files, through cParticleData::Read as the "particle" resource reads
// them. A file that reads also plays its first effect for a few steps in a particle system, its
// bursts as large as the file says, up to the system's live limit of particles.
#include "engine/core/stream.h"
#include "engine/particles/particle_resource.h"
#include "engine/particles/particle_system.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/particle_builders.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    using namespace particle_builders;
    cPsysBytes plain;
    cPsysBytes rich;
    rich.burstCount = 20;
    rich.burstInterval = 0.1f;
    rich.lifeVariance = 0.5f;
    rich.speedVariance = 0.3f;
    rich.sizeVariance = 0.2f;
    rich.spinTime = 2.0f;
    rich.directionMode = 2;
    rich.cone = 0.5f;
    rich.elevationSpread = 0.7f;
    rich.azimuthSpread = 3.0f;
    rich.acceleration[1] = -2.0f;
    rich.fadeIn = 0.2f;
    rich.fadeOut = 0.3f;
    rich.texture = "white";
    rich.colorKeys = {{0.0f, 1.0f, 1.0f, 1.0f, 0.0f}, {0.3f, 1.0f, 0.5f, 0.0f, 1.0f}, {1.0f, 0.2f, 0.0f, 0.0f, 0.0f}};
    rich.effects = {{"loop", 1.0f, 1}, {"once", 0.5f, 0}};
    // Bursts past the live limit at every step.
    cPsysBytes crowd;
    crowd.burstCount = 100000;
    crowd.burstInterval = 0.0f;
    crowd.life = 5.0f;
    crowd.lifeVariance = 0.5f;
    crowd.fadeIn = 0.1f;
    crowd.colorKeys = {{0.0f, 1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
    crowd.effects = {{"swarm", 3.0f, 1}};
    // The rich look with a damaged burst count and a life variance that makes about half of each
    // burst die at birth: every step fills the live limit again and sorts it.
    cPsysBytes churn = rich;
    churn.burstCount = 167772180;
    churn.lifeVariance = -8.0f;
    churn.speed = -4.0f;
    return {{"plain.psys", PsysFile(plain)},
            {"rich.psys", PsysFile(rich)},
            {"crowd.psys", PsysFile(crowd)},
            {"churn.psys", PsysFile(churn)}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cMemoryStream stream;
    FillFuzzStream(stream, data, size);
    cParticleData particles;
    std::string error;
    if (!particles.Read(stream, error))
        return 0;
    cParticleSystem system(&particles);
    if (!particles.m_effects.empty())
        system.Start(particles.m_effects[0].name);
    cMatrix world;
    for (int step = 0; step < 6; ++step) {
        world.MakeTranslation({float(step), 0.0f, 0.0f});
        system.SetWorldMatrix(world);
        system.Update(0.1f);
    }
    return 0;
}
