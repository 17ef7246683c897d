// The location journal: recording and applying, compaction, the recorded flags, and a replay on a
// fresh build of the same scene.
#include "tests/game/core/game_core_test_support.h"

#include <cmath>

#include "engine/objects/game_button.h"
#include "engine/objects/magic_emitter.h"
#include "engine/render/gscene.h"
#include "engine/render/motion_player.h"
#include "game/core/record_io.h"
#include "game/core/scene_helpers.h"
#include "tests/engine/objects/object_test_support.h"
#include "tests/engine/render/gscene_test_support.h"
#include "tests/game/core/object_probes.h"

namespace {

// The probe emitters' state as four bytes.
class cProbeStates : public cEmitterStateHost {
public:
    // Saving and loading must move the same amount, one 32-bit value, or the reader would lose its
    // place. The cast in both methods is valid only while the emitters handed in are cEmitterProbe
    // objects, which the replay fixture ensures by registering that type for "magic_emitter".
    void SaveState(cGameObject* emitter, cMemoryStream& out) override
    {
        cStream::WriteInt32(out, static_cast<int32_t>(static_cast<cEmitterProbe*>(emitter)->m_state));
    }
    void LoadState(cGameObject* emitter, cMemoryStream& in) override
    {
        cStream::ReadUInt32(in, static_cast<cEmitterProbe*>(emitter)->m_state);
    }
};

std::vector<std::string> Describe(const LocationFormProfile& record)
{
    return JournalLines(record);
}

class JournalTest : public cGameCoreTest {
protected:
    void SetUp() override
    {
        cGameCoreTest::SetUp();
        m_root = std::make_unique<cGameObject>("hall", nullptr);
        m_door = new cGameObject("door", m_root.get());
        m_knob = new cGameObject("knob", m_door);
        m_button = new cGameButton("btn", m_root.get());
        // Starts disabled so that a later enabling command has a visible effect.
        m_button->SetEnabled(false);
    }
    void TearDown() override
    {
        // The tree goes before the base teardown, which destroys the singletons.
        m_root.reset();
        cGameCoreTest::TearDown();
    }

    std::unique_ptr<cGameObject> m_root;
    cGameObject* m_door = nullptr;
    cGameObject* m_knob = nullptr;
    cGameObject* m_button = nullptr;
    // Starts unbound: until a test calls SetLocation, commands are only recorded and touch no
    // object.
    LocationFormProfile m_record;
};

} // namespace

TEST_F(JournalTest, CompactionRunsEachTimeTheJournalHasDoubled)
{
    std::vector<uint32_t> compactedAt;
    for (int i = 0; i < 15; ++i) {
        // Compaction notes the size it leaves behind, so a change in this value reveals that it
        // ran.
        const uint32_t before = m_record.m_compactedSize;
        m_record.Record(kJournalVisible, "door", i % 2 ? "true" : "false", "");
        if (m_record.m_compactedSize != before || i == 0)
            compactedAt.push_back(static_cast<uint32_t>(m_record.m_commands.size()));
    }
    // A command triggers compaction when the journal has grown past twice the size left by the
    // previous one: 1 > 0, 3 > 2, 7 > 6 and 15 > 14. As no visibility command is dropped, the size
    // left is the full size each time.
    EXPECT_EQ(compactedAt, (std::vector<uint32_t>{1, 3, 7, 15}));
    EXPECT_EQ(m_record.m_commands.size(), 15u);  // visibilities all stay
}

