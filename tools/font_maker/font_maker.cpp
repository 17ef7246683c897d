/*
 * Renders a set of characters with FreeType, packs them into square atlases and writes these as
 * PNG files together with an XML description of each glyph's place and spacing.
 * ParseFontMakerArguments turns the command line into options, and MakeFont does the work in a
 * fixed order: render, measure a common cell height, place, build the XML, write. Glyphs live in a
 * map sorted by code, which sets their order both in the atlases and in the description. The
 * description is written last, after its atlases have succeeded.
 */
#include "tools/font_maker/font_maker.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "engine/core/text_convert.h"
#include "engine/core/xml.h"
#include "tools/common/file_output.h"
#include "tools/font_maker/png_writer.h"

namespace {

// Side of an atlas in pixels, for width and height alike.
constexpr int kAtlasSize = 512;
// Empty pixels kept between neighbouring glyphs and along the atlas edges.
constexpr int kGutter = 1;

// One rendered character.
struct cRendered {
    int width = 0;
    int rows = 0;
    int bearing = 0;  // bitmap_left
    int top = 0;      // bitmap_top: rows above the baseline
    int advance = 0;
    std::vector<uint8_t> coverage;  // rows x width
};

// The top left corner of a glyph's cell, not of its bitmap: a low glyph starts further down inside
// the cell.
struct cPlaced {
    int atlas = 0;
    int x = 0;
    int y = 0;
};

// 26.6 fixed point to whole pixels, rounded.
int Pixels(FT_Pos value)
{
    // 64 units are one pixel and 32 are half: 95 gives 1, 96 (1.5 pixels) gives 2.
    return static_cast<int>((value + 32) >> 6);
}

std::string Hex(uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", code);
    return text;
}

// One code: decimal, 0x hexadecimal or U+ hexadecimal, the whole text.
bool ParseCode(const std::string& text, uint32_t& code)
{
    if (text.empty())
        return false;
    int base = 10;
    size_t start = 0;
    // A bare "0x" is too short to count as a prefix; it is then read as decimal, stops at the x
    // and is refused.
    if (text.size() > 2 && (text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0 ||
                            text.compare(0, 2, "U+") == 0 || text.compare(0, 2, "u+") == 0)) {
        base = 16;
        start = 2;
    }
    char* end = nullptr;
    const char* digits = text.c_str() + start;
    // strtoul would skip a leading space and accept a sign, turning "-1" into a huge value, so
    // these are refused first.
    if (*digits == '-' || *digits == '+' || *digits == ' ')
        return false;
    const unsigned long value = std::strtoul(digits, &end, base);
    // The upper limit also catches overflow, for which strtoul returns its largest value.
    if (end == digits || *end != '\0' || value > 0xFFFF)
        return false;
    code = static_cast<uint32_t>(value);
    return true;
}


// FreeType's objects for one run, released in every case.
class cFace {
public:
    ~cFace()
    {
        // The face goes before the library, because FT_Done_FreeType also destroys the faces that
        // still belong to it.
        if (m_face != nullptr)
            FT_Done_Face(m_face);
        if (m_library != nullptr)
            FT_Done_FreeType(m_library);
    }
    bool Open(const std::string& path, int size, std::string& error)
    {
        if (FT_Init_FreeType(&m_library) != 0) {
            // Reset so that the destructor does not release something that was never opened.
            m_library = nullptr;
            error = "FreeType cannot start";
            return false;
        }
        if (FT_New_Face(m_library, path.c_str(), 0, &m_face) != 0) {
            m_face = nullptr;
            error = path + ": not a font FreeType can read";
            return false;
        }
        // The sign is tested before the cast to unsigned. A width of 0 tells FreeType to use the
        // height for both.
        if (size <= 0 || FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(size)) != 0) {
            error = path + ": no outline at " + std::to_string(size) + " pixels";
            return false;
        }
        return true;
    }
    // False when the face has no glyph for the code.
    bool Render(uint32_t code, cRendered& out, std::string& error)
    {
        const FT_UInt index = FT_Get_Char_Index(m_face, code);
        // This false leaves error untouched, while the failures below fill it. MakeFont relies on
        // that difference to skip a missing character but stop on a real fault.
        if (index == 0)
            return false;
        if (FT_Load_Glyph(m_face, index, FT_LOAD_RENDER) != 0) {
            error = Hex(code) + ": FreeType cannot render it";
            return false;
        }
        // The slot belongs to the face and is overwritten by the next load, so everything needed
        // is copied out.
        const FT_GlyphSlot slot = m_face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        out.width = static_cast<int>(bitmap.width);
        out.rows = static_cast<int>(bitmap.rows);
        out.bearing = slot->bitmap_left;
        out.top = slot->bitmap_top;
        out.advance = Pixels(slot->advance.x);
        out.coverage.assign(static_cast<size_t>(out.width) * out.rows, 0);
        // An empty bitmap, such as that of a space, passes whatever its pixel mode, since there is
        // nothing to copy.
        if (out.width > 0 && out.rows > 0 && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
            error = Hex(code) + ": FreeType gave no 8-bit coverage";
            return false;
        }
        // Rows lie pitch bytes apart in FreeType's buffer, which may be more than the width; the
        // copy is packed without gaps.
        for (int row = 0; row < out.rows; ++row)
            std::memcpy(&out.coverage[static_cast<size_t>(row) * out.width], bitmap.buffer + row * bitmap.pitch,
                        static_cast<size_t>(out.width));
        return true;
    }
    // Rounded outwards, the ascender up and the descender down, so the cell holds both in full:
    // 10.25 pixels give 11, and -2.5 give -3.
    int Ascender() const { return static_cast<int>((m_face->size->metrics.ascender + 63) >> 6); }
    int Descender() const { return static_cast<int>(m_face->size->metrics.descender >> 6); }
    int LineSpacing() const { return Pixels(m_face->size->metrics.height); }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

} // namespace

