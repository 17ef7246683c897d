#pragma once
// Whether a worker of the game runs beside the frames a test steps: what it does takes real
// time, so a wait that counts frames counts none of those spent on it, and how many frames a
// load takes never decides a result.

#include "engine/core/input_manager.h"
#include "engine/core/thread.h"
#include "engine/objects/loading_thread.h"
#include "engine/sound/sound_impl.h"
#include "engine/video/movie_job_queue.h"

// A loader builds a form.
inline bool IsLoaderBusy()
{
    for (cThread* thread : cThread::LiveThreads())
        if (thread->IsRunning() && dynamic_cast<cLoadingThread*>(thread) != nullptr)
            return true;
    return false;
}

// Any thread but those that live as long as the game (sound, input devices, movie decoding): a
// loader, the start-up's splash worker. For executables with the whole game.
inline bool IsWorkerBusy()
{
    for (cThread* thread : cThread::LiveThreads()) {
        if (!thread->IsRunning() || dynamic_cast<cSoundImpl*>(thread) != nullptr ||
            dynamic_cast<cInputDeviceThread*>(thread) != nullptr || dynamic_cast<cMovieWorkerThread*>(thread) != nullptr)
            continue;
        return true;
    }
    return false;
}
