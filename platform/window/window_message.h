#pragma once
// The small set of messages the window hands to the application, translated from
// the backend's own events.

#include <cstdint>

enum eWindowMessageType {
    WINDOW_MSG_NONE,
    WINDOW_MSG_ACTIVATE,     // m_active (the window gained or lost the focus), m_minimized
    WINDOW_MSG_CLOSE,        // the user asked to close the window
    WINDOW_MSG_DESTROY,      // the window was destroyed (Destroy)
    WINDOW_MSG_QUIT,         // PostQuit, or a termination signal; m_code
    WINDOW_MSG_SIZE,         // m_width, m_height: the new client size
    WINDOW_MSG_MOUSE_MOVE,   // m_x, m_y in client pixels; m_dx, m_dy relative
    WINDOW_MSG_MOUSE_DOWN,   // m_button, m_x, m_y
    WINDOW_MSG_MOUSE_UP,     // m_button, m_x, m_y
    WINDOW_MSG_DOUBLE_CLICK, // m_button, m_x, m_y: the second press of a double click (after its MOUSE_DOWN)
    WINDOW_MSG_MOUSE_WHEEL,  // m_wheel: 120 per notch, positive away from the user
    WINDOW_MSG_KEY_DOWN,     // m_key (eKeyCode), m_capsLock, m_numLock: the lock states at the event
    WINDOW_MSG_KEY_UP,       // m_key, m_capsLock, m_numLock
    WINDOW_MSG_RAISE,        // another instance asked this one to come to the front
    WINDOW_MSG_TEXT,         // m_text: characters typed (layout and input method applied), UTF-8
};

// Mouse buttons in the device order: 0 primary, 1 secondary, 2 middle, 3 fourth.
enum eMouseButton { MOUSE_BUTTON_LEFT = 0, MOUSE_BUTTON_RIGHT = 1, MOUSE_BUTTON_MIDDLE = 2, MOUSE_BUTTON_FOURTH = 3 };

struct cWindowMessage {
    eWindowMessageType m_type = WINDOW_MSG_NONE;
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_dx = 0;
    int32_t m_dy = 0;
    int32_t m_button = 0;
    int32_t m_wheel = 0;
    uint8_t m_key = 0;
    bool m_capsLock = false;
    bool m_numLock = false;
    bool m_active = false;
    bool m_minimized = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_code = 0;
    // NUL-terminated; the longest piece of text one message carries.
    char m_text[32] = {};
};
