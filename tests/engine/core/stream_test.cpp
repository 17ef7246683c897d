/*
 * Checks the bytes that the stream writers produce and how the readers, the memory stream, the
 * file stream and the sub-stream window behave at their limits. The order of bytes written depends
 * on a switch set by SetByteSwap, which lies outside the streams and does not affect the readers.
 * Encoding tests compare literal bytes from Written, reading tests start from literal bytes
 * through StreamOf, and the file tests compare whole files in a temporary directory.
 */
#include "engine/core/stream.h"

#include <cstring>
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "tests/support/temp_dir.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Runs one writer on a new stream and returns its bytes. The switch is turned off again before
// returning, or later tests would write in swapped order. The parameter is a plain function
// pointer, so just lambdas without captures fit; the glyph test needs a capture and builds its
// stream itself.
Bytes Written(void (*write)(cMemoryStream&), bool swap = false)
{
    SetByteSwap(swap);
    cMemoryStream stream;
    write(stream);
    SetByteSwap(false);
    return stream.ToVector();
}

// Rewinds after writing, since the position is otherwise at the end and a read would find nothing.
// The second argument of Seek picks the origin: 0 the start, 1 the current position, 2 the end.
cMemoryStream StreamOf(const Bytes& bytes)
{
    cMemoryStream stream;
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0, 0);
    return stream;
}
} // namespace

