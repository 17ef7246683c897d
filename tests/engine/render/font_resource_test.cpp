/*
 * Tests cFontResource in its two forms: an XML description with metrics, symbols and texture
 * names, and a compact binary form that WriteBinary produces and Load or ReadBinary takes back.
 * BinaryFont builds the binary bytes by hand, so reader and writer are held against a separate
 * layout and not just against each other. Failed loads are seen through the log, which Errors
 * counts, and through getters that must still show the earlier contents. Byte swapping is a global
 * switch, so the test that turns it on turns it off again before it reads.
 */
#include "engine/render/font_resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/resources/archiver.h"
#include "tests/engine/render/text_test_support.h"
#include "tests/support/byte_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using byte_builder::PutFloat;
using byte_builder::Put32;

// The length comes first and no terminator follows, so a one-letter name takes 5 bytes.
void PutName(std::string& bytes, const std::string& name)
{
    Put32(bytes, uint32_t(name.size()));
    bytes += name;
}

void PutGlyph(std::string& bytes, int32_t code, const cFontGlyph& g)
{
    // Field order is part of the format: the code, the four edges and the texture index as
    // integers, then two floats. That makes 32 bytes per glyph.
    for (int32_t v : {code, g.left_x, g.top_y, g.right_x, g.bottom_y, g.tex_id})
        Put32(bytes, uint32_t(v));
    PutFloat(bytes, g.left);
    PutFloat(bytes, g.right);
}

// The binary form from its table: names, height, glyph table, space, scale, upper byte.
std::string BinaryFont(const std::vector<std::string>& names, int32_t height,
                       const std::vector<std::pair<int32_t, cFontGlyph>>& glyphs, int32_t space, float scale,
                       uint8_t upper)
{
    std::string bytes;
    Put32(bytes, uint32_t(names.size()));
    for (const std::string& name : names)
        PutName(bytes, name);
    Put32(bytes, uint32_t(height));
    Put32(bytes, uint32_t(glyphs.size()));
    for (const auto& [code, glyph] : glyphs)
        PutGlyph(bytes, code, glyph);
    Put32(bytes, uint32_t(space));
    PutFloat(bytes, scale);
    // The flag is one single byte and the last of the form. Cutting it off is the smallest
    // possible damage.
    bytes.push_back(char(upper));
    return bytes;
}

bool SameGlyph(const cFontGlyph& a, const cFontGlyph& b)
{
    // Compares the raw bytes, so floats must agree bit for bit; 0.0 and -0.0 would count as
    // different.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSameFont(const cFontResource& a, const cFontResource& b)
{
    EXPECT_EQ(a.GetTextureNames(), b.GetTextureNames());
    EXPECT_EQ(a.GetHeight(), b.GetHeight());
    EXPECT_EQ(a.GetSpace(), b.GetSpace());
    EXPECT_EQ(a.GetScale(), b.GetScale());
    EXPECT_EQ(a.IsUpper(), b.IsUpper());
    // With equal sizes and unique codes, finding each glyph of `a` in `b` is enough to show that
    // the sets match. The assertion leaves only this helper, not the calling test.
    ASSERT_EQ(a.GetGlyphs().size(), b.GetGlyphs().size());
    for (const auto& [code, glyph] : a.GetGlyphs()) {
        const cFontGlyph* other = b.FindGlyph(code);
        ASSERT_NE(other, nullptr) << code;
        EXPECT_TRUE(SameGlyph(glyph, *other)) << code;
    }
}

class FontResourceTest : public cTextTest {
protected:
    // Reads the bytes straight from memory. Nothing is returned about success, so callers look at
    // the getters and the log.
    cFontResource* Load(const std::string& bytes)
    {
        auto* font = new cFontResource("packed", MemoryLocation(bytes));
        m_resources.emplace_back(font);
        font->Load();
        return font;
    }
    int Errors() const
    {
        int n = 0;
        // Counts lines, not words: a line that says "Error" twice adds 1.
        for (const std::string& line : m_log)
            n += line.find("Error") != std::string::npos;
        return n;
    }

    cTempDir m_dir;
};

} // namespace

