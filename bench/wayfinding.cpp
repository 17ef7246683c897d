// The hint's way-finding against its peer, in one run. The figures printed at the end come from
// BM_QueryRatio and BM_SearchRatio, which time the sides back to back.
// - The content: 2,000 close-up scripts in the script cache, each in a current state that opens
//   3 further close-ups and holds 2 or 3 actions: taking an item, using an item (not held, given
//   by a third kind of action elsewhere, or by none), or giving one.
// - Query: cLocationGraph::FindPath from the first close-up, against the peer: the same action
//   walks over every explored state (CollectProcessing, CollectActions), a Boost graph built
//   from the flat edge list of the same graph, and dijkstra_shortest_paths over it.
// - Search: FindPath's step after BuildGraph (cLocationGraph::Search on the built graph), against
//   the plain Dijkstra alone.
// Bench keywords: "sublocation" makes kind 2, "take" kind 6, "give" kind 7, "at" holds a click's
// target.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include "game/core/location_graph.h"
#include "game/scenario/command.h"
#include "game/scenario/command_factory.h"
#include "game/scenario/scenario_script.h"
#include "game/scenario/scenario_script_cache.h"
#include "game/scenario/script_world.h"
#include "tests/support/plain_script_record.h"
#include "tests/support/record_keyword.h"
#include "tests/support/text_xml_resource.h"

namespace {

constexpr int kCloseUps = 2000;

std::map<std::string, double> g_figures;

// Every location has a record, so "click" lists its targets without a loaded form.
class cBenchWorld : public cScriptWorld {
public:
    cScriptRecord* FindRecord(const std::string& name) override { return &m_records[name]; }
    cScriptRecord* GetRecord(const std::string& name) override { return &m_records[name]; }
    std::unordered_map<std::string, cPlainScriptRecord> m_records;
};

std::string CloseUpName(int index)
{
    return "cu" + std::to_string(index);
}

std::string ScriptText(int index)
{
    std::string text = "<scenario><state name=\"s\">";
    for (int open = 0; open < 3; ++open)
        text += "<click><at result=\"door" + std::to_string(open) + "\"><sublocation name=\"" +
                CloseUpName((index * 3 + open + 1) % kCloseUps) + "\"/></at></click>";
    const int actions = 2 + index % 2;
    for (int action = 0; action < actions; ++action) {
        const std::string object = "thing" + std::to_string(action);
        const std::string item = "item" + std::to_string((index * 7 + action) % 500);
        switch ((index + action) % 3) {
        case 0:
            text += "<click><at result=\"" + object + "\"><take/></at></click>";
            break;
        case 1:
            text += "<click name=\"" + item + "\"><at result=\"" + object + "\"/></click>";
            break;
        default:
            text += "<click><at result=\"" + object + "\"><give name=\"" + item + "\"/></at></click>";
            break;
        }
    }
    return text + "</state></scenario>";
}

using tPlainGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                          boost::property<boost::edge_weight_t, int>>;

class cContent {
public:
    cContent()
    {
        SetScriptWorld(&m_world);
        cCommandFactory* factory = GetCommandFactory();
        factory->Register("sublocation", [] () -> cCommand* { return new cRecordKeyword("sublocation", 2); });
        factory->Register("take", [] () -> cCommand* { return new cRecordKeyword("take", 6); });
        factory->Register("give", [] () -> cCommand* { return new cRecordKeyword("give", 7); });
        factory->Register("at", [] () -> cCommand* { return new cRecordKeyword("at", -1); });
        for (int index = 0; index < kCloseUps; ++index) {
            m_resources.push_back(std::make_unique<cTextXmlResource>(CloseUpName(index), ScriptText(index)));
            ScenarioScript* script = GetScenarioScriptCache()->GetScript(CloseUpName(index));
            script->SetState("s");
            m_states.push_back(script->GetCurrentState());
        }
        // The peer's flat edge list is the graph the query builds.
        m_start = m_built.BuildGraph(m_graph);
        m_vertices = boost::num_vertices(m_graph);
        for (auto [edge, end] = boost::edges(m_graph); edge != end; ++edge) {
            m_edges.emplace_back(boost::source(*edge, m_graph), boost::target(*edge, m_graph));
            m_weights.push_back(m_graph[*edge].m_weight);
        }
        m_plain = std::make_unique<tPlainGraph>(m_edges.begin(), m_edges.end(), m_weights.begin(), m_vertices);
    }
    ~cContent()
    {
        SingletoneBase::Destroy(GetScenarioScriptCache());
        m_resources.clear();
        SetScriptWorld(nullptr);
    }

