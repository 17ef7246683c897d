/*
 * Checks the XML reader, the node tree it builds, the writer, and the ownership of nodes that
 * leave their document. Text goes through StreamOf into cXmlDocument::Load, or straight into
 * Xml::Parse; Dump then turns the tree into one line to compare, and ExpectLinked walks it for
 * broken links. Input that is cut short still loads, and cXmlOpenEnd tells what was left open,
 * while a syntax error fails with a message. The final test holds the reader against a plain
 * byte-at-a-time one on cut and damaged documents.
 */
#include "engine/core/xml.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/stream.h"
#include "tests/support/log_capture.h"
#include "tests/support/xml_plain_reader.h"

namespace {

// name, attributes as ` key=value`, text as ` "text"`, children as ` [a, b]`.
std::string Dump(const cXmlNode& node)
{
    std::string out = node.m_name;
    // Attributes are cXmlNode objects too, chained through m_next just as children are.
    for (const cXmlNode* attribute = node.m_firstAttribute; attribute != nullptr; attribute = attribute->m_next)
        out += " " + attribute->m_name + "=" + attribute->m_value;
    // An empty value prints nothing, so a dump does not tell an element without text from one
    // whose text was trimmed away.
    if (!node.m_value.empty())
        out += " \"" + node.m_value + "\"";
    if (node.m_firstChild != nullptr) {
        out += " [";
        for (const cXmlNode* child = node.m_firstChild; child != nullptr; child = child->m_next)
            out += (child == node.m_firstChild ? "" : ", ") + Dump(*child);
        out += "]";
    }
    return out;
}

cMemoryStream StreamOf(const std::string& text)
{
    cMemoryStream stream;
    // The text is written by its size, so zero bytes inside it reach the reader as well.
    stream.Write(text.data(), static_cast<uint32_t>(text.size()));
    stream.Seek(0, 0);
    return stream;
}

// Every node's parent and sibling links agree with the lists it sits in, and its strings end
// with a 0 byte.
void ExpectLinked(const cXmlNode& node)
{
    EXPECT_EQ(node.m_name.c_str()[node.m_name.size()], '\0') << node.m_name;
    EXPECT_EQ(node.m_value.c_str()[node.m_value.size()], '\0') << node.m_name;
    for (const cXmlNode* list : {node.m_firstChild, node.m_firstAttribute}) {
        // Starts as null, so the first item of each list must have no previous sibling.
        const cXmlNode* previous = nullptr;
        for (const cXmlNode* item = list; item != nullptr; item = item->m_next) {
            // The walk does not descend into attributes, so their string ends are checked here; a
            // child gets the same check at the start of its own call.
            if (list == node.m_firstAttribute) {
                EXPECT_EQ(item->m_name.c_str()[item->m_name.size()], '\0') << item->m_name;
                EXPECT_EQ(item->m_value.c_str()[item->m_value.size()], '\0') << item->m_name;
            }
            EXPECT_EQ(item->m_parent, &node);
            EXPECT_EQ(item->m_previous, previous);
            previous = item;
            if (list == node.m_firstChild)
                ExpectLinked(*item);
        }
    }
}

} // namespace

TEST(Xml, ParsesTheDialect)
{
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    struct Case {
        const char* label;
        std::string input;
        std::string tree;
    };
    // A few rules behind the table. A second top-level element is merged into the root: it
    // replaces the name and adds its attributes and children. A cut drops an attribute whose value
    // is incomplete but keeps the text read so far. &rt; stands for >, while &gt; and &apos; stay
    // as they are. A line break does not end a name, so `<a` and a break followed by a blank gives
    // a name that contains the break.
    const Case cases[] = {
        {"empty", "", ""},
        {"blanks only", " \t\r\n ", ""},
        {"signature and declaration", "\xEF\xBB\xBF" + decl + "<a x=\"1\"><b/></a>", "a x=1 [b]"},
        {"neither", "<a x=\"1\"><b/></a>", "a x=1 [b]"},
        {"comment with blank", "<!-- note --><a><b/></a>", "a [b]"},
        {"comment without blank", "<!--note--><a><b/></a>", "a [b]"},
        {"comment holding >", "<!-- 1 > 0 --><a><b/></a>", "a [b]"},
        {"blanks around =", "<a x = \"1\"\ty=\"2\"></a>", "a x=1 y=2"},
        {"attribute entities", "<a v=\"&lt;&rt;&amp;\" q=\"&quot;\" g=\"&gt;&apos;\" once=\"&amp;lt;\"></a>",
         "a v=<>& q=\" g=&gt;&apos; once=&lt;"},
        {"attribute line breaks", "<a crlf=\"1&#xD;&#xA;2\" lf=\"3&#xA;4\" raw=\"5\n6\"></a>",
         "a crlf=1\n2 lf=3\n4 raw=5\n6"},
        {"text entities", "<a>&#xD;&#xA;x&amp;y&lt;&rt;&gt;&quot;</a>", "a \"&#xD;&#xA;x&y<>&gt;\"\""},
        // The passes run in a fixed order and never rescan what they inserted.
        {"attribute passes in order", "<a v=\"&#xD;&#xD;&#xA;&#xA;\" w=\"&amp;quot;&#xD;&amp;#xA;\"></a>",
         "a v=&#xD;\n\n w=&quot;&#xD;&#xA;"},
        {"text passes in order", "<a>&amp;quot;&lt;&amp;rt;&amp;amp;</a>", "a \"&quot;<&rt;&amp;\""},
        {"text trimmed", "<a>\r\n  hello  world \t\n</a>", "a \"hello  world\""},
        {"quoted bytes are plain", "<a v=\"<b>/=\"></a>", "a v=<b>/="},
        {"name followed by a line break", "<a\n x=\"1\"></a\n>", "a\n x=1"},
        {"second top-level element", "<a x=\"1\"><b/></a><c y=\"2\"><d/></c>", "c x=1 y=2 [b, d]"},
        {"text before a child", "<a> t <b/></a>", "a \"t\" [b]"},
        {"siblings of one name", "<a><b>1</b><b>2</b></a>", "a [b \"1\", b \"2\"]"},
        {"truncated in a tag", "<a><b x=\"1\" y", "a [b x=1]"},
        {"truncated after =", "<a><b x=\"1\" y=", "a [b x=1]"},
        {"truncated in a value", "<a><b x=\"1\" y=\"partial", "a [b x=1]"},
        {"truncated in text", "<a><b><c>some text", "a [b [c \"some text\"]]"},
        {"truncated in a comment", "<a><!-- never closed", "a"},
        {"single quotes are not quotes", "<a x='1'></a>", "a"},
        {"unclosed", "<a><b><c/>", "a [b [c]]"},
        {"one-byte names", "<a><=x=\"1\"/><b <=\"2\"/></a>", "a [= x=1, b <=2]"},
    };
    for (const Case& c : cases) {
        cMemoryStream stream = StreamOf(c.input);
        // The root starts out named "kept", so the empty tree expected for empty input shows that
        // a successful load replaces the name even when there is no element.
        cXmlDocument document("kept");
        EXPECT_TRUE(document.Load(stream)) << c.label << ": " << document.GetLoadError();
        EXPECT_EQ(Dump(document.m_root), c.tree) << c.label;
        ExpectLinked(document.m_root);
    }
}

