#pragma once
// The start-up splash, until the front end's own: the form "splash" (its scene when there is
// one) under the default camera, whose worker runs the game's loading steps while it shows. The
// first update that finds them done hands over (OnLoadingDone, once); the form then
// disappears, fires "on_complete" and deletes itself.

#include <atomic>
#include <memory>
#include <string>

#include "engine/core/thread.h"
#include "engine/objects/game_form.h"

class cGameSplashSteps;

class cStartupSplashForm : public cGameForm {
public:
    // Made and shown on the main thread, under the default camera; the worker waits for Start.
    // The steps must outlive the form.
    explicit cStartupSplashForm(cGameSplashSteps& steps);
    // Stops the worker first: it may still be preloading.
    ~cStartupSplashForm() override;

    // Starts the worker (once).
    void Start();
    // Ends the loading where it is (the exit sequence); the form then works until hidden.
    void StopWorker();
    bool IsPreloaded() const { return m_preloaded.load(std::memory_order_acquire); }

    // Works until the worker is done, then calls the steps' OnLoadingDone.
    bool UpdateWorking(float dt) override;
    void OnClosed() override;

private:
    class cWorker : public cThread {
    public:
        cWorker(cGameSplashSteps& steps, std::atomic<bool>& done)
            : m_steps(steps)
            , m_done(done)
        {
        }
        ~cWorker() override { Stop(); }
        bool Run() override;

    private:
        cGameSplashSteps& m_steps;
        std::atomic<bool>& m_done;
    };

    cGameSplashSteps& m_steps;
    std::atomic<bool> m_preloaded{false};
    std::unique_ptr<cWorker> m_worker;
    bool m_started = false;
    bool m_handedOver = false;
};
