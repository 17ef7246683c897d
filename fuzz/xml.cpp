// XML text: loose XML resources and the settings file go through cXmlDocument::Load.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/xml_plain_reader.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    cXmlDocument document("settings");
    cXmlNode* child = document.m_root.AddChild("value");
    child->AddAttribute("key")->m_value = "music_volume";
    child->AddAttribute("text")->m_value = "0.7 & <less> \"quoted\"\r\n";
    child->AddChild("empty");
    cXmlNode* text = document.m_root.AddChild("text");
    text->m_value = "line one\nline two &amp; more";
    return {
        {"written.xml", document.ToString()},
        {"entities.xml", "<?xml version=\"1.0\"?>\n<!-- note -->\n<a b='1' c=\"&lt;&gt;&amp;&quot;&apos;&#65;&#x42;\">"
                         "text<![CDATA[raw <x>]]><b/><c d=\"2\">more</c></a>"},
        {"nested.xml", "<r><s><t><u v=\"w\"/></t></s></r>"},
        {"cut.xml", "<r>\n<s a=\"1\">text</s>\n<t b=\"2"},
    };
}

namespace {

// Every string of the tree ends with a 0 byte (the reader writes it into its copy of the text).
void CheckEnds(const cXmlNode& element)
{
    std::vector<const cXmlNode*> pending{&element};
    while (!pending.empty()) {
        const cXmlNode* node = pending.back();
        pending.pop_back();
        for (const cXmlNode* attribute = node->m_firstAttribute; attribute != nullptr; attribute = attribute->m_next)
            if (attribute->m_name.c_str()[attribute->m_name.size()] != 0 ||
                attribute->m_value.c_str()[attribute->m_value.size()] != 0)
                std::abort();
        if (node->m_name.c_str()[node->m_name.size()] != 0 || node->m_value.c_str()[node->m_value.size()] != 0)
            std::abort();
        for (const cXmlNode* child = node->m_firstChild; child != nullptr; child = child->m_next)
            pending.push_back(child);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The fast reader comes to what the plain byte-at-a-time reading does: tree, lines, the
    // elements left open, or the same failure.
    const char* text = reinterpret_cast<const char*>(data);
    if (DescribeXmlRead(text, size) != DescribePlainXmlRead(text, size))
        std::abort();
    cMemoryStream stream;
    FillFuzzStream(stream, data, size);
    const size_t lines = 1 + static_cast<size_t>(std::count(data, data + size, '\n'));
    cXmlDocument document;
    if (document.Load(stream)) {
        CheckEnds(document.m_root);
        // An element left open at the end starts on a line of the text.
        const cXmlOpenEnd& open = document.GetOpenAtEnd();
        if (open.m_count > 0 && (open.m_line < 1 || open.m_line > lines))
            std::abort();
        // What was parsed must write out again, also once its first element has left the
        // document and the rest of the document is gone.
        (void)document.ToString();
        cXmlNode keeper("keeper");
        keeper.AppendChild(document.m_root.m_firstChild);
        document.m_root.Clear();
        CheckEnds(keeper);
        std::string out;
        keeper.Write(out, std::string());
        return 0;
    }
    // The line a failed parse stopped on lies within the text, and nothing is told open.
    if (document.GetOpenAtEnd().m_count != 0)
        std::abort();
    if (document.GetLoadErrorLine() < 1 || document.GetLoadErrorLine() > lines)
        std::abort();
    return 0;
}
