// The sliding tiles: the logic file's grid and tiles, the drag along the first axis between the
// free cells, the snap to the cell under the tile's centre, the win in the release frame, the
// in-place clip, the journal, and the files and models that are refused or lacking.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "game/core/game_main_form.h"
#include "game/core/object_animation.h"
#include "game/minigames/minigame_kit.h"
#include "game/minigames/minigame_l9_tiles.h"
#include "tests/game/minigames/minigame_test_support.h"

namespace {

// Sizes are in field units: 120 over a grid of four gives cells of 30, so "tile2" covers two cells
// side by side and "tile1" one. "flat" has no area, for the field without extent.
const std::vector<cHitRect> kRects = {
    {"field", 0, 0, 120, 120}, {"tile2", 0, 0, 60, 30}, {"tile1", 0, 0, 30, 30}, {"flat", 0, 0, 0, 0}};

// A 120 x 120 "field" under a holder under "board" (the in-place clips' root); tile templates
// far off the field.
std::string TilesModel(const std::string& field = "<object name=\"field\" collision=\"hits.field\"/>")
{
    return "<object name=\"board\" motion=\"clips.still\">" + Clip("a", 1.0f) + Clip("a_off", 2.0f) +
           "<object name=\"holder\">" + field + "</object></object><object name=\"tiles\"" + At(5000.0f, 5000.0f) +
           "><object name=\"tile_a\" collision=\"hits.tile2\"/><object name=\"tile_b\" collision=\"hits.tile1\"/>"
           "</object>";
}

// `size` is pasted in as raw attributes, so a case can pass a bad value or give one dimension and
// leave the other out.
std::string Logic(const std::string& tiles, const std::string& size = "width=\"4\" height=\"4\"")
{
    return "<minigame type=\"l9_3_minigame\"><gamefield " + size + ">" + tiles + "</gamefield></minigame>";
}

// The layout: a 2 x 1 tile at (1, 1) with its target at (3, 1), a blocker at (1, 2).
const std::string kTileA = "<tile pos=\"1,1\" size=\"2x1\" model=\"tiles/tile_a\" targetpos=\"3,1\"/>";
// Without a model it has no object to show or drag, but it still occupies its cell, here the one
// below the left half of tile_a.
const std::string kBlocker = "<tile pos=\"1,2\" size=\"1x1\"/>";

class TilesTest : public cMinigameStageTest {
protected:
    void SetUp() override
    {
        cMinigameStageTest::SetUp();
        if (IsSkipped())
            return;
        UseHits(kRects);
        UseSounds({"l9_3_minigame_finish"});
    }
    MinigameL9Tiles* OpenTiles(const std::string& logic, const std::string& model = TilesModel())
    {
        // An empty text adds no script at all, which is how the case without a logic file is made.
        // The script is added before Open so that the form can find it.
        if (!logic.empty())
            AddScript("l9_3_minigame_logic", logic);
        WriteModel("l9_3_minigame", model);
        m_tiles = Open<MinigameL9Tiles>("l9_3_minigame");
        if (m_tiles != nullptr)
            FramesUntil([this] { return m_tiles->GetState() == cGameForm::kWorking; });
        return m_tiles;
    }
    // Tiles are kept in the order of the logic file, and at() throws when there are fewer than the
    // test expects.
    const SlidingTile& Tile(size_t index) const { return *m_tiles->GetField().m_tiles.at(index); }
    // The local position is relative to the field, the tile's parent, and marks the tile's top
    // left corner: column 3 of 30-unit cells is x = 60.
    float TileX(size_t index) const { return Tile(index).m_object.Get()->GetTransform().m_localMatrix.m[12]; }
    float TileY(size_t index) const { return Tile(index).m_object.Get()->GetTransform().m_localMatrix.m[13]; }
    // The pointer over a point of the field's space.
    void PointField(float x, float y) const
    {
        cVector3 world;
        // The tests think in field units while the pointer works in world units, so the point goes
        // through the field's world matrix, which includes its parents.
        TransformCoord(world, {x, y, 0.0f}, m_tiles->GetField().m_fieldObject.Get()->GetTransform().m_worldMatrix);
        Point(world.x, world.y);
    }
    // A press at `from` (field space), the button held over each point of `path`, the release
    // over the last; `afterRelease` runs after the release frame, before the snap frame.
    void Drag(float x, float y, const std::vector<std::pair<float, float>>& path,
              const std::function<void()>& afterRelease = {})
    {
        PointField(x, y);
        Button(true);
        Frame();
        for (const auto& [px, py] : path) {
            // Each point gets a frame of its own, so the move that starts the drag is seen before
            // the longer one that follows.
            PointField(px, py);
            Button(true);
            Frame();
        }
        Button(false);
        // The pointer stays on the last point for both frames with the button up. This frame sees
        // the release and the next one does the snap, which is why `afterRelease` is called
        // between them.
        Frame();
        if (afterRelease)
            afterRelease();
        Button(false);
        Frame();
    }

