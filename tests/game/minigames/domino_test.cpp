// The domino rows: tiles picked up, turned and dropped into boxes by their rows' orientation, the
// glyph fit and the colours, swaps, the way home, overlapping boxes, the wheel's wrap, the journal,
// the win in the drop frame, a drag told from a click, and the bonus chapter's variant.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "game/core/game_main_form.h"
#include "game/core/object_animation.h"
#include "game/minigames/minigame_l5_domino.h"
#include "tests/game/minigames/minigame_test_support.h"

namespace {

const std::vector<cHitRect> kRects = {{"lying", -40, -20, 40, 20}, {"standing", -20, -40, 20, 40}};

std::string BoxModel(const std::string& name, float x, float y, const std::string& glyphs = std::string())
{
    const char* shape = name[4] == '1' || name[4] == '3' ? "standing" : "lying";
    return "<object name=\"" + name + "\" collision=\"hits." + shape + "\"" + glyphs + At(x, y) + "/>";
}

std::string TileModel(int n, int top, int bottom, float x)
{
    return "<object name=\"domino_" + std::to_string(n) + "\" collision=\"hits.lying\" top_glyph=\"" +
           std::to_string(top) + "\" bottom_glyph=\"" + std::to_string(bottom) + "\"" + At(x, 100.0f, -5.0f) + "/>";
}

// The board: row 0 wants 1 at its start and 3 at its end, row 1 has one free box.
std::string Board(const std::string& extraBoxes = std::string())
{
    return "<object name=\"rows\">" + BoxModel("box_0_0", 200, 500, " top_glyph=\"1\"") +
           BoxModel("box_0_1", 300, 500, " bottom_glyph=\"3\"") + BoxModel("box_1_0", 200, 300) + extraBoxes + "</object>" +
           TileModel(0, 1, 2, 600) + TileModel(1, 2, 3, 700) + TileModel(2, 5, 6, 800) + "<object name=\"fx\" motion=\"clips.still\">" +
           Clip("end", 0.3f) + "</object>";
}

class DominoTest : public cMinigameStageTest {
protected:
    void SetUp() override
    {
        cMinigameStageTest::SetUp();
        if (IsSkipped())
            return;
        UseHits(kRects);
        UseSounds({"wood_take", "take_wood"});
    }
    MinigameL5Domino* OpenDomino(const std::string& model = Board(), const std::string& name = "l5_4_minigame")
    {
        WriteModel(name, model);
        m_domino = Open<MinigameL5Domino>(name);
        if (m_domino != nullptr)
            FramesUntil([this] { return m_domino->GetState() == cGameForm::kWorking; });
        return m_domino;
    }
    DominoTile& Tile(size_t n) const { return *m_domino->GetTiles().at(n); }
    cGameObject* Box(const std::string& name) const { return m_domino->FindDescendant(name); }
    float Level(size_t n) const { return Tile(n).object.Get()->GetTransform().m_color[0]; }
    const DominoTile* InBox(size_t row, size_t column) const { return m_domino->GetRows()[row].slots.at(column).tile; }
    // A press and release over the object (its place before the press).
    void Press(cGameObject* object) { Click(object); }
    void Take(size_t n) { Press(Tile(n).object.Get()); }
    // Down on the object, carried half-way in a frame with the wheel's delta, up at (x, y) in the
    // next.
    void DragTo(cGameObject* from, float x, float y, float wheel = 0.0f)
    {
        const cVector3 at = GetWorldPosition(from);
        Point(at.x, at.y);
        Button(true);
        Frame();
        Point((at.x + x) / 2.0f, (at.y + y) / 2.0f);
        Wheel(wheel);
        Hold(1);
        Wheel(0.0f);
        Point(x, y);
        Button(false);
        Frame();
    }
    void DragTo(cGameObject* from, cGameObject* to)
    {
        const cVector3 at = GetWorldPosition(to);
        DragTo(from, at.x, at.y);
    }
    void WheelFrame(float delta)
    {
        Wheel(delta);
        Frame();
        Wheel(0.0f);
    }