TEST(Xml, SyntaxErrorsFailWithTheirMessage)
{
    struct Case {
        std::string input;
        std::string error;
    };
    // Text in the wrong place is quoted up to the next blank or tag, so `junk <a/>` reports
    // "junk". A declaration needs its '=' signs like a start tag: in `<?php x?>` the byte found in
    // that place is '>'.
    const Case cases[] = {
        {"junk <a/>", "XmlError::Open tag waiting, but found :junk\n"},
        {"<a><b/>text</a>", "XmlError::Open tag waiting, but found :text\n"},
        {"<a x \"1\"></a>", "Xml::Expected '=' but found \"\n"},
        {"<a x></a>", "Xml::Expected '=' but found >\n"},
        {"<a / x></a>", "Xml::Missed close branch in node a\n"},
        {"<a><b></c></a>", "Xml::Looking for name b but found\n"},
        {"<?php x?><a/>", "Xml::Expected '=' but found >\n"},
    };
    for (const Case& c : cases) {
        cMemoryStream stream = StreamOf(c.input);
        cXmlDocument document("kept");
        // Gives the root a child, so the checks below can show that a failed load removes the old
        // children. The name stays, unlike after a successful load.
        document.m_root.AddChild("old");
        EXPECT_FALSE(document.Load(stream)) << c.input;
        EXPECT_EQ(document.GetLoadError(), c.error) << c.input;
        EXPECT_EQ(document.m_root.m_name, "kept");
        EXPECT_EQ(document.m_root.m_firstChild, nullptr);
    }
    // A close tag before any element fails as well.
    std::string error;
    // Parse returns null on failure and puts the message in the string. The length 5 includes the
    // blank, so the end tag is not the last thing in the data.
    EXPECT_EQ(Xml::Parse("</a> ", 5, &error), nullptr);

    // A document made from a stream stays empty.
    cMemoryStream bad = StreamOf("<a><b/>text</a>");
    // A constructor has no result to return, so the failure shows as a root with neither name nor
    // children.
    cXmlDocument fromStream(bad);
    EXPECT_EQ(Dump(fromStream.m_root), "");
}

TEST(Xml, EveryPrefixAndDamagedCopyEndsTheParse)
{
    const std::string document = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- scene -->\n<scene name=\"a&amp;b\">\n"
                                 "\t<object type=\"mesh\" pos=\"1 2 3\">text&lt;</object>\n\t<empty/>\n</scene>";
    // Nothing is asserted on the result: the loop passes when Parse comes back for each length,
    // from nothing to the whole text, whether it succeeds or fails.
    for (size_t n = 0; n <= document.size(); ++n) {
        std::string error;
        Xml::Parse(document.data(), n, &error);
    }
    // Deterministic damage: bytes replaced by the characters the grammar cares about.
    const char specials[] = "<>/=\"!- \n&";
    // A fixed seed makes the damage the same in each run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::string damaged = document;
        for (int k = 0; k < 3; ++k) {
            seed = seed * 214013u + 2531011u;
            // The low bits of such a generator repeat after short periods, so the place and the
            // character are taken from higher ones. The 1 subtracted leaves out the literal's
            // closing zero.
            damaged[(seed >> 8) % damaged.size()] = specials[(seed >> 20) % (sizeof specials - 1)];
        }
        std::string error;
        std::unique_ptr<cXmlNode> root = Xml::Parse(damaged.data(), damaged.size(), &error);
        // Damage may end in a syntax error, which gives no tree; a tree that does come back must
        // be linked correctly.
        if (root)
            ExpectLinked(*root);
    }
}

