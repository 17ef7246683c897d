#pragma once
// What the script runtime needs of the game around it, as interfaces the game core implements:
// the world (current location, the game profile's location records and variables, the game
// panel, the journal's level map and the held item), one location record with its journal of
// object states, one location form with its fades and its logic's click and event state, and
// the fade and timer manager of a script thread. The runtime never includes the game core; the
// game installs its world at start-up. The default world is a game without profile, location or
// panel: every path resolves to nothing and every variable write is dropped.

#include <memory>
#include <string>
#include <vector>

class cEventCmd;
class cGameObject;
class cMemoryStream;
class cScenarioManager;

// Kinds of the location journal's entries that scripts record.
enum eJournalKind {
    // Play the named animation.
    kJournalPlay = 0,
    // Pause the named animation.
    kJournalPause = 1,
    // Play the named animation with a "true"/"false" flag (looped for "true").
    kJournalPlayFlagged = 2,
    // Alpha, written with "%f".
    kJournalAlpha = 4,
    // Visible, "true"/"false".
    kJournalVisible = 6,
    // Enabled, "true"/"false".
    kJournalEnabled = 7,
};

// The states of a location form, as `cGameForm` numbers them.
enum eScriptFormState {
    kFormHidden = 0,
    kFormAppear = 1,
    kFormWorking = 2,
    kFormDisappear = 3,
    kFormDone = 4,
};

// One location record of the current game profile (`LocationFormProfile`). Records are owned by
// the profile; a pointer to one lives until the profile changes.
class cScriptRecord {
public:
    virtual ~cScriptRecord() = default;
    // The script variable of that name, created empty when absent; the reference lives as long
    // as the record.
    virtual std::string& GetVariable(const std::string& name) = 0;
    // The location that "parent" paths of this location name while its form is not loaded.
    virtual std::string GetParentLocation() const = 0;
    // The saved flags and current state of the location's script, and the stacks of its waiting
    // threads; owned by the record, which saves them with the profile.
    virtual cMemoryStream& GetScriptState() = 0;
    virtual cMemoryStream& GetThreadState() = 0;

    // The location's journal of object-state commands (`LocationFormProfile`, filled by the
    // game-profile issue). Record appends an entry (an eJournalKind, the object's path inside
    // the location, two parameters) and applies it to the object at once when the location is
    // built; the journal is replayed when it is built again. Nothing by default.
    virtual void Record(int kind, const std::string& path, const std::string& parameter,
                        const std::string& second);
    // The last visible (kind 6) / enabled (kind 7) value recorded for the path; true when none
    // was (and by default).
    virtual bool GetRecordedVisible(const std::string& path);
    virtual bool GetRecordedEnabled(const std::string& path);
};

// The fade and timer manager each script thread owns (the game core's `cDelayManager`).
class cScriptDelayManager {
public:
    virtual ~cScriptDelayManager() = default;
    // One frame of its fades and timers.
    virtual void Update(float dt) = 0;
};

// A location form or sub-location form as scripts see it (`cLocationForm`); the script context
// of an attached script points to one. Owned by the scene; it outlives the scripts attached to it.
class cScriptLocation {
public:
    virtual ~cScriptLocation() = default;
    // The location's name, which is also its script's name.
    virtual const std::string& GetLocationName() const = 0;
    // The form as a scene object; "parent" paths walk up from its parent. Null by default.
    virtual cGameObject* GetFormObject() { return nullptr; }
    // An eScriptFormState; working by default.
    virtual int GetFormState() const { return kFormWorking; }
    // The form of that name in the location's sub-location tree: the location itself or one of
    // its loaded sub-locations; null when none is. By default only the location itself.
    virtual cScriptLocation* FindTreeForm(const std::string& name);
    // The form's own lookup of an object path inside it; null when nothing is found (and by default).
    virtual cGameObject* FindScriptable(const std::string& path);
    // The scenario manager of the location's logic; null by default. Commands reach the running
    // thread through it.
    virtual cScenarioManager* GetScenarioManager() { return nullptr; }
    // A new fade and timer manager for one script thread, owned by the caller; null (the default)
    // gives threads none.
    virtual std::unique_ptr<cScriptDelayManager> MakeDelayManager();

