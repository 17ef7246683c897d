#pragma once
// The script tests' doubles: test keywords with scripted Poll answers that note their calls, a
// fake world with records and variables, a fake location form, and a fixture that installs them
// and reads the log back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/singletone_base.h"
#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "engine/objects/game_object.h"
#include "game/scenario/command.h"
#include "game/scenario/command_factory.h"
#include "game/scenario/commands/event_cmd.h"
#include "game/scenario/object_path.h"
#include "game/scenario/scenario_manager.h"
#include "game/scenario/scenario_script.h"
#include "game/scenario/scenario_script_cache.h"
#include "game/scenario/script_world.h"
#include "tests/support/log_capture.h"
#include "tests/support/plain_script_record.h"
#include "tests/support/text_xml_resource.h"

// Calls noted by the test keywords: "run <label>", "poll <label>".
inline std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

class cProbeCmd;

// Run hooks by label: what a probe does inside its step (kill threads, switch states...).
inline std::map<std::string, std::function<void(cProbeCmd&)>>& RunHooks()
{
    static std::map<std::string, std::function<void(cProbeCmd&)>> hooks;
    return hooks;
}

// "probe": attribute "label" names it in the journal (runs, polls, OnAttach, OnDetach, and with
// childsteps="true" OnChildStep as "child-step"); "answers" lists its Poll codes, one per
// poll, the last repeating (default "1"); "own" is the own result it sets when it runs;
// "thread" the thread name it reports.
class cProbeCmd : public cCommand {
public:
    cProbeCmd() { ++Live(); }
    ~cProbeCmd() override { --Live(); }
    // Probes alive now.
    static int& Live()
    {
        static int live = 0;
        return live;
    }

    void Run() override
    {
        Journal().push_back("run " + m_label);
        if (!m_own.empty())
            SetOwnResult(m_own);
        auto hook = RunHooks().find(m_label);
        if (hook != RunHooks().end())
            hook->second(*this);
    }
    int Poll() override
    {
        Journal().push_back("poll " + m_label);
        const int answer = m_answers.empty() ? 1 : m_answers[std::min(m_polls, m_answers.size() - 1)];
        ++m_polls;
        return answer;
    }
    void OnChildStep() override
    {
        if (m_noteChildSteps)
            Journal().push_back("child-step " + m_label);
    }
    void OnAttach() override { Journal().push_back("attach " + m_label); }
    void OnDetach() override { Journal().push_back("detach " + m_label); }
    const char* GetKeyword() const override { return "probe"; }
    bool Load(const cXmlNode& node) override
    {
        m_label = GetXmlAttribute(&node, "label");
        m_own = GetXmlAttribute(&node, "own");
        m_threadName = GetXmlAttribute(&node, "thread");
        m_noteChildSteps = GetXmlAttribute(&node, "childsteps") == "true";
        std::vector<std::string> answers;
        SplitString(GetXmlAttribute(&node, "answers"), ", ", answers);
        for (const std::string& answer : answers)
            m_answers.push_back(std::atoi(answer.c_str()));
        return cCommand::Load(node);
    }
    const std::string& GetThreadName() const override { return m_threadName; }

    const std::string& Label() const { return m_label; }
    void SetAnswers(std::vector<int> answers)
    {
        m_answers = std::move(answers);
        m_polls = 0;
    }

    static cCommand* Create() { return new cProbeCmd(); }

protected:
    std::string m_label;
    std::string m_own;
    std::string m_threadName;
    std::vector<int> m_answers;
    size_t m_polls = 0;
    bool m_noteChildSteps = false;
};

// "click" stand-in: a probe whose SetBlocked stores nothing and that requires the item named by
// its "item" attribute.
class cTestClickCmd : public cProbeCmd {
public:
    void SetBlocked(bool) override {}
    const char* GetKeyword() const override { return "click"; }
    bool Load(const cXmlNode& node) override
    {
        m_item = GetXmlAttribute(&node, "item");
        return cProbeCmd::Load(node);
    }
    const std::string& GetRequiredItem() const override { return m_item; }
    static cCommand* Create() { return new cTestClickCmd(); }

private:
    std::string m_item;
};

// "delay" stand-in: waits (0) forever; a delay by nature.
class cTestDelayCmd : public cProbeCmd {
public:
    int Poll() override
    {
        cProbeCmd::Poll();
        return kStepWait;
    }
    const char* GetKeyword() const override { return "delay"; }
    bool IsDelay() const override { return true; }
    static cCommand* Create() { return new cTestDelayCmd(); }
};

// "broken": its Load fails.
class cBrokenCmd : public cProbeCmd {
public:
    const char* GetKeyword() const override { return "broken"; }
    bool Load(const cXmlNode& node) override
    {
        cProbeCmd::Load(node);
        return false;
    }
    static cCommand* Create() { return new cBrokenCmd(); }
};

