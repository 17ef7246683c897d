// The strategy guide: the description's text pages and pictures, the contents page and its links,
// book pages of two text pages with their thumbnails, refused turns, two page forms at most, and
// the description's wild ids.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/render/material.h"
#include "engine/render/model_instance.h"
#include "engine/render/render_object.h"
#include "game/core/fading_form.h"
#include "game/menus/strategy_guide_form.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/support/text_xml_resource.h"

namespace {

// Builds a strategy guide form from scenes and a description held as strings, fires its buttons'
// "on_click" events and checks which pages it shows. The fixture registers the scenes and textures
// first; MakeGuide then registers the description and creates the form. Book page 1 is the
// contents, and a book page n from 2 on shows the text pages 2n - 3 and 2n - 2, so page 3 shows
// text pages 3 and 4. The tests follow the page number, the shown and the previous page form, and
// the buttons' enabled state through the turns.
constexpr const char* kGuideModel = R"(<m>
  <button name="next" model="quad"/><button name="prev" model="quad"/><button name="home" model="quad"/>
  <button name="close" model="quad"/>
  <object name="page_left" local="1 0 0 0 1 0 0 0 1 -200 10 0"/>
  <object name="page_right" local="1 0 0 0 1 0 0 0 1 200 10 0"/>
  <object name="current_page_num"/>
</m>)";

constexpr const char* kDescription = R"(<guide picprefix="pp_">
  <page id="1"><picture id="x"/><picture id=""/><picture id="y"/></page>
  <page id="2"/>
  <page id="3"><picture id="a"/><picture id="b"/><picture id="c"/><picture id="d"/><picture id="e"/></page>
</guide>)";

std::string Thumbnails(int count)
{
    std::string xml = "<m>";
    for (int i = 0; i < count; ++i)
        xml += "<geometry name=\"t" + std::to_string(i) + "\" model=\"quad\"/>";
    return xml + "</m>";
}

class StrategyGuideFormTest : public cControlTest {
protected:
    void SetUp() override
    {
        cControlTest::SetUp();
        // A skip in the base's SetUp only leaves that function, so without this test the code
        // below would run on a fixture that was not set up.
        if (IsSkipped())
            return;
        AddXmlScene("extracontent_strategy", kGuideModel);
        // "chapter_1" leads to the contents page itself, "chapter_2" to the last book page, and
        // "chapter_30" names an existing page but lies past the links the form binds.
        AddXmlScene("strategy_guide_page_home",
                    "<m><button name=\"chapter_1\" page=\"1\"/><button name=\"chapter_2\" page=\"3\"/>"
                    "<button name=\"chapter_29\" page=\"2\"/><button name=\"chapter_30\" page=\"2\"/></m>");
        AddXmlScene("strategy_guide_page_text", "<m><object name=\"with_pictures\"><object name=\"text\"/></object></m>");
        AddXmlScene("strategy_guide_page_text_0", "<m><object name=\"plain\"><object name=\"text\"/></object></m>");
        AddXmlScene("strategy_guide_page_picture_2_small", Thumbnails(2));
        AddXmlScene("strategy_guide_page_picture_4_small", Thumbnails(4));
        for (const char* name : {"pp_x", "pp_y", "pp_a", "pp_b", "pp_c", "pp_d", "pp_e"}) {
            m_textures.push_back(std::make_unique<cFakeTextureResource>(name, cResourceLocation()));
            m_textures.back()->Register();
        }
    }
    void TearDown() override
    {
        // The object manager goes first, while the description and the textures are still
        // registered, so that objects it may still hold do not outlive their resources.
        if (cObjectManager::IsCreated())
            SingletoneBase::Destroy(GetObjectManager());
        m_description.reset();
        for (auto& texture : m_textures)
            texture->Unregister();
        m_textures.clear();
        cControlTest::TearDown();
    }
    StrategyGuideForm* MakeGuide(const char* description = kDescription)
    {
        // Null registers no resource at all, the case of a missing description. Any other text has
        // to be registered before the form is created, since the form reads it on creation.
        if (description != nullptr)
            m_description = std::make_unique<cTextXmlResource>("strategy_guide", description);
        return new StrategyGuideForm("strategy_guide", Root());
    }
    static std::string Property(cGameObject* object, const std::string& name)
    {
        return GetPropertyValue(object->GetProperties(), name);
    }
    // The page forms the guide still has, not counting those scheduled for deletion.
    static int LivePages(StrategyGuideForm* guide)
    {
        int pages = 0;
        for (const auto& child : guide->GetChildren())
            pages += child->GetName() == "page" && !child->IsPendingDelete() ? 1 : 0;
        return pages;
    }
    // The stage-0 texture names of the thumbnails under a text page.
    static std::vector<std::string> ThumbnailTextures(cGameObject* textPage)
    {
        std::vector<std::string> names;
        // The path is text page, "pictures", its first child (the loaded layout), then the
        // thumbnails; a page without pictures gives an empty list.
        cGameObject* pictures = textPage->FindChild("pictures");
        if (pictures == nullptr || pictures->GetChildren().empty())
            return names;
        for (const auto& thumbnail : pictures->GetChildren().front()->GetChildren()) {
            cRenderObject* render = thumbnail->GetRenderObject();
            cModelInstanceHolder* mesh = render != nullptr ? render->GetMesh() : nullptr;
            // "?" keeps the place of a thumbnail without a mesh or parts, so that a comparison
            // fails with a readable list.
            names.push_back(mesh != nullptr && !mesh->GetParts().empty() ? mesh->GetParts().front().GetStageTextureName(0)
                                                                          : "?");
        }
        return names;
    }
    // The event is fired straight at the button with no pointer involved, so the tests can also
    // aim it at a disabled one. The button has to exist: the result of the search is not checked.
    static void Click(cGameObject* guide, const std::string& button) { guide->FindDescendant(button)->FireEvent("on_click"); }

