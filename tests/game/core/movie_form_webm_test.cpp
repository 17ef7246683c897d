// The movie form on a real movie: the "movie_player" of "movie_screen" plays a small WebM to its
// end, and the form reports it finished.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/property_set.h"
#include "engine/objects/object_manager.h"
#include "engine/render/model_render_object.h"
#include "engine/video/movie_player.h"
#include "game/core/location_form.h"
#include "game/core/movie_form.h"
#include "engine/render/gscene.h"
#include "tests/engine/objects/control_test_support.h"
#include "tests/engine/render/render_owner_test_support.h"
#include "tests/engine/video/video_texture_test_support.h"

namespace {

// Runs the form against the real player rather than a clip of fixed length. The fixture owns the
// quad model the picture is drawn on and the scenes the test adds, and keeps them registered until
// the objects built from them are gone.
class MovieFormWebmTest : public cVideoTextureTest {
protected:
    void SetUp() override
    {
        cVideoTextureTest::SetUp();
        m_screen = std::make_unique<cGSceneResource>("screen", MemoryLocation(BoxedQuadScene({200, 60, 0})));
        m_screen->Register();
    }
    void TearDown() override
    {
        // The object manager goes first, because its objects were built from the scenes and the
        // model released below.
        if (cObjectManager::IsCreated())
            SingletoneBase::Destroy(GetObjectManager());
        for (auto& scene : m_scenes)
            scene->Unregister();
        m_scenes.clear();
        m_screen->Unregister();
        cVideoTextureTest::TearDown();
        m_screen.reset();
    }
    void AddScene(const std::string& name, const std::string& xml)
    {
        // The vector owns the scene for the whole test; TearDown unregisters each one before
        // freeing it.
        m_scenes.push_back(std::make_unique<cXmlScene>(name, xml));
        m_scenes.back()->Register();
    }

    std::unique_ptr<cGSceneResource> m_screen;
    std::vector<std::unique_ptr<cXmlScene>> m_scenes;
};

TEST_F(MovieFormWebmTest, AMovieOfASecondPlaysToItsEndAndFinishesTheForm)
{
    AddMovie("intro", movie_test::AvMovie());
    GetObjectManager();
    AddScene("room", "<m><object name=\"room\"/></m>");
    // The model name "screen" has to match the resource registered in SetUp.
    AddScene("movie_screen",
             "<m><movie_player name=\"movie\" model=\"screen\"><animation name=\"movie_play\"/></movie_player></m>");
    auto* location = new cLocationForm("room", GetObjectManager()->GetRoot());
    auto* form = new cMovieForm(location);
    // Checks that the element became a real player; a plain object would answer GetMovie() too.
    ASSERT_NE(dynamic_cast<cMoviePlayer*>(form->GetMovie()), nullptr);

    form->Play(location, "intro");
    EXPECT_TRUE(form->GetMovie()->IsAnimationPlaying("movie_play"));
    int steps = 0;
    // The limit of 30 steps, 3 s of movie time, turns a movie that never ends into a failure
    // instead of a hang.
    while (!form->IsFinished() && steps < 30) {
        // The sound clock and the form advance by the same 0.1 s, so picture and sound stay
        // together.
        m_sound.Advance(0.1);
        form->Update(0.1f);
        form->GetMovie()->Draw();  // the picture moves on as it is drawn
        ++steps;
    }
    EXPECT_TRUE(form->IsFinished());
    // One second in steps of 0.1 s needs at least 10 steps; the upper limit leaves 0.4 s for the
    // end to be noticed.
    EXPECT_GE(steps, 10);
    EXPECT_LE(steps, 14);
    EXPECT_TRUE(form->IsOpen()) << "only a close request hides it";
}

} // namespace
