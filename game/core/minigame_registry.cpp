#include "game/core/minigame_registry.h"

#include <utility>

#include "game/core/game_main_form.h"
#include "game/core/location_form.h"

MinigameBase* g_currentMinigame = nullptr;

MinigameBase::MinigameBase(const std::string& name, cGameObject* parent)
    : cGameForm(name, parent)
{
}

MinigameBase::~MinigameBase()
{
    if (g_currentMinigame == this)
        g_currentMinigame = nullptr;
}

void MinigameBase::SetOwnerLocation(cLocationForm* location)
{
    m_ownerLocation = location;
}

void MinigameBase::ShowLocked(const std::string& group, const std::string& phrase)
{
    if (GameMainForm* game = GetGameMainForm())
        game->SayHeroine(group, phrase);
    SetEnabled(false);
    SetModal(false);
}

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
    if (creator == nullptr || !*creator)
        return nullptr;
    return (*creator)(name, parent);
}
