/*
 * Feeds invented mouse, keyboard and text events to a headless window and checks what the input
 * manager shows the game frame by frame. Injected events wait as window messages; Frame hands them
 * to the application and then updates the manager, which fills a current and a previous table for
 * each device. Most checks compare these two tables, because a press is a byte that is set now and
 * was clear before. Several tests count exact frames, so adding or removing a Frame call changes
 * what they prove.
 */
#include "engine/core/input_manager.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/settings.h"
#include "engine/core/win32_application.h"
#include "platform/window/headless_window.h"
#include "platform/window/key_codes.h"

namespace {

class cInputManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the window is created; the cast below then finds a headless window to
        // inject events into.
        GetSettings()->SetValue("headless", "true");
        cAppStartParams params;
        params.m_singleInstance = 0;
        app = GetApplication();
        // A fatal failure in SetUp makes the framework skip the test body, so the pointers below
        // are not used half set.
        ASSERT_TRUE(app->CreateAppWindow(params, "curio-input-test", "Loading..."));
        window = dynamic_cast<cHeadlessWindow*>(app->GetPlatformWindow());
        ASSERT_NE(window, nullptr);
        app->SetActive(true);
        input = GetInputManager();
        ASSERT_TRUE(input->CreateDevices(false));
    }
    // Takes down the application, window and input manager, so no held key or button reaches the
    // next test.
    void TearDown() override { SingletoneBase::DestroyAll(); }

    // What the main loop does between two frames, then the frame's input update.
    void Frame()
    {
        // The queue is drained before the update. The other way round, events would show up one
        // frame late.
        cWindowMessage message;
        while (window->PeekMessage(message))
            app->HandleMessage(message);
        input->Update(0.0f);
    }
    // Index 0 is the primary button and 1 the secondary. A button that is down reads 1, whereas a
    // key that is down reads 0x80.
    uint8_t Mouse(int button) const { return input->m_tables[cInputManager::SLOT_MOUSE].m_current[button]; }
    uint8_t Key(int code) const { return input->m_tables[cInputManager::SLOT_KEYBOARD].m_current[code]; }
    std::wstring Typed()
    {
        // The leftover text proves that GetTypedText replaces the string and does not add to it.
        std::wstring text = L"stale";
        input->GetTypedText(text);
        return text;
    }

    // Borrowed pointers: the tests do not delete them, and they are dead after TearDown.
    cWin32Application* app = nullptr;
    cHeadlessWindow* window = nullptr;
    cInputManager* input = nullptr;
};

} // namespace

TEST_F(cInputManagerTest, ClickWithinOneFrameIsDownForExactlyOneFrame)
{
    window->InjectMouseMove(100, 100);
    Frame();
    EXPECT_EQ(Mouse(0), 0);
    // Press and release both arrive before the next update. The press must win that frame, and the
    // release is held over to the following one: current and previous read 1 and 0, then 0 and 1.
    window->InjectMouseButton(MOUSE_BUTTON_LEFT, true);
    window->InjectMouseButton(MOUSE_BUTTON_LEFT, false);
    Frame();
    EXPECT_EQ(Mouse(0), 1);
    EXPECT_EQ(input->m_tables[cInputManager::SLOT_MOUSE].m_previous[0], 0);
    Frame();
    EXPECT_EQ(Mouse(0), 0);
    EXPECT_EQ(input->m_tables[cInputManager::SLOT_MOUSE].m_previous[0], 1);
    EXPECT_EQ(input->m_positions[cInputManager::SLOT_MOUSE][0], 100.0f);
    EXPECT_EQ(input->m_positions[cInputManager::SLOT_MOUSE][1], 100.0f);
}

TEST_F(cInputManagerTest, ButtonHeldWhileLeavingStaysDownUntilTheCursorReturns)
{
    window->InjectMouseMove(10, 10);
    window->InjectMouseButton(MOUSE_BUTTON_LEFT, true);
    Frame();
    EXPECT_EQ(Mouse(0), 1);
    // The release happens outside the window, so the button must go on reading as down, frame
    // after frame, until the cursor is back inside.
    window->InjectMouseMove(-20, -20);
    window->InjectMouseButton(MOUSE_BUTTON_LEFT, false);
    Frame();
    EXPECT_EQ(Mouse(0), 1);
    Frame();
    EXPECT_EQ(Mouse(0), 1);
    window->InjectMouseMove(10, 10);
    // Two updates are run after the return; the test only requires the button to be up by the
    // second.
    Frame();
    Frame();
    EXPECT_EQ(Mouse(0), 0);
}

TEST_F(cInputManagerTest, SwappedButtonsReadThePhysicalRightAsPrimary)
{
    // With swapped buttons the physical right one fills index 0, so the game sees a primary press
    // without knowing of the setting.
    window->SetButtonsSwapped(true);
    window->InjectMouseButton(MOUSE_BUTTON_RIGHT, true);
    Frame();
    EXPECT_EQ(Mouse(0), 1);
    EXPECT_EQ(Mouse(1), 0);
}

