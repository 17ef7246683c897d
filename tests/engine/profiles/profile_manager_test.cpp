/*
 * Checks how player files and the player list are framed, named, stored and recovered after
 * damage, by comparing bytes on disk with expected bytes built by test helpers. The first tests
 * call the checksum, block, replacement and file-name functions directly. The later ones share a
 * fixture: they write files into a temporary engine folder, run InitManager, act through the
 * profile manager, then look at the folder, the log, the host's messages and the live singletons.
 * Restart stands for the end of one program run without an exit save, so only what already reached
 * the disk carries over. Files must be in place before InitManager, because loading, selecting and
 * repairing happen there.
 */
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <unistd.h>

#include "engine/core/files.h"
#include "engine/core/settings.h"
#include "engine/core/stream.h"
#include "engine/core/text_convert.h"
#include "engine/profiles/profile_file.h"
#include "engine/profiles/rating_manager.h"
#include "tests/engine/profiles/profile_test_support.h"

// Three inputs cover the sum's edges. No bytes give 1, the value Adler-32 starts from, even with a
// null pointer. The 70000 bytes of 0xFF drive the second running sum to about 6 * 10^11 if it is
// left unreduced, far past 32 bits, so the modulo has to be taken along the way and not just at
// the end.
TEST(ProfileFileTest, Adler32MatchesThePublishedChecksum)
{
    EXPECT_EQ(Adler32(nullptr, 0), 1u);
    const std::string text = "Wikipedia";
    EXPECT_EQ(Adler32(reinterpret_cast<const uint8_t*>(text.data()), 9), 0x11E60398u);
    std::string large(70000, '\xFF');
    EXPECT_EQ(Adler32(reinterpret_cast<const uint8_t*>(large.data()), 70000), ReferenceAdler32(large));
}

TEST(ProfileFileTest, ChecksummedBlockAcceptsOnlyAWholeMatchingBlock)
{
    // A block is a 4-byte payload size, a 4-byte checksum and the payload, so "payload" makes 15
    // bytes. Index 10 is the third payload byte, whose change only the checksum can reveal. Index
    // 0 is the low byte of the size: 50 claims far more than the 7 bytes that follow.
    const std::string good = Framed("payload");
    std::string flipped = good;
    flipped[10] ^= 0x01;
    std::string longer = good;
    longer[0] = 50;
    struct cCase {
        const char* what;
        std::string bytes;
        bool ok;
    } cases[] = {
        {"whole", good, true},
        {"empty payload", Framed(""), true},
        {"flipped byte", flipped, false},
        {"size beyond the file", longer, false},
        {"cut short", good.substr(0, 12), false},
        {"under 8 bytes", good.substr(0, 7), false},
        {"huge size", cBytes().U32(0xFFFFFFF0u).U32(1).m_data, false},
    };
    // The cut-short case keeps 4 of the 7 payload bytes, and the one of 7 bytes cannot even hold
    // the 8-byte header. The huge size comes with checksum 1, which is the right sum for no bytes,
    // so a reader that clipped the payload to what is there would accept it. The stated size must
    // be held against the bytes left first.
    for (const cCase& c : cases) {
        cMemoryStream file;
        file.Write(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        // Writing left the position at the end, and the block is read from the current position.
        file.Seek(0, 0);
        cMemoryStream payload;
        EXPECT_EQ(ReadChecksummedBlock(file, payload), c.ok) << c.what;
        if (c.ok) {
            // The payload comes back rewound, so a caller can start reading it at once.
            EXPECT_EQ(payload.GetPosition(), 0u);
            EXPECT_EQ(payload.GetSize(), c.bytes.size() - 8) << c.what;
        }
    }
}

TEST(ProfileFileTest, WrittenBlockIsSizeChecksumPayloadAndSwapsUnderTheSwitch)
{
    // The content is never rewound after its Write, yet the whole of "abc" is framed, both times:
    // the block takes the stream's full content and not what lies after its position.
    cMemoryStream content;
    content.Write("abc", 3);
    cMemoryStream out;
    ASSERT_TRUE(WriteChecksummedBlock(content, out));
    const std::vector<uint8_t> bytes = out.ToVector();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Framed("abc"));

    SetByteSwap(true);
    cMemoryStream swapped;
    WriteChecksummedBlock(content, swapped);
    // The switch is global and outlives this test, so it goes back before anything else writes or
    // reads a number.
    SetByteSwap(false);
    EXPECT_EQ(swapped.GetBuffer()[3], 3); // the size's low byte comes last
}

TEST(ProfileFileTest, ReplacementGoesThroughTheTemporaryFileAndKeepsTheTargetOnFailure)
{
    // A replacement writes the new bytes to "temp_file" in the target's own folder and then
    // renames it over the target. Until the rename the old file is whole, so a failure at an
    // earlier step costs nothing. The last argument chooses between raw bytes (false) and a
    // checksummed block (true).
    cTempDir dir;
    dir.WriteFile("old.bin", "old bytes");
    const std::string target = dir.EnginePath() + "\\old.bin";
    EXPECT_EQ(GetTempFilePath(target), dir.EnginePath() + "\\temp_file");
    cMemoryStream content;
    content.Write("new", 3);
    ASSERT_TRUE(ReplaceFileWith(target, content, false));
    EXPECT_EQ(dir.ReadFile("old.bin"), "new");
    ASSERT_TRUE(ReplaceFileWith(target, content, true));
    EXPECT_EQ(dir.ReadFile("old.bin"), Framed("new"));
    EXPECT_FALSE(dir.Exists("temp_file"));

    // The rename cannot replace a folder: the temporary file goes, the folder stays.
    dir.WriteFile("folder/inner", "kept");
    // Failures gather in a list shared by the whole process. Taking them here empties it, so that
    // the count of 2 further down covers just the folder and the full disk.
    TakeFailedReplacements();
    EXPECT_FALSE(ReplaceFileWith(dir.EnginePath() + "\\folder", content, true));
    EXPECT_FALSE(dir.Exists("temp_file"));
    EXPECT_EQ(dir.ReadFile("folder/inner"), "kept");

    // A full disk, as the failure hook stands in for it: refused before anything is written,
    // kept with its reason for whoever reports the save.
    SetReplaceFailureHook([](const std::string& path) { return path.find("old.bin") != std::string::npos ? ENOSPC : 0; });
    cLogLines log;
    // The content now differs from what the target holds, so a replacement that slipped through
    // would show in the file.
    content.Write("er", 2);
    EXPECT_FALSE(ReplaceFileWith(target, content, false));
    SetReplaceFailureHook(nullptr);
    EXPECT_EQ(dir.ReadFile("old.bin"), Framed("new"));
    EXPECT_FALSE(dir.Exists("temp_file"));
    EXPECT_TRUE(log.Contains("Could not replace " + target + " (No space left on device)"));
    const std::vector<cFailedReplacement> failed = TakeFailedReplacements();
    // Failures are kept in the order they happened, each with its target and errno: EISDIR from
    // renaming a file over a folder, then the hook's ENOSPC. Taking them clears the list, so one
    // failure is not reported twice.
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].target, dir.EnginePath() + "\\folder");
    EXPECT_EQ(failed[0].error, EISDIR);
    EXPECT_EQ(failed[1].target, target);
    EXPECT_EQ(failed[1].error, ENOSPC);
    EXPECT_TRUE(TakeFailedReplacements().empty());
}