    std::unique_ptr<cTextXmlResource> m_description;
    std::vector<std::unique_ptr<cFakeTextureResource>> m_textures;
};

TEST_F(StrategyGuideFormTest, TheDescriptionGivesTextPagesOfPictureIdsAndThePrefix)
{
    StrategyGuideForm* guide = MakeGuide();
    EXPECT_EQ(guide->GetPicturePrefix(), "pp_");
    // The list is indexed by page id: entry 0 stays empty because no page has that id, and the
    // empty picture id of page 1 is dropped, which leaves "x" and "y".
    const std::vector<std::vector<std::string>> pages = {{}, {"x", "y"}, {}, {"a", "b", "c", "d", "e"}};
    EXPECT_EQ(guide->GetTextPages(), pages);
    // Elements 12 to 14 of the matrix hold the translation and element 10 the z scale, so the form
    // stands at z = -1400 with its depth scaled to a hundredth.
    EXPECT_FLOAT_EQ(guide->GetTransform().m_localMatrix.m[14], -1400.0f);
    EXPECT_FLOAT_EQ(guide->GetTransform().m_localMatrix.m[10], 0.01f);
}

TEST_F(StrategyGuideFormTest, PageOneIsTheContentsWithHomeAndPrevDisabled)
{
    StrategyGuideForm* guide = MakeGuide();
    EXPECT_EQ(guide->GetCurrentPage(), 1);
    cFadingForm* contents = guide->GetShownPage();
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->GetState(), cGameForm::kWorking) << "unanimated";
    EXPECT_FLOAT_EQ(contents->GetTransform().m_localMatrix.m[14], -100.0f);
    EXPECT_NE(contents->FindDescendant("chapter_1"), nullptr);
    EXPECT_FALSE(guide->FindDescendant("home")->IsEnabled());
    EXPECT_FALSE(guide->FindDescendant("prev")->IsEnabled());
    EXPECT_TRUE(guide->FindDescendant("next")->IsEnabled());
    EXPECT_EQ(Property(guide->FindDescendant("current_page_num"), "text"), "1");
    Click(guide, "prev");
    EXPECT_EQ(guide->GetCurrentPage(), 1);
    EXPECT_EQ(guide->GetShownPage(), contents);
}