TEST_F(FontResourceTest, DescriptionGivesMetricsAndGlyphs)
{
    const std::string glyphs = Symbol(65, 0, 0, 10, 20) + Symbol(66, 0, 0, 10, 24) + Symbol(67, 0, 0, 10, 22);
    // Without a height attribute the tallest symbol decides: 20, 24 and 22 give 24. The next line
    // shows that a given height wins over that.
    EXPECT_EQ(AddFont("tallest", FontElement("", glyphs))->GetHeight(), 24);
    EXPECT_EQ(AddFont("given", FontElement("height=\"30\"", glyphs))->GetHeight(), 30);

    // Numbers may be hexadecimal or octal: 0x10 is 16 and 010 is 8. The last two symbols lack a
    // code and a rectangle in turn, which makes the 2 skipped ones in the log.
    cFontResource* font = AddFont("f", FontElement("", R"(<symbol char="65" rect="1 2 3 4" left="1.5" tex_id="2"/>)"
                                                       R"(<symbol char="65" rect="0x10 010 20 30" right="-2"/>)"
                                                       R"(<symbol rect="1 1 2 2"/><symbol char="66"/>)"));
    // Space 3 and scale 1 are what a description gets when it names neither.
    EXPECT_EQ(font->GetSpace(), 3);
    EXPECT_EQ(font->GetScale(), 1.0f);
    EXPECT_FALSE(font->IsUpper());
    EXPECT_TRUE(font->IsFiltered());
    ASSERT_EQ(font->GetGlyphs().size(), 1u);
    // The second symbol of a code replaces the first, attributes it lacks falling back to 0.
    EXPECT_TRUE(SameGlyph(*font->FindGlyph(65), cFontGlyph{16, 8, 20, 30, 0, 0.0f, -2.0f}));
    // Bottom minus top of the one remaining glyph, 30 - 8.
    EXPECT_EQ(font->GetGlyphHeight(), 22);
    EXPECT_TRUE(Logged("Font \"f\": skipped 2 symbols without \"char\" or \"rect\""));

    cFontResource* scaled = AddFont("s", FontElement(R"(space="7" scale="0.5" upper="true")", ""));
    EXPECT_EQ(scaled->GetSpace(), 7);
    EXPECT_EQ(scaled->GetScale(), 0.5f);
    EXPECT_TRUE(scaled->IsUpper());
    EXPECT_EQ(scaled->GetGlyphHeight(), 0); // no glyphs: the font's height
    EXPECT_FALSE(AddFont("u", FontElement(R"(upper="yes")", ""))->IsUpper());
}

TEST_F(FontResourceTest, TexturesBindByNameAndRebindAfterUnload)
{
    cFakeTextureResource* a = AddTexture("a");
    cFakeTextureResource* b = AddTexture("b");
    cFontResource* font =
        AddFont("f", FontElement("", R"(<texture name="a"/><texture name="missing"/><texture/><texture name="b"/>)"));
    // A texture that is not found, or has no name at all, still takes its place in the list.
    // Glyphs refer to textures by position, so dropping an entry would shift "b" from 3 to 1.
    ASSERT_EQ(font->GetTextureCount(), 4u);
    EXPECT_EQ(font->GetTexture(0), a);
    EXPECT_EQ(font->GetTexture(1), nullptr);
    EXPECT_EQ(font->GetTexture(2), nullptr);
    EXPECT_EQ(font->GetTexture(3), b);
    EXPECT_EQ(font->GetTexture(4), nullptr);
    EXPECT_EQ(font->GetTexture(-1), nullptr);
    EXPECT_EQ(a->GetRefCount(), 1);

    EXPECT_TRUE(font->Unload());
    EXPECT_EQ(font->GetTexture(0), nullptr);
    EXPECT_EQ(a->GetRefCount(), 0);
    // Unload gives up the texture references but keeps the names, which the next load needs to
    // bind them again.
    EXPECT_EQ(font->GetTextureNames().size(), 4u);
    font->Acquire(); // reloads: nothing to read, the names bind again
    EXPECT_EQ(font->GetTexture(0), a);
    EXPECT_EQ(font->GetTexture(3), b);
    EXPECT_EQ(ReleaseResource(font), 0);
    // Releasing the last reference to the font also lets go of its textures.
    EXPECT_EQ(b->GetRefCount(), 0);
}

