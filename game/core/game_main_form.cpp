/*
 * Takes the game screen from one location to the next in steps driven by Update. A request only
 * stores a pending name and freezes the old location. The fade, the saving and deletion of the old
 * location and the opening of the new one follow over later updates and callbacks, until
 * OnLocationShown sets the state back to idle. Leaving the game takes the same path with an empty
 * pending name, which makes CompleteLocationSwitch release the companions instead of opening a
 * location. The companions may be null, before Build as well as after the release, so the methods
 * test them before use.
 */
#include "game/core/game_main_form.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/settings.h"
#include "engine/render/render_object.h"
#include "engine/core/win32_application.h"
#include "engine/objects/message_boxes.h"
#include "engine/objects/object_manager.h"
#include "engine/profiles/profile_file.h"
#include "engine/resources/resource.h"
#include "engine/sound/sound_player.h"
#include "game/core/form_list.h"
#include "game/core/game_form_cache.h"
#include "game/core/game_logic.h"
#include "game/core/game_profile.h"
#include "game/core/game_script_world.h"
#include "game/core/location_form.h"
#include "game/core/movie_form.h"
#include "game/core/neighbour_seams.h"
#include "game/core/object_animation.h"
#include "game/core/play_statistics.h"
#include "game/core/screen_fade.h"
#include "game/core/screen_manager.h"
#include "game/core/sub_location_list.h"
#include "game/scenario/scenario_manager.h"
#include "game/scenario/scenario_script.h"
#include "game/scenario/scenario_script_cache.h"

namespace {

// The form whose constructor runs on this thread: its first location is built before the form is
// published, and looks its companions up through it.
thread_local GameMainForm* t_building = nullptr;

// This location is handled apart: it never becomes "global.location", it takes over the music of
// the location it is entered from, and no footstep is played on the way in or out.
const char kDollhouse[] = "dollhouse";

// The scripts' world while a game screen exists: the game profile's records, the current
// location, the panel and the item in hand.
class cLocationScriptWorld : public cGameProfileScriptWorld {
public:
    // The form is looked up at every call and not kept, so the one static world serves each game
    // form in turn.
    cScriptLocation* GetCurrentLocation() override
    {
        GameMainForm* game = GetGameMainForm();
        return game != nullptr ? game->GetLocation() : nullptr;
    }
    cGameObject* GetGamePanel() override
    {
        GameMainForm* game = GetGameMainForm();
        return game != nullptr && game->GetGamePanel() != nullptr ? game->GetGamePanel()->GetForm() : nullptr;
    }
    // Without a panel the base class answers, since the returned reference has to refer to a
    // string even then.
    const std::string& GetHeldItem() override
    {
        GameMainForm* game = GetGameMainForm();
        if (game != nullptr && game->GetGamePanel() != nullptr)
            return game->GetGamePanel()->GetInventory().GetSelectedItemName();
        return cScriptWorld::GetHeldItem();
    }
    cGameObject* GetLevelMap() override
    {
        GameMainForm* game = GetGameMainForm();
        return game != nullptr && game->GetDiary() != nullptr ? game->GetDiary()->GetLevelMap() : nullptr;
    }
};

cLocationScriptWorld g_locationWorld;


// Null without a current profile. Otherwise the pointer leads to the profile's own variable, so
// callers set it by writing through the pointer.
std::string* ProfileVariable(const std::string& name)
{
    cGameProfile* profile = GetCurrentGameProfile();
    return profile != nullptr ? &profile->GetVariable(name) : nullptr;
}

// PlayLeaveEffects asks this so that a new step does not sound over one still playing. The names
// must match the ones it draws from.
bool IsFootstepPlaying()
{
    for (const char* name : {"top1", "top2", "top3"}) {
        cResourceHandle sound;
        sound.AssignSound(name);
        if (sound && GetSoundPlayer()->IsSoundPlaying(sound))
            return true;
    }
    return false;
}

}  // namespace

