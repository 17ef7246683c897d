// Pack files (read from bytes built by hand, written and read back, damaged), folder
// mounts and the precedence of same-named resources.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <array>
#include <functional>
#include <random>

#include "engine/resources/archiver.h"
#include "engine/resources/data_resource.h"
#include "engine/resources/resource_file.h"
#include "tests/engine/resources/resource_test_support.h"

namespace {

// The sentence is 40 characters long, so Text(50) is 2000 bytes of very compressible input.
std::string Text(size_t repeat)
{
    std::string text;
    for (size_t i = 0; i < repeat; ++i)
        text += "a line of a script that repeats itself; ";
    return text;
}

// std::mt19937 gives the same sequence for the same seed on every platform, so a test can call
// Noise again with the same arguments to get the expected bytes instead of keeping a copy.
// Different seeds keep files of the fixture from having equal contents.
std::string Noise(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// The type is right-aligned in 15 columns, so "data" is preceded by 11 extra spaces. Tests compare
// against this exact spacing, so it has to change together with the log line.
std::string DuplicatedLine(const char* type, const char* name)
{
    char line[160];
    std::snprintf(line, sizeof line, "Warning: Duplicated: %15s  \"%s\"", type, name);
    return line;
}

// A pack with a stored data entry, a stored sound entry and a Zlib data entry.
cHandPack StandardHandPack()
{
    cHandPack pack;
    pack.types = {"data", "sound"};
    pack.names = {"alpha", "beta", "gamma"};
    // Each row is type index, name index, method index and the block's bytes. Method 0 is the
    // stored one and 1 is Zlib, so "gamma" is the only entry that needs decompression.
    pack.entries = {
        {0, 0, 0, "hello pack"},
        {1, 1, 0, "RIFF and some wave bytes"},
        {0, 2, 1, ZlibBlock(Text(50))},
    };
    return pack;
}

class PackFileTest : public ResourceTest {
protected:
    // The file is written through its system path, but the engine path is returned, because that
    // is the spelling Mount, RemoveResourceFile and the log lines use.
    std::string WritePackFile(const std::string& name, const std::string& bytes)
    {
        WriteFileBytes(SystemPath(name), bytes);
        return EnginePath(name);
    }
};

TEST_F(PackFileTest, ReadsAPackAssembledFromTheFormatTables)
{
    cHandPack pack = StandardHandPack();
    Mount(WritePackFile("hand.pak", pack.Build()));
    EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), "alpha"), "hello pack");
    EXPECT_EQ(FoundBytes(GetSoundResourceRegistry(), "beta"), "RIFF and some wave bytes");
    EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), "gamma"), Text(50));
    // Types keep their own registries.
    EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), "beta"), "<missing>");
    // A sound pack must mount and read without a single log line; the lookup of a missing name
    // above must not log either.
    EXPECT_TRUE(m_log.Lines().empty());
}

TEST_F(PackFileTest, ReadsAZlibDirectoryAssembledByHand)
{
    cHandPack pack = StandardHandPack();
    // Only the directory changes method here; the entries keep their own. Reading "gamma"
    // therefore goes through two independent decompressions, while "beta" shows that a stored
    // block still works behind a compressed directory.
    pack.directoryMethod = "Zlib";
    Mount(WritePackFile("zdir.pak", pack.Build()));
    EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), "gamma"), Text(50));
    EXPECT_EQ(FoundBytes(GetSoundResourceRegistry(), "beta"), "RIFF and some wave bytes");
}

TEST_F(PackFileTest, LaterEntryOfTheSameNameWins)
{
    cHandPack pack;
    pack.types = {"data"};
    pack.names = {"twin"};
    // Both rows point to name 0 and type 0, so they differ only in their bytes and their position
    // in the table.
    pack.entries = {{0, 0, 0, "first"}, {0, 0, 0, "second"}};
    Mount(WritePackFile("twins.pak", pack.Build()));
    EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), "twin"), "second");
    EXPECT_TRUE(m_log.Contains(DuplicatedLine("data", "twin")));
}

