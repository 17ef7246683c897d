#pragma once
// Engine particle files built in code for the particle tests, the fuzz seeds and the benchmark:
// the content tools' writers (tools/media/particle_files.h) and a busy emitter of their own. An
// includer links curio_tools_media.

#include "tests/support/byte_builder.h"
#include "tools/media/particle_files.h"

namespace particle_builders {

using byte_builder::Put32;
using byte_builder::PutFloat;
using byte_builder::PutString;

// The benchmark's and the seeds' busy emitter: `rate` particles a second of life `life` over a
// looped duration of 2 s, with velocity, size and colour following each particle's age.
inline cDefinitionBytes BusyDefinition(float rate, float life)
{
    cDefinitionBytes definition;
    definition.emitterTracks = {
        {9, 0, 0, {{0.0f, rate}, {2.0f, rate}}},
        {10, 0, 0, {{0.0f, life}}},
        {1, 1, 0, {{0.0f, -20.0f, 40.0f, 0.0f}, {0.0f, 20.0f, 60.0f, 0.0f}}},
    };
    definition.particleTracks = {
        {1, 6, 0, {{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, -30.0f, 0.0f}}},
        {7, 7, 0, {{0.0f, 2.0f}, {0.0f, 4.0f}, {1.0f, 8.0f}, {1.0f, 12.0f}}},
        {8, 6, 0, {{0.0f, 1.0f, 1.0f, 0.8f, 0.2f}, {0.5f, 0.8f, 1.0f, 0.4f, 0.1f}, {1.0f, 0.0f, 0.6f, 0.1f, 0.0f}}},
    };
    return definition;
}

} // namespace particle_builders
