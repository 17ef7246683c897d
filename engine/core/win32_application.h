#pragma once
// The application singleton: owns the one window (SDL2, or headless when there is no
// display or the setting "headless" is true), translates its messages, keeps the
// pointer position with optional smoothing and runs the main loop.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "engine/core/application.h"
#include "engine/core/callback.h"
#include "engine/core/entry.h"
#include "engine/core/singletone_base.h"
#include "platform/window/platform_window.h"
#include "platform/window/single_instance.h"

struct cCursorImage;

using tCloseHandler = cCallbackHandle<bool>;
using tDoubleClickHandler = cCallbackHandle<int>;

class cWin32Application : public cApplication, public cSingleton<cWin32Application> {
public:
    cWin32Application();
    ~cWin32Application() override;

    // Takes the single-instance name (SingleInstanceName) when the parameters ask for it,
    // then creates and shows the window. False when another instance runs (it is asked to
    // come to the front; AnotherInstanceRuns says so) or the window cannot be made (logged
    // at level 2).
    bool CreateAppWindow(const cAppStartParams& params, const std::string& className, const std::string& title);
    bool AnotherInstanceRuns() const { return m_anotherInstance; }
    // The class name + "my_project", then the real path of the per-user folder (an engine
    // path): two starts on one player's folder meet, runs with their own folders do not.
    static std::string SingleInstanceName(const std::string& className, const std::string& profileFolder);

    // Handles one translated message as the window procedure does.
    void HandleMessage(const cWindowMessage& message);
    int Run() override;
    // Takes back the quit that ended the loop and shows the window again, so that RunClient runs
    // the loop once more (the game tells its failed exit save so). False, changing nothing, unless
    // the loop ended by a quit request, no termination signal came and the window is there for a
    // player to answer (IsInteractive).
    bool ResumeAfterQuit();
    // Seconds since construction (once driven, the driven time); yields the time slice first.
    double GetTime() override;
    // From the first call on the clock leaves the wall clock and moves by these steps alone
    // (from where it stood; a step below 0 is none): a run that steps the game at its own pace
    // reads the times it steps (timed clicks and drags, sound fades) whatever the machine's
    // load. Main thread; GetTime on any thread.
    void DriveClock(double seconds);

    bool SetWindowMode(int x, int y, int width, int height, bool fullscreen);
    // Returns the previous cursor.
    tCursorHandle SetCursor(tCursorHandle cursor);
    tCursorHandle GetCursor() const { return m_currentCursor; }
    // The system arrow (null before the window exists).
    tCursorHandle GetArrowCursor() const { return m_arrowCursor; }
    // A new handle to one of the program's own cursors, ids 101 to 109 (light, cursor, down,
    // hand, lens, ul, up, ur, finger), 32 x 32 with their hot spots; null for another id or
    // when the window cannot make it. Each call makes its own handle.
    tCursorHandle LoadCursorResource(int id);
    // A new handle to a cursor of that picture; null for an empty picture or when the window
    // cannot make it.
    tCursorHandle MakeCursor(const cCursorImage& image);
    // A handle from LoadCursorResource or MakeCursor; the arrow takes the place of a cursor
    // being shown.
    void DestroyCursor(tCursorHandle cursor);
    void SetTitle(const std::wstring& title);
    void SetTitle(const std::string& utf8);
    void SetCloseHandler(const tCloseHandler& handler);
    // Empty while a close destroys the window.
    const tCloseHandler& GetCloseHandler() const { return m_closeHandler; }
    // Button index 0 left, 1 middle, 2 right; other indices are ignored.
    void SetDoubleClickHandler(int button, const tDoubleClickHandler& handler);
    // Empty when the clipboard holds no text.
    void GetClipboardText(std::wstring& out);

    // The window (null before CreateAppWindow); tests reach the headless backend here.
    cPlatformWindow* GetPlatformWindow() const { return m_window.get(); }
    void GetMousePosition(int& x, int& y) const
    {
        x = m_mouseX;
        y = m_mouseY;
    }
    bool IsFullscreen() const { return m_fullscreen; }
    const cAppStartParams& GetStartParams() const { return m_params; }

private:
    void OnMouseMove(int x, int y);

    cAppStartParams m_params;
    std::unique_ptr<cPlatformWindow> m_window;
    cSingleInstanceLock m_instanceLock;
    bool m_anotherInstance = false;
    tCursorHandle m_currentCursor = nullptr;
    tCursorHandle m_arrowCursor = nullptr;
    int m_windowLeft = 0, m_windowTop = 0, m_windowRight = 0, m_windowBottom = 0;
    int m_screenWidth = 0, m_screenHeight = 0;
    bool m_fullscreen = false;
    int m_mouseX = 0, m_mouseY = 0;
    std::chrono::steady_clock::time_point m_start;
    std::atomic<double> m_drivenTime{0.0};
    std::atomic<bool> m_driven{false};
    tCloseHandler m_closeHandler;
    tDoubleClickHandler m_doubleClickHandlers[3];
};

inline cWin32Application* GetApplication() { return cWin32Application::GetInstance(); }

// Process-wide pointer smoothing; 1 switches it off.
void SetMouseSmoothing(float factor);
float GetMouseSmoothing();
