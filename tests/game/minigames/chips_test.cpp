// The rotating chips: the turns a click starts and the ring's permutation, the board laid out
// afresh at each start, the span of the board, the bonus-chapter layout, the win by one turn, and
// models that lack parts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/object_animation.h"
#include "tests/game/minigames/chips_stage.h"

namespace {

// The solved board, row 0 first.
std::string GoalLayout()
{
    std::string goal;
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 6; ++column)
            goal += row < 3 ? (column < 3 ? '3' : '4') : (column < 3 ? '1' : '2');
    return goal;
}

// The layout one turn at (column, row) turns into `goal`: each ring place holds what the place
// before it must end with.
std::string OneTurnBefore(const std::string& goal, int column, int row)
{
    std::string layout = goal;
    for (int k = 0; k < 8; ++k) {
        const int previous = (k + 7) % 8;
        layout[(row + kChipRing[k][1]) * 6 + column + kChipRing[k][0]] =
            goal[(row + kChipRing[previous][1]) * 6 + column + kChipRing[previous][0]];
    }
    return layout;
}

const std::vector<std::string> kStartRows = {"333444", "321144", "343344", "143222", "113222", "111122"};

// Chips from a layout of the test's own.
class cLayoutChips : public MinigameL4Chips {
public:
    cLayoutChips(const std::string& name, cGameObject* parent, std::string layout)
        : MinigameL4Chips(name, parent), m_layout(std::move(layout))
    {
    }
    const char* GetLayout() const override { return m_layout.c_str(); }
    std::string m_layout;
};

class ChipsTest : public cChipsStageTest {
protected:
    // "chips_probe" with the layout and the model's children given.
    MinigameL4Chips* OpenProbe(const std::string& layout, const std::string& model)
    {
        WriteModel("chips_probe", model);
        GetMinigameFactory()->Register("chips_probe", [layout](const std::string& name, cGameObject* parent) -> MinigameBase* {
            return new cLayoutChips(name, parent, layout);
        });
        m_chips = Open<MinigameL4Chips>("chips_probe");
        return m_chips;
    }
    // The chips of the board that are children of the form, counted by their one-letter names.
    size_t ChipCount() const
    {
        size_t count = 0;
        for (const auto& child : m_chips->GetChildren())
            count += child->GetName().size() == 1 ? 1 : 0;
        return count;
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int row = 0; row < 6; ++row)
            rows.push_back(m_chips->GetRow(row));
        return rows;
    }
    static std::string BoardEnds()
    {
        return "<object name=\"start\"" + At(100.0f, 600.0f) + "/><object name=\"end\"" + At(600.0f, 100.0f) + "/>";
    }
    // Clicks on inner chips start nothing and change nothing.
    void ExpectNoTurns()
    {
        ClickCell(2, 2);
        ClickCell(3, 3);
        EXPECT_FALSE(m_chips->IsRotating());
        EXPECT_EQ(Plays("insert_metal"), 0u);
        EXPECT_EQ(Rows(), kStartRows);
    }
    void CloseAndStartAgain()
    {
        m_chips->Skip();
        ASSERT_TRUE(FramesUntil([this] { return !m_chips->IsVisible(); }));
        m_chips->Show();
        Frame();
    }
};

}  // namespace

