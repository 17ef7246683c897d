// The clowns' grid: the grid read from its description, the walk to the finish with its
// achievement, the cut-down and the rebuilt board, the cells a press may not move to, the clowns'
// starting poses, and grids or models that leave the person nowhere.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/resources/resource_manager.h"
#include "game/core/game_host.h"
#include "game/core/object_animation.h"
#include "game/minigames/minigame_kit.h"
#include "game/minigames/minigame_l3_clown.h"
#include "tests/game/minigames/minigame_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/text_xml_resource.h"

namespace {

// Plays the walk across a grid guarded by turning clowns, and checks the grid reader and the guard
// rule on their own. The ClownGrid cases call ReadClownGrid, LayoutClownGrid and Covers directly;
// the ClownTest cases register a grid as a text resource, write a matching model, open the form
// and press on cells. An accepted press runs the phases from waiting through moving to turning,
// and then leads back to waiting, to a cut and a rebuilt board, or to the win. In the form's tests
// cell (column, row) has its centre at (100 * column, -100 * row).
const std::vector<cHitRect> kRects = {{"cell", -50, -50, 50, 50}};

// Keeps the number of each unlock in call order, so that a test can tell a single unlock from a
// repeated one.
class cRecordingHighScores : public cHighScoreTable {
public:
    bool UnlockAchievement(int32_t number) override
    {
        m_unlocked.push_back(number);
        return true;
    }
    std::vector<int32_t> m_unlocked;
};

std::string GridXml(const std::vector<std::string>& rows)
{
    std::string xml = "<minigame_l3_clown><grid>";
    for (const std::string& row : rows)
        xml += "<row val=\"" + row + "\"/>";
    return xml + "</grid></minigame_l3_clown>";
}

// The anchor (cell 0, 0 at the origin, 100 x 100), the person, the select sign, the clown
// template, holders for the clown cells given as (column, row), and the form's clips.
std::string ClownModel(const std::vector<std::pair<int, int>>& holders, bool person = true)
{
    std::string xml = "<object name=\"anchor\" x=\"0\" y=\"0\" collision=\"hits.cell\"/>";
    if (person)
        xml += "<object name=\"person\" motion=\"clips.still\"" + At(0, 0, -2) + ">" + Clip("reset", 0.1f) +
               Clip("kill", 0.3f) + "</object>";
    xml += "<object name=\"select\"/><object name=\"clown\" motion=\"clips.still\"" + At(-5000, -5000) + ">" +
           Clip("state_1", 0.2f) + Clip("state_2", 0.2f) + Clip("state_3", 0.2f) + Clip("state_4", 0.2f) +
           "</object><object name=\"clown_parent\">";
    // Rows grow downwards while y grows upwards, hence the minus: the holder of (1, 2) stands at
    // (100, -200).
    for (const auto& [column, row] : holders)
        xml += "<object name=\"clown_" + std::to_string(column) + "_" + std::to_string(row) + "\"" +
               At(100.0f * static_cast<float>(column), -100.0f * static_cast<float>(row)) + "/>";
    return xml + "</object><object name=\"fx_course\" motion=\"clips.still\">" + Clip("possible_course", 1.0f) +
           "</object><object name=\"fx_end\" motion=\"clips.still\">" + Clip("end", 0.3f) + "</object>";
}

class ClownTest : public cMinigameStageTest {
protected:
    void SetUp() override
    {
        cMinigameStageTest::SetUp();
        if (IsSkipped())
            return;
        UseHits(kRects);
        UseSounds({"l3_01_move", "l3_01_clown_turn", "l3_01_cut", "ce_l3_3_minigame_finish"});
        SetHighScoreTable(&m_scores);
    }
    void TearDown() override
    {
        // The table is a member of the fixture, so the game has to let go of it before the fixture
        // is destroyed.
        SetHighScoreTable(nullptr);
        cMinigameStageTest::TearDown();
    }
    MinigameL3Clown* OpenClown(const std::vector<std::string>& rows, const std::string& model)
    {
        // No rows means no resource at all rather than an empty grid, the case of a missing
        // description.
        if (!rows.empty())
            m_grid = std::make_unique<cTextXmlResource>("minigame_l3_clown", GridXml(rows));
        WriteModel("minigame_l3_clown", model);
        m_clown = Open<MinigameL3Clown>("minigame_l3_clown");
        if (m_clown != nullptr)
            FramesUntil([this] { return m_clown->GetState() == cGameForm::kWorking; });
        return m_clown;
    }
    // The default board: a clown facing down-right in the middle.
    MinigameL3Clown* OpenBoard() { return OpenClown({"s00", "030", "00f"}, ClownModel({{1, 1}})); }

