#pragma once
// The script keywords that give, take and test inventory items: "addinventory" (usually below a
// "click": the item flies from the clicked object into the strip and is counted in the profile;
// in its "form" mode a pop-up presents the items and the command waits until it closes),
// "dropinventory" and "isininventory". They act through the script's location form and the game
// panel; without either they do nothing ("isininventory" then reads the profile alone).

#include <cstdint>
#include <string>
#include <vector>

#include "game/scenario/command.h"
#include "game/scenario/commands/enable_cmd.h"

class cAddInventoryCmd : public cCommand {
public:
    struct cEntry {
        std::string m_name;
        // Where the item flies from ("arg"); empty: the clicked object.
        std::string m_source;
        int32_t m_count = 1;
    };

    // Hands each item to the location (its flight starts at the fly source, and the "take"
    // cursor shows for 0.5 s over a "hand"), or in form mode opens "add_inventory_form" with them.
    void Run() override;
    // A command restored while it waited runs again first. Waits in form mode while the pop-up
    // is open.
    int Poll() override;
    // "name" = "item", "item#n", "style=<style>" or "form"; "arg" the object the item flies from.
    void LoadItem(const cXmlNode& item) override;
    // A command restored while its pop-up was open opens it again with the same items.
    void OnAttach() override;
    bool CanContinue() override;
    const char* GetKeyword() const override { return "addinventory"; }
    // A take (6), or a use of the held item (0) below a "click" that needs one, holding a 7 for
    // each item given, then the children.
    void CollectActions(cScriptAction& record) override;

    const std::vector<cEntry>& GetEntries() const { return m_entries; }
    bool IsFormMode() const { return m_formMode; }
    const std::string& GetStyle() const { return m_style; }

private:
    void OpenWindow();

    bool m_runAgain = true;
    std::vector<cEntry> m_entries;
    bool m_formMode = false;
    std::string m_style;
};

// Takes the item ("name" or "name#n"; the last item given wins) from the inventory.
class cDropInventoryCmd : public cCommand {
public:
    void Run() override;
    void LoadItem(const cXmlNode& item) override;
    const char* GetKeyword() const override { return "dropinventory"; }

    const std::string& GetItemName() const { return m_itemName; }
    int32_t GetCount() const { return m_count; }

private:
    std::string m_itemName;
    int32_t m_count = 1;
};

// The own result is "true" when the profile holds every named item ("name" at all, "name#n" at
// least n; a leading "#" reads the whole text from a script variable), else "false".
class cIsInInventoryCmd : public cObjectListCmd {
public:
    void Run() override;
    const char* GetKeyword() const override { return "isininventory"; }
    void CollectActions(cScriptAction& record) override;

private:
    const char* Evaluate() const;
};

// Adds the three keywords to the script command factory.
void RegisterInventoryCommands();
