// The picture placement: pictures dragged onto their areas and the win half a second after the
// last, pictures dropped on another area or outside the picture area, the play area's edge,
// pictures placed in the model and a model short of areas (one without pictures:
// minigame_base_test.cpp).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "game/core/object_animation.h"
#include "game/minigames/minigame_ce_l1_paint.h"
#include "tests/game/minigames/minigame_test_support.h"

namespace {

// The play area spans x 0..1000 and y 0..700 of the form, the picture area the strip x 0..300;
// the areas are squares of 100 at (550, 450) and (750, 450); pictures squares of 60.
const std::vector<cHitRect> kRects = {{"play", -500, -350, 500, 350}, {"strip", -150, -350, 150, 350},
                                      {"area", -50, -50, 50, 50},     {"pic", -30, -30, 30, 30}};

std::string Picture(int number, float x, float y, const std::string& properties = std::string())
{
    return "<object name=\"pic_" + std::to_string(number) + "\" collision=\"hits.pic\" motion=\"clips.still\"" + properties +
           At(x, y) + ">" + Clip("minify", 0.2f) + Clip("magnify", 0.2f) + Clip("hide", 0.2f) + "</object>";
}

std::string Area(int number, float x, float y)
{
    return "<object name=\"area_" + std::to_string(number) + "\" collision=\"hits.area\"" + At(x, y) + "/>";
}

// The regions, the areas and the clips of the form: "show1", "show2" and the end clip.
std::string Board(int areas = 2)
{
    std::string xml = "<object name=\"play_area\" collision=\"hits.play\"" + At(500.0f, 350.0f) +
                      "/><object name=\"pic_area\" collision=\"hits.strip\"" + At(150.0f, 350.0f) + "/>";
    for (int n = 1; n <= areas; ++n)
        xml += Area(n, 350.0f + 200.0f * n, 450.0f);
    return xml + "<object name=\"fx\" motion=\"clips.still\">" + Clip("show1", 0.3f) + Clip("show2", 0.3f) +
           Clip("end", 0.3f) + "</object>";
}

class PaintTest : public cMinigameStageTest {
protected:
    void SetUp() override
    {
        cMinigameStageTest::SetUp();
        if (IsSkipped())
            return;
        UseHits(kRects);
    }
    MinigameCeL1Paint* OpenPaint(const std::string& model)
    {
        WriteModel("ce_l1_2_paint", model);
        m_paint = Open<MinigameCeL1Paint>("ce_l1_2_paint");
        return m_paint;
    }
    cGameObject* Part(const std::string& name) const { return m_paint->FindDescendant(name); }
    std::string Prop(const std::string& part, const char* property) const
    {
        return GetPropertyValue(Part(part)->GetProperties(), property);
    }
    // The world point of a place in the form's space.
    cVector3 World(float x, float y) const
    {
        cVector3 world;
        TransformCoord(world, {x, y, 0.0f}, m_paint->GetTransform().m_worldMatrix);
        return world;
    }
    // A press on the picture, the pointer moved to the form's (x, y) with the button held, then
    // the release.
    void Drag(const std::string& picture, float x, float y)
    {
        PointAt(Part(picture));
        Button(true);
        Frame();
        const cVector3 to = World(x, y);
        Point(to.x, to.y);
        Button(true);
        Frame();
        Button(false);
        Frame();
    }
    cVector3 Place(const std::string& part) const { return Part(part)->GetTransform().m_localMatrix.GetTranslation(); }

    MinigameCeL1Paint* m_paint = nullptr;
};

}  // namespace

TEST_F(PaintTest, EachPictureOnItsAreaIsPlacedAndTheLastOneWinsHalfASecondLater)
{
    ASSERT_NE(OpenPaint(Board() + Picture(1, 100.0f, 100.0f) + Picture(2, 200.0f, 100.0f)), nullptr);
    EXPECT_EQ(m_paint->GetPictureCount(), 2u);

    PointAt(Part("pic_1"));
    Button(true);
    Frame();
    EXPECT_EQ(m_paint->GetSelected(), 0);
    EXPECT_EQ(Prop("pic_1", "minified"), "true");
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("pic_1"), "minify"));
    const cVector3 to = World(550.0f, 450.0f);
    Point(to.x, to.y);
    Button(true);
    Frame();
    EXPECT_NEAR(Place("pic_1").x, 550.0f, 1e-3f);
    EXPECT_NEAR(Place("pic_1").y, 450.0f, 1e-3f);
    Button(false);
    Frame();
    EXPECT_EQ(m_paint->GetSelected(), -1);
    EXPECT_EQ(Prop("pic_1", "setup"), "true");
    EXPECT_TRUE(IsObjectAnimationPlaying(m_paint, "show1"));
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("pic_1"), "hide"));
    // Placed: it cannot be taken again.
    Drag("pic_1", 700.0f, 200.0f);
    EXPECT_NEAR(Place("pic_1").x, 550.0f, 1e-3f);

    Drag("pic_2", 750.0f, 450.0f);
    EXPECT_EQ(Prop("pic_2", "setup"), "true");
    EXPECT_TRUE(IsObjectAnimationPlaying(m_paint, "show2"));
    Run(0.4f);
    EXPECT_FALSE(m_paint->IsWon());
    Run(0.2f);
    EXPECT_TRUE(m_paint->IsWon());
    EXPECT_EQ(Reports(), (std::vector<std::string>{"22 ce_l1_2_paint"}));
    EXPECT_TRUE(IsObjectAnimationPlaying(m_paint, "end"));
    ASSERT_TRUE(FramesUntil([this] { return Variable("hall.won") == "win"; }));
}

