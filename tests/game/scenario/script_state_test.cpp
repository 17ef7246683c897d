// The script-state and thread-state streams of a location record, read from bytes built from
// their layouts and written back, with the real keywords on a fake location.
#include <gtest/gtest.h>

#include "game/scenario/commands/delay_cmd.h"
#include "tests/game/scenario/script_commands_support.h"
#include "tests/support/script_state_bytes.h"

namespace {

using namespace byte_builder;
using tBytes = std::vector<uint8_t>;

// Names in map order: "h", "idle", "startup". A click on "door" calls "h", which waits five
// seconds of location time; then the caller's "after" runs and switches to "idle".
const char* const kScript =
    "<r><s name=\"startup\"><click><call result=\"door\"><item name=\"h\"/>"
    "<probe label=\"after\"><state name=\"idle\"/></probe></call></click>"
    "<thread><item name=\"run\" arg=\"bg\"/><probe label=\"bg\" answers=\"0\"/></thread></s>"
    "<h name=\"h\"><delay><item name=\"5\"/><probe label=\"in_h\"/></delay></h><s name=\"idle\"/></r>";

// The script state of kScript with the thread waiting in the handler's delay since `start`, the
// current state `state`.
// With `bgWaits` the thread "bg" waits in its probe too.
tBytes WaitingScriptState(double start, const std::string& state = "startup", const std::string& delayKeyword = "delay",
                          bool bgWaits = false)
{
    tBytes bytes;
    Put32(bytes, 3);
    PutString(bytes, "h");
    PutNode(bytes, "state_declaration");
    PutDouble(bytes, start);
    PutNode(bytes, delayKeyword, true, true);
    PutNode(bytes, "probe");
    PutString(bytes, "idle");
    PutNode(bytes, "state_declaration");
    PutString(bytes, "startup");
    PutNode(bytes, "state_declaration");
    PutNode(bytes, "click");
    PutNode(bytes, "call", true, true);
    PutNode(bytes, "probe");
    PutNode(bytes, "state");
    PutNode(bytes, "thread", bgWaits, false);
    PutNode(bytes, "probe", bgWaits, bgWaits);
    PutString(bytes, state);
    return bytes;
}

// One thread: the caller's entry at the call (startup/click[0]/call[0]), the handler's at its delay.
void PutCallThread(tBytes& bytes)
{
    Put32(bytes, 2);
    PutString(bytes, "startup");
    PutPath(bytes, {0, 0});
    PutString(bytes, "h");
    PutPath(bytes, {0});
    PutPath(bytes, {});
}

void Fill(cMemoryStream& stream, const tBytes& bytes)
{
    stream.SetSize(0);
    stream.Seek(0, 0);
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0, 0);
}

class ScriptStateTest : public cScriptCommandsTest {
protected:
    // Builds kScript afresh through the cache, which reads the record's script state; the state
    // is the restored one.
    void Rebuild() { Load(kScript, ""); }
    cCommand* Delay() { return State("h")->GetChildren()[0].get(); }
    cCommand* Call() { return State("startup")->GetChildren()[0]->GetChildren()[0].get(); }
    bool ReadThreads(const tBytes& bytes)
    {
        Fill(Record("L").m_threadState, bytes);
        return m_manager->LoadState(Record("L").m_threadState);
    }
    tBytes SaveThreads()
    {
        cMemoryStream& stream = Record("L").m_threadState;
        stream.Seek(0, 0);
        m_manager->SaveState(stream);
        return stream.ToVector();
    }
};

