// Saved script progress: a location record's script-state and thread-state streams through
// ScenarioScript::LoadState (run by the script cache as it builds the script) and
// cScenarioManager::LoadState, over a fixture script of the real keywords; then a few frames, the
// action walk, a save, and a load of what was saved, which must fit. Input: a u16 length, that
// many script-state bytes, then the thread-state bytes. Script state that does not fit the script
// ends the game by design ("Maybe script code was changed?"): such inputs are refused before they
// reach it, not reported.
#include <map>
#include <memory>

#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "fuzz/fuzz_support.h"
#include "game/scenario/command.h"
#include "game/scenario/scenario_manager.h"
#include "game/scenario/scenario_script.h"
#include "game/scenario/scenario_script_cache.h"
#include "game/scenario/script_world.h"
#include "tests/support/plain_script_record.h"
#include "tests/support/script_state_bytes.h"
#include "tests/support/text_xml_resource.h"

namespace {

// Names in map order: "h", "idle", "startup".
const char* const kScript =
    "<r><s name=\"startup\"><click><call result=\"door\"><item name=\"h\"/><state name=\"idle\"/></call>"
    "<delay result=\"box\"><item name=\"2\"/><show><item name=\"door\"/></show></delay></click>"
    "<thread><item name=\"run\" arg=\"bg\"/><delay><item name=\"1\"/><thread><item name=\"kill\" arg=\"bg\"/>"
    "</thread></delay></thread><event name=\"e\"><set_variables><item name=\"v\" arg=\"1\"/></set_variables></event>"
    "</s><h name=\"h\"><delay><item name=\"5\"/><compare_variable><item name=\"#v == 1\"/>"
    "<state name=\"idle\" result=\"true\"/><state name=\"gone\" result=\"false\"/></compare_variable></delay></h>"
    "<s name=\"idle\"><delay><item name=\"-1\"/></delay></s></r>";

class cLocation : public cScriptLocation {
public:
    const std::string& GetLocationName() const override { return m_name; }
    cScenarioManager* GetScenarioManager() override { return m_manager.get(); }
    double GetElapsedTime() override { return m_elapsed; }
    bool IsClickedThisFrame() const override { return !m_clickedPath.empty(); }
    const std::string& GetClickedPath() const override { return m_clickedPath; }

    std::string m_name = "fuzz";
    std::unique_ptr<cScenarioManager> m_manager;
    double m_elapsed = 0.0;
    std::string m_clickedPath;
};

class cWorld : public cScriptWorld {
public:
    cScriptLocation* GetCurrentLocation() override { return &m_location; }
    cScriptRecord* FindRecord(const std::string& name) override { return name == "fuzz" ? &m_record : nullptr; }
    cScriptRecord* GetRecord(const std::string& name) override { return FindRecord(name); }
    std::string* GetVariable(const std::string& path) override { return &m_record.GetVariable(path); }

    cLocation m_location;
    cPlainScriptRecord m_record;
};

cWorld* g_world = nullptr;
cTextXmlResource* g_resource = nullptr;
std::unique_ptr<cXmlNode> g_root;

void Fill(cMemoryStream& stream, const uint8_t* data, size_t size)
{
    stream.SetSize(0);
    stream.Seek(0, 0);
    if (size > 0)
        stream.Write(data, static_cast<uint32_t>(size));
    stream.Seek(0, 0);
}

// Drops the manager and the cached script.
void Reset()
{
    g_world->m_location.m_manager.reset();
    GetScenarioScriptCache()->Clear();
}

// A manager over the script built afresh from the record's script state, given its thread state.
bool Enter()
{
    cLocation& location = g_world->m_location;
    location.m_manager = std::make_unique<cScenarioManager>(&location);
    if (!location.m_manager->LoadScript())
        return false;
    cMemoryStream& threads = g_world->m_record.m_threadState;
    threads.Seek(0, 0);
    return location.m_manager->LoadState(threads);
}

} // namespace

void FuzzSetUp()
{
    g_world = new cWorld();
    SetScriptWorld(g_world);
    g_resource = new cTextXmlResource("fuzz", kScript);
    g_root = Xml::Parse(kScript, std::char_traits<char>::length(kScript), nullptr);
}

