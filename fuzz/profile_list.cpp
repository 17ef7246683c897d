// profiles.data, in the checksummed layout or the old one, read as the game starts: the list,
// the shared record with its listener blocks, and the selection of the current player.
// Flag bit 0 frames the rest in a valid checksummed block, so mutation reaches the payload.
#include "engine/profiles/profile_manager.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/profile_fixture.h"

std::vector<cFuzzSeed> FuzzSeeds()
{
    StartProfileRun();
    InitProfiles();
    GetProfileManager()->CreateProfile(L"Ann");
    GetProfileManager()->CreateProfile(L"B\u00e9a");
    GetProfileManager()->SelectProfile(L"Ann");
    const std::string file = ReadEngineFile("profiles.data");
    return {
        {"framed", WithFuzzFlags(0, file)},
        {"payload", WithFuzzFlags(1, file.size() > 8 ? file.substr(8) : file)},
        {"old", WithFuzzFlags(0, OldProfileList(L"Ann", 7))},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t flags = TakeFuzzFlags(data, size);
    StartProfileRun();
    WriteEngineFile("profiles.data", std::string(reinterpret_cast<const char*>(data), size), flags & 1);
    InitProfiles();
    EndFuzzRun();
    return 0;
}
