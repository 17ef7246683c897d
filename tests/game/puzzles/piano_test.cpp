// The piano in a working location: the keys light the melody's notes in order and a wrong key
// turns them off, the last note's "light_on" finishes it (or a skip does), the music stops once a
// visit while the piano is clickable, and the skip button shows and takes clicks after its
// "progress".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/sound/sound_player.h"
#include "game/core/pointer_support.h"
#include "game/puzzles/hc_l7_piano.h"
#include "tests/game/puzzles/puzzle_test_support.h"

namespace {

// Key n's click area spans x 100 n .. 100 n + 80, y 0 .. 80, on the keyboard; the skip button
// lies above.
const std::vector<cHitRect> kRects = {{"keyboard", 0, 0, 500, 100},
                                      {"key1", 100, 0, 180, 80},
                                      {"key2", 200, 0, 280, 80},
                                      {"key3", 300, 0, 380, 80},
                                      {"skip", 600, 300, 700, 350}};

// Notes named by their key ids, in playing order.
std::string PianoScene(const std::vector<int>& melody = {2, 1, 3})
{
    std::string parts = "<object name=\"c_keyboard\" collision=\"hits.keyboard\"/>"
                        "<button name=\"skip\" collision=\"hits.skip\" motion=\"clips.still\">" + Clip("progress", 1.0f) +
                        "</button>";
    for (int n = 1; n <= 3; ++n) {
        const std::string key = "key" + std::to_string(n);
        parts += "<object name=\"" + key + "\"/><object name=\"" + key + "_n\"/><object name=\"" + key + "_p\"/>"
                 "<object name=\"click_" + std::to_string(n) + "\" collision=\"hits." + key + "\"" +
                 At(0.0f, 0.0f, static_cast<float>(n)) + "/>";
    }
    for (size_t i = 0; i < melody.size(); ++i)
        parts += "<object name=\"note_parent_0" + std::to_string(i + 1) + "\" id=\"" + std::to_string(melody[i]) +
                 "\" selected=\"false\" motion=\"clips.still\">" + Clip("light_on", 0.5f) + Clip("light_off", 0.5f) +
                 "</object>";
    return "<hc_l7_piano name=\"piano\" click_enable=\"true\" tooltip=\"true\">" + parts + "</hc_l7_piano>";
}

const char* const kFinished = "l7.piano_finished";

class PianoTest : public cPuzzleTest {
protected:
    void SetUp() override
    {
        cPuzzleTest::SetUp();
        if (IsSkipped())
            return;
        StagePuzzle<HcL7Piano>("hc_l7_piano", kRects, {"piano_button_1", "piano_button_2", "piano_button_3"});
    }
    HcL7Piano* Open(const std::vector<int>& melody = {2, 1, 3})
    {
        m_location = OpenLocation("l7", PianoScene(melody));
        m_piano = FindPuzzle<HcL7Piano>(m_location, "piano");
        return m_piano;
    }
    // The location left and entered again, as a visit ends and the next begins.
    void Revisit()
    {
        m_location->GetLogic()->OnLocationLeave(m_location);
        m_location->GetLogic()->OnLocationEnter(m_location);
    }
    void PressKey(int n) { ClickAt(100.0f * n + 40.0f, 40.0f); }
    cGameObject* Part(const std::string& name) const { return m_piano->FindDescendant(name); }
    std::string Lit() const
    {
        std::string lit;
        for (const cObjectRef<cGameObject>& note : m_piano->GetMelody())
            lit += GetPropertyValue(note.Get()->GetProperties(), "selected") == "true" ? '*' : '-';
        return lit;
    }

