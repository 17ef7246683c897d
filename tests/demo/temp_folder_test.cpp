// The playthrough's copies of the demo live in temporary folders; a process that ends without
// unwinding (a fatal content error's _exit, a kill on timeout) must not leave them behind for
// good.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

TEST(TempFolderTest, AFolderOutlivesItsProcessOnlyUntilTheNextSweep)
{
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ends as a fatal error does: no destructor runs.
        auto* left = new cTempDir();
        left->WriteFile("data/scene.xml", "<scene/>");
        const std::string& path = left->Path();
        ssize_t n = ::write(toParent[1], path.data(), path.size());
        ::close(toParent[1]);
        char go = 0;
        n = ::read(toChild[0], &go, 1);
        (void)n;
        ::_exit(3);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    std::string path;
    char buffer[512];
    for (ssize_t n; (n = ::read(toParent[0], buffer, sizeof buffer)) > 0;)
        path.append(buffer, static_cast<size_t>(n));
    ::close(toParent[0]);
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(std::filesystem::exists(path + "/data/scene.xml"));

    // Its owner still runs: the sweep keeps it.
    SweepTempDirsOfEndedProcesses();
    EXPECT_TRUE(std::filesystem::exists(path));

    const char go = 1;
    ASSERT_EQ(::write(toChild[1], &go, 1), 1);
    ::close(toChild[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(std::filesystem::exists(path));

    // Our own folder stays; the ended process's goes.
    cTempDir own;
    SweepTempDirsOfEndedProcesses();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(own.Path()));
}