    MinigameL5Domino* m_domino = nullptr;
};

}  // namespace

TEST_F(DominoTest, TilesDroppedByTheirOrientationFillTheRowsAndTheLastDropWins)
{
    ASSERT_NE(OpenDomino(), nullptr);
    ASSERT_EQ(m_domino->GetTiles().size(), 3u);
    EXPECT_EQ(m_domino->GetRows()[0].slots.size(), 2u);
    EXPECT_EQ(m_domino->GetRows()[1].slots.size(), 1u);
    EXPECT_TRUE(m_domino->GetRows()[2].slots.empty());
    for (size_t n = 0; n < 3; ++n)
        EXPECT_FLOAT_EQ(Level(n), 0.8f);

    Take(2);
    EXPECT_EQ(m_domino->GetHeld(), &Tile(2));
    EXPECT_EQ(Plays("wood_take"), 1u);
    // Carried at the pointer, in front.
    EXPECT_FLOAT_EQ(GetWorldPosition(Tile(2).object.Get()).z, -1600.0f);
    // Lying, it does not go into the standing row.
    Press(Box("box_1_0"));
    EXPECT_EQ(InBox(1, 0), nullptr);
    EXPECT_EQ(m_domino->GetHeld(), &Tile(2));
    WheelFrame(-1.0f);
    EXPECT_EQ(Tile(2).turn, 1);
    Press(Box("box_1_0"));
    EXPECT_EQ(InBox(1, 0), &Tile(2));
    EXPECT_EQ(m_domino->GetHeld(), nullptr);
    EXPECT_EQ(Plays("take_wood"), 1u);
    EXPECT_FLOAT_EQ(Level(2), 1.0f);
    // The drop ended the carry: the tile stays in its box.
    Point(900.0f, 700.0f);
    Frame();
    EXPECT_NEAR(GetWorldPosition(Tile(2).object.Get()).x, GetWorldPosition(Box("box_1_0")).x, 1e-3f);

    Take(0);
    Press(Box("box_0_0"));
    EXPECT_FLOAT_EQ(Level(0), 1.0f);
    Take(1);
    bool wonInTheDropFrame = false;
    const cVector3 at = GetWorldPosition(Box("box_0_1"));
    Point(at.x, at.y);
    Button(true);
    Frame(0.1f, [&] {});
    wonInTheDropFrame = m_domino->IsWon();
    Button(false);
    Frame();
    EXPECT_TRUE(wonInTheDropFrame);
    EXPECT_TRUE(m_domino->IsSolved());
    EXPECT_TRUE(IsObjectAnimationPlaying(m_domino, "end"));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"22 l5_4_minigame"}));
    ASSERT_TRUE(FramesUntil([this] { return Variable("hall.won") == "win"; }));
}

TEST_F(DominoTest, OnlyTilesWhoseConstraintsAllHoldShowWhite)
{
    // domino_3 (2, 4) besides the board's three.
    ASSERT_NE(OpenDomino(Board() + TileModel(3, 2, 4, 900)), nullptr);
    // domino_1 (2, 3) first in row 0 against the wanted 1: grey; domino_0 (1, 2) beside it meets
    // neither domino_1's finish end 3 nor the row's end 3.
    Take(1);
    Press(Box("box_0_0"));
    Take(0);
    Press(Box("box_0_1"));
    EXPECT_FLOAT_EQ(Level(1), 0.8f);
    EXPECT_FLOAT_EQ(Level(0), 0.8f);
    EXPECT_FALSE(m_domino->IsWon());

    // Each end alone: domino_0 first meets the row's start 1 (its neighbour's box empty: white);
    // domino_3 after it meets domino_0's 2 but not the row's end 3: grey, and only that.
    Take(0);
    Press(Box("box_0_0"));
    EXPECT_EQ(m_domino->GetHeld(), &Tile(1));
    Press(Box("box_0_1"));
    Take(3);
    Press(Box("box_0_1"));
    EXPECT_EQ(InBox(0, 1), &Tile(3));
    EXPECT_FLOAT_EQ(Level(0), 1.0f);
    EXPECT_FLOAT_EQ(Level(3), 0.8f);
    // A tile turned twice shows its ends the other way round.
    Tile(2).turn = 2;
    EXPECT_EQ(Tile(2).GetStartEnd(), 6);
    EXPECT_EQ(Tile(2).GetFinishEnd(), 5);
}

