// The command base: the step protocol, the result filter, paths in the tree, the loader, the
// node record and the action walk.
#include <gtest/gtest.h>

#include "tests/game/scenario/scenario_test_support.h"
#include "tests/support/byte_builder.h"

namespace {

using CommandTest = cScenarioTest;

// Steps the state "s" of a one-state script once.
struct cStepped {
    int code = -1;
    cCommand* out = nullptr;
};

cStepped StepOnce(cCommand* command)
{
    cStepped result;
    result.code = command->Step(result.out);
    return result;
}

// The probe's poll gives the listed answers: 0 waits, 1 is done and lets the children run, 2
// skips, and 3 is done without its children. Both 1 and 3 come out as kStepDone, so the child's
// line in the journal is what tells them apart.
TEST_F(CommandTest, StepAnswersFollowPollAndChildren)
{
    struct cCase {
        const char* answers;
        bool children;
        int step;
        bool childRuns;
    };
    const cCase cases[] = {
        {"0", false, kStepWait, false}, {"0", true, kStepWait, false},
        {"1", false, kStepDone, false}, {"1", true, kStepDone, true},
        {"2", false, kStepSkip, false}, {"2", true, kStepSkip, false},
        {"3", false, kStepDone, false}, {"3", true, kStepDone, false},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(std::string(c.answers) + (c.children ? " with a child" : " alone"));
        const std::string child = c.children ? "<probe label=\"child\"/>" : "";
        auto script = Build("L", std::string("<r><s name=\"s\"><probe label=\"p\" answers=\"") + c.answers + "\">" +
                                     child + "</probe></s></r>");
        cProbeCmd* probe = FindProbe(script->FindCommand("s"), "p");
        ASSERT_NE(probe, nullptr);
        TakeJournal();
        const cStepped stepped = StepOnce(probe);
        EXPECT_EQ(stepped.code, c.step);
        const std::vector<std::string> journal = TakeJournal();
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "run child"), c.childRuns ? 1 : 0);
        // A command that waits itself carries both flags. A parent above it is blocked but not
        // processing, as the tests further down show.
        EXPECT_EQ(probe->IsBlocked(), c.step == kStepWait);
        EXPECT_EQ(probe->IsProcessing(), c.step == kStepWait);
        // The waiting command, or the last one that ran.
        if (c.step == kStepWait || std::string(c.answers) == "1")
            EXPECT_EQ(stepped.out, c.childRuns ? probe->GetChildren()[0].get() : probe);
        else
            EXPECT_EQ(stepped.out, nullptr);
    }
}

TEST_F(CommandTest, TheFirstChildThatCompletesEndsItsParentsStep)
{
    struct cCase {
        const char* first;
        std::vector<std::string> journal;
        int step;
    };
    // "c" is in no expected journal: where "a" passes with 2, "b" answers 1 by default and ends
    // the step before "c" gets its turn.
    const cCase cases[] = {
        // 2 lets the next child run; 1 and 3 end the step; 0 waits.
        {"2", {"child-step p", "run a", "poll a", "child-step p", "run b", "poll b"}, kStepDone},
        {"1", {"child-step p", "run a", "poll a"}, kStepDone},
        {"3", {"child-step p", "run a", "poll a"}, kStepDone},
        {"0", {"child-step p", "run a", "poll a"}, kStepWait},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.first);
        // With childsteps the parent journals "child-step p" before each child it tries, so the
        // journal also proves that no further child was tried.
        auto script = Build("L", std::string("<r><s name=\"s\"><probe label=\"p\" childsteps=\"true\"><probe label=\"a\" answers=\"") +
                                     c.first + "\"/><probe label=\"b\"/><probe label=\"c\"/></probe></s></r>");
        cProbeCmd* parent = FindProbe(script->FindCommand("s"), "p");
        TakeJournal();
        EXPECT_EQ(StepOnce(parent).code, c.step);
        std::vector<std::string> journal = TakeJournal();
        journal.erase(journal.begin(), journal.begin() + 2); // the parent's own run and poll
        EXPECT_EQ(journal, c.journal);
    }
    // No child passes: the parent answers 2.
    auto script = Build("L", "<r><s name=\"s\"><probe label=\"p\"><probe label=\"a\" result=\"x\"/></probe></s></r>");
    // "a" asks for the result "x" and its parent has none, so the filter passes it over although
    // it would answer 1.
    EXPECT_EQ(StepOnce(FindProbe(script->FindCommand("s"), "p")).code, kStepSkip);
}

