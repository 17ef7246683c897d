/*
 * Opens the OpenAL device and context and fills a pool of source records that channels borrow and
 * give back. A borrowed record gets new OpenAL objects on its way out, so the pool hands on slots
 * rather than playback state. The pool lock covers the list alone, since a record taken from it
 * has a single holder. The thread loop alternates the tick callback with a timed wait, and
 * destruction stops that thread before the records, the context and the device go, in that order.
 */
#include "engine/sound/sound_impl.h"

#include <AL/alext.h>

#include "engine/core/log.h"
#include "engine/sound/sound_format_reader.h"

namespace {

// OpenAL keeps an error until it is read, so leftovers are cleared before a sequence whose own
// result is then checked.
void DropAlErrors()
{
    while (alGetError() != AL_NO_ERROR) {
    }
}

} // namespace

cSoundImpl::cSoundImpl(bool loopback)
    : m_loopback(loopback)
{
    if (loopback) {
        // The loopback calls are extensions and are looked up at run time. If either is missing,
        // the device stays null and the failure path below takes over.
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        m_renderSamples = alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
        if (open != nullptr && m_renderSamples != nullptr)
            m_device = open(nullptr);
    } else {
        m_device = alcOpenDevice(nullptr);
    }
    m_deviceOpen = m_device != nullptr;
    if (!m_deviceOpen) {
        ENGINE_LOG(LOG_ERROR, "cSoundImpl: Error!! Unable Initialize sound device!");
        // Without a device a context and the listener can only fail.
        return;
    }

    // Key and value pairs ended by a zero. They fix the mix to the 16-bit stereo layout that
    // RenderLoopback writes into its int16_t buffer.
    const ALCint loopbackAttributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                         ALC_SHORT_SOFT,           ALC_FREQUENCY,   kLoopbackFrequency,
                                         0};
    m_context = alcCreateContext(m_device, loopback ? loopbackAttributes : nullptr);
    CheckAlcError(m_device);
    alcMakeContextCurrent(m_context);
    CheckAlcError(m_device);

    const ALfloat zero[3] = {0.0f, 0.0f, 0.0f};
    // Looking down negative z, up is positive y.
    const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    alListenerf(AL_GAIN, 1.0f);
    alListenerfv(AL_POSITION, zero);
    alListenerfv(AL_VELOCITY, zero);
    alListenerfv(AL_ORIENTATION, orientation);

    // Every source exists before play starts; the device's limit ends the filling early.
    for (int i = 0; i < kMaxSources; ++i) {
        cAlSource* record = CreateRecord();
        if (record == nullptr)
            break;
        m_pool.push_back(record);
    }
}

cSoundImpl::~cSoundImpl()
{
    // The streaming step uses this object's members.
    Stop();
    for (cAlSource* record : m_pool)
        DestroyRecord(record);
    m_pool.clear();
    if (m_device != nullptr) {
        // A context must not be current when it is destroyed, and a device can't close while it
        // still has a context.
        alcMakeContextCurrent(nullptr);
        if (m_context != nullptr)
            alcDestroyContext(m_context);
        alcCloseDevice(m_device);
    }
    m_tickCallback.Release();
}

cAlSource* cSoundImpl::CreateRecord()
{
    auto* record = new cAlSource();
    DropAlErrors();
    alGenSources(1, &record->m_source);
    // Generation fails at the device's source limit; the null result tells the constructor to stop
    // filling the pool.
    if (alGetError() != AL_NO_ERROR) {
        delete record;
        return nullptr;
    }
    alGenBuffers(cAlSource::kBufferCount, record->m_buffers.data());
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &record->m_source);
        DropAlErrors();
        delete record;
        return nullptr;
    }
    return record;
}

void cSoundImpl::DestroyRecord(cAlSource* record)
{
    alSourceStop(record->m_source);
    // A buffer still queued on a source can't be deleted, so the source is stopped, which marks
    // its buffers processed, and then emptied. The test is needed because AcquireSource also
    // passes in records whose source may not have been generated.
    if (alIsSource(record->m_source)) {
        ALint queued = 0;
        alGetSourcei(record->m_source, AL_BUFFERS_QUEUED, &queued);
        for (ALint i = 0; i < queued; ++i) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(record->m_source, 1, &buffer);
        }
        alDeleteSources(1, &record->m_source);
    }
    alDeleteBuffers(cAlSource::kBufferCount, record->m_buffers.data());
    DropAlErrors();
    delete record;
}

