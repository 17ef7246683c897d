// "music", "sound" and "sound_effects" on a running game: the switches they write, the calls the
// sound player gets, the lists of looped sounds of the script's and the current location, the
// wait for a one-shot sound, the random ambience, and the names that resolve to nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/location_sounds.h"
#include "tests/game/core/game_commands_test_support.h"

namespace {

// The tests write a script as text, open it, run one handler by name and compare the lines
// recorded by the sound double. Looped sounds are followed through each location's "loop_sounds"
// variable, a plain string that tests may also write directly to set up a state.
class SoundCommandsTest : public cGameCommandsTest {
protected:
    // Handlers of loc_a's script, each named as the commands' items say.
    static std::string Handlers(const std::vector<std::pair<std::string, std::string>>& handlers,
                                const std::string& startup = "<s name=\"startup\"/>")
    {
        // The startup part comes first and the handlers follow in the order given, which matters
        // where commands attach in document order and the last one wins.
        std::string script = "<r>" + startup;
        for (const auto& [name, body] : handlers)
            script += "<h name=\"" + name + "\">" + body + "</h>";
        return script + "</r>";
    }
    static std::string Sound(const std::string& items) { return "<sound>" + items + "</sound>"; }
    static std::string Item(const std::string& name, const std::string& arg = std::string())
    {
        // An empty argument leaves the attribute out altogether, so Item("fade") has only a name.
        // An attribute that is present but empty cannot be written this way.
        return "<item name=\"" + name + "\"" + (arg.empty() ? std::string() : " arg=\"" + arg + "\"") + "/>";
    }
    std::vector<std::string> Without(cSoundCall::eKind kind) const
    {
        std::vector<std::string> lines;
        for (const cSoundCall& call : m_sounds.Calls())
            if (call.m_kind != kind)
                lines.push_back(cSoundCallRecorder::Line(call));
        return lines;
    }
};

}  // namespace

TEST_F(SoundCommandsTest, MusicSuspendsAndResumesTheLocationsMusic)
{
    cLocationForm* locA = Open(Handlers({{"suspend", "<music>" + Item("suspend") + "</music>"},
                                         {"resume", "<music>" + Item("resume") + "</music>"}}));
    ASSERT_NE(locA, nullptr);
    // The variable is written by hand, then Silence() leaves the recorder empty, so the lines
    // compared below come from the handler alone.
    Variable("loc_a.music") = "theme";
    Silence();
    Run(locA, "suspend");
    EXPECT_EQ(Variable("global.__sys_music_stopped"), "true");
    // The fade names no sound, hence the two spaces after the call's name.
    EXPECT_EQ(m_sounds.Lines(), (std::vector<std::string>{"FadeOutMusic  loop 0 time 1 volume 0"}));
    Silence();
    Run(locA, "resume");
    EXPECT_EQ(Variable("global.__sys_music_stopped"), "false");
    // The handler names no music: "theme" is read back from loc_a.music, which the suspend left as
    // it was.
    EXPECT_EQ(m_sounds.Lines(), (std::vector<std::string>{"SwitchToMusic theme loop 1 time 1 volume 1"}));
}

TEST_F(SoundCommandsTest, LoopsAreListedAndStartedOncePlaysAreNot)
{
    cLocationForm* locA = Open(Handlers({{"fade_loop", Sound(Item("fade") + Item("loop", "rain"))},
                                         {"loop", Sound(Item("loop", "wind"))},
                                         {"play", Sound(Item("play", "owl"))}}));
    ASSERT_NE(locA, nullptr);
    Silence();
    Run(locA, "fade_loop");
    // Every entry of the list ends with "|", the last one too.
    EXPECT_EQ(Variable("loc_a.loop_sounds"), "rain|");
    EXPECT_EQ(m_sounds.Lines(), (std::vector<std::string>{"PlaySound rain loop 1 time 1 volume 1"}));
    // "rain" is already listed, so the second run starts nothing and the count stays at 1.
    Run(locA, "fade_loop");
    EXPECT_EQ(m_sounds.Count(cSoundCall::kPlaySound), 1u);
    Silence();
    Run(locA, "loop");
    // Without a "fade" item before it the loop starts with time 0, where "rain" got time 1.
    EXPECT_EQ(m_sounds.Lines(), (std::vector<std::string>{"PlaySound wind loop 1 time 0 volume 1"}));
    Silence();
    Run(locA, "play");
    EXPECT_EQ(m_sounds.Lines(), (std::vector<std::string>{"PlaySound owl loop 0 time 0 volume 1"}));
    // "owl" was played once and is not listed; the loops stand in the order in which they were
    // started.
    EXPECT_EQ(Variable("loc_a.loop_sounds"), "rain|wind|");
}