// Each case damages the standard pack; `survivors` are the names still found afterwards.
struct cDamage {
    // Shown by SCOPED_TRACE, to tell which row of the table failed.
    const char* what;
    // Changes the built bytes in place. The pack comes along so that a case can locate fields
    // through countAt and TableAt instead of fixed offsets.
    std::function<void(std::string&, const cHandPack&)> damage;
    // A part of the expected log line; the path of the pack is checked separately.
    const char* message;
    // Empty means the pack must be refused whole. Otherwise just the damaged entry is dropped and
    // the other data entry stays readable.
    std::vector<std::string> survivors;
};

// Every case builds a fresh standard pack, damages it, mounts it and then checks the log line, the
// list of damaged mounts and the names still found. TableAt takes an entry and a field, the fields
// being 0 offset, 1 size, 2 type, 3 name and 4 method.
TEST_F(PackFileTest, DamagedPacksAreRejectedWithoutReadingOutOfRange)
{
    // Just the two data entries are looked up; the sound entry "beta" is not checked, so it is not
    // listed among survivors either.
    const std::vector<std::string> all = {"alpha", "gamma"};
    const std::vector<cDamage> cases = {
        {"wrong tag", [](std::string& b, const cHandPack&) { b[3] = 'X'; },
         "cResourceFile::Load MAKE_ID dont match", {}},
        {"empty file", [](std::string& b, const cHandPack&) { b.clear(); }, "cResourceFile::Load MAKE_ID dont match", {}},
        {"header cut in the method", [](std::string& b, const cHandPack&) { b.resize(6); }, "truncated header", {}},
        {"directory size past the end", [](std::string& b, const cHandPack&) { Put32(b, 8, 0x7FFFFFFF); },
         "truncated directory", {}},
        {"directory method unknown",
         [](std::string& b, const cHandPack&) {
             // The standard pack has an empty directory method, so bytes 4 to 7 are a zero length.
             // They become length 3 followed by "Foo". The literal is split because F is a hex
             // digit and would otherwise join the last \x00, and the explicit 7 keeps the zero
             // bytes.
             b.replace(4, 4, std::string("\x03\x00\x00\x00" "Foo", 7));
         },
         "archiver method not found ", {}},
        {"fewer than three lists",
         [](std::string& b, const cHandPack& p) {
             // Directory of two lists only, entries unchanged behind it.
             std::string directory;
             // The directory holds methods, types and names in that order, so leaving out the last
             // call drops the names.
             AppendList(directory, p.methods);
             AppendList(directory, p.types);
             // Eight bytes cover the tag and the zero method length. The directory size comes next
             // and is written anew, so that it matches the shorter directory and the missing list
             // is the only damage to it.
             std::string header = b.substr(0, 8);
             Append32(header, static_cast<uint32_t>(directory.size()));
             b = header + directory + b.substr(p.countAt);
         },
         "directory lacks its three lists", {}},
        {"entry count larger than the file", [](std::string& b, const cHandPack& p) { Put32(b, p.countAt, 0xFFFFFFF0u); },
         "entry table larger than the file", {}},
        {"file cut inside the entry table",
         [](std::string& b, const cHandPack& p) { b.resize(p.TableAt(2, 1)); }, "entry table larger than the file", {}},
        {"type index outside its list", [](std::string& b, const cHandPack& p) { Put32(b, p.TableAt(0, 2), 2); },
         "entry 0 has an index outside its list", {"gamma"}},
        {"name index outside its list", [](std::string& b, const cHandPack& p) { Put32(b, p.TableAt(2, 3), 9); },
         "entry 2 has an index outside its list", {"alpha"}},
        {"method index outside its list", [](std::string& b, const cHandPack& p) { Put32(b, p.TableAt(0, 4), 2); },
         "entry 0 has an index outside its list", {"gamma"}},
        {"offset past the end",
         [](std::string& b, const cHandPack& p) { Put32(b, p.TableAt(0, 0), static_cast<uint32_t>(b.size()) + 1); },
         "entry 0 lies past the end of the file", {"gamma"}},
        {"size past the end", [](std::string& b, const cHandPack& p) { Put32(b, p.TableAt(2, 1), 0x10000); },
         "entry 2 lies past the end of the file", {"alpha"}},
        {"offset and size wrapping 32 bits",
         [](std::string& b, const cHandPack& p) {
             // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which looks like a position inside the
             // file. The range check must reject the entry without relying on that sum.
             Put32(b, p.TableAt(0, 0), 0xFFFFFFF0u);
             Put32(b, p.TableAt(0, 1), 0x20);
         },
         "entry 0 lies past the end of the file", {"gamma"}},
    };
    int index = 0;
    for (const cDamage& test : cases) {
        SCOPED_TRACE(test.what);
        // A new pack for each case, so no damage carries over into the next one.
        cHandPack pack = StandardHandPack();
        std::string bytes = pack.Build();
        // Build comes first, because the damage works on finished bytes and asks the pack where
        // their fields lie.
        test.damage(bytes, pack);
        // The running number gives each case its own path, damaged0.pak, damaged1.pak and so on,
        // so a log line can be matched to exactly one case.
        const std::string path = WritePackFile("damaged" + std::to_string(index++) + ".pak", bytes);
        // The log keeps growing over the loop and several cases expect the same message, so the
        // check is for one more line than before, not for one in total.
        const size_t before = m_log.Count(test.message);
        Mount(path);
        EXPECT_EQ(m_log.Count(test.message), before + 1);
        const std::vector<std::string> lines = m_log.Lines();
        // Message and path must stand in the same line; finding them in two different lines would
        // not tell which pack is damaged.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(test.message) != std::string::npos && line.find(path) != std::string::npos;
        })) << "the line names the pack";
        // A pack refused whole is told apart from one that is not there, for the line about
        // what it would have held.
        const std::string damaged = GetResourceManager()->DescribeDamagedMounts();
        // find gives 0 when the description starts with this pack and npos when it is not
        // mentioned. A pack with survivors must not be mentioned, since it was mounted and merely
        // lost an entry.
        EXPECT_EQ(damaged.find("pack " + path + " ("), test.survivors.empty() ? 0u : std::string::npos) << damaged;
        for (const std::string& name : all) {
            const bool survives = std::find(test.survivors.begin(), test.survivors.end(), name) != test.survivors.end();
            EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), name) != "<missing>", survives) << name;
        }
        // Without this, "alpha" or "gamma" of an earlier case could still be found in the next
        // one, and an earlier refused pack could stand first in the description.
        GetResourceManager()->RemoveResourceFile(path);
    }
}

