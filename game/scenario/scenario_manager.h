#pragma once
// Runs one location's script. Every frame a fresh script thread re-evaluates the current state;
// threads whose command tree waits (a delay, an animation, a handler run by "call") stay and are
// stepped again each frame until they end. Script threads are lines of execution, not system
// threads: main thread only.
//
// Threads ended while a step runs (a state that does not exist, a kill, KillAllOtherThreads, a
// restart) are only marked; they are removed once the step has returned, and a restart asked
// for during a step runs then.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cCommand;
class cScriptDelayManager;
class cScriptLocation;
class cStream;
class ScenarioScript;

// One level of a thread's stack: the top-level command it runs and the command to step next
// (the root itself when the level starts or has finished).
struct cScriptThreadEntry {
    cCommand* m_root = nullptr;
    cCommand* m_current = nullptr;
};

class cScriptThread {
public:
    // One entry {root, root}, no owner, not killed; a fade and timer manager from the location
    // (none without one).
    cScriptThread(cScriptLocation* location, cCommand* root);
    ~cScriptThread();
    cScriptThread(const cScriptThread&) = delete;
    cScriptThread& operator=(const cScriptThread&) = delete;

    // Executes the top entry's current command; when a called handler above the bottom entry
    // has ended, pops it and goes on with the caller in the same step. Stops at once when the
    // thread is ended during the step.
    void Step();
    // Unless the stack holds one entry whose current command is its root.
    bool IsWorking() const;

    // The last entry is the top; entries are only pushed and popped there ("call" does), so a
    // vector serves as the stack.
    std::vector<cScriptThreadEntry>& GetStack() { return m_stack; }
    const std::vector<cScriptThreadEntry>& GetStack() const { return m_stack; }
    // The "thread" command that names the thread; null for an unnamed one.
    cCommand* GetOwner() const { return m_owner; }
    void SetOwner(cCommand* owner) { m_owner = owner; }
    // Set by a "thread" command in kill mode: dropped at the next update.
    bool IsKilled() const { return m_killed; }
    void SetKilled(bool killed) { m_killed = killed; }
    // Ended by the manager (and removed once no step runs): never stepped again.
    bool IsEnded() const { return m_ended; }
    // Null when the location gives threads none.
    cScriptDelayManager* GetDelayManager() const { return m_delayManager.get(); }

    // Counts a handler entered by "call" during the running step: false once the step has
    // entered `budget` of them, and from then on until the next step.
    bool EnterHandler(int budget);
    // The running step has spent its budget of handler entries.
    bool IsStepCut() const { return m_stepCut; }

private:
    friend class cScenarioManager;

    std::vector<cScriptThreadEntry> m_stack;
    std::unique_ptr<cScriptDelayManager> m_delayManager;
    cCommand* m_owner = nullptr;
    bool m_killed = false;
    bool m_ended = false;
    // Handlers entered in the running step, and whether that passed the budget.
    int m_handlerEntries = 0;
    bool m_stepCut = false;
};

class cScenarioManager {
public:
    // The location owns the manager (through its logic) and outlives it.
    explicit cScenarioManager(cScriptLocation* location);
    // Detaches the script, which stays in the cache, and deletes the threads.
    ~cScenarioManager();
    cScenarioManager(const cScenarioManager&) = delete;
    cScenarioManager& operator=(const cScenarioManager&) = delete;

    // Takes the location's script from the cache and attaches it. True exactly when the script
    // exists, has a name and a top-level command, and one of them is "startup".
    bool LoadScript();
    // One frame: steps every working thread in list order, dropping finished and killed ones,
    // and stops after a thread when the form is not working or a stop was requested. Then,
    // unless stopped by request, a fresh thread on the current state while the form is hidden,
    // appearing or working, kept only when it waits. Clears the current thread and the stop
    // request. Ignored (with an error line) when asked for from inside a step.
    void Update();
    // Runs the handler of that name at once in a temporary thread; nothing without script or
    // handler. A handler that waits ends the process (fatal log).
    void RunHandler(const std::string& name);
    // RunHandler("on_run").
    void RunOnRun();
    // Clears every flag, makes the state current, drops every thread and updates at once.
    // Without a script, an error line and nothing else. Asked for during a step, it runs once
    // the step has returned.
    void RestartToState(const std::string& state);
    // The "state" command's operation: a top-level command of that name becomes the current
    // state, the threads left alone; for an absent name every thread ends instead, and the
    // chains they waited in lose their flags.
    void SetState(const std::string& state);
    // Every thread but the current one ends; their waiting chains lose their flags first.
    void KillAllOtherThreads();
    // Marks killed every thread whose owner's thread name is `name`; the chains it waited in
    // (in called handlers too) and its owner's tree lose their flags.
    void KillThreads(const std::string& name);
    // Some thread's owner has that thread name, killed or not.
    bool IsThreadRunning(const std::string& name) const;
    // Steps every thread's fade and timer manager.
    void StepDelayManagers(float dt);

    // The thread-state stream, from the stream's position: drops the killed threads first,
    // saves the script state (ScenarioScript::SaveState), then writes the number of threads
    // and per thread, in list order, its entries bottom to top (the root's name and the path of
    // the current command below it) and the path of its owner (count 0 without one).
    void SaveState(cStream& stream);
    // Restores the threads that stream saved, to be stepped from the next update. False for an
    // empty stream (the level then starts afresh). The owner path is resolved in each entry's
    // tree, the top first (a thread named inside a called handler saves it relative to the
    // handler), and only a "thread" around the command that entry waits in is taken. A damaged
    // thread record (an unknown root, a path leaving the tree, no such owner, no entries, a
    // count or a length past the bytes left) is dropped with an error line naming the location
    // and the thread; the waiting chains it had resolved lose their flags. A record cut short
    // ends the reading.
    bool LoadState(cStream& stream);

    // Asked for by the game screen when a switch to another location is requested: ends the
    // update in progress after the thread being stepped; cleared at the end of every update.
    void RequestStop() { m_stopRequest = true; }
    bool IsStopRequested() const { return m_stopRequest; }

    // The thread being stepped; null between steps.
    cScriptThread* GetCurrentThread() const { return m_currentThread; }
    // Owned by the script cache; null until LoadScript found one.
    ScenarioScript* GetScript() const { return m_script; }
    cScriptLocation* GetLocation() const { return m_location; }
    // In creation order, ended ones included until they are removed.
    const std::vector<std::unique_ptr<cScriptThread>>& GetThreads() const { return m_threads; }
    // Appends a thread on the root (the thread-state reader restores threads this way).
    cScriptThread* AddThread(cCommand* root);

private:
    // One Update pass.
    void RunPass();
    // Steps one thread as the current one.
    void StepThread(cScriptThread* thread);
    // Removes the ended threads once no step runs.
    void FinishSteps();
    // Marks the thread ended; its waiting chains lose their flags.
    void EndThread(cScriptThread& thread);
    void Restart(const std::string& state);
    int GetFormState() const;

    ScenarioScript* m_script = nullptr;
    cScriptLocation* m_location = nullptr;
    std::vector<std::unique_ptr<cScriptThread>> m_threads;
    cScriptThread* m_currentThread = nullptr;
    bool m_stopRequest = false;
    // Steps running now (Update's and RunHandler's, nested through commands).
    int m_stepDepth = 0;
    bool m_updating = false;
    bool m_restartPending = false;
    std::string m_restartState;
};
