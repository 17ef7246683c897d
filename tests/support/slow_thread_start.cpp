// A preload (LD_PRELOAD) that holds every new thread before its start routine runs, as a loaded
// machine slow to schedule a new thread does: 200 ms, or CURIO_THREAD_START_DELAY_MS. A test that
// counts on a thread running soon after it was made fails under it; one that waits for what the
// thread does, however late, passes. Never linked into anything.

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

using tCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

struct cHeldStart {
    void* (*routine)(void*);
    void* argument;
};

long DelayMilliseconds()
{
    static const long delay = [] {
        const char* text = std::getenv("CURIO_THREAD_START_DELAY_MS");
        return text != nullptr ? std::strtol(text, nullptr, 10) : 200L;
    }();
    return delay;
}

void* StartHeld(void* held)
{
    const cHeldStart start = *static_cast<cHeldStart*>(held);
    std::free(held);
    const long delay = DelayMilliseconds();
    timespec left{delay / 1000, (delay % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return start.routine(start.argument);
}

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument)
{
    static const tCreate real = reinterpret_cast<tCreate>(dlsym(RTLD_NEXT, "pthread_create"));
    if (real == nullptr)
        return EAGAIN;
    auto* held = static_cast<cHeldStart*>(std::malloc(sizeof(cHeldStart)));
    if (held == nullptr || DelayMilliseconds() <= 0) {
        std::free(held);
        return real(thread, attributes, routine, argument);
    }
    *held = {routine, argument};
    const int result = real(thread, attributes, StartHeld, held);
    if (result != 0)
        std::free(held);
    return result;
}