// A file name is the UTF-8 bytes of the player's name, each written as a signed decimal with
// nothing between them. "A" is 65; U+00E9 is the bytes C3 A9, which as signed values are -61 and
// -87. Since only digits and minus signs come out, a name such as "..\x/" cannot step out of the
// folder: its dots and slashes become 46, 92 and 47.
TEST(ProfileFileTest, EncodedFileNames)
{
    struct cCase {
        std::wstring name;
        bool extension;
        std::string file;
    } cases[] = {
        {L"A", true, "65.profile"},
        {L"\u00E9", true, "-61-87.profile"},
        {L"", true, ".profile"},
        {L"Anna", false, "6511011097"},
        {L"..\\x/", true, "464692120" "47.profile"},
    };
    for (const cCase& c : cases)
        EXPECT_EQ(EncodeProfileFileName(c.name, c.extension), c.file);

    // Back from the file name, as a lost list is rebuilt: every printable name, and nothing for
    // numbers that spell no name or spell it in two ways.
    for (const std::wstring& name : {std::wstring(L"A"), std::wstring(L"\u00E9t\u00E9 d'Anna"), std::wstring(L"100 {x}"),
                                     std::wstring(L"\u20AC\u00FF\u0800"), std::wstring(L"..\\x/"), std::wstring(82, L'z')}) {
        std::wstring decoded;
        EXPECT_TRUE(DecodeProfileFileName(EncodeProfileFileName(name, false), decoded));
        EXPECT_EQ(decoded, name);
    }
    // Each stem fails for its own reason. "12", "6" and "0" are control codes; "065" would be a
    // second spelling of 65; "-61" is a UTF-8 lead byte without its follower, "-87-61" has the
    // pair reversed and "-61-87-87" has a follower too many; "-129" is below a signed byte. The
    // empty stem is refused although the empty name encodes to it.
    for (const char* stem : {"", "12", "6", "0", "065", "65x", "-61", "-87-61", "-61-87-87", "-0", "-129", "6-5"}) {
        std::wstring decoded = L"kept";
        EXPECT_FALSE(DecodeProfileFileName(stem, decoded)) << stem;
        // A refused stem leaves the output as it was, so a caller must go by the return value and
        // not by the string.
        EXPECT_EQ(decoded, L"kept");
    }
}

// Covers the ordinary way through: create, select, play, save the player, save the list. The
// settings are moved away from their fresh values first, so that the saved file has to take them
// from the live settings, and the play time and high score have to reach the list from the host
// and the shared record.
TEST_F(ProfileTest, CreateSelectAndExitSaveWriteTheGoldenFiles)
{
    InitManager();
    ASSERT_TRUE(GetProfileManager()->CreateProfile(L"Anna"));
    EXPECT_EQ(GetCurrentProfile(), nullptr); // creation does not select
    ASSERT_TRUE(GetProfileManager()->SelectProfile(L"Anna"));
    ASSERT_NE(Current(), nullptr);

    cSettings* settings = GetSettings();
    settings->SetValue("sound_volume", "0.5");
    settings->SetValue("music_volume", "0.25");
    settings->SetValue("system_cursor", "true");
    settings->SetValue("hardware_cursor", "false");
    settings->SetValue("video.window", "1");
    settings->SetValue("video.widescreen", "false");
    Current()->m_score = 7;
    m_shared.m_highScore = 99;
    m_host.m_totalTime = 90.0;

    // The exit save: the current player's file, then the list.
    ASSERT_TRUE(Current()->Save());
    ASSERT_TRUE(GetProfileManager()->SaveProfileList());

    const std::string list = Read("profiles.data");
    EXPECT_EQ(list, ProfileList({L"Anna"}, L"Anna", 99, 90.0f));
    // Eight bytes of size and checksum come first. The magic 0x4C465250 is stored low byte first
    // as 50 52 46 4C, which reads "PRFL".
    EXPECT_EQ(list.substr(8, 4), "PRFL");
    EXPECT_EQ(Read(kAnnaFile), PlayerFile(7));
    // The exact listing also shows that no "temp_file" is left behind after the saves.
    EXPECT_EQ(ListEngineDirectory(), (std::vector<std::string>{kAnnaFile, "profiles.data"}));
}

TEST_F(ProfileTest, NextStartSelectsTheStoredPlayerAndAppliesItsSettings)
{
    // The list names Bob as current, so InitManager alone must select him; nothing in this test
    // calls SelectProfile. Bob's values differ from Anna's and from the fresh settings, so a
    // mix-up of the two files would show.
    Write("profiles.data", ProfileList({L"Anna", L"Bob"}, L"Bob", 5, 600.0f));
    Write(kBobFile, Framed(PlayerPayload(0.5f, 0.25f, true, true, true, true, RatingBlocks(3, true, false), 42)));
    Write(kAnnaFile, PlayerFile(1));
    InitManager();

    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(Current()->GetName(), L"Bob");
    EXPECT_EQ(Current()->m_score, 42u);
    EXPECT_EQ(Current()->m_loadedRecordVersion, 1);
    EXPECT_EQ(Current()->m_activations, 1);
    EXPECT_EQ(m_shared.m_highScore, 5u);
    EXPECT_EQ(GetReportingAPI()->GetStoredPlayTime(), 600.0f);
    EXPECT_TRUE(GetRatingManager()->IsRated());
    EXPECT_EQ(GetRatingManager()->m_lastLevel, 3);
    std::string text;
    GetSettings()->GetValue("sound_volume", text);
    // Volumes go back into the settings as text with six decimals, so 0.5 is read as "0.500000"
    // and not as the "0.5" a user might have set.
    EXPECT_EQ(text, "0.500000");
    GetSettings()->GetValue("hardware_cursor", text);
    EXPECT_EQ(text, "true");
    // Both video settings change, yet the mode is switched once: they are applied together, not
    // one by one.
    EXPECT_EQ(m_host.m_videoModeChanges, 1); // window and widescreen differ from the fresh settings
    std::vector<std::wstring> names;
    EXPECT_TRUE(GetProfileManager()->GetProfileNames(names));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Anna", L"Bob"}));
    EXPECT_TRUE(Exists(kAnnaFile));
}

TEST_F(ProfileTest, FirstRunKeepsNoPlayerAndSetsFilesThatSpellNoNameAside)
{
    // The stem 12 is a control code and so spells no player's name. Without a list there is
    // nothing to tell whether the file matters, so it is renamed and its bytes are kept.
    Write("12.profile", "stray");
    InitManager();
    EXPECT_EQ(GetCurrentProfile(), nullptr);
    EXPECT_FALSE(Exists("12.profile"));
    EXPECT_EQ(Read("12.profile.orphan"), "stray");
    EXPECT_FALSE(m_log->Contains("Could not open file"));
    EXPECT_FALSE(GetProfileManager()->IsDamaged());
    std::vector<std::wstring> names;
    // With no players the call returns false, which is an answer here and not an error.
    EXPECT_FALSE(GetProfileManager()->GetProfileNames(names));

    // A first run without any file is no error at all.
    Restart();
    // The results are ignored on purpose of the test's setup: a file that is not there is as good
    // as one removed. The folder must be empty before the second start.
    std::remove((m_dir->Path() + "/engine/12.profile.orphan").c_str());
    std::remove((m_dir->Path() + "/engine/profiles.data").c_str());
    InitManager();
    // The streamed text is evaluated only when the check fails, and then the log has a line, so
    // front() is never called on an empty vector.
    EXPECT_TRUE(m_log->m_lines.empty()) << m_log->m_lines.front();
}