TEST_F(cInputManagerTest, MovementAndWheelReachTheAxes)
{
    // Sets the starting point. The axes give the distance moved since the last update: from 0,0 to
    // 30,5 they read 30 and 5, and the wheel's 120 arrives unscaled on the third.
    window->InjectMouseMove(0, 0);
    Frame();
    window->InjectMouseMove(30, -5 + 10);
    window->InjectWheel(120);
    Frame();
    EXPECT_EQ(input->m_axes[cInputManager::SLOT_MOUSE][0], 30.0f);
    EXPECT_EQ(input->m_axes[cInputManager::SLOT_MOUSE][1], 5.0f);
    EXPECT_EQ(input->m_axes[cInputManager::SLOT_MOUSE][2], 120.0f);
    // Axis values last one frame, so with no new movement x falls back to 0.
    Frame();
    EXPECT_EQ(input->m_axes[cInputManager::SLOT_MOUSE][0], 0.0f);
}

TEST_F(cInputManagerTest, ReturnSetsItsKeyByteAndTheEnterModifier)
{
    Frame();
    window->InjectKey(KEY_RETURN, true);
    Frame();
    EXPECT_EQ(Key(0x1C), 0x80);
    // Byte 0 follows the Enter key and byte 255 is set while a key is down. Both read 1, not the
    // 0x80 of the key table.
    const cInputDeviceTable& modifiers = input->m_tables[cInputManager::SLOT_MODIFIERS];
    EXPECT_EQ(modifiers.m_current[0], 1);
    EXPECT_EQ(modifiers.m_current[255], 1);
    EXPECT_TRUE(input->m_tables[cInputManager::SLOT_KEYBOARD].m_changed);
    EXPECT_TRUE(modifiers.m_changed);
    EXPECT_TRUE(input->m_anyChanged);
    // Held: still down, nothing changed.
    Frame();
    EXPECT_EQ(modifiers.m_current[0], 1);
    EXPECT_FALSE(modifiers.m_changed);
    window->InjectKey(KEY_RETURN, false);
    Frame();
    EXPECT_EQ(modifiers.m_current[0], 0);
    EXPECT_EQ(modifiers.m_current[255], 0);
}

TEST_F(cInputManagerTest, KeysTappedBetweenTwoFramesEachReachTheGameInTheirOrder)
{
    // A reference to the table, not to its buffers. The buffers trade places at an update, so a
    // stored m_current pointer would soon show the old frame.
    cInputDeviceTable& keys = input->m_tables[cInputManager::SLOT_KEYBOARD];
    Frame();
    // A tap between two frames: down for one frame, up the next.
    window->InjectKey(KEY_SPACE, true);
    window->InjectKey(KEY_SPACE, false);
    Frame();
    EXPECT_EQ(Key(KEY_SPACE), 0x80);
    EXPECT_EQ(keys.m_previous[KEY_SPACE], 0);
    Frame();
    EXPECT_EQ(Key(KEY_SPACE), 0);
    EXPECT_EQ(keys.m_previous[KEY_SPACE], 0x80);

    // A fast typist's burst, all between two frames: every press gets a frame of its own with
    // its text, in the order typed; Enter shows on its modifier byte too.
    const std::pair<uint8_t, const char*> taps[] = {
        {KEY_D, "D"}, {KEY_A, "a"}, {KEY_N, "n"}, {KEY_N, "n"}, {KEY_BACKSPACE, ""}, {KEY_RETURN, ""}};
    // The text goes in before the release, so that it belongs to its own key press. The six taps
    // are queued without any update between them.
    for (const auto& [code, text] : taps) {
        window->InjectKey(code, true);
        if (*text != 0)
            window->InjectText(text);
        window->InjectKey(code, false);
    }
    std::vector<std::string> frames;
    // Eight frames: six presses, one empty frame between the two n taps, because the same key has
    // to be seen up before it can go down again, and a last one in which everything is released.
    for (int frame = 0; frame < 8; ++frame) {
        Frame();
        std::string seen;
        // Set now and clear in the previous table marks a new press. A key that is merely held is
        // not reported again.
        for (int code = 0; code < 256; ++code)
            if (keys.m_current[code] != 0 && keys.m_previous[code] == 0)
                seen += "press " + std::to_string(code) + " ";
        std::wstring chars;
        input->GetTypedChars(chars);
        seen += "typed ";
        for (const wchar_t c : chars)
            seen += static_cast<char>(c);
        if (input->m_tables[cInputManager::SLOT_MODIFIERS].m_current[0] != 0)
            seen += " enter";
        frames.push_back(seen);
    }
    const auto press = [](uint8_t code) { return "press " + std::to_string(code) + " typed "; };
    EXPECT_EQ(frames, (std::vector<std::string>{press(KEY_D) + "D", press(KEY_A) + "a", press(KEY_N) + "n", "typed ",
                                                press(KEY_N) + "n", press(KEY_BACKSPACE), press(KEY_RETURN) + " enter",
                                                "typed "}));
    EXPECT_EQ(input->m_tables[cInputManager::SLOT_MODIFIERS].m_current[255], 0) << "every key is up at the end";
}