TEST_F(ChipsTest, ATurnMovesTheRingOnePlaceAlongTheRotatorAndKeepsTheCentre)
{
    ASSERT_NE(OpenChips(), nullptr);
    EXPECT_EQ(Rows(), kStartRows);
    cGameObject* fromBelow = m_chips->GetChip(0, 2);
    cGameObject* left = m_chips->GetChip(0, 1);
    cGameObject* centre = m_chips->GetChip(1, 1);
    const cVector3 leftPlace = left->GetTransform().m_localMatrix.GetTranslation();
    const cVector3 topPlace = m_chips->GetChip(0, 0)->GetTransform().m_localMatrix.GetTranslation();

    ClickCell(1, 1);
    EXPECT_TRUE(m_chips->IsRotating());
    EXPECT_EQ(m_chips->GetCentreColumn(), 1);
    EXPECT_EQ(m_chips->GetCentreRow(), 1);
    EXPECT_TRUE(IsObjectAnimationPlaying(m_chips->GetRotator(), "rotate"));
    EXPECT_EQ(Plays("insert_metal"), 1u);
    // Mid-turn the chips ride the cells; a second click does nothing.
    ClickCell(3, 3);
    EXPECT_EQ(m_chips->GetCentreColumn(), 1);
    EXPECT_EQ(Plays("insert_metal"), 1u);
    for (int i = 0; i < 10 && m_chips->IsRotating(); ++i)
        Frame();
    ASSERT_FALSE(m_chips->IsRotating());

    EXPECT_EQ(m_chips->GetChip(0, 1), fromBelow);
    EXPECT_EQ(m_chips->GetChip(0, 0), left);
    EXPECT_EQ(m_chips->GetChip(1, 1), centre);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"333444", "323144", "431344", "143222", "113222", "111122"}));
    // The chips stand where the rotator's cells brought them.
    const cVector3 below = fromBelow->GetTransform().m_localMatrix.GetTranslation();
    const cVector3 top = left->GetTransform().m_localMatrix.GetTranslation();
    EXPECT_NEAR(below.x, leftPlace.x, 1e-3f);
    EXPECT_NEAR(below.y, leftPlace.y, 1e-3f);
    EXPECT_NEAR(top.x, topPlace.x, 1e-3f);
    EXPECT_NEAR(top.y, topPlace.y, 1e-3f);
}

TEST_F(ChipsTest, BorderChipsTakeNoClick)
{
    ASSERT_NE(OpenChips(), nullptr);
    for (const auto& [column, row] : std::vector<std::pair<int, int>>{{0, 0}, {5, 3}, {2, 0}, {0, 4}, {4, 5}, {5, 5}}) {
        ClickCell(column, row);
        EXPECT_FALSE(m_chips->IsRotating()) << column << "," << row;
    }
    EXPECT_EQ(Plays("insert_metal"), 0u);
    EXPECT_EQ(Rows(), kStartRows);
}

TEST_F(ChipsTest, EveryStartLaysOutOneFreshBoardEvenAfterASkipInMidTurn)
{
    ASSERT_NE(OpenChips(), nullptr);
    EXPECT_EQ(ChipCount(), 36u);
    Turn(1, 1);
    CloseAndStartAgain();
    EXPECT_EQ(ChipCount(), 36u);
    EXPECT_EQ(Rows(), kStartRows);

    // Skipped while a turn runs: the next start shows the layout unturned, and stays so.
    ClickCell(2, 2);
    ASSERT_TRUE(m_chips->IsRotating());
    CloseAndStartAgain();
    EXPECT_FALSE(m_chips->IsRotating());
    EXPECT_EQ(m_chips->GetCentreColumn(), -1);
    Run(0.5f);
    EXPECT_EQ(Rows(), kStartRows);
    EXPECT_EQ(ChipCount(), 36u);
}

TEST_F(ChipsTest, WithoutEndTheBoardSpansFromStartToTheOrigin)
{
    WriteModel("l4_0_minigame", ChipTemplates() + "<object name=\"start\"" + At(100.0f, 600.0f, -1.0f) + "/>" + ChipRotator());
    ASSERT_NE(OpenChips(), nullptr);
    const cVector3 first = m_chips->GetChip(0, 0)->GetTransform().m_localMatrix.GetTranslation();
    const cVector3 last = m_chips->GetChip(5, 5)->GetTransform().m_localMatrix.GetTranslation();
    const cVector3 middle = m_chips->GetChip(1, 3)->GetTransform().m_localMatrix.GetTranslation();
    EXPECT_EQ(first.x, 100.0f);
    EXPECT_EQ(first.y, 600.0f);
    EXPECT_EQ(first.z, -1.0f);
    EXPECT_EQ(last.x, 0.0f);
    EXPECT_EQ(last.y, 0.0f);
    EXPECT_EQ(last.z, -1.0f);
    EXPECT_NEAR(middle.x, 80.0f, 1e-4f);
    EXPECT_NEAR(middle.y, 240.0f, 1e-4f);
}