// While a form is being built the published one may be another form or none, so the form under
// construction takes precedence. On other threads t_building is null and the published form is
// returned.
GameMainForm* GetGameMainFormForBuild()
{
    return t_building != nullptr ? t_building : GetGameMainForm();
}

// Gathers what the constructor needs from the profile in one go, so the form can then be built
// without reading the profile. Without a profile the location and the help flag keep their
// defaults.
cGameFormStart GameFormStartFromProfile()
{
    cGameFormStart start;
    start.time = GetApplication()->GetTime();
    if (const cGameProfile* profile = GetCurrentGameProfile()) {
        start.location = profile->GetCurrentLocation();
        start.helpDeclined = profile->m_helpDeclined;
    }
    return start;
}

GameMainForm::GameMainForm(const std::string& name, cGameObject* parent)
    : GameMainForm(name, parent, GameFormStartFromProfile())
{
}

GameMainForm::GameMainForm(const std::string& name, cGameObject* parent, const cGameFormStart& start)
    : cGameForm(name, parent)
    , m_locationSlot("", this, [](const std::string& location) -> cGameForm* {
        return new cLocationForm(location, nullptr);
    })
{
    SetDrawFlag(cRenderOwner::kDrawForce, true);
    // The way to the first location began when the form was asked for, so that its "Switch time"
    // counts from the start of play, not from the run's.
    m_switchStart = start.time;
    m_pendingLocation = start.location;
    m_helpDeclinedAtBuild = start.helpDeclined;
    // The previous value is put back afterwards instead of null, so a form built inside another's
    // construction leaves the outer one findable.
    GameMainForm* outer = t_building;
    t_building = this;
    Build();
    t_building = outer;
}

GameMainForm::~GameMainForm()
{
    // The location goes first, while the game and its companions are still there to take its
    // saved state and drop what the cursor carries of it.
    delete GetLocation();
    // A form that was never published, or was already replaced by another, must not withdraw the
    // one now published.
    if (s_instance == this)
        Publish(nullptr);
    delete m_formCache;
    delete m_formList;
}

// The script world is exchanged only when the first form appears and when the last one goes. With
// Publish(A), Publish(B), Publish(nullptr) the earlier world is saved at A, left alone at B and
// restored at the end.
void GameMainForm::Publish(GameMainForm* form)
{
    static cScriptWorld* s_previousWorld = nullptr;
    if (form != nullptr && s_instance == nullptr) {
        // Has to be read before the next line installs the new world, or the location world would
        // be saved as its own predecessor.
        s_previousWorld = &GetScriptWorld();
        SetScriptWorld(&g_locationWorld);
    } else if (form == nullptr && s_instance != nullptr) {
        // A world installed since (the game's exit removes its own) is left alone.
        if (&GetScriptWorld() == &g_locationWorld)
            SetScriptWorld(s_previousWorld == &g_locationWorld ? nullptr : s_previousWorld);
        s_previousWorld = nullptr;
    }
    s_instance = form;
}

// The new companion is already made when this runs, as it is an argument. The old one's form is
// scheduled for deletion, not deleted on the spot. A null `made` is stored as it is and leaves the
// game without that companion.
template <class tCompanion>
static void ReplaceCompanion(tCompanion*& member, tCompanion* made)
{
    if (member != nullptr && member->GetForm() != nullptr)
        member->GetForm()->ScheduleDelete();
    member = made;
}