TEST_F(CommandTest, AWaitingCommandIsPolledNotRunUntilItAnswers)
{
    auto script = Build("L", "<r><s name=\"s\"><probe label=\"w\" answers=\"0, 0, 2, 0, 1\"/></s></r>");
    cCommand* state = script->FindCommand("s");
    cCommand* waiting = FindProbe(state, "w");
    TakeJournal();
    EXPECT_EQ(StepOnce(state).out, waiting);
    // Its parent skips it while it waits; its thread steps it directly.
    StepOnce(state);
    // The state's first step ran "w" and took the first 0 of 0, 0, 2, 0, 1. These four steps poll
    // the second 0, then the 2, then run "w" again with a poll of 0, and last poll the 1. The
    // restart goes on in the list of answers and does not go back to its beginning.
    for (int i = 0; i < 4; ++i)
        StepOnce(waiting);
    // The 2 ends the activation and its wait: the next step starts it afresh with Run.
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"run w", "poll w", "poll w", "poll w", "run w", "poll w", "poll w"}));
    EXPECT_FALSE(waiting->IsBlocked());
    EXPECT_FALSE(waiting->IsProcessing());
}

TEST_F(CommandTest, ACommandThatWaitedAndThenAnswersTwoOrThreeRunsAgainOnTheNextPress)
{
    // Both answers have to clear the flags up the chain when they end a wait, or the next step of
    // the state would pass the branch over as still waiting.
    for (const char* answers : {"0, 2", "0, 3"}) {
        SCOPED_TRACE(answers);
        auto script = Build("L", std::string("<r><s name=\"s\"><click label=\"k\"><probe label=\"a\">"
                                             "<probe label=\"w\" answers=\"") + answers + "\"/></probe></click></s></r>");
        cCommand* state = script->FindCommand("s");
        cCommand* waiting = FindProbe(state, "w");
        EXPECT_EQ(StepOnce(state).out, waiting);
        EXPECT_TRUE(FindProbe(state, "a")->IsBlocked());
        StepOnce(waiting);
        EXPECT_FALSE(FindProbe(state, "a")->IsBlocked());
        // The next press: the click's children run again from the start.
        TakeJournal();
        // This step starts at the state, not at "w". Each command of the branch has to begin with
        // Run; one still held as waiting would be missing that line.
        StepOnce(state);
        EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"run k", "poll k", "run a", "poll a", "run w", "poll w"}));
    }
}

TEST_F(CommandTest, BlockedClimbsToTheTopLevelCommandOrAClick)
{
    // Two trees to compare: in "s" a click stands between the waiting "w" and the top, in "t"
    // there is none. The climb marks the commands below the click and stops there, so neither the
    // click nor "a" above it is blocked.
    auto script = Build("L", "<r><s name=\"s\"><probe label=\"a\"><click label=\"k\"><probe label=\"b\">"
                             "<probe label=\"w\" answers=\"0, 1\"/></probe></click></probe></s>"
                             "<t name=\"t\"><probe label=\"c\"><probe label=\"v\" answers=\"0\"/></probe></t></r>");
    cCommand* state = script->FindCommand("s");
    auto blocked = [&](cCommand* root, const char* label) { return FindProbe(root, label)->IsBlocked(); };
    EXPECT_EQ(StepOnce(state).code, kStepWait);
    EXPECT_TRUE(blocked(state, "w"));
    EXPECT_TRUE(blocked(state, "b"));
    EXPECT_FALSE(blocked(state, "k"));
    EXPECT_FALSE(blocked(state, "a"));
    EXPECT_FALSE(state->IsBlocked());
    // The chain's end clears what it set.
    EXPECT_EQ(StepOnce(FindProbe(state, "w")).code, kStepDone);
    EXPECT_FALSE(blocked(state, "w"));
    EXPECT_FALSE(blocked(state, "b"));

    // Without a click the flag climbs to the top-level command, which never stores it.
    cCommand* other = script->FindCommand("t");
    EXPECT_EQ(StepOnce(other).code, kStepWait);
    EXPECT_TRUE(blocked(other, "c"));
    EXPECT_FALSE(other->IsBlocked());
    // Reset clears one chain upwards.
    FindProbe(other, "v")->Reset();
    // Resetting the waiting leaf is enough: it also clears the parent it had blocked, so "c" needs
    // no reset of its own.
    EXPECT_FALSE(blocked(other, "v"));
    EXPECT_FALSE(blocked(other, "c"));
    EXPECT_FALSE(FindProbe(other, "v")->IsProcessing());
}

