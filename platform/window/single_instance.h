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

    // True when this object now owns the name. False when another owner exists (it is
    // sent a raise request) or the lock cannot be made. The handler runs on a
    // listener thread each time a later instance knocks.
    bool Acquire(const std::string& name, std::function<void()> onRaiseRequest);
    void Release();
    bool IsOwner() const { return m_socket >= 0; }

private:
    void Listen();

    int m_socket = -1;
    int m_wakePipe[2] = {-1, -1};
    std::function<void()> m_onRaise;
    std::thread m_listener;
};
