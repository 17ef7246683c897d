#pragma once
// One playing instance of a sound: its own read cursor into the sound's reader, an OpenAL
// source borrowed from the device while it plays, its volume, loop flag and fade. Callers
// on the main thread start, stop and set the volume; the streaming thread's tick advances
// fades and refills buffers (Update). Every public operation holds the channel's lock.

#include <AL/al.h>

#include <cstdint>
#include <deque>
#include <mutex>

#include "engine/resources/resource.h"
#include "engine/sound/sound_format_reader.h"

struct cAlSource;
class cSoundImpl;
class cSoundManager;

// Binds a reader to an OpenAL source: fills and refills its buffers, and keeps the frame
// position across the time it holds no source.
class cAlSoundSource {
public:
    cAlSoundSource(cSoundImpl* device, cSoundFormatReader* reader);
    virtual ~cAlSoundSource() = default;
    cAlSoundSource(const cAlSoundSource&) = delete;
    cAlSoundSource& operator=(const cAlSoundSource&) = delete;

    // The source ran out of data, or there is none.
    virtual void OnStreamEnd() = 0;

protected:
    // Gain 0 around play and pause keeps the start and the stop free of clicks.
    void StartSource();
    void PauseSource();
    void SetSourceGain(float gain);
    // Takes a source from the device (null when none is free) and fills it from `m_position`.
    void AcquireAndFill();
    // Keeps the position, stops and empties the source and gives it back.
    void ReleaseSource();
    // Re-queues processed buffers; ends the stream when nothing is left queued.
    void Refill();
    // The frame now playing: the oldest queued buffer's start plus the source's offset.
    uint32_t CurrentFrame();
    void FillBuffer(ALuint buffer);
    uint32_t FrameBytes();

    int m_queuedBuffers = 0;
    cAlSource* m_source = nullptr;
    float m_gain = 1.0f;
    cSoundFormatReader* m_reader = nullptr;
    cSoundReadState m_readState;
    // Frames: while streaming, where the oldest queued buffer starts; while stopped,
    // where play stopped.
    uint32_t m_position = 0;
    cSoundImpl* m_device = nullptr;

private:
    // Play or pause between a gain of 0 and the stored gain.
    void SwitchSource(void (*change)(ALuint source));
    void FillFirst();

    std::deque<uint32_t> m_queuedFrames; // frames of each queued buffer, oldest first
};

class cSoundChannel : public cAlSoundSource {
public:
    enum eState { kStateNew = 0, kStateFadingIn = 1, kStatePlaying = 2, kStateFadingOut = 4, kStateStopped = 5 };
    // Fades this short or shorter are none.
    static constexpr float kFadeThreshold = 0.0001f;

    // Made by the sound manager (cSoundManager::CreateChannel): holds a reference of the
    // resource for its whole life. State new, volume 1, effects category.
    cSoundChannel(cSoundManager* manager, const cResourceHandle& resource, cSoundFormatReader* reader);
    // Gives the source back and leaves the manager's queues; then drops the read cursor
    // and the resource reference.
    ~cSoundChannel() override;

    // An immediate Stop(0).
    void OnStreamEnd() override;

    // From fading out: reverses the fade from the level reached (with a fade time), or
    // comes back at once. From stopped: resumes where it stopped, fading in over `fadeIn`.
    // Nothing in any other state: a new channel starts only through Restart.
    void Play(float fadeIn);
    // Playing: fades out over `fadeOut`; fading in: reverses the fade from the level
    // reached. Without a fade time, or when already fading out: stops at once.
    void Stop(float fadeOut);
    // From the beginning (the loop flag stays), fading in over `fadeIn`.
    void Restart(float fadeIn);
    // Applied at once unless a fade runs (it takes the new volume at its next step).
    void SetVolume(float volume);
    float GetVolume();
    void SetLoop(bool loop);
    // Fading in, playing or fading out. A channel that got no source reports playing
    // until the next tick ends it.
    bool IsPlaying();
    bool IsStopped();
    // Seconds from the sound's start; past the length for a looped sound that wrapped.
    float GetPlaybackPosition();
    // Around the application's inactivity: the source is paused and ticks do nothing.
    void Pause();
    void Resume();
    // The streaming tick: one fade step and a refill.
    void Update(float dt);

    int GetState();
    // The gain last applied (category volume x own volume x fade).
    float GetGain();
    bool IsPaused();
    bool IsMusic();
    void SetMusic(bool music);
    cResource* GetResource() const { return m_resource.Get(); }
    cSoundFormatReader* GetReader() const { return m_reader; }
    // The channel's read state, for a reader's other face (the movie picture follows the
    // cursor the channel reads). Its cursor is replaced only by Restart; everything else in
    // it belongs to the streaming side.
    cSoundReadState& GetReadState() { return m_readState; }

private:
    void ApplyVolume(float volume);

    std::recursive_mutex m_lock;
    cResourceHandle m_resource;
    cSoundManager* m_manager;
    int m_state = kStateNew;
    bool m_paused = false;
    float m_volume = 1.0f;
    bool m_music = false;
    float m_fadeRemaining = 0.0f;
    float m_fadeTotal = 0.0f;
};
