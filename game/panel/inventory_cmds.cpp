/*
 * Implements three script commands that work on the player's items and registers them by keyword.
 * LoadItem fills a command from XML, Run acts on what was loaded, and for the first command Poll
 * decides whether the script goes on to the children or waits. The panel and the form list are
 * looked up through the main form at each use and tested for null, so no command keeps a pointer
 * to them.
 */
#include "game/panel/inventory_cmds.h"

#include <cstdlib>

#include "engine/core/xml.h"
#include "engine/objects/cursor_set.h"
#include "game/core/form_list.h"
#include "game/core/game_logic.h"
#include "game/core/game_main_form.h"
#include "game/core/inventory_query.h"
#include "game/core/location_form.h"
#include "game/scenario/command_factory.h"
#include "game/scenario/commands/object_cmd_base.h"
#include "game/scenario/object_path.h"

namespace {

constexpr const char* kItemWindow = "add_inventory_form";

// Null both without a location and when the location is some other kind of form; callers have to
// test for it.
cLocationForm* LocationOf(const cCommand& command)
{
    return dynamic_cast<cLocationForm*>(command.GetLocation());
}

cInGamePanel* Panel()
{
    GameMainForm* game = GetGameMainForm();
    return game != nullptr ? game->GetGamePanel() : nullptr;
}

cFormList* Forms()
{
    GameMainForm* game = GetGameMainForm();
    return game != nullptr ? game->GetFormList() : nullptr;
}

// "name#n": the name before the first "#" and the number after it (0 without digits); the whole
// text and 1 without "#".
void SplitCount(const std::string& text, std::string& name, int32_t& count)
{
    const size_t hash = text.find('#');
    if (hash == std::string::npos) {
        name = text;
        count = 1;
        return;
    }
    name = text.substr(0, hash);
    count = std::atoi(text.c_str() + hash + 1);
}

template <class tCommand>
cCommand* Make()
{
    return new tCommand();
}

}  // namespace

// ---- addinventory -----------------------------------------------------------------------------

void cAddInventoryCmd::LoadItem(const cXmlNode& item)
{
    const std::string name = GetXmlAttribute(&item, "name");
    if (name.find('=') != std::string::npos) {
        std::vector<std::string> parts;
        SplitString(name, "=", parts);
        // A name that splits into two parts at "=" is an option and not an item: "style=gold" sets
        // the style, and any other key is dropped without a message. If the split gives another
        // number of parts, the text falls through and is stored as an item.
        if (parts.size() == 2) {
            if (parts[0] == "style")
                m_style = parts[1];
            return;
        }
    }
    if (name == "form") {
        m_formMode = true;
        return;
    }
    cEntry entry;
    SplitCount(name, entry.m_name, entry.m_count);
    entry.m_source = GetXmlAttribute(&item, "arg");
    m_entries.push_back(entry);
}

void cAddInventoryCmd::OpenWindow()
{
    cFormList* forms = Forms();
    cLocationForm* location = LocationOf(*this);
    if (forms == nullptr || location == nullptr)
        return;
    std::vector<cInfoFormItem> items;
    for (const cEntry& entry : m_entries)
        items.push_back({entry.m_name, entry.m_source, entry.m_count});
    OpenItemWindow(*forms, location, items);
}

void cAddInventoryCmd::Run()
{
    // Cleared first so that Poll does not run the items a second time; a command whose Run was not
    // called still has it set and is run from Poll.
    m_runAgain = false;
    if (m_formMode) {
        OpenWindow();
        return;
    }
    cLocationForm* location = LocationOf(*this);
    cInGamePanel* panel = Panel();
    if (location == nullptr)
        return;
    for (const cEntry& entry : m_entries) {
        if (entry.m_name.empty())
            continue;
        // The start of the flight is handed over through the logic's last clicked object, which is
        // not set back afterwards.
        if (!entry.m_source.empty()) {
            cObjectPath path;
            ResolveObjectPath(*this, entry.m_source, path);
            // A source that names nothing: the item lands without a flight.
            if (cGameLogic* logic = location->GetLogic())
                logic->SetLastClickedObject(path.m_object);
        }
        if (panel != nullptr && cCursorSet::IsCreated() && GetCursorSet()->GetCurrentName() == "hand")
            panel->GetCursorManager().SetCursorTimed("take", 0.5f);
        cInventoryItemDesc desc;
        desc.m_name = entry.m_name;
        // The style travels in m_sourceName; the object the item flies from is not part of the
        // description.
        desc.m_sourceName = m_style;
        desc.m_count = entry.m_count;
        location->AddInventoryItem(desc);
    }
}

