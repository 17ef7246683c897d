// The search in a box: the opening zoom and late fade (none for the variant), dragging aside
// inside the box, the found goal's pulse and effect, the direct win, the found goal never picked
// again, and the journal.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/location_camera.h"
#include "game/core/object_animation.h"
#include "game/minigames/minigame_l1_ispy.h"
#include "tests/game/minigames/minigame_test_support.h"

namespace {

const std::vector<cHitRect> kRects = {
    {"ring", -30, -30, 30, 30}, {"lid", -60, -60, 60, 60}, {"box", -300, -200, 300, 200}, {"big", -400, -50, 400, 50}};

std::string Draggable(const std::string& name, const std::string& hits, float x, float y, float z, bool goal)
{
    return "<object name=\"" + name + "\" collision=\"hits." + hits + "\" drag=\"true\"" +
           (goal ? " goal=\"true\" sound=\"" + name + "_found\"" : std::string()) + At(x, y, z) + "/>";
}

// The lid over the ring inside the box, with the extra parts given.
std::string Box(const std::string& extra = std::string())
{
    return "<object name=\"mg_game_box\" collision=\"hits.box\"/>" + Draggable("ring", "ring", 0, 0, -5, true) +
           Draggable("lid", "lid", 0, 0, -10, false) + extra;
}

class IspyTest : public cMinigameStageTest {
protected:
    void SetUp() override
    {
        cMinigameStageTest::SetUp();
        if (IsSkipped())
            return;
        UseHits(kRects);
        UseSounds({"click", "ring_found", "coin_found"});
        WriteScene("ispy_item_found", "<m><object name=\"sparkle\" motion=\"clips.still\">" + Clip("ispy", 0.5f) + "</object></m>");
    }
    MinigameL1Ispy* OpenIspy(const std::string& name, const std::string& model)
    {
        WriteModel(name, model);
        m_ispy = Open<MinigameL1Ispy>(name);
        return m_ispy;
    }
    cGameObject* Part(const std::string& name) const { return m_ispy->FindDescendant(name); }
    float Alpha() const { return m_ispy->GetTint()[3]; }
    // Press on the object, move the pointer by (dx, dy) in world units, release.
    void DragBy(cGameObject* object, float dx, float dy)
    {
        const cVector3 at = GetWorldPosition(object);
        Point(at.x, at.y);
        Button(true);
        Frame();
        Point(at.x + dx, at.y + dy);
        Hold(2);
        Button(false);
        Frame();
    }

    MinigameL1Ispy* m_ispy = nullptr;
};

}  // namespace

