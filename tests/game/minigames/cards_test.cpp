// The card pairs: pairs judged in click order, a match's progress clip and the win once the last
// one has ended, a wrong pair waiting out "stop" (cut short by the next click) before it turns
// back, cards that take no click, and the variant (no cards at all: minigame_base_test.cpp).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/object_animation.h"
#include "game/minigames/minigame_l2_cards.h"
#include "tests/game/minigames/minigame_test_support.h"

namespace {

// Plays the game of card pairs by clicks and frames on models written as text. Cards() builds the
// cards and the form's clips, OpenCards writes them as a scene, opens the form and runs it until
// it is working, and the tests then click cards by number and step frames until the state they
// expect is reached. Stepping until a condition holds matters because a pair is judged only some
// time after its second click. The clip lengths set in the model decide which clips still play
// when a test looks.
const std::vector<cHitRect> kRects = {{"card", -40, -60, 40, 60}};

std::string FormClip(const std::string& name, float length)
{
    return "<object name=\"fx_" + name + "\" motion=\"clips.still\">" + Clip(name, length) + "</object>";
}

// Cards 120 apart with the ids given, each with a "button" but `noButton`.
std::string Cards(const std::vector<int>& ids, const std::string& noButton = std::string())
{
    std::string xml;
    for (size_t i = 0; i < ids.size(); ++i) {
        // Names count from 1 and places from 0: card 1 stands at x = 100, card 2 at 220. The hit
        // rectangle is 80 wide, so neighbours do not overlap.
        const std::string name = "card_" + std::to_string(i + 1);
        xml += "<object name=\"" + name + "\" id=\"" + std::to_string(ids[i]) + "\" motion=\"clips.still\"" +
               At(100.0f + 120.0f * static_cast<float>(i), 300.0f) + ">" + Clip("inverted", 0.3f) + Clip("stop", 1.0f) +
               Clip("inverse", 0.3f) + Clip("true", 0.3f);
        if (name != noButton)
            xml += "<object name=\"button\" collision=\"hits.card\"/>";
        xml += "</object>";
    }
    // Each form clip on a part of its own, so that they may overlap.
    return xml + FormClip("first_inverse", 0.2f) + FormClip("progress_1", 0.5f) + FormClip("progress_2", 0.5f) +
           FormClip("progress_3", 1.0f) + FormClip("end", 0.3f);
}

class CardsTest : public cMinigameStageTest {
protected:
    void SetUp() override
    {
        cMinigameStageTest::SetUp();
        if (IsSkipped())
            return;
        UseHits(kRects);
        UseSounds({"click", "l2_3_minigame_win", "ce_l2_5_minigame_win"});
    }
    MinigameL2Cards* OpenCards(const std::string& model, const std::string& name = "l2_3_minigame")
    {
        WriteModel(name, model);
        m_cards = Open<MinigameL2Cards>(name);
        // Clicks are sent only once the form is working. The pointer is null when the form did not
        // open, which the tests catch with ASSERT_NE.
        if (m_cards != nullptr)
            FramesUntil([this] { return m_cards->GetState() == cGameForm::kWorking; });
        return m_cards;
    }
    cGameObject* Card(int n) const { return m_cards->FindChild("card_" + std::to_string(n)); }
    void ClickCard(int n, float dt = 0.1f) { Click(Card(n)->FindChild("button"), dt); }
    bool IsCardOpen(int n) const { return m_cards->GetCards()[static_cast<size_t>(n - 1)].IsOpen(); }

    MinigameL2Cards* m_cards = nullptr;
};

}  // namespace

TEST_F(CardsTest, MatchingPairsStayOpenAndTheWinWaitsForTheProgressClipOfTheLastPairCount)
{
    ASSERT_NE(OpenCards(Cards({1, 1, 2, 2, 3})), nullptr);
    // The five cards make two pairs; the single 3 has no partner and need not be found for the
    // win.
    EXPECT_EQ(m_cards->GetPairCount(), 2);
    EXPECT_STREQ(m_cards->GetType(), "object");
    EXPECT_TRUE(IsObjectAnimationPlaying(m_cards, "progress_1"));
    ClickCard(1);
    EXPECT_EQ(Plays("click"), 1u);
    EXPECT_TRUE(IsObjectAnimationPlaying(Card(1), "inverted"));
    ClickCard(2);
    ASSERT_TRUE(FramesUntil([this] { return m_cards->GetMatched() == 1; }));
    EXPECT_TRUE(IsObjectAnimationPlaying(Card(1), "true"));
    EXPECT_TRUE(IsObjectAnimationPlaying(Card(2), "true"));
    // After k matches the form plays "progress_" with k + 1, so the opening plays 1, the first
    // match 2 and the last match 3.
    EXPECT_TRUE(IsObjectAnimationPlaying(m_cards, "progress_2"));
    EXPECT_EQ(m_cards->GetOpenCount(), 0u);
    // Open and matched: a click does nothing.
    Run(0.4f);
    ClickCard(1);
    EXPECT_EQ(Plays("click"), 2u);

    ClickCard(3);
    ClickCard(4);
    ASSERT_TRUE(FramesUntil([this] { return m_cards->GetMatched() == 2; }));
    EXPECT_TRUE(IsObjectAnimationPlaying(m_cards, "progress_3"));
    // "progress_2" has ended already: the win comes while "progress_3" still plays.
    ASSERT_TRUE(FramesUntil([this] { return m_cards->IsWon(); }));
    EXPECT_TRUE(IsObjectAnimationPlaying(m_cards, "progress_3"));
    EXPECT_EQ(Plays("l2_3_minigame_win"), 1u);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"22 l2_3_minigame"}));
    ASSERT_TRUE(FramesUntil([this] { return Variable("hall.won") == "win"; }));
    EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(CardsTest, TheLastPairFoundWhileTheProgressClipOfThePairCountPlaysWaitsForItsEnd)
{
    std::string model = Cards({1, 1, 2, 2});
    // The text to replace is built by the same call that put it into the model, so it matches
    // exactly. At 3 s instead of 0.5 s the clip outlasts the clicks on the second pair, and the
    // win has to wait for it.
    const std::string shortClip = FormClip("progress_2", 0.5f);
    model.replace(model.find(shortClip), shortClip.size(), FormClip("progress_2", 3.0f));
    ASSERT_NE(OpenCards(model), nullptr);
    ClickCard(1);
    ClickCard(2);
    ASSERT_TRUE(FramesUntil([this] { return m_cards->GetMatched() == 1; }));
    ClickCard(3);
    ClickCard(4);
    ASSERT_TRUE(FramesUntil([this] { return m_cards->GetMatched() == 2; }));
    ASSERT_TRUE(IsObjectAnimationPlaying(m_cards, "progress_2"));
    Frame();
    EXPECT_FALSE(m_cards->IsWon());
    ASSERT_TRUE(FramesUntil([this] { return m_cards->IsWon(); }));
    EXPECT_FALSE(IsObjectAnimationPlaying(m_cards, "progress_2"));
}

