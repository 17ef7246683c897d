// The extras' movie form: the end pose it rests in, the movie start, the music fading out and
// back, the skip only while working, the movie's end, Space in cheat mode, a model without a
// player, and a real WebM through "movie_player".

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/objects/cheat_manager.h"
#include "engine/objects/object_manager.h"
#include "engine/render/gscene.h"
#include "engine/video/movie_player.h"
#include "game/menus/movie_form.h"
#include "platform/window/key_codes.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/engine/render/render_owner_test_support.h"
#include "tests/engine/video/video_texture_test_support.h"

namespace {

// "movie_play" lasts 2 s on the player; "show_skip" moves the skip button 30 along x.
constexpr const char* kMovieScreen = R"(<m>
  <object name="movie" motion="anim.move">
    <add_motion name="movie_play" first="0" last="3" length="2" loop="0"/></object>
  <button name="skip" motion="anim.move">
    <add_motion name="show_skip" first="0" last="3" length="0.5" loop="0"/></button>
</m>)";

// The fixture builds the form from a scene kept in memory and drives it by hand: tests set
// "movie", call Show, step Update or fire events, then read the form's state, the movie's motions
// and the recorded sound calls. No real video runs here, as the movie is a plain object whose
// "movie_play" motion stands for playback.
class ExtrasMovieFormTest : public cControlTest {
protected:
    void SetUp() override
    {
        cControlTest::SetUp();
        // A skip raised in the base setup leaves only that function, so without this check the
        // scenes and the form would be built for a test that will not run.
        if (IsSkipped())
            return;
        AddMoveTrack();
        // The scene has to be added before the form is made, because tests find the form's parts
        // right after construction, before any Update.
        AddXmlScene("movie_screen", kMovieScreen);
        m_form = new MovieForm("movie_form", Root());
    }
    std::string Property(cGameObject* object, const std::string& name)
    {
        return GetPropertyValue(object->GetProperties(), name);
    }
    // The music calls since the last look: "FadeOutMusic 1" ...
    std::vector<std::string> MusicCalls()
    {
        std::vector<std::string> lines;
        // std::to_string writes six decimals, so a time of 1 becomes "1.000000" and is cut to
        // "1.0". Other kinds of sound call are left out of the list.
        for (const cSoundCall& call : m_sounds.Calls())
            if (call.m_kind == cSoundCall::kFadeOutMusic || call.m_kind == cSoundCall::kResumeMusic)
                lines.push_back(std::string(call.m_kind == cSoundCall::kFadeOutMusic ? "FadeOutMusic " : "ResumeMusic ") +
                                std::to_string(call.m_time).substr(0, 3));
        // Emptying the log makes the next look report newer calls only, so a test can expect
        // "FadeOutMusic" first and later "ResumeMusic" alone.
        m_sounds.Clear();
        return lines;
    }
    cGameObject* Skip() { return m_form->FindDescendant("skip"); }
    // Shows the form with the movie and runs it into "working".
    void OpenWorking(const std::string& movie)
    {
        SetPropertyValue(m_form->GetProperties(), "movie", movie);
        m_form->Show();
        // The count bounds the wait: a form that never gets to "working" within 0.45 s fails the
        // assertion instead of looping forever. That is also well short of the 2 s movie, so its
        // end cannot come first.
        for (int i = 0; i < 3 && m_form->GetState() != cGameForm::kWorking; ++i)
            m_form->Update(0.15f);
        ASSERT_EQ(m_form->GetState(), cGameForm::kWorking);
    }

    MovieForm* m_form = nullptr;
};

TEST_F(ExtrasMovieFormTest, ItRestsInTheEndPoseOfShowSkipWithACloseLabel)
{
    cGameObject* skip = Skip();
    ASSERT_NE(skip, nullptr);
    // Element 12 of the matrix is the place along x. It is already at the motion's end value with
    // no Update run and the motion not playing, so the pose is set while the form is built.
    EXPECT_FLOAT_EQ(skip->GetTransform().m_localMatrix.m[12], 30.0f);
    EXPECT_FALSE(skip->IsMotionPlaying("show_skip"));
    EXPECT_EQ(Property(skip, "text_id"), "close");
    EXPECT_EQ(m_form->GetState(), cGameForm::kHidden);
}

TEST_F(ExtrasMovieFormTest, AMovieStartsWithItsSubtitlesAndTheMusicFadesOutAndBack)
{
    SetPropertyValue(m_form->GetProperties(), "movie", "intro");
    cGameObject* movie = m_form->GetMovie();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(Property(movie, "video"), "intro");
    EXPECT_EQ(Property(movie, "subtitle"), "intro_subtitles");
    // Setting the property is enough to start the movie; Show has not been called yet.
    EXPECT_TRUE(movie->IsMotionPlaying("movie_play"));

    m_form->Show();
    EXPECT_EQ(MusicCalls(), std::vector<std::string>{"FadeOutMusic 1.0"});
    EXPECT_EQ(GetObjectManager()->GetModalTop(), m_form);
    EXPECT_EQ(m_form->GetState(), cGameForm::kAppear);

    // The movie's end hides the form, which gives the music back.
    for (int i = 0; i < 10 && m_form->GetState() != cGameForm::kDisappear; ++i)
        m_form->Update(0.25f);
    // Ten steps of 0.25 s make 2.5 s, enough for the 2 s movie. The loop stops at the first frame
    // in "disappear", so the checks below see the form as it begins to close: the music is resumed
    // and the modal place given up before it is hidden.
    EXPECT_EQ(m_form->GetState(), cGameForm::kDisappear);
    EXPECT_FALSE(movie->IsMotionPlaying("movie_play"));
    EXPECT_EQ(MusicCalls(), std::vector<std::string>{"ResumeMusic 1.0"});
    EXPECT_NE(GetObjectManager()->GetModalTop(), m_form);
}

