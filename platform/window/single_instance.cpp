#include "platform/window/single_instance.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// An abstract socket: the name lives as long as its owner and vanishes with it,
// even when the owner crashes. The user id keeps users apart.
socklen_t MakeAddress(const std::string& name, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::string text = "curio-instance-" + std::to_string(::getuid()) + "-" + name;
    const size_t room = sizeof address.sun_path - 1;
    if (text.size() > room) {
        // Long names keep a hash of their tail, so different names stay different.
        size_t hash = 1469598103934665603ull;
        for (unsigned char c : text)
            hash = (hash ^ c) * 1099511628211ull;
        std::string tail(1, '-');
        tail += std::to_string(hash);
        text.resize(room - tail.size());
        text += tail;
    }
    std::memcpy(address.sun_path + 1, text.data(), text.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + text.size());
}

cSingleInstanceLock::tFailureHook g_failureHook = nullptr;

// The errno a step failed with (an injected one first), or 0.
template <typename tCall>
int RunStep(const char* step, tCall call)
{
    if (g_failureHook != nullptr)
        if (const int injected = g_failureHook(step))
            return injected;
    return call() ? 0 : errno;
}

} // namespace

void cSingleInstanceLock::SetFailureHook(tFailureHook hook) { g_failureHook = hook; }

cSingleInstanceLock::~cSingleInstanceLock() { Release(); }

bool cSingleInstanceLock::Acquire(const std::string& name, std::function<void()> onRaiseRequest, std::string* warning)
{
    if (IsOwner())
        return true;
    // Only a name that is taken refuses: any other failure (descriptors exhausted, sockets
    // refused) would otherwise stop the game with no other instance running.
    const auto runUnlocked = [warning](const char* step, int error) {
        if (warning != nullptr)
            *warning = std::string("Single-instance check unavailable (") + step + ": " + std::strerror(error) +
                       "); running without it";
        return true;
    };
    sockaddr_un address;
    const socklen_t length = MakeAddress(name, address);
    int fd = -1;
    int error = RunStep("socket", [&] { return (fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) >= 0; });
    if (error != 0)
        return runUnlocked("socket", error);
    error = RunStep("bind", [&] { return ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0; });
    if (error != 0) {
        ::close(fd);
        if (error != EADDRINUSE)
            return runUnlocked("bind", error);
        // Knock once so the owner comes to the front; the answer does not matter.
        const int knock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (knock >= 0) {
            if (::connect(knock, reinterpret_cast<sockaddr*>(&address), length) == 0) {
                const char byte = 'r';
                ssize_t sent = ::send(knock, &byte, 1, MSG_NOSIGNAL);
                (void)sent;
            }
            ::close(knock);
        }
        return false;
    }
    error = RunStep("listen", [&] { return ::listen(fd, 4) == 0; });
    const char* failed = "listen";
    if (error == 0) {
        error = RunStep("pipe2", [&] { return ::pipe2(m_wakePipe, O_CLOEXEC) == 0; });
        failed = "pipe2";
    }
    if (error != 0) {
        ::close(fd);
        m_wakePipe[0] = m_wakePipe[1] = -1;
        return runUnlocked(failed, error);
    }
    m_socket = fd;
    m_onRaise = std::move(onRaiseRequest);
    m_listener = std::thread([this] { Listen(); });
    return true;
}

void cSingleInstanceLock::Listen()
{
    for (;;) {
        pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) != 0) {
            const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                ::close(client);
                if (m_onRaise)
                    m_onRaise();
            }
        }
    }
}

void cSingleInstanceLock::Release()
{
    if (m_socket < 0)
        return;
    const char byte = 'q';
    ssize_t written = ::write(m_wakePipe[1], &byte, 1);
    (void)written;
    if (m_listener.joinable())
        m_listener.join();
    ::close(m_socket);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
    m_socket = -1;
    m_wakePipe[0] = m_wakePipe[1] = -1;
    m_onRaise = nullptr;
}
