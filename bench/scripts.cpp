// The script runtime against its peers, in one run. The ratios printed at the end come from
// BM_BuildRatio, BM_UpdateRatio and BM_WalkRatio, which time both sides back to back.
// - Build: parse plus ScenarioScript::Build of a generated 10,000-command script, against
//   Xml::Parse alone of the same bytes.
// - Update: one cScenarioManager::Update with 1,000 threads waiting in real "delay" commands and
//   a 500-command state, against a plain loop making the same checks on 1,500 structs, one
//   virtual call each, and writing "global.sys_force_exit" as often (once per thread).
// - Walk: one action walk of a state of 500 "click" commands over a location of 300 objects, every
//   path resolved as the walk runs each frame, against the same walk taking each path's objects
//   from a hash map built beforehand.
// One keyword of its own: "cond" answers 2 (a condition that does not hold).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "engine/objects/game_object.h"
#include "game/scenario/command.h"
#include "game/scenario/command_factory.h"
#include "game/scenario/object_path.h"
#include "game/scenario/scenario_manager.h"
#include "game/scenario/scenario_script.h"
#include "game/scenario/scenario_script_cache.h"
#include "game/scenario/script_world.h"
#include "tests/support/plain_script_record.h"
#include "tests/support/text_xml_resource.h"

namespace {

class cBenchLocation : public cScriptLocation {
public:
    const std::string& GetLocationName() const override { return m_name; }
    cScenarioManager* GetScenarioManager() override { return m_manager; }
    double GetElapsedTime() override { return m_time; }
    cGameObject* GetFormObject() override { return m_object; }
    cGameObject* FindScriptable(const std::string& path) override
    {
        return m_object != nullptr ? FindObjectByDottedPath(path, m_object) : nullptr;
    }
    // The location's object list, indexed by name as the list is built.
    void FindObjectsByName(const std::string& name, std::vector<cGameObject*>& out) override
    {
        auto found = m_objects.find(name);
        if (found != m_objects.end())
            out.insert(out.end(), found->second.begin(), found->second.end());
    }
    std::string m_name = "bench";
    cScenarioManager* m_manager = nullptr;
    double m_time = 0.0;
    cGameObject* m_object = nullptr;
    std::unordered_map<std::string, std::vector<cGameObject*>> m_objects;
};

// Variables by their full path, as a profile would find them; the location's record.
class cBenchWorld : public cScriptWorld {
public:
    std::string* GetVariable(const std::string& path) override { return &m_variables[path]; }
    cScriptLocation* GetCurrentLocation() override { return m_location; }
    cScriptRecord* FindRecord(const std::string& name) override { return name == "bench" ? &m_record : nullptr; }
    std::unordered_map<std::string, std::string> m_variables;
    cScriptLocation* m_location = nullptr;
    cPlainScriptRecord m_record;
};

class cCondCmd : public cCommand {
public:
    void Run() override {}
    int Poll() override { return kStepSkip; }
    const char* GetKeyword() const override { return "cond"; }
    static cCommand* Create() { return new cCondCmd(); }
};

void RegisterBenchKeywords()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    GetCommandFactory()->Register("cond", &cCondCmd::Create);
}

// 100 states of 100 commands: conditions with results and nested waits, the shapes scripts have.
const std::string& BuildDocument()
{
    static const std::string document = [] {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scenario>\n";
        int commands = 0;
        for (int state = 0; state < 100; ++state) {
            out += "\t<state name=\"state_" + std::to_string(state) + "\">\n";
            for (int group = 0; group < 25; ++group) {
                out += "\t\t<cond result=\"true, false\">\n";
                out += "\t\t\t<item name=\"object_" + std::to_string(group) + "\"/>\n";
                out += "\t\t\t<cond result=\"true\">\n\t\t\t\t<delay><item name=\"" + std::to_string(group) +
                       "\"/></delay>\n";
                out += "\t\t\t\t<cond/>\n\t\t\t</cond>\n\t\t</cond>\n";
                commands += 4;
            }
            out += "\t</state>\n";
        }
        out += "</scenario>\n";
        if (commands != 10000)
            std::abort();
        return out;
    }();
    return document;
}

std::map<std::string, double> g_ratios;

