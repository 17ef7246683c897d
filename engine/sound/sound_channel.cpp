/*
 * Plays one sound on an OpenAL source borrowed from the device. cAlSoundSource handles the source
 * and its buffers, while cSoundChannel adds a state machine for fades, volume, looping and
 * pausing, driven by Play, Stop and Update. A streamed sound is refilled only from Update, so that
 * must run often enough to keep the queue from draining; a sound held in memory is queued whole in
 * one buffer. m_position keeps the frame across a release of the source, so Play after Stop
 * resumes there. Restart and Update call Stop or Play with m_lock already held, so it has to be a
 * recursive mutex.
 */
#include "engine/sound/sound_channel.h"

#include <algorithm>

#include "engine/sound/sound_impl.h"
#include "engine/sound/sound_manager.h"

// ---- cAlSoundSource --------------------------------------------------------------------------

cAlSoundSource::cAlSoundSource(cSoundImpl* device, cSoundFormatReader* reader)
    : m_reader(reader)
    , m_device(device)
{
}

// 16-bit stereo gives 16 / 8 * 2 = 4 bytes. The result can be 0 for an odd format, which
// FillBuffer checks before dividing.
uint32_t cAlSoundSource::FrameBytes()
{
    const WAVEFORMATEX* format = m_reader->GetFormat();
    return format->wBitsPerSample / 8u * format->nChannels;
}

// The gain is remembered even without a source, so SwitchSource has a level to return to.
void cAlSoundSource::SetSourceGain(float gain)
{
    m_gain = gain;
    if (m_source != nullptr)
        alSourcef(m_source->m_source, AL_GAIN, gain);
}

// The source is silent at the moment it starts or pauses, then gets its level back. m_gain is left
// alone, so GetGain never shows the zero.
void cAlSoundSource::SwitchSource(void (*change)(ALuint source))
{
    if (m_source == nullptr)
        return;
    alSourcef(m_source->m_source, AL_GAIN, 0.0f);
    change(m_source->m_source);
    alSourcef(m_source->m_source, AL_GAIN, m_gain);
}

void cAlSoundSource::StartSource()
{
    SwitchSource(alSourcePlay);
}

void cAlSoundSource::PauseSource()
{
    SwitchSource(alSourcePause);
}

uint32_t cAlSoundSource::CurrentFrame()
{
    if (m_source == nullptr)
        return m_position;
    ALint offset = 0;
    alGetSourcei(m_source->m_source, AL_SAMPLE_OFFSET, &offset);
    // A sound in memory is a single buffer, and FillFirst set the offset from m_position, so the
    // offset is already the whole answer.
    if (!m_reader->IsStreaming())
        return static_cast<uint32_t>(offset);
    ALint state = AL_INITIAL;
    alGetSourcei(m_source->m_source, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED) {
        // The offset counts from the oldest queued buffer, processed ones included.
        return m_position + static_cast<uint32_t>(std::max(offset, 0));
    }
    // A source that ran dry reads offset 0 with every queued buffer processed.
    ALint processed = 0;
    // For a streamed sound m_position is the first frame of the oldest queued buffer. With
    // m_position 44100 and two played buffers of 44100 and 500 frames the result is 88700.
    alGetSourcei(m_source->m_source, AL_BUFFERS_PROCESSED, &processed);
    uint32_t frame = m_position;
    for (ALint i = 0; i < processed && i < static_cast<ALint>(m_queuedFrames.size()); ++i)
        frame += m_queuedFrames[i];
    return frame;
}

void cAlSoundSource::ReleaseSource()
{
    if (m_source == nullptr)
        return;
    // Must come before the stop and rewind, which reset the offset, and before m_queuedFrames is
    // cleared, as CurrentFrame needs both.
    m_position = CurrentFrame();
    const ALuint source = m_source->m_source;
    alSourceStop(source);
    alSourceRewind(source);
    // Detaches all queued buffers. OpenAL accepts this only on a source that is neither playing
    // nor paused, hence the stop first.
    alSourcei(source, AL_BUFFER, 0);
    m_device->ReturnSource(m_source);
    m_source = nullptr;
    m_queuedBuffers = 0;
    m_queuedFrames.clear();
}

