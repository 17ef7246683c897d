// A scene of many thousand objects joining and leaving the device-loss list: each object is
// listed when made and leaves when deleted, first made first deleted, as a location's objects go
// when it closes. Every join and leave takes constant time, so the time per object stays flat
// as the scene grows ("per_object" counter).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/render/graphics_resource.h"

namespace {

class cListed : public cGraphicsResource {
public:
    cListed() { AddGraphicsResource(this); }
};

void BM_ListAndDeleteObjects(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        std::vector<std::unique_ptr<cListed>> objects;
        objects.reserve(count);
        for (size_t i = 0; i < count; ++i)
            objects.push_back(std::make_unique<cListed>());
        for (std::unique_ptr<cListed>& object : objects)
            object.reset();
        benchmark::DoNotOptimize(GetGraphicsResourceCount());
    }
    state.counters["per_object"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ListAndDeleteObjects)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
