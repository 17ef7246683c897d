// The score, the counters and play time of the current profile, the high score and the report
// of a finished chapter.
#include "tests/game/core/game_core_test_support.h"

#include <cstring>

#include "engine/core/xml.h"
#include "engine/profiles/reporting_api.h"
#include "game/core/game_host.h"
#include "game/core/play_statistics.h"

namespace {

// Checks how counters and play times turn into a score, and how that score reaches the high score
// table and the report sink. Some tests hand ComputeScore records built here; the others go
// through the global play statistics, which write to whichever profile is current. The score table
// and the sink used here record what they are given, and the game host decides whether play time
// runs. All three are installed by pointer, so they have to be taken out again before they are
// destroyed.
cStatisticsRecord Record(std::vector<int32_t> counters, float main, float bonus)
{
    cStatisticsRecord record;
    record.counters = std::move(counters);
    record.mainPlayTime = main;
    record.bonusPlayTime = bonus;
    return record;
}

struct cRecordedScores : cHighScoreTable {
    bool AddScore(int32_t score, const std::wstring& name) override
    {
        scores.emplace_back(score, name);
        return true;
    }
    std::vector<std::pair<int32_t, std::wstring>> scores;
};

struct cRecordedEvents : cReportSink {
    void OnEventLogged(const std::string& name, const std::vector<cEventValue>& values, bool) override
    {
        // One entry per value, so an event logged without values would leave no trace in the list.
        for (const cEventValue& value : values)
            events.push_back(name + " " + value.m_value);
    }
    void OnEventEnded(const std::string&, const std::vector<cEventValue>&) override {}
    std::vector<std::string> events;
};

struct cOpenLocation : cGameHost {
    bool IsLocationOpen() override { return open; }
    bool open = true;
};

class StatisticsTest : public cGameCoreTest {
protected:
    void SetUp() override
    {
        cGameCoreTest::SetUp();
        GetProfileManager()->Init(CreateGameProfile, nullptr, 12, 1);
        GetProfileManager()->CreateProfile(L"Anna");
        GetProfileManager()->SelectProfile(L"Anna");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // profile without checking it again.
        ASSERT_NE(GetCurrentGameProfile(), nullptr);
        SetHighScoreTable(&m_scores);
        SetGameHost(&m_host);
    }
    void TearDown() override
    {
        // The globals point at members of this fixture and must let go of them before it is
        // destroyed.
        SetHighScoreTable(nullptr);
        SetGameHost(nullptr);
        cGameCoreTest::TearDown();
    }
    cRecordedScores m_scores;
    cOpenLocation m_host;
};

} // namespace

TEST(ScoreTest, CountersAndTimeBonuses)
{
    // Both time bonuses have run out here: the main one falls from 180000 at 0 s to nothing at
    // 21600 s, the other from 45000 to nothing at 5400 s.
    const float kNoBonus[2] = {21600.0f, 5400.0f};
    EXPECT_EQ(ComputeScore(Record({0, 0, 3, 2, 7, 0}, kNoBonus[0], kNoBonus[1]), true, true), 17000);
    // Zero times would earn the full 225000, but neither part is finished, so the counters stand
    // alone.
    EXPECT_EQ(ComputeScore(Record({0, 0, 3, 2, 7, 0}, 0.0f, 0.0f), false, false), 17000);
    EXPECT_EQ(ComputeScore(Record({0, 1, 0, 0, 0, 1}, kNoBonus[0], kNoBonus[1]), true, true), 75000);
    // 18000 of the 21600 s are left, and 180000 * 18000 / 21600 = 150000.
    EXPECT_EQ(ComputeScore(Record({0, 0, 0, 0, 0, 0}, 3600.0f, kNoBonus[1]), true, true), 150000);
    EXPECT_EQ(ComputeScore(Record({0, 0, 0, 0, 0, 0}, kNoBonus[0], 1800.0f), true, true), 30000);
    // Half a second left is worth about 4.17 points, which comes out as 4.
    EXPECT_EQ(ComputeScore(Record({0, 0, 0, 0, 0, 0}, 21599.5f, kNoBonus[1]), true, true), 4);
    EXPECT_EQ(ComputeScore(cStatisticsRecord(), true, true), 225000);
    // Times below zero count as zero; the 32-bit sums wrap instead of overflowing.
    EXPECT_EQ(ComputeScore(Record({0, 0, 0, 0, 0, 0}, -100.0f, 0.0f), true, false), 180000);
    // The last counter weighs 50000; 100000 * 50000 less 2^32 leaves 705032704.
    EXPECT_EQ(ComputeScore(Record({0, 0, 0, 0, 0, 100000}, kNoBonus[0], kNoBonus[1]), true, true),
              static_cast<int32_t>(static_cast<uint32_t>(5000000000ull)));
}