// A Zlib block starts with its uncompressed length in four bytes, and the three bad entries break
// that in different ways. The directory itself is intact, so the damage shows up when an entry is
// read, not when the pack is mounted.
TEST_F(PackFileTest, DamagedZlibEntriesFailAloneAndLoadEmpty)
{
    cHandPack pack;
    pack.types = {"data"};
    pack.names = {"short", "huge", "wrapped", "fine"};
    std::string huge = ZlibBlock(Text(10));
    // Claims 1 GiB of output for 400 bytes of text.
    Put32(huge, 0, 0x40000000u);
    std::string wrapped = ZlibBlock(Text(10));
    // The largest 32-bit length: adding even one to it in 32 bits gives 0.
    Put32(wrapped, 0, 0xFFFFFFFFu);
    // "abc" has three bytes, fewer than the length field alone needs.
    pack.entries = {{0, 0, 1, "abc"}, {0, 1, 1, huge}, {0, 2, 1, wrapped}, {0, 3, 1, ZlibBlock(Text(10))}};
    const std::string path = WritePackFile("zdamage.pak", pack.Build());
    Mount(path);
    for (const char* name : {"short", "huge", "wrapped"}) {
        SCOPED_TRACE(name);
        const std::string line = "zlib uncompression failed: entry \"" + std::string(name) + "\" (data) of pack " + path;
        // An empty string, not "<missing>": the entry stays registered and can be found, it just
        // has no bytes.
        EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), name), "");
        // One line for each bad entry, although the lookup itself succeeds.
        EXPECT_EQ(m_log.Count(line), 1u);
    }
    EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), "fine"), Text(10));
}

