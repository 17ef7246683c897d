// The game record inside the engine's profile files: refused records never replace the player's
// file, older layouts load whole, and a refused save slot leaves the game as it was.
#include "tests/game/core/game_core_test_support.h"

#include "engine/core/files.h"
#include "engine/profiles/profile_file.h"

namespace {

const std::wstring kPlayer = L"Anna";

std::string Le32(uint32_t value)
{
    return cRecordBytes().Raw32(value).m_data;
}

std::string Framed(const std::string& payload)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
    return Le32(static_cast<uint32_t>(payload.size())) +
           Le32(Adler32(bytes, static_cast<uint32_t>(payload.size()))) + payload;
}

// The store's payload of the given format: versions, settings, no listener blocks, the record.
std::string Payload(uint32_t format, int32_t recordVersion, const std::string& record)
{
    cRecordBytes b;
    b.Raw32(format).Raw32(static_cast<uint32_t>(recordVersion)).SwappedF32(0.5f).SwappedF32(0.5f).Flag(false);
    if (format > 100)
        b.Flag(false).Flag(false);
    if (format > 103)
        b.Flag(false);
    if (format > 101)
        b.Raw32(0);
    return b.m_data + record;
}

class ProfileStoreTest : public cGameCoreTest {
protected:
    std::string PlayerFile() const { return "engine/" + EncodeProfileFileName(kPlayer, true); }

    // A run whose list names the player as current; its file is written before the start.
    void StartWith(const std::string& playerFile)
    {
        GetProfileManager()->Init(CreateGameProfile, nullptr, 12, 1);
        GetProfileManager()->CreateProfile(kPlayer);
        GetProfileManager()->SelectProfile(kPlayer);
        const std::string list = m_dir->ReadFile("engine/profiles.data");
        Restart();
        m_dir->WriteFile("engine/profiles.data", list);
        m_dir->WriteFile(PlayerFile(), playerFile);
        GetProfileManager()->Init(CreateGameProfile, nullptr, 12, 1);
    }
    void Restart()
    {
        m_log.reset();
        SingletoneBase::DestroyAll();
        m_log = std::make_unique<cLogCapture>();
        GetSettings()->SetValue("engine_directory", m_dir->EnginePath() + "\\engine");
    }
    cGameProfile* Current() { return GetCurrentGameProfile(); }
};

// A record holding a little of everything that a reset would lose.
std::string SomeRecord()
{
    cGameProfile profile;
    profile.SetCurrentLocation("hall");
    profile.GetVariable("global.door") = "open";
    profile.ChangeInventoryCount("key", 1);
    return SavedRecord(profile);
}

} // namespace

TEST_F(ProfileStoreTest, ARefusedRecordIsReportedOnceAndItsFileKeptAsDamaged)
{
    std::string record = SomeRecord();
    record.pop_back();  // cut inside the bonus play time
    const std::string file = Framed(Payload(104, 1, record));
    StartWith(file);
    ASSERT_NE(Current(), nullptr);
    EXPECT_FALSE(Current()->IsLoaded());
    const std::string path = m_dir->EnginePath() + "\\" + "engine\\" + EncodeProfileFileName(kPlayer, true);
    EXPECT_TRUE(m_log->Contains("Game record in " + path + " refused: the data ends at bonus play time"));
    // The refused record left the reset state, nothing of the file's fields.
    EXPECT_EQ(SavedRecord(*Current()), NewGameRecord());

    EXPECT_FALSE(Current()->Save());
    Current()->Deactivate(true);
    EXPECT_EQ(m_dir->ReadFile(PlayerFile()), file);

    EXPECT_FALSE(GetProfileManager()->CheckDamagedProfile());
    EXPECT_TRUE(GetProfileManager()->CheckDamagedProfile());
    EXPECT_EQ(m_host.m_messages, std::vector<std::string>{"profile_damaged_title|profile_damaged_text"});
    EXPECT_EQ(m_dir->ReadFile(PlayerFile() + ".damaged"), file);
    ASSERT_NE(Current(), nullptr);
    EXPECT_TRUE(Current()->IsLoaded());
    EXPECT_TRUE(Current()->Save());
}

TEST_F(ProfileStoreTest, OlderLayoutsAndAnyRecordVersionLoadWhole)
{
    const std::string record = SomeRecord();
    struct cCase {
        uint32_t format;
        int32_t recordVersion;
    } cases[] = {{100, 1}, {101, 1}, {104, 7}, {104, -5}};
    for (const cCase& c : cases) {
        Restart();
        StartWith(Framed(Payload(c.format, c.recordVersion, record)));
        ASSERT_NE(Current(), nullptr);
        EXPECT_TRUE(Current()->IsLoaded()) << c.format;
        EXPECT_EQ(Current()->GetCurrentLocation(), "hall") << c.format;
        EXPECT_EQ(SavedRecord(*Current()), record) << c.format;
    }

    // The old unframed layout: an old list, and the record alone in the player's file.
    Restart();
    m_dir->WriteFile("engine/profiles.data", Le32(cProfileManager::kMagic) + Le32(12) + Le32(1) +
                                                 cRecordBytes().Wide(u"Anna").Wide(u"Anna").m_data);
    m_dir->WriteFile(PlayerFile(), record);
    GetProfileManager()->Init(CreateGameProfile, nullptr, 12, 1);
    ASSERT_TRUE(GetProfileManager()->IsOldFormat());
    ASSERT_NE(Current(), nullptr);
    EXPECT_TRUE(Current()->IsLoaded());
    EXPECT_EQ(SavedRecord(*Current()), record);

    // A cut old-layout record marks the file damaged.
    Restart();
    m_dir->WriteFile("engine/profiles.data", Le32(cProfileManager::kMagic) + Le32(12) + Le32(1) +
                                                 cRecordBytes().Wide(u"Anna").Wide(u"Anna").m_data);
    m_dir->WriteFile(PlayerFile(), record.substr(0, record.size() / 2));
    GetProfileManager()->Init(CreateGameProfile, nullptr, 12, 1);
    ASSERT_NE(Current(), nullptr);
    EXPECT_FALSE(Current()->IsLoaded());
}

TEST_F(ProfileStoreTest, ARefusedSaveSlotChangesNothing)
{
    m_dir->WriteFile("game/SaveSlots/.keep", "");
    PushCurrentDir(m_dir->EnginePath() + "\\game");
    m_host.m_cheat = true;
    StartWith(Framed(Payload(104, 1, SomeRecord())));
    cProfileManager* manager = GetProfileManager();
    ASSERT_TRUE(manager->AreSaveSlotsLoaded());
    ASSERT_TRUE(manager->StoreSaveSlot(L"s1"));
    // A good checksum around a record cut short, and a damaged frame.
    const std::string slots[] = {Framed(Payload(104, 1, SomeRecord().substr(0, 10))),
                                 m_dir->ReadFile("game/SaveSlots/11549.profile").substr(0, 30)};
    for (const std::string& slot : slots) {
        m_dir->WriteFile("game/SaveSlots/11549.profile", slot);
        Current()->GetVariable("global.door") = "closed";
        const std::string before = SavedRecord(*Current());
        EXPECT_FALSE(manager->LoadSaveSlot(L"s1"));
        EXPECT_TRUE(Current()->IsLoaded());
        EXPECT_EQ(SavedRecord(*Current()), before);
        EXPECT_TRUE(manager->CheckDamagedProfile());
        EXPECT_TRUE(m_host.m_messages.empty());
    }
    PopCurrentDir();
}
