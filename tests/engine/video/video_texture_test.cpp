// The video texture: its own clock or the sound's, the alpha companion, channels across videos,
// subtitles and their fades.

#include <chrono>
#include <thread>

#include "engine/core/xml.h"
#include "engine/resources/text_manager.h"
#include "engine/resources/xml_resource.h"
#include "engine/video/webm_stream.h"
#include "tests/engine/video/video_texture_test_support.h"
#include "tests/support/hang_guard.h"
#include "tests/support/text_xml_resource.h"

using namespace movie_test;

// The clip has ten frames at 10 fps and no audio track, so time comes only from what Update is
// given. Twelve steps reach 1.1 s: frame 9 is due at 0.9 s and stays on the texture for the last
// two steps, after which playing is over.
TEST_F(cVideoTextureTest, ASilentMovieRunsOnItsOwnClock)
{
    AddMovie("clip", VideoMovie());
    m_video->SetModel("quad");
    m_video->SetVideo("clip");
    EXPECT_EQ(m_video->GetChannel(), nullptr);
    ASSERT_NE(m_video->GetTexture(), nullptr);
    EXPECT_EQ(m_video->GetParts()[0].GetStageTexture(0), m_video->GetTexture());
    m_video->Play();
    EXPECT_TRUE(m_video->IsPlaying());
    std::vector<int> shown;
    for (int step = 0; step < 12; ++step) {
        // The first step adds no time, so that frame 0 is seen before the clock moves.
        m_video->Update(step == 0 ? 0.0f : 0.1f);
        shown.push_back(Draw());
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9}));
    EXPECT_FALSE(m_video->IsPlaying());
}

// Nine steps of 0.1 s stay inside the 1 s tone, so each must still report playing. Five more bring
// the total to 1.4 s, well past its end.
TEST_F(cVideoTextureTest, ASoundOnlyMoviePlaysAsLongAsItsSound)
{
    AddMovie("voice", Movie({AudioTrack(1, 22050, 1.0)}));
    m_video->SetModel("quad");
    m_video->SetVideo("voice");
    ASSERT_NE(m_video->GetChannel(), nullptr);
    m_video->Play();
    // The sound is read seconds ahead of what is heard; playing lasts until it is heard.
    for (int step = 0; step < 9; ++step) {
        Frame(0.1);
        EXPECT_TRUE(m_video->IsPlaying()) << step;
    }
    for (int step = 0; step < 5; ++step)
        Frame(0.1);
    EXPECT_FALSE(m_video->GetChannel()->IsPlaying());
    EXPECT_FALSE(m_video->IsPlaying());
}

TEST_F(cVideoTextureTest, ThePictureFollowsTheSoundWhileItPlays)
{
    AddMovie("clip", AvMovie());
    m_video->SetModel("quad");
    m_video->SetVideo("clip");
    ASSERT_NE(m_video->GetChannel(), nullptr);
    m_video->Play();
    // Sound and texture are moved by different amounts on purpose: 0.85 s of sound against an
    // Update of only 0.1 s. The texture's own clock would stop at frame 1, so reaching frame 8
    // (0.85 s at 10 fps) proves that the sound's position is used.
    m_sound.Advance(0.85);
    ASSERT_TRUE(m_video->GetChannel()->IsPlaying());
    m_video->Update(0.1f);
    // One frame per draw, up to the one due at the sound's position.
    EXPECT_EQ(Draw(), 0);
    EXPECT_EQ(Draw(), 1);
    // Twenty draws are more than the frames left to catch up, so this also shows that the picture
    // stops at the due frame and does not run ahead.
    EXPECT_EQ(Draw(20), 8);
}

TEST_F(cVideoTextureTest, ALoopingMovieWrapsAndPlaysOnOnceItsShorterSoundHasEnded)
{
    // The sound ends at 0.6 s and the picture at 1.0 s, so frames 6 to 9 and the whole second
    // round are shown without a playing sound.
    AddMovie("clip", Movie({VideoTrack(), AudioTrack(1, 22050, 0.6)}));
    m_video->SetModel("quad");
    m_video->SetVideo("clip");
    m_video->SetLoop(true);
    m_video->Play();
    EXPECT_TRUE(m_video->IsLooped());
    std::vector<int> shown;
    shown.push_back(Frame(0.0));
    for (int step = 1; step <= 14; ++step)
        shown.push_back(Frame(0.1));
    EXPECT_FALSE(m_video->GetChannel()->IsPlaying());
    // The stopped sound stays at its end; the picture goes on by its own clock.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4}));
    // Fourteen steps make 1.4 s, and less the 1.0 s of one round that leaves 0.4 s, which is frame
    // 4.
    EXPECT_NEAR(m_video->GetMovie()->GetVideoSource()->GetTime(m_video->GetState()), 0.4, 0.01);
    EXPECT_TRUE(m_video->IsPlaying());
}

