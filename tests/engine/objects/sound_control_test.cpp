#include "engine/objects/game_sound_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/gscene.h"
#include "engine/sound/sound_call_recorder.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_player.h"
#include "engine/sound/sound_resource.h"
#include "tests/engine/objects/object_test_support.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/support/sound_builders.h"

namespace {

// Track "clip" of gscene "cues": key times 0 to 2, a key every 0.25; sounds "click" and "hum";
// the player's requests recorded.
class SoundControlTest : public cSceneTest {
protected:
    void SetUp() override
    {
        cSceneTest::SetUp();
        if (IsSkipped())
            return;
        cTrackKeys clip{"clip", {}, {}, {}, {}, {}};
        for (int i = 0; i <= 8; ++i) {
            clip.times.push_back(0.25f * i);
            clip.translations.push_back({static_cast<float>(i), 0, 0});
        }
        m_motion = std::make_unique<cGSceneResource>("cues", MemoryLocation(MotionTrackBytes({clip})));
        m_motion->Register();
        GetSoundManager();  // registers the readers
        sound_builder::cFmt fmt;
        const std::string wav = sound_builder::Wav(fmt, std::string(400, '\0'));
        for (const char* name : {"click", "hum"}) {
            auto sound = std::make_unique<cSoundResource>(
                name, cResourceLocation(cSharedRef<cStream>(NewMemoryStream(wav)), "", "", false));
            sound->Register();
            m_sounds.push_back(std::move(sound));
        }
        GetSoundPlayer()->SetCallListener(&m_recorder);
    }
    void TearDown() override
    {
        if (cSoundPlayer::IsCreated())
            GetSoundPlayer()->SetCallListener(nullptr);
        if (cObjectManager::IsCreated())
            SingletoneBase::Destroy(GetObjectManager());
        if (cSoundPlayer::IsCreated())
            SingletoneBase::Destroy(GetSoundPlayer());
        for (auto& sound : m_sounds)
            sound->Unregister();
        if (m_motion)
            m_motion->Unregister();
        cSceneTest::TearDown();
    }

    // Sound controls over the clip (played in 4 s), one per attribute text and loop switch. The
    // scenes are written together: mounting the folder again drops the scenes live objects use.
    std::vector<cGameSoundControl*> Load(const std::vector<std::pair<std::string, bool>>& controls)
    {
        for (size_t i = 0; i < controls.size(); ++i) {
            const std::string xml = "<m><sound_control name=\"cues\" motion=\"cues.clip\" " + controls[i].first +
                                    "><add_motion name=\"play\" first=\"0\" last=\"2\" length=\"4\" loop=\"" +
                                    (controls[i].second ? "1" : "0") + "\"/></sound_control></m>";
            if (i + 1 < controls.size())
                m_dir.WriteFile("scenes/sounds" + std::to_string(i) + ".rscene", xml);
            else
                WriteScene("sounds" + std::to_string(i), xml);
        }
        std::vector<cGameSoundControl*> built;
        for (size_t i = 0; i < controls.size(); ++i) {
            built.push_back(dynamic_cast<cGameSoundControl*>(Build("sounds" + std::to_string(i))));
            EXPECT_NE(built.back(), nullptr) << controls[i].first;
        }
        return built;
    }
    cGameSoundControl* Load(const std::string& attributes) { return Load({{attributes, false}})[0]; }
    // Plays the clip from the start and updates in frames of 1/8 s up to `seconds`; each
    // request as "<seconds of play> <sound>[ loop]".
    std::vector<std::string> Play(cGameSoundControl* control, float seconds, bool skipFirst = true)
    {
        if (skipFirst)
            control->Update(0.0f);  // the first update after loading plays nothing
        m_recorder.Clear();
        control->PlayMotion("play");
        std::vector<std::string> plays;
        for (int frame = 1; frame * 0.125f <= seconds; ++frame) {
            const size_t before = m_recorder.Calls().size();
            control->Update(0.125f);
            for (size_t i = before; i < m_recorder.Calls().size(); ++i) {
                const cSoundCall& call = m_recorder.Calls()[i];
                EXPECT_EQ(call.m_kind, cSoundCall::kPlaySound);
                EXPECT_EQ(call.m_time, 0.0f);
                EXPECT_EQ(call.m_volume, 1.0f);
                char text[64];
                std::snprintf(text, sizeof text, "%g %s%s", frame * 0.125, call.m_sound.c_str(),
                              call.m_loop ? " loop" : "");
                plays.push_back(text);
            }
        }
        return plays;
    }

