// The "Zlib" block, the archiver registry's methods, and entry streams.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "engine/resources/archiver.h"
#include "engine/resources/resource_entry_stream.h"
#include "tests/engine/resources/resource_test_support.h"

namespace {

// Writing leaves the position at the end, so the stream is rewound for callers that read from it.
cMemoryStream StreamOf(const std::string& bytes)
{
    cMemoryStream stream;
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0, 0);
    return stream;
}

std::string BytesOf(const cMemoryStream& stream)
{
    const auto bytes = stream.ToVector();
    return std::string(bytes.begin(), bytes.end());
}

// Makes 400 copies of a 33-byte phrase, 13200 bytes in all, which deflate shrinks easily.
std::string Compressible()
{
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "the heroine opens the old chest; ";
    return text;
}

// The fixed seed gives the same bytes on every run, and noise like this leaves deflate nothing to
// shrink.
std::string Random(size_t size)
{
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// The byte-swap setting outlives a test, so TearDown switches it off even when a test ends early.
// The log capture belongs to the fixture, which gtest builds anew for each test.
class ArchiverTest : public ::testing::Test {
protected:
    void TearDown() override { SetByteSwap(false); }
    cLogCapture m_log;
};

// The empty name is the stored method. The comparison covers the order as well as the names.
TEST_F(ArchiverTest, RegistryNamesStoredThenZlib)
{
    std::vector<std::string> names;
    GetArchiverRegistry().GetArchiverNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"", "Zlib"}));
    EXPECT_EQ(GetArchiverRegistry().GetDefaultMethod(), "Zlib");
}

TEST_F(ArchiverTest, DefaultMethodWritesTheZlibBlock)
{
    const std::string raw = Compressible();
    cMemoryStream source = StreamOf(raw);
    cMemoryStream encoded;
    std::string method;
    EXPECT_TRUE(GetArchiverRegistry().Compress(source, encoded, cArchiverRegistry::kDefault, method));
    EXPECT_EQ(method, "Zlib");
    const std::string block = BytesOf(encoded);
    // Has to be fatal: the checks below read the 4-byte length and cut the block after it.
    ASSERT_GT(block.size(), 4u);
    EXPECT_LT(block.size(), raw.size());
    // Raw length little-endian, then an RFC 1950 stream that zlib itself inflates.
    EXPECT_EQ(Get32(block, 0), raw.size());
    EXPECT_EQ(Inflate(block.substr(4), raw.size()), raw);

    cMemoryStream decoded;
    // The same encoded stream is decoded twice without a rewind in between, so neither call may
    // depend on where the previous one left the position.
    EXPECT_TRUE(GetArchiverRegistry().Uncompress(encoded, decoded, method));
    EXPECT_EQ(BytesOf(decoded), raw);
    cMemoryStream into;
    EXPECT_TRUE(GetArchiverRegistry().UncompressInto(encoded, into, method));
    EXPECT_EQ(BytesOf(into), raw);
}

// The block comes from the test helper and not from the registry's Compress, so an error shared by
// our writer and reader could not cancel itself out here.
TEST_F(ArchiverTest, DecodesABlockMadeByZlibDirectly)
{
    const std::string raw = Compressible();
    cMemoryStream block = StreamOf(ZlibBlock(raw));
    cMemoryStream decoded;
    EXPECT_TRUE(GetArchiverRegistry().UncompressInto(block, decoded, "Zlib"));
    EXPECT_EQ(BytesOf(decoded), raw);
}

// Content of the kinds packs compress: script text, pixel rows, mesh floats, a flat picture,
// noise, and the smallest blocks.
std::vector<std::pair<const char*, std::string>> PackLikeContent()
{
    std::mt19937 generator(11);
    std::string pixels;
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            // One grain value is shared by the three colour channels of a pixel. The largest sum
            // is 127 + 23 = 150, so no channel wraps.
            const uint32_t grain = generator() % 24;
            pixels += {static_cast<char>(x / 2 + grain), static_cast<char>(y / 2 + grain),
                       static_cast<char>((x + y) / 4 + grain), '\xFF'};
        }
    std::string floats;
    float value = 0;
    for (int i = 0; i < 20000; ++i) {
        // The value climbs by 0 to 0.099 a step, so neighbouring floats often share their high
        // bytes, as smooth mesh data does.
        value += static_cast<float>(generator() % 100) / 1000.0f;
        floats.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    std::string flat;
    // A picture 128 pixels wide: the left half has 10 in the first channel and the right half 200,
    // while the second channel goes up by one every four rows (i / 512).
    for (uint32_t i = 0; i < 128 * 128; ++i)
        flat += {static_cast<char>(i % 128 < 64 ? 10 : 200), static_cast<char>(i / 512), 0, '\xFF'};
    return {{"text", Compressible()}, {"pixels", pixels}, {"floats", floats}, {"flat picture", flat},
            {"noise", Random(5000)},  {"one byte", "x"},  {"empty", ""}};
}

