// Channels on the loopback device with a manual clock: fades step by step, the rendered
// level, resuming where play stopped, and activation.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/sound/sound_channel.h"
#include "tests/engine/sound/sound_test_support.h"

namespace {

constexpr double kTick = 0.25;

// Left sample of the stereo mix at `frame`.
int Left(const std::vector<int16_t>& mix, size_t frame)
{
    return mix[frame * 2];
}

double MeanAbsLeft(const std::vector<int16_t>& mix, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t frame = from; frame < to; ++frame)
        sum += std::abs(Left(mix, frame));
    return sum / static_cast<double>(to - from);
}

class SoundChannels : public cLoopbackTest {
protected:
    void TearDown() override
    {
        ReleaseResourceHandle(&m_sound);
        cLoopbackTest::TearDown();
    }

    // A started channel of a second of constant level at 44100 Hz (looped).
    cSoundChannel* Started(float fadeIn, const std::string& bytes = ConstantWav(44100, 1.0, 8000))
    {
        m_sound = AddSound("level", bytes);
        cSoundChannel* channel = GetSoundManager()->CreateChannel(m_sound, false);
        EXPECT_NE(channel, nullptr);
        channel->SetLoop(true);
        channel->Restart(fadeIn);
        return channel;
    }

    // The gain after each of `ticks` ticks.
    std::vector<float> Gains(cSoundChannel* channel, int ticks)
    {
        std::vector<float> gains;
        for (int i = 0; i < ticks; ++i) {
            m_device.Advance(kTick);
            gains.push_back(channel->GetGain());
        }
        return gains;
    }

    cResourceHandle m_sound;
};

void ExpectGains(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "tick " << i + 1;
}

TEST_F(SoundChannels, FadesStepLinearlyAndReverseFromTheLevelReached)
{
    cSoundChannel* channel = Started(1.0f);
    EXPECT_EQ(channel->GetState(), cSoundChannel::kStateFadingIn);
    EXPECT_EQ(channel->GetGain(), 0.0f);
    ExpectGains(Gains(channel, 4), {0.25f, 0.5f, 0.75f, 1.0f});
    Gains(channel, 1);
    EXPECT_EQ(channel->GetState(), cSoundChannel::kStatePlaying);

    // Stop(1.0) halfway through a fade-in: out from 0.5 over what is left.
    channel->Restart(1.0f);
    Gains(channel, 2);
    channel->Stop(1.0f);
    EXPECT_EQ(channel->GetState(), cSoundChannel::kStateFadingOut);
    ExpectGains(Gains(channel, 2), {0.25f, 0.0f});
    Gains(channel, 1);
    EXPECT_EQ(channel->GetState(), cSoundChannel::kStateStopped);

    // Play(2.0) half a second into a 2-second fade-out: back in from 0.75 in 0.5 s.
    channel->Restart(0.0f);
    EXPECT_EQ(channel->GetState(), cSoundChannel::kStatePlaying);
    channel->Stop(2.0f);
    ExpectGains(Gains(channel, 2), {0.875f, 0.75f});
    channel->Play(2.0f);
    EXPECT_EQ(channel->GetState(), cSoundChannel::kStateFadingIn);
    ExpectGains(Gains(channel, 2), {0.875f, 1.0f});

    // Stop(0.5) while fading out stops at once.
    channel->Stop(1.0f);
    channel->Stop(0.5f);
    EXPECT_EQ(channel->GetState(), cSoundChannel::kStateStopped);
    GetSoundManager()->ReleaseChannel(channel);
}

TEST_F(SoundChannels, TheRenderedLevelIsTheGainTimesTheSource)
{
    for (float volume : {1.0f, 0.5f, 0.2f}) {
        cSoundChannel* channel = Started(0.0f);
        channel->SetVolume(volume);
        const std::vector<int16_t> mix = m_device.Advance(0.1, false);
        const size_t frames = mix.size() / 2;
        // After the first few milliseconds of the gain's ramp.
        EXPECT_NEAR(MeanAbsLeft(mix, frames - 441, frames), 8000.0 * volume, 80.0 * volume) << volume;
        GetSoundManager()->ReleaseChannel(channel);
    }
}

