/*
 * Turns window messages into application state and drives the frame loop. CreateAppWindow has to
 * succeed first, because Run, HandleMessage and the mouse code use the window without a null
 * check, while the cursor, title and clipboard calls tolerate its absence. Run takes messages one
 * at a time, passes them to HandleMessage and ticks only when none wait. Mouse positions are
 * clamped to bounds kept by CreateAppWindow and SetWindowMode, then optionally smoothed with
 * process-wide state. The clock runs separately, on real time until DriveClock takes it over.
 */
#include "engine/core/win32_application.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <thread>

#include "engine/core/cursor_images.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/text_convert.h"
#include "engine/core/thread.h"

namespace {
// The share of the remaining distance the pointer covers per mouse message: 0.25 moves it a
// quarter of the way.
float g_smoothingFactor = 1.0f;
// Kept as floats so that fractions of a pixel carry over from one move to the next.
float g_lastSmoothedX = 0.0f;
float g_lastSmoothedY = 0.0f;
unsigned g_smoothedSet = 0; // bit 0: x set, bit 1: y set
} // namespace

void SetMouseSmoothing(float factor) { g_smoothingFactor = factor; }
float GetMouseSmoothing() { return g_smoothingFactor; }

cWin32Application::cWin32Application()
    : m_start(std::chrono::steady_clock::now())
{
}

cWin32Application::~cWin32Application()
{
    m_closeHandler.Release();
    for (tDoubleClickHandler& handler : m_doubleClickHandlers)
        handler.Release();
    // Released before the window, since the callback given to Acquire holds a raw pointer to it.
    m_instanceLock.Release();
    m_window.reset();
}

bool cWin32Application::CreateAppWindow(const cAppStartParams& params, const std::string& className,
                                        const std::string& title)
{
    m_params = params;
    std::string headless;
    GetSettings()->GetValue("headless", headless);
    std::string displayError;
    // Made before the instance lock is taken, because the lock's callback needs a window to post
    // to; Create follows only once this start owns the name.
    m_window = CreatePlatformWindow(StringToBool(headless), &displayError);
    if (!displayError.empty())
        ENGINE_LOG(LOG_WARNING, "The display could not be opened (%s): the game runs without a window",
                   displayError.c_str());
    m_window->GetScreenSize(m_screenWidth, m_screenHeight);
    m_arrowCursor = m_window->GetArrowCursor();

    m_anotherInstance = false;
    if (params.m_singleInstance != 0) {
        cPlatformWindow* window = m_window.get();
        // Runs on the lock's listener thread: posting is the window's thread-safe way in.
        std::string warning;
        const bool owner = m_instanceLock.Acquire(
            SingleInstanceName(className, GetSettings()->GetProfileFolderPath()),
            [window] {
                cWindowMessage raise;
                raise.m_type = WINDOW_MSG_RAISE;
                window->PostMessage(raise);
            },
            &warning);
        if (!warning.empty())
            ENGINE_LOG(LOG_WARNING, "%s", warning.c_str());
        if (!owner) {
            m_anotherInstance = true;
            return false;
        }
    }

    std::string error;
    // Going through wide text joins surrogates that the engine's narrow text holds as three bytes
    // each into the 4-byte sequences the system expects.
    if (!m_window->Create(WideToSystemUtf8(ToWide(title)), params.m_showCommand != 0, error)) {
        ENGINE_LOG(LOG_ERROR, "Creation window failed. HR: %x", 0u);
        ENGINE_LOG(LOG_INFO, "%s", error.c_str());
        return false;
    }
    int width = 0, height = 0;
    m_window->GetClientSize(width, height);
    // Right and bottom are edges, not sizes; they equal the client size here because left and top
    // start at 0.
    m_windowRight = width;
    m_windowBottom = height;
    return true;
}

std::string cWin32Application::SingleInstanceName(const std::string& className, const std::string& profileFolder)
{
    std::string system = ToSystemPath(profileFolder);
    // Stops at one character so that the root "/" survives; otherwise "/home/p/" and "/home/p"
    // could give two names for one folder.
    while (system.size() > 1 && system.back() == '/')
        system.pop_back();
    std::error_code error;
    const std::filesystem::path folder(system);
    // Resolves links and accepts a folder whose last parts do not exist yet. On an error only the
    // path's text is tidied, so links stay unresolved.
    std::filesystem::path real = std::filesystem::weakly_canonical(folder, error);
    if (error)
        real = folder.lexically_normal();
    // Class "Game" with folder /home/p gives "Gamemy_project:/home/p".
    return className + "my_project:" + real.string();
}

