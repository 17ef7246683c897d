#pragma once
// The OpenAL device object: opens the device and context, keeps a pool of sources with
// three streaming buffers each, and runs the streaming thread that ticks every channel
// about every 200 ms.

#include <AL/al.h>
#include <AL/alc.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/thread.h"

class cSoundFormatReader;
class cSoundImpl;

// One OpenAL source and its buffers, owned by the pool or by the one channel holding it.
struct cAlSource {
    static constexpr int kBufferCount = 3;
    int m_bufferCount = kBufferCount;
    int m_format = 0; // AL_FORMAT_MONO8 .. AL_FORMAT_STEREO16
    int m_frequency = 0;
    ALuint m_source = 0;
    std::array<ALuint, kBufferCount> m_buffers{};
    // Staging memory, one second of audio per buffer while streaming.
    std::array<std::vector<uint8_t>, kBufferCount> m_blocks;
};

// Called by the streaming thread with no lock held.
using tSoundTickCallback = cCallbackHandle<cSoundImpl*>;

class cSoundImpl : public cThread {
public:
    static constexpr int kMaxSources = 256;
    static constexpr uint32_t kTickMilliseconds = 200;
    // The loopback device's fixed output: interleaved signed 16-bit stereo.
    static constexpr int kLoopbackFrequency = 44100;

    // Opens the default device, or with `loopback` a loopback device that renders only
    // through RenderLoopback (tests). Without a device it logs one error and goes on:
    // the pool stays empty and every channel ends at its next tick. The thread is left
    // created but not started.
    explicit cSoundImpl(bool loopback = false);
    // Every record must be back in the pool; the thread must have been stopped.
    ~cSoundImpl() override;

    // One tick (when enabled), then a 200 ms wait that Stop cuts short.
    bool Run() override;
    void OnStop() override;

    // The callback Run calls; ticks start once enabled and stop when disabled again.
    void SetTickCallback(const tSoundTickCallback& callback);
    void EnableTicks(bool enabled) { m_ticksEnabled = enabled; }

    // A source with fresh OpenAL objects set up for the reader's format, with streaming
    // blocks of one second when the reader streams. Null without a device or when all
    // sources are taken. The caller returns it with ReturnSource.
    cAlSource* AcquireSource(cSoundFormatReader* reader);
    // The caller has stopped, rewound and emptied the source first.
    void ReturnSource(cAlSource* record);

    // The channel lock: guards the sound manager's channel queues. Outermost of the
    // sound locks; re-entrant.
    void LockChannels() { m_channelLock.lock(); }
    void UnlockChannels() { m_channelLock.unlock(); }
    std::recursive_mutex& GetChannelLock() { return m_channelLock; }

    bool IsDeviceOpen() const { return m_deviceOpen; }
    bool IsLoopback() const { return m_loopback; }
    size_t GetPoolSize();

    // Mixes `frames` frames of the loopback device into `out` (2 x frames values).
    // False, writing nothing, without a loopback device.
    bool RenderLoopback(int16_t* out, int frames);

    // Log OpenAL and ALC errors; true when there was one.
    static bool CheckAlError();
    static bool CheckAlcError(ALCdevice* device);

    // alBufferDataStatic when the library offers it (looked up until found), else null.
    using tBufferDataStatic = void (*)(ALuint buffer, ALenum format, const ALvoid* data, ALsizei size, ALsizei freq);
    static tBufferDataStatic GetBufferDataStatic();

private:
    cAlSource* CreateRecord();
    static void DestroyRecord(cAlSource* record);

    bool m_deviceOpen = false;
    bool m_loopback = false;
    tSoundTickCallback m_tickCallback;
    std::atomic<bool> m_ticksEnabled{false};
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    std::recursive_mutex m_channelLock;
    std::mutex m_poolLock;
    std::vector<cAlSource*> m_pool;
    cEvent m_wake{false, false};
    void* m_renderSamples = nullptr; // alcRenderSamplesSOFT of the loopback device
};
