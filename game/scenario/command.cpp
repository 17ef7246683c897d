/*
 * Loads, steps, saves and searches trees of script commands. Execute steps one command: Step calls
 * Run once per activation, then Poll, whose answer makes the command wait, end, or go on into
 * StepChildren. A waiting command marks itself processing and blocked, and the blocked flag climbs
 * its parents, so a step from above passes that branch by until the waiting command is stepped
 * again. Results filter which children a parent steps. Saved flags and paths hold no tree
 * structure of their own, so both depend on the loaded tree having the same shape.
 */
#include "game/scenario/command.h"

#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "game/scenario/command_factory.h"
#include "game/scenario/scenario_manager.h"
#include "game/scenario/scenario_script.h"
#include "game/scenario/script_world.h"

namespace {

cActionContext g_actionContext;

const std::string& EmptyText()
{
    // Static, so the accessors that return a reference can hand it out after the call ends.
    static const std::string empty;
    return empty;
}

// The name of the state or handler a command belongs to.
const std::string& StateNameOf(const cCommand& command)
{
    const cCommand* top = &command;
    while (top->GetParent() != nullptr)
        top = top->GetParent();
    const auto* state = dynamic_cast<const cStateDeclarationCmd*>(top);
    // A top-level command of another type has no state name, and the text stays empty.
    return state != nullptr ? state->GetName() : EmptyText();
}

// `script "L", state "S"` for the tree a command belongs to.
std::string ScriptAndState(const cCommand& command)
{
    const cScriptContext* context = command.GetContext();
    return "script \"" + (context != nullptr ? context->m_scriptName : std::string()) + "\", state \"" +
           StateNameOf(command) + "\"";
}

// The chain from the state down to the command: state name, then keyword[index] per level.
std::string ElementChain(const cCommand& command)
{
    // Gathered from the command upwards and written in reverse. The top-level command is left out
    // because its name opens the text: the second child of state "S", with keyword "click", reads
    // "S/click[1]".
    std::vector<const cCommand*> chain;
    for (const cCommand* node = &command; node->GetParent() != nullptr; node = node->GetParent())
        chain.push_back(node);
    std::string out = StateNameOf(command);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const cCommand* node = *it;
        const auto& siblings = node->GetParent()->GetChildren();
        // A command still loading is not among its parent's children yet: it comes next.
        size_t index = siblings.size();
        for (size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i].get() == node)
                index = i;
        out += '/';
        out += node->GetKeyword();
        out += '[';
        out += std::to_string(index);
        out += ']';
    }
    return out;
}

// Where an element below `parent` stands: its line, or the parent's chain and the element's
// place among the parent element's children.
std::string ElementOrigin(const cCommand& parent, const cXmlNode& element, int elementIndex)
{
    if (element.m_line != 0)
        return ScriptAndState(parent) + ", line " + std::to_string(element.m_line);
    // The element may never become a command, so its last part is the tag and its place among all
    // elements, items included, not an index into the children.
    return ScriptAndState(parent) + ", element " + ElementChain(parent) + "/<" + element.m_name + ">[" +
           std::to_string(elementIndex) + "]";
}

// Elements named "item" carry a command's arguments.
inline bool IsItem(const cXmlNode& element)
{
    return element.m_name.size() == 4 && std::memcmp(element.m_name.data(), "item", 4) == 0;
}

} // namespace

cActionContext& GetActionContext()
{
    // One object serves every caller, so what one command writes stays visible to the others until
    // it is overwritten or reset.
    return g_actionContext;
}

void ResetActionContext()
{
    g_actionContext.m_path.clear();
    g_actionContext.m_item.clear();
    g_actionContext.m_position = cVector3{0.0f, 0.0f, 0.0f};
}

// ---- virtual operations ------------------------------------------------------------------------

int cCommand::Poll()
{
    return kStepChildren;
}

void cCommand::LoadItem(const cXmlNode&) {}

void cCommand::OnChildStep() {}

void cCommand::OnAttach() {}

void cCommand::OnDetach() {}

