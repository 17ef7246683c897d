/*
 * Tests the frame loop's timing, the activation listeners, the handling of window messages and the
 * single-instance lock. The timing tests call Tick on cClockedApplication, whose clock they set,
 * while cScriptClient records the updates and renders it is asked for. The fixture's tests use the
 * application from GetApplication on a headless window: injected input waits in the window's queue
 * and takes effect when the test hands it to HandleMessage, or while RunClient runs the loop.
 * Mouse smoothing and the termination request belong to the whole process, so the fixture resets
 * them after each test.
 */
#include "engine/core/win32_application.h"

#include <cerrno>
#include <cmath>
#include <functional>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/frame_times.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/thread.h"
#include "platform/window/headless_window.h"
#include "platform/window/single_instance.h"
#include "tests/support/log_capture.h"

namespace {

// Records what the loop asks of it and lets a test script the answers. The result of m_onUpdate
// decides whether the loop goes on; without a script the answer is to go on.
class cScriptClient : public cApplicationClient {
public:
    bool IsReady() override
    {
        ++m_readyChecks;
        return m_ready;
    }
    bool Update(float dt) override
    {
        // Recorded before the script runs, so the first update is frame 1 and m_dts.size() counts
        // the updates so far.
        m_dts.push_back(dt);
        return m_onUpdate ? m_onUpdate(static_cast<int>(m_dts.size())) : true;
    }
    void Idle() override
    {
        ++m_idles;
        if (m_onIdle)
            m_onIdle();
    }
    void Render() override { ++m_renders; }

    // A script may clear this in mid-run, as the test of the inactive loop does.
    bool m_ready = true;
    int m_readyChecks = 0;
    int m_idles = 0;
    int m_renders = 0;
    std::vector<float> m_dts;
    std::function<bool(int frame)> m_onUpdate;
    std::function<void()> m_onIdle;
};

// The loop logic alone, driven by a clock the test sets.
class cClockedApplication : public cApplication {
public:
    // Tick() without a time reads this clock, so moving m_now between two ticks sets the length of
    // the frame.
    double GetTime() override { return m_now; }
    int Run() override { return 0; }
    // Sets the client without RunClient, so the test makes each frame itself. The client is only
    // pointed to and has to outlive the ticks.
    void Attach(cApplicationClient* client) { m_client = client; }
    double m_now = 1.0;
};

// Keeps the calls in order, repeats included, so a test can compare the whole sequence.
class cListener {
public:
    void OnActivate(bool active) { m_calls.push_back(active); }
    std::vector<bool> m_calls;
};

} // namespace

// The developer setting's log: one line a window of frames, the present (as the graphics layer
// notes it) split from the draw; nothing without the setting.
TEST(ApplicationTickTest, FrameTimesAreLoggedOnlyWithTheDeveloperSetting)
{
    for (const char* setting : {"0", "1"}) {
        GetSettings()->SetValue("debug.frame_times", setting);
        cLogCapture log;
        // Each draw notes 0.004 s of present, 0.001 s of it on the main thread, which the line
        // must give as 4.00 and 1.00 milliseconds.
        struct cPresentingClient : cScriptClient {
            void Render() override { NotePresentSeconds(0.004, 0.001); }
        } client;
        client.m_onUpdate = [](int) {
            NotePresentSeconds(1.0, 1.0);  // a present outside the draw is not the frame's
            return true;
        };
        cClockedApplication app;
        app.Attach(&client);
        // One tick more than two windows: with 120 frames a window, 241 ticks have 240 intervals
        // between them, enough for two lines.
        for (int frame = 0; frame < 2 * kFrameTimesWindow + 1; ++frame)
            app.Tick(1.0 + frame / 60.0);
        const bool on = std::string(setting) == "1";
        EXPECT_EQ(log.Count("Frame times over 120 frames"), on ? 2u : 0u) << setting;
        if (on) {
            EXPECT_TRUE(log.Contains("present 4.00 / 4.00 (on the main thread 1.00 / 1.00)")) << log.Lines().back();
        }
    }
    // The settings outlive this test, so the "1" of the last pass must not stay for the tests
    // after it.
    GetSettings()->SetValue("debug.frame_times", "");
}

