// Packed text tables, as a pack entry of type "text_resource" holds them.
#include "engine/resources/text_resource.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/resource_input.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    TextTable table;
    table["chapter"]["section"]["hello"] = L"Hello";
    // Mixes accented letters, a dash and a surrogate pair, so the seed holds characters of one and
    // of two UTF-16 units.
    table["chapter"]["section"]["accent"] = L"\u00e9t\u00e9 \u2014 \xd83d\xde00";
    table["chapter"]["other"]["empty"] = L"";
    table["second"]["s"]["p"] = L"phrase";
    cMemoryStream stream;
    WritePackedTextTable(stream, table);
    cMemoryStream empty;
    WritePackedTextTable(empty, TextTable());
    return {{"table", FuzzBytes(stream)},
            {"empty", FuzzBytes(empty)}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cTextResource resource("fuzz", FuzzMemoryLocation(data, size));
    // Nothing is checked after the load: the target asserts nothing about the outcome, so only a
    // crash or a sanitizer report counts.
    resource.Load();
    return 0;
}
