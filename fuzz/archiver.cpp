// The archiver's block decode, which pack entries and compressed directories go through. Pack
// mutation cannot reach inside zlib streams; this target starts from valid blocks.
#include "engine/resources/archiver.h"
#include "fuzz/fuzz_support.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    std::vector<cFuzzSeed> seeds;
    const std::string raws[] = {"", "a", std::string(1000, 'x'), "<xml>text text text text</xml>\n"};
    int index = 0;
    for (const std::string& raw : raws) {
        for (int method : {int(cArchiverRegistry::kDefault), int(cArchiverRegistry::kSmallest)}) {
            cMemoryStream source;
            source.Write(raw.data(), uint32_t(raw.size()));
            source.Seek(0, 0);
            cMemoryStream block;
            std::string name;
            GetArchiverRegistry().Compress(source, block, method, name);
            if (name.empty())
                continue; // stored: nothing for the decoder
            seeds.push_back({"block_" + std::to_string(index++), FuzzBytes(block)});
        }
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cMemoryStream block;
    FillFuzzStream(block, data, size);
    cMemoryStream raw;
    GetArchiverRegistry().UncompressInto(block, raw, "Zlib");
    return 0;
}