// The form list, the companions and the form cache come before the location, because the
// location's construction looks them up through t_building.
void GameMainForm::Build()
{
    delete m_formList;
    m_formList = new cFormList();
    cInGameCompanions& companions = GetInGameCompanions();
    ReplaceCompanion(m_diary, companions.MakeDiary(this));
    ReplaceCompanion(m_dialogManager, companions.MakeDialogManager(this));
    ReplaceCompanion(m_helpManager, companions.MakeHelpManager(this));
    delete m_formCache;
    m_formCache = new cGameFormCache();
    ReplaceCompanion(m_gamePanel, companions.MakeGamePanel(this));
    ReplaceCompanion(m_phraseBubble, companions.MakePhraseBubble(this));
    m_label = companions.MakeTextLabel();

    // Without a location name there is nothing to open: the form is idle until a request.
    if (!m_pendingLocation.empty()) {
        // Maybe on the screen loader, while the main thread may switch profiles: the profile is
        // left alone (cScreenManager::StartGame made the location current).
        PrepareLocationSlot(false);
        m_locationSlot.CreateNow();
    } else {
        // With a location it is OnLocationShown that sets the idle state.
        m_switchState = kSwitchIdle;
    }
    // Set after CreateNow, so the creation of the first location cannot reach these handlers.
    // ShowLocation calls both of them itself for that location.
    m_locationSlot.SetAttachedCallback(MakeCallback(this, &GameMainForm::OnLocationLoaded));
    m_locationSlot.SetOpenedCallback(MakeCallback(this, &GameMainForm::OnLocationShown));
}

// Moves the pending name into the slot. Clearing it afterwards matters: a name left pending would
// start another switch at the next idle update and keep RequestLocation refusing.
void GameMainForm::PrepareLocationSlot(bool recordInProfile)
{
    m_locationSlot.SetName(m_pendingLocation);
    if (cGameProfile* profile = recordInProfile ? GetCurrentGameProfile() : nullptr)
        profile->SetCurrentLocation(m_pendingLocation);
    m_pendingLocation.clear();
}

// The cast holds because the slot's factory makes nothing but cLocationForm. Callers must expect
// null, as between the deletion of the old location and the creation of the next.
cLocationForm* GameMainForm::GetLocation() const
{
    return static_cast<cLocationForm*>(m_locationSlot.GetForm());
}

// ---- requests ---------------------------------------------------------------------------------

bool GameMainForm::RequestLocation(const std::string& name, const std::string& transition)
{
    // The first request wins: a second one in the same frame finds the name pending and gets
    // false. SetLocation has no such test and overwrites a pending name.
    if (IsBusy() || !m_pendingLocation.empty())
        return false;
    SetLocation(name, transition);
    return true;
}

void GameMainForm::SetLocationVariables(const std::string& name)
{
    if (name != kDollhouse) {
        if (std::string* location = ProfileVariable("global.location"))
            *location = name;
        return;
    }
    cLocationForm* current = GetLocation();
    std::string* music = ProfileVariable("dollhouse.music");
    // Coming from a location "hall", "dollhouse.music" becomes the value of "hall.music". The
    // second lookup needs no null test because the first has just found the profile. When
    // ShowLocation passes the dollhouse while it is current, the variable is copied onto itself.
    if (music != nullptr && current != nullptr)
        *music = *ProfileVariable(current->GetName() + ".music");
}

// The variables go first, while the location being left is still current, since the dollhouse
// music is copied from it. The panel stays disabled until OnLocationShown. The switch itself
// starts in a later Update, once its conditions hold.
void GameMainForm::SetLocation(const std::string& name, const std::string& transition)
{
    SetLocationVariables(name);
    if (cLocationForm* location = GetLocation()) {
        if (cScenarioManager* scenario = location->GetScenarioManager())
            scenario->RequestStop();
        location->FreezeLogic();
    }
    if (m_gamePanel != nullptr)
        m_gamePanel->GetForm()->SetEnabled(false);
    m_pendingLocation = name;
    m_transitionModel = transition;
}

// ---- the switch -------------------------------------------------------------------------------

