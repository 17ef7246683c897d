#pragma once
// What the game screen and its locations need of the in-game companions that other subsystems
// build: the game panel with its inventory, cursor manager, hint and i-spy manager, the
// active-area stars, the dialogue form, the phrase bubble, the help manager and the diary. Each
// is an interface with do-nothing defaults; the owning subsystem implements it on its own form
// and installs a maker (SetInGameCompanions), which GameMainForm::Build and cLocationForm use.
// The default maker builds plain forms, so a game without those subsystems runs on.
//
// Main thread only, except the maker, which runs on the game screen's loader thread.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/objects/game_form.h"

class cGameObject;
class cLocationForm;

// The pointer's companion: tooltip, carried objects, the requested cursor, the click penalty.
class cInGameCursor {
public:
    virtual ~cInGameCursor() = default;
    virtual void SetTooltipText(const std::wstring&) {}
    // Carries the object with the cursor, placed by `offset` relative to the pointer.
    virtual void AttachObject(cGameObject*, const cMatrix&) {}
    // Drops a carried object; null drops every one.
    virtual void RemoveAttached(cGameObject*) {}
    // Drops every carried object that lies in the subtree of `root` (a location being deleted).
    virtual void RemoveAttachedBelow(cGameObject*) {}
    // The cursor of that name for this frame; an empty name leaves the current request.
    virtual void RequestCursor(const std::string&) {}
    virtual void ApplyClickPenalty() {}
    virtual void EndClickPenalty() {}
    // Shows the named engine cursor for `seconds`, then the one before it (or the one asked for
    // meanwhile); nothing when that cursor shows already.
    virtual void SetCursorTimed(const std::string&, float) {}
    // Off hides the pointer and the item it carries (input waits).
    virtual void EnableMouse(bool) {}
    // Seconds left of a timed cursor or a click penalty; input waits while it is above 0.
    virtual float GetRemainingTime() const { return 0.0f; }
    // The cursor is switched off (input waits).
    virtual bool IsCursorOff() const { return false; }
};

// What one addition to the inventory carries: the item, how many, and where it flies from.
struct cInventoryItemDesc {
    std::string m_name;
    // The scene object the item comes from; "center" flies it through the screen centre first.
    std::string m_sourceName;
    // Negative lowers a held item.
    int32_t m_count = 0;
    // The item is on screen already (the item window): its flight does not fade in.
    bool m_noFadeIn = false;
    // Where the flight starts (world).
    cMatrix m_start;
    // Without it the item lands at once.
    bool m_fly = false;
};

class cInGameInventory {
public:
    virtual ~cInGameInventory() = default;
    // Counts the item into the profile, then shows it on the strip.
    virtual void AddItem(const cInventoryItemDesc&) {}
    // Takes up to `count` of the item from the profile and the strip.
    virtual void RemoveItem(const std::string&, int32_t) {}
    // Drops the item held in hand.
    virtual void ReleaseSelectedItem() {}
    // Holds an item of that name in hand (a scene object picked up); the scene object's own
    // companion rides the cursor, not the item's picture.
    virtual void HoldItem(const std::string&) {}
    // The item in hand; empty for an empty hand.
    virtual const std::string& GetSelectedItemName() const;
    // The strip handled a click in this frame.
    virtual bool HandledClick() const { return false; }
    // The strip counts as hovered for this input pass, so it leaves the cursor's tooltip alone
    // (a menu closed over it does).
    virtual void SetHovered() {}
    // Combines the items named by the values; the first also names the result.
    virtual void Combine(const std::vector<std::pair<std::string, std::string>>& /*items*/) {}
    // The strip's slot holding the item; null for none.
    virtual cGameObject* FindSlot(const std::string& /*name*/) const { return nullptr; }
    // On, releases of the item in hand are ignored until the strip's next input pass clears it.
    virtual void SetHoldLock(bool) {}
};

class cInGameHint {
public:
    virtual ~cInGameHint() = default;
    virtual void Reset() {}
    // The item the player now holds (empty: none), which the hint points the way for.
    virtual void SetHintItem(const std::string&) {}
    // A point the hint shows once `delay` seconds have run out (then forgets it); world space.
    virtual void AddHintPoint(const cVector3&, float) {}
    // The same at the object of the script path prefix + path + suffix, when one exists.
    virtual void AddHintPointForObject(const std::string&, const std::string&, float, const std::string&) {}
    // Points the hint arrow at the world position at once (kind 2 for puzzle targets, kind 3
    // ignored); with an item name the strip also scrolls to that item.
    virtual void PointAt(int32_t, const cVector3&, const std::string&) {}
};