// ---- writing ---------------------------------------------------------------------------------

// Reads the directory and entry table of a pack the way the format tables lay them out.
struct cParsedPack {
    // Empty when the directory lies raw in the file, "Zlib" when it is compressed.
    std::string directoryMethod;
    // In the order they follow one another in the directory.
    std::vector<std::string> methods, types, names;
    // Offset, size, type index, name index and method index; the offset counts from the start of
    // the file.
    std::vector<std::array<uint32_t, 5>> entries;
};

// Reads a count, then that many texts, each behind its own length. `at` is left on the first byte
// after the list, which is how ParsePack reads three lists in a row. The list {"", "Zlib"} takes 4
// + 4 + 4 + 4 = 16 bytes.
std::vector<std::string> ParseList(const std::string& bytes, size_t& at)
{
    std::vector<std::string> list(Get32(bytes, at));
    at += 4;
    for (std::string& text : list) {
        const uint32_t length = Get32(bytes, at);
        text = bytes.substr(at + 4, length);
        at += 4 + length;
    }
    return list;
}

// Independent of the engine's reader, so a mistake shared by the engine's writer and reader still
// shows. It expects a well-formed pack in little-endian order and does no range checks beyond
// those of std::string.
cParsedPack ParsePack(const std::string& bytes)
{
    cParsedPack parsed;
    EXPECT_EQ(bytes.substr(0, 4), "RDFZ");
    const uint32_t methodLength = Get32(bytes, 4);
    parsed.directoryMethod = bytes.substr(8, methodLength);
    // Steps over tag, method length and method text: 8 for a raw directory, 12 for "Zlib".
    size_t at = 8 + methodLength;
    const uint32_t directorySize = Get32(bytes, at);
    std::string directory = bytes.substr(at + 4, directorySize);
    at += 4 + directorySize;
    // The compressed directory carries its uncompressed length in its first four bytes;
    // directorySize counts those bytes too.
    if (parsed.directoryMethod == "Zlib")
        directory = Inflate(directory.substr(4), Get32(directory, 0));
    size_t in = 0;
    parsed.methods = ParseList(directory, in);
    parsed.types = ParseList(directory, in);
    parsed.names = ParseList(directory, in);
    const uint32_t count = Get32(bytes, at);
    at += 4;
    // A row is five 32-bit integers, hence 20 bytes.
    for (uint32_t i = 0; i < count; ++i, at += 20)
        parsed.entries.push_back({Get32(bytes, at), Get32(bytes, at + 4), Get32(bytes, at + 8), Get32(bytes, at + 12),
                                  Get32(bytes, at + 16)});
    return parsed;
}

class PackWriteTest : public ResourceTest {
protected:
    void SetUp() override
    {
        ResourceTest::SetUp();
        m_dir.WriteFile("fixture/script.txt", Text(100));
        // Upper case in name and extension on purpose: ExpectReadsBack looks it up as the sound
        // "theme".
        m_dir.WriteFile("fixture/Theme.OGG", Noise(3000, 1));
        m_dir.WriteFile("fixture/pictures/door.png", Text(20) + Noise(100, 2));
        // An empty file must still get an entry of its own in the pack.
        m_dir.WriteFile("fixture/pictures/empty.bin", "");
        m_dir.WriteFile("fixture/noise.bin", Noise(4000, 3));
        // Left out are "theme", which is stored and never inflated, and "empty".
        m_expected = {{"script", Text(100)}, {"door", Text(20) + Noise(100, 2)}, {"noise", Noise(4000, 3)}};
    }

