/*
 * Checks how events are defined, filled in and sent, and how play time drives them, by comparing
 * what reaches a recording sink. A global environment first loads the event XML through the
 * resource manager and stores the outcome, then destroys the singletons; each ReportingTest
 * afterwards parses the same text directly and installs its own sink. Time comes from
 * m_host.m_totalTime, which tests set by hand, except in the last one, where the application's
 * clock supplies it. Several tests put an event in an inner scope because its end is part of what
 * they check.
 */
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "engine/core/files.h"
#include "engine/core/settings.h"
#include "engine/core/stream.h"
#include "engine/core/win32_application.h"
#include "engine/core/xml.h"
#include "engine/profiles/play_time_tracker.h"
#include "engine/resources/resource_manager.h"
#include "tests/engine/profiles/profile_test_support.h"

namespace {

// The event configuration used by every test here.
const char* const kFluryEvents = R"(<?xml version="1.0" encoding="utf-8"?>
<events>
  <event id="6" name="session" timed="true">
    <param name="minutes" value_type="timed_single"><value val="30"/><value val="60"/><value val="120"/></param>
  </event>
  <event id="7" name="play_time">
    <param name="reached" value_type="timed_sequence"><value val="5"/><value val="10"/><value val="15"/></param>
  </event>
  <event id="3" name="menu">
    <param name="button" value_type="listed"><value val="play" id="3"/><value val="options" id="4"/><value val="quit"/></param>
  </event>
  <event id="3" name="duplicate"/>
  <event id="21" name="game_finished">
    <param name="chapter"><value val="FULL_GAME" id="27"/><value val="CE_GAME" id="28"/></param>
  </event>
  <event id="11" name="progress">
    <param name="under_30" value_type="generic" optional="1"/>
    <param name="under_60" value_type="generic" optional="1"/>
    <param name="under_90" value_type="generic" optional="1"/>
    <param name="under_120" value_type="generic" optional="1"/>
    <param name="under_150" value_type="generic" optional="1"/>
    <param name="more" value_type="generic" optional="1"/>
  </event>
  <event id="12" name="counter"/>
  <event id="9" name="rating @N@">
    <param name="answer"><value val="rate"/><value val="later"/><value val="never"/></param>
    <param name="level_@N@" value_type="generic" optional="true"/>
  </event>
  <event id="13" name="required"><param name="must" value_type="generic"/></event>
  <event id="40" name=""><param name="x"><value val="a" id="41"/></param></event>
  <event id="42" name="no_name_param"><param><value val="b" id="43"/></param></event>
</events>
)";

// What the resource path gave, read once before any test destroys the resource manager.
struct cResourceLoad {
    // Stays false unless the environment ran to this point, so the resource test can tell a
    // missing load from a wrong one.
    bool ran = false;
    size_t events = 0;
    bool token27 = false;
    cEventDefinition session;
};
cResourceLoad g_resourceLoad;

// Runs once, ahead of the tests, and leaves its findings in g_resourceLoad because the objects it
// asks are destroyed at the end of SetUp. It uses two temporary folders of its own, one for the
// mounted data and one for the per-user path, since no ProfileTest fixture exists yet.
class cFluryEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        cTempDir dir;
        dir.WriteFile("data/flury_events.xml", kFluryEvents);
        cTempDir user;
        setenv("XDG_DATA_HOME", user.Path().c_str(), 1);
        const std::string mount = dir.EnginePath() + "\\data";
        // The mount has to come before the first GetReportingAPI call: the events are read in the
        // constructor, so mounting later would leave the count at zero.
        GetResourceManager()->AddResourceFile(mount);
        ReportingAPI* api = GetReportingAPI(); // reads "flury_events" in its constructor
        g_resourceLoad.ran = true;
        g_resourceLoad.events = api->GetEventCount();
        ReportingAPI::cToken token;
        // The token's fields are compared after FindToken succeeds; the && keeps them from being
        // read when nothing was found. Token 27 is the id of FULL_GAME, the first value of event
        // 21.
        g_resourceLoad.token27 = api->FindToken(27, token) && token.m_eventId == 21 && token.m_valueIndex == 0;
        api->FindEvent(6, g_resourceLoad.session);
        GetResourceManager()->RemoveResourceFile(mount);
        // Without this the first test would inherit a ReportingAPI already filled from the
        // resource, and its own ReadEvents would not be what it measures.
        SingletoneBase::DestroyAll();
    }
};

