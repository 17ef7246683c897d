/*
 * Collects window messages into keyboard and mouse state that the program polls, and translates
 * key codes to text. The keyboard queues its messages, and GetDeviceState applies them step by
 * step through Take, so modifiers and typed text advance with the reads rather than with message
 * arrival. The mouse has no queue: messages add to its totals at once and a read resets them. In
 * both devices a mutex guards the state shared by the feeding and reading threads.
 */
#include "platform/input/input_devices.h"

#include <algorithm>
#include <cstring>

#include "platform/window/key_codes.h"

cKeyboardDevice::cKeyboardDevice(cPlatformWindow* window)
    : m_window(window)
{
    m_window->AddMessageSink(this);
}

cKeyboardDevice::~cKeyboardDevice() { m_window->RemoveMessageSink(this); }

bool cKeyboardDevice::Acquire()
{
    std::lock_guard lock(m_mutex);
    m_acquired = true;
    return true;
}

// Only reads are shut off: messages are still queued while unacquired, and the first read after
// Acquire goes on from them.
void cKeyboardDevice::Unacquire()
{
    std::lock_guard lock(m_mutex);
    m_acquired = false;
}

bool cKeyboardDevice::GetDeviceState(uint8_t state[256])
{
    std::lock_guard lock(m_mutex);
    if (!m_acquired)
        return false;
    // These limits last for one read. With A down, A up queued, the first read applies the press
    // and stops at the release, which the next read takes. A refused message stays in front, so
    // text behind it waits too.
    bool taken[256] = {};
    bool pressed = false;
    while (!m_queue.empty() && Take(m_queue.front(), taken, pressed))
        m_queue.pop_front();
    std::memcpy(state, m_keys, sizeof m_keys);
    return true;
}

// Called with m_mutex held; the caller removes the event from the queue.
bool cKeyboardDevice::Take(const cKeyEvent& event, bool taken[256], bool& pressed)
{
    switch (event.kind) {
    case cKeyEvent::kText:
        // The units move from the queued count to m_typed, so the sum that OnWindowMessage checks
        // against the capacity stays the same.
        m_queuedUnits -= event.text.size();
        m_typed += event.text;
        return true;
    case cKeyEvent::kRelease:
        // A key both down and taken was pressed in this very read; the release waits so that the
        // press is reported once.
        for (int code = 0; code < 256; ++code)
            if (m_keys[code] != 0 && taken[code])
                return false;
        std::memset(m_keys, 0, sizeof m_keys);
        return true;
    case cKeyEvent::kDown:
    case cKeyEvent::kUp: {
        const uint8_t value = event.kind == cKeyEvent::kDown ? 0x80 : 0;
        // A repeated down of a held key changes nothing, so it neither counts as a press nor holds
        // up the queue.
        if (m_keys[event.key] != value) {
            // Any second press waits, whatever its key: Shift down, then A down takes two reads.
            // Releases of different keys can share one read.
            if (taken[event.key] || (value != 0 && pressed))
                return false;
            taken[event.key] = true;
            pressed = pressed || value != 0;
            m_keys[event.key] = value;
        }
        m_capsLock = event.capsLock;
        m_numLock = event.numLock;
        return true;
    }
    }
    return true;
}

// Each event gets fresh limits, so Take cannot refuse it and its result needs no check. Final key
// states and text survive; only the steps between are lost. Needs m_mutex held.
void cKeyboardDevice::Fold()
{
    for (const cKeyEvent& event : m_queue) {
        bool taken[256] = {};
        bool pressed = false;
        Take(event, taken, pressed);
    }
    m_queue.clear();
}

// Answers from the keys as last applied, not from messages still queued. The lock flags are those
// carried by the last key message applied.
cKeyModifiers cKeyboardDevice::GetModifiers()
{
    std::lock_guard lock(m_mutex);
    cKeyModifiers modifiers;
    modifiers.m_shift = m_keys[KEY_LEFT_SHIFT] != 0 || m_keys[KEY_RIGHT_SHIFT] != 0;
    modifiers.m_control = m_keys[KEY_LEFT_CONTROL] != 0 || m_keys[KEY_RIGHT_CONTROL] != 0;
    modifiers.m_capsLock = m_capsLock;
    modifiers.m_numLock = m_numLock;
    return modifiers;
}

void cKeyboardDevice::AppendKeyText(uint8_t code, const cKeyModifiers& modifiers, std::wstring& text)
{
    std::wstring layout;
    // When the window's layout answers, that is final, even if it gives no characters; the US
    // table is not asked as well.
    if (m_window->GetLayoutKeyText(code, modifiers, layout)) {
        text += layout;
        return;
    }
    wchar_t characters[10];
    const int count = KeyCodeToText(code, modifiers, characters);
    if (count > 0)
        text.append(characters, static_cast<size_t>(count));
}