TEST_F(DominoTest, APressOnEmptySpaceSendsTheTileHomeAndAnOccupiedBoxSwaps)
{
    ASSERT_NE(OpenDomino(), nullptr);
    const cVector3 home = GetWorldPosition(Tile(0).object.Get());
    Take(0);
    WheelFrame(-1.0f);
    ClickAt(900.0f, 700.0f);
    EXPECT_EQ(m_domino->GetHeld(), nullptr);
    EXPECT_EQ(Tile(0).turn, 0);
    EXPECT_EQ(Plays("take_wood"), 1u);
    Frame();
    EXPECT_NEAR(GetWorldPosition(Tile(0).object.Get()).x, home.x, 1e-3f);
    EXPECT_NEAR(GetWorldPosition(Tile(0).object.Get()).y, home.y, 1e-3f);

    Take(0);
    Press(Box("box_0_0"));
    Take(1);
    EXPECT_EQ(Plays("wood_take"), 3u);
    Press(Box("box_0_0"));
    EXPECT_EQ(InBox(0, 0), &Tile(1));
    EXPECT_EQ(m_domino->GetHeld(), &Tile(0));
    EXPECT_FALSE(Tile(0).placed);
    EXPECT_EQ(Plays("wood_take"), 4u);
    EXPECT_EQ(Plays("take_wood"), 3u);
}

TEST_F(DominoTest, ADragLaysTheTileWhereItIsLetGoAndSwapsOrWinsAsAPressDoes)
{
    ASSERT_NE(OpenDomino(), nullptr);
    // Dragged from the tray onto its box: laid there, white, with the drop's sound.
    DragTo(Tile(0).object.Get(), Box("box_0_0"));
    EXPECT_EQ(m_domino->GetHeld(), nullptr);
    EXPECT_EQ(InBox(0, 0), &Tile(0));
    EXPECT_FLOAT_EQ(Level(0), 1.0f);
    EXPECT_EQ(Plays("take_wood"), 1u);
    // The next tile taken leaves it there.
    Take(1);
    EXPECT_EQ(InBox(0, 0), &Tile(0));
    EXPECT_FLOAT_EQ(Level(0), 1.0f);
    ClickAt(900.0f, 700.0f);

    // Let go over an occupied box, the dragged tile goes in and the one there is taken up.
    DragTo(Tile(1).object.Get(), Box("box_0_0"));
    EXPECT_EQ(InBox(0, 0), &Tile(1));
    EXPECT_EQ(m_domino->GetHeld(), &Tile(0));
    Press(Box("box_0_1"));
    EXPECT_EQ(InBox(0, 1), &Tile(0));
    // A laid tile dragged out of its box onto the tile laid in the other: they change places.
    DragTo(Tile(0).object.Get(), Tile(1).object.Get());
    EXPECT_EQ(InBox(0, 0), &Tile(0));
    EXPECT_EQ(m_domino->GetHeld(), &Tile(1));
    Press(Box("box_0_1"));
    EXPECT_FLOAT_EQ(Level(1), 1.0f);

    // The last tile, stood up by the wheel on the way, wins in the frame it is let go.
    const cVector3 box = GetWorldPosition(Box("box_1_0"));
    DragTo(Tile(2).object.Get(), box.x, box.y, -1.0f);
    EXPECT_EQ(Tile(2).turn, 1);
    EXPECT_EQ(InBox(1, 0), &Tile(2));
    EXPECT_TRUE(m_domino->IsWon());
}

