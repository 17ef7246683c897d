#pragma once
// Buffered keyboard and mouse devices fed from the window's messages. Devices start
// unacquired: a read fails until Acquire. Reads are thread-safe.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "platform/window/platform_window.h"

class cKeyboardDevice : public cWindowMessageSink {
public:
    // Listens to the window, which must outlive the device.
    explicit cKeyboardDevice(cPlatformWindow* window);
    ~cKeyboardDevice() override;

    bool Acquire();
    void Unacquire();
    // 256 bytes indexed by key code, 0x80 while down. False (state untouched) when unacquired.
    // Each read takes the key messages queued since the last one, in order, up to the first
    // that would change a key a second time or press a second key: a tap shorter than the
    // reads is down for one read and up the next, and keystrokes keep their order against
    // their text.
    bool GetDeviceState(uint8_t state[256]);
    cKeyModifiers GetModifiers();
    // Appends the characters the key gives with the modifiers: on the window's keyboard
    // layout where it has one, else on the US table (KeyCodeToText). Main thread.
    void AppendKeyText(uint8_t code, const cKeyModifiers& modifiers, std::wstring& text);
    // Replaces `out` with the UTF-16 units typed up to the last read and empties the buffer;
    // while unacquired the units are dropped, as key states are not read then.
    void TakeTypedChars(std::wstring& out);

    void OnWindowMessage(const cWindowMessage& message) override;

    // Units past this many wait for no one: the rest of a flood is dropped.
    static constexpr size_t kTypedCapacity = 256;
    // Key messages past this many are folded into the keys' state: a flood keeps no edges.
    static constexpr size_t kQueueCapacity = 512;

private:
    struct cKeyEvent {
        enum eKind : uint8_t { kDown, kUp, kText, kRelease } kind = kDown;
        uint8_t key = 0;
        bool capsLock = false;
        bool numLock = false;
        std::wstring text;
    };
    // Applies one queued message to the keys as a read gives them, unless the read has already
    // changed that key (`taken`) or pressed a key (`pressed`): then false, and nothing changes.
    bool Take(const cKeyEvent& event, bool taken[256], bool& pressed);
    // Applies the whole queue at once.
    void Fold();

    cPlatformWindow* m_window;
    std::deque<cKeyEvent> m_queue;
    size_t m_queuedUnits = 0;
    std::wstring m_typed;
    std::mutex m_mutex;
    bool m_acquired = false;
    bool m_capsLock = false;
    bool m_numLock = false;
    uint8_t m_keys[256] = {};
};

struct cMouseState {
    int32_t m_x = 0;     // movement since the previous read
    int32_t m_y = 0;
    int32_t m_wheel = 0; // 120 per notch
    uint8_t m_buttons[4] = {};
};

class cMouseDevice : public cWindowMessageSink {
public:
    explicit cMouseDevice(cPlatformWindow* window);
    ~cMouseDevice() override;

    bool Acquire();
    void Unacquire();
    // Movement since the previous read, and per button 0x80 when it is down now or was
    // pressed since the previous read (so a press shorter than the read interval is
    // seen once). False when unacquired.
    bool GetDeviceState(cMouseState& state);
    // Called after every change of the device, on the thread that feeds it.
    void SetEventNotification(std::function<void()> notify);

    void OnWindowMessage(const cWindowMessage& message) override;

private:
    cPlatformWindow* m_window;
    std::mutex m_mutex;
    bool m_acquired = false;
    int32_t m_x = 0, m_y = 0, m_wheel = 0;
    uint8_t m_down[4] = {};
    uint8_t m_pressed[4] = {};
    std::function<void()> m_notify;
};

// The characters a key gives with the modifiers on a US layout, as the system's key
// translation does: letters follow Shift and Caps Lock, Control with a letter gives
// its control code, Return "\r", Backspace "\b", Tab "\t", Escape 0x1B, the numeric pad
// its digits and decimal point while Num Lock is on (and Shift is not held); keys without a
// character (modifiers, function keys, the numeric pad's navigation keys) give none.
// Returns the count written to `out` (at most 10), 0 for none.
int KeyCodeToText(uint8_t code, const cKeyModifiers& modifiers, wchar_t out[10]);
