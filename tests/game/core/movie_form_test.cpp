// The in-game movie form: starting a movie with its subtitles, the three ways it finishes, the
// close on request and the skip button's cursor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/objects/cheat_manager.h"
#include "game/core/form_list.h"
#include "game/core/movie_form.h"
#include "platform/window/key_codes.h"
#include "tests/game/core/location_extras_test_support.h"

namespace {

// "movie_play" lasts 2 s on the player; "show_skip" is a clip of the skip button.
constexpr const char* kMovieScreen = R"(<m>
  <object name="movie" motion="anim.move">
    <add_motion name="movie_play" first="0" last="3" length="2" loop="0"/></object>
  <object name="skip" motion="anim.move">
    <add_motion name="show_skip" first="0" last="3" length="0.5" loop="0"/></object>
</m>)";

// Builds one form under a bare location for each test and counts in m_hides how often the form
// enters kDisappear. That count tells a movie that merely finished from a form that really went
// away.
class MovieFormTest : public cLocationExtrasTest {
protected:
    void SetUp() override
    {
        cLocationExtrasTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so this one has to stop
        // by itself before it uses a stage that was not built.
        if (IsSkipped())
            return;
        // The scene has to be registered before the form is constructed. BareMovieFormTest leaves
        // it out, and there GetMovie() and GetSkip() are null straight after construction.
        AddXmlScene("movie_screen", kMovieScreen);
        m_location = MakeLocation("room", "");
        m_form = new cMovieForm(m_location);
        m_form->SetStateCallback(cGameForm::kDisappear, MakeCallback(this, &MovieFormTest::OnDisappear));
    }

    std::string Property(cGameObject* object, const std::string& name)
    {
        return GetPropertyValue(object->GetProperties(), name);
    }
    // Time is fed to the form alone, not to a whole frame, so each step adds exactly `dt` to the
    // movie.
    void Step(float dt) { m_form->Update(dt); }
    void OnDisappear(cGameObject*) { ++m_hides; }

    cLocationForm* m_location = nullptr;
    cMovieForm* m_form = nullptr;
    int m_hides = 0;
};

TEST_F(MovieFormTest, PlayStartsTheMovieWithItsSubtitlesAndOpensTheForm)
{
    ASSERT_NE(m_form->GetMovie(), nullptr);
    EXPECT_TRUE(m_form->IsFinished());
    EXPECT_FALSE(m_form->IsOpen());

    // A null location refuses the call: the form stays closed and takes no movie name.
    m_form->Play(nullptr, "intro");
    EXPECT_FALSE(m_form->IsOpen());
    EXPECT_EQ(m_form->GetMovieName(), "");

    m_form->Play(m_location, "intro");
    cGameObject* movie = m_form->GetMovie();
    EXPECT_EQ(Property(movie, "video"), "intro");
    // The subtitle property is derived from the movie name by adding "_subtitles", so "intro"
    // gives "intro_subtitles".
    EXPECT_EQ(Property(movie, "subtitle"), "intro_subtitles");
    EXPECT_EQ(Property(m_form, "finished"), "false");
    EXPECT_EQ(m_form->GetMovieName(), "intro");
    EXPECT_EQ(m_form->GetState(), cGameForm::kAppear);
    EXPECT_TRUE(m_form->GetSkip()->IsMotionPlaying("show_skip"));
    EXPECT_TRUE(movie->IsMotionPlaying("movie_play"));
    // The whole recorded list is compared, so the hint is reset exactly once and the refused call
    // above added no line of its own.
    EXPECT_EQ(m_companions.lines.Take(), (std::vector<std::string>{"hint reset"}));

    // Another movie while open restarts the player in place.
    Step(0.0f);
    // A zero step followed by half a second takes the form from kAppear to kWorking, the state the
    // restart below must not disturb.
    Step(0.5f);
    ASSERT_EQ(m_form->GetState(), cGameForm::kWorking);
    m_form->Play(m_location, "outro");
    EXPECT_EQ(m_form->GetState(), cGameForm::kWorking);
    EXPECT_EQ(Property(movie, "video"), "outro");
    EXPECT_EQ(Property(movie, "subtitle"), "outro_subtitles");
    // The clip is back at its start although the form did not pass through kAppear again.
    EXPECT_FLOAT_EQ(movie->GetMotionTime("movie_play"), 0.0f);
    EXPECT_TRUE(m_form->GetSkip()->IsMotionPlaying("show_skip"));
}

// Each way gets its own round on the same form, so every Play after the first also shows that a
// finished movie can be started again while the form is open.
TEST_F(MovieFormTest, TheEndOfTheMovieASkipClickOrSpaceInCheatModeFinishItWithTheFormOpen)
{
    const std::vector<std::string> ways = {"end", "click", "space"};
    for (const std::string& way : ways) {
        SCOPED_TRACE(way);
        m_form->Play(m_location, "intro");
        Step(0.0f);
        Step(0.5f);
        ASSERT_FALSE(m_form->IsFinished());
        if (way == "end") {
            // With the 0.5 s above the movie stands at 1.5 s of 2 s, so it still runs; the next
            // second passes its end.
            Step(1.0f);
            EXPECT_FALSE(m_form->IsFinished());
            Step(1.0f);
        } else if (way == "click") {
            // The event is fired directly on the button, so this way needs no pointer position and
            // no input pass.
            m_form->GetSkip()->FireEvent("on_click");
        } else {
            // The first press arrives with cheat mode off and must change nothing. The key is then
            // released for one pass, because Space still held down would not count as a new press
            // once the mode is on.
            NextInput();
            SetKey(KEY_SPACE, true);
            m_form->OnInput();
            EXPECT_FALSE(m_form->IsFinished()) << "only in cheat mode";
            GetCheatManager()->SetEnabled(true, false, false);
            NextInput();
            SetKey(KEY_SPACE, false);
            m_form->OnInput();
            NextInput();
            SetKey(KEY_SPACE, true);
            // The form finishes the movie on this press and still returns false from OnInput.
            EXPECT_FALSE(m_form->OnInput());
            GetCheatManager()->SetEnabled(false, false, false);
        }
        EXPECT_TRUE(m_form->IsFinished());
        EXPECT_FALSE(m_form->GetMovie()->IsMotionPlaying("movie_play"));
        // A further update must neither undo the finished flag nor move the form out of kWorking.
        Step(0.1f);
        EXPECT_TRUE(m_form->IsFinished());
        EXPECT_EQ(m_form->GetState(), cGameForm::kWorking);
    }
    // After three finished movies there was still no hide: finishing alone does not close the
    // form, a close request does.
    EXPECT_EQ(m_hides, 0);
}

