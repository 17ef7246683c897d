#pragma once
// The character sets of one location form by name, each a "character_set" object under the
// location made on first use. The thread that builds the location (its characters join while
// they are made), then the main thread.

#include <map>
#include <string>

#include "engine/core/callback.h"

class cCharacter;
class cCharacterSet;
class cLocationForm;

class cCharacterSetList {
public:
    explicit cCharacterSetList(cLocationForm* owner);

    // The set of that name (made under the owner when absent) takes the character. Nothing for
    // a null character or when the set cannot be made.
    void Add(const std::string& setName, cCharacter* character);
    // The set of that name; null when none was made.
    cCharacterSet* Find(const std::string& setName) const;

private:
    cLocationForm* m_owner;  // not owned
    // Not owned: children of the owner, held weakly in case a script deletes one.
    std::map<std::string, cObjectRef<cCharacterSet>> m_sets;
};
