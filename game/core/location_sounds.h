#pragma once
// A location's music, looped sounds and random ambient sounds. Everything that must outlive the
// location lives in the game profile: its ".music" and ".loop_sounds" script variables, the
// profile's global looped-sound list and the game-wide switches "global.__sys_music_stopped" and
// "global.__sys_sound_stopped", so the sounds come back as they were on a return or a loaded
// game. Nothing plays here directly: every sound goes through the sound player. Without a
// current profile the variables read empty and writes are dropped. Main thread only.

#include <string>
#include <vector>

#include "engine/resources/resource.h"

class cLocationForm;

class cLocationSounds {
public:
    struct cRandomSound {
        cResourceHandle m_sound;
        float m_weight = 0.0f;
    };

    // No random sounds, weight sum 0, not active until the first Restore.
    explicit cLocationSounds(cLocationForm* location);
    virtual ~cLocationSounds();

    // Entering the location: the music (only a fade-out while music is suspended), the listed and
    // global looped sounds unless sounds are suspended, the random sounds armed; then the same
    // down the chain of open sub-locations.
    void Restore();
    // Leaving it: a top-level location stops the playing global loops (1 s), every location its
    // listed ones (3 s); a sub-location hands the music back to its parent's ".music".
    void Leave();
    // Random ambient sounds: while active and not suspended, one pick each time the countdown
    // drops below 0; a pick still playing plays nothing and the next update picks again.
    void Update(float dt);
    // The ".music" variable becomes the name; the sound plays as music (fade 1 s, volume 1),
    // or the music fades out over 1 s while music is suspended.
    void SetMusic(const std::string& name);
    void SuspendMusic();
    // The switch off again and the ".music" sound back on top of the music stack.
    void ResumeMusic();
    // The switches read exactly "true".
    bool IsMusicSuspended() const;
    bool IsSoundSuspended() const;
    // A one-shot sound, or with `loop` a looped one recorded in ".loop_sounds", started unless it
    // already plays without fading out; with `fade` a loop fades in over 1 s.
    void StartLoopSound(const std::string& name, bool loop, bool fade);
    // Forgets the sound (the global list's first entry and ".loop_sounds") and stops it, over 1 s
    // with `fade`, at once without.
    void StopLoopSound(const std::string& name, bool fade);
    // Listed loops fade out over 3 s, global and random sounds over 1 s; the lists stay.
    void SuspendLoopSounds();
    // Listed loops start again (no playing test), global ones that do not play; random armed.
    void ResumeLoopSounds();
    // Sounds are never removed; a name added twice has two entries.
    void AddRandomSound(const std::string& name, float weight);
    // Mean interval between random sounds; set before they are added.
    void SetRandomPeriod(float seconds) { m_randomPeriod = seconds; }
    float GetRandomPeriod() const { return m_randomPeriod; }

    bool IsActive() const { return m_active; }
    // The random-effects flag: off, no random sound is picked until it is on again.
    void SetActive(bool active) { m_active = active; }
    float GetCountdown() const { return m_countdown; }
    const std::vector<cRandomSound>& GetRandomSounds() const { return m_randomSounds; }

protected:
    // The owner's place in the location tree; tests stand in their own tree.
    virtual std::string GetLocationName() const;
    // The parent location's sounds; null for a top-level location.
    virtual cLocationSounds* GetParentSounds() const;
    // The sounds of the open sub-location; null when none is open.
    virtual cLocationSounds* GetOpenSubLocationSounds() const;

    cLocationForm* m_location;
    float m_randomPeriod = 0.0f;
    float m_randomWeightSum = 0.0f;
    std::vector<cRandomSound> m_randomSounds;
    bool m_active = false;
    float m_countdown = 0.0f;

private:
    std::string MusicVariable() const { return GetLocationName() + ".music"; }
    std::string LoopsVariable() const { return GetLocationName() + ".loop_sounds"; }
};

// Sound lists: one string of names, each followed by "|" ("rain|wind|"). A name is listed when
// one of the list's tokens (the pieces between the "|", empty ones skipped) equals it; an empty
// name is never added nor removed.
bool IsInSoundList(const std::string& name, const std::string& list);
void AddToSoundList(const std::string& name, std::string& list);
// Erases the first token equal to the name, with its "|".
void RemoveFromSoundList(const std::string& name, std::string& list);
// Each listed sound that does not play unfaded starts looped, fade-in 1 s, volume 1.
void StartListedSounds(const std::string& list);
// Each listed sound that plays unfaded fades out over 3 s.
void StopListedSounds(const std::string& list);
// Each listed sound starts looped, fade-in 1 s, volume 1, playing or not.
void RestartListedSounds(const std::string& list);
