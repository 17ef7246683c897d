#pragma once
// The code a location script hands a puzzle through a variable, and the comparisons the puzzles
// make against it. The script may set the variable after the puzzle is built, so it is read
// every frame until it holds something. Main thread only.

#include <cstddef>
#include <string>
#include <utility>

class HcBase;

class cPuzzleCode {
public:
    explicit cPuzzleCode(std::string variable) : m_variable(std::move(variable)) {}

    // Reads the puzzle's variable while the code is still empty; true once it is known.
    bool Poll(HcBase& puzzle);
    bool IsKnown() const { return !m_code.empty(); }
    // The code is read again from the next Poll on (one the puzzle cannot use yet).
    void Forget() { m_code.clear(); }
    const std::string& Get() const { return m_code; }
    const std::string& GetVariable() const { return m_variable; }
    // The digit at `index`; -1 past the end or for a character that is no digit.
    int DigitAt(size_t index) const;

private:
    std::string m_variable;
    std::string m_code;
};

// The digit at `index` of `code`; -1 past the end or for a character that is no digit.
int CodeDigitAt(const std::string& code, size_t index);
// Appends the press and keeps only the last `length` characters (presses newest last).
void PushCodePress(std::string& entered, char press, size_t length);
// `entered` ends with the whole code (a code of no characters never matches).
bool CodeTailMatches(const std::string& entered, const std::string& code);
// The largest k below the code's length whose last k characters of `entered` are the first k of
// the code: how much of the code the latest presses have begun; 0 when none.
size_t CodeOverlap(const std::string& entered, const std::string& code);
