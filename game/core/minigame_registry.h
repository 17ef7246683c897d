#pragma once
// The registry of minigame forms by name. It starts empty: the minigames register their creators
// at start-up, and the form cache and the "-minigame" option create forms through it.

#include <functional>
#include <string>

#include "engine/core/named_factory.h"
#include "engine/core/singletone_base.h"
#include "game/core/minigame_base.h"

// Makes a new minigame form owned by `parent`; null when it cannot be made.
using tMinigameCreator = std::function<MinigameBase*(const std::string& name, cGameObject* parent)>;

class cMinigameFactory : public cSingleton<cMinigameFactory> {
public:
    cMinigameFactory();
    ~cMinigameFactory() override;

    // Appends the creator; returns its index (the registration order). An empty creator keeps its
    // index for a minigame still to come: Create answers null for it.
    int Register(const std::string& name, tMinigameCreator creator);
    // The index of the name, compared exactly; -1 when not registered.
    int Find(const std::string& name) const;
    // The creator at the index called with (name, parent); null for an index outside the list or
    // an empty creator.
    MinigameBase* Create(int index, const std::string& name, cGameObject* parent) const;
    int Count() const { return m_creators.Count(); }

private:
    cNamedFactory<tMinigameCreator> m_creators;
};

// The registry, created on first use.
inline cMinigameFactory* GetMinigameFactory() { return cMinigameFactory::GetInstance(); }