TEST_F(JournalTest, CompactionKeepsTheNewestOfEachAnimationAlphaColourAndEnabled)
{
    // A command is stamped with the elapsed time when it is recorded, which is how the two "open"
    // entries can be told apart.
    m_record.m_elapsed = 1.0f;
    m_record.Record(kJournalPlay, "door", "open", "");
    m_record.m_elapsed = 2.0f;
    m_record.Record(kJournalPlay, "door", "open", "");
    m_record.Record(kJournalPlay, "door", "close", "");  // size 3: compacted
    EXPECT_EQ(Describe(m_record), (std::vector<std::string>{"0 door open", "0 door close"}));
    // The "open" recorded at 1.0 was dropped and the one from 2.0 kept.
    EXPECT_EQ(m_record.m_commands[0].time, 2.0f);

    LocationFormProfile alphas;
    // Every time the size reaches 3 it is compacted back to the newest alpha, so it swings between
    // 1 and 2. After ten commands "9" and "10" are left, and the visibility command below makes it
    // 3, which drops "9".
    for (int i = 1; i <= 10; ++i)
        alphas.Record(kJournalAlpha, "lamp", std::to_string(i), "");
    alphas.Record(kJournalVisible, "lamp", "true", "");  // size 3 again: compacted
    EXPECT_EQ(Describe(alphas), (std::vector<std::string>{"4 lamp 10", "6 lamp true"}));

    // Kinds 1, 2 and 6 never go; 5 and 7 keep one per path.
    LocationFormProfile mixed;
    for (const int kind : {1, 2, 5, 7, 5, 7, 6, 6})
        mixed.Record(kind, "lamp", "true", "");
    mixed.Record(kJournalColour, "other", "1 1 1 1", "");  // size 9 > 2 x 3: compacted
    // The colour for "other" stays beside the lamp's, because entries replace one another only
    // when both kind and path agree.
    EXPECT_EQ(Describe(mixed), (std::vector<std::string>{"1 lamp true", "2 lamp true", "5 lamp true", "7 lamp true",
                                                         "6 lamp true", "6 lamp true", "5 other 1 1 1 1"}));
}

TEST_F(JournalTest, RecordingAppliesAtOnceAndDropsASecondParameterWithoutAFirst)
{
    // Once bound to a tree, the record applies each command to the named object as it is recorded.
    m_record.SetLocation(nullptr, m_root.get());
    m_record.Record(kJournalVisible, "door", "false", "");
    EXPECT_FALSE(m_door->IsVisible());
    // The empty first parameter ends the list, so the "true" after it is not stored either.
    m_record.Record(kJournalPlayFlagged, "door", "", "true");
    EXPECT_TRUE(m_record.m_commands.back().params.empty());
    m_record.AddBoolCommand(kJournalEnabled, "door", true);
    EXPECT_TRUE(IsClickEnabled(m_door));
    EXPECT_EQ(m_record.m_commands.back().params, std::vector<std::string>{"true"});

    // Clearing the compacted size together with the commands restarts the doubling from nothing.
    // Compaction then falls at 1, 3, 7 and so on up to 511 and 1023, and of the last two only 1023
    // is reported in the log.
    m_record.m_commands.clear();
    m_record.m_compactedSize = 0;
    for (int i = 0; i < 1023; ++i)
        m_record.Record(kJournalVisible, "door", "true", "");
    EXPECT_TRUE(m_log->Contains("commands count 1023 in location hall"));
    EXPECT_FALSE(m_log->Contains("commands count 511"));
}

