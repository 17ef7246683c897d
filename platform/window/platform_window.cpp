/*
 * Holds what both window backends share and picks between them. CreatePlatformWindow tries SDL
 * when a display is named and falls back to the headless window. A backend hands its messages to
 * the registered sinks through DispatchToSinks. The signal handler just sets a process-wide flag,
 * which the posted-message queue polls and turns into a quit message. The text conversion and the
 * device-loss rule are free functions without state.
 */
#include "platform/window/platform_window.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include <SDL.h>

#include "platform/window/headless_window.h"
#include "platform/window/sdl_window.h"

std::wstring Utf16FromUtf8(const char* text, size_t length)
{
    std::wstring out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    while (p < end) {
        uint32_t c = *p++;
        if (c < 0x80) {
            out += static_cast<wchar_t>(c);
            continue;
        }
        const int more = c >= 0xF8 ? -1 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        if (more < 0)
            continue;  // a stray continuation byte or no lead byte at all
        c &= more == 3 ? 0x07 : more == 2 ? 0x0F : 0x1F;
        // A broken sequence stops at the byte that does not continue it, and that byte is read
        // again as a new start: E2 41 drops E2 and keeps the 'A'. The whole sequence E2 82 AC
        // gives 0x2, 0x82, then 0x20AC.
        int left = more;
        for (; left > 0 && p < end && (*p & 0xC0) == 0x80; --left)
            c = (c << 6) | (*p++ & 0x3F);
        static constexpr uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        if (left != 0 || c < kLeast[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            continue;
        // Values past 0xFFFF take two elements whatever the width of wchar_t: U+1F600 leaves
        // 0xF600, giving D83D and DE00.
        if (c >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

namespace {
volatile std::sig_atomic_t g_terminationRequested = 0;

// A signal handler may do little more than write a sig_atomic_t, so the real work waits until the
// flag is read.
void OnTerminationSignal(int) { g_terminationRequested = 1; }
} // namespace

bool cPlatformWindow::GetDesktopSize(int& width, int& height)
{
    GetScreenSize(width, height);
    if (width > 0 && height > 0)
        return true;
    width = 0;
    height = 0;
    return false;
}

void cPlatformWindow::AddMessageSink(cWindowMessageSink* sink)
{
    // Sinks are not owned: one must be removed before it dies. A second entry for the same sink
    // would give it each message twice.
    if (sink != nullptr && std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end())
        m_sinks.push_back(sink);
}

void cPlatformWindow::RemoveMessageSink(cWindowMessageSink* sink)
{
    m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
}

void cPlatformWindow::DispatchToSinks(const cWindowMessage& message)
{
    // A sink may remove itself while it is called.
    const std::vector<cWindowMessageSink*> sinks = m_sinks;
    for (cWindowMessageSink* sink : sinks)
        sink->OnWindowMessage(message);
}

bool IsFullscreenInactive(bool fullscreen, bool minimized, bool focused, bool hadFocus)
{
    return fullscreen && (minimized || (hadFocus && !focused));
}

bool IsDisplayAvailable()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != 0) || (wayland != nullptr && wayland[0] != 0);
}

std::unique_ptr<cPlatformWindow> CreatePlatformWindow(bool headless, std::string* displayError)
{
    if (!headless && IsDisplayAvailable()) {
        auto window = std::make_unique<cSdlWindow>();
        std::string error;
        // When Init fails, this object is destroyed at the end of the block and control falls
        // through to the headless window. displayError stays untouched when no display was tried.
        if (window->Init(error))
            return window;
        if (displayError != nullptr)
            *displayError = error;
    }
    return std::make_unique<cHeadlessWindow>();
}

void ShowSystemMessageBox(const std::string& caption, const std::string& text)
{
    if (IsDisplayAvailable() &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr) == 0)
        return;
    const std::string line = caption + ": " + text + "\n";
    ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    (void)written;
}

void InstallTerminationHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool IsTerminationRequested() { return g_terminationRequested != 0; }
void ClearTerminationRequest() { g_terminationRequested = 0; }
void RequestTermination() { g_terminationRequested = 1; }