    bool Query()
    {
        cLocationGraph graph(CloseUpName(0));
        std::vector<cHintTarget> out;
        return graph.FindPath(out);
    }
    size_t Build()
    {
        cLocationGraph graph(CloseUpName(0));
        tLocationGraph built;
        graph.BuildGraph(built);
        return boost::num_vertices(built);
    }
    // The query's search step on the graph built beforehand.
    bool Search()
    {
        std::vector<cHintTarget> out;
        return m_built.Search(m_graph, m_start, out);
    }
    int Dijkstra(const tPlainGraph& graph)
    {
        std::vector<int> distance(m_vertices);
        std::vector<size_t> predecessor(m_vertices);
        boost::dijkstra_shortest_paths(graph, 0,
                                       boost::predecessor_map(predecessor.data())
                                           .distance_map(distance.data())
                                           .distance_inf(std::numeric_limits<int>::max())
                                           .distance_zero(0));
        return distance.back();
    }
    int Peer()
    {
        size_t records = 0;
        std::vector<cCommand*> running;
        for (cCommand* state : m_states) {
            running.clear();
            state->CollectProcessing(running);
            for (cCommand* command : running) {
                cScriptAction tree;
                ResetActionContext();
                command->CollectActions(tree);
                records += tree.m_children.size();
            }
            cScriptAction tree;
            ResetActionContext();
            state->CollectActions(tree);
            records += tree.m_children.size();
        }
        benchmark::DoNotOptimize(records);
        const tPlainGraph graph(m_edges.begin(), m_edges.end(), m_weights.begin(), m_vertices);
        return Dijkstra(graph);
    }
    int PlainDijkstra() { return Dijkstra(*m_plain); }

    size_t Vertices() const { return m_vertices; }
    size_t Edges() const { return m_edges.size(); }

private:
    cBenchWorld m_world;
    std::vector<std::unique_ptr<cTextXmlResource>> m_resources;
    std::vector<cCommand*> m_states;
    std::vector<std::pair<size_t, size_t>> m_edges;
    std::vector<int> m_weights;
    size_t m_vertices = 0;
    std::unique_ptr<tPlainGraph> m_plain;
    cLocationGraph m_built{CloseUpName(0)};
    tLocationGraph m_graph;
    int m_start = 0;
};

cContent& Content()
{
    static cContent content;
    return content;
}

double Seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

void BM_FindPath(benchmark::State& state)
{
    cContent& content = Content();
    for (auto _ : state)
        benchmark::DoNotOptimize(content.Query());
    state.counters["vertices"] = static_cast<double>(content.Vertices());
    state.counters["edges"] = static_cast<double>(content.Edges());
}
BENCHMARK(BM_FindPath)->Unit(benchmark::kMillisecond);

void BM_BuildGraph(benchmark::State& state)
{
    cContent& content = Content();
    for (auto _ : state)
        benchmark::DoNotOptimize(content.Build());
}
BENCHMARK(BM_BuildGraph)->Unit(benchmark::kMillisecond);

void BM_Peer(benchmark::State& state)
{
    cContent& content = Content();
    for (auto _ : state)
        benchmark::DoNotOptimize(content.Peer());
}
BENCHMARK(BM_Peer)->Unit(benchmark::kMillisecond);

void BM_PlainDijkstra(benchmark::State& state)
{
    cContent& content = Content();
    for (auto _ : state)
        benchmark::DoNotOptimize(content.PlainDijkstra());
}
BENCHMARK(BM_PlainDijkstra)->Unit(benchmark::kMicrosecond);

// Each iteration times the sides back to back and the fastest of each counts, so a machine busy
// with other work slows both alike. The fastest times go to the figures under both names.
template <class tOurs, class tPeer>
void MeasureRatio(benchmark::State& state, const char* oursName, tOurs ours, const char* peerName, tPeer peer)
{
    using tClock = std::chrono::steady_clock;
    double fastestOurs = 1e30;
    double fastestPeer = 1e30;
    for (auto _ : state) {
        const auto start = tClock::now();
        benchmark::DoNotOptimize(ours());
        const auto middle = tClock::now();
        benchmark::DoNotOptimize(peer());
        const auto end = tClock::now();
        fastestOurs = std::min(fastestOurs, Seconds(middle - start));
        fastestPeer = std::min(fastestPeer, Seconds(end - middle));
    }
    state.counters["ratio"] = fastestOurs / fastestPeer;
    g_figures[oursName] = fastestOurs;
    g_figures[peerName] = fastestPeer;
}

void BM_QueryRatio(benchmark::State& state)
{
    cContent& content = Content();
    MeasureRatio(state, "query", [&content] { return content.Query(); }, "peer", [&content] { return content.Peer(); });
}
BENCHMARK(BM_QueryRatio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SearchRatio(benchmark::State& state)
{
    cContent& content = Content();
    MeasureRatio(state, "search", [&content] { return content.Search(); }, "dijkstra",
                 [&content] { return content.PlainDijkstra(); });
}
BENCHMARK(BM_SearchRatio)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_figures.count("query"))
        std::printf("query over %d close-ups: %.3f ms (target under 16 ms), %.2fx the peer's %.3f ms (target 2x or less)\n",
                    kCloseUps, g_figures["query"] * 1e3, g_figures["query"] / g_figures["peer"],
                    g_figures["peer"] * 1e3);
    if (g_figures.count("search"))
        std::printf("search step: %.3f ms, %.2fx the plain Dijkstra's %.3f ms (target 2x or less)\n",
                    g_figures["search"] * 1e3, g_figures["search"] / g_figures["dijkstra"],
                    g_figures["dijkstra"] * 1e3);
    return 0;
}
