// Movie sound: every track comes out as 16-bit stereo at 44100 Hz, read sizes do not change the
// bytes, the playing flag falls after the end, and samples convert with limits.

#include <limits>

#include "engine/video/webm_stream.h"
#include "tests/engine/video/movie_test_support.h"

using namespace movie_test;

namespace {

// Fixture that keeps one movie loaded through m_handle while a test pulls its sound through read
// states.
class cMovieAudioTest : public cMovieTest {
protected:
    // The reference stays usable while m_handle holds the movie. All movies go by the same name
    // here, so tests that load several release the handle before the next call.
    WebmMovieData& Load(const std::string& bytes)
    {
        GetSoundManager(); // the loopback device is open: decoders start as playing
        cWebmResource* movie = AddMovie("movie", bytes);
        m_handle.AssignSoundString("movie");
        EXPECT_NE(movie->GetMovieData(), nullptr);
        return *movie->GetMovieData();
    }
    // Everything one fresh cursor reads in blocks of `block` bytes.
    std::vector<uint8_t> ReadAll(WebmMovieData& data, int block)
    {
        cSoundReadState state;
        data.Rewind(state);
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> buffer(static_cast<size_t>(block));
        // The loop ends at the first read that gives nothing, and it appends just the bytes
        // delivered, since the rest of the buffer may be left over from an earlier block.
        // Afterwards m_spare must equal the total, which ties the cursor's own byte count to what
        // was handed out.
        for (int got; (got = data.Read(state, buffer.data(), block)) > 0;)
            bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
        EXPECT_TRUE(state.m_endReached);
        EXPECT_EQ(state.m_spare, bytes.size());
        return bytes;
    }
    void TearDown() override
    {
        // The handle is let go before the base class takes down the services that the movie relies
        // on.
        ReleaseResourceHandle(&m_handle);
        cMovieTest::TearDown();
    }

