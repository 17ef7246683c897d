/*
 * Converts text between UTF-8 and wide strings of 16-bit units, and holds small helpers for case,
 * numbers, booleans, trimming and log output. There are two conversion pairs. Utf8ToWide and
 * WideToUtf8 handle each unit alone, so a surrogate half becomes three bytes of its own;
 * SystemUtf8ToWide and WideToSystemUtf8 join surrogate pairs into standard four-byte sequences.
 * Both pairs share DecodeUtf8Char and AppendUnit for everything up to three bytes, so a change
 * there affects both.
 */
#include "engine/core/text_convert.h"

#include <cstdio>
#include <stdexcept>

namespace {
// Real text may contain this character too, encoded in three bytes, so callers must check the
// returned length as well to recognise a decoding failure.
constexpr wchar_t kReplacement = 0xFFFD;
}

// Returns the number of bytes consumed, at least 1, so callers always advance. The input must be
// zero-terminated. Stray continuation bytes and four-byte leads give the replacement and consume
// one byte.
int DecodeUtf8Char(const char* bytes, wchar_t& unit)
{
    // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and pass as
    // ASCII.
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) {
        unit = b0;
        return 1;
    }
    int length = 0;
    if ((b0 & 0xE0) == 0xC0)
        length = 2;
    else if ((b0 & 0xF0) == 0xE0)
        length = 3;
    else {
        unit = kReplacement;
        return 1;
    }
    // Never read past the terminating zero.
    for (int i = 1; i < length; ++i) {
        if (bytes[i] == 0) {
            unit = kReplacement;
            return 1;
        }
    }
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    if (length == 2) {
        // C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        unit = static_cast<wchar_t>(((b0 & 0x1F) << 6) | (b1 & 0x3F));
        return 2;
    }
    const auto b2 = static_cast<unsigned char>(bytes[2]);
    // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
    unit = static_cast<wchar_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
    return 3;
}

void Utf8ToWide(const std::string& narrow, std::wstring& wide)
{
    wide.clear();
    const char* p = narrow.c_str();
    // Conversion ends at the first zero byte, even when the string holds more after it.
    while (*p != 0) {
        wchar_t unit = 0;
        const int length = DecodeUtf8Char(p, unit);
        wide.push_back(unit);
        // Length 1 separates a failure from a genuine U+FFFD, which consumes 3. "a" followed by E2
        // 82 gives 'a' and one replacement, then stops; a bad byte that is no such lead is
        // replaced and the loop goes on.
        if (unit == kReplacement && length == 1) {
            // A multi-byte lead whose sequence the end of the text cuts short ends the conversion.
            const auto b0 = static_cast<unsigned char>(*p);
            const bool lead = (b0 & 0xE0) == 0xC0 || (b0 & 0xF0) == 0xE0;
            if (lead)
                break;
        }
        p += length;
    }
}

std::wstring ToWide(const std::string& narrow)
{
    std::wstring wide;
    Utf8ToWide(narrow, wide);
    return wide;
}

// Expects u to be at most 0xFFFF; the callers mask it. Surrogate halves take the three-byte branch
// like other units.
static void AppendUnit(std::string& out, uint32_t u)
{
    if (u <= 0x7F) {
        out.push_back(static_cast<char>(u));
    } else if (u <= 0x7FF) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | ((u >> 12) & 0x0F)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
}

void WideToUtf8(const std::wstring& wide, std::string& narrow)
{
    narrow.clear();
    for (wchar_t c : wide)
        AppendUnit(narrow, static_cast<uint32_t>(c) & 0xFFFF);
}

std::string WideToUtf8String(const std::wstring& wide)
{
    std::string narrow;
    WideToUtf8(wide, narrow);
    return narrow;
}

std::string WideToSystemUtf8(const std::wstring& wide)
{
    std::string out;
    for (size_t i = 0; i < wide.size(); ++i) {
        const uint32_t u = static_cast<uint32_t>(wide[i]) & 0xFFFF;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size()) {
            const uint32_t lo = static_cast<uint32_t>(wide[i + 1]) & 0xFFFF;
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
                // written as F0 9F 98 80.
                const uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
                out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
                // Skips the low half, which has already been used; the loop's own step skips the
                // high one.
                ++i;
                continue;
            }
        }
        // Reached also by an unpaired surrogate half, which is kept as three bytes rather than
        // dropped.
        AppendUnit(out, u);
    }
    return out;
}

