/*
 * Resolves a dotted script text to an owner name and a path, and from these to the scene object,
 * the form and the record. The game panel and the level map are tried first, then ApplyOwnerRules
 * handles loaded forms, records, "parent" and the default owner. The record is looked up last,
 * under whichever owner name results. The variable accessors of cCommand use that record, with the
 * remaining path as the variable name.
 */
#include "game/scenario/object_path.h"

#include <cstring>

#include "engine/objects/game_object.h"
#include "game/scenario/command.h"
#include "game/scenario/script_world.h"

namespace {

// Cuts at the first ".": all owner and an empty path without one.
void SplitOwner(const std::string& text, std::string& owner, std::string& path)
{
    // The outputs must not be the same string as the input, because owner is overwritten before
    // path is read. "a.b.c" gives "a" and "b.c".
    const size_t dot = text.find('.');
    if (dot == std::string::npos) {
        owner = text;
        path.clear();
        return;
    }
    owner.assign(text, 0, dot);
    path.assign(text, dot + 1, std::string::npos);
}

} // namespace

void cObjectPath::Resolve(const std::string& defaultOwner, const std::string& text)
{
    Resolve(defaultOwner, text, true);
}

void cObjectPath::ResolveOwner(const std::string& defaultOwner, const std::string& text)
{
    Resolve(defaultOwner, text, false);
}

void cObjectPath::Resolve(const std::string& defaultOwner, const std::string& text, bool findObject)
{
    SplitOwner(text, m_owner, m_path);
    m_object = nullptr;
    m_form = nullptr;
    m_record = nullptr;
    m_journalTarget = false;
    cScriptWorld& world = GetScriptWorld();
    cGameObject* levelMap = nullptr;
    if (m_owner == "gpanel") {
        if (cGameObject* panel = findObject ? world.GetGamePanel() : nullptr) {
            m_object = FindObjectByDottedPath(m_path, panel);
            if (m_object == nullptr)
                if (cGameObject* hidden = panel->FindChild("hide_panel_parent"))
                    m_object = FindObjectByDottedPath(m_path, hidden);
        }
        m_form = world.GetCurrentLocation();
    } else if ((levelMap = world.GetLevelMap()) != nullptr && m_owner == levelMap->GetName()) {
        m_object = findObject ? FindObjectByDottedPath(m_path, levelMap) : nullptr;
        m_form = world.GetCurrentLocation();
        world.GetRecord(m_owner);
        m_journalTarget = true;
    } else {
        ApplyOwnerRules(defaultOwner, text, findObject);
    }
    // Must follow the owner rules, which may replace m_owner; for a bare variable name this looks
    // up the default owner's record.
    m_record = world.FindRecord(m_owner);
}

// Takes copies because each "parent" rewrites both. For "parent.parent.key" the default owner
// moves up twice and the text shrinks to "key"; if no form or record is called "key", the result
// is the path "key" inside the outer owner.
void cObjectPath::ApplyOwnerRules(std::string defaultOwner, std::string text, bool findObject)
{
    cScriptWorld& world = GetScriptWorld();
    cScriptLocation* current = world.GetCurrentLocation();
    // Each "parent" takes one name off the text: the loop ends.
    for (;;) {
        SplitOwner(text, m_owner, m_path);
        if (m_owner != "parent") {
            // Forms and records win over the default owner, so a bare name equal to one of theirs
            // is taken as an owner with an empty path.
            if (cScriptLocation* form = current != nullptr ? current->FindTreeForm(m_owner) : nullptr) {
                m_object = findObject ? form->FindScriptable(m_path) : nullptr;
                m_form = form;
            } else if (world.FindRecord(m_owner) == nullptr) {
                // No such owner: the whole text is a path inside the default owner.
                m_owner = defaultOwner;
                m_path = text;
                if (cScriptLocation* own = current != nullptr ? current->FindTreeForm(defaultOwner) : nullptr) {
                    m_object = findObject ? own->FindScriptable(text) : nullptr;
                    m_form = own;
                }
            }
            return;
        }
        if (cScriptLocation* form = current != nullptr ? current->FindTreeForm(defaultOwner) : nullptr) {
            // The walk starts above the form: the form itself is a location form too.
            cGameObject* object = form->GetFormObject();
            cGameObject* enclosing = object != nullptr ? object->GetParent() : nullptr;
            while (enclosing != nullptr && std::strcmp(enclosing->GetType(), "location_form") != 0)
                enclosing = enclosing->GetParent();
            // Returning here leaves m_owner as "parent" with no object or form; a loaded form does
            // not fall back to its record's parent location.
            if (enclosing == nullptr)
                return;
            defaultOwner = enclosing->GetName();
        } else if (cScriptRecord* record = world.FindRecord(defaultOwner)) {
            defaultOwner = record->GetParentLocation();
        } else {
            return;
        }
        text = m_path;
    }
}

cGameObject* FindObjectByDottedPath(const std::string& path, cGameObject* root)
{
    size_t at = 0;
    while (root != nullptr) {
        const size_t dot = path.find('.', at);
        if (dot == std::string::npos)
            return root->FindChild(path.substr(at));
        // A missing step makes root null and ends the loop. For "frame.close" the dot is at 5, so
        // "frame" is found first and the search goes on from 6.
        root = root->FindChild(path.substr(at, dot - at));
        at = dot + 1;
    }
    return nullptr;
}

// On false, value is left untouched, so a caller that reuses a string must clear it first. Without
// a context the default owner is empty.
bool cCommand::GetPathVariable(const std::string& text, std::string& value) const
{
    cObjectPath path;
    path.Resolve(m_context != nullptr ? m_context->m_scriptName : std::string(), text);
    if (path.m_record == nullptr)
        return false;
    value = path.m_record->GetVariable(path.m_path);
    return true;
}

bool cCommand::SetPathVariable(const std::string& text, const std::string& value) const
{
    cObjectPath path;
    path.Resolve(m_context != nullptr ? m_context->m_scriptName : std::string(), text);
    if (path.m_record == nullptr)
        return false;
    path.m_record->GetVariable(path.m_path) = value;
    return true;
}
