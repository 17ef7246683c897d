/*
 * Samples keyboard and mouse into per-slot tables once per frame, while a reader thread gathers
 * mouse input in between. The mouse signals the thread's event; Run then polls under the reader's
 * mutex and sets the data-ready event. Update reads the keyboard, derives the modifier table from
 * it, then takes over the reader's latches and movement under the same mutex. The tables swap
 * their two buffers before being refilled, so the last sample remains for comparison.
 * CreateDevices has to succeed before Update samples anything.
 */
#include "engine/core/input_manager.h"

#include <cstring>

#include "engine/core/callback.h"
#include "engine/core/win32_application.h"
#include "platform/window/key_codes.h"

// Both pointers lead into this object's own buffers, so a member-wise copy would point into the
// source object; that is why copying is deleted.
cInputDeviceTable::cInputDeviceTable()
    : m_current(m_buffers[0].data())
    , m_previous(m_buffers[1].data())
{
}

// A pointer saved from m_current before the call refers to the previous table after it.
void cInputDeviceTable::Exchange() { std::swap(m_current, m_previous); }

bool cInputDeviceTable::HasChanged() const
{
    // The cap keeps the comparison inside the 256-byte buffers whatever m_compareLength is set to.
    const uint32_t n = m_compareLength < 256 ? m_compareLength : 256;
    return std::memcmp(m_current, m_previous, n) != 0;
}

bool cInputDeviceTable::AppendTypedText(std::wstring& text, cKeyboardDevice& keyboard) const
{
    const cKeyModifiers modifiers = keyboard.GetModifiers();
    // Characters come out in key-code order, not in the order the keys were pressed. Text the
    // caller passed in is kept and counts towards the result.
    for (int code = 0; code < 256; ++code)
        if (m_current[code] != 0)
            keyboard.AppendKeyText(static_cast<uint8_t>(code), modifiers, text);
    return !text.empty();
}

bool ReadMouseState(cMouseDevice* mouse, cMouseState& state)
{
    for (int attempt = 0; attempt < 6; ++attempt) {
        // The first read is tried without Acquire; only a failed read leads to one, so the usual
        // case costs a single call.
        if (attempt > 0)
            mouse->Acquire();
        if (mouse->GetDeviceState(state))
            return true;
    }
    return false;
}

cInputDeviceThread::cInputDeviceThread(cMouseDevice* mouse, cPlatformWindow* window, cApplication* application,
                                       cEvent* dataReady)
    : m_dataReady(dataReady)
    , m_mouse(mouse)
    , m_window(window)
    , m_application(application)
{
}

cInputDeviceThread::~cInputDeviceThread()
{
    // Run uses the members: the loop must be over before they go.
    Stop();
    m_notification.Close();
}

// Wakes a Run that is waiting, so that stopping does not have to sit out the wait's timeout.
void cInputDeviceThread::OnStop() { m_notification.Set(); }

bool cInputDeviceThread::Run()
{
    if (m_notification.Wait(200) != kWaitSignaled)
        return true;
    // A notification that arrives while inactive or paused is used up here without a poll.
    if (IsStopRequested() || !m_application->IsActive() || m_paused)
        return true;
    {
        std::lock_guard lock(m_mutex);
        if (IsCursorInWindow())
            Poll();
    }
    // Set even when the cursor was outside the window and nothing was polled, so this event tells
    // that the mouse notified, not that the accumulators grew.
    m_dataReady->Set();
    return true;
}

void cInputDeviceThread::Poll()
{
    // Run and UpdateMouse already hold this mutex when they call; it has to stay recursive.
    std::lock_guard lock(m_mutex);
    cMouseState state;
    if (!ReadMouseState(m_mouse, state))
        return;
    m_accumX += static_cast<float>(state.m_x);
    m_accumY += static_cast<float>(state.m_y);
    m_accumWheel += static_cast<float>(state.m_wheel);
    for (int i = 0; i < 4; ++i) {
        // Only a press is stored. A later poll that finds the button up leaves the latch alone, so
        // a short click lasts until UpdateMouse clears it.
        if (state.m_buttons[i] != 0)
            m_latched[i] = state.m_buttons[i];
    }
}

bool cInputDeviceThread::IsCursorInWindow()
{
    if (!m_application->IsActive())
        return false;
    return m_window->IsCursorInClient();
}

