// XML text: loose XML resources and the settings file go through cXmlDocument::Load.
#include <algorithm>
#include <cstdlib>

#include "engine/core/stream.h"
#include "engine/core/xml.h"
#include "fuzz/fuzz_support.h"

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
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cMemoryStream stream;
    FillFuzzStream(stream, data, size);
    cXmlDocument document;
    if (document.Load(stream)) {
        // What was parsed must write out again.
        (void)document.ToString();
        return 0;
    }
    // The line a failed parse stopped on lies within the text.
    const size_t lines = 1 + static_cast<size_t>(std::count(data, data + size, '\n'));
    if (document.GetLoadErrorLine() < 1 || document.GetLoadErrorLine() > lines)
        std::abort();
    return 0;
}
