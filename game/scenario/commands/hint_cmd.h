#pragma once
// "hint": marks a place in the script for the hint system and the cursor choice. It does nothing
// when it runs; during the action walk it adds a record of its kind for the enclosing click's
// item and position. Items: "action" (kind 10), "disable_hint" (14), "disable_active" (15); the
// last of them wins.

#include <cstdint>

#include "game/scenario/command.h"

class cHintCmd : public cCommand {
public:
    void Run() override {}
    // "action", "disable_hint" and "disable_active" set the kind; other names are left alone.
    void LoadItem(const cXmlNode& item) override;
    // Warns about items it does not know and about a hint that names no kind.
    bool Load(const cXmlNode& node) override;
    const char* GetKeyword() const override { return "hint"; }
    // A waiting command by nature: a leaf "hint" adds no kind-10 record for its click.
    bool IsDelay() const override { return true; }
    // A record {kind, "", the walk's item, its position} with the children walked under it;
    // without a kind no record, the children under `record`.
    void CollectActions(cScriptAction& record) override;

    int32_t GetHintKind() const { return m_hintKind; }

private:
    int32_t m_hintKind = -1;
    bool m_unknownItem = false;
};