TEST_F(FontResourceTest, BinaryFormBuiltFromItsTableLoads)
{
    AddTexture("t0");
    const cFontGlyph g{1, 2, 5, 12, 0, 0.5f, 1.25f};
    // Codes are given in descending order and the upper byte is 2 on purpose; both come back
    // normalised when the font is written out below.
    cFontResource* font = Load(BinaryFont({"t0", "t1"}, 17, {{66, g}, {65, {0, 0, 1, 9, 1, 0, 0}}}, 4, 2.0f, 2));
    EXPECT_EQ(font->GetTextureNames(), (std::vector<std::string>{"t0", "t1"}));
    EXPECT_NE(font->GetTexture(0), nullptr);
    EXPECT_EQ(font->GetTexture(1), nullptr);
    EXPECT_EQ(font->GetHeight(), 17);
    EXPECT_EQ(font->GetSpace(), 4);
    EXPECT_EQ(font->GetScale(), 2.0f);
    EXPECT_TRUE(font->IsUpper()); // any non-zero byte
    ASSERT_EQ(font->GetGlyphs().size(), 2u);
    EXPECT_TRUE(SameGlyph(*font->FindGlyph(66), g));
    // Code 66 stands first in the file and is 12 - 2 = 10 high, so 9 shows that the order in the
    // file does not matter.
    EXPECT_EQ(font->GetGlyphHeight(), 9); // code 65's, the lowest
    EXPECT_EQ(Errors(), 0);

    // Our writer gives the same bytes (ascending codes).
    cMemoryStream written;
    font->WriteBinary(written);
    // The upper flag is written as 1 although 2 was read, since only true or false is kept.
    EXPECT_EQ(StreamBytes(written), BinaryFont({"t0", "t1"}, 17, {{65, {0, 0, 1, 9, 1, 0, 0}}, {66, g}}, 4, 2.0f, 1));
}

TEST_F(FontResourceTest, ShortOrDamagedBinaryFormKeepsThePreviousContents)
{
    const std::string whole = BinaryFont({"t"}, 9, {{65, {0, 0, 4, 9, 0, 0, 0}}}, 5, 1.0f, 0);
    // The whole form is 58 bytes. The cuts leave nothing at all, part of the name count, the first
    // 3 bytes of the glyph (which starts at 17), and everything but the final flag.
    for (size_t cut : {size_t(0), size_t(3), size_t(20), whole.size() - 1}) {
        cFontResource* font = AddFont("kept" + std::to_string(cut),
                                      FontElement("space=\"6\" height=\"11\"", Symbol(90, 0, 0, 2, 2)));
        // The font is already loaded from its description; changing the source makes the next Load
        // read the cut bytes over existing contents.
        font->GetLocation().SetSource(NewMemoryStream(whole.substr(0, cut)));
        m_log.clear();
        font->Load();
        EXPECT_EQ(font->GetSpace(), 6) << cut;
        EXPECT_EQ(font->GetHeight(), 11) << cut;
        EXPECT_NE(font->FindGlyph(90), nullptr) << cut;
        EXPECT_EQ(Errors(), 1) << cut;
    }
    // A glyph count larger than the bytes can hold is refused before anything is read.
    std::string counted = whole;
    // Skips the name count, the name's length, its one letter and the height to reach the glyph
    // count at offset 13.
    byte_builder::Set32(counted, 4 + 4 + 1 + 4, 0x7FFFFFFF);
    m_log.clear();
    cFontResource* font = Load(counted);
    EXPECT_TRUE(font->GetGlyphs().empty());
    EXPECT_EQ(Errors(), 1);
    EXPECT_TRUE(Logged("Font \"packed\""));
}

