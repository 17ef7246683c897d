/*
 * Runs a minigame form from loading its scene to closing itself. Show makes it the current
 * minigame and empties the result; Win or Skip later sets the result to "win" and starts the panel
 * effect and end clips; Update sees that result each frame and calls Hide when the ending has run
 * far enough. The game form, its panel and its location are looked up afresh at each use and may
 * each be null, so the same code also runs with no game around it.
 */
#include "game/core/minigame_base.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/profiles/profile_manager.h"
#include "engine/profiles/reporting_api.h"
#include "engine/render/scene_resource.h"
#include "engine/resources/text_manager.h"
#include "engine/sound/sound_player.h"
#include "game/core/float_keys.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/neighbour_seams.h"
#include "game/core/object_animation.h"
#include "game/core/play_statistics.h"
#include "game/core/pointer_support.h"

// Show overwrites it unconditionally, while Hide and the destructor clear it only if it still
// points at their own form. A form that closes late therefore does not wipe out a newer one.
MinigameBase* g_currentMinigame = nullptr;

namespace {

constexpr int32_t kSolvedEvent = 22;
constexpr int32_t kSkippedEvent = 23;
// The share of the panel's end effect after which a finished minigame may close.
constexpr float kCloseAtEffectProgress = 0.3f;

cInGamePanel* Panel()
{
    GameMainForm* game = GetGameMainForm();
    return game != nullptr ? game->GetGamePanel() : nullptr;
}

// The game form's current location; null outside the game or between locations.
cLocationForm* CurrentLocation()
{
    GameMainForm* game = GetGameMainForm();
    return game != nullptr ? game->GetLocation() : nullptr;
}

}  // namespace

MinigameBase::MinigameBase(const std::string& name, cGameObject* parent)
    : cFadingForm(name, parent)
{
    SetDrawThroughTarget(true);
    {
        cResourceHandle model;
        model.AssignScene(name);
        const auto* scene = dynamic_cast<const cSceneResource*>(model.Get());
        const cSceneNode* root = scene != nullptr ? scene->GetRootNode() : nullptr;
        if (root != nullptr) {
            LoadFromNode(*root);
        } else {
            // Every piece missing would meet most win tests at once: the game can only be skipped.
            m_sceneMissing = true;
            ENGINE_LOG(LOG_ERROR, "minigame %s: no scene \"%s\"; it can only be skipped", name.c_str(), name.c_str());
        }
    }
    // The small z scale flattens the form's depth around -900: a child at local z 100 lands at 100
    // * 0.01 - 900 = -899.
    m_baseMatrix.MakeScaleTranslation({0.0f, 0.0f, -900.0f}, {1.0f, 1.0f, 0.01f});
    m_transform.m_localMatrix = m_baseMatrix;
    m_transform.m_worldDirty = true;
    m_textKey = "minigames\\" + name;
    // Only the first key is tested. The second is taken as it is, so the caption may still find no
    // text under it.
    if (GetTextManager()->GetText(m_textKey).empty())
        m_textKey = "ce\\minigames\\" + name;
}

MinigameBase::~MinigameBase()
{
    if (g_currentMinigame == this)
        g_currentMinigame = nullptr;
}

bool MinigameBase::OnInput()
{
    return cGameObject::OnInput();
}

void MinigameBase::Update(float dt)
{
    if (CurrentLocation() != nullptr) {
        // The location form's own matrix is its view: multiplying it in here again would zoom
        // and pan the form twice.
        m_transform.m_localMatrix = m_baseMatrix;
        m_transform.m_worldDirty = true;
    }
    // True after a skip as well, since Skip stores the same "win".
    if (IsWon()) {
        bool clipPlays = false;
        // A single playing clip holds the form open; with no end clips the panel's effect alone
        // decides.
        for (const std::string& clip : m_endClips)
            clipPlays = clipPlays || IsObjectAnimationPlaying(this, clip);
        if (!clipPlays && GetGameMainForm() != nullptr) {
            // With the effect at 0.2 the form waits, at 0.3 it closes; a missing panel or an
            // effect that is not playing closes it in this same frame.
            cInGamePanel* panel = Panel();
            if (panel == nullptr || !panel->IsEndEffectPlaying() ||
                panel->GetEndEffectProgress() >= kCloseAtEffectProgress)
                Hide();
        }
    }
    cFadingForm::Update(dt);
}

void MinigameBase::Preload()
{
    cGameObject::Preload();
}

void MinigameBase::Show()
{
    g_currentMinigame = this;
    RequestGameCursor("cursor");
    // A derived Show that uses IsClosed to recognise its first start has to read it before calling
    // this one.
    m_closed = false;
    SetOwnAlpha(1.0f);
    PlayObjectAnimation(this, "start");
    PlayObjectAnimation(this, "main");
    // Must be empty before the next Update: a "win" left from the previous round would close the
    // form again.
    m_result.clear();
    cFadingForm::Show();
    PlayObjectAnimation(this, "main");
    if (GetGameMainForm() == nullptr)
        return;
    if (cInGamePanel* panel = Panel()) {
        panel->SwitchMode(1, 0.5f, 0.0f);
        panel->SetMinigameCaption(m_textKey);
        panel->RewindMascotRecharge();
        panel->ShowDiaryAndHouse(false);
    }
}

