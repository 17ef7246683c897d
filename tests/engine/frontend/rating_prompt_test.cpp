/*
 * Tests the rating prompt from opening its window to what an answer leaves behind. A test
 * registers the "rating" scene, opens the prompt, clicks an answer and runs frames until the
 * window has gone. The outcome is then read from the callback's code (0 for rate, 1 for no, 2 for
 * later), the saved rating block, the links opened and the events reported. The rating manager
 * keeps its state between prompts within a test, so an earlier answer can decide whether a later
 * prompt opens.
 */
#include "engine/frontend/rating_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/core/stream.h"
#include "engine/frontend/front_end.h"
#include "engine/frontend/store_links.h"
#include "engine/objects/game_api_button.h"
#include "engine/profiles/rating_manager.h"
#include "tests/engine/frontend/frontend_test_support.h"

namespace {

// Event 9: the answer (rate, later, never) and, for a level, which level.
constexpr const char* kRatingEvents = R"(<events>
  <event id="9" name="rating">
    <param name="answer"><value val="rate"/><value val="later"/><value val="never"/></param>
    <param name="rate_level" optional="true"><value val="level @N@"/></param>
    <param name="later_level" optional="true"><value val="level @N@"/></param>
    <param name="never_level" optional="true"><value val="level @N@"/></param>
  </event>
</events>)";

// The window: the answers and two numbered items, the first with a half-transparent and an
// opaque child.
constexpr const char* kRatingModel = R"(<m>
    <button name="rate"/><button name="rate_now"/><button name="no"/><button name="remind"/><button name="cancel"/>
    <object name="but1"><object name="glow" color="0.5 1 1 1"/><object name="star"/></object>
    <object name="but2"><object name="glow" color="0.5 1 1 1"/></object>
  </m>)";

class RatingTest : public cFrontEndTest {
public:
    // Public because the tests, which are classes derived from this one, take its address as
    // &RatingTest::OnAnswer; C++ does not allow that for a protected member.
    void OnAnswer(int32_t code) { m_answers.push_back(code); }

protected:
    void SetUp() override
    {
        // This name turns up in the rate link, which is expected to end in "Probe-Rate".
        GetSettings()->SetValue("short_name", "Probe");
        cFrontEndTest::SetUp();
        if (IsSkipped())
            return;
        cXmlDocument events;
        ASSERT_TRUE(ParseXml(events, kRatingEvents));
        GetReportingAPI()->ReadEvents(events.m_root);
        GetRatingManager();
        // The front end is a member of the fixture, so TearDown clears the pointer before the
        // member is destroyed.
        SetFrontEndHost(&m_realFrontEnd);
    }
    void TearDown() override
    {
        SetFrontEndHost(nullptr);
        cFrontEndTest::TearDown();
    }
    // The kind-0 block as it is written into the profile.
    static std::string Block()
    {
        cMemoryStream block;
        GetRatingManager()->Save(L"p", block);
        return std::string(reinterpret_cast<const char*>(block.GetBuffer()), block.GetSize());
    }
    // The window's button clicked, then frames until it has gone.
    void Answer(const std::string& button)
    {
        cRatingForm* form = GetRatingPrompt()->GetForm();
        ASSERT_NE(form, nullptr);
        form->FindDescendant(button)->FireEvent("on_click");
        // Four frames of 0.1 s give the window 0.4 s to close. The form pointer must not be used
        // after that, as the prompt no longer has a form.
        for (int i = 0; i < 4; ++i)
            Pass(0.1f);
    }

    cFrontEnd m_realFrontEnd;
    std::vector<int32_t> m_answers;
};

} // namespace

TEST_F(RatingTest, RateFromThePromptStoresRatedOpensTheRatePageOnceAndRefusesAnyLaterPrompt)
{
    AddXmlScene("rating", kRatingModel);
    // The level -1 stands for a prompt that belongs to no level.
    ASSERT_TRUE(GetRatingPrompt()->ShowPrompt(MakeCallback(this, &RatingTest::OnAnswer), -1));
    Pass();
    EXPECT_EQ(GetRatingPrompt()->GetForm()->GetName(), "rate_menu");
    // Drops what was reported up to here, so that the next call returns only the event of the
    // answer.
    TakeReports();
    Answer("rate");
    EXPECT_EQ(m_answers, (std::vector<int32_t>{0}));
    EXPECT_EQ(Block(), std::string("\xFF\xFF\xFF\xFF\x01\x00", 6));
    EXPECT_EQ(m_starter.OpenedLinks(), (std::vector<std::string>{std::string(GetStoreLinkBase()) + "Probe-Rate"}));
    EXPECT_EQ(TakeReports(), (std::vector<std::string>{"rating rate"}));
    EXPECT_EQ(GetRatingPrompt()->GetForm(), nullptr);
    // The stored rating blocks the prompt from now on, and the link count stays at one.
    EXPECT_FALSE(GetRatingPrompt()->ShowPrompt(MakeCallback(this, &RatingTest::OnAnswer), -1));
    EXPECT_EQ(m_starter.OpenedLinks().size(), 1u);
}

