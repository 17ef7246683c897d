#pragma once
// TrueType to the engine's bitmap font: each character of a set rendered by FreeType (hinted,
// 8-bit coverage) into 512 x 512 atlases (white, alpha = coverage, 1-pixel gutters), and the
// font's description file. Every glyph's rectangle spans the whole cell (the union of the set's
// glyph boxes and the face's ascender and descender), because the engine's glyphs carry no
// vertical offset. Equal input gives equal bytes.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Inclusive UTF-16 code ranges.
using tCharRanges = std::vector<std::pair<uint32_t, uint32_t>>;

struct cFontMakerOptions {
    std::string ttf;    // the TrueType file
    int size = 0;       // pixels per em
    std::string name;   // the font resource's name; the files are named after it
    std::string out;    // folder written to (made when missing)
    tCharRanges chars;  // empty: the default set
};

// U+0020-U+007E and U+00A0-U+017F.
tCharRanges DefaultCharRanges();

// "32-126,0xA0-0x17F,U+2026": codes or ranges of codes, decimal, 0x hexadecimal or U+
// hexadecimal, all within U+0000-U+FFFF. False for anything else.
bool ParseCharRanges(const std::string& text, tCharRanges& ranges);

// The command line after the program name: --ttf FILE --size PX --name NAME --out DIR
// [--chars RANGES]. False with the reason in `error`.
bool ParseFontMakerArguments(const std::vector<std::string>& arguments, cFontMakerOptions& options,
                             std::string& error);

// Writes NAME.resource and the atlases name_0.png, name_1.png, ... (lower-case, as loose files
// register) into the folder; characters the face lacks are left out. False, with one line in
// `error` and nothing left half-written, for a file FreeType cannot read, a size it refuses or
// a glyph larger than an atlas.
bool MakeFont(const cFontMakerOptions& options, std::string& error);

// The file names MakeFont writes for a name.
std::string FontDescriptionFileName(const std::string& name);
std::string FontAtlasFileName(const std::string& name, int index);
