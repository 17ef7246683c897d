// The scenario manager on a fake location: frames, threads, handlers, restarts and thread ends
// during a step.
#include <gtest/gtest.h>

#include "tests/game/scenario/scenario_test_support.h"

namespace {

// A location whose threads get fade and timer managers that add up the time they were given.
class cDelayLocation : public cFakeLocation {
public:
    using cFakeLocation::cFakeLocation;
    struct cCountingDelays : cScriptDelayManager {
        explicit cCountingDelays(float* total)
            : m_total(total)
        {
        }
        void Update(float dt) override { *m_total += dt; }
        float* m_total;
    };
    std::unique_ptr<cScriptDelayManager> MakeDelayManager() override
    {
        ++m_made;
        return std::make_unique<cCountingDelays>(&m_stepped);
    }
    float m_stepped = 0.0f;
    int m_made = 0;
};

// Three handlers whose probes wait, a state whose probe answers 2, and a second state.
const char* const kHandlers = "<r><s name=\"startup\"><probe label=\"fresh\" answers=\"2\"/></s>"
                              "<h name=\"h1\"><probe label=\"w1\" answers=\"0\"/></h>"
                              "<h name=\"h2\"><probe label=\"w2\" answers=\"0\"/></h>"
                              "<h name=\"h3\"><probe label=\"w3\" answers=\"0\"/></h>"
                              "<o name=\"other\"><probe label=\"o\" answers=\"2\"/></o></r>";

class ScenarioManagerTest : public cScenarioTest {
protected:
    void SetUp() override
    {
        cScenarioTest::SetUp();
        Track(m_location);
    }
    void Load(const std::string& text)
    {
        AddScript("L", text);
        m_manager = &m_location.Manager();
        ASSERT_TRUE(m_manager->LoadScript());
        m_manager->GetScript()->SetState("startup");
    }
    ScenarioScript& Script() { return *m_manager->GetScript(); }
    cProbeCmd* Probe(const std::string& state, const std::string& label)
    {
        return FindProbe(Script().FindCommand(state), label);
    }
    // A thread on a handler whose next command is the probe of that label.
    cScriptThread* Waiting(const std::string& handler, const std::string& label)
    {
        cScriptThread* thread = m_manager->AddThread(Script().FindCommand(handler));
        thread->GetStack().back().m_current = Probe(handler, label);
        return thread;
    }
    // One Update; what the probes noted during it.
    std::vector<std::string> Frame()
    {
        TakeJournal();
        m_manager->Update();
        return TakeJournal();
    }
    void OnRun(const std::string& label, std::function<void()> action)
    {
        RunHooks()[label] = [action](cProbeCmd&) { action(); };
    }

    cDelayLocation m_location{"L"};
    cScenarioManager* m_manager = nullptr;
};

using tLines = std::vector<std::string>;

TEST_F(ScenarioManagerTest, AWaitingThreadStaysWhileAFreshOneReevaluatesEveryFrame)
{
    Load("<r><s name=\"startup\"><probe label=\"cond\" answers=\"2\"/><click label=\"k\" answers=\"1, 2\">"
         "<probe label=\"w\" answers=\"0\"/></click></s></r>");
    EXPECT_EQ(Frame(), (tLines{"run cond", "poll cond", "run k", "poll k", "run w", "poll w"}));
    ASSERT_EQ(m_manager->GetThreads().size(), 1u);
    const cScriptThread& waiting = *m_manager->GetThreads()[0];
    EXPECT_TRUE(waiting.IsWorking());
    EXPECT_EQ(waiting.GetStack().back().m_current, Probe("startup", "w"));
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_EQ(Frame(), (tLines{"poll w", "run cond", "poll cond", "run k", "poll k"}));
        EXPECT_EQ(m_manager->GetThreads().size(), 1u);
        EXPECT_EQ(m_manager->GetCurrentThread(), nullptr);
    }

    // A state whose children all answer 2 leaves no thread.
    Script().SetState("startup");
    Probe("startup", "k")->SetAnswers({2});
    m_manager->SetState("absent");
    EXPECT_TRUE(m_manager->GetThreads().empty());
    Frame();
    EXPECT_TRUE(m_manager->GetThreads().empty());
}