// The probe of that label in the tree, pre-order; null when there is none.
inline cProbeCmd* FindProbe(cCommand* root, const std::string& label)
{
    if (root == nullptr)
        return nullptr;
    if (auto* probe = dynamic_cast<cProbeCmd*>(root); probe != nullptr && probe->Label() == label)
        return probe;
    for (const auto& child : root->GetChildren())
        if (cProbeCmd* found = FindProbe(child.get(), label))
            return found;
    return nullptr;
}

inline void RegisterTestKeywords()
{
    cCommandFactory* factory = GetCommandFactory();
    factory->Register("probe", &cProbeCmd::Create);
    factory->Register("click", &cTestClickCmd::Create);
    factory->Register("delay", &cTestDelayCmd::Create);
    factory->Register("broken", &cBrokenCmd::Create);
}

// A record whose journal is a plain list too.
class cFakeRecord : public cPlainScriptRecord {
public:
    // One journal entry as "kind path parameter second".
    struct cEntry {
        int m_kind;
        std::string m_path;
        std::string m_parameter;
        std::string m_second;
    };

    void Record(int kind, const std::string& path, const std::string& parameter, const std::string& second) override
    {
        m_journal.push_back(cEntry{kind, path, parameter, second});
    }
    bool GetRecordedVisible(const std::string& path) override { return Last(kJournalVisible, path); }
    bool GetRecordedEnabled(const std::string& path) override { return Last(kJournalEnabled, path); }

    // The journal as "kind path parameter second" lines.
    std::vector<std::string> JournalLines() const
    {
        std::vector<std::string> lines;
        for (const cEntry& entry : m_journal)
            lines.push_back(std::to_string(entry.m_kind) + " " + entry.m_path + " " + entry.m_parameter + " " +
                            entry.m_second);
        return lines;
    }

    std::vector<cEntry> m_journal;

private:
    bool Last(int kind, const std::string& path) const
    {
        for (auto it = m_journal.rbegin(); it != m_journal.rend(); ++it)
            if (it->m_kind == kind && it->m_path == path)
                return it->m_parameter == "true";
        return true;
    }
};

// A scene object of the location form type.
class cFakeFormObject : public cGameObject {
public:
    using cGameObject::cGameObject;
    const char* GetType() const override { return "location_form"; }
};

// A location form: its object, a state, the sub-location forms loaded below it, its own
// scenario manager, and a dotted-path lookup below its object.
class cFakeLocation : public cScriptLocation {
public:
    explicit cFakeLocation(const std::string& name, cGameObject* parentObject = nullptr)
        : m_name(name)
    {
        m_object = new cFakeFormObject(name, parentObject);
        if (parentObject == nullptr)
            m_ownedObject.reset(m_object);
    }

    const std::string& GetLocationName() const override { return m_name; }
    cGameObject* GetFormObject() override { return m_object; }
    int GetFormState() const override { return m_state; }
    cScriptLocation* FindTreeForm(const std::string& name) override
    {
        if (name == m_name)
            return this;
        for (cFakeLocation* sub : m_subLocations)
            if (cScriptLocation* found = sub->FindTreeForm(name))
                return found;
        return nullptr;
    }
    cGameObject* FindScriptable(const std::string& path) override
    {
        m_lookups.push_back(path);
        return FindObjectByDottedPath(path, m_object);
    }
    cScenarioManager* GetScenarioManager() override { return m_manager.get(); }
    double GetElapsedTime() override { return m_elapsed; }
    void StartFade(cGameObject* object, bool fadeIn, int flag, float duration) override
    {
        m_fades.push_back("start " + object->GetName() + (fadeIn ? " in " : " out ") + std::to_string(flag) + " " +
                          std::to_string(duration));
    }
    void CancelFade(cGameObject* object) override { m_fades.push_back("cancel " + object->GetName()); }
    // Every descendant of that name.
    void FindObjectsByName(const std::string& name, std::vector<cGameObject*>& out) override
    {
        m_object->CollectDescendants(out, name);
    }
    bool IsClickedThisFrame() const override { return m_clicked; }
    const std::string& GetClickedPath() const override { return m_clickedPath; }
    bool IsLensShown() const override { return m_lens; }
    void SetClickUsed() override { m_clickUsed = true; }
    void AddEventWaiter(cEventCmd* command) override { m_events.Add(command); }
    void RemoveEventWaiter(cEventCmd* command) override { m_events.Remove(command); }
    void RaiseEvent(const std::string& name) override { m_events.Raise(name); }
    void ResetEvent(const std::string& name) override { m_events.Reset(name); }
    void SetIdlePeriod(float seconds) override { m_idlePeriod = seconds; }
    void AddIdleAnimation(const std::string& name, float weight) override
    {
        m_idles.push_back(name + " " + std::to_string(weight));
    }

