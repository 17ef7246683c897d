#pragma once
// A stand-in for the "command" keyword that knows only its sub-keyword "cursor": the item's
// "name" is the sub-keyword and its first other attribute the cursor name, which the commands
// below read through GetCursorName. Otherwise it finishes at once and runs its children.
// Header-only; the includer links curio_game_scenario.

#include <string>

#include "engine/core/xml.h"
#include "game/scenario/command.h"

class cCursorCommand : public cCommand {
public:
    void Run() override {}
    const char* GetKeyword() const override { return "command"; }
    void LoadItem(const cXmlNode& item) override
    {
        const cXmlNode* name = item.FindAttribute("name");
        const cXmlNode* first = item.m_firstAttribute;
        if (first == name && first != nullptr)
            first = first->m_next;
        m_isCursor = name != nullptr && name->m_value == "cursor";
        m_cursor = first != nullptr ? first->m_value : std::string();
    }
    bool GetCursorName(std::string& name) const override
    {
        if (m_isCursor)
            name = m_cursor;
        return m_isCursor;
    }
    static cCommand* Create() { return new cCursorCommand(); }

private:
    bool m_isCursor = false;
    std::string m_cursor;
};
