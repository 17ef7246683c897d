/*
 * Checks how XML documents become texts that are looked up by chapter, section and phrase.
 * LoadText parses a literal and passes the tree to LoadDocument, and Text reads the result back by
 * key; one test takes the longer way through a mounted file, an XML resource and a handle. The
 * documents share one shape: the root holds a group, which holds an element named "texts", and
 * below it come platform groups, chapters, sections and phrases. With an empty platform list the
 * platform level falls away.
 */
#include "engine/resources/text_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/xml.h"
#include "engine/resources/resource_manager.h"
#include "tests/engine/resources/resource_test_support.h"
#include "tests/support/temp_dir.h"

// The text manager is one process-wide table that every load merges into, so each test
// uses chapter or phrase names of its own.

namespace {

// Returns null on a parse error after recording a test failure with the parser's message, so
// callers still have to check the pointer.
std::unique_ptr<cXmlNode> Parse(const std::string& text)
{
    std::string error;
    std::unique_ptr<cXmlNode> root = Xml::Parse(text.data(), text.size(), &error);
    EXPECT_TRUE(root) << error;
    return root;
}

// False can mean a parse error or a refused document. The two stay apart because Parse has already
// failed the test in the first case, even where the caller expects false.
bool LoadText(const std::string& xml, const std::string& platforms)
{
    std::unique_ptr<cXmlNode> root = Parse(xml);
    return root && GetTextManager()->LoadDocument(*root, platforms);
}

std::wstring Text(const std::string& key) { return GetTextManager()->GetText(key); }

} // namespace

TEST(TextManagerTest, GetTextResolvesKeysOfOneToFourParts)
{
    // Parts left out of a key are filled with "default" from the front: "Yk/Zk" looks in chapter
    // "default", and "Zk" in chapter and section "default". With four parts the first two together
    // name the chapter, which is why one is stored as "Wk/Xk".
    ASSERT_TRUE(LoadText(R"(<strings><group><group name="texts"><group name="common">
        <group name="Xk"><group name="Yk"><phrase name="Zk" text="xyz"/></group>
                          <group name="Sk"><phrase name="" text="unnamed"/></group></group>
        <group name="default"><group name="Yk"><phrase name="Zk" text="yz"/></group>
                              <group name="default"><phrase name="Zk" text="z"/></group></group>
        <group name="Wk/Xk"><group name="Yk"><phrase name="Zk" text="wxyz"/></group></group>
        </group></group></group></strings>)",
                         "pc"));
    struct cCase {
        const char* key;
        const wchar_t* text;
    };
    // Both slashes split a key, even when mixed. In "Wk\Xk/Yk/Zk" the chapter comes out as
    // "Wk\Xk", which doesn't match the stored "Wk/Xk", so the result is empty.
    const std::vector<cCase> cases = {
        {"Xk/Yk/Zk", L"xyz"},   {"Xk\\Yk\\Zk", L"xyz"},   {"Xk\\Yk/Zk", L"xyz"},
        {"Yk/Zk", L"yz"},       {"Yk\\Zk", L"yz"},        {"Zk", L"z"},
        {"Wk/Xk/Yk/Zk", L"wxyz"}, {"Wk\\Xk/Yk/Zk", L""}, // the chapter keeps its own separator
        {"Xk/Yk/", L""},        // trailing separator: an empty phrase name
        {"Xk/Sk/", L"unnamed"}, // ... which finds a phrase stored under the empty name
        {"Xk/Yk/Nope", L""},    {"Nope/Yk/Zk", L""},      {"Xk/Nope/Zk", L""},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Text(c.key), c.text);
    }
    // FindPhrase takes the parts already split. Yk has no phrase with an empty name, so the second
    // call gives an empty text, not an error.
    EXPECT_EQ(GetTextManager()->FindPhrase("Xk", "Yk", "Zk"), L"xyz");
    EXPECT_TRUE(GetTextManager()->FindPhrase("Xk", "Yk", "").empty());
}