TEST(Xml, TheElementsLeftOpenAtTheEndAreTold)
{
    struct Case {
        const char* label;
        std::string input;
        std::string open; // count, innermost name, its line; "" for none
    };
    // An end tag of another name is an error when more data follows, as in `<a><b></c></a>`, but
    // as the very last bytes it is taken for a cut: `<a><b></a>` loads with both elements open. A
    // blank inside or after an end tag does not matter. When a second top-level element renames
    // the root, the name and line told are those of the second one.
    const Case cases[] = {
        {"closed", "<a><b/></a>\n", ""},
        {"end tag as the last bytes", "<a>\n<b/>\n</a>", ""},
        {"end tag with a blank as the last bytes", "<a><b></b></ a>", ""},
        {"self-closing root as the last bytes", "<a x=\"1\"/>", ""},
        {"self-closing root with a blank", "<a x=\"1\" / >", ""},
        {"nothing but a declaration", "<?xml version=\"1.0\"?>", ""},
        {"empty", "", ""},
        {"cut in a child's end tag", "<a>\n  <b>\n  </b", "2 b 2"},
        {"cut before the root's end tag", "<a>\n  <b/>\n", "1 a 1"},
        {"an end tag of another name as the last bytes", "<a><b></a>", "2 b 1"},
        {"cut in a value", "<a>\n<b x=\"1\" y=\"partial", "2 b 2"},
        {"cut in a comment", "<a>\n<b>\n<!-- never closed", "2 b 2"},
        {"child self-closing as the last bytes", "<a>\n<b/>", "1 a 1"},
        {"self-closing root and a line break", "<a/>\n", ""},
        {"the root renamed by a second element", "<a></a>\n<c>\n", "1 c 2"},
    };
    for (const Case& c : cases) {
        cMemoryStream stream = StreamOf(c.input);
        cXmlDocument document;
        ASSERT_TRUE(document.Load(stream)) << c.label;
        const cXmlOpenEnd& open = document.GetOpenAtEnd();
        // Name and line are looked at just when something is open, so the table leaves them out
        // for closed documents.
        const std::string told =
            open.m_count == 0 ? std::string()
                              : std::to_string(open.m_count) + " " + open.m_innermost + " " + std::to_string(open.m_line);
        EXPECT_EQ(told, c.open) << c.label;
    }

    // Every cut from the root's start tag on leaves something open; only the whole text does not.
    const std::string document = "<?xml version=\"1.0\"?>\n<scene name=\"a\">\n\t<object pos=\"1 2\">text</object>"
                                 "\n\t<empty/>\n</scene>";
    // The shortest cut ends in `<scene n`, one byte past the blank that finishes the root's name,
    // so the root has been started in each of these cuts. The text has no line break after its end
    // tag, so cutting a single byte already leaves the root open.
    for (size_t n = document.find("<scene ") + 8; n <= document.size(); ++n) {
        std::unique_ptr<cXmlNode> root;
        cXmlOpenEnd open;
        root = Xml::Parse(document.data(), n, nullptr, nullptr, &open);
        ASSERT_NE(root, nullptr) << n;
        EXPECT_EQ(open.m_count == 0, n == document.size()) << document.substr(0, n);
    }
    // A failed parse tells nothing open, and neither does a document that loads afterwards.
    cXmlDocument reused;
    cMemoryStream cut = StreamOf("<a><b>\n");
    ASSERT_TRUE(reused.Load(cut));
    EXPECT_EQ(reused.GetOpenAtEnd().m_count, 2u);
    // The line break at the end is needed: as the last bytes of the data, the wrong end tag would
    // count as a cut and the load would succeed. The failure must also reset the count of 2 left
    // by the load before.
    cMemoryStream bad = StreamOf("<a></b>\n");
    EXPECT_FALSE(reused.Load(bad));
    EXPECT_EQ(reused.GetOpenAtEnd().m_count, 0u);
}