TEST_F(PaintTest, APictureDroppedElsewhereStaysAndGrowsBackOutsideThePictureArea)
{
    ASSERT_NE(OpenPaint(Board() + Picture(1, 100.0f, 100.0f) + Picture(2, 200.0f, 100.0f)), nullptr);
    // On the other's area: not placed, and outside the strip it grows back.
    Drag("pic_2", 550.0f, 450.0f);
    EXPECT_NE(Prop("pic_2", "setup"), "true");
    EXPECT_FALSE(IsObjectAnimationPlaying(m_paint, "show2"));
    EXPECT_FALSE(IsObjectAnimationPlaying(m_paint, "show1"));
    EXPECT_EQ(Prop("pic_2", "minified"), "false");
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("pic_2"), "magnify"));
    EXPECT_NEAR(Place("pic_2").x, 550.0f, 1e-3f);
    // Inside the strip it keeps its small size.
    Drag("pic_1", 250.0f, 300.0f);
    EXPECT_EQ(Prop("pic_1", "minified"), "true");
    EXPECT_FALSE(IsObjectAnimationPlaying(Part("pic_1"), "magnify"));
    Run(1.0f);
    EXPECT_FALSE(m_paint->IsWon());
}

TEST_F(PaintTest, ADragAgainstThePlayAreasEdgeDropsThePictureInside)
{
    ASSERT_NE(OpenPaint(Board() + Picture(1, 100.0f, 100.0f)), nullptr);
    PointAt(Part("pic_1"));
    Button(true);
    Frame();
    cVector3 to = World(400.0f, 200.0f);
    Point(to.x, to.y);
    Button(true);
    Frame();
    ASSERT_EQ(m_paint->GetSelected(), 0);
    to = World(1200.0f, 200.0f);
    Point(to.x, to.y);
    Button(true);
    Frame();
    EXPECT_EQ(m_paint->GetSelected(), -1);
    EXPECT_NEAR(Place("pic_1").x, 400.0f, 1e-3f);
    EXPECT_NEAR(Place("pic_1").y, 200.0f, 1e-3f);
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("pic_1"), "magnify"));
}

TEST_F(PaintTest, APicturePlacedInTheModelCountsAndCannotBeTaken)
{
    ASSERT_NE(OpenPaint(Board() + Picture(1, 100.0f, 100.0f) + Picture(2, 200.0f, 100.0f, " setup=\"true\"")), nullptr);
    PointAt(Part("pic_2"));
    Button(true);
    Frame();
    EXPECT_EQ(m_paint->GetSelected(), -1);
    Button(false);
    Frame();
    Drag("pic_1", 550.0f, 450.0f);
    Run(0.6f);
    EXPECT_TRUE(m_paint->IsWon());
}

TEST_F(PaintTest, APictureWithoutAnAreaIsLoggedAndNeverPlaced)
{
    ASSERT_NE(OpenPaint(Board(1) + Picture(1, 100.0f, 100.0f) + Picture(2, 200.0f, 100.0f)), nullptr);
    EXPECT_EQ(LogCount("2 pictures but 1 areas: pictures past area_1 cannot be placed"), 1u);
    Drag("pic_1", 550.0f, 450.0f);
    EXPECT_EQ(Prop("pic_1", "setup"), "true");
    for (const float x : {550.0f, 750.0f, 850.0f}) {
        Drag("pic_2", x, 450.0f);
        EXPECT_NE(Prop("pic_2", "setup"), "true") << x;
    }
    Run(1.0f);
    EXPECT_FALSE(m_paint->IsWon());
}