void cKeyboardDevice::TakeTypedChars(std::wstring& out)
{
    std::lock_guard lock(m_mutex);
    out.clear();
    if (m_acquired)
        out.swap(m_typed);
    // After the swap this drops what `out` held before; text still in m_queue is untouched and
    // comes with later reads.
    m_typed.clear();
}

void cKeyboardDevice::OnWindowMessage(const cWindowMessage& message)
{
    std::lock_guard lock(m_mutex);
    cKeyEvent event;
    switch (message.m_type) {
    case WINDOW_MSG_TEXT: {
        const std::wstring units = Utf16FromUtf8(message.m_text, strnlen(message.m_text, sizeof message.m_text));
        // Text still queued counts too, so the capacity covers both places. With 250 units held
        // and 10 arriving, 6 are taken, or 5 if the sixth is the first half of a surrogate pair.
        const size_t held = m_typed.size() + m_queuedUnits;
        size_t room = kTypedCapacity - std::min(held, kTypedCapacity);
        size_t take = std::min(units.size(), room);
        // A surrogate pair is kept whole or not at all.
        if (take > 0 && take < units.size() && units[take - 1] >= 0xD800 && units[take - 1] <= 0xDBFF)
            --take;
        if (take == 0)
            return;
        event.kind = cKeyEvent::kText;
        event.text.assign(units, 0, take);
        m_queuedUnits += take;
        break;
    }
    case WINDOW_MSG_KEY_DOWN:
    case WINDOW_MSG_KEY_UP:
        event.kind = message.m_type == WINDOW_MSG_KEY_DOWN ? cKeyEvent::kDown : cKeyEvent::kUp;
        event.key = message.m_key;
        event.capsLock = message.m_capsLock;
        event.numLock = message.m_numLock;
        break;
    case WINDOW_MSG_ACTIVATE:
        // Keys released while another window had the focus never reach us.
        if (message.m_active)
            return;
        // Queued rather than applied here, so that presses before the loss of focus are still
        // reported in order.
        event.kind = cKeyEvent::kRelease;
        break;
    default:
        return;
    }
    // Folding comes before the push, so the queue never exceeds kQueueCapacity and the new message
    // keeps its own step.
    if (m_queue.size() >= kQueueCapacity)
        Fold();
    m_queue.push_back(std::move(event));
}

cMouseDevice::cMouseDevice(cPlatformWindow* window)
    : m_window(window)
{
    m_window->AddMessageSink(this);
}

cMouseDevice::~cMouseDevice() { m_window->RemoveMessageSink(this); }

bool cMouseDevice::Acquire()
{
    std::lock_guard lock(m_mutex);
    m_acquired = true;
    return true;
}

void cMouseDevice::Unacquire()
{
    std::lock_guard lock(m_mutex);
    m_acquired = false;
}

bool cMouseDevice::GetDeviceState(cMouseState& state)
{
    std::lock_guard lock(m_mutex);
    if (!m_acquired)
        return false;
    state.m_x = m_x;
    state.m_y = m_y;
    state.m_wheel = m_wheel;
    m_x = m_y = m_wheel = 0;
    for (int i = 0; i < 4; ++i) {
        // A press and release between two reads leaves m_down 0 but m_pressed 0x80, so this read
        // reports 0x80 and the next 0. A held button stays reported through m_down.
        state.m_buttons[i] = (m_down[i] | m_pressed[i]) != 0 ? 0x80 : 0;
        m_pressed[i] = 0;
    }
    return true;
}

void cMouseDevice::SetEventNotification(std::function<void()> notify)
{
    std::lock_guard lock(m_mutex);
    m_notify = std::move(notify);
}

void cMouseDevice::OnWindowMessage(const cWindowMessage& message)
{
    std::function<void()> notify;
    {
        std::lock_guard lock(m_mutex);
        switch (message.m_type) {
        case WINDOW_MSG_MOUSE_MOVE:
            m_x += message.m_dx;
            m_y += message.m_dy;
            break;
        case WINDOW_MSG_MOUSE_WHEEL:
            m_wheel += message.m_wheel;
            break;
        case WINDOW_MSG_MOUSE_DOWN:
            if (message.m_button < 0 || message.m_button > 3)
                return;
            m_down[message.m_button] = 0x80;
            m_pressed[message.m_button] = 0x80;
            break;
        case WINDOW_MSG_MOUSE_UP:
            if (message.m_button < 0 || message.m_button > 3)
                return;
            m_down[message.m_button] = 0;
            break;
        default:
            return;
        }
        // Copied under the lock and called after it is released: the callback may then call
        // GetDeviceState, which locks the same non-recursive mutex. Ignored messages return
        // earlier and notify no one.
        notify = m_notify;
    }
    if (notify)
        notify();
}