void cAlSoundSource::FillBuffer(ALuint buffer)
{
    const auto& buffers = m_source->m_buffers;
    const auto it = std::find(buffers.begin(), buffers.end(), buffer);
    if (it == buffers.end())
        return;
    // Each buffer has its own block at the same index in the source.
    std::vector<uint8_t>& block = m_source->m_blocks[it - buffers.begin()];
    const int got = m_reader->Read(m_readState, block.data(), static_cast<int>(block.size()));
    // A buffer that got no data is not queued again. At the end of a sound the queue therefore
    // shrinks until Refill finds it empty.
    if (got <= 0)
        return;
    // Clears an error left by an earlier call, so the check below reports on this upload.
    alGetError();
    alBufferData(buffer, m_source->m_format, block.data(), got, m_source->m_frequency);
    cSoundImpl::CheckAlError();
    alSourceQueueBuffers(m_source->m_source, 1, &buffer);
    cSoundImpl::CheckAlError();
    ++m_queuedBuffers;
    const uint32_t frameBytes = FrameBytes();
    // Keeps one entry per queued buffer, in queue order: 176400 bytes at 4 bytes a frame are
    // stored as 44100.
    m_queuedFrames.push_back(frameBytes == 0 ? 0 : static_cast<uint32_t>(got) / frameBytes);
}

void cAlSoundSource::FillFirst()
{
    if (m_source == nullptr) {
        OnStreamEnd();
        return;
    }
    if (m_reader->IsStreaming()) {
        // A looped sound stopped past its end resumes inside it.
        const uint32_t length = m_reader->GetLengthInFrames();
        // Position 100000 in a loop of 44100 frames becomes 11800.
        if (m_readState.m_loop && length != 0)
            m_position %= length;
        m_reader->SeekToFrame(m_readState, m_position);
        for (ALuint buffer : m_source->m_buffers)
            FillBuffer(buffer);
        return;
    }
    const ALuint buffer = m_source->m_buffers[0];
    const auto size = static_cast<ALsizei>(m_reader->m_memoryBlock.size());
    alGetError();
    // The static upload lets OpenAL read m_memoryBlock in place, so that memory must stay alive
    // and unchanged while the buffer uses it; alBufferData takes a copy.
    if (cSoundImpl::tBufferDataStatic bufferStatic = cSoundImpl::GetBufferDataStatic())
        bufferStatic(buffer, m_source->m_format, m_reader->m_memoryBlock.data(), size, m_source->m_frequency);
    else
        alBufferData(buffer, m_source->m_format, m_reader->m_memoryBlock.data(), size, m_source->m_frequency);
    cSoundImpl::CheckAlError();
    alSourceQueueBuffers(m_source->m_source, 1, &buffer);
    cSoundImpl::CheckAlError();
    ++m_queuedBuffers;
    // The offset applies to queued data, so it is set after queueing.
    alSourcei(m_source->m_source, AL_SAMPLE_OFFSET, static_cast<ALint>(m_position));
}

void cAlSoundSource::AcquireAndFill()
{
    m_source = m_device->AcquireSource(m_reader);
    FillFirst();
}

void cAlSoundSource::Refill()
{
    // Reached when no source could be acquired: the next Update then stops the channel, so it does
    // not stay in a playing state without sound.
    if (m_source == nullptr) {
        OnStreamEnd();
        return;
    }
    const ALuint source = m_source->m_source;
    ALint state = AL_INITIAL;
    if (!m_reader->IsStreaming()) {
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        // A looping sound in memory is repeated by OpenAL itself and does not stop, so a stopped
        // source has played to its end.
        if (state == AL_STOPPED)
            OnStreamEnd();
        return;
    }
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    if (processed > cAlSource::kBufferCount)
        return;
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        // Buffers come back oldest first, which is why the matching frame count is at the front of
        // m_queuedFrames.
        alSourceUnqueueBuffers(source, 1, &buffer);
        // Each buffer's own frames: a short last block must not move the clock a whole second.
        if (!m_queuedFrames.empty()) {
            m_position += m_queuedFrames.front();
            m_queuedFrames.pop_front();
        }
        FillBuffer(buffer);
    }
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING)
        StartSource(); // recovers from an underrun
    // Counted after the refill: an empty queue means the last buffer has been played and the
    // reader had nothing more to give.
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    m_queuedBuffers = queued;
    if (queued < 1)
        OnStreamEnd();
}

