/*
 * Turns the nested maps of a text table into one flat byte stream and back, and maps accented
 * Latin letters to plain ones. Writer and reader walk the same nesting: each level stores its
 * entry count, then for each entry the name followed by the level below, so a change to one side
 * has to be mirrored in the other. The reader fills the caller's table in place, entry by entry.
 */
#include "engine/resources/text_table.h"

#include <string_view>

#include "engine/core/stream.h"

namespace {
// One letter per code point of U+00C0..U+017F, in order.
constexpr std::string_view kFallbackLetters =
    "AAAAAAACEEEEIIIIDNOOOOOXOUUUUYPB"                                 // U+00C0
    "aaaaaaaceeeeiiiionooooo-ouuuuypy"                                 // U+00E0
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlL" // U+0100
    "lLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs"; // U+0140
// U+00C0 to U+017F is 192 code points, so the range check in FallbackLetter keeps the index inside
// the string.
static_assert(kFallbackLetters.size() == 192);
} // namespace

uint16_t FallbackLetter(uint16_t character)
{
    if (character < 0x00C0 || character > 0x017F)
        return 0;
    // U+00E9 gives index 41, the tenth letter of the second row: 'e'.
    return static_cast<uint16_t>(kFallbackLetters[character - 0x00C0]);
}

void WritePackedTextTable(cStream& stream, const TextTable& table)
{
    WriteUInt32Swapped(stream, static_cast<uint32_t>(table.size()));
    for (const auto& [chapterName, sections] : table) {
        cStream::WriteString(stream, chapterName);
        WriteUInt32Swapped(stream, static_cast<uint32_t>(sections.size()));
        for (const auto& [sectionName, phrases] : sections) {
            cStream::WriteString(stream, sectionName);
            WriteUInt32Swapped(stream, static_cast<uint32_t>(phrases.size()));
            for (const auto& [phraseName, text] : phrases) {
                cStream::WriteString(stream, phraseName);
                cStream::WriteWideString(stream, text);
            }
        }
    }
}

// Every loop ends at the first short read: a stored count alone never decides how much
// is read, so a damaged count cannot make the reader run past its data.
bool ReadPackedTextTable(cStream& stream, TextTable& table)
{
    table.clear();
    uint32_t chapterCount = 0;
    if (!cStream::ReadUInt32(stream, chapterCount))
        return false;
    for (uint32_t c = 0; c < chapterCount; ++c) {
        std::string chapterName;
        uint32_t sectionCount = 0;
        if (!cStream::ReadString(stream, chapterName) || !cStream::ReadUInt32(stream, sectionCount))
            return false;
        // A chapter name stored twice finds the same map entry; clearing it makes the later copy
        // replace the earlier one instead of merging with it. Sections below follow the same rule.
        tSectionMap& sections = table[chapterName];
        sections.clear();
        for (uint32_t s = 0; s < sectionCount; ++s) {
            std::string sectionName;
            uint32_t phraseCount = 0;
            if (!cStream::ReadString(stream, sectionName) || !cStream::ReadUInt32(stream, phraseCount))
                return false;
            tPhraseMap& phrases = sections[sectionName];
            phrases.clear();
            for (uint32_t p = 0; p < phraseCount; ++p) {
                std::string phraseName;
                std::wstring text;
                if (!cStream::ReadString(stream, phraseName) || !cStream::ReadWideString(stream, text))
                    return false;
                phrases[phraseName] = std::move(text);
            }
        }
    }
    return true;
}