TEST_F(ChipsTest, TheBonusChapterVariantHasItsOwnKeywordAndLayout)
{
    WriteModel("ce_l2_3_minigame", ChipsModel());
    m_chips = Open<MinigameL4Chips>("ce_l2_3_minigame");
    ASSERT_NE(dynamic_cast<MinigameCeL2Chips*>(m_chips), nullptr);
    EXPECT_STREQ(m_chips->GetType(), "ce_l2_3_minigame");
    EXPECT_EQ(m_chips->GetRow(0), "222444");
    EXPECT_EQ(m_chips->GetRow(5), "333311");
}

TEST_F(ChipsTest, ABoardOneTurnFromTheGoalIsWonByThatTurnInTheFrameAfterIt)
{
    ASSERT_NE(OpenProbe(OneTurnBefore(GoalLayout(), 2, 2), ChipsModel()), nullptr);
    EXPECT_NE(m_chips->GetRow(1), "333444");
    ClickCell(2, 2);
    // The permutation's frame runs no win test.
    while (m_chips->IsRotating())
        Frame();
    EXPECT_EQ(m_chips->GetRow(1), "333444");
    EXPECT_FALSE(m_chips->IsWon());
    Frame();
    EXPECT_TRUE(m_chips->IsWon());
    EXPECT_EQ(Reports(), (std::vector<std::string>{"22 chips_probe"}));
    // Won: no further turn.
    ClickCell(2, 2);
    EXPECT_FALSE(m_chips->IsRotating());
}

TEST_F(ChipsTest, UnderNineRotatorCellsNoTurnStarts)
{
    WriteModel("l4_0_minigame", ChipTemplates() + BoardEnds() + ChipRotator(8));
    ASSERT_NE(OpenChips(), nullptr);
    EXPECT_EQ(LogCount("\"anim\" has 8 of its nine cells: no turns"), 1u);
    ExpectNoTurns();
}

TEST_F(ChipsTest, WithoutTheRotatorNoTurnStarts)
{
    WriteModel("l4_0_minigame", ChipTemplates() + BoardEnds());
    ASSERT_NE(OpenChips(), nullptr);
    EXPECT_EQ(LogCount("no \"anim\": no turns"), 1u);
    ExpectNoTurns();
}

TEST_F(ChipsTest, AMissingTemplateLeavesHolesThatNoTurnTouchesAndNoBoardWithHolesIsWon)
{
    // The solved board without the template of kind 2: never won.
    ASSERT_NE(OpenProbe(GoalLayout(), ChipTemplates("134") + BoardEnds() + ChipRotator()), nullptr);
    EXPECT_EQ(LogCount("no chip template \"chips/chip_2\""), 1u);
    EXPECT_EQ(m_chips->GetRow(5), "111???");
    Run(0.3f);
    EXPECT_FALSE(m_chips->IsWon());
    // A block with a hole does not turn; one without turns.
    ClickCell(2, 3);
    EXPECT_FALSE(m_chips->IsRotating());
    ClickCell(1, 1);
    EXPECT_TRUE(m_chips->IsRotating());
}

TEST_F(ChipsTest, WithoutItsSceneTheFormOpensEmptyAndNothingHappens)
{
    GetMinigameFactory()->Register("chips_bare", [](const std::string& name, cGameObject* parent) -> MinigameBase* {
        return new MinigameL4Chips(name, parent);
    });
    m_chips = Open<MinigameL4Chips>("chips_bare");
    ASSERT_NE(m_chips, nullptr);
    EXPECT_EQ(LogCount("no scene \"chips_bare\": no chips"), 1u);
    EXPECT_EQ(m_chips->GetRow(0), "??????");
    ClickAt(300.0f, 400.0f);
    Run(0.5f);
    EXPECT_FALSE(m_chips->IsRotating());
    EXPECT_FALSE(m_chips->IsWon());
    EXPECT_EQ(m_chips->GetState(), cGameForm::kWorking);
}