void cWin32Application::HandleMessage(const cWindowMessage& message)
{
    switch (message.m_type) {
    case WINDOW_MSG_DESTROY:
        m_window->PostQuit(0);
        break;
    // SetActive is called only when the state changes. A minimized window counts as inactive even
    // if the message says it is active.
    case WINDOW_MSG_ACTIVATE:
        if (!m_active && message.m_active && !message.m_minimized)
            SetActive(true);
        else if (m_active && (!message.m_active || message.m_minimized))
            SetActive(false);
        break;
    case WINDOW_MSG_CLOSE:
        if (m_closeHandler)
            m_closeHandler.Invoke(m_quitRequested);
        else
            m_window->Destroy();
        break;
    case WINDOW_MSG_MOUSE_MOVE:
        OnMouseMove(message.m_x, message.m_y);
        break;
    case WINDOW_MSG_DOUBLE_CLICK: {
        // Devices number the buttons left, right, middle; the handlers left, middle, right.
        static const int kHandlerIndex[4] = {0, 2, 1, -1};
        // Device button 1 (right) gives handler 2; button 3 and numbers outside the table give -1
        // and are dropped.
        const int index = message.m_button >= 0 && message.m_button < 4 ? kHandlerIndex[message.m_button] : -1;
        if (index >= 0 && m_doubleClickHandlers[index])
            m_doubleClickHandlers[index].Invoke(index);
        break;
    }
    case WINDOW_MSG_RAISE:
        m_window->Raise();
        m_window->SetFocus();
        break;
    default:
        break;
    }
}

void cWin32Application::OnMouseMove(int rawX, int rawY)
{
    // Signed, and clamped in a window too: SDL captures the mouse while a button is held, so a
    // drag past the left or top edge reports negative coordinates (and past the others, ones
    // beyond the client area). Fullscreen clamps to the window rectangle, a window to its client
    // area; both bounds are included.
    int left = std::min(m_windowLeft, m_windowRight), right = std::max(m_windowLeft, m_windowRight);
    // Sorting the edges keeps the lower bound from exceeding the upper one, which std::clamp
    // requires.
    int top = std::min(m_windowTop, m_windowBottom), bottom = std::max(m_windowTop, m_windowBottom);
    // Window messages count from the client area's corner, so the rectangle is moved to 0: edges
    // 100 and 900 become 0 and 800, and a raw x of -20 is clamped to 0.
    if (!m_fullscreen) {
        right -= left;
        bottom -= top;
        left = top = 0;
    }
    const int x = std::clamp(rawX, left, right);
    const int y = std::clamp(rawY, top, bottom);
    m_mouseX = x;
    m_mouseY = y;
    // The first position seeds the smoothing, so the pointer does not glide in from 0, 0.
    if ((g_smoothedSet & 1) == 0) {
        g_lastSmoothedX = static_cast<float>(x);
        g_smoothedSet |= 1;
    }
    if ((g_smoothedSet & 2) == 0) {
        g_lastSmoothedY = static_cast<float>(y);
        g_smoothedSet |= 2;
    }
    if (m_active && g_smoothingFactor != 1.0f) {
        const float dx = static_cast<float>(x) - g_lastSmoothedX;
        const float dy = static_cast<float>(y) - g_lastSmoothedY;
        // With a factor of 0.5, a last x of 100 and a new x of 110, the pointer is warped to 105
        // and 105 is remembered. When both differences are within one pixel the raw position
        // stands and the remembered one stays, so slow moves add up until they pass the limit.
        if (std::fabs(dx) > 1.0f || std::fabs(dy) > 1.0f) {
            const float newX = g_lastSmoothedX + g_smoothingFactor * dx;
            const float newY = g_lastSmoothedY + g_smoothingFactor * dy;
            m_mouseX = static_cast<int>(newX + 0.5f);
            m_mouseY = static_cast<int>(newY + 0.5f);
            m_window->WarpMouse(m_mouseX, m_mouseY);
            g_lastSmoothedX = newX;
            g_lastSmoothedY = newY;
        }
    } else {
        // Following the raw position while smoothing is off or the window inactive lets smoothing
        // resume without a jump.
        g_lastSmoothedX = static_cast<float>(x);
        g_lastSmoothedY = static_cast<float>(y);
    }
}

