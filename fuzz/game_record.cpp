// A player's ".profile" file holding the game's saved record, loaded when the player becomes
// current. Flag bit 0 frames the record behind the store's settings in a valid checksummed block;
// otherwise the file is the bare record of the old unframed layout. A record that loads must save
// and load back to the same bytes.
#include <cstdlib>

#include "engine/core/stream.h"
#include "engine/profiles/profile_manager.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/profile_fixture.h"
#include "game/core/game_profile.h"

namespace {

const std::wstring kPlayer = L"Ann";

// Format 104, record version 1, the settings block and no listener blocks.
std::string FramedPrefix()
{
    cMemoryStream prefix;
    WriteUInt32Swapped(prefix, 104);
    WriteUInt32Swapped(prefix, 1);
    cStream::WriteFloat(prefix, 0.5f);
    cStream::WriteFloat(prefix, 0.5f);
    const uint8_t flags[4] = {0, 0, 0, 0};
    prefix.Write(flags, 4);
    WriteUInt32Swapped(prefix, 0);
    return FuzzBytes(prefix);
}

std::string Record(cGameProfile& profile)
{
    cMemoryStream stream;
    profile.Save(stream);
    return FuzzBytes(stream);
}

// The framed list made once, so each input costs one start-up.
const std::string& FramedList()
{
    static std::string list;
    if (list.empty()) {
        StartProfileRun();
        static cFuzzSharedRecord shared;
        GetProfileManager()->Init(CreateGameProfile, &shared, kFuzzGameProfileVersion, kFuzzRecordVersion);
        GetProfileManager()->CreateProfile(kPlayer);
        GetProfileManager()->SelectProfile(kPlayer);
        list = ReadEngineFile("profiles.data");
    }
    return list;
}

} // namespace

std::vector<cFuzzSeed> FuzzSeeds()
{
    StartFuzzRun();
    cGameProfile fresh;
    cGameProfile full;
    full.SetCurrentLocation("hall");
    full.ChangeInventoryCount("key", 2);
    LocationFormProfile& hall = full.GetLocationProfile("hall");
    hall.Record(kJournalPlay, "door", "open", "");
    hall.Record(kJournalColour, "lamp", "1 0.5 0.5 0.5", "");
    hall.m_aliases["door"] = "room.door";
    hall.m_emitterStates.push_back({"fx", {1, 2, 3}});
    hall.m_threadState.Write("abc", 3);
    full.m_objectives.push_back({1, "find", L"Find it"});
    full.m_shownHelp["intro"] = true;
    full.IspyStarted("hall_ispy").items["apple"].SetFound(true);
    full.m_reservedNumbers = {1, 2};
    full.m_reservedTriples.push_back({"a", "b", "c"});
    full.m_diaryEntries = {"page"};
    const std::string freshRecord = Record(fresh);
    const std::string fullRecord = Record(full);
    EndFuzzRun();
    return {
        {"framed_new", WithFuzzFlags(1, freshRecord)},
        {"framed_full", WithFuzzFlags(1, fullRecord)},
        {"old_full", WithFuzzFlags(0, fullRecord)},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t flags = TakeFuzzFlags(data, size);
    const bool framed = (flags & 1) != 0;
    const std::string list = framed ? FramedList() : std::string();
    StartProfileRun();
    const std::string record(reinterpret_cast<const char*>(data), size);
    if (framed) {
        WriteEngineFile("profiles.data", list, false);
        WriteEngineFile(EncodeProfileFileName(kPlayer, true), FramedPrefix() + record, true);
    } else {
        WriteEngineFile("profiles.data", OldProfileList(kPlayer, 3), false);
        WriteEngineFile(EncodeProfileFileName(kPlayer, true), record, false);
    }
    static cFuzzSharedRecord shared;
    shared = cFuzzSharedRecord();
    GetProfileManager()->Init(CreateGameProfile, &shared, kFuzzGameProfileVersion, kFuzzRecordVersion);
    cGameProfile* profile = GetCurrentGameProfile();
    ReportFuzzRead(0);
    if (profile != nullptr && profile->IsLoaded()) {
        const std::string saved = Record(*profile);
        ReportFuzzRead(saved.size());
        cGameProfile again;
        cMemoryStream stream;
        stream.Write(saved.data(), static_cast<uint32_t>(saved.size()));
        stream.Seek(0, 0);
        if (!again.Load(stream, 1) || Record(again) != saved)
            std::abort();
    }
    EndFuzzRun();
    return 0;
}
