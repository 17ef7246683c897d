/*
 * Builds the guide's book and turns its pages. The constructor reads the XML into a list of
 * picture ids per text page, and the length of that list then decides which book pages exist.
 * Buttons, chapter links and the constructor all turn pages through ShowPage, which builds a fresh
 * page form each time, fills it with the contents or with two text pages, and fades the earlier
 * one out. Nothing is kept between visits to a page, so coming back to one rebuilds it.
 */
#include "game/menus/strategy_guide_form.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/property_set.h"
#include "engine/core/xml.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/xml_resource.h"
#include "game/core/fading_form.h"
#include "game/menus/guide_slide_show.h"

namespace {

const char kDescription[] = "strategy_guide";
const char kModel[] = "extracontent_strategy";
constexpr int32_t kChapterLinks = 29;
constexpr int32_t kMaxTextPage = 999;
constexpr size_t kPicturesShown = 4;
constexpr float kGuideDepth = -1400.0f;
constexpr float kPageDepth = -100.0f;

// The leading decimal integer as atoi reads it (0 without one), held to the range of int32
// instead of overflowing, so that 2p - 3 fits in 64 bits.
int64_t ReadInteger(const std::string& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return std::clamp<long long>(value, INT32_MIN, INT32_MAX);
}

void SetTranslation(cGameObject* object, const cVector3& position)
{
    object->GetTransform().m_localMatrix.MakeTranslation(position);
    object->GetTransform().m_worldDirty = true;
}

cVector3 LocalTranslation(cGameObject* object)
{
    return object != nullptr ? object->GetTransform().m_localMatrix.GetTranslation() : cVector3{0.0f, 0.0f, 0.0f};
}

const cSceneNode* SceneRoot(const cResourceHandle& handle)
{
    const auto* scene = dynamic_cast<const cSceneResource*>(handle.Get());
    return scene != nullptr ? scene->GetRootNode() : nullptr;
}

}  // namespace

StrategyGuideForm::StrategyGuideForm(const std::string& name, cGameObject* parent)
    : cClosableForm(name, parent, kModel)
{
    SetChildEventHandler("next", "on_click", MakeCallback(this, &StrategyGuideForm::OnNext));
    SetChildEventHandler("prev", "on_click", MakeCallback(this, &StrategyGuideForm::OnPrev));
    SetChildEventHandler("home", "on_click", MakeCallback(this, &StrategyGuideForm::OnHome));
    m_textPages.reserve(200);
    // The description must be read before the first page is shown: ShowPage asks the list whether
    // a page 2 exists when it sets the "next" button.
    ReadDescription();
    ShowPage(1, false);
    // The z scale flattens everything inside the guide: a page form at z -100 lies only 100 * 0.01
    // = 1 unit in front of the guide's own depth, at -1401.
    m_transform.m_localMatrix.MakeScaleTranslation({0.0f, 0.0f, kGuideDepth}, {1.0f, 1.0f, 0.01f});
    m_transform.m_worldDirty = true;
}

StrategyGuideForm::~StrategyGuideForm() = default;

void StrategyGuideForm::ReadDescription()
{
    cResourceHandle handle;
    handle.AssignXml(kDescription);
    const auto* resource = dynamic_cast<const cXmlResource*>(handle.Get());
    if (resource == nullptr)
        return;
    const cXmlNode& root = resource->GetDocument().m_root;
    if (const cXmlNode* prefix = root.FindAttribute("picprefix"))
        m_picturePrefix = prefix->m_value;
    for (const cXmlNode* page = root.m_firstChild; page != nullptr; page = page->m_next) {
        const std::string idText = GetXmlAttribute(page, "id");
        const int64_t id = ReadInteger(idText);
        // A wild id would grow the list to its size.
        if (id < 0 || id > kMaxTextPage) {
            ENGINE_LOG(LOG_ERROR, "%s: text page id \"%s\" (line %u) is outside 0..%d, skipped", kDescription,
                       idText.c_str(), page->m_line, kMaxTextPage);
            continue;
        }
        // Ids may come in any order and with gaps. An id of 7 in an empty list makes eight
        // entries, and 0 to 6 then count as existing text pages without pictures. A repeated id
        // adds its pictures to the same entry. The reference below is taken after the resize,
        // which may move the entries.
        if (static_cast<size_t>(id) >= m_textPages.size())
            m_textPages.resize(static_cast<size_t>(id) + 1);
        std::vector<std::string>& pictures = m_textPages[static_cast<size_t>(id)];
        for (const cXmlNode* picture = page->m_firstChild; picture != nullptr; picture = picture->m_next) {
            const std::string pictureId = GetXmlAttribute(picture, "id");
            if (!pictureId.empty())
                pictures.push_back(pictureId);
        }
    }
}

bool StrategyGuideForm::IsBookPage(int64_t page) const
{
    // With text pages 0 to 4, book page 3 needs 3 < 5 and exists, while page 4 needs 5 < 5 and
    // does not. The size is cast to a signed type because page 1 gives -1, which compared with an
    // unsigned size would become huge and be refused.
    return page > 0 && 2 * page - 3 < static_cast<int64_t>(m_textPages.size());
}

