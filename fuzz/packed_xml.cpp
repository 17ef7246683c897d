// Packed XML, as a pack entry of type "xml" holds it.
#include "engine/resources/xml_resource.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/resource_input.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    // The two children share a name, but only the first has an attribute and a value, so the seed
    // holds filled and bare nodes.
    cXmlNode root("root");
    root.AddAttribute("version")->m_value = "2";
    cXmlNode* item = root.AddChild("items\\item");
    item->AddAttribute("id")->m_value = "key";
    item->m_value = "text";
    root.AddChild("items\\item")->AddChild("deeper\\deepest");
    cMemoryStream stream;
    WritePackedXmlNode(stream, root);
    cMemoryStream leaf;
    WritePackedXmlNode(leaf, cXmlNode("leaf"));
    return {{"tree", FuzzBytes(stream)},
            {"leaf", FuzzBytes(leaf)}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cXmlResource resource("fuzz", FuzzMemoryLocation(data, size));
    // Only input that loads is written out again; the result is dropped, not compared with the
    // input.
    if (resource.Load()) {
        cMemoryStream packed;
        resource.ReadData(packed);
    }
    return 0;
}
