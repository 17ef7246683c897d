#pragma once
// The one window of the program behind a small interface, with two backends: SDL2
// (a real window) and headless (no display: a virtual cursor and an event queue fed
// by tests). Everything runs on the main thread except where a member says otherwise.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/window_message.h"

struct SDL_Window;

// Sees every message the window translates, before the application takes it
// (the input devices are fed this way). Called on the main thread.
class cWindowMessageSink {
public:
    virtual ~cWindowMessageSink() = default;
    virtual void OnWindowMessage(const cWindowMessage& message) = 0;
};

// The keyboard as the system sees it now (for turning keys into characters).
struct cKeyModifiers {
    bool m_shift = false;
    bool m_control = false;
    bool m_capsLock = false;
    bool m_numLock = false;
};

// An opaque cursor; null hides the pointer.
using tCursorHandle = void*;

class cPlatformWindow {
public:
    virtual ~cPlatformWindow() = default;

    virtual bool IsHeadless() const = 0;
    // Whether a player can answer through the window: a real one always, the headless one once
    // input has been injected into it (a run without input must never wait for an answer).
    virtual bool IsInteractive() const = 0;
    // Creates the window and shows it when `show` is set. False (with the reason in
    // `error`) when the backend cannot make one.
    virtual bool Create(const std::string& title, bool show, std::string& error) = 0;
    // Destroys the window; a WINDOW_MSG_DESTROY message follows.
    virtual void Destroy() = 0;
    virtual bool IsCreated() const = 0;

    // Takes the next message without blocking; false when none waits. Sinks see the
    // message first. A pending termination signal arrives as one WINDOW_MSG_QUIT.
    virtual bool PeekMessage(cWindowMessage& out) = 0;
    // True when PeekMessage would return a message.
    virtual bool HasMessage() = 0;
    // Blocks until a message waits or a termination signal arrives.
    virtual void WaitMessage() = 0;
    // The next PeekMessage returns WINDOW_MSG_QUIT with the code (after the messages already queued).
    virtual void PostQuit(int code) = 0;
    // Queues a message from any thread (thread-safe); it wakes WaitMessage.
    virtual void PostMessage(const cWindowMessage& message) = 0;

    virtual void SetTitle(const std::string& utf8) = 0;
    virtual void Show(bool show) = 0;
    // Restores, shows, raises and focuses the window (best effort under a window manager).
    virtual void Raise() = 0;
    virtual void SetFocus() = 0;
    // Client area at x, y with the size, or the whole screen when fullscreen.
    virtual void SetWindowMode(int x, int y, int width, int height, bool fullscreen) = 0;
    virtual void GetScreenSize(int& width, int& height) = 0;
    // The desktop's size in pixels; false, with both 0, when the system cannot tell (the query
    // fails or gives no area). Here: the screen size unless it has no area.
    virtual bool GetDesktopSize(int& width, int& height);
    virtual void GetClientSize(int& width, int& height) = 0;

    // UTF-8 text of the clipboard; false (and empty) when it holds none.
    virtual bool GetClipboardText(std::string& utf8) = 0;
    virtual tCursorHandle GetArrowCursor() = 0;
    virtual void SetCursor(tCursorHandle cursor) = 0;
    // A colour cursor from width x height pixels of 0xAARRGGBB, row by row from the top, with
    // its hot spot (put inside the picture); null when the backend cannot make one. The caller
    // destroys it, never while it is set.
    virtual tCursorHandle CreateCursor(const uint32_t* argb, int width, int height, int hotX, int hotY) = 0;
    // Nothing for null.
    virtual void DestroyCursor(tCursorHandle cursor) = 0;
    // Moves the pointer to client coordinates; a WINDOW_MSG_MOUSE_MOVE follows, as for a real move.
    virtual void WarpMouse(int x, int y) = 0;
    // The last pointer position in client coordinates.
    virtual void GetCursorPosition(int& x, int& y) = 0;
    // Whether the pointer lies in the client area (right and bottom edges excluded). Any thread.
    virtual bool IsCursorInClient() = 0;
    // Whether the system swaps the primary and secondary buttons before they reach the devices.
    virtual bool AreMouseButtonsSwapped() = 0;

    // The characters a held key (eKeyCode) gives on the system's keyboard layout, replacing
    // `text` (empty for none). False when the backend has no layout for the key: the caller
    // then uses the US table (KeyCodeToText). Main thread.
    virtual bool GetLayoutKeyText(uint8_t code, const cKeyModifiers& modifiers, std::wstring& text)
    {
        (void)code;
        (void)modifiers;
        text.clear();
        return false;
    }

    // The SDL window for the presenter of the graphics device; null when headless.
    virtual SDL_Window* GetSdlWindow() const { return nullptr; }
    // True while the graphics device must count as lost: the window is fullscreen and minimised,
    // or it has lost the focus it had. The system gives a newly shown window its focus later,
    // through a message; until then the window is not inactive. Main thread.
    virtual bool IsFullscreenInactive() = 0;

    void AddMessageSink(cWindowMessageSink* sink);
    void RemoveMessageSink(cWindowMessageSink* sink);

protected:
    void DispatchToSinks(const cWindowMessage& message);

private:
    std::vector<cWindowMessageSink*> m_sinks;
};

// UTF-8 to UTF-16 code units. Bytes that form no valid character (stray continuations, cut or
// overlong sequences, surrogates, values past U+10FFFF) are dropped.
std::wstring Utf16FromUtf8(const char* text, size_t length);

// The device-loss rule of IsFullscreenInactive over a window's state.
bool IsFullscreenInactive(bool fullscreen, bool minimized, bool focused, bool hadFocus);

// True when a display server can be reached ($DISPLAY or $WAYLAND_DISPLAY set).
bool IsDisplayAvailable();
// The SDL window when `headless` is false and a display is available and SDL video
// starts; otherwise the headless window. A display named but not opened is told in
// `displayError`.
std::unique_ptr<cPlatformWindow> CreatePlatformWindow(bool headless, std::string* displayError = nullptr);

// The system message box (an error icon); on stderr when no display is available.
void ShowSystemMessageBox(const std::string& caption, const std::string& text);

// SIGTERM and SIGINT set a process-wide flag that every window reports as WINDOW_MSG_QUIT.
void InstallTerminationHandlers();
bool IsTerminationRequested();
void ClearTerminationRequest();
// Raises the flag as the signal handlers do (tests).
void RequestTermination();
