#pragma once
// Moves a target object's transform and colour between timed keys, for paths the game computes
// itself (flying items, tweens, pieces), and tells a listener when the last key is reached.
// A plain member of its owner: nothing runs unless the owner calls Update. Main thread only.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

class cGameObject;

// Red, green, blue, alpha, each 0..1.
struct cColor {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    // PackColorARGB(a, r, g, b).
    uint32_t GetArgb() const;
};

struct cTransformKey {
    cTransformKey(float time, const cMatrix& matrix) : time(time), matrix(matrix) {}
    cTransformKey(float time, const cMatrix& matrix, const cColor& colour) : time(time), matrix(matrix), colour(colour) {}

    float time = 0.0f;
    cMatrix matrix;
    cColor colour;
};

class cKeyAnimator;

class cKeyAnimatorListener {
public:
    virtual ~cKeyAnimatorListener() = default;
    // Once, when the animator reaches its last key, after the final key is written to the target
    // and the time advanced; the animator touches nothing afterwards, so the listener may delete
    // it, its owner or its target.
    virtual void OnKeysFinished(cKeyAnimator* animator) = 0;
};

class cKeyAnimator {
public:
    cKeyAnimator() = default;

    // While playing: the keys around `time` interpolated (the scale per axis kept apart from the
    // linear blend of the rotation), written to the target, then time advances by dt. Passing the
    // last key stops the animator and calls the listener. An animator without keys, or whose
    // first key lies after `time`, stops and writes nothing.
    void Update(float dt);
    // Time 0, not playing; the keys stay.
    void Stop();
    // Time 0, not playing, no keys.
    void Clear();
    // Jumps to the last key (while playing and with keys).
    void Finish();

    // Public fields, set by the callers directly.
    int32_t matrixMode = 1;  // 1: the matrix is written to the target
    int32_t colourMode = 0;  // 1: the colour is written to the target
    std::vector<cTransformKey> keys;  // increasing time
    float time = 0.0f;
    bool playing = false;
    bool worldSpace = false;  // the matrix is the target's world matrix, not its local one
    cKeyAnimatorListener* listener = nullptr;  // not owned
    cGameObject* target = nullptr;  // not owned
    cMatrix matrix;
    cColor colour;

private:
    void WriteTarget();
};