int cCommand::Step(cCommand*& out)
{
    // A command below is waiting: this subtree is skipped until it finishes.
    if (m_blocked && !m_processing)
        return kStepSkip;
    // Neither flag set means a fresh activation. A command that is both blocked and processing is
    // itself the one waiting, so it is polled again without a second Run.
    if (!m_blocked && !m_processing)
        Run();
    const int answer = Poll();
    if (answer == kStepWait) {
        SetBlocked(true);
        m_processing = true;
        out = this;
        return kStepWait;
    }
    // Any answer after a wait ends the wait: the chain it blocked is stepped again.
    if (m_blocked)
        SetBlocked(false);
    // Cleared before the children are stepped: if one of them now waits, this node ends up blocked
    // but not processing, which is the state the first test skips.
    m_processing = false;
    if (answer != kStepChildren)
        return answer;
    // A child that waits or gets as far as this line puts itself here instead; one whose Poll
    // answers skip or done leaves this command in place.
    out = this;
    // A finished leaf answers done, not skip, and that is what keeps its parent from trying the
    // siblings after it.
    if (m_children.empty())
        return kStepDone;
    return StepChildren(out);
}

int cCommand::StepChildren(cCommand*& out)
{
    // Children are alternatives tried in order: the first that completes ends the step.
    int result = kStepSkip;
    for (size_t i = 0; i < m_children.size(); ++i) {
        cCommand* child = m_children[i].get();
        // With an own result of "2", a child whose result is "1, 2" is stepped and one without a
        // result is passed over.
        if (child->m_blocked || !child->MatchesResult(m_ownResult))
            continue;
        OnChildStep();
        const int code = child->Step(out);
        if (code == kStepWait)
            return kStepWait;
        if (code == kStepChildren || code == kStepDone)
            return kStepDone;
        result = code;
    }
    return result;
}

void cCommand::SetBlocked(bool blocked)
{
    m_blocked = blocked;
    if (m_parent != nullptr)
        m_parent->SetBlocked(blocked);
}

bool cCommand::CanContinue()
{
    return m_parent != nullptr ? m_parent->CanContinue() : true;
}

void cCommand::Reset()
{
    // Works upwards only, so siblings and children keep their flags; ResetTree is the one that
    // goes down.
    m_blocked = false;
    m_processing = false;
    if (m_parent != nullptr)
        m_parent->Reset();
}

bool cCommand::IsDelay() const
{
    return false;
}

cCommand::~cCommand() = default;

void cCommand::SaveState(cStream& stream)
{
    cStream::WriteString(stream, GetKeyword());
    const uint8_t flags[2] = {static_cast<uint8_t>(m_blocked ? 1 : 0), static_cast<uint8_t>(m_processing ? 1 : 0)};
    stream.Write(flags, 2);
    // No child count or end mark is written, so LoadState can only read the record back into a
    // tree with the same children in the same order.
    for (const auto& child : m_children)
        child->SaveState(stream);
}

bool cCommand::Load(const cXmlNode& node)
{
    static const std::string kResult = "result";
    if (const cXmlNode* result = node.FindAttribute(kResult))
        m_resultText = result->m_value;
    else
        m_resultText.clear();
    m_line = node.m_line;
    const int depth = GetDepth();
    size_t commands = 0;
    for (const cXmlNode* element = node.m_firstChild; element != nullptr; element = element->m_next)
        commands += IsItem(*element) ? 0 : 1;
    m_children.reserve(m_children.size() + commands);
    int elementIndex = -1;
    for (const cXmlNode* element = node.m_firstChild; element != nullptr; element = element->m_next) {
        // Counts items and skipped elements too, so it can run ahead of the child's index in
        // m_children.
        ++elementIndex;
        if (IsItem(*element)) {
            LoadItem(*element);
            continue;
        }
        // Tests the depth of this command, not of the new one: a command at depth 255 may still
        // get children at 256, and those load their items but no commands below them.
        if (depth >= kMaxCommandDepth) {
            ENGINE_LOG(LOG_ERROR, "%s: commands nest deeper than %d levels; <%s> skipped with its contents",
                       ElementOrigin(*this, *element, elementIndex).c_str(), kMaxCommandDepth, element->m_name.c_str());
            continue;
        }
        std::unique_ptr<cCommand> command(GetCommandFactory()->Create(element->m_name));
        if (!command) {
            ENGINE_LOG(LOG_WARNING, "%s: unknown keyword <%s> skipped with its contents",
                       ElementOrigin(*this, *element, elementIndex).c_str(), element->m_name.c_str());
            continue;
        }
        // Linked before it loads, so that what it reports can name its script and state.
        command->m_parent = this;
        command->m_context = m_context;
        // A child that fails to load fails this Load too, whereas an unknown keyword costs only
        // its own element.
        if (!command->Load(*element)) {
            ENGINE_LOG(LOG_INFO, "Error: command '%s' unknown.", element->m_name.c_str());
            return false;
        }
        // Added only after loading, so a child that failed is freed by its unique_ptr on return,
        // while the children before it stay.
        m_children.push_back(std::move(command));
    }
    return true;
}

