#pragma once
// A location's music, looped sounds and random ambient sounds, kept in its ".music" and
// ".loop_sounds" script variables and the profile's global looped-sound list. Main thread only.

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

    explicit cLocationSounds(cLocationForm* location);
    ~cLocationSounds();

    // Entering the location: music, looped sounds, the random sounds armed; down the chain of
    // open sub-locations.
    void Restore();
    // Leaving it: looped sounds stop; a sub-location hands the music back to its parent.
    void Leave();
    // Random ambient sounds.
    void Update(float dt);
    void SetMusic(const std::string& name);
    void SuspendMusic();
    void ResumeMusic();
    bool IsMusicSuspended() const;
    bool IsSoundSuspended() const;
    // A one-shot sound, or with `loop` a looped one recorded for the location.
    void StartLoopSound(const std::string& name, bool loop);
    void StopLoopSound(const std::string& name, bool fade);
    void SuspendLoopSounds();
    void ResumeLoopSounds();
    void AddRandomSound(const std::string& name, float weight);
    // Mean interval between random sounds; set before they are added.
    void SetRandomPeriod(float seconds) { m_randomPeriod = seconds; }

protected:
    cLocationForm* m_location;
    float m_randomPeriod = 0.0f;
    float m_randomWeightSum = 0.0f;
    std::vector<cRandomSound> m_randomSounds;
    bool m_active = false;
    float m_countdown = 0.0f;
};

// Sound lists: names each followed by "|".
void AddToSoundList(const std::string& name, std::string& list);
void RemoveFromSoundList(const std::string& name, std::string& list);
void StartListedSounds(const std::string& list);
void StopListedSounds(const std::string& list);
void RestartListedSounds(const std::string& list);
