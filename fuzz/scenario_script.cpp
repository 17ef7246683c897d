// Location scripts: the XML bytes of an "xml" resource through the script cache (parse and
// ScenarioScript::Build), then a few frames of its scenario manager, the node records written and
// read back, and the action walk. "probe", "click" and "delay" are stand-ins whose Poll answers
// come from the script; the game core's (the search's "ispy" and "special" among them), the
// inventory's and the dialogues' keywords are the real ones, on a location that is no location
// form and without a game form (they read their items, walk and save, and act on nothing, or end
// at once).
#include <cstdlib>
#include <map>
#include <memory>

#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "fuzz/fuzz_support.h"
#include "game/core/commands/script_commands.h"
#include "game/dialogue/dialogue_cmds.h"
#include "game/panel/inventory_cmds.h"
#include "game/scenario/command.h"
#include "game/scenario/command_factory.h"
#include "game/scenario/scenario_manager.h"
#include "game/scenario/scenario_script.h"
#include "game/scenario/scenario_script_cache.h"
#include "game/scenario/script_world.h"
#include "tests/support/plain_script_record.h"
#include "tests/support/text_xml_resource.h"

namespace {

// Answers the codes of its "answers" attribute in turn, the last repeating; sets "own" as its own
// result when it runs.
template <const char* kKeyword, bool kBlocks, bool kDelay>
class cFuzzCmd : public cCommand {
public:
    // Set on every run from the attribute, so a child whose "result" names the same word has
    // something to match, as the seeds do with "door".
    void Run() override { SetOwnResult(m_own); }
    // Each call moves one answer along: "0, 0, 1" gives 0, 0, 1 and then 1 for good. Nothing in
    // this class sets the count back, so a command that runs again goes on from where its answers
    // stood.
    int Poll() override
    {
        // Without answers the command goes straight to its children. The check must come first, as
        // the index below would wrap round on an empty list.
        if (m_answers.empty())
            return kStepChildren;
        const int answer = m_answers[m_polls < m_answers.size() ? m_polls : m_answers.size() - 1];
        ++m_polls;
        return answer;
    }
    // With kBlocks false the request is dropped and the base never hears of it, so such a command
    // cannot be blocked.
    void SetBlocked(bool blocked) override
    {
        if (kBlocks)
            cCommand::SetBlocked(blocked);
    }
    const char* GetKeyword() const override { return kKeyword; }
    bool IsDelay() const override { return kDelay; }
    // The attributes are taken before the base loads the node. "fails" set to "true" refuses the
    // node without calling the base at all, which gives scripts a way to reach the handling of a
    // failed load.
    bool Load(const cXmlNode& node) override
    {
        m_own = GetXmlAttribute(&node, "own");
        m_item = GetXmlAttribute(&node, "item");
        std::vector<std::string> answers;
        SplitString(GetXmlAttribute(&node, "answers"), ", ", answers);
        // At most 16 answers are kept, and the mask holds each within 0 to 3 whatever the script
        // says: "5" becomes 1, "-1" becomes 3, and a word that is no number becomes 0.
        for (size_t i = 0; i < answers.size() && i < 16; ++i)
            m_answers.push_back(std::atoi(answers[i].c_str()) & 3);
        return GetXmlAttribute(&node, "fails") != "true" && cCommand::Load(node);
    }
    const std::string& GetRequiredItem() const override { return m_item; }
    // The "own" attribute serves twice, as the result set by Run and as the thread's name.
    const std::string& GetThreadName() const override { return m_own; }
    // A plain static function, so that each instantiation can be handed to the factory by address.
    static cCommand* Create() { return new cFuzzCmd(); }

private:
    std::string m_own;
    std::string m_item;
    std::vector<int> m_answers;
    size_t m_polls = 0;
};

// The keywords are named arrays because a string literal cannot be a template argument.
constexpr char kProbe[] = "probe";
constexpr char kClick[] = "click";
constexpr char kDelay[] = "delay";

// The manager exists only while an input runs; between inputs GetScenarioManager gives null. The
// name must stay equal to that of the script resource and of the record for paths without a dot,
// both "fuzz".
class cLocation : public cScriptLocation {
public:
    const std::string& GetLocationName() const override { return m_name; }
    cScenarioManager* GetScenarioManager() override { return m_manager.get(); }
    std::string m_name = "fuzz";
    std::unique_ptr<cScenarioManager> m_manager;
};

// One world serves the whole process. Between inputs only the location's manager and the records'
// variables are renewed, while the records themselves stay. The current location is the same one
// whatever a script asks for.
class cWorld : public cScriptWorld {
public:
    cScriptLocation* GetCurrentLocation() override { return &m_location; }
    // An unknown name gives null and adds no record, so a script cannot make the map grow.
    cScriptRecord* FindRecord(const std::string& name) override
    {
        auto it = m_records.find(name);
        return it != m_records.end() ? it->second.get() : nullptr;
    }
    cScriptRecord* GetRecord(const std::string& name) override { return FindRecord(name); }
    // The path is cut at its first dot: "global.v" is "v" in the record "global", and "global.a.b"
    // is "a.b" there. A path without a dot is looked up whole in "fuzz". A record that does not
    // exist gives null.
    std::string* GetVariable(const std::string& path) override
    {
        const size_t dot = path.find('.');
        cScriptRecord* record = FindRecord(dot == std::string::npos ? "fuzz" : path.substr(0, dot));
        return record != nullptr ? &record->GetVariable(dot == std::string::npos ? path : path.substr(dot + 1)) : nullptr;
    }
    cLocation m_location;
    std::map<std::string, std::unique_ptr<cPlainScriptRecord>> m_records;
};

// Made once in FuzzSetUp and kept until the process ends, since the game code reaches it through
// SetScriptWorld.
cWorld* g_world = nullptr;

// Runs the read-only walks over one command tree first and the state round trip last, because
// loading may change the tree. The answers are dropped; the calls only have to come back.
void Walk(cCommand& command)
{
    cScriptAction actions;
    command.CollectActions(actions);
    std::string text;
    command.Describe(text);
    std::vector<cCommand*> processing;
    command.CollectProcessing(processing);
    for (cCommand* node : processing) {
        // A fresh path for each node, then looked up from the same root it was collected from.
        std::vector<int32_t> path;
        node->GetPath(path);
        (void)command.FindByPath(path);
        (void)node->DescribeOrigin();
    }
    cMemoryStream saved;
    command.SaveState(saved);
    // Writing leaves the stream at its end, so it must be rewound before the same command reads
    // its records back.
    saved.Seek(0, 0);
    (void)command.LoadState(saved);
}

} // namespace