TEST_F(ArchiverTest, BlocksCrossWithZlibBothWaysAndAreNoLargerThanItsOwn)
{
    for (const auto& [what, raw] : PackLikeContent()) {
        SCOPED_TRACE(what);
        cMemoryStream source = StreamOf(raw);
        cMemoryStream encoded;
        // Calls the archiver directly, so the registry's choice of method plays no part in the
        // result.
        ASSERT_TRUE(cZlibArchiver().Compress(source, encoded));
        const std::string block = BytesOf(encoded);
        const std::string zlibBlock = ZlibBlock(raw);
        EXPECT_EQ(Get32(block, 0), raw.size());
        EXPECT_EQ(Inflate(block.substr(4), raw.size()), raw);
        // Blocks of a few bytes are the exception: libdeflate stores them, 3 bytes above zlib.
        if (raw.size() > 16) {
            EXPECT_LE(block.size(), zlibBlock.size());
        }

        // The other direction: a block made by zlib goes through our reader. This includes the
        // empty content, whose block still holds a length of 0 and a valid stream.
        cMemoryStream old = StreamOf(zlibBlock);
        cMemoryStream decoded;
        EXPECT_TRUE(GetArchiverRegistry().UncompressInto(old, decoded, "Zlib"));
        EXPECT_EQ(BytesOf(decoded), raw);
    }
}

TEST_F(ArchiverTest, StoredMethodCopies)
{
    const std::string raw = "stored bytes";
    cMemoryStream source = StreamOf(raw);
    cMemoryStream encoded;
    // A leftover value shows that Compress overwrites the name even when the answer is the empty
    // string.
    std::string method = "stale";
    GetArchiverRegistry().Compress(source, encoded, cArchiverRegistry::kStored, method);
    EXPECT_EQ(method, "");
    EXPECT_EQ(BytesOf(encoded), raw);
    cMemoryStream other;
    // A method number of 7 also ends in a plain copy.
    GetArchiverRegistry().Compress(source, other, 7, method);
    EXPECT_EQ(BytesOf(other), raw);
    cMemoryStream decoded;
    EXPECT_TRUE(GetArchiverRegistry().Uncompress(encoded, decoded, ""));
    EXPECT_EQ(BytesOf(decoded), raw);
}

// For noise, the compressed stream and its 4-byte length would come out larger than the input, so
// the stored copy wins. Callers must keep the returned method name, since it decides how the bytes
// are decoded.
TEST_F(ArchiverTest, SmallestMethodStoresWhatZlibCannotShrink)
{
    const std::string noise = Random(5000);
    cMemoryStream source = StreamOf(noise);
    cMemoryStream encoded;
    std::string method = "stale";
    GetArchiverRegistry().Compress(source, encoded, cArchiverRegistry::kSmallest, method);
    EXPECT_EQ(method, "");
    EXPECT_EQ(BytesOf(encoded), noise);

    cMemoryStream text = StreamOf(Compressible());
    cMemoryStream packed;
    GetArchiverRegistry().Compress(text, packed, cArchiverRegistry::kSmallest, method);
    EXPECT_EQ(method, "Zlib");
    EXPECT_LT(packed.GetSize(), text.GetSize());
}

TEST_F(ArchiverTest, ByteSwapWritesTheLengthBigEndianAndOurReaderRejectsIt)
{
    const std::string raw = Compressible();
    cMemoryStream source = StreamOf(raw);
    cMemoryStream encoded;
    SetByteSwap(true);
    std::string method;
    GetArchiverRegistry().Compress(source, encoded, cArchiverRegistry::kDefault, method);
    // Switched off before decoding, so that only the writer used the swapped order. The length
    // 13200 is 0x00003390; its big-endian bytes read as little-endian give 0x90330000, over two
    // billion, which cannot match the content.
    SetByteSwap(false);
    const std::string block = BytesOf(encoded);
    EXPECT_EQ(Get32BigEndian(block, 0), raw.size());
    cMemoryStream decoded;
    EXPECT_FALSE(GetArchiverRegistry().UncompressInto(encoded, decoded, "Zlib"));
    EXPECT_TRUE(m_log.Contains("zlib uncompression failed"));
}

// An empty stream is refused without a log line, whereas a block of one byte, tested further down,
// is reported.
TEST_F(ArchiverTest, EmptyBlockFailsSilently)
{
    cMemoryStream empty;
    cMemoryStream decoded;
    EXPECT_FALSE(GetArchiverRegistry().UncompressInto(empty, decoded, "Zlib"));
    EXPECT_TRUE(m_log.Lines().empty());
}

TEST_F(ArchiverTest, UnknownMethodIsReported)
{
    cMemoryStream source = StreamOf("abc");
    cMemoryStream decoded;
    EXPECT_FALSE(GetArchiverRegistry().Uncompress(source, decoded, "Lzma"));
    EXPECT_FALSE(GetArchiverRegistry().UncompressInto(source, decoded, "Lzma"));
    // Uncompress and UncompressInto each log the message once, which makes two.
    EXPECT_EQ(m_log.Count("Error: archiver method not found \n"), 2u);
}

