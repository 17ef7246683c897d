#pragma once
// Whether a worker of the game holds work handed to it: from the hand-off (the thread started,
// the loader made) until the game has taken its result back, whether or not the system has
// scheduled the thread yet. What a worker does takes real time, so a wait that counts frames
// counts none of those spent beside it, and how many frames a load takes never decides a result.
// A worker that never gives its work back is a hang, bounded by wall time far above any machine.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <typeinfo>

#include "engine/core/input_manager.h"
#include "engine/core/thread.h"
#include "engine/objects/loading_thread.h"
#include "engine/sound/sound_impl.h"
#include "engine/video/movie_job_queue.h"
#include "tests/support/hang_guard.h"

// A loader builds a form.
inline bool IsLoader(cThread* thread)
{
    return dynamic_cast<cLoadingThread*>(thread) != nullptr;
}

// Any thread but those that live as long as the game (sound, input devices, movie decoding): a
// loader, the start-up's splash worker. For executables with the whole game.
inline bool IsGameWorker(cThread* thread)
{
    return dynamic_cast<cSoundImpl*>(thread) == nullptr && dynamic_cast<cInputDeviceThread*>(thread) == nullptr &&
           dynamic_cast<cMovieWorkerThread*>(thread) == nullptr;
}

using tWorkerKind = bool (*)(cThread*);

inline bool IsAnyBusy(tWorkerKind kind)
{
    for (cThread* thread : cThread::LiveThreads())
        if (kind(thread) && thread->IsBusy())
            return true;
    return false;
}

inline bool IsLoaderBusy()
{
    return IsAnyBusy(IsLoader);
}

inline bool IsWorkerBusy()
{
    return IsAnyBusy(IsGameWorker);
}

// The busy workers' types, for a hang's message: "cScreenLoader, cSplashForm::cWorker".
inline std::string BusyWorkerNames(tWorkerKind kind)
{
    std::string names;
    for (cThread* thread : cThread::LiveThreads()) {
        if (!kind(thread) || !thread->IsBusy())
            continue;
        int status = 0;
        std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(*thread).name(), nullptr, nullptr, &status),
                                                    std::free);
        names += (names.empty() ? "" : ", ") + std::string(status == 0 ? name.get() : typeid(*thread).name());
    }
    return names.empty() ? "none" : names;
}

// Frames (`frame`) until `done` holds; false after `frames` frames that ran with no worker of the
// kind busy (those beside one are free, each followed by a millisecond's yield to it), or on a hang
// (cBusyHangGuard), which fails the test at the wait's place.
inline bool CountedFramesUntil(const std::function<bool()>& done, const std::function<void()>& frame, int frames,
                               tWorkerKind kind, const std::source_location& where)
{
    cBusyHangGuard guard;
    for (int counted = 0; counted < frames;) {
        if (done())
            return true;
        frame();
        const bool busy = IsAnyBusy(kind);
        if (!guard.Allows(busy)) {
            ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
                << "The wait here " << guard.Message() << " (still busy: " << BusyWorkerNames(kind) << ")";
            return false;
        }
        if (busy)
            PauseAMillisecond();
        else
            ++counted;
    }
    return done();
}
