// The container: which tracks a movie's cursors decode, and how damaged files end up empty.

#include <thread>

#include "engine/video/webm_stream.h"
#include "tests/engine/video/movie_test_support.h"

using namespace movie_test;
using namespace webm_builder;

namespace {

// Tries the lock from another thread because the mutex is recursive: the thread that holds it
// could lock it again and would wrongly report it free. The join comes before free is read, so the
// result is settled by then.
bool ResourceLockFree()
{
    bool free = false;
    std::thread other([&free] {
        std::recursive_mutex& lock = GetResourceManager()->GetLock();
        free = lock.try_lock();
        if (free)
            lock.unlock();
    });
    other.join();
    return free;
}

} // namespace

TEST_F(cMovieTest, ContainerTracksTellWhatEachMovieHas)
{
    // A second, smaller picture track with its own number. The expected 32 x 32 in the two-track
    // case shows which of the tracks set the movie's size.
    webm_builder::cTrack small = VideoTrack(10, 0, 32, 32);
    small.number = 3;
    struct cCase {
        const char* name;
        std::string bytes;
        uint32_t width, height;
        bool audio;
    };
    const cCase cases[] = {
        {"av", AvMovie(), 64, 48, true},
        {"video only", VideoMovie(), 64, 48, false},
        {"audio only", Movie({AudioTrack()}), 0, 0, true},
        {"two video tracks", Movie({VideoTrack(), small}), 32, 32, false},
    };
    for (const cCase& c : cases) {
        cWebmResource* movie = AddMovie(c.name, c.bytes);
        cResourceHandle handle;
        handle.AssignSoundString(c.name); // the sound registry finds movies too
        // Assigning the name both looks the movie up and loads it, so the movie data is asked for
        // after this point.
        ASSERT_EQ(handle.Get(), movie) << c.name;
        WebmMovieData* data = movie->GetMovieData();
        ASSERT_NE(data, nullptr) << c.name;
        EXPECT_EQ(data->GetWidth(), c.width) << c.name;
        EXPECT_EQ(data->GetHeight(), c.height) << c.name;
        EXPECT_EQ(data->HasAudio(), c.audio) << c.name;
        EXPECT_EQ(movie->GetSoundReader() != nullptr, c.audio) << c.name;
        // A silent movie gets no channel.
        cSoundChannel* channel = GetSoundManager()->CreateChannel(handle, false);
        EXPECT_EQ(channel != nullptr, c.audio) << c.name;
        // For the silent movies channel is null here, so ReleaseChannel is also exercised with
        // nothing to release.
        GetSoundManager()->ReleaseChannel(channel);
    }
    EXPECT_FALSE(m_log.Contains("failed"));
}

TEST_F(cMovieTest, TheLastOfTwoVideoTracksIsTheOneDecoded)
{
    webm_builder::cTrack small = VideoTrack(10, 0, 32, 32, 200);
    small.number = 3;
    const std::string bytes = Movie({VideoTrack(), small});
    // The cursor gets a bare pointer and the test keeps the stream. Declared first, the stream is
    // destroyed after the cursor that reads from it.
    std::unique_ptr<cMemoryStream> stream(MemoryOf(bytes));
    WebmStream cursor(stream.get());
    ASSERT_NE(cursor.GetVideo(), nullptr);
    EXPECT_EQ(cursor.GetVideo()->GetWidth(), 32u);
    MakeTarget(32, 32);
    cursor.Rewind();
    ASSERT_TRUE(cursor.UpdateVideo(m_target));
    // A successful UpdateVideo leaves the target locked, so it is unlocked before the texture is
    // read. Where the update returns false, the tests do not unlock.
    m_target.Unlock();
    // Samples the middle of the 32 x 32 picture. The margin of 3 allows for lossy coding, and luma
    // 200 marks the second track's picture.
    EXPECT_NEAR(static_cast<int>(Texel(*m_texture, 16, 16) & 0xFF), GreyOfLuma(200), 3);
}

