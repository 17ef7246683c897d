/*
 * Checks which links and reports leave the program when a store page, the more-games entry or the
 * newsletter entry is used. The fixture's starter records each launch command instead of a browser
 * opening, and TakeReports hands over the reports made since it was last asked, so each step is
 * checked by what it adds. Buttons come from small XML scenes, are bound to the more-games object
 * and are then clicked by firing their event.
 */
#include "engine/frontend/store_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/frontend/front_end.h"
#include "engine/objects/game_api_button.h"
#include "tests/engine/frontend/frontend_test_support.h"

namespace {

class StoreLinksTest : public cFrontEndTest {
protected:
    void SetUp() override
    {
        // The short name is read once and then kept, so it has to be in the settings before the
        // base set-up or a test can cause that first read.
        GetSettings()->SetValue("short_name", "Probe Game");
        cFrontEndTest::SetUp();
    }
    // A button of the scene's kind under the root, clicked in place by its event.
    static void Click(cGameObject* form, const std::string& name)
    {
        // A name that isn't found is passed over silently, so a misspelt button shows up later as
        // a report or link that is absent.
        if (cGameObject* button = form->FindDescendant(name))
            button->FireEvent("on_click");
    }
};

} // namespace

TEST_F(StoreLinksTest, EachKindOpensTheBaseTheShortNameAndItsSuffixAsOneArgument)
{
    const std::string base = GetStoreLinkBase();
    EXPECT_EQ(base, "https://example.invalid/");
    GetStoreLinks()->Open(0);
    GetStoreLinks()->Open(2);
    GetStoreLinks()->Open(1);  // no such kind: nothing opens
    EXPECT_TRUE(Logged("No store link of kind 1"));
    // A later short name changes neither the links nor the name read once.
    GetSettings()->SetValue("short_name", "Other");
    GetStoreLinks()->Open(0);
    // Destroying the links object makes the next GetStoreLinks build a new one. Its link still
    // ends in "Probe Game-Rate", which shows that the kept name lies outside the destroyed object.
    SingletoneBase::Destroy(GetStoreLinks());
    GetStoreLinks()->Open(2);
    EXPECT_EQ(GetShortName(), "Probe Game");
    // Joined as they are: the opener gets one argument, with the blank in it.
    EXPECT_EQ(m_starter.Calls(), (std::vector<std::vector<std::string>>{{"xdg-open", base + "Probe Game-More"},
                                                                         {"xdg-open", base + "Probe Game-Rate"},
                                                                         {"xdg-open", base + "Probe Game-More"},
                                                                         {"xdg-open", base + "Probe Game-Rate"}}));
    // Links of other schemes never reach the opener.
    EXPECT_FALSE(OpenUrl("javascript:alert(1)"));
    EXPECT_TRUE(OpenUrl("mailto:support@example.invalid"));
    EXPECT_EQ(m_starter.OpenedLinks().back(), "mailto:support@example.invalid");
}

TEST_F(StoreLinksTest, MoreGamesReportsThenOpensAndTheNewsletterOnlyReports)
{
    GetMoreGames()->Open();
    EXPECT_EQ(TakeReports(), (std::vector<std::string>{"api more_games"}));
    EXPECT_EQ(m_starter.OpenedLinks(), (std::vector<std::string>{GetStoreLinks()->GetLink(0)}));

    cGameObject* both = BuildScene("<m><object name=\"form\"><object name=\"panel\"><button name=\"newsletter\"/>"
                                   "<button name=\"more_games\"/></object></object></m>",
                                   Root());
    cGameObject* newsOnly = BuildScene("<m><object name=\"form2\"><button name=\"newsletter\"/></object></m>", Root());
    ASSERT_NE(both, nullptr);
    ASSERT_NE(newsOnly, nullptr);
    // In the first form the buttons sit one level down, inside "panel"; the second form has no
    // "more_games" button at all; the third has no form. Binding has to cope with all three.
    GetMoreGames()->BindButtons(both);
    GetMoreGames()->BindButtons(newsOnly);
    GetMoreGames()->BindButtons(nullptr);
    Click(both, "newsletter");
    Click(newsOnly, "newsletter");
    EXPECT_EQ(TakeReports(), (std::vector<std::string>{"menu newsletter", "menu newsletter"}));
    // The one link dates from the direct Open above; the two newsletter clicks added reports but
    // no link.
    EXPECT_EQ(m_starter.OpenedLinks().size(), 1u);
    Click(both, "more_games");
    EXPECT_EQ(TakeReports(), (std::vector<std::string>{"api more_games"}));
    EXPECT_EQ(m_starter.OpenedLinks().size(), 2u);

    cGameObject* menu = BuildScene("<m><object name=\"menu\"><button name=\"newsletter\"/>"
                                   "<button name=\"more_games\"/></object></m>",
                                   Root());
    // This binding leaves "more_games" alone, so the first click below yields neither a report nor
    // a link and the link count stays at 2.
    GetMoreGames()->BindNewsletterButton(menu);
    Click(menu, "more_games");
    Click(menu, "newsletter");
    EXPECT_EQ(TakeReports(), (std::vector<std::string>{"menu newsletter"}));
    EXPECT_EQ(m_starter.OpenedLinks().size(), 2u);
}

TEST_F(StoreLinksTest, TheFrontEndOpensTheApiButtonsLink)
{
    cFrontEnd frontEnd;
    SetFrontEndHost(&frontEnd);
    auto* button = new cGameApiButton("more_games", Root());
    button->OnClick();
    // The host is a local object, so it is unregistered before the test's scope ends and the
    // pointer would dangle.
    SetFrontEndHost(nullptr);
    EXPECT_EQ(m_starter.OpenedLinks(), (std::vector<std::string>{GetStoreLinkBase() + std::string("Probe Game-More")}));
    EXPECT_EQ(TakeReports(), (std::vector<std::string>{"api more_games"}));
    // The rating prompt opens through the front end too (its window: RatingTest).
    EXPECT_TRUE(frontEnd.ShowRatingPrompt(-1, tRatingCompletion()));
}
