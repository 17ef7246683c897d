#pragma once
// The script language's variables and branching: "set_variables" assigns, "compare_variable"
// tests conditions and gives "true" or "false" as its own result, "switch_variable" gives a
// variable's value as its own result. Variables are addressed as object paths (a record name, a
// dot and the name; a name whose owner is no record belongs to the script's own location).

#include <string>
#include <utility>
#include <vector>

#include "game/scenario/command.h"

// What an operand text is, decided when it is loaded.
enum eOperandKind {
    // "#" and a variable name (the "#" removed).
    kOperandVariable = 0,
    // Only digits and ".", at least one digit: "3", "0.5", ".5" (not "-1" or "1e3").
    kOperandNumber = 1,
    // Anything else, the empty text too.
    kOperandText = 2,
};

// The kind of the text; a variable loses its "#".
int ClassifyOperand(std::string& text);

class cSetVariablesCmd : public cCommand {
public:
    // Stores every pair in order, each value "#"-expanded: later pairs see earlier ones.
    void Run() override;
    // "name" (a leading "#" ignored; empty names ignored) and "arg".
    void LoadItem(const cXmlNode& item) override;
    const char* GetKeyword() const override { return "set_variables"; }
    // The base text, then "(", each name, "=", value and ",", then ")".
    void Describe(std::string& text) override;

    const std::vector<std::pair<std::string, std::string>>& GetAssignments() const { return m_assignments; }

private:
    std::vector<std::pair<std::string, std::string>> m_assignments;
};

class cCompareVariableCmd : public cCommand {
public:
    enum eOperator {
        kUnknown = -1,
        kEqual = 0,
        kNotEqual = 1,
        kLess = 2,
        kLessEqual = 3,
        kGreater = 4,
        kGreaterEqual = 5,
    };
    struct cCondition {
        std::string m_left;
        int m_leftKind = kOperandText;
        std::string m_right;
        int m_rightKind = kOperandText;
        int m_operator = kUnknown;
    };

    // The own result: "true" when every condition holds (also without any), else "false".
    void Run() override;
    // "name": left operand, operator, right operand, blanks allowed around them. An operator
    // that is none of the six warns and makes the condition false.
    void LoadItem(const cXmlNode& item) override;
    const char* GetKeyword() const override { return "compare_variable"; }
    // The same truth value; only the children that match it.
    void CollectActions(cScriptAction& record) override;
    // The base text, then "(", each condition and ",", then ")".
    void Describe(std::string& text) override;

    const std::vector<cCondition>& GetConditions() const { return m_conditions; }
    // "true" or "false".
    const char* Evaluate() const;

private:
    std::vector<cCondition> m_conditions;
};

class cSwitchVariableCmd : public cCommand {
public:
    // The own result is the expanded value text.
    void Run() override;
    // "name": the value text; the last item wins.
    void LoadItem(const cXmlNode& item) override;
    const char* GetKeyword() const override { return "switch_variable"; }
    // Only the children that match the expanded value.
    void CollectActions(cScriptAction& record) override;
    // The base text, then "(", the value text, ")".
    void Describe(std::string& text) override;

private:
    std::string m_value;
};
