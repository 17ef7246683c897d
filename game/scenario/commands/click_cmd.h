#pragma once
// "click": waits for the player's click on a scene object. Each frame's re-evaluation polls it;
// in the frame of a click with the right item in hand its own result becomes the clicked object's
// path, so the child whose "result" lists that path runs. An empty-hand click also takes a
// close-up target with any item held, unless a sibling click needing that item answers for it.

#include <string>

#include "game/scenario/command.h"
#include "game/scenario/commands/object_cmd_base.h"

class cClickCmd : public cCommand {
public:
    // Clears the own result.
    void Run() override;
    // 2 without a click this frame or with another item in hand (an empty-hand click on a
    // close-up target passes unless a sibling uses the held item there); otherwise the own
    // result is the clicked path: 1 when it is not empty, else 2.
    int Poll() override;
    // The click was used by the script: no wrong-click remark.
    void OnChildStep() override;
    // Stores nothing: a chain waiting below never blocks the click, so it can fire again.
    void SetBlocked(bool) override {}
    const char* GetKeyword() const override { return "click"; }
    // "name": the item that must be held; a leading "*" keeps the click out of the action walk.
    bool Load(const cXmlNode& node) override;
    // Per child, the objects its first result names: kind 1 (0 with an item) records at their
    // world positions with the child's actions nested; for an object not found, one record at
    // (0, 0, 0) when its owner's journal has it visible and enabled. The walk context is set
    // around each child and restored afterwards.
    void CollectActions(cScriptAction& record) override;
    // The base text, a blank and the item name.
    void Describe(std::string& text) override;
    const std::string& GetRequiredItem() const override { return m_itemName; }

    bool IsHidden() const { return m_hidden; }

private:
    // Another "click" under the same parent needs `item` and has a child for `path`.
    bool SiblingUses(const std::string& item, const std::string& path) const;
    // Appends the record for one target and walks the child into it.
    void AddTarget(cCommand& child, cScriptAction& record, const cVector3& position);

    std::string m_itemName;
    bool m_hidden = false;
    cUnknownObjects m_unknown;
};