TEST_F(StrategyGuideFormTest, BookPagesShowTwoTextPagesWithTheirThumbnails)
{
    StrategyGuideForm* guide = MakeGuide();
    Click(guide, "next");
    ASSERT_EQ(guide->GetCurrentPage(), 2);
    cFadingForm* page = guide->GetShownPage();
    EXPECT_EQ(page->GetState(), cGameForm::kAppear) << "animated";
    EXPECT_TRUE(guide->FindDescendant("home")->IsEnabled());
    EXPECT_TRUE(guide->FindDescendant("prev")->IsEnabled());
    EXPECT_TRUE(guide->FindDescendant("next")->IsEnabled());
    EXPECT_EQ(Property(guide->FindDescendant("current_page_num"), "text"), "2");

    // Book page 2 starts at text page 2 * 2 - 3 = 1, and each half is a child named after its text
    // page number.
    cGameObject* left = page->FindChild("page1");
    cGameObject* right = page->FindChild("page2");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    cGameObject* leftLayout = left->GetChildren().front().get();
    ASSERT_NE(leftLayout->FindChild("with_pictures"), nullptr);
    EXPECT_FLOAT_EQ(leftLayout->GetTransform().m_localMatrix.m[12], -200.0f);
    EXPECT_EQ(Property(leftLayout->FindDescendant("text"), "text_id"), "ce\\strategy_guide\\strategy_text_1");
    EXPECT_EQ(ThumbnailTextures(left), (std::vector<std::string>{"pp_x", "pp_y"}));
    cGameObject* rightLayout = right->GetChildren().front().get();
    EXPECT_NE(rightLayout->FindChild("plain"), nullptr);
    EXPECT_FLOAT_EQ(rightLayout->GetTransform().m_localMatrix.m[12], 200.0f);
    EXPECT_EQ(Property(rightLayout->FindDescendant("text"), "text_id"), "ce\\strategy_guide\\strategy_text_2");
    EXPECT_EQ(right->FindChild("pictures"), nullptr);

    // Page 3: five ids on the four-picture layout; its right text page does not exist.
    page->SelectState(cGameForm::kWorking);
    Click(guide, "next");
    ASSERT_EQ(guide->GetCurrentPage(), 3);
    page = guide->GetShownPage();
    // Of the five ids the first four get thumbnails, in description order, and "e" is left out.
    EXPECT_EQ(ThumbnailTextures(page->FindChild("page3")), (std::vector<std::string>{"pp_a", "pp_b", "pp_c", "pp_d"}));
    ASSERT_NE(page->FindChild("page4"), nullptr);
    EXPECT_TRUE(page->FindChild("page4")->GetChildren().empty());
    // Book page 4 would begin at text page 2 * 4 - 3 = 5, past the last id 3, so there is nothing
    // to turn to.
    EXPECT_FALSE(guide->FindDescendant("next")->IsEnabled()) << "the last page";
    EXPECT_TRUE(guide->FindDescendant("prev")->IsEnabled());
    Click(guide, "next");
    EXPECT_EQ(guide->GetCurrentPage(), 3) << "no text page 5";
    EXPECT_EQ(guide->GetShownPage(), page);
    EXPECT_EQ(Property(guide->FindDescendant("current_page_num"), "text"), "3");

    Click(guide, "home");
    EXPECT_EQ(guide->GetCurrentPage(), 1);
    EXPECT_FALSE(guide->FindDescendant("home")->IsEnabled());
    EXPECT_TRUE(guide->FindDescendant("next")->IsEnabled());
    EXPECT_FALSE(guide->FindDescendant("prev")->IsEnabled());
}