TEST_F(ProfileTest, APlayerIsOnDiskAsSoonAsItIsMadeRenamedOrDeleted)
{
    // Each Restart below is a kill: no exit save runs.
    InitManager();
    cProfileManager* manager = GetProfileManager();
    ASSERT_TRUE(manager->CreateProfile(L"Anna"));
    // What creation writes for a new player: both volumes at 0.7, four flags off, no blocks at all
    // and a score of 0. The block count is 0 because the listeners' live state belongs to whoever
    // plays at the time and must not end up in a newcomer's file.
    const std::string fresh = Framed(PlayerPayload(0.7f, 0.7f, false, false, false, false, cBytes().U32(0).m_data, 0));
    EXPECT_EQ(Read(kAnnaFile), fresh);
    EXPECT_EQ(Read("profiles.data"), ProfileList({L"Anna"}, L"Anna", 0));
    ASSERT_TRUE(manager->SelectProfile(L"Anna"));
    EXPECT_EQ(Current()->m_score, 0u);
    // These two changes live in memory only. The kill that follows drops them, so they are made
    // again after the restart, where Anna's state has to differ from Bob's file.
    GetRatingManager()->m_rated = true;
    GetSettings()->SetValue("sound_volume", "0.25");
    Restart();

    InitManager();
    manager = GetProfileManager();
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(Current()->GetName(), L"Anna");
    EXPECT_TRUE(Current()->IsLoaded());
    // Made while Anna plays: Bob's file holds neither her settings nor her listeners' state.
    GetRatingManager()->m_rated = true;
    GetSettings()->SetValue("sound_volume", "0.25");
    ASSERT_TRUE(manager->CreateProfile(L"Bob"));
    EXPECT_EQ(Read(kBobFile), fresh);
    // Creating a player rewrites the list but leaves its current name at Anna, since creation does
    // not select.
    EXPECT_EQ(Read("profiles.data"), ProfileList({L"Anna", L"Bob"}, L"Anna", 0));
    ASSERT_TRUE(manager->RenameProfile(L"Bob", L"Cid"));
    EXPECT_EQ(Read(kCidFile), fresh);
    EXPECT_FALSE(Exists(kBobFile));
    Restart();

    InitManager();
    manager = GetProfileManager();
    std::vector<std::wstring> names;
    manager->GetProfileNames(names);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Anna", L"Cid"}));
    ASSERT_TRUE(manager->SelectProfile(L"Cid"));
    EXPECT_TRUE(Current()->IsLoaded());
    // Cid's file has no rating block, and loading it resets the rating. The true set while Anna
    // was playing must not carry over to him.
    EXPECT_FALSE(GetRatingManager()->IsRated());
    ASSERT_TRUE(manager->DeleteProfile(L"Anna"));
    Restart();

    InitManager();
    // The vector still holds Anna and Cid from the earlier call. The expected single name shows
    // that the call replaces the content and does not append to it.
    GetProfileManager()->GetProfileNames(names);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Cid"}));
    EXPECT_FALSE(Exists(kAnnaFile));
    EXPECT_EQ(ListEngineDirectory(), (std::vector<std::string>{kCidFile, "profiles.data"}));
}

TEST_F(ProfileTest, APlayerFileWithoutItsListIsTakenBack)
{
    // Killed between a new player's file and the list that names it.
    Write(kAnnaFile, PlayerFile(4));
    // With no list to read, the start goes by the file names: 6511011097.profile decodes to
    // "Anna". The rebuilt list is written at once, so the next start no longer depends on this
    // recovery, and a shared high score, which only the list held, begins again at 0.
    InitManager();
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(Current()->GetName(), L"Anna");
    EXPECT_EQ(Current()->m_score, 4u);
    EXPECT_FALSE(GetProfileManager()->IsDamaged());
    EXPECT_EQ(Read("profiles.data"), ProfileList({L"Anna"}, L"Anna", 0));
}

TEST_F(ProfileTest, WithoutAProfileFolderNoProfileFileIsReadWrittenOrDeleted)
{
    // A per-user folder that cannot be made (its parent is a plain file) leaves the engine
    // directory unset.
    m_host.m_reporter.reset();
    m_log.reset();
    SingletoneBase::DestroyAll();
    m_log = std::make_unique<cLogLines>();
    m_dir->WriteFile("blocked", "x");
    // Must come before Load, which works out the per-user folder from it. A plain file at that
    // path makes creating a folder below it fail.
    setenv("XDG_DATA_HOME", (m_dir->Path() + "/blocked").c_str(), 1);
    GetSettings()->SetValue("short_name", "curio_test");
    // Swallows the message box that the failing Load would raise, and is taken out again straight
    // after it.
    cSettings::SetMessageBoxHook([](const std::string&, const std::string&) {});
    ASSERT_FALSE(GetSettings()->Load());
    cSettings::SetMessageBoxHook(nullptr);
    // Checked before any file is touched: "\" alone would be the file-system root.
    ASSERT_EQ(GetProfileManager()->GetEngineDirectory(), "");

    // Nor may the files land in the current folder (the data root).
    m_dir->WriteFile("root/keep", "");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(m_dir->Path() + "/root");
    InitManager();
    // Without a folder the game stays playable in memory: creating, selecting, renaming and
    // deleting succeed and the player counts as loaded. Only the two saves return false, and a
    // player's path is the empty string.
    EXPECT_TRUE(GetProfileManager()->CreateProfile(L"Anna"));
    EXPECT_TRUE(GetProfileManager()->SelectProfile(L"Anna"));
    ASSERT_NE(Current(), nullptr);
    EXPECT_TRUE(Current()->IsLoaded());
    EXPECT_FALSE(Current()->Save());
    EXPECT_FALSE(GetProfileManager()->SaveProfileList());
    EXPECT_EQ(GetProfileManager()->GetProfileFilePath(L"Anna", false), "");
    EXPECT_TRUE(GetProfileManager()->RenameProfile(L"Anna", L"Bob"));
    EXPECT_EQ(GetProfileManager()->GetCurrentProfileName(), L"Bob");
    EXPECT_TRUE(GetProfileManager()->DeleteProfile(L"Bob"));
    GetProfileManager()->ResetProfileFiles();
    std::filesystem::current_path(previous);

    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir->Path() + "/root"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"keep"});
    // Many calls above need the folder, but its absence is logged exactly once, so the log is not
    // flooded.
    EXPECT_EQ(std::count_if(m_log->m_lines.begin(), m_log->m_lines.end(),
                            [](const std::string& line) { return line.find("No profile folder") != std::string::npos; }),
              1);
}

TEST_F(ProfileTest, CreationRefusals)
{
    InitManager();
    cProfileManager* manager = GetProfileManager();
    EXPECT_FALSE(manager->CreateProfile(L""));
    ASSERT_TRUE(manager->CreateProfile(L"Anna"));
    // Names that differ only in case count as the same player, so "anna" is refused while "Anna"
    // is listed.
    EXPECT_FALSE(manager->CreateProfile(L"anna"));
    // "z" encodes as 3 digits: 82 of them and ".profile" make 254 bytes, 83 make 257.
    EXPECT_TRUE(manager->CreateProfile(std::wstring(82, L'z')));
    EXPECT_FALSE(manager->CreateProfile(std::wstring(83, L'y')));
    EXPECT_TRUE(manager->ProfileExists(L"ANNA"));
    // Two events for five attempts: listeners hear of a creation only when it succeeds.
    EXPECT_EQ(m_shared.m_events, (std::vector<std::wstring>{L"created Anna", L"created " + std::wstring(82, L'z')}));
    ASSERT_TRUE(manager->SelectProfile(std::wstring(82, L'z')));
    // The 254-byte name must also work on disk, through the temporary file and the rename, and not
    // just pass the length check.
    ASSERT_TRUE(Current()->Save());
    EXPECT_TRUE(Exists(EncodeProfileFileName(std::wstring(82, L'z'), true)));
}