TEST_F(ArchiverTest, DamagedBlocksFailWithoutReadingOutOfRange)
{
    const std::string raw = Compressible();
    const std::string good = ZlibBlock(raw);
    // Replaces only the length field and leaves the compressed stream intact, so these cases fail
    // on the length alone.
    auto withLength = [&](uint32_t length) {
        std::string block = good;
        Put32(block, 0, length);
        return block;
    };
    struct cCase {
        const char* what;
        std::string block;
    };
    // Deflate cannot expand data by more than about 1032 to 1, so 1033 times the stream size is a
    // length no real content could reach. The off-by-one cases declare 13199 and 13201 bytes for
    // content of 13200. The last case declares 16, the true size of its garbage text, so the bad
    // stream itself must cause the failure. Strings with zero bytes are given an explicit size, as
    // they would otherwise end at the first zero.
    const std::vector<cCase> cases = {
        {"one byte", std::string("\x01", 1)},
        {"three bytes", std::string("\x01\x00\x00", 3)},
        {"length only", good.substr(0, 4)},
        {"raw length 0xFFFFFFFF", withLength(0xFFFFFFFFu)},
        {"raw length beyond the ratio bound", withLength(static_cast<uint32_t>((good.size() - 4) * 1033))},
        {"raw length smaller than the content", withLength(static_cast<uint32_t>(raw.size() - 1))},
        {"raw length larger than the content", withLength(static_cast<uint32_t>(raw.size() + 1))},
        {"cut short", good.substr(0, good.size() / 2)},
        {"not a zlib stream", std::string("\x10\x00\x00\x00", 4) + "garbage garbage!"},
    };
    for (const cCase& test : cases) {
        SCOPED_TRACE(test.what);
        // The log keeps growing over the loop, so each case is measured against the count before
        // it and must add exactly one line.
        const size_t before = m_log.Count("zlib uncompression failed");
        cMemoryStream block = StreamOf(test.block);
        cMemoryStream decoded;
        EXPECT_FALSE(GetArchiverRegistry().UncompressInto(block, decoded, "Zlib"));
        // A failed decode must leave no partial output behind.
        EXPECT_EQ(decoded.GetSize(), 0u);
        EXPECT_EQ(m_log.Count("zlib uncompression failed"), before + 1);
    }
}

// ---- entry streams ---------------------------------------------------------------------------

TEST(EntryStreamTest, ReadsItsWindowOnly)
{
    GetResourceManager();
    cMemoryStream pack = StreamOf("0123456789");
    // The window covers pack bytes 3 to 6. A read of 16 bytes stops at its end and returns 4, and
    // neither Write nor SetSize can alter it.
    cResourceEntryStream entry(&pack, 3, 4);
    EXPECT_EQ(entry.GetSize(), 4u);
    EXPECT_EQ(entry.GetOffset(), 3u);
    char buffer[16] = {};
    EXPECT_EQ(entry.Read(buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    EXPECT_TRUE(entry.IsEOF());
    EXPECT_EQ(entry.Write("xx", 2), 0u);
    entry.SetSize(100);
    EXPECT_EQ(entry.GetSize(), 4u);
    // Origin 2 counts from the end of the window, not of the pack: 4 - 2 = 2, which is pack byte
    // 5.
    EXPECT_EQ(entry.Seek(-2, 2), 2u);
    EXPECT_EQ(entry.Read(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], '5');
}

TEST(EntryStreamTest, TwoThreadsReadingEntriesOfOnePackGetTheirOwnBytes)
{
    GetResourceManager();
    std::string bytes(2 * 4096, 'a');
    std::fill(bytes.begin() + 4096, bytes.end(), 'b');
    cMemoryStream pack = StreamOf(bytes);
    // Each thread has its own entry stream, but both read through the one pack. Eight reads of 512
    // bytes cover a window, repeated 500 times; if one thread's seek could slip between the
    // other's seek and read, the wrong letter would turn up.
    auto reader = [&](uint32_t start, char expected, bool& ok) {
        cResourceEntryStream entry(&pack, start, 4096);
        // Once false, the flag stays false, so a single wrong byte in any round is enough to fail
        // the test.
        ok = true;
        for (int round = 0; round < 500; ++round) {
            entry.Seek(0, 0);
            char buffer[512];
            while (uint32_t got = entry.Read(buffer, sizeof buffer)) {
                for (uint32_t i = 0; i < got; ++i)
                    ok = ok && buffer[i] == expected;
            }
        }
    };
    bool firstOk = false;
    bool secondOk = false;
    std::thread first(reader, 0, 'a', std::ref(firstOk));
    std::thread second(reader, 4096, 'b', std::ref(secondOk));
    // The flags are plain bools, so they may only be read after both threads have been joined.
    first.join();
    second.join();
    EXPECT_TRUE(firstOk);
    EXPECT_TRUE(secondOk);
}

} // namespace
