#pragma once
// The start-up forms. Timed logo scenes play one after another while a worker thread loads the
// game; then the loading screen (the scene "game_loading" applied to the splash form itself)
// shows its progress clip "loading", which runs with real time but never ahead of the loading,
// and leaves once loading is done and the clip has reached its end.
//
// The logos are built in the order "brindles_logo", then "Corvane_logo_splash" and
// "portal_logo" when a texture "splash" exists, else "Corvane_logo"; the last one shows first,
// and each hands over to its owner, the logo before it, as it starts to disappear; the first
// one's owner is the splash form. A click skips a logo once it has shown for 0.3 s.
//
// Threads: forms, states and the scene are the main thread's. The worker runs LoadStep and
// reads the loading state and the logos' visibility through atomics of the splash form's own;
// it reaches the scene only through the object manager's attach queue (the message boxes).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/thread.h"
#include "engine/objects/game_form.h"

class cResource;

struct LogoEntry {
    std::string m_scene;    // the logo's scene resource
    std::string m_texture;  // put on the scene's child "logo"; empty: the scene's own picture
};

class cLogoForm : public cGameForm {
public:
    // Named after the scene and built from it (a missing scene leaves the form empty), placed at
    // (0, 0, -1000) and queued under the default camera. The owner, held weakly, gets "logo_end"
    // = "false".
    cLogoForm(const LogoEntry& entry, cGameForm* owner);
    ~cLogoForm() override;

    // Puts the texture resource on stage 0 of the first material of the descendant "logo";
    // nothing for null, or without such a descendant or material.
    void SetLogoTexture(cResource* texture);
    // A primary-button press skips the logo: once its minimum time is below 0, unless it
    // disappears or is done, it starts "disappear" at the mirror point of where its clip stood.
    // Never takes the input.
    bool OnInput() override;
    // The form's update, then the minimum time runs down.
    void Update(float dt) override;
    // The base's, then: "working" with no children hides at once; "disappear" shows the owner;
    // done sets the owner's "logo_end" to "true" and hides the message boxes.
    void SelectState(int32_t state) override;

    // The own visible flag, mirrored at every state change and cleared by the destructor for a
    // reader on another thread that must never reach the form itself.
    void SetVisibilityMirror(std::shared_ptr<std::atomic<bool>> mirror);
    float GetMinimumTime() const { return m_minimumTime; }
    // Null once the owner is gone.
    cGameForm* GetOwner() const { return m_owner.Get(); }

    static constexpr float kMinimumTime = 0.3f;

private:
    void MirrorVisibility();

    cObjectRef<cGameForm> m_owner;
    float m_minimumTime = kMinimumTime;
    std::shared_ptr<std::atomic<bool>> m_visibleMirror;
};

class cSplashForm : public cGameForm {
public:
    // The form "loading" under the default camera, with a suspended worker. With `showLogos` the
    // logos are built and the last one starts showing with "fadein"; without any the attach
    // queue shows the form at the next update. With `useLoadingScene` the scene "game_loading"
    // (when it exists) is applied to the form. The close handler becomes OnCloseRequest.
    cSplashForm(bool showLogos, bool useLoadingScene);
    // Stops the worker. A derived class stops it in its own destructor already (StopWorker),
    // since the worker runs its LoadStep.
    ~cSplashForm() override;

    // The form's update; a 10 ms sleep that leaves the worker time; the progress clip moved on
    // by dt, at most to loaded fraction x duration, or to the duration once loading is done;
    // then, once loading is done: the first time an empty close handler and OnLoadingDone, and
    // when the clip has reached its end while working, Hide.
    void Update(float dt) override;
    // Takes the close handler, selects the progress clip at its start, shows the form and
    // measures the clip; when loading is done already, the clip jumps to its end and the form
    // hides at once.
    void Show() override;
    // The base's, then: "disappear" fires "on_complete" with the form; done schedules the logos'
    // and the form's deletion and stops the worker.
    void SelectState(int32_t state) override;

    // One piece of loading, on the worker thread: it raises the loaded fraction
    // (SetLoadedFraction) and answers false once everything is loaded (it is not called again).
    virtual bool LoadStep() = 0;
    // Once, on the main thread, in the first update that sees loading done.
    virtual void OnLoadingDone() = 0;

    // Starts the worker; the owner binds "on_complete" first.
    void Start();
    // Stops the worker once its running step has returned; nothing when it stopped already.
    void StopWorker();
    // The close handler while the form loads: stops the worker, schedules the logos' deletion,
    // deletes the form at once and asks the application to quit.
    void OnCloseRequest(bool quitRequested);

    // Main thread.
    const std::vector<cObjectRef<cLogoForm>>& GetLogos() const { return m_logos; }
    float GetDuration() const { return m_duration; }
    float GetProgress() const { return m_progress; }
    bool IsDoneNotified() const { return m_doneNotified; }
    // Any thread.
    float GetLoadedFraction() const { return m_loadedFraction.load(std::memory_order_acquire); }
    bool IsLoadingDone() const { return m_loadingDone.load(std::memory_order_acquire); }
    const cThread& GetWorker() const { return m_worker; }

    static constexpr const char* kProgressClip = "loading";

protected:
    // From LoadStep: 0..1 (other values are clamped, NaN reads as 0).
    void SetLoadedFraction(float fraction);

private:
    class cWorker : public cThread {
    public:
        explicit cWorker(cSplashForm& form)
            : m_form(form)
        {
        }
        ~cWorker() override { Stop(); }
        bool Run() override { return m_form.RunThread(); }

    private:
        cSplashForm& m_form;
    };

    // The worker's step: the message boxes first; then LoadStep until loading is done; the
    // thread ends once loading is done and no logo shows (a step that only waits sleeps 5 ms).
    bool RunThread();
    void ShowQueued(cGameObject* ignored);
    void InstallCloseHandler();
    void ScheduleLogoDeletion();

    cWorker m_worker{*this};
    tEventHandler& m_completion;
    std::vector<cObjectRef<cLogoForm>> m_logos;
    // One per logo, in list order; filled before the worker starts, read by it.
    std::vector<std::shared_ptr<std::atomic<bool>>> m_logoVisible;
    float m_duration = 0.0f;
    float m_progress = 0.0f;
    bool m_doneNotified = false;
    bool m_messageBoxesCreated = false;  // the worker's
    std::atomic<bool> m_loadingDone{false};
    std::atomic<float> m_loadedFraction{0.0f};
};
