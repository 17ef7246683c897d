#pragma once
// "enable", "disable", "isvisible" and "isenabled": set or test the clickability and visibility
// of scene objects through their location's journal. The names are used as written ("#" is not
// expanded); names whose owner has no record are passed over.

#include <string>
#include <vector>

#include "game/scenario/command.h"
#include "game/scenario/commands/object_cmd_base.h"

class cScriptRecord;

// The item reader the four share: each item's "name" is an object path.
class cObjectListCmd : public cCommand {
public:
    void LoadItem(const cXmlNode& item) override;

    const std::vector<std::string>& GetNames() const { return m_names; }

protected:
    // Warns about a command without objects when `required`.
    bool LoadNames(const cXmlNode& node, bool required);

    std::vector<std::string> m_names;
    cUnknownObjects m_unknown;
};

// Records journal kind 7 ("true") for every name whose owner has a record.
class cEnableCmd : public cObjectListCmd {
public:
    void Run() override;
    const char* GetKeyword() const override { return "enable"; }
    bool Load(const cXmlNode& node) override { return LoadNames(node, true); }

protected:
    virtual bool IsEnable() const { return true; }
};

// Records journal kind 7 ("false").
class cDisableCmd : public cEnableCmd {
public:
    const char* GetKeyword() const override { return "disable"; }

protected:
    bool IsEnable() const override { return false; }
};

// The own result is "true" when every recorded visibility (kind 6) of the names is true, a name
// without a record passing; "false" at the first false one. The children filter on it.
class cIsVisibleCmd : public cObjectListCmd {
public:
    void Run() override;
    const char* GetKeyword() const override { return "isvisible"; }
    bool Load(const cXmlNode& node) override { return LoadNames(node, false); }
    // The same truth value; only the children that match it.
    void CollectActions(cScriptAction& record) override;
    // The base text, then "(", each name and ",", then ")".
    void Describe(std::string& text) override;

protected:
    // The recorded state tested; kind 6 here.
    virtual bool IsRecordedTrue(cScriptRecord& record, const std::string& path) const;
    // "true" or "false".
    const char* Evaluate(bool warn);
};

// The same over the recorded enabled state (kind 7).
class cIsEnabledCmd : public cIsVisibleCmd {
public:
    const char* GetKeyword() const override { return "isenabled"; }

protected:
    bool IsRecordedTrue(cScriptRecord& record, const std::string& path) const override;
};
