#pragma once
// What the commands that name scene objects share: the generic "item" reader of "debug" (and
// later "ispy" and "journey"), and the warning for object names that resolve to nothing.

#include <string>
#include <utility>
#include <vector>

#include "game/scenario/command.h"

class cObjectPath;

// An "item"'s "name" (empty without one) and its other attributes in document order, which
// commands read by position.
void ReadItemArguments(const cXmlNode& item, std::string& name,
                       std::vector<std::pair<std::string, std::string>>& arguments);
// The value of the positional argument `index`; empty past the last.
const std::string& PositionalArgument(const std::vector<std::pair<std::string, std::string>>& arguments,
                                      size_t index);

// Collects every "item" child as an entry: its "name" and its other attributes in document
// order, which derived commands read by position. Run, Poll and the keyword are theirs.
class cObjectCmdBase : public cCommand {
public:
    struct cEntry {
        std::string m_name;
        std::vector<std::pair<std::string, std::string>> m_attributes;
    };

    void LoadItem(const cXmlNode& item) override;

    const std::vector<cEntry>& GetEntries() const { return m_entries; }

protected:
    std::vector<cEntry> m_entries;
};

// One warning per command and name for an object that should be there and is not: a bare name
// the loaded location lacks, a dotted text whose named owner is loaded but lacks it, a panel or
// level-map path that misses. Silent for owners that are not loaded (their journal applies when
// they are built), for dotted texts read as paths inside the script's own location, and for
// "gpanel" paths while there is no panel.
class cUnknownObjects {
public:
    // `text` as resolved (after any "#" expansion) into `path`.
    void Check(const cCommand& command, const std::string& text, const cObjectPath& path);

private:
    std::vector<std::string> m_warned;
};

// The object path resolved with the command's script as default owner.
void ResolveObjectPath(const cCommand& command, const std::string& text, cObjectPath& path);

// Appends "(", each name followed by ",", and ")": how commands describe their arguments.
void AppendNameList(std::string& text, const std::vector<std::string>& names);
