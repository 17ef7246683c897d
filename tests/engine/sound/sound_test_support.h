#pragma once
// Shared pieces of the sound tests: a log capture, sounds made from bytes, and a fixture
// that rebuilds the sound services for every test.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/stream.h"
#include "engine/resources/resource_manager.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_player.h"
#include "engine/sound/sound_resource.h"
#include "tests/support/log_capture.h"
#include "tests/support/sound_builders.h"
#include "tests/support/sound_loopback.h"
#include "tests/support/temp_dir.h"

inline cMemoryStream* MemoryOf(const std::string& bytes)
{
    auto* stream = new cMemoryStream();
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream->Seek(0, 0);
    return stream;
}

// A 16-bit stereo WAV whose samples are sample(frame, channel).
inline std::string StereoWav(uint32_t rate, uint32_t frames, const std::function<int16_t(uint32_t, int)>& sample)
{
    sound_builder::cFmt fmt;
    fmt.rate = rate;
    return sound_builder::Wav(fmt, sound_builder::Bytes(sound_builder::Samples16(frames, 2, sample)));
}

inline std::string ConstantWav(uint32_t rate, double seconds, int16_t level)
{
    return StereoWav(rate, static_cast<uint32_t>(seconds * rate), [level](uint32_t, int) { return level; });
}

// Every test starts with settings volumes of 1 (both categories at 100) and leaves no
// sound service behind; the resource manager stays for the process.
class cSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetSettings()->SetValue("sound_volume", "1");
        GetSettings()->SetValue("music_volume", "1");
    }

    void TearDown() override
    {
        DestroySoundServices(m_sounds);
        for (const std::string& mount : m_mounts)
            GetResourceManager()->RemoveResourceFile(mount);
        cSoundManager::SetOptions(cSoundManagerOptions());
    }

    // A sound resource over the bytes, registered under the name; the handle holds it loaded.
    cResourceHandle AddSound(const std::string& name, const std::string& bytes)
    {
        m_sounds.push_back(RegisterSoundBytes(name, bytes));
        cResourceHandle handle;
        handle.AssignSoundString(name);
        return handle;
    }

    void Mount(const std::string& enginePath)
    {
        m_mounts.push_back(enginePath);
        GetResourceManager()->AddResourceFile(enginePath);
    }

    cLogCapture m_log;
    cTempDir m_dir;
    std::vector<std::unique_ptr<cSoundResource>> m_sounds;
    std::vector<std::string> m_mounts;
};

// The fixture with the loopback device installed.
class cLoopbackTest : public cSoundTest {
protected:
    cLoopbackSound m_device;
};