void GameMainForm::Update(float dt)
{
    cGameForm::Update(dt);
    if (m_helpManager != nullptr)
        m_helpManager->ClearFrameFlag();
    if (m_diary != nullptr && m_diary->IsShowRequested()) {
        m_diary->GetForm()->Show();
        m_diary->SetShowRequested(false);
    }
    // At most one step of the switch is taken per update, so a location made ready in one update
    // is opened in the next.
    switch (m_switchState) {
    case kSwitchIdle:
        // The name stays pending while an item is flying or another fade runs, and the test is
        // repeated at every update.
        if (!m_pendingLocation.empty() && (m_gamePanel == nullptr || !m_gamePanel->IsItemFlying()) &&
            GetScreenFade()->IsIdle())
            BeginLocationSwitch();
        break;
    case kSwitchFadingOut:
        if (GetScreenFade()->IsFinished())
            OnFadeOutFinished();
        break;
    case kSwitchReady:
        // Set before Show, so that if the slot opens the location at once, the idle state set by
        // OnLocationShown is not overwritten.
        m_switchState = kSwitchOpening;
        m_locationSlot.Show();
        break;
    case kMembersReleased:
        // The members are already released here, but the form list is kept, so an open movie form
        // can still hold back the final state.
        if (!IsMovieFormOpen())
            m_switchState = kLeft;
        break;
    default:
        break;
    }
}

// With a location present the pending name may be empty: that is how Leave starts the fade out.
// Without a location an empty name does nothing.
void GameMainForm::BeginLocationSwitch()
{
    if (GetLocation() == nullptr) {
        // Nothing to fade out or take away: the requested location opens at the next update.
        if (!m_pendingLocation.empty()) {
            m_switchStart = GetApplication()->GetTime();
            PrepareLocationSlot();
            m_switchState = kSwitchReady;
        }
        return;
    }
    m_switchStart = GetApplication()->GetTime();
    GetScreenFade()->Start(this, m_transitionModel);
    // The transition belongs to one request only and must not carry over to the next switch.
    m_transitionModel.clear();
    m_switchState = kSwitchFadingOut;
}

void GameMainForm::OnFadeOutFinished()
{
    cLocationForm* location = GetLocation();
    if (location == nullptr)
        return;
    if (m_gamePanel != nullptr)
        m_gamePanel->GetForm()->SetVisible(false);
    PlayLeaveEffects();
    location->Hide();
    // Update does nothing in this state. Had it stayed at fading out, each further update would
    // find the fade finished and run this method again.
    m_switchState = kSwitchOpening;
    // The location is not deleted here, in the middle of the update. The object manager takes it
    // off its parent later and then calls CompleteLocationSwitch, which deletes it.
    GetObjectManager()->AttachLater(location, nullptr, MakeCallback(this, &GameMainForm::CompleteLocationSwitch));
}

// Runs while the old location still exists, because the choice of the footstep needs its name.
void GameMainForm::PlayLeaveEffects()
{
    if (m_dialogManager != nullptr)
        m_dialogManager->Stop();
    if (m_diary != nullptr)
        m_diary->SetShowRequested(false);
    if (std::string* frozen = ProfileVariable("global.logic_freezed"))
        *frozen = "true";
    cLocationForm* location = GetLocation();
    if (IsFootstepPlaying() || m_pendingLocation == kDollhouse || location == nullptr ||
        location->GetName() == kDollhouse)
        return;
    cResourceHandle step;
    // Picks one of three sounds: a Rand of 7 gives 7 % 3 + 1 = 2 and so "top2".
    step.AssignSoundString("top" + std::to_string(Rand() % 3 + 1));
    GetSoundPlayer()->PlaySound(step, false, 0.0f, 1.0f);
}

// Builds one sentence for the player. An error of 0 adds no system text; otherwise strerror's
// words stand in parentheses before ", so nothing of this game is saved".
std::string NoProfileFolderReason(bool withPath)
{
    const cSettings* settings = GetSettings();
    const int error = settings->GetProfileFolderError();
    std::string folder = "there is no folder to keep it in";
    if (withPath && !settings->GetProfileFolderPath().empty())
        folder = "the per-user folder " + ToSystemPath(settings->GetProfileFolderPath()) + " could not be made";
    return folder + (error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string()) +
           ", so nothing of this game is saved";
}

