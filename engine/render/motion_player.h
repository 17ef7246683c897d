#pragma once
// Keyframe motion of one scene object: plays named clips of a motion track of a "gscene"
// resource and writes the pose into the object's transform node (local matrix, own colour).
// Main thread only.

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/math.h"

class cResource;
class cTransformNode;
struct cGSceneMotionTrack;
struct cSceneClip;

// One named part of the track: the keys between two key times, played in `length` seconds.
// An end below the start plays the keys downwards.
struct cMotionClip {
    float start = 0.0f;
    float end = 0.0f;
    float length = 0.0f;
    bool loop = false;
};

class cMotionPlayer {
public:
    // `motionName` is "<gscene resource>.<track>". A name without ".", an unknown scene or track,
    // a scene without data and a track without key times give a player without a track, which
    // accepts every call and never moves the target. The target is not owned and must outlive
    // the player.
    cMotionPlayer(cTransformNode* target, const std::string& motionName);
    // Releases the reference on the gscene resource.
    virtual ~cMotionPlayer();
    cMotionPlayer(const cMotionPlayer&) = delete;
    cMotionPlayer& operator=(const cMotionPlayer&) = delete;

    // Enters the clip records of a scene node by their names (later ones overwrite earlier ones
    // of the same name; a name index outside the string table gives the empty name).
    void AddClips(const cSceneClip* first, const cSceneClip* end);
    // Starts the named clip from its start, forward; a looping clip that is already playing
    // keeps its position. Unknown names, and any name without a track, do nothing.
    void Play(const std::string& name);
    // Keeps clip, time and cursors, so that Resume continues.
    void Stop() { m_playing = false; }
    void Resume();
    // Moves the current clip to t seconds from its start without starting it; past the length
    // a looping clip wraps and any other is placed at its end and stops.
    void SetTime(float t);
    // Advances by dt seconds in the current direction and applies the pose.
    void Update(float dt);
    // Writes the pose at the current time into the target again (after game code moved it),
    // leaving clip, time and play state alone. Nothing without a current clip or a track.
    void ApplyPose();
    // Seconds from the clip's start; 0 unless `name` is the current clip.
    float GetTime(const std::string& name) const;
    // The key time of the last key the current clip has passed (the earlier key of the pair
    // around the current time), so that something timed to a key happens once it is passed.
    // 0 without a track or a current clip, and when that key lies outside the clip's keys.
    float GetCurrentKeyTime() const;
    // Unknown names change nothing; a change to the current clip acts on the next update.
    void SetLoop(const std::string& name, bool loop);
    void SetLength(const std::string& name, float seconds);
    // 0 for an unknown name.
    float GetLength(const std::string& name) const;
    // Takes `local` as the rest pose the keys apply to: its rotation and translation, with its
    // per-axis scale kept apart.
    void CaptureBase(const cMatrix& local);

    bool HasTrack() const { return m_track != nullptr; }

    // Read by the owner; m_forward is also written by it to change the direction.
    cMotionClip* m_currentClip = nullptr;  // an entry of m_clips; null before the first play
    std::string m_currentName;
    float m_time = 0.0f;  // a reversed clip counts down from its length
    bool m_playing = false;
    bool m_forward = true;
    bool m_reversed = false;

private:
    float KeyTime(int32_t i) const { return m_keyTimes[i]; }
    // The key range of the current clip and the key pair around the current time.
    void PlaceCursors();
    // The key time of the current time within the placed range.
    float PoseKey() const;
    // The pose between the key pair (previous, next) at key time k.
    void Apply(float k);

    const cGSceneMotionTrack* m_track = nullptr;
    cTransformNode* m_target = nullptr;
    // The first key of each channel, and the track's key times.
    const cVector3* m_translationKeys = nullptr;
    const cVector3* m_scaleKeys = nullptr;
    const cQuaternion* m_rotationKeys = nullptr;
    const cQuaternion* m_colorKeys = nullptr;  // red, green, blue, alpha
    const float* m_keyTimes = nullptr;
    // The gscene resource holding the keys, with one reference; null without one.
    cResource* m_scene = nullptr;
    std::map<std::string, cMotionClip> m_clips;
    cMatrix m_baseMatrix;
    cVector3 m_baseScale{1.0f, 1.0f, 1.0f};
    int32_t m_keyCount = 0;
    int32_t m_translationCount = 0;
    int32_t m_scaleCount = 0;
    int32_t m_rotationCount = 0;
    int32_t m_colorCount = 0;
    int32_t m_firstIndex = 0;
    int32_t m_nextIndex = 0;
    int32_t m_previousIndex = 0;
    int32_t m_lastIndex = 0;
};
