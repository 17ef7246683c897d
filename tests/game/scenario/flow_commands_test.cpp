// "call", "delay", "event", "state" and "thread" driving real script threads on a fake location.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/scenario/commands/call_cmd.h"
#include "tests/game/scenario/script_commands_support.h"

namespace {

class FlowCommandsTest : public cScriptCommandsTest {
protected:
    size_t Threads() const { return m_manager->GetThreads().size(); }
    void Click(const std::string& path)
    {
        m_location.m_clicked = true;
        m_location.m_clickedPath = path;
    }
    void NoClick()
    {
        m_location.m_clicked = false;
        m_location.m_clickedPath.clear();
    }
};

// The handler notes "h" once per call, then waits a second of location time.
const char* const kWaitingHandler =
    "<h name=\"h\"><probe label=\"h\"><delay><item name=\"1\"/><probe label=\"in_h\"/></delay></probe></h>";

TEST_F(FlowCommandsTest, ACallToAWaitingHandlerRunsTheCallersChildrenOnlyWhenItEnds)
{
    struct cCase {
        const char* state;
        bool click;
    };
    const cCase cases[] = {
        {"<call><item name=\"h\"/><probe label=\"after\"><state name=\"idle\"/></probe></call>", false},
        {"<click><call result=\"door\"><item name=\"h\"/><probe label=\"after\"><state name=\"idle\"/></probe></call>"
         "</click>",
         true},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.state);
        m_location.m_elapsed = 0.0;
        Load(std::string("<r><s name=\"startup\">") + c.state + "</s>" + kWaitingHandler + "<s name=\"idle\"/></r>");
        if (c.click)
            Click("door");
        EXPECT_EQ(Frame(), (tLines{"run h", "poll h"}));
        ASSERT_EQ(Threads(), 1u);
        const auto& stack = m_manager->GetThreads()[0]->GetStack();
        ASSERT_EQ(stack.size(), 2u);
        EXPECT_EQ(std::string(stack[0].m_current->GetKeyword()), "call");
        EXPECT_EQ(std::string(stack[1].m_current->GetKeyword()), "delay");
        // Fresh threads pass over the waiting call, also on a second click: the handler runs once.
        for (double t : {0.25, 0.5, 0.75}) {
            m_location.m_elapsed = t;
            EXPECT_TRUE(Frame().empty());
            EXPECT_EQ(Threads(), 1u);
        }
        NoClick();
        m_location.m_elapsed = 1.0;
        EXPECT_EQ(Frame(), (tLines{"run in_h", "poll in_h", "run after", "poll after"}));
        EXPECT_EQ(m_manager->GetScript()->GetStateName(), "idle");
        // Back at its root, the thread is dropped by the next update.
        EXPECT_FALSE(m_manager->GetThreads()[0]->IsWorking());
        EXPECT_TRUE(Frame().empty());
        EXPECT_EQ(Threads(), 0u);
    }
}

TEST_F(FlowCommandsTest, ACompletingHandlerReturnsInTheSameStep)
{
    Load("<r><s name=\"startup\"><call><item name=\"quick\"/><probe label=\"after\"/></call></s>"
         "<h name=\"quick\"><probe label=\"q\"/></h></r>");
    EXPECT_EQ(Frame(), (tLines{"run q", "poll q", "run after", "poll after"}));
    EXPECT_EQ(Threads(), 0u);
    // Without the handler the call's children run at once.
    Load("<r><s name=\"startup\"><call><item name=\"absent\"/><probe label=\"after\"/></call><call/></s></r>");
    EXPECT_EQ(Frame(), (tLines{"run after", "poll after"}));
    EXPECT_EQ(m_log.Count("<call> names no handler"), 1u);
}

TEST_F(FlowCommandsTest, CallsNestedTooDeepWithinOneStepActAsIfTheHandlerWereMissing)
{
    Load("<r><s name=\"startup\"><call><item name=\"self\"/><probe label=\"after\"/></call></s>"
         "<h name=\"self\"><probe label=\"self\"><call><item name=\"other\"/></call></probe></h>"
         "<h name=\"other\"><call><item name=\"self\"/></call></h></r>");
    const tLines lines = Frame();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "run self"), 32);
    EXPECT_EQ(lines.back(), "poll after");
    EXPECT_EQ(m_log.Count("calls nest deeper than 64"), 1u);
    EXPECT_EQ(Threads(), 0u);
    // The next step reports it again, once.
    Frame();
    EXPECT_EQ(m_log.Count("calls nest deeper than 64"), 2u);
    // The action walk stops at a handler it is already inside.
    EXPECT_EQ(Walk("startup"), "");
}

