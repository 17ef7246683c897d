// VP8 decoding by frame number: when each frame comes, loops and ends, the key-frame catch-up,
// frame rates from headers, durations and block times, and the worker's first wait.

#include <climits>
#include <cmath>
#include <limits>

#include "engine/video/webm_stream.h"
#include "tests/engine/video/movie_test_support.h"
#include "tests/support/hang_guard.h"

using namespace movie_test;

namespace {

// A cursor over movie bytes, its first frame queued, and a 64 x 48 texture to show frames in.
class cCursorTest : public cMovieTest {
protected:
    WebmStream& Open(const std::string& bytes)
    {
        m_stream.reset(MemoryOf(bytes));
        m_cursor = std::make_unique<WebmStream>(m_stream.get());
        EXPECT_NE(m_cursor->GetVideo(), nullptr);
        MakeTarget();
        m_cursor->Rewind();
        return *m_cursor;
    }
    WebmVideoData& Video() { return *m_cursor->GetVideo(); }
    // The frame shown after one update to `time`, or -1 when the update brought none.
    int Update(double& time)
    {
        const bool fresh = Video().UpdateToTime(time, m_target);
        m_target.Unlock();
        return fresh ? ShownFrame(*m_texture) : -1;
    }
    void TearDown() override
    {
        m_cursor.reset();
        cMovieTest::TearDown();
    }

    std::unique_ptr<cMemoryStream> m_stream;
    std::unique_ptr<WebmStream> m_cursor;
};

class cCursorWorkerTest : public cCursorTest {
protected:
    bool UseWorker() const override { return true; }
};

} // namespace

TEST_F(cCursorTest, FrameKComesAtTheFirstUpdateWhoseFrameNumberReachesIt)
{
    Open(VideoMovie());
    EXPECT_DOUBLE_EQ(Video().GetRate(), 10.0);
    int expected = 0;
    for (int step = 0; step <= 99; ++step) {
        double time = step / 100.0;
        const int shown = Update(time);
        if (static_cast<int>(10.0 * time) >= expected) {
            EXPECT_EQ(shown, expected) << "at " << time;
            ++expected;
        } else {
            EXPECT_EQ(shown, -1) << "at " << time;
        }
    }
    EXPECT_EQ(expected, 10);
}

TEST_F(cCursorTest, ALoopingTrackWrapsToFrameZeroAndItsTimeRestarts)
{
    Open(VideoMovie());
    m_cursor->SetLoop(true);
    for (int k = 0; k < 10; ++k) {
        double time = k / 10.0 + 0.001;
        ASSERT_EQ(Update(time), k);
    }
    double time = 1.001;
    EXPECT_EQ(Update(time), 0);
    EXPECT_EQ(time, 0.0);
    EXPECT_TRUE(Video().IsActive());
    time = 0.101;
    EXPECT_EQ(Update(time), 1);
}

TEST_F(cCursorTest, ATrackThatDoesNotLoopTurnsInactiveKeepingItsLastFrame)
{
    Open(VideoMovie());
    for (int k = 0; k < 10; ++k) {
        double time = k / 10.0 + 0.001;
        ASSERT_EQ(Update(time), k);
    }
    for (double later : {1.001, 1.5, 3.0}) {
        double time = later;
        EXPECT_EQ(Update(time), -1);
        EXPECT_EQ(time, later);
    }
    EXPECT_FALSE(Video().IsActive());
    EXPECT_FALSE(m_cursor->IsPlaying());
    EXPECT_EQ(ShownFrame(*m_texture), 9);
}

TEST_F(cCursorTest, FallingFarBehindSkipsToTheNextKeyFrames)
{
    Open(VideoMovie(30, 5));
    for (int k = 0; k < 3; ++k) {
        double time = k / 10.0;
        ASSERT_EQ(Update(time), k);
    }
    std::vector<int> shown;
    for (int i = 0; i < 20; ++i) {
        double time = 2.36;
        shown.push_back(Update(time));
        if (shown.back() < 0)
            break;
    }
    EXPECT_EQ(shown, (std::vector<int>{5, 10, 15, 16, 17, 18, 19, 20, 21, 22, 23, -1}));
}

