/*
 * Builds script command objects from their keywords. The constructor fills a table that maps each
 * keyword to a small creator function, and Create looks a keyword up there and calls what it
 * finds. Creators take no arguments, so a new command knows nothing of its script node until the
 * caller loads it.
 */
#include "game/scenario/command_factory.h"

#include "game/scenario/command.h"
#include "game/scenario/commands/animation_cmd.h"
#include "game/scenario/commands/call_cmd.h"
#include "game/scenario/commands/click_cmd.h"
#include "game/scenario/commands/debug_cmd.h"
#include "game/scenario/commands/delay_cmd.h"
#include "game/scenario/commands/enable_cmd.h"
#include "game/scenario/commands/event_cmd.h"
#include "game/scenario/commands/hint_cmd.h"
#include "game/scenario/commands/show_cmd.h"
#include "game/scenario/commands/state_cmd.h"
#include "game/scenario/commands/thread_cmd.h"
#include "game/scenario/commands/variable_cmds.h"

namespace {

// C++ gives no pointer to a constructor, so each command class gets its own instance of this
// function, whose signature fits tCommandCreator. The class must derive from cCommand and be
// constructible without arguments.
template <class tCommand>
cCommand* Make()
{
    return new tCommand();
}

} // namespace

cCommandFactory::cCommandFactory()
{
    // In the order of the keyword table. "ask" waits for the dialogue manager and the keywords of
    // the location, inventory, dialogue, "special", "command" and sound commands for their
    // subsystems; until they register, scripts skip them with a warning.
    Register("click", &Make<cClickCmd>);
    Register("disable", &Make<cDisableCmd>);
    Register("enable", &Make<cEnableCmd>);
    Register("hide", &Make<cHideCmd>);
    Register("isenabled", &Make<cIsEnabledCmd>);
    Register("isvisible", &Make<cIsVisibleCmd>);
    Register("show", &Make<cShowCmd>);
    Register("compare_variable", &Make<cCompareVariableCmd>);
    Register("set_variables", &Make<cSetVariablesCmd>);
    Register("switch_variable", &Make<cSwitchVariableCmd>);
    Register("animation", &Make<cAnimationCmd>);
    Register("animation_rnd", &Make<cAnimationRndCmd>);
    Register("delay", &Make<cDelayCmd>);
    Register("event", &Make<cEventCmd>);
    Register("state", &Make<cStateCmd>);
    Register("debug", &Make<cDebugCmd>);
    Register("thread", &Make<cThreadCmd>);
    Register("call", &Make<cCallCmd>);
    Register("hint", &Make<cHintCmd>);
}

cCommand* cCommandFactory::Create(const std::string& keyword) const
{
    // Two nulls are possible: no entry for the keyword, or an entry whose creator is itself null,
    // which Register accepts unchecked. Both end as a null result instead of a call through a null
    // pointer.
    const tCommandCreator* creator = m_creators.Get(keyword);
    return creator != nullptr && *creator != nullptr ? (*creator)() : nullptr;
}

void cCommandFactory::Register(const std::string& keyword, tCommandCreator creator)
{
    m_creators.Register(keyword, creator);
}
