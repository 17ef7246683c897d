// A player's ".profile" file, loaded when the player becomes current: the settings, the
// per-player listener blocks and the game's record. Flag bit 0 frames the rest in a valid
// checksummed block; bit 1 starts from an old-layout profiles.data, which reads the file in the
// old layout too.
#include "engine/profiles/profile_manager.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/profile_fixture.h"

namespace {
const std::wstring kPlayer = L"Ann";

// A run whose list names kPlayer as the current player, in the new or the old layout.
void StartWithList(bool oldLayout)
{
    if (!oldLayout) {
        StartProfileRun();
        InitProfiles();
        GetProfileManager()->CreateProfile(kPlayer);
        GetProfileManager()->SelectProfile(kPlayer);
        const std::string list = ReadEngineFile("profiles.data");
        StartProfileRun();
        WriteEngineFile("profiles.data", list, false);
    } else {
        StartProfileRun();
        WriteEngineFile("profiles.data", OldProfileList(kPlayer, 3), false);
    }
}
} // namespace

std::vector<cFuzzSeed> FuzzSeeds()
{
    StartProfileRun();
    InitProfiles();
    GetProfileManager()->CreateProfile(kPlayer);
    GetProfileManager()->SelectProfile(kPlayer);
    auto* profile = static_cast<cFuzzProfile*>(GetProfileManager()->GetCurrentProfile());
    profile->m_score = 1234;
    profile->m_note = L"note \u00e9";
    profile->Save();
    const std::string name = EncodeProfileFileName(kPlayer, true);
    const std::string file = ReadEngineFile(name);
    return {
        {"framed", WithFuzzFlags(0, file)},
        {"payload", WithFuzzFlags(1, file.size() > 8 ? file.substr(8) : file)},
        {"old", WithFuzzFlags(2, std::string("\x05\x00\x00\x00\x01\x00\x00\x00\x41\x00", 10))},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The list is made once per layout and kept, so each input costs one start-up.
    static std::string lists[2];
    const uint8_t flags = TakeFuzzFlags(data, size);
    const bool oldLayout = (flags & 2) != 0;
    if (lists[oldLayout].empty()) {
        StartWithList(oldLayout);
        lists[oldLayout] = ReadEngineFile("profiles.data");
    }
    StartProfileRun();
    WriteEngineFile("profiles.data", lists[oldLayout], false);
    WriteEngineFile(EncodeProfileFileName(kPlayer, true), std::string(reinterpret_cast<const char*>(data), size),
                    flags & 1);
    InitProfiles();
    const auto* profile = static_cast<const cFuzzProfile*>(GetProfileManager()->GetCurrentProfile());
    ReportFuzzRead(profile != nullptr && profile->IsLoaded() ? 1 + profile->m_note.size() : 0);
    EndFuzzRun();
    return 0;
}
