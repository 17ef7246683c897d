#pragma once
// The in-game main form: the form of the game screen and the game's central object while a game
// runs. It makes and owns the in-game companions (panel, dialogue form, phrase bubble, help
// manager, diary, the pop-up form list and the form cache), holds the location slot with the
// current location form and runs the location switch: request, screen fade out, leave effects,
// hide and detach the old location, delete it, open the new one and show it with its panel.
// It also leaves the game when the screen manager switches away.
//
// The form is built on a screen loader thread, but the game sees it (GetGameMainForm) only once
// its slot has attached it on the main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/objects/game_form.h"
#include "engine/objects/form_slot.h"

class cFormList;
class cGameFormCache;
class cInGameDialog;
class cInGameDiary;
class cInGameHelp;
class cInGamePanel;
class cInGamePhraseBubble;
class cInGameTextLabel;
class cLocationForm;
class cProfile;

// What the game form's build takes of the current profile, read on the main thread before a
// loader builds it: the main thread may select another player (deleting the profile) meanwhile.
struct cGameFormStart {
    std::string location;       // the first location; empty for none
    bool helpDeclined = false;  // the player declined the help: the hint recharges slowly
    double time = 0.0;          // the application time the way to the first location began
};
// The current profile's, or the defaults without one, at the application's time now. Main thread.
cGameFormStart GameFormStartFromProfile();

// cProfile::Save of the player's file (its engine path in `file`, empty without a profile
// folder). False when it was not written, with the system's reason, why the file was refused,
// or that there is no folder, in `reason`. Takes the replacement failures recorded so far. The
// result goes to the screen manager's save notice (OnGameSaved).
bool SavePlayerFile(cProfile& profile, std::string& file, std::string& reason);
// Why nothing can be saved without a per-user folder: the settings' reason it could not be made,
// with the folder's path for the log (the save notice's box has no room for one).
std::string NoProfileFolderReason(bool withPath);

class GameMainForm : public cGameForm {
public:
    // Switch states: 0 idle, 1 fading out, 2 next location ready, 3 a location being opened or
    // taken away, 4 members released (waiting for the movie form), 5 left.
    enum eSwitch : int32_t {
        kSwitchIdle = 0,
        kSwitchFadingOut = 1,
        kSwitchReady = 2,
        kSwitchOpening = 3,
        kMembersReleased = 4,
        kLeft = 5
    };

    // Starts at the game profile's current location and builds the companions. Main thread.
    GameMainForm(const std::string& name, cGameObject* parent);
    // Starts at the start's location (empty: none, idle until a request) and builds the
    // companions; reads nor writes any profile, so the screen loader builds it off the main thread.
    GameMainForm(const std::string& name, cGameObject* parent, const cGameFormStart& start);
    // No longer the instance.
    ~GameMainForm() override;

    // Makes the form the one the game sees; the screen manager's game slot calls it on the main
    // thread when it attaches the form.
    static void Publish(GameMainForm* form);
    static GameMainForm* GetInstance() { return s_instance; }

    void Update(float dt) override;
    void Show() override;
    // Draws as every object does, then moves the text label to its target.
    void Draw() override;

    // Refused (false) while busy or while a location is pending.
    bool RequestLocation(const std::string& name, const std::string& transition);
    void SetLocation(const std::string& name, const std::string& transition);
    // Leaves the game screen: through a switch to no location, or at once without a location.
    void Leave();
    bool HasLeft() const { return m_switchState == kLeft; }
    int32_t GetSwitchState() const { return m_switchState; }
    // The application time the current switch began at: the form's construction for its first
    // location, then each BeginLocationSwitch.
    double GetSwitchStart() const { return m_switchStart; }
    int32_t GetLeaveState() const { return m_switchState; }
    // A location switch or a screen switch runs.
    bool IsBusy() const;
    bool IsInputBlocked() const;
    bool IsLocationInputBlocked() const;
    // The deepest location of the current tree holding the object; null without a location.
    cLocationForm* FindSubLocation(const cGameObject* object) const;
    void SayHeroine(const std::string& group, const std::string& name);
    void ClearCursorTooltip();
    void SetCursorTooltip(const std::wstring& text);
    void ShowPhraseBubble(const std::string& speaker, const std::string& textKey);
    void SetPanelVisible(bool visible, bool instant);
    // Opens a listed pop-up form by name.
    void OpenGameForm(const std::string& name);
    // Submits the high score, schedules the companions for deletion, clears the script cache.
    void ReleaseMembers();

