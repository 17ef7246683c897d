#include "game/core/loading_form.h"

#include "engine/objects/game_camera.h"
#include "engine/objects/loading_thread.h"
#include "engine/objects/object_manager.h"
#include "game/core/scene_helpers.h"

namespace {

constexpr const char* kLoadingScene = "loading";

}  // namespace

cLoadingForm::cLoadingForm(const std::string& name, cGameObject* parent)
    : cGameForm(name, nullptr)
{
    LoadSceneModel(this, kLoadingScene);
    GetObjectManager()->AttachLater(this, parent, tEventHandler());
}

cLoadingForm::~cLoadingForm() = default;

void cLoadingForm::Show()
{
    cGameForm::Show();
    PlayMotion("progress");
    PlayAnimation("progress");
}

void cLoadingForm::RegisterWithLoaders(cGameObject*)
{
    cLoadingThread::SetLoadingForm(this);
}

cLoadingForm* CreateLoadingForm()
{
    cObjectManager* objects = GetObjectManager();
    auto* form = new cLoadingForm(kLoadingScene, objects->GetDefaultCamera());
    // Queued after the form's own request, so it runs once the form is in the tree; weak, so a
    // form deleted meanwhile registers nothing.
    objects->AttachLater(nullptr, nullptr, MakeCallback(form, &cLoadingForm::RegisterWithLoaders));
    return form;
}
