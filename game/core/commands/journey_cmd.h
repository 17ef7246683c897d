#pragma once
// "journey": the player's objectives, journal entries and goals, kept in the game profile. Its
// items, each with the id as its first value: "add_aim" lists a known objective with the text of
// ("default", "aims", id), "complete_aim" completes one, "diary" adds a journal entry and plays
// the journal button's notice, "add_goal" and "remove_goal" keep the goals. Nothing shows on
// screen but the notice. Without a game profile it does nothing. Main thread only.

#include "game/scenario/commands/object_cmd_base.h"

class cJourneyCmd : public cObjectCmdBase {
public:
    // The entries in order; one without an id is skipped.
    void Run() override;
    // Warns about items it does not know and about items without an id.
    bool Load(const cXmlNode& node) override;
    const char* GetKeyword() const override { return "journey"; }
};