// Data that made no element loads as an empty document: where it ended is told, and the warning
// names the file, so a settings file or script cut before its first element is not taken for an
// empty one in silence.
TEST(Xml, DataWithoutAnyElementSaysWhereItEnded)
{
    const char* const bom = "\xEF\xBB\xBF";
    struct Case {
        std::string input;
        cXmlOpenEnd::eNoElement where;
        uint32_t line;
        const char* warning; // after "\"f.xml\" is cut short: "
    };
    const Case cases[] = {
        {"", cXmlOpenEnd::kEmpty, 0, "it holds no element, nothing but blanks"},
        {" \r\n\t ", cXmlOpenEnd::kEmpty, 0, "it holds no element, nothing but blanks"},
        {"<?xml version=\"1.0\" enc", cXmlOpenEnd::kInDeclaration, 1,
         "its data ends inside the XML declaration of line 1, with no element"},
        {std::string(bom) + "<?xml", cXmlOpenEnd::kInDeclaration, 1, nullptr},
        {"<?xml version=\"1.0\"?>\n<!-- the game's settings", cXmlOpenEnd::kInComment, 2,
         "its data ends inside a comment of line 2, with no element"},
        {"<!-- a -- b", cXmlOpenEnd::kInComment, 1, nullptr},
        {"<?xml version=\"1.0\"?>\n\n<conf", cXmlOpenEnd::kInFirstTag, 3,
         "its data ends inside its first tag of line 3, with no element"},
        {"<?xml version=\"1.0\"?>\n<", cXmlOpenEnd::kInFirstTag, 2, nullptr},
        {"<?xml version=\"1.0\"?>\n<!-- done -->\n", cXmlOpenEnd::kAfterProlog, 2,
         "its data ends before any element, after the declaration or comment of line 2, with no element"},
        {"<?xml version=\"1.0\"?>", cXmlOpenEnd::kAfterProlog, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        cMemoryStream stream = StreamOf(c.input);
        cXmlDocument document;
        ASSERT_TRUE(document.Load(stream));
        EXPECT_EQ(document.m_root.m_firstChild, nullptr);
        const cXmlOpenEnd& open = document.GetOpenAtEnd();
        EXPECT_EQ(open.m_noElement, c.where);
        EXPECT_EQ(open.m_count, 0u);
        // Data without anything but blanks has no place worth naming, and its warning gives no
        // line.
        if (c.where != cXmlOpenEnd::kEmpty) {
            EXPECT_EQ(open.m_line, c.line);
        }
        // Made after the load, so what it captures comes from WarnIfCutShort, whose result is true
        // when the document was cut.
        cLogCapture log;
        EXPECT_TRUE(WarnIfCutShort(document, "f.xml"));
        if (c.warning != nullptr) {
            // On a mismatch the first captured line is printed, or nothing when no line was
            // logged.
            EXPECT_TRUE(log.Contains("Warning: \"f.xml\" is cut short: " + std::string(c.warning) + "\n"))
                << (log.Lines().empty() ? std::string() : log.Lines().front());
        }
    }
    // A document with an element, whole, says nothing of this.
    for (const char* whole : {"<a/>", "<?xml version=\"1.0\"?>\n<!-- c -->\n<a></a>\n"}) {
        cMemoryStream stream = StreamOf(whole);
        cXmlDocument document;
        ASSERT_TRUE(document.Load(stream));
        EXPECT_EQ(document.GetOpenAtEnd().m_noElement, cXmlOpenEnd::kHasElement) << whole;
        cLogCapture log;
        EXPECT_FALSE(WarnIfCutShort(document, "f.xml")) << whole;
        EXPECT_TRUE(log.Lines().empty()) << whole;
    }
}

TEST(Xml, LongNamesAndValuesCutAtEveryByte)
{
    // Longer than the reader's sixteen-byte steps, with entities on both sides of a step; each
    // cut is parsed from a copy of exactly its size.
    const std::string name = "element_with_a_rather_long_name";
    // The first value has sixteen plain bytes before its first entity region and ends in an
    // entity; the second begins with one and has twenty bytes before the next. This puts decoding
    // in front of, between and behind full steps.
    const std::string document = "<" + name + " first_attribute_name=\"0123456789abcdef &amp; 0123456789&lt;\" b=\"&quot;" +
                                 "0123456789abcdefghij&rt;\">  text of more than sixteen bytes &amp; on \n</" + name + "> ";
    const std::string first = "0123456789abcdef & 0123456789<";
    const std::string second = "\"0123456789abcdefghij>";
    for (size_t n = 0; n <= document.size(); ++n) {
        std::vector<char> exact(document.begin(), document.begin() + static_cast<std::ptrdiff_t>(n));
        // Gives up spare capacity, so that a read past the end leaves the allocation and a memory
        // checker can notice it.
        exact.shrink_to_fit();
        std::string error;
        std::unique_ptr<cXmlNode> root = Xml::Parse(exact.data(), exact.size(), &error);
        // No cut of this document is a syntax error, not even the empty one, so a root is expected
        // at each length.
        ASSERT_TRUE(root) << n << ": " << error;
        // The name appears whole or not at all: a cut inside it leaves the root without a name.
        EXPECT_TRUE(root->m_name.empty() || root->m_name == name) << n;
        // An attribute is kept only with its whole value.
        const cXmlNode* a = root->FindAttribute("first_attribute_name");
        const cXmlNode* b = root->FindAttribute("b");
        if (a != nullptr) {
            EXPECT_EQ(a->m_value, first) << n;
        }
        if (b != nullptr) {
            EXPECT_EQ(b->m_value, second) << n;
        }
        // The attribute b stands behind the first one in the text, so finding it alone would mean
        // that a complete attribute was lost.
        EXPECT_TRUE(b == nullptr || a != nullptr) << n;
        // The two comparisons add up as 0 or 1, so a half-read attribute kept under some other
        // name would make the count differ.
        EXPECT_EQ(root->CountAttributes(), (a != nullptr) + (b != nullptr)) << n;
        ExpectLinked(*root);
        if (n == document.size()) {
            EXPECT_NE(b, nullptr);
            // The blanks in front and the line break behind are trimmed, while the blanks inside
            // the text stay.
            EXPECT_EQ(root->m_value, "text of more than sixteen bytes & on");
        }
    }
}

TEST(Xml, DeepNestingNeitherOverflowsNorLeaks)
{
    std::string deep;
    // With one stack frame per level, a recursive parse or delete could run out of stack at this
    // depth.
    for (int i = 0; i < 200000; ++i)
        deep += "<n>";
    cMemoryStream stream = StreamOf(deep);
    cXmlDocument document;
    ASSERT_TRUE(document.Load(stream));
    int depth = 0;
    for (const cXmlNode* node = &document.m_root; node->m_firstChild != nullptr; node = node->m_firstChild)
        ++depth;
    // The root is the first element, so 200000 elements would give 199999 steps down; the missing
    // last one leaves 199998.
    EXPECT_EQ(depth, 199998) << "the last name is cut by the end of the input";

    // A sibling waits at every level while the levels below it are deleted.
    std::string wide;
    for (int i = 0; i < 5000; ++i)
        wide += "<n>";
    for (int i = 0; i < 5000; ++i)
        wide += "<x/></n>";
    cMemoryStream wideStream = StreamOf(wide + " ");
    // Loading into the same document also deletes the deep tree of the first half.
    ASSERT_TRUE(document.Load(wideStream));
    int nodes = 0;
    // The first child at each level is the nested n, with its x behind it, so following first
    // children passes through all levels and ends at the innermost x.
    for (const cXmlNode* level = &document.m_root; level != nullptr; level = level->m_firstChild)
        nodes += level->CountChildren();
    // Each of the 5000 n elements has an x, and all but the innermost have a nested n: 5000 +
    // 4999.
    EXPECT_EQ(nodes, 2 * 5000 - 1);
    document.m_root.Clear();
}

TEST(Xml, WriterOutputIsExact)
{
    cXmlDocument document("config");
    // The child has the same name as the root, so the path "config\\item" used below starts at
    // this child and not at the root.
    cXmlNode* inner = document.m_root.AddChild("config");
    cXmlNode* first = inner->AddChild("item");
    first->AddAttribute("id")->m_value = "video.width";
    first->AddAttribute("value")->m_value = "1280";
    cXmlNode* second = inner->AddChild("item");
    second->AddAttribute("id")->m_value = "odd";
    // Covers the characters that need escaping in an attribute. The pair of carriage return and
    // line feed is written as two entities, which the reader turns into a single line feed.
    second->AddAttribute("value")->m_value = "x&y\"<>\r\nz";
    // The value is the plain text `t&amp;`, not an escaped ampersand, so the writer has to escape
    // its & once more.
    document.m_root.AddChild("text")->m_value = "t&amp;";
    cXmlNode* mixed = document.m_root.AddChild("mixed");
    // Text together with a child: the text follows the start tag and the child goes on a line of
    // its own. The line break this adds is trimmed when the text is read back.
    mixed->m_value = "m";
    mixed->AddChild("c");
    // Needs the explicit length to hold a zero byte; the writer stops at that byte and leaves out
    // "cd".
    document.m_root.AddChild("cut")->m_value = std::string("ab\0cd", 5);

    const std::string golden = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<config>\n"
                               "\t<config>\n"
                               "\t\t<item id=\"video.width\" value=\"1280\"/>\n"
                               "\t\t<item id=\"odd\" value=\"x&amp;y&quot;&lt;&rt;&#xD;&#xA;z\"/>\n"
                               "\t</config>\n"
                               "\t<text>t&amp;amp;</text>\n"
                               "\t<mixed>m\n"
                               "\t\t<c/>\n"
                               "\t</mixed>\n"
                               "\t<cut>ab</cut>\n"
                               "</config>";
    // The stream already holds other bytes, and the comparison covers the stream as a whole, so
    // leftovers would make it fail.
    cMemoryStream stream = StreamOf("old content that is longer than nothing");
    EXPECT_TRUE(document.Save(stream));
    const std::vector<uint8_t> bytes = stream.ToVector();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), golden);

    // Read back: the attribute's line break survives, text entities decode once.
    stream.Seek(0, 0);
    cXmlDocument again;
    ASSERT_TRUE(again.Load(stream));
    // FindChild gives the first item, the one for the width, so m_next leads to the second with
    // the special characters.
    EXPECT_EQ(GetXmlAttribute(again.m_root.FindChild("config\\item")->m_next, "value"), "x&y\"<>\nz");
    EXPECT_EQ(again.m_root.FindChild("text")->m_value, "t&amp;");
    EXPECT_EQ(again.m_root.FindChild("mixed")->m_value, "m");
}