TEST_F(cMovieTest, DamagedContainersGiveEmptyMoviesWithTheParsersMessage)
{
    const std::string header = EbmlHeader();
    const std::string good = VideoMovie(3);
    // A cluster claiming more than the segment holds.
    const std::string info = Master(kInfo, {Uint(kTimecodeScale, 1000000)});
    const std::string tracks = Master(kTracks, {TrackEntry(VideoTrack(3))});
    const std::string cluster = Uint(kTimecode, 0) + SimpleBlock(1, 0, true, LumaFrames(kWidth, kHeight, 3)[0].bytes);
    // The cluster declares 40 bytes more than it has, while the segment around it keeps its true
    // size, so the fault lies in the inner length alone.
    const std::string lying = header + Element(kSegment, info + tracks + ElementDeclaring(kCluster, cluster.size() + 40, cluster));
    cMovie noTracks;
    noTracks.tracks = {VideoTrack(3)};
    noTracks.tracksElement = false;
    struct cCase {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // The first four inputs never yield a segment, so creating it fails. The other three have a
    // readable start and break later, while the segment's contents are loaded.
    const cCase cases[] = {
        {"text", "This is a plain text file, not a movie at all.\n", "Segment::CreateInstance() failed."},
        {"empty", "", "Segment::CreateInstance() failed."},
        {"bare header", header, "Segment::CreateInstance() failed."},
        {"headerless segment", good.substr(header.size()), "Segment::CreateInstance() failed."},
        {"no tracks", Mux(noTracks), "Segment::Load() failed."},
        {"cut cluster", good.substr(0, good.size() - 7), "Segment::Load() failed."},
        {"lying cluster", lying, "Segment::Load() failed."},
    };
    for (const cCase& c : cases) {
        // Several cases share a message, so the count is taken before each load. Exactly one more
        // is expected afterwards, which also rules out a second report of the same failure.
        const size_t before = m_log.Count(c.message);
        cWebmResource* movie = AddMovie(c.name, c.bytes);
        cResourceHandle handle;
        handle.AssignSoundString(c.name);
        ASSERT_NE(movie->GetMovieData(), nullptr) << c.name;
        EXPECT_EQ(m_log.Count(c.message), before + 1) << c.name;
        EXPECT_EQ(movie->GetMovieData()->GetSegment(), nullptr) << c.name;
        EXPECT_FALSE(movie->GetMovieData()->HasAudio()) << c.name;
        EXPECT_EQ(movie->GetMovieData()->GetWidth(), 0u) << c.name;
        EXPECT_EQ(movie->GetSoundReader(), nullptr) << c.name;
        // A cursor of an empty movie is neither playing nor showing anything.
        cSoundReadState state;
        movie->GetMovieData()->Rewind(state);
        EXPECT_FALSE(movie->GetMovieData()->IsPlaying(state)) << c.name;
        MakeTarget();
        EXPECT_FALSE(movie->GetMovieData()->UpdateVideo(state, m_target)) << c.name;
        // A failed load must not leave the resource lock held, or other threads would block on it
        // from then on.
        EXPECT_TRUE(ResourceLockFree()) << c.name;
    }
}

TEST_F(cMovieTest, RejectedAudioHeadersLeaveTheVideoPlayingSilently)
{
    const cVorbisCoded& coded = ToneCoded(1, 22050, 1.0);
    std::vector<std::string> nineChannels = coded.headers;
    // Offset 11 follows the type byte, the 6 letters of the signature and a 4-byte version. The
    // sample rate is the next 4 bytes, low byte first, so 40 0D 03 00 reads as 0x30D40, or 200000.
    nineChannels[0][11] = 9; // the identification header's channel count
    std::vector<std::string> rateZero = coded.headers;
    rateZero[0].replace(12, 4, std::string(4, '\0')); // the identification header's sample rate
    std::vector<std::string> rateHigh = coded.headers;
    rateHigh[0].replace(12, 4, std::string("\x40\x0D\x03\x00", 4)); // 200000 Hz
    std::vector<std::string> rateHuge = coded.headers;
    rateHuge[0].replace(12, 4, std::string("\x80\x96\x98\x00", 4)); // 10 MHz
    // The count byte holds the number of packets less one, so 3 announces a fourth packet that the
    // block does not have.
    std::string threeCounted = XiphLace(coded.headers);
    threeCounted[0] = 3;
    struct cCase {
        const char* name;
        std::string codecPrivate;
    };
    const cCase cases[] = {
        {"nine channels", XiphLace(nineChannels)},
        {"rate zero", XiphLace(rateZero)},
        {"rate above 192 kHz", XiphLace(rateHigh)},
        {"rate of 10 MHz", XiphLace(rateHuge)},
        {"count byte not 2", threeCounted},
        {"sizes past the block", std::string("\x02\xFF\xFF\xFF", 4)},
        {"empty third packet", XiphLace({coded.headers[0], coded.headers[1], ""})},
        {"garbage packets", XiphLace({"abc", "defg", "hijkl"})},
    };
    for (const cCase& c : cases) {
        webm_builder::cTrack audio = AudioTrack();
        audio.codecPrivate = c.codecPrivate;
        const size_t before = m_log.Count("webm vorbis init error");
        cWebmResource* movie = AddMovie(c.name, Movie({VideoTrack(), audio}));
        cResourceHandle handle;
        handle.AssignSoundString(c.name);
        // Asks for an increase and not for exactly one more, so the message may appear several
        // times for one movie.
        EXPECT_GT(m_log.Count("webm vorbis init error"), before) << c.name;
        EXPECT_FALSE(movie->GetMovieData()->HasAudio()) << c.name;
        EXPECT_EQ(GetSoundManager()->CreateChannel(handle, false), nullptr) << c.name;
        cSoundReadState state;
        movie->GetMovieData()->Rewind(state);
        movie->GetMovieData()->RewindVideo(state);
        MakeTarget();
        EXPECT_TRUE(movie->GetMovieData()->UpdateVideo(state, m_target)) << c.name;
        m_target.Unlock();
        // The picture must start at frame 0 as usual: refusing the sound costs the movie its
        // channel, not its video.
        EXPECT_EQ(ShownFrame(*m_texture), 0) << c.name;
    }
}

TEST_F(cMovieTest, ASecondMovieOfOneNameWinsWithAWarning)
{
    AddMovie("intro", VideoMovie(3));
    cWebmResource* second = AddMovie("intro", AvMovie());
    EXPECT_TRUE(m_log.Contains("Duplicated"));
    // The two movies differ in having sound, so HasAudio confirms that the later one was found. A
    // movie returned by FindMovie is released by the caller; unknown and empty names give null.
    cWebmResource* found = FindMovie("intro");
    EXPECT_EQ(found, second);
    EXPECT_TRUE(found->GetMovieData()->HasAudio());
    ReleaseResource(found);
    EXPECT_EQ(FindMovie(""), nullptr);
    EXPECT_EQ(FindMovie("outro"), nullptr);
}