    cLocationForm* m_location = nullptr;
    HcL7Piano* m_piano = nullptr;
};

TEST_F(PianoTest, TheMusicStopsOnceAVisitAndTheSkipButtonTakesClicksAfterItsProgress)
{
    ASSERT_NE(Open(), nullptr);
    SetClickEnabled(m_piano, false);
    Revisit();
    cGameObject* skip = Part("skip");
    EXPECT_FALSE(skip->IsVisible());
    EXPECT_FALSE(skip->IsEnabled());
    cResourceHandle music;
    music.AssignSound("top1");
    GetSoundPlayer()->PlayMusic(music, 0.0f, 1.0f);
    m_sounds.Clear();
    Run(0.3f);
    EXPECT_EQ(m_sounds.Count(cSoundCall::kStopMusic), 0u);  // not clickable
    EXPECT_FALSE(skip->IsVisible());

    SetClickEnabled(m_piano, true);
    Frame();
    ASSERT_EQ(m_sounds.Count(cSoundCall::kStopMusic), 1u);
    for (const cSoundCall& call : m_sounds.Calls()) {
        if (call.m_kind == cSoundCall::kStopMusic) {
            EXPECT_FLOAT_EQ(call.m_time, 1.0f);
        }
    }
    EXPECT_TRUE(skip->IsVisible());
    EXPECT_TRUE(IsObjectAnimationPlaying(skip, "progress"));
    EXPECT_FALSE(skip->IsEnabled());
    GetSoundPlayer()->PlayMusic(music, 0.0f, 1.0f);
    Run(0.5f);
    EXPECT_EQ(m_sounds.Count(cSoundCall::kStopMusic), 1u);  // once a visit
    ClickAt(650.0f, 320.0f);  // during "progress": not taken
    EXPECT_EQ(m_piano->GetProgress(), 0);
    Run(0.5f);
    EXPECT_TRUE(skip->IsEnabled());
    EXPECT_TRUE(m_piano->IsSkipAllowed());

    // A skip finishes the melody without lighting a note.
    ClickAt(650.0f, 320.0f);
    Frame();
    EXPECT_EQ(Variable(kFinished), "1");
    EXPECT_EQ(Lit(), "---");
    EXPECT_FALSE(skip->IsVisible());

    // A new visit stops the music again.
    Revisit();
    GetSoundPlayer()->PlayMusic(music, 0.0f, 1.0f);
    Frame();
    EXPECT_EQ(m_sounds.Count(cSoundCall::kStopMusic), 2u);
}

TEST_F(PianoTest, APianoStopsTheMusicOnlyOnceItsLocationIsEntered)
{
    ASSERT_NE(Open(), nullptr);
    SetClickEnabled(m_piano, false);
    cResourceHandle music;
    music.AssignSound("top1");
    GetSoundPlayer()->PlayMusic(music, 0.0f, 1.0f);
    m_sounds.Clear();
    // Updated but never entered, as in the one update a location built again runs before it
    // shows: the music the player hears is not yet the piano's to stop.
    auto* unentered = new HcL7Piano("unentered", m_location);
    SetClickEnabled(unentered, true);
    Run(0.3f);
    EXPECT_EQ(m_sounds.Count(cSoundCall::kStopMusic), 0u);

    // The location built again and entered: stopped once.
    SetClickEnabled(m_piano, true);
    m_location->Hide();
    GetSoundPlayer()->PlayMusic(music, 0.0f, 1.0f);
    m_sounds.Clear();
    m_location = ReopenLocation("l7");
    ASSERT_NE(m_location, nullptr);
    EXPECT_EQ(m_sounds.Count(cSoundCall::kStopMusic), 1u);
}

TEST_F(PianoTest, TheRightKeysLightTheNotesAndTheLastLightFinishesTheMelody)
{
    ASSERT_NE(Open(), nullptr);
    PressKey(2);
    EXPECT_EQ(Lit(), "*--");
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("note_parent_01"), "light_on"));
    PressKey(1);
    PressKey(3);
    EXPECT_EQ(Lit(), "***");
    EXPECT_EQ(m_piano->GetProgress(), 3);
    EXPECT_EQ(Plays("piano_button_2"), 1u);
    EXPECT_EQ(Plays("piano_button_1"), 1u);
    EXPECT_EQ(Plays("piano_button_3"), 1u);
    EXPECT_EQ(Variable(kFinished), "");  // the last note still lights up
    Run(0.5f);
    EXPECT_EQ(Variable(kFinished), "1");
    EXPECT_FALSE(Part("skip")->IsVisible());
    EXPECT_FALSE(m_piano->IsHintAvailable());

    // The keys still sound, the melody no longer listens.
    PressKey(1);
    EXPECT_EQ(Plays("piano_button_1"), 2u);
    EXPECT_EQ(Lit(), "***");
}

