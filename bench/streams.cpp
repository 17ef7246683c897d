// Memory-stream encodings against a plain std::vector append of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/core/stream.h"

// Times length-prefixed strings written to a growing memory stream and then read back, next to a
// hand-written loop that only appends. Both start from an empty container in every iteration, so
// the cost of growth is included.
static void BM_MemoryStreamStrings(benchmark::State& state)
{
    const std::string name = "location_object_name";
    for (auto _ : state) {
        cMemoryStream stream;
        for (int i = 0; i < 10000; ++i)
            cStream::WriteString(stream, name);
        stream.Seek(0, 0);
        std::string text;
        for (int i = 0; i < 10000; ++i)
            cStream::ReadString(stream, text);
        benchmark::DoNotOptimize(text);
    }
    // Counts 24 bytes per string (4 for the length, 20 characters), or 240000 per iteration; the
    // read-back isn't counted again.
    state.SetBytesProcessed(state.iterations() * 10000 * (4 + static_cast<int64_t>(name.size())));
}
BENCHMARK(BM_MemoryStreamStrings);

static void BM_VectorAppendPeer(benchmark::State& state)
{
    const std::string name = "location_object_name";
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 10000; ++i) {
            const uint32_t length = static_cast<uint32_t>(name.size());
            const size_t at = bytes.size();
            // Grows by one record at a time, leaving reallocation to the vector, with no reserve
            // up front.
            bytes.resize(at + 4 + length);
            std::memcpy(bytes.data() + at, &length, 4);
            std::memcpy(bytes.data() + at + 4, name.data(), length);
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * 10000 * (4 + static_cast<int64_t>(name.size())));
}
BENCHMARK(BM_VectorAppendPeer);
