// profiles.data, in the checksummed layout or the old one, read as the game starts: the list,
// the game's high-score table as its shared record with the listener blocks, and the selection
// of the current player. Flag bit 0 frames the rest in a valid checksummed block, so mutation
// reaches the payload.
#include "engine/core/stream.h"
#include "engine/profiles/profile_manager.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/profile_fixture.h"
#include "game/menus/high_scores.h"

namespace {

void InitWithHighScores()
{
    GetProfileManager()->Init([] { return new cFuzzProfile(); }, GetHighScores(), kFuzzGameProfileVersion,
                              kFuzzRecordVersion);
}

// The old layout (unframed): magic, game version, the table's block without its reserved word,
// the names and the current name.
std::string OldList(const std::wstring& name)
{
    cMemoryStream list;
    WriteUInt32Swapped(list, cProfileManager::kMagic);
    WriteUInt32Swapped(list, kFuzzGameProfileVersion);
    cMemoryStream table;
    GetHighScores()->Save(table);
    list.Write(table.GetBuffer(), table.GetSize() - 4);
    WriteUInt32Swapped(list, 1);
    cStream::WriteWideString(list, name);
    cStream::WriteWideString(list, name);
    return FuzzBytes(list);
}

} // namespace

std::vector<cFuzzSeed> FuzzSeeds()
{
    StartProfileRun();
    InitWithHighScores();
    GetProfileManager()->CreateProfile(L"Ann");
    GetProfileManager()->CreateProfile(L"B\u00e9a");
    GetProfileManager()->SelectProfile(L"Ann");
    GetHighScores()->AddScore(5000, L"Ann");
    GetProfileManager()->SaveProfileList();
    const std::string file = ReadEngineFile("profiles.data");
    const std::string old = OldList(L"Ann");
    EndFuzzRun();
    return {
        {"framed", WithFuzzFlags(0, file)},
        {"payload", WithFuzzFlags(1, file.size() > 8 ? file.substr(8) : file)},
        {"old", WithFuzzFlags(0, old)},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t flags = TakeFuzzFlags(data, size);
    StartProfileRun();
    WriteEngineFile("profiles.data", std::string(reinterpret_cast<const char*>(data), size), flags & 1);
    // A player file beside the list: what a damaged list is rebuilt from.
    WriteEngineFile(EncodeProfileFileName(L"Ann", true), std::string(), true);
    InitWithHighScores();
    std::vector<std::wstring> names;
    GetProfileManager()->GetProfileNames(names);
    ReportFuzzRead(names.size());
    EndFuzzRun();
    return 0;
}
