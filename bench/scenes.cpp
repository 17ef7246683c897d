// Loading a 5,000-node location model from its XML file (parse, convert, read back) against
// loading the same model from its packed layout, as pack entries hold it. The packed form
// exists to be fast: the "speedup" counter is the XML time over the packed time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/render/scene_resource.h"

namespace {

// Times repeated loads of one generated model in two forms. A shared fixture, built on the first
// call to Fixture(), writes the XML to a temporary folder, loads it once and keeps its packed
// bytes in memory. The benchmarks make their resources from it before their loops, so neither
// generating nor packing is timed. Each pass then goes through LoadOnce, and the last benchmark
// runs both forms in turn.
constexpr int kGroups = 50;
constexpr int kObjectsPerGroup = 99;  // with the groups: 5,000 object nodes

std::string LocationXml()
{
    std::string xml = "<model>\n";
    for (int g = 0; g < kGroups; ++g) {
        xml += "  <object name=\"group" + std::to_string(g) + "\" local=\"1 0 0 0 1 0 0 0 1 " + std::to_string(g * 20) +
               " 0 0\">\n";
        xml += "    <add_motion name=\"appear\" first=\"0\" last=\"1\" length=\"0.5\"/>\n";
        for (int i = 0; i < kObjectsPerGroup; ++i) {
            // Numbered across groups so that no two sprites share a name: group 1 starts at
            // item99. The models and motions below repeat instead, every 40 and every 7 sprites of
            // a group.
            const std::string n = std::to_string(g * kObjectsPerGroup + i);
            xml += "    <sprite name=\"item" + n + "\" model=\"location_mdl.item" + std::to_string(i % 40) +
                   "\" motion=\"Location.Item" + std::to_string(i % 7) + "\" color=\"1 1 " +
                   std::to_string((i % 10) / 10.0) + " 1\" local=\"1 0 0 0 1 0 0 0 1 " + std::to_string(i * 3) + " " +
                   std::to_string(i % 13) + " 0\" visible=\"" + (i % 5 ? "1" : "0") + "\" cursor=\"hand\" depth=\"" +
                   std::to_string(i % 9) + "\">\n";
            // True for 25 of a group's 99 sprites (i = 0, 4 ... 96), so nodes with and without an
            // animation are mixed.
            if (i % 4 == 0)
                xml += "      <animation name=\"idle\" speed=\"1.5\"/>\n";
            xml += "      <add_motion name=\"open\" first=\"1\" last=\"3\" length=\"2\"/>\n";
            xml += "    </sprite>\n";
        }
        xml += "  </object>\n";
    }
    xml += "</model>\n";
    return xml;
}

struct cSceneFixture {
    std::string folder;
    std::string xmlPath;
    std::string packed;

    cSceneFixture()
    {
        GetLog()->SetStderr(false);
        folder = std::filesystem::temp_directory_path().string() + "/curio-bench-scenes-XXXXXX";
        // mkdtemp replaces the trailing XXXXXX in place, so from here on `folder` holds the real
        // directory name.
        if (::mkdtemp(folder.data()) == nullptr)
            std::abort();
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the load below reads the file.
        std::ofstream(folder + "/location.rscene", std::ios::binary) << LocationXml();
        xmlPath = FromSystemPath(folder + "/location.rscene");
        cSceneResource scene("location", cResourceLocation(cSharedRef<cStream>(), xmlPath, std::string(), false));
        scene.Load();
        // 50 groups of 1 + 99 nodes, and one more for the root: 5,001. Any other count stops the
        // run rather than timing a partial model.
        if (scene.GetData() == nullptr || scene.GetData()->m_nodes.size() != 1 + kGroups * (1 + kObjectsPerGroup))
            std::abort();
        // Packed from the scene just loaded, so both forms hold the same model.
        cMemoryStream out;
        scene.WriteBinary(out);
        const auto bytes = out.ToVector();
        packed.assign(bytes.begin(), bytes.end());
    }
    ~cSceneFixture() { std::filesystem::remove_all(folder); }

    cResourceLocation LooseLocation() const
    {
        return cResourceLocation(cSharedRef<cStream>(), xmlPath, std::string(), false);
    }
    cResourceLocation PackedLocation() const
    {
        // A new stream for each call, handed over to the location's shared reference.
        auto* source = new cMemoryStream();
        source->Write(packed.data(), static_cast<uint32_t>(packed.size()));
        return cResourceLocation(cSharedRef<cStream>(source), std::string(), std::string(), false);
    }
};

cSceneFixture& Fixture()
{
    // Built on first use and destroyed at exit, which removes the folder.
    static cSceneFixture fixture;
    return fixture;
}

void LoadOnce(cSceneResource& scene)
{
    scene.Load();
    benchmark::DoNotOptimize(scene.GetData());
    // Unloading makes the next pass load again; its cost is part of the time of both forms.
    scene.Unload();
}

void BM_SceneFromXml(benchmark::State& state)
{
    cSceneResource scene("location", Fixture().LooseLocation());
    for (auto _ : state)
        LoadOnce(scene);
}
BENCHMARK(BM_SceneFromXml)->Unit(benchmark::kMillisecond);

void BM_SceneFromPacked(benchmark::State& state)
{
    cSceneResource scene("location", Fixture().PackedLocation());
    for (auto _ : state)
        LoadOnce(scene);
    state.counters["bytes"] = static_cast<double>(Fixture().packed.size());
}
BENCHMARK(BM_SceneFromPacked)->Unit(benchmark::kMillisecond);

// Both loads in each iteration, timed apart, so that the ratio comes from one run.
void BM_PackedSpeedup(benchmark::State& state)
{
    cSceneResource loose("location", Fixture().LooseLocation());
    cSceneResource packed("location", Fixture().PackedLocation());
    double xmlSeconds = 0;
    double packedSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        LoadOnce(loose);
        // Ends the XML time and starts the packed one, with no gap between them.
        const auto t1 = std::chrono::steady_clock::now();
        LoadOnce(packed);
        const auto t2 = std::chrono::steady_clock::now();
        xmlSeconds += std::chrono::duration<double>(t1 - t0).count();
        packedSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["xml_ms"] = 1000 * xmlSeconds / n;
    state.counters["packed_ms"] = 1000 * packedSeconds / n;
    // A ratio of totals, so the iteration count cancels out: 4 s against 0.5 s gives 8. Zero when
    // no packed time was measured.
    state.counters["speedup"] = packedSeconds > 0 ? xmlSeconds / packedSeconds : 0;
}
BENCHMARK(BM_PackedSpeedup)->Unit(benchmark::kMillisecond);

} // namespace
