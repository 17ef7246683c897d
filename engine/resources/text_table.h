#pragma once
// The three-level table of localised texts (chapter, section, phrase), its packed
// binary form, and the character fallback text layout applies to missing glyphs.

#include <cstdint>
#include <map>
#include <string>

class cStream;

// Names are byte strings compared byte by byte; texts are UTF-16 units.
using tPhraseMap = std::map<std::string, std::wstring>;
using tSectionMap = std::map<std::string, tPhraseMap>;
using TextTable = std::map<std::string, tSectionMap>;

// Chapters, sections and phrases in name order; counts and lengths are swapped under
// the byte-swap switch, the UTF-16 units never.
void WritePackedTextTable(cStream& stream, const TextTable& table);

// Clears the table and refills it. False when the data ends early or announces more
// than it holds: reading stops at the end of the stream and keeps every entry that was
// read whole. Nothing is logged here.
bool ReadPackedTextTable(cStream& stream, TextTable& table);

// The base letter of U+00C0..U+017F, or 0 outside that range.
uint16_t FallbackLetter(uint16_t character);

// The character drawn in place of `character` when the font lacks it: itself when the
// font has it (or it is blank, tab or 0), its base letter when the font has that, else '?'.
// `tFont` offers `bool HasGlyph(uint16_t) const`.
template <class tFont>
uint16_t FallbackCharacter(uint16_t character, const tFont& font)
{
    if (font.HasGlyph(character))
        return character;
    if (character == 32 || character == 9 || character == 0)
        return character;
    const uint16_t letter = FallbackLetter(character);
    if (letter != 0 && font.HasGlyph(letter))
        return letter;
    return '?';
}
