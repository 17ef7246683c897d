#pragma once
// A deterministic sound device for tests: the next sound manager opens a loopback device
// (interleaved S16 stereo, 44100 Hz) and starts no streaming thread, and its clock moves
// only when the test says. Rendering mixes exactly the frames asked for; Tick runs the
// streaming step on the test's thread. Also "sound" resources over bytes made in code, and the
// teardown of the sound services before them. Header-only; the includer links curio_engine_sound.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_player.h"
#include "engine/sound/sound_resource.h"

// A "sound" resource over the bytes, registered under the name. The sound manager is made first:
// it registers the readers.
inline std::unique_ptr<cSoundResource> RegisterSoundBytes(const std::string& name, const std::string& bytes)
{
    GetSoundManager();
    auto* stream = new cMemoryStream();
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream->Seek(0, 0);
    auto sound = std::make_unique<cSoundResource>(name, cResourceLocation(cSharedRef<cStream>(stream), "", "", false));
    sound->Register();
    return sound;
}

// The sound player and the manager go first (their channels hold the sounds), then the sounds.
inline void DestroySoundServices(std::vector<std::unique_ptr<cSoundResource>>& sounds)
{
    if (cSoundPlayer::IsCreated())
        SingletoneBase::Destroy(GetSoundPlayer());
    if (cSoundManager::IsCreated())
        SingletoneBase::Destroy(GetSoundManager());
    for (auto& sound : sounds)
        sound->Unregister();
    sounds.clear();
}

class cLoopbackSound {
public:
    static constexpr int kFrequency = cSoundImpl::kLoopbackFrequency;

    // Installs the options for the next GetSoundManager (one that exists already is kept).
    cLoopbackSound()
        : m_now(std::make_shared<double>(0.0))
    {
        cSoundManagerOptions options;
        options.m_loopbackDevice = true;
        options.m_streamingThread = false;
        std::shared_ptr<double> now = m_now;
        options.m_clock = [now] { return *now; };
        cSoundManager::SetOptions(options);
    }
    // Puts the game's options back for managers built later.
    ~cLoopbackSound() { cSoundManager::SetOptions(cSoundManagerOptions()); }
    cLoopbackSound(const cLoopbackSound&) = delete;
    cLoopbackSound& operator=(const cLoopbackSound&) = delete;

    static int Frames(double seconds) { return static_cast<int>(std::lround(seconds * kFrequency)); }

    // The next frames of the mix, two values per frame; the clock stays.
    std::vector<int16_t> Render(int frames)
    {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        GetSoundManager()->GetDevice().RenderLoopback(out.data(), frames);
        return out;
    }

    // Renders `seconds` of audio, moves the clock as far, then ticks when asked.
    std::vector<int16_t> Advance(double seconds, bool tick = true)
    {
        std::vector<int16_t> out = Render(Frames(seconds));
        *m_now += seconds;
        if (tick)
            GetSoundManager()->Tick();
        return out;
    }

    double Now() const { return *m_now; }

private:
    std::shared_ptr<double> m_now;
};
