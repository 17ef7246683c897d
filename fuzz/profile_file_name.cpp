// A player file's name, read back into the player's name when the list is rebuilt from the files
// beside it: a name that decodes must encode to the same file name.
#include <cstdlib>
#include <string>

#include "engine/profiles/profile_manager.h"
#include "fuzz/fuzz_support.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    return {
        {"ascii", EncodeProfileFileName(L"Anna 100 {x}", false)},
        {"accents", EncodeProfileFileName(L"\u00E9t\u00E9 \u20AC", false)},
        {"ambiguous", "-17-1281"},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string stem(reinterpret_cast<const char*>(data), size);
    std::wstring name;
    if (DecodeProfileFileName(stem, name) && EncodeProfileFileName(name, false) != stem)
        std::abort();
    return 0;
}
