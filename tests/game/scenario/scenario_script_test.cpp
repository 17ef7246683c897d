// Scripts built from XML, their states, and the script cache over "xml" resources.
#include <gtest/gtest.h>

#include "game/scenario/scenario_script_cache.h"
#include "tests/game/scenario/scenario_test_support.h"

namespace {

using ScenarioScriptTest = cScenarioTest;

// These tests build scripts from XML and check what comes out: a tree of commands under named
// states, flags that a state change resets, and warnings that say where an element stood. The
// first group calls Build on inline text or on hand-made nodes. The cache group goes through
// GetScript and a location's manager instead, so the same building happens behind a named
// resource. Probe commands act as the visible leaves, and their shared live count shows when a
// tree has been freed.
const char* const kFixture = "<?xml version=\"1.0\"?>\n"
                             "<scenario>\n"
                             "  <state name=\"startup\"><probe label=\"first\"><probe label=\"first child\"/></probe></state>\n"
                             "  <state name=\"startup\"><probe label=\"second\"/></state>\n"
                             "  <state><probe label=\"nameless\"/></state>\n"
                             "  <anything name=\"s\" result=\"r\">\n"
                             "    <state_declaration name=\"inner\"><probe label=\"hidden\"/></state_declaration>\n"
                             "    <Click label=\"capital\"/>\n"
                             "    <item name=\"ignored\"/>\n"
                             "    <probe label=\"kept\"/>\n"
                             "  </anything>\n"
                             "</scenario>\n";

TEST_F(ScenarioScriptTest, TopLevelElementsBecomeStatesByName)
{
    auto script = Build("L", kFixture);
    EXPECT_EQ(script->GetName(), "L");
    EXPECT_EQ(script->GetContext().m_scriptName, "L");
    EXPECT_TRUE(script->IsUsable());
    // Four elements stand at the top, but the two named "startup" share one entry, leaving
    // "startup", the empty name and "s".
    ASSERT_EQ(script->GetCommands().size(), 3u);

    // The later "startup" wins and the earlier tree is gone.
    cCommand* startup = script->FindCommand("startup");
    EXPECT_NE(FindProbe(startup, "second"), nullptr);
    // The survivors are "second", "nameless" and "kept". "first" and its child went with the
    // replaced tree, and "hidden" was never created because its parent was skipped.
    EXPECT_EQ(cProbeCmd::Live(), 3);
    EXPECT_EQ(m_log.Count("Script \"L\": state \"startup\" at line 4 replaces the one at line 3"), 1u);
    EXPECT_NE(FindProbe(script->FindCommand(""), "nameless"), nullptr);

    // Any tag at the top; both unregistered tags below it skipped with their subtrees, one
    // warning each; "item" ignored without one.
    cCommand* state = script->FindCommand("s");
    ASSERT_NE(state, nullptr);
    // The keyword is the same whatever the tag; here the element was written as "anything".
    EXPECT_STREQ(state->GetKeyword(), "state_declaration");
    EXPECT_EQ(state->GetResultText(), "r");
    EXPECT_EQ(state->GetLine(), 6u);
    ASSERT_EQ(state->GetChildren().size(), 1u);
    EXPECT_NE(FindProbe(state, "kept"), nullptr);
    EXPECT_EQ(FindProbe(state, "kept")->GetLine(), 10u);
    EXPECT_EQ(m_log.Count("unknown keyword"), 2u);
    EXPECT_EQ(m_log.Count("script \"L\", state \"s\", line 7: unknown keyword <state_declaration>"), 1u);
    // Keyword lookup is case-sensitive: "click" is registered by the fixture, "Click" is not.
    EXPECT_EQ(m_log.Count("script \"L\", state \"s\", line 8: unknown keyword <Click>"), 1u);
    EXPECT_EQ(m_log.Count("item"), 0u);
    // The tree shares the script's context.
    EXPECT_EQ(FindProbe(state, "kept")->GetContext(), &script->GetContext());

    script.reset();
    // The count is static and shared by the whole process, so this also relies on earlier tests
    // having freed their probes.
    EXPECT_EQ(cProbeCmd::Live(), 0);
}

TEST_F(ScenarioScriptTest, PackedScriptsNameTheElementChainInPlaceOfALine)
{
    // As read from a pack: no lines.
    cXmlNode root("scenario");
    cXmlNode* state = root.AddChild("state");
    state->AddAttribute("name")->m_value = "s";
    state->AddChild("probe");
    cXmlNode* outer = state->AddChild("probe");
    outer->AddChild("item");
    outer->AddChild("probe");
    outer->AddChild("Click");
    ScenarioScript script;
    script.Build("L", root);
    // Indexes start at 0. The second probe of the state is probe[1], and Click is [2] because its
    // position counts all sibling elements, including the ignored "item".
    EXPECT_EQ(m_log.Count("script \"L\", state \"s\", element s/probe[1]/<Click>[2]: unknown keyword <Click>"), 1u)
        << (m_log.Lines().empty() ? "" : m_log.Lines().back());
    const cCommand* inner = script.FindCommand("s")->GetChildren()[1]->GetChildren()[0].get();
    // A built command is numbered among its parent's commands, not among the XML elements. "item"
    // produced no command, so the inner probe is probe[0] although it was the second element.
    EXPECT_EQ(inner->DescribeOrigin(), "script \"L\", state \"s\", element s/probe[1]/probe[0]");
}

TEST_F(ScenarioScriptTest, SetStateClearsTheFlagsAndPicksAStateByName)
{
    // The answer 0 means wait, so the probe is still blocked after one step and there is a flag
    // for SetState to clear.
    auto script = Build("L", "<r><a name=\"a\"><probe label=\"w\" answers=\"0\"/></a><b name=\"b\"/></r>");
    EXPECT_EQ(script->GetCurrentState(), nullptr);
    EXPECT_EQ(script->GetStateName(), "");
    cCommand* out = nullptr;
    // The state is stepped directly, without being made current.
    script->FindCommand("a")->Step(out);
    EXPECT_TRUE(FindProbe(script->FindCommand("a"), "w")->IsBlocked());
    script->SetState("b");
    EXPECT_EQ(script->GetCurrentState(), script->FindCommand("b"));
    EXPECT_EQ(script->GetStateName(), "b");
    // The flags are cleared in "a" although "b" was the state selected, so the reset covers the
    // other states' trees too.
    EXPECT_FALSE(FindProbe(script->FindCommand("a"), "w")->IsBlocked());
    EXPECT_FALSE(FindProbe(script->FindCommand("a"), "w")->IsProcessing());
    script->SetState("nope");
    // An unknown name leaves no current state; "b" is not kept as a fallback.
    EXPECT_EQ(script->GetCurrentState(), nullptr);
    EXPECT_EQ(script->GetStateName(), "");
    // Scripts without a name or commands are not usable.
    EXPECT_FALSE(Build("", "<r><a name=\"startup\"/></r>")->IsUsable());
    // The name is valid here, so the empty command list alone makes the script unusable.
    EXPECT_FALSE(Build("L", "<r/>")->IsUsable());
}

using ScriptCacheTest = cScenarioTest;

TEST_F(ScriptCacheTest, AScriptIsBuiltOnceUntilTheCacheIsCleared)
{
    cTextXmlResource& resource = AddScript("L", "<r><startup name=\"startup\"><probe label=\"p\"/></startup></r>");
    ScenarioScript* script = GetScenarioScriptCache()->GetScript("L");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(resource.m_loads, 1);
    // The script keeps no reference to the XML.
    EXPECT_EQ(resource.GetRefCount(), 0);
    EXPECT_NE(script->FindCommand("startup"), nullptr);
    // The same pointer comes back and the load count stays at 1, so the second request did not
    // touch the resource.
    EXPECT_EQ(GetScenarioScriptCache()->GetScript("L"), script);
    EXPECT_EQ(resource.m_loads, 1);

    // Flags and state survive in the cache; Clear builds afresh.
    script->SetState("startup");
    EXPECT_EQ(GetScenarioScriptCache()->GetScript("L")->GetStateName(), "startup");
    GetScenarioScriptCache()->Clear();
    EXPECT_FALSE(GetScenarioScriptCache()->IsCached("L"));
    ScenarioScript* rebuilt = GetScenarioScriptCache()->GetScript("L");
    ASSERT_NE(rebuilt, nullptr);
    // The second load and the empty state name show a rebuild. Comparing pointers would prove
    // little, since a new object may get an old address.
    EXPECT_EQ(resource.m_loads, 2);
    EXPECT_EQ(rebuilt->GetStateName(), "");

    // A missing resource: null, nothing cached.
    EXPECT_EQ(GetScenarioScriptCache()->GetScript("missing"), nullptr);
    EXPECT_FALSE(GetScenarioScriptCache()->IsCached("missing"));
    EXPECT_EQ(GetScenarioScriptCache()->GetScript(""), nullptr);
}

TEST_F(ScriptCacheTest, LoadScriptWantsAStartupState)
{
    AddScript("Good", "<r><s name=\"startup\"/><h name=\"on_run\"/></r>");
    AddScript("NoStartup", "<r><s name=\"begin\"/></r>");
    // The closing tag does not match the open one, so this fails in parsing, whereas "NoStartup"
    // parses and fails only for lack of the state.
    AddScript("Broken", "<r>\n<s name=\"startup\"></t></r>");
    struct cCase {
        const char* name;
        bool loads;
    };
    for (const cCase c : {cCase{"Good", true}, cCase{"NoStartup", false}, cCase{"Broken", false}, cCase{"Missing", false}}) {
        SCOPED_TRACE(c.name);
        // The location lives for one pass of the loop and takes its manager with it, so it needs
        // no Track call and the detach check after the loop sees the manager gone.
        cFakeLocation location(c.name);
        EXPECT_EQ(location.Manager().LoadScript(), c.loads);
        // A failed load may leave the manager without a script, so the back pointer is checked
        // only where there is one.
        if (ScenarioScript* script = location.Manager().GetScript()) {
            EXPECT_EQ(script->GetContext().m_location, &location);
        }
    }
    // The syntax error is logged with the script's name.
    EXPECT_EQ(m_log.Count("Script \"Broken\" does not parse: Xml::Looking for name s but found"), 1u);
    // A destroyed manager detaches its script; the script stays cached.
    EXPECT_EQ(GetScenarioScriptCache()->GetScript("Good")->GetContext().m_location, nullptr);
    EXPECT_TRUE(GetScenarioScriptCache()->IsCached("Good"));
}

} // namespace
