/*
 * Takes a code from a puzzle variable and keeps the first text that is not empty; the free
 * functions compare entered presses with a code and hold no state.
 */
#include "game/puzzles/puzzle_code.h"

#include "game/core/hc_base.h"

bool cPuzzleCode::Poll(HcBase& puzzle)
{
    if (m_code.empty())
        m_code = puzzle.GetVariable(m_variable);
    return !m_code.empty();
}

int cPuzzleCode::DigitAt(size_t index) const
{
    return CodeDigitAt(m_code, index);
}

int CodeDigitAt(const std::string& code, size_t index)
{
    if (index >= code.size() || code[index] < '0' || code[index] > '9')
        return -1;
    return code[index] - '0';
}

void PushCodePress(std::string& entered, char press, size_t length)
{
    entered += press;
    // With length 3, "123" plus '4' is cut from the front to "234".
    if (entered.size() > length)
        entered.erase(0, entered.size() - length);
}

bool CodeTailMatches(const std::string& entered, const std::string& code)
{
    return !code.empty() && entered.size() >= code.size() &&
           entered.compare(entered.size() - code.size(), code.size(), code) == 0;
}

size_t CodeOverlap(const std::string& entered, const std::string& code)
{
    // Starts one below the full length, so a complete match is not reported as such: "512" against
    // "1234" fails at 3 and gives 2 for "12".
    for (size_t k = code.empty() ? 0 : code.size() - 1; k > 0; --k)
        if (entered.size() >= k && entered.compare(entered.size() - k, k, code, 0, k) == 0)
            return k;
    return 0;
}
