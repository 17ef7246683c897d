// The panel's buttons and effects: the journal book (its glow under the pointer, opening with the
// journal and closing after it), the menu button and Escape (the in-game options), the exit button
// (the event "exit" of the open close-up or location), the doll-house button, the journal and
// doll-house slides, the minigame caption, the minigame end effect and the one-shot effects.

#include "engine/core/property_set.h"
#include "engine/objects/control_support.h"
#include "engine/render/scene_resource.h"
#include "game/core/game_main_form.h"
#include "game/core/game_profile.h"
#include "game/core/location_form.h"
#include "game/core/object_animation.h"
#include "game/core/sub_location_list.h"
#include "game/panel/game_panel.h"
#include "platform/window/key_codes.h"

namespace {

// These handlers turn clicks, keys and script calls into panel animations, location events and
// variables, and clean up after the animations once they finish. Input handlers start things,
// while the per-update methods end them by polling states and animations, so nothing here relies
// on a completion callback. The book's flags are the state shared between the two sides: opening
// sets them, and the update clears them when the journal is no longer busy. Scene objects are held
// through references that can become null, so they are fetched again on each call and checked
// before they are followed.
constexpr const char* kPlayEffect = "play_effect";
constexpr const char* kEffectName = "endeffect";
constexpr const char* kBookOpen = "book_open";
constexpr const char* kDollhouse = "dollhouse";
// Below it an object counts as transparent.
constexpr float kMinOpacity = 0.0001f;

// The root node of the model made a child of `parent` under the effects' name; null without it.
cGameObject* MakeEffectObject(const std::string& model, cGameObject* parent)
{
    cResourceHandle handle;
    handle.AssignScene(model);
    // The cast gives null both for a model that did not load and for a resource of another kind,
    // so either case ends in a null result.
    auto* scene = dynamic_cast<cSceneResource*>(handle.Get());
    const cSceneNode* root = scene != nullptr ? scene->GetRootNode() : nullptr;
    return root != nullptr ? CreateNamedObjectFromNode(root, kEffectName, parent) : nullptr;
}

}  // namespace

// ---- menu and exit ------------------------------------------------------------------------------

void cGamePanel::OnMenuClick(cGameObject*)
{
    GameMainForm* game = GetGameMainForm();
    if (game == nullptr || game->IsBusy())
        return;
    if (cGameForm* options = m_optionsForm.Get()) {
        // Moved last among its siblings and then placed at depth -1600, against the panel's own
        // -1500. The local matrix is written directly, so the world matrix has to be marked dirty
        // by hand or the new position could go unnoticed.
        options->MoveInParent(false);
        options->Show();
        options->GetTransform().m_localMatrix.MakeTranslation({0.0f, 0.0f, -1600.0f});
        options->GetTransform().m_worldDirty = true;
    }
    m_inventory->SetHovered();
}

void cGamePanel::OnExitClick(cGameObject*)
{
    cLocationForm* location = GetPanelLocation();
    if (location == nullptr)
        return;
    // A location's scripts wait while one of its close-ups is open: the innermost open one takes
    // the event, so that its script leaves it now rather than the location's some time later.
    for (cSubLocationList* list = location->GetSubLocations(); list != nullptr && list->GetOpen() != nullptr;
         list = location->GetSubLocations())
        location = list->GetOpen();
    location->RaiseEvent("exit");
    m_inventory->SetHovered();
}

void cGamePanel::EscapeInput()
{
    cGameObject* menu = m_menu.Get();
    GameMainForm* game = GetGameMainForm();
    // Only the conditions special to the key are tested here; the busy check is left to the click
    // handler, which ignores its sender and so accepts null.
    if (IsKeyCodePressed(KEY_ESCAPE) && menu != nullptr && menu->IsVisible() && menu->IsEnabled() && game != nullptr &&
        game->IsPanelShown())
        OnMenuClick(nullptr);
}

// ---- the journal book ---------------------------------------------------------------------------