TEST_F(JournalTest, RecordedFlagsColoursPathsAndButtons)
{
    m_record.SetLocation(nullptr, m_root.get());
    // With no command recorded for a path, both visible and enabled read as true.
    EXPECT_TRUE(m_record.GetRecordedVisible("door"));
    m_record.Record(kJournalVisible, "door", "false", "");
    EXPECT_FALSE(m_record.GetRecordedVisible("door"));
    // The newest entry decides, and "1" counts as true as well.
    m_record.Record(kJournalVisible, "door", "1", "");
    EXPECT_TRUE(m_record.GetRecordedVisible("door"));
    EXPECT_TRUE(m_record.GetRecordedEnabled("door"));
    m_record.Record(kJournalEnabled, "door", "false", "");
    EXPECT_FALSE(m_record.GetRecordedEnabled("door"));
    EXPECT_TRUE(m_record.GetRecordedVisible("knob"));

    m_door->GetTransform().m_color[3] = 0.7f;
    // The four numbers are alpha, red, green and blue. The 0.5 is passed over and the door keeps
    // its alpha of 0.7, since only an alpha command changes it.
    m_record.Record(kJournalColour, "door", "0.5 0.2 0.4 0.6", "");
    // Points into the live transform, so the checks after the alpha command see its effect without
    // fetching the colour again.
    const float* colour = m_door->GetTransform().m_color;
    EXPECT_FLOAT_EQ(colour[0], 0.2f);
    EXPECT_FLOAT_EQ(colour[1], 0.4f);
    EXPECT_FLOAT_EQ(colour[2], 0.6f);
    EXPECT_FLOAT_EQ(colour[3], 0.7f);
    m_record.Record(kJournalAlpha, "door", "0.25", "");
    EXPECT_FLOAT_EQ(colour[3], 0.25f);
    EXPECT_FLOAT_EQ(colour[0], 0.2f);

    // The root takes only animation commands.
    m_record.Record(kJournalAlpha, "", "0.1", "");
    m_record.Record(kJournalVisible, "", "false", "");
    EXPECT_FLOAT_EQ(m_root->GetTransform().m_color[3], 1.0f);
    EXPECT_TRUE(m_root->IsVisible());

    // Only a "button" takes the enabled flag besides click enabling.
    m_record.Record(kJournalEnabled, "btn", "true", "");
    EXPECT_TRUE(m_button->IsEnabled());
    EXPECT_TRUE(IsClickEnabled(m_button));
    m_record.Record(kJournalEnabled, "door", "false", "");
    // The false reached only the click enabling; the door is no button, so its own enabled flag is
    // untouched.
    EXPECT_TRUE(m_door->IsEnabled());

    // An alias stands for the first part of a path only.
    m_record.m_aliases["entrance"] = "door";
    m_record.m_aliases["knob"] = "btn";
    EXPECT_EQ(m_record.FindObject("entrance"), m_door);
    // The alias replaces the first part, turning this into "door.knob".
    EXPECT_EQ(m_record.FindObject("entrance.knob"), m_knob);
    // Here "knob" is the second part, so its alias to "btn" does not apply; on its own, in the
    // next line, it is the first part and leads to the button.
    EXPECT_EQ(m_record.FindObject("door.knob"), m_knob);
    EXPECT_EQ(m_record.FindObject("knob"), m_button);
    EXPECT_EQ(m_record.FindObject("door.missing"), nullptr);
    EXPECT_EQ(m_record.FindObject(""), nullptr);
    // After this no path leads to an object, although commands can still be recorded.
    m_record.Unbind();
    EXPECT_EQ(m_record.FindObject("door"), nullptr);
    m_record.Record(kJournalVisible, "door", "false", "");  // unbound: recorded only
    EXPECT_TRUE(m_door->IsVisible());
}

// ---- replay -------------------------------------------------------------------------------------

namespace {

class JournalReplayTest : public cSceneTest {
protected:
    void SetUp() override
    {
        cSceneTest::SetUp();
        // A skip in the base setup does not leave this function, so it has to return by itself.
        if (IsSkipped())
            return;
        // The types must be known before a scene is built, so that its "clip" and "magic_emitter"
        // elements become probes the tests can look into.
        GetObjectManager()->RegisterType("clip", &CreateObjectOfType<cClipObject>);
        GetObjectManager()->RegisterType("magic_emitter", &CreateObjectOfType<cEmitterProbe>);
        SetEmitterStateHost(&m_states);
        // Four keys at times 0 to 3 put x at 0, 10, 20 and 30. The "slide" added to the cart
        // covers them in 3 s, so after t seconds the cart stands at x = 10 t.
        cTrackKeys move{"move", {0, 1, 2, 3}, {}, {}, {}, {}};
        for (int i = 0; i < 4; ++i)
            move.translations.push_back({10.0f * i, 0, 0});
        m_motion = std::make_unique<cGSceneResource>("anim", MemoryLocation(MotionTrackBytes({move})));
        m_motion->Register();
        WriteScene("hall", "<m><object name=\"hall\">"
                           "<clip name=\"door\"/>"
                           "<object name=\"cart\" motion=\"anim.move\">"
                           "<add_motion name=\"slide\" first=\"0\" last=\"3\" length=\"3\"/></object>"
                           "<object name=\"lamp\"/><button name=\"btn\" enable=\"false\"/>"
                           "<object name=\"fx\"><magic_emitter name=\"sparks\"/></object>"
                           "</object></m>");
    }
    void TearDown() override
    {
        // The host is a member of this fixture, so the global pointer to it is cleared before the
        // fixture goes.
        SetEmitterStateHost(nullptr);
        // Null when SetUp returned early on a skip.
        if (m_motion)
            m_motion->Unregister();
        cSceneTest::TearDown();
    }
    static float CartX(cGameObject* root)
    {
        return root->FindChild("cart")->GetTransform().m_localMatrix.m[12];
    }
    static float DoorTime(cGameObject* root)
    {
        return static_cast<cClipObject*>(root->FindChild("door"))->m_clip.m_time;
    }

