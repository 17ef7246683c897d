// The particle kit's frame at its limit: 30,000 live particles stepped by one 60 Hz frame, then
// every particle's vertices walked as the engine's draw does.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/particlekit/magic.h"
#include "platform/particlekit/ptc_file.h"
#include "tests/support/ptc_builders.h"

namespace {

// Three types sharing the 30,000 live particles, each kept full by a birth rate past its deaths.
tMagicEmitter FullEmitter(tMagicFile& file)
{
    cPtcEmitter model = ptc_builders::RichEmitter();
    const uint32_t shares[] = {20000, 8000, 2000};
    for (size_t t = 0; t < model.m_types.size(); ++t) {
        model.m_types[t].m_liveMax = shares[t];
        model.m_types[t].m_rate = {{0.0f, 100000.0f}};
    }
    cPtcFile ptc;
    ptc.m_emitters = {model};
    std::vector<uint8_t> bytes;
    WritePtcFile(ptc, bytes, nullptr);
    file = Magic_OpenFileInMemory(bytes.data(), bytes.size());
    const tMagicEmitter emitter = Magic_LoadEmitter(file, Magic_FindFirst(file, nullptr, 3));
    Magic_Update(emitter, 500.0);
    return emitter;
}

void BM_KitFrameAtTheLiveLimit(benchmark::State& state)
{
    tMagicFile file = 0;
    const tMagicEmitter emitter = FullEmitter(file);
    int64_t particles = 0;
    for (auto _ : state) {
        Magic_Update(emitter, 1000.0 / 60.0);
        cMagicBatch batch;
        cMagicParticleVertexes vertexes;
        for (int r = Magic_CreateFirstRenderedParticlesList(emitter, &batch); r == MAGIC_SUCCESS && batch.m_count;
             r = Magic_CreateNextRenderedParticlesList(&batch))
            while (Magic_GetNextParticleVertexes(&vertexes) == MAGIC_SUCCESS) {
                benchmark::DoNotOptimize(vertexes);
                ++particles;
            }
    }
    state.counters["particles/frame"] = double(particles) / double(state.iterations());
    state.SetItemsProcessed(particles);
    Magic_CloseFile(file);
}
BENCHMARK(BM_KitFrameAtTheLiveLimit)->Unit(benchmark::kMillisecond);

} // namespace