TEST_F(ScriptStateTest, RestoredFlagsAndThreadsArePolledWhereTheyWaited)
{
    Fill(Record("L").m_scriptState, WaitingScriptState(2.5, "idle"));
    Rebuild();
    EXPECT_EQ(m_manager->GetScript()->GetStateName(), "idle");
    auto* delay = static_cast<cDelayCmd*>(Delay());
    EXPECT_TRUE(delay->IsBlocked() && delay->IsProcessing());
    EXPECT_EQ(delay->GetStartTime(), 2.5);
    EXPECT_TRUE(Call()->IsBlocked() && Call()->IsProcessing());
    EXPECT_FALSE(State("startup")->GetChildren()[0]->IsBlocked());

    tBytes threads;
    Put32(threads, 1);
    PutCallThread(threads);
    EXPECT_TRUE(ReadThreads(threads));
    ASSERT_EQ(m_manager->GetThreads().size(), 1u);
    const auto& stack = m_manager->GetThreads()[0]->GetStack();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0].m_current, Call());
    EXPECT_EQ(stack[1].m_current, Delay());
    EXPECT_EQ(m_manager->GetThreads()[0]->GetOwner(), nullptr);

    // Polled, not run again: it counts from its saved start.
    m_location.m_elapsed = 7.4;
    EXPECT_TRUE(Frame().empty());
    m_location.m_elapsed = 7.5;
    EXPECT_EQ(Frame(), (tLines{"run in_h", "poll in_h", "run after", "poll after"}));
    EXPECT_EQ(m_manager->GetScript()->GetStateName(), "idle");
}

TEST_F(ScriptStateTest, AThreadWaitingInACalledHandlerSavesTheSameBytesTwiceAndResumesFromThem)
{
    Load(kScript);
    m_location.m_elapsed = 1.0;
    m_location.m_clicked = true;
    m_location.m_clickedPath = "door";
    // The waiting click ends the state's step; the next frame starts "bg".
    EXPECT_TRUE(Frame().empty());
    m_location.m_clicked = false;
    EXPECT_EQ(Frame(), (tLines{"run bg", "poll bg"}));
    ASSERT_EQ(m_manager->GetThreads().size(), 2u);

    const tBytes threads = SaveThreads();
    const tBytes script = Record("L").m_scriptState.ToVector();
    EXPECT_EQ(SaveThreads(), threads);
    EXPECT_EQ(Record("L").m_scriptState.ToVector(), script);
    // The call's thread first; then the thread of "bg", waiting in startup/thread[1]/probe[0] and
    // owned by the thread command.
    tBytes expected;
    Put32(expected, 2);
    PutCallThread(expected);
    Put32(expected, 1);
    PutString(expected, "startup");
    PutPath(expected, {0, 1});
    PutPath(expected, {1});
    EXPECT_EQ(threads, expected);
    EXPECT_EQ(script, WaitingScriptState(1.0, "startup", "delay", true));

    // A stream that is not shortened keeps later bytes; readers read only the layout.
    cMemoryStream& stream = Record("L").m_threadState;
    stream.Seek(0, 2);
    const uint32_t junk = 0xDEADBEEF;
    stream.Write(&junk, 4);

    Rebuild();
    EXPECT_EQ(m_manager->GetScript()->GetStateName(), "startup");
    stream.Seek(0, 0);
    ASSERT_TRUE(m_manager->LoadState(stream));
    ASSERT_EQ(m_manager->GetThreads().size(), 2u);
    EXPECT_TRUE(m_manager->IsThreadRunning("bg"));
    m_location.m_elapsed = 5.9;
    EXPECT_EQ(Frame(), (tLines{"poll bg"}));
    m_location.m_elapsed = 6.0;
    EXPECT_EQ(Frame(), (tLines{"run in_h", "poll in_h", "run after", "poll after", "poll bg"}));
}

TEST_F(ScriptStateTest, EmptyOrAbsentStreamsAndKilledThreads)
{
    // No record, then a record with an empty script state: nothing restored.
    m_world.m_records.erase("L");
    Rebuild();
    EXPECT_TRUE(m_manager->GetScript()->LoadState());
    EXPECT_EQ(m_world.m_records.count("L"), 0u);
    Record("L");
    Rebuild();
    EXPECT_TRUE(m_manager->GetScript()->LoadState());
    EXPECT_FALSE(Delay()->IsBlocked());

    // An empty thread state starts the level; no threads is a restored state.
    EXPECT_FALSE(ReadThreads({}));
    tBytes none;
    Put32(none, 0);
    EXPECT_TRUE(ReadThreads(none));
    EXPECT_TRUE(m_manager->GetThreads().empty());

    // Killed threads are dropped before the count is written.
    m_manager->GetScript()->SetState("startup");
    Frame();
    ASSERT_EQ(m_manager->GetThreads().size(), 1u);
    m_manager->KillThreads("bg");
    EXPECT_EQ(SaveThreads(), none);
    EXPECT_TRUE(m_manager->GetThreads().empty());

    // Each build reads the saved state, also after Clear.
    Fill(Record("L").m_scriptState, WaitingScriptState(3.0, "idle"));
    m_location.DropManager();
    GetScenarioScriptCache()->Clear();
    ScenarioScript* script = GetScenarioScriptCache()->GetScript("L");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetStateName(), "idle");
    EXPECT_EQ(static_cast<cDelayCmd*>(script->FindCommand("h")->GetChildren()[0].get())->GetStartTime(), 3.0);
    EXPECT_EQ(GetScenarioScriptCache()->GetScript("L"), script);
}