void ParseOnce(const std::string& document)
{
    std::unique_ptr<cXmlNode> root = Xml::Parse(document.data(), document.size());
    benchmark::DoNotOptimize(root.get());
}

void ParseAndBuildOnce(const std::string& document)
{
    std::unique_ptr<cXmlNode> root = Xml::Parse(document.data(), document.size());
    ScenarioScript script;
    script.Build("bench", *root);
    benchmark::DoNotOptimize(script.GetCommands().size());
}

constexpr int kWaitingThreads = 1000;
constexpr int kStateCommands = 500;

// A manager whose script has a state of 500 conditions and 1,000 threads each waiting in one
// "delay" of a handler.
class cUpdateFixture {
public:
    cUpdateFixture()
        : m_resource("bench", Script())
    {
        RegisterBenchKeywords();
        SetScriptWorld(&m_world);
        m_manager = std::make_unique<cScenarioManager>(&m_location);
        m_location.m_manager = m_manager.get();
        m_loaded = m_manager->LoadScript();
        if (!m_loaded)
            return;
        m_manager->RestartToState("startup");
        cCommand* waiting = m_manager->GetScript()->FindCommand("waiting");
        for (const auto& wait : waiting->GetChildren()) {
            cScriptThread* thread = m_manager->AddThread(waiting);
            thread->GetStack().back().m_current = wait.get();
        }
        m_manager->Update(); // every delay runs once and is polled from then on
    }
    ~cUpdateFixture()
    {
        m_location.m_manager = nullptr;
        m_manager.reset();
        GetScenarioScriptCache()->Clear();
        SetScriptWorld(nullptr);
    }
    void Update() { m_manager->Update(); }
    // The script loaded and every waiting thread is still there.
    bool IsSound() const { return m_loaded && m_manager->GetThreads().size() == static_cast<size_t>(kWaitingThreads); }

private:
    static std::string Script()
    {
        std::string text = "<r><s name=\"startup\">";
        for (int i = 0; i < kStateCommands; ++i)
            text += "<cond/>";
        text += "</s><h name=\"waiting\">";
        for (int i = 0; i < kWaitingThreads; ++i)
            text += "<delay><item name=\"1e30\"/></delay>";
        return text + "</h></r>";
    }

    cTextXmlResource m_resource;
    cBenchWorld m_world;
    cBenchLocation m_location;
    std::unique_ptr<cScenarioManager> m_manager;
    bool m_loaded = false;
};

// The peer: the same checks as plain structs.
struct cCheck {
    virtual ~cCheck() = default;
    virtual int Check(const cBenchLocation& location) const = 0;
};
struct cWaitCheck : cCheck {
    int Check(const cBenchLocation& location) const override
    {
        return location.m_time - m_start >= m_until ? 1 : 0;
    }
    double m_start = 0.0;
    float m_until = 1e30f;
};
struct cCondCheck : cCheck {
    int Check(const cBenchLocation&) const override { return 2; }
};

// The same work on plain structs: one virtual call per check, the variable written once per
// thread (each of the 1,000 waiting ones and the fresh one).
class cPlainLoop {
public:
    cPlainLoop()
    {
        for (int i = 0; i < kWaitingThreads; ++i)
            m_checks.push_back(std::make_unique<cWaitCheck>());
        for (int i = 0; i < kStateCommands; ++i)
            m_checks.push_back(std::make_unique<cCondCheck>());
    }
    void Run()
    {
        cScriptWorld& seam = m_world;
        int waiting = 0;
        for (int i = 0; i < kWaitingThreads; ++i) {
            waiting += m_checks[static_cast<size_t>(i)]->Check(m_location) == 0 ? 1 : 0;
            *seam.GetVariable(m_forceExit) = "false";
        }
        int skipped = 0;
        for (int i = kWaitingThreads; i < kWaitingThreads + kStateCommands; ++i)
            skipped += m_checks[static_cast<size_t>(i)]->Check(m_location) == 2 ? 1 : 0;
        *seam.GetVariable(m_forceExit) = "false";
        benchmark::DoNotOptimize(waiting + skipped);
    }

private:
    std::vector<std::unique_ptr<cCheck>> m_checks;
    cBenchWorld m_world;
    cBenchLocation m_location;
    const std::string m_forceExit = "global.sys_force_exit";
};