tCharRanges DefaultCharRanges()
{
    // Printable ASCII, then Latin-1 Supplement and Latin Extended-A; the control codes between
    // them are left out.
    return {{0x20, 0x7E}, {0xA0, 0x17F}};
}

bool ParseCharRanges(const std::string& text, tCharRanges& ranges)
{
    ranges.clear();
    size_t at = 0;
    // The comparison includes the end of the text, so an empty text or a trailing comma yields an
    // empty item, which ParseCode refuses. "0x41-0x43,97" gives the ranges 65 to 67 and 97 to 97.
    // After a failure the ranges read so far remain in the list.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string item = text.substr(at, comma - at);
        const size_t dash = item.find('-');
        uint32_t first = 0, last = 0;
        if (dash == std::string::npos) {
            if (!ParseCode(item, first))
                return false;
            last = first;
        } else if (!ParseCode(item.substr(0, dash), first) || !ParseCode(item.substr(dash + 1), last) ||
                   last < first) {
            return false;
        }
        ranges.emplace_back(first, last);
        at = comma + 1;
    }
    return !ranges.empty();
}

bool ParseFontMakerArguments(const std::vector<std::string>& arguments, cFontMakerOptions& options,
                             std::string& error)
{
    options = cFontMakerOptions();
    bool sized = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Options come in pairs of name and value, so a last one standing alone is an error
        // whatever its name. When an option is repeated, the later value wins.
        if (i + 1 >= arguments.size()) {
            error = option + ": a value is missing";
            return false;
        }
        const std::string& value = arguments[++i];
        if (option == "--ttf") {
            options.ttf = value;
        } else if (option == "--size") {
            char* end = nullptr;
            const long size = std::strtol(value.c_str(), &end, 10);
            // A number too large for long comes back as the largest long and falls to the limit of
            // 1000.
            if (end == value.c_str() || *end != '\0' || size <= 0 || size > 1000) {
                error = "--size " + value + ": not a pixel size";
                return false;
            }
            options.size = static_cast<int>(size);
            sized = true;
        } else if (option == "--name") {
            options.name = value;
        } else if (option == "--out") {
            options.out = value;
        } else if (option == "--chars") {
            if (!ParseCharRanges(value, options.chars)) {
                error = "--chars " + value + ": not a list of codes and code ranges";
                return false;
            }
        } else {
            error = option + ": unknown option";
            return false;
        }
    }
    // --chars may be left out: MakeFont uses DefaultCharRanges when the list is empty.
    if (options.ttf.empty() || !sized || options.name.empty() || options.out.empty()) {
        error = "usage: curio_font_maker --ttf FILE --size PX --name NAME --out DIR [--chars RANGES]";
        return false;
    }
    // The name becomes file names and an XML attribute: keep it to what both take as is.
    for (char c : options.name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) {
            error = "--name " + options.name + ": letters, digits, '_', '-' and '.' only";
            return false;
        }
    return true;
}

