#pragma once
// The in-game movie form "movie_form": a "movie_player" with subtitles over the current
// location, built from the model "movie_screen", with a skip button. Its property "finished"
// turns "true" when the movie has ended or was skipped; on request the form then hides itself
// and gives the location its music back. The form list makes it under the current location and
// it dies with that location. Main thread only.

#include <string>

#include "engine/objects/game_form.h"

class cLocationForm;

// What the movie forms share. The start: the player's "video" is the name and its "subtitle" the
// name + "_subtitles", then "movie_play" starts on the form; without a player only the clip starts,
// so a form that has none finds its movie over at once.
void StartFormMovie(cGameObject* form, cGameObject* movie, const std::string& name);
// The cheat skip: in cheat mode a new press of Space fires "on_click" on the skip button (null:
// nothing).
void FireCheatSkip(cGameObject* skip);

class cMovieForm : public cGameForm {
public:
    // Hidden, "finished" "true"; the model "movie_screen" is loaded when it exists.
    explicit cMovieForm(cGameObject* parent);
    ~cMovieForm() override;

    // Binds the skip button's "on_click".
    void OnLoaded() override;
    // Never takes the input: Space skips in cheat mode; "finger" over a visible skip button.
    bool OnInput() override;
    // Once the movie no longer plays: "finished", and with a close request the form hides.
    void Update(float dt) override;
    void Show() override;
    void Hide() override;

    // Opens the form (unless it is appearing or working) and starts the movie; nothing without a
    // location.
    void Play(cLocationForm* location, const std::string& name);
    bool IsFinished() const;
    // The form hides itself once the movie has finished.
    void RequestClose() { m_autoClose = true; }
    // The movie started last; empty before the first.
    const std::string& GetMovieName() const { return m_movieName; }
    cGameObject* GetMovie() const { return m_movie.Get(); }
    cGameObject* GetSkip() const { return m_skip.Get(); }

    // The form's property "movie" runs it: the movie and its subtitles start on the player.
    void StartMovie(const std::string& name);
    // The skip button's click: the movie stops and "finished" is "true".
    void Skip(cGameObject* sender);

private:
    void SetFinished(bool finished);

    cObjectRef<cGameObject> m_movie;
    cObjectRef<cGameObject> m_skip;
    bool m_autoClose = false;
    std::string m_movieName;
};
