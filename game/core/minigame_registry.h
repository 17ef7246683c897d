#pragma once
// The registry of minigame forms by name. It starts empty: the minigames register their creators
// at start-up, and the form cache and the "-minigame" option create forms through it.

#include <functional>
#include <string>

#include "engine/core/callback.h"
#include "engine/core/named_factory.h"
#include "engine/core/singletone_base.h"
#include "engine/objects/game_form.h"

class cLocationForm;

// The base form of every minigame; the minigames fill in its behaviour.
class MinigameBase : public cGameForm {
public:
    MinigameBase(const std::string& name, cGameObject* parent);
    ~MinigameBase() override;

    // The result text the "game" command hands its children once the form has closed; each
    // minigame sets its own values. Empty until set.
    const std::string& GetResult() const { return m_result; }
    void SetResult(const std::string& result) { m_result = result; }
    // The location a minigame opened full screen belongs to; held weakly, so a location deleted
    // meanwhile reads as none.
    void SetOwnerLocation(cLocationForm* location);
    cLocationForm* GetOwnerLocation() const { return m_ownerLocation.Get(); }
    // Shown but not playable: the heroine says the phrase of the text group (the current
    // location's), then the form is disabled and taken off the modal stack.
    virtual void ShowLocked(const std::string& group, const std::string& phrase);

private:
    std::string m_result;
    cObjectRef<cLocationForm> m_ownerLocation;
};

// Makes a new minigame form owned by `parent`; null when it cannot be made.
using tMinigameCreator = std::function<MinigameBase*(const std::string& name, cGameObject* parent)>;

class cMinigameFactory : public cSingleton<cMinigameFactory> {
public:
    cMinigameFactory();
    ~cMinigameFactory() override;

    // Appends the creator; returns its index (the registration order).
    int Register(const std::string& name, tMinigameCreator creator);
    // The index of the name, compared exactly; -1 when not registered.
    int Find(const std::string& name) const;
    // The creator at the index called with (name, parent); null for an index outside the list.
    MinigameBase* Create(int index, const std::string& name, cGameObject* parent) const;
    int Count() const { return m_creators.Count(); }

private:
    cNamedFactory<tMinigameCreator> m_creators;
};

// The registry, created on first use.
inline cMinigameFactory* GetMinigameFactory() { return cMinigameFactory::GetInstance(); }

// The minigame form that is open; null when none. Main thread only.
extern MinigameBase* g_currentMinigame;
