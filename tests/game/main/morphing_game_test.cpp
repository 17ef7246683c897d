// The morphing collectibles in the real game: "morphing_object" in a location model builds
// through the game's type table with the other puzzles of scene puzzles 3; the pictures
// cross-fade after their random hold, the headless window's clicks collect them, the window
// "morph_window" counts them, and the location's journal keeps them hidden on the next visit.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/objects/object_manager.h"
#include "engine/sound/sound_call_recorder.h"
#include "engine/sound/sound_player.h"
#include "game/core/form_list.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/play_statistics.h"
#include "game/core/scene_helpers.h"
#include "game/puzzles/morph_window_form.h"
#include "game/puzzles/morphing_object.h"
#include "tests/game/main/game_main_test_support.h"
#include "tests/game/puzzles/puzzle_models.h"
#include "tests/support/sound_builders.h"

namespace {

// The three objects side by side above the panel's strip; each one's pictures share its place.
const std::vector<cHitRect> kRects = {{"m1", 100, 300, 200, 400}, {"m2", 400, 300, 500, 400}, {"m3", 700, 300, 800, 400}};

std::string MorphModel()
{
    std::string objects;
    for (const char* name : {"m1", "m2", "m3"}) {
        objects += std::string("<morphing_object name=\"") + name + "\" click_enable=\"true\" tooltip=\"true\">";
        for (int i = 1; i <= 3; ++i)
            objects += std::string("<object name=\"") + name + "_" + std::to_string(i) + "\" collision=\"hits." + name + "\"/>";
        objects += "</morphing_object>";
    }
    return "<m><object name=\"l8\">" + objects + "</object></m>";
}

std::string MorphStrings()
{
    std::string phrases = "<phrase name=\"game_title\" text=\"Probe Title\"/>";
    const char* const texts[] = {"You found ", "of", "curios."};
    for (int i = 0; i < 3; ++i)
        phrases += "<phrase name=\"morph_text_" + std::to_string(i + 1) + "\" text=\"" + texts[i] + "\"/>";
    return "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\"><group name=\"default\">" +
           phrases + "</group></group></group></group></group></s>";
}

class MorphingGameTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        if (IsSkipped())
            return;
        m_top.WriteFile("game/localization.en/strings.xml", MorphStrings());
        WriteRoot("data/hits.gscene", HitRectBytes(kRects));
        WriteRoot("data/clips.gscene", ClipTrackBytes());
        WriteRoot("data/l8.rscene", MorphModel());
        WriteRoot("data/l8.xml", "<r><s name=\"startup\"/></r>");
        WriteRoot("data/l9.rscene", "<m><object name=\"l9\"/></m>");
        WriteRoot("data/l9.xml", "<r><s name=\"startup\"/></r>");
        // Its "appear" lasts 1.5 s; it works until a press or 4 s.
        WriteRoot("data/morph_window.rscene",
                  "<m><object name=\"window\" motion=\"clips.still\">" + Clip("appear", 1.5f) +
                      "<object name=\"text\"/></object></m>");
        WriteRoot("data/new_location.wav", sound_builder::Wav(sound_builder::cFmt(), std::string(4000, '\0')));
    }
    void TearDown() override
    {
        if (cSoundPlayer::IsCreated())
            GetSoundPlayer()->SetCallListener(nullptr);
        if (m_main)
            m_main->ShutDown();
        cGameMainTest::TearDown();
    }

    static MorphingObject* Morph(const std::string& name)
    {
        return dynamic_cast<MorphingObject*>(CurrentLocation()->FindDescendant(name));
    }
    static MorphWindowForm* Window()
    {
        return dynamic_cast<MorphWindowForm*>(GetGameMainForm()->GetFormList()->Find("morph_window"));
    }
    static std::string WindowText()
    {
        return GetPropertyValue(Window()->FindByPath("window/text")->GetProperties(), "text");
    }
    static int32_t Found() { return GetPlayStatistics()->GetRecord().counters[cStatisticsRecord::kMorphsFound]; }
    // A press and a release at the world point, and time for the reader thread to hand them on.
    void ClickAt(const cVector3& world)
    {
        MovePointerTo(world);
        Press(true);
        Press(false);
        for (int i = 0; i < 9; ++i)
            Frame();
    }
    // A click in the middle of the object's current picture.
    void Collect(const std::string& name)
    {
        MorphingObject* object = Morph(name);
        ASSERT_NE(object, nullptr) << name;
        for (const cHitRect& r : kRects)
            if (r.name == name) {
                cVector3 world;
                TransformCoord(world, {(r.left + r.right) / 2, (r.bottom + r.top) / 2, 0.0f},
                               CurrentWorldMatrix(object->GetChildren()[object->GetCurrent()].get()));
                ClickAt(world);
            }
    }

    cSoundCallRecorder m_sounds;
};

}  // namespace