bool cCommand::LoadState(cStream& stream)
{
    std::string keyword;
    // The keyword shows whether the record belongs to this command. On failure, nodes read earlier
    // keep the flags they were given; nothing is rolled back.
    if (!cStream::ReadString(stream, keyword) || keyword != GetKeyword())
        return false;
    uint8_t flags[2] = {0, 0};
    if (stream.Read(flags, 2) != 2)
        return false;
    m_blocked = flags[0] != 0;
    m_processing = flags[1] != 0;
    for (const auto& child : m_children)
        if (!child->LoadState(stream))
            return false;
    return true;
}

void cCommand::CollectActions(cScriptAction& record)
{
    for (const auto& child : m_children)
        child->CollectActions(record);
    // Only a leaf that does not wait by nature goes on to look for a click above it, so the item
    // is not listed again for each level.
    if (!m_children.empty() || IsDelay())
        return;
    for (const cCommand* ancestor = m_parent; ancestor != nullptr; ancestor = ancestor->m_parent) {
        if (std::strcmp(ancestor->GetKeyword(), "click") != 0)
            continue;
        // The nearest click decides: the search ends there even when it requires no item, so a
        // click further up adds nothing.
        const std::string& item = ancestor->GetRequiredItem();
        if (!item.empty()) {
            cScriptAction action;
            action.m_kind = 10;
            action.m_itemName = item;
            record.m_children.push_back(std::move(action));
        }
        return;
    }
}

void cCommand::CollectMatchingActions(cScriptAction& record, const std::string& value)
{
    if (m_children.empty()) {
        // The qualified name bypasses the virtual call; an override of CollectActions that comes
        // here for a leaf would otherwise call itself without end.
        cCommand::CollectActions(record);
        return;
    }
    for (const auto& child : m_children)
        if (child->MatchesResult(value))
            child->CollectActions(record);
}

void cCommand::Describe(std::string& text)
{
    UpdateResults();
    if (!m_results.empty())
        text += "result=" + m_results.front() + " ";
    text += GetKeyword();
    if (m_processing)
        text += " processing";
    if (m_blocked)
        text += " blocked";
}

const std::string& cCommand::GetRequiredItem() const
{
    return EmptyText();
}

const std::string& cCommand::GetThreadName() const
{
    return EmptyText();
}

bool cCommand::GetCursorName(std::string&) const
{
    return false;
}

// ---- tree operations ----------------------------------------------------------------------------

cCommand* cCommand::Execute()
{
    static const std::string kForceExit = "global.sys_force_exit";
    cCommand* out = nullptr;
    const int answer = Step(out);
    // The base Step leaves this null when Poll ends the command with skip or done.
    if (out == nullptr)
        out = this;
    // Written after the step, so commands that run during it still see the value set before.
    if (std::string* forceExit = GetScriptWorld().GetVariable(kForceExit))
        *forceExit = "false";
    if (answer != kStepSkip && answer != kStepDone)
        return out;
    cScenarioManager* manager = GetManager();
    // The stack is read after the step, so a root pushed or popped while the commands ran is taken
    // into account.
    cScriptThread* thread = manager != nullptr ? manager->GetCurrentThread() : nullptr;
    if (thread != nullptr && !thread->GetStack().empty())
        return thread->GetStack().back().m_root;
    return GetTopLevel();
}

void cCommand::Attach(cScriptContext* context)
{
    // Stored before OnAttach so the node can already reach its location; its children still hold
    // their former context at that moment.
    m_context = context;
    OnAttach();
    for (const auto& child : m_children)
        child->Attach(context);
}

void cCommand::Detach()
{
    OnDetach();
    for (const auto& child : m_children)
        child->Detach();
}

