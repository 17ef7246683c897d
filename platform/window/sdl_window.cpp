/*
 * Runs the program's real window on SDL2 and turns SDL events into window messages. Init starts
 * video and must succeed before a window can be made; Create calls it when it has not run.
 * PeekMessage draws from the posted messages, then from SDL through Translate, then from the
 * pending quit, and shows the first two kinds to the sinks. Translate also updates the pointer
 * position, client size, focus memory and per-key text that the query methods read later. The
 * destructor frees the window and the arrow cursor before it gives up video.
 */
#include "platform/window/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <utility>

#include "platform/window/key_codes.h"

namespace {

// Keys are matched by scancode, the physical place and not the printed character, so a change of
// layout does not alter the code. 0 means the key has no code here; Translate drops such keys.
uint8_t ToKeyCode(SDL_Scancode code)
{
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        static const uint8_t letters[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                            KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                            KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
        return letters[code - SDL_SCANCODE_A];
    }
    // SDL's digit row runs 1 to 9 and then 0, so 0 is offset 9 and the KEY_ codes must run in the
    // same order. F1 to F10 below rely on the same kind of run; F11 and F12 have their own cases.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0)
        return static_cast<uint8_t>(KEY_1 + (code - SDL_SCANCODE_1));
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10)
        return static_cast<uint8_t>(KEY_F1 + (code - SDL_SCANCODE_F1));
    switch (code) {
    case SDL_SCANCODE_RETURN: return KEY_RETURN;
    case SDL_SCANCODE_ESCAPE: return KEY_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return KEY_BACKSPACE;
    case SDL_SCANCODE_TAB: return KEY_TAB;
    case SDL_SCANCODE_SPACE: return KEY_SPACE;
    case SDL_SCANCODE_MINUS: return KEY_MINUS;
    case SDL_SCANCODE_EQUALS: return KEY_EQUALS;
    case SDL_SCANCODE_LEFTBRACKET: return KEY_LEFT_BRACKET;
    case SDL_SCANCODE_RIGHTBRACKET: return KEY_RIGHT_BRACKET;
    case SDL_SCANCODE_BACKSLASH: return KEY_BACKSLASH;
    case SDL_SCANCODE_NONUSHASH: return KEY_BACKSLASH;
    case SDL_SCANCODE_SEMICOLON: return KEY_SEMICOLON;
    case SDL_SCANCODE_APOSTROPHE: return KEY_APOSTROPHE;
    case SDL_SCANCODE_GRAVE: return KEY_GRAVE;
    case SDL_SCANCODE_COMMA: return KEY_COMMA;
    case SDL_SCANCODE_PERIOD: return KEY_PERIOD;
    case SDL_SCANCODE_SLASH: return KEY_SLASH;
    case SDL_SCANCODE_CAPSLOCK: return KEY_CAPS_LOCK;
    case SDL_SCANCODE_F11: return KEY_F11;
    case SDL_SCANCODE_F12: return KEY_F12;
    case SDL_SCANCODE_PRINTSCREEN: return KEY_PRINT_SCREEN;
    case SDL_SCANCODE_SCROLLLOCK: return KEY_SCROLL_LOCK;
    case SDL_SCANCODE_PAUSE: return KEY_PAUSE;
    case SDL_SCANCODE_INSERT: return KEY_INSERT;
    case SDL_SCANCODE_HOME: return KEY_HOME;
    case SDL_SCANCODE_PAGEUP: return KEY_PAGE_UP;
    case SDL_SCANCODE_DELETE: return KEY_DELETE;
    case SDL_SCANCODE_END: return KEY_END;
    case SDL_SCANCODE_PAGEDOWN: return KEY_PAGE_DOWN;
    case SDL_SCANCODE_RIGHT: return KEY_RIGHT;
    case SDL_SCANCODE_LEFT: return KEY_LEFT;
    case SDL_SCANCODE_DOWN: return KEY_DOWN;
    case SDL_SCANCODE_UP: return KEY_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return KEY_NUM_LOCK;
    case SDL_SCANCODE_KP_DIVIDE: return KEY_NUMPAD_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return KEY_NUMPAD_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return KEY_NUMPAD_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return KEY_NUMPAD_ADD;
    case SDL_SCANCODE_KP_ENTER: return KEY_NUMPAD_ENTER;
    case SDL_SCANCODE_KP_1: return KEY_NUMPAD_1;
    case SDL_SCANCODE_KP_2: return KEY_NUMPAD_2;
    case SDL_SCANCODE_KP_3: return KEY_NUMPAD_3;
    case SDL_SCANCODE_KP_4: return KEY_NUMPAD_4;
    case SDL_SCANCODE_KP_5: return KEY_NUMPAD_5;
    case SDL_SCANCODE_KP_6: return KEY_NUMPAD_6;
    case SDL_SCANCODE_KP_7: return KEY_NUMPAD_7;
    case SDL_SCANCODE_KP_8: return KEY_NUMPAD_8;
    case SDL_SCANCODE_KP_9: return KEY_NUMPAD_9;
    case SDL_SCANCODE_KP_0: return KEY_NUMPAD_0;
    case SDL_SCANCODE_KP_PERIOD: return KEY_NUMPAD_DECIMAL;
    case SDL_SCANCODE_NONUSBACKSLASH: return KEY_NON_US_BACKSLASH;
    case SDL_SCANCODE_APPLICATION: return KEY_MENU;
    case SDL_SCANCODE_LCTRL: return KEY_LEFT_CONTROL;
    case SDL_SCANCODE_LSHIFT: return KEY_LEFT_SHIFT;
    case SDL_SCANCODE_LALT: return KEY_LEFT_ALT;
    case SDL_SCANCODE_LGUI: return KEY_LEFT_WINDOWS;
    case SDL_SCANCODE_RCTRL: return KEY_RIGHT_CONTROL;
    case SDL_SCANCODE_RSHIFT: return KEY_RIGHT_SHIFT;
    case SDL_SCANCODE_RALT: return KEY_RIGHT_ALT;
    case SDL_SCANCODE_RGUI: return KEY_RIGHT_WINDOWS;
    default: return 0;
    }
}