// Names are found ignoring case, and every call acts on the listed spelling it found: with "B"
// and "zoë" listed (zoë current), another spelling selects, renames or deletes that player and
// its file, or the call is refused. Only ASCII letters change case here: whether "Ë" lowers to
// "ë" is the user's locale's to say.
TEST_F(ProfileTest, SelectRenameAndDeleteActOnTheListedSpellingTheLookupFinds)
{
    const std::wstring zoe = L"zo\u00EB";
    const std::wstring emile = L"\u00C9mile";
    // "B" is stored as 66.profile, while the asked spelling "b" would give 98.profile. A call that
    // built the path from what it was asked, not from the listed name it found, would miss the
    // player's file.
    const std::string bFile = EncodeProfileFileName(L"B", true);
    const std::string zoeFile = EncodeProfileFileName(zoe, true);
    enum eCall { kSelect, kRename, kDelete };
    struct cCase {
        eCall call;
        std::wstring asked;
        std::wstring newName;
        bool done;
        std::vector<std::wstring> listed;
        std::wstring current;
        // Each listed player's file and score after the call.
        std::vector<std::pair<std::string, uint32_t>> files;
    };
    const std::vector<std::pair<std::string, uint32_t>> untouched{{bFile, 1}, {zoeFile, 2}};
    const std::vector<std::wstring> both{L"B", zoe};
    // Rows with a refusal expect both names, the current player and both files unchanged.
    // Selecting the current player again is refused too, and so is a new name that another player
    // holds in other capitals. Renaming the current player moves the current name along; deleting
    // it leaves no current player.
    const cCase cases[] = {
        {kSelect, L"b", L"", true, both, L"B", untouched},
        {kSelect, L"ZO\u00EB", L"", false, both, zoe, untouched},  // the current player
        {kSelect, L"Zoe", L"", false, both, zoe, untouched},
        {kRename, L"b", L"Cid", true, {L"Cid", zoe}, zoe, {{kCidFile, 1}, {zoeFile, 2}}},
        {kRename, L"ZO\u00EB", emile, true, {L"B", emile}, emile, {{bFile, 1}, {EncodeProfileFileName(emile, true), 2}}},
        {kRename, L"b", L"", false, both, zoe, untouched},
        {kRename, L"B", L"", false, both, zoe, untouched},
        {kRename, L"b", L"ZO\u00EB", false, both, zoe, untouched},
        {kRename, L"Zoe", L"Cid", false, both, zoe, untouched},
        {kDelete, L"b", L"", true, {zoe}, zoe, {{zoeFile, 2}}},
        {kDelete, L"ZO\u00EB", L"", true, {L"B"}, L"", {{bFile, 1}}},
        {kDelete, L"Zoe", L"", false, both, zoe, untouched},
    };
    for (const cCase& c : cases) {
        // Labels a failure with the call as a number (0 select, 1 rename, 2 delete) and the asked
        // spelling, as UTF-8 so that it prints.
        const std::string what = std::to_string(c.call) + " " + WideToUtf8String(c.asked);
        RestartOnEmptyFolder();
        Write("profiles.data", ProfileList(both, zoe, 0));
        Write(bFile, PlayerFile(1));
        Write(zoeFile, PlayerFile(2));
        InitManager();
        cProfileManager* manager = GetProfileManager();
        ASSERT_EQ(Current()->GetName(), zoe);
        const bool done = c.call == kSelect   ? manager->SelectProfile(c.asked)
                          : c.call == kRename ? manager->RenameProfile(c.asked, c.newName)
                                              : manager->DeleteProfile(c.asked);
        EXPECT_EQ(done, c.done) << what;
        std::vector<std::wstring> names;
        manager->GetProfileNames(names);
        EXPECT_EQ(names, c.listed) << what;
        EXPECT_EQ(manager->GetCurrentProfileName(), c.current) << what;
        if (!c.current.empty()) {
            // The score tells which file the player was loaded from, whatever the name is by now:
            // 1 was written for B, who may have become Cid, and 2 for the other player.
            EXPECT_EQ(Current()->m_score, c.current == L"B" || c.current == L"Cid" ? 1u : 2u) << what;
        }
        std::vector<std::string> expected{"profiles.data"};
        for (const auto& [file, score] : c.files) {
            expected.push_back(file);
            // Reads the file through a separate profile object and not through the manager, so the
            // check sees what is on disk and not what the manager remembers.
            cTestProfile stored;
            stored.LoadFile(EnginePath(file));
            EXPECT_TRUE(stored.IsLoaded()) << what << " " << file;
            EXPECT_EQ(stored.m_score, score) << what << " " << file;
        }
        std::sort(expected.begin(), expected.end());
        // The full listing catches a leftover under the old name as well as a second file made
        // from the asked spelling.
        EXPECT_EQ(ListEngineDirectory(), expected) << what;
        // A list without a current player stores its first name instead. After the current one is
        // deleted, B is therefore written although nobody is selected.
        EXPECT_EQ(Read("profiles.data"), ProfileList(c.listed, c.current.empty() ? c.listed.front() : c.current, 0))
            << what;
    }
}

// "bob" is made first, but the list is kept sorted, so Anna comes first and is the name stored as
// current while nobody is selected.
TEST_F(ProfileTest, ListWithoutCurrentStoresTheFirstName)
{
    InitManager();
    GetProfileManager()->CreateProfile(L"bob");
    GetProfileManager()->CreateProfile(L"Anna");
    ASSERT_TRUE(GetProfileManager()->SaveProfileList());
    EXPECT_EQ(Read("profiles.data"), ProfileList({L"Anna", L"bob"}, L"Anna", 0));
}

// Unlisted player files at the start from a whole list: one that spells a player's name is listed
// again with its game (a new player, a rename or a delete stopped before its list); a second name of
// a listed player's file (a rename stopped between its links) goes; one that spells no name is
// deleted, or set aside while a listed player's file is missing.
TEST_F(ProfileTest, UnlistedPlayerFilesAtTheStartAreListedAgainOrGo)
{
    for (const bool listedMissing : {false, true}) {
        SCOPED_TRACE(listedMissing);
        RestartOnEmptyFolder();
        Write("profiles.data", ProfileList({L"Anna", L"Cid"}, L"", 0));
        Write(kAnnaFile, PlayerFile(1));
        if (!listedMissing)
            Write(kCidFile, PlayerFile(3));
        Write(kBobFile, PlayerFile(2));
        // A hard link gives Anna's file a second name, 6565.profile, which decodes to the valid
        // name "AA". By its name alone it would be listed as a new player; it has to be recognised
        // as the same file and dropped, while Anna's own name and bytes stay.
        ASSERT_EQ(::link((m_dir->Path() + "/engine/" + kAnnaFile).c_str(),
                         (m_dir->Path() + "/engine/6565.profile").c_str()), 0);  // A A
        Write("12.profile", "orphan");
        InitManager();
        // One missing file of a listed player is enough to make the list untrusted. The stray
        // 12.profile might then be the missing game under a bad name, so it is renamed; with a
        // trusted list it is deleted.
        EXPECT_EQ(GetProfileManager()->IsProfileListTrusted(), !listedMissing);
        std::vector<std::wstring> names;
        GetProfileManager()->GetProfileNames(names);
        // Cid stays listed even in the round where his file is missing.
        EXPECT_EQ(names, (std::vector<std::wstring>{L"Anna", L"Bob", L"Cid"}));
        EXPECT_TRUE(m_log->Contains("The player file " + EnginePath(kBobFile) + " is not in profiles.data"));
        ASSERT_TRUE(GetProfileManager()->SelectProfile(L"Bob"));
        EXPECT_EQ(Current()->m_score, 2u);
        EXPECT_EQ(Read("profiles.data"), ProfileList({L"Anna", L"Bob", L"Cid"}, L"Bob", 0));
        EXPECT_FALSE(Exists("6565.profile"));
        EXPECT_EQ(Read(kAnnaFile), PlayerFile(1));
        EXPECT_FALSE(Exists("12.profile"));
        EXPECT_EQ(Exists("12.profile.orphan"), listedMissing);
    }
}

