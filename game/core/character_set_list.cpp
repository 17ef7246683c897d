/*
 * Maps set names to the character sets of one location and makes a set when the first character
 * asks for it.
 */
#include "game/core/character_set_list.h"

#include "game/core/character.h"
#include "game/core/form_seams.h"
#include "game/core/location_form.h"

cCharacterSetList::cCharacterSetList(cLocationForm* owner)
    : m_owner(owner)
{
}

void cCharacterSetList::Add(const std::string& setName, cCharacter* character)
{
    if (character == nullptr)
        return;
    cCharacterSet* set = Find(setName);
    // Also reached when the named set has been deleted, as Find then gives null; the new set takes
    // over its entry.
    if (set == nullptr && m_owner != nullptr) {
        set = GetSearchDialogueForms().CreateCharacterSet(setName, m_owner);
        if (set == nullptr)
            return;
        m_sets[setName] = set;
    }
    if (set != nullptr)
        set->AddCharacter(character);
}

cCharacterSet* cCharacterSetList::Find(const std::string& setName) const
{
    auto it = m_sets.find(setName);
    return it == m_sets.end() ? nullptr : it->second.Get();
}