TEST_F(MovieFormTest, ARequestedCloseHidesOnceAfterTheMovieAndNotAFormAlreadyGoing)
{
    m_form->Play(m_location, "intro");
    Step(0.0f);
    // Asked for while the movie runs, the close is only remembered. At 0.5 s nothing is hidden;
    // the next step reaches 2.5 s, past the 2 s end, and the hide comes within that same update.
    m_form->RequestClose();
    Step(0.5f);
    EXPECT_EQ(m_hides, 0) << "still playing";
    Step(2.0f);
    EXPECT_EQ(m_hides, 1);
    EXPECT_EQ(m_form->GetState(), cGameForm::kDisappear);
    EXPECT_TRUE(m_form->IsFinished());
    // The form is already in kDisappear, so a second request must not run the callback again.
    m_form->RequestClose();
    Step(0.0f);
    EXPECT_EQ(m_hides, 1) << "already disappearing";

    // Played again, then hidden by its owner before the close request: nothing more happens.
    m_form->Play(m_location, "intro");
    m_form->GetSkip()->FireEvent("on_click");
    // Going straight to kHidden bypasses kDisappear, so the count stays at 1 here. The request
    // that follows finds a finished movie but no open form to hide.
    m_form->SelectState(cGameForm::kHidden);
    m_form->RequestClose();
    Step(0.0f);
    EXPECT_EQ(m_hides, 1);
}

TEST_F(MovieFormTest, TheFingerShowsOverAVisibleSkipButton)
{
    cGameObject* skip = m_form->GetSkip();
    // The button covers x 900 to 1000 and y 20 to 60. Since the pointer is put at y 40 throughout,
    // only x decides: 950 is over the button, 800 is beside it.
    skip->GetTransform().m_localBounds = cBoundingBox({900.0f, 20.0f, -1.0f}, {1000.0f, 60.0f, 1.0f});
    m_form->Play(m_location, "intro");
    // Drops the line that Play recorded, so the first case compares only what its own input pass
    // caused.
    m_companions.lines.Take();
    struct cCase {
        const char* name;
        float x, alpha;
        bool visible, finger;
    };
    // The two small alphas bracket the limit of what counts as visible: 0.0001 gives no finger,
    // 0.001 already does.
    const cCase cases[] = {
        {"over it", 950.0f, 1.0f, true, true},
        {"beside it", 800.0f, 1.0f, true, false},
        {"faded out", 950.0f, 0.0001f, true, false},
        {"barely shown", 950.0f, 0.001f, true, true},
        {"hidden", 950.0f, 1.0f, false, false},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        skip->SetVisible(c.visible);
        skip->GetTransform().m_color[3] = c.alpha;
        // Visibility and colour are written directly into the object, so the colour is marked
        // dirty and the flags are recomputed from the root before the input pass reads them.
        skip->GetTransform().m_colorDirty = true;
        Root()->UpdateEffectiveFlags(false, false);
        Point(c.x, 40.0f);
        EXPECT_FALSE(m_form->OnInput());
        const std::vector<std::string> finger = {"cursor finger"};
        EXPECT_EQ(m_companions.lines.Take(), c.finger ? finger : std::vector<std::string>{});
    }
}

TEST_F(MovieFormTest, TheFormListMakesOneMovieFormUnderTheCurrentLocation)
{
    cFormList* forms = m_game->GetFormList();
    ASSERT_NE(forms, nullptr);
    // With false the list only looks for a form. With true it may make one, but here it has no
    // current location to put it under and returns null as well.
    EXPECT_EQ(forms->GetMovieForm(false), nullptr);
    EXPECT_EQ(forms->GetMovieForm(true), nullptr) << "no current location";
}

using BareMovieFormTest = cLocationExtrasTest;

// The plain fixture registers no "movie_screen", so the form has neither a movie nor a skip
// button. Play must still open it, and the first update must end it, or whoever waits for the
// movie would wait forever.
TEST_F(BareMovieFormTest, WithoutItsModelTheFormStillOpensAndFinishesAtOnce)
{
    cLocationForm* location = MakeLocation("room", "");
    auto* form = new cMovieForm(location);
    EXPECT_EQ(form->GetMovie(), nullptr);
    EXPECT_EQ(form->GetSkip(), nullptr);
    form->Play(location, "intro");
    EXPECT_EQ(form->GetMovieName(), "intro");
    EXPECT_FALSE(form->IsFinished());
    GetCheatManager()->SetEnabled(true, false, false);
    NextInput();
    SetKey(KEY_SPACE, true);
    // The key press reaches the form while both of its objects are null, and the pass has to get
    // through without them.
    EXPECT_FALSE(form->OnInput());
    form->Update(0.0f);
    EXPECT_TRUE(form->IsFinished());
    EXPECT_TRUE(form->IsOpen());
}

} // namespace
