// The fragment launcher: the overlap rules, taking from a launcher, turning, the snap onto the
// lattice and the win with its end clip halted, and the ways a fragment goes back or stays held.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/core/object_animation.h"
#include "game/minigames/minigame_l4_fragments.h"
#include "tests/game/minigames/minigame_test_support.h"

namespace {

// Builds a field in XML from lattice cells, triangular fragments and their launchers, then plays
// MinigameL4Fragments by pointer, wheel and button; two plain tests check the outline geometry by
// itself. A fragment is hidden until its launcher is pressed, then follows the pointer at depth
// -1700 and turns 60 degrees a step. A press then lays it on the lattice at depth -600, sends it
// back or leaves it in hand. Laying needs corners near grid points and no overlap with a laid
// fragment, and the pair wins once both lie upright.
const std::vector<cHitRect> kRects = {
    {"cell", 0, 0, 100, 100}, {"tri", 0, 0, 100, 100}, {"launcher", -40, -40, 40, 40}, {"field", -50, -50, 250, 250}};

using tCorners = std::vector<std::vector<float>>;

// The corners are child objects placed relative to the fragment, so they move and turn with it,
// and their world positions show where it landed.
std::string Fragment(int digit, const tCorners& corners)
{
    std::string xml = "<object name=\"fragment_" + std::to_string(digit) + "\" collision=\"hits.tri\">";
    for (size_t v = 0; v < corners.size(); ++v)
        xml += "<object name=\"vx" + std::to_string(v) + "\"" + At(corners[v][0], corners[v][1]) + "/>";
    return xml + "</object>";
}

std::string Launcher(int digit, float y, const char* angle)
{
    return "<object name=\"fragment_launcher_" + std::to_string(digit) + "\" collision=\"hits.launcher\" a=\"" + angle + "\"" +
           At(400.0f, y) + "/>";
}

// The field over a lattice of 100-unit squares from (0, 0) to (200, 200), the end clip, and the
// fragments and launchers given.
std::string Field(const std::string& pieces, bool grid = true)
{
    std::string xml = "<object name=\"game_field\" collision=\"hits.field\"/>";
    // i % 2 is the column and i / 2 the row, so the cells start at (0, 0), (100, 0), (0, 100) and
    // (100, 100). Their 16 corners fall together into 9 distinct grid points.
    if (grid)
        for (int i = 0; i < 4; ++i)
            xml += "<object name=\"grid_" + std::to_string(i) + "\" collision=\"hits.cell\"" +
                   At(100.0f * static_cast<float>(i % 2), 100.0f * static_cast<float>(i / 2)) + "/>";
    return xml + pieces + "<object name=\"fx\" motion=\"clips.still\">" + Clip("end", 5.0f) + "</object>";
}

// The two triangles share the diagonal from (100, 0) to (0, 100) and together fill one lattice
// cell.
const tCorners kLower = {{0, 0}, {100, 0}, {0, 100}};
const tCorners kUpper = {{100, 0}, {100, 100}, {0, 100}};

class FragmentsTest : public cMinigameStageTest {
protected:
    void SetUp() override
    {
        cMinigameStageTest::SetUp();
        if (IsSkipped())
            return;
        UseHits(kRects);
        UseSounds({"insert_metal", "metal_put"});
    }
    MinigameL4Fragments* OpenField(const std::string& model)
    {
        WriteModel("l4_1_minigame", model);
        m_fragments = Open<MinigameL4Fragments>("l4_1_minigame");
        if (m_fragments != nullptr)
            FramesUntil([this] { return m_fragments->GetState() == cGameForm::kWorking; });
        return m_fragments;
    }
    // Launcher 1 hands out its fragment turned by 60 degrees, so that one needs a step back before
    // it is upright; fragment 0 comes upright.
    MinigameL4Fragments* OpenPair()
    {
        return OpenField(Field(Fragment(0, kLower) + Launcher(0, 0.0f, "0") + Fragment(1, kUpper) + Launcher(1, 200.0f, "60")));
    }
    cGameObject* Piece(int digit) const { return m_fragments->FindDescendant("fragment_" + std::to_string(digit)); }
    cGameObject* LauncherOf(int digit) const { return m_fragments->FindDescendant("fragment_launcher_" + std::to_string(digit)); }
    // The pointer to (x, y) for a frame, so that the held fragment comes under it, then a press.
    void PressAt(float x, float y)
    {
        Point(x, y);
        Frame();
        Button(true);
        Frame();
        Button(false);
        Frame();
    }
    // Gives the game's own record and not a copy, because GetHeld is compared with it by address.
    // The index is not checked, so digit has to be below the number of fragments.
    const FragmentPiece& PieceRecord(int digit) const { return m_fragments->GetFragments()[static_cast<size_t>(digit)]; }

