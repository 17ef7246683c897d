// The effects in the real game, on a location written in code: hall's script waits for clicks on
// "box" (opens the close-up "hall_cu"), "key_obj" (takes the key) and "door" (to "yard" through
// the transition model "swirl"). The awaited objects sparkle from "active_area_star", the taken
// key starts its flight in the panel's "fly_effect", effects queued on the close-up go with it,
// the transitions play the named model, then the default one, and a speaker's click objects
// sparkle through the dialogue manager's own queue.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/object_manager.h"
#include "engine/particles/particle_system.h"
#include "game/core/animation_queue.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/scene_helpers.h"
#include "game/core/screen_fade.h"
#include "game/core/sub_location_list.h"
#include "game/dialogue/dialog_manager.h"
#include "game/panel/game_panel.h"
#include "platform/gpu/gpu_device.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/game/main/game_main_test_support.h"
#include "tests/game/panel/square_models.h"
#include "tests/support/particle_builders.h"

namespace {

// A transition model whose "rt_effect" lasts `length` seconds.
std::string TransitionModel(const std::string& name, const std::string& length)
{
    // `length` is pasted into the XML as text, so pass a plain decimal such as "0.3". The outer
    // object takes `name`, and that is the name the transition test looks up from the root, as
    // with "swirl".
    return "<m><object name=\"" + name + "\" motion=\"anim.move\">"
           "<add_motion name=\"rt_effect\" first=\"0\" last=\"3\" length=\"" + length + "\"/>"
           "<render_target name=\"rt\"><object name=\"target\"/></render_target></object></m>";
}

// Without alpha: RedPixels masks off the top byte before it compares.
constexpr uint32_t kRed = 0xFF0000u;
// The frame time of the longer waits: fewer frames for a fade in slow sanitizer builds.
constexpr float kStep = 0.05f;

// SetUp only writes files; each test calls Start itself. A test can therefore replace a file
// first, as the dialogue test does with "hall.xml".
class PanelEffectsGameTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        // A skip in the base SetUp returns from that function only, so this one has to check and
        // leave as well.
        if (IsSkipped())
            return;
        WriteRoot("data/gamepanel.rscene", StripPanelModel());
        WriteRoot("data/inventory.gscene", SquareModelBytes({{"key", 40, 20}}));
        WriteRoot("data/box.gscene", SquareModelBytes({{"dummy", 100, 100}}));
        WriteRoot("data/slot.gscene", SquareModelBytes({{"dummy", 80, 80}}));
        WriteRoot("data/frame.gscene", SquareModelBytes({{"dummy", 690, 120}}));
        WriteMoveTrack();
        // The tests find the sparkle as a child called "active_area_star", after the file, and not
        // "star" as the object is named here. The motion must stay "effect", since they poll for
        // it by that name.
        WriteRoot("data/active_area_star.rscene", "<m><object name=\"star\" motion=\"anim.move\">"
                                                  "<add_motion name=\"effect\" first=\"0\" last=\"3\" length=\"0.5\"/>"
                                                  "</object></m>");
        // Red sparks, a burst every 0.05 s.
        particle_builders::cPsysBytes fly;
        fly.burstCount = 6;
        fly.burstInterval = 0.05f;
        fly.life = 0.4f;
        fly.speed = 2.0f;
        fly.elevationSpread = 3.0f;
        // A single key keeps the sparks pure red for their whole life. RedPixels matches the exact
        // colour, so a second key with another shade would make it miss sparks.
        fly.colorKeys = {{0.0f, 1.0f, 0.0f, 0.0f, 1.0f}};
        fly.effects = {{"play", 3.0f, 1}};
        WriteRoot("data/fly_effect.psys", particle_builders::PsysFile(fly));
        // The flight test's frame counts rest on this 0.8 s; change them together.
        WriteRoot("data/effects_desc.xml", "<effects><effect name=\"fly_effect\" particles=\"fly_effect\" "
                                           "length=\"0.8\"/></effects>");
        // The names differ so that the transition test can tell the default model from the one the
        // script asks for.
        WriteRoot("data/rt_screen_fade.rscene", TransitionModel("fade", "0.3"));
        WriteRoot("data/swirl.rscene", TransitionModel("swirl", "0.5"));
        // The three boxes stand at least 200 apart in x, so a press 40 in from one origin cannot
        // land on another.
        WriteRoot("data/hall.rscene", "<m><object name=\"hall\">" + BoxAt("box", 100, 400) + BoxAt("key_obj", 300, 300) +
                                          BoxAt("door", 700, 300) + "</object></m>");
        // In each entry `result` names the object whose click is awaited, and the item says what
        // the click leads to. The `arg` on the location is the transition model.
        WriteRoot("data/hall.xml", "<r><s name=\"startup\"><click>"
                                   "<sublocation result=\"box\"><item name=\"hall_cu\"/></sublocation>"
                                   "<addinventory result=\"key_obj\"><item name=\"key\"/></addinventory>"
                                   "<location result=\"door\"><item name=\"yard\" arg=\"swirl\"/></location>"
                                   "</click></s></r>");
        WriteRoot("data/hall_cu.rscene", "<m><object name=\"hall_cu\">" + BoxAt("close", 500, 500) + "</object></m>");
        // A sublocation without an item closes the open close-up instead of opening one.
        WriteRoot("data/hall_cu.xml", "<r><s name=\"startup\"><click><sublocation result=\"close\"/></click></s></r>");
        WriteRoot("data/yard.rscene", "<m><object name=\"yard\">" + BoxAt("gate", 500, 300) + "</object></m>");
        // No `arg` here, so the way back to the hall has to use the default transition.
        WriteRoot("data/yard.xml", "<r><s name=\"startup\"><click><location result=\"gate\"><item name=\"hall\"/>"
                                   "</location></click></s></r>");
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when there may be no game to shut
        // down.
        if (m_main)
            m_main->ShutDown();
        cGameMainTest::TearDown();
    }

    bool In(const std::string& name)
    {
        // The result is taken before the 30 settling frames, so a wait that timed out still
        // returns false after them.
        const bool in = FramesUntil([&name] { return IsWorkingAt(name); });
        for (int i = 0; i < 30; ++i)
            Frame();
        return in;
    }
    // Ask again after a change of location instead of keeping the pointer: the form is replaced,
    // and the transition test allows for null in between.
    static cLocationForm* Location() { return GetGameMainForm()->GetLocation(); }
    // A press and a release inside the object's box.
    void Click(cGameObject* object)
    {
        // Only the translation is used, so the press lands 40 right of and below the object's
        // origin. A target has to reach further than that in both directions.
        const cVector3 at = CurrentWorldMatrix(object).GetTranslation();
        MovePointerTo({at.x + 40.0f, at.y + 40.0f, 0.0f});
        Press(true);
        Press(false);
    }
    // Pure red pixels of the last frame (only the sparks are red).
    static int RedPixels()
    {
        std::vector<uint32_t> pixels;
        uint32_t width = 0, height = 0;
        // -1 and not 0 on failure: a picture that cannot be read then fails both the "no red" and
        // the "some red" checks.
        if (GetGpuDevice() == nullptr || !GetGpuDevice()->ReadPixels(nullptr, &pixels, &width, &height))
            return -1;
        int red = 0;
        // The match is exact: 0xFFFF0000 counts, 0xFFFE0000 does not.
        for (uint32_t pixel : pixels)
            red += (pixel & 0xFFFFFFu) == kRed ? 1 : 0;
        return red;
    }
    // The object's sparkle: its child from "active_area_star".
    static cGameObject* SparkleOf(const std::string& name)
    {
        // Null means either that the location has no such object or that the object has no
        // sparkle.
        cGameObject* object = Location()->FindObject(name);
        return object != nullptr ? object->FindChild("active_area_star") : nullptr;
    }
};

}  // namespace

