/*
 * Checks the log's three outputs, which are the file, the debugger sink and stderr, and the life
 * of its files on disk. The plain tests attach a memory stream and a sink through a capture object
 * and compare exact lines. The file tests use real files in a temporary folder to follow header,
 * footer and rotation, with file locks playing the part of other running instances. The log is one
 * object for the whole process, so a test that changes its switches has to set them back or
 * destroy it. Fatal messages end the process and are therefore run in a child.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <sys/file.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/core/settings.h"
#include "engine/core/stream.h"
#include "tests/support/temp_dir.h"

namespace {
// Redirects the shared log for as long as it lives: file text goes to memory, debugger lines to a
// vector, and stderr is silent. The sink points at this object, so it must stay where it was
// built.
struct cCapture {
    cCapture()
    {
        GetLog()->SetStderr(false);
        GetLog()->SetDebugSink([this](int, const std::string& text) { lines.push_back(text); });
        auto file = std::make_unique<cMemoryStream>();
        // The log owns the stream after the move. This plain pointer is for reading only and is
        // good until the destructor detaches the file.
        memory = file.get();
        GetLog()->AttachFile(std::move(file));
    }
    ~cCapture()
    {
        GetLog()->DetachFile();
        GetLog()->SetDebugSink(nullptr);
        GetLog()->SetStderr(true);
    }
    std::string File() const
    {
        auto v = memory->ToVector();
        return std::string(v.begin(), v.end());
    }
    std::vector<std::string> lines;
    cMemoryStream* memory = nullptr;
};
} // namespace

TEST(Log, LineFormsByLevel)
{
    struct Case {
        int level;
        const char* file;
        const char* debugger;
    };
    // The file form ends warnings and errors with an exclamation mark and the debugger form does
    // not. Only errors name their source and line. An unknown level, here 7, reaches the debugger
    // as plain text and leaves the file untouched.
    const Case cases[] = {
        {0, "text\n", "text\n"},
        {1, "Warning: text!\n", "Warning: text\n"},
        {2, "src\\P.cpp(42): Error: text!\n", "src\\P.cpp(42): Error: text\n"},
        {7, "", "text\n"},
    };
    for (const Case& c : cases) {
        cCapture capture;
        GetLog()->Message(c.level, "src\\P.cpp", 42, "%s", "text");
        EXPECT_EQ(capture.File(), c.file) << c.level;
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_EQ(capture.lines[0], c.debugger) << c.level;
    }
}

TEST(Log, LongMessagesAreCutAndDisabledLogIsSilent)
{
    cCapture capture;
    const std::string huge(5000, 'x');
    GetLog()->Message(0, "", 0, "%s", huge.c_str());
    ASSERT_EQ(capture.lines.size(), 1u);
    // Of the 5000 characters 999 remain, and the newline is added after the cut, so a shortened
    // message still ends its line.
    EXPECT_EQ(capture.lines[0], std::string(999, 'x') + "\n");

    GetLog()->SetEnabled(false);
    GetLog()->Message(1, "", 0, "hidden");
    // Switched back on at once, because the log outlives this test; the count of 1 shows that the
    // hidden message was dropped and not delayed.
    GetLog()->SetEnabled(true);
    EXPECT_EQ(capture.lines.size(), 1u);
}

TEST(Log, VerifyWritesTheExpression)
{
    cCapture capture;
    const int two = 2;
    // A failed check writes its expression and carries on, so the next line still runs. That one
    // holds and must write nothing.
    ENGINE_VERIFY(two == 3);
    ENGINE_VERIFY(two == 2);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0], "ENGINE_VERIFY FAILED: two == 3\n");
}

// Debug lines (traces for developers) reach the file and the sink always, stderr only with the
// debug output on; every other line reaches stderr as ever.
TEST(Log, DebugLinesReachStderrOnlyWithTheDebugOutputOn)
{
    struct Case {
        bool debugOutput;
        const char* stderrText;
    };
    // The switch decides only whether "trace" appears on stderr. File and sink get all three lines
    // in both cases.
    for (const Case& c : {Case{false, "info\nWarning: warned\n"}, Case{true, "info\ntrace\nWarning: warned\n"}}) {
        SCOPED_TRACE(c.debugOutput);
        cCapture capture;
        // The capture has just silenced stderr, so it is turned on again for this test.
        GetLog()->SetStderr(true);
        GetLog()->SetDebugOutput(c.debugOutput);
        testing::internal::CaptureStderr();
        ENGINE_LOG(LOG_INFO, "info");
        ENGINE_LOG_DEBUG("%s", "trace");
        ENGINE_LOG(LOG_WARNING, "warned");
        const std::string written = testing::internal::GetCapturedStderr();
        GetLog()->SetDebugOutput(false);
        // The switches go back before the comparisons, so later log output stays quiet even if one
        // of them fails.
        GetLog()->SetStderr(false);
        EXPECT_EQ(written, c.stderrText);
        EXPECT_EQ(capture.File(), "info\ntrace\nWarning: warned!\n");
        EXPECT_EQ(capture.lines, (std::vector<std::string>{"info\n", "trace\n", "Warning: warned\n"}));
    }
}

TEST(Log, ConcurrentMessagesKeepTheirOwnFields)
{
    // The captured vector has no lock of its own, so this test relies on the log calling its sink
    // from one thread at a time.
    cCapture capture;
    constexpr int kThreads = 8;
    constexpr int kMessages = 300;
    const char* const paths[kThreads] = {"a.cpp", "b.cpp", "c.cpp", "d.cpp", "e.cpp", "f.cpp", "g.cpp", "h.cpp"};
    // Each thread has its own path, line number and text, so if fields of two messages were mixed
    // the result would match none of the expected lines. Every second message goes through
    // Message, the others set the fields by hand.
    auto worker = [&paths](int id) {
        for (int i = 0; i < kMessages; ++i) {
            if (i % 2 == 0) {
                GetLog()->Message(id % 3, paths[id], 100 + id, "%d", id);
            } else {
                // The three-step protocol by hand, held together by the log's lock.
                std::lock_guard lock(GetLog()->Mutex());
                // Level, path, line and Print have to stay under one lock. If it were released in
                // between, another thread could change a field before the line is written.
                GetLog()->m_level = id % 3;
                GetLog()->m_sourcePath = paths[id];
                GetLog()->m_line = 100 + id;
                GetLog()->Print("%d", id);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < kThreads; ++id)
        threads.emplace_back(worker, id);
    for (std::thread& thread : threads)
        thread.join();

    std::vector<std::string> expected;
    for (int id = 0; id < kThreads; ++id) {
        const std::string text = std::to_string(id);
        const std::string where = std::string(paths[id]) + "(" + std::to_string(100 + id) + "): ";
        // One line per thread, at the thread's index: 0 gives "0", 1 gives "Warning: 1" and 2
        // gives "c.cpp(102): Error: 2". The number in the text keeps all eight different, so the
        // counting below is unambiguous.
        expected.push_back(id % 3 == 0 ? text + "\n" : id % 3 == 1 ? "Warning: " + text + "\n" : where + "Error: " + text + "\n");
    }
    // 8 threads with 300 messages each make 2400 lines; a lost or doubled one shows here or in the
    // counts.
    ASSERT_EQ(capture.lines.size(), static_cast<size_t>(kThreads * kMessages));
    std::vector<int> counts(kThreads, 0);
    for (const std::string& line : capture.lines) {
        auto it = std::find(expected.begin(), expected.end(), line);
        ASSERT_NE(it, expected.end()) << line;
        ++counts[it - expected.begin()];
    }
    for (int id = 0; id < kThreads; ++id)
        EXPECT_EQ(counts[id], kMessages) << id;
    // Every file line is whole too.
    const std::string file = capture.File();
    EXPECT_EQ(static_cast<size_t>(std::count(file.begin(), file.end(), '\n')), capture.lines.size());
}

namespace {

// Weekday, month, day, time and year. A day below ten is padded with a blank, which is why its
// first place also allows one.
const char* const kDate = "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}";

// A fresh log and settings whose log folder is a temporary one.
class LogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drops the log and settings an earlier test may have left. The new name and folder must
        // be set before Open, which builds the file's path from them.
        SingletoneBase::DestroyAll();
        GetLog()->SetStderr(false);
        GetSettings()->SetValue("short_name", "curio");
        GetSettings()->SetValue("log_directory", m_dir.EnginePath());
    }
    void TearDown() override { SingletoneBase::DestroyAll(); }

    // The content repeats the index, so after a rotation it tells which old log a file used to be.
    void WriteLogs(std::initializer_list<int> indexes)
    {
        for (int index : indexes)
            m_dir.WriteFile("curio_" + std::to_string(index) + ".txt", "log " + std::to_string(index));
    }
    // Holds the file locked as a running instance's log does.
    int LockAsRunning(const std::string& name)
    {
        // The lock belongs to this open handle and lasts until the caller closes it. Asking
        // without waiting makes a conflict fail at once and not hang the test.
        const int handle = ::open((m_dir.Path() + "/" + name).c_str(), O_RDONLY);
        EXPECT_GE(handle, 0);
        EXPECT_EQ(::flock(handle, LOCK_EX | LOCK_NB), 0);
        return handle;
    }

    cTempDir m_dir;
};

} // namespace

TEST_F(LogFile, RotationKeepsFiveLogs)
{
    WriteLogs({0, 1, 2, 3, 4});
    // With five logs present the oldest goes, the others move down by one, so "log 1" is now in
    // curio_0, and the new log takes the freed name curio_4.
    GetLog()->Open(true);
    EXPECT_EQ(GetLog()->m_logFilePath, m_dir.EnginePath() + "\\curio_4.txt");
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(m_dir.ReadFile("curio_" + std::to_string(index) + ".txt"), "log " + std::to_string(index + 1));
    EXPECT_FALSE(m_dir.Exists("curio_5.txt"));
    EXPECT_EQ(m_dir.ReadFile("curio_4.txt").rfind("======== curio Log: ", 0), 0u);

    // Three logs: nothing goes, the new one is the fourth.
    cTempDir three;
    for (int index : {0, 1, 2})
        three.WriteFile("curio_" + std::to_string(index) + ".txt", "x");
    // Picking a name is enough here, no log is opened. With a different short name the curio files
    // do not count, and numbering starts at 0.
    EXPECT_EQ(cLog::PickLogFileNameIn(three.EnginePath(), "curio"), "curio_3.txt");
    EXPECT_EQ(three.ReadFile("curio_0.txt"), "x");
    EXPECT_EQ(cLog::PickLogFileNameIn(three.EnginePath(), "other"), "other_0.txt");
}

TEST_F(LogFile, RotationLeavesARunningInstancesLogAlone)
{
    WriteLogs({0, 1, 2, 3, 4});
    const int running = LockAsRunning("curio_4.txt");
    GetLog()->Open(true);
    // The locked curio_4 must keep its name and content. Only 0 to 3 rotate: 0 goes, 1 to 3 move
    // down, and the new log becomes curio_3.
    EXPECT_EQ(GetLog()->m_logFilePath, m_dir.EnginePath() + "\\curio_3.txt");
    EXPECT_EQ(m_dir.ReadFile("curio_4.txt"), "log 4");
    EXPECT_EQ(m_dir.ReadFile("curio_0.txt"), "log 1");
    EXPECT_EQ(m_dir.ReadFile("curio_2.txt"), "log 3");

    // The name a count would give is held: the next free one is taken.
    cTempDir gap;
    // Two logs would suggest the index 2, but with a gap at 1 that name is taken and locked, so
    // the choice moves on to 3.
    gap.WriteFile("curio_0.txt", "a");
    gap.WriteFile("curio_2.txt", "b");
    const int held = ::open((gap.Path() + "/curio_2.txt").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(cLog::PickLogFileNameIn(gap.EnginePath(), "curio"), "curio_3.txt");
    ::close(held);
    ::close(running);

    // Our own open log is locked against a second instance's rotation.
    WriteLogs({5, 6});
    // Seven logs, 0 to 6, lie here now. Number 4 is no longer locked, while 3 is the log opened
    // above; it has to keep both its place and its header.
    EXPECT_EQ(cLog::PickLogFileNameIn(m_dir.EnginePath(), "curio"), "curio_6.txt");
    EXPECT_TRUE(m_dir.ReadFile("curio_3.txt").rfind("======== curio Log: ", 0) == 0);
}

TEST_F(LogFile, HeaderMessagesAndFooter)
{
    std::vector<std::string> debugger;
    GetLog()->SetDebugSink([&debugger](int, const std::string& text) { debugger.push_back(text); });
    // Logged before the file exists and not kept, so it reaches the sink alone. The full match at
    // the end would fail if it turned up in the file.
    ENGINE_LOG(LOG_ERROR, "before open");
    // Kept: written at once to the debugger, and into the file once it opens.
    GetLog()->MessageKept(LOG_ERROR, "src\\K.cpp", 7, "kept %s", "early");
    EXPECT_EQ(debugger.back(), "src\\K.cpp(7): Error: kept early\n");
    GetLog()->Open(true);
    EXPECT_TRUE(GetLog()->IsOpened());
    GetLog()->MessageKept(LOG_WARNING, "src\\K.cpp", 8, "kept after the open");
    // The sink refers to the local vector and is not needed for the file checks below.
    GetLog()->SetDebugSink(nullptr);
    ENGINE_LOG(LOG_WARNING, "low memory");
    // The three-step form: level, source and line are stored first, and Print then uses them for
    // its message.
    GetLog()->m_level = LOG_ERROR;
    GetLog()->m_sourcePath = "src\\P.cpp";
    GetLog()->m_line = 42;
    GetLog()->Print("%s", "lost");
    // Destroying the log writes the footer, so this must come before the file is read.
    SingletoneBase::DestroyAll();

    const std::string log = m_dir.ReadFile("curio_0.txt");
    const std::regex form(std::string("======== curio Log: ") + kDate +
                          " ========\n\nsrc\\\\K.cpp\\(7\\): Error: kept early!\nWarning: kept after the open!\n"
                          "Warning: low memory!\nsrc\\\\P.cpp\\(42\\): Error: lost!\n"
                          "\n======== curio Log end: " + kDate + " ========\n");
    EXPECT_TRUE(std::regex_match(log, form)) << log;
}

TEST_F(LogFile, WithoutALogFolderNothingIsWrittenOrRotated)
{
    // Empties all settings, the log folder among them, and then puts back only the name.
    GetSettings()->m_values.m_binders.clear();
    GetSettings()->SetValue("short_name", "curio");
    WriteLogs({0, 1, 2, 3, 4});
    // Stands in the folder with the five logs, so that a fallback to the current folder would be
    // noticed as a rotated or added file.
    PushCurrentDir(m_dir.EnginePath());
    GetLog()->Open(true);
    ENGINE_LOG(LOG_INFO, "goes to the debugger only");
    PopCurrentDir();
    // The log counts as opened even though it has no file behind it.
    EXPECT_TRUE(GetLog()->IsOpened());
    for (int index = 0; index < 5; ++index)
        EXPECT_EQ(m_dir.ReadFile("curio_" + std::to_string(index) + ".txt"), "log " + std::to_string(index));
}

TEST_F(LogFile, FatalWritesMessageAndFooterThenEndsWithAFailureStatus)
{
    // Runs in a child, where stderr is turned on again because SetUp silenced it. The fatal
    // message must end the process with status 3, so the line after it is not reached.
    EXPECT_EXIT(
        {
            GetLog()->SetStderr(true);
            GetLog()->Open(true);
            ENGINE_LOG(LOG_FATAL, "device %s", "gone");
            ENGINE_LOG(LOG_INFO, "never written");
        },
        ::testing::ExitedWithCode(3), "PROGRAM ABORTING! device gone");
    // Read by the parent after the child has died, so header, message and footer must have reached
    // the disk before the exit.
    const std::string log = m_dir.ReadFile("curio_0.txt");
    // The source path may have any beginning, as it depends on how the build names the file. The
    // match covers the whole log, so any line after the fatal one other than the footer would fail
    // it.
    const std::regex form(std::string("======== curio Log: ") + kDate +
                          " ========\n\n[^\n]*log_test.cpp\\([0-9]+\\): PROGRAM ABORTING! device gone\n"
                          "\n======== curio Log end: " + kDate + " ========\n");
    EXPECT_TRUE(std::regex_match(log, form)) << log;
}

TEST(LogDeathTest, FatalEndsTheProcessEvenWhileSilenced)
{
    // Disabling the log may hide the text of a fatal message, but must not skip the exit with
    // status 3.
    EXPECT_EXIT(
        {
            GetLog()->SetEnabled(false);
            ENGINE_LOG(LOG_FATAL, "quiet");
        },
        ::testing::ExitedWithCode(3), "");
}
