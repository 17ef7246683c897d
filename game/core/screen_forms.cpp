/*
 * Supplies the menu screens' forms through a replaceable object, with a built-in default that
 * makes plain forms from scenes. The installed pointer is swapped without any lock, which is why
 * it must be set before loaders run.
 */
#include "game/core/screen_forms.h"

#include "engine/objects/game_form.h"
#include "game/core/closable_form.h"
#include "game/core/scene_helpers.h"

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
    // Screen 2, like any other number not listed, has no scene, so CreateMenuForm returns null for
    // it.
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
    LoadSceneModel(form, scene);
    return form;
}

void cScreenForms::SetCloseHandler(cGameForm* form, const tEventHandler& handler)
{
    // A form of another type, or a null one, fails the cast and the handler is dropped.
    if (auto* closable = dynamic_cast<cClosableForm*>(form))
        closable->SetCloseCallback(handler);
}

cScreenForms& GetScreenForms()
{
    return *g_forms;
}

void SetScreenForms(cScreenForms* forms)
{
    g_forms = forms != nullptr ? forms : &g_defaultForms;
}