    // The open location form; null between locations.
    cLocationForm* GetLocation() const;
    cFormSlot& GetLocationSlot() { return m_locationSlot; }
    const std::string& GetPendingLocation() const { return m_pendingLocation; }
    // The player's help choice as the main thread read it for the form's build; the companions
    // built with the form take it from here rather than from the profile.
    bool IsHelpDeclinedAtBuild() const { return m_helpDeclinedAtBuild; }
    // The transition scene of the pending switch; empty for the plain fade.
    const std::string& GetTransitionModel() const { return m_transitionModel; }
    cInGamePanel* GetGamePanel() const { return m_gamePanel; }
    cInGameDialog* GetDialogManager() const { return m_dialogManager; }
    cInGamePhraseBubble* GetPhraseBubble() const { return m_phraseBubble; }
    cInGameHelp* GetHelpManager() const { return m_helpManager; }
    cInGameDiary* GetDiary() const { return m_diary; }
    cFormList* GetFormList() const { return m_formList; }
    cGameFormCache* GetFormCache() const { return m_formCache; }
    // The game panel's visibility.
    bool IsPanelVisible() const;
    // The panel was last asked to show (SetPanelVisible), whether or not its form is visible.
    bool IsPanelShown() const { return m_panelShown; }
    void ShowPanel(bool visible) { SetPanelVisible(visible, false); }
    bool HasPanel() const { return m_gamePanel != nullptr; }
    // The form list's movie form exists and is open (appearing, working or disappearing).
    bool IsMovieFormOpen() const;
    // The movie form is open and its movie has not finished.
    bool IsMoviePlaying() const;

private:
    void Build();
    // The slot takes the pending location, which becomes the profile's current location unless
    // `recordInProfile` is false (the constructor: the screen manager has recorded it).
    void PrepareLocationSlot(bool recordInProfile = true);
    void BeginLocationSwitch();
    void OnFadeOutFinished();
    void PlayLeaveEffects();
    void CompleteLocationSwitch(cGameObject* oldLocation);
    // The player's file after a switch or the game's leave; the screen manager tells a failure.
    void SaveGame(cProfile* profile);
    void OnLocationLoaded(cGameObject* location);
    void OnLocationShown(cGameObject* location);
    void ShowLocation();
    // "global.location", or for "dollhouse" its music variable.
    void SetLocationVariables(const std::string& name);

    int32_t m_switchState = kSwitchOpening;
    cInGamePanel* m_gamePanel = nullptr;
    cInGameDialog* m_dialogManager = nullptr;
    cInGamePhraseBubble* m_phraseBubble = nullptr;
    cInGameHelp* m_helpManager = nullptr;
    cInGameDiary* m_diary = nullptr;
    cFormList* m_formList = nullptr;
    cGameFormCache* m_formCache = nullptr;
    std::string m_pendingLocation;
    bool m_helpDeclinedAtBuild = false;
    std::string m_transitionModel;
    std::unique_ptr<cInGameTextLabel> m_label;
    bool m_panelShown = true;
    double m_switchStart = 0.0;
    cFormSlot m_locationSlot;

    static inline GameMainForm* s_instance = nullptr;  // main thread
};

// The in-game main form the game sees; null outside the game screen.
inline GameMainForm* GetGameMainForm() { return GameMainForm::GetInstance(); }

// The form being built on this thread (its constructor runs the first location's build), else the
// published one.
GameMainForm* GetGameMainFormForBuild();

// A timed cursor or click penalty still runs.
inline bool HasPendingTime(float remaining) { return remaining > 0.0f; }
