/*
 * Shows a long text page by page with two page forms that trade places. A turn writes the new
 * phrases into the back page, shows it while the front page hides, then swaps the two references.
 * The page number changes only when a turn goes through, and the next and previous buttons count
 * from it.
 */
#include "game/menus/history_pages_form.h"

#include <utility>

#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/text_manager.h"

namespace {

constexpr float kBackDepth = -100.0f;

void SetDepth(cGameObject* object, float z)
{
    object->GetTransform().m_localMatrix.MakeTranslation({0.0f, 0.0f, z});
    // The matrix is written directly, so the world transform has to be marked stale by hand.
    object->GetTransform().m_worldDirty = true;
}

void SetText(cGameObject* object, const std::wstring& text)
{
    if (object != nullptr)
        SetPropertyValue(object->GetProperties(), "text", WideToUtf8String(text));
}

} // namespace

HistoryPagesForm::HistoryPagesForm(const std::string& name, cGameObject* parent)
    : cFadingForm(name, parent)
{
    LoadSceneModel(this, "extracontent_history_scroll");
    SetChildEventHandler("next", "on_click", MakeCallback(this, &HistoryPagesForm::OnNext));
    SetChildEventHandler("prev", "on_click", MakeCallback(this, &HistoryPagesForm::OnPrev));
    m_front = new cFadingForm("form", this);
    m_back = new cFadingForm("form", this);
    cResourceHandle handle;
    handle.AssignScene("extracontent_history_text");
    const auto* scene = dynamic_cast<const cSceneResource*>(handle.Get());
    if (const cSceneNode* root = scene != nullptr ? scene->GetRootNode() : nullptr) {
        // The same text node is instantiated once per page, so old and new text can be on screen
        // together during a turn.
        CreateNamedObjectFromNode(root, "text", m_front.Get());
        CreateNamedObjectFromNode(root, "text", m_back.Get());
    }
    ShowPage(1, false);
}

HistoryPagesForm::~HistoryPagesForm() = default;

void HistoryPagesForm::Hide()
{
    cGameForm::Hide();
}

void HistoryPagesForm::ShowPage(int32_t page, bool animated)
{
    const std::string key = "strategy_guide\\extracontent_history_" + std::to_string(page);
    const std::wstring& text1 = GetTextManager()->GetText(key + "_1");
    const std::wstring& text2 = GetTextManager()->GetText(key + "_2");
    cFadingForm* front = m_front.Get();
    cFadingForm* back = m_back.Get();
    // This test precedes every change, so a step to a page without phrases leaves the shown page
    // and its number as they were.
    if ((text1.empty() && text2.empty()) || front == nullptr || back == nullptr)
        return;
    SetText(back->FindDescendant("text1"), text1);
    SetText(back->FindDescendant("text2"), text2);
    SetDepth(front, 0.0f);
    front->Hide();
    if (!animated)
        front->SelectState(kDone);
    m_pageNumber = page;
    SetDepth(back, kBackDepth);
    back->Show();
    if (!animated)
        back->SelectState(kWorking);
    // From here m_front names the page just shown, and the one leaving will take the next turn's
    // text.
    std::swap(m_front, m_back);
    if (cGameObject* number = FindByPath("scroll/page"))
        SetPropertyValue(number->GetProperties(), "text", std::to_string(m_pageNumber));
}

void HistoryPagesForm::OnNext(cGameObject*)
{
    ShowPage(m_pageNumber + 1, true);
}

void HistoryPagesForm::OnPrev(cGameObject*)
{
    ShowPage(m_pageNumber - 1, true);
}
