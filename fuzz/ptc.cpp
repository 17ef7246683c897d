// Particle-kit ptc files, through Magic_OpenFileInMemory as the "ptc" resource hands them over.
// A file that opens is also played, drawn and saved, so every accepted value runs the simulation.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "platform/particlekit/magic.h"
#include "platform/particlekit/ptc_file.h"
#include "tests/support/ptc_builders.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    using namespace ptc_builders;
    cPtcEmitter rectangle = StillEmitter("rectangle", 500, 400.0f, 300.0f);
    rectangle.m_shape = PTC_SHAPE_RECTANGLE;
    rectangle.m_shapeWidth = 10.0f;
    rectangle.m_shapeHeight = 5.0f;
    std::vector<cFuzzSeed> seeds;
    const std::vector<std::vector<cPtcEmitter>> files = {
        {RichEmitter()}, {StillEmitter("still", 10, 1000.0f, 20.0f), rectangle}, {}};
    for (size_t i = 0; i < files.size(); ++i) {
        cPtcFile file;
        file.m_emitters = files[i];
        std::vector<uint8_t> bytes;
        if (WritePtcFile(file, bytes, nullptr))
            seeds.push_back({"file_" + std::to_string(i) + ".ptc", std::string(bytes.begin(), bytes.end())});
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const tMagicFile file = Magic_OpenFileInMemory(data, size);
    if (!file)
        return 0;
    const char* name = Magic_FindFirst(file, nullptr, 3);
    const tMagicEmitter emitter = Magic_LoadEmitter(file, name);
    if (!emitter) {
        if (*name)
            std::abort();   // an opened file loads the emitter it names
        Magic_CloseFile(file);
        return 0;
    }
    for (int frame = 0; frame < 8; ++frame) {
        Magic_Update(emitter, 125.0);
        cMagicBatch batch;
        cMagicParticleVertexes vertexes;
        for (int r = Magic_CreateFirstRenderedParticlesList(emitter, &batch); r == MAGIC_SUCCESS && batch.m_count;
             r = Magic_CreateNextRenderedParticlesList(&batch))
            while (Magic_GetNextParticleVertexes(&vertexes) == MAGIC_SUCCESS) {
            }
    }
    const tMagicStream stream = Magic_StreamOpenMemory(nullptr, 0, 1);
    Magic_SaveArrayToStream(emitter, stream);
    Magic_StreamSetMode(stream, 0);
    Magic_StreamSetPosition(stream, 0);
    if (Magic_LoadArrayFromStream(emitter, stream) != MAGIC_SUCCESS)
        std::abort();   // the kit reads back every state it writes
    Magic_StreamClose(stream);
    Magic_CloseFile(file);
    return 0;
}