    cScenarioManager& Manager()
    {
        if (!m_manager)
            m_manager = std::make_unique<cScenarioManager>(this);
        return *m_manager;
    }
    // Before the script cache goes: the manager detaches its script.
    void DropManager() { m_manager.reset(); }

    std::string m_name;
    cGameObject* m_object = nullptr;
    int m_state = kFormWorking;
    std::vector<cFakeLocation*> m_subLocations;
    std::vector<std::string> m_lookups;
    double m_elapsed = 0.0;
    // "start <object> in|out <flag> <duration>", "cancel <object>".
    std::vector<std::string> m_fades;
    bool m_clicked = false;
    std::string m_clickedPath;
    bool m_lens = false;
    bool m_clickUsed = false;
    cEventWaiters m_events;
    float m_idlePeriod = -1.0f;
    // "<name> <weight>".
    std::vector<std::string> m_idles;

private:
    std::unique_ptr<cGameObject> m_ownedObject;
    std::unique_ptr<cScenarioManager> m_manager;
};

// Records by name and variables as "record.name" (no dot: the current location's record).
class cFakeWorld : public cScriptWorld {
public:
    cScriptLocation* GetCurrentLocation() override { return m_current; }
    cScriptRecord* FindRecord(const std::string& name) override
    {
        auto it = m_records.find(name);
        return it != m_records.end() ? it->second.get() : nullptr;
    }
    cScriptRecord* GetRecord(const std::string& name) override { return &Record(name); }
    std::string* GetVariable(const std::string& path) override
    {
        const size_t dot = path.find('.');
        if (dot == std::string::npos)
            return m_current != nullptr ? &Record(m_current->GetLocationName()).GetVariable(path) : nullptr;
        return &Record(path.substr(0, dot)).GetVariable(path.substr(dot + 1));
    }
    cGameObject* GetGamePanel() override { return m_panel; }
    cGameObject* GetLevelMap() override { return m_levelMap; }
    const std::string& GetHeldItem() override { return m_heldItem; }

    cFakeRecord& Record(const std::string& name)
    {
        auto& record = m_records[name];
        if (!record)
            record = std::make_unique<cFakeRecord>();
        return *record;
    }

    cScriptLocation* m_current = nullptr;
    cGameObject* m_panel = nullptr;
    cGameObject* m_levelMap = nullptr;
    std::string m_heldItem;
    std::map<std::string, std::unique_ptr<cFakeRecord>> m_records;
};

// Installs the fake world and the test keywords, captures the log, and removes the script cache
// and the keyword registry afterwards. With m_realKeywords set before SetUp, "click" and "delay"
// are the real ones and only "probe" and "broken" are added.
class cScenarioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Journal().clear();
        RunHooks().clear();
        SetScriptWorld(&m_world);
        if (m_realKeywords) {
            GetCommandFactory()->Register("probe", &cProbeCmd::Create);
            GetCommandFactory()->Register("broken", &cBrokenCmd::Create);
        } else {
            RegisterTestKeywords();
        }
    }
    // Only the scenario's own singletons go: the resource manager is made once per process.
    void TearDown() override
    {
        for (cFakeLocation* location : m_locations)
            location->DropManager();
        if (cScenarioScriptCache::IsCreated())
            SingletoneBase::Destroy(GetScenarioScriptCache());
        if (cCommandFactory::IsCreated())
            SingletoneBase::Destroy(GetCommandFactory());
        m_scripts.clear();
        SetScriptWorld(nullptr);
        RunHooks().clear();
    }

    // Parses the text (the test fails on a syntax error) and builds a script of that name.
    std::unique_ptr<ScenarioScript> Build(const std::string& name, const std::string& text)
    {
        std::string error;
        std::unique_ptr<cXmlNode> root = Xml::Parse(text.data(), text.size(), &error);
        EXPECT_TRUE(root) << error;
        auto script = std::make_unique<ScenarioScript>();
        if (root)
            script->Build(name, *root);
        return script;
    }

    // A script resource the cache can build from (lives until the end of the test).
    cTextXmlResource& AddScript(const std::string& name, const std::string& text)
    {
        m_scripts.push_back(std::make_unique<cTextXmlResource>(name, text));
        return *m_scripts.back();
    }
    // The location's manager is dropped before the cache at the end of the test.
    void Track(cFakeLocation& location) { m_locations.push_back(&location); }

    std::vector<std::string> TakeJournal()
    {
        std::vector<std::string> lines;
        lines.swap(Journal());
        return lines;
    }

    bool m_realKeywords = false;
    cLogCapture m_log;
    cFakeWorld m_world;
    std::vector<std::unique_ptr<cTextXmlResource>> m_scripts;
    std::vector<cFakeLocation*> m_locations;
};
