// The settings file (<short_name>.xml in the per-user folder), read at start-up.
#include <cstdlib>

#include "engine/core/settings.h"
#include "engine/core/xml.h"
#include "fuzz/fuzz_support.h"

void FuzzSetUp()
{
    setenv("XDG_DATA_HOME", FuzzFolder().c_str(), 1);
}

std::vector<cFuzzSeed> FuzzSeeds()
{
    // The layout Save writes: items under <config><config>.
    cXmlDocument document("config");
    cXmlNode* inner = document.m_root.AddChild("config");
    const char* items[][2] = {{"music_volume", "0.7"}, {"video.width", "1024"}, {"player", "A & B <c> \"d\"\r\n"}};
    for (const auto& item : items) {
        cXmlNode* node = inner->AddChild("item");
        node->AddAttribute("id")->m_value = item[0];
        node->AddAttribute("value")->m_value = item[1];
    }
    return {{"saved.xml", document.ToString()},
            {"partial.xml", "<?xml version=\"1.0\"?><config><config><item id=\"a\" value=\"1\"/>"
                            "<item id=\"b\"/><item value=\"2\"/></config></config>"}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A new run each time, so keys of one input never reach the next.
    StartFuzzRun();
    GetSettings()->SetValue("short_name", "fuzz");
    if (!WriteFuzzFile("Brindle/fuzz/fuzz.xml", data, size))
        return 0;
    GetSettings()->Load();
    // What the seeds' items set.
    for (const char* key : {"music_volume", "video.width", "player", "a"}) {
        std::string value;
        GetSettings()->GetValue(key, value);
        ReportFuzzRead(value.size());
    }
    EndFuzzRun();
    return 0;
}