TEST_F(CardsTest, QuickClicksPairInClickOrderAndWrongPairsTurnBackAfterStopOrTheNextClick)
{
    ASSERT_NE(OpenCards(Cards({1, 1, 2, 2, 3})), nullptr);
    // Pairs form by click order, so the clicks 1, 3, 2, 4 give the ids 1 and 2 twice: two wrong
    // pairs, although cards 1 and 2 would match. Frames of 0.05 s bring all four clicks in before
    // the first pair is judged.
    ClickCard(1, 0.05f);
    ClickCard(3, 0.05f);
    ClickCard(2, 0.05f);
    ClickCard(4, 0.05f);
    EXPECT_EQ(m_cards->GetOpenCount(), 4u);
    // Index 3 is card 4, the last one clicked, so once it is closing both pairs have been judged.
    ASSERT_TRUE(FramesUntil([this] { return m_cards->GetCards()[3].IsClosing(); }));
    for (int n : {1, 2, 3, 4})
        EXPECT_TRUE(IsObjectAnimationPlaying(Card(n), "stop")) << n;
    // "stop" lasts 1 s; the fifth click ends it for both pairs.
    Run(0.3f);
    EXPECT_TRUE(IsCardOpen(1));
    ClickCard(5);
    ASSERT_TRUE(FramesUntil([this] { return m_cards->GetOpenCount() == 1u; }));
    for (int n : {1, 2, 3, 4}) {
        EXPECT_FALSE(IsCardOpen(n)) << n;
        EXPECT_TRUE(IsObjectAnimationPlaying(Card(n), "inverse")) << n;
    }
    EXPECT_EQ(m_cards->GetMatched(), 0);
    EXPECT_TRUE(IsCardOpen(5));
}

TEST_F(CardsTest, AWrongPairStaysOpenForItsStopThenTurnsBack)
{
    ASSERT_NE(OpenCards(Cards({1, 2})), nullptr);
    ClickCard(1);
    ClickCard(2);
    ASSERT_TRUE(FramesUntil([this] { return m_cards->GetCards()[1].IsClosing(); }));
    // 0.8 s is short of the 1 s "stop", so both cards are still open.
    Run(0.8f);
    EXPECT_TRUE(IsCardOpen(1));
    EXPECT_TRUE(IsCardOpen(2));
    ASSERT_TRUE(FramesUntil([this] { return !IsCardOpen(1) && !IsCardOpen(2); }));
    EXPECT_EQ(m_cards->GetOpenCount(), 0u);
}

TEST_F(CardsTest, ABusyCardTakesNoClickAndNoCardBehindItIsTried)
{
    // Card 2 lies on card 1; card 3 has no button.
    std::string model = Cards({1, 1, 2}, "card_3");
    // Card 2 was written at x = 100 + 120 = 220 and moves to 100, so one click point hits both
    // buttons.
    model.replace(model.find(At(220.0f, 300.0f)), At(220.0f, 300.0f).size(), At(100.0f, 300.0f));
    ASSERT_NE(OpenCards(model), nullptr);
    ClickCard(1);
    EXPECT_TRUE(IsCardOpen(1));
    EXPECT_FALSE(IsCardOpen(2));
    // Card 1 is open and first in order: the click stops there.
    ClickCard(1);
    EXPECT_FALSE(IsCardOpen(2));
    EXPECT_EQ(Plays("click"), 1u);
    // ClickCard cannot be used here, since card 3 has no button for it to find; the click goes to
    // the card's own place.
    Click(Card(3));
    EXPECT_FALSE(IsCardOpen(3));
    EXPECT_EQ(Plays("click"), 1u);
}

TEST_F(CardsTest, TheVariantPlaysTheSameGameWithItsOwnKeywordAndWinSound)
{
    // The name picks both the scene and the class: opened under this one, the form is a
    // MinigameCeL2Cards.
    ASSERT_NE(OpenCards(Cards({7, 7}), "ce_l2_5_minigame"), nullptr);
    EXPECT_NE(dynamic_cast<MinigameCeL2Cards*>(m_cards), nullptr);
    EXPECT_STREQ(m_cards->GetType(), "ce_l2_5_minigame");
    ClickCard(1);
    ClickCard(2);
    ASSERT_TRUE(FramesUntil([this] { return Variable("hall.won") == "win"; }));
    EXPECT_EQ(Plays("ce_l2_5_minigame_win"), 1u);
}