TEST_F(ProfileTest, OutdatedListsResetEveryProfileFile)
{
    // The magic is right in each list, so these are recognised as outdated and not as damaged. The
    // first has format 99 where 104 is written now; the second has game profile version 11 where
    // 12 is current; the third has no frame, so its magic stands at offset 0, and again version
    // 11. All profile files are then removed, the opposite of the rebuild that a damaged list
    // gets.
    const std::string payload = cBytes().U32(0x4C465250).U32(104).U32(11).U32(1).U8(0).U32(0).U32(0).m_data;
    const std::string formats[] = {
        Framed(cBytes().U32(0x4C465250).U32(99).U32(12).U32(1).U8(0).U32(0).U32(0).m_data),
        Framed(payload),                                     // another game profile version
        cBytes().U32(0x4C465250).U32(11).U32(0).U32(0).m_data, // old layout, another version
    };
    for (const std::string& list : formats) {
        Write("profiles.data", list);
        Write(kAnnaFile, PlayerFile(1));
        InitManager();
        EXPECT_FALSE(Exists(kAnnaFile));
        EXPECT_FALSE(Exists("profiles.data"));
        EXPECT_FALSE(GetProfileManager()->IsDamaged());
        Restart();
    }
}

TEST_F(ProfileTest, ADamagedListIsRebuiltFromThePlayerFilesAndSetAside)
{
    std::string wrongMagic = ProfileList({L"Anna", L"Bob"}, L"Anna", 0);
    wrongMagic[8] = 'X';
    // Re-frame so only the magic is wrong.
    wrongMagic = Framed(wrongMagic.substr(8));
    // The checksum is good and every field up to the name count is valid, but 100000 names are
    // announced and one follows. The count must be checked against the bytes left, since a correct
    // checksum says nothing about it.
    std::string tooManyNames = Framed(cBytes()
                                          .U32(0x4C465250)
                                          .U32(104)
                                          .U32(12)
                                          .U32(1)
                                          .U8(1)
                                          .U32(104)
                                          .U32(1)
                                          .Raw(SharedBlocks(0))
                                          .U32(0)
                                          .U32(100000)
                                          .Wide(L"Anna")
                                          .m_data);
    std::string flipped = ProfileList({L"Anna", L"Bob"}, L"Anna", 0);
    // Index 20 is inside the payload, after the magic, the format and the game profile version.
    // Those three still read correctly, so it is the checksum that gives the damage away.
    flipped[20] ^= 0x40;
    // Old layout: magic, version, the shared record's own data, a count no file could hold.
    const std::string oldLayoutTooMany = cBytes().U32(0x4C465250).U32(12).U32(0).U32(0x20000000).Wide(L"Anna").m_data;
    struct cCase {
        const char* what;
        std::string list;
    } cases[] = {{"wrong magic", wrongMagic},
                 {"count beyond the bytes", tooManyNames},
                 {"checksum", flipped},
                 {"old layout count beyond the bytes", oldLayoutTooMany}};
    for (const cCase& c : cases) {
        Write("profiles.data", c.list);
        Write(kAnnaFile, PlayerFile(1));
        Write(kBobFile, PlayerFile(2));
        Write("12.profile", "spells no name");
        InitManager();
        cProfileManager* manager = GetProfileManager();
        // Two files, not three: 12.profile spells no name and is set aside without being counted.
        EXPECT_TRUE(m_log->Contains("the list is rebuilt from the 2 player files beside it")) << c.what;
        EXPECT_FALSE(manager->IsDamaged()) << c.what;
        std::vector<std::wstring> names;
        manager->GetProfileNames(names);
        EXPECT_EQ(names, (std::vector<std::wstring>{L"Anna", L"Bob"})) << c.what;
        // The first in the list's order plays, as a list without a current name would choose.
        ASSERT_NE(Current(), nullptr) << c.what;
        EXPECT_EQ(Current()->GetName(), L"Anna");
        EXPECT_EQ(Current()->m_score, 1u) << c.what;
        // True means there is nothing to tell. Since every player was found again, the damage is
        // handled without a message, and the bad list is kept byte for byte under another name.
        EXPECT_TRUE(manager->CheckDamagedProfile()) << c.what;
        EXPECT_TRUE(m_host.m_messages.empty()) << c.what;
        EXPECT_EQ(Read("profiles.data.damaged"), c.list) << c.what;
        EXPECT_EQ(Read(kBobFile), PlayerFile(2)) << c.what;
        EXPECT_EQ(Read("12.profile.orphan"), "spells no name") << c.what;

        // The next start reads the rebuilt list whole.
        Restart();
        InitManager();
        EXPECT_TRUE(GetProfileManager()->IsProfileListTrusted()) << c.what;
        GetProfileManager()->GetProfileNames(names);
        EXPECT_EQ(names, (std::vector<std::wstring>{L"Anna", L"Bob"})) << c.what;
        ASSERT_TRUE(GetProfileManager()->SelectProfile(L"Bob"));
        EXPECT_EQ(Current()->m_score, 2u) << c.what;

        Restart();
        // Restart keeps the folder, so the rebuilt list, the ".damaged" copy and the ".orphan"
        // file would otherwise be there when the next case starts.
        for (const std::string& name : ListEngineDirectory())
            std::remove((m_dir->Path() + "/engine/" + name).c_str());
    }

    // Nobody to rebuild: the player is told, and the damaged list is kept aside all the same.
    Write("profiles.data", wrongMagic);
    InitManager();
    EXPECT_TRUE(GetProfileManager()->IsDamaged());
    EXPECT_EQ(GetCurrentProfile(), nullptr);
    EXPECT_FALSE(GetProfileManager()->CheckDamagedProfile());
    // With no player files to rebuild from, the damage is told through one title and text pair,
    // given as keys.
    EXPECT_EQ(m_host.m_messages, (std::vector<std::string>{"profile_damaged_title|profile_damaged_text"}));
    EXPECT_EQ(Read("profiles.data.damaged"), wrongMagic);
}

TEST_F(ProfileTest, AnUnopenableListIsRebuiltAndTouchesNoPlayerFile)
{
    // A folder under the list's name exists but cannot be opened as a file, which is neither a
    // missing list nor a damaged one. The players must still come from the files beside it.
    m_dir->WriteFile("engine/profiles.data/inner", "");
    Write(kAnnaFile, PlayerFile(1));
    InitManager();
    EXPECT_FALSE(GetProfileManager()->IsDamaged());
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(Current()->m_score, 1u);
    EXPECT_EQ(Read(kAnnaFile), PlayerFile(1));
}

