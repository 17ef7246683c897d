/*
 * Tests what the profile code keeps in blocks and beside them: the listener registry's block list,
 * the property store's and rating record's block bodies, and the save slots. The registry tests
 * build a local registry with counting listeners, feed it hand-made bytes, and check both the
 * bytes saved and which listeners were loaded or reset. The remaining tests run on the ProfileTest
 * fixture, where InitManager must come after the files and host flags it is to find. The save slot
 * tests add a current directory of their own and one listed player, then compare the files under
 * SaveSlots byte for byte.
 */
#include "engine/core/files.h"
#include "engine/core/stream.h"
#include "engine/profiles/property_store.h"
#include "engine/profiles/rating_manager.h"
#include "tests/engine/profiles/profile_test_support.h"

namespace {

// Reads one u32 of its block and remembers what it was given.
class cCountingListener : public cProfileListener {
public:
    // Takes four bytes however long the body is, so getting past the rest of a longer block is
    // left to the registry.
    void Load(const std::wstring& name, cMemoryStream& block, int32_t version) override
    {
        uint32_t value = 0;
        cStream::ReadUInt32(block, value);
        m_loads.push_back({name, value, version});
    }
    // The name is ignored; the differing m_value of each listener shows in the saved bytes whose
    // block is whose.
    void Save(const std::wstring&, cMemoryStream& block) override { WriteUInt32Swapped(block, m_value); }
    void Reset(const std::wstring& name) override { m_resets.push_back(name); }

