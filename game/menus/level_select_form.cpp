/*
 * Puts a yes/no question on screen and stores the answer in the current profile. Both buttons end
 * in Answer, which writes the profile first and then hides the form.
 */
#include "game/menus/level_select_form.h"

#include "engine/core/log.h"
#include "game/core/game_profile.h"
#include "game/core/pointer_support.h"

LevelSelectForm::LevelSelectForm(const std::string& name, cGameObject* parent)
    : cModalForm(name, parent)
{
    LoadSceneModel(this, "select_level");
    m_yesButton = FindDescendant("yes");
    m_noButton = FindDescendant("no");
    SetEventHandlerByPath("window_profile_small/yes", "on_click", MakeCallback(this, &LevelSelectForm::OnYes));
    SetEventHandlerByPath("window_profile_small/no", "on_click", MakeCallback(this, &LevelSelectForm::OnNo));
    SetShowSound("window");
    SetHideSound("close_window");
}

void LevelSelectForm::Update(float dt)
{
    if (IsObjectHit(m_yesButton.Get()) || IsObjectHit(m_noButton.Get()))
        RequestGameCursor("cursor");
    cModalForm::Update(dt);
}

void LevelSelectForm::OnYes(cGameObject*)
{
    Answer(false);
}

void LevelSelectForm::OnNo(cGameObject*)
{
    Answer(true);
}

void LevelSelectForm::Answer(bool expert)
{
    // A click that arrives while the form is still appearing or already hiding is dropped, so one
    // showing stores at most one answer.
    if (m_state != kWorking)
        return;
    if (cGameProfile* profile = GetCurrentGameProfile()) {
        // These two are the same for both answers; only the third differs: "yes" arrives as expert
        // = false, "no" as expert = true.
        profile->m_tutorialEnabled = true;
        profile->GetVariable("global.show_help") = "true";
        profile->m_helpDeclined = expert;
    } else {
        ENGINE_LOG(1, "The help question was answered without a player; nothing is kept");
    }
    Hide();
}