TEST_F(DominoTest, ADragLaysOnlyTheTileItsPressTookAndOnlyOverABoxThatTakesIt)
{
    // box_2_0 lies over domino_0's right end, so that a release 9 or 10 units from the press on
    // the tile is over a box.
    ASSERT_NE(OpenDomino(Board(BoxModel("box_2_0", 615, 100))), nullptr);
    struct cRow {
        const char* what;
        float x, y;        // let go there
        bool takenBefore;  // held by a click first, the drag's press on a box that refuses it
        bool laid;
    };
    const cRow rows[] = {
        {"let go on empty space", 900, 700, false, false},
        {"let go over a box of the other orientation", 200, 300, false, false},
        {"let go over a tile in the tray", 700, 100, false, false},
        {"let go 9 units from the press, over a box", 609, 100, false, false},
        {"carried by a later press than the one that took it", 615, 100, true, false},
        {"let go 10 units from the press, over a box", 610, 100, false, true},
    };
    for (const cRow& row : rows) {
        SCOPED_TRACE(row.what);
        const size_t homes = Plays("take_wood");
        if (row.takenBefore)
            Take(0);
        DragTo(row.takenBefore ? Box("box_1_0") : Tile(0).object.Get(), row.x, row.y);
        EXPECT_EQ(m_domino->GetHeld(), row.laid ? nullptr : &Tile(0));
        EXPECT_EQ(InBox(2, 0), row.laid ? &Tile(0) : nullptr);
        EXPECT_EQ(InBox(1, 0), nullptr);
        if (row.laid)
            continue;
        // Still held, not sent home: it follows the pointer.
        EXPECT_EQ(Plays("take_wood"), homes);
        Point(880.0f, 650.0f);
        Frame();
        EXPECT_NEAR(GetWorldPosition(Tile(0).object.Get()).x, 880.0f, 1e-3f);
        ClickAt(900.0f, 700.0f);
        ASSERT_EQ(m_domino->GetHeld(), nullptr);
    }
}

namespace {

// Each way a held tile goes home: it lies again where it lay, as deep as before, so it is drawn on
// the board (a home read from a world matrix not yet computed put it behind the room).
struct cHomeCase {
    const char* what;
    bool byAnotherTile;  // else a press on empty space
};

void PrintTo(const cHomeCase& c, std::ostream* out) { *out << c.what; }

const cHomeCase kHomeCases[] = {
    {"APressOnEmptySpace", false},
    {"TakingAnotherTile", true},
};

class DominoHomeTest : public DominoTest, public ::testing::WithParamInterface<cHomeCase> {};

}  // namespace

TEST_P(DominoHomeTest, TheTileLiesAgainWhereItLay)
{
    ASSERT_NE(OpenDomino(), nullptr);
    Frame();
    const cVector3 home = GetWorldPosition(Tile(0).object.Get());
    Take(0);
    WheelFrame(-1.0f);
    if (GetParam().byAnotherTile) {
        Take(1);
        EXPECT_EQ(m_domino->GetHeld(), &Tile(1));
    } else {
        ClickAt(900.0f, 700.0f);
        EXPECT_EQ(m_domino->GetHeld(), nullptr);
    }
    EXPECT_EQ(Tile(0).turn, 0);
    Frame();
    const cVector3 back = GetWorldPosition(Tile(0).object.Get());
    EXPECT_NEAR(back.x, home.x, 1e-3f);
    EXPECT_NEAR(back.y, home.y, 1e-3f);
    EXPECT_NEAR(back.z, home.z, 1e-3f);
    // It can be taken again from there.
    Take(0);
    EXPECT_EQ(m_domino->GetHeld(), &Tile(0));
}