TEST_F(PanelEffectsGameTest, AwaitedObjectsSparkleAndCloseUpEffectsGoWithTheirCloseUp)
{
    ASSERT_TRUE(Start("-location hall"));
    ASSERT_TRUE(In("hall"));
    // The cast checks that the game installed its real queue and not just something behind the
    // same interface.
    ASSERT_NE(dynamic_cast<cAnimationQueue*>(Location()->GetActiveAreaStars()), nullptr);
    // Sparkles on the objects the script waits for; not on the way out.
    cGameObject* star = SparkleOf("box");
    ASSERT_NE(star, nullptr);
    EXPECT_NE(SparkleOf("key_obj"), nullptr);
    EXPECT_EQ(SparkleOf("door"), nullptr);
    bool played = false;
    // At most 150 frames of 0.02 s, or 3 s. The motion lasts 0.5 s, about 25 such frames, so
    // polling once a frame cannot step over it.
    for (int i = 0; i < 150 && !played; ++i) {
        Frame(0.02f);
        played = star->IsMotionPlaying("effect");
    }
    EXPECT_TRUE(played);

    // An effect queued on the open close-up is deleted with it when the close-up is done.
    Click(Location()->FindObject("box"));
    cLocationForm* closeUp = nullptr;
    ASSERT_TRUE(FramesUntil([&closeUp] {
        // The list may not exist yet and nothing may be open, so both are checked on each poll.
        // `closeUp` is captured by reference because its last value is used after the wait.
        closeUp = Location()->GetSubLocations() != nullptr ? Location()->GetSubLocations()->GetOpen() : nullptr;
        return closeUp != nullptr && closeUp->GetState() == cGameForm::kWorking;
    }, kStep));
    ASSERT_EQ(closeUp->GetName(), "hall_cu");
    // Made as a child of the close-up, which then owns it; the test never deletes it.
    auto* effect = new cGameObject("cu_effect", closeUp);
    // Reads null once the object is deleted, so it can be asked safely at the end, where a plain
    // pointer could not.
    cObjectRef<cGameObject> effectRef(effect);
    cAnimationQueueEntry entry;
    entry.m_object = effect;
    // Contains is asked below with this same kind, together with the object's name.
    entry.m_kind = 1;
    entry.m_delay = 100.0f;  // still waiting when the close-up goes
    closeUp->GetActiveAreaStars()->Add(entry);
    for (int i = 0; i < 5; ++i)
        Frame();
    ASSERT_NE(effectRef.Get(), nullptr);
    EXPECT_TRUE(closeUp->GetActiveAreaStars()->Contains("cu_effect", "", 1));
    // `closeUp` stays usable after this click: closing hides the form but keeps it, and the rest
    // of the test relies on that.
    Click(closeUp->FindObject("close"));
    ASSERT_TRUE(FramesUntil([closeUp] {
        // Both conditions are needed: the list has let go of the close-up, and the form itself has
        // finished hiding.
        return Location()->GetSubLocations()->GetOpen() == nullptr && !closeUp->IsVisible();
    }, kStep));
    // Done: the entry has ended and its object is scheduled, hidden with the close-up; the
    // close-up's next update, when it opens again, deletes it.
    EXPECT_FALSE(closeUp->GetActiveAreaStars()->Contains("cu_effect", "", 1));
    ASSERT_NE(effectRef.Get(), nullptr);
    EXPECT_TRUE(effectRef->IsPendingDelete());
    Click(Location()->FindObject("box"));
    // Waits on the same pointer, so this also requires that the second opening reuses the form
    // made by the first.
    ASSERT_TRUE(FramesUntil([closeUp] { return closeUp->IsVisible(); }, kStep));
    EXPECT_EQ(effectRef.Get(), nullptr);
}