    // A press on cell (column, row), then frames until the clowns wait again.
    bool MoveTo(int column, int row)
    {
        ClickAt(100.0f * static_cast<float>(column), -100.0f * static_cast<float>(row));
        // A refused press leaves the phase at waiting, so this returns true at once; callers
        // therefore check the cell or the win separately. The win is a second way out because the
        // game need not go back to waiting after it.
        return FramesUntil([this] { return m_clown->GetPhase() == MinigameL3Clown::kWaiting || m_clown->IsWon(); });
    }
    // Inside the fixture this name hides the free At(), which writes a position into the model's
    // text; ClownModel lies outside the class and so gets the free one.
    bool At(int column, int row) const
    {
        const ClownGridCell* cell = m_clown->GetCurrentCell();
        return cell != nullptr && cell->column == column && cell->row == row;
    }
    cGameObject* Select() const { return m_clown->FindChild("select"); }
    cGameObject* Person() const { return m_clown->FindChild("person"); }
    void ExpectNowhere(const std::vector<std::string>& rows, bool person, const std::string& line, size_t cells);

    cRecordingHighScores m_scores;
    std::unique_ptr<cTextXmlResource> m_grid;
    MinigameL3Clown* m_clown = nullptr;
};

// The grid reader's cases read a text resource: after a test that destroyed the resource
// manager (the whole binary run as one process) they make a new one.
class ClownGrid : public ::testing::Test {
protected:
    void SetUp() override { cResourceManager::EndShutDown(); }
};

}  // namespace

TEST_F(ClownGrid, RowsSkipBlanksAndCellsAreLaidOutFromTheAnchor)
{
    // Blanks take up no column, so the "s" after two spaces is in column 1, but an empty row still
    // counts, so the "1" is in row 2.
    cTextXmlResource grid("clown_grid", GridXml({"x  s0f", "", "1"}));
    cMinigameDescription description;
    ASSERT_TRUE(description.Open("clown_grid", std::string()));
    std::vector<ClownGridCell> cells = ReadClownGrid(description);
    ASSERT_EQ(cells.size(), 5u);
    const struct {
        char kind;
        int column;
        int row;
    } expected[] = {{'x', 0, 0}, {'s', 1, 0}, {'0', 2, 0}, {'f', 3, 0}, {'1', 0, 2}};
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i].kind, expected[i].kind) << i;
        EXPECT_EQ(cells[i].column, expected[i].column) << i;
        EXPECT_EQ(cells[i].row, expected[i].row) << i;
    }
    // The anchor names cell (1, 0) at (500, 300); cells 40 x 20.
    LayoutClownGrid(cells, 1, 0, {500.0f, 300.0f, 0.0f}, 40.0f, 20.0f);
    EXPECT_FLOAT_EQ(cells[1].GetCentre().x, 500.0f);
    EXPECT_FLOAT_EQ(cells[1].GetCentre().y, 300.0f);
    // Column 3 is two cells right of the anchor: 500 + 2 * 40 = 580 for the centre, and half a
    // width of 20 more for the edge.
    EXPECT_FLOAT_EQ(cells[3].box.m_max.x, 580.0f + 20.0f);
    // Row 2 is two cells down: 300 - 2 * 20 = 260.
    EXPECT_FLOAT_EQ(cells[4].GetCentre().y, 260.0f);
    EXPECT_FLOAT_EQ(cells[4].box.m_min.z, -100.0f);
    EXPECT_FLOAT_EQ(cells[4].box.m_max.z, -100.0f);
}

