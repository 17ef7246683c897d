// The sound manager: category volumes and their settings, the "sound" resource type from
// folders and packs, the source records the device hands out, and the exit order.
#include <gtest/gtest.h>
#include <zlib.h>

#include "engine/core/files.h"
#include "engine/core/win32_application.h"
#include "engine/resources/resource_file.h"
#include "engine/sound/sound_impl.h"
#include "tests/engine/sound/sound_test_support.h"
#include "tests/support/byte_builder.h"

namespace {

using namespace sound_builder;

// The wave is square: 50 frames at 6000, then 50 at -6000, so 220.5 Hz, the same on both channels.
// Its mean absolute level is 6000, which leaves wide room above the 2000 that the level checks ask
// for.
std::string Tone(double seconds)
{
    return StereoWav(22050, static_cast<uint32_t>(seconds * 22050), [](uint32_t frame, int) {
        return static_cast<int16_t>(frame % 100 < 50 ? 6000 : -6000);
    });
}

// Same wave as Tone, encoded from interleaved samples. The frame count, the 2 channels and the
// rate must match between Samples16 and EncodeOgg, or the sound would change length or pitch.
std::string ToneOgg(double seconds)
{
    return EncodeOgg(Samples16(static_cast<uint32_t>(seconds * 22050), 2,
                               [](uint32_t frame, int) { return static_cast<int16_t>(frame % 100 < 50 ? 6000 : -6000); }),
                     2, 22050);
}

std::string Setting(const char* key)
{
    std::string text;
    GetSettings()->GetValue(key, text);
    return text;
}

using SoundVolumes = cSoundTest;

// A percent is cut, not rounded. As a float 0.7 lies just under 0.7, so a hundred times it falls
// just short of 70 and gives 69; 0.69 likewise gives 68, while 0.68 lies just above and stays 68.
// Text that is no number counts as 0.
TEST_F(SoundVolumes, SettingsBecomeWholePercentsTruncated)
{
    const struct {
        const char* text;
        float volume;
    } cases[] = {{"0.7", 0.69f}, {"0.69", 0.68f}, {"0.68", 0.68f}, {"0.5", 0.5f}, {"1", 1.0f}, {"oops", 0.0f}};
    // The settings are written before the manager is built, because its start-up reading is what
    // is tested. It is destroyed at the end of each round so that the next case starts from a new
    // one.
    for (const auto& c : cases) {
        GetSettings()->SetValue("sound_volume", c.text);
        GetSettings()->SetValue("music_volume", c.text);
        cSoundManager* manager = GetSoundManager();
        EXPECT_FLOAT_EQ(manager->GetCategoryVolume(false), c.volume) << c.text;
        EXPECT_FLOAT_EQ(manager->GetCategoryVolume(true), c.volume) << c.text;
        SingletoneBase::Destroy(manager);
    }
    // What the settings file then stores, and what it gives at the next start.
    GetSettings()->SetValue("sound_volume", "0.7");
    // Building the manager is enough to write the cut value back to the settings.
    GetSoundManager();
    EXPECT_EQ(Setting("sound_volume"), "0.690000");
    SingletoneBase::Destroy(GetSoundManager());
    EXPECT_EQ(Setting("sound_volume"), "0.690000");
    // The stored 0.69 is cut again at the next start, so 0.7 becomes 0.69 and then 0.68. There it
    // settles, as the 0.68 case above shows.
    EXPECT_FLOAT_EQ(GetSoundManager()->GetSoundVolume(), 0.68f);
    const auto& saved = GetSettings()->GetSavedKeys();
    EXPECT_NE(std::find(saved.begin(), saved.end(), "sound_volume"), saved.end());
    EXPECT_NE(std::find(saved.begin(), saved.end(), "music_volume"), saved.end());
}

class SoundVolumeChanges : public cLoopbackTest {
protected:
    // The handle is a fixture member and would otherwise live on until after the base's TearDown,
    // so it is let go first.
    void TearDown() override
    {
        ReleaseResourceHandle(&m_sound);
        cLoopbackTest::TearDown();
    }
    cResourceHandle m_sound;
};

// A channel's gain is its own volume times its fade times its category's volume. Still channels
// are recomputed as the setting is written; a fading one picks up the new volume when the next
// tick computes its gain.
TEST_F(SoundVolumeChanges, WritingTheSettingChangesStillChannelsAtOnceAndFadingOnesAtTheirNextStep)
{
    m_sound = AddSound("tone", Tone(2.0));
    cSoundManager* manager = GetSoundManager();
    cSoundChannel* still = manager->CreateChannel(m_sound, false);
    cSoundChannel* fading = manager->CreateChannel(m_sound, false);
    cSoundChannel* music = manager->CreateChannel(m_sound, true);
    still->SetVolume(0.8f);
    still->Restart(0.0f);
    fading->Restart(1.0f);
    music->Restart(0.0f);
    // A quarter of the one-second fade: gain 0.25 at full category volume.
    m_device.Advance(0.25);
    EXPECT_FLOAT_EQ(fading->GetGain(), 0.25f);

    GetSettings()->SetValue("sound_volume", "0.5");
    EXPECT_FLOAT_EQ(manager->GetSoundVolume(), 0.5f);
    // 0.8 of its own times the category's 0.5.
    EXPECT_FLOAT_EQ(still->GetGain(), 0.4f);
    // Still the gain of the last tick; rescaling at once would have given 0.125. The 0.25 after
    // the next tick is a new value that happens to be equal.
    EXPECT_FLOAT_EQ(fading->GetGain(), 0.25f);
    EXPECT_FLOAT_EQ(music->GetGain(), 1.0f);
    m_device.Advance(0.25);
    EXPECT_FLOAT_EQ(fading->GetGain(), 0.25f); // 0.5 of the fade at half volume

    // The value held changes nothing: a channel's own gain set by hand stays.
    still->SetVolume(0.8f);
    // Other text, same number: the manager compares by value, so 0.8 times 0.5 stands.
    GetSettings()->SetValue("sound_volume", "0.500000");
    EXPECT_FLOAT_EQ(still->GetGain(), 0.4f);
    // Only the music channel follows the music setting; the effect beside it keeps its 0.4.
    GetSettings()->SetValue("music_volume", "0.25");
    EXPECT_FLOAT_EQ(music->GetGain(), 0.25f);
    EXPECT_FLOAT_EQ(still->GetGain(), 0.4f);
    for (cSoundChannel* channel : {still, fading, music})
        manager->ReleaseChannel(channel);
}

// Format, rate and block size must come from channels, bits and rate. The header's bytes per
// second is tried as zero, as the largest 32-bit value, and as 88201, which is no whole number of
// 4-byte frames.
TEST_F(SoundVolumeChanges, SourcesAreSetUpFromTheDerivedFormat)
{
    // 16-bit stereo 22050 Hz whatever the header claims a second takes.
    for (uint32_t stored : {0u, 0xFFFFFFFFu, 88201u}) {
        cFmt fmt;
        fmt.rate = 22050;
        fmt.bytesPerSecond = stored;
        // The comma expression builds the sound manager before the registry is asked for a reader;
        // its value is discarded.
        auto reader = std::unique_ptr<cSoundFormatReader>(
            (GetSoundManager(), GetSoundFormatRegistry()->CreateReader(MemoryOf(Wav(fmt, std::string(400, '\0'))))));
        ASSERT_NE(reader, nullptr);
        cSoundImpl& device = GetSoundManager()->GetDevice();
        cAlSource* record = device.AcquireSource(reader.get());
        ASSERT_NE(record, nullptr);
        // AL_FORMAT_STEREO16.
        EXPECT_EQ(record->m_format, 0x1103) << stored;
        EXPECT_EQ(record->m_frequency, 22050) << stored;
        // One second per block: 22050 frames of 2 channels of 2 bytes are 88200 bytes. The data is
        // only 400 bytes long, so the size doesn't depend on it either.
        for (const auto& block : record->m_blocks)
            EXPECT_EQ(block.size(), 88200u) << stored;
        EXPECT_TRUE(alIsSource(record->m_source));
        // Handed back while its reader is still alive, and before the next round takes a source.
        device.ReturnSource(record);
    }
    cFmt mono8;
    mono8.channels = 1;
    mono8.bits = 8;
    auto reader = std::unique_ptr<cSoundFormatReader>(
        GetSoundFormatRegistry()->CreateReader(MemoryOf(Wav(mono8, std::string(400, '\0')))));
    cAlSource* record = GetSoundManager()->GetDevice().AcquireSource(reader.get());
    ASSERT_NE(record, nullptr);
    // AL_FORMAT_MONO8, the other end of the range of formats.
    EXPECT_EQ(record->m_format, 0x1100);
    GetSoundManager()->GetDevice().ReturnSource(record);
}

// ---- the resource type ----------------------------------------------------------------------

class SoundResources : public cLoopbackTest {
protected:
    void TearDown() override
    {
        // Every handle given out by Handle is let go here, before the base tears down the rest.
        for (cResourceHandle& handle : m_handles)
            ReleaseResourceHandle(&handle);
        cLoopbackTest::TearDown();
    }