SDL_Scancode ToScancode(uint8_t code)
{
    static const auto table = [] {
        std::array<SDL_Scancode, 256> t{};
        // Counting down lets a lower scancode overwrite a higher one: KEY_BACKSLASH is first set
        // from NONUSHASH (50), then from BACKSLASH (49), which stays. Codes that no scancode gives
        // keep the zero value, SDL_SCANCODE_UNKNOWN.
        for (int s = SDL_NUM_SCANCODES - 1; s > 0; --s)
            if (const uint8_t c = ToKeyCode(static_cast<SDL_Scancode>(s)))
                t[c] = static_cast<SDL_Scancode>(s);  // the lowest scancode of a code wins
        return t;
    }();
    return table[code];
}

int ToButton(uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return MOUSE_BUTTON_LEFT;
    case SDL_BUTTON_RIGHT: return MOUSE_BUTTON_RIGHT;
    case SDL_BUTTON_MIDDLE: return MOUSE_BUTTON_MIDDLE;
    case SDL_BUTTON_X1: return MOUSE_BUTTON_FOURTH;
    default: return -1;
    }
}

// A failed start leaves SDL's helpers (the session bus connection) up: with no part of SDL in use
// they end here, as at the last window's end.
void EndUnusedSdl()
{
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
}

} // namespace

cSdlWindow::cSdlWindow() = default;

cSdlWindow::~cSdlWindow()
{
    // Window and cursor go while video still runs, as they belong to it. No WINDOW_MSG_DESTROY is
    // posted here, unlike in Destroy.
    if (m_window != nullptr)
        SDL_DestroyWindow(m_window);
    if (m_arrow != nullptr)
        SDL_FreeCursor(m_arrow);
    if (m_videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last user of SDL also ends its helpers (the session bus connection).
        EndUnusedSdl();
    }
}