TEST_F(CommandTest, TheResultFilterMatchesOwnResultsAgainstResultLists)
{
    m_world.Record("global").m_variables["v"] = "a, b";
    struct cCase {
        const char* own;
        const char* result; // null: no attribute
        bool runs;
    };
    // A child runs when its result list contains the parent's own result. Two empty sides match,
    // but a parent with a result does not run a child without a list. Comma and blank both
    // separate, and "#global.v" becomes the entries "a" and "b", so "c" finds no match. A variable
    // without a value expands to nothing, which counts as no list.
    const cCase cases[] = {
        {"", nullptr, true},        {"", "", true},         {"true", nullptr, false}, {"true", "", false},
        {"true", "true, false", true}, {"false", "true, false", true}, {"maybe", "true,false", false},
        {"", "true", false},        {"y", "x y", true},     {"a", "#global.v", true},
        {"b", "#global.v", true},   {"c", "#global.v", false}, {"", "#global.none", true},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(std::string("own \"") + c.own + "\", result " + (c.result ? c.result : "absent"));
        const std::string result = c.result != nullptr ? std::string(" result=\"") + c.result + "\"" : "";
        auto script = Build("L", std::string("<r><s name=\"s\"><probe label=\"p\" own=\"") + c.own +
                                     "\"><probe label=\"child\"" + result + "/></probe></s></r>");
        TakeJournal();
        StepOnce(FindProbe(script->FindCommand("s"), "p"));
        const std::vector<std::string> journal = TakeJournal();
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "run child"), c.runs ? 1 : 0);
    }

    // "#" followed by a global variable holding two words gives both.
    auto script = Build("L", "<r><s name=\"s\"><probe label=\"p\" result=\"#global.v\"/></s></r>");
    cCommand* probe = FindProbe(script->FindCommand("s"), "p");
    // UpdateResults expands the variable first and splits afterwards, so one variable can supply
    // several results. ExpandValue below gives the same text unsplit.
    probe->UpdateResults();
    EXPECT_EQ(probe->GetResults(), (std::vector<std::string>{"a", "b"}));
    std::string value;
    probe->ExpandValue("#global.v", value);
    EXPECT_EQ(value, "a, b");
    probe->ExpandValue("plain", value);
    EXPECT_EQ(value, "plain");
    // Without a record of the owner the value stays empty.
    SetScriptWorld(nullptr);
    // The value still holds "plain" from the call before, so the empty text shows that it is
    // overwritten even when there is nothing to read from.
    probe->ExpandValue("#global.v", value);
    EXPECT_EQ(value, "");
}

TEST_F(CommandTest, SplitStringDropsEmptyParts)
{
    struct cCase {
        const char* text;
        std::vector<std::string> parts;
    };
    // Each character of ", " separates by itself, so "a b" and "a,b" split alike, and a run of
    // separators as in "a,,  b" leaves no empty part.
    const cCase cases[] = {
        {"", {}}, {", ,", {}}, {"a", {"a"}}, {"a,b", {"a", "b"}}, {"a, b", {"a", "b"}}, {"a b", {"a", "b"}},
        {" a,,  b ,", {"a", "b"}},
    };
    for (const cCase& c : cases) {
        // The vector starts with an entry because SplitString has to append. If it cleared its
        // target, the erase below would take away a real part and the comparison would fail.
        std::vector<std::string> parts{"kept"};
        SplitString(c.text, ", ", parts);
        parts.erase(parts.begin());
        EXPECT_EQ(parts, c.parts) << c.text;
    }
}

