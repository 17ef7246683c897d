/*
 * Drives one client frame by frame and tells registered listeners when the application becomes
 * active or inactive. RunClient binds the client and hands control to the derived class's Run.
 * Tick turns clock readings into a bounded step for Update and then renders, while IdleTick
 * renders without measuring time. Stopping is only recorded in m_quitRequested, and each place
 * that sets it also drops the listeners.
 */
#include "engine/core/application.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "engine/core/settings.h"

namespace {
double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Compares what the handles hold, so two handles made separately for the same target and function
// match.
bool SameListener(const tActivationListener& a, const tActivationListener& b)
{
    if (!a || !b)
        return !a && !b;
    return a.Get()->IsSameAs(*b.Get());
}
} // namespace

int cApplication::RunClient(cApplicationClient* client)
{
    m_running = true;
    m_client = client;
    // Needs m_running set first, or the listeners would not hear of this activation.
    SetActive(true);
    const int result = Run();
    ClearListeners();
    m_client = nullptr;
    m_running = false;
    return result;
}

bool cApplication::FrameTimesOn()
{
    if (m_frameTimesMode == 0) {
        std::string value;
        if (cSettings::IsCreated())
            GetSettings()->GetValue("debug.frame_times", value);
        m_frameTimesMode = value == "1" || value == "true" ? 2 : 1;
    }
    return m_frameTimesMode == 2;
}

void cApplication::Tick(double time)
{
    if (m_client == nullptr) {
        m_quitRequested = true;
        ClearListeners();
        return;
    }
    double now = time != 0.0 ? time : GetTime();
    // exchange reads and clears the flag in one step, so a request set by another thread meanwhile
    // is kept for the next frame.
    if (m_restartFrameTimer.exchange(false)) {
        m_lastTime = now;
        m_carriedRemainder = 0.0;
    }
    const double raw = now - m_lastTime + m_carriedRemainder;
    float dt = static_cast<float>(raw);
    if (dt >= 0.1f) {
        // Time beyond the cap is dropped: after a stall the game runs slower, it does not jump.
        dt = 0.1f;
        m_carriedRemainder = 0.0;
    } else if (dt < 0.0f) {
        dt = 0.0f;
        // Keeping the later reading stops time from being counted twice: after 5.0, a reading of
        // 4.9 gives 0, and then 5.02 gives 0.02.
        now = m_lastTime;
    } else {
        // Carries the rounding error of the float step, which may be negative: 0.016 becomes about
        // 0.01600000076, so about -7.6e-10 goes into the next frame.
        m_carriedRemainder = raw - static_cast<double>(dt);
    }
    m_lastTime = now;
    m_totalTime += dt;
    const bool timed = FrameTimesOn();
    const double updateAt = timed ? WallSeconds() : 0.0;
    if (!m_client->Update(dt)) {
        m_quitRequested = true;
        ClearListeners();
    }
    if (!timed) {
        // The frame is drawn even when Update has just ended the loop.
        m_client->Render();
        return;
    }
    const double drawAt = WallSeconds();
    double presentCpu = 0.0;
    TakePresentSeconds(&presentCpu);
    m_client->Render();
    const double present = TakePresentSeconds(&presentCpu);
    const double doneAt = WallSeconds();
    // Presenting is taken out of the drawing time: 12 ms with 9 ms of presenting counts as 3 ms.
    m_frameTimes.Add(drawAt - updateAt, std::max(0.0, doneAt - drawAt - present), present, presentCpu);
}

void cApplication::IdleTick()
{
    if (m_client == nullptr) {
        m_quitRequested = true;
        ClearListeners();
        return;
    }
    m_client->Idle();
    if (m_client->IsReady())
        m_client->Render();
}

bool cApplication::IsClientReady() { return m_client != nullptr && m_client->IsReady(); }

bool cApplication::Quit()
{
    m_quitRequested = true;
    ClearListeners();
    return true;
}

void cApplication::AddActivationListener(const tActivationListener& listener)
{
    for (const tActivationListener& existing : m_activationListeners) {
        if (SameListener(existing, listener))
            return;
    }
    m_activationListeners.push_back(listener);
}

void cApplication::RemoveActivationListener(const tActivationListener& listener)
{
    for (auto it = m_activationListeners.begin(); it != m_activationListeners.end(); ++it) {
        if (SameListener(*it, listener)) {
            m_activationListeners.erase(it);
            return;
        }
    }
}

void cApplication::InvokeListeners(bool active)
{
    // A listener may register or remove listeners while it is called.
    const std::vector<tActivationListener> listeners = m_activationListeners;
    // The copied handles share the callbacks, so a listener removed during the round is still
    // called, and one added waits for the next change.
    for (const tActivationListener& listener : listeners)
        listener.Invoke(active);
}

void cApplication::SetActive(bool active)
{
    if (active == m_active)
        return;
    // Stored before the calls below, so they already read the new state.
    m_active = active;
    OnActivate();
    if (m_running) {
        InvokeListeners(active);
        m_restartFrameTimer = true;
    }
}

void cApplication::NotifyActivation(bool active)
{
    m_active = active;
    InvokeListeners(active);
}
