#pragma once
// "delay": waits for location time, for a click, or (time zero) for the end of the enclosing
// commands' effects. Its start time is saved before its node record, so a restored delay keeps
// counting from its first start; location time pauses while the player is elsewhere.

#include <string>

#include "game/scenario/command.h"

class cDelayCmd : public cCommand {
public:
    // Start time = the location's elapsed time.
    void Run() override;
    // The time text, "#"-expanded at every poll: "click" finishes on a press of the primary
    // button; t > 0 once t seconds of location time have passed; 0 once CanContinue holds;
    // t < 0 (or not a number that compares) never.
    int Poll() override;
    // "name": the time text; the last item wins.
    void LoadItem(const cXmlNode& item) override;
    const char* GetKeyword() const override { return "delay"; }
    bool IsDelay() const override { return true; }
    // The start time (8 bytes, a little-endian double) before the node record.
    void SaveState(cStream& stream) override;
    // False, as the base, also when the 8 bytes are cut short.
    bool LoadState(cStream& stream) override;
    // Warns about a delay without time.
    bool Load(const cXmlNode& node) override;

    double GetStartTime() const { return m_startTime; }
    const std::string& GetTimeText() const { return m_timeText; }

private:
    std::string m_timeText;
    // The number read once from a time text that needs no expansion.
    float m_fixedTime = 0.0f;
    bool m_timeSeen = false;
    double m_startTime = 0.0;
};
