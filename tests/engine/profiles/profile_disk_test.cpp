// The players' files when the disk or the process gives out in the middle of a change: rename,
// link, unlink and fsync are interposed for this executable, so that a case can fail one of them
// as the system would, or kill the process at one (in a forked child, so that the next start runs
// on what the kill left). Whatever the moment, the next start must still hold every played game.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/profiles/profile_file.h"
#include "tests/engine/profiles/profile_test_support.h"
#include "tests/support/hang_guard.h"

namespace {

struct cDiskSteps {
    int killAt = 0; // the step (counted from 1) at which the process is killed; 0: never
    int count = 0;
    // The errno a call fails with (0: it goes through), given the call's name and paths.
    std::function<int(const std::string& call, const char* path, const char* other)> fail;
};

cDiskSteps& DiskSteps()
{
    static cDiskSteps steps;
    return steps;
}

// Each interposed call first: the kill when its step has come, else the failure asked for.
int Step(const char* call, const char* path, const char* other = nullptr)
{
    cDiskSteps& steps = DiskSteps();
    if (steps.killAt > 0 && ++steps.count == steps.killAt)
        ::kill(::getpid(), SIGKILL);
    return steps.fail ? steps.fail(call, path, other) : 0;
}

template <typename tFunction>
tFunction Real(const char* name)
{
    return reinterpret_cast<tFunction>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int rename(const char* from, const char* to)
{
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    if (const int error = Step("rename", from, to)) {
        errno = error;
        return -1;
    }
    return real(from, to);
}

extern "C" int link(const char* from, const char* to)
{
    static const auto real = Real<int (*)(const char*, const char*)>("link");
    if (const int error = Step("link", from, to)) {
        errno = error;
        return -1;
    }
    return real(from, to);
}

extern "C" int unlink(const char* path)
{
    static const auto real = Real<int (*)(const char*)>("unlink");
    if (const int error = Step("unlink", path)) {
        errno = error;
        return -1;
    }
    return real(path);
}

extern "C" int fsync(int handle)
{
    static const auto real = Real<int (*)(int)>("fsync");
    if (const int error = Step("fsync", "")) {
        errno = error;
        return -1;
    }
    return real(handle);
}

namespace {

// Two played games: Anna's (7, current) and Bob's (9).
class ProfileDiskTest : public ProfileTest {
protected:
    void TearDown() override
    {
        DiskSteps() = cDiskSteps();
        SetReplaceFailureHook(nullptr);
        ProfileTest::TearDown();
    }
    // A new run on the two players' files alone.
    void StartOnTwoPlayers()
    {
        RestartOnEmptyFolder();
        Write("profiles.data", ProfileList({L"Anna", L"Bob"}, L"Anna", 0));
        Write(kAnnaFile, PlayerFile(7));
        Write(kBobFile, PlayerFile(9));
        InitManager();
        ASSERT_EQ(Current()->m_score, 7u);
    }
    // Runs `change` in a child killed at the disk step `killAt`; false when the change ended first.
    static bool KilledAt(int killAt, const std::function<void()>& change)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            DiskSteps().killAt = killAt;
            change();
            ::_exit(0);
        }
        int status = 0;
        if (!WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) != 0; }, "the end of the child making the change")) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    // A new run: each listed player's score by name, every one selected in turn; kMissing for a
    // player whose file is gone.
    static constexpr uint32_t kMissing = 1000;
    std::map<std::wstring, uint32_t> NextStart()
    {
        Restart();
        InitManager();
        std::map<std::wstring, uint32_t> games;
        std::vector<std::wstring> names;
        GetProfileManager()->GetProfileNames(names);
        for (const std::wstring& name : names) {
            GetProfileManager()->SelectProfile(name);
            EXPECT_TRUE(Current()->IsLoaded());
            games[name] = Current()->IsFileMissing() ? kMissing : Current()->m_score;
        }
        return games;
    }
};

struct cChange {
    const char* name;
    std::function<void()> run;
    bool renames;
    // The scores of the played games the change keeps, and the one it drops (0: none).
    std::vector<uint32_t> kept;
    uint32_t dropped;
};