TEST(XmlNode, PathsFindAndAddChildren)
{
    cXmlNode root("root");
    cXmlNode* a1 = root.AddChild("a");
    cXmlNode* a2 = root.AddChild("a");
    EXPECT_NE(a1, a2);
    EXPECT_EQ(root.CountChildren(), 2);
    // Creates the missing b and a c below it. The second call finds b and uses it again, but adds
    // another c, so the root ends with three children and b with two.
    cXmlNode* deep1 = root.AddChild("b\\c");
    cXmlNode* deep2 = root.AddChild("b\\c");
    EXPECT_EQ(root.CountChildren(), 3);
    EXPECT_EQ(root.FindChild("b")->CountChildren(), 2);
    EXPECT_EQ(root.FindChild("b\\c"), deep1);
    EXPECT_EQ(deep2->m_parent, root.FindChild("b"));
    // An empty path gives the first child, and a separator at the end of a path changes nothing.
    EXPECT_EQ(root.FindChild(""), a1);
    EXPECT_EQ(root.FindChild("a"), a1);
    EXPECT_EQ(root.FindChild("b\\"), root.FindChild("b"));
    EXPECT_EQ(root.FindChild("b\\x"), nullptr);
    EXPECT_EQ(root.FindChild("x\\c"), nullptr);

    // Attributes are not merged by name: both are kept and counted, and a lookup gives the first
    // one.
    cXmlNode* dup1 = a1->AddAttribute("k");
    cXmlNode* dup2 = a1->AddAttribute("k");
    dup1->m_value = "1";
    dup2->m_value = "2";
    EXPECT_EQ(a1->FindAttribute("k"), dup1);
    EXPECT_EQ(a1->CountAttributes(), 2);
    EXPECT_EQ(GetXmlAttribute(a1, "k", "d"), "1");
    EXPECT_EQ(GetXmlAttribute(a1, "none", "d"), "d");
    // The default covers a missing node as well as a missing attribute, so a caller can pass on
    // the result of a failed search.
    EXPECT_EQ(GetXmlAttribute(nullptr, "k", "d"), "d");
    // Two accented letters as UTF-8, five bytes that the wide getter decodes to three characters.
    dup1->m_value = "\xC3\xA9t\xC3\xA9";
    EXPECT_EQ(GetXmlAttributeWide(a1, "k", L"d"), L"\u00e9t\u00e9");
    EXPECT_EQ(GetXmlAttributeWide(a1, "none", L"d"), L"d");

    // A name read with its line break is not found under the bare name.
    cMemoryStream stream = StreamOf("<r><a\n/></r>");
    cXmlDocument document;
    ASSERT_TRUE(document.Load(stream));
    EXPECT_EQ(document.m_root.FindChild("a"), nullptr);
    EXPECT_NE(document.m_root.FindChild("a\n"), nullptr);
}