TEST_F(FontResourceTest, ByteSwappedFormReadsSwappedAndWithAGlyphIsShort)
{
    cFontResource* plain = AddFont("plain", FontElement(R"(space="2" scale="1" height="9")", ""));
    cMemoryStream swapped;
    SetByteSwap(true);
    plain->WriteBinary(swapped);
    // Switched off before loading, so the bytes are read in normal order and the numbers come out
    // reversed.
    SetByteSwap(false);
    cFontResource* read = Load(StreamBytes(swapped));
    // 0x00000009 reversed is 0x09000000. The form still loads because its name and glyph counts
    // are 0, which reads the same either way.
    EXPECT_EQ(read->GetHeight(), 9 << 24);
    EXPECT_EQ(read->GetSpace(), 2 << 24);
    const uint32_t one = 0x0000803F; // 1.0f with its bytes reversed
    float reversed = 0.0f;
    std::memcpy(&reversed, &one, 4);
    EXPECT_EQ(read->GetScale(), reversed);
    EXPECT_EQ(Errors(), 0);

    cFontResource* glyphed = AddFont("glyphed", FontElement(R"(height="9")", Symbol(65, 0, 0, 4, 9)));
    cMemoryStream swappedGlyph;
    SetByteSwap(true);
    glyphed->WriteBinary(swappedGlyph);
    SetByteSwap(false);
    cFontResource* refused = AddFont("refused", FontElement(R"(space="5")", Symbol(66, 0, 0, 1, 1)));
    refused->GetLocation().SetSource(NewMemoryStream(StreamBytes(swappedGlyph)));
    m_log.clear();
    refused->Load();
    // One glyph written swapped reads as a count of 0x01000000, over 16 million, far more than the
    // remaining bytes can hold. The load is refused and the described contents stay.
    EXPECT_EQ(Errors(), 1);
    EXPECT_TRUE(Logged("Font \"refused\""));
    EXPECT_EQ(refused->GetSpace(), 5);
    EXPECT_NE(refused->FindGlyph(66), nullptr);
}

TEST_F(FontResourceTest, DescribedFontPacksToTheBinaryFormAndRepacksUnloaded)
{
    m_dir.WriteFile("fonts/menu.resource",
                    "<resources>" +
                        FontElement(R"(space="4" scale="1.5" height="12" upper="1")",
                                    R"(<texture name="menu_0"/>)" + Symbol(65, 1, 2, 5, 14, 0.5f, 1.0f) +
                                        Symbol(97, 6, 2, 9, 14, 0.0f, -1.0f, 0),
                                    "menu") +
                        "</resources>");
    const std::string folder = m_dir.EnginePath() + "\\fonts";
    cResourceManager* manager = GetResourceManager();
    manager->AddResourceFile(folder);
    auto* described = dynamic_cast<cFontResource*>(FindFontResource("menu"));
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(described->GetGlyphs().size(), 2u);
    // Kept as a separate copy, filled through the binary form, because the described font is
    // released and its folder removed before the comparison.
    cFontResource expected("expected", cResourceLocation());
    {
        cMemoryStream form;
        described->WriteBinary(form);
        // Writing leaves the position at the end, so the stream has to be rewound before reading.
        form.Seek(0, 0);
        ASSERT_TRUE(expected.ReadBinary(form));
    }
    ReleaseResource(described);

    // The file stream ends with the lambda, so the archive is closed before it is mounted.
    const auto pack = [&](const std::string& mount, const std::string& file) {
        cFileStream stream(m_dir.EnginePath() + "\\" + file, 0, 6, 2);
        ASSERT_TRUE(manager->BuildResourceFile(mount, stream, cArchiverRegistry::kDefault));
    };
    pack(folder, "first.pak");
    // With the folder gone, "menu" can only come from the archive mounted next. The first archive
    // is removed later for the same reason.
    manager->RemoveResourceFile(folder);
    const std::string first = m_dir.EnginePath() + "\\first.pak";
    manager->AddResourceFile(first);
    // Repacked without ever being loaded, the font keeps its stored form.
    pack(first, "second.pak");
    manager->RemoveResourceFile(first);
    const std::string second = m_dir.EnginePath() + "\\second.pak";
    manager->AddResourceFile(second);
    auto* packed = dynamic_cast<cFontResource*>(FindFontResource("menu"));
    ASSERT_NE(packed, nullptr);
    ExpectSameFont(*packed, expected);
    EXPECT_EQ(packed->GetScale(), 1.5f);
    EXPECT_TRUE(packed->IsUpper());
    ReleaseResource(packed);
    manager->RemoveResourceFile(second);
    EXPECT_EQ(Errors(), 0);
}
