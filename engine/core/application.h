#pragma once
// The platform-independent main loop: frame time with its cap and carried remainder,
// the active state and its listeners, and the client the loop drives.

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/frame_times.h"

class cApplicationClient {
public:
    // Whether a frame can be drawn (the game asks the graphics device).
    virtual bool IsReady() = 0;
    virtual ~cApplicationClient() = default;
    // One step; false ends the main loop.
    virtual bool Update(float dt) = 0;
    // A step while the window is inactive.
    virtual void Idle() = 0;
    virtual void Render() = 0;
    // Never called by the application (the game's exit save overrides the last).
    virtual void OnReserved1() {}
    virtual void OnReserved2() {}
    virtual void OnReserved3() {}
};

using tActivationListener = cCallbackHandle<bool>;

class cApplication {
public:
    virtual ~cApplication() = default;

    // Seconds since a fixed start, double precision.
    virtual double GetTime() = 0;
    // Called when the active state changes.
    virtual void OnActivate() {}
    // The main loop; returns the code of the quit message (0 when none).
    virtual int Run() = 0;

    // Runs the client until the loop ends; the listeners are cleared afterwards.
    int RunClient(cApplicationClient* client);
    // One frame. A non-zero time replaces GetTime (tests pass their own clock).
    void Tick(double time = 0.0);
    void IdleTick();

    bool IsActive() const { return m_active; }
    bool IsQuitRequested() const { return m_quitRequested; }
    bool IsClientReady();
    // Always true.
    bool Quit();
    // The next frame measures no elapsed time.
    void ResetFrameTimer() { m_restartFrameTimer = true; }
    float GetTotalTime() const { return m_totalTime; }
    uint32_t GetViewStamp() const { return m_viewStamp; }

    // Appends unless an equal delegate (same target and function, or both empty) is registered.
    void AddActivationListener(const tActivationListener& listener);
    // Removes the first equal delegate.
    void RemoveActivationListener(const tActivationListener& listener);
    size_t GetActivationListenerCount() const { return m_activationListeners.size(); }

    // Switches the state; while running, tells the listeners in order and restarts the frame timer.
    void SetActive(bool active);
    // Sets the state and tells the listeners, nothing else.
    void NotifyActivation(bool active);

    cApplicationClient* GetClient() const { return m_client; }

protected:
    void ClearListeners() { m_activationListeners.clear(); }
    bool FrameTimesOn();
    void InvokeListeners(bool active);

    cApplicationClient* m_client = nullptr;
    std::vector<tActivationListener> m_activationListeners;
    // Read by worker threads (the input reader).
    std::atomic<bool> m_active{false};
    double m_lastTime = 0.0;
    double m_carriedRemainder = 0.0;
    bool m_quitRequested = false;
    bool m_running = false;
    // The developer setting "debug.frame_times", read at the first frame: 0 unknown, 1 off, 2 on.
    int m_frameTimesMode = 0;
    cFrameTimes m_frameTimes;
    // Set by loader threads too (a location built off the main thread).
    std::atomic<bool> m_restartFrameTimer{true};
    float m_totalTime = 0.0f;
    uint32_t m_viewStamp = 0;
};
