/*
 * Checks keyboard and mouse reading, and the turning of key codes into text, with a headless
 * window in place of a real one. The device tests attach a device to the window, acquire it,
 * inject events, pump the window's messages and then compare the state they read. The keyboard
 * gives out its queued presses over several reads, while the mouse gathers what came since the
 * last read into one. The table test calls KeyCodeToText directly; the last test has a window
 * supply its own text for one key.
 */
#include "platform/input/input_devices.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/window/headless_window.h"
#include "platform/window/key_codes.h"

namespace {
// Takes messages until PeekMessage returns false. The messages themselves are dropped, because the
// tests look at the devices afterwards, not at what was peeked.
void Pump(cHeadlessWindow& window)
{
    cWindowMessage message;
    while (window.PeekMessage(message)) {
    }
}
} // namespace

TEST(KeyboardDeviceTest, ReadsFailUntilAcquiredAndTakeTheQueuedKeysInOrderOnePressARead)
{
    cHeadlessWindow window;
    cKeyboardDevice keyboard(&window);
    uint8_t state[256] = {};
    EXPECT_FALSE(keyboard.GetDeviceState(state));
    ASSERT_TRUE(keyboard.Acquire());
    window.InjectKey(KEY_LEFT_SHIFT, true);
    window.InjectKey(KEY_A, true);
    window.InjectText("A");
    window.InjectKey(KEY_A, false);
    window.InjectKey(KEY_SPACE, true);
    window.InjectKey(KEY_SPACE, false);
    window.InjectKey(KEY_SPACE, true);
    window.InjectKey(KEY_SPACE, false);
    Pump(window);
    // Each read: the keys down, then what was typed up to it.
    std::vector<std::string> reads;
    // Seven reads drain eight queued events. The third takes the release of A together with the
    // first press of space. The fourth takes just the release of space, as the second press waits
    // for the fifth, so the double tap shows as two presses. The seventh finds nothing new and
    // still shows shift held.
    for (int read = 0; read < 7; ++read) {
        ASSERT_TRUE(keyboard.GetDeviceState(state));
        std::string seen;
        for (const auto& [code, name] : {std::pair<uint8_t, const char*>{KEY_LEFT_SHIFT, "shift"},
                                         {KEY_A, "a"}, {KEY_SPACE, "space"}})
            if (state[code] == 0x80)
                seen += std::string(name) + " ";
        std::wstring typed;
        // Taking the characters also removes them: the A shows in the second read and in none
        // after it.
        keyboard.TakeTypedChars(typed);
        for (const wchar_t c : typed)
            seen += static_cast<char>(c);
        reads.push_back(seen);
    }
    EXPECT_EQ(reads, (std::vector<std::string>{"shift ", "shift a A", "shift space ", "shift ", "shift space ",
                                               "shift ", "shift "}));
    EXPECT_TRUE(keyboard.GetModifiers().m_shift);
    // Losing the focus releases everything, but not before a key pressed in the same read shows.
    window.InjectKey(KEY_A, true);
    window.InjectActivate(false);
    Pump(window);
    ASSERT_TRUE(keyboard.GetDeviceState(state));
    EXPECT_EQ(state[KEY_A], 0x80);
    ASSERT_TRUE(keyboard.GetDeviceState(state));
    EXPECT_EQ(state[KEY_A], 0);
    EXPECT_EQ(state[KEY_LEFT_SHIFT], 0);
}

TEST(KeyboardDeviceTest, AFloodOfKeysFoldsIntoTheirLastState)
{
    cHeadlessWindow window;
    cKeyboardDevice keyboard(&window);
    ASSERT_TRUE(keyboard.Acquire());
    // Even indices press and odd ones release, so with an even capacity the last event leaves
    // space up. The return key comes on top of a full count of events, and one read must then show
    // the end result instead of one tap a read.
    for (size_t i = 0; i < cKeyboardDevice::kQueueCapacity; ++i)
        window.InjectKey(KEY_SPACE, i % 2 == 0);
    window.InjectKey(KEY_RETURN, true);
    Pump(window);
    uint8_t state[256] = {};
    ASSERT_TRUE(keyboard.GetDeviceState(state));
    EXPECT_EQ(state[KEY_SPACE], 0) << "the flood's taps ended up";
    EXPECT_EQ(state[KEY_RETURN], 0x80) << "what came after the flood is taken as usual";
}