TEST(ApplicationTickTest, FrameTimeIsCappedAndStandsStillBackwards)
{
    cClockedApplication app;
    cScriptClient client;
    app.Attach(&client);
    app.Tick(1.0);   // the timer restarts: no time has passed
    app.Tick(3.0);   // a 2 s stall
    app.Tick(3.05);  // starts from the new time
    app.Tick(2.0);   // backwards: time stands still
    app.Tick(3.07);  // measured from 3.05, not from 2.0
    // Forgets the last time, so the jump from 3.07 to 9.0 counts as a first frame of length 0, not
    // as a stall cut to 0.1.
    app.ResetFrameTimer();
    app.Tick(9.0);
    ASSERT_EQ(client.m_dts.size(), 6u);
    EXPECT_EQ(client.m_dts[0], 0.0f);
    EXPECT_EQ(client.m_dts[1], 0.1f);
    EXPECT_NEAR(client.m_dts[2], 0.05f, 1e-6);
    EXPECT_EQ(client.m_dts[3], 0.0f);
    EXPECT_NEAR(client.m_dts[4], 0.02f, 1e-6);
    EXPECT_EQ(client.m_dts[5], 0.0f);
    // Frames of no length are drawn too: six ticks, six renders.
    EXPECT_EQ(client.m_renders, 6);
}

TEST(ApplicationTickTest, UncappedFramesAddUpToTheElapsedTime)
{
    cClockedApplication app;
    cScriptClient client;
    app.Attach(&client);
    // 0.01 is not a float: each frame loses about 2e-10 s in the conversion, which
    // adds up to 2e-6 s over these frames unless it is carried.
    const double start = 1000.0;
    const int frames = 10000;
    app.m_now = start;
    // This tick only sets the starting time. Its frame has no length and is left out of the sum.
    app.Tick();
    double sum = 0.0;
    for (int i = 1; i <= frames; ++i) {
        // Worked out from the start each time, not added up, so the clock itself gathers no
        // rounding error.
        app.m_now = start + i * 0.01;
        app.Tick();
        sum += client.m_dts.back();
    }
    // The bound is far below the 2e-6 s that dropped remainders would add up to, so it holds only
    // if they are carried from frame to frame.
    EXPECT_NEAR(sum, frames * 0.01, 1e-8);
    EXPECT_NEAR(app.GetTotalTime(), static_cast<float>(sum), 1e-2);
}

TEST(ApplicationTickTest, UpdateReturningFalseRequestsQuitAndStillRenders)
{
    cClockedApplication app;
    cScriptClient client;
    // The very first update asks to end, yet its frame is still drawn: the quit is a request, not
    // a way out of the tick.
    client.m_onUpdate = [](int) { return false; };
    app.Attach(&client);
    app.Tick(1.0);
    EXPECT_TRUE(app.IsQuitRequested());
    EXPECT_EQ(client.m_renders, 1);

    // With no client there is nothing to run, and the tick itself requests the quit.
    cClockedApplication empty;
    empty.Tick(1.0);
    EXPECT_TRUE(empty.IsQuitRequested());
}

TEST(ApplicationListenerTest, EqualListenersAreKeptOnce)
{
    cClockedApplication app;
    cListener a, b;
    app.AddActivationListener(MakeCallback(&a, &cListener::OnActivate));
    // A new callback object, but with the same target and method as the one before, so it is not
    // added: two adds for a and one for b make 2.
    app.AddActivationListener(MakeCallback(&a, &cListener::OnActivate));
    app.AddActivationListener(MakeCallback(&b, &cListener::OnActivate));
    EXPECT_EQ(app.GetActivationListenerCount(), 2u);
    cListener unregistered;
    // Equal to nothing in the list, so the removal changes nothing.
    app.RemoveActivationListener(MakeCallback(&unregistered, &cListener::OnActivate));
    EXPECT_EQ(app.GetActivationListenerCount(), 2u);
    app.NotifyActivation(true);
    EXPECT_EQ(a.m_calls, std::vector<bool>{true});
    // Removal also goes by target and method, so a freshly made callback finds the one added
    // earlier.
    app.RemoveActivationListener(MakeCallback(&a, &cListener::OnActivate));
    EXPECT_EQ(app.GetActivationListenerCount(), 1u);
    // Not running: the state switches without telling anyone.
    app.SetActive(false);
    EXPECT_FALSE(app.IsActive());
    EXPECT_EQ(b.m_calls, std::vector<bool>{true});
}

