#pragma once
// "sound_control": plays sounds at given key times of the object's motion, so that a scene
// animation carries its own sound cues.

#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/resources/resource.h"

// One cue: the sound starts once the motion passes `time`.
struct cSoundCue {
    float time = 0.0f;  // key time of the motion, in the motion's own seconds
    bool loop = false;
    cResourceHandle sound;  // empty: the cue plays nothing
};

class cGameSoundControl : public cGameObject {
public:
    cGameSoundControl(const std::string& name, cGameObject* parent);
    ~cGameSoundControl() override;

    // Reads the plain properties "sound1", "sound2", ... up to the first empty one, each
    // "<time>,<sound>[,loop]" (fields trimmed; a value without "," is a cue of time 0 without
    // sound), as cues in that order.
    void OnLoaded() override;
    const char* GetType() const override;
    // The base's update; then, while a motion plays on the object, the time becomes the key
    // time the motion player last passed and every cue after the previous time up to it starts
    // its sound (no fade-in, volume 1). A time that falls back (a restart, a loop's wrap) passes
    // no cue. The first update after construction only runs the base's.
    void Update(float dt) override;

    const std::vector<cSoundCue>& GetCues() const { return m_cues; }

private:
    std::vector<cSoundCue> m_cues;
    float m_time = 0.0f;
    bool m_skipNextUpdate = true;
};
