// Resource description files: a loose ".resource" file declares resources by name and type, and
// each one loads from its own element (text tables from "chapter", "section" and "phrase").
#include "engine/resources/text_manager.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/resource_input.h"

void FuzzSetUp()
{
    TextManager::GetInstance(); // registers "text_resource"
}

std::vector<cFuzzSeed> FuzzSeeds()
{
    return {
        {"texts.resource",
         "<?xml version=\"1.0\"?>\n<resources>\n"
         "  <resource name=\"menu_texts\" type=\"text_resource\">\n"
         "    <chapter name=\"menu\"><section name=\"main\">\n"
         "      <phrase name=\"start\" text=\"Start &amp; go\"/><phrase text=\"no name\"/>\n"
         "    </section><section/></chapter>\n"
         "    <phrase name=\"loose\" text=\"x\"/><other/>\n"
         "  </resource>\n"
         "  <resource name=\"plain\" type=\"data\"/>\n"
         "  <resource name=\"doc\" type=\"xml\"><a b=\"c\"/></resource>\n"
         "  <resource type=\"text_resource\"/>\n"
         "</resources>\n"},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteFuzzFile("descriptions/fuzz.resource", data, size))
        return 0;
    MountAndLoadAll("descriptions");
    return 0;
}