// SDL video on a display server only. Left to itself SDL goes on past a display it cannot open
// to its offscreen driver, and the game would run with no window to see or close; a driver the
// user names in SDL_VIDEODRIVER is taken as it is.
bool cSdlWindow::StartVideo(std::string& error)
{
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && chosen[0] != 0) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
        error = std::string(chosen) + ": " + SDL_GetError();
        EndUnusedSdl();
        return false;
    }
    const std::array<std::pair<const char*, const char*>, 2> servers{{{"x11", "DISPLAY"}, {"wayland", "WAYLAND_DISPLAY"}}};
    for (const auto& [driver, variable] : servers) {
        const char* display = std::getenv(variable);
        if (display == nullptr || display[0] == 0)
            continue;
        // The hint names this one driver, so a failure comes back instead of SDL trying others.
        // X11 goes first when both variables are set. Failures gather in error, joined by "; ", so
        // error should come in empty.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
        error += std::string(error.empty() ? "" : "; ") + driver + " on \"" + display + "\": " + SDL_GetError();
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (error.empty())
        error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    EndUnusedSdl();
    return false;
}

bool cSdlWindow::Init(std::string& error)
{
    // This must come before video starts: SDL otherwise puts its own handlers on SIGINT and
    // SIGTERM where they are still at their defaults and reports them as SDL_QUIT, which Translate
    // ignores.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!StartVideo(error))
        return false;
    m_videoStarted = true;
    m_wakeEvent = SDL_RegisterEvents(1);
    return true;
}

bool cSdlWindow::Create(const std::string& title, bool show, std::string& error)
{
    if (!m_videoStarted && !Init(error))
        return false;
    // The size is the virtual screen's until the graphics device sets the mode.
    m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1024, 768,
                                show ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    if (m_window == nullptr) {
        error = SDL_GetError();
        return false;
    }
    // Translate compares this id, so window events of another or earlier window are ignored.
    m_windowId = SDL_GetWindowID(m_window);
    m_clientWidth = 1024;
    m_clientHeight = 768;
    return true;
}

void cSdlWindow::Destroy()
{
    if (m_window == nullptr)
        return;
    SDL_DestroyWindow(m_window);
    m_window = nullptr;
    // A window made later starts without focus history; otherwise IsFullscreenInactive could count
    // it as lost before its first focus arrives.
    m_pointerInside = false;
    m_hadFocus = false;
    cWindowMessage message;
    message.m_type = WINDOW_MSG_DESTROY;
    // Goes through the posted queue, so PeekMessage can deliver it although the window is gone.
    PostMessage(message);
}


void cSdlWindow::NoteKeyText(const SDL_Event& event)
{
    // SDL sends a press's text right after the press (repeats included); anything else in
    // between means the text input is not that key's.
    if (event.type == SDL_KEYDOWN) {
        m_textKey = ToKeyCode(event.key.keysym.scancode);
        // A first press clears the old text, so a key that now gives none, perhaps under other
        // modifiers, does not keep it. A repeat keeps the text until its new one comes.
        if (event.key.repeat == 0)
            m_keyText[m_textKey].clear();
    } else if (event.type == SDL_TEXTINPUT) {
        if (m_textKey != 0)
            m_keyText[m_textKey] = Utf16FromUtf8(event.text.text, std::strlen(event.text.text));
        m_textKey = 0;
    } else {
        m_textKey = 0;
    }
}

bool cSdlWindow::GetLayoutKeyText(uint8_t code, const cKeyModifiers& modifiers, std::wstring& text)
{
    text.clear();
    // Text that SDL delivered for the key is preferred, as it includes the layout's shifted
    // characters. With Control held it is passed over, and the control character is worked out
    // below.
    if (!modifiers.m_control && !m_keyText[code].empty()) {
        text = m_keyText[code];
        return true;
    }
    const SDL_Scancode scancode = ToScancode(code);
    const SDL_Keycode key = scancode != SDL_SCANCODE_UNKNOWN ? SDL_GetKeyFromScancode(scancode) : SDLK_UNKNOWN;
    // Without text input only the layout's unshifted characters are known (SDL keeps no
    // shifted ones): letters take Shift and Caps Lock, other characters count only unshifted.
    // Control characters and the numeric pad are the same on every layout.
    if ((key & SDLK_SCANCODE_MASK) != 0 || key < 0x20 || key == 0x7F || key > 0xFFFF)
        return false;
    const wint_t character = static_cast<wint_t>(key);
    const bool letter = character < 0x80 ? std::isalpha(static_cast<int>(character)) != 0 : std::iswalpha(character) != 0;
    // Control with a letter gives its place in the alphabet: 'a' gives 1, 'c' gives 3, 'z' gives
    // 26. For other characters the caller has to use its own table.
    if (modifiers.m_control) {
        const wint_t lower = std::towlower(character);
        if (lower < L'a' || lower > L'z')
            return false;
        text = static_cast<wchar_t>(lower - L'a' + 1);
        return true;
    }
    if (!letter) {
        if (modifiers.m_shift)
            return false;
        text = static_cast<wchar_t>(character);
        return true;
    }
    // Shift and Caps Lock cancel out: with both on, a letter is lower case.
    const bool upper = modifiers.m_shift != modifiers.m_capsLock;
    text = static_cast<wchar_t>(upper ? std::towupper(character) : std::towlower(character));
    return true;
}