TEST_F(SoundCommandsTest, StopsReachBothLocationsAndGlobalLoopsListInTheCurrentOne)
{
    // This script belongs to the close-up. Its handlers run there, while the loops they act on
    // were started by loc_a.
    const std::string closeUp = Handlers({{"stop", Sound(Item("fade") + Item("stop", "rain"))},
                                          {"halt", Sound(Item("halt", "wind"))},
                                          {"global", Sound(Item("loop_global", "owl"))}});
    cLocationForm* locA = Open(Handlers({{"loops", Sound(Item("loop", "rain") + Item("loop", "wind"))}},
                                        "<s name=\"startup\"><click><sublocation result=\"box\">" + Item("loc_a_cu") +
                                            "</sublocation></click></s>"),
                               closeUp);
    ASSERT_NE(locA, nullptr);
    cLocationForm* cu = CloseUp(locA);
    ASSERT_NE(cu, nullptr);
    Run(locA, "loops");
    // The close-up never started these loops. Its list is filled by hand so that a stop has an
    // entry to remove in both locations.
    Variable("loc_a_cu.loop_sounds") = "rain|wind|";
    m_sounds.Clear();
    Run(cu, "stop");
    // Taking "rain" out of "rain|wind|" leaves "wind|" in either list, although only the
    // close-up's handler ran.
    EXPECT_EQ(Variable("loc_a.loop_sounds"), "wind|");
    EXPECT_EQ(Variable("loc_a_cu.loop_sounds"), "wind|");
    ASSERT_FALSE(Calls(cSoundCall::kStopSound).empty());
    // Only the first stop is compared, so the test does not fix how many calls are made for the
    // two lists. The time of 1 comes from the "fade" item ahead of the stop.
    EXPECT_EQ(Calls(cSoundCall::kStopSound).front(), "StopSound rain loop 0 time 1 volume 0");
    m_sounds.Clear();
    Run(cu, "halt");
    EXPECT_EQ(Variable("loc_a.loop_sounds"), "");
    EXPECT_EQ(Variable("loc_a_cu.loop_sounds"), "");
    // An action of unknown name is logged and then acts as a stop without a fade: "wind" leaves
    // both lists, and the player gets a single call with time 0.
    EXPECT_EQ(m_sounds.Lines(), (std::vector<std::string>{"StopSound wind loop 0 time 0 volume 0"}));
    EXPECT_EQ(LogCount("<sound> action \"halt\" is none of"), 1u);

    Run(cu, "global");
    // The close-up ran the handler, but the global loop is entered in the list of loc_a, the
    // current location, and the close-up's own list stays empty.
    EXPECT_EQ(Variable("loc_a.loop_sounds"), "owl|");
    EXPECT_EQ(Variable("loc_a_cu.loop_sounds"), "");
}