// The wait follows the tick, so a period lasts 200 ms plus the tick's own time. With ticks
// disabled the loop keeps waiting and notices the flag at its next pass.
bool cSoundImpl::Run()
{
    if (m_ticksEnabled)
        m_tickCallback.Invoke(this);
    m_wake.Wait(kTickMilliseconds);
    return true;
}

void cSoundImpl::OnStop()
{
    m_wake.Set();
}

void cSoundImpl::SetTickCallback(const tSoundTickCallback& callback)
{
    m_tickCallback = callback;
}

cAlSource* cSoundImpl::AcquireSource(cSoundFormatReader* reader)
{
    const WAVEFORMATEX* format = reader->GetFormat();
    cAlSource* record = nullptr;
    {
        std::lock_guard lock(m_poolLock);
        if (!m_deviceOpen || m_pool.empty())
            return nullptr;
        record = m_pool.back();
        m_pool.pop_back();
    }
    // Fresh objects every time: nothing of the previous sound's source state carries over.
    alDeleteSources(1, &record->m_source);
    alDeleteBuffers(cAlSource::kBufferCount, record->m_buffers.data());
    // Errors from the deletes are dropped here so that the check below speaks for the new objects.
    // OpenAL holds on to the first error, so one check covers both generating calls.
    DropAlErrors();
    alGenSources(1, &record->m_source);
    alGenBuffers(cAlSource::kBufferCount, record->m_buffers.data());
    if (alGetError() != AL_NO_ERROR) {
        // The record is lost to the pool rather than handed out broken.
        DestroyRecord(record);
        return nullptr;
    }

    const bool stereo = format->nChannels == 2;
    const bool wide = format->wBitsPerSample == 16;
    // Anything but 2 channels is taken as mono and anything but 16 bits as 8-bit, which fits the
    // formats the readers deliver.
    record->m_format = stereo ? (wide ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8)
                              : (wide ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8);
    record->m_frequency = static_cast<int>(format->nSamplesPerSec);

    const ALfloat zero[3] = {0.0f, 0.0f, 0.0f};
    alSourcef(record->m_source, AL_PITCH, 1.0f);
    alSourcefv(record->m_source, AL_POSITION, zero);
    alSourcefv(record->m_source, AL_VELOCITY, zero);
    // With a position of zero relative to the listener, the sound is not placed anywhere in space.
    alSourcei(record->m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    DropAlErrors();

    if (reader->IsStreaming()) {
        // For 44100 Hz 16-bit stereo a block is 44100 * 4 = 176400 bytes, so the three take
        // 529200. A reader that plays from memory leaves the blocks as they were.
        for (std::vector<uint8_t>& block : record->m_blocks)
            block.resize(format->nAvgBytesPerSec);
    }
    return record;
}

void cSoundImpl::ReturnSource(cAlSource* record)
{
    if (record == nullptr)
        return;
    std::lock_guard lock(m_poolLock);
    m_pool.push_back(record);
}

size_t cSoundImpl::GetPoolSize()
{
    std::lock_guard lock(m_poolLock);
    return m_pool.size();
}

bool cSoundImpl::RenderLoopback(int16_t* out, int frames)
{
    if (!m_loopback || m_device == nullptr || frames <= 0)
        return false;
    // In loopback mode the device is opened only after this function was found, so a non-null
    // device implies a valid pointer.
    reinterpret_cast<LPALCRENDERSAMPLESSOFT>(m_renderSamples)(m_device, out, frames);
    return true;
}

bool cSoundImpl::CheckAlError()
{
    // Reading the error also clears it, so the next check reports what happened since this one.
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR)
        return false;
    const ALchar* text = alGetString(error);
    ENGINE_LOG(LOG_ERROR, "OpenAL error 0x%x (%d): %s", static_cast<unsigned>(error), static_cast<int>(error),
               text != nullptr ? text : "");
    return true;
}

bool cSoundImpl::CheckAlcError(ALCdevice* device)
{
    const ALCenum error = alcGetError(device);
    if (error == ALC_NO_ERROR)
        return false;
    const ALCchar* text = alcGetString(device, error);
    ENGINE_LOG(LOG_ERROR, "OpenALC error: %s", text != nullptr ? text : "");
    return true;
}

cSoundImpl::tBufferDataStatic cSoundImpl::GetBufferDataStatic()
{
    // A failed lookup leaves null stored and is tried again at the next call. Threads that race
    // here find the same address, so it doesn't matter which one stores it.
    static std::atomic<tBufferDataStatic> found{nullptr};
    tBufferDataStatic function = found.load();
    if (function == nullptr) {
        function = reinterpret_cast<tBufferDataStatic>(alcGetProcAddress(nullptr, "alBufferDataStatic"));
        found.store(function);
    }
    return function;
}
