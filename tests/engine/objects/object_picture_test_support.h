#pragma once
// Scene objects drawn on the headless 1024 x 768 device and read back: the game's screen camera,
// coloured "quad" geometries placed in pixels, whole frames through the object manager, and
// pixels of the back buffer.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/objects/game_camera.h"
#include "engine/objects/game_geometry.h"
#include "engine/objects/object_manager.h"
#include "engine/render/graphics.h"
#include "tests/engine/render/render_owner_test_support.h"

// The game's screen camera: orthographic over 1024 x 768 from (0.5, -0.5), near 1 and far 2000,
// placed at (0, 0, -1800) looking at the origin (z 0 is 1800 in front of it), depth tested.
inline void SetScreenCamera(cCamera& camera)
{
    camera = cCamera();
    camera.SetOrtho(0.5f, -0.5f, 1024.0f, 768.0f, 1.0f, 2000.0f);
    cMatrix place;
    place.MakeTranslation({0.0f, 0.0f, -1800.0f});
    place.LookAt({0.0f, 0.0f, 0.0f});
    camera.SetWorldMatrix(place);
    camera.SetApplyDepth(true);
    camera.SetDepth(true);
}

// The back buffer of the headless 1024 x 768 device; false when it cannot be read.
inline bool ReadBackBuffer(std::vector<uint32_t>& pixels)
{
    uint32_t width = 0, height = 0;
    return GetGpuDevice() != nullptr && GetGpuDevice()->ReadPixels(nullptr, &pixels, &width, &height) &&
           width == 1024u && height == 768u;
}

// The pixel whose centre is (x + 0.5, y + 0.5) in the screen camera's units (y up), as 0xRRGGBB.
inline uint32_t ScreenPixel(const std::vector<uint32_t>& pixels, int x, int y)
{
    const size_t row = static_cast<size_t>(767 - y);
    return pixels.at(row * 1024 + static_cast<size_t>(x)) & 0xFFFFFFu;
}

// Each channel of the pixel within `tolerance` of `rgb`.
inline ::testing::AssertionResult ScreenPixelNear(const std::vector<uint32_t>& pixels, int x, int y, uint32_t rgb,
                                                  int tolerance = 1)
{
    const uint32_t p = ScreenPixel(pixels, x, y);
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((p >> shift) & 0xFF), b = static_cast<int>((rgb >> shift) & 0xFF);
        if (a - b > tolerance || b - a > tolerance) {
            char text[96];
            std::snprintf(text, sizeof text, "pixel (%d, %d) is %06x, not %06x", x, y, p, rgb);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

inline void Place(cGameObject* object, const cMatrix& local)
{
    object->GetTransform().m_localMatrix = local;
    object->GetTransform().m_worldDirty = true;
}

// A "quad" geometry over the box (x, y)-(x + width, y + height) of the parent's units at depth z,
// in the colour 0xRRGGBB with `alpha`.
inline cGameGeometry* Quad(const std::string& name, cGameObject* parent, float x, float y, float z, float width,
                           float height, uint32_t rgb, float alpha = 1.0f)
{
    auto* quad = new cGameGeometry(name, parent);
    SetPropertyValue(quad->GetProperties(), "model", "quad");
    Place(quad, Box(x, y, z, width, height));
    float* color = quad->GetTransform().m_color;
    color[0] = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
    color[1] = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
    color[2] = static_cast<float>(rgb & 0xFF) / 255.0f;
    color[3] = alpha;
    quad->GetTransform().m_colorDirty = true;
    return quad;
}

class cObjectPictureTest : public cRenderObjectTest {
protected:
    void SetUp() override
    {
        cRenderObjectTest::SetUp();
        if (IsSkipped())
            return;
        // The game's screen camera: x right and y up in pixels from the bottom left, depth tested.
        // Its half-pixel offset puts pixel centres on texel centres of a screen-sized capture.
        SetScreenCamera(GetObjectManager()->GetDefaultCamera()->GetCamera());
    }
    // The scene goes before the fixture's models and textures do.
    void TearDown() override
    {
        if (cObjectManager::IsCreated())
            SingletoneBase::Destroy(GetObjectManager());
        cRenderObjectTest::TearDown();
    }

    // Where scene content goes: below the default camera.
    static cGameObject* Stage() { return GetObjectManager()->GetDefaultCamera(); }


    // One frame: the update (dt), then the back buffer cleared to `clear` and the scene drawn.
    void Frame(float dt = 0.0f, uint32_t clear = 0xFF000000u)
    {
        cGraphics* graphics = GetGraphics();
        GetObjectManager()->Update(dt);
        graphics->BeginFrame();
        graphics->Clear(GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL, clear, 1.0f, 0);
        GetObjectManager()->Render();
        graphics->EndFrame(nullptr);
        ReadBack();
    }
    void ReadBack() { EXPECT_TRUE(ReadBackBuffer(m_pixels)); }
    uint32_t Pixel(int x, int y) const { return ScreenPixel(m_pixels, x, y); }
    ::testing::AssertionResult PixelNear(int x, int y, uint32_t rgb, int tolerance = 1) const
    {
        return ScreenPixelNear(m_pixels, x, y, rgb, tolerance);
    }

    std::vector<uint32_t> m_pixels;
};
