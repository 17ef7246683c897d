#pragma once
// Turns a script tag into a new, empty command of the matching keyword class. The constructor
// registers every keyword class there is, in the registry's table order; a keyword registered
// again resolves to the later creator.

#include <string>

#include "engine/core/named_factory.h"
#include "engine/core/singletone_base.h"

class cCommand;

// A new command with every field empty (no parent, no context, nothing loaded), owned by the
// caller; null when it cannot be made.
using tCommandCreator = cCommand* (*)();

class cCommandFactory : public cSingleton<cCommandFactory> {
public:
    cCommandFactory();

    // Exact, case-sensitive keyword. Null for an unregistered keyword or a creator that gives
    // none; otherwise a new command the caller owns.
    cCommand* Create(const std::string& keyword) const;
    // Appends the creator; the keyword maps to it from now on.
    void Register(const std::string& keyword, tCommandCreator creator);

private:
    cNamedFactory<tCommandCreator> m_creators;
};

inline cCommandFactory* GetCommandFactory()
{
    return cCommandFactory::GetInstance();
}
