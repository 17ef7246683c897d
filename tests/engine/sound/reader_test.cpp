// The WAV and Ogg readers and the registry that picks them: files built from the RIFF
// chunk tables and encoded with libvorbisenc.
#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <cstring>

#include "engine/sound/ogg_format_reader.h"
#include "engine/sound/wav_format_reader.h"
#include "tests/engine/sound/sound_test_support.h"
#include "tests/support/byte_builder.h"

namespace {

using namespace sound_builder;

// 16-bit stereo PCM whose left samples count frames and right samples are their negation.
std::string CountingPcm(uint32_t frames)
{
    // The conditional mixes unsigned and signed operands, so its result is unsigned: for frame 3
    // the right sample is 4294967293 until the cast to 16 bits turns it back into -3. A distinct
    // value per frame lets a comparison show exactly which frames a read returned, as long as the
    // count stays below 32768.
    return Bytes(Samples16(frames, 2, [](uint32_t frame, int channel) {
        return static_cast<int16_t>(channel == 0 ? frame : -int32_t(frame));
    }));
}

// Null means the bytes were refused, and the refusal tests then look in reason for the cause.
// Callers that expect a reader assert on the pointer before using it.
std::unique_ptr<cSoundFormatReader> Reader(const std::string& bytes, std::string* reason = nullptr)
{
    GetSoundManager(); // registers the Ogg and WAV creators
    return std::unique_ptr<cSoundFormatReader>(GetSoundFormatRegistry()->CreateReader(MemoryOf(bytes), reason));
}

// The string shrinks to the count Read returns, so a short read shows up as a shorter string and a
// read past the end as an empty one. Callers can therefore compare content and length in a single
// check.
std::string ReadBytes(cSoundFormatReader& reader, cSoundReadState& state, int size)
{
    std::string out(static_cast<size_t>(size), '\0');
    out.resize(static_cast<size_t>(reader.Read(state, out.data(), size)));
    return out;
}

// A second of a 440 Hz tone and a slower one, left and right.
std::vector<int16_t> Tone(uint32_t frames, int channels)
{
    // The steps are radians per frame: 0.0627 * 44100 / 2 pi is about 440 Hz, and 0.0211 is about
    // 148 Hz. Channels past the first share the slower tone, and the peak of 8000 stays well
    // inside 16 bits.
    return Samples16(frames, channels, [](uint32_t frame, int channel) {
        return static_cast<int16_t>(8000.0 * std::sin(frame * (channel == 0 ? 0.0627 : 0.0211)));
    });
}

// What vorbisfile itself decodes from the bytes, from `frame` on.
std::string DecodeDirectly(const std::string& ogg, int64_t frame, size_t bytes)
{
    OggVorbis_File file;
    EXPECT_EQ(ov_open_callbacks(MemoryOf(ogg), &file, nullptr, 0, GetStreamOggCallbacks()), 0);
    // This seek is sample accurate, so the reference starts on the very frame asked for and can be
    // compared byte for byte with what the reader returns after SeekToFrame.
    EXPECT_EQ(ov_pcm_seek(&file, frame), 0);
    std::string out(bytes, '\0');
    size_t got = 0;
    int bitstream = 0;
    while (got < bytes) {
        // ov_read may return less than it was asked for, so the loop carries on from got. The
        // arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples, the layout the reader's
        // output is compared in. Zero marks the end and a negative value an error; both stop the
        // loop, and the result is cut to what arrived.
        const long chunk = ov_read(&file, out.data() + got, static_cast<int>(bytes - got), 0, 2, 1, &bitstream);
        if (chunk <= 0)
            break;
        got += static_cast<size_t>(chunk);
    }
    out.resize(got);
    // ov_clear wipes the whole struct, so the stream pointer has to be taken out first. The delete
    // comes after ov_clear because the library may still use the data source while it closes.
    void* source = file.datasource;
    ov_clear(&file);
    delete static_cast<cStream*>(source);
    return out;
}

using SoundReaders = cSoundTest;

TEST_F(SoundReaders, AWavFromTheChunkTablesDescribesItsPcm)
{
    // With 2205 frames at 22050 Hz the sound lasts 0.1 s. A frame is 2 channels of 2 bytes, which
    // gives the block align of 4, the 88200 bytes a second and the 8820 bytes of data checked
    // below.
    cFmt fmt;
    fmt.rate = 22050;
    auto reader = Reader(Wav(fmt, CountingPcm(2205)));
    ASSERT_NE(reader, nullptr);
    const WAVEFORMATEX* format = reader->GetFormat();
    EXPECT_EQ(format->wFormatTag, 1);
    EXPECT_EQ(format->nChannels, 2);
    EXPECT_EQ(format->nSamplesPerSec, 22050u);
    EXPECT_EQ(format->nAvgBytesPerSec, 88200u);
    EXPECT_EQ(format->nBlockAlign, 4);
    EXPECT_EQ(format->wBitsPerSample, 16);
    EXPECT_EQ(reader->GetDataSize(), 2205u * 4);
    EXPECT_EQ(reader->m_startPosition, 44); // 12 of RIFF header, 24 of fmt chunk, 8 of data header
    EXPECT_FLOAT_EQ(reader->GetLength(), 0.1f);
    EXPECT_TRUE(reader->IsStreaming());
}

TEST_F(SoundReaders, BlockAlignAndBytesASecondComeFromChannelsBitsAndRate)
{
    // None of these stored rates is right, and 88199 misses by just one, so a plausibility check
    // alone would not catch it. The reader has to work out 2 * 16 / 8 = 4 and 22050 * 4 = 88200
    // itself, whatever the header says.
    for (uint32_t stored : {0xFFFFFFFFu, 1u, 88199u}) {
        cFmt fmt;
        fmt.rate = 22050;
        fmt.bytesPerSecond = stored;
        fmt.blockAlign = 3;
        auto reader = Reader(Wav(fmt, CountingPcm(100)));
        ASSERT_NE(reader, nullptr) << stored;
        EXPECT_EQ(reader->GetFormat()->nAvgBytesPerSec, 88200u) << stored;
        EXPECT_EQ(reader->GetFormat()->nBlockAlign, 4) << stored;
    }
}

TEST_F(SoundReaders, ALoopedWavReadWrapsInsideOneCallAndAPlainOneEnds)
{
    auto reader = Reader(Wav(cFmt(), CountingPcm(100)));
    ASSERT_NE(reader, nullptr);
    const std::string pcm = CountingPcm(100);
    cSoundReadState looped;
    looped.m_loop = true;
    reader->Rewind(looped);
    // From frame 90 of 100, a request for 40 frames takes the last 10 and then the first 30. The
    // loop flag is set before Rewind, so this also depends on Rewind leaving it alone.
    reader->SeekToFrame(looped, 90);
    EXPECT_EQ(ReadBytes(*reader, looped, 40 * 4), pcm.substr(90 * 4) + pcm.substr(0, 30 * 4));
    EXPECT_FALSE(looped.m_endReached);
    EXPECT_TRUE(looped.m_loop); // Rewind keeps it

    cSoundReadState plain;
    reader->Rewind(plain);
    // Here the same request yields just 10 frames, and the end flag is already up after that short
    // read rather than after the next, empty one.
    reader->SeekToFrame(plain, 90);
    EXPECT_EQ(ReadBytes(*reader, plain, 40 * 4), pcm.substr(90 * 4));
    EXPECT_TRUE(plain.m_endReached);
    EXPECT_EQ(ReadBytes(*reader, plain, 40 * 4), "");

    // Each state keeps its own place in the shared file.
    EXPECT_EQ(ReadBytes(*reader, looped, 4), pcm.substr(30 * 4, 4));
}

TEST_F(SoundReaders, ChunksBeforeTheDataArePassedOverByTheirSizes)
{
    const std::string pcm = CountingPcm(50);
    const struct {
        const char* name;
        std::string chunk;
    } cases[] = {
        {"aligned LIST", Chunk("LIST", "INFOISFT\x04\0\0\0abcd")},
        {"odd-sized LIST with its pad", Chunk("LIST", "INFOabc")},
        {"LIST holding the word data", Chunk("LIST", std::string("datadata\x10\0\0\0", 12))},
        {"an odd-sized chunk before fmt", Chunk("junk", "x")},
    };
    // The LIST payload with the word data also carries a size of 16 after it. A reader that
    // searched for the word, instead of stepping from header to header, would take that payload
    // for the sound.
    for (const auto& c : cases) {
        // The one-byte chunk goes in front of fmt, so the search for fmt has to honour the pad
        // byte too: 12 + 8 + 1 + 1 puts the fmt header at 22, not 21.
        const bool before = std::strcmp(c.name, "an odd-sized chunk before fmt") == 0;
        const std::string file = before ? Riff({c.chunk, FmtChunk(cFmt()), Chunk("data", pcm)})
                                        : Riff({FmtChunk(cFmt()), c.chunk, Chunk("data", pcm)});
        auto reader = Reader(file);
        ASSERT_NE(reader, nullptr) << c.name;
        EXPECT_EQ(reader->GetDataSize(), pcm.size()) << c.name;
        cSoundReadState state;
        reader->Rewind(state);
        // The request is larger than the 200 bytes of PCM, so bytes of a neighbouring chunk
        // leaking in at either side would make the strings differ.
        EXPECT_EQ(ReadBytes(*reader, state, 1000), pcm) << c.name;
    }
}

TEST_F(SoundReaders, TheDataSizeIsClampedToTheBytesPresentInWholeFrames)
{
    std::string file = Wav(cFmt(), CountingPcm(10) + "xy");
    // The size field sits after 12 bytes of RIFF header, 24 of fmt chunk and the 4 letters of the
    // data id. Of the 100000 bytes claimed, 42 are present; rounding down to frames of 4 leaves 40
    // and drops the stray "xy".
    byte_builder::Set32(file, 40, 100000); // the data chunk's size
    auto reader = Reader(file);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetDataSize(), 40u);
}

