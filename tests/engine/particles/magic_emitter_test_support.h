#pragma once
// The kit emitter tests' fixture: the particle fixture's device, camera and owners, with "ptc"
// resources made from models written by the kit's own writer, and the kit's vertices read back.

#include <cstring>
#include <string>
#include <vector>

#include "engine/particles/magic_emitter_render.h"
#include "engine/particles/magic_emitter_resource.h"
#include "engine/particles/magic_lock.h"
#include "platform/particlekit/magic.h"
#include "platform/particlekit/ptc_file.h"
#include "tests/engine/particles/particles_test_support.h"
#include "tests/support/ptc_builders.h"

inline std::string PtcBytes(const std::vector<cPtcEmitter>& emitters)
{
    cPtcFile file;
    file.m_emitters = emitters;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(WritePtcFile(file, bytes, nullptr));
    return std::string(bytes.begin(), bytes.end());
}

// Every particle the kit would draw now, as the bytes of its corners and colour, list by list.
inline std::string KitVertices(tMagicEmitter emitter)
{
    cMagicLockGuard lock;
    std::string out;
    cMagicBatch batch;
    for (int r = Magic_CreateFirstRenderedParticlesList(emitter, &batch); r == MAGIC_SUCCESS && batch.m_count != 0;
         r = Magic_CreateNextRenderedParticlesList(&batch)) {
        cMagicParticleVertexes particle;
        while (Magic_GetNextParticleVertexes(&particle) == MAGIC_SUCCESS)
            out.append(reinterpret_cast<const char*>(&particle), sizeof particle);
    }
    return out;
}

// The centres of the particles of the first list, oldest first, in kit coordinates.
inline std::vector<cMagicPoint> KitCentres(tMagicEmitter emitter)
{
    const std::string bytes = KitVertices(emitter);
    std::vector<cMagicPoint> centres;
    for (size_t at = 0; at + sizeof(cMagicParticleVertexes) <= bytes.size(); at += sizeof(cMagicParticleVertexes)) {
        cMagicParticleVertexes particle;
        std::memcpy(&particle, bytes.data() + at, sizeof particle);
        cMagicPoint centre;
        for (const cMagicVertex& corner : particle.m_corners) {
            centre.m_x += corner.m_x / 4.0f;
            centre.m_y += corner.m_y / 4.0f;
        }
        centres.push_back(centre);
    }
    return centres;
}

class cMagicEmitterTest : public cParticlesTest {
protected:
    void SetUp() override
    {
        cParticlesTest::SetUp();
        if (IsSkipped())
            return;
        GetMagicLock();
    }

    MagicEmitterResource* AddPtc(const std::string& name, const std::vector<cPtcEmitter>& emitters)
    {
        return AddPtcBytes(name, PtcBytes(emitters));
    }
    MagicEmitterResource* AddPtcBytes(const std::string& name, const std::string& bytes)
    {
        auto* resource = new MagicEmitterResource(name, MemoryLocation(bytes));
        resource->Register();
        m_resources.emplace_back(resource);
        return resource;
    }
    MagicEmitterRender* Attach(cTestOwner& owner, const std::string& ptc)
    {
        MagicEmitterRender* render = owner.Give(std::make_unique<MagicEmitterRender>());
        render->SetEmitter(ptc);
        return render;
    }
    // Restarted and past the update a restart skips.
    static void Start(MagicEmitterRender& render, const std::string& name)
    {
        render.PlayAnimation(name);
        render.Update(0.0f);
    }
};
