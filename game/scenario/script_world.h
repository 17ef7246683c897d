#pragma once
// What the script runtime needs of the game around it, as interfaces the game core implements:
// the world (current location, the game profile's location records and variables, the game
// panel and the journal's level map), one location record, one location form, and the fade and
// timer manager of a script thread. The runtime never includes the game core; the game installs
// its world at start-up. The default world is a game without profile, location or panel: every
// path resolves to nothing and every variable write is dropped.

#include <memory>
#include <string>

class cGameObject;
class cMemoryStream;
class cScenarioManager;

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
};

// Never null: the installed world, or the default one.
cScriptWorld& GetScriptWorld();
// The world must outlive its use; null restores the default.
void SetScriptWorld(cScriptWorld* world);
