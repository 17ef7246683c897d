// Typed text as the window hands it over (UTF-8 pieces of text-input messages) and the
// clipboard's UTF-8: decoded to UTF-16 units and buffered by the keyboard device.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/input/input_devices.h"
#include "platform/window/headless_window.h"

namespace {

// Well-formed UTF-16: every high surrogate followed by a low one, no low one alone.
bool IsWellFormed(const std::wstring& units)
{
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t unit = static_cast<uint32_t>(units[i]);
        if (unit > 0xFFFF)
            return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            ++i;
        }
    }
    return true;
}

} // namespace

std::vector<cFuzzSeed> FuzzSeeds()
{
    return {{"ascii", "name_1 two"},
            {"mixed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"},
            {"broken", "\x80\xC3x\xED\xA0\x80\xF4\x90\x80\x80\xC0\xAF"}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    if (!IsWellFormed(Utf16FromUtf8(text, size)))
        std::abort();

    // One window and keyboard for the whole run: each input leaves the buffer empty.
    static cHeadlessWindow window;
    static cKeyboardDevice keyboard(&window);
    keyboard.Acquire();
    window.InjectText(std::string(text, size));
    cWindowMessage message;
    while (window.PeekMessage(message)) {
    }
    // The frame's read takes the queued text, which TakeTypedChars then hands over.
    uint8_t state[256];
    if (!keyboard.GetDeviceState(state))
        std::abort();
    std::wstring typed;
    keyboard.TakeTypedChars(typed);
    if (typed.size() > cKeyboardDevice::kTypedCapacity || !IsWellFormed(typed))
        std::abort();
    keyboard.TakeTypedChars(typed);
    if (!typed.empty())
        std::abort();
    return 0;
}