TEST_F(SoundChannels, PlayOnANewChannelDoesNothing)
{
    m_sound = AddSound("level", ConstantWav(44100, 1.0, 8000));
    cSoundChannel* channel = GetSoundManager()->CreateChannel(m_sound, false);
    channel->Play(0.0f);
    EXPECT_EQ(channel->GetState(), cSoundChannel::kStateNew);
    EXPECT_FALSE(channel->IsPlaying());
    EXPECT_FALSE(channel->IsStopped());
    GetSoundManager()->ReleaseChannel(channel);
}

// A 3-second looped WAV whose left channel counts frames (modulo 16384, kept clear of the
// output limiter); its frame is recovered near an expected one.
class SoundResume : public SoundChannels {
protected:
    static constexpr uint32_t kLength = 3 * 44100;

    void SetUp() override
    {
        SoundChannels::SetUp();
        m_channel = Started(0.0f, StereoWav(44100, kLength, [](uint32_t frame, int channel) {
                                return static_cast<int16_t>(channel == 0 ? frame % 16384 : 0);
                            }));
    }

    static int64_t FrameNear(int value, int64_t expected)
    {
        const int64_t base = expected - expected % 16384;
        int64_t best = base + value;
        for (int64_t candidate : {base + value - 16384, base + value + 16384})
            if (std::llabs(candidate - expected) < std::llabs(best - expected))
                best = candidate;
        return best;
    }

    // The frame the mix plays `frames` into the next render, with the frame expected there.
    int64_t FramePlayed(const std::vector<int16_t>& mix, size_t at, int64_t expected)
    {
        return FrameNear(Left(mix, at), expected);
    }

    // Stop(0) and Play(0) right after the frame `last` was played: play goes on with the next.
    void ExpectResumeAfter(int64_t last)
    {
        m_channel->Stop(0.0f);
        m_channel->Play(0.0f);
        std::vector<int16_t> after = m_device.Advance(0.1, false);
        const int64_t first = FramePlayed(after, 200, last + 201);
        EXPECT_NEAR(first - 200, last + 1, 2) << "stopped at " << last;
        GetSoundManager()->ReleaseChannel(m_channel);
    }

    cSoundChannel* m_channel = nullptr;
};

TEST_F(SoundResume, StopAndPlayResumeAtTheStoppedFrameWithAProcessedBufferStillQueued)
{
    for (int i = 0; i < 3; ++i)
        m_device.Advance(kTick);
    // No tick between 0.75 s and the stop: the first second's buffer is processed but queued.
    std::vector<int16_t> before = m_device.Advance(0.5, false);
    ExpectResumeAfter(FramePlayed(before, before.size() / 2 - 1, 55124));
}

TEST_F(SoundResume, StopAndPlayResumeInsideTheLoopAfterItWrapped)
{
    for (int i = 0; i < 16; ++i)
        m_device.Advance(kTick);
    std::vector<int16_t> before = m_device.Render(1);
    const int64_t last = FramePlayed(before, 0, 44100);
    EXPECT_NEAR(last, 44100, 60);
    ExpectResumeAfter(last);
}

TEST_F(SoundChannels, DeactivationFreezesChannelsAndFadesUntilReactivation)
{
    cSoundChannel* channel = Started(1.0f);
    Gains(channel, 2);
    GetSoundManager()->OnActivate(false);
    EXPECT_TRUE(channel->IsPaused());
    const std::vector<int16_t> silent = m_device.Advance(0.5);
    EXPECT_LT(MeanAbsLeft(silent, silent.size() / 4, silent.size() / 2), 2.0);
    Gains(channel, 3);
    EXPECT_EQ(channel->GetGain(), 0.5f);
    GetSoundManager()->OnActivate(true);
    EXPECT_FALSE(channel->IsPaused());
    ExpectGains(Gains(channel, 2), {0.75f, 1.0f});
    const std::vector<int16_t> playing = m_device.Advance(0.1, false);
    EXPECT_GT(MeanAbsLeft(playing, playing.size() / 4, playing.size() / 2), 7000.0);
    GetSoundManager()->ReleaseChannel(channel);
}