// The hidden-object search of a location, as the panel runs it.
class cInGameIspy {
public:
    virtual ~cInGameIspy() = default;
    virtual void RefreshControls() {}
    // Sets up the location's search when it is shown.
    virtual void OnFind(cLocationForm*, bool) {}
    // The location's search has found everything.
    virtual bool IsSearchComplete(cLocationForm*) const { return false; }
    // Handles the completed search of the location.
    virtual void OnSearchComplete(cLocationForm*) {}
    // Closes the location's search when it is hidden.
    virtual void CloseSearch(cLocationForm*) {}
    // The object under the pointer this frame; with `press`, true when it found an item.
    virtual bool OnObjectClicked(cGameObject*, bool) { return false; }
    // A search is open (the panel shows its controls).
    virtual bool HasSearchControls() const { return false; }
    // Once per panel update: the running searches' controls.
    virtual void UpdateControls(float) {}
    // At least one search runs.
    virtual bool IsSearchRunning() const { return false; }
    // The hint button in the search's mode: true when the hint was pointed at something.
    virtual bool ShowHint() { return false; }
};

// The in-game panel; its form is the scene object.
class cInGamePanel {
public:
    virtual ~cInGamePanel() = default;
    virtual cGameForm* GetForm() = 0;
    virtual bool IsModalOpen() const { return false; }
    virtual bool IsItemFlying() const { return false; }
    virtual bool IsOptionsMenuVisible() const { return false; }
    virtual bool IsMouseOverPanel() const { return false; }
    // The panel shows the hidden-object search.
    virtual bool IsIspyMode() const { return false; }
    // Modes: 0 inventory, 1 minigame, 2 hidden-object search. At once, or holding `delay` seconds
    // and then cross-fading over `fade`.
    virtual void SetModeInstant(int) {}
    virtual void SwitchMode(int /*mode*/, float /*fade*/, float /*delay*/) {}
    // Slides the panel in (true) or out.
    virtual void ShowPanel(bool) {}
    // Shows (true) or hides the journal and doll-house buttons; the journal hides them while open.
    virtual void ShowDiaryAndHouse(bool) {}
    virtual void RestoreFromProfile() {}
    virtual void SaveHintState() {}
    // The minigame end effect plays; its progress runs 0..1 (0 when it is not playing).
    virtual bool IsEndEffectPlaying() const { return false; }
    virtual float GetEndEffectProgress() const { return 0.0f; }
    virtual cInGameCursor& GetCursorManager();
    virtual cInGameInventory& GetInventory();
    virtual cInGameHint& GetHint();
    virtual cInGameIspy& GetIspyManager();

    // What an open minigame asks of the panel: the end effect started (restarted when it plays),
    // the minigame sub-panel's caption (a text key), the mascot's recharge display started over,
    // and the diary and house buttons shown or hidden.
    virtual void PlayEndEffect() {}
    virtual void SetMinigameCaption(const std::string&) {}
    virtual void RewindMascotRecharge() {}
    // The journal book opened by a script; it closes once its opening has played.
    virtual void OpenBook() {}
};

class cInGameDialog {
public:
    virtual ~cInGameDialog() = default;
    virtual cGameForm* GetForm() = 0;
    virtual bool IsActive() const { return false; }
    // The running dialogue's definition holds the input.
    virtual bool GetDialogueFlag() const { return false; }
    virtual bool IsSingleLine() const { return false; }
    virtual void Clear() {}
    virtual void Start(const std::string&, const std::string&) {}
    virtual void Stop() {}
    virtual void SetAskPhrase(const std::string&, const std::string&, const std::string&) {}
    virtual void SkipLines() {}
    // How many final lines of the dialogue started next a skip keeps (0: none).
    virtual void SetSkipKeep(int) {}
    // The running dialogue's name; empty when none runs.
    virtual const std::string& GetCurrentName() const;
    // Every line is said and the speakers' windows are on their way out.
    virtual bool IsIdleWithCharacters() const { return false; }
    // The speaker's lines go to the window of that name from now on; its own name undoes it.
    virtual void SetSpeakerAlias(const std::string&, const std::string&) {}
    // The pointer is over a visible object the running line waits for a click on.
    virtual bool IsPointerOverClickObject() { return false; }
};