TEST_F(cVideoTextureTest, TheAlphaCompanionsLumaBecomesTheAlpha)
{
    AddMovie("clip", AvMovie());
    // The companion is found by the movie's name with "_alpha" added. Its luma is 126 in every
    // frame, so the expected alpha does not depend on which of its frames was decoded.
    AddMovie("clip_alpha", Movie({VideoTrack(10, 0, kWidth, kHeight, 126)}));
    m_video->SetModel("quad");
    m_video->SetVideo("clip");
    ASSERT_NE(m_video->GetAlphaMovie(), nullptr);
    ASSERT_EQ(m_video->GetTexture()->m_formatCode, 2);
    m_video->Play();
    m_video->Update(0.0f);
    EXPECT_EQ(Draw(), 0);
    const uint32_t texel = Texel(*m_video->GetTexture(), 10, 10);
    // The texel is A8R8G8B8, so the top byte is alpha and the lowest is blue. VP8 is lossy, hence
    // the tolerance of 3.
    EXPECT_NEAR(static_cast<int>(texel >> 24), GetMovieConversionTables().alpha[126], 3);
    // The colour still comes from the main movie: frame 0 has luma 20, which gives (298 * 4) >> 8
    // = 4.
    EXPECT_NEAR(static_cast<int>(texel & 0xFF), GreyOfLuma(FrameLuma(0)), 3);

    // Without a companion the picture is opaque.
    AddMovie("plain", VideoMovie());
    // The same object is used again, so this also checks that the first video's companion is let
    // go.
    m_video->SetVideo("plain");
    EXPECT_EQ(m_video->GetAlphaMovie(), nullptr);
    m_video->Play();
    Draw();
    EXPECT_EQ(Texel(*m_video->GetTexture(), 10, 10) >> 24, 0xFFu);
}

TEST_F(cVideoTextureTest, ANewVideoReleasesThePlayingOnesChannel)
{
    // Added first, this movie is m_movies[0], whose reference count is checked after the switch.
    AddMovie("first", AvMovie());
    AddMovie("second", AvMovie());
    m_video->SetModel("quad");
    m_video->SetVideo("first");
    m_video->Play();
    // Kept only for the checks before the switch; the pointer must not be used once SetVideo has
    // released the channel.
    cSoundChannel* first = m_video->GetChannel();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsPlaying());
    m_video->SetVideo("second");
    const std::deque<cSoundChannel*> channels = GetSoundManager()->GetChannels(false);
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels.front(), m_video->GetChannel());
    EXPECT_EQ(m_video->GetChannel()->GetResource(), m_video->GetMovie());
    // Nothing of the first movie is held any more.
    EXPECT_EQ(m_movies[0]->GetRefCount(), 0);
    // Without a model there is no channel.
    cVideoTexture bare;
    bare.SetVideo("second");
    EXPECT_EQ(bare.GetChannel(), nullptr);
    EXPECT_NE(bare.GetTexture(), nullptr);
}

// No resource has this name, so there is neither movie nor texture, and every later call has to
// cope with that.
TEST_F(cVideoTextureTest, AMissingMovieDrawsNothingAndDoesNotPlay)
{
    m_video->SetModel("quad");
    m_video->SetVideo("nowhere");
    m_video->Play();
    m_video->Update(0.5f);
    m_video->Draw(kWhite);
    EXPECT_EQ(m_video->GetMovie(), nullptr);
    EXPECT_EQ(m_video->GetTexture(), nullptr);
    EXPECT_FALSE(m_video->IsPlaying());
    EXPECT_FALSE(m_video->IsLooped());
}

// The expected alphas follow a fade of 0.5 s at both ends of a line: the time since its start or
// until its end, whichever is shorter, divided by 0.5 and capped at 1. The clip lasts just 1 s
// while the lines run to 6 s, so subtitle time must go on counting after the picture has ended.
TEST_F(cVideoTextureTest, SubtitlesFadeInAndOutAndTheEarlierOfTwoWins)
{
    LoadMovieTexts({{"one", "First line"}, {"two", "Second line"}});
    cXmlResource subtitles("intro_subtitles", cResourceLocation());
    // The titles use both slash directions, and both must find their phrase. The last line has
    // neither start nor title.
    const std::string xml = R"(<subtitles><line start="2.0" end="5.0" title="movies/intro/one"/>
        <line start="4.5" end="6" title="movies\intro\two"/><line end="0.25"/></subtitles>)";
    cMemoryStream stream;
    stream.Write(xml.data(), static_cast<uint32_t>(xml.size()));
    stream.Seek(0, 0);
    ASSERT_TRUE(subtitles.GetDocument().Load(stream));
    m_video->LoadSubtitles(&subtitles);
    ASSERT_EQ(m_video->GetSubtitles().size(), 3u);
    EXPECT_EQ(m_video->GetSubtitles()[0].text, L"First line");
    EXPECT_EQ(m_video->GetSubtitles()[1].text, L"Second line");
    EXPECT_EQ(m_video->GetSubtitles()[2].start, 0.0f); // absent: 0 and the empty key
    EXPECT_EQ(m_video->GetSubtitles()[2].text, L"");

    AddMovie("intro", VideoMovie());
    m_video->SetVideo("intro");
    m_video->Play();
    struct cStep {
        float dt;
        int subtitle; // -1: none
        float alpha;
    };
    // The times add up to 0.125, 0.625, 2.25, 3.0, 4.75, 5.25, 5.75 and 6.25. At 4.75 both titled
    // lines are active; the first wins with 0.25 s left, so 0.25 / 0.5 = 0.5. At 5.25 it is over
    // and the second has 0.75 s on either side, so it shows fully. The steps are binary fractions,
    // which keeps the sums exact in float.
    const cStep steps[] = {
        {0.125f, 2, 0.25f}, {0.5f, -1, 1.0f}, {1.625f, 0, 0.5f}, {0.75f, 0, 1.0f},
        {1.75f, 0, 0.5f},   {0.5f, 1, 1.0f},  {0.5f, 1, 0.5f},   {0.5f, -1, 1.0f},
    };
    float time = 0.0f;
    for (const cStep& step : steps) {
        m_video->Update(step.dt);
        time += step.dt;
        // The time it was picked at, for those who judge the choice by the movie's clock.
        EXPECT_FLOAT_EQ(m_video->GetSubtitleTime(), time);
        const cSubtitle* current = m_video->GetCurrentSubtitle();
        // Rows without a subtitle stop here, so their alpha is not compared.
        if (step.subtitle < 0) {
            EXPECT_EQ(current, nullptr) << time;
            continue;
        }
        EXPECT_EQ(current, &m_video->GetSubtitles()[step.subtitle]) << time;
        EXPECT_FLOAT_EQ(m_video->GetSubtitleAlpha(), step.alpha) << time;
    }
}

