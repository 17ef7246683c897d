#pragma once
// A script keyword standing in for a command that is not built yet: it adds one expectation
// record of its kind, name from "name" and target from "target", above its children's; with a
// negative kind it only holds its children (and a "result"). Header-only; the includer links
// curio_game_scenario.

#include <string>

#include "engine/core/xml.h"
#include "game/scenario/command.h"

class cRecordKeyword : public cCommand {
public:
    cRecordKeyword(const char* keyword, int kind)
        : m_keyword(keyword)
        , m_kind(kind)
    {
    }
    void Run() override {}
    const char* GetKeyword() const override { return m_keyword; }
    bool Load(const cXmlNode& node) override
    {
        m_name = GetXmlAttribute(&node, "name");
        m_target = GetXmlAttribute(&node, "target");
        return cCommand::Load(node);
    }
    void CollectActions(cScriptAction& record) override
    {
        if (m_kind < 0) {
            cCommand::CollectActions(record);
            return;
        }
        cScriptAction& action = record.m_children.emplace_back();
        action.m_kind = m_kind;
        action.m_objectPath = m_name;
        action.m_itemName = m_target;
        cCommand::CollectActions(action);
    }
    // As if it had started and waits: the command is running now.
    void MarkRunning() { m_processing = true; }

private:
    const char* m_keyword;
    int m_kind;
    std::string m_name;
    std::string m_target;
};