TEST(MouseDeviceTest, ShortPressIsSeenOnceAndMovementIsRelative)
{
    cHeadlessWindow window;
    cMouseDevice mouse(&window);
    int notifications = 0;
    mouse.SetEventNotification([&] { ++notifications; });
    ASSERT_TRUE(mouse.Acquire());
    window.InjectMouseMove(5, 7);
    window.InjectMouseButton(MOUSE_BUTTON_MIDDLE, true);
    window.InjectMouseButton(MOUSE_BUTTON_MIDDLE, false);
    window.InjectWheel(-240);
    Pump(window);
    EXPECT_EQ(notifications, 4);
    cMouseState state;
    ASSERT_TRUE(mouse.GetDeviceState(state));
    EXPECT_EQ(state.m_x, 5);
    EXPECT_EQ(state.m_y, 7);
    EXPECT_EQ(state.m_wheel, -240);
    // The button is already up again, yet the press has to show in one read; the next read gives
    // 0, and the movement also starts again from 0.
    EXPECT_EQ(state.m_buttons[MOUSE_BUTTON_MIDDLE], 0x80);
    ASSERT_TRUE(mouse.GetDeviceState(state));
    EXPECT_EQ(state.m_x, 0);
    EXPECT_EQ(state.m_buttons[MOUSE_BUTTON_MIDDLE], 0);
}

TEST(KeyCodeToTextTest, Table)
{
    struct cCase {
        uint8_t code;
        bool shift, control, caps;
        const wchar_t* text;
        bool numLock = false;
    };
    const cCase cases[] = {
        {KEY_A, false, false, false, L"a"},  {KEY_A, true, false, false, L"A"},
        {KEY_A, false, false, true, L"A"},   {KEY_A, true, false, true, L"a"},
        {KEY_1, true, false, true, L"!"},    {KEY_1, false, false, true, L"1"},
        {KEY_RETURN, false, false, false, L"\r"}, {KEY_BACKSPACE, false, false, false, L"\b"},
        {KEY_C, false, true, false, L"\x03"}, {KEY_LEFT_SHIFT, true, false, false, L""},
        {KEY_F1, false, false, false, L""},  {KEY_NUMPAD_7, false, false, false, L""},
        {KEY_NUMPAD_ENTER, false, false, false, L""}, {KEY_SLASH, true, false, false, L"?"},
        // The numeric pad gives digits by Num Lock; Shift turns it back into navigation keys.
        {KEY_NUMPAD_7, false, false, false, L"7", true}, {KEY_NUMPAD_0, false, false, false, L"0", true},
        {KEY_NUMPAD_5, false, false, false, L"5", true}, {KEY_NUMPAD_DECIMAL, false, false, false, L".", true},
        {KEY_NUMPAD_DECIMAL, false, false, false, L""},   {KEY_NUMPAD_3, true, false, false, L"", true},
        {KEY_NUMPAD_SUBTRACT, false, false, false, L"-", true}, {KEY_NUMPAD_DIVIDE, false, false, false, L"/"},
    };
    for (const cCase& c : cases) {
        cKeyModifiers modifiers;
        modifiers.m_shift = c.shift;
        modifiers.m_control = c.control;
        modifiers.m_capsLock = c.caps;
        modifiers.m_numLock = c.numLock;
        wchar_t out[10];
        const int n = KeyCodeToText(c.code, modifiers, out);
        // The returned count sets the length of the compared text, so a key with no text must
        // return 0. The cast makes the code print as a number, not a character.
        EXPECT_EQ(std::wstring(out, static_cast<size_t>(n)), c.text) << int(c.code);
    }
}

namespace {

// A window whose layout answers for the Q key as AZERTY's A, and leaves the rest to the US table.
class cAzertyQWindow : public cHeadlessWindow {
public:
    // Returning false leaves the key to the US table; the text is emptied first so that nothing
    // old stays in it.
    bool GetLayoutKeyText(uint8_t code, const cKeyModifiers& modifiers, std::wstring& text) override
    {
        text.clear();
        if (code != KEY_Q)
            return false;
        text = modifiers.m_shift ? L"A" : L"a";
        return true;
    }
};

} // namespace

TEST(KeyboardDeviceTest, KeyTextFollowsTheWindowsLayoutAndFallsBackToTheUsTable)
{
    cAzertyQWindow window;
    cKeyboardDevice keyboard(&window);
    ASSERT_TRUE(keyboard.Acquire());
    window.InjectKey(KEY_NUMPAD_1, true, false, true);  // Num Lock on
    Pump(window);
    uint8_t state[256] = {};
    ASSERT_TRUE(keyboard.GetDeviceState(state));
    const cKeyModifiers modifiers = keyboard.GetModifiers();
    EXPECT_TRUE(modifiers.m_numLock);
    std::wstring text;
    // AppendKeyText adds to the text, so the three calls build one string: a from the window's
    // layout, then w and 1 from the table, the 1 because Num Lock is on.
    keyboard.AppendKeyText(KEY_Q, modifiers, text);
    keyboard.AppendKeyText(KEY_W, modifiers, text);
    keyboard.AppendKeyText(KEY_NUMPAD_1, modifiers, text);
    EXPECT_EQ(text, L"aw1");
}
