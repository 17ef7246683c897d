#pragma once
// "state": switches the script's current state; naming a state the script lacks ends every
// script thread instead.

#include <string>

#include "game/scenario/command.h"

class cStateCmd : public cCommand {
public:
    // The scenario manager's SetState; a state the script lacks warns once.
    void Run() override;
    // 3: done, the children never run.
    int Poll() override { return kStepDone; }
    const char* GetKeyword() const override { return "state"; }
    // "name" of the element itself (warns without), then the base loader.
    bool Load(const cXmlNode& node) override;
    // A kind-12 record (path = the state name, position from the walk context), the children's
    // actions inside it.
    void CollectActions(cScriptAction& record) override;

    const std::string& GetStateName() const { return m_name; }

private:
    std::string m_name;
    bool m_absentReported = false;
};
