#pragma once
// The window without a display: messages come from a queue that tests (and other
// threads) fill; it keeps a virtual pointer, a clipboard text and what was asked of
// the window, so tests can read it back.

#include <vector>

#include "platform/window/platform_window.h"
#include "platform/window/posted_messages.h"

class cHeadlessWindow : public cPlatformWindow {
public:
    cHeadlessWindow();
    ~cHeadlessWindow() override;

    bool IsHeadless() const override { return true; }
    bool IsInteractive() const override { return m_interactive.load(); }
    bool Create(const std::string& title, bool show, std::string& error) override;
    void Destroy() override;
    bool IsCreated() const override { return m_created; }
    bool PeekMessage(cWindowMessage& out) override;
    bool HasMessage() override;
    void WaitMessage() override;
    void PostQuit(int code) override;
    void PostMessage(const cWindowMessage& message) override;
    void SetTitle(const std::string& utf8) override;
    void Show(bool show) override;
    void Raise() override;
    void SetFocus() override {}
    void SetWindowMode(int x, int y, int width, int height, bool fullscreen) override;
    void GetScreenSize(int& width, int& height) override;
    void GetClientSize(int& width, int& height) override;
    bool GetClipboardText(std::string& utf8) override;
    tCursorHandle GetArrowCursor() override;
    void SetCursor(tCursorHandle cursor) override;
    // A token per call (the pixels are not kept), counted while alive.
    tCursorHandle CreateCursor(const uint32_t* argb, int width, int height, int hotX, int hotY) override;
    void DestroyCursor(tCursorHandle cursor) override;
    void WarpMouse(int x, int y) override;
    void GetCursorPosition(int& x, int& y) override;
    bool IsCursorInClient() override;
    bool AreMouseButtonsSwapped() override { return m_swapButtons; }
    // Focus and minimising change as the platform's do: when their WINDOW_MSG_ACTIVATE is taken,
    // never when the window is shown or made fullscreen.
    bool IsFullscreenInactive() override;

    // Injection, any thread. Mouse messages move the virtual pointer when taken; their
    // relative motion is computed then.
    void InjectKey(uint8_t key, bool down, bool capsLock = false, bool numLock = false);
    void InjectMouseMove(int x, int y);
    void InjectMouseButton(int button, bool down);
    void InjectDoubleClick(int button);
    void InjectWheel(int wheel);
    void InjectClose();
    void InjectActivate(bool active, bool minimized = false);
    // One WINDOW_MSG_TEXT per piece of at most 31 bytes (a character is never split).
    void InjectText(const std::string& utf8);

    // The screen every headless window made from now on is on (kScreenWidth x kScreenHeight
    // unless set), for tests that start a whole program on a display of another size. Any thread.
    static constexpr int kScreenWidth = 1920;
    static constexpr int kScreenHeight = 1080;
    static void SetDefaultScreenSize(int width, int height);

    // Test controls and read-back (main thread).
    void SetClipboardText(const std::string& utf8) { m_clipboard = utf8; }
    void SetButtonsSwapped(bool swapped) { m_swapButtons = swapped; }
    void SetScreenSize(int width, int height);
    const std::string& GetTitle() const { return m_title; }
    bool IsShown() const { return m_shown; }
    bool IsFullscreen() const { return m_fullscreen; }
    bool IsFocused() const { return m_focused; }
    int GetRaiseCount() const { return m_raiseCount; }
    tCursorHandle GetCursor() const { return m_cursor; }
    int GetLiveCursorCount() const { return m_liveCursors; }
    // What a cursor of this window was made from.
    struct cCursorPicture {
        std::vector<uint32_t> argb;
        int width = 0, height = 0, hotX = 0, hotY = 0;
    };
    // Null for null or for a cursor this window did not make (the arrow).
    static const cCursorPicture* GetCursorPicture(tCursorHandle cursor);
    // The next CreateCursor fails (returns null).
    void FailNextCursor() { m_failNextCursor = true; }
    void GetWindowRect(int& x, int& y, int& width, int& height) const;

private:
    // Posts a message of the injection functions.
    void Inject(const cWindowMessage& message);

    cPostedMessages m_posted;
    std::atomic<bool> m_interactive{false};

    bool m_created = false;
    bool m_shown = false;
    bool m_fullscreen = false;
    bool m_focused = false;
    bool m_minimized = false;
    bool m_hadFocus = false;
    bool m_swapButtons = false;
    int m_raiseCount = 0;
    std::string m_title;
    std::string m_clipboard;
    tCursorHandle m_cursor = nullptr;
    int m_liveCursors = 0;
    bool m_failNextCursor = false;
    int m_x = 0, m_y = 0, m_width = 1024, m_height = 768;
    int m_screenWidth, m_screenHeight;
    std::atomic<int> m_cursorX{0}, m_cursorY{0};
    std::atomic<int> m_clientWidth{1024}, m_clientHeight{768};
};