TEST_F(ScenarioManagerTest, TheFormStateDecidesWhichThreadsRun)
{
    Load(kHandlers);
    struct cCase {
        int state;
        tLines journal;
    };
    const cCase cases[] = {
        {kFormHidden, {"run w1", "poll w1", "run fresh", "poll fresh"}},
        {kFormAppear, {"run w1", "poll w1", "run fresh", "poll fresh"}},
        {kFormWorking, {"run w1", "poll w1", "run w2", "poll w2", "run w3", "poll w3", "run fresh", "poll fresh"}},
        {kFormDisappear, {"run w1", "poll w1"}},
        {kFormDone, {"run w1", "poll w1"}},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.state);
        m_manager->SetState("absent"); // no thread left
        Script().SetState("startup");
        for (const char* n : {"1", "2", "3"})
            Waiting(std::string("h") + n, std::string("w") + n);
        m_location.m_state = c.state;
        EXPECT_EQ(Frame(), c.journal);
        EXPECT_EQ(m_manager->GetThreads().size(), 3u);
    }
}

TEST_F(ScenarioManagerTest, RestartDropsEveryThreadClearsTheFlagsAndStepsTheNewState)
{
    Load("<r><s name=\"startup\"><probe label=\"fresh\" answers=\"2\"/></s><h name=\"h1\"><probe label=\"w1\" answers=\"0\"/></h>"
         "<o name=\"other\"><probe label=\"o\" answers=\"0\"/></o></r>");
    Waiting("h1", "w1");
    Frame();
    EXPECT_TRUE(Probe("h1", "w1")->IsProcessing());
    TakeJournal();
    m_manager->RestartToState("other");
    EXPECT_EQ(TakeJournal(), (tLines{"run o", "poll o"}));
    EXPECT_FALSE(Probe("h1", "w1")->IsProcessing());
    EXPECT_FALSE(Probe("h1", "w1")->IsBlocked());
    EXPECT_EQ(Script().GetStateName(), "other");
    ASSERT_EQ(m_manager->GetThreads().size(), 1u);
    EXPECT_EQ(m_manager->GetThreads()[0]->GetStack().back().m_root, Script().FindCommand("other"));

    // Without a script: the error line, nothing else.
    cFakeLocation nowhere("Nowhere");
    cScenarioManager manager(&nowhere);
    manager.RestartToState("startup");
    EXPECT_EQ(m_log.Count("cScenarioManager: Can not restart script \"Nowhere\" to state \"startup\": script does not exist"),
              1u);
    EXPECT_TRUE(manager.GetThreads().empty());
}

TEST_F(ScenarioManagerTest, KillAllOtherThreadsFromAStepEndsEarlierAndLaterThreads)
{
    Load(kHandlers);
    Waiting("h1", "w1");
    cScriptThread* killer = Waiting("h2", "w2");
    Waiting("h3", "w3");
    OnRun("w2", [this] { m_manager->KillAllOtherThreads(); });
    EXPECT_EQ(Frame(), (tLines{"run w1", "poll w1", "run w2", "poll w2", "run fresh", "poll fresh"}));
    ASSERT_EQ(m_manager->GetThreads().size(), 1u);
    EXPECT_EQ(m_manager->GetThreads()[0].get(), killer);
    // The waiting chain of the killed thread lost its flags.
    EXPECT_FALSE(Probe("h1", "w1")->IsBlocked());
    EXPECT_FALSE(Probe("h1", "w1")->IsProcessing());
    EXPECT_EQ(Frame(), (tLines{"poll w2", "run fresh", "poll fresh"}));

    // Outside a step the others go at once.
    Waiting("h1", "w1");
    m_manager->KillAllOtherThreads();
    EXPECT_TRUE(m_manager->GetThreads().empty());
}

