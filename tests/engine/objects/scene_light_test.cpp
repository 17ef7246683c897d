/*
 * Tests the path of a scene light from the object tree to the graphics device. A frame updates the
 * tree, collects the visible lights, gives them device indexes while one of the four is free, and
 * fills the device lights from world matrices and properties; the tests then read the device back.
 * Further tests cover how indexes are given up and taken again, how a light shades a drawn quad,
 * and what still works with no device open.
 */
#include "engine/objects/game_scene_light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/objects/game_geometry.h"
#include "engine/render/graphics.h"
#include "tests/engine/objects/object_picture_test_support.h"
#include "tests/engine/objects/object_test_support.h"
#include "tests/engine/render/render_owner_test_support.h"

namespace {

class SceneLightTest : public cObjectTest {
protected:
    void SetUp() override
    {
        cObjectTest::SetUp();
        Open();
    }
    cGameSceneLight* AddLight(const std::string& name, float x, float y, float z)
    {
        auto* light = new cGameSceneLight(name, GetObjectManager()->GetRoot());
        light->GetTransform().m_localMatrix.MakeTranslation({x, y, z});
        // Marks the world matrix stale, so that the next Update recomputes it from the local one;
        // the device light is filled from the world matrix.
        light->GetTransform().m_worldDirty = true;
        return light;
    }
    void Frame()
    {
        cGraphics* graphics = GetGraphics();
        // Update comes first because it brings the world matrices and the visibility up to date,
        // and the lights are collected by them.
        GetObjectManager()->Update(0.0f);
        graphics->BeginFrame();
        GetObjectManager()->Render();
        graphics->EndFrame(nullptr);
    }
    cGpuLight DeviceLight(uint32_t index) const
    {
        cGpuLight light{};
        EXPECT_EQ(Device()->GetLight(index, &light), GPU_OK);
        return light;
    }
    bool DeviceLightOn(uint32_t index) const
    {
        bool on = false;
        EXPECT_EQ(Device()->GetLightEnable(index, &on), GPU_OK);
        return on;
    }
    // The device lights 0..7 that are on.
    std::vector<uint32_t> LitIndexes() const
    {
        std::vector<uint32_t> lit;
        for (uint32_t i = 0; i < 8; ++i)
            if (DeviceLightOn(i))
                lit.push_back(i);
        return lit;
    }
    static void ExpectColor(const cGpuColorValue& c, float r, float g, float b, float a)
    {
        EXPECT_FLOAT_EQ(c.r, r);
        EXPECT_FLOAT_EQ(c.g, g);
        EXPECT_FLOAT_EQ(c.b, b);
        EXPECT_FLOAT_EQ(c.a, a);
    }
};

TEST_F(SceneLightTest, ACollectedLightReachesTheDeviceFromItsWorldMatrixWithTheDefaults)
{
    cGameSceneLight* light = AddLight("light", 10.0f, 20.0f, 30.0f);
    EXPECT_STREQ(light->GetType(), "scene_light");
    ASSERT_EQ(GetObjectManager()->GetSceneLights().size(), 1u);
    EXPECT_EQ(&GetObjectManager()->GetSceneLights().front(), light->GetLight());
    Frame();
    EXPECT_EQ(light->GetLight()->m_index, 0);
    EXPECT_TRUE(DeviceLightOn(0));
    EXPECT_TRUE(HasCall("SetLight(0, type 1)"));
    const cGpuLight l = DeviceLight(0);
    EXPECT_EQ(l.Type, GPULIGHT_POINT);
    EXPECT_FLOAT_EQ(l.Position.x, 10.0f);
    EXPECT_FLOAT_EQ(l.Position.y, 20.0f);
    EXPECT_FLOAT_EQ(l.Position.z, 30.0f);
    // An unturned matrix has 0 0 1 as its third row, so this is the default direction.
    EXPECT_FLOAT_EQ(l.Direction.x, 0.0f);
    EXPECT_FLOAT_EQ(l.Direction.y, 0.0f);
    EXPECT_FLOAT_EQ(l.Direction.z, 1.0f);
    // The default colour has alpha 0; once the property is set below, alpha becomes 1.
    ExpectColor(l.Diffuse, 1.0f, 1.0f, 1.0f, 0.0f);
    ExpectColor(l.Specular, 1.0f, 1.0f, 1.0f, 0.0f);
    ExpectColor(l.Ambient, 0.1f, 0.1f, 0.1f, 0.0f);
    EXPECT_FLOAT_EQ(l.Range, 1000.0f);
    EXPECT_FLOAT_EQ(l.Attenuation0, 1.0f);
    EXPECT_FLOAT_EQ(l.Attenuation1, 0.0f);
    EXPECT_FLOAT_EQ(l.Attenuation2, 0.0f);
    EXPECT_FLOAT_EQ(l.Falloff, 0.0f);
    EXPECT_FLOAT_EQ(l.Theta, 0.0f);
    EXPECT_FLOAT_EQ(l.Phi, 0.0f);

    // The diffuse colour is set with alpha 1 and never read back.
    SetPropertyValue(light->GetProperties(), "diffuse", "0.5 0.5 0.5");
    EXPECT_EQ(GetPropertyValue(light->GetProperties(), "diffuse"), "");
    Frame();
    ExpectColor(DeviceLight(0).Diffuse, 0.5f, 0.5f, 0.5f, 1.0f);

    // A turned light points along its world matrix's third row.
    cMatrix& local = light->GetTransform().m_localMatrix;
    // A quarter turn about x carries the third row from the z axis onto the y axis; the check on
    // its length uses std::abs, so either sign passes. The x translation is set afterwards, since
    // a rotation matrix carries none.
    local.MakeRotationAxis({1.0f, 0.0f, 0.0f}, 1.5707964f);
    local.m[12] = 1.0f;
    light->GetTransform().m_worldDirty = true;
    Frame();
    const cGpuLight turned = DeviceLight(0);
    const float* world = light->GetTransform().m_worldMatrix.m;
    EXPECT_FLOAT_EQ(turned.Direction.y, world[9]);
    EXPECT_FLOAT_EQ(turned.Direction.z, world[10]);
    EXPECT_NEAR(std::abs(turned.Direction.y), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(turned.Position.x, 1.0f);
}

TEST_F(SceneLightTest, FourLightsAtMostAndAFreedIndexGoesToTheNextLightThatNeedsOne)
{
    // The x positions 0, 100, 200, 300 and 400 differ so that the position read from a device
    // index tells which light holds it.
    std::vector<cGameSceneLight*> lights;
    for (int i = 0; i < 5; ++i)
        lights.push_back(AddLight("light" + std::to_string(i), 100.0f * i, 0.0f, 0.0f));
    Frame();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lights[i]->GetLight()->m_index, i);
    EXPECT_EQ(lights[4]->GetLight()->m_index, -1);
    EXPECT_EQ(LitIndexes(), (std::vector<uint32_t>{0, 1, 2, 3}));

    // Hidden, the light on 1 is off from the next frame, and the fifth takes index 1 (not 3, the
    // count of lights in use, which still shines).
    lights[1]->SetVisible(false);
    Frame();
    EXPECT_EQ(lights[1]->GetLight()->m_index, -1);
    EXPECT_EQ(lights[4]->GetLight()->m_index, 1);
    EXPECT_EQ(LitIndexes(), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_FLOAT_EQ(DeviceLight(1).Position.x, 400.0f);
    EXPECT_FLOAT_EQ(DeviceLight(3).Position.x, 300.0f);

    // Shown again it finds no free index; a destroyed lit light switches its index off at once.
    lights[1]->SetVisible(true);
    // Indexes 0 to 3 are held by lights 0, 4, 2 and 3 here, so light 1 has to wait until one is
    // given up.
    Frame();
    EXPECT_EQ(lights[1]->GetLight()->m_index, -1);
    // No frame runs between the delete and the next two checks: the destructor itself takes the
    // light off the manager's list and turns index 2 off.
    delete lights[2];
    EXPECT_EQ(GetObjectManager()->GetSceneLights().size(), 4u);
    EXPECT_EQ(LitIndexes(), (std::vector<uint32_t>{0, 1, 3}));
    Frame();
    EXPECT_EQ(lights[1]->GetLight()->m_index, 2);
    EXPECT_EQ(LitIndexes(), (std::vector<uint32_t>{0, 1, 2, 3}));
}

TEST_F(SceneLightTest, ALightUnderAHiddenParentStaysDark)
{
    auto* parent = new cGameObject("parent", GetObjectManager()->GetRoot());
    auto* light = new cGameSceneLight("light", parent);
    // The light's own flag is left alone, so it is the hidden parent that keeps it from getting an
    // index.
    parent->SetVisible(false);
    Frame();
    EXPECT_EQ(light->GetLight()->m_index, -1);
    EXPECT_TRUE(LitIndexes().empty());
    parent->SetVisible(true);
    Frame();
    EXPECT_EQ(light->GetLight()->m_index, 0);
}

class SceneLightPictureTest : public cObjectPictureTest {};

// Lighting is off at each frame's start in the game; this draw turns it on itself. A white quad
// that asks for lighting, without normals, takes the light's ambient (0.1) only; once the light is
// gone no light is on and the quad draws unlit.
TEST_F(SceneLightPictureTest, ALitDrawIsShadedByTheSceneLight)
{
    auto* light = new cGameSceneLight("light", Stage());
    cGameGeometry* quad = Quad("quad", Stage(), 100.0f, 100.0f, 10.0f, 100.0f, 100.0f, 0xFFFFFFu);
    quad->SetDrawFlag(cRenderOwner::kDrawLightRec, true);
    const auto frame = [this]() {
        cGraphics* graphics = GetGraphics();
        GetObjectManager()->Update(0.0f);
        graphics->BeginFrame();
        graphics->Clear(GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        // The scene ambient is zero and the background black, so the grey expected below can only
        // come from the light.
        graphics->SetAmbient(0.0f, 0.0f, 0.0f, 0.0f);
        graphics->SetLighting(true);
        GetObjectManager()->Render();
        graphics->EndFrame(nullptr);
        ReadBack();
    };
    frame();
    // White times the ambient 0.1 is 0.1 * 255 = 25.5, which rounds to 26, or 0x1A in each
    // channel.
    EXPECT_TRUE(PixelNear(150, 150, 0x1A1A1Au));
    delete light;
    frame();
    EXPECT_TRUE(PixelNear(150, 150, 0xFFFFFFu));
}

class SceneLightWithoutDeviceTest : public cObjectTest {};

TEST_F(SceneLightWithoutDeviceTest, ALightStillTakesAndGivesUpItsIndex)
{
    cObjectManager* manager = GetObjectManager();
    auto* light = new cGameSceneLight("light", manager->GetRoot());
    // With no device open, the light steps of a frame are run by hand, in order: refresh the
    // flags, reset the lights, collect the tree, then hand out indexes to what was collected.
    manager->RefreshFlags(manager->GetRoot());
    manager->ResetSceneLights();
    std::vector<cRenderItem> items;
    cCamera* camera = nullptr;
    manager->GetRoot()->CollectDrawItems(items, camera);
    EXPECT_EQ(manager->EnableSceneLights(), 1);
    EXPECT_EQ(light->GetLight()->m_index, 0);
    delete light;
    EXPECT_TRUE(manager->GetSceneLights().empty());
}

}  // namespace