TEST_F(SoundCommandsTest, SuspendAndRestartAllWalkTheCurrentLocationThenItsOpenCloseUp)
{
    const std::string loops = Handlers({{"suspend", Sound(Item("suspend_all"))}, {"restart", Sound(Item("restart_all"))}},
                                       "<s name=\"startup\"><click><sublocation result=\"box\">" + Item("loc_a_cu") +
                                           "</sublocation></click></s>");
    cLocationForm* locA = Open(loops);
    ASSERT_NE(locA, nullptr);
    // The close-up has to be open before the handlers run, because the walk goes on to the open
    // one.
    ClickFrame(locA, "box");
    ASSERT_NE(locA->GetSubLocations()->GetOpen(), nullptr);
    // Each location lists a different loop, so the order of the recorded calls shows which
    // location was walked first.
    Variable("loc_a.loop_sounds") = "rain|";
    Variable("loc_a_cu.loop_sounds") = "wind|";
    Run(locA, "restart");
    EXPECT_EQ(Calls(cSoundCall::kPlaySound).size(), 3u);  // the window, then the two loops
    m_sounds.Clear();
    Run(locA, "suspend");
    // loc_a's "rain" comes before the close-up's "wind", both with time 3.
    EXPECT_EQ(Calls(cSoundCall::kStopSound),
              (std::vector<std::string>{"StopSound rain loop 0 time 3 volume 0", "StopSound wind loop 0 time 3 volume 0"}));
    EXPECT_EQ(Variable("global.__sys_sound_stopped"), "true");
    m_sounds.Clear();
    Run(locA, "restart");
    // The suspend stopped the sounds but kept both lists, so the restart finds the same two names
    // again, in the same order and now with time 1.
    EXPECT_EQ(Calls(cSoundCall::kPlaySound),
              (std::vector<std::string>{"PlaySound rain loop 1 time 1 volume 1", "PlaySound wind loop 1 time 1 volume 1"}));
    EXPECT_EQ(Variable("global.__sys_sound_stopped"), "false");
}

TEST_F(SoundCommandsTest, BetweenLocationsSuspendAndRestartAllDoNothing)
{
    // The script has to be in place before LoadScenario() is called on the form built by hand
    // below.
    AddScript("loc_a", Handlers({{"suspend", Sound(Item("suspend_all"))}}));
    // A game screen without a current location, and a location form outside its slot.
    GetCurrentGameProfile()->SetCurrentLocation("");
    m_game = new GameMainForm("game_main_form", GetObjectManager()->GetDefaultCamera());
    GameMainForm::Publish(m_game);
    ASSERT_EQ(m_game->GetLocation(), nullptr);
    // The game is the form's parent but does not hold it as its location, so GetLocation() stays
    // null while the handler runs.
    auto* loose = new cLocationForm("loc_a", m_game);
    ASSERT_TRUE(loose->LoadScenario());
    // A loop is listed, so the empty recorder below shows that the command was skipped and not
    // that there was nothing to stop.
    Variable("loc_a.loop_sounds") = "rain|";
    Silence();
    Run(loose, "suspend");
    EXPECT_TRUE(m_sounds.Lines().empty());
    // The switch was never written: an empty value, not "false".
    EXPECT_EQ(Variable("global.__sys_sound_stopped"), "");
    delete loose;
}

TEST_F(SoundCommandsTest, AOneShotHoldsATimelessDelayBelowUntilItHasEnded)
{
    cLocationForm* locA = Open(
        "<r><s name=\"startup\"><click><sound result=\"door\">" + Item("play", "owl") +
        "<delay><item name=\"0\"/><set_variables><item name=\"loc_a.after\" arg=\"1\"/></set_variables></delay>"
        "</sound></click></s></r>");
    ASSERT_NE(locA, nullptr);
    ClickFrame(locA, "door");
    // The sound clock stands still in these frames, so "owl" has not ended and the delay of 0
    // keeps waiting however many frames pass.
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(Variable("loc_a.after"), "");
    // The loopback clock moves only here: well past the sound's 45 ms.
    m_device.Advance(0.5);
    // One frame after the clock has moved is enough to release the delay and run its children.
    Frame();
    EXPECT_EQ(Variable("loc_a.after"), "1");
}