std::wstring SystemUtf8ToWide(const std::string& narrow)
{
    std::wstring out;
    size_t i = 0;
    while (i < narrow.size()) {
        const auto b0 = static_cast<unsigned char>(narrow[i]);
        if ((b0 & 0xF8) == 0xF0 && i + 3 < narrow.size()) {
            const auto b1 = static_cast<unsigned char>(narrow[i + 1]);
            const auto b2 = static_cast<unsigned char>(narrow[i + 2]);
            const auto b3 = static_cast<unsigned char>(narrow[i + 3]);
            if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && (b3 & 0xC0) == 0x80) {
                const uint32_t cp = ((b0 & 0x07u) << 18) | ((b1 & 0x3Fu) << 12) | ((b2 & 0x3Fu) << 6) | (b3 & 0x3Fu);
                // Overlong forms and values above the Unicode range fall through to
                // DecodeUtf8Char, which replaces the lead byte alone.
                if (cp >= 0x10000 && cp <= 0x10FFFF) {
                    // The reverse split: 0x1F600 - 0x10000 = 0xF600, whose upper bits 0x3D give
                    // D83D and lower ten bits 0x200 give DE00.
                    out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
                    out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
                    i += 4;
                    continue;
                }
            }
        }
        // Embedded zeros are kept, since this loop runs by size and not to the terminator as in
        // Utf8ToWide.
        if (b0 == 0) {
            out.push_back(0);
            ++i;
            continue;
        }
        wchar_t unit = 0;
        // DecodeUtf8Char stops at a zero byte, and std::string keeps one after its end.
        const int length = DecodeUtf8Char(narrow.c_str() + i, unit);
        out.push_back(unit);
        i += static_cast<size_t>(length);
    }
    return out;
}

const std::locale& GetUserLocale()
{
    // Built once, on first use; later changes to the environment have no effect. std::locale("")
    // throws when the environment names a locale the system lacks, and the classic one then stands
    // in.
    static const std::locale locale = [] {
        try {
            return std::locale("");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    return locale;
}

std::string ToLower(const std::string& text)
{
    const auto& facet = std::use_facet<std::ctype<char>>(GetUserLocale());
    std::string out = text;
    // Lowers one byte at a time, so the length never changes.
    for (char& c : out)
        c = facet.tolower(c);
    return out;
}

std::wstring ToLowerWide(const std::wstring& text)
{
    const auto& facet = std::use_facet<std::ctype<wchar_t>>(GetUserLocale());
    std::wstring out = text;
    for (wchar_t& c : out) {
        // Surrogate halves are units of their own and never change.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        c = facet.tolower(c);
    }
    return out;
}

int IndexOfString(const std::vector<std::string>& strings, const std::string& text)
{
    // The match is exact and case-sensitive, and the first of several duplicates wins.
    for (size_t i = 0; i < strings.size(); ++i) {
        if (strings[i] == text)
            return static_cast<int>(i);
    }
    return -1;
}

std::string IntToString(int32_t value)
{
    // The longest result, "-2147483648", needs 12 bytes with its terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%i", value);
    return buffer;
}

std::wstring IntToWide(int32_t value)
{
    return ToWide(IntToString(value));
}

std::string FloatToString(float value)
{
    char buffer[64];
    // Six decimals are fixed: 0.7 gives "0.700000", and 0.0000001 gives "0.000000". The largest
    // float needs 48 bytes with sign and terminator, so the buffer suffices.
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    return buffer;
}

std::string BoolToString(bool value)
{
    return value ? "true" : "false";
}

bool StringToBool(const std::string& text, bool& out)
{
    // The result is the parsed value, not a success flag: "0", "TRUE" and an empty text all give
    // false.
    out = text == "1" || text == "true";
    return out;
}

bool StringToBool(const std::string& text)
{
    bool out = false;
    return StringToBool(text, out);
}

void TrimString(std::string& text)
{
    // The unsigned cast keeps UTF-8 bytes from 0x80 up from counting as negative and being trimmed
    // as blanks.
    auto trims = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    size_t begin = 0;
    while (begin < text.size() && trims(text[begin]))
        ++begin;
    size_t end = text.size();
    // Stopping at `begin` makes an all-blank text come out empty.
    while (end > begin && trims(text[end - 1]))
        --end;
    text = text.substr(begin, end - begin);
}

std::string LoggableName(const std::string& name)
{
    std::string out;
    // The limit is 64 bytes, not characters, so it may cut a multi-byte character. Control bytes
    // become '?', which keeps a name with a line break on one log line.
    for (const char c : name.substr(0, 64))
        out += static_cast<unsigned char>(c) < 32 ? '?' : c;
    return out;
}
