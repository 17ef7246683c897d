// saveslots.data in the save-slot folder, read when save slots are on.
#include "engine/core/files.h"
#include "engine/core/stream.h"
#include "engine/profiles/profile_host.h"
#include "engine/profiles/profile_manager.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/profile_fixture.h"

namespace {

// The manager takes up save slots only in cheat mode.
class cCheatHost : public cProfileHost {
public:
    bool IsCheatEnabled() override { return true; }
};

} // namespace

void FuzzSetUp()
{
    StartProfileRun();
    static cCheatHost host;
    SetProfileHost(&host);
    // The save-slot folder lies below the current folder when the manager first asks for it.
    PushCurrentDir(FuzzEngineFolder());
    InitProfiles();
}

std::vector<cFuzzSeed> FuzzSeeds()
{
    std::vector<cFuzzSeed> seeds;
    for (const std::vector<std::wstring>& names :
         {std::vector<std::wstring>{}, std::vector<std::wstring>{L"slot one", L"\u00e9t\u00e9"}}) {
        cMemoryStream list;
        WriteUInt32Swapped(list, cProfileManager::kMagic);
        WriteUInt32Swapped(list, cProfileManager::kFormatVersion);
        WriteUInt32Swapped(list, kFuzzGameProfileVersion);
        WriteUInt32Swapped(list, uint32_t(names.size()));
        for (const std::wstring& name : names)
            cStream::WriteWideString(list, name);
        seeds.push_back({"slots_" + std::to_string(names.size()), FuzzBytes(list)});
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteFuzzFile("SaveSlots/saveslots.data", data, size))
        return 0;
    // A refused list leaves the names of the one before: only an accepted one counts.
    std::vector<std::wstring> names;
    if (GetProfileManager()->LoadSaveSlots())
        GetProfileManager()->GetSaveSlotNames(names);
    ReportFuzzRead(names.size());
    return 0;
}