TEST_F(SoundChannels, AnEmptySoundEndsAtItsFirstTickWithoutDividingByZero)
{
    m_sound = AddSound("empty", sound_builder::Wav(sound_builder::cFmt(), ""));
    cSoundChannel* channel = GetSoundManager()->CreateChannel(m_sound, false);
    ASSERT_NE(channel, nullptr);
    channel->SetLoop(true);
    channel->Restart(1.0f);
    EXPECT_TRUE(channel->IsPlaying());
    m_device.Advance(kTick);
    EXPECT_TRUE(channel->IsStopped());
    EXPECT_EQ(channel->GetPlaybackPosition(), 0.0f);
    GetSoundManager()->ReleaseChannel(channel);
}

TEST_F(SoundChannels, APlainSoundStopsOnceItsLastBufferHasPlayed)
{
    m_sound = AddSound("short", ConstantWav(44100, 1.5, 8000));
    cSoundChannel* channel = GetSoundManager()->CreateChannel(m_sound, false);
    channel->Restart(0.0f);
    for (int i = 0; i < 5; ++i)
        m_device.Advance(kTick);
    EXPECT_TRUE(channel->IsPlaying());
    EXPECT_NEAR(channel->GetPlaybackPosition(), 1.25f, 0.01f);
    m_device.Advance(kTick);
    EXPECT_TRUE(channel->IsStopped());
    // The clock ends at the sound's end, not a whole second after it.
    EXPECT_NEAR(channel->GetPlaybackPosition(), 1.5f, 0.01f);
    GetSoundManager()->ReleaseChannel(channel);
}

} // namespace

namespace {

// A reader that keeps its whole PCM in memory: one second of constant stereo level.
class cMemoryReader : public cSoundFormatReader {
public:
    cMemoryReader()
    {
        const char* reason = nullptr;
        MakePcmFormat(2, 16, 44100, m_format, reason);
        const std::string pcm = sound_builder::Bytes(sound_builder::Samples16(44100, 2, [](uint32_t, int) {
            return int16_t(5000);
        }));
        m_memoryBlock.assign(pcm.begin(), pcm.end());
    }
    float GetLength() override { return 1.0f; }
    uint32_t GetDataSize() override { return static_cast<uint32_t>(m_memoryBlock.size()); }
    const WAVEFORMATEX* GetFormat() override { return &m_format; }
    void SeekStream(uint32_t) override {}
    int Read(cSoundReadState&, void*, int) override { return 0; }

private:
    alignas(4) WAVEFORMATEX m_format;
};

class cMemorySound : public cSoundResource {
public:
    using cSoundResource::cSoundResource;
    bool Load() override
    {
        m_reader = new cMemoryReader();
        return true;
    }
};

TEST_F(SoundChannels, AReaderWithItsPcmInMemoryPlaysFromOneBuffer)
{
    GetSoundManager();
    m_sounds.push_back(std::make_unique<cMemorySound>("memory", cResourceLocation()));
    m_sounds.back()->Register();
    m_sound.AssignSoundString("memory");
    cSoundChannel* channel = GetSoundManager()->CreateChannel(m_sound, false);
    ASSERT_NE(channel, nullptr);
    channel->Restart(0.0f);
    std::vector<int16_t> mix = m_device.Advance(0.5);
    EXPECT_NEAR(MeanAbsLeft(mix, mix.size() / 4, mix.size() / 2), 5000.0, 50.0);
    EXPECT_NEAR(channel->GetPlaybackPosition(), 0.5f, 0.01f);
    // Stopped and played again: on from the same frame.
    channel->Stop(0.0f);
    channel->Play(0.0f);
    EXPECT_NEAR(channel->GetPlaybackPosition(), 0.5f, 0.01f);
    m_device.Advance(0.25);
    EXPECT_TRUE(channel->IsPlaying());
    m_device.Advance(0.5);
    EXPECT_TRUE(channel->IsStopped());
    // Looped, the source wraps by itself.
    channel->SetLoop(true);
    channel->Restart(0.0f);
    for (int i = 0; i < 6; ++i)
        m_device.Advance(kTick);
    EXPECT_TRUE(channel->IsPlaying());
    EXPECT_NEAR(channel->GetPlaybackPosition(), 0.5f, 0.01f);
    GetSoundManager()->ReleaseChannel(channel);
}

} // namespace
