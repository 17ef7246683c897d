/*
 * Joins the texts of the current profile's goals and writes them into the page's text object just
 * before the fade in, so later changes to the goals appear at the next Show.
 */
#include "game/journal/text_form.h"

#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/resources/text_manager.h"
#include "game/core/game_profile.h"
#include "game/core/scene_helpers.h"

cTextForm::cTextForm(const std::string& name, cGameObject* parent)
    : cFadingForm(name, parent)
{
    LoadSceneModel(this, name);
    m_text = FindDescendant("text_left");
}

cTextForm::~cTextForm() = default;

std::wstring cTextForm::GetGoalsText()
{
    std::wstring text;
    const cGameProfile* profile = GetCurrentGameProfile();
    if (profile == nullptr)
        return text;
    for (size_t i = 0; i < profile->m_goals.size(); ++i) {
        // The break goes before each goal but the first: three goals give two breaks, none
        // trailing.
        if (i > 0)
            text += L'\n';
        text += GetTextManager()->GetText(profile->m_goals[i]);
    }
    return text;
}

void cTextForm::Show()
{
    if (cGameObject* text = m_text.Get())
        SetPropertyValue(text->GetProperties(), "text", WideToUtf8String(GetGoalsText()));
    cFadingForm::Show();
}
