// Kit state bytes, through Magic_LoadArrayFromStream as a saved game's emitter record hands them
// over, into an emitter of a fixed file. A state that loads must save back to the same bytes and
// play on.
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "platform/particlekit/magic.h"
#include "platform/particlekit/ptc_file.h"
#include "tests/support/ptc_builders.h"

namespace {

tMagicEmitter g_emitter = 0;

std::vector<uint8_t> FixtureFile()
{
    cPtcFile file;
    file.m_emitters = {ptc_builders::RichEmitter()};
    std::vector<uint8_t> bytes;
    WritePtcFile(file, bytes, nullptr);
    return bytes;
}

} // namespace

void FuzzSetUp()
{
    const std::vector<uint8_t> bytes = FixtureFile();
    const tMagicFile file = Magic_OpenFileInMemory(bytes.data(), bytes.size());
    g_emitter = Magic_LoadEmitter(file, Magic_FindFirst(file, nullptr, 3));
}

std::vector<cFuzzSeed> FuzzSeeds()
{
    const std::vector<uint8_t> bytes = FixtureFile();
    const tMagicFile file = Magic_OpenFileInMemory(bytes.data(), bytes.size());
    const tMagicEmitter emitter = Magic_LoadEmitter(file, Magic_FindFirst(file, nullptr, 3));
    std::vector<cFuzzSeed> seeds;
    seeds.push_back({"fresh", ptc_builders::KitStateBytes(emitter)});
    Magic_Update(emitter, 150.0);
    seeds.push_back({"young", ptc_builders::KitStateBytes(emitter)});
    Magic_SetInterrupt(emitter, 1);
    Magic_Update(emitter, 333.0);
    seeds.push_back({"interrupted", ptc_builders::KitStateBytes(emitter)});
    Magic_Stop(emitter);
    seeds.push_back({"stopped", ptc_builders::KitStateBytes(emitter)});
    Magic_CloseFile(file);
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const tMagicEmitter emitter = Magic_DuplicateEmitter(g_emitter);
    const tMagicStream stream = Magic_StreamOpenMemory(data, static_cast<uint32_t>(size), 0);
    if (Magic_LoadArrayFromStream(emitter, stream) == MAGIC_SUCCESS) {
        const uint32_t used = Magic_StreamGetPosition(stream);
        const std::string saved = ptc_builders::KitStateBytes(emitter);
        if (saved.size() != used || std::memcmp(saved.data(), data, used) != 0)
            std::abort();   // a loaded state is exactly what the emitter saves
        Magic_Update(emitter, 250.0);
        cMagicBatch batch;
        cMagicParticleVertexes vertexes;
        for (int r = Magic_CreateFirstRenderedParticlesList(emitter, &batch); r == MAGIC_SUCCESS && batch.m_count;
             r = Magic_CreateNextRenderedParticlesList(&batch))
            while (Magic_GetNextParticleVertexes(&vertexes) == MAGIC_SUCCESS) {
            }
    }
    Magic_StreamClose(stream);
    Magic_UnloadEmitter(emitter);
    return 0;
}
