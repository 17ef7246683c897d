/*
 * Loads assignments, conditions and switch values from XML items and applies them to variables
 * kept in location records. Operands are split and classified once at load, but variable values
 * are fetched anew on each evaluation, so a condition follows later changes. Reading and writing
 * go through cCommand's path variable methods, and the branching commands pass their result text
 * to CollectMatchingActions.
 */
#include "game/scenario/commands/variable_cmds.h"

#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml.h"

namespace {

// Digits and "." only, with at least one digit.
bool IsNumberText(const std::string& text)
{
    // The number of dots is not checked: "1.2.3" passes and atof later reads it as 1.2, while "."
    // alone fails for want of a digit.
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '.')
            return false;
    }
    return digit;
}

bool IsOperatorChar(char c)
{
    return c == '!' || c == '<' || c == '=' || c == '>';
}

// Indexed by eOperator from kEqual to kGreaterEqual, both when loading and when describing, so the
// two orders must stay the same.
const char* const kOperatorTexts[] = {"==", "!=", "<", "<=", ">", ">="};

// Strings compare character by character, so "10" is less than "9" as text but not as numbers.
// kUnknown falls to the default.
template <typename tValue>
bool Compare(const tValue& left, int op, const tValue& right)
{
    switch (op) {
    case cCompareVariableCmd::kEqual:
        return left == right;
    case cCompareVariableCmd::kNotEqual:
        return left != right;
    case cCompareVariableCmd::kLess:
        return left < right;
    case cCompareVariableCmd::kLessEqual:
        return left <= right;
    case cCompareVariableCmd::kGreater:
        return left > right;
    case cCompareVariableCmd::kGreaterEqual:
        return left >= right;
    default:
        return false;
    }
}

} // namespace

int ClassifyOperand(std::string& text)
{
    if (text.empty())
        return kOperandText;
    if (text[0] == '#') {
        text.erase(0, 1);
        return kOperandVariable;
    }
    return IsNumberText(text) ? kOperandNumber : kOperandText;
}

// ---- set_variables -----------------------------------------------------------------------------

void cSetVariablesCmd::LoadItem(const cXmlNode& item)
{
    std::string name = GetXmlAttribute(&item, "name");
    if (!name.empty() && name[0] == '#')
        name.erase(0, 1);
    if (name.empty())
        return;
    m_assignments.emplace_back(std::move(name), GetXmlAttribute(&item, "arg"));
}

void cSetVariablesCmd::Run()
{
    std::string value;
    for (const auto& assignment : m_assignments) {
        ExpandValue(assignment.second, value);
        // The result is not checked: a pair whose owner has no record stores nothing, and the next
        // pairs still run.
        SetPathVariable(assignment.first, value);
    }
}

void cSetVariablesCmd::Describe(std::string& text)
{
    cCommand::Describe(text);
    text += '(';
    for (const auto& assignment : m_assignments)
        text += assignment.first + "=" + assignment.second + ",";
    text += ')';
}

// ---- compare_variable --------------------------------------------------------------------------

void cCompareVariableCmd::LoadItem(const cXmlNode& item)
{
    // The first run of operator characters splits the text: "#gold >= 10" gives start 6 and end 8,
    // so "#gold ", ">=" and " 10". The whole run counts, so "=>" matches no operator.
    const std::string text = GetXmlAttribute(&item, "name");
    size_t start = 0;
    while (start < text.size() && !IsOperatorChar(text[start]))
        ++start;
    size_t end = start;
    while (end < text.size() && IsOperatorChar(text[end]))
        ++end;
    cCondition& condition = m_conditions.emplace_back();
    condition.m_left = text.substr(0, start);
    condition.m_right = text.substr(end);
    std::string op = text.substr(start, end - start);
    // Trimming comes before classifying, since a leading blank would hide the "#" and any blank
    // makes a number count as text.
    TrimString(condition.m_left);
    TrimString(condition.m_right);
    condition.m_leftKind = ClassifyOperand(condition.m_left);
    condition.m_rightKind = ClassifyOperand(condition.m_right);
    for (int i = 0; i < 6; ++i)
        if (op == kOperatorTexts[i])
            condition.m_operator = i;
    if (condition.m_operator == kUnknown)
        ENGINE_LOG(LOG_WARNING, "%s: <compare_variable> condition \"%s\" has no known operator (==, !=, <, <=, >, >=); it never holds",
                   DescribeOrigin().c_str(), text.c_str());
}

const char* cCompareVariableCmd::Evaluate() const
{
    std::string left;
    std::string right;
    for (const cCondition& condition : m_conditions) {
        if (condition.m_leftKind == kOperandVariable) {
            // GetPathVariable leaves its output alone when no record is found, so the previous
            // condition's value would otherwise carry over.
            left.clear();
            GetPathVariable(condition.m_left, left);
        } else {
            left = condition.m_left;
        }
        if (condition.m_rightKind == kOperandVariable) {
            right.clear();
            GetPathVariable(condition.m_right, right);
        } else {
            right = condition.m_right;
        }
        // One numeric side is enough to compare both as floats. With "#gold >= 10" and gold
        // holding "9", the result is false, though as text "9" is greater; an empty value then
        // counts as 0.
        const bool numeric = condition.m_leftKind == kOperandNumber || IsNumberText(left) ||
                             condition.m_rightKind == kOperandNumber || IsNumberText(right);
        const bool holds = numeric ? Compare(static_cast<float>(std::atof(left.c_str())), condition.m_operator,
                                             static_cast<float>(std::atof(right.c_str())))
                                   : Compare(left, condition.m_operator, right);
        if (!holds)
            return "false";
    }
    return "true";
}

void cCompareVariableCmd::Run()
{
    m_ownResult = Evaluate();
}

void cCompareVariableCmd::CollectActions(cScriptAction& record)
{
    CollectMatchingActions(record, Evaluate());
}

void cCompareVariableCmd::Describe(std::string& text)
{
    cCommand::Describe(text);
    text += '(';
    for (const cCondition& condition : m_conditions) {
        text += condition.m_left;
        text += condition.m_operator >= 0 ? kOperatorTexts[condition.m_operator] : "?";
        text += condition.m_right;
        text += ',';
    }
    text += ')';
}

// ---- switch_variable ---------------------------------------------------------------------------

void cSwitchVariableCmd::LoadItem(const cXmlNode& item)
{
    // Kept unexpanded, so Run and CollectActions each expand it at the moment they need it.
    m_value = GetXmlAttribute(&item, "name");
}

void cSwitchVariableCmd::Run()
{
    ExpandValue(m_value, m_ownResult);
}

void cSwitchVariableCmd::CollectActions(cScriptAction& record)
{
    std::string value;
    ExpandValue(m_value, value);
    CollectMatchingActions(record, value);
}

void cSwitchVariableCmd::Describe(std::string& text)
{
    cCommand::Describe(text);
    text += '(' + m_value + ')';
}