TEST(Xml, ElementsKeepTheLineOfTheirStartTag)
{
    // Breaks inside values, text and comments count; attributes carry no line. The runs are
    // long enough for the wide scan and short enough for its tail.
    const std::string text = "<?xml version=\"1.0\"?>\n<root>\n  <a v=\"one\ntwo\">text\nmore</a>\n"
                             "<!-- a\ncomment -->\n" + std::string(40, ' ') + "\n\n<b/><c\n/>"
                             "<d>" + std::string(70, 'x') + "\n" + std::string(33, 'y') + "<e/></d>\n"
                             // Entities decoded to line breaks do not count; breaks after text do.
                             "<f v=\"1&#xA;2&#xD;&#xA;3\" w=\"&amp;\n\">t &amp;\n</f>\n<g>t\n</g><h/></root>";
    cMemoryStream stream = StreamOf(text);
    cXmlDocument document;
    ASSERT_TRUE(document.Load(stream));
    const cXmlNode& root = document.m_root;
    EXPECT_EQ(root.m_line, 2u);
    EXPECT_EQ(root.FindChild("a")->m_line, 3u);
    EXPECT_EQ(root.FindChild("a")->m_firstAttribute->m_line, 0u);
    EXPECT_EQ(root.FindChild("b")->m_line, 10u);
    EXPECT_EQ(root.FindChild("c\n")->m_line, 10u);
    EXPECT_EQ(root.FindChild("d")->m_line, 11u);
    EXPECT_EQ(root.FindChild("d\\e")->m_line, 12u);
    EXPECT_EQ(root.FindChild("f")->m_line, 13u);
    // The lone line feed entity and the pair of entities each give one line feed.
    EXPECT_EQ(GetXmlAttribute(root.FindChild("f"), "v"), "1\n2\n3");
    EXPECT_EQ(GetXmlAttribute(root.FindChild("f"), "w"), "&\n");
    EXPECT_EQ(root.FindChild("f")->m_value, "t &");
    EXPECT_EQ(root.FindChild("g")->m_line, 16u);
    EXPECT_EQ(root.FindChild("g")->m_value, "t");
    EXPECT_EQ(root.FindChild("h")->m_line, 17u);

    // Built in code: 0. A swap exchanges the lines with the content.
    cXmlNode built("built");
    EXPECT_EQ(built.AddChild("x")->m_line, 0u);
    cXmlNode* a = root.FindChild("a");
    a->Swap(built);
    EXPECT_EQ(a->m_line, 0u);
    EXPECT_EQ(built.m_line, 3u);
}

TEST(XmlNode, MovingSwappingAndClearingKeepTheLinks)
{
    cXmlNode left("left");
    cXmlNode right("right");
    cXmlNode* moved = left.AddChild("m");
    left.AddChild("stay");
    left.AddAttribute("x")->m_value = "1";
    // Appending a node that already has a parent moves it: it is taken out of the old list first,
    // which the dump of the left tree shows.
    right.AppendChild(moved);
    EXPECT_EQ(Dump(left), "left x=1 [stay]");
    EXPECT_EQ(Dump(right), "right [m]");
    ExpectLinked(left);
    ExpectLinked(right);

    right.m_value = "v";
    // Trades name, text, attributes and children while the two objects stay where they are, so the
    // parent links of the children have to be set to their new owner. ExpectLinked checks that
    // below.
    left.Swap(right);
    EXPECT_EQ(Dump(left), "right \"v\" [m]");
    EXPECT_EQ(Dump(right), "left x=1 [stay]");
    ExpectLinked(left);
    ExpectLinked(right);

    // Clear keeps the name and drops attributes and children. After the swap this object carries
    // the name "left".
    right.Clear();
    EXPECT_EQ(Dump(right), "left");
    EXPECT_EQ(right.CountAttributes(), 0);

    // A load replaces the root's content in place.
    cXmlDocument document;
    cXmlNode* root = &document.m_root;
    cMemoryStream first = StreamOf("<a><b/></a>");
    cMemoryStream second = StreamOf("<c/> ");
    ASSERT_TRUE(document.Load(first));
    ASSERT_TRUE(document.Load(second));
    EXPECT_EQ(root, &document.m_root);
    EXPECT_EQ(Dump(document.m_root), "c");
}

namespace {
// Records the calls as text, so a single comparison shows which handler ran, for which node and in
// what order.
struct cHandlers {
    void OnTexture(cXmlNode* node) { m_seen.push_back("texture:" + GetXmlAttribute(node, "n")); }
    void OnSymbol(cXmlNode* node) { m_seen.push_back("symbol:" + GetXmlAttribute(node, "n")); }
    std::vector<std::string> m_seen;
};
} // namespace

TEST(Xml, DispatchCallsHandlersInDocumentOrder)
{
    cMemoryStream stream = StreamOf("<font><symbol n=\"1\"/><texture n=\"t\"/><other/><empty/><symbol n=\"2\"/></font>");
    cXmlDocument document(stream);
    cHandlers handlers;
    XmlHandlerMap map;
    map["texture"] = MakeCallback(&handlers, &cHandlers::OnTexture);
    map["symbol"] = MakeCallback(&handlers, &cHandlers::OnSymbol);
    // An entry whose callback has no target. Its child is passed over, just like `other`, which
    // has no entry at all.
    map["empty"] = cCallbackHandle<cXmlNode*>();
    // The calls follow the order of the children, not that of the map, so the texture comes
    // between the two symbols.
    DispatchXmlChildren(map, document);
    EXPECT_EQ(handlers.m_seen, (std::vector<std::string>{"symbol:1", "texture:t", "symbol:2"}));
}