TEST_F(FlowCommandsTest, DelaysWaitForLocationTimeVariablesAndPresses)
{
    Record("L").m_variables["t"] = "2";
    Load("<r><s name=\"startup\"><delay><item name=\"#t\"/><probe label=\"done\"><state name=\"idle\"/></probe></delay>"
         "</s><s name=\"never\"><delay><item name=\"-1\"/><probe label=\"never\"/></delay></s>"
         "<s name=\"press\"><delay><item name=\"click\"/><probe label=\"pressed\"><state name=\"idle\"/></probe>"
         "</delay></s><s name=\"idle\"/></r>");
    m_location.m_elapsed = 10.0;
    m_manager->RestartToState("startup");
    m_location.m_elapsed = 11.5;
    EXPECT_TRUE(Frame().empty());
    // The variable is read at every poll.
    Record("L").m_variables["t"] = "1.5";
    EXPECT_EQ(Frame(), (tLines{"run done", "poll done"}));

    m_manager->RestartToState("never");
    m_location.m_elapsed = 1.0e6;
    EXPECT_TRUE(Frame().empty());
    EXPECT_EQ(Threads(), 1u);

    m_manager->RestartToState("press");
    cInputDeviceTable& mouse = GetInputManager()->m_tables[cInputManager::SLOT_MOUSE];
    struct cCase {
        uint8_t previous;
        uint8_t current;
        bool pressed;
    };
    for (const cCase& c : {cCase{0, 0, false}, cCase{1, 1, false}, cCase{1, 0, false}, cCase{0, 1, true}}) {
        mouse.m_previous[0] = c.previous;
        mouse.m_current[0] = c.current;
        EXPECT_EQ(Frame().size(), c.pressed ? 2u : 0u) << int(c.previous) << int(c.current);
    }
    mouse.m_previous[0] = mouse.m_current[0] = 0;
    EXPECT_EQ(m_manager->GetScript()->GetStateName(), "idle");
}

TEST_F(FlowCommandsTest, AnEventIsConsumedByTheFirstOfItsCommandsStepped)
{
    Load("<r><s name=\"startup\"><event name=\"e\"><probe label=\"a\"/></event><event name=\"e\"><probe label=\"b\"/>"
         "</event><event/></s></r>");
    EXPECT_EQ(m_location.m_events.GetCommands().size(), 3u);
    EXPECT_TRUE(Frame().empty());
    m_location.RaiseEvent("e");
    EXPECT_EQ(Frame(), (tLines{"run a", "poll a"}));
    EXPECT_TRUE(Frame().empty());
    EXPECT_EQ(m_log.Count("<event> names no event"), 1u);
    std::string text;
    State("startup")->GetChildren()[0]->Describe(text);
    EXPECT_EQ(text, "event(e)");
    m_location.DropManager();
    EXPECT_TRUE(m_location.m_events.GetCommands().empty());
}

TEST_F(FlowCommandsTest, AnAbsentStateEndsEveryThreadAlsoFromACalledHandler)
{
    const char* const script =
        "<r><s name=\"startup\"><click><delay result=\"door\"><item name=\"-1\"/></delay>"
        "<call result=\"now\"><item name=\"gone\"/><probe label=\"after\"/></call>"
        "<call result=\"later\"><item name=\"wait_gone\"/><probe label=\"after\"/></call></click></s>"
        "<h name=\"gone\"><state name=\"nowhere\"/></h>"
        "<h name=\"wait_gone\"><delay><item name=\"1\"/><state name=\"nowhere\"/></delay></h></r>";
    for (const char* where : {"now", "later"}) {
        SCOPED_TRACE(where);
        m_location.m_elapsed = 0.0;
        Load(script);
        Click("door");
        Frame();
        ASSERT_EQ(Threads(), 1u);
        Click(where);
        EXPECT_TRUE(Frame().empty());
        NoClick();
        m_location.m_elapsed = 1.0;
        EXPECT_TRUE(Frame().empty());
        EXPECT_EQ(Threads(), 0u);
        // The state stays; the next frame starts afresh.
        EXPECT_EQ(m_manager->GetScript()->GetStateName(), "startup");
    }
    EXPECT_EQ(m_log.Count("the state \"nowhere\" is not in the script"), 2u);
}