void cCommand::SetContext(cScriptContext* context)
{
    m_context = context;
    for (const auto& child : m_children)
        child->SetContext(context);
}

void cCommand::ResetTree()
{
    m_blocked = false;
    m_processing = false;
    for (const auto& child : m_children)
        child->ResetTree();
}

void cCommand::GetPath(std::vector<int32_t>& out) const
{
    for (const cCommand* node = this; node->m_parent != nullptr; node = node->m_parent) {
        const auto& siblings = node->m_parent->m_children;
        int32_t index = -1;
        for (size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i].get() == node) {
                index = static_cast<int32_t>(i);
                break;
            }
        }
        // The index nearest the top ends up last, where FindByPath starts: child 2 of the top's
        // child 0 gives {2, 0}, and the way down takes 0, then 2.
        out.push_back(index);
    }
}

cCommand* cCommand::FindByPath(std::vector<int32_t>& path)
{
    cCommand* node = this;
    while (!path.empty()) {
        const int32_t index = path.back();
        path.pop_back();
        // The -1 that GetPath writes for a node it did not find ends here; the sign is tested
        // before the cast, which would turn it into a huge index.
        if (index < 0 || static_cast<size_t>(index) >= node->m_children.size())
            return nullptr;
        node = node->m_children[static_cast<size_t>(index)].get();
    }
    return node;
}

void cCommand::CollectProcessing(std::vector<cCommand*>& out)
{
    if (m_processing)
        out.push_back(this);
    for (const auto& child : m_children)
        child->CollectProcessing(out);
}

// ---- result filter -------------------------------------------------------------------------------

void cCommand::UpdateResults()
{
    m_results.clear();
    if (m_resultText.empty())
        return;
    if (m_resultText[0] != '#') {
        SplitString(m_resultText, ", ", m_results);
        return;
    }
    // Looked up again on every call, so the list follows the variable's present value.
    std::string expanded;
    ExpandValue(m_resultText, expanded);
    SplitString(expanded, ", ", m_results);
}

bool cCommand::MatchesResult(const std::string& value)
{
    UpdateResults();
    // SplitString yields no empty parts, so an empty value can match only an empty list; a command
    // with results is held back until there is a value to compare.
    if (value.empty() && m_results.empty())
        return true;
    return std::find(m_results.begin(), m_results.end(), value) != m_results.end();
}

void cCommand::ExpandValue(const std::string& in, std::string& out) const
{
    if (in.empty() || in[0] != '#') {
        out = in;
        return;
    }
    // GetPathVariable leaves its argument alone when it fails, so an old text would otherwise pass
    // for the value. The two parameters must be different strings here, because the input is read
    // after this clear.
    out.clear();
    GetPathVariable(in.substr(1), out);
}

// ---- access --------------------------------------------------------------------------------------

cCommand* cCommand::GetTopLevel()
{
    cCommand* node = this;
    while (node->m_parent != nullptr)
        node = node->m_parent;
    return node;
}

const std::string& cCommand::GetScriptName() const
{
    return m_context != nullptr ? m_context->m_scriptName : EmptyText();
}

cScenarioManager* cCommand::GetManager() const
{
    cScriptLocation* location = GetLocation();
    return location != nullptr ? location->GetScenarioManager() : nullptr;
}

int cCommand::GetDepth() const
{
    int depth = 0;
    for (const cCommand* node = m_parent; node != nullptr; node = node->m_parent)
        ++depth;
    return depth;
}

std::string cCommand::DescribeOrigin() const
{
    if (m_line != 0)
        return ScriptAndState(*this) + ", line " + std::to_string(m_line);
    return ScriptAndState(*this) + ", element " + ElementChain(*this);
}

void SplitString(const std::string& text, const std::string& delimiters, std::vector<std::string>& out)
{
    size_t at = 0;
    while (at < text.size()) {
        // Each delimiter character cuts on its own and a run of them counts as one gap: with ", "
        // the text "1, 2" gives "1" and "2", and "left door" gives two parts as well.
        const size_t start = text.find_first_not_of(delimiters, at);
        if (start == std::string::npos)
            return;
        size_t end = text.find_first_of(delimiters, start);
        if (end == std::string::npos)
            end = text.size();
        out.emplace_back(text, start, end - start);
        at = end;
    }
}
