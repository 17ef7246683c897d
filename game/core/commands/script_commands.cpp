/*
 * Connects the script keywords to the classes that carry them out, and holds the small helpers
 * those classes share. The registry receives one creator function per keyword and calls it when it
 * needs a command, so nothing is built during registration. The helpers take the form, sound or
 * record they need from the command or the engine's global objects and keep no state of their own.
 */
#include "game/core/commands/script_commands.h"

#include "engine/resources/resource.h"
#include "engine/sound/sound_player.h"
#include "game/core/commands/command_cmd.h"
#include "game/core/commands/ispy_cmd.h"
#include "game/core/commands/journey_cmd.h"
#include "game/core/commands/location_cmds.h"
#include "game/core/commands/sound_cmds.h"
#include "game/core/commands/special_cmd.h"
#include "game/core/location_form.h"
#include "game/scenario/command.h"
#include "game/scenario/command_factory.h"

namespace {

// Each instantiation is a plain function of the same type, which lets one table hold them all. The
// object is not kept here, so it belongs to whoever calls the creator.
template <class tCommand>
cCommand* Make()
{
    return new tCommand();
}

}  // namespace

void RegisterGameCoreCommands()
{
    cCommandFactory* factory = GetCommandFactory();
    factory->Register("sound", &Make<cSoundCmd>);
    factory->Register("sound_effects", &Make<cSoundEffectsCmd>);
    factory->Register("music", &Make<cMusicCmd>);
    factory->Register("location", &Make<cLocationCmd>);
    factory->Register("game", &Make<cGameCmd>);
    factory->Register("sublocation", &Make<cSublocationCmd>);
    factory->Register("ispy", &Make<cIspyCmd>);
    factory->Register("command", &Make<cCommandCmd>);
    factory->Register("special", &Make<cSpecialCmd>);
    factory->Register("journey", &Make<cJourneyCmd>);
}

cLocationForm* GetCommandForm(const cCommand& command)
{
    // The cast is checked at run time: a location of another type gives null, as does a null one.
    return dynamic_cast<cLocationForm*>(command.GetLocation());
}

void PlayCommandSound(const std::string& name, bool unlessPlaying)
{
    cResourceHandle sound;
    sound.AssignSoundString(name);
    // The handle stays empty when the name finds no sound, and then the player is not touched.
    if (!sound)
        return;
    cSoundPlayer* player = GetSoundPlayer();
    if (unlessPlaying && player->IsSoundPlaying(sound))
        return;
    player->PlaySound(sound, false, 0.0f, 1.0f);
}

cScriptAction& AppendAction(cScriptAction& record, int32_t kind, const std::string& path, const std::string& item)
{
    cScriptAction& action = record.m_children.emplace_back();
    action.m_kind = kind;
    action.m_objectPath = path;
    action.m_itemName = item;
    // Position comes from the walk's shared context, not from a parameter, so the context must be
    // up to date before the call.
    action.m_position = GetActionContext().m_position;
    return action;
}
