// Way-finding over cached scripts: the real "click" and "state", test keywords for the records
// of the commands that come later ("location" 5, "sublocation" 2, "ispy" 3, "take" 7), and the
// current profile's inventory and hidden-object records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/core/game_profile.h"
#include "game/core/game_script_world.h"
#include "game/core/inventory_query.h"
#include "game/core/location_graph.h"
#include "game/scenario/command.h"
#include "game/scenario/command_factory.h"
#include "game/scenario/scenario_script.h"
#include "game/scenario/scenario_script_cache.h"
#include "tests/game/core/game_core_test_support.h"
#include "tests/support/record_keyword.h"
#include "tests/support/text_xml_resource.h"

namespace {

// "running" commands wait as if started; marked once the state is set, which clears the flags.
void MarkRunning(cCommand& command)
{
    if (std::string(command.GetKeyword()) == "running")
        static_cast<cRecordKeyword&>(command).MarkRunning();
    for (const auto& child : command.GetChildren())
        MarkRunning(*child);
}

std::string Text(const cHintTarget& target)
{
    return std::to_string(target.m_kind) + "|" + target.m_name + "|" + target.m_second + "|" + target.m_destination +
           "|" + target.m_cursor;
}

// A profile store over a temporary per-user folder. Only the singletons made here go afterwards:
// the resource manager the scripts load through is made once per process.
class LocationGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", (m_dir.Path() + "/user").c_str(), 1);
        m_dir.WriteFile("engine/.keep", "");
        GetSettings()->SetValue("engine_directory", m_dir.EnginePath() + "\\engine");
        SetProfileHost(&m_host);
        GetProfileManager()->Init(CreateGameProfile, nullptr, 12, 1);
        GetProfileManager()->CreateProfile(L"Anna");
        GetProfileManager()->SelectProfile(L"Anna");
        ASSERT_NE(Profile(), nullptr);
        SetScriptWorld(&m_world);
        cCommandFactory* factory = GetCommandFactory();
        factory->Register("location", [] () -> cCommand* { return new cRecordKeyword("location", 5); });
        factory->Register("sublocation", [] () -> cCommand* { return new cRecordKeyword("sublocation", 2); });
        factory->Register("ispy", [] () -> cCommand* { return new cRecordKeyword("ispy", 3); });
        factory->Register("take", [] () -> cCommand* { return new cRecordKeyword("take", 7); });
        factory->Register("at", [] () -> cCommand* { return new cRecordKeyword("at", -1); });
        factory->Register("running", [] () -> cCommand* { return new cRecordKeyword("running", -1); });
    }
    void TearDown() override
    {
        SetScriptWorld(nullptr);
        SingletoneBase::Destroy(GetScenarioScriptCache());
        SingletoneBase::Destroy(GetCommandFactory());
        m_scripts.clear();
        SingletoneBase::Destroy(GetProfileManager());
        SetProfileHost(nullptr);
    }

    cGameProfile* Profile() { return GetCurrentGameProfile(); }

    // A script in the cache, in the state named (none: a location never entered); the location
    // has a record, so the real "click" lists its objects.
    void Script(const std::string& name, const std::string& states, const std::string& current)
    {
        m_scripts.push_back(std::make_unique<cTextXmlResource>(name, "<scenario>" + states + "</scenario>"));
        m_world.GetRecord(name);
        ScenarioScript* script = GetScenarioScriptCache()->GetScript(name);
        ASSERT_NE(script, nullptr);
        if (!current.empty())
            script->SetState(current);
        for (const auto& command : script->GetCommands())
            MarkRunning(*command.second);
    }

    // The step from "hall", "-" when there is none.
    std::string Step()
    {
        cLocationGraph graph("hall");
        std::vector<cHintTarget> out;
        if (!graph.FindPath(out))
            return "-";
        return out.size() == 1 ? Text(out.front()) : "steps: " + std::to_string(out.size());
    }

    cTempDir m_dir;
    cLogCapture m_log;
    cRecordingProfileHost m_host;
    cGameProfileScriptWorld m_world;
    std::vector<std::unique_ptr<cTextXmlResource>> m_scripts;
};

// Exits and close-ups: "<exit object destination>" units.
std::string Exit(const std::string& object, const std::string& destination)
{
    return "<click><at result=\"" + object + "\"><location target=\"" + destination + "\"/></at></click>";
}
std::string CloseUp(const std::string& object, const std::string& destination)
{
    return "<click><at result=\"" + object + "\"><sublocation name=\"" + destination + "\"/></at></click>";
}
std::string UseItem(const std::string& item, const std::string& object)
{
    return "<click name=\"" + item + "\"><at result=\"" + object + "\"/></click>";
}
std::string State(const std::string& name, const std::string& body)
{
    return "<state name=\"" + name + "\">" + body + "</state>";
}