TEST_F(SoundReaders, FilesThatWouldPlayAsNoiseAreRefusedWithAReason)
{
    // Starts from a default format and applies one change, so a refused file differs from an
    // accepted one in a single field and the reason can be pinned to it.
    auto fmt = [](auto change) {
        cFmt f;
        change(f);
        return f;
    };
    const std::string pcm = CountingPcm(10);
    const struct {
        const char* name;
        std::string file;
        const char* reason;
    } cases[] = {
        {"18-byte fmt", Wav(fmt([](cFmt& f) { f.extra = std::string(2, '\0'); }), pcm), "16 bytes"},
        {"ADPCM tag", Wav(fmt([](cFmt& f) { f.tag = 2; }), pcm), "format tag 2"},
        {"24 bits", Wav(fmt([](cFmt& f) { f.bits = 24; }), pcm), "8 or 16 bits"},
        {"6 channels", Wav(fmt([](cFmt& f) { f.channels = 6; }), pcm), "1 or 2 channels"},
        {"rate 0", Wav(fmt([](cFmt& f) { f.rate = 0; }), pcm), "sample rate"},
        {"200 kHz", Wav(fmt([](cFmt& f) { f.rate = 200000; }), pcm), "sample rate"},
        {"no data", Riff({FmtChunk(cFmt())}), "no data chunk"},
        {"no fmt", Riff({Chunk("data", pcm)}), "no fmt chunk"},
        {"no RIFF", "RIFX" + Wav(cFmt(), pcm).substr(4), "neither a PCM WAV nor an Ogg Vorbis file"},
        {"cut header", "RIFF\x10", "neither"},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(Reader(c.file, &reason), nullptr) << c.name;
        // The expected text is a fragment of the message, so the wording around it may change
        // without breaking the test.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    }
}

TEST_F(SoundReaders, ALoopedReadOfNothingEndsInsteadOfRewindingForever)
{
    // With no data, going back to the start gains no bytes, so a read that loops until the buffer
    // is full would never return. It has to give up with 0 even though m_loop is set.
    auto reader = Reader(Wav(cFmt(), ""));
    ASSERT_NE(reader, nullptr);
    cSoundReadState state;
    state.m_loop = true;
    reader->Rewind(state);
    EXPECT_EQ(ReadBytes(*reader, state, 4096), "");
}

TEST_F(SoundReaders, OggReportsVorbisfilesLengthAndDecodesFromAnyFrame)
{
    const std::string ogg = EncodeOgg(Tone(44100, 2), 2, 44100);
    auto reader = Reader(ogg);
    ASSERT_NE(reader, nullptr);
    const WAVEFORMATEX* format = reader->GetFormat();
    EXPECT_EQ(format->nChannels, 2);
    EXPECT_EQ(format->nSamplesPerSec, 44100u);
    EXPECT_EQ(format->wBitsPerSample, 16);
    EXPECT_EQ(format->nBlockAlign, 4);
    EXPECT_EQ(format->nAvgBytesPerSec, 176400u);

    OggVorbis_File file;
    // Opens the same bytes a second time, apart from the reader, so that the length it is held to
    // comes from vorbisfile itself.
    ASSERT_EQ(ov_open_callbacks(MemoryOf(ogg), &file, nullptr, 0, GetStreamOggCallbacks()), 0);
    const ogg_int64_t total = ov_pcm_total(&file, -1);
    void* source = file.datasource;
    ov_clear(&file);
    delete static_cast<cStream*>(source);
    EXPECT_EQ(total, 44100);
    EXPECT_EQ(reader->GetDataSize(), uint32_t(total) * 4);
    EXPECT_NEAR(reader->GetLength(), 1.0f, 1e-4f);

    for (int64_t frame : {int64_t(0), int64_t(1000), int64_t(30000)}) {
        cSoundReadState state;
        reader->Rewind(state);
        reader->SeekToFrame(state, frame);
        EXPECT_EQ(ReadBytes(*reader, state, 8192), DecodeDirectly(ogg, frame, 8192)) << frame;
        // The position counts frames, not bytes: 8192 bytes at 4 bytes a frame move it on by 2048.
        EXPECT_EQ(state.m_position, frame + 2048);
    }
}

TEST_F(SoundReaders, TwoStatesInterleavedOnOneOggReaderEachReadContinuousPcm)
{
    const std::string ogg = EncodeOgg(Tone(44100, 2), 2, 44100);
    auto reader = Reader(ogg);
    ASSERT_NE(reader, nullptr);
    // Both states share one reader, so a read has to continue from its own state's position and
    // not from where the other left the decoder. Four turns of 4000 bytes make 4000 frames per
    // state, with the second covering frames 20000 to 23999.
    cSoundReadState first, second;
    reader->Rewind(first);
    reader->Rewind(second);
    reader->SeekToFrame(second, 20000);
    std::string a, b;
    for (int i = 0; i < 4; ++i) {
        a += ReadBytes(*reader, first, 4000);
        b += ReadBytes(*reader, second, 4000);
    }
    EXPECT_EQ(a, DecodeDirectly(ogg, 0, 16000));
    EXPECT_EQ(b, DecodeDirectly(ogg, 20000, 16000));
}

TEST_F(SoundReaders, ALoopedOggReadWrapsAndAPlainOneEnds)
{
    const std::string ogg = EncodeOgg(Tone(4410, 1), 1, 44100);
    auto reader = Reader(ogg);
    ASSERT_NE(reader, nullptr);
    const std::string whole = DecodeDirectly(ogg, 0, 4410 * 2);
    ASSERT_EQ(whole.size(), 4410u * 2);
    cSoundReadState looped;
    looped.m_loop = true;
    reader->Rewind(looped);
    reader->SeekToFrame(looped, 4000);
    // Mono frames take 2 bytes. Of the 1000 frames requested, 410 remain after frame 4000 and the
    // other 590 come from the start, with no gap or repeat at the seam.
    EXPECT_EQ(ReadBytes(*reader, looped, 1000 * 2), whole.substr(4000 * 2) + whole.substr(0, 590 * 2));

    cSoundReadState plain;
    reader->Rewind(plain);
    reader->SeekToFrame(plain, 4000);
    EXPECT_EQ(ReadBytes(*reader, plain, 1000 * 2), whole.substr(4000 * 2));
    EXPECT_TRUE(plain.m_endReached);
    EXPECT_EQ(ReadBytes(*reader, plain, 1000 * 2), "");
}

TEST_F(SoundReaders, OggStreamsInAFormatNoChannelCanPlayAreRefused)
{
    std::string reason;
    EXPECT_EQ(Reader(EncodeOgg(Tone(4410, 3), 3, 44100), &reason), nullptr);
    EXPECT_NE(reason.find("1 or 2 channels"), std::string::npos) << reason;
    // Two chained links of different channel counts would decode the second as noise.
    const std::string chained = EncodeOgg(Tone(4410, 2), 2, 44100) + EncodeOgg(Tone(4410, 1), 1, 44100, 0.3f, 2);
    EXPECT_EQ(Reader(chained, &reason), nullptr);
    EXPECT_NE(reason.find("chained"), std::string::npos) << reason;
}

// vorbisfile refuses a chain whose later link has a header libvorbis cannot take, and loses
// inside ov_open_callbacks what it had read of the links before (8 bytes to some 28 KB here);
// under LeakSanitizer these two fail at exit unless that loss is kept out of the report.
TEST_F(SoundReaders, ChainsWithADamagedLaterLinkAreRefused)
{
    const auto breakHeader = [](int which) {
        // The edit is called with a header's index: 0 is identification, 1 comment, 2 setup. Byte
        // 0 is the packet type, so byte 1 is the first letter of the signature. The number is
        // captured by value because the returned lambda outlives this call.
        return [which](int index, std::string& packet) {
            if (index == which)
                packet[1] = 'x'; // "vorbis" no more
        };
    };
    // Links share channel count and rate and differ in serial number, so the damaged header is the
    // sole cause for refusal. Leaving broken at -1 passes an empty edit and gives an intact link.
    const auto link = [&](uint32_t serial, int broken = -1) {
        return EncodeOgg(Tone(4410, 1), 1, 22050, 0.3f, serial, broken >= 0 ? breakHeader(broken) : tHeaderEdit());
    };
    struct cCase {
        const char* name;
        std::string bytes;
    };
    const cCase cases[] = {
        {"second link's setup header", link(1) + link(2, 2)},
        {"third link's identification header", link(1) + link(2) + link(3, 0)},
    };
    for (const cCase& c : cases) {
        std::string reason;
        EXPECT_EQ(Reader(c.bytes, &reason), nullptr) << c.name;
        EXPECT_FALSE(reason.empty()) << c.name;
    }
    // Whole, the same links read.
    EXPECT_NE(Reader(link(1) + link(2) + link(3)), nullptr);
}

TEST_F(SoundReaders, TheRegistryListsEachCreatorOnceOggFirst)
{
    GetSoundManager();
    cSoundFormatRegistry* registry = GetSoundFormatRegistry();
    // GetSoundManager has already registered this creator, so adding it again must leave both the
    // count and the order as they were.
    registry->AddCreator(CreateWavReader);
    ASSERT_EQ(registry->GetCreators().size(), 2u);
    EXPECT_EQ(registry->GetCreators()[0], &CreateOggReader);
    EXPECT_EQ(registry->GetCreators()[1], &CreateWavReader);
}

} // namespace