TEST_F(IspyTest, TheLidIsDraggedAsideTheRingFoundPulsesAndTheSearchEndsWithoutTheWinEnding)
{
    ASSERT_NE(OpenIspy("l1_1_minigame", Box()), nullptr);
    EXPECT_EQ(m_ispy->GetDraggables().size(), 2u);
    EXPECT_EQ(m_ispy->GetGoalCount(), 1u);
    ASSERT_NE(m_ispy->GetFoundEffect(), nullptr);
    // The location zooms at "box" over 1.5 s; the form shows only in the zoom's last part.
    EXPECT_NEAR(Alpha(), 0.0f, 1e-4f);
    Run(0.7f);
    EXPECT_NEAR(Alpha(), 0.0f, 1e-4f);
    Run(0.8f);
    EXPECT_NEAR(Alpha(), 1.0f, 1e-4f);
    EXPECT_NEAR(m_hall->GetCamera().GetZoom(), 2.0f, 1e-4f);
    ASSERT_TRUE(FramesUntil([this] { return m_ispy->GetState() == cGameForm::kWorking; }));
    const int32_t won = MinigamesWon();

    // The ring lies under the lid: a press there takes the lid.
    cGameObject* lid = Part("lid");
    cGameObject* ring = Part("ring");
    const cVector3 lidAt = GetWorldPosition(lid);
    DragBy(ring, 200.0f, 0.0f);
    EXPECT_EQ(Plays("click"), 1u);
    EXPECT_EQ(Plays("ring_found"), 0u);
    EXPECT_EQ(m_ispy->GetDragged(), nullptr);
    EXPECT_NEAR(GetWorldPosition(lid).x, lidAt.x + 200.0f, 0.01f);
    EXPECT_NEAR(GetWorldPosition(lid).y, lidAt.y, 0.01f);

    // Now the ring.
    const cMatrix m = ring->GetTransform().m_localMatrix;
    Point(GetWorldPosition(ring).x, GetWorldPosition(ring).y);
    Button(true);
    Frame(0.25f);
    EXPECT_EQ(Plays("ring_found"), 1u);
    EXPECT_EQ(m_ispy->GetGoalCount(), 0u);
    EXPECT_TRUE(IsObjectAnimationPlaying(m_ispy->GetFoundEffect(), "ispy"));
    EXPECT_NEAR(m_ispy->GetFoundEffect()->GetTransform().m_localMatrix.m[12], m.m[12], 1e-3f);
    // The animator shows each frame the time the previous one reached: 0.25 s, the first pulse.
    Button(false);
    Frame(0.25f);
    EXPECT_NEAR(ring->GetTransform().m_localMatrix.m[0], 1.5f * m.m[0], 1e-3f);
    EXPECT_NEAR(ring->GetTransform().m_localMatrix.m[10], 0.0f, 1e-3f);
    Run(0.5f, 0.25f);  // 0.75 s: the second
    EXPECT_NEAR(ring->GetTransform().m_localMatrix.m[0], 1.5f * m.m[0], 1e-3f);
    EXPECT_NEAR(ring->GetTransform().m_color[3], 1.0f, 1e-3f);
    EXPECT_FALSE(m_ispy->IsWon());
    Run(0.5f, 0.25f);  // 1.25 s: faded out
    EXPECT_NEAR(ring->GetTransform().m_color[3], 0.0f, 1e-3f);
    ASSERT_TRUE(FramesUntil([this] { return Variable("hall.won") == "win"; }));
    EXPECT_TRUE(m_ispy->IsClosed());
    // The search's own ending: nothing counted, reported or effected.
    EXPECT_EQ(MinigamesWon(), won);
    EXPECT_TRUE(Reports().empty());
    const std::vector<std::string> journal = Journal().Take();
    EXPECT_EQ(std::find(journal.begin(), journal.end(), "end effect"), journal.end());
}