TEST(Xml, ParsedNodesOutliveTheirDocumentWhereverTheyGo)
{
    cXmlNode keeper("keeper");
    {
        cMemoryStream stream = StreamOf("<a><b x=\"1\"><c/></b><d/></a>");
        cXmlDocument document(stream);
        // Moves b with everything below it out of the document, which is destroyed at the end of
        // the block; the nodes and their strings must stay valid after that.
        keeper.AppendChild(document.m_root.FindChild("b"));
        keeper.AddChild("made\\here");
    }
    EXPECT_EQ(Dump(keeper), "keeper [b x=1 [c], made [here]]");

    // A parsed tree may be deleted on another thread than the one that parsed it.
    std::unique_ptr<cXmlNode> root = Xml::Parse("<a><b/><c/></a>", 15);
    ASSERT_TRUE(root);
    // The tree is moved into the thread's function, so the new thread is its sole owner. The
    // lambda has to be mutable to reset it.
    std::thread([tree = std::move(root)]() mutable { tree.reset(); }).join();

    // Nodes of two parses and nodes made alone, mixed in one tree, go in one Clear.
    std::unique_ptr<cXmlNode> one = Xml::Parse("<a><b/><c/></a>", 15);
    std::unique_ptr<cXmlNode> two = Xml::Parse("<d><e/></d>", 11);
    ASSERT_TRUE(one && two);
    keeper.AppendChild(one->FindChild("b"));
    keeper.AddChild("alone");
    keeper.AppendChild(two->FindChild("e"));
    keeper.AppendChild(one->FindChild("c"));
    // Both parsed roots go while nodes taken from them are still in the keeper, so what remains of
    // either parse must stay usable until the keeper is cleared.
    one.reset();
    two.reset();
    EXPECT_EQ(Dump(keeper), "keeper [b x=1 [c], made [here], b, alone, e, c]");
    keeper.Clear();
    EXPECT_EQ(Dump(keeper), "keeper");

    // A parsed node deleted on its own goes back to its store, before or after the rest of its
    // parse (the last one frees the store; the sanitizers check both orders).
    struct cDerived : cXmlNode {
        using cXmlNode::cXmlNode;
    };
    for (bool nodeFirst : {true, false}) {
        std::unique_ptr<cXmlNode> three = Xml::Parse("<f><g><h/></g><i/></f>", 23);
        ASSERT_TRUE(three);
        cXmlNode* g = three->FindChild("g");
        keeper.AppendChild(g);
        // Takes g out by hand: the keeper forgets its one child and g forgets its parent. The
        // keeper no longer refers to g, so deleting g directly leaves no dangling link.
        keeper.m_firstChild = nullptr;
        g->m_parent = nullptr;
        // Puts a node made with new, and of a derived type, below a parsed one, so deleting g has
        // to release both kinds in the right way.
        g->AppendChild(new cDerived("derived"));
        EXPECT_EQ(Dump(*g), "g [h, derived]");
        if (nodeFirst) {
            delete g;
            three.reset();
        } else {
            three.reset();
            delete g;
        }
    }
}

TEST(Xml, ParsedStringsSurviveChangesMovesAndTheirDocument)
{
    cXmlNode alone("alone");
    cXmlNode keeper("keeper");
    {
        cMemoryStream stream =
            StreamOf("<a k=\"v&amp;w\" n=\"long value past the small string size\"><b>text&lt;</b><c/><d/></a>");
        cXmlDocument document(stream);
        cXmlNode& root = document.m_root;
        // Strings set in code on parsed nodes, and copied between them.
        root.FindChild("c")->m_value = "set in code, long enough to need its own bytes";
        // Copies a string from one parsed node to another. The value is longer than a small
        // string, so the copy cannot be hidden in the string object itself.
        root.FindChild("c")->m_name = root.FindAttribute("n")->m_value;
        root.FindAttribute("k")->m_value = root.FindChild("b")->m_value;
        EXPECT_EQ(Dump(root), "a k=text< n=long value past the small string size [b \"text<\", long value past the "
                              "small string size \"set in code, long enough to need its own bytes\", d]");
        // A parsed node's name and text move to a node made alone; a parsed node moves out.
        root.FindChild("b")->Swap(alone);
        keeper.AppendChild(root.FindChild("d"));
        ExpectLinked(root);
    }
    EXPECT_EQ(Dump(keeper), "keeper [d]");
    keeper.Clear(); // the last node of the parse: its text goes
    EXPECT_EQ(Dump(alone), "b \"text<\"");
    ExpectLinked(alone);

    // Untouched parses held by the roots of two documents trade places, and either may go first.
    cMemoryStream first = StreamOf("<x a=\"1\"><y/></x>");
    cMemoryStream second = StreamOf("<z b=\"2\"/> ");
    auto one = std::make_unique<cXmlDocument>(first);
    auto two = std::make_unique<cXmlDocument>(second);
    // After this each document holds the tree that the other one parsed, so destroying the first
    // must leave the tree now held by the second intact.
    one->m_root.Swap(two->m_root);
    EXPECT_EQ(Dump(one->m_root), "z b=2");
    EXPECT_EQ(Dump(two->m_root), "x a=1 [y]");
    one.reset();
    EXPECT_EQ(Dump(two->m_root), "x a=1 [y]");
    // Adds a node made in code to the swapped tree, so its deletion meets both kinds of node.
    two->m_root.FindChild("y")->AddChild("added");
    two.reset();

    // A string set in code is the only change: its bytes still go with the document.
    cMemoryStream third = StreamOf("<a><b/></a>");
    cXmlDocument document(third);
    // There is nothing to assert: a buffer that is not released here shows up under a leak
    // checker.
    document.m_root.FindChild("b")->m_value = "set in code, long enough to need its own bytes";
}