TEST_F(ScenarioManagerTest, AStopRequestedDuringAStepEndsThePass)
{
    Load(kHandlers);
    Waiting("h1", "w1");
    Waiting("h2", "w2");
    OnRun("w1", [this] { m_manager->RequestStop(); });
    EXPECT_EQ(Frame(), (tLines{"run w1", "poll w1"}));
    EXPECT_FALSE(m_manager->IsStopRequested());
    EXPECT_EQ(m_manager->GetThreads().size(), 2u);
    EXPECT_EQ(Frame(), (tLines{"poll w1", "run w2", "poll w2", "run fresh", "poll fresh"}));
}

TEST_F(ScenarioManagerTest, SwitchingStatesFromAStep)
{
    Load(kHandlers);
    // An existing state becomes current at once; the threads stay and the fresh thread of the
    // same update runs it.
    Waiting("h1", "w1");
    OnRun("w1", [this] { m_manager->SetState("other"); });
    EXPECT_EQ(Frame(), (tLines{"run w1", "poll w1", "run o", "poll o"}));
    EXPECT_EQ(Script().GetStateName(), "other");
    EXPECT_EQ(m_manager->GetThreads().size(), 1u);

    // An absent one ends every thread; the thread that asked stays current until its step has
    // returned, and later threads are not stepped.
    m_manager->SetState("absent");
    Waiting("h1", "w1");
    cScriptThread* asking = Waiting("h2", "w2");
    Waiting("h3", "w3");
    RunHooks().clear();
    bool sawItself = false;
    OnRun("w2", [&] {
        m_manager->SetState("absent");
        sawItself = m_manager->GetCurrentThread() == asking && asking->IsEnded();
    });
    Script().SetState("startup");
    EXPECT_EQ(Frame(), (tLines{"run w1", "poll w1", "run w2", "poll w2", "run fresh", "poll fresh"}));
    EXPECT_TRUE(sawItself);
    EXPECT_TRUE(m_manager->GetThreads().empty());
    EXPECT_EQ(Script().GetStateName(), "startup");
}

TEST_F(ScenarioManagerTest, AThreadEndedDuringItsStepDoesNotReturnIntoItsCaller)
{
    Load("<r><s name=\"startup\"/><c name=\"caller\"><probe label=\"call\" answers=\"0\"/></c>"
         "<h name=\"handler\"><probe label=\"ender\" answers=\"3\"/></h></r>");
    auto twoLevels = [this] {
        cScriptThread* thread = Waiting("caller", "call");
        cCommand* handler = Script().FindCommand("handler");
        thread->GetStack().push_back(cScriptThreadEntry{handler, handler});
        return thread;
    };
    // The handler ends: the thread goes on with its caller in the same step.
    cScriptThread* thread = twoLevels();
    EXPECT_EQ(Frame(), (tLines{"run ender", "poll ender", "run call", "poll call"}));
    EXPECT_EQ(thread->GetStack().size(), 1u);
    // Ended while the handler runs: the caller is not stepped.
    m_manager->SetState("absent");
    twoLevels();
    OnRun("ender", [this] { m_manager->SetState("absent"); });
    EXPECT_EQ(Frame(), (tLines{"run ender", "poll ender"}));
    EXPECT_TRUE(m_manager->GetThreads().empty());
}

TEST_F(ScenarioManagerTest, ARestartAskedForDuringAStepRunsAfterIt)
{
    Load(kHandlers);
    Waiting("h1", "w1");
    Waiting("h2", "w2");
    OnRun("w1", [this] { m_manager->RestartToState("other"); });
    EXPECT_EQ(Frame(), (tLines{"run w1", "poll w1", "run o", "poll o"}));
    EXPECT_EQ(Script().GetStateName(), "other");
    EXPECT_TRUE(m_manager->GetThreads().empty());
    EXPECT_FALSE(Probe("h1", "w1")->IsBlocked());

    // A state that restarts itself every time it runs does not hang the update.
    OnRun("o", [this] { m_manager->RestartToState("other"); });
    EXPECT_EQ(Frame(), (tLines{"run o", "poll o", "run o", "poll o"}));
    EXPECT_EQ(Frame(), (tLines{"run o", "poll o", "run o", "poll o"}));

    // A nested update is refused.
    RunHooks().clear();
    OnRun("o", [this] { m_manager->Update(); });
    EXPECT_EQ(Frame(), (tLines{"run o", "poll o"}));
    EXPECT_TRUE(m_log.Contains("cScenarioManager: update of \"L\" asked for inside a script step; ignored"));
}