cInputManager::cInputManager()
    : m_dataReady(std::make_unique<cEvent>(false, true))
{
    // The lengths limit what HasChanged looks at. For the modifiers these are the four flags, so
    // the any-key byte at index 255 does not take part.
    m_tables[SLOT_KEYBOARD].m_compareLength = 255;
    m_tables[SLOT_MODIFIERS].m_compareLength = 4;
    m_tables[SLOT_MOUSE].m_compareLength = 5;
    for (int slot = SLOT_CONTROLLER; slot < SLOT_COUNT; ++slot)
        m_tables[slot].m_compareLength = 15;
}

cInputManager::~cInputManager()
{
    // The thread works with bare pointers to the mouse, window and application, so its loop ends
    // before any of them is let go.
    if (m_thread)
        m_thread->Stop();
    // The application may outlive us: leave no delegate of ours behind.
    if (cWin32Application::IsCreated()) {
        cWin32Application* application = GetApplication();
        if (m_listening)
            application->RemoveActivationListener(MakeCallback<cInputManager, bool>(this, &cInputManager::OnActivate));
        // Cleared even when m_listening is false, because CreateDevices installs these handlers
        // before it can fail on a missing window.
        for (int button = 0; button < 3; ++button)
            application->SetDoubleClickHandler(button, tDoubleClickHandler());
    }
    m_thread.reset();
    if (m_mouse)
        m_mouse->SetEventNotification(nullptr);
    m_mouse.reset();
    m_keyboard.reset();
    m_dataReady->Close();
}

bool cInputManager::CreateDevices(bool)
{
    cWin32Application* application = GetApplication();
    const tDoubleClickHandler doubleClick = MakeCallback<cInputManager, int>(this, &cInputManager::OnDoubleClick);
    for (int button = 0; button < 3; ++button)
        application->SetDoubleClickHandler(button, doubleClick);
    cPlatformWindow* window = application->GetPlatformWindow();
    if (window == nullptr)
        return false;
    m_keyboard = std::make_unique<cKeyboardDevice>(window);
    m_mouse = std::make_unique<cMouseDevice>(window);
    m_thread = std::make_unique<cInputDeviceThread>(m_mouse.get(), window, application, m_dataReady.get());
    cEvent* notification = &m_thread->Notification();
    // The callback only signals; the device is then read on the reader thread.
    m_mouse->SetEventNotification([notification] { notification->Set(); });

    int x = 0, y = 0;
    window->GetCursorPosition(x, y);
    m_positions[SLOT_MOUSE][0] = static_cast<float>(x);
    m_positions[SLOT_MOUSE][1] = static_cast<float>(y);
    m_positions[SLOT_MOUSE][2] = 0.0f;

    m_thread->Start();
    application->AddActivationListener(MakeCallback<cInputManager, bool>(this, &cInputManager::OnActivate));
    m_listening = true;
    return true;
}

bool cInputManager::Update(float)
{
    // Without devices the tables, axes and flags keep their values, and the call still reports
    // success.
    if (!m_keyboard || !m_mouse)
        return true;
    // The keyboard comes first because UpdateModifiers computes its flags, and the keyboard's own
    // m_changed, from the table filled here.
    UpdateKeyboard();
    m_keyboard->TakeTypedChars(m_typedChars);
    UpdateModifiers();
    UpdateMouse();
    UpdateCursorPosition();
    m_anyChanged = false;
    for (const cInputDeviceTable& table : m_tables)
        m_anyChanged = m_anyChanged || table.m_changed;
    return true;
}

void cInputManager::UpdateKeyboard()
{
    cInputDeviceTable& table = m_tables[SLOT_KEYBOARD];
    // Swapping before the read turns the last sample into m_previous and lets the new one
    // overwrite the older buffer.
    table.Exchange();
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (attempt > 0)
            m_keyboard->Acquire();
        // On final failure the table keeps what it held two frames ago.
        if (m_keyboard->GetDeviceState(table.m_current))
            break;
    }
}

