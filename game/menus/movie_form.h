#pragma once
// The extras' movie viewer "movie_form": one movie full screen from the model "movie_screen", with
// subtitles and a skip button labelled "close". While it shows it is modal and the music is faded
// out; hiding gives the music back. It hides itself when the movie ends. The video gallery sets
// the movie by name ("movie") and shows the form; the form is reused for every movie.
//
// Not the in-game cMovieForm (game core), which plays over a location; the two share only the
// movie start and the cheat skip. Built on any thread; the rest on the main thread.

#include <string>

#include "game/core/fading_form.h"

class MovieForm : public cFadingForm {
public:
    // The model applied, resting in the end pose of "show_skip".
    MovieForm(const std::string& name, cGameObject* parent);
    ~MovieForm() override;

    // Binds the skip button.
    void OnLoaded() override;
    // Space in cheat mode clicks "skip"; never takes the input.
    bool OnInput() override;
    // Working, the form hides once "movie_play" plays no more.
    void Update(float dt) override;
    // The music fades out over 1 s; modal; the fade in.
    void Show() override;
    // The music comes back over 1 s; no longer modal; the disappear.
    void Hide() override;

    // The player's "video" and "subtitle" and "movie_play"; without a player only the clip.
    void SetMovie(const std::string& name);
    // Only in "working": the movie stops and the form hides.
    void OnSkip(cGameObject* sender);

    cGameObject* GetMovie() const { return m_movie.Get(); }

private:
    cObjectRef<cGameObject> m_movie;
};