void MinigameBase::Hide()
{
    // Only an open form closes: a finished one asks again every frame of its fade out.
    if (m_state != kAppear && m_state != kWorking)
        return;
    if (cLocationForm* location = CurrentLocation()) {
        location->ResetZoom();
        // Overwrites the time ZoomIntoLocation stored, so that call is needed again before each
        // opening that should match the zoom.
        m_fadeTime = 0.2f;
    }
    m_closed = true;
    cFadingForm::Hide();
    if (GetGameMainForm() != nullptr) {
        if (cInGamePanel* panel = Panel()) {
            panel->SwitchMode(0, 0.5f, 0.0f);
            panel->ShowDiaryAndHouse(true);
        }
    }
    if (g_currentMinigame == this)
        g_currentMinigame = nullptr;
}

void MinigameBase::SelectState(int32_t state)
{
    // A repeated call with the same state neither parks nor unparks. Parking waits for the working
    // state, so the location's children are still there during the fade in, and they return as the
    // fade out begins.
    if (state != m_state) {
        if (cLocationForm* location = m_fullscreenLocation.Get()) {
            if (state == kWorking) {
                location->ParkChildren(true, {this});
            } else if (state == kDisappear) {
                location->ParkChildren(false, {});
                // Parking thus lasts for one opening; the next needs SetOwnerLocation again.
                m_fullscreenLocation.Reset();
            }
        }
    }
    cFadingForm::SelectState(state);
}

bool MinigameBase::UpdateAppear(float dt)
{
    if (CurrentLocation() == nullptr)
        return cFadingForm::UpdateAppear(dt);
    // The curve is read at the elapsed time and its value divided by the fade time. With a fade
    // time of 0.5 and 0.2 remaining it is read at 0.3; a value of 0.25 there gives alpha 0.5. The
    // clamp covers the last step, where the remaining time falls below 0 and the elapsed time
    // passes the fade time.
    m_fadeRemaining -= dt;
    // A fade time of 0 or less is no fade: opaque, never a division by it.
    const float alpha =
        m_fadeTime > 0.0f
            ? std::clamp(EvaluateFloatKeys(g_subLocationFadeCurve, m_fadeTime - m_fadeRemaining) / m_fadeTime, 0.0f, 1.0f)
            : 1.0f;
    // Here the tint carries the fade and the own alpha stays 1, so the fade is not applied twice.
    // Both paths finish through cGameForm::UpdateAppear, passing over cFadingForm's version, whose
    // linear fade would compete with the curve.
    if (m_drawThroughTarget) {
        if (m_fadeRemaining <= 0.0f) {
            SetTint(1.0f);
            return cGameForm::UpdateAppear(dt);
        }
        SetTint(alpha);
        SetOwnAlpha(1.0f);
        return false;
    }
    SetOwnAlpha(alpha);
    // The short circuit keeps the base form from finishing the appear state while the fade still
    // runs.
    return m_fadeRemaining < 0.0f && cGameForm::UpdateAppear(dt);
}

void MinigameBase::SetNothingToSolve(const std::string& missing)
{
    if (!m_sceneMissing && !m_nothingToSolve)
        ENGINE_LOG(LOG_ERROR, "minigame %s: %s: nothing to solve; it can only be skipped", GetName().c_str(),
                   missing.c_str());
    // Set after the test above, so repeated calls log once. Nothing in this class sets it back.
    m_nothingToSolve = true;
}

void MinigameBase::Win()
{
    // A win test can hold frame after frame until the form closes; the result set by the first
    // call turns the later ones away, as it does a Win that follows a Skip.
    if (IsWon() || !CanBeWon())
        return;
    m_result = "win";
    if (cInGamePanel* panel = Panel())
        panel->PlayEndEffect();
    PlayEndClips();
    // Only the counter needs a profile; the event below is sent either way.
    if (GetCurrentProfile() != nullptr)
        GetPlayStatistics()->Increment(cStatisticsRecord::kMinigamesWon);
    ReportEvent(kSolvedEvent, GetName());
}

void MinigameBase::Skip()
{
    // CanBeWon is not asked here, so a form with no scene or nothing to solve still gets the
    // result that lets Update close it.
    m_result = "win";
    if (cInGamePanel* panel = Panel())
        panel->PlayEndEffect();
    PlayEndClips();
    ReportEvent(kSkippedEvent, GetName());
}

void MinigameBase::PlayEndClips()
{
    for (const std::string& clip : m_endClips)
        PlayObjectAnimation(this, clip);
    if (m_finishSound)
        GetSoundPlayer()->PlaySound(m_finishSound, false, 0.0f, 1.0f);
}

void MinigameBase::SetEndClip(const std::string& name)
{
    m_endClips.assign(1, name);
}

void MinigameBase::SetOwnerLocation(cLocationForm* location)
{
    m_fullscreenLocation = location;
}

void MinigameBase::ShowLocked(const std::string& group, const std::string& phrase)
{
    if (GameMainForm* game = GetGameMainForm())
        game->SayHeroine(group, phrase);
    // These two apply without a game form too; only the phrase depends on one.
    SetEnabled(false);
    SetModal(false);
}

void MinigameBase::ZoomIntoLocation()
{
    cLocationForm* location = CurrentLocation();
    if (location == nullptr)
        return;
    location->BeginZoomTransition();
    // UpdateAppear both samples the curve with this time and divides by it, so it has to be set
    // before the fade in starts.
    m_fadeTime = g_subLocationFadeTime;
}
