#pragma once
// "command": the script's game-level actions, one sub-keyword per command, named by the "name" of
// its "item" child, the item's other attributes (in document order) its arguments A1, A2, ...
// It shows and hides the panel, finishes the game, goes back to the main menu, flags arrows, sets
// the item flight's source, opens comics and scene forms, carries objects on the cursor, switches
// the mouse, drops and combines inventory items, sets the exit-to-root flag, shows the difficulty
// menu and the tutorial help, and ends a beta build. Its "hint", "stop_hint" and "cursor" items
// only serve the action walk. It acts in Run; Poll waits only where a form or a help must close
// first. With several items the last one's name and arguments are used, while the flags of
// earlier "hint", "stop_hint" and "cursor" items stay. Main thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/callback.h"
#include "game/scenario/commands/object_cmd_base.h"

class cGameForm;
class cGameObject;
class cLocationForm;
class cModalPopupForm;

class cCommandCmd : public cCommand {
public:
    // The sub-keyword's action; nothing off a location form (a script only being checked).
    void Run() override;
    int Poll() override;
    // The sub-keyword and the arguments become the item's; "hint", "stop_hint" and "cursor" also
    // set their flags (and the hint kind, the cursor name), which later items leave set.
    void LoadItem(const cXmlNode& item) override;
    // Warns about a sub-keyword it does not know.
    bool Load(const cXmlNode& node) override;
    // "comics" and "movie" prepare their form in the game's form cache; "ask_need_help" makes the
    // difficulty menu over the current location and lists it.
    void OnAttach() override;
    // Forgets the forms held.
    void OnDetach() override;
    // A "hint" of two or more arguments only serves the walk: 2, nothing runs.
    int Step(cCommand*& out) override;
    // False while the difficulty menu is open or a help shows; else the parent's answer.
    bool CanContinue() override;
    const char* GetKeyword() const override { return "command"; }
    // The hint record and the cursor record (kind 16), then the children under the hint record,
    // or under `record` without one; with "stop_hint" the children are not walked.
    void CollectActions(cScriptAction& record) override;
    // The cursor name of a "cursor" item; false without one.
    bool GetCursorName(std::string& name) const override;

    const std::string& GetSubKeyword() const { return m_subKeyword; }
    int32_t GetHintKind() const { return m_hintKind; }

private:
    // Argument i (0 for A1); empty when missing.
    const std::string& Argument(size_t index) const;
    // The object at the path in the script's location; an unknown one warns once.
    cGameObject* FindLocationObject(cLocationForm* form, const std::string& path);
    // A "help" target: "path" or "loc:path" in the location, "gpanel:path" on the panel,
    // "inventory:item" the strip's slot; any other prefix none.
    cGameObject* FindHelpTarget(cLocationForm* form, const std::string& text);
    void FinishGame();
    void ShowBetaScreen();
    void OpenCachedForm();
    // The script's location's random sound effects.
    void SetRandomEffects(bool on);
    // The difficulty menu is appearing, working or disappearing.
    bool IsDifficultyFormOpen() const;
    bool IsHelpBusy() const;

    std::string m_subKeyword;
    std::vector<std::pair<std::string, std::string>> m_arguments;
    std::string m_cursorName;
    int32_t m_hintKind = 9;
    bool m_hint = false;
    bool m_stopHint = false;
    bool m_cursor = false;
    // "comics" and "movie": the form shown is waited on (it may be deleted meanwhile).
    bool m_waitingForForm = false;
    // "ask_need_help": the menu was asked to show in this activation.
    bool m_difficultyAsked = false;
    // "beta_test": the end window was made for this command (a loaded game makes it again).
    bool m_betaShown = false;
    // Held across frames, so held weakly: a location switch deletes them.
    cObjectRef<cModalPopupForm> m_openedForm;
    cObjectRef<cGameForm> m_difficultyForm;
    cUnknownObjects m_unknown;
};