class cWin32ApplicationTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A request left set by an earlier test would end RunClient too soon.
        ClearTerminationRequest();
        // Has to be set before the window is made, as the cast below needs a headless one.
        GetSettings()->SetValue("headless", "true");
        cAppStartParams params;
        params.m_singleInstance = 0;
        app = GetApplication();
        ASSERT_TRUE(app->CreateAppWindow(params, "curio-test", "Loading..."));
        window = dynamic_cast<cHeadlessWindow*>(app->GetPlatformWindow());
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        ClearTerminationRequest();
        // At 1.0 a move arrives in full, which the tests that expect exact positions rely on.
        SetMouseSmoothing(1.0f);
        SingletoneBase::DestroyAll();
    }

    cWin32Application* app = nullptr;
    // The window of app at the time of SetUp. A test that calls CreateAppWindow again has to fetch
    // it again.
    cHeadlessWindow* window = nullptr;
};

TEST_F(cWin32ApplicationTest, WindowIsCreatedWithItsTitleAndShown)
{
    EXPECT_EQ(window->GetTitle(), "Loading...");
    EXPECT_TRUE(window->IsShown());
    // The wide title is kept as UTF-8: U+00E9 becomes the bytes C3 A9.
    app->SetTitle(std::wstring(L"Curio \u00e9"));
    EXPECT_EQ(window->GetTitle(), "Curio \xc3\xa9");
    // The clipboard is read the other way, from UTF-8 to wide: E2 82 AC becomes U+20AC.
    window->SetClipboardText("clip \xe2\x82\xac");
    std::wstring clip;
    app->GetClipboardText(clip);
    EXPECT_EQ(clip, L"clip \u20ac");
}

TEST_F(cWin32ApplicationTest, ADrivenClockMovesByItsStepsAloneFromWhereItStood)
{
    const double before = app->GetTime();
    // A step of nothing is enough to take the clock over from the wall clock, at the time it then
    // shows.
    app->DriveClock(0.0);
    const double driven = app->GetTime();
    EXPECT_GE(driven, before);
    // The wall clock moves between any two readings; the driven one stands until it is stepped.
    EXPECT_EQ(app->GetTime(), driven);
    app->DriveClock(5.0);
    EXPECT_DOUBLE_EQ(app->GetTime(), driven + 5.0);
    // A step back is ignored: the clock stays at driven + 5 and does not fall to driven + 2.
    app->DriveClock(-3.0);
    EXPECT_DOUBLE_EQ(app->GetTime(), driven + 5.0);
}

// The client never becomes ready again, so re-activation alone cannot bring the updates back, and
// RunClient has to end by itself.
TEST_F(cWin32ApplicationTest, InactiveLoopIdlesWaitsAndGivesUpAfterThreeReNotifications)
{
    cScriptClient client;
    cListener listener;
    app->AddActivationListener(MakeCallback(&listener, &cListener::OnActivate));
    client.m_onUpdate = [this, &client](int frame) {
        if (frame == 1) {
            window->InjectActivate(false);
            client.m_ready = false; // the device is lost while inactive
        }
        return true;
    };
    // While inactive the loop idles and then waits: the wake-up is the re-activation.
    client.m_onIdle = [this] { window->InjectActivate(true); };
    app->RunClient(&client);

    EXPECT_EQ(client.m_dts.size(), 1u);
    // The three further notifications come without another Idle.
    EXPECT_EQ(client.m_idles, 1);
    // Activated by RunClient, deactivated, re-activated by the message, then re-notified three times.
    EXPECT_EQ(listener.m_calls, (std::vector<bool>{true, false, true, true, true, true}));
    EXPECT_FALSE(window->IsShown());
    // The end of RunClient drops the listeners. This one dies with the test body, while the
    // application lives on until TearDown.
    EXPECT_EQ(app->GetActivationListenerCount(), 0u);
}

