/*
 * Tests the window that works without a display, and the lock that lets one process hold a name.
 * Injected input, warps, quits and a destroy go through the window's queue, and the tests take
 * them out one by one with PeekMessage. The lock tests take real names, made unique by the process
 * id, and then make single steps of the locking fail through a hook. The termination request and
 * that hook outlive a single window or lock, so the tests that set them also clear them.
 */
#include "platform/window/headless_window.h"

#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/window/key_codes.h"
#include "platform/window/single_instance.h"
#include "tests/support/hang_guard.h"

namespace {
// Keeps the types in the order they were delivered, for comparison with the order in which
// PeekMessage returns the messages.
class cRecordingSink : public cWindowMessageSink {
public:
    void OnWindowMessage(const cWindowMessage& message) override { m_types.push_back(message.m_type); }
    std::vector<eWindowMessageType> m_types;
};
} // namespace

TEST(HeadlessWindowTest, ChosenWhenAskedOrWithoutDisplay)
{
    EXPECT_TRUE(CreatePlatformWindow(true)->IsHeadless());
}

TEST(HeadlessWindowTest, MessagesComeInOrderAndSinksSeeThemFirst)
{
    cHeadlessWindow window;
    std::string error;
    ASSERT_TRUE(window.Create("Loading...", true, error));
    cRecordingSink sink;
    window.AddMessageSink(&sink);
    window.InjectMouseMove(10, 20);
    window.InjectMouseButton(MOUSE_BUTTON_LEFT, true);
    window.InjectKey(KEY_RETURN, true);
    // Posted before the last move, yet expected after it.
    window.PostQuit(3);
    window.InjectMouseMove(15, 18);

    cWindowMessage message;
    ASSERT_TRUE(window.PeekMessage(message));
    EXPECT_EQ(message.m_type, WINDOW_MSG_MOUSE_MOVE);
    EXPECT_EQ(message.m_dx, 10);
    EXPECT_EQ(message.m_dy, 20);
    ASSERT_TRUE(window.PeekMessage(message));
    EXPECT_EQ(message.m_type, WINDOW_MSG_MOUSE_DOWN);
    EXPECT_EQ(message.m_x, 10);
    ASSERT_TRUE(window.PeekMessage(message));
    EXPECT_EQ(message.m_key, KEY_RETURN);
    ASSERT_TRUE(window.PeekMessage(message));
    // Moves carry the distance from the previous position: from (10, 20) to (15, 18) is 5 and -2.
    // The first move counted from (0, 0).
    EXPECT_EQ(message.m_dx, 5);
    EXPECT_EQ(message.m_dy, -2);
    // The quit message comes after everything queued.
    ASSERT_TRUE(window.PeekMessage(message));
    EXPECT_EQ(message.m_type, WINDOW_MSG_QUIT);
    EXPECT_EQ(message.m_code, 3);
    EXPECT_FALSE(window.PeekMessage(message));
    EXPECT_EQ(sink.m_types, (std::vector<eWindowMessageType>{WINDOW_MSG_MOUSE_MOVE, WINDOW_MSG_MOUSE_DOWN,
                                                              WINDOW_MSG_KEY_DOWN, WINDOW_MSG_MOUSE_MOVE,
                                                              WINDOW_MSG_QUIT}));
    // The sink is declared after the window and so is destroyed first; it is taken off before the
    // window is left holding its address.
    window.RemoveMessageSink(&sink);
}

TEST(HeadlessWindowTest, WarpComesBackAsAMoveAndCursorInClientExcludesTheFarEdges)
{
    cHeadlessWindow window;
    window.SetWindowMode(0, 0, 640, 480, false);
    // The last pixel inside a 640 x 480 client area. Column 640, tried next, is the first one
    // outside.
    window.WarpMouse(639, 479);
    cWindowMessage message;
    ASSERT_TRUE(window.PeekMessage(message));
    EXPECT_EQ(message.m_type, WINDOW_MSG_MOUSE_MOVE);
    EXPECT_TRUE(window.IsCursorInClient());
    window.WarpMouse(640, 10);
    ASSERT_TRUE(window.PeekMessage(message));
    EXPECT_FALSE(window.IsCursorInClient());
}

TEST(HeadlessWindowTest, TerminationArrivesAsOneQuit)
{
    cHeadlessWindow window;
    // The request is not tied to a window, so one left from earlier must not count here.
    ClearTerminationRequest();
    RequestTermination();
    EXPECT_TRUE(window.HasMessage());
    // Has to return at once because a quit is already waiting; otherwise the test would hang.
    window.WaitMessage();
    cWindowMessage message;
    ASSERT_TRUE(window.PeekMessage(message));
    EXPECT_EQ(message.m_type, WINDOW_MSG_QUIT);
    EXPECT_FALSE(window.PeekMessage(message));
    ClearTerminationRequest();
}

