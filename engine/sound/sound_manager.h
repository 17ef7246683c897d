#pragma once
// The engine's sound service: owns the OpenAL device, keeps every live channel in its
// category (music or effects), applies the category volumes from the settings
// "sound_volume" and "music_volume", ticks all channels from the streaming thread, pauses
// them while the application is inactive, and registers the "sound" resource type with
// its readers. Game code goes through the sound player; the movie player asks here for
// its audio channel directly.

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

#include "engine/core/application.h"
#include "engine/core/singletone_base.h"
#include "engine/resources/resource.h"
#include "engine/sound/sound_channel.h"
#include "engine/sound/sound_impl.h"

// How the next sound manager is built. Tests (here and in libraries that play sound) set
// it before the manager's first use; the defaults are the game's.
struct cSoundManagerOptions {
    // A loopback device (interleaved S16 stereo, 44100 Hz) that plays only what
    // cSoundImpl::RenderLoopback mixes, in place of the default device.
    bool m_loopbackDevice = false;
    // Without it nothing ticks by itself: the caller calls Tick.
    bool m_streamingThread = true;
    // Seconds; empty means the application clock.
    std::function<double()> m_clock;
};

class cSoundManager : public cSingleton<cSoundManager> {
public:
    cSoundManager();
    ~cSoundManager() override;

    static void SetOptions(const cSoundManagerOptions& options);
    static cSoundManagerOptions GetOptions();
    // From the end of construction to the start of destruction.
    static bool IsAlive() { return s_alive; }

    // A new channel (state new) of a loaded sound, at the back of its category; the caller
    // starts it with Restart and hands it back with ReleaseChannel. Null when the handle
    // holds no sound that a reader could take.
    cSoundChannel* CreateChannel(const cResourceHandle& sound, bool music);
    // Deletes the channel (nothing once the manager is being destroyed: it deletes them all).
    void ReleaseChannel(cSoundChannel* channel);
    // Called by a channel's destructor.
    void RemoveChannel(cSoundChannel* channel);

    float GetCategoryVolume(bool music);
    // Whole percents; re-applied at once to the category's channels that are not fading.
    void SetSoundVolume(int percent);
    void SetMusicVolume(int percent);

    bool IsDeviceOpen() const { return m_device.IsDeviceOpen(); }

    // The streaming step: dt from the clock since the last tick, then every music channel,
    // then every effect channel.
    void Tick();
    // The game's per-frame call: the streaming thread does the work.
    void Update(float) {}
    // The application's activation listener: pauses or resumes every channel.
    void OnActivate(bool active);

    // The settings' binding of "sound_volume" and "music_volume": the getters give the
    // held volume ("%f" in the settings file); the setters take the value written and,
    // when it differs, set truncate(value x 100) percent.
    float GetSoundVolume() const;
    float GetMusicVolume() const;
    void OnSoundVolumeSetting(float value);
    void OnMusicVolumeSetting(float value);

    // "sound" with its aliases "vag", "wav", "ogg"; then the Ogg and WAV readers.
    void RegisterSoundTypes();

    cSoundImpl& GetDevice() { return m_device; }
    // Copies of the category queues, oldest first (tests and diagnostics).
    std::deque<cSoundChannel*> GetChannels(bool music);

    // A settings value as percent: the single-precision value, widened, times 100,
    // truncated towards zero ("0.7" gives 69).
    static int VolumeToPercent(float value);

private:
    void SetCategoryVolume(bool music, int percent);
    void OnDeviceTick(cSoundImpl* device);
    double Now();
    void BindSettings();
    void UnbindSettings();

    double m_lastTickTime = 0.0;
    std::deque<cSoundChannel*> m_effects;
    std::deque<cSoundChannel*> m_music;
    cSoundImpl m_device;
    float m_effectsVolume = 1.0f;
    float m_musicVolume = 1.0f;
    mutable std::mutex m_volumeLock;
    std::function<double()> m_clock;
    cApplication* m_application = nullptr;
    tActivationListener m_activationListener;

    static inline std::atomic<bool> s_alive{false};
};

inline cSoundManager* GetSoundManager() { return cSoundManager::GetInstance(); }
