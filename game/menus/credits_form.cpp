/*
 * Plays the credits clip in a modal form and hides the main menu meanwhile. OnInput decides when
 * to close, and SelectState ties the menu's visibility to the form's states.
 */
#include "game/menus/credits_form.h"

#include "engine/core/property_set.h"
#include "engine/objects/control_support.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/object_manager.h"
#include "game/core/screen_manager.h"
#include "game/menus/about_form.h"

CreditsForm::CreditsForm()
    : cModalForm("credits_scene", GetObjectManager()->GetDefaultCamera())
{
    LoadSceneModel(this, "credits_scene");
    if (cGameObject* version = FindDescendant("text_version"))
        SetPropertyValue(version->GetProperties(), "text", GetVersionLine());
    m_deleteOnClose = true;
}

bool CreditsForm::OnInput()
{
    const bool pressed = (m_state == kAppear || m_state == kWorking) && IsPrimaryButtonPressed();
    // The clip has ended only when both its motion and its animation have stopped, so the longer
    // one decides.
    const bool ended = m_state == kWorking && !IsMotionPlaying(kClip) && !IsAnimationPlaying(kClip);
    if (pressed || ended)
        Hide();
    return false;
}

void CreditsForm::Show()
{
    PlayMotion(kClip);
    PlayAnimation(kClip);
    cModalForm::Show();
}

void CreditsForm::SelectState(int32_t state)
{
    cModalForm::SelectState(state);
    // m_menuHidden pairs the two calls: a repeated kWorking does not hide the menu twice, and
    // kDisappear undoes only this form's own hiding.
    if (state == kWorking && !m_menuHidden) {
        m_menuHidden = true;
        GetScreenManager()->SetMainMenuVisible(false);
    } else if (state == kDisappear && m_menuHidden) {
        m_menuHidden = false;
        GetScreenManager()->SetMainMenuVisible(true);
    }
}
