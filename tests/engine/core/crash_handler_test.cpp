#include "engine/core/crash_handler.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "tests/support/hang_guard.h"
#include "tests/support/temp_dir.h"

namespace {

// Kept out of line so that it has a stack frame of its own, because the test looks for its name in
// the description and in the first trace line. Without the sanitizer exemption the null store
// could be reported before it faults.
__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNull()
{
    // Both the pointer and the store are volatile, or an optimiser may drop the write.
    volatile int* volatile pointer = nullptr;
    *pointer = 1;
}

// The death-test child: the crash goes through our handler, not the sanitizer's.
void CrashIn(const std::string& folder, const std::string& logFile)
{
    // A zero limit stops the deliberate crash from leaving a core file.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // The reporter script sits in bin under this folder and touches a relative name, so the child
    // has to stand here when it crashes.
    SetCurrentDir(FromSystemPath(folder));
    SetCrashLogPaths(FromSystemPath(folder + "/log"), FromSystemPath(logFile));
    InstallCrashHandler();
    WriteThroughNull();
}

// Both crash paths are empty here, which is the case where the dump has to land in the current
// folder.
void AbortIn(const std::string& folder)
{
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    SetCurrentDir(FromSystemPath(folder));
    SetCrashLogPaths("", "");
    InstallCrashHandler();
    std::abort();
}

// Text after the last newline is dropped, so "a\nb" gives just "a" and an unfinished line is not
// counted.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Finds the first line at or after from that starts with the prefix; rfind with position 0 can
// match only at the start. Gives npos when there is none, so check the result before using it as
// an index.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& prefix, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].rfind(prefix, 0) == 0)
            return i;
    }
    return std::string::npos;
}

} // namespace

TEST(CrashHandlerTest, ExceptionCodeNames)
{
    EXPECT_STREQ(ExceptionCodeName(CRASH_ACCESS_VIOLATION), "EXCEPTION_ACCESS_VIOLATION");
    EXPECT_STREQ(ExceptionCodeName(CRASH_STACK_OVERFLOW), "EXCEPTION_STACK_OVERFLOW");
    EXPECT_STREQ(ExceptionCodeName(CRASH_INT_DIVIDE_BY_ZERO), "EXCEPTION_INT_DIVIDE_BY_ZERO");
    // A code outside the named set gives null, not a placeholder text.
    EXPECT_EQ(ExceptionCodeName(0xE06D7363u), nullptr);

    struct cCase {
        int signal;
        int code;
        bool overflow;
        uint32_t expected;
    };
    // The same SIGSEGV gives two codes, depending on the overflow flag. SIGABRT shows the numeric
    // form: 0xE0000000 plus the signal number, so 6 gives 0xE0000006.
    const cCase cases[] = {
        {SIGSEGV, SEGV_MAPERR, false, CRASH_ACCESS_VIOLATION},
        {SIGSEGV, SEGV_MAPERR, true, CRASH_STACK_OVERFLOW},
        {SIGFPE, FPE_INTDIV, false, CRASH_INT_DIVIDE_BY_ZERO},
        {SIGILL, ILL_ILLOPC, false, CRASH_ILLEGAL_INSTRUCTION},
        {SIGBUS, BUS_ADRALN, false, CRASH_DATATYPE_MISALIGNMENT},
        {SIGABRT, 0, false, 0xE0000000u + SIGABRT},
    };
    for (const cCase& c : cases) {
        cCrashContext context;
        context.m_signal = c.signal;
        context.m_code = c.code;
        context.m_stackOverflow = c.overflow;
        EXPECT_EQ(CrashExceptionCode(context), c.expected) << c.signal;
    }
}

TEST(CrashHandlerDeathTest, NullWriteLeavesDumpLogLinesAndStartsTheReporter)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must see this test's folder
    cTempDir folder;
    folder.WriteFile("log/curio_0.txt", "======== curio Log: start ========\n\n");
    const std::string logFile = folder.Path() + "/log/curio_0.txt";
    // The script leaves its marker only when it gets no arguments, so a stray argument shows up as
    // a missing file.
    folder.WriteFile("bin/crash_reporter", "#!/bin/sh\n[ $# -eq 0 ] && touch reporter_ran\n");
    std::filesystem::permissions(folder.Path() + "/bin/crash_reporter", std::filesystem::perms::owner_all);

    // The process must still die of the original signal after the handler has done its work, and
    // its stderr must contain CRASH.
    EXPECT_EXIT(CrashIn(folder.Path(), logFile), testing::KilledBySignal(SIGSEGV), "CRASH");

    // The dump: the time-stamped name in the log folder.
    const std::regex dumpName("crash_log_[0-9]{8}-[0-9]{6}\\.dmp");
    int dumps = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path() + "/log")) {
        if (std::regex_match(entry.path().filename().string(), dumpName)) {
            ++dumps;
            EXPECT_GT(entry.file_size(), 0u);
        }
    }
    EXPECT_EQ(dumps, 1);

    // The crash lines, appended after what the log held, in order.
    const std::vector<std::string> lines = Lines(folder.ReadFile("log/curio_0.txt"));
    // Makes the fixed reads below valid: with the crash block at index 2 they reach index 4.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "======== curio Log: start ========");
    const size_t crash = IndexOf(lines, "==========CRASH==========");
    // The old log holds a header and a blank line, indexes 0 and 1, so an appended block starts at
    // 2. A truncated log would put it at 0.
    ASSERT_EQ(crash, 2u);
    EXPECT_TRUE(std::regex_match(lines[crash + 1], std::regex("Date: \\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")));
    EXPECT_EQ(lines[crash + 2].rfind("   0x", 0), 0u);
    const size_t description = IndexOf(lines, "engine_core_tests caused an EXCEPTION_ACCESS_VIOLATION in module ");
    ASSERT_NE(description, std::string::npos);
    EXPECT_EQ(lines[description - 1], "");
    EXPECT_NE(lines[description].find("WriteThroughNull"), std::string::npos) << lines[description];
    EXPECT_EQ(lines[description + 1].rfind("RAX=", 0), 0u);
    const size_t trace = IndexOf(lines, "Stack trace (DBGHELP.dll):", description);
    ASSERT_NE(trace, std::string::npos);
    ASSERT_LT(trace + 1, lines.size());
    EXPECT_NE(lines[trace + 1].find("engine_core_tests, (anonymous namespace)::WriteThroughNull()"), std::string::npos) << lines[trace + 1];

    // The reporter was started in the current folder with no arguments; it runs on its own.
    EXPECT_TRUE(WaitUntil([&folder] { return folder.Exists("reporter_ran"); }, "the reporter's \"reporter_ran\""));
}

TEST(CrashHandlerDeathTest, AbortWithoutLogFolderDumpsInTheCurrentFolder)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must see this test's folder
    cTempDir folder;
    EXPECT_EXIT(AbortIn(folder.Path()), testing::KilledBySignal(SIGABRT), "SIGABRT");
    int dumps = 0;
    // Counts by prefix alone; the exact form of the name is checked in the test above.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        dumps += entry.path().filename().string().rfind("crash_log_", 0) == 0 ? 1 : 0;
    EXPECT_EQ(dumps, 1);
}
