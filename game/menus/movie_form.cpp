/*
 * Plays one movie at a time in a modal form, fading the music out on showing and back in on
 * hiding. SetMovie has to start the clip before the form reaches "working", because Update hides a
 * working form whose clip is not playing.
 */
#include "game/menus/movie_form.h"

#include "engine/render/scene_resource.h"
#include "engine/sound/sound_player.h"
#include "game/core/movie_form.h"
#include "game/core/object_animation.h"

namespace {

const char kMovieClip[] = "movie_play";
const char kShowSkip[] = "show_skip";
// Seconds of the music's fade either way.
constexpr float kMusicFade = 1.0f;

}  // namespace

MovieForm::MovieForm(const std::string& name, cGameObject* parent)
    : cFadingForm(name, parent)
{
    BindStringProperty("movie", [this](const std::string& movie) { SetMovie(movie); });
    if (LoadSceneModel(this, "movie_screen")) {
        // Started and finished at once, applied, then paused: the model takes the clip's last pose
        // without the clip ever being seen to run.
        PlayObjectAnimation(this, kShowSkip);
        FinishObjectAnimation(this, kShowSkip);
        ApplyMotion(true);
        PauseObjectAnimation(this, kShowSkip);
    }
    m_movie = FindDescendant("movie");
    if (cGameObject* skip = FindDescendant("skip"))
        SetPropertyValue(skip->GetProperties(), "text_id", "close");
}

MovieForm::~MovieForm() = default;

void MovieForm::OnLoaded()
{
    cFadingForm::OnLoaded();
    if (cGameObject* skip = FindDescendant("skip"))
        skip->SetEventHandler("on_click", MakeCallback(this, &MovieForm::OnSkip));
}

void MovieForm::SetMovie(const std::string& name)
{
    StartFormMovie(this, m_movie.Get(), name);
}

void MovieForm::Show()
{
    GetSoundPlayer()->FadeOutMusic(kMusicFade);
    SetModal(true);
    cFadingForm::Show();
}

void MovieForm::Hide()
{
    GetSoundPlayer()->ResumeMusic(kMusicFade);
    SetModal(false);
    // Goes to cGameForm directly, passing over cFadingForm's level.
    cGameForm::Hide();
}

void MovieForm::Update(float dt)
{
    cFadingForm::Update(dt);
    // The state test keeps the form from hiding while it is still fading in, and from hiding a
    // second time once it is on its way out.
    if (m_state == kWorking && !IsObjectAnimationPlaying(this, kMovieClip))
        Hide();
}

void MovieForm::OnSkip(cGameObject*)
{
    if (m_state != kWorking)
        return;
    // The clip is halted first, so the movie does not run on while the form disappears.
    PauseObjectAnimation(this, kMovieClip);
    Hide();
}

bool MovieForm::OnInput()
{
    FireCheatSkip(FindDescendant("skip"));
    return false;
}
