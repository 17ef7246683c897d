#pragma once
// The scripts' view of the game's saved state: location records and variables of the current
// game profile. The game's start-up installs one (SetScriptWorld); the location forms' part of
// the world (the current location, the panel, the level map) is added by deriving from it.

#include "game/scenario/script_world.h"

class cGameProfileScriptWorld : public cScriptWorld {
public:
    // Null without a current game profile.
    cScriptRecord* FindRecord(const std::string& name) override;
    cScriptRecord* GetRecord(const std::string& name) override;
    std::string* GetVariable(const std::string& path) override;
};