TEST_F(StatisticsTest, CountingAndPlayTimeGoToTheCurrentProfile)
{
    cPlayStatistics* statistics = GetPlayStatistics();
    cGameProfile* profile = GetCurrentGameProfile();
    const int32_t score = profile->GetStatistics().GetScore();
    EXPECT_EQ(statistics->Increment(cStatisticsRecord::kMinigamesWon), 1);
    EXPECT_EQ(profile->GetStatistics().GetScore(), score + 5000);
    // Six counters exist, so 0 to 5 are valid; an index outside them returns 0 and changes
    // nothing.
    EXPECT_EQ(statistics->Increment(6), 0);
    EXPECT_EQ(statistics->Increment(-1), 0);
    EXPECT_TRUE(m_log->Contains("Statistics counter 6 does not exist"));
    profile->GetStatistics().counters[3] = INT32_MAX;
    EXPECT_EQ(statistics->Increment(3), INT32_MIN);

    // Times count only once the chapter is finished.
    profile->GetStatistics().counters = std::vector<int32_t>(6, 0);
    EXPECT_EQ(profile->GetStatistics().GetScore(), 0);
    profile->GetVariable("global.game_finished") = "true";
    EXPECT_EQ(profile->GetStatistics().GetScore(), 180000);
    profile->GetVariable("global.ce_finished") = "true";
    EXPECT_EQ(profile->GetStatistics().GetScore(), 225000);

    statistics->Update(0.5f);
    // 0.5 and 0.25 are exact in binary, so plain equality works on these sums.
    EXPECT_EQ(profile->GetStatistics().mainPlayTime, 0.5f);
    profile->GetVariable("global.ce_mode") = "true";
    statistics->Update(0.25f);
    EXPECT_EQ(profile->GetStatistics().bonusPlayTime, 0.25f);
    EXPECT_EQ(profile->GetStatistics().mainPlayTime, 0.5f);
    m_host.open = false;
    statistics->Update(0.1f);
    EXPECT_EQ(profile->GetStatistics().bonusPlayTime, 0.25f);
}

TEST_F(StatisticsTest, FinishingAChapterSubmitsOneScoreAndReportsIt)
{
    const char* events =
        R"(<events><event id="21" name="game_finished"><param name="chapter" value_type="generic"/></event></events>)";
    std::unique_ptr<cXmlNode> root = Xml::Parse(events, std::strlen(events));
    ASSERT_NE(root, nullptr);
    GetReportingAPI()->ReadEvents(*root);
    cRecordedEvents sink;
    GetReportingAPI()->SetSink(&sink);
    GetPlayStatistics()->Increment(cStatisticsRecord::kMinigamesWon);
    GetPlayStatistics()->FinishChapter(true);
    GetPlayStatistics()->FinishChapter(false);
    // One minigame is worth 5000. Neither finish flag is set in the profile, so no time bonus
    // joins it, and the second submission repeats the same total.
    EXPECT_EQ(m_scores.scores, (std::vector<std::pair<int32_t, std::wstring>>{{5000, L"Anna"}, {5000, L"Anna"}}));
    EXPECT_EQ(sink.events, (std::vector<std::string>{"game_finished FULL_GAME", "game_finished CE_GAME"}));
    GetReportingAPI()->SetSink(nullptr);

    // Without a current profile there is nothing to submit, and counting goes nowhere saved.
    GetProfileManager()->SetCurrentProfile(nullptr, false);
    GetPlayStatistics()->SubmitHighScore();
    EXPECT_EQ(m_scores.scores.size(), 2u);
    // The count starts from zero in a record apart from Anna's; play time does not run there at
    // all.
    EXPECT_EQ(GetPlayStatistics()->Increment(2), 1);
    GetPlayStatistics()->Update(1.0f);
    EXPECT_EQ(GetPlayStatistics()->GetRecord().mainPlayTime, 0.0f);
}