// Threads ended while they wait (killed by name, or by a state the script lacks) take the flags of
// every chain they waited in with them: the handler runs again when called, the click takes its
// object again.
TEST_F(FlowCommandsTest, ThreadsEndedWhileTheyWaitLeaveNoChainBlocked)
{
    Load(std::string("<r><s name=\"startup\"><thread><item name=\"run\" arg=\"t\"/><call><item name=\"h\"/></call>"
                     "</thread><click><thread result=\"door\"><item name=\"kill\" arg=\"t\"/></thread></click></s>") +
         kWaitingHandler + "</r>");
    EXPECT_EQ(Frame(), (tLines{"run h", "poll h"}));
    ASSERT_EQ(Threads(), 1u);
    Click("door");
    EXPECT_TRUE(Frame().empty());
    EXPECT_TRUE(m_manager->GetThreads()[0]->IsKilled());
    NoClick();
    // The killed thread goes and the state's next thread calls the handler afresh.
    EXPECT_EQ(Frame(), (tLines{"run h", "poll h"}));
    EXPECT_EQ(Threads(), 1u);

    Load("<r><s name=\"startup\"><click><delay result=\"door\"><item name=\"-1\"/></delay>"
         "<call result=\"later\"><item name=\"h\"/></call></click></s>"
         "<h name=\"h\"><probe label=\"h\"><delay><item name=\"1\"/><state name=\"nowhere\"/></delay></probe></h></r>");
    m_location.m_elapsed = 0.0;
    Click("door");
    Frame();
    Click("later");
    EXPECT_EQ(Frame(), (tLines{"run h", "poll h"}));
    ASSERT_EQ(Threads(), 2u);
    NoClick();
    m_location.m_elapsed = 1.0;
    Frame();
    EXPECT_EQ(Threads(), 0u);
    Click("door");
    Frame();
    EXPECT_EQ(Threads(), 1u);  // the click takes its object again
    m_manager->KillAllOtherThreads();
    Click("later");
    EXPECT_EQ(Frame(), (tLines{"run h", "poll h"}));  // and the handler runs again
    EXPECT_EQ(Threads(), 1u);
}

TEST_F(FlowCommandsTest, StatesSwitchAndNameThemselvesInTheWalk)
{
    Load("<r><s name=\"startup\"><state name=\"next\"><probe label=\"never\"/></state></s>"
         "<s name=\"next\"><state name=\"next\"/></s></r>");
    EXPECT_TRUE(Frame().empty());
    EXPECT_EQ(m_manager->GetScript()->GetStateName(), "next");
    // Naming the current state again changes nothing.
    EXPECT_TRUE(Frame().empty());
    EXPECT_EQ(m_manager->GetScript()->GetStateName(), "next");
    EXPECT_EQ(Threads(), 0u);
}

