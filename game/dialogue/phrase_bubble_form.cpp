/*
 * Builds the bubble once from its scene model, then only switches visibility and one text
 * property. The constructor collects the portraits and the two controls, SetPhrase uses them to
 * pick the picture and the text, and Show raises the form. Both ways of closing, the button's
 * click event and a press seen by OnInput, end in OnClose.
 */
#include "game/dialogue/phrase_bubble_form.h"

#include "engine/core/log.h"
#include "engine/objects/control_support.h"
#include "engine/objects/cursor_set.h"
#include "game/core/scene_helpers.h"

namespace {

const std::string kPortraitPrefix = "portrait_";

}  // namespace

PhraseBubbleForm::PhraseBubbleForm(const std::string& name, cGameObject* parent)
    : cModalForm(name, parent)
{
    m_hasModel = LoadSceneModel(this, "bubble_window");
    if (!m_hasModel) {
        ENGINE_LOG(LOG_ERROR, "PhraseBubbleForm: Can not load model \"bubble_window\"");
        // Leaves the pointers null and the portrait map empty, so SetPhrase finds nothing to
        // change.
        return;
    }
    m_close = FindDescendant("close");
    if (m_close != nullptr)
        m_close->SetEventHandler("on_click", MakeCallback<PhraseBubbleForm, cGameObject*>(this, &PhraseBubbleForm::OnClosePressed));
    else
        ENGINE_LOG(LOG_WARNING, "PhraseBubbleForm: no 'close' object in model: a click anywhere closes the bubble");
    m_text = FindDescendant("text");
    if (m_text == nullptr)
        ENGINE_LOG(LOG_ERROR, "PhraseBubbleForm: 'text' object not found in model");
    if (cGameObject* circle = FindDescendant("circle")) {
        for (const auto& child : circle->GetChildren()) {
            const std::string& childName = child->GetName();
            // A name shorter than the prefix compares unequal too, so the substr below stays in
            // range. "portrait_anna" gets the key "anna".
            if (childName.compare(0, kPortraitPrefix.size(), kPortraitPrefix) != 0)
                continue;
            m_portraits[childName.substr(kPortraitPrefix.size())] = child.get();
            child->SetVisible(false);
        }
    }
    if (m_portraits.empty())
        ENGINE_LOG(LOG_INFO, "PhraseBubbleForm: Portraits found: %d", static_cast<int>(m_portraits.size()));
}

PhraseBubbleForm::~PhraseBubbleForm()
{
    m_portraits.clear();
}

void PhraseBubbleForm::SetPhrase(const std::string& speaker, const std::string& textKey)
{
    for (auto& [name, portrait] : m_portraits)
        portrait->SetVisible(name == speaker);
    if (m_text != nullptr)
        SetPropertyValue(m_text->GetProperties(), "text_id", textKey);
}

void PhraseBubbleForm::Show()
{
    if (!m_hasModel)
        return;
    cModalForm::Show();
    if (cCursorSet::IsCreated())
        GetCursorSet()->SetCursor("cursor");
}

bool PhraseBubbleForm::OnInput()
{
    cModalForm::OnInput();
    // With a close button this test fails and closing is left to its click event.
    if (m_close == nullptr && IsPrimaryButtonPressed())
        OnClose();
    return false;
}

void PhraseBubbleForm::OnClose()
{
    // IsUp still holds while the bubble disappears, so the second test keeps a repeated press from
    // calling Hide again.
    if (IsUp() && m_state != kDisappear)
        Hide();
}

void PhraseBubbleForm::OnClosePressed(cGameObject*)
{
    OnClose();
}
