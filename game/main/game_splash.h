#pragma once
// The game's share of the start-up loading, one step per call while the splash's logo sequence
// runs: the message boxes' sounds, the screens' preloading, the hidden-object completion window,
// the found-item trail, the loading form. The splash form's worker calls LoadStep until it
// answers false, shows GetProgress, and calls OnLoadingDone once on the main thread after.
//
// The steps never touch the live scene from the worker: what the main thread owns (the message
// boxes, the loaders' form) is changed in completions of the object manager's attach queue, and
// new objects are built parentless and queued.

#include <atomic>
#include <cstdint>

#include "engine/core/callback.h"

class cEmitterHolder;
class cGameObject;

class cGameSplashSteps : public cLiveObject {
public:
    // The trail emitter goes into `emitters`, which must outlive the steps.
    explicit cGameSplashSteps(cEmitterHolder& emitters);
    ~cGameSplashSteps();

    // The next of the ten steps; true while one was performed, false from the eleventh call on.
    // Splash worker; one thread at a time.
    bool LoadStep();
    // 0 before the first step, 0.1 after each, 1 once loading is done. Any thread.
    float GetProgress() const { return m_progress.load(std::memory_order_acquire); }
    // The window's close now quits the game (the application's quit flag; the window stays
    // until the loop ends). Main thread, once loading is done.
    void OnLoadingDone();

private:
    void SetMessageBoxSounds(cGameObject* ignored);
    void OnWindowClose(bool quitRequested);

    cEmitterHolder& m_emitters;
    std::atomic<float> m_progress{0.0f};
    int32_t m_step = 0;
};
