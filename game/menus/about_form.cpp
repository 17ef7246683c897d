/*
 * Composes the version line and shows it in a modal box that queues itself into the scene.
 * Creating the form is enough to hand it over, since m_deleteOnClose ends its life after Hide.
 */
#include "game/menus/about_form.h"

#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "engine/resources/text_manager.h"
#include "game/core/platform_config.h"

std::string GetVersionLine()
{
    return WideToUtf8String(GetTextManager()->GetText("about/about_version")) + " " + cPlatformConfig::GetVersion();
}

AboutForm::AboutForm()
    : cModalForm("about", nullptr)
{
    LoadSceneModel(this, "about");
    SetChildEventHandler("ok", "on_click", MakeCallback(this, &AboutForm::OnOkClicked));
    // A scene without this object still gives a working box, just with no version shown.
    if (cGameObject* version = FindDescendant("text_version"))
        SetPropertyValue(version->GetProperties(), "text", GetVersionLine());
    m_deleteOnClose = true;
    cObjectManager* manager = GetObjectManager();
    manager->AttachLater(this, manager->GetDefaultCamera(), tEventHandler());
}

void AboutForm::OnOkClicked(cGameObject*)
{
    Hide();
}