int cWin32Application::Run()
{
    bool reactivationPending = false;
    int failedChecks = 0;
    int result = 0;
    while (!m_quitRequested) {
        if (m_window->HasMessage()) {
            cWindowMessage message;
            // Nothing could be taken after all: go round again, checking the quit request first.
            if (!m_window->PeekMessage(message))
                continue;
            if (message.m_type == WINDOW_MSG_QUIT) {
                result = message.m_code;
                break;
            }
            HandleMessage(message);
        } else if (!m_active) {
            // While inactive the loop sleeps until a message comes. Each pass also arms the
            // readiness check for the return and restarts its count.
            IdleTick();
            m_window->WaitMessage();
            reactivationPending = true;
            failedChecks = 0;
        } else if (reactivationPending && !IsClientReady()) {
            // Three failed checks each retry the activation; the fourth ends the loop with result
            // 0 and no quit request, so ResumeAfterQuit refuses.
            if (++failedChecks > 3)
                break;
            // Gives the graphics device another chance to restore itself.
            NotifyActivation(true);
        } else {
            Tick();
            reactivationPending = false;
        }
    }
    // Joined threads cannot be started again, so a second Run after ResumeAfterQuit needs new
    // ones.
    cThread::StopAll();
    m_window->Show(false);
    return result;
}

bool cWin32Application::ResumeAfterQuit()
{
    // A quit message (a destroyed window, a signal) ends the loop without a quit request.
    if (!m_quitRequested || IsTerminationRequested() || !m_window || !m_window->IsCreated() ||
        !m_window->IsInteractive())
        return false;
    // Without this the next Run would leave its loop at once.
    m_quitRequested = false;
    m_window->Show(true);
    return true;
}

double cWin32Application::GetTime()
{
    std::this_thread::yield();
    // Pairs with the release store in DriveClock: a thread that sees the flag also sees the
    // starting time.
    if (m_driven.load(std::memory_order_acquire))
        return m_drivenTime.load(std::memory_order_relaxed);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

void cWin32Application::DriveClock(double seconds)
{
    if (!m_driven.load(std::memory_order_relaxed)) {
        // GetTime still reads the real clock here, so time goes on without a jump. The value must
        // be stored before the flag is raised.
        m_drivenTime.store(GetTime(), std::memory_order_relaxed);
        m_driven.store(true, std::memory_order_release);
    }
    // From 12.5, a step of 0.02 gives 12.52 and a step of -1 changes nothing. The load and store
    // are separate operations, so only one thread may drive the clock.
    if (seconds > 0.0)
        m_drivenTime.store(m_drivenTime.load(std::memory_order_relaxed) + seconds, std::memory_order_relaxed);
}

bool cWin32Application::SetWindowMode(int x, int y, int width, int height, bool fullscreen)
{
    if (m_window)
        m_window->SetWindowMode(x, y, width, height, fullscreen);
    // Kept even without a window, since OnMouseMove picks its bounds by it.
    m_fullscreen = fullscreen;
    m_windowLeft = x;
    m_windowTop = y;
    m_windowRight = x + width;
    m_windowBottom = y + height;
    return true;
}

tCursorHandle cWin32Application::SetCursor(tCursorHandle cursor)
{
    const tCursorHandle previous = m_currentCursor;
    m_currentCursor = cursor;
    if (m_window)
        m_window->SetCursor(cursor);
    return previous;
}

tCursorHandle cWin32Application::LoadCursorResource(int id)
{
    cCursorImage image;
    if (!m_window || !DrawCursorImage(id, image))
        return nullptr;
    return MakeCursor(image);
}

tCursorHandle cWin32Application::MakeCursor(const cCursorImage& image)
{
    // Sizes are checked for being positive before the casts, and multiplied as size_t so that the
    // product cannot overflow an int. A 32 x 32 image needs exactly 1024 pixels.
    if (!m_window || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return nullptr;
    return m_window->CreateCursor(image.pixels.data(), image.width, image.height, image.hotX, image.hotY);
}

void cWin32Application::DestroyCursor(tCursorHandle cursor)
{
    if (cursor == nullptr || !m_window)
        return;
    // Switching to the arrow first keeps both the window and m_currentCursor from holding a
    // destroyed handle.
    if (cursor == m_currentCursor)
        SetCursor(m_arrowCursor);
    m_window->DestroyCursor(cursor);
}

void cWin32Application::SetTitle(const std::wstring& title)
{
    if (m_window)
        m_window->SetTitle(WideToSystemUtf8(title));
}

void cWin32Application::SetTitle(const std::string& utf8) { SetTitle(ToWide(utf8)); }

void cWin32Application::SetCloseHandler(const tCloseHandler& handler) { m_closeHandler = handler; }

void cWin32Application::SetDoubleClickHandler(int button, const tDoubleClickHandler& handler)
{
    if (button >= 0 && button < 3)
        m_doubleClickHandlers[button] = handler;
}

void cWin32Application::GetClipboardText(std::wstring& out)
{
    out.clear();
    std::string utf8;
    if (m_window && m_window->GetClipboardText(utf8))
        out = SystemUtf8ToWide(utf8);
}
