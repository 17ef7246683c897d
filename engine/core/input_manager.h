#pragma once
// Keyboard, mouse and controller state sampled once per frame as whole tables, so
// pressed and released are comparisons of the current and the previous table. A
// reader thread latches mouse buttons and gathers movement between frames, so a
// click shorter than a frame is seen for one frame.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/singletone_base.h"
#include "engine/core/thread.h"
#include "platform/input/input_devices.h"

class cInputDeviceTable {
    std::array<uint8_t, 256> m_buffers[2] = {};

public:
    cInputDeviceTable();
    cInputDeviceTable(const cInputDeviceTable&) = delete;
    cInputDeviceTable& operator=(const cInputDeviceTable&) = delete;

    // Down: current nonzero. Pressed this frame: current nonzero and previous zero.
    // Released this frame: current zero and previous nonzero.
    uint8_t* m_current;
    uint8_t* m_previous;
    bool m_changed = false;
    uint32_t m_compareLength = 255;

    // The buffers swap roles; nothing is copied.
    void Exchange();
    bool HasChanged() const;
    // Appends the characters of every key down in the current table (a keyboard table), as
    // the keyboard translates them with its modifiers now; true when the text is not empty.
    bool AppendTypedText(std::wstring& text, cKeyboardDevice& keyboard) const;
};

class cApplication;
class cEvent;

// Waits on the mouse's notification and polls it while the application is active.
class cInputDeviceThread : public cThread {
public:
    cInputDeviceThread(cMouseDevice* mouse, cPlatformWindow* window, cApplication* application, cEvent* dataReady);
    ~cInputDeviceThread() override;

    void OnStop() override;
    bool Run() override;

    // Reads the mouse (re-acquiring up to five times), adds its movement to the
    // accumulators and latches pressed buttons. Call under Mutex().
    void Poll();
    bool IsCursorInWindow();
    void SetPaused(bool paused) { m_paused = paused; }
    bool IsPaused() const { return m_paused; }
    // Guards the latches, the accumulators and the device reads (re-entrant).
    std::recursive_mutex& Mutex() { return m_mutex; }
    cEvent& Notification() { return m_notification; }

    uint8_t m_latched[4] = {};
    float m_accumX = 0.0f, m_accumY = 0.0f, m_accumWheel = 0.0f;

private:
    cEvent m_notification{false, true};
    cEvent* m_dataReady;
    cMouseDevice* m_mouse;
    cPlatformWindow* m_window;
    cApplication* m_application;
    std::recursive_mutex m_mutex;
    std::atomic<bool> m_paused{false};
};

// Reads a mouse state with the re-acquire retry: six reads at most.
bool ReadMouseState(cMouseDevice* mouse, cMouseState& state);

class cInputManager : public cSingleton<cInputManager> {
public:
    enum { SLOT_KEYBOARD = 0, SLOT_MODIFIERS = 1, SLOT_MOUSE = 2, SLOT_CONTROLLER = 3, SLOT_COUNT = 7 };

    cInputManager();
    ~cInputManager() override;

    // Creates the keyboard and mouse on the application's window and starts the reader
    // thread. There are no game controllers on this platform: their slots stay empty.
    // False when the application has no window.
    bool CreateDevices(bool withControllers);
    // Samples every device; the frame time is not looked at. Always true.
    bool Update(float dt);
    // The characters of every key down now.
    void GetTypedText(std::wstring& text);
    // Replaces `text` with the characters typed since the last frame (layout and input method
    // applied), as UTF-16 units; the same for every caller within a frame.
    void GetTypedChars(std::wstring& text) const { text = m_typedChars; }
    // Button index 0 left, 1 middle, 2 right: 512, 514, 513.
    void OnDoubleClick(int button);
    void OnActivate(bool active);

    cInputDeviceTable m_tables[SLOT_COUNT];
    float m_axes[SLOT_COUNT][3] = {};
    float m_positions[SLOT_COUNT][3] = {};
    int32_t m_doubleClickCode = 0;
    // Taken from the keyboard by Update; tests may write it.
    std::wstring m_typedChars;
    bool m_anyChanged = false;

    cInputDeviceThread* GetReaderThread() const { return m_thread.get(); }

private:
    void UpdateKeyboard();
    void UpdateModifiers();
    void UpdateMouse();
    void UpdateCursorPosition();

    std::unique_ptr<cEvent> m_dataReady;
    std::unique_ptr<cKeyboardDevice> m_keyboard;
    std::unique_ptr<cMouseDevice> m_mouse;
    std::unique_ptr<cInputDeviceThread> m_thread;
    bool m_listening = false;
};

inline cInputManager* GetInputManager() { return cInputManager::GetInstance(); }
