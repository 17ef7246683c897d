// Programs the engine starts: the default starter (real processes, awaited off the calling
// thread), links handed to the desktop opener and the desktop wallpaper, recorded.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/singletone_base.h"
#include "tests/support/hang_guard.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_starter.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace {

using tArgv = std::vector<std::string>;

// The exit status the default starter reports for the program; -1000, failing the test, when none
// came within the hang bound.
int ExitStatusOf(const tArgv& argv)
{
    // Shared with the report, which may still come after a wait that gave up.
    struct cEnd {
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<int> status;
    };
    auto end = std::make_shared<cEnd>();
    const int started = StartProcess(argv, [end](int value) {
        std::lock_guard lock(end->mutex);
        end->status = value;
        end->ended.notify_all();
    });
    EXPECT_EQ(started, 0) << argv[0];
    std::unique_lock lock(end->mutex);
    // However long the machine takes to run it.
    if (!end->ended.wait_for(lock, kHangBound, [&end] { return end->status.has_value(); })) {
        ADD_FAILURE() << argv[0] << " reported no end within " << kHangBound.count() << " s";
        return -1000;
    }
    return *end->status;
}

} // namespace

TEST(ProcessStart, TheDefaultStarterReportsHowEachProgramEnded)
{
    EXPECT_EQ(ExitStatusOf({"true"}), 0);
    EXPECT_EQ(ExitStatusOf({"sh", "-c", "exit 3"}), 3);
    EXPECT_EQ(ExitStatusOf({"sh", "-c", "kill -9 $$"}), 128 + 9);
    // Arguments reach the program as they are, with no shell between: this one is a file name.
    EXPECT_EQ(ExitStatusOf({"test", "-e", "/nonexistent; exit 0"}), 1);
    EXPECT_EQ(StartProcess({"curio-no-such-program"}), ENOENT);
    EXPECT_EQ(StartProcess({}), EINVAL);
    // Programs still running are given up on when the services go: this one (which lets go of
    // the test's output, so nothing else waits for it) ends only once the test has written to
    // its pipe, after the sweep, which would never return if it waited for it.
    cTempDir folder;
    const std::string pipe = folder.Path() + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(StartProcess({"sh", "-c", "exec cat \"$0\" </dev/null >/dev/null 2>&1", pipe},
                           [](int) { ADD_FAILURE() << "reported after the sweep"; }),
              0);
    SingletoneBase::DestroyAll();
    // Opening blocks until the program has opened its end; closing ends it.
    const int writer = ::open(pipe.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ::close(writer);
}

TEST(ProcessStart, LinksGoToTheOpenerAsOneArgumentAndRefusedOnesNowhere)
{
    cLogCapture log;
    cRecordingStarter starter;
    EXPECT_TRUE(OpenInShell(" https://example.com/?a=1&b=2;rm -rf\r\n"));
    EXPECT_FALSE(OpenInShell("file:///etc/passwd"));
    EXPECT_EQ(starter.Calls(), (std::vector<tArgv>{{"xdg-open", "https://example.com/?a=1&b=2;rm -rf"}}));
    starter.m_startError = ENOENT;
    EXPECT_FALSE(OpenInShell("mailto:someone@example.com"));
    EXPECT_TRUE(log.Contains("Could not start xdg-open for \"mailto:someone@example.com\""));
}

TEST(ProcessStart, AFileUriEncodesEveryByteButTheUnreservedOnes)
{
    EXPECT_EQ(FileUriFromSystemPath("/home/a b/it's \xC3\xA9/W-1_2.~x%.bmp"),
              "file:///home/a%20b/it%27s%20%C3%A9/W-1_2.~x%25.bmp");
    EXPECT_EQ(FileUriFromSystemPath("/a\"b\\c\nd"), "file:///a%22b%5Cc%0Ad");
}

TEST(ProcessStart, UnderGnomeTheWallpaperIsSetByThreeGsettingsCalls)
{
    cLogCapture log;
    cRecordingStarter starter;
    cScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    SetDesktopWallpaper("\\tmp\\x y\\wallpaper.bmp");
    const std::string uri = "'file:///tmp/x%20y/wallpaper.bmp'";
    const std::string schema = "org.gnome.desktop.background";
    EXPECT_EQ(starter.Calls(), (std::vector<tArgv>{{"gsettings", "set", schema, "picture-options", "'stretched'"},
                                                   {"gsettings", "set", schema, "picture-uri", uri},
                                                   {"gsettings", "set", schema, "picture-uri-dark", uri}}));
    EXPECT_FALSE(log.Contains("Set wallpaper failed"));

    // A key the desktop lacks ends gsettings with 1; a missing gsettings fails to start.
    starter.m_exitStatus = 1;
    SetDesktopWallpaper("\\tmp\\wallpaper.bmp");
    EXPECT_EQ(log.Count("Set wallpaper failed with error 1"), 3u);
    starter.m_startError = ENOENT;
    SetDesktopWallpaper("\\tmp\\wallpaper.bmp");
    EXPECT_EQ(log.Count("Set wallpaper failed with error " + std::to_string(ENOENT)), 3u);
}

TEST(ProcessStart, ElsewhereTheWallpaperIsOnlyNamed)
{
    for (const char* value : {"KDE", "GNOME-Flashback", "", static_cast<const char*>(nullptr)}) {
        cLogCapture log;
        cRecordingStarter starter;
        cScopedEnvironment desktop("XDG_CURRENT_DESKTOP", value);
        SetDesktopWallpaper("\\tmp\\wallpaper.bmp");
        EXPECT_TRUE(starter.Calls().empty()) << (value != nullptr ? value : "unset");
        EXPECT_EQ(log.Count("not supported on this desktop; the picture is /tmp/wallpaper.bmp"), 1u);
    }
    cScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "GNOME-Flashback:GNOME");
    cRecordingStarter starter;
    SetDesktopWallpaper("\\tmp\\wallpaper.bmp");
    EXPECT_EQ(starter.Calls().size(), 3u);
}