namespace {

struct cKeyText {
    uint8_t code;
    wchar_t normal;
    wchar_t shifted;
};

const cKeyText kKeyTexts[] = {
    {KEY_1, L'1', L'!'}, {KEY_2, L'2', L'@'}, {KEY_3, L'3', L'#'}, {KEY_4, L'4', L'$'},
    {KEY_5, L'5', L'%'}, {KEY_6, L'6', L'^'}, {KEY_7, L'7', L'&'}, {KEY_8, L'8', L'*'},
    {KEY_9, L'9', L'('}, {KEY_0, L'0', L')'}, {KEY_MINUS, L'-', L'_'}, {KEY_EQUALS, L'=', L'+'},
    {KEY_LEFT_BRACKET, L'[', L'{'}, {KEY_RIGHT_BRACKET, L']', L'}'}, {KEY_SEMICOLON, L';', L':'},
    {KEY_APOSTROPHE, L'\'', L'"'}, {KEY_GRAVE, L'`', L'~'}, {KEY_BACKSLASH, L'\\', L'|'},
    {KEY_COMMA, L',', L'<'}, {KEY_PERIOD, L'.', L'>'}, {KEY_SLASH, L'/', L'?'},
    {KEY_NON_US_BACKSLASH, L'\\', L'|'}, {KEY_SPACE, L' ', L' '}, {KEY_RETURN, L'\r', L'\r'},
    {KEY_BACKSPACE, L'\b', L'\b'}, {KEY_TAB, L'\t', L'\t'}, {KEY_ESCAPE, 0x1B, 0x1B},
    {KEY_NUMPAD_MULTIPLY, L'*', L'*'}, {KEY_NUMPAD_SUBTRACT, L'-', L'-'}, {KEY_NUMPAD_ADD, L'+', L'+'},
    {KEY_NUMPAD_DIVIDE, L'/', L'/'},
};

// The numeric pad's digit keys in key-code order from 7 (0x47), and the decimal point at 0x53.
const char kNumpadTexts[] = "789-456+1230.";

// The character of a numeric-pad key while Num Lock is on, or 0.
wchar_t NumpadTextOf(uint8_t code, const cKeyModifiers& modifiers)
{
    if (!modifiers.m_numLock || modifiers.m_shift || modifiers.m_control || code < KEY_NUMPAD_7 ||
        code > KEY_NUMPAD_DECIMAL)
        return 0;
    // The range check keeps the index within 0 to 12.
    const char c = kNumpadTexts[code - KEY_NUMPAD_7];
    // Minus and plus hold their places in the string but give 0 here; KeyCodeToText finds them in
    // kKeyTexts, whatever the state of Num Lock.
    return c == '-' || c == '+' ? 0 : static_cast<wchar_t>(c);
}

// The zeros fill the codes between the rows so that code - KEY_Q is the index: A, 0x1E, lands on
// 10 + 4 = 14.
const char kLetterRows[] = "qwertyuiop"   // 0x10..0x19
                           "\0\0\0\0"     // 0x1A..0x1D
                           "asdfghjkl"    // 0x1E..0x26
                           "\0\0\0\0\0"   // 0x27..0x2B
                           "zxcvbnm";     // 0x2C..0x32

wchar_t LetterOf(uint8_t code)
{
    if (code < KEY_Q || code > KEY_M)
        return 0;
    return static_cast<wchar_t>(kLetterRows[code - KEY_Q]);
}

} // namespace

// Tries letters, then the numeric pad, then the table. Writes no terminator, so the caller must
// use the returned count.
int KeyCodeToText(uint8_t code, const cKeyModifiers& modifiers, wchar_t out[10])
{
    const wchar_t letter = LetterOf(code);
    if (letter != 0) {
        if (modifiers.m_control) {
            // Control wins over Shift and Caps Lock: C gives 3.
            out[0] = static_cast<wchar_t>(letter - L'a' + 1);
            return 1;
        }
        // Shift and Caps Lock together cancel out and give lower case.
        const bool upper = modifiers.m_shift != modifiers.m_capsLock;
        out[0] = upper ? static_cast<wchar_t>(letter - L'a' + L'A') : letter;
        return 1;
    }
    if (const wchar_t digit = NumpadTextOf(code, modifiers)) {
        out[0] = digit;
        return 1;
    }
    for (const cKeyText& entry : kKeyTexts) {
        if (entry.code != code)
            continue;
        // With Control held, only these four keys of the table still give their character.
        if (modifiers.m_control && entry.code != KEY_RETURN && entry.code != KEY_BACKSPACE &&
            entry.code != KEY_ESCAPE && entry.code != KEY_SPACE)
            return 0;
        out[0] = modifiers.m_shift ? entry.shifted : entry.normal;
        return 1;
    }
    return 0;
}
