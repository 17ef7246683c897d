#include "engine/core/log.h"

#include <gtest/gtest.h>
#include <thread>

#include "engine/core/stream.h"

namespace {
struct cCapture {
    cCapture()
    {
        GetLog()->SetStderr(false);
        GetLog()->SetDebugSink([this](int, const std::string& text) { lines.push_back(text); });
        auto file = std::make_unique<cMemoryStream>();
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
    EXPECT_EQ(capture.lines[0], std::string(999, 'x') + "\n");

    GetLog()->SetEnabled(false);
    GetLog()->Message(1, "", 0, "hidden");
    GetLog()->SetEnabled(true);
    EXPECT_EQ(capture.lines.size(), 1u);
}

TEST(Log, VerifyWritesTheExpression)
{
    cCapture capture;
    const int two = 2;
    ENGINE_VERIFY(two == 3);
    ENGINE_VERIFY(two == 2);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0], "ENGINE_VERIFY FAILED: two == 3\n");
}

TEST(Log, ConcurrentMessagesKeepTheirOwnFields)
{
    cCapture capture;
    auto worker = [](int id) {
        for (int i = 0; i < 200; ++i)
            GetLog()->Message(2, id == 0 ? "a.cpp" : "b.cpp", id == 0 ? 1 : 2, "%d", id);
    };
    std::thread t0(worker, 0), t1(worker, 1);
    t0.join();
    t1.join();
    ASSERT_EQ(capture.lines.size(), 400u);
    for (const std::string& line : capture.lines)
        EXPECT_TRUE(line == "a.cpp(1): Error: 0\n" || line == "b.cpp(2): Error: 1\n") << line;
}

TEST(LogDeathTest, FatalExitsWithCodeZero)
{
    EXPECT_EXIT(ENGINE_LOG(LOG_FATAL, "device %s", "gone"), ::testing::ExitedWithCode(0),
                "PROGRAM ABORTING! device gone");
}