bool cSdlWindow::Translate(const SDL_Event& event, cWindowMessage& out)
{
    // Must see the event before the cases below can drop it: key repeats give no message, but
    // their text still belongs to the key.
    NoteKeyText(event);
    out = cWindowMessage();
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.windowID != m_windowId)
            return false;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            m_hadFocus = true;
            out.m_type = WINDOW_MSG_ACTIVATE;
            out.m_active = true;
            return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // m_active stays at the value of a fresh message; just FOCUS_GAINED and RESTORED set
            // it. m_hadFocus is kept, because losing focus after having had it is what makes a
            // fullscreen window inactive.
            out.m_type = WINDOW_MSG_ACTIVATE;
            return true;
        case SDL_WINDOWEVENT_MINIMIZED:
            out.m_type = WINDOW_MSG_ACTIVATE;
            out.m_minimized = true;
            return true;
        case SDL_WINDOWEVENT_RESTORED:
            out.m_type = WINDOW_MSG_ACTIVATE;
            out.m_active = m_window != nullptr && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
            return true;
        case SDL_WINDOWEVENT_CLOSE:
            out.m_type = WINDOW_MSG_CLOSE;
            return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            out.m_type = WINDOW_MSG_SIZE;
            out.m_width = event.window.data1;
            out.m_height = event.window.data2;
            m_clientWidth = out.m_width;
            m_clientHeight = out.m_height;
            return true;
        // The crossing gives no message; it is kept for IsCursorInClient, since the last
        // coordinates may still lie inside after the pointer has left.
        case SDL_WINDOWEVENT_ENTER:
            m_pointerInside = true;
            return false;
        case SDL_WINDOWEVENT_LEAVE:
            m_pointerInside = false;
            return false;
        default:
            return false;
        }
    case SDL_MOUSEMOTION:
        out.m_type = WINDOW_MSG_MOUSE_MOVE;
        out.m_x = event.motion.x;
        out.m_y = event.motion.y;
        out.m_dx = event.motion.xrel;
        out.m_dy = event.motion.yrel;
        m_cursorX = out.m_x;
        m_cursorY = out.m_y;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int button = ToButton(event.button.button);
        if (button < 0)
            return false;
        out.m_type = event.type == SDL_MOUSEBUTTONDOWN ? WINDOW_MSG_MOUSE_DOWN : WINDOW_MSG_MOUSE_UP;
        out.m_button = button;
        out.m_x = event.button.x;
        out.m_y = event.button.y;
        // SDL counts presses in a row, so a third quick one has clicks 3 and gives no further
        // double click.
        if (event.type == SDL_MOUSEBUTTONDOWN && event.button.clicks == 2) {
            // The press reaches the devices as usual; the double click is the next message.
            cWindowMessage twice = out;
            twice.m_type = WINDOW_MSG_DOUBLE_CLICK;
            m_posted.PushFront(twice);
        }
        return true;
    }
    case SDL_MOUSEWHEEL:
        out.m_type = WINDOW_MSG_MOUSE_WHEEL;
        // One wheel step counts 120, so y = -2 gives -240; a flipped direction is turned back and
        // gives 240.
        out.m_wheel = event.wheel.y * 120 * (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1);
        return true;
    case SDL_TEXTINPUT: {
        const size_t length = std::min(std::strlen(event.text.text), sizeof out.m_text - 1);
        if (length == 0)
            return false;
        out.m_type = WINDOW_MSG_TEXT;
        std::memcpy(out.m_text, event.text.text, length);
        return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.m_key = ToKeyCode(event.key.keysym.scancode);
        // Repeats end here, so a held key reaches the devices as one press and one release.
        if (out.m_key == 0 || event.key.repeat != 0)
            return false;
        out.m_type = event.type == SDL_KEYDOWN ? WINDOW_MSG_KEY_DOWN : WINDOW_MSG_KEY_UP;
        out.m_capsLock = (event.key.keysym.mod & KMOD_CAPS) != 0;
        out.m_numLock = (event.key.keysym.mod & KMOD_NUM) != 0;
        return true;
    default:
        return false; // the wake event and everything else
    }
}