    // Packs the fixture folder with the method and returns the pack's bytes.
    std::string BuildPack(int method)
    {
        // BuildResourceFile packs a folder that is already mounted, and is given the same name the
        // folder was mounted under.
        const std::string folder = EnginePath("fixture");
        Mount(folder);
        cMemoryStream out;
        EXPECT_TRUE(GetResourceManager()->BuildResourceFile(folder, out, method));
        // The folder has to go before the pack is read back, or the loose files could answer the
        // lookups in place of the pack.
        GetResourceManager()->RemoveResourceFile(folder);
        const auto bytes = out.ToVector();
        return std::string(bytes.begin(), bytes.end());
    }

    // Mounts the bytes as a pack of their own and compares the four non-empty files through the
    // registry of their type. The pack is removed at the end, so the helper leaves no mount
    // behind.
    void ExpectReadsBack(const std::string& bytes, const std::string& file)
    {
        const std::string path = EnginePath(file);
        WriteFileBytes(SystemPath(file), bytes);
        Mount(path);
        EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), "script"), Text(100));
        EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), "noise"), Noise(4000, 3));
        EXPECT_EQ(FoundBytes(GetTextureResourceRegistry(), "door"), Text(20) + Noise(100, 2));
        EXPECT_EQ(FoundBytes(GetSoundResourceRegistry(), "theme"), Noise(3000, 1));
        GetResourceManager()->RemoveResourceFile(path);
    }

    // Name and raw bytes of the files whose inflated blocks are compared.
    std::vector<std::pair<std::string, std::string>> m_expected;
};

TEST_F(PackWriteTest, StoredPackHasARawDirectoryAndReadsBack)
{
    const std::string bytes = BuildPack(cArchiverRegistry::kStored);
    const cParsedPack parsed = ParsePack(bytes);
    EXPECT_EQ(parsed.directoryMethod, "");
    // The list names both methods, although no entry of this pack uses Zlib.
    EXPECT_EQ(parsed.methods, (std::vector<std::string>{"", "Zlib"}));
    // Listing order: sub-folder first, then the folder's files sorted by name.
    EXPECT_EQ(parsed.names, (std::vector<std::string>{"door", "empty", "noise", "script", "theme"}));
    // Types stand in the order the entries first use them: door, then empty, then theme.
    EXPECT_EQ(parsed.types, (std::vector<std::string>{"texture", "data", "sound"}));
    uint32_t expectedOffset = parsed.entries.empty() ? 0 : parsed.entries[0][0];
    for (const auto& entry : parsed.entries) {
        EXPECT_EQ(entry[4], 0u);
        // Blocks follow one another without gaps.
        EXPECT_EQ(entry[0], expectedOffset);
        expectedOffset += entry[1];
    }
    // The last block ends exactly at the end of the file, so nothing follows the blocks.
    EXPECT_EQ(expectedOffset, bytes.size());
    ExpectReadsBack(bytes, "stored.pak");
}

// The type decides the method, not the gain: "noise" is random bytes and is still expected as
// Zlib, while the sound is stored.
TEST_F(PackWriteTest, DefaultPackCompressesAndStoresWhatIsNotCompressible)
{
    const std::string bytes = BuildPack(cArchiverRegistry::kDefault);
    const cParsedPack parsed = ParsePack(bytes);
    EXPECT_EQ(parsed.directoryMethod, "Zlib");
    // Fatal on a mismatch, since the checks below describe exactly the five fixture files.
    ASSERT_EQ(parsed.entries.size(), 5u);
    for (const auto& entry : parsed.entries) {
        const std::string name = parsed.names[entry[3]];
        const std::string method = parsed.methods[entry[4]];
        const std::string block = bytes.substr(entry[0], entry[1]);
        SCOPED_TRACE(name);
        if (name == "theme") {
            // A sound is never compressed: empty method, the file's raw bytes.
            EXPECT_EQ(method, "");
            EXPECT_EQ(block, Noise(3000, 1));
        } else {
            EXPECT_EQ(method, "Zlib");
        }
        if (name == "script") {
            // The first four bytes of the block are the uncompressed length, the rest is the zlib
            // stream.
            EXPECT_EQ(Inflate(block.substr(4), Get32(block, 0)), Text(100));
        }
    }
    ExpectReadsBack(bytes, "default.pak");
}