TEST(Xml, ValuesAndTextLargerThanTheStoreBlocks)
{
    // One value and one text of megabytes with entities at both ends, among enough small
    // elements to fill several of the store's blocks.
    const std::string middle(3 << 20, 'm');
    std::string document = "<r v=\"&quot;" + middle + "&#xA;\">";
    for (int i = 0; i < 20000; ++i)
        document += "<e i=\"" + std::to_string(i) + "\"/>";
    document += "<t>&amp;" + middle + "&lt;</t></r>";
    std::string error;
    std::unique_ptr<cXmlNode> root = Xml::Parse(document.data(), document.size(), &error);
    ASSERT_TRUE(root) << error;
    EXPECT_EQ(root->FindAttribute("v")->m_value, "\"" + middle + "\n");
    EXPECT_EQ(root->FindChild("t")->m_value, "&" + middle + "<");
    // The 20000 numbered elements and the final t. The sibling before t must therefore carry the
    // number 19999.
    EXPECT_EQ(root->CountChildren(), 20001);
    EXPECT_EQ(GetXmlAttribute(root->FindChild("t")->m_previous, "i"), "19999");
    ExpectLinked(*root);
}

TEST(Xml, ReadsAsThePlainByteAtATimeReading)
{
    // Documents that reach every state and scan: long and short names and values around the
    // reader's sixteen-byte steps, entities at step edges, comments, line breaks in names,
    // blanks of every kind, one-byte names, a second top-level element, errors of every kind.
    const std::string run(37, 'r');
    const std::string documents[] = {
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- scene -->\n<scene name=\"a&amp;b\">\n"
        "\t<object type=\"sprite\" name=\"object_1\" model=\"location_01.g_mesh_7\" visible=\"true\">\n"
        "\t\t<matrix value=\"1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 12.500000\"/>\n"
        "\t\t<text>Hidden item &amp; its hint &lt;7&rt;</text>\n\t\t<child type=\"emitter\"><clip end=\"9\"/></child>\n"
        "\t</object>\n\t<empty/>\n</scene>\n",
        "<a\n x = \"1\"\ty=\"2\"\r\nz\n=\n\"3\"><b\r/><" + run + " " + run + "=\"" + run + "&#xD;&#xA;" + run +
            "\">" + run + "&amp;" + run + "</" + run + "></a\n>",
        "<a><=x=\"1\"/><b <=\"2\"/><!--x--><!---><!-- - -- --><!--\n-->" + std::string(20, '\t') + "<c/></a>"
        "<d e=\"&quot;&lt;&rt;&amp;&#xA;&amp;lt;\">  t  </d>",
        "<a>text<b/>more</a>",
        "<a x></a>",
        "<a / x></a>",
        "<a><b></c></a>",
        "</a> <b/>",
        "<?php x?><a/>",
        "<a x=\"1\"/>",
        "<a><b></b></ a>",
        "<a>\n<b/>\n</a>",
        "<a x/>",
        "<a x='1' y=\"2\"/>",
        std::string("<a\0b c=\"d\0e\">\0</a\0b>", 21),
    };
    // Both readers describe their result as text, so tree and error are compared in one step on a
    // copy of exactly the input's size. A failed ASSERT_EQ leaves just the lambda, so the loops go
    // on with the next input.
    auto expectSame = [](const std::string& input, const std::string& label) {
        std::vector<char> exact(input.begin(), input.end());
        exact.shrink_to_fit();
        ASSERT_EQ(DescribeXmlRead(exact.data(), exact.size()), DescribePlainXmlRead(exact.data(), exact.size()))
            << label << ": " << input;
    };
    const char specials[] = "<>/=\"!- \t\n\r&;x";
    uint32_t seed = 777;
    for (const std::string& document : documents) {
        // Starts with no bytes and ends with the whole document, so the undamaged text is compared
        // too.
        for (size_t n = 0; n <= document.size(); ++n)
            expectSame(document.substr(0, n), "prefix of " + std::to_string(n));
        for (int round = 0; round < 3000; ++round) {
            std::string damaged = document;
            // One to four changes per round, and each works on the result of the one before.
            for (int k = 0; k < 1 + round % 4; ++k) {
                seed = seed * 214013u + 2531011u;
                const size_t at = (seed >> 8) % damaged.size();
                const char special = specials[(seed >> 20) % (sizeof specials - 1)];
                // The top four bits choose between replacing a byte, inserting one and erasing up
                // to three. Insertions and erasures shift the rest of the text, so names and
                // values meet the sixteen-byte steps at changing offsets.
                switch ((seed >> 28) % 3) {
                case 0: damaged[at] = special; break;
                case 1: damaged.insert(at, 1, special); break;
                default: damaged.erase(at, 1 + (seed >> 24) % 3); break;
                }
                // Erasing can empty a short document, and the next change would then take a
                // remainder by a size of zero.
                if (damaged.empty())
                    damaged.push_back('<');
            }
            expectSame(damaged, "damaged");
        }
    }
}