TEST_F(ProfileTest, OldLayoutListConvertsEveryPlayer)
{
    // Magic, game profile version, the shared record's own data, names, current name.
    Write("profiles.data", cBytes()
                               .U32(0x4C465250)
                               .U32(12)
                               .U32(77)
                               .U32(3)
                               .Wide(L"Anna")
                               .Wide(L"Bob")
                               .Wide(L"Cid")
                               .Wide(L"Bob")
                               .m_data);
    // In the old layout a player file is just the game's own record, here a bare score, with no
    // frame, version, settings or blocks.
    Write(kAnnaFile, cBytes().U32(1).m_data);
    Write(kBobFile, cBytes().U32(2).m_data);
    Write(kCidFile, cBytes().U32(3).m_data);
    GetRatingManager()->m_rated = true; // no player of the old layout has a rating record
    InitManager();

    EXPECT_TRUE(GetProfileManager()->IsOldFormat());
    EXPECT_EQ(m_shared.m_highScore, 77u);
    // The old layout stores no version for the record, and -1 tells the game so.
    EXPECT_EQ(m_shared.m_loadedRecordVersion, -1);
    ASSERT_NE(Current(), nullptr);
    // Converting makes each player current in turn, but the one named in the list has to be the
    // current one when it is done.
    EXPECT_EQ(Current()->GetName(), L"Bob");
    EXPECT_EQ(Current()->m_score, 2u);
    EXPECT_FALSE(GetRatingManager()->IsRated());
    // Each player was written in the framed layout when the next became current; none was lost.
    const auto converted = [](uint32_t score) {
        return Framed(PlayerPayload(0.7f, 0.7f, false, false, false, false, RatingBlocks(), score));
    };
    EXPECT_EQ(Read(kAnnaFile), converted(1));
    EXPECT_EQ(Read(kBobFile), converted(2));
    EXPECT_EQ(Read(kCidFile), converted(3));
    EXPECT_EQ(Read("profiles.data"), ProfileList({L"Anna", L"Bob", L"Cid"}, L"Bob", 77));
    // Framed players read after the conversion.
    ASSERT_TRUE(GetProfileManager()->SelectProfile(L"Anna"));
    EXPECT_EQ(Current()->m_score, 1u);
    EXPECT_TRUE(Current()->IsLoaded());
}

TEST_F(ProfileTest, RenameMovesTheFileAndAFailedMoveUndoesIt)
{
    Write("profiles.data", ProfileList({L"Anna", L"Bob"}, L"Anna", 0));
    Write(kAnnaFile, PlayerFile(1));
    Write(kBobFile, PlayerFile(2));
    InitManager();
    cProfileManager* manager = GetProfileManager();

    // Three refusals: the new name belongs to Bob when case is ignored, Zed is not listed, and 85
    // letters of 3 digits each plus ".profile" make 263 bytes.
    EXPECT_FALSE(manager->RenameProfile(L"Anna", L"bob"));
    EXPECT_FALSE(manager->RenameProfile(L"Zed", L"Yan"));
    EXPECT_FALSE(manager->RenameProfile(L"Anna", std::wstring(85, L'z')));

    ASSERT_TRUE(manager->RenameProfile(L"Anna", L"Cid"));
    EXPECT_EQ(Current()->GetName(), L"Cid");
    // The bytes are unchanged, so the rename moves the file and does not write the player again.
    // The list on disk is already sorted anew and its current name follows the player.
    EXPECT_EQ(Read(kCidFile), PlayerFile(1));
    EXPECT_FALSE(Exists(kAnnaFile));
    EXPECT_EQ(Read("profiles.data"), ProfileList({L"Bob", L"Cid"}, L"Cid", 0));
    EXPECT_EQ(m_shared.m_events.back(), L"renamed Anna Cid");

    // The target cannot be replaced (a folder of that name): nothing changes.
    m_dir->WriteFile("engine/" + kAnnaFile + "/inner", "");
    EXPECT_FALSE(manager->RenameProfile(L"Bob", L"Anna"));
    EXPECT_TRUE(manager->ProfileExists(L"Bob"));
    EXPECT_FALSE(manager->ProfileExists(L"Anna"));
    ASSERT_TRUE(manager->SaveProfileList());
    EXPECT_EQ(Read(kBobFile), PlayerFile(2));

    // A player never saved has no file to move.
    manager->CreateProfile(L"Dan");
    EXPECT_TRUE(manager->RenameProfile(L"Dan", L"Eve"));
}

TEST_F(ProfileTest, DeletingTheCurrentPlayerDoesNotSaveIt)
{
    Write("profiles.data", ProfileList({L"Anna", L"Bob"}, L"Anna", 0));
    Write(kAnnaFile, PlayerFile(1));
    InitManager();
    // An unsaved change makes the current player worth saving. Saving on the way out, as a switch
    // to another player does, would bring the deleted file back.
    Current()->m_score = 50;
    ASSERT_TRUE(GetProfileManager()->DeleteProfile(L"Anna"));
    EXPECT_EQ(GetCurrentProfile(), nullptr);
    EXPECT_FALSE(Exists(kAnnaFile));
    EXPECT_FALSE(GetProfileManager()->DeleteProfile(L"Anna"));
    EXPECT_EQ(Read("profiles.data"), ProfileList({L"Bob"}, L"Bob", 0));
    EXPECT_EQ(m_shared.m_events.back(), L"deleted Anna");
}

TEST_F(ProfileTest, FailedTemporaryWriteLeavesTheFilesByteIdentical)
{
    Write("profiles.data", ProfileList({L"Anna"}, L"Anna", 3));
    Write(kAnnaFile, PlayerFile(1));
    Write("12.profile", "orphan");
    InitManager();
    // Taken after the start, which may itself write files, so that the comparison covers just the
    // two refused saves.
    const std::string list = Read("profiles.data");
    const std::string player = Read(kAnnaFile);
    // "temp_file" cannot be created: a folder holds its name.
    m_dir->WriteFile("engine/temp_file/inner", "");
    // Both values change first, so a save that got through would alter the bytes.
    Current()->m_score = 99;
    m_shared.m_highScore = 99;
    EXPECT_FALSE(Current()->Save());
    EXPECT_FALSE(GetProfileManager()->SaveProfileList());
    EXPECT_EQ(Read("profiles.data"), list);
    EXPECT_EQ(Read(kAnnaFile), player);
    EXPECT_TRUE(m_log->Contains("Could not replace"));
}

