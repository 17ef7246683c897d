#pragma once
// The real window on SDL2. SDL's own signal handlers are switched off (the
// termination handlers of this layer take SIGINT and SIGTERM), and SDL keeps the
// screen saver off while its video runs.

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/window/platform_window.h"
#include "platform/window/posted_messages.h"

struct SDL_Cursor;
union SDL_Event;

class cSdlWindow : public cPlatformWindow {
public:
    cSdlWindow();
    ~cSdlWindow() override;

    // Starts SDL video on the display server named by the environment; false, saying why, when
    // none can be opened.
    bool Init(std::string& error);

    bool IsHeadless() const override { return false; }
    bool IsInteractive() const override { return true; }
    bool Create(const std::string& title, bool show, std::string& error) override;
    void Destroy() override;
    bool IsCreated() const override { return m_window != nullptr; }
    bool PeekMessage(cWindowMessage& out) override;
    bool HasMessage() override;
    void WaitMessage() override;
    void PostQuit(int code) override;
    void PostMessage(const cWindowMessage& message) override;
    void SetTitle(const std::string& utf8) override;
    void Show(bool show) override;
    void Raise() override;
    void SetFocus() override;
    void SetWindowMode(int x, int y, int width, int height, bool fullscreen) override;
    // The desktop display mode's size; 1024 x 768 when SDL cannot tell.
    void GetScreenSize(int& width, int& height) override;
    bool GetDesktopSize(int& width, int& height) override;
    void GetClientSize(int& width, int& height) override;
    bool GetClipboardText(std::string& utf8) override;
    tCursorHandle GetArrowCursor() override;
    tCursorHandle CreateCursor(const uint32_t* argb, int width, int height, int hotX, int hotY) override;
    void DestroyCursor(tCursorHandle cursor) override;
    void SetCursor(tCursorHandle cursor) override;
    void WarpMouse(int x, int y) override;
    void GetCursorPosition(int& x, int& y) override;
    bool IsCursorInClient() override;
    // The X server (or compositor) applies a left-handed mapping before SDL sees the
    // buttons, so they arrive already as primary and secondary.
    bool AreMouseButtonsSwapped() override { return false; }
    SDL_Window* GetSdlWindow() const override { return m_window; }
    // From SDL's window flags, which follow the events SDL has pumped.
    bool IsFullscreenInactive() override;
    // The text SDL's text input gave when the key last went down (so Shift, AltGr, dead keys
    // and Num Lock are the layout's); without one, a letter of the layout by Shift and Caps
    // Lock. Keys without layout text (controls, the numeric pad off Num Lock) answer false.
    bool GetLayoutKeyText(uint8_t code, const cKeyModifiers& modifiers, std::wstring& text) override;

private:
    static bool StartVideo(std::string& error);

    bool Translate(const SDL_Event& event, cWindowMessage& out);
    // Pairs a text-input event with the key press that caused it.
    void NoteKeyText(const SDL_Event& event);

    bool m_videoStarted = false;
    SDL_Window* m_window = nullptr;
    uint32_t m_windowId = 0;
    SDL_Cursor* m_arrow = nullptr;
    uint32_t m_wakeEvent = 0;

    cPostedMessages m_posted;

    std::atomic<int> m_cursorX{0}, m_cursorY{0};
    std::atomic<int> m_clientWidth{0}, m_clientHeight{0};
    std::atomic<bool> m_pointerInside{false};
    bool m_hadFocus = false;

    // Per key code, the text of the text input that followed its last press (main thread).
    std::wstring m_keyText[256];
    uint8_t m_textKey = 0;  // the key whose press the next text input belongs to, or 0
};