TEST_F(cCursorTest, RatesComeFromTheHeaderTheDurationOrTheBlockTimes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct cCase {
        const char* name;
        std::optional<double> header;
        double rate;
    };
    const cCase cases[] = {
        {"absent", std::nullopt, 10.0}, {"zero", 0.0, 10.0}, {"negative", -5.0, 10.0},
        {"nan", nan, 10.0},             {"infinite", inf, 10.0}, {"given", 24.0, 24.0},
    };
    for (const cCase& c : cases) {
        webm_builder::cTrack track = VideoTrack();
        track.frameRate = c.header;
        Open(Movie({track}));
        EXPECT_NEAR(Video().GetRate(), c.rate, 1e-9) << c.name;
    }
    // Without a header rate: the DefaultDuration, else the span from the first block to the
    // 61st frame's, however late the first block lies (audio pre-roll delays it).
    struct cTimedCase {
        const char* name;
        int count;
        double fps;
        int64_t firstNs;
        std::optional<uint64_t> defaultDuration;
        double rate;
    };
    const cTimedCase timed[] = {
        {"30 fps from 0.5 s", 70, 30.0, 500000000, std::nullopt, 30.0},
        {"10 fps from 0.3 s", 10, 10.0, 300000000, std::nullopt, 10.0},
        {"25 fps from 0.04 s", 80, 25.0, 40000000, std::nullopt, 25.0},
        // Block times kept in whole milliseconds make 29.97 fps uneven; the duration is exact.
        {"29.97 fps by its duration", 70, 30000.0 / 1001.0, 23000000, 33366667, 1e9 / 33366667.0},
        {"a duration beside even blocks", 20, 10.0, 0, 40000000, 25.0},
    };
    for (const cTimedCase& c : timed) {
        webm_builder::cTrack track = webm_builder::VideoTrack(LumaFrames(kWidth, kHeight, c.count), kWidth, kHeight,
                                                              c.fps);
        track.frameRate.reset();
        track.defaultDuration = c.defaultDuration;
        for (webm_builder::cTrackBlock& block : track.blocks)
            block.timeNs += c.firstNs;
        Open(Movie({track}));
        EXPECT_NEAR(Video().GetRate(), c.rate, 1e-9) << c.name;
    }
    // A header rate comes before the duration.
    webm_builder::cTrack both = VideoTrack();
    both.defaultDuration = 40000000;
    Open(Movie({both}));
    EXPECT_DOUBLE_EQ(Video().GetRate(), 10.0);

    // Blocks all at time 0, or a single frame, give no estimate.
    webm_builder::cTrack still = VideoTrack(3);
    still.frameRate.reset();
    for (auto& block : still.blocks)
        block.timeNs = 0;
    Open(Movie({still}));
    EXPECT_DOUBLE_EQ(Video().GetRate(), 25.0);
    webm_builder::cTrack single = VideoTrack(1);
    single.frameRate.reset();
    Open(Movie({single}));
    EXPECT_DOUBLE_EQ(Video().GetRate(), 25.0);
}

TEST_F(cCursorTest, HugeRatesAndTimesClampFrameNumbers)
{
    EXPECT_EQ(MovieFrameNumber(1e30, 0.5), INT_MAX);
    EXPECT_EQ(MovieFrameNumber(10.0, -1e30), INT_MIN);
    EXPECT_EQ(MovieFrameNumber(10.0, std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(MovieFrameNumber(10.0, 0.25), 2);

    webm_builder::cTrack fast = VideoTrack(3);
    fast.frameRate = 1e30;
    Open(Movie({fast}));
    for (int k = 0; k < 3; ++k) {
        double time = 0.5;
        EXPECT_EQ(Update(time), k);
    }

    // A last block a billion seconds in: the jump to it clamps the frame counter.
    webm_builder::cTrack late = VideoTrack(6, 5);
    late.blocks.back().timeNs = 1000000000000000000;
    Open(Movie({late}));
    double time = 0.0;
    ASSERT_EQ(Update(time), 0);
    time = 2e9;
    EXPECT_EQ(Update(time), 5);
    EXPECT_EQ(Video().GetFrameCounter(), INT_MAX);
    EXPECT_EQ(Update(time), -1);
}

TEST_F(cCursorWorkerTest, TheFirstUpdateAfterARewindWaitsForItsFrame)
{
    ASSERT_NE(GetMovieWorker(), nullptr);
    WebmStream& cursor = Open(VideoMovie());
    for (int round = 0; round < 2; ++round) {
        double time = 0.0;
        EXPECT_EQ(Update(time), 0) << round;
        // Later updates never wait: frame 1 comes once the worker has decoded it.
        int shown = -1;
        // However long the worker takes on the machine.
        ASSERT_TRUE(WaitUntil([&] {
            time = 0.1;
            shown = Update(time);
            return shown >= 0;
        }, "frame 1 decoded", [] { std::this_thread::yield(); })) << round;
        EXPECT_EQ(shown, 1) << round;
        cursor.Stop();
        EXPECT_FALSE(cursor.IsPlaying());
        cursor.Rewind();
    }
}

TEST_F(cCursorTest, KeyFramesLargerThanTheirTrackAreNotDecoded)
{
    webm_builder::cTrack track = VideoTrack(3);
    track.width = 32;
    track.height = 32;
    Open(Movie({track}));
    for (int k = 0; k < 3; ++k) {
        double time = k / 10.0;
        EXPECT_EQ(Update(time), -1) << k;
    }
    EXPECT_EQ(m_log.Count("VP8 frame of 64x48 skipped: the track is 32x32"), 1u);
    EXPECT_TRUE(m_log.Contains("Failed to decode frame"));
}

// A frame the codec refuses is logged in one line and its detail in another, with no blank line
// after either; the frame before it stays shown.
TEST_F(cCursorTest, AFrameThatDoesNotDecodeIsLoggedInTwoLines)
{
    webm_builder::cTrack track = VideoTrack(3);
    track.blocks[1].frames[0].resize(12);
    Open(Movie({track}));
    double time = 0.0;
    EXPECT_EQ(Update(time), 0);
    time = 0.1;
    EXPECT_EQ(Update(time), -1);
    EXPECT_EQ(ShownFrame(*m_texture), 0);
    EXPECT_EQ(m_log.Count("Failed to decode frame: Corrupt frame detected"), 1u);
    EXPECT_EQ(m_log.Count("  Additional information: Truncated packet"), 1u);
    for (const std::string& line : m_log.Lines())
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
}