TEST_F(PackWriteTest, PacksCrossBetweenZlibAndThePacker)
{
    // Written now: the directory and every compressed block inflate with zlib's uncompress.
    const std::string bytes = BuildPack(cArchiverRegistry::kDefault);
    const cParsedPack parsed = ParsePack(bytes);
    EXPECT_EQ(parsed.names.size(), 5u);
    for (const auto& entry : parsed.entries) {
        const std::string name = parsed.names[entry[3]];
        const std::string block = bytes.substr(entry[0], entry[1]);
        SCOPED_TRACE(name);
        // Here this skips "theme", whose bytes are not a zlib stream.
        if (parsed.methods[entry[4]] != "Zlib")
            continue;
        const std::string raw = Inflate(block.substr(4), Get32(block, 0));
        // "empty" matches no pair; for it the check is just that its block inflates.
        for (const auto& [expectedName, expected] : m_expected) {
            if (expectedName == name) {
                EXPECT_EQ(raw, expected);
            }
        }
    }

    // Written by zlib's compress, as packs made before: the reader takes them alike.
    cHandPack old;
    old.types = {"texture", "data", "sound"};
    old.names = {"door", "script", "noise", "theme"};
    old.directoryMethod = "Zlib";
    // Indexes follow the lists above, for example {2, 3, 0} is sound, "theme", stored. There is no
    // "empty" entry, which ExpectReadsBack does not ask for.
    old.entries = {{0, 0, 1, ZlibBlock(Text(20) + Noise(100, 2))},
                   {1, 1, 1, ZlibBlock(Text(100))},
                   {1, 2, 1, ZlibBlock(Noise(4000, 3))},
                   {2, 3, 0, Noise(3000, 1)}};
    ExpectReadsBack(old.Build(), "old.pak");
    // Covers the whole test: mounting the folder, packing it and reading the old pack must all
    // stay silent.
    EXPECT_TRUE(m_log.Lines().empty());
}

TEST_F(PackWriteTest, ByteSwapKeepsTheTagAndSwapsEveryOtherInteger)
{
    // The switch is a global setting, so it is on just for the build and turned off before any
    // check that could leave the test.
    SetByteSwap(true);
    const std::string bytes = BuildPack(cArchiverRegistry::kDefault);
    SetByteSwap(false);
    // R, D, F, Z in the usual order, although the integers behind it are swapped.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x52\x44\x46\x5A", 4));
    EXPECT_EQ(Get32BigEndian(bytes, 4), 4u);
    EXPECT_EQ(bytes.substr(8, 4), "Zlib");
    // 4 bytes of tag, 4 of length and 4 of "Zlib" put the directory size at 12 and the directory
    // at 16.
    const uint32_t directorySize = Get32BigEndian(bytes, 12);
    const std::string directory = bytes.substr(16, directorySize);
    // The length inside the compressed block is swapped as well, not only the integers of the pack
    // around it.
    const uint32_t rawLength = Get32BigEndian(directory, 0);
    const std::string lists = Inflate(directory.substr(4), rawLength);
    EXPECT_EQ(Get32BigEndian(lists, 0), 2u);          // method count
    EXPECT_EQ(Get32BigEndian(lists, 4), 0u);          // "" length
    EXPECT_EQ(Get32BigEndian(lists, 8), 4u);          // "Zlib" length
    EXPECT_EQ(lists.substr(12, 4), "Zlib");
    size_t at = 16 + directorySize;
    ASSERT_EQ(Get32BigEndian(bytes, at), 5u);
    at += 4;
    // Offsets count from the start of the file, so the first block begins right behind the five
    // rows of 20 bytes.
    uint32_t expectedOffset = static_cast<uint32_t>(at + 5 * 20);
    for (int i = 0; i < 5; ++i, at += 20) {
        EXPECT_EQ(Get32BigEndian(bytes, at), expectedOffset);
        expectedOffset += Get32BigEndian(bytes, at + 4);
        // The limits are the list sizes: 3 types, 5 names and 2 methods. An index left unswapped
        // would, unless it is 0, be far above them.
        EXPECT_LT(Get32BigEndian(bytes, at + 8), 3u);
        EXPECT_LT(Get32BigEndian(bytes, at + 12), 5u);
        EXPECT_LT(Get32BigEndian(bytes, at + 16), 2u);
    }
    EXPECT_EQ(expectedOffset, bytes.size());
}

