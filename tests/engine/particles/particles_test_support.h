#pragma once
// The particle tests' fixture: the render-object fixture's device, white texture and camera, with
// the particle resource types registered by the device, and "emitter" and "particle" resources
// made from bytes through the registered types.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/particles/emitter_resource.h"
#include "engine/particles/particle_resource.h"
#include "engine/particles/particle_system.h"
#include "engine/particles/particle_types.h"
#include "engine/resources/resource_manager.h"
#include "tests/engine/render/render_owner_test_support.h"
#include "tests/support/particle_builders.h"

// An effect as no type of ours supplies one, so that a shader name can resolve.
class cFakeEffect : public cResource {
public:
    using cResource::cResource;
    bool Load() override { return true; }
    bool Unload() override { return true; }
    void Register() override { GetEffectResourceRegistry().Add(this); }
    void Unregister() override { GetEffectResourceRegistry().Remove(this); }
    const char* GetTypeName() override { return "fx"; }
};

// Every particle of the system was born inside the unit square over `origin` (the "quad" model,
// z 0), and enough of them well inside it that the shape, not its corner, placed them.
inline void ExpectSpawnsInsideTheUnitSquare(const cParticleSystem& system, const cVector3& origin)
{
    int inside = 0;
    for (const cSystemParticle& particle : system.m_particles) {
        const cVector3 at = particle.spawnPosition - origin;
        EXPECT_GE(at.x, -1e-4f);
        EXPECT_LE(at.x, 1.0f + 1e-4f);
        EXPECT_GE(at.y, -1e-4f);
        EXPECT_LE(at.y, 1.0f + 1e-4f);
        EXPECT_EQ(at.z, 0.0f);
        inside += at.x > 0.01f && at.y > 0.01f ? 1 : 0;
    }
    EXPECT_GT(inside, 20);
}

class cParticlesTest : public cRenderObjectTest {
protected:
    void SetUp() override
    {
        InstallParticleTypes();
        cRenderObjectTest::SetUp();
    }
    void TearDown() override
    {
        // Newest first: emitter data holds its texture.
        m_held.clear();
        std::reverse(m_resources.begin(), m_resources.end());
        cRenderObjectTest::TearDown();
        SetGraphicsTypeRegistrar(nullptr);
    }

    // A resource of the registered type, registered until the test ends; loaded by its first use.
    cResource* Add(const std::string& type, const std::string& name, const std::string& bytes)
    {
        cResource* resource = GetResourceManager()->CreateResource(type, name, MemoryLocation(bytes));
        resource->Register();
        m_resources.emplace_back(resource);
        return resource;
    }
    cEmitterResource* AddEmitter(const std::string& name, const std::string& bytes)
    {
        return dynamic_cast<cEmitterResource*>(Add("emitter", name, bytes));
    }
    // An effect of that name, registered until the test ends.
    cResource* AddEffect(const std::string& name)
    {
        auto* effect = new cFakeEffect(name, cResourceLocation());
        effect->Register();
        m_resources.emplace_back(effect);
        return effect;
    }
    cParticleResource* AddParticles(const std::string& name, const std::string& bytes)
    {
        return dynamic_cast<cParticleResource*>(Add("particle", name, bytes));
    }
    // The data of a loaded emitter file (held until the test ends); null when refused.
    const cEmitterData* EmitterData(const std::string& name, const std::string& bytes)
    {
        cEmitterResource* resource = AddEmitter(name, bytes);
        m_held.emplace_back();
        m_held.back().AssignEmitter(name);
        return resource->GetData();
    }
    // A camera over the back buffer made current: x right, y up, z 0..100 into the screen.
    void UseScreenCamera(int width = 64, int height = 48)
    {
        Resize(width, height);
        m_camera.Apply();
    }

    // The recorded calls hold `draw` with depth switched off before it and test and write
    // switched back on right after it, and nothing else after it.
    void ExpectDrawnWithDepthOff(const std::string& draw) const
    {
        const std::vector<std::string> states = m_calls.Only({"SetRenderState", "DrawIndexedPrimitive"});
        const auto at = std::find(states.begin(), states.end(), draw);
        ASSERT_NE(at, states.end());
        EXPECT_NE(std::find(states.begin(), at, "SetRenderState(7, 0)"), at);
        EXPECT_EQ(std::vector<std::string>(at, states.end()),
                  (std::vector<std::string>{draw, "SetRenderState(7, 1)", "SetRenderState(14, 1)"}));
        EXPECT_TRUE(GetGraphics()->IsDepthOn());
    }

    std::vector<cResourceHandle> m_held;
};
