#pragma once
// "debug": writes the state of scene objects and the values of script variables to the log;
// changes nothing in the game.

#include "game/scenario/commands/object_cmd_base.h"

class cDebugCmd : public cObjectCmdBase {
public:
    // Per item, its first attribute after "name" as A: "object" logs the object A of the
    // script's location ("Object 'A'", "Visible: …", "Enable: …", or "Object 'A' not found");
    // "var" logs "Variable 'A' = '<A expanded>'". Other items are ignored. Plain log lines.
    void Run() override;
    const char* GetKeyword() const override { return "debug"; }
};
