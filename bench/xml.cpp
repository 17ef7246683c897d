// Parsing a 5 MB scene-like document: our dialect's reader against pugixml, both from a
// memory buffer, in one run; the ratio of their throughputs is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pugixml.hpp>
#include <string>

#include "engine/core/xml.h"

namespace {

// Nested objects with the attributes, properties and text a scene model holds.
const std::string& SceneDocument()
{
    static const std::string document = [] {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scene name=\"location_01\" version=\"3\">\n";
        uint32_t seed = 1;
        auto next = [&seed] {
            seed = seed * 214013u + 2531011u;
            return (seed >> 16) & 0x7FFF;
        };
        int object = 0;
        while (out.size() < 5u * 1024 * 1024) {
            out += "\t<object type=\"" + std::string(next() % 2 ? "sprite" : "button") + "\" name=\"object_" +
                   std::to_string(object++) + "\" model=\"location_01.g_mesh_" + std::to_string(next() % 300) +
                   "\" visible=\"true\" enabled=\"" + (next() % 2 ? "true" : "false") + "\">\n";
            out += "\t\t<matrix value=\"1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 "
                   "1.000000 " + std::to_string(next() % 1024) + ".500000 " + std::to_string(next() % 768) +
                   ".250000 0.100000\"/>\n";
            out += "\t\t<color value=\"1.000000 1.000000 1.000000 1.000000\"/>\n";
            for (int p = 0; p < 3; ++p)
                out += "\t\t<property name=\"prop_" + std::to_string(p) + "\" value=\"" + std::to_string(next()) + "\"/>\n";
            out += "\t\t<text>Hidden item &amp; its hint &lt;" + std::to_string(next()) + "&rt;</text>\n";
            out += "\t\t<child type=\"emitter\" name=\"effect\">\n\t\t\t<clip name=\"appear\" start=\"0\" end=\"" +
                   std::to_string(next() % 100) + "\"/>\n\t\t</child>\n";
            out += "\t</object>\n";
        }
        out += "</scene>";
        return out;
    }();
    return document;
}

std::map<std::string, double> g_seconds;

void BM_CurioXml(benchmark::State& state)
{
    const std::string& document = SceneDocument();
    for (auto _ : state) {
        std::unique_ptr<cXmlNode> root = Xml::Parse(document.data(), document.size());
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(document.size()));
}
BENCHMARK(BM_CurioXml)->Unit(benchmark::kMillisecond);

void BM_Pugixml(benchmark::State& state)
{
    const std::string& document = SceneDocument();
    for (auto _ : state) {
        pugi::xml_document parsed;
        pugi::xml_parse_result result = parsed.load_buffer(document.data(), document.size());
        benchmark::DoNotOptimize(result.status);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(document.size()));
}
BENCHMARK(BM_Pugixml)->Unit(benchmark::kMillisecond);

class cRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                g_seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // Both readers free tens of megabytes per iteration. By default the allocator may hand the
    // top of its heap back to the system after one iteration, depending on what happens to
    // sit above it, and the next iteration then pays for fresh pages: the timings would
    // measure that luck rather than the readers. Keep freed memory for reuse instead.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
#endif
    benchmark::Initialize(&argc, argv);
    cRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (g_seconds.count("BM_CurioXml") && g_seconds.count("BM_Pugixml")) {
        std::printf("document %zu bytes; our reader runs at %.2fx pugixml's speed\n", SceneDocument().size(),
                    g_seconds["BM_Pugixml"] / g_seconds["BM_CurioXml"]);
    }
    return 0;
}