TEST_F(ClownGrid, AClownGuardsItsCellAndThreeNeighboursOnItsSide)
{
    std::vector<ClownGridCell> cells;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            cells.push_back({column, row, '0', {}});
    // Per direction, the guarded cells as a 3 x 3 picture, row by row.
    const char* pictures[4] = {"XX.XX....", "...XX.XX.", "....XX.XX", ".XX.XX..."};
    for (int direction = 0; direction < 4; ++direction) {
        ClownRecord clown;
        // Direction 0 looks up-left, and each step of one turns the guarded block a quarter
        // counter-clockwise: down-left, down-right, up-right.
        clown.direction = direction;
        // The clown keeps a pointer into the vector, which must not grow from here on; cell 4 is
        // the centre (1, 1).
        clown.cell = &cells[4];
        std::string seen;
        for (const ClownGridCell& cell : cells)
            seen += clown.Covers(cell) ? 'X' : '.';
        EXPECT_EQ(seen, pictures[direction]) << direction;
    }
}

TEST_F(ClownTest, ThreeMovesPastTheTurningClownReachTheFinishAndWinOnce)
{
    ASSERT_NE(OpenBoard(), nullptr);
    ASSERT_EQ(m_clown->GetClowns().size(), 1u);
    EXPECT_EQ(GetPropertyValue(m_clown->GetClowns()[0].clown.Get()->GetProperties(), "state"), "2");
    ASSERT_TRUE(At(0, 0));
    // The hint of the way loops until the first press.
    Run(1.5f);
    EXPECT_TRUE(IsObjectAnimationPlaying(m_clown, "possible_course"));

    Point(0.0f, -100.0f);
    Frame();
    EXPECT_TRUE(Select()->GetProperties().m_visible);
    EXPECT_NEAR(GetWorldPosition(Select()).y, -100.0f, 0.01f);
    Button(true);
    Frame();
    EXPECT_EQ(m_clown->GetPhase(), MinigameL3Clown::kMoving);
    EXPECT_EQ(Plays("l3_01_move"), 1u);
    Button(false);
    Frame();
    EXPECT_EQ(m_clown->GetPhase(), MinigameL3Clown::kMoving);
    // 0.2 s after the press frame the move is over and the clowns turn.
    Frame();
    EXPECT_EQ(m_clown->GetPhase(), MinigameL3Clown::kTurning);
    EXPECT_NEAR(GetWorldPosition(Person()).y, -100.0f, 0.01f);
    EXPECT_EQ(Plays("l3_01_clown_turn"), 1u);
    ASSERT_TRUE(FramesUntil([this] { return m_clown->GetPhase() == MinigameL3Clown::kWaiting; }));
    EXPECT_TRUE(FramesUntil([this] { return !IsObjectAnimationPlaying(m_clown, "possible_course"); }));

    // The clown started at direction 2 and turns by one after each move. At 3 it guards the upper
    // right, so (1, 2) is open and can be reached by a diagonal step from (0, 1); at 0 and then 1
    // it leaves first (1, 2) and then (2, 2) alone.
    ASSERT_TRUE(MoveTo(1, 2));
    ASSERT_TRUE(At(1, 2));
    ASSERT_TRUE(MoveTo(2, 2));
    ASSERT_TRUE(FramesUntil([this] { return m_clown->IsWon(); }));
    EXPECT_EQ(Plays("l3_01_move"), 3u);
    // The step onto the finish is followed by a turn like the others, so three turns are counted
    // by the time of the win.
    EXPECT_EQ(Plays("l3_01_clown_turn"), 3u);
    EXPECT_EQ(Plays("l3_01_cut"), 0u);
    EXPECT_EQ(Plays("ce_l3_3_minigame_finish"), 1u);
    EXPECT_EQ(m_scores.m_unlocked, (std::vector<int32_t>{14}));
    ASSERT_TRUE(FramesUntil([this] { return Variable("hall.won") == "win"; }));
    EXPECT_EQ(m_scores.m_unlocked.size(), 1u);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"22 minigame_l3_clown"}));
}