bool cGamePanel::IsJournalBusy()
{
    GameMainForm* game = GetGameMainForm();
    cInGameDiary* diary = game != nullptr ? game->GetDiary() : nullptr;
    // A missing journal counts as closed, so a book opened without one is shut again by a later
    // update.
    if (diary == nullptr)
        return false;
    const int32_t state = diary->GetForm()->GetState();
    return state == kAppear || state == kWorking;
}

void cGamePanel::BookInput()
{
    cGameObject* book = m_bookBack.Get();
    if (book == nullptr)
        return;
    const bool hit = IsPointerOnShape(book);
    // The glow is frozen while the journal is appearing or working. Otherwise the flag equals the
    // hit result after this block, which is why the press test below needs only the flag. The
    // animations start on a change alone, not on every pass.
    if (!IsJournalBusy()) {
        if (!m_bookGlow && hit) {
            PlayObjectAnimation(this, "book_glow_start");
            m_bookGlow = true;
        } else if (m_bookGlow && !hit) {
            PlayObjectAnimation(this, "book_glow_stop");
            m_bookGlow = false;
        }
    }
    if (!m_bookGlow || !IsPrimaryButtonPressed())
        return;
    GameMainForm* game = GetGameMainForm();
    cInGameDialog* dialog = game != nullptr ? game->GetDialogManager() : nullptr;
    // Leaving here keeps the glow on, so a press after the dialogue has ended still opens the
    // book.
    if (dialog != nullptr && dialog->IsActive())
        return;
    PlayObjectAnimation(this, "book_glow_stop");
    m_bookGlow = false;
    m_bookOpen = true;
    PlayObjectAnimation(this, kBookOpen);
    PlayObjectAnimation(this, "book_list");
    // The journal is shown in the same pass as the flag is set, because UpdateBook closes an open
    // book as soon as it finds the journal idle.
    if (cInGameDiary* diary = game != nullptr ? game->GetDiary() : nullptr)
        diary->GetForm()->Show();
}

void cGamePanel::OpenBook()
{
    if (m_bookBack.Get() == nullptr)
        return;
    m_bookOpen = true;
    // No journal is shown on this path, so without this flag the next update would close the book
    // before its opening animation had played.
    m_bookOpenedByScript = true;
    PlayObjectAnimation(this, kBookOpen);
    PlayObjectAnimation(this, "book_list");
}

void cGamePanel::UpdateBook()
{
    if (m_bookBack.Get() == nullptr || !m_bookOpen || IsJournalBusy())
        return;
    if (m_bookOpenedByScript && IsObjectAnimationPlaying(this, kBookOpen))
        return;
    PlayObjectAnimation(this, "book_close");
    PlayObjectAnimation(this, "book_list2");
    // Clearing both flags makes the closing animations start once, and lets the next opening
    // choose its own closing rule.
    m_bookOpen = false;
    m_bookOpenedByScript = false;
}

void cGamePanel::ShowDiaryAndHouse(bool show)
{
    PlayMotion(show ? "show_diary" : "hide_diary");
    PlayMotion(show ? "show_house" : "hide_house");
}

// ---- the doll house -----------------------------------------------------------------------------

void cGamePanel::DollhouseInput()
{
    GameMainForm* game = GetGameMainForm();
    cLocationForm* location = GetPanelLocation();
    cGameProfile* profile = GetCurrentGameProfile();
    if (game == nullptr || location == nullptr || profile == nullptr)
        return;
    if (cInGameHelp* help = game->GetHelpManager(); help != nullptr && help->IsBusy())
        return;
    cGameObject* box = m_smallbox.Get();
    // Visibility, opacity and click state are separate conditions: a box faded to alpha 0 may
    // still be flagged visible, yet must not react.
    if (!IsPrimaryButtonPressed() || box == nullptr || !box->IsVisible() ||
        box->GetTransform().m_color[3] <= kMinOpacity || !IsClickEnabled(box))
        return;
    if (profile->IsCeMode() || m_mode == kModeMinigame || location->GetName() == kDollhouse)
        return;
    // The book and the menu win where their shapes overlap the box. A missing one gives false and
    // so does not block the press.
    if (!IsPointerOnShape(box) || IsPointerOnShape(m_bookBack.Get()) || IsPointerOnShape(m_menu.Get()))
        return;
    // Copied before the request, so the name recorded is that of the location being left, whatever
    // the request does to the open one.
    const std::string left = location->GetName();
    // The variables are written only after the request is accepted; a refused one leaves the
    // earlier values untouched.
    if (!game->RequestLocation(kDollhouse, ""))
        return;
    profile->GetVariable("global.location") = left;
    profile->GetVariable("global.dollhouse") = m_inventory->GetSelectedItemName();
}

