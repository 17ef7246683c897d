// Packed XML, as a pack entry of type "xml" holds it.
#include "engine/resources/xml_resource.h"
#include "fuzz/fuzz_support.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    cXmlNode root("root");
    root.AddAttribute("version")->m_value = "2";
    cXmlNode* item = root.AddChild("items\\item");
    item->AddAttribute("id")->m_value = "key";
    item->m_value = "text";
    root.AddChild("items\\item")->AddChild("deeper\\deepest");
    cMemoryStream stream;
    WritePackedXmlNode(stream, root);
    const auto bytes = stream.ToVector();
    cMemoryStream leaf;
    WritePackedXmlNode(leaf, cXmlNode("leaf"));
    const auto leafBytes = leaf.ToVector();
    return {{"tree", std::string(bytes.begin(), bytes.end())},
            {"leaf", std::string(leafBytes.begin(), leafBytes.end())}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* stream = new cMemoryStream();
    FillFuzzStream(*stream, data, size);
    cXmlResource resource("fuzz", cResourceLocation(cSharedRef<cStream>(stream), std::string(), std::string(), false));
    if (resource.Load()) {
        cMemoryStream packed;
        resource.ReadData(packed);
    }
    return 0;
}
