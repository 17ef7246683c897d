/*
 * Shows a short message with the number of collectibles found and closes it by a press or after a
 * time limit. The count is kept apart from the text object, so it can be set before the text is
 * found; Show and SetCount both write it out through WriteText.
 */
#include "game/puzzles/morph_window_form.h"

#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/objects/control_support.h"
#include "engine/resources/text_manager.h"

namespace {

constexpr float kWorkingTime = 4.0f;

}  // namespace

MorphWindowForm::MorphWindowForm(const std::string& name, cGameObject* parent, int32_t count)
    : cGameForm(name, parent), m_count(count)
{
}

void MorphWindowForm::OnLoaded()
{
    cGameForm::OnLoaded();
    m_text = FindByPath("window/text");
}

bool MorphWindowForm::OnInput()
{
    if (m_state == kWorking && IsPrimaryButtonPressed())
        SelectState(kDisappear);
    return cGameForm::OnInput();
}

void MorphWindowForm::Update(float dt)
{
    if (m_state == kWorking) {
        // Time counts only in the working state, so appearing and disappearing do not shorten the
        // 4 s. SetCount does not restart it.
        m_workingTime += dt;
        if (m_workingTime > kWorkingTime)
            Hide();
    }
    cGameForm::Update(dt);
}

void MorphWindowForm::Show()
{
    WriteText();
    cGameForm::Show();
}

void MorphWindowForm::SelectState(int32_t state)
{
    if (state == kWorking)
        m_workingTime = 0.0f;
    cGameForm::SelectState(state);
}

void MorphWindowForm::SetCount(int32_t count)
{
    m_count = count;
    WriteText();
}

void MorphWindowForm::WriteText()
{
    cGameObject* text = m_text.Get();
    if (text == nullptr)
        return;
    const TextManager* texts = GetTextManager();
    // No space is added between the first text and the count, unlike the other joins, so
    // "morph_text_1" has to end with its own.
    const std::wstring shown = texts->GetText("morph_text_1") + IntToWide(m_count) + L" " + texts->GetText("morph_text_2") +
                               L" " + IntToWide(kCollectibleCount) + L" " + texts->GetText("morph_text_3");
    SetPropertyValue(text->GetProperties(), "text", WideToUtf8String(shown));
}
