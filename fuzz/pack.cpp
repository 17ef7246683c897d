// Pack files: the header, the directory (through the archiver when it is compressed) and the
// entry table, then every entry's block through the archiver as its resource loads.
#include "engine/resources/resource.h"
#include "engine/resources/resource_file.h"
#include "engine/resources/text_manager.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/resource_input.h"

void FuzzSetUp()
{
    TextManager::GetInstance(); // registers "text_resource"
}

std::vector<cFuzzSeed> FuzzSeeds()
{
    const std::string xml = "<root a=\"1\"><child b=\"two\">text</child><child/></root>";
    const std::string data(300, 'd');
    WriteFuzzFile("seed/scene.xml", reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
    WriteFuzzFile("seed/sub/blob.dat", reinterpret_cast<const uint8_t*>(data.data()), data.size());
    WriteFuzzFile("seed/empty.txt", nullptr, 0);
    cResourceFile folder(FuzzEngineFolder() + "\\seed");
    std::vector<cFuzzSeed> seeds;
    const char* names[] = {"zlib.pak", "smallest.pak", "stored.pak"};
    for (int method = 0; method < 3; ++method) {
        cMemoryStream pack;
        folder.WritePack(pack, method);
        seeds.push_back({names[method], FuzzBytes(pack)});
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteFuzzFile("input.pak", data, size))
        return 0;
    MountAndLoadAll("input.pak");
    return 0;
}