    MinigameL9Tiles* m_tiles = nullptr;
};

}  // namespace

TEST_F(TilesTest, DraggingTheTileTwoCellsRightWinsInTheReleaseFrame)
{
    ASSERT_NE(OpenTiles(Logic(kTileA + kBlocker)), nullptr);
    ASSERT_EQ(m_tiles->GetField().m_tiles.size(), 2u);
    EXPECT_FLOAT_EQ(m_tiles->GetField().m_cellWidth, 30.0f);
    EXPECT_FLOAT_EQ(m_tiles->GetField().m_cellHeight, 30.0f);
    EXPECT_EQ(Tile(0).m_object.Get()->GetName(), "tile_a");
    EXPECT_FALSE(Tile(1).m_hasModel);
    bool wonAtRelease = false;
    // Past 3 units, then two cells on (and beyond: the drag stops at the grid's edge).
    Drag(15.0f, 15.0f, {{19.0f, 15.0f}, {79.0f, 15.0f}, {200.0f, 15.0f}, {79.0f, 15.0f}},
         [&] { wonAtRelease = m_tiles->IsWon(); });
    EXPECT_TRUE(wonAtRelease);
    // Read after the snap frame: the win seen at the release has not kept the tile from ending in
    // its target cell.
    EXPECT_EQ(Tile(0).m_x, 3);
    EXPECT_EQ(Tile(0).m_y, 1);
    EXPECT_FLOAT_EQ(TileX(0), 60.0f);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"22 l9_3_minigame"}));
    EXPECT_EQ(Plays("l9_3_minigame_finish"), 1u);
    ASSERT_TRUE(FramesUntil([this] { return Variable("hall.won") == "win"; }));
}

namespace {

// The tile to drag is the second one here, at (2, 1), with blockers to the left, to the right and
// below and the grid's edge above.
const std::string kBoxed = "<tile pos=\"1,1\" size=\"1x1\"/><tile pos=\"2,1\" size=\"1x1\" model=\"tiles/tile_b\" targetpos=\"4,4\"/>"
                           "<tile pos=\"3,1\" size=\"1x1\"/><tile pos=\"2,2\" size=\"1x1\"/>";
// Its target lies out of reach, so that no release wins (a won field takes no input, not even the snap).
const std::string kFree = "<tile pos=\"2,2\" size=\"1x1\" model=\"tiles/tile_b\" targetpos=\"4,4\"/>";

struct cDragCase {
    const char* what;
    // A pointer, so the strings it refers to must live as long as the cases do; they are constants
    // of this file.
    const std::string* tiles;
    std::vector<std::pair<float, float>> path;  // offsets from the press at the tile's cell centre; the drag runs from the first move past 3 units
    int x, y;
    float tileX, tileY;
};

// The tile starts at 30, its centre at 45, and cells change at 30, 60 and 90. A drag from -4 to
// -20 moves it 16, putting the centre at 29 in column 1; from -4 to -18 moves it 14, leaving the
// centre at 31 in column 2. In the tie, 31 - 3 = 28 down takes the centre to 73, which is row 3,
// and the 40 sideways counts for nothing.
const cDragCase kDragCases[] = {
    {"UnderThreeUnitsItStays", &kFree, {{2.0f, 2.0f}}, 2, 2, 30.0f, 30.0f},
    {"TheFirstAxisHolds", &kFree, {{5.0f, 0.0f}, {25.0f, 40.0f}}, 3, 2, 60.0f, 30.0f},
    {"AVerticalMoveDragsAlongTheRows", &kFree, {{0.0f, 4.0f}, {0.0f, 62.0f}}, 2, 4, 30.0f, 90.0f},
    {"TiesGoVertical", &kFree, {{3.0f, 3.0f}, {40.0f, 31.0f}}, 2, 3, 30.0f, 60.0f},
    {"JustPastHalfACellMovesOne", &kFree, {{-4.0f, 0.0f}, {-20.0f, 0.0f}}, 1, 2, 0.0f, 30.0f},
    {"JustShortOfHalfACellStays", &kFree, {{-4.0f, 0.0f}, {-18.0f, 0.0f}}, 2, 2, 30.0f, 30.0f},
    {"ABoxedTileCannotMove", &kBoxed, {{5.0f, 0.0f}, {40.0f, 0.0f}}, 2, 1, 30.0f, 0.0f},
    {"NorAgainstTheGridsEdge", &kBoxed, {{0.0f, -5.0f}, {0.0f, -40.0f}}, 2, 1, 30.0f, 0.0f},
};

void PrintTo(const cDragCase& c, std::ostream* out) { *out << c.what; }

class TilesDragTest : public TilesTest, public ::testing::WithParamInterface<cDragCase> {};

}  // namespace

