// The speech bubble: the speaker's portrait and the phrase of a text key, modal while up, closed
// by its button; a model without its parts is reported once and the bubble still closes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/object_manager.h"
#include "tests/game/dialogue/dialogue_test_support.h"

namespace {

constexpr const char* kBubble = "<m><text name=\"text\"/><object name=\"close\"/><object name=\"circle\">"
                                "<object name=\"portrait_guard\"/><object name=\"portrait_heroine\"/>"
                                "<object name=\"portrait_\"/><object name=\"frame\"/></object></m>";

class PhraseBubbleTest : public cDialogueTest {
protected:
    static std::vector<std::string> ShownPortraits(const PhraseBubbleForm& bubble)
    {
        std::vector<std::string> shown;
        for (const auto& [speaker, portrait] : bubble.GetPortraits())
            if (portrait->IsVisible())
                shown.push_back(speaker);
        return shown;
    }
    static bool IsModalTop(cGameObject* object) { return GetObjectManager()->GetModalTop() == object; }
    // Lines of the bubble at their level: "E" error, "W" warning, "I" plain.
    std::vector<std::string> BubbleLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_log) {
            if (line.find("PhraseBubbleForm") == std::string::npos)
                continue;
            const char* level = line.find("): Error: ") != std::string::npos ? "E " : line.rfind("Warning: ", 0) == 0 ? "W " : "I ";
            lines.push_back(level + line.substr(line.find("PhraseBubbleForm: ") + 18, 12));
        }
        return lines;
    }
};

}  // namespace

TEST_F(PhraseBubbleTest, TheBubbleShowsTheSpeakersPortraitAndClosesByItsButton)
{
    WriteScene("bubble_window", kBubble);
    LoadTexts(Phrases({{"default", "default", "t1", "Halt!"}, {"default", "default", "t2", "Who goes?"}}));
    ASSERT_NE(OpenTalk(), nullptr);
    PhraseBubbleForm* bubble = m_talk.m_bubble;
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->GetName(), "phrase_bubble_form");
    EXPECT_TRUE(BubbleLines().empty());
    EXPECT_EQ(bubble->GetPortraits().size(), 3u);
    EXPECT_TRUE(ShownPortraits(*bubble).empty());

    bubble->SetPhrase("guard", "t1");
    EXPECT_EQ(ShownPortraits(*bubble), std::vector<std::string>{"guard"});
    EXPECT_EQ(TextOf(bubble), L"Halt!");
    bubble->SetPhrase("", "t2");
    EXPECT_EQ(ShownPortraits(*bubble), std::vector<std::string>{""});
    EXPECT_EQ(TextOf(bubble), L"Who goes?");
    bubble->SetPhrase("stranger", "t1");
    EXPECT_TRUE(ShownPortraits(*bubble).empty());

    EXPECT_FALSE(bubble->IsUp());
    GetCursorSet()->SetCursor("hand");
    m_game->ShowPhraseBubble("guard", "t1");
    EXPECT_TRUE(bubble->IsUp());
    EXPECT_TRUE(IsModalTop(bubble));
    EXPECT_EQ(GetCursorSet()->GetRequestedName(), "cursor");
    EXPECT_EQ(ShownPortraits(*bubble), std::vector<std::string>{"guard"});
    // A press beside the button does not close it.
    Frames(0.3f);
    PressAt(500.0f, 500.0f);
    EXPECT_EQ(bubble->GetState(), cGameForm::kWorking);

    bubble->GetCloseButton()->FireEvent("on_click");
    EXPECT_EQ(bubble->GetState(), cGameForm::kDisappear);
    EXPECT_TRUE(bubble->IsUp());
    EXPECT_FALSE(IsModalTop(bubble));
    bubble->GetCloseButton()->FireEvent("on_click");
    EXPECT_EQ(bubble->GetState(), cGameForm::kDisappear);
    Frame();
    EXPECT_EQ(bubble->GetState(), cGameForm::kDone);
    EXPECT_FALSE(bubble->IsUp());
    bubble->SelectState(cGameForm::kHidden);
    EXPECT_FALSE(bubble->IsUp());
    // Closing a bubble that is not up shows nothing.
    bubble->OnClose();
    EXPECT_EQ(bubble->GetState(), cGameForm::kHidden);
}

TEST_F(PhraseBubbleTest, AModelWithoutItsPartsIsReportedOnceAndTheBubbleStillCloses)
{
    // No model: one error; the bubble never shows and takes no input.
    ASSERT_NE(OpenTalk(), nullptr);
    PhraseBubbleForm* bare = m_talk.m_bubble;
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(BubbleLines(), std::vector<std::string>{"E Can not load"});
    m_game->ShowPhraseBubble("guard", "t1");
    EXPECT_EQ(bare->GetState(), cGameForm::kHidden);
    EXPECT_FALSE(bare->IsUp());
    EXPECT_FALSE(IsModalTop(bare));

    // A model without "text", portraits or "close": each said once; any press closes it.
    m_log.clear();
    WriteScene("bubble_window", "<m><object name=\"circle\"><object name=\"frame\"/></object></m>");
    auto* bubble = new PhraseBubbleForm("second_bubble", m_game);
    EXPECT_EQ(BubbleLines(), (std::vector<std::string>{"W no 'close' o", "E 'text' objec", "I Portraits fo"}));
    EXPECT_TRUE(m_log.back().find("Portraits found: 0") != std::string::npos);
    bubble->SetPhrase("guard", "t1");
    bubble->Show();
    EXPECT_TRUE(IsModalTop(bubble));
    Frames(0.3f);
    PressAt(500.0f, 500.0f);
    EXPECT_FALSE(IsModalTop(bubble));
    Frame();
    EXPECT_FALSE(bubble->IsUp());
}