const std::vector<cChange>& Changes()
{
    static const std::vector<cChange> changes = {
        {"rename the current player", [] { GetProfileManager()->RenameProfile(L"Anna", L"Cid"); }, true, {7, 9}, 0},
        {"rename another player", [] { GetProfileManager()->RenameProfile(L"Bob", L"Cid"); }, true, {7, 9}, 0},
        {"a new player", [] { GetProfileManager()->CreateProfile(L"Dan"); }, false, {7, 9}, 0},
        {"delete another player", [] { GetProfileManager()->DeleteProfile(L"Bob"); }, false, {7}, 9},
        {"delete the current player", [] { GetProfileManager()->DeleteProfile(L"Anna"); }, false, {9}, 7},
    };
    return changes;
}

} // namespace

// A kill at every step of each change, on a file system with links and on one without (a rename
// then moves the file): at the next start and the one after it, every played game the change
// keeps is listed once, whole, and one it finished dropping is gone; a new player whose file was
// made is listed. No player is listed empty (a played game lost, a deleted one back with nothing)
// but the new one; only where a rename had to move the file and was killed before its list, its
// old name stays listed beside the new.
TEST_F(ProfileDiskTest, AKillAtAnyStepOfAChangeLosesNoPlayedGame)
{
    for (const bool links : {true, false}) {
        for (const cChange& change : Changes()) {
            int killAt = 1;
            for (bool killed = true; killed; ++killAt) {
                SCOPED_TRACE(std::string(change.name) + (links ? "" : ", no links") + ", killed at step " +
                             std::to_string(killAt));
                ASSERT_LT(killAt, 50) << "the change never ended";
                StartOnTwoPlayers();
                if (!links)
                    DiskSteps().fail = [](const std::string& call, const char*, const char*) {
                        return call == "link" ? EPERM : 0;
                    };
                killed = KilledAt(killAt, change.run);
                // A new player's file on disk is that player's from then on, listed or not yet.
                const bool danMade = Exists(EncodeProfileFileName(L"Dan", true));
                for (int start = 0; start < 2; ++start) {
                    const std::map<std::wstring, uint32_t> games = NextStart();
                    std::multiset<uint32_t> scores;
                    size_t empty = 0;
                    for (const auto& [name, score] : games) {
                        scores.insert(score);
                        if (score == 0 && name == L"Dan")
                            continue;
                        if (score != 7 && score != 9)
                            ++empty;
                    }
                    for (const uint32_t score : change.kept)
                        EXPECT_EQ(scores.count(score), 1u) << "the game " << score << " is not listed once";
                    EXPECT_LE(empty, !links && change.renames ? 1u : 0u);
                    if (change.dropped != 0 && !killed) {
                        EXPECT_EQ(scores.count(change.dropped), 0u);
                    }
                    EXPECT_EQ(games.count(L"Dan"), danMade ? 1u : 0u);
                }
            }
            EXPECT_GT(killAt, 4) << change.name << ": too few steps to be killed at";
        }
    }
}

// A disk that takes no new file: a rename or delete is undone and refused with the system's reason,
// the files and the list untouched; a new player is kept in memory only. The next start has both
// games as they were.
TEST_F(ProfileDiskTest, AFullDiskRefusesARenameOrDeleteAndUndoesIt)
{
    struct cRow {
        const char* name;
        std::function<bool()> change;
        bool done;
    };
    const std::vector<cRow> rows = {
        {"rename the current player", [] { return GetProfileManager()->RenameProfile(L"Anna", L"Cid"); }, false},
        {"rename another player", [] { return GetProfileManager()->RenameProfile(L"Bob", L"Cid"); }, false},
        {"delete another player", [] { return GetProfileManager()->DeleteProfile(L"Bob"); }, false},
        {"delete the current player", [] { return GetProfileManager()->DeleteProfile(L"Anna"); }, false},
        {"a new player", [] { return GetProfileManager()->CreateProfile(L"Dan"); }, true},
    };
    for (const bool links : {true, false}) {
        for (const cRow& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (links ? "" : ", no links"));
            StartOnTwoPlayers();
            if (!links)
                DiskSteps().fail = [](const std::string& call, const char*, const char*) {
                    return call == "link" ? EPERM : 0;
                };
            const std::string list = Read("profiles.data");
            cTestProfile* current = Current();
            m_shared.m_events.clear();
            SetReplaceFailureHook([](const std::string&) { return ENOSPC; });
            EXPECT_EQ(row.change(), row.done);
            SetReplaceFailureHook(nullptr);
            EXPECT_EQ(GetProfileManager()->GetLastChangeError(), row.done ? 0 : ENOSPC);
            std::vector<std::wstring> names;
            GetProfileManager()->GetProfileNames(names);
            EXPECT_EQ(names, row.done ? (std::vector<std::wstring>{L"Anna", L"Bob", L"Dan"})
                                      : (std::vector<std::wstring>{L"Anna", L"Bob"}));
            EXPECT_EQ(Current(), current);
            EXPECT_EQ(Current()->GetName(), L"Anna");
            EXPECT_EQ(Read("profiles.data"), list);
            EXPECT_EQ(Read(kAnnaFile), PlayerFile(7));
            EXPECT_EQ(Read(kBobFile), PlayerFile(9));
            EXPECT_FALSE(Exists(kCidFile));
            if (std::string(row.name).rfind("rename", 0) == 0) {
                ASSERT_EQ(m_shared.m_events.size(), 2u);
                EXPECT_EQ(m_shared.m_events[1].substr(0, 12), L"renamed Cid ");
            }
            const std::map<std::wstring, uint32_t> games = NextStart();
            EXPECT_EQ(games, (std::map<std::wstring, uint32_t>{{L"Anna", 7}, {L"Bob", 9}}));
        }
    }
}