TEST_F(ProfileTest, DamagedPlayerFileIsReportedAndRecreated)
{
    std::string badChecksum = PlayerFile(1);
    // Index 12 lies behind the 8-byte frame and the 4-byte format, in the record version. The
    // stored checksum no longer fits, so the file is refused as a whole.
    badChecksum[12] ^= 0x10;
    // A good checksum around a record the game refuses is damaged the same way.
    const std::string refusedRecord = PlayerFile(cTestProfile::kRefusedScore);
    for (const std::string& damaged : {badChecksum, refusedRecord}) {
        RestartOnEmptyFolder();
        // The host outlives the restart, and its messages would add up over the two rounds.
        m_host.m_messages.clear();
        Write("profiles.data", ProfileList({L"Anna"}, L"Anna", 0));
        Write(kAnnaFile, damaged);
        InitManager();
        ASSERT_NE(Current(), nullptr);
        // The refused player is still current, but it is neither loaded nor activated and its
        // settings are not applied. That state blocks saving, which keeps the damaged bytes in
        // place until they have been set aside.
        EXPECT_FALSE(Current()->IsLoaded());
        EXPECT_EQ(Current()->m_activations, 0);
        std::string volume = "unset";
        GetSettings()->GetValue("sound_volume", volume);
        EXPECT_EQ(volume, "0.7"); // nothing applied

        // Neither a save nor the exit's deactivation writes over the refused file.
        EXPECT_FALSE(Current()->Save());
        Current()->Deactivate(true);
        EXPECT_EQ(Read(kAnnaFile), damaged);

        // The first call returns false and does the work: it tells the player, keeps the file as
        // ".damaged" and puts a fresh, loaded player of the same name in its place. The second
        // returns true and adds no message. After that saving works again and leaves the copy
        // alone.
        EXPECT_FALSE(GetProfileManager()->CheckDamagedProfile());
        EXPECT_EQ(m_host.m_messages, (std::vector<std::string>{"profile_damaged_title|profile_damaged_text"}));
        EXPECT_EQ(Read(std::string(kAnnaFile) + ".damaged"), damaged);
        ASSERT_NE(Current(), nullptr);
        EXPECT_EQ(Current()->GetName(), L"Anna");
        EXPECT_TRUE(Current()->IsLoaded());
        EXPECT_EQ(Current()->m_score, 0u);
        EXPECT_TRUE(GetProfileManager()->CheckDamagedProfile());
        EXPECT_EQ(m_host.m_messages.size(), 1u);
        ASSERT_TRUE(Current()->Save());
        EXPECT_EQ(Read(kAnnaFile).size(), PlayerFile(0).size());
        EXPECT_EQ(Read(std::string(kAnnaFile) + ".damaged"), damaged);
    }
}

// Every listed player has a file from its making on: one found missing, when the list's current
// player is selected at the start or another player later, is logged and told once, and the player
// plays a fresh game. A player just made is told nothing.
TEST_F(ProfileTest, AListedPlayerWhoseFileIsGoneIsLoggedAndTold)
{
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart);
        RestartOnEmptyFolder();
        m_host.m_messages.clear();
        Write("profiles.data", ProfileList({L"Anna", L"Bob"}, atStart ? L"Bob" : L"Anna", 0));
        Write(kAnnaFile, PlayerFile(1));
        InitManager();
        cProfileManager* manager = GetProfileManager();
        if (!atStart) {
            // Bob's file is missing here too, but nothing is told before he is selected.
            EXPECT_TRUE(manager->CheckDamagedProfile());
            ASSERT_TRUE(manager->SelectProfile(L"Bob"));
        }
        ASSERT_NE(Current(), nullptr);
        EXPECT_EQ(Current()->GetName(), L"Bob");
        // A missing file, unlike a damaged one, leaves a loaded player with a score of 0 who can
        // be saved at once. The notice is held back until CheckDamagedProfile is called, which
        // returns false that one time.
        EXPECT_TRUE(Current()->IsLoaded());
        EXPECT_EQ(Current()->m_score, 0u);
        EXPECT_TRUE(m_log->Contains(kBobFile + " of the listed player \"Bob\" is missing"));
        EXPECT_FALSE(manager->CheckDamagedProfile());
        EXPECT_EQ(m_host.m_messages, (std::vector<std::string>{"profile_missing_title|profile_missing_text"}));
        EXPECT_TRUE(manager->CheckDamagedProfile());
        EXPECT_EQ(Current()->GetName(), L"Bob");

        ASSERT_TRUE(manager->CreateProfile(L"Cid"));
        ASSERT_TRUE(manager->SelectProfile(L"Cid"));
        EXPECT_TRUE(manager->CheckDamagedProfile());
        EXPECT_EQ(m_host.m_messages.size(), 1u);
    }
}

TEST_F(ProfileTest, ARefusedOldLayoutRecordMarksTheFileDamaged)
{
    // The old layout has no checksum, so the game's refusal of the record is the only sign of
    // damage. The file still has to be set aside with its unframed bytes.
    Write("profiles.data", cBytes().U32(0x4C465250).U32(12).U32(77).U32(1).Wide(L"Anna").Wide(L"Anna").m_data);
    Write(kAnnaFile, cBytes().U32(cTestProfile::kRefusedScore).m_data);
    InitManager();
    ASSERT_TRUE(GetProfileManager()->IsOldFormat());
    ASSERT_NE(Current(), nullptr);
    EXPECT_FALSE(Current()->IsLoaded());
    EXPECT_FALSE(GetProfileManager()->CheckDamagedProfile());
    EXPECT_EQ(Read(std::string(kAnnaFile) + ".damaged"), cBytes().U32(cTestProfile::kRefusedScore).m_data);
}

TEST_F(ProfileTest, ProfileWrittenUnderTheSwapSwitchIsRejected)
{
    InitManager();
    GetProfileManager()->CreateProfile(L"Anna");
    GetProfileManager()->SelectProfile(L"Anna");
    SetByteSwap(true);
    ASSERT_TRUE(Current()->Save());
    SetByteSwap(false);
    // The size was written with its bytes reversed. Read the usual way, a payload of 60 bytes
    // would claim 0x3C000000, about a billion, which the file cannot hold, so the block is refused
    // before any field is used.
    Current()->Reload();
    EXPECT_FALSE(Current()->IsLoaded());
}

TEST_F(ProfileTest, EveryReadableFormatVersion)
{
    const std::string rating = RatingBody(4, true, true);
    struct cCase {
        uint32_t format;
        std::string afterVolumes; // flags and blocks
        bool hardware, window, widescreen;
        // The formats grew step by step. 100 has one flag after the volumes; 101 has three; 102
        // adds a count and blocks; 103 uses the longer form of a block; 104 adds a fourth flag,
        // for widescreen. A field that a format lacks must read as false. In the last row block 9
        // belongs to nobody and has to be skipped by its size for the rating block behind it to be
        // found.
        bool ratingKept; // the block loaded (rated) or reset
    } cases[] = {
        {100, cBytes().U8(1).m_data, false, false, false, false},
        {101, cBytes().U8(1).U8(1).U8(1).m_data, true, true, false, false},
        {102, cBytes().U8(1).U8(1).U8(1).U32(1).Block(0, 0, rating, false).m_data, true, true, false, true},
        {102, cBytes().U8(1).U8(1).U8(1).U32(0).m_data, true, true, false, false},
        {103, cBytes().U8(1).U8(1).U8(1).U32(1).Block(0, 0, rating).m_data, true, true, false, true},
        {104, cBytes().U8(1).U8(1).U8(1).U8(1).U32(2).Block(9, 0, "xyz").Block(0, 0, rating).m_data, true, true,
         true, true},
    };
    for (const cCase& c : cases) {
        // The list names no current player, so Anna is loaded by the SelectProfile below, after
        // the rating has been changed, and not already by InitManager.
        Write("profiles.data", ProfileList({L"Anna"}, L"", 0));
        Write(kAnnaFile, Framed(cBytes().U32(c.format).U32(1).F32(0.25f).F32(0.5f).Raw(c.afterVolumes).U32(5).m_data));
        InitManager();
        // Leftover values from another player, as it were. Where the file has no rating block they
        // must go back to unrated and -1; where it has one, 4 must replace the 9.
        GetRatingManager()->m_rated = true;
        GetRatingManager()->m_lastLevel = 9;
        ASSERT_TRUE(GetProfileManager()->SelectProfile(L"Anna"));
        cTestProfile* profile = Current();
        EXPECT_TRUE(profile->IsLoaded()) << c.format;
        EXPECT_EQ(profile->m_soundVolume, 0.25f) << c.format;
        EXPECT_EQ(profile->m_musicVolume, 0.5f) << c.format;
        EXPECT_TRUE(profile->m_systemCursor) << c.format;
        EXPECT_EQ(profile->m_hardwareCursor, c.hardware) << c.format;
        EXPECT_EQ(profile->m_videoWindow, c.window) << c.format;
        EXPECT_EQ(profile->m_videoWidescreen, c.widescreen) << c.format;
        EXPECT_EQ(profile->m_score, 5u) << c.format;
        EXPECT_EQ(GetRatingManager()->IsRated(), c.ratingKept) << c.format;
        EXPECT_EQ(GetRatingManager()->m_declined, c.ratingKept) << c.format;
        EXPECT_EQ(GetRatingManager()->m_lastLevel, c.ratingKept ? 4 : -1) << c.format;
        Restart();
    }
}