    // The reference points into a vector, so the next call may move the handles and leave it
    // dangling. Use it up before asking for another.
    cResourceHandle& Handle(const std::string& name)
    {
        m_handles.emplace_back();
        m_handles.back().AssignSoundString(name);
        return m_handles.back();
    }

    // Plays the sound on a new channel for 0.1 s; the mean level of the mix.
    double PlayedLevel(const cResourceHandle& sound)
    {
        cSoundChannel* channel = GetSoundManager()->CreateChannel(sound, false);
        // A negative level fails every "greater than" check, so a sound that can't be played shows
        // as a failed expectation and not as a crash.
        if (channel == nullptr)
            return -1.0;
        channel->Restart(0.0f);
        const std::vector<int16_t> mix = m_device.Advance(0.1, false);
        GetSoundManager()->ReleaseChannel(channel);
        double sum = 0.0;
        // Absolute values, because the halves of the wave above and below zero would cancel out in
        // a plain sum.
        for (int16_t sample : mix)
            sum += std::abs(sample);
        return sum / static_cast<double>(mix.size());
    }

    std::string EnginePath(const std::string& relative) const { return m_dir.EnginePath() + "\\" + relative; }

    std::vector<cResourceHandle> m_handles;
};

// Whether a file is a sound and whether it can be played are settled apart: the VAG file gets a
// handle and a cSoundResource like the others, and fails only when a channel is asked for.
TEST_F(SoundResources, OggWavAndVagFilesAreSoundsAndTheVagOneDoesNotLoad)
{
    // Called only for its effect: the manager exists before the folder is mounted.
    GetSoundManager();
    m_dir.WriteFile("sounds/a.ogg", ToneOgg(0.5));
    m_dir.WriteFile("sounds/b.wav", Tone(0.5));
    m_dir.WriteFile("sounds/c.vag", "VAGp and its ADPCM");
    Mount(EnginePath("sounds"));
    for (const char* name : {"a", "b", "c"}) {
        cResourceHandle& sound = Handle(name);
        ASSERT_TRUE(sound) << name;
        EXPECT_STREQ(sound->GetTypeName(), "sound");
        EXPECT_NE(dynamic_cast<cSoundResource*>(sound.Get()), nullptr) << name;
    }
    EXPECT_GT(PlayedLevel(Handle("a")), 2000.0);
    EXPECT_GT(PlayedLevel(Handle("b")), 2000.0);
    EXPECT_EQ(GetSoundManager()->CreateChannel(Handle("c"), false), nullptr);
    EXPECT_EQ(m_log.Count("Sound \"c\" cannot be played: neither a PCM WAV nor an Ogg Vorbis file"), 1u);
    // Counts the shorter text as well, so a complaint about "a" or "b" would show up here.
    EXPECT_EQ(m_log.Count("cannot be played"), 1u);
}

TEST_F(SoundResources, APackStoresSoundsRawAndTheyPlayFromIt)
{
    GetSoundManager();
    m_dir.WriteFile("sounds/a.ogg", ToneOgg(0.5));
    m_dir.WriteFile("sounds/b.wav", Tone(0.5));
    Mount(EnginePath("sounds"));
    {
        // The inner block ends the stream's life, so the pack is closed before it is mounted
        // below.
        cFileStream pack(EnginePath("sounds.pak"), 0, 6, 2);
        ASSERT_TRUE(GetResourceManager()->BuildResourceFile(EnginePath("sounds"), pack, 0));
    }
    // With the folder gone from the resource manager and from the fixture's list, "a" and "b" can
    // be found only in the pack.
    GetResourceManager()->RemoveResourceFile(EnginePath("sounds"));
    m_mounts.clear();
    Mount(EnginePath("sounds.pak"));
    for (const char* name : {"a", "b"}) {
        cResourceHandle& sound = Handle(name);
        ASSERT_TRUE(sound) << name;
        // An empty method name means the bytes are stored as they are.
        EXPECT_EQ(sound->GetLocation().GetMethod(), "") << name;
        EXPECT_GT(PlayedLevel(sound), 2000.0) << name;
    }
}

TEST_F(SoundResources, AZlibSoundEntryOfAHandBuiltPackLoadsThroughMemory)
{
    GetSoundManager();
    const std::string wav = Tone(0.5);
    // compressBound gives the worst case for the buffer; compress then sets packed to the size
    // really used, and the resize cuts off the unused tail.
    uLongf packed = compressBound(wav.size());
    std::string block(packed, '\0');
    compress(reinterpret_cast<Bytef*>(block.data()), &packed, reinterpret_cast<const Bytef*>(wav.data()), wav.size());
    block.resize(packed);
    std::string entry;
    // A compressed entry opens with its unpacked size in four bytes, ahead of the zlib stream.
    byte_builder::Put32(entry, static_cast<uint32_t>(wav.size()));
    entry += block;

    // The pack format's tables: tag, directory method and size, methods, types, names,
    // then the entry table (offset, size, type, name, method) and the blocks.
    auto strings = [](std::initializer_list<std::string> list) {
        std::string out;
        byte_builder::Put32(out, static_cast<uint32_t>(list.size()));
        for (const std::string& text : list) {
            byte_builder::Put32(out, static_cast<uint32_t>(text.size()));
            out += text;
        }
        return out;
    };
    // Entries refer to these tables by index: method 0 is the empty name, method 1 is "Zlib", and
    // the only type and the only name are both 0.
    const std::string directory = strings({"", "Zlib"}) + strings({"sound"}) + strings({"zipped"});
    std::string pack = "RDFZ";
    byte_builder::Put32(pack, 0); // stored directory: empty method name
    byte_builder::Put32(pack, static_cast<uint32_t>(directory.size()));
    pack += directory;
    byte_builder::Put32(pack, 1);
    // The block starts right after this entry's five 4-byte fields, hence the 20. The size is
    // taken before the offset itself is appended, and after the entry count, so the order of these
    // writes matters.
    byte_builder::Put32(pack, static_cast<uint32_t>(pack.size() + 20));
    byte_builder::Put32(pack, static_cast<uint32_t>(entry.size()));
    byte_builder::Put32(pack, 0);
    byte_builder::Put32(pack, 0);
    // Method 1, "Zlib"; the two zeros before it are the type and the name.
    byte_builder::Put32(pack, 1);
    pack += entry;
    m_dir.WriteFile("zipped.pak", pack);
    Mount(EnginePath("zipped.pak"));

    cResourceHandle& sound = Handle("zipped");
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->GetLocation().GetMethod(), "Zlib");
    auto* resource = dynamic_cast<cSoundResource*>(sound.Get());
    ASSERT_NE(resource, nullptr);
    ASSERT_NE(resource->GetSoundReader(), nullptr);
    // The reader sees the unpacked file: its data is all but the 44 bytes of header (12 of RIFF,
    // 24 of fmt, 8 in front of the data), here 11025 frames of 4 bytes.
    EXPECT_EQ(resource->GetSoundReader()->GetDataSize(), wav.size() - 44);
    EXPECT_GT(PlayedLevel(sound), 2000.0);
}