// GoogleTest takes ownership of the environment, so it must not be deleted here. Registering it
// from a static initializer gets it in place before the tests start; the constant exists to make
// that call happen.
const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new cFluryEnvironment);

// Adds the event definitions and a sink to the profile fixture. The base SetUp must run first,
// because it creates the log capture and the settings and installs the host before the reporting
// object is asked for.
class ReportingTest : public ProfileTest {
protected:
    void SetUp() override
    {
        ProfileTest::SetUp();
        std::unique_ptr<cXmlNode> root = Xml::Parse(kFluryEvents, std::strlen(kFluryEvents));
        ASSERT_NE(root, nullptr);
        GetReportingAPI()->ReadEvents(*root);
        GetReportingAPI()->SetSink(&m_sink);
    }
    // Needs at least one record, as back() on an empty vector is undefined; tests that can't be
    // sure assert the size first.
    const cTestSink::cRecord& Last() { return m_sink.m_records.back(); }

    cTestSink m_sink;
};

// Builds the expected name and value pairs in the order given, and that order counts when they are
// compared with a record.
std::vector<cEventValue> Values(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    std::vector<cEventValue> values;
    for (const auto& [name, value] : pairs)
        values.push_back({name, value});
    return values;
}

} // namespace

TEST(ReportingResourceTest, EventsComeFromTheXmlResource)
{
    ASSERT_TRUE(g_resourceLoad.ran);
    // The XML has eleven event elements; the second one with id 3 and the one with an empty name
    // are not counted, which leaves nine.
    EXPECT_EQ(g_resourceLoad.events, 9u);
    EXPECT_TRUE(g_resourceLoad.token27);
    EXPECT_TRUE(g_resourceLoad.session.m_timed);
    ASSERT_EQ(g_resourceLoad.session.m_parameters.size(), 1u);
    // The text "timed_single" is parsed to type 2.
    EXPECT_EQ(g_resourceLoad.session.m_parameters[0].m_valueType, 2);
}

// Shows which malformed definitions survive. An event without a name is dropped, while one whose
// parameter has no name stays, without that parameter.
TEST_F(ReportingTest, DefinitionsAndTokens)
{
    cEventDefinition menu;
    ASSERT_TRUE(GetReportingAPI()->FindEvent(3, menu));
    EXPECT_EQ(menu.m_name, "menu"); // the first of an id is kept
    EXPECT_EQ(menu.m_parameters[0].m_values, (std::vector<std::string>{"play", "options", "quit"}));
    cEventDefinition unnamed;
    EXPECT_FALSE(GetReportingAPI()->FindEvent(40, unnamed));
    cEventDefinition noNameParameter;
    ASSERT_TRUE(GetReportingAPI()->FindEvent(42, noNameParameter));
    EXPECT_TRUE(noNameParameter.m_parameters.empty());

    // Each row is a token, the event it belongs to and the position of its value: 4 is "options",
    // position 1 in event 3. Tokens 41 and 43 still resolve although their event or parameter was
    // dropped. Token 26 is no id in the XML above, yet must lead to event 6.
    struct cCase {
        int32_t token, event, index;
    } tokens[] = {{3, 3, 0}, {4, 3, 1}, {26, 6, 0}, {27, 21, 0}, {28, 21, 1}, {41, 40, 0}, {43, 42, 0}};
    for (const cCase& c : tokens) {
        ReportingAPI::cToken token;
        ASSERT_TRUE(GetReportingAPI()->FindToken(c.token, token)) << c.token;
        EXPECT_EQ(token.m_eventId, c.event) << c.token;
        EXPECT_EQ(token.m_valueIndex, c.index) << c.token;
    }
    // A type text that isn't recognised falls back to 1 and is not an error.
    EXPECT_EQ(ParseEventValueType("anything"), 1);
}