bool cSdlWindow::PeekMessage(cWindowMessage& out)
{
    if (m_posted.TakePosted(out)) {
        DispatchToSinks(out);
        return true;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (Translate(event, out)) {
            DispatchToSinks(out);
            return true;
        }
    }
    return m_posted.TakeQuit(out);
}

bool cSdlWindow::HasMessage()
{
    if (m_posted.HasAny())
        return true;
    // Peeking needs the pump first: it moves the system's input into SDL's queue, which
    // SDL_PeepEvents does not do itself. SDL_PEEKEVENT leaves the event there for PeekMessage.
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

// A null event makes SDL_WaitEventTimeout leave what it finds in the queue. PostQuit pushes no
// wake event, so a quit posted from another thread is noticed by the same 20 ms poll.
void cSdlWindow::WaitMessage()
{
    // A signal handler cannot push an event, so the wait looks at the flag now and then.
    while (!HasMessage())
        SDL_WaitEventTimeout(nullptr, 20);
}

void cSdlWindow::PostQuit(int code) { m_posted.PostQuit(code); }

void cSdlWindow::PostMessage(const cWindowMessage& message)
{
    // Queue first, wake second: a thread woken by the event then finds the message. Without a
    // registered event number the message waits for the next poll.
    m_posted.Push(message);
    if (m_wakeEvent != 0 && m_wakeEvent != static_cast<uint32_t>(-1)) {
        SDL_Event wake{};
        wake.type = m_wakeEvent;
        SDL_PushEvent(&wake);
    }
}

void cSdlWindow::SetTitle(const std::string& utf8)
{
    if (m_window != nullptr)
        SDL_SetWindowTitle(m_window, utf8.c_str());
}

void cSdlWindow::Show(bool show)
{
    if (m_window == nullptr)
        return;
    if (show)
        SDL_ShowWindow(m_window);
    else
        SDL_HideWindow(m_window);
}

void cSdlWindow::Raise()
{
    if (m_window == nullptr)
        return;
    SDL_RestoreWindow(m_window);
    SDL_ShowWindow(m_window);
    SDL_RaiseWindow(m_window);
}

void cSdlWindow::SetFocus()
{
    if (m_window != nullptr)
        SDL_SetWindowInputFocus(m_window);
}

void cSdlWindow::SetWindowMode(int x, int y, int width, int height, bool fullscreen)
{
    if (m_window == nullptr)
        return;
    if (fullscreen) {
        // Full screen covers the window's display whatever rectangle is asked for: the letterbox
        // lies inside the picture. The window first covers the screen itself: an X server
        // without a window manager does not honour the full-screen request, and SDL falls back
        // to this place whenever it takes the window out of full screen for a while (a hide and
        // show at the start), so a letterbox rectangle here would offset the picture twice.
        SDL_Rect bounds{x, y, width, height};
        const int display = SDL_GetWindowDisplayIndex(m_window);
        // When the bounds cannot be had or have no area, the asked rectangle is used after all. A
        // display index below 0 is SDL's error value, and the first display stands in for it.
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
            bounds = SDL_Rect{x, y, width, height};
        SDL_SetWindowPosition(m_window, bounds.x, bounds.y);
        SDL_SetWindowSize(m_window, bounds.w, bounds.h);
        SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        // Full screen ends first, so that size and place apply to the ordinary window.
        SDL_SetWindowFullscreen(m_window, 0);
        SDL_SetWindowSize(m_window, width, height);
        SDL_SetWindowPosition(m_window, x, y);
    }
    SDL_ShowWindow(m_window);
    // The size is read back, as the window manager may not grant the one asked for, and is stored
    // at once without waiting for the size event.
    int w = 0, h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    m_clientWidth = w;
    m_clientHeight = h;
}

bool cSdlWindow::IsFullscreenInactive()
{
    if (m_window == nullptr)
        return false;
    const uint32_t flags = SDL_GetWindowFlags(m_window);
    const bool focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
    // Focus is also noted here, so that it counts even while its event still waits in the queue.
    // The :: below picks the free function; the plain name would find this method.
    m_hadFocus = m_hadFocus || focused;
    // FULLSCREEN also covers FULLSCREEN_DESKTOP.
    return ::IsFullscreenInactive((flags & SDL_WINDOW_FULLSCREEN) != 0, (flags & SDL_WINDOW_MINIMIZED) != 0, focused,
                                  m_hadFocus);
}

void cSdlWindow::GetScreenSize(int& width, int& height)
{
    // The base GetDesktopSize calls GetScreenSize, while here the call goes the other way; without
    // the override below the two would call each other without end. The fallback keeps callers
    // from getting 0 x 0.
    if (!GetDesktopSize(width, height)) {
        width = 1024;
        height = 768;
    }
}

bool cSdlWindow::GetDesktopSize(int& width, int& height)
{
    SDL_DisplayMode mode{};
    const int display = m_window != nullptr ? SDL_GetWindowDisplayIndex(m_window) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        width = mode.w;
        height = mode.h;
        return true;
    }
    width = 0;
    height = 0;
    return false;
}

