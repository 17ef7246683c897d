#include "engine/resources/text_table.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/core/stream.h"

namespace {

// Byte builders for the packed form: u32 little-endian (or big-endian for swapped
// output), names as u32 length + bytes, texts as u32 unit count + UTF-16LE units.
struct cBytes {
    std::vector<uint8_t> bytes;
    bool bigEndian = false;

    cBytes& U32(uint32_t v)
    {
        if (bigEndian) {
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back(static_cast<uint8_t>(v >> shift));
        } else {
            for (int shift = 0; shift <= 24; shift += 8)
                bytes.push_back(static_cast<uint8_t>(v >> shift));
        }
        return *this;
    }
    cBytes& Name(const std::string& s)
    {
        U32(static_cast<uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    cBytes& Text(const std::u16string& s)
    {
        U32(static_cast<uint32_t>(s.size()));
        for (char16_t u : s) {
            bytes.push_back(static_cast<uint8_t>(u & 0xFF));
            bytes.push_back(static_cast<uint8_t>(u >> 8));
        }
        return *this;
    }
};

// Chapter "a" { section "s" { "x" = "Hi", "y" = U+00E9 U+4E2D } }, chapter "b" { section "t" {} }.
TextTable SampleTable()
{
    TextTable table;
    table["b"]["t"];
    table["a"]["s"]["y"] = std::wstring{wchar_t(0x00E9), wchar_t(0x4E2D)};
    table["a"]["s"]["x"] = L"Hi";
    return table;
}

std::vector<uint8_t> SampleGolden(bool bigEndian)
{
    cBytes b;
    b.bigEndian = bigEndian;
    b.U32(2);                                      // chapters, in name order
    b.Name("a").U32(1);                            // chapter "a", one section
    b.Name("s").U32(2);                            // section "s", two phrases
    b.Name("x").Text(u"Hi");
    b.Name("y").Text(std::u16string{char16_t(0x00E9), char16_t(0x4E2D)});
    b.Name("b").U32(1);
    b.Name("t").U32(0);
    return b.bytes;
}

std::vector<uint8_t> Write(const TextTable& table)
{
    cMemoryStream stream;
    WritePackedTextTable(stream, table);
    return stream.ToVector();
}

bool Read(const std::vector<uint8_t>& bytes, TextTable& table)
{
    cMemoryStream stream;
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0, 0);
    return ReadPackedTextTable(stream, table);
}

class PackedTextTableTest : public ::testing::Test {
protected:
    void TearDown() override { SetByteSwap(false); }
};

} // namespace

TEST_F(PackedTextTableTest, WriterProducesGoldenBytes)
{
    EXPECT_EQ(Write(SampleTable()), SampleGolden(false));
}

TEST_F(PackedTextTableTest, SwappedWriterSwapsCountsAndLengthsButNotUnits)
{
    SetByteSwap(true);
    const std::vector<uint8_t> written = Write(SampleTable());
    SetByteSwap(false);
    EXPECT_EQ(written, SampleGolden(true));
}

TEST_F(PackedTextTableTest, ReaderBuildsTheTableFromGoldenBytes)
{
    TextTable table;
    table["stale"]["old"]["gone"] = L"x"; // reading clears what was there
    ASSERT_TRUE(Read(SampleGolden(false), table));
    EXPECT_EQ(table, SampleTable());
}

TEST_F(PackedTextTableTest, EmptyTableIsOneZeroCount)
{
    EXPECT_EQ(Write(TextTable{}), (std::vector<uint8_t>{0, 0, 0, 0}));
    TextTable table;
    EXPECT_TRUE(Read({0, 0, 0, 0}, table));
    EXPECT_TRUE(table.empty());
}

TEST_F(PackedTextTableTest, EveryTruncationStopsAtTheEndAndKeepsWholeEntries)
{
    const std::vector<uint8_t> golden = SampleGolden(false);
    // Offset just past phrase "x": count 4, "a" 5, 4, "s" 5, 4, "x" 5, "Hi" 4 + 4.
    const size_t afterFirstPhrase = 35;
    for (size_t length = 0; length < golden.size(); ++length) {
        SCOPED_TRACE(length);
        TextTable table;
        EXPECT_FALSE(Read(std::vector<uint8_t>(golden.begin(), golden.begin() + length), table));
        if (length >= afterFirstPhrase)
            EXPECT_EQ(table["a"]["s"]["x"], L"Hi");
        else
            EXPECT_FALSE(table.count("a") && table["a"].count("s") && table["a"]["s"].count("x"));
    }
}

TEST_F(PackedTextTableTest, HugeCountsFailWithoutReadingPastTheData)
{
    const std::vector<std::vector<uint8_t>> cases = {
        cBytes{}.U32(0xFFFFFFFF).bytes,                                          // chapters
        cBytes{}.U32(1).Name("a").U32(0xFFFFFFFF).bytes,                         // sections
        cBytes{}.U32(1).Name("a").U32(1).Name("s").U32(0x7FFFFFFF).bytes,        // phrases
        cBytes{}.U32(1).Name("a").U32(1).Name("s").U32(1).Name("x").U32(1000).bytes, // units
        cBytes{}.U32(1).U32(0xFFFFFFF0).bytes,                                   // name length
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        TextTable table;
        EXPECT_FALSE(Read(cases[i], table));
    }
}

TEST(FallbackLetterTest, MatchesTheReplacementTableForAll192CodePoints)
{
    // Runs of code points that share one base letter, written independently of the
    // implementation's string: {first, last, letter}, case kept, stroke and hook
    // letters included, plus the rows that do not follow from the base-letter rule.
    struct cRun {
        uint16_t first, last;
        char letter;
    };
    const std::vector<cRun> runs = {
        {0xC0, 0xC5, 'A'}, {0xC6, 0xC6, 'A'}, {0xC7, 0xC7, 'C'}, {0xC8, 0xCB, 'E'}, {0xCC, 0xCF, 'I'},
        {0xD0, 0xD0, 'D'}, {0xD1, 0xD1, 'N'}, {0xD2, 0xD6, 'O'}, {0xD7, 0xD7, 'X'}, {0xD8, 0xD8, 'O'},
        {0xD9, 0xDC, 'U'}, {0xDD, 0xDD, 'Y'}, {0xDE, 0xDE, 'P'}, {0xDF, 0xDF, 'B'},
        {0xE0, 0xE5, 'a'}, {0xE6, 0xE6, 'a'}, {0xE7, 0xE7, 'c'}, {0xE8, 0xEB, 'e'}, {0xEC, 0xEF, 'i'},
        {0xF0, 0xF0, 'o'}, {0xF1, 0xF1, 'n'}, {0xF2, 0xF6, 'o'}, {0xF7, 0xF7, '-'}, {0xF8, 0xF8, 'o'},
        {0xF9, 0xFC, 'u'}, {0xFD, 0xFD, 'y'}, {0xFE, 0xFE, 'p'}, {0xFF, 0xFF, 'y'},
    };
    // Latin Extended-A alternates capital and small letters; {first, last, capital}:
    // the pair parity is taken from the first code point of each run.
    const std::vector<cRun> pairs = {
        {0x100, 0x105, 'A'}, {0x106, 0x10D, 'C'}, {0x10E, 0x111, 'D'}, {0x112, 0x11B, 'E'},
        {0x11C, 0x123, 'G'}, {0x124, 0x127, 'H'}, {0x128, 0x131, 'I'}, {0x132, 0x133, 'I'},
        {0x134, 0x135, 'J'}, {0x136, 0x137, 'K'}, {0x139, 0x142, 'L'}, {0x143, 0x148, 'N'},
        {0x14A, 0x14B, 'N'}, {0x14C, 0x153, 'O'}, {0x154, 0x159, 'R'}, {0x15A, 0x161, 'S'},
        {0x162, 0x167, 'T'}, {0x168, 0x173, 'U'}, {0x174, 0x175, 'W'}, {0x176, 0x177, 'Y'},
        {0x179, 0x17E, 'Z'},
    };
    const std::vector<cRun> singles = {
        {0x138, 0x138, 'k'}, {0x149, 0x149, 'n'}, {0x178, 0x178, 'Y'}, {0x17F, 0x17F, 's'},
    };

    std::vector<char> expected(0x180, 0);
    for (const cRun& r : runs)
        for (uint16_t c = r.first; c <= r.last; ++c)
            expected[c] = r.letter;
    for (const cRun& r : pairs)
        for (uint16_t c = r.first; c <= r.last; ++c)
            expected[c] = ((c - r.first) % 2 == 0) ? r.letter : static_cast<char>(r.letter + ('a' - 'A'));
    for (const cRun& r : singles)
        expected[r.first] = r.letter;

    for (uint16_t c = 0xC0; c <= 0x17F; ++c) {
        SCOPED_TRACE(c);
        ASSERT_NE(expected[c], 0) << "test table leaves a gap";
        EXPECT_EQ(FallbackLetter(c), static_cast<uint16_t>(expected[c]));
    }
    EXPECT_EQ(FallbackLetter(0xBF), 0);
    EXPECT_EQ(FallbackLetter(0x180), 0);
    EXPECT_EQ(FallbackLetter(0x416), 0);
}

namespace {
struct cFakeFont {
    std::set<uint16_t> glyphs;
    bool HasGlyph(uint16_t c) const { return glyphs.count(c) != 0; }
};
} // namespace

TEST(FallbackCharacterTest, FollowsGlyphThenLetterThenQuestionMark)
{
    const cFakeFont latin{{'e', 'A', 'L'}};
    const cFakeFont withAccent{{0xE9, 'e'}};
    const cFakeFont none{};
    struct cCase {
        const cFakeFont* font;
        uint16_t in;
        uint16_t out;
    };
    const std::vector<cCase> cases = {
        {&withAccent, 0xE9, 0xE9}, // the font has it
        {&latin, 0xE9, 'e'},       // e acute to e
        {&none, 0xE9, '?'},        // neither
        {&latin, 0x141, 'L'},      // L with stroke
        {&latin, 0xC6, 'A'},       // ligature ae
        {&latin, 0x416, '?'},      // Cyrillic outside the table
        {&none, 32, 32},           // blank, tab and 0 stay
        {&none, 9, 9},
        {&none, 0, 0},
        {&none, 'x', '?'},         // a plain letter the font lacks
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(FallbackCharacter(c.in, *c.font), c.out);
    }
}
