#include "game/scenario/command_factory.h"

#include "game/scenario/command.h"

cCommandFactory::cCommandFactory()
{
    // Keyword classes register here, in the order of the keyword table.
}

cCommand* cCommandFactory::Create(const std::string& keyword) const
{
    const tCommandCreator* creator = m_creators.Get(keyword);
    return creator != nullptr && *creator != nullptr ? (*creator)() : nullptr;
}

void cCommandFactory::Register(const std::string& keyword, tCommandCreator creator)
{
    m_creators.Register(keyword, creator);
}