void cInputManager::UpdateModifiers()
{
    const cInputDeviceTable& keyboard = m_tables[SLOT_KEYBOARD];
    cInputDeviceTable& table = m_tables[SLOT_MODIFIERS];
    table.Exchange();
    m_tables[SLOT_KEYBOARD].m_changed = keyboard.HasChanged();
    const uint8_t* keys = keyboard.m_current;
    table.m_current[0] = (keys[KEY_RETURN] | keys[KEY_NUMPAD_ENTER]) != 0 ? 1 : 0;
    table.m_current[1] = (keys[KEY_LEFT_ALT] | keys[KEY_RIGHT_ALT]) != 0 ? 1 : 0;
    table.m_current[2] = (keys[KEY_LEFT_CONTROL] | keys[KEY_RIGHT_CONTROL]) != 0 ? 1 : 0;
    table.m_current[3] = (keys[KEY_LEFT_SHIFT] | keys[KEY_RIGHT_SHIFT]) != 0 ? 1 : 0;
    table.m_changed = table.HasChanged();
    uint8_t any = 0;
    for (int i = 0; i < 256; ++i)
        any |= keys[i];
    // Set to 1 while any key at all is down, modifier or not.
    table.m_current[255] = any != 0 ? 1 : 0;
}

void cInputManager::UpdateMouse()
{
    cInputDeviceTable& table = m_tables[SLOT_MOUSE];
    // The mouse's change flag comes from the reader's event, not from comparing tables; the zero
    // timeout keeps the frame from waiting.
    table.m_changed = m_dataReady->Wait(0) == kWaitSignaled;
    cInputDeviceThread& reader = *m_thread;
    // Held to the end, so the reader cannot add a press or movement between taking the values and
    // clearing them.
    std::lock_guard lock(reader.Mutex());

    cMouseState state;
    if (ReadMouseState(m_mouse.get(), state)) {
        // The devices are fed on this thread, between frames: a press the reader has
        // not polled yet is latched here, so it is seen whatever the threads' timing.
        for (int i = 0; i < 4; ++i) {
            if (state.m_buttons[i] != 0)
                reader.m_latched[i] = state.m_buttons[i];
        }
    }

    table.Exchange();
    // Only the top bit counts as down: a latched 128 becomes 1, while values below 128 become 0.
    for (int i = 0; i < 4; ++i)
        table.m_current[i] = static_cast<uint8_t>(reader.m_latched[i] >> 7);
    if (GetApplication()->GetPlatformWindow()->AreMouseButtonsSwapped())
        std::swap(table.m_current[0], table.m_current[1]);

    const float sumX = static_cast<float>(state.m_x) + static_cast<float>(static_cast<int>(reader.m_accumX));
    const float sumY = static_cast<float>(state.m_y) + static_cast<float>(static_cast<int>(reader.m_accumY));
    const float sumWheel =
        static_cast<float>(state.m_wheel) + static_cast<float>(static_cast<int>(reader.m_accumWheel));

    if (reader.IsCursorInWindow()) {
        std::lock_guard again(reader.Mutex());
        // The latches were copied to the table above, so they can be emptied. The Poll that
        // follows latches a button still held again, while a finished click is gone in the next
        // frame.
        std::memset(reader.m_latched, 0, sizeof reader.m_latched);
        reader.m_accumX = reader.m_accumY = reader.m_accumWheel = 0.0f;
        reader.Poll();
    }

    m_axes[SLOT_MOUSE][0] = sumX + reader.m_accumX;
    m_axes[SLOT_MOUSE][1] = sumY + reader.m_accumY;
    m_axes[SLOT_MOUSE][2] = sumWheel + reader.m_accumWheel;
    if (reader.m_accumWheel != 0.0f) {
        // Wheel movement still in the accumulator is left out of this frame's value and enters the
        // next frame's sum; the frame is marked as changed all the same.
        m_axes[SLOT_MOUSE][2] = sumWheel;
        table.m_changed = true;
    }
}

void cInputManager::UpdateCursorPosition()
{
    int x = 0, y = 0;
    GetApplication()->GetMousePosition(x, y);
    m_positions[SLOT_MOUSE][0] = static_cast<float>(x);
    m_positions[SLOT_MOUSE][1] = static_cast<float>(y);
}

void cInputManager::GetTypedText(std::wstring& text)
{
    text.clear();
    if (m_keyboard)
        m_tables[SLOT_KEYBOARD].AppendTypedText(text, *m_keyboard);
}

void cInputManager::OnDoubleClick(int button)
{
    static const int32_t kCodes[3] = {512, 514, 513};
    // Any other index leaves the last code in place. Nothing in this class resets the code, so a
    // reader that wants each double click once has to clear it.
    if (button >= 0 && button < 3)
        m_doubleClickCode = kCodes[button];
}

void cInputManager::OnActivate(bool active)
{
    if (m_thread)
        m_thread->SetPaused(!active);
}
