#pragma once
// "thread": names the script thread that runs it while that thread waits below it (mode run),
// kills the threads of a name (kill) or tests whether one runs (is_working).

#include <string>

#include "game/scenario/command.h"

class cThreadCmd : public cCommand {
public:
    enum eMode {
        kRun = 0,
        kKill = 1,
        kIsWorking = 2,
    };

    // kill: the scenario manager kills the threads of the name. is_working: the own result is
    // "true" or "false" as a thread of the name runs.
    void Run() override;
    // "name" gives the mode ("run", "kill", "is_working"; other texts keep it), "arg" the
    // thread name (empty without); the last item wins.
    void LoadItem(const cXmlNode& item) override;
    // Run mode: makes the command the running thread's owner and steps the children as the base
    // does (Run and Poll unused); when no child waits or completes, the thread loses its owner
    // again and 2. The other modes: the base step.
    int Step(cCommand*& out) override;
    const char* GetKeyword() const override { return "thread"; }
    // Warns about kill and is_working without a thread name.
    bool Load(const cXmlNode& node) override;
    // is_working: only the children that match the answer; the base walk otherwise.
    void CollectActions(cScriptAction& record) override;
    const std::string& GetThreadName() const override { return m_threadName; }

    int GetMode() const { return m_mode; }

private:
    bool IsNamedThreadRunning() const;

    int m_mode = kRun;
    std::string m_threadName;
};