TEST_F(CommandTest, ExecuteClearsForceExitAndHandsBackTheCommandToContinueWith)
{
    // "a" passes with 2, so the first Execute goes on to "w", which waits and is handed back. The
    // second Execute polls the 1 from "w", and with nothing left waiting the command to continue
    // with is the state.
    auto script = Build("L", "<r><s name=\"s\"><probe label=\"a\" answers=\"2\"/>"
                             "<probe label=\"w\" answers=\"0, 1\"/></s></r>");
    cCommand* state = script->FindCommand("s");
    // Held by reference, so each check reads what Execute wrote. It is set to "true" again before
    // every call, so that a "false" comes from that call and not from an earlier one.
    std::string& forceExit = m_world.Record("global").m_variables["sys_force_exit"];
    forceExit = "true";
    // Waiting: the waiting command.
    EXPECT_EQ(state->Execute(), FindProbe(state, "w"));
    EXPECT_EQ(forceExit, "false");
    forceExit = "true";
    // Finished, and no thread runs (no location either): the command's own top-level root.
    EXPECT_EQ(FindProbe(state, "w")->Execute(), state);
    EXPECT_EQ(forceExit, "false");
    forceExit = "true";
    EXPECT_EQ(FindProbe(state, "a")->Execute(), state);
    EXPECT_EQ(forceExit, "false");
}

TEST_F(CommandTest, PathsLeadBackToEveryNode)
{
    auto script = Build("L", "<r><s name=\"s\"><probe label=\"a\"><probe label=\"a0\"/><probe label=\"a1\">"
                             "<probe label=\"a10\"/></probe></probe><probe label=\"b\"/></s></r>");
    cCommand* state = script->FindCommand("s");
    std::vector<int32_t> path;
    state->GetPath(path);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(state->FindByPath(path), state);
    for (const char* label : {"a", "a0", "a1", "a10", "b"}) {
        cCommand* node = FindProbe(state, label);
        path.clear();
        node->GetPath(path);
        EXPECT_EQ(state->FindByPath(path), node) << label;
        // FindByPath takes the entries off the list on its way down, so a caller that still needs
        // the path has to keep a copy.
        EXPECT_TRUE(path.empty());
    }
    path.clear();
    FindProbe(state, "a10")->GetPath(path);
    // "a" is child 0 of the state, "a1" is child 1 of "a", and "a10" is child 0 of "a1".
    EXPECT_EQ(path, (std::vector<int32_t>{0, 1, 0}));
    // The state has the children 0 and 1, so 2 is just past the end. The loop variable is a copy
    // because FindByPath needs a list it can change.
    for (std::vector<int32_t> outside : {std::vector<int32_t>{2}, std::vector<int32_t>{-1}, std::vector<int32_t>{5, 0}}) {
        EXPECT_EQ(state->FindByPath(outside), nullptr);
    }

    // Processing nodes in pre-order.
    FindProbe(state, "a1")->SetAnswers({0});
    // With these answers "a" is done and steps its children, "a0" passes and "a1" waits. That
    // leaves "a" blocked but not processing, so the collected list holds "a1" alone.
    FindProbe(state, "a")->SetAnswers({1});
    cCommand* out = nullptr;
    FindProbe(state, "a0")->SetAnswers({2});
    state->Step(out);
    std::vector<cCommand*> processing;
    state->CollectProcessing(processing);
    EXPECT_EQ(processing, std::vector<cCommand*>{FindProbe(state, "a1")});
}

TEST_F(CommandTest, AFailedSubCommandEndsItsParentsLoadWithALinePerLevel)
{
    // The failure climbs: <broken> ends the load of "q", that ends the load of "p", and the state
    // stops there. What follows at each level is not loaded, so "after" and "late" are missing,
    // and "p" is dropped with its content.
    auto script = Build("L", "<r><s name=\"s\"><probe label=\"a\"/><probe label=\"p\"><probe label=\"q\">"
                             "<broken/><probe label=\"after\"/></probe></probe><probe label=\"late\"/></s></r>");
    cCommand* state = script->FindCommand("s");
    // The state keeps what came before the failure.
    ASSERT_NE(state, nullptr);
    EXPECT_NE(FindProbe(state, "a"), nullptr);
    EXPECT_EQ(FindProbe(state, "after"), nullptr);
    EXPECT_EQ(FindProbe(state, "late"), nullptr);
    EXPECT_EQ(FindProbe(state, "p"), nullptr);
    EXPECT_EQ(m_log.Count("Error: command 'broken' unknown."), 1u);
    // The two lines are for "q" and "p". The same wording serves a registered keyword whose own
    // load has failed.
    EXPECT_EQ(m_log.Count("Error: command 'probe' unknown."), 2u);
}

