#pragma once
// One running instance per user and name. The first process owns the name; a later
// one finds it taken, asks the owner to come to the front and gives up.

#include <functional>
#include <string>
#include <thread>

class cSingleInstanceLock {
public:
    cSingleInstanceLock() = default;
    ~cSingleInstanceLock();
    cSingleInstanceLock(const cSingleInstanceLock&) = delete;
    cSingleInstanceLock& operator=(const cSingleInstanceLock&) = delete;

    // False only when another owner holds the name (it is sent a raise request). True when
    // this object now owns it, and also when the lock cannot be made at all: then `warning`
    // says why and the process runs unlocked (IsOwner false). The handler runs on a
    // listener thread each time a later instance knocks.
    bool Acquire(const std::string& name, std::function<void()> onRaiseRequest, std::string* warning = nullptr);
    void Release();
    bool IsOwner() const { return m_socket >= 0; }

    // Tests: the hook gets each step's name ("socket", "bind", "listen", "pipe2") and returns
    // the errno that step fails with, or 0 to run it. Null removes it.
    using tFailureHook = int (*)(const char* step);
    static void SetFailureHook(tFailureHook hook);

private:
    void Listen();

    int m_socket = -1;
    int m_wakePipe[2] = {-1, -1};
    std::function<void()> m_onRaise;
    std::thread m_listener;
};