TEST_F(ClownTest, AClownTurningOntoThePersonCutsItDownAndTheBoardStartsAgain)
{
    ASSERT_NE(OpenBoard(), nullptr);
    cGameObject* first = m_clown->GetClowns()[0].clown.Get();
    // Cell (1, 0) is open while the clown faces down-right, but its turn to direction 3 brings the
    // cell under guard.
    ClickAt(100.0f, 0.0f);
    ASSERT_TRUE(FramesUntil([this] { return m_clown->GetPhase() == MinigameL3Clown::kCut; }));
    EXPECT_TRUE(IsObjectAnimationPlaying(Person(), "kill"));
    EXPECT_EQ(Plays("l3_01_cut"), 1u);
    // Cut down: presses do nothing.
    ClickAt(200.0f, 0.0f, 0.05f);
    EXPECT_EQ(Plays("l3_01_move"), 1u);
    ASSERT_TRUE(FramesUntil([this] { return m_clown->GetPhase() == MinigameL3Clown::kWaiting; }));
    EXPECT_TRUE(At(0, 0));
    EXPECT_NEAR(GetWorldPosition(Person()).x, 0.0f, 0.01f);
    ASSERT_EQ(m_clown->GetClowns().size(), 1u);
    EXPECT_NE(m_clown->GetClowns()[0].clown.Get(), first);
    EXPECT_EQ(m_clown->GetClowns()[0].direction, 2);
    EXPECT_EQ(GetPropertyValue(m_clown->GetClowns()[0].clown.Get()->GetProperties(), "state"), "2");
    EXPECT_TRUE(IsObjectAnimationPlaying(m_clown, "possible_course"));
    // The old clown may remain a child of the holder until the next frame, so the children are
    // counted after one.
    Frame();
    EXPECT_EQ(m_clown->FindByPath("clown_parent/clown_1_1")->GetChildren().size(), 1u);
    EXPECT_FALSE(m_clown->IsWon());
}

TEST_F(ClownTest, CellsThePersonMayNotStepToShowNoSignAndTakeNoPress)
{
    // Row 0: start, floor, wall; row 1: a clown facing up-left (guards (0, 0), (1, 0), (0, 1)).
    ASSERT_NE(OpenClown({"s0x", "01f"}, ClownModel({{1, 1}})), nullptr);
    const struct {
        const char* what;
        float x;
        float y;
    } cases[] = {{"current cell", 0, 0},   {"clown", 100, -100},  {"guarded", 0, -100},
                 {"two away", 200, -100},  {"cell edge", 50, 0},  {"outside", -300, 0}};
    for (const auto& c : cases) {
        Point(c.x, c.y);
        Frame();
        EXPECT_FALSE(Select()->GetProperties().m_visible) << c.what;
        ClickAt(c.x, c.y);
        EXPECT_EQ(m_clown->GetPhase(), MinigameL3Clown::kWaiting) << c.what;
        EXPECT_TRUE(At(0, 0)) << c.what;
    }
    // (1, 0) is guarded too; the wall at (2, 0) and the start are closed once beside them.
    EXPECT_EQ(Plays("l3_01_move"), 0u);
    Point(100.0f, 0.0f);
    Frame();
    EXPECT_FALSE(Select()->GetProperties().m_visible);
    // x = 50 is the border between (0, 0) and (1, 0); a point exactly on it belongs to neither
    // cell.
    EXPECT_EQ(m_clown->FindCellAt(50.0f, 0.0f), nullptr);
    EXPECT_FALSE(m_clown->GetCells()[0].CanEnter());
    EXPECT_FALSE(m_clown->GetCells()[2].CanEnter());
    EXPECT_FALSE(m_clown->GetCells()[4].CanEnter());
    // CanEnter judges the cell's kind alone: (0, 1) is floor and passes although the clown guards
    // it, while start, wall and clown cells fail by kind.
    EXPECT_TRUE(m_clown->GetCells()[3].CanEnter());
    EXPECT_TRUE(m_clown->GetCells()[5].CanEnter());
}