// ---- the minigame caption and the effects -------------------------------------------------------

void cGamePanel::SetMinigameCaption(const std::string& textKey)
{
    cGameObject* minigamePanel = m_subPanels[kModeMinigame].Get();
    if (cGameObject* caption = minigamePanel != nullptr ? minigamePanel->FindChild("minigame") : nullptr)
        SetPropertyValue(caption->GetProperties(), "text_id", textKey);
}

void cGamePanel::PlayEndEffect()
{
    if (m_endEffect.Get() == nullptr)
        m_endEffect = MakeEffectObject("end_effect", this);
    PlayObjectAnimation(m_endEffect.Get(), kPlayEffect);
}

bool cGamePanel::IsEndEffectPlaying() const
{
    const cGameObject* effect = m_endEffect.Get();
    // Both kinds are asked because the effect may be an object motion, a model animation or both;
    // it counts as playing until the last of them ends.
    return effect != nullptr && (effect->IsMotionPlaying(kPlayEffect) || effect->IsAnimationPlaying(kPlayEffect));
}

float cGamePanel::GetEndEffectProgress() const
{
    const cGameObject* effect = m_endEffect.Get();
    if (effect == nullptr)
        return 0.0f;
    // A "play_effect" that is only a model animation has a motion of no length.
    const float length = effect->GetMotionLength(kPlayEffect);
    // A motion 2 seconds long at time 0.5 gives 0.25. The length test also prevents a division by
    // zero.
    return length > 0.0f ? effect->GetMotionTime(kPlayEffect) / length : effect->GetAnimationProgress(kPlayEffect);
}

void cGamePanel::PlayOneShotEffect(const std::string& model)
{
    cGameObject* effect = MakeEffectObject(model, this);
    if (effect == nullptr)
        return;
    PlayObjectAnimation(effect, kPlayEffect);
    // Every call makes a new object, so several effects, even of the same model, can run side by
    // side; the list only refers to them, and the panel is their parent.
    m_oneShotEffects.emplace_back(effect);
}

std::vector<cGameObject*> cGamePanel::GetOneShotEffects() const
{
    std::vector<cGameObject*> effects;
    for (const cObjectRef<cGameObject>& effect : m_oneShotEffects)
        if (effect.Get() != nullptr)
            effects.push_back(effect.Get());
    return effects;
}

void cGamePanel::UpdateEffects()
{
    if (cGameObject* effect = m_endEffect.Get(); effect != nullptr && !IsEndEffectPlaying()) {
        effect->ScheduleDelete();
        // Dropped at once, so a later PlayEndEffect builds a new object rather than restarting one
        // due for deletion. From here the reported progress is 0, not 1.
        m_endEffect.Reset();
    }
    std::erase_if(m_oneShotEffects, [](const cObjectRef<cGameObject>& ref) {
        cGameObject* effect = ref.Get();
        // Any motion or animation keeps the effect alive, not just the one started at creation.
        // Entries whose object has already gone are erased without a second deletion.
        if (effect != nullptr && (effect->IsAnyMotionPlaying() || effect->IsAnyAnimationPlaying()))
            return false;
        if (effect != nullptr)
            effect->ScheduleDelete();
        return true;
    });
}
