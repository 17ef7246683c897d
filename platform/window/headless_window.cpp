/*
 * Plays a window with no system window behind it: calls change plain fields, and input comes from
 * the Inject methods. PostMessage queues messages in m_posted; PeekMessage takes them out one at a
 * time, updates cursor and focus state from them and hands them to DispatchToSinks. Injected input
 * therefore shows in GetCursorPosition, IsCursorInClient or IsFullscreenInactive only once it has
 * been peeked. Cursors are heap objects that the caller gives back through DestroyCursor, with
 * m_liveCursors keeping the balance.
 */
#include "platform/window/headless_window.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace {
// Stands for the system arrow: any non-null value the caller can compare.
char g_arrowCursor;
} // namespace

namespace {

std::atomic<int> g_defaultScreenWidth{cHeadlessWindow::kScreenWidth};
std::atomic<int> g_defaultScreenHeight{cHeadlessWindow::kScreenHeight};

}  // namespace

cHeadlessWindow::cHeadlessWindow()
    : m_screenWidth(g_defaultScreenWidth), m_screenHeight(g_defaultScreenHeight)
{
}

// Reaches only windows constructed afterwards; an existing one keeps its own copy, which
// SetScreenSize changes.
void cHeadlessWindow::SetDefaultScreenSize(int width, int height)
{
    g_defaultScreenWidth = width;
    g_defaultScreenHeight = height;
}
cHeadlessWindow::~cHeadlessWindow() = default;

// Cannot fail, so the error string stays untouched. Focus is not given here; it waits for an
// activate message.
bool cHeadlessWindow::Create(const std::string& title, bool show, std::string&)
{
    m_title = title;
    m_created = true;
    m_shown = show;
    return true;
}

void cHeadlessWindow::Destroy()
{
    // Makes a second call do nothing, so one Create leads to at most one destroy message.
    if (!m_created)
        return;
    m_created = false;
    m_shown = false;
    // Clearing m_hadFocus lets a window that is created again start as one that never had focus.
    m_focused = m_minimized = m_hadFocus = false;
    cWindowMessage message;
    message.m_type = WINDOW_MSG_DESTROY;
    PostMessage(message);
}

bool cHeadlessWindow::PeekMessage(cWindowMessage& out)
{
    // The quit is tried only when no posted message is left, so it cannot overtake queued input.
    if (!m_posted.TakePosted(out) && !m_posted.TakeQuit(out))
        return false;
    switch (out.m_type) {
    case WINDOW_MSG_MOUSE_MOVE:
        // Deltas are worked out on removal, against the last peeked position. From 10,10, queued
        // moves to 15,10 and 12,20 give 5,0 and then -3,10.
        out.m_dx = out.m_x - m_cursorX;
        out.m_dy = out.m_y - m_cursorY;
        m_cursorX = out.m_x;
        m_cursorY = out.m_y;
        break;
    case WINDOW_MSG_MOUSE_DOWN:
    case WINDOW_MSG_MOUSE_UP:
    case WINDOW_MSG_DOUBLE_CLICK:
        // Buttons carry no position of their own; they take that of the last move peeked before
        // them.
        out.m_x = m_cursorX;
        out.m_y = m_cursorY;
        break;
    case WINDOW_MSG_ACTIVATE:
        // Active but minimized counts as unfocused. m_hadFocus, once set, holds until Destroy.
        m_focused = out.m_active && !out.m_minimized;
        m_minimized = out.m_minimized;
        m_hadFocus = m_hadFocus || m_focused;
        break;
    default:
        break;
    }
    // Runs after the switch, so a sink that asks the window sees the state this message brought.
    DispatchToSinks(out);
    return true;
}

bool cHeadlessWindow::HasMessage() { return m_posted.HasAny(); }
void cHeadlessWindow::WaitMessage() { m_posted.Wait(std::chrono::milliseconds(20)); }
void cHeadlessWindow::PostQuit(int code) { m_posted.PostQuit(code); }
void cHeadlessWindow::PostMessage(const cWindowMessage& message) { m_posted.Push(message); }

void cHeadlessWindow::SetTitle(const std::string& utf8) { m_title = utf8; }
void cHeadlessWindow::Show(bool show) { m_shown = show; }

void cHeadlessWindow::Raise()
{
    m_shown = true;
    ++m_raiseCount;
}

void cHeadlessWindow::SetWindowMode(int x, int y, int width, int height, bool fullscreen)
{
    m_fullscreen = fullscreen;
    if (fullscreen) {
        // Fullscreen ignores the given rectangle and takes the screen size of this moment; a later
        // SetScreenSize does not resize the window.
        m_x = 0;
        m_y = 0;
        m_width = m_screenWidth;
        m_height = m_screenHeight;
    } else {
        m_x = x;
        m_y = y;
        m_width = width;
        m_height = height;
    }
    m_shown = true;
    // There is no frame, so the client area equals the whole window.
    m_clientWidth = m_width;
    m_clientHeight = m_height;
}

bool cHeadlessWindow::IsFullscreenInactive()
{
    // The `::` is needed to reach the free function, which this member's name hides. A window that
    // is not created answers false.
    return m_created && ::IsFullscreenInactive(m_fullscreen, m_minimized, m_focused, m_hadFocus);
}

void cHeadlessWindow::SetScreenSize(int width, int height)
{
    m_screenWidth = width;
    m_screenHeight = height;
}

void cHeadlessWindow::GetScreenSize(int& width, int& height)
{
    width = m_screenWidth;
    height = m_screenHeight;
}

void cHeadlessWindow::GetClientSize(int& width, int& height)
{
    width = m_clientWidth;
    height = m_clientHeight;
}

void cHeadlessWindow::GetWindowRect(int& x, int& y, int& width, int& height) const
{
    x = m_x;
    y = m_y;
    width = m_width;
    height = m_height;
}

