/*
 * Changes the visibility of named objects and tells waiting commands when the change has finished.
 * Loading settles the mode from the first item, Run starts the fade or writes the journal, and
 * CanContinue then watches the live alpha values. Names are expanded and resolved separately in
 * Run and in CanContinue, so a variable that changes in between changes which objects are watched.
 */
#include "game/scenario/commands/show_cmd.h"

#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/xml.h"
#include "engine/objects/game_object.h"
#include "game/scenario/object_path.h"
#include "game/scenario/script_world.h"

void cShowCmd::LoadItem(const cXmlNode& item)
{
    std::string name = GetXmlAttribute(&item, "name");
    // Just the first item can select a fade; a later item named "fade" is taken as an object name.
    if (m_mode == kModeUnset) {
        m_mode = kModePlain;
        if (name == "fade") {
            const std::string seconds = GetXmlAttribute(&item, "arg");
            // An "arg" of "1.5" gives a timed fade of 1.5 seconds; without one, Run passes -1 as
            // the duration.
            m_mode = seconds.empty() ? kModeFade : kModeFadeTimed;
            m_fadeDuration = seconds.empty() ? 0.0f : static_cast<float>(std::atof(seconds.c_str()));
            return;
        }
    }
    m_names.push_back(std::move(name));
}

bool cShowCmd::Load(const cXmlNode& node)
{
    const bool loaded = cCommand::Load(node);
    if (m_names.empty())
        ENGINE_LOG(LOG_WARNING, "%s: <%s> names no object", DescribeOrigin().c_str(), GetKeyword());
    return loaded;
}

void cShowCmd::Run()
{
    const bool show = IsShow();
    std::string name;
    for (const std::string& written : m_names) {
        ExpandValue(written, name);
        cObjectPath path;
        ResolveObjectPath(*this, name, path);
        m_unknown.Check(*this, name, path);
        if (path.m_object != nullptr) {
            // Fades run on the form that owns the object; without one, nothing fades.
            if (m_mode == kModeFade || m_mode == kModeFadeTimed) {
                if (path.m_form != nullptr)
                    path.m_form->StartFade(path.m_object, show, 0, m_mode == kModeFade ? -1.0f : m_fadeDuration);
                // A level-map object goes on to the direct SetVisible below even when it fades.
                if (!path.m_journalTarget)
                    continue;
            } else if (path.m_form != nullptr) {
                path.m_form->CancelFade(path.m_object);
            }
        }
        // Also reached when the object was not found, in the fade modes too: the end state is then
        // journaled at once.
        if (path.m_record != nullptr) {
            path.m_record->Record(kJournalVisible, path.m_path, show ? "true" : "false", std::string());
            // Alpha is written along with visibility, so an object hidden earlier, with alpha
            // recorded as 0, comes back opaque.
            path.m_record->Record(kJournalAlpha, path.m_path, show ? "1.000000" : "0.000000", std::string());
        }
        if (path.m_journalTarget && path.m_object != nullptr)
            path.m_object->SetVisible(show);
    }
}

bool cShowCmd::CanContinue()
{
    const bool show = IsShow();
    // A plain hide has no fade to wait for; a plain show still goes on to the alpha check.
    if (!show && m_mode != kModeFade && m_mode != kModeFadeTimed)
        return true;
    std::string name;
    for (const std::string& written : m_names) {
        ExpandValue(written, name);
        cObjectPath path;
        ResolveObjectPath(*this, name, path);
        cGameObject* object = path.m_object;
        if (object == nullptr)
            continue;
        const float alpha = object->GetTransform().m_color[3];
        // The margin absorbs float rounding: 0.99995 counts as opaque, 0.9998 still waits.
        if (show && alpha + 0.0001f < 1.0f)
            return false;
        // An object without a parent, or under a hidden one, does not hold up the script, whatever
        // its alpha.
        if (!show && object->GetParent() != nullptr && object->GetParent()->IsVisibleInTree() && alpha - 0.0001f > 0.0f)
            return false;
    }
    return true;
}

void cShowCmd::Describe(std::string& text)
{
    cCommand::Describe(text);
    AppendNameList(text, m_names);
}
