#pragma once
// The screen tests' stage: scenes from a temporary folder on the headless device, a one-track
// motion "anim.move" for effect clips, and effect scenes built like "rt_screen_fade".

#include <memory>
#include <string>

#include "engine/render/gscene.h"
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
        cSceneTest::TearDown();
    }

    std::unique_ptr<cGSceneResource> m_motion;
};