TEST_F(PianoTest, AWrongKeyTurnsTheLitNotesOffAndStartsOver)
{
    ASSERT_NE(Open(), nullptr);
    PressKey(2);
    PressKey(1);
    Run(0.6f);
    PressKey(2);
    EXPECT_EQ(Lit(), "---");
    EXPECT_EQ(m_piano->GetProgress(), 0);
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("note_parent_01"), "light_off"));
    EXPECT_TRUE(IsObjectAnimationPlaying(Part("note_parent_02"), "light_off"));
    EXPECT_FALSE(IsObjectAnimationPlaying(Part("note_parent_03"), "light_off"));
    PressKey(2);
    EXPECT_EQ(Lit(), "*--");
}

TEST_F(PianoTest, TheHoveredKeyShowsItsHoverAndWhileHeldItsPressedPicture)
{
    ASSERT_NE(Open(), nullptr);
    auto shown = [&](int n) {
        const std::string key = "key" + std::to_string(n);
        std::string text;
        for (const std::string& name : {key, key + "_n", key + "_p"})
            text += Part(name)->IsVisible() ? '1' : '0';
        return text;
    };
    Point(240.0f, 40.0f);
    Frame();
    EXPECT_EQ(shown(2), "010");
    EXPECT_EQ(shown(1), "100");
    Button(true);
    Frame();
    EXPECT_EQ(shown(2), "001");
    Button(true);
    Frame();
    EXPECT_EQ(shown(2), "001");
    Button(false);
    Point(900.0f, 600.0f);
    Frame();
    EXPECT_EQ(shown(2), "100");
}

TEST_F(PianoTest, TheHintPointsAtTheNextNotesKey)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(m_location->GetLogic()->HasHintTarget());
    PressKey(2);
    EXPECT_TRUE(m_piano->IsHintAvailable());
    const std::vector<cHintPoint>& points = Panel().m_hint.m_points;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].position, GetWorldPosition(Part("click_2")));
    EXPECT_EQ(points[1].position, GetWorldPosition(Part("click_1")));
    EXPECT_FLOAT_EQ(points[1].delay, 0.0f);
}

TEST_F(PianoTest, ANoteNamingNoKeyNeverMatchesAndGetsNoHint)
{
    ASSERT_NE(Open({0, 29}), nullptr);
    EXPECT_FALSE(m_piano->IsHintAvailable());
    EXPECT_TRUE(Panel().m_hint.m_points.empty());
    PressKey(1);
    EXPECT_EQ(m_piano->GetProgress(), 0);
}

TEST_F(PianoTest, ATenNoteMelodyNamesItsTenthNoteWithTheNumberAfterTheZero)
{
    ASSERT_NE(Open(std::vector<int>(10, 1)), nullptr);
    ASSERT_EQ(m_piano->GetMelody().size(), 10u);
    EXPECT_EQ(m_piano->GetMelody()[9].Get()->GetName(), "note_parent_010");
}

TEST_F(PianoTest, AFinishedPianoKeepsItsSkipHiddenAndTheDefaultCursor)
{
    ASSERT_NE(Open(), nullptr);
    Point(140.0f, 40.0f);
    Cursors().clear();
    Frame();
    ASSERT_FALSE(Cursors().empty());
    EXPECT_EQ(Cursors().back(), "finger");

    Variable(kFinished) = "1";
    Revisit();
    Run(1.5f);
    EXPECT_FALSE(Part("skip")->IsVisible());
    Cursors().clear();
    Frame();
    ASSERT_FALSE(Cursors().empty());
    EXPECT_EQ(Cursors().back(), "");
}

}  // namespace
