#pragma once
// "ispy": starts, fills and ends the hidden-object search of the script's location. Its items:
// "enable" starts the search record when there is none; "add_item" and "add_interactive" enter
// every further attribute value of the item as an object of the location's hidden-object list
// (interactive ones with the second); "disable" ends the search once the panel's end effect has
// run 0.3 of its length. The search lives in the profile's record, named after the script; the
// panel's search manager is told after every change. Other item names are ignored. Without a
// location form or a game profile it does nothing. Main thread only.

#include "game/scenario/commands/object_cmd_base.h"

class cIspyCmd : public cObjectCmdBase {
public:
    // The entries in order ("add_item" and "add_interactive" only with a record; names the
    // location does not list skipped), then the manager's OnFind for the location.
    void Run() override;
    // Waits on the first "disable" while the end effect plays below 0.3 of its length; then
    // the record is finished and the manager told. Done at once without one.
    int Poll() override;
    void LoadItem(const cXmlNode& item) override;
    const char* GetKeyword() const override { return "ispy"; }
    // With "enable", a kind-3 record for the enclosing click's target, the children under it.
    void CollectActions(cScriptAction& record) override;

    bool IsEnabled() const { return m_enabled; }
    bool HasRun() const { return m_ran; }

private:
    bool m_enabled = false;
    bool m_ran = false;
};
