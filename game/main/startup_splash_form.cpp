/*
 * Shows the splash while a worker thread runs the loading steps one per Run call. The worker
 * reports the end through m_preloaded, and UpdateWorking, polling it, hands over once and lets the
 * form finish.
 */
#include "game/main/startup_splash_form.h"

#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "game/core/scene_helpers.h"
#include "game/main/game_splash.h"

cStartupSplashForm::cStartupSplashForm(cGameSplashSteps& steps)
    : cGameForm("splash", GetObjectManager()->GetDefaultCamera())
    , m_steps(steps)
{
    LoadSceneModel(this, "splash");
    m_deleteOnClose = true;
    // The worker keeps a reference to m_preloaded, so that flag must be destroyed after it.
    m_worker = std::make_unique<cWorker>(m_steps, m_preloaded);
    Show();
}

cStartupSplashForm::~cStartupSplashForm()
{
    m_worker.reset();
}

void cStartupSplashForm::Start()
{
    if (m_started)
        return;
    m_started = true;
    m_worker->Start();
}

void cStartupSplashForm::StopWorker()
{
    if (m_worker)
        m_worker->Stop();
}

bool cStartupSplashForm::UpdateWorking(float)
{
    if (!IsPreloaded())
        return false;
    if (!m_handedOver) {
        m_handedOver = true;
        m_steps.OnLoadingDone();
    }
    return true;
}

void cStartupSplashForm::OnClosed()
{
    FireEvent("on_complete");
}

bool cStartupSplashForm::cWorker::Run()
{
    if (m_steps.LoadStep())
        return true;
    // Pairs with the acquire in IsPreloaded, making the steps' writes visible to whoever reads
    // true.
    m_done.store(true, std::memory_order_release);
    return false;
}