// Token 4 picks position 1 of the menu event and so reports "options". The unknown token 99 must
// leave the sink at two records and show up in the log instead.
TEST_F(ReportingTest, TokensReportTheirValueAndUnknownOnesLogAnError)
{
    GetReportingAPI()->ReportToken(4);
    ASSERT_EQ(m_sink.m_records.size(), 1u);
    EXPECT_EQ(Last().m_name, "menu");
    EXPECT_EQ(Last().m_values, Values({{"button", "options"}}));
    GetReportingAPI()->ReportToken(27);
    EXPECT_EQ(Last().m_values, Values({{"chapter", "FULL_GAME"}}));

    GetReportingAPI()->ReportToken(99);
    EXPECT_EQ(m_sink.m_records.size(), 2u);
    EXPECT_TRUE(m_log->Contains("): Error: Try to report invalide token 99"));
}

// Each of the first four attempts fails for a different reason, and the sink must stay empty after
// all of them. The two that follow prove that the same route does log once the required value is
// given, or when the event has no parameters at all.
TEST_F(ReportingTest, RefusedAndIncompleteEventsAreNotLogged)
{
    ReportEvent(21, "FULL_GAME"); // listed values are chosen by position only
    ReportEvent(13);              // its required parameter has no value
    ReportEvent(77);              // unknown
    {
        cReportEvent event(3, 5); // value position out of range
        EXPECT_FALSE(event.IsValid());
    }
    EXPECT_TRUE(m_sink.m_records.empty());
    ReportEvent(13, "given");
    ReportEvent(12);
    ASSERT_EQ(m_sink.m_records.size(), 2u);
    EXPECT_EQ(m_sink.m_records[0].m_values, Values({{"must", "given"}}));
    EXPECT_EQ(m_sink.m_records[1].m_name, "counter");
}

// Nothing in the scope sends the event; the record is looked for after the closing brace, when the
// event has gone. The placeholder is replaced in the event name, the parameter name and the value,
// but just once per text, so "@N@ and @N@" becomes "5 and @N@".
TEST_F(ReportingTest, PlaceholdersAreFilledEverywhere)
{
    {
        cReportEvent event(9);
        // Position 2 is the third listed value, "never".
        EXPECT_TRUE(event.SetValueByIndex(0, 2));
        EXPECT_TRUE(event.SetValue(1, "@N@ and @N@"));
        event.ReplacePlaceholder("N", "5");
        EXPECT_EQ(event.GetReportedName(), "rating 5");
    }
    ASSERT_EQ(m_sink.m_records.size(), 1u);
    EXPECT_EQ(Last().m_name, "rating 5");
    EXPECT_EQ(Last().m_values, Values({{"answer", "never"}, {"level_5", "5 and @N@"}}));
}

// The values 30, 60 and 120 are bucket bounds in minutes, while Update takes seconds. The first
// Update starts the event and returns true; later ones change the value and return false without a
// new record. The end of the scope sends the second record, marked as ended and holding the last
// bucket, 120+.
TEST_F(ReportingTest, TimedSingleBuckets)
{
    {
        cReportEvent event(6);
        EXPECT_TRUE(event.Update(29 * 60.0f));
        EXPECT_EQ(event.GetState(), cReportEvent::STATE_RUNNING);
        ASSERT_EQ(m_sink.m_records.size(), 1u);
        EXPECT_TRUE(Last().m_timed);
        EXPECT_EQ(Last().m_values, Values({{"minutes", "0-30 min"}}));
        EXPECT_FALSE(event.Update(45 * 60.0f)); // running: the value is refreshed only
        EXPECT_EQ(event.GetValues(), Values({{"minutes", "30-60 min"}}));
        EXPECT_FALSE(event.Update(200 * 60.0f));
        EXPECT_EQ(event.GetValues(), Values({{"minutes", "120+ min"}}));
    }
    ASSERT_EQ(m_sink.m_records.size(), 2u);
    EXPECT_TRUE(Last().m_ended);
    EXPECT_EQ(Last().m_values, Values({{"minutes", "120+ min"}}));
}