    cProbeStates m_states;
    std::unique_ptr<cGSceneResource> m_motion;
};

} // namespace

TEST_F(JournalReplayTest, AFreshBuildOfTheSceneComesBackAsItWasLeft)
{
    cGameObject* live = Build("hall");
    ASSERT_NE(live, nullptr);
    LocationFormProfile record;
    record.SetLocation(nullptr, live);
    // The game's frames: the journal's time follows the live scene's updates.
    const auto frames = [&](float seconds) {
        // Each span is split into four equal updates, and the journal's clock moves by the same
        // step as the scene, so the recorded times match the scene's age.
        for (int i = 0; i < 4; ++i) {
            live->Update(seconds / 4);
            record.AddElapsed(seconds / 4);
        }
    };
    record.Record(kJournalPlay, "door", "open", "");
    frames(0.5f);
    record.Record(kJournalPlay, "cart", "slide", "");
    frames(0.75f);
    record.Record(kJournalVisible, "lamp", "false", "");
    record.Record(kJournalEnabled, "door", "true", "");
    record.Record(kJournalEnabled, "btn", "true", "");
    // The leading 0.9 is the alpha, which a colour command does not apply; the lamp must come back
    // with alpha 1.0.
    record.Record(kJournalColour, "lamp", "0.9 0.2 0.4 0.6", "");
    frames(1.0f);
    // Set directly on the probe and not through a command, so 42 can reach the rebuilt scene only
    // by way of the saved emitter states.
    static_cast<cEmitterProbe*>(live->FindChild("fx")->FindChild("sparks"))->m_state = 42;
    record.SaveEmitterStates();
    ASSERT_EQ(record.m_emitterStates.size(), 1u);
    EXPECT_EQ(record.m_emitterStates[0].path, "fx.sparks");

    // Through the saved bytes, onto a new build of the same scene.
    cMemoryStream bytes;
    record.Write(bytes);
    // Writing leaves the position behind the last byte, and the reader has to start at the first.
    bytes.Seek(0, 0);
    LocationFormProfile loaded;
    cRecordReader reader(bytes, "");
    ASSERT_TRUE(loaded.Read(reader));
    cGameObject* rebuilt = Build("hall");
    ASSERT_NE(rebuilt, nullptr);
    // The scene's own default is off, so finding the door click-enabled later proves the replay
    // did it.
    EXPECT_FALSE(IsClickEnabled(rebuilt->FindChild("door")));
    // Binding comes first, because an unbound record finds no objects.
    loaded.SetLocation(nullptr, rebuilt);
    loaded.Replay(rebuilt);

    EXPECT_FALSE(rebuilt->FindChild("lamp")->IsVisible());
    EXPECT_TRUE(IsClickEnabled(rebuilt->FindChild("door")));
    // Makes sure the element really became a button, the type whose enabled flag a command sets.
    ASSERT_EQ(std::string(rebuilt->FindChild("btn")->GetType()), "button");
    EXPECT_TRUE(rebuilt->FindChild("btn")->IsEnabled());
    const float* colour = rebuilt->FindChild("lamp")->GetTransform().m_color;
    EXPECT_FLOAT_EQ(colour[0], 0.2f);
    EXPECT_FLOAT_EQ(colour[2], 0.6f);
    EXPECT_FLOAT_EQ(colour[3], 1.0f);
    EXPECT_NEAR(DoorTime(rebuilt), DoorTime(live), 1e-4);
    // The door had 0.5 + 0.75 + 1.0 = 2.25 s for a clip of 2 s and rests at its end. The cart
    // began 0.5 s later and is still moving: 1.75 s at 10 per second gives the 17.5 below.
    EXPECT_NEAR(DoorTime(rebuilt), 2.0f, 1e-4);
    EXPECT_NEAR(CartX(rebuilt), CartX(live), 1e-4);
    EXPECT_NEAR(CartX(live), 17.5f, 1e-3);
    EXPECT_EQ(static_cast<cEmitterProbe*>(rebuilt->FindChild("fx")->FindChild("sparks"))->m_state, 42u);

    // A journal whose times run backwards advances by nothing.
    loaded.m_commands.push_back({"cart", {"slide"}, kJournalPlay, 0.0f});
    // The added command has time 0 after commands recorded at up to 1.25, and the journal ends at
    // 0 as well. Negative gaps must count as zero, so the cart, started anew by this last "slide",
    // stays on the first key at x = 0.
    loaded.m_elapsed = 0.0f;
    cGameObject* again = Build("hall");
    loaded.SetLocation(nullptr, again);
    loaded.Replay(again);
    EXPECT_NEAR(CartX(again), 0.0f, 1e-4);
}

