// "xml" resources, the packed XML form and resource description files.
#include <gtest/gtest.h>

#include "engine/resources/archiver.h"
#include "engine/resources/xml_resource.h"
#include "tests/engine/resources/resource_test_support.h"

namespace {

// A readable picture of a tree: name "value" (attributes in order) [children].
std::string Describe(const cXmlNode& node)
{
    // Line numbers are left out on purpose of the picture, so a parsed tree and its packed copy
    // can compare equal. A lone leaf gives: leaf "" () [].
    std::string out = node.m_name + " \"" + node.m_value + "\" (";
    for (const cXmlNode* a = node.m_firstAttribute; a != nullptr; a = a->m_next)
        out += a->m_name + "=" + a->m_value + ";";
    out += ") [";
    // Each child is followed by a comma, the last one too, so expected strings end in ",]" when
    // there are children.
    for (const cXmlNode* c = node.m_firstChild; c != nullptr; c = c->m_next)
        out += Describe(*c) + ",";
    return out + "]";
}

std::string PackedBytes(const cXmlNode& node)
{
    // The bytes become a std::string so they can be compared with what AppendString and Append32
    // build, embedded zeros included.
    cMemoryStream stream;
    WritePackedXmlNode(stream, node);
    const auto bytes = stream.ToVector();
    return std::string(bytes.begin(), bytes.end());
}

cMemoryStream StreamOf(const std::string& bytes)
{
    cMemoryStream stream;
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Writing leaves the position at the end; without the rewind a reader would find no data.
    stream.Seek(0, 0);
    return stream;
}

const char* const kScript =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<scenario name=\"hall\" zeta=\"1\" alpha=\"2\">\n"
    "  <thread id=\"main\">first text\n"
    "    <click object=\"door\" note=\"one&#xA;two\"/>\n"
    "    <say text=\"a &lt; b &amp; c\">spoken</say>\n"
    "  </thread>\n"
    "  <thread id=\"side\"/>\n"
    "</scenario>\n";

// Remembers the element it was loaded from.
class cDescribedResource : public cResource {
public:
    using cResource::cResource;
    bool Load() override
    {
        // Counting the calls lets a test prove that a described resource is filled through
        // LoadFromNode alone.
        ++loads;
        return true;
    }
    bool Unload() override
    {
        // The picture goes with the last reference, so tests must compare it before they release
        // the resource.
        fromNode.clear();
        return true;
    }
    // Keeps a string instead of a pointer, so the comparison does not depend on how long the
    // parsed element lives.
    void LoadFromNode(cXmlNode& element) override { fromNode = Describe(element); }
    const char* GetTypeName() override { return "described_kind"; }
    static cResource* Create(const std::string& name, const cResourceLocation& location)
    {
        return new cDescribedResource(name, location);
    }
    std::string fromNode;
    int loads = 0;
};

class XmlResourceTest : public ResourceTest {
protected:
    void SetUp() override
    {
        ResourceTest::SetUp();
        // The type has to be known before a test mounts files that name it, and the base SetUp has
        // to run first.
        GetResourceManager()->RegisterType("described_kind", cDescribedResource::Create);
    }
};

TEST_F(XmlResourceTest, ManagerRegistersXml)
{
    EXPECT_EQ(GetResourceManager()->GetTypeForAlias("xml"), "xml");
    // CreateResource hands over a bare object that the caller owns, hence the unique_ptr; nothing
    // is loaded, so the checks below see the initial state.
    std::unique_ptr<cResource> resource(GetResourceManager()->CreateResource("xml", "doc", cResourceLocation()));
    EXPECT_STREQ(resource->GetTypeName(), "xml");
    EXPECT_FALSE(resource->CanWriteUnloaded());
    EXPECT_TRUE(resource->IsCompressible());
    EXPECT_EQ(static_cast<cXmlResource*>(resource.get())->GetDocument().m_root.m_name, "default");
    EXPECT_EQ(FindXmlResource(""), nullptr);
}

TEST_F(XmlResourceTest, LooseXmlLoadsAsTextAndUnloadClears)
{
    // The mixed-case file name and extension are looked up as "hall_script" below, so the match
    // must not depend on the case in the file system.
    m_dir.WriteFile("data/Hall_Script.XML", kScript);
    Mount(EnginePath("data"));
    cXmlResource* script = FindXmlResource("hall_script");
    ASSERT_NE(script, nullptr);
    // The reference stays usable after the release because the resource object outlives its last
    // reference; only its content is dropped, as the final two checks show.
    const cXmlNode& root = script->GetDocument().m_root;
    EXPECT_EQ(root.m_name, "scenario");
    // The backslash separates steps of the path: first the child "thread", then "click" inside it.
    EXPECT_EQ(GetXmlAttribute(root.FindChild("thread\\click"), "note"), "one\ntwo");
    EXPECT_EQ(ReleaseResource(script), 0);
    EXPECT_EQ(root.m_firstChild, nullptr);
    EXPECT_EQ(root.m_firstAttribute, nullptr);
}

// A syntax error is no success: the load fails with an error line naming the file and the line
// the parser stopped on, and holders find an empty document.
TEST_F(XmlResourceTest, MalformedXmlLoadsEmptyAndSaysWhere)
{
    m_dir.WriteFile("data/broken.xml", "<a>\n  <b>\n  </c>\n</a>");
    m_dir.WriteFile("data/fine.xml", "<a>\n  <b/>\n</a>");
    Mount(EnginePath("data"));
    cXmlResource* broken = FindXmlResource("broken");
    ASSERT_NE(broken, nullptr);
    // A failed load still gives the holder a counted resource, so it must be released like any
    // other.
    EXPECT_EQ(broken->GetRefCount(), 1);
    EXPECT_EQ(broken->GetDocument().m_root.m_firstChild, nullptr);
    EXPECT_EQ(broken->GetDocument().GetLoadErrorLine(), 3u);
    // Counted before the explicit Load below, which tries the same file again and could add to the
    // log.
    EXPECT_EQ(m_log.Count("broken.xml\" does not parse (line 3): Xml::Looking for name b but found"), 1u);
    EXPECT_FALSE(broken->Load());
    ReleaseResource(broken);

    cXmlResource* fine = FindXmlResource("fine");
    ASSERT_NE(fine, nullptr);
    EXPECT_TRUE(fine->Load());
    EXPECT_NE(fine->GetDocument().m_root.FindChild("b"), nullptr);
    // An error line of 0 stands for a document that parsed.
    EXPECT_EQ(fine->GetDocument().GetLoadErrorLine(), 0u);
    EXPECT_EQ(m_log.Count("fine.xml"), 0u);
    ReleaseResource(fine);
}

// A file cut before its first element, or emptied, loads as an empty document as the parser
// takes it, with a warning that names the file.
TEST_F(XmlResourceTest, AFileWithoutAnyElementIsWarnedOfByName)
{
    m_dir.WriteFile("data/effects_desc.xml", "");
    m_dir.WriteFile("data/location_1_1.xml", "<?xml version=\"1.0\" encoding=");
    m_dir.WriteFile("data/guide.xml", "<?xml version=\"1.0\"?>\n<!-- the rooms of");
    Mount(EnginePath("data"));
    const struct {
        const char* name;
        const char* said;
    } cases[] = {
        {"effects_desc", "effects_desc.xml\" is cut short: it holds no element"},
        {"location_1_1", "location_1_1.xml\" is cut short: its data ends inside the XML declaration of line 1"},
        {"guide", "guide.xml\" is cut short: its data ends inside a comment of line 2"},
    };
    for (const auto& c : cases) {
        cXmlResource* resource = FindXmlResource(c.name);
        // The lookup succeeds even without any element; what tells the holder is the empty root,
        // and what tells the reader of the log is the single warning.
        ASSERT_NE(resource, nullptr) << c.name;
        EXPECT_EQ(resource->GetDocument().m_root.m_firstChild, nullptr);
        EXPECT_EQ(m_log.Count(c.said), 1u) << c.name;
        ReleaseResource(resource);
    }
}

TEST_F(XmlResourceTest, PackedXmlRoundTripsThroughAPack)
{
    m_dir.WriteFile("data/hall.xml", kScript);
    Mount(EnginePath("data"));
    cXmlResource* loose = FindXmlResource("hall");
    ASSERT_NE(loose, nullptr);
    // Kept as a string because the release below empties the loose document, and both passes of
    // the loop compare against it.
    const std::string expected = Describe(loose->GetDocument().m_root);
    EXPECT_EQ(loose->GetDocument().m_root.FindChild("thread\\click")->m_line, 4u);
    ReleaseResource(loose);

    for (int method : {cArchiverRegistry::kDefault, cArchiverRegistry::kStored}) {
        SCOPED_TRACE(method);
        // The pack is built in memory and then written out as a file, since mounting goes by path.
        cMemoryStream pack;
        ASSERT_TRUE(GetResourceManager()->BuildResourceFile(EnginePath("data"), pack, method));
        // The writer loaded the document for its packed form and unloaded it again.
        EXPECT_EQ(loose->GetRefCount(), 0);
        const auto bytes = pack.ToVector();
        WriteFileBytes(SystemPath("xml.pak"), std::string(bytes.begin(), bytes.end()));
        Mount(EnginePath("xml.pak"));
        cXmlResource* packed = FindXmlResource("hall");
        ASSERT_NE(packed, nullptr);
        // The folder stays mounted, so this makes sure the lookup reached the pack's resource and
        // not the loose one of the same name.
        EXPECT_NE(packed, loose);
        EXPECT_TRUE(packed->GetLocation().GetPath().empty());
        EXPECT_EQ(Describe(packed->GetDocument().m_root), expected);
        // Lines are not part of the packed form: a packed document has none.
        EXPECT_EQ(packed->GetDocument().m_root.FindChild("thread\\click")->m_line, 0u);
        ReleaseResource(packed);
        // Taking the pack out again lets the next method start from the folder alone and rewrite
        // the same file.
        GetResourceManager()->RemoveResourceFile(EnginePath("xml.pak"));
    }
    // Comparing two pictures would also pass if both lacked the same content, so this checks that
    // the loose one really held the attributes in file order and the decoded line feed.
    EXPECT_NE(expected.find("click \"\" (object=door;note=one\ntwo;)"), std::string::npos) << expected;
}

TEST_F(XmlResourceTest, PackedFormFollowsTheTable)
{
    cXmlNode leaf("leaf");
    std::string expected;
    AppendString(expected, "leaf");
    AppendString(expected, "");
    // Attribute count and child count are written even when zero, so a leaf named "leaf" takes 20
    // bytes: 4 + 4 for the name, 4 for the empty value and 4 for each count.
    Append32(expected, 0);
    Append32(expected, 0);
    EXPECT_EQ(PackedBytes(leaf), expected);

    cXmlNode root("root");
    root.m_value = "text";
    // "note" is added before "id" and must be written first: the form keeps the order of
    // insertion.
    root.AddAttribute("note")->m_value = "a\nb";
    root.AddAttribute("id")->m_value = "7";
    root.AddChild("first");
    root.AddChild("second")->AddChild("inner");
    expected.clear();
    AppendString(expected, "root");
    AppendString(expected, "text");
    Append32(expected, 2);
    AppendString(expected, "note");
    AppendString(expected, "a\nb"); // the line feed stays one byte
    AppendString(expected, "id");
    AppendString(expected, "7");
    Append32(expected, 2);
    for (const char* name : {"first", "second"}) {
        AppendString(expected, name);
        AppendString(expected, "");
        Append32(expected, 0);
        // Only "second" announces a child. Children follow their parent depth first, and since
        // "second" is the last one, the bytes of "inner" can simply be appended after the loop.
        Append32(expected, std::string(name) == "second" ? 1 : 0);
    }
    AppendString(expected, "inner");
    AppendString(expected, "");
    Append32(expected, 0);
    Append32(expected, 0);
    EXPECT_EQ(PackedBytes(root), expected);

    cMemoryStream stream = StreamOf(expected);
    cXmlNode read;
    EXPECT_TRUE(ReadPackedXmlNode(stream, read));
    EXPECT_EQ(Describe(read), Describe(root));
    // Parent links are not in the bytes and Describe does not show them, so the reader's
    // rebuilding of them needs its own check.
    EXPECT_EQ(read.FindChild("second\\inner")->m_parent, read.FindChild("second"));
}

TEST_F(XmlResourceTest, ByteSwapWritesCountsAndLengthsBigEndian)
{
    cXmlNode root("ab");
    root.AddAttribute("k")->m_value = "v";
    // The switch is global, so it is turned back off right after the write, before any check can
    // fail and before other tests use streams.
    SetByteSwap(true);
    const std::string bytes = PackedBytes(root);
    SetByteSwap(false);
    // Offsets follow the form: name length at 0, "ab" at 4, value length at 6, attribute count at
    // 10, attribute name length at 14 and "k" at 18. Only the numbers are swapped, not the
    // characters.
    EXPECT_EQ(Get32BigEndian(bytes, 0), 2u);
    EXPECT_EQ(bytes.substr(4, 2), "ab");
    EXPECT_EQ(Get32BigEndian(bytes, 6), 0u);
    EXPECT_EQ(Get32BigEndian(bytes, 10), 1u);
    EXPECT_EQ(Get32BigEndian(bytes, 14), 1u);
    EXPECT_EQ(bytes.substr(18, 1), "k");
}

TEST_F(XmlResourceTest, DamagedPackedFormsStopAtTheirEnd)
{
    // A valid 51-byte document that the cases below damage in one place each; it is also packed
    // unchanged as the entry that must survive.
    std::string good;
    AppendString(good, "root");
    AppendString(good, "");
    Append32(good, 1);
    AppendString(good, "a");
    AppendString(good, "b");
    Append32(good, 1);
    AppendString(good, "child");
    AppendString(good, "");
    Append32(good, 0);
    Append32(good, 0);

    std::string tooManyAttributes = good;
    // The attribute count sits at 12, after "root" (4 + 4 bytes) and the empty value (4 bytes).
    Put32(tooManyAttributes, 12, 0x7FFFFFFF);
    std::string tooManyChildren = good;
    // From the attribute count, skip its 4 bytes and the pair "a", "b" of 5 bytes each to reach
    // the child count at 26. It then promises 1000 children where 21 bytes remain.
    Put32(tooManyChildren, 12 + 4 + 10, 1000);
    std::string longName = good;
    Put32(longName, 0, 0xFFFFFFF0u);
    // A chain of single children far deeper than any document.
    std::string deep;
    // Each level announces exactly one child and the leaf after the loop closes the chain, so the
    // bytes are complete and only the depth limit can refuse them.
    for (uint32_t i = 0; i < kMaxPackedXmlDepth + 10; ++i) {
        AppendString(deep, "n");
        AppendString(deep, "");
        Append32(deep, 0);
        Append32(deep, 1);
    }
    AppendString(deep, "n");
    AppendString(deep, "");
    Append32(deep, 0);
    Append32(deep, 0);

    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"cut inside the name", good.substr(0, 6)},
        {"cut inside the child", good.substr(0, good.size() - 3)},
        {"more attributes than bytes", tooManyAttributes},
        {"more children than bytes", tooManyChildren},
        {"name longer than the data", longName},
        {"nested too deep", deep},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        cMemoryStream stream = StreamOf(bytes);
        cXmlNode node;
        EXPECT_FALSE(ReadPackedXmlNode(stream, node));
    }

    // In a pack, the damaged document loads empty and the others of the pack still load.
    cHandPack pack;
    pack.types = {"xml"};
    pack.names = {"bad", "good"};
    // The second number of each entry picks its name, so "bad" gets the impossible child count and
    // "good" the undamaged bytes.
    pack.entries = {{0, 0, 0, tooManyChildren}, {0, 1, 0, good}};
    WriteFileBytes(SystemPath("docs.pak"), pack.Build());
    Mount(EnginePath("docs.pak"));
    cXmlResource* bad = FindXmlResource("bad");
    ASSERT_NE(bad, nullptr);
    // The entry does contain one whole child, yet a failed read leaves none of it in the document.
    EXPECT_EQ(bad->GetDocument().m_root.m_firstChild, nullptr);
    EXPECT_TRUE(m_log.Contains("damaged packed XML"));
    ReleaseResource(bad);
    cXmlResource* fine = FindXmlResource("good");
    ASSERT_NE(fine, nullptr);
    EXPECT_EQ(Describe(fine->GetDocument().m_root), "root \"\" (a=b;) [child \"\" () [],]");
    ReleaseResource(fine);
}

