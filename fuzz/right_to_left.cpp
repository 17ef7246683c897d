// Player names as the profile list stores them (UTF-16 units, little-endian pairs of bytes),
// put into display order before any window shows them: the same units come back, the pairs of a
// surrogate kept together and in order, and a text without Hebrew letters unchanged.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/frontend/right_to_left.h"
#include "fuzz/fuzz_support.h"

namespace {

bool IsHebrew(wchar_t unit)
{
    return (unit >= 0x0590 && unit <= 0x05FF) || (unit >= 0xFB1D && unit <= 0xFB40);
}

std::wstring Units(const std::string& bytes)
{
    std::wstring units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<wchar_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    return units;
}

std::string Bytes(const std::wstring& units)
{
    std::string bytes;
    for (const wchar_t unit : units) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>((unit >> 8) & 0xFF));
    }
    return bytes;
}

} // namespace

std::vector<cFuzzSeed> FuzzSeeds()
{
    return {{"latin", Bytes(L"Bob Smith")},
            {"hebrew_first", Bytes(L"\u05D0\u05D1 Bob")},
            {"mixed", Bytes(L"a\u05D0 b\uFB1D\xD83D\xDE00\u05D1 ")}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring name = Units(std::string(reinterpret_cast<const char*>(data), size));
    const std::wstring shown = ReorderRightToLeft(name);
    std::wstring sortedName = name, sortedShown = shown;
    std::sort(sortedName.begin(), sortedName.end());
    std::sort(sortedShown.begin(), sortedShown.end());
    if (sortedName != sortedShown)
        std::abort();
    if (std::none_of(name.begin(), name.end(), IsHebrew) && shown != name)
        std::abort();
    // Every high surrogate followed by a low one in the name is so in the display too.
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] < 0xD800 || name[i] > 0xDBFF || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF)
            continue;
        const std::wstring pair = name.substr(i, 2);
        if (shown.find(pair) == std::wstring::npos)
            std::abort();
    }
    return 0;
}