TEST(StreamEncoding, NumbersAndStringsAsBytes)
{
    EXPECT_EQ(Written([](cMemoryStream& s) { cStream::WriteInt32(s, 0x01020304); }), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(Written([](cMemoryStream& s) { cStream::WriteInt32(s, 0x01020304); }, true), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Written([](cMemoryStream& s) { WriteUInt32Swapped(s, 5); }, true), (Bytes{0, 0, 0, 5}));
    EXPECT_EQ(Written([](cMemoryStream& s) { cStream::WriteString(s, ""); }), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Written([](cMemoryStream& s) { cStream::WriteString(s, "hello"); }, true),
              (Bytes{0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(Written([](cMemoryStream& s) { cStream::WriteWideString(s, L"ab"); }),
              (Bytes{2, 0, 0, 0, 0x61, 0, 0x62, 0}));
    // The count swaps, the UTF-16 units never do.
    EXPECT_EQ(Written([](cMemoryStream& s) { cStream::WriteWideString(s, L"ab"); }, true),
              (Bytes{0, 0, 0, 2, 0x61, 0, 0x62, 0}));
    EXPECT_EQ(Written([](cMemoryStream& s) { cStream::WriteWideString(s, std::wstring{0x20AC}); }),
              (Bytes{1, 0, 0, 0, 0xAC, 0x20}));
    // The vector is its count, then each string with a length of its own, so the empty string
    // still takes four bytes.
    EXPECT_EQ(Written([](cMemoryStream& s) { WriteStringVector(s, {"a", ""}); }),
              (Bytes{2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0}));
}

TEST(StreamEncoding, GlyphTable)
{
    std::unordered_map<int32_t, cFontGlyph> glyphs;
    // Key 66 goes in first but 65 is expected first: entries are written by ascending key, so the
    // output does not depend on the order of the hash map. An entry is its key, five integers and
    // two floats, 32 bytes, which makes 4 + 2 * 32 = 68 bytes here.
    glyphs[66] = cFontGlyph{1, 2, 3, 4, 0, 1.0f, 0.0f};
    glyphs[65] = cFontGlyph{5, 6, 7, 8, 1, 0.0f, -2.0f};
    const Bytes bytes = [&] {
        cMemoryStream s;
        WriteGlyphTable(s, glyphs);
        return s.ToVector();
    }();
    const Bytes expected = {
        2, 0, 0, 0,                                                    // count
        65, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0,
        0, 0, 0, 0, 0x00, 0x00, 0x00, 0xC0,                            // left 0.0, right -2.0
        66, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
        0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0,                            // left 1.0, right 0.0
    };
    EXPECT_EQ(bytes, expected);

    SetByteSwap(true);
    cMemoryStream swapped;
    WriteGlyphTable(swapped, {{65, cFontGlyph{5, 6, 7, 8, 1, 0.0f, -2.0f}}});
    SetByteSwap(false);
    const Bytes s = swapped.ToVector();
    // The first eight bytes are the count and the key, the last four the float -2.0, 0xC0000000;
    // each has its high byte first, so floats are swapped as well.
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 8), (Bytes{0, 0, 0, 1, 0, 0, 0, 65}));
    EXPECT_EQ(Bytes(s.end() - 4, s.end()), (Bytes{0xC0, 0, 0, 0}));
}

TEST(StreamEncoding, ReadersNeverSwap)
{
    cMemoryStream stream = StreamOf({0, 0, 0, 2, 'a', 'b'});
    std::string text;
    // A length written under the switch reads as 0x02000000: far more than is left.
    EXPECT_FALSE(cStream::ReadString(stream, text));
    // A failed read still hands over the bytes that were there.
    EXPECT_EQ(text, "ab");

    cMemoryStream plain = StreamOf({2, 0, 0, 0, 'a', 'b'});
    EXPECT_TRUE(cStream::ReadString(plain, text));
    EXPECT_EQ(text, "ab");
}

TEST(StreamEncoding, StoredLengthsAreClampedToTheBytesLeft)
{
    {
        // The length says 0x7FFFFFFF with one byte left, so the read is cut to that byte and
        // reports failure, with no attempt to make room for two gigabytes.
        cMemoryStream s = StreamOf({0xFF, 0xFF, 0xFF, 0x7F, 'x'});
        std::string text;
        EXPECT_FALSE(cStream::ReadString(s, text));
        EXPECT_EQ(text, "x");
    }
    {
        // Two bytes cannot hold the four-byte length, so the read fails and the old content of the
        // target is cleared too.
        cMemoryStream s = StreamOf({1, 0});
        std::string text = "old";
        EXPECT_FALSE(cStream::ReadString(s, text));
        EXPECT_TRUE(text.empty());
    }
    {
        // The count claims over four billion strings where the data holds one; the result must not
        // grow to the count.
        cMemoryStream s = StreamOf({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 'a'});
        std::vector<std::string> strings;
        EXPECT_FALSE(ReadStringVector(s, strings));
        EXPECT_LE(strings.size(), 1u);
    }
    {
        // The length counts two-byte units, so the two bytes left make one unit.
        cMemoryStream s = StreamOf({0xFF, 0xFF, 0xFF, 0x0F, 'a', 0});
        std::wstring text;
        EXPECT_FALSE(cStream::ReadWideString(s, text));
        EXPECT_EQ(text, L"a");
    }
    {
        cMemoryStream s;
        WriteStringVector(s, {"one", "two"});
        // A surrogate pair is stored as two separate units and comes back as two elements.
        cStream::WriteWideString(s, std::wstring{L'x', 0xD83D, 0xDE00});
        s.Seek(0, 0);
        std::vector<std::string> strings;
        std::wstring wide;
        EXPECT_TRUE(ReadStringVector(s, strings));
        EXPECT_TRUE(cStream::ReadWideString(s, wide));
        EXPECT_EQ(strings, (std::vector<std::string>{"one", "two"}));
        EXPECT_EQ(wide, (std::wstring{L'x', 0xD83D, 0xDE00}));
    }
}

TEST(MemoryStream, SeekClamps)
{
    cMemoryStream s = StreamOf(Bytes(10, 7));
    EXPECT_EQ(s.Seek(0, 2), 10u);
    // Seek returns the position reached: 10 - 3 is 7, 10 + 5 stops at the size, and below, 4 - 20
    // stops at 0.
    EXPECT_EQ(s.Seek(-3, 2), 7u);
    EXPECT_EQ(s.Seek(5, 2), 10u);
    s.Seek(4, 0);
    EXPECT_EQ(s.Seek(-20, 1), 0u);
    EXPECT_EQ(s.Seek(3, 1), 3u);
}

TEST(MemoryStream, SizeCapacityReadAndWrite)
{
    cMemoryStream s = StreamOf(Bytes(10, 7));
    s.Seek(8, 0);
    const uint8_t three[3] = {1, 2, 3};
    // Starting at 8 of 10 bytes, the write replaces two and adds one, so the size becomes 11.
    EXPECT_EQ(s.Write(three, 3), 3u);
    EXPECT_EQ(s.GetSize(), 11u);

    uint8_t buffer[8];
    s.Seek(9, 0);
    // Two bytes are left from position 9. The bytes 1, 2, 3 lie at 8 to 10, so the first one read
    // is 2.
    EXPECT_EQ(s.Read(buffer, 8), 2u);
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(s.GetPosition(), 11u);
    EXPECT_TRUE(s.IsEOF());

    // A capacity below the size cuts the data, and the position is pulled back from 11 to the new
    // end.
    s.SetCapacity(4);
    EXPECT_EQ(s.GetSize(), 4u);
    EXPECT_EQ(s.GetPosition(), 4u);
    s.SetSize(0);
    EXPECT_EQ(s.GetPosition(), 0u);

    // Bytes cut off by a shrink come back as zero, whether the growth fits the capacity or not.
    for (uint32_t regrown : {4u, 100u}) {
        cMemoryStream cut = StreamOf(Bytes(4, 0xAB));
        cut.SetSize(0);
        cut.SetSize(regrown);
        const std::vector<uint8_t> bytes = cut.ToVector();
        EXPECT_EQ(bytes, std::vector<uint8_t>(regrown, 0)) << regrown;
    }

    // Growth by half keeps the reallocations logarithmic.
    cMemoryStream grown;
    int reallocations = 0;
    uint32_t capacity = 0;
    for (int i = 0; i < 100000; ++i) {
        const uint8_t b = static_cast<uint8_t>(i);
        grown.Write(&b, 1);
        if (grown.GetCapacity() != capacity) {
            capacity = grown.GetCapacity();
            ++reallocations;
        }
    }
    // Growing by half takes about 28 steps to reach 100000 from one byte, so 40 leaves room for
    // rounding at small sizes, while growth by a small fixed amount would go far beyond it.
    EXPECT_LT(reallocations, 40);
    EXPECT_EQ(grown.GetBuffer()[99999], static_cast<uint8_t>(99999));
}

TEST(MemoryStream, CopyFrom)
{
    cMemoryStream source = StreamOf({1, 2, 3, 4, 5});
    source.Seek(3, 0);
    cMemoryStream all;
    all.CopyFrom(source, cStream::kAll); // the whole source from its start
    EXPECT_EQ(all.ToVector(), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(all.GetPosition(), 5u);

    source.Seek(3, 0);
    cMemoryStream part = StreamOf({9});
    part.Seek(0, 2);
    // From position 3 two bytes are left, 4 and 5, and they land behind the 9 because the target
    // stands at its end.
    part.CopyFrom(source, 10); // clamped to what is left
    EXPECT_EQ(part.ToVector(), (Bytes{9, 4, 5}));

    cMemoryStream copy(all);
    EXPECT_EQ(copy.ToVector(), all.ToVector());
    EXPECT_EQ(copy.GetPosition(), 5u);
    // The cast selects the constructor that takes any stream: it copies all five bytes and starts
    // at 0, while the copy constructor above also takes over the position.
    cMemoryStream fromStream(static_cast<cStream&>(source)); // the from-any-stream form
    EXPECT_EQ(fromStream.GetPosition(), 0u);
    EXPECT_EQ(fromStream.GetSize(), 5u);
}

TEST(FileStream, SubStreamWindowAndBaseCopy)
{
    cTempDir dir;
    std::string content(1200, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    dir.WriteFile("blob.bin", content);

    cFileStream file(dir.EnginePath() + "\\blob.bin", 3, 2, 2);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetSize(), 1200u);

    // The window covers bytes 1000 to 1099 of the file. From its position 80 there are 20 left,
    // and they are bytes 1080 to 1099 of the file.
    cSubStream window(&file, 1000, 100);
    EXPECT_EQ(window.GetOffset(), 1000u);
    window.Seek(80, 0);
    uint8_t buffer[50];
    EXPECT_EQ(window.Read(buffer, 50), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(buffer[i], static_cast<uint8_t>((1080 + i) * 7));
    EXPECT_TRUE(window.IsEOF());
    // A window takes no writes and reports 0 bytes written.
    EXPECT_EQ(window.Write(buffer, 1), 0u);

    // The base CopyFrom with kAll from the middle copies the whole source.
    cFileStream out(dir.EnginePath() + "\\copy.bin", 0, 6, 2);
    file.Seek(600, 0);
    out.CopyFrom(file, cStream::kAll);
    EXPECT_EQ(out.GetSize(), 1200u);
    window.Seek(0, 0);
    cFileStream part(dir.EnginePath() + "\\part.bin", 0, 6, 2);
    // The count is relative to the window, so these are the file's bytes from 1000 on.
    part.CopyFrom(window, 30);
    EXPECT_EQ(part.GetSize(), 30u);
    EXPECT_EQ(dir.ReadFile("copy.bin"), content);
    EXPECT_EQ(dir.ReadFile("part.bin"), content.substr(1000, 30));
}

TEST(FileStream, MissingFileLogsOnceAndReadsNothing)
{
    cTempDir dir;
    std::vector<std::string> lines;
    GetLog()->SetStderr(false);
    GetLog()->SetDebugSink([&](int, const std::string& text) { lines.push_back(text); });
    cFileStream missing(dir.EnginePath() + "\\nothing.bin", 3, 2, 2);
    // The sink refers to the local vector, so it is taken off before the vector goes out of scope.
    GetLog()->SetDebugSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("): Error: Could not open file: "), std::string::npos);
    EXPECT_EQ(missing.GetSize(), 0u);
    uint8_t b;
    EXPECT_EQ(missing.Read(&b, 1), 0u);
    EXPECT_TRUE(missing.IsEOF());
    // The caller owns the array that ReadAll returns. Deleting a null pointer does nothing, so the
    // test holds with or without an array.
    uint8_t* all = missing.ReadAll();
    delete[] all;
}
