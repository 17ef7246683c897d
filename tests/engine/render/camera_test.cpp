/*
 * Checks the camera's matrices, picking rays, scissor rectangle and frustum, and what Apply hands
 * to the graphics device, against values worked out from the inputs. The matrix and frustum tests
 * work on a bare camera; those that call Apply open a device first, since Apply sends the state
 * there and makes the camera the current one. Where a test needs both a projection and a known
 * placement, the placement is generally set last, because SetOrtho and SetPerspective also rewrite
 * the view.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/render/collision_shape.h"
#include "tests/engine/render/matrix_test_support.h"
#include "tests/engine/render/render_test_support.h"

namespace {

// The screen camera's set-up: 1024 x 768 units, y up, looking down +z from the origin.
void ScreenCamera(cCamera& camera)
{
    camera.SetOrtho(0, 0, 1024, 768, 1, 2000);
    // Comes after SetOrtho, which changes the view; this call sets it afresh from the placement.
    camera.SetWorldMatrix(kIdentityMatrix);
}

// A quad covering the whole visible area at z = 10.
cCollisionPart ScreenQuad()
{
    cCollisionPart part;
    part.kind = cCollisionPart::kPolygon;
    part.points = {{0, 0, 10}, {1024, 0, 10}, {1024, 768, 10}, {0, 768, 10}};
    part.bounds = cBoundingBox({0, 0, 10}, {1024, 768, 10});
    return part;
}

class CameraTest : public cGraphicsTest {};

TEST_F(CameraTest, PerspectiveMultipliesByTheAspect)
{
    cCamera camera;
    camera.SetPerspective(90.0f, 2.0f, 1.0f, 101.0f);
    const cMatrix& p = camera.GetProjection();
    // At 90 degrees c is 1 / tan(45) = 1, so aspect 2 gives an x scale of 2 and a y scale of 1.
    // The usual formula divides by the aspect instead. The depth terms are far / (far - near) =
    // 101 / 100 and that times -near.
    const float c = 1.0f / std::tan(90.0f * 0.0174532924f * 0.5f);
    EXPECT_NEAR(p.m[0], c * 2.0f, 1e-5f);
    EXPECT_NEAR(p.m[5], c, 1e-5f);
    EXPECT_NEAR(p.m[10], 101.0f / 100.0f, 1e-5f);
    EXPECT_EQ(p.m[11], 1.0f);
    EXPECT_NEAR(p.m[14], -101.0f / 100.0f, 1e-5f);
    EXPECT_EQ(p.m[15], 0.0f);
    EXPECT_EQ(p.m[1], 0.0f);
    EXPECT_EQ(camera.GetFarDistance(), 101.0f);
}

TEST_F(CameraTest, ProjectionCallsReinvertTheView)
{
    cCamera camera;
    camera.SetWorldMatrix(Translation(1, 2, 3));
    ExpectMatrixNear(camera.GetView(), Translation(-1, -2, -3));

    // Ortho negates the z translation, then inverts: (-1, -2, 3) inverted.
    camera.SetOrtho(0.5f, -0.5f, 1024, 768, 1, 2000);
    ExpectMatrixNear(camera.GetView(), Translation(1, 2, -3));
    cMatrix expected;
    // The first two SetOrtho arguments are the lower left corner and the next two a size: 0.5 +
    // 1024 = 1024.5 and -0.5 + 768 = 767.5.
    expected.MakeOrthoOffCenter(0.5f, 1024.5f, -0.5f, 767.5f, 1, 2000);
    ExpectMatrixNear(camera.GetProjection(), expected);
    EXPECT_EQ(camera.GetFarDistance(), 2000.0f);

    // SetPerspective inverts the view as it stands, without the z flip: (1, 2, -3) becomes (-1,
    // -2, 3). SetProjectionMatrix below leaves the view alone.
    camera.SetPerspective(60, 1, 1, 10);
    ExpectMatrixNear(camera.GetView(), Translation(-1, -2, 3));

    cMatrix m = Translation(4, 4, 4);
    camera.SetProjectionMatrix(m);
    ExpectMatrixNear(camera.GetProjection(), m);
    ExpectMatrixNear(camera.GetView(), Translation(-1, -2, 3));
}

TEST_F(CameraTest, ViewportTopLeftMapsToTheUpperLeftCorner)
{
    cCamera camera;
    camera.SetPerspective(60, 4.0f / 3.0f, 1, 100);
    cMatrix placement;
    placement.MakeRotationAxis({0, 1, 0}, 0.3f);
    placement.MultiplyBy(Translation(5, 1, -20));
    camera.SetWorldMatrix(placement);

    const cGpuViewport viewport{240, 32, 1440, 1080, 0.0f, 1.0f};
    // The pixel is the viewport's own corner, so projecting the ray forward again must give (-1,
    // 1). Its origin lies on the near plane (depth 0) and origin plus direction on the far plane
    // (depth 1): the direction is the whole segment, not a unit vector.
    const cRay ray = camera.ScreenToWorld(240, 32, kIdentityMatrix, viewport, kIdentityMatrix);
    const cMatrix viewProjection = camera.GetView() * camera.GetProjection();
    cVector3 nearPoint, farPoint;
    TransformCoord(nearPoint, ray.m_origin, viewProjection);
    TransformCoord(farPoint, ray.m_origin + ray.m_direction, viewProjection);
    EXPECT_NEAR(nearPoint.x, -1.0f, 1e-3f);
    EXPECT_NEAR(nearPoint.y, 1.0f, 1e-3f);
    EXPECT_NEAR(nearPoint.z, 0.0f, 1e-3f);
    EXPECT_NEAR(farPoint.x, -1.0f, 1e-3f);
    EXPECT_NEAR(farPoint.z, 1.0f, 1e-3f);

    // With an object's world matrix the segment is in its local space.
    const cRay local = camera.ScreenToWorld(240, 32, Translation(5, 0, 0), viewport, kIdentityMatrix);
    // The object sits 5 to the right, so local x is 5 less; a pure translation leaves the
    // direction as it was.
    EXPECT_NEAR(local.m_origin.x, ray.m_origin.x - 5.0f, 1e-3f);
    EXPECT_NEAR(local.m_direction.z, ray.m_direction.z, 1e-2f);
}

TEST_F(CameraTest, ClickInALetterboxBarHitsNothing)
{
    cCamera camera;
    ScreenCamera(camera);
    cCollisionShape quad;
    quad.SetPartData(ScreenQuad());
    const cGpuViewport viewport{240, 0, 1440, 1080, 0.0f, 1.0f};

    // The viewport's centre: (960 - 240) / 1440 = 0.5 of 1024 is 512, and 540 / 1080 of 768 is
    // 384. The segment spans depths 1 to 2000, hence the length 1999.
    const cRay inside = camera.ScreenToWorld(960, 540, kIdentityMatrix, viewport, kIdentityMatrix);
    EXPECT_NEAR(inside.m_origin.x, 512.0f, 1e-2f);
    EXPECT_NEAR(inside.m_origin.y, 384.0f, 1e-2f);
    EXPECT_NEAR(inside.m_origin.z, 1.0f, 1e-3f);
    EXPECT_NEAR(inside.m_direction.z, 1999.0f, 1e-1f);
    EXPECT_TRUE(quad.HitTest(inside));

    // (100 - 240) / 1440 * 1024 is about -99.6, left of the quad. The click misses because the
    // position is not clamped to the viewport.
    const cRay bar = camera.ScreenToWorld(100, 540, kIdentityMatrix, viewport, kIdentityMatrix);
    EXPECT_LT(bar.m_origin.x, 0.0f);
    EXPECT_FALSE(quad.HitTest(bar));
}

TEST_F(CameraTest, ScreenToWorldReadsTheDevicesLetterboxedViewport)
{
    cGraphics* graphics = Open(Desktop(1920, 1080), Mode(1024, 768, false));
    // The 4:3 picture takes 1080 * 4 / 3 = 1440 columns, which leaves (1920 - 1440) / 2 = 240 on
    // each side.
    ASSERT_EQ(graphics->GetScreenViewport().X, 240u);
    cCamera camera;
    ScreenCamera(camera);
    const cRay ray = camera.ScreenToWorld(240, 0, kIdentityMatrix);
    EXPECT_NEAR(ray.m_origin.x, 0.0f, 1e-2f);
    EXPECT_NEAR(ray.m_origin.y, 768.0f, 1e-2f);
}

TEST_F(CameraTest, ReversedScissorBoxGivesAnOrderedRectangle)
{
    cGraphics* graphics = Open();
    cCamera camera;
    ScreenCamera(camera);
    // Corners that project to the bottom-right and the top-left of the screen.
    camera.SetScissorBox(true, cBoundingBox({1024, 0, 10}, {0, 768, 10}));
    // With y up, corner (1024, 0) lands on pixel (1024, 768) and (0, 768) on (0, 0). The first
    // corner has the larger coordinates, so the edges have to be sorted.
    const cGpuRect rect = camera.ProjectScissorBox({0, 0, 1024, 768, 0, 1}, kIdentityMatrix);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 1024);
    EXPECT_EQ(rect.bottom, 768);

    camera.SetScissorBox(true, cBoundingBox({768, 192, 10}, {256, 576, 10}));
    camera.Apply();
    const cGpuRect applied = camera.GetScissorRect();
    EXPECT_EQ(applied.left, 256);
    // The higher y becomes the top edge: 768 - 576 = 192, and 768 - 192 = 576 for the bottom.
    EXPECT_EQ(applied.top, 192);
    EXPECT_EQ(applied.right, 768);
    EXPECT_EQ(applied.bottom, 576);
    EXPECT_EQ(graphics->m_scissorRect.left, 256);
    EXPECT_TRUE(graphics->m_scissorOn);

    // A corner on the camera plane projects to infinity; the rectangle stays defined.
    cCamera perspective;
    perspective.SetPerspective(60, 1, 1, 100);
    perspective.SetWorldMatrix(kIdentityMatrix);
    // The corner at z 0 has w = 0, and converting an infinity to an integer is undefined in C++.
    // No exact edge is meaningful here, so only the order of left and right is checked.
    perspective.SetScissorBox(true, cBoundingBox({1, 1, 0}, {2, 2, 10}));
    const cGpuRect onPlane = perspective.ProjectScissorBox({0, 0, 1024, 768, 0, 1}, kIdentityMatrix);
    EXPECT_LE(onPlane.left, onPlane.right);
}

TEST_F(CameraTest, ScissorRectIsUsedUnchanged)
{
    cGraphics* graphics = Open();
    cCamera camera;
    ScreenCamera(camera);
    // Already in pixels as left, top, right, bottom: right stays 30 and is not 10 + 30.
    camera.SetScissorRect(true, {10, 20, 30, 40});
    camera.Apply();
    EXPECT_EQ(graphics->m_scissorRect.right, 30);
    EXPECT_EQ(graphics->m_scissorRect.bottom, 40);

    camera.SetScissorRect(false, {0, 0, 0, 0});
    camera.Apply();
    EXPECT_FALSE(graphics->m_scissorOn);
}

TEST_F(CameraTest, ApplyTouchesDepthOnlyWhenAsked)
{
    cGraphics* graphics = Open();
    ASSERT_TRUE(graphics->IsDepthOn());
    cCamera camera;
    ScreenCamera(camera);
    // SetDepth only records the setting; Apply passes it on once SetApplyDepth(true) was called,
    // so the first Apply leaves the device's depth on.
    camera.SetDepth(false);
    camera.Apply();
    EXPECT_TRUE(graphics->IsDepthOn());
    EXPECT_EQ(graphics->GetCurrentCamera(), &camera);

    camera.SetApplyDepth(true);
    camera.Apply();
    EXPECT_FALSE(graphics->IsDepthOn());
}

TEST_F(CameraTest, ApplySendsViewAndProjection)
{
    Open();
    cCamera camera;
    camera.SetPerspective(45, 1.5f, 2, 50);
    camera.SetWorldMatrix(Translation(3, -2, -10));
    camera.Apply();
    // Expected from the inputs: the view undoes the placement's translation; the projection is
    // the left-handed perspective with the aspect multiplying the x scale.
    cMatrix view = kIdentityMatrix;
    view.m[12] = -3.0f;
    view.m[13] = 2.0f;
    view.m[14] = 10.0f;
    const float c = 1.0f / std::tan(22.5f * 3.14159265f / 180.0f);
    cMatrix projection = kIdentityMatrix;
    projection.m[0] = c * 1.5f;
    projection.m[5] = c;
    // With near 2 and far 50 this is far / (far - near); m[14] is the same times -near.
    projection.m[10] = 50.0f / 48.0f;
    projection.m[11] = 1.0f;
    projection.m[14] = -2.0f * 50.0f / 48.0f;
    projection.m[15] = 0.0f;
    ExpectMatrixNear(GetRenderGlobals().view, view);
    ExpectMatrixNear(GetRenderGlobals().projection, projection);
    // And the device received the same.
    cGpuMatrix sentView{}, sentProjection{};
    ASSERT_EQ(Device()->GetTransform(GPUTS_VIEW, &sentView), GPU_OK);
    ASSERT_EQ(Device()->GetTransform(GPUTS_PROJECTION, &sentProjection), GPU_OK);
    for (int i = 0; i < 16; ++i) {
        // The flat array runs row by row, so m[12], the x translation, is row 3, column 0 on the
        // device.
        EXPECT_NEAR(sentView.m[i / 4][i % 4], view.m[i], 1e-5f) << i;
        EXPECT_NEAR(sentProjection.m[i / 4][i % 4], projection.m[i], 1e-5f) << i;
    }
}

TEST_F(CameraTest, ACameraThatGoesIsNoLongerCurrent)
{
    Open();
    cCamera kept;
    kept.Apply();
    {
        cCamera other;
        other.Apply();
        EXPECT_EQ(GetGraphics()->GetCurrentCamera(), &other);
    }
    // The camera that goes clears the pointer rather than handing it back to the one applied
    // before; kept has to be applied again.
    EXPECT_EQ(GetGraphics()->GetCurrentCamera(), nullptr);
    kept.Apply();
    {
        // Copying does not make the copy current, so its end must leave the pointer to kept alone.
        cCamera copy = kept;  // not the current one
    }
    EXPECT_EQ(GetGraphics()->GetCurrentCamera(), &kept);
}

TEST_F(CameraTest, FrustumFollowsThePlacement)
{
    cCamera camera;
    camera.SetPerspective(60, 1, 1, 100);
    camera.SetWorldMatrix(kIdentityMatrix);
    const cBoundingBox ahead({-1, -1, 10}, {1, 1, 12});
    const cBoundingBox behind({-1, -1, -12}, {1, 1, -10});
    EXPECT_TRUE(camera.GetFrustum().IsBoxVisible(ahead));
    EXPECT_FALSE(camera.GetFrustum().IsBoxVisible(behind));

    cMatrix turned;
    // Half a turn about y makes the camera look down -z, so the two boxes swap.
    turned.MakeRotationAxis({0, 1, 0}, 3.14159265f);
    camera.SetWorldMatrix(turned);
    EXPECT_FALSE(camera.GetFrustum().IsBoxVisible(ahead));
    EXPECT_TRUE(camera.GetFrustum().IsBoxVisible(behind));

    // A projection handed in whole counts too: squeezed to a tenth of the width, the box beside
    // the axis leaves the view.
    camera.SetWorldMatrix(kIdentityMatrix);
    // At z 10 the 60 degree view reaches 10 * tan(30), about 5.8, to the side, so x 4 to 5 is
    // inside. Squeezed, it reaches about 0.58, which still meets the box on the axis.
    const cBoundingBox aside({4, -1, 10}, {5, 1, 12});
    EXPECT_TRUE(camera.GetFrustum().IsBoxVisible(aside));
    cMatrix squeeze;
    squeeze.MakeScaleTranslation({0, 0, 0}, {10, 1, 1});
    // Multiplied on the right, the scale acts after the projection, on the projected x.
    camera.SetProjectionMatrix(camera.GetProjection() * squeeze);
    EXPECT_FALSE(camera.GetFrustum().IsBoxVisible(aside));
    EXPECT_TRUE(camera.GetFrustum().IsBoxVisible(ahead));
}

}  // namespace