TEST_F(PackWriteTest, SameNameAndTypeShareOneNameIndex)
{
    // A second script.txt in a sub-folder gives two entries with the same name and type.
    m_dir.WriteFile("fixture/deeper/script.txt", "the deeper one");
    const std::string bytes = BuildPack(cArchiverRegistry::kStored);
    const cParsedPack parsed = ParsePack(bytes);
    int scripts = 0;
    // 99 marks that no "script" was seen yet; the fixture has far fewer names, so no real index
    // equals it.
    uint32_t nameIndex = 99;
    for (const auto& entry : parsed.entries) {
        if (parsed.names[entry[3]] == "script") {
            ++scripts;
            EXPECT_TRUE(nameIndex == 99 || nameIndex == entry[3]);
            nameIndex = entry[3];
        }
    }
    EXPECT_EQ(scripts, 2);
    // Sub-folders pack first, so the folder's own file is the later entry and wins.
    const std::string path = EnginePath("twins.pak");
    WriteFileBytes(SystemPath("twins.pak"), bytes);
    Mount(path);
    EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), "script"), Text(100));
}

TEST_F(PackWriteTest, BuildingAnUnknownMountDoesNothing)
{
    cMemoryStream out;
    EXPECT_FALSE(GetResourceManager()->BuildResourceFile(EnginePath("nothing"), out, 0));
    // Not even the tag may be written when the mount is unknown.
    EXPECT_EQ(out.GetSize(), 0u);
}

// ---- folder mounts ---------------------------------------------------------------------------

class FolderMountTest : public ResourceTest {};

TEST_F(FolderMountTest, LooseFilesAreNamedByLowerCaseBaseNameAndTypedByExtension)
{
    m_dir.WriteFile("data/A.PNG", "picture bytes");
    m_dir.WriteFile("data/Notes", "no extension");
    m_dir.WriteFile("data/table.csv", "unknown extension");
    Mount(EnginePath("data"));
    // A successful find takes a reference, so ReleaseResource has to follow.
    cResource* texture = FindTextureResource("a");
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetTypeName(), "texture");
    EXPECT_EQ(LoadedBytes(texture), "picture bytes");
    ReleaseResource(texture);
    // The file A.PNG was registered as "a" and lookups do not fold case, so the caller must ask in
    // lower case.
    EXPECT_EQ(FindTextureResource("A"), nullptr);
    EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), "notes"), "no extension");
    EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), "table"), "unknown extension");
}

TEST_F(FolderMountTest, LooseLocationIsTheAbsolutePathAndReadsAfresh)
{
    m_dir.WriteFile("data/note.txt", "first");
    // Mounting the relative name "data" needs the temporary folder as the current one. It is left
    // again before the lookup, so the location works only if the absolute path was stored at mount
    // time.
    PushCurrentDir(m_dir.EnginePath());
    const std::string root = GetCurrentDir();
    m_mounts.push_back("data");
    GetResourceManager()->AddResourceFile("data");
    PopCurrentDir();
    cResource* note = GetDataResourceRegistry().Find("note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetLocation().GetPath(), root + "\\data\\note.txt");
    EXPECT_FALSE(note->GetLocation().IsDescribed());
    EXPECT_EQ(note->GetLocation().GetSize(), 5u);
    ReleaseResource(note);
    // Nothing is cached: the next load reads the file again.
    m_dir.WriteFile("data/note.txt", "second");
    // "second" is one byte longer than "first", so a size remembered from the mount would cut it
    // short.
    EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), "note"), "second");
}