TEST_F(MorphingGameTest, CollectiblesCrossFadeAreCollectedCountedAndStayHidden)
{
    ASSERT_TRUE(Start("-location l8"));
    for (const char* keyword : {"morphing_object", "hc_l9_bell_injector", "l9_2_buttons_injector", "l9_3_safe_injector",
                                "l6_4_book_injector", "l8_2_chest_injector"}) {
        cObjectManager* objects = GetObjectManager();
        std::unique_ptr<cGameObject> object(objects->CreateByTypeIndex(objects->FindTypeIndex(keyword), "probe", nullptr));
        ASSERT_NE(object, nullptr) << keyword;
        EXPECT_STREQ(object->GetType(), keyword);
    }
    GetSoundPlayer()->SetCallListener(&m_sounds);

    // From the first frame the location exists: the first cross-fade after the hold less the
    // clock's random start, and 1.0 s long.
    ASSERT_TRUE(FramesUntil([] { return CurrentLocation() != nullptr && Morph("m1") != nullptr; }));
    const float start = Morph("m1")->GetClock();
    EXPECT_GE(start, -1.75f);
    EXPECT_LE(start, 1.75f + 0.02f);
    EXPECT_EQ(GetCurrentGameProfile()->FindVariable("global.morphing_found"), "0");
    int frames = 0;
    while (!Morph("m1")->GetFadeIn().playing && frames < 400) {
        Frame();
        ++frames;
    }
    const float hold = 0.02f * static_cast<float>(frames);
    EXPECT_NEAR(hold, 3.5f - start, 0.05f);
    EXPECT_GE(hold, 1.75f - 0.05f);
    EXPECT_LE(hold, 5.25f + 0.05f);
    EXPECT_EQ(Morph("m1")->GetCurrent(), 1);
    frames = 0;
    while (Morph("m1")->GetFadeIn().playing && frames < 400) {
        Frame();
        ++frames;
    }
    EXPECT_NEAR(0.02f * static_cast<float>(frames), 1.0f, 0.05f);
    ASSERT_TRUE(IsWorkingAt("l8"));

    // The first find: no longer clickable, counted, announced and fading out; the window opens.
    Collect("m1");
    EXPECT_EQ(GetPropertyValue(Morph("m1")->GetProperties(), "click_enable"), "false");
    EXPECT_EQ(Found(), 1);
    EXPECT_EQ(GetCurrentGameProfile()->FindVariable("global.morphing_found"), "1");
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound, "new_location"), 1u);
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->GetParent(), CurrentLocation());
    EXPECT_EQ(WindowText(), "You found 1 of 36 curios.");
    ASSERT_TRUE(Window()->GetState() == cGameForm::kAppear);

    // The second while the window appears: its text changes at once.
    Collect("m2");
    EXPECT_EQ(Found(), 2);
    EXPECT_EQ(Window()->GetState(), cGameForm::kAppear);
    EXPECT_EQ(WindowText(), "You found 2 of 36 curios.");
    ASSERT_TRUE(FramesUntil([] { return Window()->GetState() == cGameForm::kWorking; }));
    ClickAt({900.0f, 600.0f, 0.0f});  // a press while it works closes it
    ASSERT_TRUE(FramesUntil([] { return !Window()->IsOpen(); }));
    EXPECT_FALSE(Morph("m1")->IsVisible());

    // The third, after the window has gone, opens it again; 4 s of working close it.
    Collect("m3");
    EXPECT_EQ(Found(), 3);
    EXPECT_TRUE(Window()->IsOpen());
    EXPECT_EQ(WindowText(), "You found 3 of 36 curios.");
    ASSERT_TRUE(FramesUntil([] { return Window()->GetState() == cGameForm::kWorking; }));
    for (int i = 0; i < 190; ++i)
        Frame();
    EXPECT_EQ(Window()->GetState(), cGameForm::kWorking);
    ASSERT_TRUE(FramesUntil([] { return !Window()->IsOpen(); }));

    // Away and back: the journal hides what was collected; the count lives on in the statistics.
    GetGameMainForm()->RequestLocation("l9", "");
    ASSERT_TRUE(FramesUntil([] { return IsWorkingAt("l9"); }));
    GetGameMainForm()->RequestLocation("l8", "");
    ASSERT_TRUE(FramesUntil([] { return IsWorkingAt("l8"); }));
    for (const char* name : {"m1", "m2", "m3"}) {
        ASSERT_NE(Morph(name), nullptr);
        EXPECT_FALSE(Morph(name)->IsVisible()) << name;
    }
    EXPECT_EQ(Found(), 3);
    EXPECT_EQ(GetCurrentGameProfile()->FindVariable("global.morphing_found"), "0");
    EXPECT_EQ(GetGameMainForm()->GetFormList()->Find("morph_window"), nullptr);
}