void cSdlWindow::GetClientSize(int& width, int& height)
{
    width = m_clientWidth;
    height = m_clientHeight;
}

bool cSdlWindow::GetClipboardText(std::string& utf8)
{
    utf8.clear();
    if (!m_videoStarted || SDL_HasClipboardText() != SDL_TRUE)
        return false;
    char* text = SDL_GetClipboardText();
    if (text == nullptr)
        return false;
    // The text is copied before the buffer goes back through SDL_free, as SDL requires. An empty
    // text counts as none.
    utf8 = text;
    SDL_free(text);
    return !utf8.empty();
}

tCursorHandle cSdlWindow::CreateCursor(const uint32_t* argb, int width, int height, int hotX, int hotY)
{
    // The size check also keeps the clamp below valid, whose upper bound must not be under 0. With
    // width 32, hotX 40 becomes 31 and -5 becomes 0.
    if (!m_videoStarted || argb == nullptr || width <= 0 || height <= 0)
        return nullptr;
    // The surface only borrows the pixels; the cursor keeps its own copy.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr)
        return nullptr;
    SDL_Cursor* cursor =
        SDL_CreateColorCursor(surface, std::clamp(hotX, 0, width - 1), std::clamp(hotY, 0, height - 1));
    SDL_FreeSurface(surface);
    return cursor;
}

void cSdlWindow::DestroyCursor(tCursorHandle cursor)
{
    if (cursor != nullptr)
        SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor));
}

tCursorHandle cSdlWindow::GetArrowCursor()
{
    // Made on first use and kept; the destructor frees it, so callers must not pass it to
    // DestroyCursor.
    if (m_arrow == nullptr && m_videoStarted)
        m_arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    return m_arrow;
}

void cSdlWindow::SetCursor(tCursorHandle cursor)
{
    if (!m_videoStarted)
        return;
    // Hiding leaves the current cursor set. A later handle is set before the pointer is shown
    // again, so the old picture does not flash up.
    if (cursor == nullptr) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_SetCursor(static_cast<SDL_Cursor*>(cursor));
    SDL_ShowCursor(SDL_ENABLE);
}

void cSdlWindow::WarpMouse(int x, int y)
{
    // m_cursorX and m_cursorY stay as they are until Translate sees the motion event.
    if (m_window != nullptr)
        SDL_WarpMouseInWindow(m_window, x, y);
}

void cSdlWindow::GetCursorPosition(int& x, int& y)
{
    x = m_cursorX;
    y = m_cursorY;
}

bool cSdlWindow::IsCursorInClient()
{
    // Each coordinate is read once, so both of its comparisons use the same value even if the main
    // thread changes it meanwhile. At width 1024, x = 1023 is inside and 1024 is outside.
    const int x = m_cursorX, y = m_cursorY;
    return m_pointerInside && x >= 0 && y >= 0 && x < m_clientWidth && y < m_clientHeight;
}
