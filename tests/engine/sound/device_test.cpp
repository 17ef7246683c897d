// The device states: openal-soft's null device and its source limit, no device at all, and
// the wave-file device that records what was played. The last two need an environment of
// their own (openal-soft reads it once per process): their own ctest entries set it, and
// they skip anywhere else.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/sound/sound_channel.h"
#include "tests/engine/sound/sound_test_support.h"
#include "tests/support/byte_builder.h"
#include "tests/support/hang_guard.h"

namespace {

// A manual clock on whatever device the environment selects.
class cManualTicks {
public:
    cManualTicks()
    {
        cSoundManagerOptions options;
        options.m_streamingThread = false;
        std::shared_ptr<double> now = m_now;
        options.m_clock = [now] { return *now; };
        cSoundManager::SetOptions(options);
    }
    void Tick(double seconds)
    {
        *m_now += seconds;
        GetSoundManager()->Tick();
    }

private:
    std::shared_ptr<double> m_now = std::make_shared<double>(0.0);
};

class SoundDevices : public cSoundTest {
protected:
    void TearDown() override
    {
        ReleaseResourceHandle(&m_sound);
        cSoundTest::TearDown();
    }
    cResourceHandle m_sound;
};

using SoundNullDevice = SoundDevices;

TEST_F(SoundNullDevice, ThePoolHoldsTheDevicesSourcesAndTheNextSoundEndsAtTheTick)
{
    cManualTicks ticks;
    m_sound = AddSound("click", ConstantWav(22050, 1.0, 1000));
    ASSERT_TRUE(GetSoundManager()->IsDeviceOpen());
    EXPECT_EQ(GetSoundManager()->GetDevice().GetPoolSize(), 256u);
    cSoundPlayer* player = GetSoundPlayer();
    for (int i = 0; i < 257; ++i)
        player->PlaySound(m_sound, true, 0.0f, 1.0f);
    EXPECT_EQ(GetSoundManager()->GetDevice().GetPoolSize(), 0u);
    ASSERT_EQ(player->GetEffects().size(), 257u);
    cSoundChannel* last = player->GetEffects().back();
    EXPECT_TRUE(last->IsPlaying());
    player->Update();
    EXPECT_EQ(player->GetEffects().size(), 257u);
    ticks.Tick(0.2);
    EXPECT_TRUE(last->IsStopped());
    EXPECT_FALSE(player->GetEffects().front()->IsStopped());
    player->Update();
    EXPECT_EQ(player->GetEffects().size(), 256u);
    player->StopAllSounds();
    EXPECT_EQ(GetSoundManager()->GetDevice().GetPoolSize(), 256u);
    EXPECT_TRUE(m_log.Lines().empty()) << m_log.Lines().front();
}

TEST_F(SoundNullDevice, TheStreamingThreadTicksByItself)
{
    m_sound = AddSound("click", ConstantWav(22050, 1.0, 1000));
    cSoundPlayer* player = GetSoundPlayer();
    player->PlaySound(m_sound, false, 0.3f, 1.0f);
    cSoundChannel* channel = player->GetEffects().at(0);
    // However long the machine takes: the fade ends at a tick of the thread's own.
    WaitUntil([channel] { return channel->GetState() != cSoundChannel::kStateFadingIn; }, "the fade in's end",
              [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    EXPECT_EQ(channel->GetState(), cSoundChannel::kStatePlaying);
    EXPECT_FLOAT_EQ(channel->GetGain(), 1.0f);
}

using SoundNoDevice = SoundDevices;

TEST_F(SoundNoDevice, StartUpGoesOnAndEveryPlayEndsAtItsNextTick)
{
    if (std::getenv("CURIO_SOUND_NO_DEVICE") == nullptr)
        GTEST_SKIP() << "runs as the ctest entry SoundNoDevice";
    cManualTicks ticks;
    m_sound = AddSound("click", ConstantWav(22050, 1.0, 1000));
    cSoundManager* manager = GetSoundManager();
    EXPECT_FALSE(manager->IsDeviceOpen());
    EXPECT_EQ(m_log.Count("cSoundImpl: Error!! Unable Initialize sound device!"), 1u);
    EXPECT_EQ(m_log.Lines().size(), 1u);
    cSoundPlayer* player = GetSoundPlayer();
    player->PlaySound(m_sound, true, 0.0f, 1.0f);
    player->PlayMusic(m_sound, 1.0f, 1.0f);
    EXPECT_TRUE(player->IsSoundPlaying(m_sound));
    EXPECT_TRUE(player->IsAnyMusicPlaying());
    ticks.Tick(0.2);
    EXPECT_FALSE(player->IsSoundPlaying(m_sound));
    EXPECT_TRUE(player->IsMusicStopped());
    player->Update();
    EXPECT_TRUE(player->GetEffects().empty());
    EXPECT_EQ(m_log.Lines().size(), 1u);
}

// The chunks of the wave device's file: its fmt is the 40-byte extensible kind.
struct cRecordedWav {
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    std::vector<int16_t> samples;
};

bool ParseRecording(const std::string& bytes, cRecordedWav& out)
{
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    size_t at = 12;
    bool data = false;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = byte_builder::Get32(bytes, at + 4);
        const size_t body = at + 8;
        if (id == "fmt " && size >= 16) {
            out.channels = static_cast<uint16_t>(byte_builder::Get32(bytes, body) >> 16);
            out.rate = byte_builder::Get32(bytes, body + 4);
            out.bits = static_cast<uint16_t>(byte_builder::Get32(bytes, body + 12) >> 16);
        } else if (id == "data") {
            const size_t end = std::min(bytes.size(), body + size);
            for (size_t i = body; i + 1 < end; i += 2)
                out.samples.push_back(static_cast<int16_t>(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
            data = true;
        }
        at = body + size + (size & 1);
    }
    return data && out.channels != 0;
}

using SoundWaveBackend = SoundDevices;

TEST_F(SoundWaveBackend, TheWaveFileHoldsThePlayedToneWithItsLengthAndLevel)
{
    if (std::getenv("CURIO_SOUND_WAVE_DEVICE") == nullptr)
        GTEST_SKIP() << "runs as the ctest entry SoundWaveBackend";
    // Read by openal-soft at its first call, which comes below.
    const std::string path = m_dir.Path() + "/played.wav";
    m_dir.WriteFile("alsoft.conf", "[general]\nsample-type=int16\nchannels=stereo\nfrequency=44100\n\n"
                                   "[wave]\nfile=" + path + "\n");
    setenv("ALSOFT_CONF", (m_dir.Path() + "/alsoft.conf").c_str(), 1);
    // Half a second of a 441 Hz sine at 8000, on the real-time device and streaming thread.
    m_sound = AddSound("tone", StereoWav(44100, 22050, [](uint32_t frame, int) {
                           return static_cast<int16_t>(std::lround(8000.0 * std::sin(frame * 2.0 * M_PI / 100.0)));
                       }));
    ASSERT_TRUE(GetSoundManager()->IsDeviceOpen());
    GetSoundPlayer()->PlaySound(m_sound, false, 0.0f, 1.0f);
    // However long the machine takes: the device has mixed the tone once its channel has ended.
    cSoundChannel* channel = GetSoundPlayer()->GetEffects().at(0);
    ASSERT_TRUE(WaitUntil([channel] { return !channel->IsPlaying(); }, "the tone's channel ended",
                          [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }));
    ReleaseResourceHandle(&m_sound);
    SingletoneBase::Destroy(GetSoundPlayer());
    SingletoneBase::Destroy(GetSoundManager()); // closes the device, which completes the file

    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    cRecordedWav wav;
    ASSERT_TRUE(ParseRecording(bytes.str(), wav));
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 44100u);
    EXPECT_EQ(wav.bits, 16);
    // 10 ms windows: those with the tone in them, and its level there.
    constexpr size_t kWindow = 441;
    size_t loud = 0;
    double level = 0.0;
    const size_t frames = wav.samples.size() / 2;
    for (size_t start = 0; start + kWindow <= frames; start += kWindow) {
        double sum = 0.0;
        for (size_t frame = start; frame < start + kWindow; ++frame)
            sum += double(wav.samples[frame * 2]) * wav.samples[frame * 2];
        const double rms = std::sqrt(sum / kWindow);
        if (rms > 2000.0) {
            ++loud;
            level += rms;
        }
    }
    ASSERT_GT(loud, 0u);
    EXPECT_NEAR(static_cast<double>(loud), 50.0, 2.0);
    EXPECT_NEAR(level / loud, 8000.0 / std::sqrt(2.0), 8000.0 / std::sqrt(2.0) * 0.03);
}

} // namespace