TEST_F(RatingTest, NoStoresDeclinedAndLaterLeavesThePromptAvailable)
{
    AddXmlScene("rating", kRatingModel);
    struct cRow {
        const char* button;
        int32_t code;
        std::string block;
        const char* report;
    };
    // The rows run in order on one rating manager. "no" sets the last byte to 1, and the two rows
    // after it still expect it because "later" leaves both bytes as they are. The prompt opens for
    // them all the same: declining, unlike rating, does not block it.
    const cRow rows[] = {
        {"no", 1, std::string("\xFF\xFF\xFF\xFF\x00\x01", 6), "rating never"},
        {"remind", 2, std::string("\xFF\xFF\xFF\xFF\x00\x01", 6), "rating later"},
        {"cancel", 2, std::string("\xFF\xFF\xFF\xFF\x00\x01", 6), "rating later"},
    };
    for (const cRow& row : rows) {
        SCOPED_TRACE(row.button);
        ASSERT_TRUE(GetRatingPrompt()->ShowPrompt(MakeCallback(this, &RatingTest::OnAnswer), -1));
        Pass();
        TakeReports();
        Answer(row.button);
        EXPECT_EQ(m_answers.back(), row.code);
        EXPECT_EQ(Block(), row.block);
        EXPECT_EQ(TakeReports(), (std::vector<std::string>{row.report}));
    }
    EXPECT_TRUE(m_starter.OpenedLinks().empty());
}

TEST_F(RatingTest, OnlyOneWindowAtATimeAndALevelIsPromptedOnce)
{
    AddXmlScene("rating", kRatingModel);
    // An empty callback is accepted; the answer is still stored and reported.
    ASSERT_TRUE(GetRatingPrompt()->ShowPrompt(tRatingCallback(), 5));
    Pass();
    // Refused because a window is up, and level 6 is not recorded by the attempt: the same level
    // is accepted at the end of the test.
    EXPECT_FALSE(GetRatingPrompt()->ShowPrompt(tRatingCallback(), 6));
    EXPECT_FALSE(GetRatingPrompt()->ShowWindow());
    TakeReports();
    Answer("remind");
    EXPECT_EQ(TakeReports(), (std::vector<std::string>{"rating later"}));
    EXPECT_EQ(Block(), std::string("\x05\x00\x00\x00\x00\x00", 6));
    // Only a level above the stored one opens the prompt: with 5 stored, 5 and 4 are refused and 6
    // is accepted.
    EXPECT_FALSE(GetRatingPrompt()->ShowPrompt(tRatingCallback(), 5));
    EXPECT_FALSE(GetRatingPrompt()->ShowPrompt(tRatingCallback(), 4));
    EXPECT_TRUE(GetRatingPrompt()->ShowPrompt(tRatingCallback(), 6));
}

TEST_F(RatingTest, AnEmptyRatingSceneAnswersNeverAtOnceAndTheMenusWindowFallsBackToIt)
{
    AddXmlScene("rating", "<m/>");
    ASSERT_TRUE(GetRatingPrompt()->ShowPrompt(MakeCallback(this, &RatingTest::OnAnswer), -1));
    // The scene has no button to answer with, so the window closes by itself within these frames
    // and gives the code for "no".
    for (int i = 0; i < 3; ++i)
        Pass(0.1f);
    EXPECT_EQ(m_answers, (std::vector<int32_t>{1}));
    EXPECT_FALSE(GetRatingManager()->m_showing);

    // No "window_rating": the main menu's window is the "rating" scene; its rate counts as 0.
    m_xmlScenes.back()->Unregister();
    AddXmlScene("rating", kRatingModel);
    // ShowWindow takes no callback, so the one to be told of the answer is set beforehand.
    GetRatingPrompt()->SetAnswerCallback(MakeCallback(this, &RatingTest::OnAnswer));
    ASSERT_TRUE(GetRatingPrompt()->ShowWindow());
    Pass();
    EXPECT_NE(GetRatingPrompt()->GetForm()->FindDescendant("rate_now"), nullptr);
    Answer("rate_now");
    EXPECT_EQ(m_answers.back(), 0);
    EXPECT_TRUE(GetRatingManager()->IsRated());
    EXPECT_EQ(m_starter.OpenedLinks().size(), 1u);
}

TEST_F(RatingTest, AnItemPlaysTapOnItsOpaqueChildAndTheNextPressPlaysUntapAndIsTaken)
{
    AddXmlScene("rating", kRatingModel);
    ASSERT_TRUE(GetRatingPrompt()->ShowPrompt(tRatingCallback(), -1));
    Pass();
    Pass();
    cRatingForm* form = GetRatingPrompt()->GetForm();
    // No child of alpha exactly 1: dropped.
    form->FindDescendant("but2")->FireEvent("on_click");
    Pass();
    EXPECT_EQ(form->GetTappedItem(), nullptr);
    form->FindDescendant("but1")->FireEvent("on_click");
    Pass();
    // "glow" is passed over for its alpha of 0.5; "star" has no color set and counts as opaque.
    EXPECT_EQ(form->GetTappedItem(), form->FindByPath("but1/star"));
    // A press: taken by the window, so the buttons below see nothing of it.
    NextInput();
    SetButton(true);
    // The press only starts the untap, and the item stays tapped until an update has run. An
    // update of zero seconds is enough to finish it.
    GetObjectManager()->DispatchInput();
    EXPECT_TRUE(form->IsUntapping());
    GetObjectManager()->Update(0.0f);
    EXPECT_EQ(form->GetTappedItem(), nullptr);
    EXPECT_FALSE(form->IsUntapping());
}

TEST_F(RatingTest, ARateApiButtonOpensThePromptThroughTheFrontEnd)
{
    AddXmlScene("rating", kRatingModel);
    auto* button = new cGameApiButton("rate", Root());
    Pass();
    // The click is handled by the front end set in SetUp, which opens the prompt at once, so the
    // form can be checked before a frame has run.
    button->OnClick();
    cRatingForm* form = GetRatingPrompt()->GetForm();
    ASSERT_NE(form, nullptr);
    Pass();
    Answer("rate");
    // Once the rating is given the button has served its purpose and is no longer visible.
    EXPECT_FALSE(button->IsVisible());
}