// `file` is filled in either way, `reason` only when the save fails. The screen manager is told of
// success as well as failure.
bool SavePlayerFile(cProfile& profile, std::string& file, std::string& reason)
{
    file = profile.GetFilePath();
    // Earlier failures were reported by whoever saved then.
    TakeFailedReplacements();
    const bool saved = profile.Save();
    if (!saved) {
        // An empty path means there was no folder. Otherwise an unreadable file is assumed, unless
        // a failed replacement of this very file gives the system's own error; failures of other
        // files are passed over.
        reason = file.empty() ? NoProfileFolderReason(false)
                              : "its file could not be read when it was loaded, and is kept as it was";
        for (const cFailedReplacement& failure : TakeFailedReplacements())
            if (failure.target == file)
                reason = std::strerror(failure.error);
    }
    GetScreenManager()->OnGameSaved(saved, profile.GetName(), reason);
    return saved;
}

// The order decides what the saved file holds: the old location stores its state before it is
// deleted, the new location's name is recorded, and only then is the profile written.
void GameMainForm::CompleteLocationSwitch(cGameObject* oldLocation)
{
    if (oldLocation == nullptr)
        return;
    if (m_gamePanel != nullptr)
        m_gamePanel->GetIspyManager().RefreshControls();
    cProfile* profile = GetCurrentGameProfile();
    if (auto* location = dynamic_cast<cLocationForm*>(oldLocation);
        location != nullptr && !location->SaveBeforeDelete() && profile != nullptr)
        ENGINE_LOG(LOG_WARNING, "The state of location %s was not stored: it holds no record of the current player",
                   location->GetName().c_str());
    delete oldLocation;  // the slot forgets it through "on_delete"
    m_formList->Clear();
    m_formCache->Clear();
    if (m_dialogManager != nullptr) {
        m_dialogManager->GetForm()->Hide();
        m_dialogManager->GetForm()->SetVisible(false);
    }
    // No pending name means the player is leaving, so the members are released and no further
    // location is opened.
    if (m_pendingLocation.empty()) {
        SaveGame(profile);
        ReleaseMembers();
        return;
    }
    m_switchState = kSwitchReady;
    PrepareLocationSlot();
    SaveGame(profile);
}

// The file name and reason are dropped because SavePlayerFile has already passed the outcome on.
void GameMainForm::SaveGame(cProfile* profile)
{
    if (profile == nullptr)
        return;
    std::string file;
    std::string reason;
    SavePlayerFile(*profile, file, reason);
}

// Makes the panel visible again after OnFadeOutFinished hid it. If the script cannot be loaded,
// the log tells a script that does not exist from one that has a file, and the panel's mode and
// the message boxes stay as they are.
void GameMainForm::OnLocationLoaded(cGameObject* object)
{
    auto* location = static_cast<cLocationForm*>(object);
    if (location == nullptr)
        return;
    if (m_gamePanel != nullptr)
        m_gamePanel->GetForm()->SetVisible(true);
    if (!location->LoadScenario()) {
        const std::string file = GetXmlResourceRegistry().GetOrigin(location->GetName());
        ENGINE_LOG(3, "Can not load scenario for location \"%s\" - check the scenario (%s).", location->GetName().c_str(),
                   file.empty() ? "there is no script of that name" : file.c_str());
        return;
    }
    if (m_gamePanel != nullptr)
        m_gamePanel->SetModeInstant(0);
    HideMessageBoxes();
}

void GameMainForm::OnLocationShown(cGameObject*)
{
    GetApplication()->ResetFrameTimer();
    cGameProfile* profile = GetCurrentGameProfile();
    if (profile != nullptr && profile->m_diaryOpen && m_diary != nullptr) {
        // A diary the profile remembers as open is put straight into its working state.
        m_diary->GetForm()->Show();
        m_diary->GetForm()->SelectState(kWorking);
    }
    if (m_gamePanel != nullptr)
        m_gamePanel->GetForm()->SetEnabled(true);
    // From here on RequestLocation can accept a new request.
    m_switchState = kSwitchIdle;
    ENGINE_LOG_DEBUG("Switch time : %f", GetApplication()->GetTime() - m_switchStart);
}