// ---- cSoundChannel ---------------------------------------------------------------------------

cSoundChannel::cSoundChannel(cSoundManager* manager, const cResourceHandle& resource, cSoundFormatReader* reader)
    : cAlSoundSource(&manager->GetDevice(), reader)
    , m_resource(resource)
    , m_manager(manager)
{
}

cSoundChannel::~cSoundChannel()
{
    {
        std::lock_guard lock(m_lock);
        PauseSource();
        ReleaseSource();
        m_manager->RemoveChannel(this);
        // The cursor may read its resource's data: it goes before the resource can unload.
        m_readState.m_cursor = cSharedRef<cSoundReadCursor>();
    }
    // Done after the block, so whatever releasing the resource sets off does not run under m_lock.
    ReleaseResourceHandle(&m_resource);
}

void cSoundChannel::OnStreamEnd()
{
    Stop(0.0f);
}

// Leaves m_volume untouched, so fades can pass levels in between. A category volume of 0.5 and a
// volume of 0.8 give a gain of 0.4.
void cSoundChannel::ApplyVolume(float volume)
{
    SetSourceGain(m_manager->GetCategoryVolume(m_music) * volume);
}

void cSoundChannel::Stop(float fadeOut)
{
    std::lock_guard lock(m_lock);
    if (fadeOut > kFadeThreshold && m_state == kStateFadingIn && m_fadeTotal > kFadeThreshold) {
        // Out from the level the fade-in reached.
        m_fadeRemaining = fadeOut * (1.0f - m_fadeRemaining / m_fadeTotal);
        // Replaced only after the ratio was taken from the old total. A 2 s fade-in with 0.5 s
        // left stands at 75%; with a fadeOut of 4 the remaining time becomes 3, and 3 / 4 is 75%
        // again, so the level does not jump.
        m_fadeTotal = fadeOut;
        m_state = kStateFadingOut;
    } else if (fadeOut > kFadeThreshold && m_state == kStatePlaying) {
        m_state = kStateFadingOut;
        m_fadeRemaining = m_fadeTotal = fadeOut;
    } else {
        // Also taken by a second Stop during a fade-out, which cuts the sound off at once.
        m_state = kStateStopped;
        PauseSource();
        ReleaseSource();
    }
}

void cSoundChannel::Play(float fadeIn)
{
    std::lock_guard lock(m_lock);
    if (fadeIn > kFadeThreshold && m_fadeTotal > kFadeThreshold && m_state == kStateFadingOut) {
        // The source is still held, so only the fade turns round. A 2 s fade-out with 0.5 s left
        // stands at 25%; with a fadeIn of 4 the remaining time is 3, and (4 - 3) / 4 is 25%.
        m_fadeRemaining = fadeIn * (1.0f - m_fadeRemaining / m_fadeTotal);
        m_fadeTotal = fadeIn;
        m_state = kStateFadingIn;
        return;
    }
    // A channel already playing or fading in is left as it is. One fading out gets past this when
    // no fade-in is asked for, and starts again from its current frame.
    if (m_state != kStateFadingOut && m_state != kStateStopped)
        return;
    ReleaseSource();
    AcquireAndFill();
    if (fadeIn > kFadeThreshold) {
        // Set before StartSource, so the first samples are not heard at the level of an earlier
        // run.
        ApplyVolume(0.0f);
        m_fadeRemaining = m_fadeTotal = fadeIn;
        m_state = kStateFadingIn;
    } else {
        ApplyVolume(m_volume);
        m_state = kStatePlaying;
    }
    StartSource();
    // Streamed sounds loop in the reader through m_readState; AL_LOOPING would repeat the queued
    // buffers instead of letting them be refilled.
    if (m_source != nullptr && !m_reader->IsStreaming())
        alSourcei(m_source->m_source, AL_LOOPING, m_readState.m_loop ? AL_TRUE : AL_FALSE);
}

void cSoundChannel::Restart(float fadeIn)
{
    std::lock_guard lock(m_lock);
    Stop(0.0f);
    m_reader->Rewind(m_readState);
    // Has to follow Stop, which stores the current frame in m_position when it releases the
    // source.
    m_position = 0;
    Play(fadeIn);
}

