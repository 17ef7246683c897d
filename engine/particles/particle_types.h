#pragma once
// What both particle kinds share: the live-particle limit, the vertex they draw with and the
// registration of their resource types with the device's constructor.

#include <cstdint>
#include <cstring>

// The shared quad index buffer holds 30,000 quads, so one draw shows at most that many particles;
// emitter instances and particle systems never keep more alive.
constexpr uint32_t kParticleQuadLimit = 30000;

// The layout of the renderer's position + diffuse + one texture coordinate vertex.
struct cParticleVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint32_t color = 0xFFFFFFFFu;  // ARGB, alpha in the top byte
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(cParticleVertex) == 24);

// The four corners of a billboard as every particle starts them: white, with texture coordinates
// (1, 1), (1, 0), (0, 0), (0, 1).
void ResetParticleVertices(cParticleVertex vertices[4]);

// An unsigned key in the order of the depths: NaN below everything, -0 equal to +0. Sorting
// (key, index) words gives a stable depth order that no NaN can break.
inline uint32_t ParticleDepthKey(float depth)
{
    if (depth != depth)
        return 0;
    depth += 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &depth, 4);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// Registers "particle" (extension "psys"), then "emitter" (extension "emitter").
void RegisterParticleTypes();
// Makes the device's constructor call RegisterParticleTypes; call before the device is made.
void InstallParticleTypes();
