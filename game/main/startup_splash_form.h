#pragma once
// The start-up splash, until the dialogue subsystem's own: the form "splash" (its scene when
// there is one) under the default camera, whose worker runs the screens' preloading while it
// shows. Once the preloading is done it disappears, fires "on_complete" and deletes itself.

#include <atomic>
#include <memory>
#include <string>

#include "engine/core/thread.h"
#include "engine/objects/game_form.h"

class cStartupSplashForm : public cGameForm {
public:
    // Made and shown on the main thread, under the default camera; the worker waits for Start.
    cStartupSplashForm();
    // Stops the worker first: it may still be preloading.
    ~cStartupSplashForm() override;

    // Starts the worker (once).
    void Start();
    // Ends the preloading where it is (the exit sequence); the form then works until hidden.
    void StopWorker();
    bool IsPreloaded() const { return m_preloaded.load(std::memory_order_acquire); }

    // Works until the worker is done.
    bool UpdateWorking(float dt) override;
    void OnClosed() override;

private:
    class cWorker : public cThread {
    public:
        explicit cWorker(std::atomic<bool>& done)
            : m_done(done)
        {
        }
        ~cWorker() override { Stop(); }
        bool Run() override;

    private:
        std::atomic<bool>& m_done;
    };

    std::atomic<bool> m_preloaded{false};
    std::unique_ptr<cWorker> m_worker;
    bool m_started = false;
};
