// The order in which a save reaches the disk, as the system sees it: rename and fsync are
// interposed for this executable, and while a case records, those on files of the player's
// folder are written down. A power cut at any point must leave a list that names only players
// whose files are whole: each file is synced before it is renamed into place, the folder is
// synced after each rename, and the player's file comes before "profiles.data".

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "engine/profiles/profile_manager.h"
#include "tests/game/main/game_main_test_support.h"

namespace {

struct cDiskEvents {
    std::mutex lock;
    std::string folder; // system path with the trailing "/"; empty: not recording
    std::vector<std::string> events;
};

cDiskEvents& DiskEvents()
{
    static cDiskEvents events;
    return events;
}

// "sync <name>", "sync folder" or "rename <name> <name>", for paths in the recorded folder.
void NoteDiskEvent(const std::string& kind, const std::string& path, const std::string& other = std::string())
{
    cDiskEvents& events = DiskEvents();
    std::lock_guard<std::mutex> guard(events.lock);
    const std::string& folder = events.folder;
    if (folder.empty())
        return;
    auto name = [&folder](const std::string& full) -> std::string {
        if (full + "/" == folder)
            return "folder";
        if (full.compare(0, folder.size(), folder) != 0 || full.find('/', folder.size()) != std::string::npos)
            return std::string();
        return full.substr(folder.size());
    };
    const std::string first = name(path);
    if (first.empty())
        return;
    events.events.push_back(kind + " " + first + (other.empty() ? "" : " " + name(other)));
}

std::string PathOfHandle(int handle)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(handle)).c_str(), buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

} // namespace

extern "C" int rename(const char* from, const char* to)
{
    using tRename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<tRename>(::dlsym(RTLD_NEXT, "rename"));
    // Whole paths: the game's calls are absolute.
    char fromPath[PATH_MAX];
    const bool known = ::realpath(from, fromPath) != nullptr;
    const int result = real(from, to);
    if (result == 0 && known) {
        char toPath[PATH_MAX];
        if (::realpath(to, toPath) != nullptr)
            NoteDiskEvent("rename", fromPath, toPath);
    }
    return result;
}

extern "C" int fsync(int handle)
{
    using tSync = int (*)(int);
    static const auto real = reinterpret_cast<tSync>(::dlsym(RTLD_NEXT, "fsync"));
    const int result = real(handle);
    if (result == 0)
        NoteDiskEvent("sync", PathOfHandle(handle));
    return result;
}

namespace {

class SaveOrderTest : public cGameMainTest {
protected:
    void SetUp() override
    {
        cGameMainTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(Start());
        char folder[PATH_MAX];
        ASSERT_NE(::realpath((m_home.Path() + "/" + ProfileFolder()).c_str(), folder), nullptr);
        m_folder = std::string(folder) + "/";
    }
    void TearDown() override
    {
        Record(false);
        if (m_main)
            m_main->ShutDown();
        cGameMainTest::TearDown();
    }
    // From now on (or no longer) the events in the player's folder are written down.
    void Record(bool on)
    {
        cDiskEvents& events = DiskEvents();
        std::lock_guard<std::mutex> guard(events.lock);
        events.folder = on ? m_folder : std::string();
        events.events.clear();
    }
    std::vector<std::string> Recorded()
    {
        cDiskEvents& events = DiskEvents();
        std::lock_guard<std::mutex> guard(events.lock);
        return events.events;
    }

    std::string m_folder;
};

// Each file of a save: its temporary file synced, renamed onto it, the folder synced.
std::vector<std::string> Replaced(const std::vector<std::string>& files)
{
    std::vector<std::string> events;
    for (const std::string& file : files) {
        events.push_back("sync temp_file");
        events.push_back("rename temp_file " + file);
        events.push_back("sync folder");
    }
    return events;
}

} // namespace

TEST_F(SaveOrderTest, APlayersFirstSaveAndTheExitSaveWriteThePlayerBeforeTheListAndSyncTheFolderAfterEachRename)
{
    const std::string player = "65110110.profile"; // A n n
    Record(true);
    cProfileManager* profiles = GetProfileManager();
    ASSERT_TRUE(profiles->CreateProfile(L"Ann"));
    EXPECT_EQ(Recorded(), Replaced({player, "profiles.data"}));
    Record(true);
    ASSERT_TRUE(profiles->SelectProfile(L"Ann"));
    EXPECT_EQ(Recorded(), Replaced({"profiles.data"}));

    Record(true);
    m_main->ShutDown();
    const std::vector<std::string> exitSave = Recorded();
    // The settings file follows with its own replacement; the player and the list come first.
    ASSERT_GE(exitSave.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(exitSave.begin(), exitSave.begin() + 6), Replaced({player, "profiles.data"}));
    for (const std::string& event : std::vector<std::string>(exitSave.begin() + 6, exitSave.end()))
        EXPECT_EQ(event.find("profile"), std::string::npos) << event;
}