namespace {

// Keeps the emitter name it is given.
class cEmitterObjectProbe : public cGameObject {
public:
    cEmitterObjectProbe(const std::string& name, cGameObject* parent) : cGameObject(name, parent)
    {
        // Routes a value written to the "emitter" property into SetEmitter, where the test can
        // read it back.
        GetProperties().BindString("emitter", this, nullptr, &cEmitterObjectProbe::SetEmitter);
    }
    void SetEmitter(const std::string& name) { m_emitter = name; }
    std::string m_emitter;
};

// Carries only a name and the type "emitter". Loading and unloading succeed without doing
// anything, so a handle can refer to it without a file behind it.
class cNamedResource : public cResource {
public:
    using cResource::cResource;
    bool Load() override { return true; }
    bool Unload() override { return true; }
    const char* GetTypeName() override { return "emitter"; }
};

} // namespace

TEST_F(JournalReplayTest, TheEmitterHolderKeepsHiddenEmittersUntilItGoes)
{
    // Declared outside the inner block so that it outlives the holder and the handle that refer to
    // it.
    cNamedResource sparks("sparks", cResourceLocation());
    {
        cEmitterHolder holder;
        // A handle without a resource adds nothing.
        holder.AddEmitter(cResourceHandle());
        EXPECT_TRUE(holder.GetEmitters().empty());
        cResourceHandle handle;
        handle.AssignResource(&sparks);
        holder.AddEmitter(handle);
        ASSERT_EQ(holder.GetEmitters().size(), 1u);
        cGameObject* emitter = holder.GetEmitters()[0];
        EXPECT_EQ(std::string(emitter->GetType()), "emitter");
        EXPECT_EQ(emitter->GetName(), "emitter");
        // Without a parent no scene tree would delete the emitter, so its lifetime rests with the
        // holder.
        EXPECT_EQ(emitter->GetParent(), nullptr);
        EXPECT_FALSE(emitter->IsVisible());
        // The emitter is the resource's name (seen through a type that keeps it).
        GetObjectManager()->SetTypeCreator("emitter", &CreateObjectOfType<cEmitterObjectProbe>);
        // Only emitters created after the type was replaced are probes, so the cast below fits the
        // second entry and would be wrong for the first.
        holder.AddEmitter(handle);
        ASSERT_EQ(holder.GetEmitters().size(), 2u);
        EXPECT_EQ(static_cast<cEmitterObjectProbe*>(holder.GetEmitters()[1])->m_emitter, "sparks");
    }
}

TEST_F(JournalTest, TheParticleKitsEmittersKeepTheirStateByDefault)
{
    // No state host is set in this test, so whatever is in place by default has to supply the
    // saved state.
    RegisterMagicTypes();
    new cMagicEmitter("sparks", m_door);
    m_record.SetLocation(nullptr, m_root.get());
    m_record.SaveEmitterStates();
    ASSERT_EQ(m_record.m_emitterStates.size(), 1u);
    EXPECT_EQ(m_record.m_emitterStates[0].path, "door.sparks");
    EXPECT_FALSE(m_record.m_emitterStates[0].state.empty());
    // Replaying onto the tree the state was taken from must put it back without an error in the
    // log.
    m_record.Replay(m_root.get());
    EXPECT_TRUE(ErrorLines().empty());
}