TEST_F(LocationGraphTest, TheStepLeadsTowardTheCheapestTarget)
{
    struct cCase {
        const char* what;
        std::string hall, yard, third, thirdName;
        std::vector<std::string> held, ispyRecords;
        const char* step;
    };
    const cCase cases[] = {
        {"two locations away: the first location change", State("s", Exit("gate", "yard")),
         State("s", Exit("ladder", "tower")), State("s", "<ispy/>"), "tower", {}, {}, "5|gate||yard|down"},
        // 100 + 10 against 1000 + 10.
        {"a close-up before a location change", State("s", Exit("gate", "yard") + CloseUp("desk", "drawer")),
         State("s", "<ispy/>"), State("s", "<ispy/>"), "drawer", {}, {}, "2|desk||drawer|"},
        // 9 against 10.
        {"a running command before an action",
         State("s", "<ispy/><running>" + CloseUp("lever", "drawer") + "</running>"), State("s", ""), State("s", ""),
         "drawer", {}, {}, "11||||"},
        {"an action without its item is no target", State("s", UseItem("key", "door") + Exit("gate", "yard")),
         State("s", "<ispy/>"), "", "", {}, {}, "5|gate||yard|down"},
        {"the held item opens it", State("s", UseItem("key", "door") + Exit("gate", "yard")),
         State("s", "<ispy/>"), "", "", {"key"}, {}, "10|door|key||"},
        // The item use lies in a location explored after the action.
        {"an item use elsewhere opens it", State("s", UseItem("key", "door") + Exit("gate", "yard")),
         State("s", "<click><at result=\"shelf\"><take name=\"key\"/></at></click>"), "", "", {}, {},
         "10|door|key||"},
        {"a hidden-object close-up without its record", State("s", Exit("gate", "yard") + CloseUp("desk", "ispy_desk")),
         State("s", "<ispy/>"), "", "", {}, {}, "5|gate||yard|down"},
        {"a hidden-object close-up with its record", State("s", Exit("gate", "yard") + CloseUp("desk", "ispy_desk")),
         State("s", "<ispy/>"), "", "", {}, {"ispy_desk"}, "2|desk||ispy_desk|"},
        {"equal costs: the smaller target", State("s", UseItem("key", "door") + UseItem("key", "chest")), "", "", "",
         {"key"}, {}, "10|chest|key||"},
        {"behind an unentered location: going there", State("s", Exit("gate", "yard")),
         "<state name=\"s\">" + Exit("ladder", "tower") + "</state>", State("s", "<ispy/>"), "tower", {}, {},
         "5|gate||yard|down"},
        // A close-up reached twice, once through a location change, costs its cheaper way.
        {"parallel ways: the lighter edge", State("s", Exit("gate", "drawer") + CloseUp("desk", "drawer")),
         "", State("s", "<ispy/>"), "drawer", {}, {}, "2|desk||drawer|"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        Script("hall", c.hall, "s");
        if (!c.yard.empty())
            // The unentered case's yard has no current state.
            Script("yard", c.yard, std::string(c.what).find("unentered") == std::string::npos ? "s" : "");
        if (!c.third.empty())
            Script(c.thirdName, c.third, "s");
        Profile()->m_inventory.clear();
        for (const std::string& item : c.held)
            Profile()->ChangeInventoryCount(item, 1);
        for (const std::string& record : c.ispyRecords)
            Profile()->IspyStarted(record);
        EXPECT_EQ(Step(), c.step);
        while (!Profile()->m_ispyRecords.empty())
            Profile()->IspyFinished(Profile()->m_ispyRecords.front().name);
        GetScenarioScriptCache()->Clear();
        m_scripts.clear();
    }
}

// Where an item comes from: the unit whose item use gives it, from the last build or, never
// built, a build of its own.
TEST_F(LocationGraphTest, AnItemsSourceIsTheUnitOfTheFirstItemUseGivingIt)
{
    Script("hall", State("s", UseItem("key", "door") + Exit("gate", "yard")), "s");
    Script("yard", State("s", "<click><at result=\"shelf\"><take name=\"key\"/></at></click>"), "s");
    cLocationGraph graph("hall");
    cHintTarget source;
    source.m_second = "stale";
    ASSERT_TRUE(graph.FindItemSource("key", source)) << "built on the first ask";
    EXPECT_EQ(Text(source), "7|shelf|||");
    EXPECT_FALSE(graph.FindItemSource("coin", source));
    EXPECT_EQ(Text(source), "7|shelf|||") << "left as it was";
}

TEST_F(LocationGraphTest, MutuallyReachableScriptsEndWithoutATarget)
{
    Script("hall", State("s1", Exit("gate", "yard") + "<state name=\"s2\"/>") + State("s2", "<state name=\"s1\"/>"),
           "s1");
    Script("yard", State("s", Exit("back", "hall") + CloseUp("hatch", "cellar")), "s");
    Script("cellar", State("c", CloseUp("stairs", "yard")), "c");
    cLocationGraph graph("hall");
    std::vector<cHintTarget> out(1);
    out[0].m_name = "kept";
    EXPECT_FALSE(graph.FindPath(out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].m_name, "kept");
    tLocationGraph built;
    graph.BuildGraph(built);
    // hall, yard, cellar: each location once.
    EXPECT_EQ(boost::num_vertices(built), 3u);
}

// A close-up explored from the outer state has a state of the same name as the one the outer
// state switches to; the outer one is still explored.
TEST_F(LocationGraphTest, AnOuterStateKeepsItsActionsAfterACloseUpsSameNamedState)
{
    Script("hall", State("s1", CloseUp("desk", "drawer") + "<state name=\"s2\"/>") + State("s2", "<ispy/>"), "s1");
    Script("drawer", State("c1", "<state name=\"s2\"/>") + State("s2", ""), "c1");
    EXPECT_EQ(Step(), "3||||");
}

TEST_F(LocationGraphTest, TransitionsAndItemUsesOfATree)
{
    auto node = [](int kind, const std::string& name = "", const std::string& target = "",
                   std::vector<cScriptAction> children = {}) {
        cScriptAction action;
        action.m_kind = kind;
        action.m_objectPath = name;
        action.m_itemName = target;
        action.m_children = std::move(children);
        return action;
    };
    cScriptAction root = node(-1);
    // A unit holding an exit with a cursor, a close-up, an item take and an item use: each copy
    // keeps what the earlier ones set.
    root.m_children.push_back(node(1, "door", "", {node(5, "", "yard"), node(16, "open"), node(2, "cu"), node(6),
                                                   node(7, "rope", "hook")}));
    root.m_children.push_back(node(0, "lock", "key"));
    root.m_children.push_back(node(1, "bare"));
    // A container child without units: its own unit transitions.
    root.m_children.push_back(node(8, "anim", "", {node(6)}));
    // A container with a unit below: walked, the unit inside it counting.
    root.m_children.push_back(node(8, "wrap", "", {node(1, "inner", "", {node(2, "cu2")})}));
    std::vector<cHintTarget> transitions;
    cLocationGraph::CollectTransitions(root, transitions);
    std::vector<std::string> texts;
    for (const cHintTarget& target : transitions)
        texts.push_back(Text(target));
    const std::vector<std::string> expected = {
        "5|door||yard|open", "2|door||cu|open", "10|door||cu|open", "7|door|hook|cu|open",
        "10|lock|key||",     "10|anim|||",     "2|inner||cu2|",
    };
    EXPECT_EQ(texts, expected);

    // Kind 14 drops its unit, and with it everything its container lists directly.
    cScriptAction excluded = node(-1, "", "", {node(1, "hidden", "", {node(6), node(14)}), node(8, "anim", "", {node(6)}),
                                               node(1, "open", "", {node(6)})});
    transitions.clear();
    cLocationGraph::CollectTransitions(excluded, transitions);
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(Text(transitions[0]), "10|open|||");

    // A held item's use (0) that gives an item is a unit as a click's group is.
    cScriptAction uses = node(-1, "", "", {node(1, "outer", "", {node(1, "inner", "", {node(7, "rope")})}), node(7, "loose"),
                                           node(0, "till", "coin", {node(0, "till", "coin", {node(7, "ticket")})})});
    std::vector<cHintTarget> items;
    cLocationGraph::CollectItemUses(uses, items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(Text(items[0]), "7|outer||rope|");
    EXPECT_EQ(Text(items[1]), "7|till||ticket|");
}

TEST_F(LocationGraphTest, HasInventoryItemCountsTheProfilesEntry)
{
    Profile()->ChangeInventoryCount("coin", 3);
    EXPECT_TRUE(HasInventoryItem("coin", 3));
    EXPECT_FALSE(HasInventoryItem("coin", 4));
    EXPECT_TRUE(HasInventoryItem("coin", 0));
    EXPECT_FALSE(HasInventoryItem("Coin", 1));
    EXPECT_FALSE(HasInventoryItem("key", 0));
    GetProfileManager()->SetCurrentProfile(nullptr, false);
    EXPECT_FALSE(HasInventoryItem("coin", 1));
}

// A long chain of close-ups, the search at its end: the exploration does not nest per location.
TEST_F(LocationGraphTest, ALongChainOfCloseUpsIsExploredToItsEnd)
{
    constexpr int kChain = 3000;
    Script("hall", State("s", CloseUp("door", "cu0")), "s");
    for (int index = 0; index < kChain; ++index) {
        const std::string next = index + 1 < kChain ? CloseUp("door", "cu" + std::to_string(index + 1)) : "<ispy/>";
        Script("cu" + std::to_string(index), State("s", next), "s");
    }
    EXPECT_EQ(Step(), "2|door||cu0|");
}

} // namespace
