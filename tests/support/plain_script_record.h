#pragma once
// A location record whose variables, parent location and state streams are plain members, for
// the script tests, fuzz targets and benchmark; the journal keeps the seam's defaults.
// Header-only; the includer links curio_game_scenario.

#include <map>
#include <string>

#include "engine/core/stream.h"
#include "game/scenario/script_world.h"

class cPlainScriptRecord : public cScriptRecord {
public:
    std::string& GetVariable(const std::string& name) override { return m_variables[name]; }
    std::string GetParentLocation() const override { return m_parent; }
    cMemoryStream& GetScriptState() override { return m_scriptState; }
    cMemoryStream& GetThreadState() override { return m_threadState; }

    std::map<std::string, std::string> m_variables;
    std::string m_parent;
    cMemoryStream m_scriptState;
    cMemoryStream m_threadState;
};