TEST_F(cWin32ApplicationTest, CloseWithHandlerKeepsTheWindow)
{
    class cCloser {
    public:
        void OnClose(bool quitRequested) { m_calls.push_back(quitRequested); }
        std::vector<bool> m_calls;
    } closer;
    app->SetCloseHandler(MakeCallback(&closer, &cCloser::OnClose));
    cScriptClient client;
    client.m_onUpdate = [this](int frame) {
        if (frame == 1)
            window->InjectClose();
        return frame < 3;
    };
    app->RunClient(&client);
    // One call, with false, as no quit was requested. The loop goes on through frames 2 and 3, and
    // the script's own false ends it.
    EXPECT_EQ(closer.m_calls, std::vector<bool>{false});
    EXPECT_TRUE(window->IsCreated());
    EXPECT_EQ(client.m_dts.size(), 3u);
}

TEST_F(cWin32ApplicationTest, CloseWithoutHandlerAndTerminationEndTheLoopThroughTheExitPath)
{
    // The termination signal goes first because it leaves the window created. The close destroys
    // it, so it has to be the last pass.
    for (int how : {1, 0}) {
        SCOPED_TRACE(how == 0 ? "close" : "termination signal");
        class cIdleThread : public cThread {
        public:
            // The thread has to stop here: by the time the base's destructor runs, m_wake is
            // already destroyed and this Run no longer applies.
            ~cIdleThread() override { Stop(); }
            bool Run() override
            {
                m_wake.Wait(5);
                return true;
            }
            // Wakes the worker at once, so stopping need not sit out the wait.
            void OnStop() override { m_wake.Set(); }
            cEvent m_wake{false, true};
        } worker;
        worker.Start();
        // The exit path of the first pass hid the window, so each pass shows it again.
        window->Show(true);
        cScriptClient client;
        client.m_onUpdate = [this, how](int frame) {
            if (frame == 2) {
                if (how == 0)
                    window->InjectClose();
                else
                    RequestTermination();
            }
            return true;
        };
        app->RunClient(&client);
        EXPECT_EQ(client.m_dts.size(), 2u);
        // Nothing in the test has called Stop yet, so the request can only have come from the
        // application's exit path.
        EXPECT_TRUE(worker.IsStopRequested());
        EXPECT_FALSE(window->IsShown());
        EXPECT_EQ(window->IsCreated(), how != 0);
        // Left set, the request would end the loop of whatever runs next.
        ClearTerminationRequest();
    }
}

TEST_F(cWin32ApplicationTest, DoubleClicksReachTheirHandlers)
{
    class cClicks {
    public:
        void OnDoubleClick(int index) { m_indices.push_back(index); }
        std::vector<int> m_indices;
    } clicks;
    // One method serves the three buttons and tells them apart by the index it is given: 0 for
    // left, 1 for middle, 2 for right.
    for (int i = 0; i < 3; ++i)
        app->SetDoubleClickHandler(i, MakeCallback(&clicks, &cClicks::OnDoubleClick));
    window->InjectDoubleClick(MOUSE_BUTTON_LEFT);
    window->InjectDoubleClick(MOUSE_BUTTON_MIDDLE);
    window->InjectDoubleClick(MOUSE_BUTTON_RIGHT);
    cWindowMessage message;
    while (window->PeekMessage(message))
        app->HandleMessage(message);
    EXPECT_EQ(clicks.m_indices, (std::vector<int>{0, 1, 2}));
}

TEST_F(cWin32ApplicationTest, MouseIsSmoothedAndClampedInFullscreen)
{
    // Runs until the queue is empty, so it also takes the messages that handling others puts
    // there.
    auto pump = [this] {
        cWindowMessage message;
        while (window->PeekMessage(message))
            app->HandleMessage(message);
    };
    int x = 0, y = 0;
    app->SetActive(true);
    // Gives the smoothing a known start: the next move is measured from 0, 0.
    window->InjectMouseMove(0, 0);
    pump();
    // Each move now goes a tenth of the way: from 0, 0 towards 100, 50 it reaches 10, 5.
    SetMouseSmoothing(0.1f);
    window->InjectMouseMove(100, 50);
    cWindowMessage message;
    // Only this one message is handled, so the position is read before the move that comes back is
    // dealt with.
    ASSERT_TRUE(window->PeekMessage(message));
    app->HandleMessage(message);
    app->GetMousePosition(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 5);
    // The pointer was moved there; that move comes back and changes nothing more.
    pump();
    app->GetMousePosition(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 5);
    int cx = 0, cy = 0;
    window->GetCursorPosition(cx, cy);
    EXPECT_EQ(cx, 10);
    EXPECT_EQ(cy, 5);

    SetMouseSmoothing(1.0f);
    app->SetWindowMode(0, 0, 800, 600, true);
    EXPECT_TRUE(window->IsFullscreen());
    window->InjectMouseMove(900, 700);
    pump();
    app->GetMousePosition(x, y);
    // The clamp lets through the size itself, 800 and 600, not 799 and 599.
    EXPECT_EQ(x, 800);
    EXPECT_EQ(y, 600);
}