TEST_F(CommandTest, CommandsNestAtMostTheDepthLimit)
{
    std::string text = "<r><s name=\"s\">";
    for (int i = 0; i < kMaxCommandDepth + 40; ++i)
        text += "<probe label=\"" + std::to_string(i) + "\">";
    for (int i = 0; i < kMaxCommandDepth + 40; ++i)
        text += "</probe>";
    text += "</s></r>";
    auto script = Build("Deep", text);
    cCommand* state = script->FindCommand("s");
    // Labels count from 0 but the depth below the state from 1, so label 255 sits at the limit of
    // 256 and label 256 is the first one left out. Unlike a failed sub-command, the excess does
    // not cost the chain above it.
    EXPECT_NE(FindProbe(state, std::to_string(kMaxCommandDepth - 1)), nullptr);
    EXPECT_EQ(FindProbe(state, std::to_string(kMaxCommandDepth)), nullptr);
    EXPECT_EQ(FindProbe(state, std::to_string(kMaxCommandDepth - 1))->GetDepth(), kMaxCommandDepth);
    // One warning stands for all 40 levels above the limit.
    EXPECT_EQ(m_log.Count("nest deeper than 256"), 1u);
    EXPECT_TRUE(m_log.Contains("script \"Deep\", state \"s\", line 1")) << m_log.Lines().front();
    // The deepest chain still steps, saves and walks.
    cCommand* out = nullptr;
    // Each of the nested probes answers 1 by default, so this single step goes down the whole
    // chain before it returns.
    EXPECT_EQ(state->Step(out), kStepDone);
    cMemoryStream stream;
    state->SaveState(stream);
    stream.Seek(0, 0);
    EXPECT_TRUE(state->LoadState(stream));
    cScriptAction actions;
    state->CollectActions(actions);
}

TEST_F(CommandTest, TheNodeRecordIsKeywordThenFlagBytesThenTheChildren)
{
    auto script = Build("L", "<r><s name=\"s\"><probe label=\"a\"><probe label=\"w\" answers=\"0\"/></probe>"
                             "<probe label=\"b\"/></s></r>");
    cCommand* state = script->FindCommand("s");
    cCommand* out = nullptr;
    state->Step(out);
    auto record = [](std::string& bytes, const std::string& keyword, uint8_t blocked, uint8_t processing) {
        byte_builder::Put32(bytes, static_cast<uint32_t>(keyword.size()));
        bytes += keyword;
        bytes.push_back(static_cast<char>(blocked));
        bytes.push_back(static_cast<char>(processing));
    };
    // The nodes follow in pre-order: the state, "a", "w", "b". "w" waits and has both bytes set,
    // its parent only the blocked one. "b" has neither, since the wait ended the step before its
    // turn, and the state does not store the blocked flag.
    std::string expected;
    record(expected, "state_declaration", 0, 0);
    record(expected, "probe", 1, 0);
    record(expected, "probe", 1, 1);
    record(expected, "probe", 0, 0);
    cMemoryStream saved;
    state->SaveState(saved);
    const auto bytes = saved.ToVector();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

    // Read back into a fresh tree; any non-zero byte is true.
    auto fresh = Build("L", "<r><s name=\"s\"><probe label=\"a\"><probe label=\"w\"/></probe><probe label=\"b\"/></s></r>");
    // This tree was never stepped, so the flags checked after the load can only come from the
    // stream.
    cCommand* copy = fresh->FindCommand("s");
    std::string nonZero = expected;
    nonZero[nonZero.size() - 2] = 7; // the last probe's blocked byte
    cMemoryStream input;
    input.Write(nonZero.data(), static_cast<uint32_t>(nonZero.size()));
    // Writing leaves the position at the end of the data, so without this the load would find
    // nothing to read.
    input.Seek(0, 0);
    EXPECT_TRUE(copy->LoadState(input));
    EXPECT_TRUE(FindProbe(copy, "w")->IsProcessing());
    EXPECT_TRUE(FindProbe(copy, "a")->IsBlocked());
    EXPECT_TRUE(FindProbe(copy, "b")->IsBlocked());
    EXPECT_FALSE(FindProbe(copy, "b")->IsProcessing());

    // A keyword that differs, or a record cut short, fails.
    std::string wrong;
    record(wrong, "state_declaration", 0, 0);
    record(wrong, "click", 0, 0);
    // The first stream names a click where the tree has a probe, the second lacks its last byte,
    // and the third announces a huge keyword length with no keyword behind it.
    for (const std::string& damaged : {wrong, expected.substr(0, expected.size() - 1), std::string("\xFF\xFF\xFF\x7F")}) {
        cMemoryStream stream;
        stream.Write(damaged.data(), static_cast<uint32_t>(damaged.size()));
        stream.Seek(0, 0);
        EXPECT_FALSE(copy->LoadState(stream));
    }
}