    // ---- Filled by the main-form-locations issue (`cLocationForm`) ----------------------------

    // Seconds spent in the location, kept in its record; 0 by default.
    virtual double GetElapsedTime() { return 0.0; }
    // The form's own `cDelayManager`: starts or reverses an alpha fade of the object (a negative
    // duration means 0.5 s; at its end the manager journals the visibility and alpha), or drops
    // a running one unfinished. Nothing by default.
    virtual void StartFade(cGameObject* object, bool fadeIn, int flag, float duration);
    virtual void CancelFade(cGameObject* object);
    // Appends every object of the location's object list with that (bare) name. By default the
    // one object the form's own lookup finds, if any.
    virtual void FindObjectsByName(const std::string& name, std::vector<cGameObject*>& out);

    // ---- The location logic (`cGameLogic`), reached through its form --------------------------
    // Click state and event waiters: the main-form-locations issue; the values its hover pass
    // computes (the clicked path, the lens flag), the idle period and the idle animations: the
    // location-logic issue.

    // The player clicked in this frame; false by default.
    virtual bool IsClickedThisFrame() const { return false; }
    // The dotted path the logic recorded for the clicked object; empty by default.
    virtual const std::string& GetClickedPath() const;
    // The hovered target offers a close-up ("lens"): a click takes it whatever is held. False by
    // default.
    virtual bool IsLensShown() const { return false; }
    // A script used this frame's click: no wrong-click remark. Nothing by default.
    virtual void SetClickUsed() {}
    // The logic's list of "event" commands: added when attached, removed when detached. Raise
    // sets the fired flag of every listed command of that name, Reset clears it (`FireEvent`,
    // `ClearEvent`). Nothing by default; cEventWaiters (commands/event_cmd.h) is such a list.
    virtual void AddEventWaiter(cEventCmd* command);
    virtual void RemoveEventWaiter(cEventCmd* command);
    virtual void RaiseEvent(const std::string& name);
    virtual void ResetEvent(const std::string& name);
    // The random idle animations: the logic plays one of the weighted list at intervals of 0.8
    // to 1.2 times the period. Nothing by default.
    virtual void SetIdlePeriod(float seconds);
    virtual void AddIdleAnimation(const std::string& name, float weight);
};

// The game as scripts see it. Pointers it returns are owned by the game and live until the
// location or the profile changes; nothing may keep them across frames.
class cScriptWorld {
public:
    virtual ~cScriptWorld() = default;
    // The current location form; null between locations (and by default).
    virtual cScriptLocation* GetCurrentLocation() { return nullptr; }
    // The current profile's location record of that name, or null (also without a profile).
    virtual cScriptRecord* FindRecord(const std::string& name);
    // The same, created when missing; null only without a profile (and by default).
    virtual cScriptRecord* GetRecord(const std::string& name);
    // `cGameProfile::GetVariable`: the value of "group.name" (no dot: the current location's
    // variable), created empty when absent; null without a profile (and by default).
    virtual std::string* GetVariable(const std::string& path);
    // The game panel's object, the owner "gpanel" names; null while there is no panel.
    virtual cGameObject* GetGamePanel() { return nullptr; }
    // The journal's level map object; null while the journal has none.
    virtual cGameObject* GetLevelMap() { return nullptr; }
    // The inventory item in the player's hand (`cInventoryPanel::GetSelectedItemName`, filled by
    // the inventory issue); empty for an empty hand (and by default).
    virtual const std::string& GetHeldItem();
};

// Never null: the installed world, or the default one.
cScriptWorld& GetScriptWorld();
// The world must outlive its use; null restores the default.
void SetScriptWorld(cScriptWorld* world);
