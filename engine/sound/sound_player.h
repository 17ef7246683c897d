#pragma once
// The game-facing sound API. Every piece of game and engine code that plays an effect or
// music calls this player; it turns each request into a channel of the sound manager,
// keeps the channels it started and hands finished ones back once per frame. Sounds are
// loaded "sound" resources passed as handles; an empty handle plays nothing and answers
// false. Channels are matched by resource identity. Main thread only.
//
// Effects are a flat list. Music is a stack: the top is the current track, older entries
// stay stopped or fading so that SwitchToMusic can bring one back where it stopped.

#include <string>
#include <vector>

#include "engine/core/singletone_base.h"
#include "engine/resources/resource.h"

class cSoundChannel;

// One request as the player received it, for tests of code that plays sound.
struct cSoundCall {
    enum eKind {
        kPlaySound,
        kStopSound,
        kStopAllSounds,
        kPlayMusic,
        kSwitchToMusic,
        kFadeOutMusic,
        kResumeMusic,
        kStopMusic,
    };
    eKind m_kind = kPlaySound;
    std::string m_sound; // the resource's name; empty for an empty handle or no sound argument
    bool m_loop = false;
    float m_time = 0.0f;   // fade-in or fade-out seconds
    float m_volume = 0.0f; // PlaySound and PlayMusic
};

// Told of every request before the player acts on it (the player still plays).
class cSoundCallListener {
public:
    virtual void OnSoundCall(const cSoundCall& call) = 0;

protected:
    virtual ~cSoundCallListener() = default;
};

class cSoundPlayer : public cSingleton<cSoundPlayer> {
public:
    static constexpr float kDefaultMusicFadeTime = 1.1f;

    // Creates the sound manager first when it does not exist, so that it outlives the player.
    cSoundPlayer();
    // Hands every effect back at once; music still on the stack is left to the manager.
    ~cSoundPlayer() override;

    // A new effect channel: looped or not, fading in over `fadeIn`, at `volume`. Two calls
    // give two independent channels. Nothing when the sound cannot be played.
    void PlaySound(const cResourceHandle& sound, bool loop, float fadeIn, float volume);
    // Every effect channel of the sound fades out (0: stops at once); they are collected
    // by Update once stopped.
    void StopSound(const cResourceHandle& sound, float fadeOut);
    // Some effect channel of the sound is fading in, playing or fading out.
    bool IsSoundPlaying(const cResourceHandle& sound);
    // As IsSoundPlaying, without the channels fading out.
    bool IsSoundPlayingUnfaded(const cResourceHandle& sound);
    // Every effect channel handed back at once, without fade (nothing during shut-down).
    void StopAllSounds();

    // Unless the sound already plays (or fades out) as music: every music entry fades out
    // over `fadeTime` and is dropped once stopped; the sound starts looped on top at
    // `volume`, always fading in over 1 second.
    void PlayMusic(const cResourceHandle& sound, float fadeTime, float volume);
    // A track on the stack comes to the top and plays at once at full volume from where it
    // stopped, while the others fade out over `fadeTime`; otherwise PlayMusic at volume 1.
    void SwitchToMusic(const cResourceHandle& sound, float fadeTime);
    // The top track fades out and stays on the stack, to be resumed.
    void FadeOutMusic(float fadeTime);
    // The top track continues where it stopped, fading in over `fadeTime`.
    void ResumeMusic(float fadeTime);
    // The top track fades out and is dropped once stopped.
    void StopMusic(float fadeTime);
    // The stack holds a track and the top one is silent (stopped or never started).
    bool IsMusicStopped();
    // Some music channel is fading in, playing or fading out.
    bool IsAnyMusicPlaying();

    // Once per frame (also while inactive): hands back finished effects and the stopped
    // music entries flagged for removal; unflagged stopped music is paused music and stays.
    void Update();

    // The default fade time that callers pass to PlayMusic (the game sets 3.0 at start-up).
    float GetMusicFadeTime() const { return m_musicFadeTime; }
    void SetMusicFadeTime(float seconds) { m_musicFadeTime = seconds; }

    // Null removes it. The listener must outlive its installation.
    void SetCallListener(cSoundCallListener* listener) { m_listener = listener; }

    // The channels held (tests and diagnostics).
    const std::vector<cSoundChannel*>& GetEffects() const { return m_effects; }
    struct cMusicEntry {
        cSoundChannel* m_channel = nullptr;
        bool m_stopping = false;
    };
    const std::vector<cMusicEntry>& GetMusicStack() const { return m_music; }

private:
    void ReleaseEffects();
    void Report(cSoundCall::eKind kind, const cResourceHandle* sound, bool loop, float time, float volume);

    std::vector<cSoundChannel*> m_effects;
    std::vector<cMusicEntry> m_music;
    float m_musicFadeTime = kDefaultMusicFadeTime;
    cSoundCallListener* m_listener = nullptr;

    static inline bool s_shutdown = false;
};

inline cSoundPlayer* GetSoundPlayer() { return cSoundPlayer::GetInstance(); }