TEST_P(TilesDragTest, FollowsTheFirstAxisStopsAtNeighboursAndSnapsToTheCentresCell)
{
    const cDragCase& c = GetParam();
    ASSERT_NE(OpenTiles(Logic(*c.tiles)), nullptr);
    size_t index = 0;
    // Finds the first tile with a model, the one that can be dragged, and stops at the last tile
    // if there is none, so the index stays within the list.
    while (index + 1 < m_tiles->GetField().m_tiles.size() && !Tile(index).m_hasModel)
        ++index;
    // Cells count from 1, so column 2 has its centre at (2 - 1) * 30 + 15 = 45.
    const float cx = static_cast<float>(Tile(index).m_x - 1) * 30.0f + 15.0f;
    const float cy = static_cast<float>(Tile(index).m_y - 1) * 30.0f + 15.0f;
    std::vector<std::pair<float, float>> path;
    for (const auto& [dx, dy] : c.path)
        path.emplace_back(cx + dx, cy + dy);
    Drag(cx, cy, path);
    EXPECT_EQ(Tile(index).m_x, c.x);
    EXPECT_EQ(Tile(index).m_y, c.y);
    EXPECT_FLOAT_EQ(TileX(index), c.tileX);
    EXPECT_FLOAT_EQ(TileY(index), c.tileY);
    // Back to 0 after the snap in the cases that moved and in those that stayed, so no drag is
    // left hanging.
    EXPECT_EQ(Tile(index).m_inputState, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TilesDragTest, ::testing::ValuesIn(kDragCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(TilesTest, TileObjectsStepBackTenUnitsPerTileReadBefore)
{
    ASSERT_NE(OpenTiles(Logic(kTileA + kBlocker + "<tile pos=\"4,4\" size=\"1x1\" model=\"tiles/tile_b\"/>")), nullptr);
    ASSERT_EQ(m_tiles->GetField().m_tiles.size(), 3u);
    // The depth is -10 * (index + 1). The blocker at index 1 has no object but still uses up a
    // step, so the third tile lies at -30 and not at -20.
    EXPECT_FLOAT_EQ(Tile(0).m_object.Get()->GetTransform().m_localMatrix.m[14], -10.0f);
    EXPECT_FLOAT_EQ(Tile(2).m_object.Get()->GetTransform().m_localMatrix.m[14], -30.0f);
    EXPECT_FLOAT_EQ(TileX(2), 90.0f);
    EXPECT_FLOAT_EQ(TileY(2), 90.0f);
    EXPECT_EQ(Tile(2).m_object.Get()->GetParent(), m_tiles->GetField().m_fieldObject.Get());
}

TEST_F(TilesTest, ATileOnItsTargetSwitchesItsClipOffWhilePressedAndAReleaseThereWins)
{
    ASSERT_NE(OpenTiles(Logic("<tile pos=\"3,1\" size=\"2x1\" model=\"tiles/tile_a\" targetpos=\"3,1\"/>")), nullptr);
    cGameObject* board = m_tiles->FindDescendant("board");
    // The 1 s clip reaches its half after 0.5 s, which sets the progress that the switch below
    // starts from.
    PlayObjectAnimation(board, "a");
    Run(0.5f);
    // Standing on the target is not enough: the field is judged when a tile is released.
    EXPECT_FALSE(m_tiles->IsWon());
    // The tile fills columns 3 and 4 of row 1, that is 60 to 120 by 0 to 30, so this point is on
    // it.
    PointField(75.0f, 15.0f);
    Button(true);
    Frame(0.05f);
    // "a_off" (2 s) from the complement of "a"'s half.
    EXPECT_TRUE(IsObjectAnimationPlaying(board, "a_off"));
    EXPECT_NEAR(GetObjectAnimationProgress(board, "a_off"), 0.5f, 0.06f);
    Hold(6);
    EXPECT_FALSE(IsObjectAnimationPlaying(board, "a"));
    // Released without a drag: "a" again from the complement, and the solved field wins.
    Button(false);
    Frame(0.05f);
    EXPECT_TRUE(IsObjectAnimationPlaying(board, "a"));
    // "a" starts again from 1 minus the progress of "a_off", so a value near 0.2 means that
    // "a_off" had run to roughly 0.8 during the hold.
    EXPECT_NEAR(GetObjectAnimationProgress(board, "a"), 0.2f, 0.06f);
    EXPECT_TRUE(m_tiles->IsWon());
}

TEST_F(TilesTest, WithTheJournalOpenNoTileReactsAndNoWinIsSeen)
{
    // The tile already stands on its target, so a press and release on it would win if the journal
    // did not hold the input back.
    ASSERT_NE(OpenTiles(Logic("<tile pos=\"1,1\" size=\"2x1\" model=\"tiles/tile_a\" targetpos=\"1,1\"/>")), nullptr);
    cGameForm* diary = m_game->GetDiary()->GetForm();
    diary->Show();
    ASSERT_TRUE(IsJournalOpen());
    PointField(15.0f, 15.0f);
    Button(true);
    // OnInput is called directly to read its result: with the journal open it must report the
    // input as not taken.
    EXPECT_FALSE(m_tiles->OnInput());
    EXPECT_EQ(Tile(0).m_inputState, 0);
    Button(false);
    m_tiles->OnInput();
    EXPECT_FALSE(m_tiles->IsWon());
}

namespace {

struct cRefusedCase {
    const char* what;
    std::string logic;
    size_t tiles;
    const char* line;  // a fragment of the error line; empty: none looked for
    // The expected position of the first tile and the size of the grid. Cells count from 1, so a
    // position of 0, 0 lies outside the grid.
    int x, y, width, height;
};

// The fallbacks differ by what is wrong. Without a usable file the grid is 8 x 8 and empty; a bad
// width or height also gives 8. A bad position keeps the tile at 0, 0, a bad target leaves its
// position alone, and a bad size drops the tile. The largest grid is 64, so 65 is the first value
// refused, and 2147483647 is the largest signed 32-bit number, where adding 1 would overflow.
const cRefusedCase kRefusedCases[] = {
    {"NoLogic", "", 0, "", 0, 0, 8, 8},
    {"AWrongRoot", "<puzzle type=\"l9_3_minigame\"><gamefield><tile pos=\"1,1\" size=\"1x1\"/></gamefield></puzzle>", 0,
     "", 0, 0, 8, 8},
    {"AWrongType",
     "<minigame type=\"l9_2_minigame\"><gamefield><tile pos=\"1,1\" size=\"1x1\"/></gamefield></minigame>", 0, "", 0,
     0, 8, 8},
    {"PosWithoutAComma", Logic("<tile pos=\"12\" size=\"1x1\" model=\"tiles/tile_b\"/>"), 1, "", 0, 0, 4, 4},
    {"PosPast32Bits", Logic("<tile pos=\"2147483647,1\" size=\"1x1\" model=\"tiles/tile_b\"/>"), 1,
     "pos=\"2147483647,1\"", 0, 0, 4, 4},
    {"PosPastTheLargestGrid", Logic("<tile pos=\"65,1\" size=\"1x1\" model=\"tiles/tile_b\"/>"), 1, "pos=\"65,1\"", 0,
     0, 4, 4},
    {"TargetPastTheLargestGrid", Logic("<tile pos=\"1,1\" size=\"1x1\" targetpos=\"1,99\"/>"), 1,
     "targetpos=\"1,99\"", 1, 1, 4, 4},
    {"ASizeBelow0", Logic("<tile pos=\"1,1\" size=\"-1x1\"/>"), 0, "tile skipped", 0, 0, 4, 4},
    {"ASizeAbove64", Logic("<tile pos=\"1,1\" size=\"1x65\"/>"), 0, "tile skipped", 0, 0, 4, 4},
    {"AWidthOf0", Logic("<tile pos=\"1,1\" size=\"1x1\" model=\"tiles/tile_b\"/>", "width=\"0\""), 1, "width=\"0\"",
     1, 1, 8, 8},
    {"AHeightOf65", Logic("<tile pos=\"1,1\" size=\"1x1\" model=\"tiles/tile_b\"/>", "height=\"65\""), 1,
     "height=\"65\"", 1, 1, 8, 8},
};

void PrintTo(const cRefusedCase& c, std::ostream* out) { *out << c.what; }

class TilesRefusedTest : public TilesTest, public ::testing::WithParamInterface<cRefusedCase> {};

}  // namespace

TEST_P(TilesRefusedTest, IsLoggedAndReadAsTheFallback)
{
    const cRefusedCase& c = GetParam();
    ASSERT_NE(OpenTiles(c.logic), nullptr);
    const TileField& field = m_tiles->GetField();
    ASSERT_EQ(field.m_tiles.size(), c.tiles);
    EXPECT_EQ(field.m_width, c.width);
    EXPECT_EQ(field.m_height, c.height);
    // With no tiles there is nothing to compare, and Tile(0) would throw.
    if (c.tiles > 0) {
        EXPECT_EQ(Tile(0).m_x, c.x);
        EXPECT_EQ(Tile(0).m_y, c.y);
    }
    if (*c.line != '\0') {
        EXPECT_EQ(LogCount(c.line), 1u);
    }
    // Input over the field breaks nothing, and a field with no tile to put in place is not won
    // by it.
    ClickAt(0.0f, 0.0f);
    Frame();
    EXPECT_FALSE(m_tiles->IsWon());
}

INSTANTIATE_TEST_SUITE_P(Cases, TilesRefusedTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(TilesTest, AModelWithoutFieldGivesNoTileObjects)
{
    ASSERT_NE(OpenTiles(Logic(kTileA), TilesModel("<object name=\"other\"/>")), nullptr);
    // The logic names a tile, yet the list stays empty: without the field there is no parent to
    // place its object under.
    EXPECT_TRUE(m_tiles->GetField().m_tiles.empty());
    EXPECT_EQ(LogCount("no model object \"field\""), 1u);
    ClickAt(0.0f, 0.0f);
}

TEST_F(TilesTest, AFlatFieldKeepsItsCellsAndAModelNamingNoNodeGivesAnEmptyObject)
{
    ASSERT_NE(OpenTiles(Logic("<tile pos=\"2,2\" size=\"1x1\" model=\"tiles/none\"/>"),
                        TilesModel("<object name=\"field\" collision=\"hits.flat\"/>")),
              nullptr);
    EXPECT_EQ(LogCount("has no extent"), 1u);
    // Cell sizes taken from a rectangle without area would be 0 and could not be divided by, so
    // the field keeps 30 x 30.
    EXPECT_FLOAT_EQ(m_tiles->GetField().m_cellWidth, 30.0f);
    EXPECT_FLOAT_EQ(m_tiles->GetField().m_cellHeight, 30.0f);
    ASSERT_EQ(m_tiles->GetField().m_tiles.size(), 1u);
    // The tile keeps a nameable object although its model path leads nowhere, and it is placed
    // like any other: column 2 is x = 30.
    EXPECT_EQ(Tile(0).m_object.Get()->GetName(), "empty");
    EXPECT_FLOAT_EQ(TileX(0), 30.0f);
    // Starting from -1 shows that the zeros expected below were written by CellOf.
    int32_t x = -1, y = -1;
    // 45 / 30 is 1 and 75 / 30 is 2 in whole cells; counting from 1 gives column 2 and row 3.
    m_tiles->GetField().CellOf(45.0f, 75.0f, x, y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 3);
    // 0 stands for "no cell". 1e30 does not fit into 32 bits, and converting such a float to an
    // integer is undefined in C++, so the range has to be checked before the conversion.
    m_tiles->GetField().CellOf(-1.0f, 1e30f, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}