    cResourceHandle m_handle;
};

int16_t Sample(const std::vector<uint8_t>& bytes, size_t index)
{
    // The index counts samples, so frame n has its left sample at 2n and its right at 2n + 1. The
    // low byte comes first: 0x34, 0x12 gives 0x1234, and 0xFF, 0xFF becomes -1 through the cast.
    return static_cast<int16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

// The frames libvorbis gives for the packets, synthesised one by one as the movie decoder does.
size_t DecodedFrames(const webm_builder::cVorbisCoded& coded)
{
    vorbis_info info;
    vorbis_comment comment;
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    int64_t number = 0;
    // The packet points into the caller's string and copies nothing, so that string has to stay
    // alive until libvorbis is done with it. The begin-of-stream mark goes on the first packet
    // alone, since libvorbis demands it on the identification header.
    auto packetOf = [&number](const std::string& bytes) {
        ogg_packet packet{};
        packet.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
        packet.bytes = static_cast<long>(bytes.size());
        packet.b_o_s = number == 0 ? 1 : 0;
        packet.packetno = number++;
        return packet;
    };
    // The headers must go in as identification, comment, setup, and all of them before
    // vorbis_synthesis_init, which builds the decoder from info.
    for (const std::string& header : coded.headers) {
        ogg_packet packet = packetOf(header);
        EXPECT_EQ(vorbis_synthesis_headerin(&info, &comment, &packet), 0);
    }
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_synthesis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    size_t frames = 0;
    for (const std::string& bytes : coded.packets) {
        ogg_packet packet = packetOf(bytes);
        if (vorbis_synthesis(&block, &packet) == 0)
            vorbis_synthesis_blockin(&dsp, &block);
        float** pcm = nullptr;
        // vorbis_synthesis_pcmout reports the frames that are ready, and vorbis_synthesis_read
        // marks them as used; without the second call the loop would see the same frames forever.
        // The first audio packet yields none, because output comes from overlapping two blocks.
        for (int got; (got = vorbis_synthesis_pcmout(&dsp, &pcm)) > 0;) {
            frames += static_cast<size_t>(got);
            vorbis_synthesis_read(&dsp, got);
        }
    }
    // Torn down in reverse, with info last because the decoder state refers to it.
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return frames;
}

} // namespace

TEST_F(cMovieAudioTest, EveryTrackComesOutAsStereoAt44100)
{
    struct cCase {
        int channels, rate;
    };
    for (const cCase c : {cCase{1, 22050}, cCase{2, 48000}}) {
        const double seconds = 1.0;
        WebmMovieData& data = Load(Movie({AudioTrack(c.channels, c.rate, seconds)}));
        const WAVEFORMATEX* format = data.GetFormat();
        EXPECT_EQ(format->nChannels, 2);
        EXPECT_EQ(format->nSamplesPerSec, 44100u);
        EXPECT_EQ(format->wBitsPerSample, 16);
        const std::vector<uint8_t> bytes = ReadAll(data, 8192);
        // One long Vorbis block (2048 frames at the track's rate).
        const double slack = 2048.0 * 44100.0 / c.rate * 4.0;
        // The slack is in output bytes: 2048 * 2 * 4 = 16384 for the 22050 Hz track and about 7526
        // for the 48000 Hz one.
        EXPECT_NEAR(static_cast<double>(bytes.size()), seconds * 176400.0, slack) << c.rate;
        EXPECT_EQ(bytes.size() % 4, 0u);
        // Mono plays on both sides; a stereo tone keeps its two channels apart.
        size_t differing = 0;
        int16_t loudest = 0;
        for (size_t frame = 0; frame < bytes.size() / 4; ++frame) {
            differing += Sample(bytes, 2 * frame) != Sample(bytes, 2 * frame + 1) ? 1 : 0;
            loudest = std::max<int16_t>(loudest, Sample(bytes, 2 * frame));
        }
        // Compares two truths: mono demands that no frame differs between the sides, stereo that
        // at least one does. The loudness check beside it keeps silence from passing as mono.
        EXPECT_EQ(differing == 0, c.channels == 1) << c.rate;
        EXPECT_GT(loudest, 10000) << c.rate;
        ReleaseResourceHandle(&m_handle);
    }
}

// Every packet's samples go through the converter on their own: a resampler that lost its phase
// between them would drop about a frame per packet.
TEST_F(cMovieAudioTest, ResampledTracksKeepEveryDecodedFrame)
{
    struct cCase {
        int channels, rate;
    };
    for (const cCase c : {cCase{2, 48000}, cCase{1, 32000}, cCase{2, 22050}, cCase{1, 44100}}) {
        const double seconds = 4.0;
        WebmMovieData& data = Load(Movie({AudioTrack(c.channels, c.rate, seconds)}));
        const size_t decoded = DecodedFrames(ToneCoded(c.channels, c.rate, seconds));
        // 700 bytes are 175 frames, a size chosen apart from the decoder's own packets, so
        // converted samples have to be carried over between reads.
        const std::vector<uint8_t> bytes = ReadAll(data, 700);
        EXPECT_EQ(bytes.size() % 4, 0u);
        // Four seconds at 48000 Hz are about 192000 decoded frames and 176400 converted ones. The
        // tolerance is one frame for the whole track, so a loss repeated at each packet would far
        // exceed it.
        EXPECT_NEAR(static_cast<double>(bytes.size() / 4), decoded * 44100.0 / c.rate, 1.0) << c.rate;
        ReleaseResourceHandle(&m_handle);
    }
}

TEST_F(cMovieAudioTest, SmallReadsGiveTheSameBytesAsOneLargeRead)
{
    WebmMovieData& data = Load(Movie({VideoTrack(), AudioTrack(1, 22050, 0.5)}));
    // One megabyte is more than the roughly 88200 bytes of half a second, so the sound fits into a
    // single read. The 100-byte pass then takes 25 frames at a time, and the video track adds
    // blocks that the audio side has to pass over.
    const std::vector<uint8_t> whole = ReadAll(data, 1 << 20);
    EXPECT_EQ(ReadAll(data, 100), whole);
    EXPECT_GT(whole.size(), 80000u);
}

TEST_F(cMovieAudioTest, PlayingFallsAtTheFirstEmptyReadAfterTheEnd)
{
    WebmMovieData& data = Load(Movie({AudioTrack(1, 22050, 0.5)}));
    cSoundReadState state;
    data.Rewind(state);
    WebmStream* cursor = WebmMovieData::CursorOf(state);
    ASSERT_NE(cursor, nullptr);
    ASSERT_NE(cursor->GetAudio(), nullptr);
    EXPECT_TRUE(cursor->IsPlaying());
    // At about 88200 bytes this size gives two full reads and a short one. It must not divide the
    // length evenly, or the loop would end on an empty read and the checks on the short one would
    // fail.
    std::vector<uint8_t> buffer(30000);
    int got = 0;
    while ((got = data.Read(state, buffer.data(), static_cast<int>(buffer.size()))) == static_cast<int>(buffer.size()))
        EXPECT_TRUE(cursor->IsPlaying());
    // The last, short read still counts as playing.
    EXPECT_GT(got, 0);
    EXPECT_TRUE(cursor->IsPlaying());
    // The two flags part here: the decoder has run dry, yet the cursor counts as playing until a
    // read comes back empty.
    EXPECT_TRUE(cursor->GetAudio()->IsEnd());
    EXPECT_EQ(data.Read(state, buffer.data(), static_cast<int>(buffer.size())), 0);
    EXPECT_FALSE(cursor->IsPlaying());
    // Size 0 only refreshes the end flag.
    state.m_endReached = false;
    EXPECT_EQ(data.Read(state, buffer.data(), 0), 0);
    EXPECT_TRUE(state.m_endReached);
}

TEST(MovieAudioSamples, FloatsBecomeSixteenBitsWithLimits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The scale is 32767, so -1 gives -32767 and -32768 is reached by clamping alone. 0.5 gives
    // 16383.5, which rounds up to 16384. NaN compares false against both limits, so clamping by
    // itself would not catch it.
    const std::pair<float, int16_t> cases[] = {
        {1.0f, 32767}, {-1.0f, -32767}, {1.5f, 32767}, {-1.5f, -32768}, {0.0f, 0}, {0.5f, 16384}, {nan, 0},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(VorbisSampleToPcm16(in), out) << in;
}

TEST(MovieAudioSamples, CodecPrivateLacingMustHoldThreePackets)
{
    // The block starts with the packet count less one, then the sizes of all but the last packet
    // as runs of 255: 300 is stored as 255 and 45. The last size is whatever remains, so this case
    // covers a two-byte size and an implied one.
    const std::string good = webm_builder::XiphLace({std::string(300, 'a'), "bb", "ccc"});
    cVorbisHeaderPackets packets;
    ASSERT_TRUE(SplitVorbisHeaders(reinterpret_cast<const uint8_t*>(good.data()), good.size(), packets));
    EXPECT_EQ(packets.size[0], 300u);
    EXPECT_EQ(packets.size[1], 2u);
    EXPECT_EQ(packets.size[2], 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(packets.data[2]), 3), "ccc");
    // In the fourth block the sizes add up to 10 where 8 bytes follow. In the last, 2 + 1 use up
    // all 3 bytes, which leaves the third packet empty, and that counts as a failure too.
    const std::string bad[] = {
        "",
        std::string("\x01\x02", 2) + "aabbb",          // count byte 1
        std::string("\x02\xFF", 2),                    // size run cut
        std::string("\x02\x05\x05", 3) + "aaaaabbb",   // sizes past the block
        std::string("\x02\x02\x01", 3) + "aab",        // no third packet
    };
    for (const std::string& block : bad)
        EXPECT_FALSE(SplitVorbisHeaders(reinterpret_cast<const uint8_t*>(block.data()), block.size(), packets))
            << block.size();
}
