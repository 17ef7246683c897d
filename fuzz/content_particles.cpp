// The particle maker's descriptions: made into emitter or psys bytes, then read back by the
// engine's own readers.
#include <string>

#include "engine/core/stream.h"
#include "engine/particles/emitter_resource.h"
#include "engine/particles/particle_resource.h"
#include "fuzz/fuzz_support.h"
#include "tools/particle_maker/particle_description.h"

// Checks that what the particle maker produces can be taken in by the engine. Text goes through
// MakeParticleFile, which fills a byte string and says which of two formats it made; the bytes
// then go through a memory stream to the matching reader. One seed is an emitter and the other a
// psys, so both readers are reached from the start.
std::vector<cFuzzSeed> FuzzSeeds()
{
    return {
        {"motes.xml", "<emitter texture=\"spark\" name=\"motes\" loop=\"true\"><definition>"
                      "<emitter_track parameter=\"emission_rate\" mode=\"0\"><key time=\"0\" value=\"5\"/></emitter_track>"
                      "<emitter_track parameter=\"velocity\" mode=\"1\"><key time=\"0\" value=\"-6 6 0\"/>"
                      "<key time=\"0\" value=\"6 14 0\"/></emitter_track><particle_track parameter=\"colour\" mode=\"6\">"
                      "<key time=\"0\" value=\"1 1 1 0\"/><key time=\"1\" value=\"1 0.5 0 1\"/></particle_track>"
                      "</definition></emitter>"},
        {"burst.xml", "<psys texture=\"spark\" burst_count=\"4\" life=\"1\" rotation=\"45\"><color time=\"0\" "
                      "value=\"1 1 1 1\"/><effect name=\"burst\" length=\"2\" loop=\"true\"/></psys>"},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes, error;
    bool psys = false;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!MakeParticleFile(text, "fuzz.xml", bytes, psys, error))
        return 0;
    // The maker's output, not the raw input, goes into the stream; the rewind lets the reader
    // start at the first byte instead of behind the last one written.
    cMemoryStream stream;
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0, 0);
    // The flag set by the maker picks the reader, since the two formats have separate data
    // classes.
    if (psys) {
        cParticleData particles;
        particles.Read(stream, error);
    } else {
        cEmitterData emitter;
        emitter.Read(stream, error);
    }
    return 0;
}