void BM_ParseAndBuild(benchmark::State& state)
{
    RegisterBenchKeywords();
    for (auto _ : state)
        ParseAndBuildOnce(BuildDocument());
}
BENCHMARK(BM_ParseAndBuild)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state)
{
    for (auto _ : state)
        ParseOnce(BuildDocument());
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_ManagerUpdate(benchmark::State& state)
{
    cUpdateFixture fixture;
    for (auto _ : state)
        fixture.Update();
    if (!fixture.IsSound())
        state.SkipWithError("the script did not load or the waiting threads did not survive");
}
BENCHMARK(BM_ManagerUpdate)->Unit(benchmark::kMicrosecond);

void BM_PlainLoop(benchmark::State& state)
{
    cPlainLoop loop;
    for (auto _ : state)
        loop.Run();
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

// The ratios: each iteration times both sides back to back and the fastest of each counts, so a
// machine busy with other work slows both alike.
template <class tOurs, class tPeer>
void MeasureRatio(benchmark::State& state, const char* name, tOurs ours, tPeer peer)
{
    using tClock = std::chrono::steady_clock;
    double fastestOurs = 1e30;
    double fastestPeer = 1e30;
    for (auto _ : state) {
        const auto start = tClock::now();
        ours();
        const auto middle = tClock::now();
        peer();
        const auto end = tClock::now();
        fastestOurs = std::min(fastestOurs, std::chrono::duration<double>(middle - start).count());
        fastestPeer = std::min(fastestPeer, std::chrono::duration<double>(end - middle).count());
    }
    state.counters["ratio"] = fastestOurs / fastestPeer;
    g_ratios[name] = fastestOurs / fastestPeer;
}

void BM_BuildRatio(benchmark::State& state)
{
    RegisterBenchKeywords();
    MeasureRatio(state, "BM_BuildRatio", [] { ParseAndBuildOnce(BuildDocument()); }, [] { ParseOnce(BuildDocument()); });
}
BENCHMARK(BM_BuildRatio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_UpdateRatio(benchmark::State& state)
{
    cUpdateFixture fixture;
    cPlainLoop loop;
    MeasureRatio(state, "BM_UpdateRatio", [&fixture] { fixture.Update(); }, [&loop] { loop.Run(); });
    if (!fixture.IsSound())
        state.SkipWithError("the script did not load or the waiting threads did not survive");
}
BENCHMARK(BM_UpdateRatio)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

constexpr int kWalkClicks = 500;
constexpr int kWalkObjects = 300;

// A location of 300 click-enabled objects and a state of 500 clicks, each with one child naming
// one of them (every fifth click wants an item, so its leaf adds a record of its own).
class cWalkFixture {
public:
    cWalkFixture()
        : m_resource("bench", Script())
        , m_form("bench", nullptr)
    {
        RegisterBenchKeywords();
        SetScriptWorld(&m_world);
        m_world.m_location = &m_location;
        m_location.m_object = &m_form;
        for (int i = 0; i < kWalkObjects; ++i) {
            auto* object = new cGameObject("object_" + std::to_string(i), &m_form);
            object->GetTransform().m_worldMatrix.m[12] = static_cast<float>(i);
            SetClickEnabled(object, true);
            m_location.m_objects[object->GetName()].push_back(object);
            m_byName[object->GetName()].push_back(object);
        }
        m_manager = std::make_unique<cScenarioManager>(&m_location);
        m_location.m_manager = m_manager.get();
        if (!m_manager->LoadScript())
            return;
        m_manager->GetScript()->SetState("startup");
        m_state = m_manager->GetScript()->FindCommand("startup");
        for (const auto& click : m_state->GetChildren())
            for (const auto& child : click->GetChildren()) {
                child->UpdateResults();
                m_targets.push_back(cTarget{click.get(), child.get(), child->GetResults().front()});
            }
    }
    ~cWalkFixture()
    {
        m_location.m_manager = nullptr;
        m_manager.reset();
        GetScenarioScriptCache()->Clear();
        SetScriptWorld(nullptr);
    }

    // The walk the location logic runs every frame.
    size_t Walk()
    {
        ResetActionContext();
        cScriptAction root;
        m_state->CollectActions(root);
        return Count(root);
    }
    // The same records, each target's objects taken from the prebuilt map.
    size_t WalkFromMap()
    {
        ResetActionContext();
        cScriptAction root;
        cActionContext& context = GetActionContext();
        for (const cTarget& target : m_targets) {
            const cActionContext saved = context;
            const std::string& item = target.m_click->GetRequiredItem();
            context.m_item = item;
            auto found = m_byName.find(target.m_path);
            if (found != m_byName.end())
                for (cGameObject* object : found->second) {
                    if (!object->IsVisible() || !IsClickEnabled(object))
                        continue;
                    const float* world = object->GetTransform().m_worldMatrix.m;
                    context.m_path = target.m_path;
                    context.m_position = cVector3{world[12], world[13], world[14]};
                    cScriptAction& action = root.m_children.emplace_back();
                    action.m_kind = item.empty() ? 1 : 0;
                    action.m_objectPath = context.m_path;
                    action.m_itemName = context.m_item;
                    action.m_position = context.m_position;
                    target.m_child->CollectActions(action);
                }
            context = saved;
        }
        return Count(root);
    }
    // Both walks gave every record.
    bool IsSound() { return m_state != nullptr && Walk() == WalkFromMap() && Walk() > kWalkClicks; }

private:
    struct cTarget {
        cCommand* m_click;
        cCommand* m_child;
        std::string m_path;
    };

    static size_t Count(const cScriptAction& action)
    {
        size_t count = action.m_children.size();
        for (const cScriptAction& child : action.m_children)
            count += Count(child);
        return count;
    }
    static std::string Script()
    {
        std::string text = "<r><s name=\"startup\">";
        for (int i = 0; i < kWalkClicks; ++i) {
            const std::string name = "object_" + std::to_string((i * 7) % kWalkObjects);
            text += i % 5 == 0 ? "<click name=\"key\">" : "<click>";
            text += "<show result=\"" + name + "\"><item name=\"" + name + "\"/></show></click>";
        }
        return text + "</s></r>";
    }

    cTextXmlResource m_resource;
    cBenchWorld m_world;
    cBenchLocation m_location;
    cGameObject m_form;
    std::unordered_map<std::string, std::vector<cGameObject*>> m_byName;
    std::unique_ptr<cScenarioManager> m_manager;
    cCommand* m_state = nullptr;
    std::vector<cTarget> m_targets;
};

void BM_ActionWalk(benchmark::State& state)
{
    cWalkFixture fixture;
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.Walk());
    if (!fixture.IsSound())
        state.SkipWithError("the walks differ");
}
BENCHMARK(BM_ActionWalk)->Unit(benchmark::kMicrosecond);

void BM_ActionWalkFromMap(benchmark::State& state)
{
    cWalkFixture fixture;
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.WalkFromMap());
}
BENCHMARK(BM_ActionWalkFromMap)->Unit(benchmark::kMicrosecond);

void BM_WalkRatio(benchmark::State& state)
{
    cWalkFixture fixture;
    MeasureRatio(state, "BM_WalkRatio", [&fixture] { benchmark::DoNotOptimize(fixture.Walk()); },
                 [&fixture] { benchmark::DoNotOptimize(fixture.WalkFromMap()); });
    if (!fixture.IsSound())
        state.SkipWithError("the walks differ");
}
BENCHMARK(BM_WalkRatio)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_ratios.count("BM_BuildRatio"))
        std::printf("parse and build of 10,000 commands: %.2fx the parse alone (target 3x or less)\n",
                    g_ratios["BM_BuildRatio"]);
    if (g_ratios.count("BM_UpdateRatio"))
        std::printf("update of 1,000 waiting threads and a 500-command state: %.2fx the plain loop (target 3x or less)\n",
                    g_ratios["BM_UpdateRatio"]);
    if (g_ratios.count("BM_WalkRatio"))
        std::printf("action walk of 500 clicks over 300 objects: %.2fx the walk from a prebuilt map (target 4x or less)\n",
                    g_ratios["BM_WalkRatio"]);
    return 0;
}
