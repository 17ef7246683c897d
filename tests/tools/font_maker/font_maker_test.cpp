/*
 * Runs the font maker in-process and checks the files it writes against FreeType's own results.
 * Make calls MakeFont with a temporary folder as output; ReadDescription and ReadAtlas then read
 * the .resource and .png files back into plain values. cReferenceFace, opened on the same face and
 * size, supplies the expected codes, advances and coverage. The last test writes no files and
 * checks the argument and range parsers.
 */
#include "tools/font_maker/font_maker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "tests/support/png_reference.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/font_maker/freetype_reference.h"

namespace {

const char* const kFace = CURIO_DEJAVU_SANS;

// The rect is in atlas pixels, with right_x and bottom_y just outside it. left + width + right is
// the advance: a glyph 9 wide with left 1 and right 2 advances by 12.
struct cSymbol {
    int left_x, top_y, right_x, bottom_y, tex_id;
    int left, right;
};

// A code written twice leaves one entry in symbols but two in order, so comparing order also
// catches repeats.
struct cDescription {
    std::string name;
    int space = 0, height = 0;
    std::vector<std::string> textures;
    std::map<uint32_t, cSymbol> symbols;
    std::vector<uint32_t> order;  // codes as written
};

std::string ReadBytes(const std::string& path)
{
    cFileStream file(path, 3, 2, 2);
    std::string bytes(file.GetSize(), '\0');
    if (!bytes.empty())
        file.Read(bytes.data(), uint32_t(bytes.size()));
    return bytes;
}

// A file that does not parse, or has no "resource" child, gives an empty description; the
// comparisons in the tests then fail.
cDescription ReadDescription(const std::string& path)
{
    cDescription d;
    const std::string text = ReadBytes(path);
    const std::unique_ptr<cXmlNode> root = Xml::Parse(text.data(), text.size());
    if (root == nullptr)
        return d;
    const cXmlNode* resource = root->FindChild("resource");
    if (resource == nullptr)
        return d;
    d.name = GetXmlAttribute(resource, "name");
    d.space = std::atoi(GetXmlAttribute(resource, "space").c_str());
    d.height = std::atoi(GetXmlAttribute(resource, "height").c_str());
    for (const cXmlNode* child = resource->m_firstChild; child != nullptr; child = child->m_next) {
        if (child->m_name == "texture")
            d.textures.push_back(GetXmlAttribute(child, "name"));
        if (child->m_name != "symbol")
            continue;
        // Zeroed first, because sscanf leaves the remaining fields alone when the rect has fewer
        // than four numbers.
        cSymbol s{};
        std::sscanf(GetXmlAttribute(child, "rect").c_str(), "%d %d %d %d", &s.left_x, &s.top_y, &s.right_x, &s.bottom_y);
        s.tex_id = std::atoi(GetXmlAttribute(child, "tex_id").c_str());
        s.left = std::atoi(GetXmlAttribute(child, "left").c_str());
        s.right = std::atoi(GetXmlAttribute(child, "right").c_str());
        const uint32_t code = uint32_t(std::atoi(GetXmlAttribute(child, "char").c_str()));
        d.symbols[code] = s;
        d.order.push_back(code);
    }
    return d;
}

// An atlas as RGBA bytes.
std::vector<uint8_t> ReadAtlas(const std::string& path, int& width, int& height)
{
    const std::string file = ReadBytes(path);
    unsigned char* pixels = png_reference::DecodeRgba(std::vector<uint8_t>(file.begin(), file.end()), &width, &height);
    std::vector<uint8_t> rgba;
    // A picture that cannot be decoded gives an empty vector. Otherwise the pixels are copied,
    // since the decoder's buffer is released here.
    if (pixels != nullptr) {
        rgba.assign(pixels, pixels + size_t(width) * height * 4);
        stbi_image_free(pixels);
    }
    return rgba;
}

// Leaving chars empty asks for the tool's default set, the one DefaultCharRanges returns.
bool Make(const std::string& folder, const std::string& name, int size, std::string& error,
          const std::string& ttf = kFace, const tCharRanges& chars = {})
{
    cFontMakerOptions options;
    options.ttf = ttf;
    options.size = size;
    options.name = name;
    options.out = folder;
    options.chars = chars;
    return MakeFont(options, error);
}

} // namespace