TEST_F(cWin32ApplicationTest, SecondInstanceGivesUpAndRaisesTheFirst)
{
    // The process id keeps the lock's name apart from that of another run of these tests at the
    // same time.
    const std::string className = "curio-test-" + std::to_string(::getpid());
    cAppStartParams params;
    params.m_singleInstance = 1;
    // Makes the window again, now with the lock on, so the fixture's pointer is fetched anew
    // below.
    ASSERT_TRUE(app->CreateAppWindow(params, className, "Loading..."));
    window = dynamic_cast<cHeadlessWindow*>(app->GetPlatformWindow());
    ASSERT_NE(window, nullptr);

    // Plays the second instance within the same process: it asks for the name the application
    // builds from the class name and the profile folder, and is refused because the first holds
    // it.
    cSingleInstanceLock second;
    EXPECT_FALSE(second.Acquire(
        cWin32Application::SingleInstanceName(className, GetSettings()->GetProfileFolderPath()), nullptr));
    // The knock arrives as a raise request on the first instance's window.
    window->WaitMessage();
    cWindowMessage message;
    ASSERT_TRUE(window->PeekMessage(message));
    EXPECT_EQ(message.m_type, WINDOW_MSG_RAISE);
    app->HandleMessage(message);
    EXPECT_EQ(window->GetRaiseCount(), 1);
}

TEST_F(cWin32ApplicationTest, ASingleInstanceLockThatCannotBeMadeWarnsAndRunsAlone)
{
    std::vector<std::string> lines;
    GetLog()->SetStderr(false);
    GetLog()->SetDebugSink([&lines](int, const std::string& text) { lines.push_back(text); });
    // Fails the step named "socket" with EMFILE, the error for too many open files. The 0 lets the
    // other steps go ahead.
    cSingleInstanceLock::SetFailureHook([](const char* step) { return std::string(step) == "socket" ? EMFILE : 0; });
    cAppStartParams params;
    params.m_singleInstance = 1;
    const bool created = app->CreateAppWindow(params, "curio-test-" + std::to_string(::getpid()), "Loading...");
    cSingleInstanceLock::SetFailureHook(nullptr);
    // The sink refers to lines, so it has to be taken out before lines goes out of scope.
    GetLog()->SetDebugSink(nullptr);
    GetLog()->SetStderr(true);
    EXPECT_TRUE(created);
    bool warned = false;
    for (const std::string& line : lines)
        warned = warned || line.find("Warning: Single-instance check unavailable (socket: ") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(cWin32ApplicationTest, MouseIsClampedToTheClientAreaInAWindow)
{
    // A drag past an edge while SDL captures the mouse reports coordinates outside the window.
    app->SetWindowMode(200, 100, 800, 600, false);
    // Positions count from the client area's corner, so the window's place at 200, 100 does not
    // enter the expected values.
    struct cCase {
        int x, y;
        int expectedX, expectedY;
    };
    const cCase cases[] = {
        {-5, 10, 0, 10}, {10, -5, 10, 0}, {-70000, -3, 0, 0}, {900, 700, 800, 600}, {400, 300, 400, 300},
    };
    for (const cCase& c : cases) {
        window->InjectMouseMove(c.x, c.y);
        cWindowMessage message;
        ASSERT_TRUE(window->PeekMessage(message));
        app->HandleMessage(message);
        // No clamped position is -1, so a call that wrote nothing would fail the checks.
        int x = -1, y = -1;
        app->GetMousePosition(x, y);
        EXPECT_EQ(x, c.expectedX) << c.x << "," << c.y;
        EXPECT_EQ(y, c.expectedY) << c.x << "," << c.y;
    }
}