TEST_F(IspyTest, TheVariantOpensWithoutTheZoomInTheLocationsOwnFade)
{
    ASSERT_NE(OpenIspy("ce_l1_4_minigame", Box()), nullptr);
    EXPECT_NEAR(m_hall->GetCamera().GetZoom(), 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(m_ispy->m_fadeTime, 0.2f);
    EXPECT_LT(Alpha(), 1.0f);
    Frame(0.2f);
    EXPECT_EQ(m_ispy->GetState(), cGameForm::kWorking);
    EXPECT_NEAR(Alpha(), 1.0f, 1e-4f);
    EXPECT_NEAR(m_hall->GetCamera().GetZoom(), 1.0f, 1e-4f);
}

TEST_F(IspyTest, AFoundGoalIsNeverPickedSoWhatLiesUnderItCanBe)
{
    // Two goals: the found ring fades on top of the coin, which must stay reachable.
    ASSERT_NE(OpenIspy("ce_l1_4_minigame", Draggable("coin", "ring", 0, 0, -3, true) +
                                               Draggable("ring", "ring", 0, 0, -5, true)),
              nullptr);
    ASSERT_TRUE(FramesUntil([this] { return m_ispy->GetState() == cGameForm::kWorking; }));
    cGameObject* ring = Part("ring");
    const float ringZ = ring->GetTransform().m_localMatrix.m[14];
    Click(ring);
    EXPECT_EQ(Plays("ring_found"), 1u);
    Run(1.5f);
    EXPECT_EQ(m_ispy->GetDraggables().back().Get(), ring);
    EXPECT_FLOAT_EQ(ring->GetTransform().m_localMatrix.m[14], ringZ);
    Click(ring);
    EXPECT_EQ(Plays("ring_found"), 1u);
    EXPECT_EQ(Plays("coin_found"), 1u);
    EXPECT_EQ(m_ispy->GetDragged(), nullptr);
}

TEST_F(IspyTest, DraggedThingsStayInTheBoxAndTheLargerOneEndsAtItsMaximumEdges)
{
    ASSERT_NE(OpenIspy("ce_l1_4_minigame", Box(Draggable("plank", "big", 0, -150, -20, false))), nullptr);
    ASSERT_TRUE(FramesUntil([this] { return m_ispy->GetState() == cGameForm::kWorking; }));
    // The base matrix keeps the form's x and y as the world's.
    cGameObject* lid = Part("lid");
    DragBy(lid, -1000.0f, 1000.0f);
    EXPECT_NEAR(lid->GetTransform().m_localMatrix.m[12], -300.0f + 60.0f, 0.01f);
    EXPECT_NEAR(lid->GetTransform().m_localMatrix.m[13], 200.0f - 60.0f, 0.01f);
    // Brought to the front: the ring's depth, in front of the plank's.
    EXPECT_FLOAT_EQ(lid->GetTransform().m_localMatrix.m[14], -20.0f);
    // 800 wide in a box 600 wide: its right edge on the box's.
    cGameObject* plank = Part("plank");
    DragBy(plank, -500.0f, -500.0f);
    EXPECT_NEAR(plank->GetTransform().m_localMatrix.m[12], 300.0f - 400.0f, 0.01f);
    EXPECT_NEAR(plank->GetTransform().m_localMatrix.m[13], -200.0f + 50.0f, 0.01f);
}

TEST_F(IspyTest, BringingToFrontGivesTheFrontMostDepthAndShiftsTheOthersBack)
{
    ASSERT_NE(OpenIspy("ce_l1_4_minigame", Draggable("a", "lid", -200, 0, -10, false) +
                                               Draggable("b", "lid", 0, 0, -20, false) +
                                               Draggable("c", "lid", 200, 0, -30, false) +
                                               Draggable("ring", "ring", 0, 300, -1, true)),
              nullptr);
    ASSERT_TRUE(FramesUntil([this] { return m_ispy->GetState() == cGameForm::kWorking; }));
    Click(Part("a"));
    EXPECT_FLOAT_EQ(Part("a")->GetTransform().m_localMatrix.m[14], -30.0f);
    EXPECT_FLOAT_EQ(Part("b")->GetTransform().m_localMatrix.m[14], -10.0f);
    EXPECT_FLOAT_EQ(Part("c")->GetTransform().m_localMatrix.m[14], -20.0f);
    std::vector<std::string> order;
    for (const cObjectRef<cGameObject>& d : m_ispy->GetDraggables())
        order.push_back(d.Get()->GetName());
    EXPECT_EQ(order, (std::vector<std::string>{"ring", "b", "c", "a"}));
}

TEST_F(IspyTest, WithTheJournalOpenPressesDoNothingAndADragEnds)
{
    ASSERT_NE(OpenIspy("ce_l1_4_minigame", Box()), nullptr);
    ASSERT_TRUE(FramesUntil([this] { return m_ispy->GetState() == cGameForm::kWorking; }));
    cGameObject* lid = Part("lid");
    PointAt(lid);
    Button(true);
    Frame();
    ASSERT_EQ(m_ispy->GetDragged(), lid);
    cGameForm* diary = m_game->GetDiary()->GetForm();
    diary->Show();
    Hold(1);
    EXPECT_EQ(m_ispy->GetDragged(), nullptr);
    Button(false);
    Frame();
    Click(lid);
    EXPECT_EQ(Plays("click"), 1u);
    diary->Hide();
}

