/*
 * Keeps minigame creators in a named list and makes a form by fetching the creator at an index and
 * calling it.
 */
#include "game/core/minigame_registry.h"

#include <utility>

cMinigameFactory::cMinigameFactory() = default;

cMinigameFactory::~cMinigameFactory() = default;

int cMinigameFactory::Register(const std::string& name, tMinigameCreator creator)
{
    return m_creators.Register(name, std::move(creator));
}

int cMinigameFactory::Find(const std::string& name) const
{
    return m_creators.Find(name);
}

MinigameBase* cMinigameFactory::Create(int index, const std::string& name, cGameObject* parent) const
{
    const tMinigameCreator* creator = m_creators.Get(index);
    // Calling an empty std::function would throw, so an empty creator is answered like an index
    // outside the list.
    if (creator == nullptr || !*creator)
        return nullptr;
    return (*creator)(name, parent);
}