TEST(TextManagerTest, PlatformGroupsOverrideCommonInListOrder)
{
    // The list splits at commas and spaces and empty pieces drop out, leaving pc, mac and late.
    // "common" is merged first and then each platform in list order, with later texts replacing
    // earlier ones: "both" goes from common to pc, and "last" from common to late.
    ASSERT_TRUE(LoadText(R"(<s><group><group name="texts">
        <group name="pc"><group name="Pl"><group name="s"><phrase name="both" text="pc"/>
                                                         <phrase name="pc_only" text="pc"/></group></group></group>
        <group name="common"><group name="Pl"><group name="s"><phrase name="both" text="common"/>
                                                             <phrase name="common_only" text="common"/>
                                                             <phrase name="last" text="common"/></group></group></group>
        <group name="late"><group name="Pl"><group name="s"><phrase name="last" text="late"/></group></group></group>
        </group></group></s>)",
                         " pc,,mac  late"));
    EXPECT_EQ(Text("Pl/s/both"), L"pc"); // "common" loads first although written later
    EXPECT_EQ(Text("Pl/s/pc_only"), L"pc");
    EXPECT_EQ(Text("Pl/s/common_only"), L"common");
    EXPECT_EQ(Text("Pl/s/last"), L"late"); // "mac" has no group and is skipped
}

TEST(TextManagerTest, EmptyPlatformListMakesPlatformGroupsChapters)
{
    // With no platforms listed, the groups directly under "texts" are the chapters themselves, so
    // "common_e" is the first part of the key and nothing overrides anything.
    ASSERT_TRUE(LoadText(R"(<s><group><group name="texts">
        <group name="common_e"><group name="s"><phrase name="p" text="c"/></group></group>
        <group name="pc_e"><group name="s"><phrase name="p" text="p"/></group></group>
        <item name="skipped_e"><group name="s"><phrase name="p" text="x"/></group></item>
        </group></group></s>)",
                         ""));
    EXPECT_EQ(Text("common_e/s/p"), L"c");
    EXPECT_EQ(Text("pc_e/s/p"), L"p");
    EXPECT_EQ(Text("skipped_e/s/p"), L""); // only "group" elements become chapters
}

TEST(TextManagerTest, PhrasesDecodeLineBreaksDefaultsAndNestedGroups)
{
    // In the raw literal, \n reaches the loader as a backslash and an n, while &#xA; is already a
    // line feed after parsing. The &amp; forms arrive as the literal text "&#xD;&#xA;" and are
    // decoded by the text manager. All of them must end as a single line feed, with the carriage
    // return gone. The "texts" element is found by its name, as it isn't a group here.
    ASSERT_TRUE(LoadText(R"(<s><group><other name="texts"><group name="common">
        <group name="Ph"><group name="s">
            <phrase name="backslash_n" text="one\ntwo"/>
            <phrase name="entity_lf" text="one&#xA;two"/>
            <phrase name="entity_crlf" text="one&#xD;&#xA;two"/>
            <phrase name="escaped_crlf" text="one&amp;#xD;&amp;#xA;two"/>
            <phrase text="no name"/>
            <phrase name="no_text"/>
            <phrase name="twice" text="first"/><phrase name="twice" text="second"/>
            <group><group><phrase name="deep" text="nested"/></group></group>
            <comment name="ignored" text="x"/>
        </group>
        <group><phrase name="in_default" text="d"/></group>
        </group>
        <group><group><phrase name="unnamed_both" text="u"/></group></group>
        </group></other></group></s>)",
                         "pc"));
    EXPECT_EQ(Text("Ph/s/backslash_n"), L"one\ntwo");
    EXPECT_EQ(Text("Ph/s/entity_lf"), L"one\ntwo");
    EXPECT_EQ(Text("Ph/s/entity_crlf"), L"one\ntwo");
    EXPECT_EQ(Text("Ph/s/escaped_crlf"), L"one\ntwo");
    // A phrase without a name is stored as "def", and one without a text gets "def" as its text.
    // Groups without a name fall back to "default" instead, as the keys further down show.
    EXPECT_EQ(Text("Ph/s/def"), L"no name");
    EXPECT_EQ(Text("Ph/s/no_text"), L"def");
    EXPECT_EQ(Text("Ph/s/twice"), L"second");
    EXPECT_EQ(Text("Ph/s/deep"), L"nested"); // nested groups add to the same section
    EXPECT_EQ(Text("Ph/s/ignored"), L"");
    EXPECT_EQ(Text("Ph/default/in_default"), L"d");
    EXPECT_EQ(Text("unnamed_both"), L"u"); // chapter and section written without names
}

TEST(TextManagerTest, Utf8TextBecomesUtf16)
{
    const std::string xml = "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"U8\">"
                            "<group name=\"s\"><phrase name=\"p\" text=\"caf\xC3\xA9 \xE4\xB8\xAD\"/>"
                            "</group></group></group></group></group></s>";
    ASSERT_TRUE(LoadText(xml, "pc"));
    // C3 A9 decodes to E9 and E4 B8 AD to 4E2D. Both fit in one 16-bit unit, so the expected
    // string has one element per character. The values are spelled as numbers to stay independent
    // of the source file's encoding.
    EXPECT_EQ(Text("U8/s/p"), (std::wstring{L'c', L'a', L'f', wchar_t(0xE9), L' ', wchar_t(0x4E2D)}));
}

