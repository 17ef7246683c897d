#pragma once
// Takes the place of the engine's process starter while alive: every program the engine would
// start is recorded as its argv list and started nowhere, so tests never open a browser or change
// the desktop. Header-only; the includer links curio_engine_core.

#include <mutex>
#include <string>
#include <vector>

#include "engine/core/files.h"

class cRecordingStarter {
public:
    cRecordingStarter()
    {
        SetProcessStarter([this](const std::vector<std::string>& argv, const tProcessExitHandler& onExit) {
            return Start(argv, onExit);
        });
    }
    ~cRecordingStarter() { SetProcessStarter(tProcessStarter()); }
    cRecordingStarter(const cRecordingStarter&) = delete;
    cRecordingStarter& operator=(const cRecordingStarter&) = delete;

    std::vector<std::vector<std::string>> Calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // The second entry of every "xdg-open" start: the links opened.
    std::vector<std::string> OpenedLinks() const
    {
        std::vector<std::string> links;
        for (const std::vector<std::string>& argv : Calls())
            if (argv.size() == 2 && argv[0] == "xdg-open")
                links.push_back(argv[1]);
        return links;
    }

    // Non-zero: the next starts fail with this error number. Otherwise each "ends" at once with
    // `m_exitStatus`, handed to its exit handler before the start returns.
    int m_startError = 0;
    int m_exitStatus = 0;

private:
    int Start(const std::vector<std::string>& argv, const tProcessExitHandler& onExit)
    {
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(argv);
        }
        if (m_startError != 0)
            return m_startError;
        if (onExit)
            onExit(m_exitStatus);
        return 0;
    }

    mutable std::mutex m_mutex;
    std::vector<std::vector<std::string>> m_calls;
};
