/*
 * Converts text between UTF-8 and wide strings and checks the small helpers for numbers, booleans,
 * trimming and lower-casing, mostly through tables of input and expected result. ToWide and
 * WideToUtf8String handle each wide unit on its own, with sequences of up to three bytes, while
 * SystemUtf8ToWide and WideToSystemUtf8 join a surrogate pair into one four-byte sequence. Invalid
 * bytes become 0xFFFD and do not stop the conversion.
 */
#include "engine/core/text_convert.h"

#include <cstdlib>
#include <gtest/gtest.h>

TEST(TextConvert, Utf8ToWideCases)
{
    struct Case {
        const char* name;
        std::string narrow;
        std::wstring wide;
    };
    // Bytes that fit no sequence give one 0xFFFD each, so F0 9F 98 80 gives four, but a sequence
    // cut short at the end gives one for all its bytes, as E2 82 does. The text with a zero inside
    // needs its explicit length, or the literal would end at the zero before reaching ToWide.
    const Case cases[] = {
        {"ascii", "abc", L"abc"},
        {"accented last letter", "caf\xC3\xA9", {L'c', L'a', L'f', 0xE9}},
        {"three-byte", "\xE2\x82\xAC", {0x20AC}},
        {"embedded zero ends the text", std::string("ab\0cd", 5), L"ab"},
        {"lone continuation byte", "a\x80z", {L'a', 0xFFFD, L'z'}},
        {"four-byte sequence: four invalid units", "\xF0\x9F\x98\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"cut short at the end", "ab\xE2\x82", {L'a', L'b', 0xFFFD}},
        {"two-byte lead cut short", "x\xC3", {L'x', 0xFFFD}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToWide(c.narrow), c.wide) << c.name;
}

TEST(TextConvert, WideToUtf8RoundTripsEveryUnit)
{
    // A surrogate pair stays two units: each half becomes three bytes and decodes back.
    const std::wstring pair = {L'a', 0xD83D, 0xDE00, L'b'};
    const std::string narrow = WideToUtf8String(pair);
    // One byte for each letter and three for each half of the pair: 1 + 3 + 3 + 1.
    EXPECT_EQ(narrow.size(), 8u);
    EXPECT_EQ(ToWide(narrow), pair);

    const std::wstring cafe = {L'c', L'a', L'f', 0xE9};
    EXPECT_EQ(WideToUtf8String(cafe), "caf\xC3\xA9");

    // Embedded zeros are encoded like any unit.
    const std::wstring withZero(L"a\0b", 3);
    EXPECT_EQ(WideToUtf8String(withZero), std::string("a\0b", 3));
}

TEST(TextConvert, SystemUtf8PairsSurrogates)
{
    const std::wstring pair = {0xD83D, 0xDE00};
    EXPECT_EQ(WideToSystemUtf8(pair), "\xF0\x9F\x98\x80");
    EXPECT_EQ(SystemUtf8ToWide("\xF0\x9F\x98\x80"), pair);
    EXPECT_EQ(SystemUtf8ToWide("caf\xC3\xA9"), (std::wstring{L'c', L'a', L'f', 0xE9}));
}

TEST(TextConvert, NumbersAndBooleans)
{
    EXPECT_EQ(IntToString(-5), "-5");
    EXPECT_EQ(IntToWide(42), L"42");
    EXPECT_EQ(FloatToString(0.7f), "0.700000");
    EXPECT_EQ(BoolToString(true), "true");
    EXPECT_EQ(BoolToString(false), "false");

    struct Case {
        const char* text;
        bool value;
    };
    const Case cases[] = {{"1", true}, {"true", true}, {"0", false}, {"false", false},
                          {"", false}, {"True", false}, {"1 ", false}, {" 1", false}};
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves it untouched fails.
        // Exactly "1" and "true" count as true; case and blanks matter.
        bool out = !c.value;
        EXPECT_EQ(StringToBool(c.text, out), c.value) << '"' << c.text << '"';
        EXPECT_EQ(out, c.value) << '"' << c.text << '"';
    }
}

TEST(TextConvert, IndexOfString)
{
    // The first of equal entries wins, and the last check below shows that a prefix is no match.
    EXPECT_EQ(IndexOfString({"a", "b", "b"}, "b"), 1);
    EXPECT_EQ(IndexOfString({"a", "b"}, "c"), -1);
    EXPECT_EQ(IndexOfString({}, "a"), -1);
    EXPECT_EQ(IndexOfString({"ab"}, "a"), -1);
}

TEST(TextConvert, TrimKeepsUtf8AtTheEnds)
{
    struct Case {
        std::string in, out;
    };
    // Control characters go together with blanks. UTF-8 bytes are negative where char is signed,
    // so a plain comparison with the blank would eat an accented letter at either end.
    const Case cases[] = {
        {" \t\r\n ", ""},
        {"  name\t", "name"},
        {std::string("\0x\x1F", 3), "x"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {" \xE2\x82\xAC ", "\xE2\x82\xAC"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        TrimString(s);
        EXPECT_EQ(s, c.out);
    }
}

TEST(TextConvert, LowerCasing)
{
    EXPECT_EQ(ToLower("File.PNG"), "file.png");
    // UTF-8 bytes are not characters to the narrow lower-casing.
    EXPECT_EQ(ToLower("\xC3\x89"), "\xC3\x89");
    EXPECT_EQ(ToLowerWide(L"ABC"), L"abc");
}

// The child reports both checks through its exit code, and _Exit ends it without running static
// destructors.
TEST(TextConvertDeathTest, UnknownLocaleFallsBackToClassic)
{
    // The locale is built once per process: check in a child with a bogus LANG.
    EXPECT_EXIT(
        {
            ::setenv("LC_ALL", "xx_NOPE.UTF-8", 1);
            ::setenv("LANG", "xx_NOPE.UTF-8", 1);
            const bool classic = GetUserLocale() == std::locale::classic();
            std::_Exit(classic && ToLower("ABC") == "abc" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
