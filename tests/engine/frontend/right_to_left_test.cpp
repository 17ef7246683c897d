#include "engine/frontend/right_to_left.h"

#include <gtest/gtest.h>

#include <string>

TEST(RightToLeft, RunsOfHebrewLettersAreShownInDisplayOrder)
{
    struct cCase {
        std::wstring text;
        std::wstring shown;
    };
    const cCase cases[] = {
        {L"", L""},
        {L"Bob", L"Bob"},
        {L"Bob Smith-2", L"Bob Smith-2"},
        {L"\u05D0\u05D1\u05D2", L"\u05D2\u05D1\u05D0"},
        {L"\u05D0\u05D1 Bob", L"Bob \u05D1\u05D0"},
        // The space after Bob stays with Bob's run, which now comes last.
        {L"Bob \u05D0\u05D1", L"\u05D1\u05D0Bob "},
        {L"\u05D0 \u05D1", L"\u05D1 \u05D0"},
        {L"a\u05D0b\u05D1c", L"c\u05D1b\u05D0a"},
        // Presentation forms U+FB1D..U+FB40 count; U+FB41 and the letters after U+05FF do not.
        {L"\uFB1D\uFB40x", L"x\uFB40\uFB1D"},
        {L"\uFB41\u0600", L"\uFB41\u0600"},
        {L"\u058F\u0590", L"\u0590\u058F"},
        // A surrogate pair is never Hebrew: it stays whole and in order.
        {L"\u05D0\xD83D\xDE00\u05D1", L"\u05D1\xD83D\xDE00\u05D0"},
    };
    for (const cCase& c : cases) {
        const std::wstring argument = c.text;
        EXPECT_EQ(ReorderRightToLeft(argument), c.shown) << testing::PrintToString(c.text);
        EXPECT_EQ(argument, c.text);
    }
}