void cSoundChannel::SetVolume(float volume)
{
    std::lock_guard lock(m_lock);
    m_volume = volume;
    // During a fade only m_volume changes; the next Update scales the fade by it, so the level
    // does not leap to the full volume.
    if (m_state != kStateFadingIn && m_state != kStateFadingOut)
        ApplyVolume(volume);
}

float cSoundChannel::GetVolume()
{
    std::lock_guard lock(m_lock);
    return m_volume;
}

void cSoundChannel::SetLoop(bool loop)
{
    std::lock_guard lock(m_lock);
    m_readState.m_loop = loop;
    if (m_source != nullptr && !m_reader->IsStreaming())
        alSourcei(m_source->m_source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

bool cSoundChannel::IsPlaying()
{
    std::lock_guard lock(m_lock);
    return m_state == kStateFadingIn || m_state == kStatePlaying || m_state == kStateFadingOut;
}

bool cSoundChannel::IsStopped()
{
    std::lock_guard lock(m_lock);
    return m_state == kStateStopped;
}

float cSoundChannel::GetPlaybackPosition()
{
    std::lock_guard lock(m_lock);
    const uint32_t rate = m_reader->GetFormat()->nSamplesPerSec;
    // Frame 66150 at 44100 frames a second is 1.5 seconds.
    return rate == 0 ? 0.0f : static_cast<float>(CurrentFrame()) / static_cast<float>(rate);
}

void cSoundChannel::Pause()
{
    std::lock_guard lock(m_lock);
    if (m_paused)
        return;
    PauseSource();
    // m_state stays as it was, so IsPlaying still answers true for a paused channel.
    m_paused = true;
}

void cSoundChannel::Resume()
{
    std::lock_guard lock(m_lock);
    if (!m_paused)
        return;
    // Only a paused source: playing one that ran dry would replay its queued buffers.
    if (m_source != nullptr) {
        ALint state = AL_INITIAL;
        alGetSourcei(m_source->m_source, AL_SOURCE_STATE, &state);
        if (state == AL_PAUSED)
            StartSource();
    }
    m_paused = false;
}

void cSoundChannel::Update(float dt)
{
    std::lock_guard lock(m_lock);
    // Refill restarts a streamed source that is not playing, so running it here would undo the
    // pause. Fades stand still as well.
    if (m_paused)
        return;
    switch (m_state) {
    case kStateFadingIn: {
        if (m_fadeRemaining > 0.0f) {
            m_fadeRemaining -= dt;
            // Volume 0.8 with 0.5 s left of 2 s gives 0.8 * 1.5 / 2 = 0.6. The last step can take
            // the remaining time below zero; the following Update then sets the exact volume.
            ApplyVolume(std::clamp(m_volume * (m_fadeTotal - m_fadeRemaining) / m_fadeTotal, 0.0f, 1.0f));
        } else {
            ApplyVolume(m_volume);
            m_state = kStatePlaying;
            m_fadeRemaining = 0.0f;
        }
        const uint32_t length = m_reader->GetLengthInFrames();
        if (length != 0)
            m_position %= length;
        Refill();
        break;
    }
    case kStatePlaying:
        Refill();
        break;
    case kStateFadingOut:
        if (m_fadeRemaining > 0.0f) {
            m_fadeRemaining -= dt;
            ApplyVolume(std::clamp(m_volume * m_fadeRemaining / m_fadeTotal, 0.0f, 1.0f));
            Refill();
        } else {
            m_fadeRemaining = 0.0f;
            // A zero fade takes the immediate branch of Stop, which gives the source back and
            // keeps the frame for a later Play.
            Stop(0.0f);
        }
        break;
    default:
        break;
    }
}

int cSoundChannel::GetState()
{
    std::lock_guard lock(m_lock);
    return m_state;
}

float cSoundChannel::GetGain()
{
    std::lock_guard lock(m_lock);
    // The level last set, with category volume and fade included, unlike GetVolume.
    return m_gain;
}

bool cSoundChannel::IsPaused()
{
    std::lock_guard lock(m_lock);
    return m_paused;
}

bool cSoundChannel::IsMusic()
{
    std::lock_guard lock(m_lock);
    return m_music;
}

void cSoundChannel::SetMusic(bool music)
{
    std::lock_guard lock(m_lock);
    // Only the flag changes here; the other category's volume is heard from the next ApplyVolume
    // on.
    m_music = music;
}