void GameMainForm::Show()
{
    cGameForm::Show();
    ShowLocation();
}

// Does by hand for a location that already exists what the slot's callbacks do after a switch. If
// the slot has a name but no form yet, the slot is asked to show it.
void GameMainForm::ShowLocation()
{
    cLocationForm* location = GetLocation();
    if (location != nullptr)
        OnLocationLoaded(location);
    if (m_gamePanel != nullptr)
        m_gamePanel->RestoreFromProfile();
    cGameProfile* profile = GetCurrentGameProfile();
    // Without a profile the panel is shown. The change is instant, without the appearing
    // animation.
    SetPanelVisible(profile == nullptr || profile->GetPanelVariable(), true);
    if (location != nullptr)
        SetLocationVariables(location->GetName());
    if (location != nullptr) {
        location->m_deleteOnClose = false;
        location->Show();
        OnLocationShown(location);
    } else if (!m_locationSlot.GetName().empty()) {
        m_locationSlot.ShowLocationForm(true);
    }
}

void GameMainForm::SetPanelVisible(bool visible, bool instant)
{
    cGameProfile* profile = GetCurrentGameProfile();
    // Read before the new value is stored below. If the profile says shown but m_panelShown is
    // still false, a call with true shows the panel; when both already say shown, it only stores
    // the value again.
    const bool stored = profile == nullptr || profile->GetPanelVariable();
    cGameForm* panel = m_gamePanel != nullptr ? m_gamePanel->GetForm() : nullptr;
    if (visible && (!m_panelShown || !stored)) {
        if (panel != nullptr) {
            panel->Show();
            SwitchObjectAnimation(panel, "panel_appear", "panel_disappear", instant);
            m_gamePanel->GetCursorManager().RemoveAttached(nullptr);
            // Loops over a copy of the paths, so AttachToCursor may change the profile's list
            // meanwhile.
            if (cLocationForm* location = GetLocation(); location != nullptr && profile != nullptr)
                for (const std::string& path : std::vector<std::string>(profile->m_panelAttachments.paths))
                    location->AttachToCursor(path);
        }
    } else if (!visible && (m_panelShown || stored)) {
        if (m_diary != nullptr && m_diary->GetForm()->IsOpen())
            m_diary->GetForm()->Hide();
        // A panel already disappearing is left to finish, so its animation does not start over.
        if (panel != nullptr && panel->GetState() != kDisappear)
            SwitchObjectAnimation(panel, "panel_disappear", "panel_appear", instant);
    }
    if (profile != nullptr)
        profile->SetPanelVariable(visible);
    m_panelShown = visible;
}

// m_panelShown turns false as soon as hiding begins, so a panel still visible in its disappearing
// animation no longer counts.
bool GameMainForm::IsPanelVisible() const
{
    return m_gamePanel != nullptr && m_gamePanel->GetForm()->IsVisible() && m_panelShown;
}

// A location still pending is dropped. With a location open the members are released only after
// the fade and the save; without one BeginLocationSwitch would do nothing, so they are released at
// once.
void GameMainForm::Leave()
{
    GetSoundPlayer()->StopAllSounds();
    if (GetLocation() != nullptr) {
        m_pendingLocation.clear();
        BeginLocationSwitch();
        return;
    }
    ReleaseMembers();
}

void GameMainForm::ReleaseMembers()
{
    GetPlayStatistics()->SubmitHighScore();
    // Takes the member by reference to set it to null at once, while its form is deleted later.
    // From then on the other methods skip that companion.
    auto release = [](auto*& member) {
        if (member != nullptr && member->GetForm() != nullptr)
            member->GetForm()->ScheduleDelete();
        member = nullptr;
    };
    release(m_gamePanel);
    release(m_helpManager);
    release(m_dialogManager);
    release(m_diary);
    release(m_phraseBubble);
    GetScenarioScriptCache()->Clear();
    m_switchState = kMembersReleased;
}

// ---- queries ----------------------------------------------------------------------------------

