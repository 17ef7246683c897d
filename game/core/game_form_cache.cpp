#include "game/core/game_form_cache.h"

cGameFormCache::cGameFormCache() = default;

void cGameFormCache::Clear()
{
    m_pressKeyForms.clear();
    m_sceneForms.clear();
    m_minigames.clear();
}

void cGameFormCache::AddPressKeyForm(const std::string&) {}

void cGameFormCache::AddSceneForm(const std::string&) {}

cGameForm* cGameFormCache::ShowPressKeyForm(const std::string&)
{
    return nullptr;
}

cGameForm* cGameFormCache::ShowSceneForm(const std::string&)
{
    return nullptr;
}

MinigameBase* cGameFormCache::GetMinigame(const std::string&)
{
    return nullptr;
}

void cGameFormCache::HideMinigameForms() {}

bool cGameFormCache::IsMinigameActive() const
{
    return false;
}