TEST_F(PanelEffectsGameTest, NothingSparklesForAPlayerWhoDeclinedHelp)
{
    ASSERT_TRUE(Start("-location hall"));
    ASSERT_NE(GetCurrentGameProfile(), nullptr);
    // Set between Start, which brings the profile, and the wait for the hall, so the choice is in
    // place before the script awaits its clicks.
    GetCurrentGameProfile()->m_helpDeclined = true;
    ASSERT_TRUE(In("hall"));
    // The same 3 s in which the first test must see a sparkle play.
    for (int i = 0; i < 150; ++i)
        Frame(0.02f);
    EXPECT_EQ(SparkleOf("box"), nullptr);
    EXPECT_EQ(SparkleOf("key_obj"), nullptr);
}

TEST_F(PanelEffectsGameTest, TheTakenKeyStartsItsFlightInTheFlyEffect)
{
    ASSERT_TRUE(Start("-location hall"));
    ASSERT_TRUE(In("hall"));
    cPanelEffects& effects = GetCurrentGamePanel()->GetEffects();
    cGameObject* key = Location()->FindObject("key_obj");
    ASSERT_NE(key, nullptr);
    // A reference into the key's own transform, so the centre is worked out before the click takes
    // the key.
    const cBoundingBox& bounds = key->GetTransform().m_worldBounds;
    const cVector3 centre = (bounds.m_min + bounds.m_max) * 0.5f;
    // The baseline: nothing else in the scene is pure red, and the pixels can be read, since a
    // failed read would give -1.
    EXPECT_EQ(RedPixels(), 0);

    Click(key);
    // Read straight after the click with no further frame, so that the position below is still the
    // start of the flight.
    cParticleSystem* fly = effects.GetCurrent();
    ASSERT_NE(fly, nullptr);
    const cVector3 at = fly->m_worldMatrix.GetTranslation();
    EXPECT_NEAR(at.x, centre.x, 0.01f);
    EXPECT_NEAR(at.y, centre.y, 0.01f);
    // Its first burst comes after 0.05 s.
    for (int i = 0; i < 4; ++i)
        Frame(0.02f);
    // Four frames of 0.02 s make 0.08 s, past the first burst at 0.05 s.
    EXPECT_FALSE(fly->m_particles.empty());
    EXPECT_GT(RedPixels(), 0);
    // 0.8 s after its start it is gone.
    for (int i = 0; i < 40; ++i)
        Frame(0.02f);
    // 0.08 s and another 40 frames of 0.02 s make 0.88 s, past the 0.8 s length. `fly` must not be
    // used from here on; the panel is asked instead.
    EXPECT_EQ(effects.GetCurrent(), nullptr);
    // One more frame is drawn without the effect, so the pixels read next are not those of an
    // older picture.
    Frame();
    EXPECT_EQ(RedPixels(), 0);
}