    MinigameL4Fragments* m_fragments = nullptr;
};

}  // namespace

TEST(FragmentOutlines, OverlapOnlyBeyondASharedEdgeOrCorner)
{
    // An edge shared from end to end is no overlap, but a partly shared one is: the edge from (50,
    // 0) to (150, 0) covers this triangle's edge on y = 0 from x = 50 to 100, and that counts
    // although the bodies lie on opposite sides.
    const std::vector<cVector3> lower = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
    const struct {
        const char* what;
        std::vector<cVector3> other;
        bool overlap;
    } cases[] = {
        {"shared edge", {{100, 0, 0}, {100, 100, 0}, {0, 100, 0}}, false},
        {"identical", lower, true},
        {"shared corner", {{100, 0, 0}, {200, 0, 0}, {200, 100, 0}}, false},
        {"corner 0.05 inside an edge", {{50.05f, 50.05f, 0}, {150, 50, 0}, {150, 150, 0}}, false},
        {"corner well inside", {{20, 20, 0}, {150, 50, 0}, {150, 150, 0}}, true},
        {"crossing edges", {{-50, 50, 0}, {150, 50, 0}, {50, 200, 0}}, true},
        {"overlapping collinear edges", {{50, 0, 0}, {150, 0, 0}, {150, -100, 0}}, true},
        {"apart", {{300, 300, 0}, {400, 300, 0}, {300, 400, 0}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FragmentOutlinesOverlap(lower, c.other), c.overlap) << c.what;
        EXPECT_EQ(FragmentOutlinesOverlap(c.other, lower), c.overlap) << c.what << " (the other way)";
    }
}

TEST(FragmentOutlines, SnapTakesTheNearestGridPointRoundedOrKeepsThePointsWithoutAGrid)
{
    std::vector<cVector3> points = {{2, 3, -5}, {97, 49, 0}};
    // (2, 3) is nearest to (0.4, 0.5), which is rounded to (0, 1). (97, 49) is 49.1 from (100, 0)
    // and 51.1 from (100, 100), so it goes to the former.
    SnapToGrid(points, {{0.4f, 0.5f, 0}, {100, 0, 0}, {100, 100, 0}});
    EXPECT_FLOAT_EQ(points[0].x, 0.0f);
    EXPECT_FLOAT_EQ(points[0].y, 1.0f);
    EXPECT_FLOAT_EQ(points[0].z, 0.0f);
    EXPECT_FLOAT_EQ(points[1].x, 100.0f);
    EXPECT_FLOAT_EQ(points[1].y, 0.0f);
    std::vector<cVector3> kept = {{2, 3, -5}};
    SnapToGrid(kept, {});
    EXPECT_FLOAT_EQ(kept[0].z, -5.0f);
}

TEST_F(FragmentsTest, TwoFragmentsTakenTurnedAndSnappedBesideEachOtherWin)
{
    ASSERT_NE(OpenPair(), nullptr);
    EXPECT_EQ(m_fragments->GetGridPoints().size(), 9u);
    EXPECT_FALSE(Piece(0)->GetProperties().m_visible);

    Click(LauncherOf(0));
    ASSERT_EQ(m_fragments->GetHeld(), &PieceRecord(0));
    EXPECT_FALSE(LauncherOf(0)->GetProperties().m_visible);
    EXPECT_TRUE(Piece(0)->GetProperties().m_visible);
    EXPECT_EQ(Plays("insert_metal"), 1u);
    EXPECT_NEAR(GetWorldPosition(Piece(0)).z, -1700.0f, 0.01f);
    EXPECT_FALSE(m_stage.m_cursor.m_cursors.empty());
    EXPECT_EQ(m_stage.m_cursor.m_cursors.back(), "hand");
    // The fragment's origin follows the pointer, so its corners stand at (2, 3), (102, 3) and (2,
    // 103), and the snap shifts them by (-2, -3) onto grid points.
    PressAt(2.0f, 3.0f);
    EXPECT_EQ(m_fragments->GetHeld(), nullptr);
    EXPECT_EQ(Plays("metal_put"), 1u);
    EXPECT_NEAR(GetWorldPosition(Piece(0)->FindChild("vx0")).x, 0.0f, 0.01f);
    EXPECT_NEAR(GetWorldPosition(Piece(0)->FindChild("vx0")).y, 0.0f, 0.01f);
    EXPECT_FLOAT_EQ(Piece(0)->GetTransform().m_localMatrix.m[14], -600.0f);
    EXPECT_FLOAT_EQ(Piece(0)->GetTransform().m_color[0], 0.9f);

    Click(LauncherOf(1));
    ASSERT_EQ(m_fragments->GetHeld(), &PieceRecord(1));
    EXPECT_NEAR(PieceRecord(1).angle, 1.0471976f, 1e-5f);
    // One step is 60 degrees, or 1.0471976 rad, so a single step back brings the angle to 0. The
    // wheel is set to 0 after the frame so that later frames do not turn the fragment again.
    Wheel(-1.0f);
    Frame();
    Wheel(0.0f);
    EXPECT_NEAR(PieceRecord(1).angle, 0.0f, 1e-5f);
    PressAt(1.0f, 1.0f);
    EXPECT_EQ(m_fragments->GetHeld(), nullptr);
    EXPECT_TRUE(m_fragments->IsSolved());
    EXPECT_TRUE(m_fragments->IsWon());
    EXPECT_TRUE(IsObjectAnimationPlaying(m_fragments, "end"));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"22 l4_1_minigame"}));
    // "end" is halted after 3 s, and the form closes.
    Run(2.5f);
    EXPECT_TRUE(IsObjectAnimationPlaying(m_fragments, "end"));
    ASSERT_TRUE(FramesUntil([this] { return Variable("hall.won") == "win"; }));
    // Halted at 3 s of 5 s, the clip stands near 0.6; run to its end it would read 1.0.
    EXPECT_LT(GetObjectAnimationProgress(m_fragments->FindDescendant("fx"), "end"), 0.8f);
}