bool GameMainForm::IsBusy() const
{
    // The state machine covers only switches between locations; a change of whole screens is asked
    // of the screen manager.
    return m_switchState != kSwitchIdle || GetScreenManager()->IsSwitching();
}

bool GameMainForm::IsMovieFormOpen() const
{
    // The form stays under its location after it has closed: only its state says it is open.
    const cMovieForm* movie = m_formList != nullptr ? m_formList->GetMovieForm(false) : nullptr;
    return movie != nullptr && movie->IsOpen();
}

bool GameMainForm::IsMoviePlaying() const
{
    // The first test has already found the list and the form, so the second can use them without
    // null checks.
    return IsMovieFormOpen() && !m_formList->GetMovieForm(false)->IsFinished();
}

bool GameMainForm::IsInputBlocked() const
{
    if (m_dialogManager != nullptr && m_dialogManager->IsActive() && m_dialogManager->GetDialogueFlag())
        return true;
    if (m_gamePanel != nullptr && m_gamePanel->IsModalOpen())
        return true;
    if (m_formCache != nullptr && m_formCache->IsMinigameActive())
        return true;
    if (m_diary != nullptr && m_diary->GetForm()->IsOpen())
        return true;
    if (m_gamePanel != nullptr) {
        const cInGameCursor& cursor = m_gamePanel->GetCursorManager();
        if (cursor.IsCursorOff() || HasPendingTime(cursor.GetRemainingTime()))
            return true;
    }
    // Input is blocked from the moment of the request, even while the switch waits for a flying
    // item or a fade. Once the name has moved to the slot this no longer applies.
    return !m_pendingLocation.empty();
}

// A separate set of conditions from IsInputBlocked: dialogues, modal forms and minigames do not
// count here, while the options menu, a busy help manager and a location not in its working state
// do.
bool GameMainForm::IsLocationInputBlocked() const
{
    if (m_gamePanel != nullptr && m_gamePanel->IsOptionsMenuVisible())
        return true;
    cLocationForm* location = GetLocation();
    if (location != nullptr && location->GetState() != kWorking)
        return true;
    if (m_helpManager != nullptr && m_helpManager->IsBusy())
        return true;
    return m_diary != nullptr && m_diary->GetForm()->IsOpen();
}

cLocationForm* GameMainForm::FindSubLocation(const cGameObject* object) const
{
    cLocationForm* location = GetLocation();
    if (location == nullptr || location->GetSubLocations() == nullptr)
        return nullptr;
    return location->GetSubLocations()->FindLocationOf(object);
}

// ---- companions -------------------------------------------------------------------------------

void GameMainForm::SayHeroine(const std::string& group, const std::string& name)
{
    if (m_dialogManager == nullptr)
        return;
    // A single line gives way to the new one. Activity is tested only after this Clear, so a
    // longer dialogue still running makes the new line be dropped.
    if (m_dialogManager->IsSingleLine())
        m_dialogManager->Clear();
    if (m_dialogManager->IsActive())
        return;
    ClearCursorTooltip();
    m_dialogManager->Start(group, name);
}

void GameMainForm::ClearCursorTooltip()
{
    SetCursorTooltip(std::wstring());
}

void GameMainForm::SetCursorTooltip(const std::wstring& text)
{
    if (m_gamePanel != nullptr)
        m_gamePanel->GetCursorManager().SetTooltipText(text);
}

void GameMainForm::ShowPhraseBubble(const std::string& speaker, const std::string& textKey)
{
    if (m_phraseBubble == nullptr)
        return;
    // Set before Show, so the bubble does not open with the previous phrase.
    m_phraseBubble->SetPhrase(speaker, textKey);
    m_phraseBubble->GetForm()->Show();
}

void GameMainForm::OpenGameForm(const std::string& name)
{
    if (m_formList != nullptr)
        m_formList->Open(name);
}

void GameMainForm::Draw()
{
    cGameForm::Draw();
    if (m_label != nullptr)
        m_label->FollowTarget();
}