TEST_F(PanelEffectsGameTest, AScriptsLocationPlaysItsTransitionModelThenTheDefault)
{
    ASSERT_TRUE(Start("-location hall"));
    ASSERT_TRUE(In("hall"));
    // The search starts at the root because the location is replaced halfway through the wait.
    cGameObject* root = GetObjectManager()->GetRoot();
    EXPECT_EQ(root->FindDescendant("swirl"), nullptr);
    Click(Location()->FindObject("door"));
    bool swirled = false;
    ASSERT_TRUE(FramesUntil([&] {
        // The model exists only during the transition, so |= keeps a single sighting. It has to be
        // in the scene and be the fade's current effect in the same frame.
        swirled |= root->FindDescendant("swirl") != nullptr && GetScreenFade()->GetEffect() != nullptr &&
                   GetScreenFade()->GetEffect()->GetName() == "swirl";
        return Location() != nullptr && Location()->GetName() == "yard" && GetScreenFade()->IsIdle();
    }, kStep));
    EXPECT_TRUE(swirled);
    ASSERT_TRUE(In("yard"));
    EXPECT_EQ(root->FindDescendant("swirl"), nullptr);

    Click(Location()->FindObject("gate"));
    bool faded = false;
    bool swirledAgain = false;
    ASSERT_TRUE(FramesUntil([&] {
        // Counts only while the fade is running; an idle fade proves nothing about which model was
        // played.
        faded |= !GetScreenFade()->IsIdle() && GetScreenFade()->GetEffect() == GetScreenFade()->GetDefaultEffect();
        swirledAgain |= root->FindDescendant("swirl") != nullptr;
        return Location() != nullptr && Location()->GetName() == "hall" && GetScreenFade()->IsIdle();
    }, kStep));
    EXPECT_TRUE(faded);
    EXPECT_FALSE(swirledAgain);
}

TEST_F(PanelEffectsGameTest, TheSpeakersClickObjectsSparkleThroughTheDialogueManagersQueue)
{
    // The guard's one line; his window's "click" is what a press goes on with.
    WriteRoot("localization.en/strings.xml",
              "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"default\"><group name=\"default\">"
              "<phrase name=\"game_title\" text=\"Probe Title\"/><phrase name=\"l1\" text=\"Halt.\"/></group></group>"
              "</group></group></group><group name=\"dialogs\"><group name=\"hall\"><d name=\"talk\">"
              "<l name=\"guard\" text=\"Old\"/></d></group></group></s>");
    // The line's "guard" picks the speaker, whose window is the model "dialog_window_guard"
    // written below.
    WriteRoot("data/dialogs.xml", "<d><group name=\"hall\"><dialog name=\"talk\"><line name=\"guard\" text_id=\"l1\"/>"
                                  "</dialog></group></d>");
    WriteRoot("data/dialog_window_guard.rscene", "<m>" + BoxAt("click", 600, 200) +
                                                     "<object name=\"cloud\"><text name=\"text\"/></object></m>");
    WriteRoot("data/form_dialog_shadow.rscene", "<m><object name=\"shadow\"/></m>");
    // Replaces the hall script from SetUp, so it has to come before Start; "box" now opens the
    // talk instead of the close-up.
    WriteRoot("data/hall.xml", "<r><s name=\"startup\"><click><dialog result=\"box\"><item name=\"talk\"/></dialog>"
                               "</click></s></r>");
    ASSERT_TRUE(Start("-location hall"));
    ASSERT_TRUE(In("hall"));
    auto* manager = dynamic_cast<cDialogManager*>(GetGameMainForm()->GetDialogManager());
    ASSERT_NE(manager, nullptr);
    Click(Location()->FindObject("box"));
    ASSERT_TRUE(FramesUntil([manager] { return manager->GetSpeakerWindow() != nullptr; }, kStep));
    cGameObject* click = manager->GetSpeakerWindow()->FindDescendant("click");
    ASSERT_NE(click, nullptr);
    cGameObject* star = nullptr;
    bool played = false;
    for (int i = 0; i < 150 && !played; ++i) {
        Frame(0.02f);
        // Looked up again on each pass, since the queue may add the sparkle some frames after the
        // window appears.
        star = click->FindChild("active_area_star");
        played = star != nullptr && star->IsMotionPlaying("effect");
    }
    // Checked apart from `played`, so a failure tells a missing sparkle from one that never
    // played.
    ASSERT_NE(star, nullptr);
    EXPECT_TRUE(played);
}