TEST_F(FragmentsTest, SixWheelStepsTurnAFragmentRoundAndATurnedOneBlocksTheWin)
{
    ASSERT_NE(OpenPair(), nullptr);
    Click(LauncherOf(1));
    for (int i = 0; i < 6; ++i) {
        Wheel(1.0f);
        Frame();
    }
    Wheel(0.0f);
    Button(false);
    Frame();
    const float angle = PieceRecord(1).angle;
    // Six steps of 60 degrees make a whole turn, so the stored angle may be the launcher's 60
    // degrees again or that plus 360; both are the same position.
    EXPECT_TRUE(std::fabs(angle - 1.0471976f) < 1e-4f || std::fabs(angle - 1.0471976f - 6.2831855f) < 1e-4f) << angle;
    // The right button turns back one step: upright, 0 or a whole turn within the tolerance.
    Button(true, 1);
    Frame();
    Button(false, 1);
    Frame();
    const float upright = PieceRecord(1).angle;
    EXPECT_TRUE(std::fabs(upright) < 1e-4f || std::fabs(upright - 6.2831855f) < 1e-4f) << upright;
    // Placed so, it wins.
    PressAt(1.0f, 1.0f);
    ASSERT_EQ(m_fragments->GetHeld(), nullptr);
    Click(LauncherOf(0));
    PressAt(2.0f, 3.0f);
    EXPECT_TRUE(m_fragments->IsWon());
}

