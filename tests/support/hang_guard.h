#pragma once
// The bound of every wait for what another thread or process does, however long the machine
// takes: far above any machine under any load, a bound for a hang alone (never for a slow
// machine). A wait that reaches it fails the test at its caller's place, naming what it awaited
// and what it saw.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <thread>

inline constexpr std::chrono::seconds kHangBound{300};
// The same for the engine's events (cEvent::Wait).
inline constexpr uint32_t kHangMilliseconds = static_cast<uint32_t>(kHangBound.count()) * 1000u;

// A millisecond's pause: what a wait does between two looks unless it drives something itself.
inline void PauseAMillisecond()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs `between` until `done` holds; false on a hang (kHangBound of wall time), failing the test
// at the caller's place: "<awaited> did not come within 300 s[; <seen()>]".
inline bool WaitUntil(const std::function<bool()>& done, const std::string& awaited,
                      const std::function<void()>& between = PauseAMillisecond,
                      const std::function<std::string()>& seen = nullptr,
                      const std::source_location& where = std::source_location::current())
{
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start >= kHangBound) {
            ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
                << awaited << " did not come within " << kHangBound.count() << " s"
                << (seen ? "; " + seen() : std::string());
            return false;
        }
        between();
    }
    return true;
}

// Watches a wait whose steps are free while a worker is busy beside them (how many steps its
// real time takes depends on the machine). After each step Allows says whether the wait may go
// on: false once the worker stayed busy for kHangBound since a step last ran without it, and
// Message says so.
class cBusyHangGuard {
public:
    bool Allows(bool busy)
    {
        ++m_steps;
        if (!busy) {
            m_busySince.reset();
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!m_busySince)
            m_busySince = now;
        return now - *m_busySince < kHangBound;
    }
    // "gave up as hung after <steps> frames: workers stayed busy for 300 s of wall time on end".
    std::string Message() const
    {
        return "gave up as hung after " + std::to_string(m_steps) + " frames: workers stayed busy for " +
               std::to_string(kHangBound.count()) + " s of wall time on end";
    }

private:
    int m_steps = 0;
    std::optional<std::chrono::steady_clock::time_point> m_busySince;
};