TEST_F(XmlResourceTest, LaterMountOfTheSameXmlNameWins)
{
    m_dir.WriteFile("first/config.xml", "<config from=\"first\"/>");
    m_dir.WriteFile("second/config.xml", "<config from=\"second\"/>");
    Mount(EnginePath("first"));
    Mount(EnginePath("second"));
    char line[160];
    // The log pads the type to 15 characters, so "xml" is preceded by 12 spaces; formatting it the
    // same way avoids counting them by hand.
    std::snprintf(line, sizeof line, "Warning: Duplicated: %15s  \"%s\"", "xml", "config");
    EXPECT_TRUE(m_log.Contains(line));
    cResourceHandle handle;
    handle.AssignXml("config");
    ASSERT_TRUE(handle);
    // Both files give the name "config", and the handle must resolve to the folder mounted last.
    EXPECT_EQ(GetXmlAttribute(&static_cast<cXmlResource*>(handle.Get())->GetDocument().m_root, "from"), "second");
}

// ---- description files -----------------------------------------------------------------------

TEST_F(XmlResourceTest, DescriptionFileAddsDescribedResourcesInsteadOfItself)
{
    // The <note> carries the name "big" and stands before the resource that declares it, which
    // sets up the lookup by name at the end of the test.
    m_dir.WriteFile("data/fonts.resource",
                    "<resources>\n"
                    "  <resource name=\"small\" type=\"described_kind\" size=\"12\"/>\n"
                    "  <note name=\"big\" text=\"not a resource\"/>\n"
                    "  <resource name=\"big\" type=\"described_kind\" size=\"30\"/>\n"
                    "</resources>\n");
    // Entering the folder and reading the path back gives the full form in which locations are
    // stored, whatever the test directory is. The earlier directory is restored before mounting.
    PushCurrentDir(EnginePath("data"));
    const std::string expectedPath = GetCurrentDir() + "\\fonts.resource";
    PopCurrentDir();
    Mount(EnginePath("data"));

    // A file that declares resources is not itself registered as data; only the resources it names
    // can be found.
    EXPECT_EQ(GetDataResourceRegistry().Find("fonts"), nullptr);
    cResource* small = GetBaseResourceRegistry().Find("small");
    ASSERT_NE(small, nullptr);
    auto* described = dynamic_cast<cDescribedResource*>(small);
    ASSERT_NE(described, nullptr);
    EXPECT_TRUE(small->GetLocation().IsDescribed());
    EXPECT_EQ(small->GetLocation().GetPath(), expectedPath);
    // The element itself reaches LoadFromNode, and Load is not called.
    EXPECT_EQ(described->fromNode, "resource \"\" (name=small;type=described_kind;size=12;) []");
    EXPECT_EQ(described->loads, 0);
    ReleaseResource(small);

    // The walk takes the first child carrying the name, whatever its element name.
    cResource* big = GetBaseResourceRegistry().Find("big");
    ASSERT_NE(big, nullptr);
    // The class comes from the <resource> element that declared "big", while the content comes
    // from the <note> found first under that name.
    EXPECT_EQ(static_cast<cDescribedResource*>(big)->fromNode, "note \"\" (name=big;text=not a resource;) []");
    ReleaseResource(big);
}

