#pragma once
// The in-game main form's store of the forms scripts open over a location by name: press-key
// forms, scene forms and minigames. Each is made on first request under the current location
// and kept by name until the location changes (Clear). The maps do not own the forms: they are
// children of the location they were made for, held weakly, so one deleted early reads as none.
// Main thread only.

#include <map>
#include <string>

#include "engine/core/callback.h"

class cModalPopupForm;
class cPressKeyForm;
class cSceneForm;
class MinigameBase;

class cGameFormCache {
public:
    cGameFormCache();
    ~cGameFormCache();

    // Empties the three maps; the preloaded flag stays.
    void Clear();
    // Make the form of that name under the current location when absent. Nothing without a
    // current location.
    void AddPressKeyForm(const std::string& name);
    void AddSceneForm(const std::string& name);
    // Clear the cursor tooltip; show the stored form of that name and return it (its open flag
    // says when it closes), null when none is stored. The first scene form asked for by a name
    // other than "level_complete_sfx", "ispy_complete" and "minigame_effect" first preloads
    // every stored scene form, once.
    cModalPopupForm* ShowPressKeyForm(const std::string& name);
    cModalPopupForm* ShowSceneForm(const std::string& name);
    // The minigame of that name, made through the registry under the current location on first
    // request; a name without a form (unregistered) is remembered as null until Clear. Null, and
    // nothing remembered, without a current location.
    MinigameBase* GetMinigame(const std::string& name);
    // Every stored minigame becomes invisible.
    void HideMinigameForms();
    // A stored minigame is appearing or working.
    bool IsMinigameActive() const;

    bool IsScenePreloaded() const { return m_scenesPreloaded; }

private:
    std::map<std::string, cObjectRef<cPressKeyForm>> m_pressKeyForms;
    std::map<std::string, cObjectRef<cSceneForm>> m_sceneForms;
    // A name whose registry lookup made nothing maps to an empty reference.
    std::map<std::string, cObjectRef<MinigameBase>> m_minigames;
    bool m_scenesPreloaded = false;
};