TEST_F(FolderMountTest, NothingInsideSvnIsRegistered)
{
    m_dir.WriteFile("data/.svn/hidden.txt", "hidden");
    // Skipping must work at every depth, not just directly below the mounted folder.
    m_dir.WriteFile("data/sub/.svn/deeper.txt", "hidden");
    m_dir.WriteFile("data/sub/visible.txt", "visible");
    Mount(EnginePath("data"));
    EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), "hidden"), "<missing>");
    EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), "deeper"), "<missing>");
    EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), "visible"), "visible");
}

TEST_F(FolderMountTest, AFoldersOwnFileBeatsItsSubFolders)
{
    // Writing order does not matter; the sub-folder's file loses because sub-folders are
    // registered before the folder's own files.
    m_dir.WriteFile("data/sub/door.png", "from the sub-folder");
    m_dir.WriteFile("data/door.png", "from the folder");
    Mount(EnginePath("data"));
    EXPECT_EQ(FoundBytes(GetTextureResourceRegistry(), "door"), "from the folder");
    EXPECT_TRUE(m_log.Contains(DuplicatedLine("texture", "door")));
}

TEST_F(FolderMountTest, ALaterMountWins)
{
    m_dir.WriteFile("first/sign.png", "first");
    m_dir.WriteFile("second/sign.png", "second");
    Mount(EnginePath("first"));
    // The first mount has nothing to clash with; the warning belongs to the second one.
    EXPECT_FALSE(m_log.Contains("Duplicated"));
    Mount(EnginePath("second"));
    EXPECT_TRUE(m_log.Contains(DuplicatedLine("texture", "sign")));
    EXPECT_EQ(FoundBytes(GetTextureResourceRegistry(), "sign"), "second");
}

TEST_F(FolderMountTest, PngAndJpgOfOneNameShareTheTextureRegistry)
{
    m_dir.WriteFile("data/view.jpg", "jpeg");
    m_dir.WriteFile("data/view.png", "png");
    Mount(EnginePath("data"));
    // Listing order puts view.png last, so it wins and the warning names its type.
    EXPECT_TRUE(m_log.Contains(DuplicatedLine("texture", "view")));
    cResource* view = FindTextureResource("view");
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->GetTypeName(), "texture");
    ReleaseResource(view);
}

TEST_F(FolderMountTest, UnparsableDescriptionFileBecomesOneDataResource)
{
    // The missing = after the first name makes the XML malformed. The whole text then becomes the
    // data of "broken", and the "x" it would have declared is not registered.
    m_dir.WriteFile("data/broken.resource", "<resources name \"r\"><resource name=\"x\" type=\"data\"/></resources>\n");
    Mount(EnginePath("data"));
    EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), "broken"), "<resources name \"r\"><resource name=\"x\" type=\"data\"/></resources>\n");
    EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), "x"), "<missing>");
}

TEST_F(FolderMountTest, MissingPathMountsNothingSilently)
{
    Mount(EnginePath("nowhere"));
    // A missing path is no error and leaves no line, unlike a damaged pack.
    EXPECT_TRUE(m_log.Lines().empty());
}

TEST_F(FolderMountTest, MountingTheSameNameTwiceReadsOnce)
{
    m_dir.WriteFile("data/once.png", "once");
    Mount(EnginePath("data"));
    Mount(EnginePath("data"));
    EXPECT_FALSE(m_log.Contains("Duplicated"));
    // One removal undoes both mounts, so mounts of the same name are not counted.
    GetResourceManager()->RemoveResourceFile(EnginePath("data"));
    EXPECT_EQ(FindTextureResource("once"), nullptr);
}

} // namespace