TEST_F(StrategyGuideFormTest, ChapterLinksDisableThemselvesAndTurnOnlyToBookPages)
{
    StrategyGuideForm* guide = MakeGuide();
    cFadingForm* contents = guide->GetShownPage();
    cGameObject* first = contents->FindDescendant("chapter_1");
    // The link leads to page 1, which is no book page: the click disables the link although the
    // turn is refused.
    first->FireEvent("on_click");
    EXPECT_FALSE(first->IsEnabled());
    EXPECT_EQ(guide->GetCurrentPage(), 1);

    // Links past 29 are not bound.
    contents->FindDescendant("chapter_30")->FireEvent("on_click");
    // Still enabled means that no handler ran, since a bound link disables itself even when its
    // turn is refused.
    EXPECT_TRUE(contents->FindDescendant("chapter_30")->IsEnabled());

    cGameObject* third = contents->FindDescendant("chapter_2");
    third->FireEvent("on_click");
    EXPECT_FALSE(third->IsEnabled());
    EXPECT_EQ(guide->GetCurrentPage(), 3);

    // Zero, a negative page, the first page past the end, a number that no longer fits 32 bits
    // once doubled, and one too large for 64 bits: each leaves page 3 in place.
    for (const char* page : {"0", "-4", "4", "2147483647", "99999999999999999999"}) {
        SCOPED_TRACE(page);
        // The contents form is the previous page by now and still exists; because these turns are
        // refused, no newer form pushes it out and the pointer stays usable.
        cGameObject* link = contents->FindDescendant("chapter_29");
        link->SetEnabled(true);
        SetPropertyValue(link->GetProperties(), "page", page);
        link->FireEvent("on_click");
        EXPECT_FALSE(link->IsEnabled());
        EXPECT_EQ(guide->GetCurrentPage(), 3);
    }
}

TEST_F(StrategyGuideFormTest, FastTurnsKeepTwoPageForms)
{
    StrategyGuideForm* guide = MakeGuide();
    for (const char* button : {"next", "next", "prev", "home", "next"}) {
        cFadingForm* shown = guide->GetShownPage();
        Click(guide, button);
        EXPECT_EQ(guide->GetPreviousPage(), shown) << button;
        EXPECT_EQ(guide->GetPreviousPage()->GetState(), cGameForm::kDisappear);
        EXPECT_FLOAT_EQ(guide->GetPreviousPage()->GetTransform().m_localMatrix.m[14], 0.0f);
        EXPECT_EQ(LivePages(guide), 2) << button;
    }
    // A step of no time is enough to carry out the pending deletions.
    guide->Update(0.0f);
    int pages = 0;
    for (const auto& child : guide->GetChildren())
        pages += child->GetName() == "page" ? 1 : 0;
    EXPECT_EQ(pages, 2) << "the older ones are deleted";
}

TEST_F(StrategyGuideFormTest, WithoutADescriptionOnlyTheContentsShow)
{
    StrategyGuideForm* guide = MakeGuide(nullptr);
    EXPECT_TRUE(guide->GetTextPages().empty());
    EXPECT_EQ(guide->GetPicturePrefix(), kGuidePicturePrefix);
    EXPECT_FALSE(guide->FindDescendant("next")->IsEnabled()) << "no page after the contents";
    Click(guide, "next");
    guide->GetShownPage()->FindDescendant("chapter_2")->FireEvent("on_click");
    EXPECT_EQ(guide->GetCurrentPage(), 1);
}

TEST_F(StrategyGuideFormTest, TextPageIdsOutsideTheRangeAreSkippedWithAnError)
{
    StrategyGuideForm* guide = MakeGuide(R"(<guide>
      <page id="-1"><picture id="x"/></page>
      <page id="1000"><picture id="x"/></page>
      <page id="99999999999999999999"><picture id="x"/></page>
      <page id="2"><picture id="y"/><picture id="y"/></page>
      <page><picture id="z"/></page>
    </guide>)");
    // A page without an id lands in entry 0, entry 1 is an empty filler below id 2, and a repeated
    // picture id is kept twice.
    const std::vector<std::vector<std::string>> pages = {{"z"}, {}, {"y", "y"}};
    EXPECT_EQ(guide->GetTextPages(), pages);
    int errors = 0;
    // One line is expected for each refused id: -1, 1000 and the one too large for an integer.
    for (const std::string& line : m_log)
        errors += line.find("Error") != std::string::npos && line.find("strategy_guide") != std::string::npos ? 1 : 0;
    EXPECT_EQ(errors, 3);
}

}  // namespace