// Comparisons with NaN are false, so a range check written as a negated comparison would let such
// a line through. At 0.5 s each of the first two lines would be showing if its NaN bound were
// ignored; at 1.5 s the ordinary third line must still be found after them.
TEST_F(cVideoTextureTest, ASubtitleTimeThatIsNotANumberNeverShows)
{
    cTextXmlResource subtitles("odd_subtitles", R"(<subtitles><line start="nan" end="9" title="a"/>
        <line start="0" end="nan" title="b"/><line start="1" end="2" title="c"/></subtitles>)");
    ASSERT_TRUE(subtitles.Load());
    m_video->LoadSubtitles(&subtitles);
    ASSERT_EQ(m_video->GetSubtitles().size(), 3u);
    AddMovie("clip", VideoMovie());
    m_video->SetVideo("clip");
    m_video->Play();
    m_video->Update(0.5f);
    EXPECT_EQ(m_video->GetCurrentSubtitle(), nullptr);
    // With no current subtitle the alpha is 1, not a leftover of some fade.
    EXPECT_EQ(m_video->GetSubtitleAlpha(), 1.0f);
    m_video->Update(1.0f);
    EXPECT_EQ(m_video->GetCurrentSubtitle(), &m_video->GetSubtitles()[2]);
}

namespace {

// Only the worker is switched on; the graphics device, model and video texture are set up as in
// the base fixture.
class cVideoTextureThreadsTest : public cVideoTextureTest {
protected:
    bool UseWorker() const override { return true; }
};

} // namespace

// The game's threads: the decode worker and the sound streaming thread on the process's (null)
// device, the clocks real. Run under ThreadSanitizer as well (-DCURIO_SANITIZE=thread).
TEST_F(cVideoTextureThreadsTest, AMoviePlaysToItsEndWithTheWorkerAndTheStreamingThread)
{
    cSoundManager::SetOptions(cSoundManagerOptions());
    AddMovie("clip", AvMovie());
    AddMovie("clip_alpha", Movie({VideoTrack(10, 0, kWidth, kHeight, 180)}));
    m_video->SetModel("quad");
    m_video->SetVideo("clip");
    ASSERT_NE(m_video->GetChannel(), nullptr);
    // Makes sure that decoding really has a worker here, as the movie would otherwise not exercise
    // the threads.
    ASSERT_NE(GetMovieWorker(), nullptr);
    m_video->Play();
    using tClock = std::chrono::steady_clock;
    tClock::time_point last = tClock::now();
    int latest = -1;
    // The check is that the end comes, not when.
    WaitUntil([this] { return !m_video->IsPlaying(); }, "the movie's end",
              [&] {
                  const tClock::time_point now = tClock::now();
                  // Update gets the real time since the previous pass, however long drawing and
                  // sleeping took.
                  m_video->Update(std::chrono::duration<float>(now - last).count());
                  last = now;
                  // The maximum ignores the -1 that Draw returns while no known frame is on the
                  // texture.
                  latest = std::max(latest, Draw());
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              },
              [&latest] { return "the latest frame drawn " + std::to_string(latest); });
    EXPECT_FALSE(m_video->IsPlaying());
    // Frame 9 is the last of ten, so the picture got to its end and not just the sound. It stays
    // on the texture, which lets its alpha be read after playing has stopped.
    EXPECT_EQ(latest, 9);
    EXPECT_NEAR(static_cast<int>(Texel(*m_video->GetTexture(), 5, 5) >> 24), GetMovieConversionTables().alpha[180], 3);
}
