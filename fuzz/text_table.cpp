// Packed text tables, as a pack entry of type "text_resource" holds them.
#include "engine/resources/text_resource.h"
#include "fuzz/fuzz_support.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    TextTable table;
    table["chapter"]["section"]["hello"] = L"Hello";
    table["chapter"]["section"]["accent"] = L"\u00e9t\u00e9 \u2014 \xd83d\xde00";
    table["chapter"]["other"]["empty"] = L"";
    table["second"]["s"]["p"] = L"phrase";
    cMemoryStream stream;
    WritePackedTextTable(stream, table);
    const auto bytes = stream.ToVector();
    cMemoryStream empty;
    WritePackedTextTable(empty, TextTable());
    const auto emptyBytes = empty.ToVector();
    return {{"table", std::string(bytes.begin(), bytes.end())},
            {"empty", std::string(emptyBytes.begin(), emptyBytes.end())}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* stream = new cMemoryStream();
    FillFuzzStream(*stream, data, size);
    cTextResource resource("fuzz", cResourceLocation(cSharedRef<cStream>(stream), std::string(), std::string(), false));
    resource.Load();
    return 0;
}