// The values 5, 10 and 15 form a queue, and each successful Update removes one entry. At 11
// minutes both 5 and 10 have passed: the text names the highest one passed, 10, but just the 5
// leaves the queue. The next call therefore reports 10 again and removes it. Exactly 15 minutes
// counts as passed.
TEST_F(ReportingTest, TimedSequenceThresholds)
{
    cReportEvent event(7);
    EXPECT_FALSE(event.Update(4 * 60.0f)); // nothing passed yet
    EXPECT_TRUE(event.Update(11 * 60.0f));
    EXPECT_EQ(Last().m_values, Values({{"reached", "10 min"}}));
    EXPECT_EQ(event.GetThresholds(), (std::deque<int32_t>{10, 15}));
    EXPECT_TRUE(event.Update(11 * 60.0f));
    EXPECT_EQ(Last().m_values, Values({{"reached", "10 min"}}));
    EXPECT_EQ(event.GetThresholds(), (std::deque<int32_t>{15}));
    EXPECT_TRUE(event.Update(15 * 60.0f));
    EXPECT_EQ(Last().m_values, Values({{"reached", "15 min"}}));
    EXPECT_FALSE(event.Update(20 * 60.0f)); // queue empty
    EXPECT_EQ(m_sink.m_records.size(), 3u);
}

// A start of 12 minutes discards 5 and 10 from the queue, so they are not reported late. The
// host's clock is added to that start: 12 + 2 = 14 stays below 15, and 12 + 4 = 16 passes it.
TEST_F(ReportingTest, ReporterSkipsPassedThresholdsAndFollowsTheClock)
{
    cPlayTimeReporter reporter(12 * 60.0f);
    EXPECT_EQ(reporter.GetEvent().GetThresholds(), (std::deque<int32_t>{15}));
    m_host.m_totalTime = 2 * 60.0; // 14 minutes in all
    reporter.Update();
    EXPECT_TRUE(m_sink.m_records.empty());
    m_host.m_totalTime = 4 * 60.0;
    reporter.Update();
    ASSERT_EQ(m_sink.m_records.size(), 1u);
    EXPECT_EQ(Last().m_values, Values({{"reached", "15 min"}}));
}

// Loading the block brings the stored time, 10 seconds, and attaches a reporter that starts from
// it. Play time is stored time plus the host's clock, 10 + 30 = 40, and Save writes that sum, not
// the 10 that was read.
TEST_F(ReportingTest, PlayTimeBlockAndTheReporterObject)
{
    InitManager();
    // No profiles.data: no shared record was read, so no reporter exists yet.
    EXPECT_EQ(m_host.m_reportersAttached, 0);
    m_host.m_totalTime = 30.0;
    cMemoryStream block;
    // The length is given explicitly because the bytes contain zeros, which would end a C string
    // early.
    block.Write("\0\0\x20\x41", 4); // 10.0f
    block.Seek(0, 0);
    GetReportingAPI()->Load(L"", block, 0);
    EXPECT_EQ(GetReportingAPI()->GetStoredPlayTime(), 10.0f);
    EXPECT_EQ(GetReportingAPI()->GetPlayTime(), 40.0f);
    ASSERT_NE(m_host.m_reporter, nullptr);
    EXPECT_EQ(m_host.m_reporter->GetStartTime(), 10.0f);
    EXPECT_STREQ(cPlayTimeReporter::kName, "reporting_api");

    cMemoryStream saved;
    GetReportingAPI()->Save(L"", saved);
    EXPECT_EQ(saved.ToVector(), (std::vector<uint8_t>{0, 0, 0x20, 0x42})); // 40.0f
    // Reset clears the stored time but attaches no second reporter.
    GetReportingAPI()->Reset(L"");
    EXPECT_EQ(GetReportingAPI()->GetStoredPlayTime(), 0.0f);
    EXPECT_EQ(m_host.m_reportersAttached, 1); // only one exists
}

