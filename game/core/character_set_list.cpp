#include "game/core/character_set_list.h"

#include "game/core/form_seams.h"

cCharacterSetList::cCharacterSetList(cLocationForm* owner)
    : m_owner(owner)
{
}

void cCharacterSetList::Add(const std::string&, cGameObject*) {}

cCharacterSet* cCharacterSetList::Find(const std::string& setName) const
{
    auto it = m_sets.find(setName);
    return it == m_sets.end() ? nullptr : it->second;
}