TEST(FontMakerTest, EqualInputGivesEqualBytesUnderLowerCaseAtlasNames)
{
    cTempDir first, second;
    std::string error;
    ASSERT_TRUE(Make(first.Path(), "Menu_Font", 16, error)) << error;
    ASSERT_TRUE(Make(second.Path(), "Menu_Font", 16, error)) << error;
    // The two folders differ in path, so an output path written into either file would show up as
    // a difference.
    for (const std::string file : {"Menu_Font.resource", "menu_font_0.png"}) {
        ASSERT_TRUE(first.Exists(file)) << file;
        EXPECT_EQ(ReadBytes(first.Path() + "/" + file), ReadBytes(second.Path() + "/" + file)) << file;
    }
    EXPECT_FALSE(first.Exists("menu_font_1.png"));
    const cDescription d = ReadDescription(first.Path() + "/Menu_Font.resource");
    EXPECT_EQ(d.name, "Menu_Font");
    EXPECT_EQ(d.textures, (std::vector<std::string>{"menu_font_0"}));
}

TEST(FontMakerTest, EveryRectSpansTheCellAndCarriesFreeTypesMetrics)
{
    cTempDir dir;
    std::string error;
    ASSERT_TRUE(Make(dir.Path(), "dejavu", 16, error)) << error;
    const cDescription d = ReadDescription(dir.Path() + "/dejavu.resource");
    const cReferenceFace face(16);

    // The default set, every code the face has, ascending.
    std::vector<uint32_t> expected;
    for (const auto& [first, last] : DefaultCharRanges())
        for (uint32_t code = first; code <= last; ++code)
            if (face.Has(code))
                expected.push_back(code);
    EXPECT_EQ(d.order, expected);
    EXPECT_EQ(d.space, face.Render(0x20).advance);
    EXPECT_GT(d.height, 0);

    int width = 0, height = 0;
    const std::vector<uint8_t> atlas = ReadAtlas(dir.Path() + "/dejavu_0.png", width, height);
    ASSERT_EQ(width, 512);
    ASSERT_EQ(height, 512);
    const auto alpha = [&](int x, int y) { return atlas[(size_t(y) * width + x) * 4 + 3]; };
    const int cell = d.symbols.at('H').bottom_y - d.symbols.at('H').top_y;
    for (const auto& [code, s] : d.symbols) {
        SCOPED_TRACE(code);
        EXPECT_EQ(s.bottom_y - s.top_y, cell);
        EXPECT_EQ(s.tex_id, 0);
        const cReference r = face.Render(code);
        EXPECT_EQ(s.left + (s.right_x - s.left_x) + s.right, r.advance);
        if (r.width == 0) {
            EXPECT_EQ(s.right_x, s.left_x); // blank: no picture, the whole advance after it
            EXPECT_EQ(s.left, 0);
            continue;
        }
        EXPECT_EQ(s.right_x - s.left_x, r.width);
        EXPECT_EQ(s.left, r.left);
        // Asserted, not just expected: the gutter checks read columns left_x - 1 and right_x,
        // which must lie within 0 to 511.
        ASSERT_GE(s.left_x, 1);
        ASSERT_LE(s.right_x, 511);
        // Transparent gutters left and right of the cell, and FreeType's coverage inside it.
        for (int y = s.top_y; y < s.bottom_y; ++y) {
            EXPECT_EQ(alpha(s.left_x - 1, y), 0);
            EXPECT_EQ(alpha(s.right_x, y), 0);
        }
        // Totals are compared, not positions: ink cut off at the rect's edge or a neighbour's ink
        // inside it changes the sum.
        int ink = 0;
        for (int y = s.top_y; y < s.bottom_y; ++y)
            for (int x = s.left_x; x < s.right_x; ++x)
                ink += alpha(x, y);
        int reference = 0;
        for (uint8_t c : r.coverage)
            reference += c;
        EXPECT_EQ(ink, reference);
    }
    // White everywhere: the coverage is all in alpha.
    for (size_t p = 0; p < atlas.size(); p += 4)
        ASSERT_EQ(atlas[p] & atlas[p + 1] & atlas[p + 2], 255) << p;
}

