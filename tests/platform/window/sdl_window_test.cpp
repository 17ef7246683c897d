// The SDL window on SDL's offscreen video driver, fed with pushed events.

#include "platform/window/sdl_window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/window/key_codes.h"
#include "tests/support/scoped_environment.h"

namespace {

void Press(SDL_Scancode scancode, const char* text)
{
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.state = SDL_PRESSED;
    down.key.keysym.scancode = scancode;
    SDL_PushEvent(&down);
    if (text != nullptr) {
        SDL_Event typed{};
        typed.type = SDL_TEXTINPUT;
        std::strncpy(typed.text.text, text, sizeof typed.text.text - 1);
        SDL_PushEvent(&typed);
    }
}

void Pump(cSdlWindow& window)
{
    cWindowMessage message;
    while (window.PeekMessage(message)) {
    }
}

cKeyModifiers Modifiers(bool shift, bool control)
{
    cKeyModifiers m;
    m.m_shift = shift;
    m.m_control = control;
    return m;
}

} // namespace

TEST(SdlWindowTest, HeldKeysGiveTheTextTheLayoutTypedForThem)
{
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    cSdlWindow window;
    std::string error;
    if (!window.Init(error))
        GTEST_SKIP() << "no SDL video: " << error;
    // An AZERTY keyboard: the key in the US Q place types a, the 2 key an e acute, AltGr+E the
    // euro sign. A press followed by something else before the text does not own the text.
    Press(SDL_SCANCODE_Q, "a");
    Press(SDL_SCANCODE_2, "\xc3\xa9");
    Press(SDL_SCANCODE_E, "\xe2\x82\xac");
    Press(SDL_SCANCODE_KP_1, "1");
    Press(SDL_SCANCODE_RETURN, nullptr);
    Press(SDL_SCANCODE_W, nullptr);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    SDL_PushEvent(&motion);
    SDL_Event stray{};
    stray.type = SDL_TEXTINPUT;
    std::strcpy(stray.text.text, "x");
    SDL_PushEvent(&stray);
    Pump(window);

    struct cCase {
        uint8_t code;
        bool shift, control;
        bool layout;
        const wchar_t* text;
    };
    const cCase cases[] = {
        {KEY_Q, false, false, true, L"a"},
        {KEY_2, false, false, true, L"\u00e9"},
        {KEY_E, false, false, true, L"\u20ac"},
        {KEY_NUMPAD_1, false, false, true, L"1"},
        // Control combinations take the layout's letter (the offscreen driver's keymap is US).
        {KEY_Q, false, true, true, L"\x11"},
        // No text input for the press: the layout's letter by Shift; controls are the US table's.
        {KEY_W, false, false, true, L"w"},
        {KEY_W, true, false, true, L"W"},
        {KEY_RETURN, false, false, false, L""},
        {KEY_NUMPAD_2, false, false, false, L""},
        {KEY_1, true, false, false, L""},
    };
    for (const cCase& c : cases) {
        std::wstring text = L"stale";
        EXPECT_EQ(window.GetLayoutKeyText(c.code, Modifiers(c.shift, c.control), text), c.layout) << int(c.code);
        EXPECT_EQ(text, c.text) << int(c.code);
    }

    // A new press forgets the text of the previous one.
    Press(SDL_SCANCODE_Q, nullptr);
    Pump(window);
    std::wstring text;
    EXPECT_TRUE(window.GetLayoutKeyText(KEY_Q, Modifiers(false, false), text));
    EXPECT_EQ(text, L"q");
}

// Left to itself SDL would go on past the display to its offscreen driver: a game running with no
// window, saying nothing.
TEST(SdlWindowTest, ADisplayThatCannotBeOpenedGivesTheHeadlessWindowAndSaysWhy)
{
    // No session bus: a failed connection's error is never freed by the bus library.
    cScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    cScopedEnvironment driver("SDL_VIDEODRIVER", nullptr);
    cScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    cScopedEnvironment display("DISPLAY", ":65000");
    std::string why;
    EXPECT_TRUE(CreatePlatformWindow(false, &why)->IsHeadless());
    EXPECT_NE(why.find("x11 on \":65000\""), std::string::npos) << why;

    cScopedEnvironment none("DISPLAY", nullptr);
    why.clear();
    EXPECT_TRUE(CreatePlatformWindow(false, &why)->IsHeadless());
    EXPECT_EQ(why, "") << "no display named is no display lost";
}
