// Engine emitter files, through cEmitterData::Read as the "emitter" resource reads them. A file
// that reads is also played (every definition's state for a few looped steps, spawning capped so
// an input stays quick) and its tracks are written and read back, which must give the same keys.
// With option bit 0 the bytes are instead one authoring key block of the pair the next two bytes
// name, as the conversion tools read it.
#include <cstdlib>
#include <cstring>

#include "engine/core/stream.h"
#include "engine/particles/emitter_resource.h"
#include "engine/particles/emitter_state.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/particle_builders.h"

namespace {

// A write of a track read back into a fresh one of its pair: the same key bytes.
void CheckRoundTrip(const cParticleTrack& track)
{
    cMemoryStream written;
    track.Write(written);
    written.Seek(0, 0);
    std::unique_ptr<cParticleTrack> copy = GetParticleTrackFactory()->CreateTrack(track.m_mode, track.m_parameter, false);
    if (!copy->Read(written) || copy->GetKeyCount() != track.GetKeyCount())
        std::abort();
    cMemoryStream again;
    copy->Write(again);
    if (again.GetSize() != written.GetSize() || std::memcmp(again.GetBuffer(), written.GetBuffer(), written.GetSize()))
        std::abort();
}

void Play(const cEmitterDefinition& definition)
{
    cEmitterState state(&definition);
    cBillboardBasis basis;
    basis.FromView(cMatrix());
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int step = 0; step < 8; ++step) {
        // As if the instance's earlier states held all but 500 of the live limit.
        uint32_t count = kParticleQuadLimit - 500;
        state.Update(cVector3{1.0f, 2.0f, 3.0f}, basis, 0.1f, count, step % 4 != 3, white);
    }
}

} // namespace

std::vector<cFuzzSeed> FuzzSeeds()
{
    using namespace particle_builders;
    cDefinitionBytes everyMode;
    for (int32_t mode = 0; mode < 6; ++mode)
        everyMode.emitterTracks.push_back({mode % 2 == 0 ? 7 : 13, mode, 0, {{0.0f, 1.0f}, {0.0f, 2.0f}, {1.0f, 3.0f}, {1.0f, 4.0f}}});
    for (int32_t mode = 6; mode < 9; ++mode)
        everyMode.particleTracks.push_back({8, mode, 1, {{0.0f, 1.0f, 1.0f, 0.5f, 0.0f}, {0.0f, 0.5f, 0.2f, 0.1f, 1.0f}}});
    everyMode.emitterTracks.push_back({20, 0, 0, {{0.0f, 2.0f, -3.0f, 1.0f}}});
    std::string authoring;
    authoring += '\x01';
    authoring += '\x01';  // velocity
    authoring += '\x01';  // mode 1
    for (int axis = 0; axis < 3; ++axis) {
        Put32(authoring, 2);
        for (float f : {0.0f, 1.0f, 0.0f, 2.0f})
            PutFloat(authoring, f);
    }
    return {
        {"busy", WithFuzzFlags(0, EmitterFile({BusyDefinition(500.0f, 1.0f)}, "white", "fx", 1))},
        {"every_mode", WithFuzzFlags(0, EmitterFile({everyMode, cDefinitionBytes()}, "", "all", 0))},
        {"authoring", authoring},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t flags = TakeFuzzFlags(data, size);
    if (flags & 1) {
        if (size < 2)
            return 0;
        std::unique_ptr<cParticleTrack> track =
            GetParticleTrackFactory()->CreateTrack(data[1] % kTrackModeCount, data[0] % kParameterCount, false);
        cMemoryStream stream;
        FillFuzzStream(stream, data + 2, size - 2);
        if (track->ReadAuthoring(stream))
            CheckRoundTrip(*track);
        return 0;
    }
    cMemoryStream stream;
    FillFuzzStream(stream, data, size);
    cEmitterData emitter;
    std::string error;
    if (!emitter.Read(stream, error))
        return 0;
    for (size_t i = 0; i < emitter.m_definitions.size() && i < 4; ++i) {
        const cEmitterDefinition& definition = *emitter.m_definitions[i];
        for (const auto& track : definition.m_emitterTracks)
            CheckRoundTrip(*track);
        for (const auto& track : definition.m_particleTracks)
            CheckRoundTrip(*track);
        Play(definition);
    }
    return 0;
}