TEST_F(cInputManagerTest, TypedTextFollowsTheKeysDown)
{
    // No text is injected in this test: the characters come from the keys held down together with
    // Shift, Caps Lock and Num Lock.
    window->InjectKey(KEY_LEFT_SHIFT, true);
    Frame();
    EXPECT_EQ(Typed(), L"");
    window->InjectKey(KEY_A, true);
    Frame();
    EXPECT_EQ(Typed(), L"A");
    EXPECT_EQ(Typed(), L"A"); // a held key gives its character on every call
    // A stays down, so letting go of Shift alone turns its character from A to a.
    window->InjectKey(KEY_LEFT_SHIFT, false);
    Frame();
    EXPECT_EQ(Typed(), L"a");
    window->InjectKey(KEY_A, false);
    window->InjectKey(KEY_B, true, true); // Caps Lock on
    Frame();
    EXPECT_EQ(Typed(), L"B");
    // The numeric pad types digits while Num Lock is on.
    window->InjectKey(KEY_B, false, true);
    window->InjectKey(KEY_NUMPAD_4, true, false, true);
    Frame();
    EXPECT_EQ(Typed(), L"4");
    // The pad key is still held, but with Num Lock off it no longer types a digit.
    window->InjectKey(KEY_NUM_LOCK, true, false, false);
    Frame();
    EXPECT_EQ(Typed(), L"");
}

TEST_F(cInputManagerTest, DoubleClickCodes)
{
    struct cCase {
        int button;
        int32_t code;
    };
    // The codes are tried from 514 down to 512, so each has to replace a higher one left by the
    // case before.
    for (const cCase& c : {cCase{MOUSE_BUTTON_MIDDLE, 514}, cCase{MOUSE_BUTTON_RIGHT, 513}, cCase{MOUSE_BUTTON_LEFT, 512}}) {
        window->InjectDoubleClick(c.button);
        Frame();
        EXPECT_EQ(input->m_doubleClickCode, c.code);
    }
}

TEST_F(cInputManagerTest, DeactivationPausesTheReader)
{
    ASSERT_NE(input->GetReaderThread(), nullptr);
    EXPECT_FALSE(input->GetReaderThread()->IsPaused());
    // The state is read straight after the call, so the reader thread must already be paused when
    // NotifyActivation returns.
    app->NotifyActivation(false);
    EXPECT_TRUE(input->GetReaderThread()->IsPaused());
    app->NotifyActivation(true);
    EXPECT_FALSE(input->GetReaderThread()->IsPaused());
}

TEST(InputDeviceTableTest, ChangesAreComparedOverTheCompareLength)
{
    cInputDeviceTable table;
    // With a length of 4 only bytes 0 to 3 are compared: a change in byte 4 goes unnoticed, and
    // one in byte 3 counts.
    table.m_compareLength = 4;
    table.Exchange();
    table.m_current[4] = 1;
    EXPECT_FALSE(table.HasChanged());
    table.m_current[3] = 1;
    EXPECT_TRUE(table.HasChanged());
    // Exchange hands over the buffer itself and does not copy it: the old current buffer is the
    // new previous one.
    uint8_t* before = table.m_current;
    table.Exchange();
    EXPECT_EQ(table.m_previous, before);
}

TEST_F(cInputManagerTest, TypedCharactersAreTheFramesTextAsUtf16)
{
    std::wstring chars = L"stale";
    window->InjectText("a\xC3\xA9");           // "aé"
    window->InjectText("\xF0\x9F\x98\x80");    // U+1F600, a surrogate pair
    Frame();
    input->GetTypedChars(chars);
    // Even where wchar_t is wider, the text is in UTF-16 units. U+1F600 less 0x10000 is 0xF600;
    // its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00. With a and é that
    // makes 4 units.
    EXPECT_EQ(chars, std::wstring(L"a\u00E9") + wchar_t(0xD83D) + wchar_t(0xDE00));
    input->GetTypedChars(chars);
    EXPECT_EQ(chars.size(), 4u) << "every caller of one frame sees the same characters";
    Frame();
    input->GetTypedChars(chars);
    EXPECT_TRUE(chars.empty());

    // Bytes that form no character are dropped, the rest kept.
    cWindowMessage message;
    message.m_type = WINDOW_MSG_TEXT;
    // In order: a lone continuation byte, a lead byte with no continuation, an encoded surrogate,
    // an overlong form and a value above U+10FFFF. The letter after a bad sequence must survive,
    // as the y after C3 does.
    std::strcpy(message.m_text, "\x80x\xC3y\xED\xA0\x80z\xC0\xAF!\xF4\x90\x80\x80");
    window->PostMessage(message);
    Frame();
    input->GetTypedChars(chars);
    EXPECT_EQ(chars, L"xyz!");

    // A flood is cut at the buffer's bound.
    window->InjectText(std::string(cKeyboardDevice::kTypedCapacity + 40, 'q'));
    Frame();
    input->GetTypedChars(chars);
    // The 40 characters beyond the capacity are dropped, and the text before them is kept.
    EXPECT_EQ(chars.size(), cKeyboardDevice::kTypedCapacity);
}