    std::unique_ptr<cGSceneResource> m_motion;
    std::vector<std::unique_ptr<cSoundResource>> m_sounds;
    cSoundCallRecorder m_recorder;
};

TEST_F(SoundControlTest, CuesSoundWhenTheMotionPassesTheirKeyTimes)
{
    struct cCase {
        const char* attributes;
        bool loop;
        float seconds;
        std::vector<std::string> plays;
    };
    const cCase cases[] = {
        // Key time 0.5 is reached after 1 s of play: the first frame past it sounds the cue. The
        // name of the looped cue is trimmed on both sides of the loop field.
        {"sound1=\"0.5,click\" sound2=\"1.0, hum , loop\"", false, 4.0f, {"1.125 click", "2.125 hum loop"}},
        {"sound1=\"0,click\"", false, 4.0f, {}},
        // Without "sound1" there are no cues at all.
        {"sound2=\"0.5,click\"", false, 4.0f, {}},
        // A looping clip: once a lap, nothing for the wrap.
        {"sound1=\"0.5,click\"", true, 12.0f, {"1.125 click", "5.125 click", "9.125 click"}},
        // A cue without a sound, or of a sound that does not exist, asks for an empty one.
        {"sound1=\"no comma\" sound2=\"0.25,nothing\"", false, 1.0f, {"0.625 "}},
    };
    std::vector<std::pair<std::string, bool>> controls;
    for (const cCase& c : cases)
        controls.push_back({c.attributes, c.loop});
    const std::vector<cGameSoundControl*> built = Load(controls);
    for (size_t i = 0; i < built.size(); ++i) {
        SCOPED_TRACE(cases[i].attributes);
        ASSERT_NE(built[i], nullptr);
        EXPECT_STREQ(built[i]->GetType(), "sound_control");
        EXPECT_EQ(Play(built[i], cases[i].seconds), cases[i].plays);
    }
}

TEST_F(SoundControlTest, TheCuesKeepTheirOrderAndFields)
{
    cGameSoundControl* control = Load("sound1=\"0.5,click\" sound2=\"plain\" sound3=\" 1.5 ,hum,  loop \" "
                                      "sound4=\"1,hum,LOOP\" sound6=\"1,click\"");
    ASSERT_NE(control, nullptr);
    const std::vector<cSoundCue>& cues = control->GetCues();
    ASSERT_EQ(cues.size(), 4u);
    EXPECT_FLOAT_EQ(cues[0].time, 0.5f);
    EXPECT_FALSE(cues[0].loop);
    EXPECT_EQ(cues[0].sound->GetName(), "click");
    EXPECT_FLOAT_EQ(cues[1].time, 0.0f);
    EXPECT_FALSE(cues[1].sound);
    EXPECT_FLOAT_EQ(cues[2].time, 1.5f);
    EXPECT_TRUE(cues[2].loop);
    EXPECT_EQ(cues[2].sound->GetName(), "hum");
    // Exactly "loop" loops.
    EXPECT_FALSE(cues[3].loop);
    EXPECT_EQ(cues[3].sound->GetName(), "hum");
}

TEST_F(SoundControlTest, TheFirstUpdateAfterLoadingPlaysNothing)
{
    const std::vector<cGameSoundControl*> built = Load({{"sound1=\"0.5,click\"", false}, {"sound1=\"0.5,click\"", false}});
    cGameSoundControl* control = built[0];
    ASSERT_NE(control, nullptr);
    control->PlayMotion("play");
    control->Update(1.5f);  // the motion passes key 0.5, but this update only records
    EXPECT_TRUE(m_recorder.Calls().empty());
    // From the time it last saw (0, never updated) the next update passes the cue.
    control->Update(0.125f);
    EXPECT_EQ(m_recorder.Count(cSoundCall::kPlaySound, "click"), 1u);
    // No motion playing: no cue.
    cGameSoundControl* still = built[1];
    ASSERT_NE(still, nullptr);
    m_recorder.Clear();
    for (int i = 0; i < 40; ++i)
        still->Update(0.125f);
    EXPECT_TRUE(m_recorder.Calls().empty());
}

}  // namespace
