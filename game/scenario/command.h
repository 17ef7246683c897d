#pragma once
// The base of every script command. A location's script is a forest of command trees read from
// XML: each element is one command named by its tag (the keyword), its child elements are its
// sub-commands. The base owns the tree, the result filter by which a parent lets its children
// run, the step protocol that lets a command wait across frames, the loader, the per-node saved
// state and the walk that lists the player actions a tree offers. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

class ScenarioScript;
class cCommand;
class cScenarioManager;
class cScriptLocation;
class cStream;
class cXmlNode;

// Shared by every command of one script; lives inside the script.
struct cScriptContext {
    // The location whose script this is: the default owner of object paths.
    std::string m_scriptName;
    // Set while the script is attached to its location form, null while detached.
    cScriptLocation* m_location = nullptr;
    // The script itself, attached or not: where "call" finds its handlers.
    const ScenarioScript* m_script = nullptr;
};

// One player action a command tree offers (for the cursor, the hint and the location graph).
// Kinds: 0 use the held item, 1 click, 2 close-up, 3 hidden-object search, 5 exit, 6 take an
// item, 7 take an object, 8 animation, 9 generic hint, 10 needs an item, 12 state change,
// 13 fake hint, 14 hint disabled, 15 active hint disabled, 16 cursor name.
struct cScriptAction {
    int32_t m_kind = 0;
    std::string m_objectPath;
    std::string m_secondText;
    std::string m_itemName;
    cVector3 m_position{0.0f, 0.0f, 0.0f};
    int32_t m_number = 0;
    std::vector<cScriptAction> m_children;
};

// What "click" sets for the commands below it during an action walk: their records take the
// path, item and position from it.
struct cActionContext {
    std::string m_path;
    std::string m_item;
    cVector3 m_position{0.0f, 0.0f, 0.0f};
};

cActionContext& GetActionContext();
// Empty texts and position (0, 0, 0); the location logic calls it before every walk.
void ResetActionContext();

// The codes Poll and Step answer.
enum eStepCode {
    // Poll: not finished. Step: the tree waits; the waiting command was handed out.
    kStepWait = 0,
    // Poll: finished, now step the children.
    kStepChildren = 1,
    // Poll: nothing to do, or the condition is false; children are not stepped. Step: nothing
    // ran to completion, the parent goes on with its next child.
    kStepSkip = 2,
    // Poll: finished, children are not stepped. Step: a command completed; the parent stops
    // stepping its further children.
    kStepDone = 3,
};

// Commands nest at most this many levels below their top-level command; deeper elements are
// skipped when loading, which bounds every walk that recurses per level.
constexpr int kMaxCommandDepth = 256;

class cCommand {
public:
    cCommand() = default;
    cCommand(const cCommand&) = delete;
    cCommand& operator=(const cCommand&) = delete;

    // ---- The virtual operations, in their order; keyword classes override only these --------

    // Starts the command's action; called once per activation (not again while it waits).
    virtual void Run() = 0;
    // The command's own step code (eStepCode). The shared default finishes at once (1).
    virtual int Poll();
    // Each "item" child element; ignored here.
    virtual void LoadItem(const cXmlNode& item);
    // On the parent just before each child that passed the filter is stepped; nothing here.
    virtual void OnChildStep();
    // On each node when its tree is attached to a location / detached from it; nothing here.
    virtual void OnAttach();
    virtual void OnDetach();
    // One step of the subtree (below). `out` receives the command the thread continues with: the
    // waiting one on 0, else the last command that ran. Returns an eStepCode.
    virtual int Step(cCommand*& out);
    // Stores the flag and passes it to the parent, so it climbs to the nearest command whose
    // SetBlocked stores nothing (the top-level command, "click").
    virtual void SetBlocked(bool blocked);
    // False while the effect of an enclosing command outlives its step; here the parent's
    // answer, true at the top.
    virtual bool CanContinue();
    // Clears blocked and processing here and on every ancestor.
    virtual void Reset();
    // The keyword literal; a static string.
    virtual const char* GetKeyword() const = 0;
    // True for the commands that wait by nature ("delay", "hint", "ask"): the action walk lists
    // nothing below such a leaf.
    virtual bool IsDelay() const;
    // Deletes the children, then the texts.
    virtual ~cCommand();
    // The node record (keyword, blocked byte, processing byte), then each child's.
    virtual void SaveState(cStream& stream);
    // Reads the "result" attribute and the children (below). False when a sub-command failed to
    // load: the rest of the children are then not read.
    virtual bool Load(const cXmlNode& node);
    // Reads the node record and the children's. False, reading nothing more, when the stored
    // keyword is not this command's or the record is cut short.
    virtual bool LoadState(cStream& stream);
    // The action walk: the children's actions, and for a leaf below a "click" that requires an
    // item a kind-10 record of that item.
    virtual void CollectActions(cScriptAction& record);
    // Appends a status text: "result=<first> ", the keyword, " processing", " blocked".
    virtual void Describe(std::string& text);
    // The item a "click" requires before it takes a click; empty for every other keyword.
    virtual const std::string& GetRequiredItem() const;
    // The thread name a "thread" command gives the thread it runs in; empty for every other keyword.
    virtual const std::string& GetThreadName() const;
    // The cursor a "command" "cursor" names for the commands below it; false, leaving `name`
    // alone, for every other command.
    virtual bool GetCursorName(std::string& name) const;

