/*
 * Hooks a sink into the shared log that appends each text to a vector, which the query methods
 * then search or copy. One mutex guards that vector on both sides, so a test may query while other
 * threads are logging.
 */
#pragma once
// Collects every log line while alive and keeps stderr quiet. Header-only; the includer
// links curio_engine_core.

#include <mutex>
#include <string>
#include <vector>

#include "engine/core/log.h"

class cLogCapture {
public:
    cLogCapture()
    {
        GetLog()->SetStderr(false);
        GetLog()->SetDebugSink([this](int, const std::string& text) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(text);
        });
    }
    ~cLogCapture()
    {
        // The sink's lambda holds this, so it is detached before the members it writes to are
        // destroyed.
        GetLog()->SetDebugSink(nullptr);
        GetLog()->SetStderr(true);
    }
    cLogCapture(const cLogCapture&) = delete;
    cLogCapture& operator=(const cLogCapture&) = delete;

    bool Contains(const std::string& text) const { return Count(text) > 0; }
    // Lines holding the text.
    size_t Count(const std::string& text) const
    {
        // A line counts once however often it holds the text.
        std::lock_guard lock(m_mutex);
        size_t count = 0;
        for (const std::string& line : m_lines)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};
