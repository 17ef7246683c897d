#pragma once
// "emitter" resources: one or more emitter definitions (sets of curve tracks), the texture all
// their particles use, an animation name and a loop flag, read from the packed emitter file.
// A damaged file is refused whole: the resource then holds no data and draws nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/particles/particle_track.h"
#include "engine/resources/resource.h"

class cStream;

// One particle group: the tracks run against the emitter and against every particle.
class cEmitterDefinition {
public:
    // Replaces the tracks: the emitter list, then the particle list, then indexes them. False with
    // a reason when a parameter, mode, count, key block or key value is damaged.
    bool Read(cStream& stream, std::string& error);
    // One u32-counted list of tracks appended to `list`, each with its key block.
    bool ReadTrackList(cStream& stream, std::vector<std::unique_ptr<cParticleTrack>>& list, std::string& error);
    // Duration from the emitter tracks, random slots (modes 1 and 4 over the emitter tracks, mode 7
    // over the particle tracks, counted from 0), and the choice groups of the flagged particle
    // tracks.
    void IndexTracks();

    bool HasTrack(int32_t parameter) const { return (m_parameters >> parameter) & 1u; }

    float m_duration = 0.0f;
    std::vector<std::unique_ptr<cParticleTrack>> m_emitterTracks;
    std::vector<std::unique_ptr<cParticleTrack>> m_particleTracks;
    uint32_t m_parameters = 0;  // bit p: some track drives parameter p
    std::vector<const cParticleTrack*> m_choiceGroups[kParameterCount];
    // Set by IndexTracks: no emitter track reads particle ages and no particle track draws a
    // fresh number per particle, so particles may be prepared and simulated block by block
    // (with the same result). The particle tracks split by what they write.
    bool m_blockwise = false;
    std::vector<const cParticleTrack*> m_particleEmitterTracks;  // emitter-time and event modes
    std::vector<const cParticleTrack*> m_particleAgeTracks;      // particle-age modes
};

class cEmitterData {
public:
    // The definitions, then the texture name (looked up among the registered textures), the
    // animation name and the loop byte. False with a reason, definitions as far as read, when the
    // file is damaged.
    bool Read(cStream& stream, std::string& error);
    // The texture resource with one reference added, which the caller releases; null when no
    // texture of the file's name is registered.
    cResource* GetTexture() const;

    std::vector<std::unique_ptr<cEmitterDefinition>> m_definitions;
    cResourceHandle m_texture;
    std::string m_name;  // the animation name the emitter object plays
    bool m_loop = false;
};

class cEmitterResource : public cResource {
public:
    using cResource::cResource;
    ~cEmitterResource() override;

    // Reads the file into new data. A file that cannot be read keeps the data it had; a damaged one
    // leaves no data. Either gives one error line naming the resource. True when data was installed.
    bool Load() override;
    // Deletes the data.
    bool Unload() override;
    void Register() override;
    void Unregister() override;
    const char* GetTypeName() override { return "emitter"; }

    // Null until loaded and for a refused file. Owned by the resource.
    const cEmitterData* GetData() const { return m_data.get(); }

    static cResource* Create(const std::string& name, const cResourceLocation& location);

private:
    std::unique_ptr<cEmitterData> m_data;
};
