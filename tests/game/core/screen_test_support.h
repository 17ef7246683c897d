#pragma once
// The screen tests' stage: scenes from a temporary folder on the headless device, a one-track
// motion "anim.move" for effect clips, effect scenes built like "rt_screen_fade", and on request
// pictures to read back.

#include <memory>
#include <string>
#include <vector>

#include "engine/render/gscene.h"
#include "tests/engine/objects/object_picture_test_support.h"
#include "tests/engine/objects/object_test_support.h"
#include "tests/engine/render/gscene_test_support.h"

// An effect scene whose "rt_effect" clip lasts `length` seconds.
inline std::string EffectScene(const std::string& name, const std::string& length = "1")
{
    return "<m><object name=\"" + name + "\" motion=\"anim.move\">"
           "<add_motion name=\"rt_effect\" first=\"0\" last=\"3\" length=\"" + length + "\"/>"
           "<render_target name=\"rt\"><object name=\"target\"/></render_target></object></m>";
}

class cScreenStageTest : public cSceneTest {
protected:
    void SetUp() override
    {
        cSceneTest::SetUp();
        if (IsSkipped())
            return;
        Open();
        cTrackKeys move{"move", {0, 1, 2, 3}, {}, {}, {}, {}};
        for (int i = 0; i < 4; ++i)
            move.translations.push_back({10.0f * i, 0, 0});
        m_motion = std::make_unique<cGSceneResource>("anim", MemoryLocation(MotionTrackBytes({move})));
        m_motion->Register();
    }
    void TearDown() override
    {
        if (m_motion)
            m_motion->Unregister();
        if (m_quad) {
            m_quad->Unregister();
            m_white->Unregister();
        }
        cSceneTest::TearDown();
    }

    // The model "quad" (a white unit square) for scene descriptions, and the default camera as the
    // game's screen camera, so that pixels read back sit where the objects are placed in pixels.
    void UseScreenPictures()
    {
        m_white = std::make_unique<cWhiteTextureResource>("white", cResourceLocation());
        m_white->Register();
        m_quad = std::make_unique<cGSceneResource>("quad", MemoryLocation(QuadScene()));
        m_quad->Register();
        SetScreenCamera(GetObjectManager()->GetDefaultCamera()->GetCamera());
    }
    // The back buffer of the last frame.
    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(ReadBackBuffer(pixels));
        return pixels;
    }

    std::unique_ptr<cGSceneResource> m_motion;
    // Destroyed with the fixture, after the scene that may still hold them.
    std::unique_ptr<cGSceneResource> m_quad;
    std::unique_ptr<cWhiteTextureResource> m_white;
};
