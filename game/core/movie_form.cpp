/*
 * Runs a movie as the clip "movie_play" on a form and publishes its outcome in the text property
 * "finished". Play writes the property "movie", whose binding calls StartMovie; that hands the
 * name to the player object and starts the clip. Update then watches the clip and marks the movie
 * finished once it no longer plays. Hiding at the end needs a separate request, and since Play
 * clears that flag, RequestClose has to come after Play.
 */
#include "game/core/movie_form.h"

#include "engine/core/input_manager.h"
#include "engine/core/property_set.h"
#include "engine/objects/cheat_manager.h"
#include "engine/render/scene_resource.h"
#include "game/core/form_list.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/location_sounds.h"
#include "game/core/neighbour_seams.h"
#include "game/core/object_animation.h"
#include "platform/window/key_codes.h"

namespace {

const char kMovieClip[] = "movie_play";
const char kShowSkip[] = "show_skip";

cInGamePanel* GamePanel()
{
    GameMainForm* main = GetGameMainForm();
    return main != nullptr ? main->GetGamePanel() : nullptr;
}

} // namespace

void StartFormMovie(cGameObject* form, cGameObject* movie, const std::string& name)
{
    if (movie != nullptr) {
        SetPropertyValue(movie->GetProperties(), "video", name);
        // For the name "intro" the subtitle becomes "intro_subtitles".
        SetPropertyValue(movie->GetProperties(), "subtitle", name + "_subtitles");
    }
    PlayObjectAnimation(form, kMovieClip);
}

void FireCheatSkip(cGameObject* skip)
{
    if (skip == nullptr || !cCheatManager::IsCreated() || !GetCheatManager()->IsEnabled())
        return;
    const cInputDeviceTable& keys = GetInputManager()->m_tables[cInputManager::SLOT_KEYBOARD];
    // A press counts only when the state is nonzero and differs from the previous one: 0 then 1
    // fires, 1 then 1 does not, so holding the key down does not click again.
    if (keys.m_current[KEY_SPACE] != 0 && keys.m_current[KEY_SPACE] != keys.m_previous[KEY_SPACE])
        skip->FireEvent("on_click");
}

cMovieForm::cMovieForm(cGameObject* parent) : cGameForm("movie_form", parent)
{
    cResourceHandle model;
    model.AssignScene("movie_screen");
    // Without the scene or its root node nothing is loaded here, and the lookups below may find no
    // object; StartFormMovie and OnInput check for that.
    if (const auto* scene = dynamic_cast<const cSceneResource*>(model.Get()))
        if (const cSceneNode* root = scene->GetRootNode())
            LoadFromNode(*root);
    m_movie = FindDescendant("movie");
    m_skip = FindDescendant("skip");
    BindStringProperty("movie", [this](const std::string& name) { StartMovie(name); });
    // No movie has been started yet, so code that polls IsFinished must not be kept waiting.
    SetFinished(true);
}

cMovieForm::~cMovieForm() = default;

void cMovieForm::OnLoaded()
{
    SetChildEventHandler("skip", "on_click", MakeCallback(this, &cMovieForm::Skip));
}

void cMovieForm::Play(cLocationForm* location, const std::string& name)
{
    if (location == nullptr)
        return;
    if (cInGamePanel* panel = GamePanel())
        panel->GetHint().Reset();
    // A close request left over from an earlier movie must not hide the form when this one ends.
    m_autoClose = false;
    SetPropertyValue(GetProperties(), "movie", name);
    // Set here as well as in Show, because the last branch below leaves Show out when the form is
    // already appearing or working.
    SetFinished(false);
    GameMainForm* main = GetGameMainForm();
    cFormList* forms = main != nullptr ? main->GetFormList() : nullptr;
    // The list may be missing, or may hold no form or another one under this name; in those cases
    // the form shows itself.
    if (forms != nullptr && forms->Find("movie_form") == this)
        forms->Open("movie_form");
    else if (m_state != kAppear && m_state != kWorking)
        Show();
    PlayObjectAnimation(this, kShowSkip);
}

bool cMovieForm::IsFinished() const
{
    // The property is the state itself and is compared as text: any value but "true" reads as
    // unfinished.
    return GetPropertyValue(const_cast<cMovieForm*>(this)->GetProperties(), "finished") == "true";
}

void cMovieForm::StartMovie(const std::string& name)
{
    m_movieName = name;
    StartFormMovie(this, m_movie.Get(), name);
}

void cMovieForm::Skip(cGameObject*)
{
    // Both halves are stopped because Update takes either one still playing as a running movie.
    StopNamedMotion(kMovieClip);
    StopNamedAnimation(kMovieClip);
    SetFinished(true);
}

void cMovieForm::Update(float dt)
{
    cGameForm::Update(dt);
    if (IsMotionPlaying(kMovieClip) || IsAnimationPlaying(kMovieClip))
        return;
    SetFinished(true);
    // Reached on every update without a running clip, so the flag, cleared before Hide, lets the
    // form close and the music resume once per request. While the form is disappearing or
    // invisible the request stays pending.
    if (!m_autoClose || m_state == kDisappear || !IsVisible())
        return;
    m_autoClose = false;
    Hide();
    GameMainForm* main = GetGameMainForm();
    cLocationForm* location = main != nullptr ? main->GetLocation() : nullptr;
    if (location != nullptr && location->GetSounds() != nullptr)
        location->GetSounds()->ResumeMusic();
}

void cMovieForm::Show()
{
    SetFinished(false);
    PlayObjectAnimation(this, kShowSkip);
    cGameForm::Show();
}

void cMovieForm::Hide()
{
    // Hiding in the middle of a movie also counts as its end, so a caller polling the property is
    // released.
    SetFinished(true);
    cGameForm::Hide();
}

bool cMovieForm::OnInput()
{
    cGameObject* skip = m_skip.Get();
    if (skip == nullptr)
        return false;
    FireCheatSkip(skip);
    // The click may have deleted the button.
    skip = m_skip.Get();
    // Being visible in the tree is not enough: a button faded to 0.0001 or less in its fourth
    // colour component does not ask for the finger cursor.
    if (skip != nullptr && skip->IsVisibleInTree() && skip->GetTransform().m_worldColor[3] > 0.0001f &&
        skip->GetTransform().m_localBounds.HitByRay(skip->GetPointerRay()))
        if (cInGamePanel* panel = GamePanel())
            panel->GetCursorManager().RequestCursor("finger");
    return false;
}

void cMovieForm::SetFinished(bool finished)
{
    SetPropertyValue(GetProperties(), "finished", finished ? "true" : "false");
}
