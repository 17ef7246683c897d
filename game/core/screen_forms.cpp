#include "game/core/screen_forms.h"

#include "engine/objects/game_form.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/resource.h"

namespace {

cScreenForms g_defaultForms;
cScreenForms* g_forms = &g_defaultForms;

const char* SceneOf(int32_t screen)
{
    switch (screen) {
    case 1:
        return "mainmenu";
    case 3:
        return "extra_content";
    case 4:
        return "strategy_guide";
    default:
        return nullptr;
    }
}

}  // namespace

cGameForm* cScreenForms::CreateMenuForm(int32_t screen, const std::string& name)
{
    const char* scene = SceneOf(screen);
    if (scene == nullptr)
        return nullptr;
    auto* form = new cGameForm(name, nullptr);
    cResourceHandle handle;
    handle.AssignScene(scene);
    if (const auto* resource = dynamic_cast<const cSceneResource*>(handle.Get()))
        if (const cSceneNode* root = resource->GetRootNode())
            form->LoadFromNode(*root);
    return form;
}

cScreenForms& GetScreenForms()
{
    return *g_forms;
}

void SetScreenForms(cScreenForms* forms)
{
    g_forms = forms != nullptr ? forms : &g_defaultForms;
}
