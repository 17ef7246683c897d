#pragma once
// The script keywords of the game core: the commands that act on the game screen, its locations
// and their sounds. The scenario library below cannot name the game core, so its registry learns
// these keywords at start-up, before any script is read. Also what the keyword classes share.

#include <cstdint>
#include <string>

class cCommand;
struct cScriptAction;
class cLocationForm;

// Adds "sound", "sound_effects", "music", "location", "game", "sublocation", "ispy", "command",
// "special" and "journey" to the command registry, in the registry's table order. Called again,
// the newer creators win (the same).
void RegisterGameCoreCommands();

// The location form the command's script is attached to; null while detached and for a script
// location that is not a location form (the fuzzer's). The game core's keywords do nothing
// without one.
cLocationForm* GetCommandForm(const cCommand& command);

// Plays the sound once (no loop, no fade-in, volume 1); with `unlessPlaying` nothing when it
// plays already. Nothing for a name that is no "sound" resource.
void PlayCommandSound(const std::string& name, bool unlessPlaying);

// Appends a record of the kind with the path and item, at the action walk's current position,
// to `record`'s children; the caller walks its command's children into the one returned.
cScriptAction& AppendAction(cScriptAction& record, int32_t kind, const std::string& path, const std::string& item);