TEST_F(ExtrasMovieFormTest, SkipDoesNothingWhileAppearingAndClosesWhileWorking)
{
    SetPropertyValue(m_form->GetProperties(), "movie", "intro");
    m_form->Show();
    Skip()->FireEvent("on_click");
    EXPECT_EQ(m_form->GetState(), cGameForm::kAppear);
    EXPECT_TRUE(m_form->GetMovie()->IsMotionPlaying("movie_play"));

    // Hide starts the closing and the state is then forced to hidden, so OpenWorking begins from a
    // closed form without running the fade.
    m_form->Hide();
    m_form->SelectState(cGameForm::kHidden);
    OpenWorking("outro");
    Skip()->FireEvent("on_click");
    EXPECT_EQ(m_form->GetState(), cGameForm::kDisappear);
    EXPECT_FALSE(m_form->GetMovie()->IsMotionPlaying("movie_play"));
}

TEST_F(ExtrasMovieFormTest, SpaceSkipsOnlyInCheatMode)
{
    OpenWorking("intro");
    Tap(KEY_SPACE);
    EXPECT_EQ(m_form->GetState(), cGameForm::kWorking);

    GetCheatManager()->SetEnabled(true, false, false);
    NextInput();
    SetKey(KEY_SPACE, true);
    // OnInput is called directly so that its return value can be checked: it is false even though
    // the key has just closed the form.
    EXPECT_FALSE(m_form->OnInput()) << "the rest of the form still gets the input";
    EXPECT_EQ(m_form->GetState(), cGameForm::kDisappear);
}

TEST_F(ExtrasMovieFormTest, AModelWithoutAPlayerClosesAtOnceWhenWorking)
{
    // This scene takes the name the form loads, so the form built next finds a skip button but no
    // "movie" node. The fixture's own form was built earlier and plays no part here.
    AddXmlScene("movie_screen", "<m><button name=\"skip\"/></m>");
    auto* form = new MovieForm("bare", Root());
    EXPECT_EQ(form->GetMovie(), nullptr);
    SetPropertyValue(form->GetProperties(), "movie", "intro");
    form->Show();
    // The loop leaves at the first state other than "appear". If the form stayed in "working" for
    // even one frame, the loop would end there and the check below would fail.
    for (int i = 0; i < 4 && form->GetState() == cGameForm::kAppear; ++i)
        form->Update(0.15f);
    EXPECT_EQ(form->GetState(), cGameForm::kDisappear) << "working ends in the frame it begins";
}

// Here a real player decodes a generated movie, so the fixture owns the scenes and the screen
// model itself and has to take them down in order.
class ExtrasMovieFormWebmTest : public cVideoTextureTest {
protected:
    void TearDown() override
    {
        // The manager goes first, and with it the form and the player that use the scenes and the
        // screen. A test that stopped before creating a manager has nothing to destroy.
        if (cObjectManager::IsCreated())
            SingletoneBase::Destroy(GetObjectManager());
        for (auto& scene : m_scenes)
            scene->Unregister();
        m_scenes.clear();
        if (m_screen)
            m_screen->Unregister();
        // The screen is already unregistered but still exists during the base teardown; it is
        // freed only afterwards.
        cVideoTextureTest::TearDown();
        m_screen.reset();
    }

    std::unique_ptr<cGSceneResource> m_screen;
    std::vector<std::unique_ptr<cXmlScene>> m_scenes;
};

TEST_F(ExtrasMovieFormWebmTest, AGeneratedMoviePlaysThroughTheMoviePlayerWithoutASubtitleResource)
{
    m_screen = std::make_unique<cGSceneResource>("screen", MemoryLocation(BoxedQuadScene({200, 60, 0})));
    m_screen->Register();
    AddMovie("intro", movie_test::AvMovie());
    // The result is dropped: the call makes sure the manager exists before the scene and the form
    // are made.
    GetObjectManager();
    m_scenes.push_back(std::make_unique<cXmlScene>(
        "movie_screen", "<m><movie_player name=\"movie\" model=\"screen\"><animation name=\"movie_play\"/></movie_player></m>"));
    m_scenes.back()->Register();
    auto* form = new MovieForm("movie_form", GetObjectManager()->GetRoot());
    ASSERT_NE(dynamic_cast<cMoviePlayer*>(form->GetMovie()), nullptr);

    SetPropertyValue(form->GetProperties(), "movie", "intro");
    form->Show();
    EXPECT_TRUE(form->GetMovie()->IsAnimationPlaying("movie_play"));
    int steps = 0;
    while (form->GetState() != cGameForm::kDisappear && steps < 30) {
        // Sound and form move by the same 0.1 s in each step, so neither clock runs ahead of the
        // other. The limit of 30 steps stops the loop after 3 s if the movie never ends.
        m_sound.Advance(0.1);
        form->Update(0.1f);
        form->GetMovie()->Draw();  // the picture moves on as it is drawn
        ++steps;
    }
    EXPECT_EQ(form->GetState(), cGameForm::kDisappear) << "the movie's end hides it";
    // The step in which the form starts to close is counted too, so the movie has to end between
    // 1.0 and 1.4 s after the form is shown.
    EXPECT_GE(steps, 10);
    EXPECT_LE(steps, 14);
}

}  // namespace