bool cHeadlessWindow::GetClipboardText(std::string& utf8)
{
    utf8 = m_clipboard;
    // Empty text returns false, but `utf8` has been overwritten all the same.
    return !utf8.empty();
}

tCursorHandle cHeadlessWindow::GetArrowCursor() { return &g_arrowCursor; }
void cHeadlessWindow::SetCursor(tCursorHandle cursor) { m_cursor = cursor; }

tCursorHandle cHeadlessWindow::CreateCursor(const uint32_t* argb, int width, int height, int hotX, int hotY)
{
    // The exchange stands first, so a requested failure is used up by the next call even when its
    // arguments are bad too.
    if (std::exchange(m_failNextCursor, false) || argb == nullptr || width <= 0 || height <= 0)
        return nullptr;
    ++m_liveCursors;
    // The casts come before the product because 50000 x 50000 would overflow an int.
    auto* picture = new cCursorPicture{{argb, argb + static_cast<size_t>(width) * static_cast<size_t>(height)},
                                       width, height, hotX, hotY};
    return picture;
}

const cHeadlessWindow::cCursorPicture* cHeadlessWindow::GetCursorPicture(tCursorHandle cursor)
{
    // The arrow handle is the address of a single char, so it must not reach the cast below.
    if (cursor == nullptr || cursor == &g_arrowCursor)
        return nullptr;
    return static_cast<const cCursorPicture*>(cursor);
}

// Each non-null handle must come from CreateCursor and be passed once, as it is deleted as a
// cCursorPicture.
void cHeadlessWindow::DestroyCursor(tCursorHandle cursor)
{
    if (cursor == nullptr)
        return;
    --m_liveCursors;
    delete static_cast<cCursorPicture*>(cursor);
}

// Goes through the queue like user input, so GetCursorPosition gives the old place until the move
// is peeked.
void cHeadlessWindow::WarpMouse(int x, int y) { InjectMouseMove(x, y); }

void cHeadlessWindow::GetCursorPosition(int& x, int& y)
{
    x = m_cursorX;
    y = m_cursorY;
}

bool cHeadlessWindow::IsCursorInClient()
{
    const int x = m_cursorX, y = m_cursorY;
    // The right and bottom edges are outside: in a client area 800 wide, x 799 is in and 800 is
    // not.
    return x >= 0 && y >= 0 && x < m_clientWidth && y < m_clientHeight;
}

void cHeadlessWindow::Inject(const cWindowMessage& message)
{
    // Set here and not in PostMessage, so the window's own destroy message does not count as
    // input.
    m_interactive = true;
    PostMessage(message);
}

void cHeadlessWindow::InjectText(const std::string& utf8)
{
    size_t start = 0;
    while (start < utf8.size()) {
        cWindowMessage message;
        // One byte of m_text is kept free for the ending zero. If 31 bytes fit and a two-byte
        // character sits at 30 and 31, the length drops to 30 and the character opens the next
        // message.
        size_t length = std::min(utf8.size() - start, sizeof message.m_text - 1);
        // Back off continuation bytes so a character stays in one piece.
        while (length > 0 && start + length < utf8.size() && (static_cast<unsigned char>(utf8[start + length]) & 0xC0) == 0x80)
            --length;
        // Reached only when continuation bytes fill the whole piece, which is not valid UTF-8.
        // Taking the full length keeps `start` moving; with 0 the loop would never end.
        if (length == 0)
            length = std::min(utf8.size() - start, sizeof message.m_text - 1);
        message.m_type = WINDOW_MSG_TEXT;
        std::memcpy(message.m_text, utf8.data() + start, length);
        Inject(message);
        start += length;
    }
}

void cHeadlessWindow::InjectKey(uint8_t key, bool down, bool capsLock, bool numLock)
{
    cWindowMessage message;
    message.m_type = down ? WINDOW_MSG_KEY_DOWN : WINDOW_MSG_KEY_UP;
    message.m_key = key;
    message.m_capsLock = capsLock;
    message.m_numLock = numLock;
    Inject(message);
}

void cHeadlessWindow::InjectMouseMove(int x, int y)
{
    cWindowMessage message;
    message.m_type = WINDOW_MSG_MOUSE_MOVE;
    message.m_x = x;
    message.m_y = y;
    Inject(message);
}

void cHeadlessWindow::InjectMouseButton(int button, bool down)
{
    cWindowMessage message;
    message.m_type = down ? WINDOW_MSG_MOUSE_DOWN : WINDOW_MSG_MOUSE_UP;
    message.m_button = button;
    Inject(message);
}

// Queues three messages in the order down, double click, up, so the button ends released.
void cHeadlessWindow::InjectDoubleClick(int button)
{
    InjectMouseButton(button, true);
    cWindowMessage message;
    message.m_type = WINDOW_MSG_DOUBLE_CLICK;
    message.m_button = button;
    Inject(message);
    InjectMouseButton(button, false);
}

void cHeadlessWindow::InjectWheel(int wheel)
{
    cWindowMessage message;
    message.m_type = WINDOW_MSG_MOUSE_WHEEL;
    message.m_wheel = wheel;
    Inject(message);
}

void cHeadlessWindow::InjectClose()
{
    cWindowMessage message;
    message.m_type = WINDOW_MSG_CLOSE;
    Inject(message);
}

// Takes effect when peeked: active and not minimized gives focus and sets m_hadFocus, and a later
// inactive message clears m_focused but leaves m_hadFocus set.
void cHeadlessWindow::InjectActivate(bool active, bool minimized)
{
    cWindowMessage message;
    message.m_type = WINDOW_MSG_ACTIVATE;
    message.m_active = active;
    message.m_minimized = minimized;
    Inject(message);
}
