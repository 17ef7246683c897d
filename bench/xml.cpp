// Parsing a 5 MB scene-like document: our dialect's reader against pugixml, both from a
// memory buffer, in one run; the ratio of their speeds is printed at the end. Both are timed in
// processor time, over repetitions of each in random order. Other work on a loaded machine only
// ever adds time (it shares the caches, the memory and the cores' other threads), in bursts that
// can cover several repetitions of one reader and few of the other: the ratio is that of each
// reader's fastest repetition, with the medians' ratio and each reader's range beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>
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

// What a reader made of the document: elements, attributes, texts and the attribute values' bytes.
struct cCounts {
    size_t m_elements = 0;
    size_t m_attributes = 0;
    size_t m_texts = 0;
    size_t m_valueBytes = 0;
    bool operator==(const cCounts&) const = default;
};

cCounts CountOurs(const cXmlNode& root)
{
    cCounts counts;
    std::vector<const cXmlNode*> pending{&root};
    while (!pending.empty()) {
        const cXmlNode* node = pending.back();
        pending.pop_back();
        ++counts.m_elements;
        counts.m_texts += node->m_value.empty() ? 0 : 1;
        for (const cXmlNode* attribute = node->m_firstAttribute; attribute != nullptr; attribute = attribute->m_next) {
            ++counts.m_attributes;
            counts.m_valueBytes += attribute->m_value.size();
        }
        for (const cXmlNode* child = node->m_firstChild; child != nullptr; child = child->m_next)
            pending.push_back(child);
    }
    return counts;
}

cCounts CountPugixml(const pugi::xml_node& root)
{
    cCounts counts;
    std::vector<pugi::xml_node> pending{root};
    while (!pending.empty()) {
        const pugi::xml_node node = pending.back();
        pending.pop_back();
        if (node.type() == pugi::node_pcdata) {
            ++counts.m_texts;
            continue;
        }
        ++counts.m_elements;
        for (const pugi::xml_attribute attribute : node.attributes()) {
            ++counts.m_attributes;
            counts.m_valueBytes += std::strlen(attribute.value());
        }
        for (const pugi::xml_node child : node.children())
            pending.push_back(child);
    }
    return counts;
}

// Both readers read the whole document to the same elements, attributes, values and texts, or
// the comparison says it does not compare the same work.
void CheckSameTree()
{
    const std::string& document = SceneDocument();
    std::unique_ptr<cXmlNode> ours = Xml::Parse(document.data(), document.size());
    pugi::xml_document theirs;
    const pugi::xml_parse_result result = theirs.load_buffer(document.data(), document.size());
    const cCounts our = ours ? CountOurs(*ours) : cCounts();
    const cCounts peer = result ? CountPugixml(theirs.document_element()) : cCounts();
    if (ours && result && our == peer) {
        std::printf("both readers read %zu elements, %zu attributes (%zu bytes of values) and %zu texts\n",
                    our.m_elements, our.m_attributes, our.m_valueBytes, our.m_texts);
        return;
    }
    std::printf("THE READERS DO NOT READ THE SAME: ours %s, %zu elements, %zu attributes (%zu bytes), %zu texts; "
                "pugixml %s, %zu elements, %zu attributes (%zu bytes), %zu texts\n",
                ours ? "read it" : "failed", our.m_elements, our.m_attributes, our.m_valueBytes, our.m_texts,
                result ? "read it" : result.description(), peer.m_elements, peer.m_attributes, peer.m_valueBytes,
                peer.m_texts);
}

// Processor milliseconds per iteration of each benchmark (their unit), one entry per repetition.
std::map<std::string, std::vector<double>> g_milliseconds;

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
                g_milliseconds[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
        ConsoleReporter::ReportRuns(runs);
    }
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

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
    // Repetitions in random order unless the command line says otherwise (its flags come later
    // and win).
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=9";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char minTime[] = "--benchmark_min_time=0.2";
    args.insert(args.begin() + 1, {repetitions, interleaving, minTime});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    CheckSameTree();
    cRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto ours = g_milliseconds.find("BM_CurioXml");
    const auto peer = g_milliseconds.find("BM_Pugixml");
    if (ours != g_milliseconds.end() && peer != g_milliseconds.end()) {
        const auto [ourFastest, ourSlowest] = std::minmax_element(ours->second.begin(), ours->second.end());
        const auto [peerFastest, peerSlowest] = std::minmax_element(peer->second.begin(), peer->second.end());
        std::printf("document %zu bytes; our reader runs at %.2fx pugixml's speed (processor time, fastest of %zu and "
                    "%zu repetitions in random order; medians %.2fx; ours %.2f-%.2f ms, pugixml %.2f-%.2f ms)\n",
                    SceneDocument().size(), *peerFastest / *ourFastest, ours->second.size(), peer->second.size(),
                    Median(peer->second) / Median(ours->second), *ourFastest, *ourSlowest, *peerFastest,
                    *peerSlowest);
        std::printf("not the same work: our reader also keeps every element's start line, which pugixml does not "
                    "keep; pugixml (default flags) also normalises line ends and blanks in attribute values, "
                    "checks names and decodes character references, which the dialect does not ask\n");
    }
    return 0;
}