TEST_F(SoundCommandsTest, SoundEffectsSetThePeriodAndWeightsWhenTheScriptAttaches)
{
    // The first item is the period, 60; the others are sounds whose argument is the weight. "owl"
    // has no argument and gets weight 1.
    cLocationForm* locA = Open("<r><s name=\"startup\"><click><sublocation result=\"box\">" + Item("loc_a_cu") +
                                   "</sublocation></click></s><h name=\"ambience\"><sound_effects>" + Item("60") +
                                   Item("wind", "2") + Item("owl") + "</sound_effects></h></r>",
                               "<r><s name=\"startup\"/><h name=\"ambience\"><sound_effects/></h></r>");
    ASSERT_NE(locA, nullptr);
    // No handler is run here: opening the location is enough to set the period and the sounds.
    const cLocationSounds* sounds = locA->GetSounds();
    EXPECT_FLOAT_EQ(sounds->GetRandomPeriod(), 60.0f);
    ASSERT_EQ(sounds->GetRandomSounds().size(), 2u);
    EXPECT_EQ(sounds->GetRandomSounds()[0].m_sound->GetName(), "wind");
    EXPECT_FLOAT_EQ(sounds->GetRandomSounds()[0].m_weight, 2.0f);
    EXPECT_EQ(sounds->GetRandomSounds()[1].m_sound->GetName(), "owl");
    EXPECT_FLOAT_EQ(sounds->GetRandomSounds()[1].m_weight, 1.0f);
    // Without items: the default period and no sounds.
    ASSERT_NE(CloseUp(locA), nullptr);
    EXPECT_FLOAT_EQ(CloseUp(locA)->GetSounds()->GetRandomPeriod(), 180.0f);
    EXPECT_TRUE(CloseUp(locA)->GetSounds()->GetRandomSounds().empty());
    // The close-up's empty command is accepted as well and logs no warning.
    EXPECT_EQ(LogCount("<sound_effects>"), 0u);
}

TEST_F(SoundCommandsTest, NamesThatResolveToNothingWarnOnceAtLoad)
{
    // The log lines counted below come from loading alone, as no handler has run by then.
    cLocationForm* locA = Open(Handlers({
        {"missing", Sound(Item("play", "nothing") + Item("stop", "nothing") + Item("loop", "absent") + Item("suspend_all"))},
        {"music", "<music>" + Item("louder") + "</music>"},
        {"letters", "<sound_effects>" + Item("soon") + "</sound_effects>"},
        {"negative", "<sound_effects>" + Item("-5") + Item("wind", "-2") + "</sound_effects>"},
    }));
    ASSERT_NE(locA, nullptr);
    // Both "play" and "stop" name this sound within one command, yet it is reported once.
    EXPECT_EQ(LogCount("<sound> names the sound \"nothing\", which does not exist"), 1u);
    EXPECT_EQ(LogCount("<sound> names the sound \"absent\", which does not exist"), 1u);
    EXPECT_EQ(LogCount("<music> \"louder\" is neither \"suspend\" nor \"resume\""), 1u);
    EXPECT_EQ(LogCount("<sound_effects> period \"soon\" is no number"), 1u);
    // A negative period is reported in the same words as one made of letters.
    EXPECT_EQ(LogCount("<sound_effects> period \"-5\" is no number"), 1u);
    EXPECT_EQ(LogCount("<sound_effects> weight -2 of \"wind\" is below 0"), 1u);
    // The two "sound_effects" attached in document order: the last period is kept as read.
    EXPECT_FLOAT_EQ(locA->GetSounds()->GetRandomPeriod(), -5.0f);
    ASSERT_EQ(locA->GetSounds()->GetRandomSounds().size(), 1u);
    // The weight of -2 is raised to 0 and the sound stays in the list instead of being dropped.
    EXPECT_FLOAT_EQ(locA->GetSounds()->GetRandomSounds()[0].m_weight, 0.0f);

    // At run they are skipped.
    Silence();
    // The handler also holds "suspend_all", but no loop is listed, so that gives no stop call
    // either.
    Run(locA, "missing");
    Run(locA, "music");
    EXPECT_EQ(Calls(cSoundCall::kPlaySound), std::vector<std::string>{});
    EXPECT_EQ(Calls(cSoundCall::kStopSound), std::vector<std::string>{});
}