TEST_F(ProfileTest, OversizedCountsInAPlayerFileMarkItDamaged)
{
    const std::string cases[] = {
        cBytes().U8(1).U8(1).U8(1).U8(0).U32(0x10000000).m_data,                       // block count
        cBytes().U8(1).U8(1).U8(1).U8(0).U32(1).U32(0).U32(0).U32(0x7FFFFFFF).m_data, // block size
        cBytes().U8(1).m_data,                                                         // settings cut short
    };
    for (const std::string& rest : cases) {
        Write("profiles.data", ProfileList({L"Anna"}, L"", 0));
        // The frame is built around the bad content, so size and checksum are right and only the
        // checks inside the payload can catch it. Format 104 expects four flags and then the block
        // count; the third case ends after one flag.
        Write(kAnnaFile, Framed(cBytes().U32(104).U32(1).F32(0.25f).F32(0.5f).Raw(rest).m_data));
        InitManager();
        GetProfileManager()->SelectProfile(L"Anna");
        EXPECT_FALSE(Current()->IsLoaded());
        Restart();
    }
}

TEST_F(ProfileTest, SameVideoSettingsSwitchWithoutAVideoModeChange)
{
    InitManager();
    cProfileManager* manager = GetProfileManager();
    manager->CreateProfile(L"Anna");
    manager->CreateProfile(L"Bob");
    manager->SelectProfile(L"Anna");
    manager->SelectProfile(L"Bob");
    // Both players carry the same fresh video settings. The mode is changed only on a difference,
    // so switching between them does not make the screen flicker through a needless change.
    EXPECT_EQ(m_host.m_videoModeChanges, 0);
}

TEST_F(ProfileTest, ANewPlayerNeitherInheritsNorClearsTheCurrentPlayersRating)
{
    InitManager();
    cProfileManager* manager = GetProfileManager();
    manager->CreateProfile(L"Anna");
    manager->SelectProfile(L"Anna");
    GetRatingManager()->m_rated = true;
    GetRatingManager()->m_lastLevel = 2;
    // Creating Bob must leave the live rating alone, because Anna is still playing. Only selecting
    // him resets it.
    ASSERT_TRUE(manager->CreateProfile(L"Bob"));
    EXPECT_TRUE(GetRatingManager()->IsRated());
    ASSERT_TRUE(manager->SelectProfile(L"Bob"));
    EXPECT_FALSE(GetRatingManager()->IsRated());
    EXPECT_EQ(GetRatingManager()->m_lastLevel, -1);
    // No Save is called here: switching to Bob wrote Anna's file, with her rating, before the
    // rating was reset. In the other order her file would hold the cleared values, and switching
    // back would not restore them.
    EXPECT_EQ(Read(kAnnaFile), Framed(PlayerPayload(0.7f, 0.7f, false, false, false, false, RatingBlocks(2, true), 0)));
    ASSERT_TRUE(manager->SelectProfile(L"Anna"));
    EXPECT_TRUE(GetRatingManager()->IsRated());
}

TEST_F(ProfileTest, SwitchingReportsToken25)
{
    InitManager();
    cProfileManager* manager = GetProfileManager();
    manager->CreateProfile(L"Anna");
    manager->CreateProfile(L"Bob");
    manager->SelectProfile(L"Anna");
    // The first selection has no player to leave, so nothing is reported; the token belongs to a
    // switch from one player to another. The log line is how the attempt is seen, and its spelling
    // has to match the engine's.
    EXPECT_FALSE(m_log->Contains("Try to report invalide token 25"));
    manager->SelectProfile(L"Bob");
    EXPECT_TRUE(m_log->Contains("Try to report invalide token 25"));
}

TEST_F(ProfileTest, SendToProfile)
{
    InitManager();
    cProfileManager* manager = GetProfileManager();
    manager->CreateProfile(L"Anna");
    manager->SelectProfile(L"Anna");
    // Stands in for whoever handles messages to players other than the current one. A message goes
    // to the current profile only if the name matches; any other name, the empty one included,
    // goes to this callback, which gets the value but not the name.
    struct cOther {
        std::vector<int32_t> values;
        void On(int32_t v) { values.push_back(v); }
    } other;
    manager->m_onOtherProfileMessage = MakeCallback<cOther, int32_t>(&other, &cOther::On);
    manager->SendToProfile(L"Anna", 5);
    manager->SendToProfile(L"Bob", 6);
    manager->SendToProfile(L"", 7);
    EXPECT_EQ(Current()->m_messages, (std::vector<int32_t>{5}));
    EXPECT_EQ(other.values, (std::vector<int32_t>{6, 7}));
}

TEST_F(ProfileTest, CreationDelegateSavesTheList)
{
    InitManager();
    // The handler just records names and saves nothing, so the list found on disk below was
    // written by CreateProfile itself.
    struct cCreated {
        std::vector<std::wstring> names;
        void On(const std::wstring& n) { names.push_back(n); }
    } created;
    GetProfileManager()->m_onProfileCreated = MakeCallback<cCreated, const std::wstring&>(&created, &cCreated::On);
    GetProfileManager()->CreateProfile(L"Anna");
    EXPECT_EQ(created.names, (std::vector<std::wstring>{L"Anna"}));
    EXPECT_EQ(Read("profiles.data"), ProfileList({L"Anna"}, L"Anna", 0));
}

TEST_F(ProfileTest, WithoutListenersOrSharedRecordTheListHasNoSharedRecord)
{
    // Listeners exist after Init, so the built-in empty shared record stands in.
    InitManager(false);
    ASSERT_TRUE(GetProfileManager()->SaveProfileList());
    // With no players the name count is 0 and there is no first name to fall back on, so the
    // current name is stored as an empty string. The shared part is still written in full, so that
    // the list can be read back like any other.
    const std::string expected = Framed(cBytes()
                                            .U32(0x4C465250)
                                            .U32(104)
                                            .U32(12)
                                            .U32(1)
                                            .U8(1)
                                            .U32(104)
                                            .U32(1)
                                            .Raw(SharedBlocks(0))
                                            .U32(0)
                                            .Wide(L"")
                                            .m_data);
    EXPECT_EQ(Read("profiles.data"), expected);
}
