// The movie form in a running game: made once under the current location by the form list, and
// giving that location its music back once when it closes on request.

#include <gtest/gtest.h>

#include "game/core/form_list.h"
#include "game/core/movie_form.h"
#include "tests/game/core/location_test_support.h"

namespace {

// A running game in the location "room", whose "movie_screen" plays "movie_play" for 1 s.
class MovieFormLocationTest : public cLocationTest {
protected:
    GameMainForm* OpenRoom()
    {
        WriteScene("room", LocationScene("room", "<object name=\"door\"/>"));
        WriteScene("movie_screen", "<m><object name=\"movie\" motion=\"anim.move\">"
                                   "<add_motion name=\"movie_play\" first=\"0\" last=\"3\" length=\"1\" loop=\"0\"/>"
                                   "</object><object name=\"skip\"/></m>");
        AddScript("room", "<r><s name=\"startup\"/></r>");
        GameMainForm* game = OpenGame("room");
        EXPECT_TRUE(FramesUntil([&] { return game->GetLocation() != nullptr && !game->IsBusy(); }));
        return game;
    }
};

TEST_F(MovieFormLocationTest, TheListMakesOneFormAndACloseGivesTheMusicBackOnce)
{
    GameMainForm* game = OpenRoom();
    ASSERT_NE(game->GetLocation(), nullptr);
    cLocationForm* room = game->GetLocation();
    Variable("room.music") = "top1";

    cFormList* forms = game->GetFormList();
    cMovieForm* form = forms->GetMovieForm(true);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetParent(), room);
    EXPECT_EQ(forms->GetMovieForm(true), form);
    EXPECT_EQ(forms->Find("movie_form"), form);

    form->Play(room, "intro");
    EXPECT_TRUE(forms->IsShown("movie_form"));
    form->RequestClose();
    m_sounds.Clear();
    ASSERT_TRUE(FramesUntil([&] { return form->GetState() == cGameForm::kDisappear; }));
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_TRUE(form->IsFinished());
    EXPECT_EQ(m_sounds.Count(cSoundCall::kSwitchToMusic, "top1"), 1u);
}

TEST_F(MovieFormLocationTest, OnlyAnOpenMovieFormHoldsTheLocationsInputBack)
{
    GameMainForm* game = OpenRoom();
    ASSERT_NE(game->GetLocation(), nullptr);
    cMovieForm* form = game->GetFormList()->GetMovieForm(true);
    EXPECT_FALSE(game->IsMoviePlaying());  // made, never shown
    form->Play(game->GetLocation(), "intro");
    EXPECT_TRUE(game->IsMoviePlaying());
    form->RequestClose();
    ASSERT_TRUE(FramesUntil([&] { return !form->IsOpen(); }));
    // The form stays with its location, closed: the location takes its input again.
    EXPECT_EQ(game->GetFormList()->GetMovieForm(false), form);
    EXPECT_FALSE(game->IsMoviePlaying());
}

} // namespace
