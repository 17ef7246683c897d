#include "game/main/game_splash.h"

#include "engine/core/log.h"
#include "engine/core/win32_application.h"
#include "engine/objects/message_boxes.h"
#include "engine/objects/object_manager.h"
#include "engine/resources/resource.h"
#include "game/core/loading_form.h"
#include "game/core/scene_helpers.h"
#include "game/core/screen_manager.h"

namespace {

constexpr int32_t kStepCount = 10;

// The hidden-object completion window, ready under the screens' effect form before the first
// search ends.
void PrepareIspyCompletion()
{
    cGameForm* effect = GetScreenManager()->GetEffectForm();
    if (effect == nullptr) {
        ENGINE_LOG(LOG_WARNING, "cGameSplashSteps : no effect form for \"cach\"");
        return;
    }
    // A game without hidden-object scenes has no such scene: the object then stays empty.
    auto* completion = new cGameObject("cach", nullptr);
    completion->SetVisible(false);
    LoadSceneModel(completion, "ispy_complete");
    completion->Preload();
    GetObjectManager()->AttachLater(completion, effect, tEventHandler());
}

}  // namespace

cGameSplashSteps::cGameSplashSteps(cEmitterHolder& emitters)
    : m_emitters(emitters)
{
}

cGameSplashSteps::~cGameSplashSteps() = default;

bool cGameSplashSteps::LoadStep()
{
    if (m_step >= kStepCount)
        return false;
    switch (m_step) {
    case 0:
        // The boxes are the scene's: their sounds are set on the main thread.
        GetObjectManager()->AttachLater(nullptr, nullptr, MakeCallback(this, &cGameSplashSteps::SetMessageBoxSounds));
        break;
    case 1:
    case 8:
        // The screen manager, the play statistics and the screen fade: the start-up makes them on
        // the main thread, which would otherwise race this thread into a second of each.
        break;
    case 2:
    case 6:
    case 7:
        GetScreenManager()->PreloadStep();
        break;
    case 3:
        PrepareIspyCompletion();
        break;
    case 4: {
        cResourceHandle trail;
        trail.AssignEmitter("i_spy_trail");
        m_emitters.AddEmitter(trail);
        break;
    }
    case 5:
        CreateLoadingForm();
        break;
    default:
        break;
    }
    ++m_step;
    m_progress.store(static_cast<float>(m_step) / kStepCount, std::memory_order_release);
    return true;
}

void cGameSplashSteps::OnLoadingDone()
{
    GetApplication()->SetCloseHandler(MakeCallback(this, &cGameSplashSteps::OnWindowClose));
}

void cGameSplashSteps::SetMessageBoxSounds(cGameObject*)
{
    SetMessageBoxShowSound("window");
    SetMessageBoxHideSound("close_window");
}

void cGameSplashSteps::OnWindowClose(bool)
{
    GetApplication()->Quit();
}