void StrategyGuideForm::ShowPage(int32_t page, bool animated)
{
    if (!IsBookPage(page))
        return;
    auto* pageForm = new cFadingForm("page", this);
    cGameObject* home = FindDescendant("home");
    if (page == 1) {
        LoadSceneModel(pageForm, "strategy_guide_page_home");
        const tEventHandler chapter = MakeCallback(this, &StrategyGuideForm::OnChapterClick);
        for (int32_t i = 1; i <= kChapterLinks; ++i)
            if (cGameObject* link = pageForm->FindDescendant("chapter_" + std::to_string(i)))
                link->SetEventHandler("on_click", chapter);
        if (home != nullptr)
            home->SetEnabled(false);
    } else {
        // Page 2 shows text pages 1 and 2, page 3 shows 3 and 4. IsBookPage has already bounded
        // the page by the list, so the doubling cannot overflow.
        FillTextPage(2 * page - 3, pageForm, LocalTranslation(FindChild("page_left")));
        FillTextPage(2 * page - 2, pageForm, LocalTranslation(FindChild("page_right")));
        if (home != nullptr)
            home->SetEnabled(true);
    }
    // The page shown two turns ago goes; deleted by the guide's next update, as a click of its
    // own may still be on the way out of it.
    if (cFadingForm* old = m_previousPage.Get())
        old->ScheduleDelete();
    // The new form waits in m_previousPage until the swap below. With Z previous and A shown,
    // turning to B schedules Z for deletion, stores B here, hides A, and the swap leaves A as
    // previous and B as shown. On the first call both references are null and only the new form
    // remains.
    m_previousPage = pageForm;
    if (cFadingForm* shown = m_shownPage.Get()) {
        SetTranslation(shown, {0.0f, 0.0f, 0.0f});
        shown->Hide();
        if (!animated)
            shown->SelectState(kDone);
    }
    m_currentPage = page;
    // A turn the guide would refuse shows so: at either end of the book its button greys out.
    if (cGameObject* next = FindDescendant("next"))
        next->SetEnabled(IsBookPage(int64_t{page} + 1));
    if (cGameObject* prev = FindDescendant("prev"))
        prev->SetEnabled(page > 1);
    SetTranslation(pageForm, {0.0f, 0.0f, kPageDepth});
    pageForm->Show();
    if (!animated)
        pageForm->SelectState(kWorking);
    std::swap(m_previousPage, m_shownPage);
    if (cGameObject* number = FindDescendant("current_page_num"))
        SetPropertyValue(number->GetProperties(), "text", std::to_string(page));
}

cGameObject* StrategyGuideForm::FillTextPage(int32_t textPage, cFadingForm* pageForm, const cVector3& position)
{
    auto* object = new cGameObject("page" + std::to_string(textPage), pageForm);
    // The right half of the last book page can get here: with text pages 0 to 3, book page 3 asks
    // for 3 and 4, and 4 stays an empty object.
    if (textPage < 0 || static_cast<size_t>(textPage) >= m_textPages.size())
        return object;
    const std::vector<std::string>& pictures = m_textPages[static_cast<size_t>(textPage)];
    cResourceHandle layout;
    layout.AssignScene(pictures.empty() ? "strategy_guide_page_text_0" : "strategy_guide_page_text");
    if (const cSceneNode* root = SceneRoot(layout)) {
        if (cGameObject* text = CreateObjectFromNode(root, object)) {
            if (cGameObject* body = text->FindDescendant("text"))
                SetPropertyValue(body->GetProperties(), "text_id",
                                 "ce\\strategy_guide\\strategy_text_" + std::to_string(textPage));
            SetTranslation(text, position);
        }
    }
    if (pictures.empty())
        return object;
    // The count picks the layout scene: two pictures use "strategy_guide_page_picture_2", six use
    // the one ending in 4.
    const size_t shown = std::min(pictures.size(), kPicturesShown);
    cGuideSlideShow* show = MakeGuideSlideShow("pictures", object, pageForm);
    show->LoadPictures("strategy_guide_page_picture_" + std::to_string(shown));
    show->LoadViewerLayout("strategy_close");
    if (cGameObject* thumbnails = show->GetThumbnailsRoot())
        SetTranslation(thumbnails, position);
    show->GetObject()->Preload();
    for (size_t i = 0; i < pictures.size(); ++i) {
        cResourceHandle texture;
        texture.AssignTexture(m_picturePrefix + pictures[i]);
        // An empty handle is not passed on, but the index still moves, so the pictures after it
        // keep their places.
        if (texture)
            show->SetPicture(static_cast<int32_t>(i), texture);
    }
    return object;
}

void StrategyGuideForm::OnChapterClick(cGameObject* button)
{
    if (button == nullptr)
        return;
    // The link is disabled even when its page is then refused, and is not enabled again here; a
    // return to page 1 makes new links. Text without a leading number reads as 0 and fails the
    // test for 2 or more.
    button->SetEnabled(false);
    const int64_t page = ReadInteger(GetPropertyValue(button->GetProperties(), "page"));
    if (page >= 2 && IsBookPage(page))
        ShowPage(static_cast<int32_t>(page), true);
}

cGameForm* MakeStrategyGuideForm(const std::string& name)
{
    return new StrategyGuideForm(name, nullptr);
}