TEST_F(FlowCommandsTest, ThreadsAreNamedKilledAndTested)
{
    Load("<r><s name=\"startup\"><thread><item name=\"run\" arg=\"bg\"/><delay><item name=\"-1\"/></delay></thread>"
         "<state name=\"idle\"/></s>"
         "<s name=\"idle\"><thread><item name=\"is_working\" arg=\"bg\"/>"
         "<probe label=\"bg true\" result=\"true\"/><probe label=\"bg false\" result=\"false\"/></thread></s>"
         "<s name=\"kill\"><thread><item name=\"kill\" arg=\"bg\"/><state name=\"quiet\"/></thread></s>"
         "<s name=\"unnamed\"><thread><item arg=\"x\"/><probe label=\"unnamed\"/></thread></s>"
         "<s name=\"quiet\"/></r>");
    // The thread waits below its "thread" command, which names it; the next frame's fresh thread
    // passes over the waiting chain and switches the state.
    Frame();
    ASSERT_EQ(Threads(), 1u);
    EXPECT_EQ(m_manager->GetThreads()[0]->GetOwner(), State("startup")->GetChildren()[0].get());
    EXPECT_TRUE(m_manager->IsThreadRunning("bg"));
    EXPECT_TRUE(Frame().empty());
    EXPECT_EQ(m_manager->GetScript()->GetStateName(), "idle");
    EXPECT_EQ(Frame(), (tLines{"run bg true", "poll bg true"}));
    EXPECT_EQ(Walk("idle"), "");

    m_manager->GetScript()->SetCurrentState(State("kill"));
    Frame();
    // Killed: still counted until the next update drops it.
    ASSERT_EQ(Threads(), 1u);
    EXPECT_TRUE(m_manager->GetThreads()[0]->IsKilled());
    EXPECT_TRUE(m_manager->IsThreadRunning("bg"));
    Frame();
    EXPECT_EQ(Threads(), 0u);
    EXPECT_FALSE(m_manager->IsThreadRunning("bg"));

    // A name no thread has: "false".
    m_manager->GetScript()->SetCurrentState(State("idle"));
    EXPECT_EQ(Frame(), (tLines{"run bg false", "poll bg false"}));
    m_manager->GetScript()->SetCurrentState(State("unnamed"));
    EXPECT_EQ(Frame(), (tLines{"run unnamed", "poll unnamed"}));
    EXPECT_EQ(State("unnamed")->GetChildren()[0]->GetThreadName(), "x");
}

TEST_F(FlowCommandsTest, ThreadCommandsWithoutNamesWarnAtLoad)
{
    Build("L", "<r><s name=\"s\"><thread><item name=\"kill\"/></thread><thread><item name=\"is_working\"/></thread>"
               "<thread><item name=\"run\"/></thread><delay/><state/></s></r>");
    EXPECT_EQ(m_log.Count("<thread> kill names no thread"), 1u);
    EXPECT_EQ(m_log.Count("<thread> is_working names no thread"), 1u);
    EXPECT_EQ(m_log.Count("<delay> has no time"), 1u);
    EXPECT_EQ(m_log.Count("<state> names no state"), 1u);
    EXPECT_EQ(m_log.Count("names no"), 3u);
}

// A handler that calls itself twice: the depth limit alone lets one step grow to 2^64 handler
// entries. The step's work is bounded instead: past the budget its calls do nothing, one error
// line says so, and the next update goes on (and is bounded again).
const char* const kRunawayScript =
    "<r>\n<s name=\"startup\">\n<call><item name=\"startup\"/><call result=\"skip\"/></call>\n"
    "<call><item name=\"startup\"/></call>\n</s>\n</r>\n";

TEST_F(FlowCommandsTest, HandlersThatBranchIntoThemselvesSpendTheStepsBudgetNotTheGame)
{
    const std::string cut = "handlers in one step of its thread; the step's further calls do nothing";
    Load(kRunawayScript);
    Frame();
    EXPECT_EQ(m_log.Count(cut), 1u);
    Frame();
    EXPECT_EQ(m_log.Count(cut), 2u);

    // Every entry counts, whatever the handler: exactly the budget of them runs.
    Load("<r><s name=\"startup\"><call><item name=\"a\"/></call></s><h name=\"a\"><probe label=\"a\" answers=\"2\"/>"
         "<call><item name=\"a\"/><call result=\"skip\"/></call><call><item name=\"a\"/></call></h></r>");
    const tLines lines = Frame();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "run a"), kMaxHandlerEntriesPerStep);
    EXPECT_EQ(m_log.Count(cut), 3u);
    EXPECT_EQ(Threads(), 0u);

    // A handler that waits and then calls itself enters one handler per step: a loop, not a runaway.
    Load("<r><s name=\"startup\"><call><item name=\"loop\"/></call></s><h name=\"loop\"><probe label=\"loop\" "
         "answers=\"2\"/><delay><item name=\"1\"/><call><item name=\"loop\"/></call></delay></h></r>");
    m_location.m_elapsed = 0.0;
    size_t loops = 0;
    for (int frame = 0; frame < 50; ++frame) {
        m_location.m_elapsed += 1.0;
        const tLines frameLines = Frame();
        loops += static_cast<size_t>(std::count(frameLines.begin(), frameLines.end(), "run loop"));
    }
    EXPECT_EQ(loops, 50u);
    EXPECT_EQ(Threads(), 1u);
    EXPECT_EQ(m_log.Count(cut), 3u);
}

} // namespace