// Loading fails only when the root has no "group" child. A group without "texts" has nothing to
// add but still counts as success. A default-built node has no children and is refused like the
// first case.
TEST(TextManagerTest, LoadResultFollowsTheDocumentShape)
{
    EXPECT_FALSE(LoadText("<s><other/></s>", "pc"));       // no "group" child of the root
    EXPECT_TRUE(LoadText("<s><group/></s>", "pc"));        // a "group" without "texts"
    EXPECT_TRUE(LoadText("<s><group><group name=\"nottexts\"/></group></s>", ""));
    cXmlNode empty;
    EXPECT_FALSE(GetTextManager()->LoadDocument(empty, "pc"));
}

TEST(TextManagerTest, DeeplyNestedGroupsLoadWithoutRecursion)
{
    // A loader that called itself for each group would need 200000 nested stack frames here. The
    // phrase at the bottom must still land in section "s".
    const int depth = 200000;
    std::string xml = "<s><group><group name=\"texts\"><group name=\"common\"><group name=\"Deep\"><group name=\"s\">";
    for (int i = 0; i < depth; ++i)
        xml += "<group>";
    xml += "<phrase name=\"bottom\" text=\"b\"/>";
    for (int i = 0; i < depth; ++i)
        xml += "</group>";
    xml += "</group></group></group></group></group></s>";
    // Calls the parser directly instead of Parse, because a parser that refuses this depth should
    // skip the test, not fail it.
    std::unique_ptr<cXmlNode> root = Xml::Parse(xml.data(), xml.size());
    if (!root)
        GTEST_SKIP() << "the parser refuses this depth";
    ASSERT_TRUE(GetTextManager()->LoadDocument(*root, "pc"));
    EXPECT_EQ(Text("Deep/s/bottom"), L"b");
}

TEST(TextManagerTest, LoadTakesTheDocumentOfAnXmlResourceAndCountsWhatItSkips)
{
    cLogCapture log;
    cTempDir dir;
    // Three elements are skipped: the "text" element inside the section, the phrase directly under
    // the chapter, and the phrase directly under "common". A phrase counts as skipped when it lies
    // outside a section.
    dir.WriteFile("texts/strings_h.xml", R"(<s><group><group name="texts"><group name="common">
        <group name="Hd"><group name="s"><phrase name="p" text="from a file"/><text name="q"/></group>
                         <phrase name="outside_a_section"/></group>
        <phrase name="outside_a_chapter"/>
        </group></group></group></s>)");
    // The "texts" folder itself is mounted, so the resource is called "strings_h", without folder
    // or extension.
    const std::string mount = dir.EnginePath() + "\\texts";
    GetResourceManager()->AddResourceFile(mount);
    cResourceHandle handle;
    handle.AssignXml("strings_h");
    ASSERT_TRUE(handle);
    EXPECT_TRUE(GetTextManager()->Load(handle, "pc"));
    EXPECT_EQ(Text("Hd/s/p"), L"from a file");
    EXPECT_EQ(Text("Hd/s/q"), L"");
    EXPECT_TRUE(log.Contains("Texts \"strings_h\": skipped 3 elements that are neither groups nor phrases"));

    cResourceHandle empty;
    EXPECT_FALSE(GetTextManager()->Load(empty, "pc"));
    // Gives the reference back while the source is still mounted. The handle is empty afterwards,
    // so its destructor has nothing to release.
    ReleaseResourceHandle(&handle);
    GetResourceManager()->RemoveResourceFile(mount);
}

TEST(TextManagerTest, RegistersTheTextResourceType)
{
    // Called for its side effect: getting the manager registers the type that CreateResource needs
    // below.
    GetTextManager();
    cResource* resource = GetResourceManager()->CreateResource("text_resource", "t", cResourceLocation());
    ASSERT_NE(resource, nullptr);
    EXPECT_STREQ(resource->GetTypeName(), "text_resource");
    // The resource was never acquired, so there is no reference to release and the test deletes it
    // directly.
    delete resource;
    EXPECT_EQ(GetResourceManager()->GetTypeForAlias("text_resource"), ""); // no alias
}
