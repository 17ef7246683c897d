/*
 * Drives location sounds through their public calls and checks the requests that reach the sound
 * player. A test writes music and loop names into profile variables such as "loc.music", calls
 * Restore, Update or Leave, then compares the recorded requests as text lines. The fixture brings
 * up the device, sounds, recorder and profile in that order and takes the recorder, the services
 * and the device down again in TearDown. Location trees are built by linking small test objects by
 * hand, so parent and close-up behaviour needs no real location.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/sound/sound_call_recorder.h"
#include "engine/sound/sound_channel.h"
#include "game/core/location_sounds.h"
#include "tests/game/core/game_core_test_support.h"
#include "tests/support/sound_builders.h"
#include "tests/support/sound_loopback.h"

namespace {

// A list is a string of names, each closed by a bar. A row holds the list before, after adding
// "rain" and after removing it. In "wind||rain" the last name counts although no bar follows it,
// so adding changes nothing and removing leaves "wind||". In "rain|rain|" one removal takes one
// copy.
TEST(SoundListTest, MembershipIsByWholeNames)
{
    struct cCase {
        const char* before;
        const char* added;
        const char* removed;
    } cases[] = {
        {"", "rain|", ""},
        {"acidrain|", "acidrain|rain|", "acidrain|"},
        {"rain|wind|", "rain|wind|", "wind|"},
        {"wind|rain|", "wind|rain|", "wind|"},
        {"acidrain|rain|", "acidrain|rain|", "acidrain|"},
        {"rain|rain|", "rain|rain|", "rain|"},
        {"wind||rain", "wind||rain", "wind||"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.before);
        std::string list = c.before;
        AddToSoundList("rain", list);
        EXPECT_EQ(list, c.added);
        // Starts again from the original list, so the removal does not see what the addition did.
        list = c.before;
        RemoveFromSoundList("rain", list);
        EXPECT_EQ(list, c.removed);
        // An empty name is neither added nor removed, even in "wind||rain", which has an empty
        // entry.
        list = c.before;
        AddToSoundList("", list);
        RemoveFromSoundList("", list);
        EXPECT_EQ(list, c.before);
    }
    // "rain" ends the first name and begins the second, so a plain substring search would wrongly
    // find it.
    EXPECT_FALSE(IsInSoundList("rain", "acidrain|rains|"));
}

// A location tree of the test's own: a name, a parent and an open sub-location.
class cTreeSounds : public cLocationSounds {
public:
    // The parent is a borrowed pointer and must outlive this object; the tests declare parents
    // first.
    explicit cTreeSounds(std::string name, cTreeSounds* parent = nullptr)
        : cLocationSounds(nullptr)
        , m_name(std::move(name))
        , m_parent(parent)
    {
    }
    // Set after construction, because a child needs its parent's address before the parent can
    // point back. Also borrowed.
    cTreeSounds* m_open = nullptr;

protected:
    // The name is the prefix of the location's variables: "loc" reads "loc.music" and
    // "loc.loop_sounds".
    std::string GetLocationName() const override { return m_name; }
    cLocationSounds* GetParentSounds() const override { return m_parent; }
    cLocationSounds* GetOpenSubLocationSounds() const override { return m_open; }

private:
    std::string m_name;
    cTreeSounds* m_parent;
};

// Short silent sounds on the loopback device (or, for a real-player case, openal-soft's null
// device), every request recorded, and a current game profile.
class LocationSoundsTest : public cGameCoreTest {
protected:
    void SetUp() override
    {
        cGameCoreTest::SetUp();
        // Read here, so a derived fixture has to clear the flag before it calls this SetUp.
        if (m_loopback)
            m_device.emplace();
        for (const char* name : {"theme", "close_up_theme", "deep_theme", "rain", "wind", "acidrain", "bird", "frog"}) {
            sound_builder::cFmt fmt;
            // Dividing first keeps the byte count a multiple of 4: a rate of 44100 gives 4410 * 4
            // = 17640 bytes.
            m_soundResources.push_back(RegisterSoundBytes(name, sound_builder::Wav(fmt, std::string(fmt.rate / 10 * 4, '\0'))));
        }
        GetSoundPlayer()->SetCallListener(&m_calls);
        GetProfileManager()->Init(CreateGameProfile, nullptr, 12, 1);
        GetProfileManager()->CreateProfile(L"Anna");
        GetProfileManager()->SelectProfile(L"Anna");
        // Variables and global loops live in the profile; a fatal failure here keeps the test body
        // from running without one.
        ASSERT_NE(Profile(), nullptr);
    }
    void TearDown() override
    {
        // The player holds the address of m_calls, so it is detached while that member still
        // exists.
        if (cSoundPlayer::IsCreated())
            GetSoundPlayer()->SetCallListener(nullptr);
        DestroySoundServices(m_soundResources);
        m_device.reset();
        cGameCoreTest::TearDown();
    }

    static cGameProfile* Profile() { return GetCurrentGameProfile(); }
    // Returns a reference, so tests assign through it as well as read. It dereferences the profile
    // unchecked and cannot be used once the profile is gone.
    static std::string& Variable(const std::string& name) { return Profile()->GetVariable(name); }
    static cResourceHandle Sound(const std::string& name)
    {
        cResourceHandle sound;
        sound.AssignSoundString(name);
        return sound;
    }
    static bool Playing(const std::string& name) { return GetSoundPlayer()->IsSoundPlaying(Sound(name)); }
    // The requests since the last call, one line each.
    std::vector<std::string> Take()
    {
        std::vector<std::string> lines = m_calls.Lines();
        m_calls.Clear();
        return lines;
    }
    // A looped effect already running.
    void Loop(const std::string& name)
    {
        GetSoundPlayer()->PlaySound(Sound(name), true, 0.0f, 1.0f);
        // Drops the request just made, so the next Take shows what the location itself asked for.
        m_calls.Clear();
    }

    bool m_loopback = true;
    // Optional so that the device opens in SetUp and closes in TearDown, after the sound services,
    // instead of following the fixture's own lifetime.
    std::optional<cLoopbackSound> m_device;
    std::vector<std::unique_ptr<cSoundResource>> m_soundResources;
    cSoundCallRecorder m_calls;
};

TEST_F(LocationSoundsTest, RandomSoundsWaitForRestoreAndTheirCountdown)
{
    SeedRandom(7);
    cTreeSounds sounds("loc");
    sounds.SetRandomPeriod(10.0f);
    sounds.AddRandomSound("bird", 1.0f);
    sounds.Update(1.0f);
    EXPECT_TRUE(Take().empty()) << "before the first Restore";

    sounds.Restore();
    // Discards what Restore requested; the next check then covers the update alone.
    Take();
    sounds.Update(0.0f); // exactly 0 waits
    EXPECT_TRUE(Take().empty());
    sounds.Update(0.01f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"PlaySound bird loop 0 time 0.5 volume 1"}));
    // The restarted countdown lies within a fifth of the period: 10 * 0.8 = 8 up to 10 * 1.2 = 12.
    EXPECT_GE(sounds.GetCountdown(), 8.0f);
    EXPECT_LE(sounds.GetCountdown(), 12.0f);

    Variable("global.__sys_sound_stopped") = "true";
    // 100 s is far beyond the longest countdown of 12, so silence here comes from the suspend
    // variable and not from waiting.
    sounds.Update(100.0f);
    EXPECT_TRUE(Take().empty()) << "while suspended";
}

TEST_F(LocationSoundsTest, RandomPicksFollowTheWeights)
{
    SeedRandom(11);
    cTreeSounds sounds("loc");
    sounds.SetRandomPeriod(0.0f); // the countdown restarts at 0
    for (const char* name : {"bird", "frog", "rain"})
        sounds.AddRandomSound(name, 2.0f);
    sounds.Restore();
    std::set<std::string> played;
    // With the countdown restarting at 0, a step of 0.01 takes it below 0, so one pass is one
    // pick.
    for (int i = 0; i < 60; ++i) {
        m_calls.Clear();
        sounds.Update(0.01f);
        for (const cSoundCall& call : m_calls.Calls())
            if (call.m_kind == cSoundCall::kPlaySound) {
                played.insert(call.m_sound);
                GetSoundPlayer()->StopSound(Sound(call.m_sound), 0.0f);
            }
        GetSoundPlayer()->Update();
    }
    EXPECT_EQ(played, (std::set<std::string>{"bird", "frog", "rain"})) << "equal weights: every sound a candidate";

    // A weight never above the threshold of a heavier neighbour is never picked.
    cTreeSounds weighted("other");
    weighted.SetRandomPeriod(0.0f);
    weighted.AddRandomSound("wind", 0.0f);
    weighted.AddRandomSound("acidrain", 1.0f);
    weighted.Restore();
    for (int i = 0; i < 30; ++i) {
        m_calls.Clear();
        weighted.Update(0.01f);
        EXPECT_EQ(m_calls.Count(cSoundCall::kPlaySound, "wind"), 0u);
        // Stopped without a fade, so the next pass finds the sound free; a pick still playing
        // would make no request and prove nothing.
        GetSoundPlayer()->StopSound(Sound("acidrain"), 0.0f);
        GetSoundPlayer()->Update();
    }
}

TEST_F(LocationSoundsTest, APickStillPlayingPlaysNothingAndTheNextUpdatePicksAgain)
{
    cTreeSounds sounds("loc");
    sounds.AddRandomSound("bird", 1.0f);
    sounds.Restore();
    sounds.Update(0.01f);
    ASSERT_TRUE(Playing("bird"));
    Take();
    sounds.Update(0.01f);
    EXPECT_TRUE(Take().empty());
    // Nothing was played, so the countdown was not restarted and stays below 0.
    EXPECT_LT(sounds.GetCountdown(), 0.0f);
    GetSoundPlayer()->StopSound(Sound("bird"), 0.0f);
    Take();
    // A step of 0 is enough here because the countdown is already negative; at exactly 0 it would
    // still wait.
    sounds.Update(0.0f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"PlaySound bird loop 0 time 0.5 volume 1"}));
}

// "rain" is listed but already running, so Restore makes no request for it. The rest come in a
// fixed order: music, the location's own loops, then the profile's global loops.
TEST_F(LocationSoundsTest, RestorePlaysTheMusicAndTheLoopsThatAreNotRunning)
{
    Variable("loc.music") = "theme";
    Variable("loc.loop_sounds") = "rain|acidrain|";
    Profile()->m_loopedSounds = {"wind"};
    Loop("rain");
    cTreeSounds sounds("loc");
    sounds.Restore();
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "PlayMusic theme loop 1 time 1 volume 1",
                          "PlaySound acidrain loop 1 time 1 volume 1",
                          "PlaySound wind loop 1 time 1 volume 1",
                      }));
    EXPECT_TRUE(sounds.IsActive());

    // Leaving a top-level location: global loops over 1 s, listed ones over 3 s.
    sounds.Leave();
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "StopSound wind loop 0 time 1 volume 0",
                          "StopSound rain loop 0 time 3 volume 0",
                          "StopSound acidrain loop 0 time 3 volume 0",
                      }));
}

TEST_F(LocationSoundsTest, SuspendedMusicOnlyFadesOutUntilResumed)
{
    Variable("loc.music") = "theme";
    Variable("global.__sys_music_stopped") = "true";
    cTreeSounds sounds("loc");
    sounds.Restore();
    // The gap after FadeOutMusic is an empty sound name. The music variable keeps "theme", which
    // is how ResumeMusic knows what to switch to.
    EXPECT_EQ(Take(), (std::vector<std::string>{"FadeOutMusic  loop 0 time 1 volume 0"}));
    EXPECT_EQ(Variable("loc.music"), "theme");
    EXPECT_TRUE(sounds.IsMusicSuspended());

    sounds.ResumeMusic();
    EXPECT_EQ(Take(), (std::vector<std::string>{"SwitchToMusic theme loop 1 time 1 volume 1"}));
    EXPECT_EQ(Variable("global.__sys_music_stopped"), "false");

    // The switch reads exactly "true".
    Variable("global.__sys_music_stopped") = "True";
    EXPECT_FALSE(sounds.IsMusicSuspended());
}

TEST_F(LocationSoundsTest, CloseUpsTakeAndGiveBackTheMusic)
{
    Variable("loc.music") = "theme";
    Variable("close_up.music") = "close_up_theme";
    Variable("deep.music") = "deep_theme";
    cTreeSounds location("loc");
    cTreeSounds closeUp("close_up", &location);
    cTreeSounds deep("deep", &closeUp);
    // Restore follows these links downwards: one call on the location also activates both
    // close-ups, and the deepest one asks for its music last.
    location.m_open = &closeUp;
    closeUp.m_open = &deep;
    location.Restore();
    EXPECT_EQ(m_calls.Count(cSoundCall::kPlayMusic), 3u);
    ASSERT_FALSE(m_calls.Calls().empty());
    EXPECT_EQ(m_calls.Calls().back().m_sound, "deep_theme");
    EXPECT_TRUE(deep.IsActive());
    Take();

    // Leaving hands the music back one level, to the direct parent, and not to the top location.
    deep.Leave();
    EXPECT_EQ(Take(), (std::vector<std::string>{"PlayMusic close_up_theme loop 1 time 1 volume 1"}));
    // A close-up leaves the global loops alone.
    Profile()->m_loopedSounds = {"wind"};
    // The loop has to be really running, since a sound that is not playing gets no stop request
    // whatever Leave does.
    Loop("wind");
    closeUp.Leave();
    EXPECT_EQ(Take(), (std::vector<std::string>{"PlayMusic theme loop 1 time 1 volume 1"}));
}

TEST_F(LocationSoundsTest, LoopSoundsAreListedStoppedAndForgotten)
{
    cTreeSounds sounds("loc");
    sounds.StartLoopSound("rain", true, false);
    // A repeated start neither lists the name twice nor sends a second request.
    sounds.StartLoopSound("rain", true, false);
    EXPECT_EQ(Variable("loc.loop_sounds"), "rain|");
    EXPECT_EQ(Take(), (std::vector<std::string>{"PlaySound rain loop 1 time 0 volume 1"}));
    // With false as the second argument the sound plays once and is not listed, so a later Restore
    // has nothing to bring back.
    sounds.StartLoopSound("bird", false, false);
    EXPECT_EQ(Variable("loc.loop_sounds"), "rain|");
    EXPECT_EQ(Take(), (std::vector<std::string>{"PlaySound bird loop 0 time 0 volume 1"}));

    Variable("loc.loop_sounds") = "acidrain|rain|";
    // One stop removes one entry: the first "rain" goes, the second stays behind "wind". The
    // location's own list loses its "rain" in the same call.
    Profile()->m_loopedSounds = {"rain", "wind", "rain"};
    sounds.StopLoopSound("rain", true);
    EXPECT_EQ(Variable("loc.loop_sounds"), "acidrain|");
    EXPECT_EQ(Profile()->m_loopedSounds, (std::vector<std::string>{"wind", "rain"}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"StopSound rain loop 0 time 1 volume 0"}));

    Loop("wind");
    // The second argument chooses the fade: true gave 1 s above, false stops at once.
    sounds.StopLoopSound("wind", false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"StopSound wind loop 0 time 0 volume 0"}));
    sounds.StopLoopSound("frog", true); // not playing: nothing to stop
    EXPECT_TRUE(Take().empty());
}

TEST_F(LocationSoundsTest, SuspendingLoopSoundsKeepsTheListsForTheResume)
{
    Variable("loc.loop_sounds") = "rain|";
    Profile()->m_loopedSounds = {"wind"};
    cTreeSounds sounds("loc");
    sounds.AddRandomSound("bird", 1.0f);
    sounds.Restore();
    // Starts a random sound, which is in neither list, to show that suspending stops those as
    // well.
    sounds.Update(0.01f);
    ASSERT_TRUE(Playing("bird"));
    Take();

    sounds.SuspendLoopSounds();
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "StopSound rain loop 0 time 3 volume 0",
                          "StopSound wind loop 0 time 1 volume 0",
                          "StopSound bird loop 0 time 1 volume 0",
                      }));
    // The state is kept as text in a "global." variable, the same one that silences Update.
    EXPECT_EQ(Variable("global.__sys_sound_stopped"), "true");
    EXPECT_FALSE(sounds.IsActive());
    EXPECT_EQ(Variable("loc.loop_sounds"), "rain|");
    EXPECT_EQ(Profile()->m_loopedSounds, (std::vector<std::string>{"wind"}));

    // Still fading out: the listed loop restarts without a test, the global one does not.
    sounds.ResumeLoopSounds();
    EXPECT_EQ(Take(), (std::vector<std::string>{"PlaySound rain loop 1 time 1 volume 1"}));
    EXPECT_EQ(Variable("global.__sys_sound_stopped"), "false");
    EXPECT_TRUE(sounds.IsActive());
    // The countdown is back at 0, so the next step above 0 may play a random sound.
    EXPECT_EQ(sounds.GetCountdown(), 0.0f);
}

TEST_F(LocationSoundsTest, UnknownNamesAndNoProfileChangeNothing)
{
    cTreeSounds sounds("loc");
    sounds.StartLoopSound("no_such_sound", true, false);
    // The name is listed before it is known to exist; the player simply gets no effect from it.
    EXPECT_EQ(Variable("loc.loop_sounds"), "no_such_sound|");
    EXPECT_TRUE(GetSoundPlayer()->GetEffects().empty());

    // From here on the location runs without a profile, so Variable and Profile()-> must not be
    // used in the rest of the test.
    SingletoneBase::Destroy(GetProfileManager());
    ASSERT_EQ(GetCurrentGameProfile(), nullptr);
    sounds.SetMusic("theme");
    sounds.StartLoopSound("rain", true, false);
    sounds.Restore();
    sounds.Leave();
    EXPECT_EQ(GetSoundPlayer()->GetMusicStack().size(), 1u);
}

class LocationSoundsOnTheDeviceTest : public LocationSoundsTest {
protected:
    void SetUp() override
    {
        // Must come before the base SetUp, which reads the flag to decide whether to open the
        // loopback device.
        m_loopback = false;
        LocationSoundsTest::SetUp();
    }
};

TEST_F(LocationSoundsOnTheDeviceTest, ReEnteringKeepsTheMusicChannel)
{
    Variable("loc.music") = "theme";
    cTreeSounds sounds("loc");
    sounds.Restore();
    // Fatal because the next line indexes the first entry.
    ASSERT_EQ(GetSoundPlayer()->GetMusicStack().size(), 1u);
    cSoundChannel* channel = GetSoundPlayer()->GetMusicStack()[0].m_channel;
    sounds.Leave();
    sounds.Restore();
    GetSoundPlayer()->Update();
    ASSERT_EQ(GetSoundPlayer()->GetMusicStack().size(), 1u);
    // The same channel address shows that entering again carried the running music on and did not
    // start it afresh on a new channel.
    EXPECT_EQ(GetSoundPlayer()->GetMusicStack()[0].m_channel, channel);
    EXPECT_TRUE(channel->IsPlaying());
}

} // namespace