TEST_F(ClownTest, PressesDuringAMoveOrATurnAreIgnored)
{
    ASSERT_NE(OpenClown({"s00", "000"}, ClownModel({})), nullptr);
    Point(100.0f, 0.0f);
    Button(true);
    // Steps of 0.05 s keep the press and the release well inside the 0.2 s of the move, so the
    // next click falls into it too.
    Frame(0.05f);
    Button(false);
    Frame(0.05f);
    ASSERT_EQ(m_clown->GetPhase(), MinigameL3Clown::kMoving);
    ClickAt(200.0f, 0.0f, 0.05f);
    EXPECT_TRUE(At(1, 0));
    EXPECT_EQ(Plays("l3_01_move"), 1u);
    // No clowns: the turn ends at once.
    ASSERT_TRUE(FramesUntil([this] { return m_clown->GetPhase() == MinigameL3Clown::kWaiting; }, 0.05f));
    ASSERT_TRUE(MoveTo(2, 0));
    EXPECT_TRUE(At(2, 0));
}

TEST_F(ClownTest, ClownsStartFacingTheirDigitMinusOneAndOnlyTurnedOnesHaveAState)
{
    ASSERT_NE(OpenClown({"s1234"}, ClownModel({{1, 0}, {2, 0}, {3, 0}, {4, 0}})), nullptr);
    ASSERT_EQ(m_clown->GetClowns().size(), 4u);
    // Digits 1 to 4 give the directions 0 to 3; direction 0 sets no "state", and the others set
    // their own number.
    const char* states[] = {"", "1", "2", "3"};
    for (int i = 0; i < 4; ++i) {
        const ClownRecord& record = m_clown->GetClowns()[static_cast<size_t>(i)];
        EXPECT_EQ(record.direction, i);
        EXPECT_EQ(GetPropertyValue(record.clown.Get()->GetProperties(), "state"), states[i]) << i;
        EXPECT_FALSE(IsObjectBusy(record.clown.Get())) << i;
    }
}

// A board that leaves the person nowhere: the line, then presses do nothing and the form works.
void ClownTest::ExpectNowhere(const std::vector<std::string>& rows, bool person, const std::string& line, size_t cells)
{
    // Created before the form is opened, since the line is written while opening.
    cLogCapture log;
    // ASSERT leaves only this helper, and gtest allows it only in functions that return void.
    ASSERT_NE(OpenClown(rows, ClownModel({}, person)), nullptr);
    EXPECT_TRUE(log.Contains(line));
    EXPECT_EQ(m_clown->GetCells().size(), cells);
    EXPECT_EQ(m_clown->GetCurrentCell(), nullptr);
    // With a person placed at the start, (1, 0) would be next to it and open.
    ClickAt(100.0f, 0.0f);
    EXPECT_EQ(m_clown->GetPhase(), MinigameL3Clown::kWaiting);
    EXPECT_EQ(Plays("l3_01_move"), 0u);
    EXPECT_EQ(m_clown->GetState(), cGameForm::kWorking);
}

TEST_F(ClownTest, AGridWithoutAStartLeavesThePersonNowhere)
{
    ExpectNowhere({"000", "00f"}, true, "no start cell 's'", 6);
}

TEST_F(ClownTest, AModelWithoutThePersonLeavesItNowhere)
{
    // The grid does have a start here; only the object is gone, and the cells are still read, 2
    // rows of 3.
    ExpectNowhere({"s00", "00f"}, false, "no \"person\"", 6);
}

TEST_F(ClownTest, NoGridResourceGivesNoCellsAndTheFormStillOpens)
{
    ExpectNowhere({}, true, "no description", 0);
}

TEST_F(ClownTest, AClownCellWithoutItsHolderGetsNoClownAndStaysClosed)
{
    cLogCapture log;
    ASSERT_NE(OpenClown({"s2f"}, ClownModel({})), nullptr);
    EXPECT_TRUE(log.Contains("\"clown_parent/clown_1_0\""));
    EXPECT_TRUE(m_clown->GetClowns().empty());
    // The digit alone closes the cell: no clown object was made for it, yet (1, 0) cannot be
    // entered.
    ClickAt(100.0f, 0.0f);
    EXPECT_TRUE(At(0, 0));
    EXPECT_EQ(Plays("l3_01_move"), 0u);
}