// Runs once, before the first input. The factory's keywords and the world stay for all inputs.
void FuzzSetUp()
{
    RegisterGameCoreCommands();
    RegisterInventoryCommands();
    RegisterDialogueCommands();
    cCommandFactory* factory = GetCommandFactory();
    // The flags after the keyword are kBlocks and kDelay: "probe" can be blocked, "click" ignores
    // blocking, and "delay" can be blocked and also reports itself as a delay.
    factory->Register("probe", &cFuzzCmd<kProbe, true, false>::Create);
    factory->Register("click", &cFuzzCmd<kClick, false, false>::Create);
    factory->Register("delay", &cFuzzCmd<kDelay, true, true>::Create);
    g_world = new cWorld();
    // These three are all the records there are, so a path into another one finds nothing.
    for (const char* name : {"fuzz", "global", "other"}) {
        g_world->m_records[name] = std::make_unique<cPlainScriptRecord>();
        g_world->m_records[name]->m_parent = "fuzz";
    }
    SetScriptWorld(g_world);
}

std::vector<cFuzzSeed> FuzzSeeds()
{
    // This seed is built through the XML classes and written out by them; the others are text,
    // which can also hold odd forms.
    cXmlDocument document("scenario");
    cXmlNode* startup = document.m_root.AddChild("state");
    startup->AddAttribute("name")->m_value = "startup";
    cXmlNode* click = startup->AddChild("click");
    // The first poll answers 1 and every later one 2.
    click->AddAttribute("answers")->m_value = "1, 2";
    click->AddAttribute("item")->m_value = "key";
    click->AddAttribute("own")->m_value = "door";
    cXmlNode* wait = click->AddChild("probe");
    wait->AddAttribute("result")->m_value = "door";
    // Two polls answer 0 before the third gives 1, so the command takes several polls to move on.
    wait->AddAttribute("answers")->m_value = "0, 0, 1";
    wait->AddChild("delay")->AddAttribute("answers")->m_value = "0";
    startup->AddChild("item")->AddAttribute("name")->m_value = "ignored";
    // The run below switches to a state of this name; among the seeds only this one has it.
    cXmlNode* other = document.m_root.AddChild("state");
    other->AddAttribute("name")->m_value = "other";
    cXmlNode* condition = other->AddChild("probe");
    condition->AddAttribute("own")->m_value = "true";
    condition->AddChild("probe")->AddAttribute("result")->m_value = "#global.v";
    condition->AddChild("probe")->AddAttribute("result")->m_value = "true, false";
    // Forty probes, one inside the other, to take loading and the recursive walks deep.
    std::string deep = "<r><s name=\"startup\">";
    for (int i = 0; i < 40; ++i)
        deep += "<probe answers=\"1\">";
    for (int i = 0; i < 40; ++i)
        deep += "</probe>";
    deep += "</s></r>";
    return {
        {"written.xml", document.ToString()},
        {"handlers.xml", "<r>\n<s name=\"startup\"><probe answers=\"2\"/><Click/><state_declaration/></s>\n"
                         "<s name=\"startup\"><probe fails=\"true\"/></s>\n<s><probe answers=\"3\"><probe/></probe></s>\n"
                         "<h name=\"on_run\"><probe result=\"#parent.x\"/></h></r>"},
        {"deep.xml", deep},
        {"moves.xml", "<r><s name=\"startup\"><click answers=\"1\" own=\"door\">"
                      "<location result=\"door\"><item name=\"exit_to_root\"/><item name=\"#dest\" arg=\"fade\"/></location>"
                      "<sublocation result=\"box\"><item name=\"box_cu\" arg=\"chest\"/><item name=\"no_fade\"/>"
                      "<probe answers=\"1\"/></sublocation><sublocation result=\"close\"/>"
                      "<game result=\"chest\"><item name=\"mg\" arg=\"locked\"/><item name=\"fullscreen\"/>"
                      "<probe result=\"win\"/></game></click></s></r>"},
        {"sounds.xml", "<r><s name=\"startup\"><music><item name=\"suspend\"/></music>"
                       "<sound><item name=\"fade\"/><item name=\"loop\" arg=\"rain\"/><item name=\"halt\" arg=\"x\"/>"
                       "<delay/></sound><sound_effects><item name=\"60\"/><item name=\"wind\" arg=\"-2\"/>"
                       "<item name=\"owl\"/></sound_effects></s></r>"},
        {"inventory.xml", "<r><s name=\"startup\"><click answers=\"1\" own=\"box\">"
                          "<addinventory result=\"box\"><item name=\"key#3\" arg=\"box\"/><item name=\"style=center\"/>"
                          "<isininventory><item name=\"#global.v\"/><item name=\"key#\"/>"
                          "<dropinventory result=\"true\"><item name=\"key#2\"/></dropinventory></isininventory>"
                          "</addinventory></click><addinventory><item name=\"form\"/><item name=\"gem#-1\"/>"
                          "</addinventory></s></r>"},
        {"ispy.xml", "<r><s name=\"startup\"><click answers=\"1\" own=\"desk\"><ispy result=\"desk\">"
                     "<item name=\"enable\"/><item name=\"add_item\" a=\"key\" b=\"#global.v\"/>"
                     "<item name=\"add_interactive\" a=\"cup\"/><ispy><item name=\"disable\"/><probe/></ispy>"
                     "</ispy></click></s></r>"},
        {"special.xml", "<r><s name=\"startup\"><special><item name=\"click\" a=\"door\" b=\"3\" c=\"1.5\"/>"
                        "<special><item name=\"inc\" a=\"#n\"/></special></special><special><item name=\"call\" "
                        "a=\"h\"/><probe/></special><special><item name=\"mouse_check\" a=\"key\"/><special "
                        "result=\"true\"><item name=\"take\" a=\"box\"/></special></special></s><h name=\"h\">"
                        "<special><item name=\"dec\" a=\"n\"/><probe answers=\"0, 2\"/></special><special><item "
                        "name=\"call\" a=\"h\"/></special><special><item name=\"abort\"/></special></h></r>"},
        // A state that calls itself twice per entry: bounded by the step's budget of handlers.
        {"runaway.xml", "<r>\n<s name=\"startup\">\n<call><item name=\"startup\"/><call result=\"skip\"/></call>\n"
                        "<call><item name=\"startup\"/></call>\n</s>\n</r>\n"},
        {"dialogue.xml", "<r><s name=\"startup\"><click answers=\"1\" own=\"guard\"><dialog result=\"guard\">"
                         "<item name=\"talk\"/><item name=\"skip\"/><item name=\"silent\"/><ask><item name=\"thanks\"/>"
                         "<changedialog><item name=\"guard\"/><item name=\"heroine\"/></changedialog></ask></dialog>"
                         "<dialog><item name=\"window\" arg=\" guard : t_key\"/></dialog><dialog><item name=\"skip\" "
                         "arg=\"2\"/></dialog><ask/><changedialog/></click></s></r>"},
    };
}