TEST_F(CommandTest, LeavesBelowAClickThatNeedsAnItemListIt)
{
    // "b" has a child and so is no leaf itself; "c" is listed in its stead, directly under the
    // root and not nested.
    auto script = Build("L", "<r><s name=\"s\"><click item=\"key\"><probe label=\"a\"/><delay/>"
                             "<probe label=\"b\"><probe label=\"c\"/></probe></click>"
                             "<click><probe label=\"d\"/></click><probe label=\"e\"/></s></r>");
    cScriptAction root;
    script->FindCommand("s")->CollectActions(root);
    // "a" and "c" are leaves below the keyed click; "delay" waits by nature; "d" has a click
    // without item; "e" no click.
    ASSERT_EQ(root.m_children.size(), 2u);
    for (const cScriptAction& action : root.m_children) {
        EXPECT_EQ(action.m_kind, 10);
        EXPECT_EQ(action.m_itemName, "key");
        EXPECT_EQ(action.m_objectPath, "");
        EXPECT_EQ(action.m_number, 0);
        EXPECT_TRUE(action.m_children.empty());
    }
}

TEST_F(CommandTest, TheRegistryCreatesByExactKeyword)
{
    cCommandFactory* factory = GetCommandFactory();
    std::unique_ptr<cCommand> first(factory->Create("probe"));
    std::unique_ptr<cCommand> second(factory->Create("probe"));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(first->GetContext(), nullptr);
    EXPECT_EQ(factory->Create("Probe"), nullptr);
    // This keyword heads the saved record of a state, but the registry does not know it, so it
    // cannot be created by name like a sub-command.
    EXPECT_EQ(factory->Create("state_declaration"), nullptr);
    EXPECT_EQ(factory->Create(""), nullptr);
    // A later registration wins; a creator that gives nothing counts as unregistered.
    factory->Register("probe", &cTestDelayCmd::Create);
    std::unique_ptr<cCommand> later(factory->Create("probe"));
    EXPECT_STREQ(later->GetKeyword(), "delay");
    // Without the cast the lambda would return std::nullptr_t instead of a cCommand pointer.
    factory->Register("nothing", [] { return static_cast<cCommand*>(nullptr); });
    auto script = Build("L", "<r><s name=\"s\"><nothing/><delay/></s></r>");
    // An unregistered keyword is logged and left out, and the load goes on to <delay>. That
    // differs from <broken>, whose failure ends the load of its parent.
    EXPECT_EQ(script->FindCommand("s")->GetChildren().size(), 1u);
    EXPECT_EQ(m_log.Count("unknown keyword <nothing>"), 1u);
}

TEST_F(CommandTest, DescribeAttachAndDetach)
{
    auto script = Build("L", "<r><s name=\"s\"><probe label=\"a\" result=\"x, y\"><probe label=\"w\" answers=\"0\"/>"
                             "</probe></s></r>");
    cCommand* state = script->FindCommand("s");
    cCommand* out = nullptr;
    // "a" is stepped directly, so the filter that a parent applies to its children does not hold
    // it back for its result "x, y". Its child "w" then waits and leaves it blocked.
    FindProbe(state, "a")->Step(out);
    std::string text;
    FindProbe(state, "w")->Describe(text);
    EXPECT_EQ(text, "probe processing blocked");
    text.clear();
    FindProbe(state, "a")->Describe(text);
    EXPECT_EQ(text, "result=x probe blocked");

    cFakeLocation location("L");
    TakeJournal();
    script->Attach(&location);
    EXPECT_EQ(FindProbe(state, "w")->GetContext()->m_location, &location);
    script->Detach();
    // Parents come before their children, on detaching as well as on attaching.
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"attach a", "attach w", "detach a", "detach w"}));
    EXPECT_EQ(FindProbe(state, "w")->GetContext()->m_location, nullptr);
    // The nodes point to the one context inside the script. Detaching clears the location in it
    // and leaves the pointer itself alone, so a node still has a context afterwards, but no
    // location.
    EXPECT_EQ(FindProbe(state, "w")->GetContext(), &script->GetContext());
}

} // namespace