std::string FontDescriptionFileName(const std::string& name)
{
    return name + ".resource";
}

std::string FontAtlasFileName(const std::string& name, int index)
{
    return ToLower(name) + "_" + std::to_string(index) + ".png";
}

bool MakeFont(const cFontMakerOptions& options, std::string& error)
{
    cFace face;
    if (!face.Open(options.ttf, options.size, error))
        return false;

    // Every code once, ascending.
    std::map<uint32_t, cRendered> glyphs;
    const tCharRanges ranges = options.chars.empty() ? DefaultCharRanges() : options.chars;
    for (const auto& [first, last] : ranges)
        for (uint32_t code = first; code <= last; ++code) {
            // Ranges may overlap; a code already rendered is not rendered again.
            if (glyphs.count(code) != 0)
                continue;
            cRendered rendered;
            // Cleared before each character, so that text found in it after a false result can
            // only come from this one.
            error.clear();
            if (face.Render(code, rendered, error))
                glyphs.emplace(code, std::move(rendered));
            else if (!error.empty())
                return false;
        }
    // Fallback for a face without U+0020: a quarter of the size, so 8 at 32 pixels. The space is
    // looked up on its own because the chosen ranges need not contain it.
    int space = options.size / 4;
    {
        cRendered blank;
        std::string ignored;
        if (face.Render(0x20, blank, ignored))
            space = blank.advance;
    }

    // The cell: every glyph box and the face's ascender and descender.
    int top = face.Ascender();
    int bottom = face.Descender();
    // Glyphs can reach beyond the face's own metrics, so the cell grows to take them in. Ascender
    // 11 and descender -3 give 14 rows; a glyph with its top at 13 makes that 16.
    for (const auto& [code, g] : glyphs)
        if (g.width > 0 && g.rows > 0) {
            top = std::max(top, g.top);
            bottom = std::min(bottom, g.top - g.rows);
        }
    const int cell = top - bottom;
    // Checked before placing, so that any glyph is sure to fit at the start of a fresh atlas and
    // the loop below needs no second attempt.
    for (const auto& [code, g] : glyphs)
        if (g.width + 2 * kGutter > kAtlasSize || cell + 2 * kGutter > kAtlasSize) {
            error = Hex(code) + ": " + std::to_string(g.width) + " x " + std::to_string(cell) +
                    " pixels do not fit a " + std::to_string(kAtlasSize) + " x " + std::to_string(kAtlasSize) +
                    " atlas";
            return false;
        }

    // Rows of cells in code order; a full atlas opens the next.
    std::map<uint32_t, cPlaced> places;
    // The first atlas exists from the start, so even a font with none of the wanted characters
    // yields one empty picture.
    std::vector<std::vector<uint8_t>> atlases(1, std::vector<uint8_t>(kAtlasSize * kAtlasSize, 0));
    cPlaced cursor{0, kGutter, kGutter};
    for (const auto& [code, g] : glyphs) {
        // A glyph 20 wide at x 492 would need 513 columns with its gutter, so it opens a new row.
        if (cursor.x + g.width + kGutter > kAtlasSize) {
            cursor.x = kGutter;
            cursor.y += cell + kGutter;
        }
        if (cursor.y + cell + kGutter > kAtlasSize) {
            ++cursor.atlas;
            cursor.x = kGutter;
            cursor.y = kGutter;
            atlases.emplace_back(kAtlasSize * kAtlasSize, 0);
        }
        places[code] = cursor;
        std::vector<uint8_t>& atlas = atlases[static_cast<size_t>(cursor.atlas)];
        // Both tops are heights above the baseline, so their difference is the distance down into
        // the cell: with y 1, cell top 11 and glyph top 8 the bitmap starts at row 4. This puts
        // all glyphs of a row on one baseline. It never lies above the cell, because top is the
        // largest of all.
        const int firstRow = cursor.y + top - g.top;
        for (int row = 0; row < g.rows; ++row)
            std::memcpy(&atlas[static_cast<size_t>(firstRow + row) * kAtlasSize + cursor.x],
                        &g.coverage[static_cast<size_t>(row) * g.width], static_cast<size_t>(g.width));
        // A glyph without width takes no room, so the next one may get the same position.
        if (g.width > 0)
            cursor.x += g.width + kGutter;
    }

    cXmlDocument document("resources");
    cXmlNode* resource = document.m_root.AddChild("resource");
    const auto set = [](cXmlNode* node, const char* name, const std::string& value) {
        node->AddAttribute(name)->m_value = value;
    };
    set(resource, "name", options.name);
    set(resource, "type", "font");
    set(resource, "space", std::to_string(space));
    set(resource, "scale", "1");
    set(resource, "height", std::to_string(std::max(face.LineSpacing(), 1)));
    // The order of the texture elements matters: tex_id below is an index into it. The name drops
    // the four characters of ".png".
    for (size_t i = 0; i < atlases.size(); ++i) {
        const std::string file = FontAtlasFileName(options.name, static_cast<int>(i));
        set(resource->AddChild("texture"), "name", file.substr(0, file.size() - 4));
    }
    for (const auto& [code, g] : glyphs) {
        const cPlaced& at = places[code];
        // Blank glyphs: no picture, the whole advance after them.
        const bool blank = g.width == 0 || g.rows == 0;
        const int width = blank ? 0 : g.width;
        const int left = blank ? 0 : g.bearing;
        // The rect spans the full cell height, while left, width and right add up to the advance:
        // bearing 1, width 7 and advance 9 leave 1 on the right. The right value turns negative
        // when a glyph reaches past its advance.
        cXmlNode* symbol = resource->AddChild("symbol");
        set(symbol, "char", std::to_string(code));
        set(symbol, "rect", std::to_string(at.x) + " " + std::to_string(at.y) + " " + std::to_string(at.x + width) + " " +
                                std::to_string(at.y + cell));
        set(symbol, "left", std::to_string(left));
        set(symbol, "right", std::to_string(g.advance - left - width));
        set(symbol, "tex_id", std::to_string(at.atlas));
    }

    const std::filesystem::path folder(options.out);
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    // The folder itself is tested instead of the error code, so one that was already there is
    // accepted.
    if (!std::filesystem::is_directory(folder)) {
        error = options.out + ": cannot be made as a folder";
        return false;
    }
    for (size_t i = 0; i < atlases.size(); ++i) {
        // Each pixel is white and carries the coverage in its alpha.
        std::vector<uint8_t> rgba(atlases[i].size() * 4, 255);
        for (size_t p = 0; p < atlases[i].size(); ++p)
            rgba[p * 4 + 3] = atlases[i][p];
        std::vector<uint8_t> png;
        if (!EncodePng(rgba.data(), kAtlasSize, kAtlasSize, png)) {
            error = "atlas " + std::to_string(i) + ": PNG encoding failed";
            return false;
        }
        // A failure here returns before the description is written; atlases already finished stay
        // in the folder.
        if (!WriteWholeFile(folder / FontAtlasFileName(options.name, static_cast<int>(i)), png.data(), png.size(), error))
            return false;
    }
    const std::string xml = document.ToString();
    return WriteWholeFile(folder / FontDescriptionFileName(options.name), xml.data(), xml.size(), error);
}
