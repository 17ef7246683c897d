/*
 * Logs object state and variable values as they stand at the moment of the run; paths and values
 * are resolved afresh from the entries gathered at load.
 */
#include "game/scenario/commands/debug_cmd.h"

#include "engine/core/log.h"
#include "engine/objects/game_object.h"
#include "game/scenario/object_path.h"

void cDebugCmd::Run()
{
    std::string value;
    for (const cEntry& entry : m_entries) {
        // The first attribute after "name", by position.
        const std::string first = entry.m_attributes.empty() ? std::string() : entry.m_attributes.front().second;
        if (entry.m_name == "object") {
            cObjectPath path;
            // The path is used as written, with no "#" expansion, unlike the "var" branch, which
            // expands its text first.
            ResolveObjectPath(*this, first, path);
            if (path.m_object == nullptr) {
                ENGINE_LOG(LOG_INFO, "Object '%s' not found", first.c_str());
                // A missing object ends just its own entry; the entries after it are still logged.
                continue;
            }
            ENGINE_LOG(LOG_INFO, "Object '%s'", first.c_str());
            ENGINE_LOG(LOG_INFO, "Visible: %s", path.m_object->IsVisible() ? "true" : "false");
            ENGINE_LOG(LOG_INFO, "Enable: %s", IsClickEnabled(path.m_object) ? "true" : "false");
        } else if (entry.m_name == "var") {
            ExpandValue(first, value);
            ENGINE_LOG(LOG_INFO, "Variable '%s' = '%s'", first.c_str(), value.c_str());
        }
    }
}