// ---- exit order -----------------------------------------------------------------------------

// The sound manager built before anything else creates the resource manager itself: the
// channels it deletes at exit must still find their readers. Runs in a child process,
// which builds everything afresh.
TEST(SoundExitOrder, ChannelsGoBeforeTheResourcesTheyReadWhateverCameFirst)
{
    // The "threadsafe" style starts the test program again for the child. A plain fork would
    // inherit the singletons that earlier tests in this process had built, and the order under
    // test would be lost.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A crash during DestroyAll ends the child by a signal and fails the exit code check. The
    // handle's inner block closes first, so at that point the music channel, still fading in, is
    // what uses the theme.
    EXPECT_EXIT(
        {
            cTempDir dir;
            cLoopbackSound device;
            // As at start-up: settings and application first, then sound before resources.
            GetSettings()->SetValue("music_volume", "1");
            GetApplication();
            GetSoundManager();
            dir.WriteFile("music/theme.wav", Tone(2.0));
            GetResourceManager()->AddResourceFile(dir.EnginePath() + "\\music");
            {
                cResourceHandle theme;
                theme.AssignSoundString("theme");
                GetSoundPlayer()->PlayMusic(theme, 3.0f, 1.0f);
                device.Advance(0.25);
            }
            SingletoneBase::DestroyAll();
            std::exit(GetSoundPlayer() != nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