// Plays one script from load to teardown: the state "startup" for three frames, then "other", then
// the walk over all commands. Bytes that give no script skip all but the teardown.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // The input as a loose script file named like the location.
        cTextXmlResource resource("fuzz", std::string(reinterpret_cast<const char*>(data), size));
        cLocation& location = g_world->m_location;
        // Each input gets a new manager, so no running thread or state is left from the one
        // before.
        location.m_manager = std::make_unique<cScenarioManager>(&location);
        cScenarioManager& manager = *location.m_manager;
        manager.LoadScript();
        if (manager.GetScript() != nullptr) {
            manager.RestartToState("startup");
            // Three steps of 0.1 give the delays 0.3 in all; longer ones are still waiting when
            // the state changes.
            for (int frame = 0; frame < 3; ++frame) {
                manager.Update();
                manager.StepDelayManagers(0.1f);
            }
            // Asked for whether or not the script has such a state, so a missing name is tried
            // too.
            manager.SetState("other");
            manager.Update();
            manager.KillAllOtherThreads();
            manager.Update();
            // The walk comes after the frames, so the commands are described and saved in the
            // state that running left them in.
            for (const auto& entry : manager.GetScript()->GetCommands())
                Walk(*entry.second);
        }
        // The manager goes before the cached script it was playing, and both before the resource,
        // which lives to the end of this block. Every input uses the name "fuzz", so a script left
        // in the cache could answer for the next input.
        location.m_manager.reset();
        GetScenarioScriptCache()->Clear();
    }
    // Variables set by one script would otherwise be seen by the next, and an input would not give
    // the same run on its own.
    for (auto& record : g_world->m_records)
        record.second->m_variables.clear();
    return 0;
}