// A damaged player file on a full disk: it is renamed aside (which takes no room), the player
// plays a fresh game from memory, saved once the disk takes it. When even the rename is refused
// the file stays where it is, the box says so, and the refused record is never saved over it.
TEST_F(ProfileDiskTest, ADamagedFileTheDiskCannotCopyIsSetAsideOrKept)
{
    std::string damaged = PlayerFile(7);
    damaged[12] ^= 0x10;
    for (const bool renameRefused : {false, true}) {
        SCOPED_TRACE(renameRefused);
        RestartOnEmptyFolder();
        m_host.m_messages.clear();
        Write("profiles.data", ProfileList({L"Anna"}, L"Anna", 0));
        Write(kAnnaFile, damaged);
        InitManager();
        ASSERT_FALSE(Current()->IsLoaded());
        const std::string list = Read("profiles.data");
        SetReplaceFailureHook([](const std::string&) { return ENOSPC; });
        if (renameRefused)
            DiskSteps().fail = [](const std::string& call, const char*, const char* to) {
                return call == "rename" && std::string(to).find(".damaged") != std::string::npos ? EROFS : 0;
            };
        EXPECT_FALSE(GetProfileManager()->CheckDamagedProfile());
        ASSERT_NE(Current(), nullptr);
        EXPECT_EQ(Current()->GetName(), L"Anna");
        EXPECT_EQ(Read("profiles.data"), list);
        if (renameRefused) {
            EXPECT_EQ(m_host.m_messages, (std::vector<std::string>{"profile_damaged_title|profile_damaged_kept_text"}));
            EXPECT_EQ(Read(kAnnaFile), damaged);
            EXPECT_FALSE(Exists(kAnnaFile + ".damaged"));
            EXPECT_FALSE(Current()->IsLoaded());
            DiskSteps().fail = nullptr;
            SetReplaceFailureHook(nullptr);
            EXPECT_FALSE(Current()->Save());
            Current()->Deactivate(true);
            EXPECT_EQ(Read(kAnnaFile), damaged);
            continue;
        }
        EXPECT_EQ(m_host.m_messages, (std::vector<std::string>{"profile_damaged_title|profile_damaged_text"}));
        EXPECT_EQ(Read(kAnnaFile + ".damaged"), damaged);
        EXPECT_TRUE(Current()->IsLoaded());
        EXPECT_EQ(Current()->m_score, 0u);
        // Told once: no "missing" box follows for the file set aside.
        EXPECT_TRUE(GetProfileManager()->CheckDamagedProfile());
        SetReplaceFailureHook(nullptr);
        Current()->m_score = 3;
        ASSERT_TRUE(Current()->Save());
        EXPECT_EQ(NextStart(), (std::map<std::wstring, uint32_t>{{L"Anna", 3}}));
        EXPECT_EQ(Read(kAnnaFile + ".damaged"), damaged);
    }
}
