/*
 * Drives a menu's extra buttons through the shared menu extras handler and checks what a click
 * reports, whether the menu form hides and whether an about form is made. A test builds a form
 * from inline XML, binds it to the handler, then fires on_click on a button found by name. Results
 * are read back from the fixture's report lines, the form's state and the handler's own form
 * pointers. The handler and the about form creator are global, so the fixture undoes both after a
 * test. A menu has to be bound again after a hide before its buttons can hide it once more.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_form.h"
#include "engine/objects/object_manager.h"
#include "engine/render/model_render_object.h"
#include "game/core/menu_extras.h"
#include "tests/engine/objects/control_test_support.h"

namespace {

// Tokens 16 and 4 beside the fixture's 3 (event 5, "more_games").
constexpr const char* kExtrasEvents = R"(<events>
  <event id="30" name="extras"><param name="button"><value val="support" id="16"/><value val="newsletter" id="4"/></param></event>
</events>)";

constexpr const char* kMenu = R"(<m><object name="menu">
  <object name="buttons"><object name="support"/><object name="tell_a_friend"/><object name="more_games"/>
  <object name="about"/></object><object name="newsletter"/></object></m>)";

// Records the about windows it is asked for and makes plain forms under the root.
class cRecordingAboutCreator : public cAboutFormCreator {
public:
    cGameForm* CreateAboutForm() override
    {
        // The form is parented to the root and never deleted here; the list only keeps raw
        // pointers for the checks.
        auto* form = new cGameForm("about", GetObjectManager()->GetRoot());
        made.push_back(form);
        return form;
    }
    std::vector<cGameForm*> made;
};

class MenuExtrasTest : public cControlTest {
protected:
    void SetUp() override
    {
        cControlTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be tested again
        // here.
        if (IsSkipped())
            return;
        cXmlDocument events;
        ASSERT_TRUE(ParseXml(events, kExtrasEvents));
        GetReportingAPI()->ReadEvents(events.m_root);
        SetAboutFormCreator(&m_about);
        m_menu = MakeForm("menu", kMenu);
    }
    void TearDown() override
    {
        // The registered creator is a member of this fixture, so the global pointer is cleared
        // before the member goes.
        SetAboutFormCreator(nullptr);
        // A skipped test never asks for the handler. Destroying it otherwise keeps one test's
        // bindings out of the next.
        if (cMenuExtrasHandler::IsCreated())
            SingletoneBase::Destroy(GetMenuExtrasHandler());
        cControlTest::TearDown();
    }

    // A working form under the root built from the description.
    cGameForm* MakeForm(const std::string& name, const std::string& xml)
    {
        auto* form = new cGameForm(name, Root());
        std::unique_ptr<cXmlNode> root = Xml::Parse(xml.data(), xml.size());
        auto scene = std::make_unique<cSceneResource>("scene", cResourceLocation());
        scene->LoadFromXml(*root);
        form->LoadFromNode(*scene->GetRootNode());
        // The scene is kept with the fixture, while the parsed XML tree is dropped on return.
        m_scenes.push_back(std::move(scene));
        // Starting in the working state lets a later kDisappear be put down to the click.
        form->SelectState(cGameForm::kWorking);
        return form;
    }
    // The name must exist in the form, because the lookup result is used unchecked.
    void Click(cGameForm* form, const std::string& button) { form->FindDescendant(button)->FireEvent("on_click"); }

    cRecordingAboutCreator m_about;
    cGameForm* m_menu = nullptr;
};

TEST_F(MenuExtrasTest, EachButtonReportsAndHidesAsItShould)
{
    struct cCase {
        const char* button;
        std::vector<std::string> reports;
        bool hides;
        size_t aboutForms;
    } cases[] = {
        {"support", {"extras support"}, true, 0},
        {"tell_a_friend", {}, true, 0},
        {"more_games", {"api more_games"}, true, 0},
        {"about", {}, true, 1},
        {"newsletter", {"extras newsletter"}, false, 0},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.button);
        // The previous case may have left the form disappearing.
        m_menu->SelectState(cGameForm::kWorking);
        m_reports.lines.clear();
        m_about.made.clear();
        // A hide clears the handler's menu form, so each case binds again. Repeated binding must
        // not double the reports: more_games is clicked after the third bind and still gives one
        // line.
        GetMenuExtrasHandler()->BindButtons(m_menu);
        GetMenuExtrasHandler()->BindNewsletterButton(m_menu);
        Click(m_menu, c.button);
        EXPECT_EQ(m_reports.lines, c.reports);
        EXPECT_EQ(m_menu->GetState(), c.hides ? cGameForm::kDisappear : cGameForm::kWorking);
        EXPECT_EQ(GetMenuExtrasHandler()->GetMenuForm(), c.hides ? nullptr : m_menu);
        ASSERT_EQ(m_about.made.size(), c.aboutForms);
        if (c.aboutForms == 1) {
            EXPECT_EQ(m_about.made[0]->GetState(), cGameForm::kAppear);
        }
    }
    // The newsletter reports on every click and keeps its form.
    Click(m_menu, "newsletter");
    Click(m_menu, "newsletter");
    // One line comes from the loop's last case, which is not cleared afterwards, and two from the
    // clicks above.
    EXPECT_EQ(m_reports.lines, (std::vector<std::string>{"extras newsletter", "extras newsletter", "extras newsletter"}));
    EXPECT_EQ(GetMenuExtrasHandler()->GetNewsletterForm(), m_menu);
}

TEST_F(MenuExtrasTest, AfterAHideTheOthersReportButHideNothingUntilBoundAgain)
{
    GetMenuExtrasHandler()->BindButtons(m_menu);
    Click(m_menu, "tell_a_friend");
    // Back to working by hand, without binding, so that a second hide would be noticed.
    m_menu->SelectState(cGameForm::kWorking);
    Click(m_menu, "support");
    Click(m_menu, "more_games");
    Click(m_menu, "about");
    EXPECT_EQ(m_reports.lines, (std::vector<std::string>{"extras support", "api more_games"}));
    EXPECT_EQ(m_menu->GetState(), cGameForm::kWorking);
    // The about form is still made even though no menu is hidden for it.
    EXPECT_EQ(m_about.made.size(), 1u);

    GetMenuExtrasHandler()->BindButtons(m_menu);
    Click(m_menu, "support");
    EXPECT_EQ(m_menu->GetState(), cGameForm::kDisappear);
}

TEST_F(MenuExtrasTest, AMenuWithoutAboutBindsTheRest)
{
    cGameForm* menu = MakeForm("short_menu", R"(<m><object name="short_menu"><object name="support"/>
      <object name="tell_a_friend"/><object name="more_games"/></object></m>)");
    GetMenuExtrasHandler()->BindButtons(menu);
    Click(menu, "more_games");
    EXPECT_EQ(m_reports.lines, (std::vector<std::string>{"api more_games"}));
    EXPECT_EQ(menu->GetState(), cGameForm::kDisappear);
}

TEST_F(MenuExtrasTest, AMenuFormDeletedMeanwhileIsNotTouched)
{
    cGameForm* other = MakeForm("other", kMenu);
    GetMenuExtrasHandler()->BindButtons(other);
    // Binding the second menu replaces the handler's form, while the first menu's buttons stay
    // connected.
    GetMenuExtrasHandler()->BindButtons(m_menu);
    m_menu->ScheduleDelete();
    // The scheduled delete is carried out in this update, after which the handler's form reads as
    // null.
    GetObjectManager()->Update(0.0f);
    EXPECT_EQ(GetMenuExtrasHandler()->GetMenuForm(), nullptr);
    Click(other, "support"); // its buttons still fire; the deleted form is not hidden
    EXPECT_EQ(m_reports.lines, (std::vector<std::string>{"extras support"}));
    EXPECT_EQ(other->GetState(), cGameForm::kWorking);
}

TEST_F(MenuExtrasTest, TheDefaultAboutFormIsBuiltFromItsModelAndEntersTheScene)
{
    AddXmlScene("about", R"(<m><object name="about"><object name="close"/></object></m>)");
    // Passing null brings back the default creator, which needs the "about" scene registered
    // above.
    SetAboutFormCreator(nullptr);
    GetMenuExtrasHandler()->BindButtons(m_menu);
    Click(m_menu, "about");
    GetObjectManager()->Update(0.0f); // the attach queue
    auto* about = dynamic_cast<cGameForm*>(GetObjectManager()->GetDefaultCamera()->FindChild("about"));
    ASSERT_NE(about, nullptr);
    EXPECT_NE(about->FindDescendant("close"), nullptr);
    EXPECT_TRUE(about->IsOpen());
}

} // namespace