INSTANTIATE_TEST_SUITE_P(Cases, DominoHomeTest, ::testing::ValuesIn(kHomeCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(DominoTest, OverTwoOverlappingBoxesTheTileEntersTheFirstOnly)
{
    ASSERT_NE(OpenDomino(Board(BoxModel("box_2_0", 500, 650) + BoxModel("box_2_1", 500, 650))), nullptr);
    Take(0);
    Press(Box("box_2_0"));
    EXPECT_EQ(InBox(2, 0), &Tile(0));
    EXPECT_EQ(InBox(2, 1), nullptr);
    EXPECT_EQ(m_domino->GetHeld(), nullptr);
    EXPECT_EQ(Plays("take_wood"), 1u);
}

namespace {

struct cTurnCase {
    const char* what;
    std::vector<float> wheel;  // one frame each; 0: the right button pressed instead
    int32_t turn;
};

void PrintTo(const cTurnCase& c, std::ostream* out) { *out << c.what; }

const cTurnCase kTurnCases[] = {
    {"WheelDownTurnsOn", {-1.0f}, 1},
    {"WheelUpFromZeroWrapsToThree", {1.0f}, 3},
    {"FourTurnsDownWrapToZero", {-1.0f, -1.0f, -1.0f, -1.0f}, 0},
    {"TheRightButtonTurnsOn", {0.0f, 0.0f}, 2},
    {"UpThenDownCancel", {1.0f, -1.0f}, 0},
};

class DominoTurnTest : public DominoTest, public ::testing::WithParamInterface<cTurnCase> {};

}  // namespace

TEST_P(DominoTurnTest, WrapsBetweenZeroAndThree)
{
    ASSERT_NE(OpenDomino(), nullptr);
    Take(0);
    for (float delta : GetParam().wheel) {
        if (delta == 0.0f) {
            // The right button alone (Button swaps the whole table, so the left one's last state
            // would come back).
            ReleaseButtons();
            GetInputManager()->m_tables[cInputManager::SLOT_MOUSE].m_current[1] = 0x80;
            Frame();
            ReleaseButtons();
            Frame();
        } else {
            WheelFrame(delta);
        }
    }
    EXPECT_EQ(Tile(0).turn, GetParam().turn);
    Frame();
    // The carried tile shows the turn's angle.
    const cMatrix& world = Tile(0).object.Get()->GetTransform().m_worldMatrix;
    const float angles[4] = {0.0f, 4.712389f, 3.1415927f, 1.5707964f};
    EXPECT_NEAR(world.m[0], std::cos(angles[GetParam().turn]), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Cases, DominoTurnTest, ::testing::ValuesIn(kTurnCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(DominoTest, WithTheJournalOpenTheHeldTileGoesHome)
{
    ASSERT_NE(OpenDomino(), nullptr);
    Take(0);
    m_game->GetDiary()->GetForm()->Show();
    m_domino->OnInput();
    EXPECT_EQ(m_domino->GetHeld(), nullptr);
    EXPECT_EQ(Plays("take_wood"), 1u);
}

TEST_F(DominoTest, TheBonusChaptersVariantPlaysAlikeOnItsOwnModel)
{
    ASSERT_NE(OpenDomino(Board(), "ce_l2_1_minigame"), nullptr);
    EXPECT_NE(dynamic_cast<MinigameCeL2Domino*>(m_domino), nullptr);
    EXPECT_STREQ(m_domino->GetType(), "ce_l2_1_minigame");
    Take(2);
    WheelFrame(1.0f);
    Press(Box("box_1_0"));
    Take(0);
    Press(Box("box_0_0"));
    Take(1);
    Press(Box("box_0_1"));
    EXPECT_TRUE(m_domino->IsWon());
    EXPECT_EQ(Reports(), (std::vector<std::string>{"22 ce_l2_1_minigame"}));
}