// ---- the play-time tracker -------------------------------------------------------------------

namespace {

// Writes the keys, the counters and, if given, the reported keys, each list behind its count. A
// null pointer leaves the last list out altogether, which is not the same as an empty list: that
// one still writes a zero count.
std::string TrackerBlock(const std::vector<std::string>& keys, const std::vector<std::pair<std::string, uint32_t>>& counters,
                         const std::vector<std::string>* reported)
{
    cBytes bytes;
    bytes.U32(static_cast<uint32_t>(keys.size()));
    for (const auto& key : keys)
        bytes.Narrow(key);
    bytes.U32(static_cast<uint32_t>(counters.size()));
    for (const auto& [name, value] : counters)
        bytes.Narrow(name).U32(value);
    if (reported != nullptr) {
        bytes.U32(static_cast<uint32_t>(reported->size()));
        for (const auto& key : *reported)
            bytes.Narrow(key);
    }
    return bytes.m_data;
}

void LoadTracker(const std::string& bytes, int32_t version)
{
    cMemoryStream block;
    block.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Writing leaves the position at the end, so Load would find nothing without going back to the
    // start.
    block.Seek(0, 0);
    GetPlayTimeTracker()->Load(L"", block, version);
}

} // namespace

// A bound belongs to the bucket above it: 29 minutes is bucket 0, and exactly 30 is bucket 1. Each
// case uses a key of its own, since a key that was reported before is not sent again.
TEST_F(ReportingTest, TrackerBucketsFollowThePlayTime)
{
    struct cCase {
        double minutes;
        int32_t bucket;
        const char* parameter;
    } cases[] = {{29, 0, "under_30"}, {30, 1, "under_60"}, {149, 4, "under_150"}, {400, 5, "more"}};
    for (const cCase& c : cases) {
        EXPECT_EQ(cPlayTimeTracker::GetPlayTimeBucket(static_cast<float>(c.minutes * 60)), c.bucket);
        m_host.m_totalTime = c.minutes * 60;
        GetPlayTimeTracker()->OnProgress("key" + std::to_string(c.bucket), 100.0f);
        EXPECT_EQ(Last().m_name, "progress");
        EXPECT_EQ(Last().m_values, Values({{c.parameter, ("key" + std::to_string(c.bucket)).c_str()}}));
    }
    const size_t reported = m_sink.m_records.size();
    GetPlayTimeTracker()->OnProgress("key0", 100.0f);  // already reported
    GetPlayTimeTracker()->OnProgress("fresh", 99.9f); // not complete
    EXPECT_EQ(m_sink.m_records.size(), reported);
}

// The state is set directly and compared afterwards, so any change made by IsEnabled or Notify
// would show.
TEST_F(ReportingTest, TrackerFrontEndCallsChangeNothing)
{
    cPlayTimeTracker* tracker = GetPlayTimeTracker();
    tracker->m_progressKeys.insert("door");
    tracker->m_counters["hints"] = 4;
    const size_t records = m_sink.m_records.size();
    for (int32_t what : {2, 0, -1, 1000})
        EXPECT_TRUE(tracker->IsEnabled(what)) << what;
    tracker->Notify(3, 3);
    EXPECT_EQ(tracker->m_progressKeys, std::set<std::string>{"door"});
    EXPECT_EQ(tracker->m_counters, (std::map<std::string, int32_t>{{"hints", 4}}));
    EXPECT_TRUE(tracker->m_reportedKeys.empty());
    EXPECT_EQ(m_sink.m_records.size(), records);
}

