/*
 * Checks that a text table comes out the same whether it is read from a description file or from a
 * pack, and that damaged packs lose only what was cut. Tests write a source file or hand-built
 * pack, mount it, acquire the resource by name, compare its table and release it. The release
 * matters because the table lives only as long as a reference is held. PackedSample supplies the
 * expected bytes for both the writer check and the truncation cases.
 */
#include "engine/resources/text_resource.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/stream.h"
#include "engine/resources/resource_manager.h"
#include "engine/resources/text_manager.h"
#include "tests/engine/resources/resource_test_support.h"

namespace {

// The packed form of { "c": { "s": { "p": "a\nb" } } }, from the format's table.
std::string PackedSample()
{
    std::string bytes;
    Append32(bytes, 1);
    AppendString(bytes, "c");
    Append32(bytes, 1);
    AppendString(bytes, "s");
    Append32(bytes, 1);
    AppendString(bytes, "p");
    Append32(bytes, 3);
    // The explicit length 6 is needed because each UTF-16LE unit here ends in a zero byte, so a
    // plain literal would stop after "a". The whole sample is 37 bytes, the last 6 being these
    // units.
    bytes += std::string("a\0\n\0b\0", 6);
    return bytes;
}

class TextResourceTest : public ResourceTest {
protected:
    void SetUp() override
    {
        ResourceTest::SetUp();
        GetTextManager(); // registers "text_resource"
    }

    // Returns null both for an unknown name and for a resource of another class, since
    // dynamic_cast passes null through. The expectation here does not end the test, so callers
    // assert again before using the pointer. Each successful call takes a reference that the
    // caller gives back with ReleaseResource.
    cTextResource* Acquire(const std::string& name)
    {
        cResource* resource = GetTextResourceRegistry().Find(name);
        auto* text = dynamic_cast<cTextResource*>(resource);
        EXPECT_NE(text, nullptr) << name;
        return text;
    }

    // The stream is local, so the file is closed before a caller reads or mounts it. A failed
    // assertion leaves only this helper, not the calling test.
    void WritePack(const std::string& mount, const std::string& relative, int method)
    {
        cFileStream file(EnginePath(relative), 0, 6, 2);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(GetResourceManager()->BuildResourceFile(mount, file, method));
    }
};

// In a raw string the \n in the text stays a backslash and an n, so the loader has to turn it into
// a line feed. The elements out of place are <other>, the phrase directly under a chapter and the
// section outside any chapter.
const char* kDescription = R"(<resources>
  <resource name="menu_t" type="text_resource">
    <chapter name="c"><section name="s"><phrase name="p" text="a\nb"/></section></chapter>
    <chapter><section><phrase/><other name="x" text="y"/></section><phrase name="stray"/></chapter>
    <section name="not_a_chapter"><phrase name="q" text="r"/></section>
  </resource>
</resources>)";

} // namespace

TEST_F(TextResourceTest, DescribedResourceLoadsChaptersSectionsAndPhrases)
{
    m_dir.WriteFile("src/texts.resource", kDescription);
    Mount(EnginePath("src"));
    cTextResource* text = Acquire("menu_t");
    ASSERT_NE(text, nullptr);
    TextTable expected;
    expected["c"]["s"]["p"] = L"a\nb";
    // The nameless chapter, section and phrase still load, under these substitute names, and the
    // phrase without text gets "def".
    expected["default"]["default"]["def"] = L"def";
    EXPECT_EQ(text->GetTable(), expected);
    EXPECT_TRUE(m_log.Contains("text_resource \"menu_t\": skipped 3 elements out of place"));
    EXPECT_EQ(ReleaseResource(text), 0);
    EXPECT_TRUE(text->GetTable().empty()); // unloaded with the last reference
}

TEST_F(TextResourceTest, PackedEntryHoldsTheGoldenBytesAndReadsBack)
{
    m_dir.WriteFile("src/texts.resource",
                    R"(<r><resource name="menu_t" type="text_resource"><chapter name="c"><section name="s">)"
                    R"(<phrase name="p" text="a\nb"/></section></chapter></resource></r>)");
    Mount(EnginePath("src"));
    WritePack(EnginePath("src"), "first.pak", 2);
    // The search runs over the raw file, so it can match only if this method leaves the entry
    // uncompressed.
    EXPECT_NE(ReadFileBytes(SystemPath("first.pak")).find(PackedSample()), std::string::npos);

    Mount(EnginePath("first.pak"));
    cTextResource* text = Acquire("menu_t");
    ASSERT_NE(text, nullptr);
    TextTable expected;
    expected["c"]["s"]["p"] = L"a\nb";
    EXPECT_EQ(text->GetTable(), expected);
    ReleaseResource(text);

    // Repacking the pack writes the stored form of the unloaded resource, not an empty table.
    WritePack(EnginePath("first.pak"), "second.pak", 0);
    Mount(EnginePath("second.pak"));
    text = Acquire("menu_t");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetTable(), expected);
    ReleaseResource(text);
}

TEST_F(TextResourceTest, TruncatedPackedFormKeepsWholeEntriesAndLogs)
{
    const std::string full = PackedSample();
    std::string twoChapters;
    Append32(twoChapters, 2);
    // Dropping the first 4 bytes removes the sample's own chapter count, which the count of 2
    // above replaces.
    twoChapters += full.substr(4);                 // chapter "c" whole ...
    AppendString(twoChapters, "d");                // ... chapter "d" announced with 5 sections
    Append32(twoChapters, 5);

    cHandPack pack;
    pack.types = {"text_resource"};
    pack.names = {"cut", "short"};
    // The second number of an entry picks its name. "short" loses 3 of the 6 text bytes, so its
    // phrase is incomplete while chapter and section are already read.
    pack.entries = {{0, 0, 0, twoChapters}, {0, 1, 0, full.substr(0, full.size() - 3)}};
    WriteFileBytes(SystemPath("cut.pak"), pack.Build());
    Mount(EnginePath("cut.pak"));

    cTextResource* cut = Acquire("cut");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->GetTable().at("c").at("s").at("p"), L"a\nb");
    // at() throws for a missing key, so this also proves that "d" was entered before its sections
    // were read.
    EXPECT_TRUE(cut->GetTable().at("d").empty());
    EXPECT_TRUE(m_log.Contains("Packed text table \"cut\" is damaged"));
    ReleaseResource(cut);

    cTextResource* shortText = Acquire("short");
    ASSERT_NE(shortText, nullptr);
    EXPECT_EQ(shortText->GetTable().at("c").at("s").count("p"), 0u);
    EXPECT_TRUE(m_log.Contains("Packed text table \"short\" is damaged"));
    ReleaseResource(shortText);
}

TEST_F(TextResourceTest, TypeTraits)
{
    cTextResource text("t", cResourceLocation());
    EXPECT_STREQ(text.GetTypeName(), "text_resource");
    EXPECT_TRUE(text.IsCompressible());
    EXPECT_TRUE(text.CanWriteUnloaded());
    EXPECT_TRUE(text.Load()); // nothing to read: still true, and the table stays empty
    EXPECT_TRUE(text.GetTable().empty());
    cMemoryStream out;
    // This is the resource's own reference count, not the fixture's helper; it is held while
    // ReadData writes the packed form into the stream.
    text.Acquire();
    text.ReadData(out);
    EXPECT_EQ(out.ToVector(), (std::vector<uint8_t>{0, 0, 0, 0}));
    text.Release();
}