class cInGamePhraseBubble {
public:
    virtual ~cInGamePhraseBubble() = default;
    virtual cGameForm* GetForm() = 0;
    virtual void SetPhrase(const std::string&, const std::string&) {}
    // Shown and not yet closed.
    virtual bool IsUp() const { return false; }
};

class cInGameHelp {
public:
    virtual ~cInGameHelp() = default;
    virtual cGameForm* GetForm() = 0;
    // Help or a tutorial message is showing.
    virtual bool IsBusy() const { return false; }
    virtual void ClearFrameFlag() {}
    // The object the showing help asks the player to click; null when none.
    virtual cGameObject* GetTarget() const { return nullptr; }
    // Points the arrow of that key ("d", "lt", "rt", "dr") at the target with the help text of
    // the id, placed at the anchor when one is given. Unless forced, nothing once the player has
    // turned tutorials off or the id has been dismissed before.
    virtual void ShowHelp(const std::string& /*arrow*/, const std::string& /*id*/, cGameObject* /*anchor*/,
                          cGameObject* /*target*/, bool /*force*/)
    {
    }
};

class cInGameDiary {
public:
    virtual ~cInGameDiary() = default;
    virtual cGameForm* GetForm() = 0;
    virtual bool IsShowRequested() const { return false; }
    virtual void SetShowRequested(bool) {}
    // The journal's locations map, which scripts address as the owner of its name; null without one.
    virtual cGameObject* GetLevelMap() { return nullptr; }
};

// One effect object queued to play once: after `m_delay` seconds the motion and the model
// animation `m_animation` start on `m_object`, and when they have played (or `m_lifeTime` has
// run out) the object is scheduled for deletion. The object must have a parent, which owns it.
struct cAnimationQueueEntry {
    cGameObject* m_object = nullptr;
    // The caller's tag, for Contains and RemoveKind.
    int32_t m_kind = -1;
    float m_delay = 0.0f;
    // Seconds after the start; 0 or less: the clip's length plus 0.1, fixed when added.
    float m_lifeTime = 0.0f;
    // Empty starts nothing: the entry then lives while anything plays on the object.
    std::string m_animation;
};

// The effects queue of a location, a minigame or the dialogue form, and the sparkles on the
// active areas it is told of. The owner calls Update once a frame; the real one is
// cAnimationQueue, which the default maker gives.
class cActiveAreaStars {
public:
    virtual ~cActiveAreaStars() = default;
    virtual void Add(const cAnimationQueueEntry&) {}
    // An entry of that kind and animation whose object has that name.
    virtual bool Contains(const std::string&, const std::string&, int32_t) const { return false; }
    virtual void Update(float) {}
    // One sparkle step on an expected object.
    virtual void Sparkle(cGameObject*) {}
    // Every entry of the kind, or every one, ends at once, its object scheduled for deletion.
    virtual void RemoveKind(int32_t) {}
    virtual void Clear() {}
};

// A text label that follows a target when the game form is drawn.
class cInGameTextLabel {
public:
    virtual ~cInGameTextLabel() = default;
    virtual void FollowTarget() {}
};

// Makes the companions; each form it returns is a child of `parent`. The defaults are plain
// forms with the do-nothing interfaces.
class cInGameCompanions {
public:
    virtual ~cInGameCompanions() = default;
    virtual cInGamePanel* MakeGamePanel(cGameObject* parent);
    virtual cInGameDialog* MakeDialogManager(cGameObject* parent);
    virtual cInGamePhraseBubble* MakePhraseBubble(cGameObject* parent);
    virtual cInGameHelp* MakeHelpManager(cGameObject* parent);
    virtual cInGameDiary* MakeDiary(cGameObject* parent);
    // Owned by the location (null: a dialogue's or a minigame's queue). Default: cAnimationQueue.
    virtual std::unique_ptr<cActiveAreaStars> MakeActiveAreaStars(cLocationForm* location);
    // Owned by the game form.
    virtual std::unique_ptr<cInGameTextLabel> MakeTextLabel();
};

// Never null: the installed maker, or the default one.
cInGameCompanions& GetInGameCompanions();
// The maker must outlive its use; null restores the default.
void SetInGameCompanions(cInGameCompanions* companions);