TEST_F(ScenarioManagerTest, HandlersRunAtOnceInATemporaryThread)
{
    Load("<r><s name=\"startup\"/><on name=\"on_run\"><probe label=\"r\"><probe label=\"r2\"/></probe></on>"
         "<o name=\"other\"><probe label=\"o\" answers=\"2\"/></o>"
         "<w name=\"waits\"><probe label=\"d\" answers=\"0\"/></w></r>");
    cScriptThread* seen = nullptr;
    OnRun("r2", [&] { seen = m_manager->GetCurrentThread(); });
    TakeJournal();
    m_manager->RunOnRun();
    EXPECT_EQ(TakeJournal(), (tLines{"run r", "poll r", "run r2", "poll r2"}));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(m_manager->GetCurrentThread(), nullptr);
    EXPECT_TRUE(m_manager->GetThreads().empty());
    m_manager->RunHandler("absent");
    EXPECT_TRUE(TakeJournal().empty());

    // A restart asked for in a handler runs when it returns.
    OnRun("r2", [this] { m_manager->RestartToState("other"); });
    m_manager->RunOnRun();
    EXPECT_EQ(TakeJournal(), (tLines{"run r", "poll r", "run r2", "poll r2", "run o", "poll o"}));

    // A handler that waits ends the process, after a line naming the waiting command.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GetLog()->SetDebugSink(nullptr);
            GetLog()->SetStderr(true);
            m_manager->RunHandler("waits");
        },
        ::testing::ExitedWithCode(3),
        "script \"L\", state \"waits\", line 1: <probe> waits inside the handler \"waits\"(.|\n)*"
        "PROGRAM ABORTING! can't use any delay command in on_run");
}

TEST_F(ScenarioManagerTest, NamedThreadsAreKilledByNameAndDroppedAtTheNextUpdate)
{
    Load("<r><s name=\"startup\"/><h name=\"h1\"><probe label=\"owner\" thread=\"bg\"><probe label=\"w1\" answers=\"0\"/>"
         "</probe></h></r>");
    cScriptThread* thread = m_manager->AddThread(Script().FindCommand("h1"));
    Frame(); // not working yet: dropped
    thread = Waiting("h1", "owner");
    Frame();
    thread->SetOwner(Probe("h1", "owner"));
    EXPECT_TRUE(Probe("h1", "w1")->IsBlocked());
    EXPECT_TRUE(m_manager->IsThreadRunning("bg"));
    EXPECT_FALSE(m_manager->IsThreadRunning("fg"));
    m_manager->KillThreads("fg");
    EXPECT_FALSE(thread->IsKilled());
    m_manager->KillThreads("bg");
    EXPECT_TRUE(thread->IsKilled());
    // The owner's tree is cleared; killed threads still count until they are dropped.
    EXPECT_FALSE(Probe("h1", "w1")->IsBlocked());
    EXPECT_TRUE(m_manager->IsThreadRunning("bg"));
    EXPECT_TRUE(Frame().empty());
    EXPECT_FALSE(m_manager->IsThreadRunning("bg"));
}

TEST_F(ScenarioManagerTest, EveryThreadOwnsAFadeAndTimerManager)
{
    Load(kHandlers);
    const int before = m_location.m_made;
    Waiting("h1", "w1");
    Waiting("h2", "w2");
    EXPECT_EQ(m_location.m_made, before + 2);
    EXPECT_NE(m_manager->GetThreads()[0]->GetDelayManager(), nullptr);
    m_manager->StepDelayManagers(0.25f);
    EXPECT_FLOAT_EQ(m_location.m_stepped, 0.5f);
    // Without a maker, threads have none.
    cFakeLocation plain("L");
    EXPECT_EQ(cScriptThread(&plain, Script().FindCommand("h1")).GetDelayManager(), nullptr);
}

} // namespace