TEST_F(FragmentsTest, APlacedFragmentStillTurnedBlocksTheWin)
{
    ASSERT_NE(OpenPair(), nullptr);
    Click(LauncherOf(1));
    Wheel(-1.0f);
    Frame();
    Wheel(0.0f);
    Button(false);
    Frame();
    PressAt(1.0f, 1.0f);
    ASSERT_EQ(m_fragments->GetHeld(), nullptr);
    // Half a turn maps the lattice onto itself: fragment 0 fits upside down at the far corner.
    Click(LauncherOf(0));
    // Three steps make 180 degrees. With its origin at (200, 200) the fragment has corners at
    // (200, 200), (100, 200) and (200, 100), all grid points and clear of fragment 1 in the first
    // cell, so nothing but its angle withholds the win.
    for (int i = 0; i < 3; ++i) {
        Wheel(1.0f);
        Frame();
    }
    Wheel(0.0f);
    Button(false);
    Frame();
    PressAt(200.0f, 200.0f);
    ASSERT_EQ(m_fragments->GetHeld(), nullptr);
    EXPECT_FLOAT_EQ(Piece(0)->GetTransform().m_localMatrix.m[14], -600.0f);
    EXPECT_NEAR(GetWorldPosition(Piece(0)->FindChild("vx1")).x, 100.0f, 0.01f);
    EXPECT_FALSE(m_fragments->IsWon());
}

TEST_F(FragmentsTest, OffTheFieldOrWithTheJournalOpenTheFragmentGoesBackToItsLauncher)
{
    ASSERT_NE(OpenPair(), nullptr);
    Click(LauncherOf(0));
    // The field's hit box ends at 250, so this press sends the fragment home and does not try to
    // lay it; the put sound plays for that too.
    PressAt(600.0f, 600.0f);
    EXPECT_EQ(m_fragments->GetHeld(), nullptr);
    EXPECT_FALSE(Piece(0)->GetProperties().m_visible);
    EXPECT_TRUE(LauncherOf(0)->GetProperties().m_visible);
    EXPECT_EQ(Plays("metal_put"), 1u);

    Click(LauncherOf(0));
    ASSERT_NE(m_fragments->GetHeld(), nullptr);
    cGameForm* diary = m_game->GetDiary()->GetForm();
    diary->Show();
    Frame();
    EXPECT_EQ(m_fragments->GetHeld(), nullptr);
    EXPECT_TRUE(LauncherOf(0)->GetProperties().m_visible);
    EXPECT_EQ(Plays("metal_put"), 2u);
    diary->Hide();
}

TEST_F(FragmentsTest, ARefusedDropStaysHeldAndFollowsThePointer)
{
    // Two equal fragments: the second laid on the first is refused.
    ASSERT_NE(OpenField(Field(Fragment(0, kLower) + Launcher(0, 0.0f, "0") + Fragment(1, kLower) + Launcher(1, 200.0f, "0"))),
              nullptr);
    Click(LauncherOf(0));
    PressAt(0.0f, 0.0f);
    ASSERT_EQ(m_fragments->GetHeld(), nullptr);
    Click(LauncherOf(1));
    // The snap brings this fragment onto the very corners of the first, and identical outlines
    // overlap. A refusal plays no put sound, hence the count below stays at 1.
    PressAt(1.0f, 1.0f);
    EXPECT_EQ(m_fragments->GetHeld(), &PieceRecord(1));
    EXPECT_EQ(Plays("metal_put"), 1u);
    Point(150.0f, 120.0f);
    Frame();
    EXPECT_NEAR(GetWorldPosition(Piece(1)).x, 150.0f, 0.01f);
    EXPECT_NEAR(GetWorldPosition(Piece(1)).z, -1700.0f, 0.01f);
}