    // ---- Tree operations ------------------------------------------------------------------------

    // Steps the command once; returns the command the running script thread continues with: the
    // waiting command, or when the step finished the root at the top of the running thread's
    // stack (this command's own top-level command without a running thread or location). Writes
    // "false" into "global.sys_force_exit" after every step.
    cCommand* Execute();
    // Pre-order over the tree: stores the context, then calls OnAttach.
    void Attach(cScriptContext* context);
    // Pre-order: OnDetach; the context stays.
    void Detach();
    // Pre-order: stores the context without OnAttach (while a script is built).
    void SetContext(cScriptContext* context);
    // Pre-order: clears blocked and processing on every node.
    void ResetTree();
    // Appends, leaf first, the node's index among its parent's children for this command and
    // every ancestor below the top-level command (-1 where a node is not found); nothing for a
    // top-level command.
    void GetPath(std::vector<int32_t>& out) const;
    // Called on a top-level command: descends by the path's last index, removing it, until the
    // path is empty. Null when an index is outside a node's children. The path is consumed.
    cCommand* FindByPath(std::vector<int32_t>& path);
    // Appends every node of the subtree whose processing flag is set, pre-order.
    void CollectProcessing(std::vector<cCommand*>& out);

    // ---- Result filter --------------------------------------------------------------------------

    // Rebuilds the result list from the result text: expanded, split on "," and " ".
    void UpdateResults();
    // Rebuilds the list; true when both value and list are empty, or value is in the list.
    bool MatchesResult(const std::string& value);
    // A text beginning with "#" is a script variable addressed as an object path: `out` is its
    // value, empty when the owner has no location record. Any other text is copied.
    void ExpandValue(const std::string& in, std::string& out) const;

    // ---- Script variables through object paths ------------------------------------------------

    // Resolves the text with the script's name as default owner. False, changing nothing, when
    // the owner has no location record; otherwise reads (creating it empty) or writes the
    // variable of the record named by the path.
    bool GetPathVariable(const std::string& text, std::string& value) const;
    bool SetPathVariable(const std::string& text, const std::string& value) const;

    // ---- Access ---------------------------------------------------------------------------------

    cCommand* GetParent() const { return m_parent; }
    const std::vector<std::unique_ptr<cCommand>>& GetChildren() const { return m_children; }
    // The top-level command of the tree (this one without a parent).
    cCommand* GetTopLevel();
    // Ancestors between this command and the top (0 for a top-level command).
    int GetDepth() const;
    cScriptContext* GetContext() const { return m_context; }
    // The script's name, the default owner of the command's object paths; empty without context.
    const std::string& GetScriptName() const;
    // The location form the script is attached to; null while detached.
    cScriptLocation* GetLocation() const { return m_context != nullptr ? m_context->m_location : nullptr; }
    // The attached location's scenario manager; null without one.
    cScenarioManager* GetManager() const;
    bool IsBlocked() const { return m_blocked; }
    bool IsProcessing() const { return m_processing; }
    const std::string& GetResultText() const { return m_resultText; }
    const std::vector<std::string>& GetResults() const { return m_results; }
    const std::string& GetOwnResult() const { return m_ownResult; }
    void SetOwnResult(const std::string& result) { m_ownResult = result; }
    // The element's line in the script text; 0 when read from a pack or built in code. Not saved.
    uint32_t GetLine() const { return m_line; }
    // Where the command stands, for log lines: `script "L", state "S", line N`, or with the
    // element chain (state name, then keyword[index] per level) in place of a line of 0.
    std::string DescribeOrigin() const;

protected:
    // The children's part of the step: each child that is not blocked and passes the filter, in
    // order, OnChildStep before it; a child's 0 gives 0, its 1 or 3 gives 3 (the siblings after
    // it wait for another step); otherwise the last child's answer, 2 when none passed.
    int StepChildren(cCommand*& out);
    // The action walk of a condition: only the children whose result list matches `value` (a
    // leaf walks as the base does).
    void CollectMatchingActions(cScriptAction& record, const std::string& value);

    std::string m_resultText;
    std::vector<std::string> m_results;
    std::string m_ownResult;
    cScriptContext* m_context = nullptr;
    std::vector<std::unique_ptr<cCommand>> m_children;
    cCommand* m_parent = nullptr;
    bool m_blocked = false;
    bool m_processing = false;
    uint32_t m_line = 0;
};

// Appends each maximal run of characters not in `delimiters`; empty parts never appear.
void SplitString(const std::string& text, const std::string& delimiters, std::vector<std::string>& out);