int cAddInventoryCmd::Poll()
{
    if (m_runAgain)
        Run();
    // The condition covers the whole "or": outside form mode the children follow at once, without
    // asking CanContinue.
    return !m_formMode || CanContinue() ? kStepChildren : kStepWait;
}

bool cAddInventoryCmd::CanContinue()
{
    if (!m_formMode)
        return cCommand::CanContinue();
    const cFormList* forms = Forms();
    // A missing form list counts as a closed window, so the script does not wait for one that
    // cannot close.
    return forms == nullptr || !forms->IsOpen(kItemWindow);
}

void cAddInventoryCmd::OnAttach()
{
    // The window is made when it is first needed; a script may be attached off the main thread,
    // but a command restored while its window was open is attached on it, and shows it again.
    if (m_formMode && m_processing)
        OpenWindow();
}

void cAddInventoryCmd::CollectActions(cScriptAction& record)
{
    const cActionContext& context = GetActionContext();
    cScriptAction& action = record.m_children.emplace_back();
    action.m_kind = context.m_item.empty() ? 6 : 0;
    action.m_objectPath = context.m_path;
    action.m_itemName = context.m_item;
    action.m_position = context.m_position;
    // Each item given is an item use, as a take's is: the hint finds where a missing item comes from.
    for (const cEntry& entry : m_entries)
        if (!entry.m_name.empty()) {
            // A record of kind 7 keeps the item's name in m_objectPath, not in m_itemName.
            cScriptAction& given = action.m_children.emplace_back();
            given.m_kind = 7;
            given.m_objectPath = entry.m_name;
            given.m_position = context.m_position;
        }
    // The children are collected below this action rather than beside it, so they stay tied to the
    // step that leads to them.
    cCommand::CollectActions(action);
}

// ---- dropinventory ----------------------------------------------------------------------------

void cDropInventoryCmd::LoadItem(const cXmlNode& item)
{
    SplitCount(GetXmlAttribute(&item, "name"), m_itemName, m_count);
}

void cDropInventoryCmd::Run()
{
    if (m_itemName.empty())
        return;
    if (cInGamePanel* panel = Panel())
        panel->GetInventory().RemoveItem(m_itemName, m_count);
}

// ---- isininventory ----------------------------------------------------------------------------

const char* cIsInInventoryCmd::Evaluate() const
{
    for (const std::string& name : m_names) {
        std::string text;
        ExpandValue(name, text);
        // The last "#" counts here, after the value has been expanded, and a missing number means
        // 0, not the 1 of SplitCount: "key" asks for the item at all, "key#2" for two of it. With
        // no names in the list the answer is "true".
        const size_t hash = text.rfind('#');
        const int32_t count = hash == std::string::npos ? 0 : std::atoi(text.c_str() + hash + 1);
        if (!HasInventoryItem(text.substr(0, hash), count))
            return "false";
    }
    return "true";
}

void cIsInInventoryCmd::Run()
{
    m_ownResult = Evaluate();
}

void cIsInInventoryCmd::CollectActions(cScriptAction& record)
{
    // Evaluated afresh, so the collected branch follows the inventory as it is now and does not
    // depend on Run having set m_ownResult.
    CollectMatchingActions(record, Evaluate());
}

void RegisterInventoryCommands()
{
    cCommandFactory* factory = GetCommandFactory();
    factory->Register("addinventory", &Make<cAddInventoryCmd>);
    factory->Register("dropinventory", &Make<cDropInventoryCmd>);
    factory->Register("isininventory", &Make<cIsInInventoryCmd>);
}