TEST_F(FragmentsTest, AClickIsJudgedWhereThePointerIsAndADragEndsWhereItIsLetGo)
{
    ASSERT_NE(OpenPair(), nullptr);
    // The press comes in the frame the pointer reaches the outline: the tile is laid there, not
    // tested where the last frame left it.
    Click(LauncherOf(0));
    Point(2.0f, 3.0f);
    Button(true);
    Frame();
    EXPECT_EQ(m_fragments->GetHeld(), nullptr);
    EXPECT_NEAR(GetWorldPosition(Piece(0)->FindChild("vx0")).x, 0.0f, 0.01f);
    Button(false);
    Frame();

    // Pressed on its launcher, carried and let go over its outline, a tile is laid; let go off
    // the field it stays held, and so it does once taken by a click.
    struct cRow {
        const char* what;
        float x, y;
        bool laid;
    };
    const cRow rows[] = {{"let go off the field", 600.0f, 600.0f, false}, {"let go over the outline", 1.0f, 1.0f, true}};
    for (const cRow& row : rows) {
        SCOPED_TRACE(row.what);
        PointAt(LauncherOf(1));
        Button(true);
        Frame();
        ASSERT_EQ(m_fragments->GetHeld(), &PieceRecord(1));
        // Carried, and turned upright by the wheel on the way.
        Point(200.0f, 100.0f);
        // Both rows turn one step back and the second still ends upright, which holds because the
        // angle is the launcher's 60 degrees again at each taking, whatever the wheel did before.
        Wheel(-1.0f);
        Hold(1);
        Wheel(0.0f);
        Point(row.x, row.y);
        Button(false);
        Frame();
        EXPECT_EQ(m_fragments->GetHeld() == nullptr, row.laid);
        if (!row.laid) {
            // Back to its launcher with a press off the field.
            PressAt(600.0f, 600.0f);
            ASSERT_EQ(m_fragments->GetHeld(), nullptr);
        }
    }
    EXPECT_TRUE(m_fragments->IsWon());
}

TEST_F(FragmentsTest, ADropFitsOnlyWhenEveryCornerEndsWithinTenUnitsOfTheLattice)
{
    // Corners 100 apart and a third 108 or 112 up: moved by its farthest corner's offset, the
    // other corners end 8 or 12 off the lattice.
    ASSERT_NE(OpenField(Field(Fragment(0, {{0, 0}, {100, 0}, {0, 108}}) + Launcher(0, 0.0f, "0") +
                              Fragment(1, {{0, 0}, {100, 0}, {0, 112}}) + Launcher(1, 200.0f, "0"))),
              nullptr);
    // The corner at (0, 108) is 8 from (0, 100), so the whole piece moves by -8 and its other two
    // corners end at y = -8, within the limit of 10.
    Click(LauncherOf(0));
    PressAt(0.0f, 0.0f);
    EXPECT_EQ(m_fragments->GetHeld(), nullptr);
    EXPECT_NEAR(GetWorldPosition(Piece(0)->FindChild("vx0")).y, -8.0f, 0.01f);
    Click(LauncherOf(1));
    // Here the third corner stands at (100, 212), 12 from (100, 200), and the shift would put the
    // other two at y = 88. The first fragment is too far away to overlap, so the lattice alone
    // refuses the drop.
    PressAt(100.0f, 100.0f);
    EXPECT_EQ(m_fragments->GetHeld(), &PieceRecord(1));
}

TEST_F(FragmentsTest, WithoutGridPointsNoFitHoldsAndTheFragmentStaysHeld)
{
    ASSERT_NE(OpenField(Field(Fragment(0, kLower) + Launcher(0, 0.0f, "0"), false)), nullptr);
    EXPECT_TRUE(m_fragments->GetGridPoints().empty());
    Click(LauncherOf(0));
    // SnapToGrid leaves the points as they are when the grid is empty, which gives an offset of
    // zero; that must not pass for a perfect fit.
    PressAt(0.0f, 0.0f);
    EXPECT_EQ(m_fragments->GetHeld(), &PieceRecord(0));
    EXPECT_FALSE(m_fragments->IsWon());
}

TEST_F(FragmentsTest, SeriesEndAtTheirFirstMissingDigit)
{
    ASSERT_NE(OpenField(Field(Fragment(0, kLower) + Launcher(0, 0.0f, "0") + Fragment(2, kUpper) + Launcher(1, 200.0f, "0") +
                              Fragment(1, kUpper))),
              nullptr);
    ASSERT_EQ(m_fragments->GetFragments().size(), 3u);
    // The model lists fragment 2 before fragment 1, yet the records are ordered by digit, and each
    // launcher found goes to the fragment of its own digit.
    EXPECT_EQ(PieceRecord(1).launcher.Get(), LauncherOf(1));
    // No launcher 2: the fragment has none.
    EXPECT_EQ(PieceRecord(2).launcher.Get(), nullptr);
}
