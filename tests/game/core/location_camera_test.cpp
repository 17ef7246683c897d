// The location camera: the reset to the centre, the clamp at the bounds, key-driven zooms whose
// pan follows the zoom, and the degenerate animations.
#include <gtest/gtest.h>

#include "game/core/location_camera.h"

namespace {

class LocationCameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const cBoundingBox screen({0.0f, 0.0f, 0.0f}, {1024.0f, 768.0f, 1.0f});
        m_camera.SetSceneBounds(screen);
        m_camera.SetReferenceBox(screen, kIdentityMatrix);
    }
    void ExpectAt(float x, float y, float zoom)
    {
        EXPECT_NEAR(m_camera.GetPosition().x, x, 1e-3f);
        EXPECT_NEAR(m_camera.GetPosition().y, y, 1e-3f);
        EXPECT_NEAR(m_camera.GetZoom(), zoom, 1e-4f);
    }

    cLocationCamera m_camera;
};

}  // namespace

TEST_F(LocationCameraTest, TheLocationBoxesGiveScaleOneAndAResetEndsAtTheCentre)
{
    EXPECT_FLOAT_EQ(m_camera.GetScale(), 1.0f);
    ExpectAt(512.0f, 384.0f, 1.0f);
    EXPECT_FLOAT_EQ(m_camera.GetPosition().z, 0.5f);
    m_camera.SetView({0.0f, 0.0f, 0.0f}, 1.0f, false);
    m_camera.Update(0.0f);
    ExpectAt(512.0f, 384.0f, 1.0f);
    EXPECT_FLOAT_EQ(m_camera.GetPosition().z, 0.0f);
    const cMatrix& view = m_camera.GetViewMatrix();
    EXPECT_FLOAT_EQ(view.m[0], 1.0f);
    EXPECT_FLOAT_EQ(view.m[12], 0.0f);
    EXPECT_FLOAT_EQ(view.m[13], 0.0f);
    EXPECT_FLOAT_EQ(view.m[14], 0.5f);
}

TEST_F(LocationCameraTest, AKeyedZoomTowardsACornerPansOnlyAsFarAsTheBoundsAllow)
{
    m_camera.AnimateTo({900.0f, 700.0f, 0.0f}, {{0.0f, 1.0f}, {0.5f, 1.7f}, {0.9f, 1.9f}, {1.5f, 2.0f}});
    m_camera.Update(0.0f);
    ExpectAt(512.0f, 384.0f, 1.0f);
    m_camera.Update(0.5f);  // the step that reaches 0.5 s shows it on the next update
    m_camera.Update(0.0f);
    // Zoom 1.7 of 1 to 2: the pan has come 70 % of the way to (768, 576).
    ExpectAt(512.0f + 0.7f * 256.0f, 384.0f + 0.7f * 192.0f, 1.7f);
    m_camera.Update(1.0f);
    m_camera.Update(0.0f);
    ExpectAt(768.0f, 576.0f, 2.0f);
    EXPECT_FALSE(m_camera.IsAnimating());
}

TEST_F(LocationCameraTest, DegenerateAnimationsFollowTimeJumpOrDoNothing)
{
    // No keys: nothing.
    m_camera.AnimateTo({900.0f, 700.0f, 0.0f}, {});
    EXPECT_FALSE(m_camera.IsAnimating());

    // Keys that end at the start zoom: the pan follows the time fraction.
    m_camera.SetView({512.0f, 384.0f, 0.0f}, 2.0f, false);
    m_camera.AnimateTo({256.0f, 192.0f, 0.0f}, {{0.0f, 2.0f}, {1.0f, 2.0f}});
    m_camera.Update(0.5f);
    m_camera.Update(0.0f);
    ExpectAt(384.0f, 288.0f, 2.0f);

    // A linear animation of duration 0 jumps to its target.
    cLocationCamera camera;
    const cBoundingBox screen({0.0f, 0.0f, 0.0f}, {1024.0f, 768.0f, 1.0f});
    camera.SetSceneBounds(screen);
    camera.SetReferenceBox(screen, kIdentityMatrix);
    camera.AnimateTo({0.0f, 0.0f, 0.0f}, {{0.0f, 2.0f}});  // duration 0
    camera.SetView({300.0f, 300.0f, 0.0f}, 2.0f, true);
    camera.Update(0.0f);
    EXPECT_NEAR(camera.GetPosition().x, 300.0f, 1e-3f);
    EXPECT_NEAR(camera.GetZoom(), 2.0f, 1e-4f);
}