// chapter1 is listed as reported and stays silent; chapter2 and the two counters make three
// records. The clock is at zero, hence under_30. The saved counters come out as clicks, then
// hints, because the map sorts them by name.
TEST_F(ReportingTest, TrackerLoadReportsNewKeysOnceAndEveryCounter)
{
    const std::vector<std::string> reported{"chapter1"};
    LoadTracker(TrackerBlock({"chapter1", "chapter2"}, {{"hints", 3}, {"clicks", 9}}, &reported), 1);
    ASSERT_EQ(m_sink.m_records.size(), 3u);
    EXPECT_EQ(m_sink.m_records[0].m_values, Values({{"under_30", "chapter2"}}));
    EXPECT_EQ(m_sink.m_records[1].m_name, "counter");
    EXPECT_EQ(m_sink.m_records[2].m_name, "counter");
    EXPECT_EQ(GetPlayTimeTracker()->m_reportedKeys, (std::set<std::string>{"chapter1", "chapter2"}));

    cMemoryStream saved;
    GetPlayTimeTracker()->Save(L"", saved);
    const std::vector<std::string> both{"chapter1", "chapter2"};
    const std::string expected = TrackerBlock({"chapter1", "chapter2"}, {{"clicks", 9}, {"hints", 3}}, &both);
    const std::vector<uint8_t> bytes = saved.ToVector();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

    // A reset keeps the reported keys, so a later record does not report them again.
    GetPlayTimeTracker()->Reset(L"");
    EXPECT_TRUE(GetPlayTimeTracker()->m_progressKeys.empty());
    m_sink.m_records.clear();
    LoadTracker(TrackerBlock({"chapter2"}, {}, nullptr), 0); // version 0: no reported-keys field
    EXPECT_TRUE(m_sink.m_records.empty());
    // With the memory of reported keys cleared, chapter2 is sent again along with chapter3, which
    // makes two records.
    GetPlayTimeTracker()->m_reportedKeys.clear();
    LoadTracker(TrackerBlock({"chapter2", "chapter3"}, {}, nullptr), 0);
    EXPECT_EQ(m_sink.m_records.size(), 2u);
}

// The full block is 25 bytes. Cutting 6 removes the counter count and the last two letters of
// "beta", so alpha is kept and the half-read key is not. The second block claims the largest
// possible count with no data behind it: loading must still come to an end, and alpha from the
// first load must be gone.
TEST_F(ReportingTest, TrackerReadsWhatFitsOfAShortBlock)
{
    std::string bytes = TrackerBlock({"alpha", "beta"}, {}, nullptr);
    LoadTracker(bytes.substr(0, bytes.size() - 6), 1);
    EXPECT_EQ(GetPlayTimeTracker()->m_progressKeys, (std::set<std::string>{"alpha"}));
    LoadTracker(cBytes().U32(0xFFFFFFFFu).m_data, 1);
    EXPECT_TRUE(GetPlayTimeTracker()->m_progressKeys.empty());
}

namespace {

// Three frames of the main loop, each a few milliseconds long, then the client ends the loop.
class cShortRun : public cApplicationClient {
public:
    bool IsReady() override { return true; }
    bool Update(float) override
    {
        // The pause lets measurable time pass, so the total checked later is above zero.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ++m_frames < 3;
    }
    void Idle() override {}
    void Render() override {}
    int m_frames = 0;
};

} // namespace

// Removing the fixture's host brings in the default one, which gives 0 while no application exists
// and must not create it. Once the application has run, both clocks have to agree.
TEST_F(ReportingTest, WithoutAGameHostPlayTimeFollowsTheApplicationClock)
{
    SetProfileHost(nullptr);
    // Asking makes no application.
    EXPECT_EQ(GetProfileHost().GetTotalTime(), 0.0);
    EXPECT_FALSE(cWin32Application::IsCreated());
    GetSettings()->SetValue("headless", "true");
    cAppStartParams params;
    params.m_singleInstance = 0;
    ASSERT_TRUE(GetApplication()->CreateAppWindow(params, "curio-profile-test", "Loading..."));
    cShortRun client;
    GetApplication()->RunClient(&client);
    const double total = GetApplication()->GetTotalTime();
    EXPECT_GT(total, 0.0);
    EXPECT_EQ(GetProfileHost().GetTotalTime(), total);
    // Nothing was loaded, so the stored part is zero and play time equals the clock, narrowed from
    // double to float.
    EXPECT_FLOAT_EQ(GetReportingAPI()->GetPlayTime(), static_cast<float>(total));
}