TEST(FontMakerTest, AFullAtlasOpensTheNext)
{
    cTempDir dir;
    std::string error;
    ASSERT_TRUE(Make(dir.Path(), "Big", 60, error)) << error;
    const cDescription d = ReadDescription(dir.Path() + "/Big.resource");
    // With a single atlas the checks below would prove nothing about opening another.
    ASSERT_GE(d.textures.size(), 2u);
    for (size_t i = 0; i < d.textures.size(); ++i) {
        EXPECT_EQ(d.textures[i], "big_" + std::to_string(i));
        EXPECT_TRUE(dir.Exists("big_" + std::to_string(i) + ".png"));
    }
    EXPECT_EQ(d.symbols.at('A').tex_id, 0);
    // Atlases fill in the order the codes are written, so the last code sits in the last one: with
    // 3 textures its tex_id is 2.
    EXPECT_EQ(d.symbols.at(d.order.back()).tex_id, int(d.textures.size()) - 1);

    // A chosen set.
    ASSERT_TRUE(Make(dir.Path(), "few", 16, error, kFace, {{'A', 'C'}, {0x2026, 0x2026}})) << error;
    const cDescription few = ReadDescription(dir.Path() + "/few.resource");
    EXPECT_EQ(few.order, (std::vector<uint32_t>{'A', 'B', 'C', 0x2026}));
}

TEST(FontMakerTest, UnreadableFontsAndOversizedGlyphsFail)
{
    cTempDir dir;
    dir.WriteFile("not_a_font.ttf", "plain text");
    std::string error;
    EXPECT_FALSE(Make(dir.Path() + "/out", "x", 16, error, dir.Path() + "/not_a_font.ttf"));
    // The message has to name the font file and stay on one line.
    EXPECT_NE(error.find("not_a_font.ttf"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_FALSE(Make(dir.Path() + "/out", "x", 16, error, dir.Path() + "/missing.ttf"));
    EXPECT_FALSE(dir.Exists("out/x.resource"));

    // A 600 pixel font cannot fit an atlas 512 high, and the failure must leave neither a
    // description nor a picture behind.
    EXPECT_FALSE(Make(dir.Path() + "/huge", "huge", 600, error));
    EXPECT_NE(error.find("do not fit a 512 x 512 atlas"), std::string::npos) << error;
    EXPECT_FALSE(dir.Exists("huge/huge.resource"));
    EXPECT_FALSE(dir.Exists("huge/huge_0.png"));
}

TEST(FontMakerTest, CommandLineAndCharacterRanges)
{
    cFontMakerOptions options;
    std::string error;
    // The list mixes decimal with the two hexadecimal forms, 0x and U+. A single code becomes a
    // range with equal ends, so 0xA0 gives {0xA0, 0xA0}.
    ASSERT_TRUE(ParseFontMakerArguments(
        {"--ttf", "a.ttf", "--size", "16", "--name", "menu", "--out", "fonts", "--chars", "32-126,0xA0,U+2026"}, options,
        error))
        << error;
    EXPECT_EQ(options.ttf, "a.ttf");
    EXPECT_EQ(options.size, 16);
    EXPECT_EQ(options.name, "menu");
    EXPECT_EQ(options.out, "fonts");
    EXPECT_EQ(options.chars, (tCharRanges{{32, 126}, {0xA0, 0xA0}, {0x2026, 0x2026}}));

    // In turn: nothing given, no --out, size 0, letters after the size, a path in the name, a
    // descending range, an unknown option, an option without its value.
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--ttf", "a.ttf", "--size", "16", "--name", "menu"},
        {"--ttf", "a.ttf", "--size", "0", "--name", "menu", "--out", "f"},
        {"--ttf", "a.ttf", "--size", "12px", "--name", "menu", "--out", "f"},
        {"--ttf", "a.ttf", "--size", "16", "--name", "../menu", "--out", "f"},
        {"--ttf", "a.ttf", "--size", "16", "--name", "menu", "--out", "f", "--chars", "9-3"},
        {"--ttf", "a.ttf", "--size", "16", "--name", "menu", "--out", "f", "--colour", "red"},
        {"--ttf", "a.ttf", "--size"},
    };
    for (const auto& arguments : refused) {
        error.clear();
        // options is reused from the successful parse, so values left in it must not make up for a
        // missing --out.
        EXPECT_FALSE(ParseFontMakerArguments(arguments, options, error)) << arguments.size();
        EXPECT_FALSE(error.empty());
    }

    tCharRanges ranges;
    // In turn: empty, not a number, no end, no start, past 16 bits, an empty item, no digits,
    // blanks around the dash.
    for (const char* bad : {"", "a", "1-", "-5", "0x10000", "5,,6", "U+", "3 - 4"})
        EXPECT_FALSE(ParseCharRanges(bad, ranges)) << bad;
    // ranges has been through every failed call above, and the result must still be this one
    // range.
    EXPECT_TRUE(ParseCharRanges("65", ranges));
    EXPECT_EQ(ranges, (tCharRanges{{65, 65}}));
}