TEST_F(XmlResourceTest, OnlyResourceElementsDeclare)
{
    // Both elements have a name and a known type, so only the element name can decide which one is
    // declared.
    m_dir.WriteFile("data/one.resource",
                    "<resources><resource name=\"declared\" type=\"xml\"/><other name=\"ignored\" type=\"xml\"/>"
                    "</resources>");
    Mount(EnginePath("data"));
    cXmlResource* declared = FindXmlResource("declared");
    ASSERT_NE(declared, nullptr);
    // "xml" has no LoadFromNode: a described document stays empty.
    EXPECT_EQ(declared->GetDocument().m_root.m_firstChild, nullptr);
    ReleaseResource(declared);
    EXPECT_EQ(FindXmlResource("ignored"), nullptr);
    EXPECT_EQ(GetDataResourceRegistry().Find("one"), nullptr);
}

TEST_F(XmlResourceTest, DescribedResourcesPackAndReadBack)
{
    m_dir.WriteFile("data/kinds.resource", "<resources><resource name=\"packed_kind\" type=\"described_kind\"/></resources>");
    // Has no resource elements, unlike the first file, so the two take different ways into the
    // pack.
    m_dir.WriteFile("data/empty.resource", "<resources/>");
    Mount(EnginePath("data"));
    cMemoryStream pack;
    ASSERT_TRUE(GetResourceManager()->BuildResourceFile(EnginePath("data"), pack, cArchiverRegistry::kDefault));
    const auto bytes = pack.ToVector();
    WriteFileBytes(SystemPath("kinds.pak"), std::string(bytes.begin(), bytes.end()));
    // With the folder gone, whatever is found below can only come from the pack.
    GetResourceManager()->RemoveResourceFile(EnginePath("data"));
    Mount(EnginePath("kinds.pak"));
    cResource* kind = GetBaseResourceRegistry().Find("packed_kind");
    ASSERT_NE(kind, nullptr);
    EXPECT_STREQ(kind->GetTypeName(), "described_kind");
    // Once packed, the resource is read from its own entry and no longer from an element of a
    // description file.
    EXPECT_FALSE(kind->GetLocation().IsDescribed());
    ReleaseResource(kind);
    // A description file that declares nothing travels as data.
    EXPECT_EQ(FoundBytes(GetDataResourceRegistry(), "empty"), "<resources/>");
}

} // namespace