TEST_F(ScriptStateTest, DamagedThreadRecordsAreDroppedAndTheOthersLoad)
{
    struct cCase {
        const char* what;
        std::function<void(tBytes&)> put;
        const char* error;
    };
    const cCase cases[] = {
        {"unknown root",
         [](tBytes& b) {
             Put32(b, 1);
             PutString(b, "gone");
             PutPath(b, {});
             PutPath(b, {});
         },
         "thread 0 dropped: its entry 0 names the state \"gone\""},
        {"path out of the tree",
         [](tBytes& b) {
             Put32(b, 2);
             PutString(b, "startup");
             PutPath(b, {0, 0});
             PutString(b, "h");
             PutPath(b, {7});
             PutPath(b, {});
         },
         "thread 0 dropped: the path of its entry 1 leaves the tree of \"h\""},
        {"owner not a thread",
         [](tBytes& b) {
             Put32(b, 1);
             PutString(b, "startup");
             PutPath(b, {0, 1});
             PutPath(b, {0});
         },
         "thread 0 dropped: its owner is a <click>, not a <thread>"},
        {"owner out of the tree",
         [](tBytes& b) {
             Put32(b, 1);
             PutString(b, "startup");
             PutPath(b, {0, 1});
             PutPath(b, {9});
         },
         "thread 0 dropped: the path of its owner leaves the tree"},
        {"no entries",
         [](tBytes& b) {
             Put32(b, 0);
             PutPath(b, {});
         },
         "thread 0 dropped: it has no entries"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(Record("L").m_scriptState, WaitingScriptState(0.0));
        Rebuild();
        tBytes bytes;
        Put32(bytes, 2);
        c.put(bytes);
        PutCallThread(bytes);
        EXPECT_TRUE(ReadThreads(bytes));
        EXPECT_TRUE(m_log.Contains(std::string("Thread state of location \"L\": ") + c.error)) << c.error;
        // The good thread after it loads.
        ASSERT_EQ(m_manager->GetThreads().size(), 1u);
        EXPECT_EQ(m_manager->GetThreads()[0]->GetStack().size(), 2u);
    }

    // A dropped thread's resolved waiting chains lose their flags: nobody would poll them.
    Fill(Record("L").m_scriptState, WaitingScriptState(0.0));
    Rebuild();
    tBytes bytes;
    Put32(bytes, 1);
    Put32(bytes, 2);
    PutString(bytes, "startup");
    PutPath(bytes, {0, 0});
    PutString(bytes, "h");
    PutPath(bytes, {0});
    PutPath(bytes, {5});
    EXPECT_TRUE(ReadThreads(bytes));
    EXPECT_TRUE(m_manager->GetThreads().empty());
    EXPECT_FALSE(Call()->IsBlocked() || Call()->IsProcessing());
    EXPECT_FALSE(Delay()->IsBlocked() || Delay()->IsProcessing());

    // Counts and lengths past the bytes left end the reading, allocating nothing.
    struct cShort {
        const char* what;
        std::function<void(tBytes&)> put;
    };
    const cShort cuts[] = {
        {"entry count", [](tBytes& b) { Put32(b, 0x40000000); }},
        {"name length",
         [](tBytes& b) {
             Put32(b, 1);
             Put32(b, 0x7FFFFFF0);
             Put32(b, 0);
         }},
        {"path count",
         [](tBytes& b) {
             Put32(b, 1);
             PutString(b, "startup");
             Put32(b, 0x3FFFFFFF);
             Put32(b, 0);
         }},
        {"owner count",
         [](tBytes& b) {
             Put32(b, 1);
             PutString(b, "startup");
             PutPath(b, {});
             Put32(b, 0xFFFFFFFF);
         }},
        {"thread count", [](tBytes&) {}},
    };
    for (const cShort& c : cuts) {
        SCOPED_TRACE(c.what);
        tBytes cut;
        Put32(cut, 3);
        PutCallThread(cut);
        c.put(cut);
        Fill(Record("L").m_scriptState, WaitingScriptState(0.0));
        Rebuild();
        EXPECT_TRUE(ReadThreads(cut));
        EXPECT_TRUE(m_log.Contains("Thread state of location \"L\": thread 1 dropped: the record ends early"));
        EXPECT_EQ(m_manager->GetThreads().size(), 1u);
    }
}

TEST_F(ScriptStateTest, ScriptStateThatDoesNotFitEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct cCase {
        const char* what;
        tBytes bytes;
        const char* error;
    };
    tBytes unknownName;
    Put32(unknownName, 1);
    PutString(unknownName, "renamed");
    PutNode(unknownName, "state_declaration");
    PutString(unknownName, "");
    const tBytes keyword = WaitingScriptState(0.0, "startup", "wait");
    tBytes cut = WaitingScriptState(0.0);
    cut.resize(cut.size() - 3);
    const cCase cases[] = {
        {"keyword", keyword, "the commands of state \"h\" differ from the saved ones"},
        {"name", unknownName, "the script has no state \"renamed\""},
        {"cut", cut, "the stream ends before the name of the current state"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(Record("L").m_scriptState, c.bytes);
        EXPECT_EXIT(
            {
                GetLog()->SetDebugSink(nullptr);
                GetLog()->SetStderr(true);
                Rebuild();
            },
            ::testing::ExitedWithCode(3),
            std::string("The script state in the record of location \"L\" does not fit its script: ") + c.error +
                "(.|\n)*PROGRAM ABORTING! Can not load script state for location \"L\"\\. Maybe script code was "
                "changed\\?");
    }
}

// A thread named by a "thread" inside a called handler keeps its name through a save: the owner
// path is looked for in each entry's tree, top first, and only a "thread" around the command that
// entry waits in is taken, so a thread "A" at the same path in the caller is not mistaken for it.
TEST_F(ScriptStateTest, AThreadNamedInsideACalledHandlerIsRestoredWithItsOwner)
{
    struct cCase {
        const char* caller;
        const char* other;
    };
    const cCase cases[] = {
        {"<call><item name=\"h\"/></call>", nullptr},
        {"<thread><item name=\"run\" arg=\"A\"/><call><item name=\"h\"/></call></thread>", "A"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.caller);
        const std::string text = std::string("<r><s name=\"startup\">") + c.caller +
                                 "</s><h name=\"h\"><thread><item name=\"run\" arg=\"B\"/><delay><item name=\"5\"/>"
                                 "<probe label=\"in_h\"/></delay></thread></h></r>";
        m_world.m_records.erase("L");  // the other case's saved state does not fit this script
        m_location.m_elapsed = 0.0;
        Load(text);
        Frame();
        ASSERT_EQ(m_manager->GetThreads().size(), 1u);
        ASSERT_TRUE(m_manager->IsThreadRunning("B"));
        const tBytes threads = SaveThreads();

        Load(text, "");
        cMemoryStream& stream = Record("L").m_threadState;
        stream.Seek(0, 0);
        ASSERT_TRUE(m_manager->LoadState(stream));
        EXPECT_FALSE(m_log.Contains("dropped"));
        ASSERT_EQ(m_manager->GetThreads().size(), 1u);
        EXPECT_TRUE(m_manager->IsThreadRunning("B"));
        if (c.other != nullptr) {
            EXPECT_FALSE(m_manager->IsThreadRunning(c.other));
        }
        EXPECT_EQ(SaveThreads(), threads);
        m_location.m_elapsed = 5.0;
        EXPECT_EQ(Frame(), (tLines{"run in_h", "poll in_h"}));
    }
}

} // namespace