TEST(HeadlessWindowTest, DestroyFollowsWithADestroyMessage)
{
    cHeadlessWindow window;
    std::string error;
    ASSERT_TRUE(window.Create("t", true, error));
    window.Destroy();
    // The window counts as gone at once, while its last message can still be fetched.
    EXPECT_FALSE(window.IsCreated());
    cWindowMessage message;
    ASSERT_TRUE(window.PeekMessage(message));
    EXPECT_EQ(message.m_type, WINDOW_MSG_DESTROY);
}

TEST(HeadlessWindowTest, TheDesktopSizeIsUnknownWithoutAnArea)
{
    cHeadlessWindow window;
    int width = -1, height = -1;
    EXPECT_TRUE(window.GetDesktopSize(width, height));
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    // One missing side is enough: 1366 x 0 gives false and 0 x 0, not a width without a height.
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{1366, 0}, std::pair{0, 768}}) {
        window.SetScreenSize(w, h);
        // Reset on each pass, so the zeros must have been written by this call.
        width = height = -1;
        EXPECT_FALSE(window.GetDesktopSize(width, height)) << w << "x" << h;
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
    }
}

TEST(SingleInstanceLockTest, SecondHolderGivesUpAndTheFirstIsAskedToRaise)
{
    const std::string name = "lock-test-" + std::to_string(::getpid());
    std::mutex mutex;
    std::condition_variable knocked;
    int knocks = 0;
    cSingleInstanceLock first;
    // The callback uses the mutex, condition and counter by reference. They are declared before
    // the lock, so they are destroyed after it.
    ASSERT_TRUE(first.Acquire(name, [&] {
        std::lock_guard lock(mutex);
        ++knocks;
        knocked.notify_all();
    }));
    cSingleInstanceLock second;
    EXPECT_FALSE(second.Acquire(name, nullptr));
    EXPECT_FALSE(second.IsOwner());
    {
        std::unique_lock lock(mutex);
        // The predicate also covers a knock that came before the wait began, when the notification
        // itself would be missed.
        ASSERT_TRUE(knocked.wait_for(lock, kHangBound, [&] { return knocks == 1; })) << "no raise within the hang bound";
    }
    // Another name is free; the released name is free again.
    cSingleInstanceLock other;
    EXPECT_TRUE(other.Acquire(name + "-other", nullptr));
    first.Release();
    // The same object that was refused before can try again and succeed.
    EXPECT_TRUE(second.Acquire(name, nullptr));
}

namespace {

// The hook receives only the step's name, so the step to fail and its error are passed through
// these. They must be set before Acquire.
const char* g_failingStep = "";
int g_failingError = 0;

// Returns the error the named step should fail with, or 0 to let it go ahead.
int FailStep(const char* step)
{
    return std::strcmp(step, g_failingStep) == 0 ? g_failingError : 0;
}

} // namespace

// The error decides, not the step: bind with EACCES lets the program go on without the lock, bind
// with EADDRINUSE means that another holder exists.
TEST(SingleInstanceLockTest, OnlyATakenNameRefusesOtherFailuresRunUnlocked)
{
    struct cCase {
        const char* step;
        int error;
        bool acquired;
    };
    const cCase cases[] = {
        {"socket", EMFILE, true}, {"bind", EACCES, true},      {"listen", ENOBUFS, true},
        {"pipe2", EMFILE, true},  {"bind", EADDRINUSE, false},
    };
    const std::string name = "lock-fail-test-" + std::to_string(::getpid());
    cSingleInstanceLock::SetFailureHook(FailStep);
    for (const cCase& c : cases) {
        g_failingStep = c.step;
        g_failingError = c.error;
        cSingleInstanceLock lock;
        std::string warning;
        EXPECT_EQ(lock.Acquire(name, nullptr, &warning), c.acquired) << c.step;
        // Not the owner in either case: a true result here means only that the caller may run.
        EXPECT_FALSE(lock.IsOwner()) << c.step;
        if (c.acquired) {
            // The warning names the step and the system's text for the error, in the form "(step:
            // text)".
            EXPECT_NE(warning.find(std::string("(") + c.step + ": " + std::strerror(c.error) + ")"), std::string::npos)
                << warning;
        } else {
            EXPECT_EQ(warning, "") << c.step;
        }
    }
    // The hook belongs to the class, so left in place it would also act on the lock below.
    cSingleInstanceLock::SetFailureHook(nullptr);
    // Nothing was left bound: the name is free.
    cSingleInstanceLock free;
    std::string warning;
    EXPECT_TRUE(free.Acquire(name, nullptr, &warning));
    EXPECT_TRUE(free.IsOwner());
    EXPECT_EQ(warning, "");
}