std::vector<cFuzzSeed> FuzzSeeds()
{
    using namespace byte_builder;
    // startup: click/call/state, click/delay/show, thread/delay/thread, event/set_variables.
    auto startup = [](std::string& b, bool callWaits, bool bgWaits) {
        PutString(b, "startup");
        PutNode(b, "state_declaration");
        PutNode(b, "click");
        PutNode(b, "call", callWaits, callWaits);
        PutNode(b, "state");
        PutDouble(b, 0.0);
        PutNode(b, "delay");
        PutNode(b, "show");
        PutNode(b, "thread", bgWaits);
        PutDouble(b, 1.5);
        PutNode(b, "delay", bgWaits, bgWaits);
        PutNode(b, "thread");
        PutNode(b, "event");
        PutNode(b, "set_variables");
    };
    auto script = [&](bool waiting) {
        std::string b;
        Put32(b, 3);
        PutString(b, "h");
        PutNode(b, "state_declaration");
        PutDouble(b, 2.0);
        PutNode(b, "delay", waiting, waiting);
        PutNode(b, "compare_variable");
        PutNode(b, "state");
        PutNode(b, "state");
        PutString(b, "idle");
        PutNode(b, "state_declaration");
        PutDouble(b, 0.0);
        PutNode(b, "delay");
        startup(b, waiting, waiting);
        PutString(b, "startup");
        return b;
    };
    auto input = [](const std::string& scriptState, const std::string& threadState) {
        std::string b;
        Put16(b, static_cast<uint32_t>(scriptState.size()));
        return b + scriptState + threadState;
    };
    std::string threads;
    Put32(threads, 2);
    // The call waiting in the handler: startup/click[0]/call[0], h/delay[0].
    Put32(threads, 2);
    PutString(threads, "startup");
    PutPath(threads, {0, 0});
    PutString(threads, "h");
    PutPath(threads, {0});
    PutPath(threads, {});
    // "bg" waiting in startup/thread[1]/delay[0], owned by startup/thread[1].
    Put32(threads, 1);
    PutString(threads, "startup");
    PutPath(threads, {0, 1});
    PutPath(threads, {1});
    std::string none;
    Put32(none, 0);
    return {
        {"waiting", input(script(true), threads)},
        {"idle", input(script(false), none)},
        {"fresh", input(std::string(), std::string())},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t scriptSize = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
    const uint8_t* scriptBytes = data + 2;
    const uint8_t* threadBytes = scriptBytes + scriptSize;
    const size_t threadSize = size - 2 - scriptSize;

    // State that does not fit ends the game: refused here.
    if (scriptSize > 0) {
        ScenarioScript scratch;
        scratch.Build("fuzz", *g_root);
        cMemoryStream stream;
        Fill(stream, scriptBytes, scriptSize);
        if (!scratch.ReadState(stream))
            return 0;
    }
    cPlainScriptRecord& record = g_world->m_record;
    Fill(record.m_scriptState, scriptBytes, scriptSize);
    Fill(record.m_threadState, threadBytes, threadSize);

    cLocation& location = g_world->m_location;
    location.m_elapsed = 0.0;
    if (Enter()) {
        cScenarioManager& manager = *location.m_manager;
        const char* const clicks[] = {"door", "", "box", ""};
        for (const char* click : clicks) {
            location.m_clickedPath = click;
            location.m_elapsed += 2.0;
            manager.Update();
            if (ScenarioScript* script = manager.GetScript(); script != nullptr)
                if (cCommand* state = script->FindCommand(script->GetStateName())) {
                    ResetActionContext();
                    cScriptAction actions;
                    state->CollectActions(actions);
                }
        }
        location.m_clickedPath.clear();
        // What was saved must load again.
        record.m_threadState.Seek(0, 0);
        manager.SaveState(record.m_threadState);
        Reset();
        if (!Enter())
            __builtin_trap();
    }
    Reset();
    record.m_variables.clear();
    return 0;
}