    struct cLoad {
        std::wstring name;
        uint32_t value;
        int32_t version;
    };
    // The body Save writes; a listener left at 0 still writes a block, holding a zero.
    uint32_t m_value = 0;
    std::vector<cLoad> m_loads;
    std::vector<std::wstring> m_resets;
};

// A stream ready to be read from its first byte, as if it had just been loaded from a file.
cMemoryStream StreamOf(const std::string& bytes)
{
    cMemoryStream stream;
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Back to the start: after the write the position is behind the bytes, and a reader would find
    // none.
    stream.Seek(0, 0);
    return stream;
}

std::string BytesOf(cMemoryStream& stream)
{
    const std::vector<uint8_t> bytes = stream.ToVector();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// Register takes the kind, the listener, whether it joins the shared map, whether it joins the
// per-profile map, and the block's version. Kind 5 is registered before kind 1, yet kind 1 must be
// written first.
TEST(ProfileListenerTest, BlocksAreWrittenInKindOrderAndAFirstRegistrationStays)
{
    cProfileListenerRegistry registry;
    cCountingListener a, b, late;
    a.m_value = 0xA;
    b.m_value = 0xB;
    registry.Register(5, &a, false, true, 2);
    registry.Register(1, &b, true, true, 0);
    registry.Register(5, &late, true, true, 9); // kind 5 of the per-profile map keeps a
    cMemoryStream out;
    registry.SaveBlocks(L"Anna", out);
    EXPECT_EQ(BytesOf(out), cBytes().U32(2).Block(1, 0, cBytes().U32(0xB).m_data).Block(5, 2, cBytes().U32(0xA).m_data).m_data);
    cMemoryStream shared;
    registry.SaveBlocks(L"", shared);
    // The empty name selects the shared map. Kind 5 was still free there, as a joined only the
    // per-profile map, so late got in with its version 9 and its untouched value 0.
    EXPECT_EQ(BytesOf(shared), cBytes().U32(2).Block(1, 0, cBytes().U32(0xB).m_data).Block(5, 9, cBytes().U32(0).m_data).m_data);
}

// A block is found by its stated size, not by where the listener before it stopped reading: kind 1
// reads 4 of its 8 bytes, and kind 2 behind the unknown kind 7 must still get its 22.
TEST(ProfileListenerTest, LoadingSkipsUnknownKindsAndResetsListenersWithoutABlock)
{
    cProfileListenerRegistry registry;
    cCountingListener one, two, three;
    registry.Register(1, &one, false, true, 0);
    registry.Register(2, &two, false, true, 0);
    registry.Register(3, &three, false, true, 0);
    // Kind 1's body is longer than it reads; kind 7 is unknown; kind 3 has no block.
    cMemoryStream stream = StreamOf(cBytes()
                                        .U32(3)
                                        .Block(1, 4, cBytes().U32(11).U32(999).m_data)
                                        .Block(7, 0, "junk")
                                        .Block(2, 0, cBytes().U32(22).m_data)
                                        .U32(0xC0FFEE)
                                        .m_data);
    EXPECT_TRUE(registry.LoadBlocks(L"Anna", stream, 104));
    ASSERT_EQ(one.m_loads.size(), 1u);
    EXPECT_EQ(one.m_loads[0].value, 11u);
    EXPECT_EQ(one.m_loads[0].version, 4);
    ASSERT_EQ(two.m_loads.size(), 1u);
    EXPECT_EQ(two.m_loads[0].value, 22u);
    EXPECT_TRUE(one.m_resets.empty());
    // A listener without a block is reset under the player's name, so that nothing of the player
    // loaded before stays in it.
    EXPECT_EQ(three.m_resets, (std::vector<std::wstring>{L"Anna"}));
    uint32_t after = 0;
    cStream::ReadUInt32(stream, after);
    EXPECT_EQ(after, 0xC0FFEEu); // the record's own data follows the last block

    // Format 102: no version field, every listener gets version 0.
    cMemoryStream old = StreamOf(cBytes().U32(1).Block(1, 0, cBytes().U32(5).m_data, false).m_data);
    EXPECT_TRUE(registry.LoadBlocks(L"Anna", old, 102));
    EXPECT_EQ(one.m_loads.back().value, 5u);
    EXPECT_EQ(one.m_loads.back().version, 0);
}

// The three lists: a huge count with no block behind it; a block of kind 1 claiming 0x7FFFFFF0
// bytes where 4 follow; and a whole block of kind 1 followed by one of kind 9 claiming 100 bytes
// where none follow.
TEST(ProfileListenerTest, CountsAndSizesBeyondTheBytesFailTheList)
{
    cProfileListenerRegistry registry;
    cCountingListener one;
    registry.Register(1, &one, true, false, 0);
    const std::string cases[] = {
        cBytes().U32(0x40000000).m_data,
        cBytes().U32(1).U32(1).U32(0).U32(0x7FFFFFF0).U32(0).m_data,
        cBytes().U32(2).Block(1, 0, "abcd").U32(9).U32(0).U32(100).m_data,
    };
    for (const std::string& bytes : cases) {
        cMemoryStream stream = StreamOf(bytes);
        EXPECT_FALSE(registry.LoadBlocks(L"", stream, 104));
    }
    EXPECT_EQ(one.m_loads.size(), 1u); // the whole block of the last case
    // The first two lists gave the listener no block, so each reset it although the list failed;
    // the third had already loaded it.
    EXPECT_EQ(one.m_resets.size(), 2u);
}

// A name that is not empty selects the per-profile map, so Bob's reset must leave the shared
// listener alone.
TEST(ProfileListenerTest, ResetAllReachesTheSelectedMapOnly)
{
    cProfileListenerRegistry registry;
    cCountingListener shared, own;
    registry.Register(0, &shared, true, false, 0);
    registry.Register(1, &own, false, true, 0);
    EXPECT_TRUE(registry.HasSharedListeners());
    registry.ResetAll(L"Bob");
    EXPECT_TRUE(shared.m_resets.empty());
    EXPECT_EQ(own.m_resets.size(), 1u);
}

// The kinds are written into the files as block numbers: a listener moved to another kind no
// longer finds its saved block, which is then skipped as unknown or given to another listener.
TEST_F(ProfileTest, BuiltInListenersAndTheirMaps)
{
    InitManager();
    const cProfileListenerRegistry& registry = GetProfileManager()->GetListenerRegistry();
    std::vector<int32_t> shared, perProfile;
    for (const auto& [kind, entry] : registry.GetSharedMap())
        shared.push_back(kind);
    for (const auto& [kind, entry] : registry.GetPerProfileMap())
        perProfile.push_back(kind);
    EXPECT_EQ(shared, (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(perProfile, (std::vector<int32_t>{0}));
    EXPECT_EQ(registry.GetSharedMap().at(1).version, 1);
    EXPECT_FALSE(registry.GetDefaultWindowed());
    EXPECT_FALSE(registry.GetDefaultWidescreen());
}

// The body is a count, then pairs of id and value. Loading 7=70, 9=90, 8=80 sets the first entry
// with id 7, leaves its duplicate at 2 and drops the unknown 9; saving writes all three entries,
// the duplicate included.
TEST_F(ProfileTest, PropertyStoreBlock)
{
    cPropertyStore* store = GetPropertyStore();
    cMemoryStream empty;
    store->Save(L"", empty);
    EXPECT_EQ(BytesOf(empty), cBytes().U32(0).m_data);

    store->m_entries.push_back({7, 0, 1, "seven"});
    store->m_entries.push_back({7, 0, 2, "again"});
    store->m_entries.push_back({8, 1, 3, "eight"});
    cMemoryStream block = StreamOf(cBytes().U32(3).U32(7).U32(70).U32(9).U32(90).U32(8).U32(80).m_data);
    store->Load(L"", block, 0);
    EXPECT_EQ(store->m_entries[0].m_value, 70);
    EXPECT_EQ(store->m_entries[1].m_value, 2);
    EXPECT_EQ(store->m_entries[2].m_value, 80);
    cMemoryStream saved;
    store->Save(L"", saved);
    EXPECT_EQ(BytesOf(saved), cBytes().U32(3).U32(7).U32(70).U32(7).U32(2).U32(8).U32(80).m_data);
    // A count far beyond the data must neither fail nor run on: the single pair sets entry 8 to 1.
    cMemoryStream huge = StreamOf(cBytes().U32(0xFFFFFFFF).U32(8).U32(1).m_data);
    store->Load(L"", huge, 0); // the pair that is there is read, nothing more
    EXPECT_EQ(store->m_entries[2].m_value, 1);
}

// A record never saved to has level -1 and both flags off, and Reset goes back to that level and
// to unrated.
TEST_F(ProfileTest, RatingRecordBlock)
{
    cRatingManager* rating = GetRatingManager();
    cMemoryStream fresh;
    rating->Save(L"Anna", fresh);
    EXPECT_EQ(BytesOf(fresh), RatingBody(-1, false, false));
    // Set beforehand, so that the load is seen to clear it.
    rating->m_showing = true;
    cMemoryStream block = StreamOf(RatingBody(12, true, false));
    rating->Load(L"Anna", block, 0);
    EXPECT_EQ(rating->m_lastLevel, 12);
    EXPECT_TRUE(rating->IsRated());
    EXPECT_FALSE(rating->m_showing);
    // Byte swapping reaches the level only: 12 is 0x0000000C and is written as 0x0C000000, while
    // the one-byte flags stay as they are. It stays on until switched off, so it is ended right
    // after the save.
    SetByteSwap(true);
    cMemoryStream swapped;
    rating->Save(L"Anna", swapped);
    SetByteSwap(false);
    EXPECT_EQ(BytesOf(swapped), cBytes().U32(0x0C000000).U8(1).U8(0).m_data);
    rating->Reset(L"Anna");
    EXPECT_EQ(rating->m_lastLevel, -1);
    EXPECT_FALSE(rating->IsRated());
}

// ---- save slots ------------------------------------------------------------------------------

class SaveSlotTest : public ProfileTest {
protected:
    // Slots live in SaveSlots under the current directory, hence the move into "game", which the
    // .keep file brings into being. Cheat mode is set here because InitManager, called by each
    // test, decides by it whether there are slots.
    void SetUp() override
    {
        ProfileTest::SetUp();
        m_dir->WriteFile("game/.keep", "");
        PushCurrentDir(m_dir->EnginePath() + "\\game");
        m_host.m_cheat = true;
        Write("profiles.data", Framed(cBytes()
                                          .U32(0x4C465250)
                                          .U32(104)
                                          .U32(12)
                                          .U32(1)
                                          .U8(0)
                                          .U32(1)
                                          .Wide(L"Anna")
                                          .Wide(L"Anna")
                                          .m_data));
        // Anna's file as a new player's: a listed player without one would be reported missing.
        Write("6511011097.profile",
              Framed(PlayerPayload(0.7f, 0.7f, false, false, false, false, cBytes().U32(0).m_data, 0)));
    }
    // The current directory is left before the base fixture takes down its own folder set-up.
    void TearDown() override
    {
        PopCurrentDir();
        ProfileTest::TearDown();
    }
    std::string Slot(const std::string& name) { return m_dir->ReadFile("game/SaveSlots/" + name); }
    // The expected slot list: the same leading numbers as the player list, then the count and the
    // names in the order given. Unlike the player files it is not framed.
    std::string SlotList(const std::vector<std::wstring>& names)
    {
        cBytes bytes;
        bytes.U32(0x4C465250).U32(104).U32(12).U32(static_cast<uint32_t>(names.size()));
        for (const auto& name : names)
            bytes.Wide(name);
        return bytes.m_data;
    }
};

// A slot's file is named by the decimal codes of its name's characters: "s1" is 115 and 49, so
// 11549.profile, and "s3" is 11551.profile.
TEST_F(SaveSlotTest, StoreLoadRenameAndDelete)
{
    InitManager();
    cProfileManager* manager = GetProfileManager();
    ASSERT_TRUE(manager->AreSaveSlotsLoaded());
    // Filled beforehand, so that an empty result shows the call clears the caller's list.
    std::vector<std::wstring> names{L"stale"};
    EXPECT_TRUE(manager->GetSaveSlotNames(names));
    EXPECT_TRUE(names.empty());

    Current()->m_score = 5;
    ASSERT_TRUE(manager->StoreSaveSlot(L"s1"));
    EXPECT_FALSE(manager->StoreSaveSlot(L"s1"));
    EXPECT_EQ(Slot("saveslots.data"), SlotList({L"s1"}));
    const std::string slot = Slot("11549.profile");
    ASSERT_GT(slot.size(), 8u);
    EXPECT_EQ(slot.substr(8, 4), cBytes().U32(104).m_data);

    // Moved away from the stored 5, so that the load is seen to bring it back; the player keeps
    // the name Anna and is activated once more.
    Current()->m_score = 9;
    const int activations = Current()->m_activations;
    ASSERT_TRUE(manager->LoadSaveSlot(L"s1"));
    EXPECT_EQ(Current()->m_score, 5u);
    EXPECT_EQ(Current()->GetName(), L"Anna");
    EXPECT_EQ(Current()->m_activations, activations + 1);
    EXPECT_FALSE(manager->LoadSaveSlot(L"none"));

    ASSERT_TRUE(manager->StoreSaveSlot(L"s2"));
    ASSERT_TRUE(manager->RenameSaveSlot(L"s1", L"s3"));
    EXPECT_FALSE(manager->RenameSaveSlot(L"s2", L"s3"));
    // The renamed slot keeps its place in the list, and its file moves with its bytes unchanged.
    EXPECT_EQ(Slot("saveslots.data"), SlotList({L"s3", L"s2"}));
    EXPECT_EQ(Slot("11551.profile"), slot);
    ASSERT_TRUE(manager->DeleteSaveSlot(L"s3"));
    EXPECT_FALSE(m_dir->Exists("game/SaveSlots/11551.profile"));
    EXPECT_EQ(Slot("saveslots.data"), SlotList({L"s2"}));
}

// The slot is stored first so that the list knows it, then its file is replaced by one whose frame
// is whole but whose record the test profile refuses.
TEST_F(SaveSlotTest, ARefusedSlotChangesNothing)
{
    InitManager();
    cProfileManager* manager = GetProfileManager();
    ASSERT_TRUE(manager->StoreSaveSlot(L"s1"));
    // The slot's settings read before its record is refused must not stay applied either.
    const std::string refused = Framed(PlayerPayload(0.125f, 0.25f, true, true, true, true,
                                                     cBytes().U32(0).m_data, cTestProfile::kRefusedScore));
    m_dir->WriteFile("game/SaveSlots/11549.profile", refused);
    Current()->m_score = 9;
    const bool hardwareCursor = Current()->m_hardwareCursor;
    const int activations = Current()->m_activations;
    EXPECT_FALSE(manager->LoadSaveSlot(L"s1"));
    EXPECT_TRUE(Current()->IsLoaded());
    EXPECT_EQ(Current()->m_score, 9u);
    EXPECT_EQ(Current()->m_activations, activations);
    EXPECT_EQ(Current()->m_hardwareCursor, hardwareCursor);
    EXPECT_NE(Current()->m_soundVolume, 0.125f);
    // The current game is still good: nothing is reported, and it saves as before.
    EXPECT_TRUE(manager->CheckDamagedProfile());
    EXPECT_TRUE(m_host.m_messages.empty());
    EXPECT_TRUE(Current()->Save());
    // Saving the player writes Anna's own file, never the slot's.
    EXPECT_EQ(Slot("11549.profile"), refused);
}

// Names come back in file order, not sorted. Each bad list then differs from a good one in a
// single number: the first, the second (99 for 104), the third (13 for 12), or a count of 5 with
// no names behind it.
TEST_F(SaveSlotTest, ListsLoadInOrderAndBadHeadersTurnSlotsOff)
{
    m_dir->WriteFile("game/SaveSlots/saveslots.data", SlotList({L"b", L"a"}));
    InitManager();
    std::vector<std::wstring> names;
    ASSERT_TRUE(GetProfileManager()->GetSaveSlotNames(names));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"b", L"a"}));

    const std::string bad[] = {
        cBytes().U32(0x4C465251).U32(104).U32(12).U32(0).m_data,
        cBytes().U32(0x4C465250).U32(99).U32(12).U32(0).m_data,
        cBytes().U32(0x4C465250).U32(104).U32(13).U32(0).m_data,
        cBytes().U32(0x4C465250).U32(104).U32(12).U32(5).m_data,
    };
    for (const std::string& bytes : bad) {
        // The list is read by InitManager, so each bad file has to be in place between the restart
        // and the new start.
        Restart();
        m_dir->WriteFile("game/SaveSlots/saveslots.data", bytes);
        InitManager();
        EXPECT_FALSE(GetProfileManager()->AreSaveSlotsLoaded());
        EXPECT_FALSE(GetProfileManager()->GetSaveSlotNames(names));
        EXPECT_FALSE(GetProfileManager()->StoreSaveSlot(L"x"));
        EXPECT_FALSE(GetProfileManager()->SaveSaveSlots());
    }
}

// Undoes the fixture's cheat flag before the start; without it not even the folder is made.
TEST_F(SaveSlotTest, NoSlotsWithoutCheatMode)
{
    m_host.m_cheat = false;
    InitManager();
    EXPECT_FALSE(GetProfileManager()->AreSaveSlotsLoaded());
    EXPECT_FALSE(m_dir->Exists("game/SaveSlots"));
}
